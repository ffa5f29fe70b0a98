/*
 * Compares a test's text with a golden file line by line, or rewrites that file when the
 * environment asks for it. Both texts go through the same splitter, so "\r\n" and "\n" line ends
 * compare equal. The first unequal line ends the comparison and becomes the failure message.
 */
#include "testing/golden.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace plr::testlib {
namespace {

// The text after the last '\n' counts as a line even when empty: "a\n" gives "a" and "", while "a"
// gives only "a". A missing final newline therefore shows as a difference.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string line(text.substr(pos, eol - pos));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    pos = eol + 1;
  }
  return out;
}

// Only the exact value "1" turns updating on.
bool Updating() {
  const char* flag = std::getenv("PLR_UPDATE_GOLDEN");
  return flag && std::string_view(flag) == "1";
}

}  // namespace

std::filesystem::path SourceFile(std::string_view fromRoot) {
  return std::filesystem::path(PLR_TESTING_SOURCE_DIR) / fromRoot;
}

::testing::AssertionResult MatchesGolden(std::string_view actual, const std::filesystem::path& golden) {
  if (Updating()) {
    std::error_code ec;
    std::filesystem::create_directories(golden.parent_path(), ec);
    std::ofstream out(golden, std::ios::binary | std::ios::trunc);
    out << actual;
    if (!out) return ::testing::AssertionFailure() << "cannot write the golden file " << golden;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(golden, std::ios::binary);
  if (!in) {
    return ::testing::AssertionFailure()
           << "no golden file " << golden << " (run with PLR_UPDATE_GOLDEN=1 to write it)";
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::vector<std::string> want = Lines(ss.str());
  const std::vector<std::string> got = Lines(actual);
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    // Null marks a text that has already ended, so an extra line on either side counts as a
    // difference.
    const std::string* w = i < want.size() ? &want[i] : nullptr;
    const std::string* g = i < got.size() ? &got[i] : nullptr;
    if (w && g && *w == *g) continue;
    return ::testing::AssertionFailure() << golden.filename().string() << " line " << (i + 1) << " differs:\n"
                                         << "  golden: " << (w ? *w : std::string("(end of file)")) << "\n"
                                         << "  actual: " << (g ? *g : std::string("(end of output)"));
  }
  return ::testing::AssertionSuccess();
}

}  // namespace plr::testlib
