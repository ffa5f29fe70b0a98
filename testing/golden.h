// Golden files: a test's text output (page dumps of the report engine, export rows, PDF structure)
// compared with a file kept beside the test. With PLR_UPDATE_GOLDEN=1 in the environment the file
// is written instead (review the difference before committing it).
//
//   EXPECT_TRUE(testlib::MatchesGolden(report::DumpPages(pages), GoldenDir() / "item_list.txt"));
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

namespace plr::testlib {

// Success when `actual` equals the golden file (line ends "\r\n" read as "\n"); otherwise a failure
// naming the file and the first line that differs, with both versions of it.
::testing::AssertionResult MatchesGolden(std::string_view actual, const std::filesystem::path& golden);

// A golden file of the source tree by its path from the repository's root
// ("plrin/reports/tests/golden/valuation.txt").
std::filesystem::path SourceFile(std::string_view fromRoot);

}  // namespace plr::testlib
