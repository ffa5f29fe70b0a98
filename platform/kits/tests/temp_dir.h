// A private temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/env/temporary.h"

namespace plr::kits::testing {

// The environment's private temporary folder (0700) in the system's temporary folder.
class TempDir : public env::TemporaryFolder {
 public:
  TempDir() : TemporaryFolder("plr-kits-", std::filesystem::temp_directory_path()) {}
  std::filesystem::path operator/(std::string_view name) const { return path() / name; }
};

inline void WriteFile(const std::filesystem::path& file, std::string_view content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << content;
}

inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace plr::kits::testing
