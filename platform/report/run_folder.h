// The private temporary folder of one report run and the names of its page files.
//
// Each run gets a new folder under the system's temporary folder (TMPDIR) that only the current
// user can enter (0700), with a unique name. Page files are created in it exclusively (0600), so no
// other run, user or program can replace or read them. The folder and everything in it are removed
// when the RunFolder object goes away, on every path (normal end, early return, exception), unless
// the caller has handed the folder over with Release().
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace plr::report {

class RunFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RunFolder {
 public:
  // Creates the folder under `base` (the system's temporary folder when empty). Throws
  // RunFolderError when the folder cannot be made.
  explicit RunFolder(const std::filesystem::path& base = {}, std::string_view prefix = "plr-report-");
  ~RunFolder();
  RunFolder(RunFolder&& other) noexcept;
  RunFolder& operator=(RunFolder&& other) noexcept;
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Creates a new, empty page file for page `page` and returns its path: "page0001.plp", or with a
  // suffix when that name is taken ("page0001-2.plp"). Throws RunFolderError when it cannot.
  std::filesystem::path NextPageFileName(int page);
  // Creates the next page file for page `page` as NextPageFileName does and writes `bytes` into it
  // through the same descriptor; answers its path. Throws RunFolderError (the file removed) when it
  // cannot be created or written in full.
  std::filesystem::path WriteNextPage(int page, std::string_view bytes);

  // Hands the folder over: it is no longer removed by this object; the caller owns it.
  std::filesystem::path Release();
  // Removes the folder and its files now (what the destructor does). Safe to call twice.
  void Remove() noexcept;

 private:
  // Creates the page file exclusively; `fd` receives its open descriptor.
  std::filesystem::path CreatePageFile(int page, int& fd);

  std::filesystem::path path_;
  bool owned_ = false;
};

}  // namespace plr::report
