#include "platform/env/temporary.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <random>
#include <system_error>
#include <utility>

#include "platform/env/env.h"

namespace plr::env {
namespace {

std::filesystem::path Folder(const std::filesystem::path& given) {
  return given.empty() ? TemporaryRoot() : given;
}

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& where) {
  throw std::filesystem::filesystem_error(what, where, std::error_code(errno, std::generic_category()));
}

// Takes the path out of an owner, which is left owning nothing.
std::filesystem::path Take(std::filesystem::path& owned) {
  std::filesystem::path out = std::move(owned);
  owned.clear();
  return out;
}

// The process id in a name made by OwnedName(prefix); 0 when the name is not one of them. The six
// characters after it are those mkdtemp and mkstemp put in.
pid_t OwnerOf(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return 0;
  name.remove_prefix(prefix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || name.size() != dash + 7) return 0;
  for (const char c : name.substr(dash + 1)) {
    const bool unique = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!unique) return 0;
  }
  long pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  if (ec != std::errc() || end != name.data() + dash || pid <= 0 || pid > INT_MAX) return 0;
  return static_cast<pid_t>(pid);
}

// Whether a process of that id runs (one of another user's answers EPERM: it runs).
bool Runs(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Names of this process's own while a folder or file is made (before it is locked and renamed) and
// while a leftover is removed (once moved aside): owned names of their own prefixes, so that what a
// process killed meanwhile leaves is removed as any leftover is.
constexpr std::string_view kMaking = ".plr-making-";
constexpr std::string_view kRemoving = ".plr-removing-";

void (*leftBehindHook)(const std::filesystem::path&) = nullptr;

// OwnedName(prefix) with its six last characters made up here, as mkdtemp would.
std::string UniqueOwnedName(std::string_view prefix) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}() ^
                                      (static_cast<std::uint64_t>(::getpid()) << 32)};
  std::string name = OwnedName(prefix);
  for (std::size_t i = name.size() - 6; i < name.size(); ++i)
    name[i] = kChars[random() % (sizeof kChars - 1)];
  return name;
}

// Renames `from` to `to` in `dir` unless `to` exists. False with errno set when it did not.
bool RenameNoReplace(int dir, const std::string& from, const std::string& to) {
  return ::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Makes a folder or file named by OwnedName(prefix) in `folder`, locked by `lock` before its name
// appears; `fd` (for a file): a second descriptor of it, for writing.
std::filesystem::path MakeOwned(const std::filesystem::path& folder, std::string_view prefix, bool isFolder,
                                InUseLock& lock, int* fd) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) Fail(isFolder ? "cannot create a temporary folder" : "cannot create a work file", folder);
  struct CloseDir {
    int dir;
    ~CloseDir() { ::close(dir); }
  } closeDir{dir};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Made under a name of this process's own, and opened: a folder by its name at once, checked to
    // be the one made (a file is made open).
    std::string making = (folder / OwnedName(kMaking)).string();
    int made = -1;
    if (isFolder) {
      if (::mkdtemp(making.data()) == nullptr) Fail("cannot create a temporary folder", making);
      made = ::open(making.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    } else {
      made = ::mkostemp(making.data(), O_CLOEXEC);
      if (made < 0) Fail("cannot create a work file", making);
    }
    const std::string name = std::filesystem::path(making).filename().string();
    struct stat st {
    }, there{};
    if (made < 0 || ::fstat(made, &st) != 0 ||
        ::fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !SameEntry(st, there)) {
      // Removed or replaced while it was made: made again.
      if (made >= 0) ::close(made);
      continue;
    }
    int writing = -1;
    if (fd != nullptr && (writing = ::fcntl(made, F_DUPFD_CLOEXEC, 0)) < 0) {
      const int error = errno;
      ::close(made);
      ::unlinkat(dir, name.c_str(), 0);
      errno = error;
      Fail("cannot create a work file", making);
    }
    InUseLock held = InUseLock::Adopt(made);
    if (!held.Held()) {
      if (writing >= 0) ::close(writing);
      continue;
    }
    // Then given its name, which appears held.
    for (int tries = 0; tries < 100; ++tries) {
      const std::string owned = UniqueOwnedName(prefix);
      if (RenameNoReplace(dir, name, owned)) {
        lock = std::move(held);
        if (fd != nullptr) *fd = writing;
        return folder / owned;
      }
      if (errno != EEXIST) break;
    }
    // Removed meanwhile (taken for a leftover by a process that cannot see this one): made again.
    if (errno == ENOENT) {
      if (writing >= 0) ::close(writing);
      continue;
    }
    const int error = errno;
    if (writing >= 0) ::close(writing);
    ::unlinkat(dir, name.c_str(), isFolder ? AT_REMOVEDIR : 0);
    errno = error;
    Fail(isFolder ? "cannot create a temporary folder" : "cannot create a work file", folder);
  }
  errno = EAGAIN;
  Fail(isFolder ? "cannot create a temporary folder" : "cannot create a work file", folder);
}

