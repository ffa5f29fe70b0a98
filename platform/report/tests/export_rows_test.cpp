/*
 * Checks how report rows are joined into tab-separated text, published as an export file, and held
 * on disk until needed. TabWriter builds its output out of sight and puts it at the target path on
 * Commit, while RowFile stores rows privately and returns them through Rows. The disk tests each
 * use their own TempDir and count its entries, so a leftover working file makes them fail.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/report/export_rows.h"
#include "platform/report/tests/test_util.h"

namespace plr::report {
namespace {

using testing::ReadAll;
using testing::TempDir;

TEST(ExportRowsTest, FieldsCannotSplitRowsOrColumns) {
  struct Case {
    std::vector<std::string> fields;
    const char* row;
  };
  // Each TAB, CR or LF inside a field becomes one space, so a CRLF leaves two. Empty fields keep
  // their separators: three of them give two TABs.
  const Case cases[] = {
      {{"Item ID", "Description", "Quantity"}, "Item ID\tDescription\tQuantity"},
      {{"A\tB", "line1\nline2", "cr\r\nlf"}, "A B\tline1 line2\tcr  lf"},
      {{"", "", ""}, "\t\t"},
      {{"Zürich € 5", "\"quoted\""}, "Zürich € 5\t\"quoted\""},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinRow(c.fields), c.row);
}

TEST(ExportRowsTest, WritesUtf8RowsAndPutsTheFileInPlaceOnCommit) {
  TempDir dir;
  const auto path = dir / "export.txt";
  {
    TabWriter w(path);
    w.WriteRow({"Item ID", "Description", "On Hand"});
    w.WriteRow({"A-1", "Ünïcode\tname", "1,234.5000"});
    w.WriteLine("\t\t\tItem A-1 Total:\t\t12.0000\r\nX");  // already joined: its TABs stay
    w.WriteLine("");
    w.WriteLine("Report Parameters:");
    EXPECT_FALSE(std::filesystem::exists(path));  // nothing visible before Commit
    w.Commit();
    // Two WriteRow calls plus three WriteLine calls; the blank line counts too.
    EXPECT_EQ(w.rows(), 5u);
  }
  EXPECT_EQ(ReadAll(path),
            "Item ID\tDescription\tOn Hand\n"
            "A-1\tÜnïcode name\t1,234.5000\n"
            "\t\t\tItem A-1 Total:\t\t12.0000  X\n"
            "\n"
            "Report Parameters:\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The single entry is the export itself, so Commit left no working file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ExportRowsTest, AbandonedOrImpossibleExportsLeaveNothingBehind) {
  TempDir dir;
  const auto path = dir / "export.txt";
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // TabWriter starts.
  std::ofstream(path) << "previous export";
  {
    TabWriter w(path);
    w.WriteRow({"half", "written"});
  }  // no Commit: the earlier file stays as it was
  EXPECT_EQ(ReadAll(path), "previous export");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_THROW(TabWriter(dir / "missing" / "export.txt"), ExportError);
}

// A run's rows wait in a private file of its folder, each exactly as given, until they are read back.
TEST(ExportRowsTest, KeptRowsComeBackExactlyAndInOrderFromThePrivateFile) {
  TempDir dir;
  // These rows would break storage split on newlines or NULs. The explicit length 8 keeps the
  // bytes after the NUL, and 70000 is more than a 16-bit length can hold.
  const std::vector<std::string> first = {"Item ID\tDescription",  "",
                                          "line1\nline2\r\n",      std::string("nul\0byte", 8),
                                          std::string(70000, 'x'), "Zürich"};
  RowFile rows(dir.path());
  EXPECT_TRUE(rows.Rows().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // no file before the first row
  for (const auto& r : first) rows.push_back(r);
  EXPECT_EQ(rows.size(), first.size());
  // Must stop the test on failure, because the next line dereferences the first directory entry.
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  const auto file = std::filesystem::directory_iterator(dir.path())->path();
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(rows.Rows(), first);
  // Rows added after a read back follow the others.
  rows.push_back("later");
  std::vector<std::string> all = first;
  all.push_back("later");
  EXPECT_EQ(rows.Rows(), all);
  // Reading does not use the rows up, so a second call returns the same list.
  EXPECT_EQ(rows.Rows(), all);
  rows.clear();
  EXPECT_TRUE(rows.empty());
  EXPECT_TRUE(rows.Rows().empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  rows.push_back("again");
  EXPECT_EQ(rows.Rows(), std::vector<std::string>{"again"});
}

TEST(ExportRowsTest, RowsThatCouldNotBeKeptAreNeverReadBackAsComplete) {
  TempDir dir;
  RowFile rows(dir / "missing");
  // A failed store does not throw here; the rows are still counted, and the error surfaces in
  // Rows.
  rows.push_back("a");
  rows.push_back("b");
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_THROW(rows.Rows(), ExportError);
  {
    RowFile gone(dir.path());
    gone.push_back("a");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // the file goes with its rows
}

}  // namespace
}  // namespace plr::report
