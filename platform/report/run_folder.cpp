#include "platform/report/run_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/env/env.h"

namespace plr::report {

RunFolder::RunFolder(const std::filesystem::path& base, std::string_view prefix) {
  // Without a base, the environment's temporary folder (platform/env/env.h).
  const std::filesystem::path dir = base.empty() ? env::TemporaryRoot() : base;
  std::string pattern = (dir / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp creates the folder with mode 0700 under a name no other process can have taken.
  if (!mkdtemp(pattern.data())) {
    throw RunFolderError("cannot create a temporary folder in " + dir.string() + ": " + std::strerror(errno));
  }
  path_ = pattern;
  owned_ = true;
}

RunFolder::~RunFolder() {
  Remove();
}

RunFolder::RunFolder(RunFolder&& other) noexcept : path_(std::move(other.path_)), owned_(other.owned_) {
  other.owned_ = false;
  other.path_.clear();
}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    owned_ = other.owned_;
    other.owned_ = false;
    other.path_.clear();
  }
  return *this;
}

std::filesystem::path RunFolder::CreatePageFile(int page, int& fd) {
  if (path_.empty()) throw RunFolderError("the run folder has been removed or handed over");
  char number[16];
  std::snprintf(number, sizeof number, "%04d", page);
  for (int attempt = 1; attempt < 1000; ++attempt) {
    std::string name = std::string("page") + number;
    if (attempt > 1) name += "-" + std::to_string(attempt);
    name += ".plp";
    std::filesystem::path file = path_ / name;
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return file;
    if (errno != EEXIST) {
      throw RunFolderError("cannot create the page file " + file.string() + ": " + std::strerror(errno));
    }
  }
  throw RunFolderError("no free page file name in " + path_.string());
}

std::filesystem::path RunFolder::NextPageFileName(int page) {
  int fd = -1;
  std::filesystem::path file = CreatePageFile(page, fd);
  ::close(fd);
  return file;
}

std::filesystem::path RunFolder::WriteNextPage(int page, std::string_view bytes) {
  int fd = -1;
  std::filesystem::path file = CreatePageFile(page, fd);
  // Written once through the descriptor that created the file: reopening it truncating would make
  // some file systems (ext4's replace-by-truncate heuristic) push every page to disk on close.
  int error = 0;
  while (error == 0 && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      error = n == 0 ? ENOSPC : errno;
    }
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    throw RunFolderError("cannot write the page file " + file.string() + ": " + std::strerror(error));
  }
  return file;
}

std::filesystem::path RunFolder::Release() {
  owned_ = false;
  return path_;
}

void RunFolder::Remove() noexcept {
  if (owned_ && !path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  owned_ = false;
}

}  // namespace plr::report
