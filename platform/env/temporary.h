// Private temporary files and folders in the environment's temporary folder: created exclusively
// under a name no other process can have taken, readable by the user only (files 0600, folders
// 0700), and removed when the object ends unless released.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace plr::env {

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
