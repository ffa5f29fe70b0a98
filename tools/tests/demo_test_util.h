// Helpers of the demo company's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <tuple>

#include "platform/data/file_manager.h"
#include "platform/data/status.h"

namespace plr::demo::testutil {

// A folder name under a fresh temporary parent (the parent is made, the folder is not).
inline std::filesystem::path FreshFolder(const std::string& name) {
  std::random_device rd;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("plr_demo_test_" + std::to_string(rd())) / name;
  std::filesystem::create_directories(folder.parent_path());
  return folder;
}

// Reads every row of a file in the order rows were added.
template <class F>
void ForEachRow(data::FileManager& file, F&& f) {
  ASSERT_EQ(file.SetFileOrder(), data::Status::kOk) << file.Schema().name;
  while (file.TryNext() == data::Status::kOk) f();
}

using Place = std::tuple<std::string, std::string, std::string>;  // item, location, area

}  // namespace plr::demo::testutil
