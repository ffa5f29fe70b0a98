/*
 * Exercises the auto-entry kit through its public calls, on a data file in a temporary folder.
 * Values go in through Remember and come back through Offer, keyed by section and control, so the
 * expected results are lists with the newest value first. The fixture's tests start with a kit
 * already opened on the file, while the plain tests open it themselves because they look at the
 * file around that step. Sharing is checked with second objects and with forked children that
 * write to the same file.
 */
#include "platform/kits/auto_entry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/kits/tests/temp_dir.h"

namespace plr::kits {
namespace {

using testing::TempDir;
using Values = std::vector<std::string>;

// Members are built in the order written, so dir must stand before file, whose initializer uses
// it. Destruction runs the other way, which ends kit before dir.
class AutoEntryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kit.InitGlobals(file)) << kit.ErrorText(); }
  TempDir dir;
  std::filesystem::path file = dir / std::string(AutoEntry::kDataFileName);
  AutoEntry kit;
};

TEST_F(AutoEntryTest, OffersValuesOfTheSameSectionAndControlNewestFirst) {
  AutoEntryWindow search(kit, "SearchINMaster");
  search.Register("?SearchText");
  AutoEntryWindow limits(kit, "UpdateINStockStatLimits");
  limits.Register("?SearchText");
  limits.Register("?POL:ReportTitle");

  // Trailing blanks are cut and blank or empty values leave no entry, so the five calls leave
  // three values: bolt cutter, BRACKET, BOLT. The prefix "bo" then drops BRACKET and keeps the
  // other two in that order.
  for (const char* v : {"BOLT", "BRACKET", "bolt cutter  ", "   ", ""}) search.Remember("?SearchText", v);
  limits.Remember("?POL:ReportTitle", "Bolts by location");

  struct Case {
    AutoEntryWindow* window;
    std::string control;
    std::string prefix;
    Values expected;
  };
  const Case cases[] = {
      {&search, "?SearchText", "bo", {"bolt cutter", "BOLT"}},
      {&search, "?searchtext", "B", {"bolt cutter", "BRACKET", "BOLT"}},  // control names ignore case
      {&search, "?SearchText", "", {"bolt cutter", "BRACKET", "BOLT"}},
      {&search, "?SearchText", "BOLT C", {"bolt cutter"}},
      {&search, "?SearchText", "x", {}},
      {&limits, "?SearchText", "b", {}},  // another window's section
      {&limits, "?POL:ReportTitle", "b", {"Bolts by location"}},
      {&search, "?POL:ReportTitle", "b", {}},  // not registered in this window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window->Section() + " " + c.control + " '" + c.prefix + "'");
    EXPECT_EQ(c.window->Offer(c.control, c.prefix), c.expected);
  }

  // Remembering a known value moves it to the front instead of adding a second entry. The limit of
  // 1 is applied after that ordering, so BOLT is the one value left.
  search.Remember("?SearchText", "BOLT");  // used again: first now
  EXPECT_EQ(search.Offer("?SearchText", "bo"), (Values{"BOLT", "bolt cutter"}));
  EXPECT_EQ(search.Offer("?SearchText", "", 1), (Values{"BOLT"}));
}

TEST_F(AutoEntryTest, SurvivesReopeningAndAnotherObject) {
  kit.Remember("SearchINMaster", "?SearchText", "HINGE");
  // Closing detaches this object from the data but leaves the value in the file: Offer stays empty
  // here until InitGlobals is called again.
  kit.CloseWindow();
  EXPECT_TRUE(kit.Offer("SearchINMaster", "?SearchText", "").empty());

  AutoEntry other;
  ASSERT_TRUE(other.InitGlobals(file));
  // The section is written in another case on purpose, since section names are matched without
  // regard to case.
  EXPECT_EQ(other.Offer("SEARCHINMASTER", "?SearchText", "h"), (Values{"HINGE"}));
  ASSERT_TRUE(kit.InitGlobals(file));
  EXPECT_EQ(kit.Offer("SearchINMaster", "?SearchText", "h"), (Values{"HINGE"}));
}

