// Private temporary files and folders in the environment's temporary folder: created exclusively
// under a name no other process can have taken, readable by the user only (files 0600, folders
// 0700), and removed when the object ends unless released.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace plr::env {

// The name pattern (for mkdtemp and mkstemp) of a temporary folder or work file that says which
// process made it: "<prefix><pid>-XXXXXX". A process killed before it could remove its own leaves
// them behind; RemoveLeftBehind, run by a later process, removes those whose process is gone.
std::string OwnedName(std::string_view prefix);

// Removes from `folder` the folders and files that processes now gone left there: those named by
// OwnedName(prefix) for another process, owned by this user, whose process id runs no process and
// that no process holds an InUseLock on (a process of another machine sharing the folder, or of
// another process id namespace), and what such processes left half made or half removed (see
// MakeOwnedFolder). Each is looked at through a descriptor and removed only while its name still
// leads to what was looked at: it is first moved aside under a name of this process's own, and put
// back when what was moved is something else. Nothing else is touched; what cannot be removed stays.
void RemoveLeftBehind(const std::filesystem::path& folder, std::string_view prefix);

// A shared lock (flock) on a temporary folder or work file, held while this process uses it and
// released however the process ends: RemoveLeftBehind leaves what is locked whatever its name says.
class InUseLock {
 public:
  InUseLock() = default;
  explicit InUseLock(const std::filesystem::path& path);
  // Takes `fd` (a descriptor of the folder or file, closed with the lock) and locks it, so that
  // a file just made is locked without being opened again. A lock not taken closes `fd`.
  static InUseLock Adopt(int fd);
  ~InUseLock();
  // The lock is held.
  bool Held() const { return fd_ >= 0; }
  InUseLock(InUseLock&& other) noexcept;
  InUseLock& operator=(InUseLock&& other) noexcept;
  InUseLock(const InUseLock&) = delete;
  InUseLock& operator=(const InUseLock&) = delete;

 private:
  int fd_ = -1;
};

// Makes a folder (mode 0700) or work file (mode 0600) named by OwnedName(prefix) in `folder`,
// already held by `lock` when its name appears: it is made under a name of its own that no run
// removes while this process runs, locked through the descriptor it was made or opened with, and
// then renamed. Answers its path; throws std::filesystem::filesystem_error when it cannot be made.
// MakeOwnedFile also answers in `fd` a descriptor of the file for writing (the caller closes it).
std::filesystem::path MakeOwnedFolder(const std::filesystem::path& folder, std::string_view prefix,
                                      InUseLock& lock);
std::filesystem::path MakeOwnedFile(const std::filesystem::path& folder, std::string_view prefix,
                                    InUseLock& lock, int& fd);

// For tests: called by RemoveLeftBehind with the path of a leftover it has looked at and will
// remove, before it does (nullptr: nothing).
void SetLeftBehindHook(void (*hook)(const std::filesystem::path& leftover));

class TemporaryFile {
 public:
  // Creates "<prefix>XXXXXX<suffix>" in `folder` (empty: env::TemporaryRoot()). Throws
  // std::filesystem::filesystem_error when it cannot be created.
  explicit TemporaryFile(std::string_view prefix, std::string_view suffix = "",
                         const std::filesystem::path& folder = {});
  ~TemporaryFile();
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Keeps the file: the caller takes it over (and removes it).
  std::filesystem::path Release();

 private:
  std::filesystem::path path_;
};

class TemporaryFolder {
 public:
  // Creates "<prefix>XXXXXX" in `parent` (empty: env::TemporaryRoot()). Throws
  // std::filesystem::filesystem_error when it cannot be created.
  explicit TemporaryFolder(std::string_view prefix, const std::filesystem::path& parent = {});
  ~TemporaryFolder();  // removes the folder and all it holds
  TemporaryFolder(TemporaryFolder&& other) noexcept;
  TemporaryFolder& operator=(TemporaryFolder&&) = delete;
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path Release();

 private:
  std::filesystem::path path_;
};

}  // namespace plr::env
