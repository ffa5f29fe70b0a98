#include "platform/env/temporary.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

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

}  // namespace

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