TEST_F(AutoEntryTest, SwitchedOffItNeitherOffersNorRemembers) {
  kit.Remember("S", "?C", "ONE");
  kit.SetStatus(false);
  EXPECT_FALSE(kit.Status());
  EXPECT_TRUE(kit.Offer("S", "?C", "").empty());
  // A value refused while the kit is off is not kept for later: once it is on again, the list
  // still holds ONE alone.
  EXPECT_FALSE(kit.Remember("S", "?C", "TWO"));
  kit.SetStatus(true);
  EXPECT_EQ(kit.Offer("S", "?C", ""), (Values{"ONE"}));
}

TEST_F(AutoEntryTest, KeepsOnlyTheNewestValuesOfAControl) {
  // The cap is 100, so this writes V0 to V104 and the five oldest, V0 to V4, drop out. Offer gets
  // a limit of 1000 so that the cap, not the limit, decides the size.
  for (int i = 0; i < AutoEntry::kKeptPerControl + 5; ++i) kit.Remember("S", "?C", "V" + std::to_string(i));
  kit.Remember("S", "?Other", "kept");
  const Values all = kit.Offer("S", "?C", "", 1000);
  ASSERT_EQ(all.size(), static_cast<std::size_t>(AutoEntry::kKeptPerControl));
  EXPECT_EQ(all.front(), "V104");
  EXPECT_EQ(all.back(), "V5");
  EXPECT_EQ(kit.Offer("S", "?Other", ""), (Values{"kept"}));
}

TEST_F(AutoEntryTest, ProcessesWritingAtOnceLoseNothing) {
  // Closed before the fork so that no child inherits an open kit; each child opens the file
  // through an object of its own.
  kit.CloseWindow();
  constexpr int kProcesses = 4;
  constexpr int kValues = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      {
        // The inner block destroys the child's kit before _exit, which runs no destructors. _exit
        // also keeps the child out of the test runner's exit handlers. Code 100 for a failed open
        // cannot be mistaken for a failure count, which is 25 at most.
        AutoEntry mine;
        if (!mine.InitGlobals(file)) _exit(100);
        for (int i = 0; i < kValues; ++i) {
          if (!mine.Remember("S", "?P" + std::to_string(p), "value " + std::to_string(i))) ++failures;
        }
      }
      _exit(failures);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  ASSERT_TRUE(kit.InitGlobals(file));
  for (int p = 0; p < kProcesses; ++p) {
    // Each child wrote to its own control and stayed below the cap of 100, so fewer than 25 values
    // here means that a write was lost.
    EXPECT_EQ(kit.Offer("S", "?P" + std::to_string(p), "", 1000).size(), static_cast<std::size_t>(kValues));
  }
}

// The data file is made when the first value is remembered: pointing at a folder writes nothing.
// A file another process made meanwhile is read.
TEST(AutoEntry, TheDataFileIsMadeWhenFirstUsed) {
  TempDir dir;
  const auto file = dir / "EasyAutoEntry.tps";
  AutoEntry kit;
  ASSERT_TRUE(kit.InitGlobals(file));
  EXPECT_TRUE(kit.Offer("S", "?C", "").empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  AutoEntry other;
  ASSERT_TRUE(other.InitGlobals(file));
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_TRUE(kit.Remember("S", "?C", "Bolt"));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(other.Offer("S", "?C", "b"), std::vector<std::string>{"Bolt"});
  ASSERT_TRUE(other.Remember("S", "?C", "Nut"));
  EXPECT_EQ(kit.Offer("S", "?C", ""), (std::vector<std::string>{"Nut", "Bolt"}));
}

TEST(AutoEntry, AFileOfAnotherKindIsReportedAndLeftAlone) {
  TempDir dir;
  const auto file = dir / "EasyAutoEntry.tps";
  const std::string foreign(4096, 'x');
  testing::WriteFile(file, foreign);
  AutoEntry kit;
  EXPECT_FALSE(kit.InitGlobals(file));
  EXPECT_NE(kit.ErrorText().find("EasyAutoEntry.tps"), std::string::npos);
  EXPECT_FALSE(kit.Remember("S", "?C", "X"));
  EXPECT_TRUE(kit.Offer("S", "?C", "").empty());
  EXPECT_EQ(testing::ReadFile(file), foreign);

  // A missing folder fails at once, whereas a missing file in an existing folder is accepted until
  // the first value is written.
  EXPECT_FALSE(kit.InitGlobals(dir / "missing-folder/EasyAutoEntry.tps"));
}

}  // namespace
}  // namespace plr::kits