void RemoveLeftBehindNamed(const std::filesystem::path& folder, std::string_view prefix) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  const pid_t self = ::getpid();
  for (const std::filesystem::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    const pid_t owner = OwnerOf(name, prefix);
    if (owner == 0 || owner == self || Runs(owner)) continue;
    // Looked at through one descriptor, never following a link: this user's own folder or file,
    // and no process holds it (a process that locks it holds a shared lock).
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st {};
    const bool ours =
        ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode));
    if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (leftBehindHook != nullptr) leftBehindHook(entry.path());
      // Moved aside under a name of this process's own, and removed there only when what was moved
      // is what was looked at; anything else is put back where it was.
      const std::string aside = UniqueOwnedName(kRemoving);
      struct stat moved {};
      if (RenameNoReplace(dir, name, aside)) {
        if (::fstatat(dir, aside.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && SameEntry(moved, st)) {
          std::error_code ignored;
          if (S_ISDIR(st.st_mode)) {
            std::filesystem::remove_all(folder / aside, ignored);
          } else {
            ::unlinkat(dir, aside.c_str(), 0);
          }
        } else {
          RenameNoReplace(dir, aside, name);
        }
      }
    }
    ::close(fd);
  }
  ::close(dir);
}

}  // namespace

std::string OwnedName(std::string_view prefix) {
  return std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX";
}

void RemoveLeftBehind(const std::filesystem::path& folder, std::string_view prefix) {
  RemoveLeftBehindNamed(folder, prefix);
  RemoveLeftBehindNamed(folder, kMaking);
  RemoveLeftBehindNamed(folder, kRemoving);
}

std::filesystem::path MakeOwnedFolder(const std::filesystem::path& folder, std::string_view prefix,
                                      InUseLock& lock) {
  return MakeOwned(folder, prefix, true, lock, nullptr);
}

std::filesystem::path MakeOwnedFile(const std::filesystem::path& folder, std::string_view prefix,
                                    InUseLock& lock, int& fd) {
  return MakeOwned(folder, prefix, false, lock, &fd);
}

void SetLeftBehindHook(void (*hook)(const std::filesystem::path& leftover)) {
  leftBehindHook = hook;
}

InUseLock::InUseLock(const std::filesystem::path& path)
    : InUseLock(Adopt(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY))) {}

InUseLock InUseLock::Adopt(int fd) {
  InUseLock lock;
  if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    ::close(fd);
    fd = -1;
  }
  lock.fd_ = fd;
  return lock;
}

InUseLock::~InUseLock() {
  if (fd_ >= 0) ::close(fd_);
}

InUseLock::InUseLock(InUseLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InUseLock& InUseLock::operator=(InUseLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TemporaryFile::TemporaryFile(std::string_view prefix, std::string_view suffix,
                             const std::filesystem::path& folder) {
  std::string pattern = (Folder(folder) / (std::string(prefix) + "XXXXXX")).string() + std::string(suffix);
  // mkstemps creates the file exclusively with mode 0600.
  const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (fd < 0) Fail("cannot create a temporary file", pattern);
  ::close(fd);
  path_ = pattern;
}

TemporaryFile::~TemporaryFile() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept : path_(Take(other.path_)) {}

std::filesystem::path TemporaryFile::Release() {
  return Take(path_);
}

TemporaryFolder::TemporaryFolder(std::string_view prefix, const std::filesystem::path& parent) {
  std::string pattern = (Folder(parent) / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp creates the folder with mode 0700 under a name no other process can have taken.
  if (!::mkdtemp(pattern.data())) Fail("cannot create a temporary folder", pattern);
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept : path_(Take(other.path_)) {}

std::filesystem::path TemporaryFolder::Release() {
  return Take(path_);
}

}  // namespace plr::env
