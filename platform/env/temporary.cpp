#include "platform/env/temporary.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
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

}  // namespace

std::string OwnedName(std::string_view prefix) {
  return std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX";
}

void RemoveLeftBehind(const std::filesystem::path& folder, std::string_view prefix) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  const pid_t self = ::getpid();
  for (const std::filesystem::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    const pid_t owner = OwnerOf(name, prefix);
    if (owner == 0 || owner == self || Runs(owner)) continue;
    // Looked at through one descriptor, never following a link: this user's own folder or file,
    // and no process holds it (a process that locks it holds a shared lock).
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st {};
    const bool ours =
        ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode));
    if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ignored;
      if (S_ISDIR(st.st_mode)) {
        std::filesystem::remove_all(entry.path(), ignored);
      } else {
        std::filesystem::remove(entry.path(), ignored);
      }
    }
    ::close(fd);
  }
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
