/*
 * Follows a help topic from a window to the program that shows it. A recording opener first
 * captures the file and topic that Show hands over. The desktop opener is then tested in two
 * steps: the command it would build, and a real launch of a small script that writes down its
 * arguments. The text shown when no page is found is checked last.
 */
#include "platform/kits/help.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/kits/tests/temp_dir.h"

namespace plr::kits {
namespace {

using testing::TempDir;
using Args = std::vector<std::string>;

TEST(Help, F1OpensTheWindowsTopicThroughTheActiveOpener) {
  RecordingHelpOpener recorder;
  SetActiveHelpOpener(&recorder);
  Help help;
  help.Init("/opt/plr/help/plrin  ", 123);
  help.SetTopic(HelpTopic("Stock_Status", "in_issl_insert_or_change_an_stock_status_listing_defined"));
  EXPECT_TRUE(help.Show());
  help.SetTopic(HelpTopic("Item_Reorder_Report"));
  EXPECT_TRUE(help.Show());

  Help noFile;  // no HELPNAME: nothing is opened
  noFile.SetTopic(HelpTopic("Items"));
  EXPECT_FALSE(noFile.Show());
  // The active opener is set by plain pointer and outlives any one Help object, so it is cleared
  // before recorder goes out of scope.
  SetActiveHelpOpener(nullptr);

  // Three calls to Show leave two records, because the Help without a file never reaches the
  // opener. Take also empties the recorder, as the last check shows.
  const auto opened = recorder.Take();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].helpFile, "/opt/plr/help/plrin");
  EXPECT_EQ(opened[0].topic,
            "html/IN_Stock_Status.htm#in_issl_insert_or_change_an_stock_status_listing_defined");
  EXPECT_EQ(opened[1].topic, "html/IN_Item_Reorder_Report.htm");
  EXPECT_TRUE(recorder.opened().empty());
}

TEST(Help, DesktopOpenerCommandStaysInsideTheHelpFolder) {
  TempDir dir;
  const auto folder = dir / "help dir";
  std::filesystem::create_directories(folder / "html");
  testing::WriteFile(folder / "html" / "IN_Item List.htm", "<html></html>");
  testing::WriteFile(dir / "plrin.chm", "x");
  const std::string url = "file://" + dir.path().string() + "/help%20dir/html/IN_Item%20List.htm";
  DesktopHelpOpener opener;
  struct Case {
    std::filesystem::path helpFile;
    std::string topic;
    Args expected;
  };
  // A folder gives a file URL for the page, with blanks escaped and the anchor kept. A .chm file
  // is passed as a plain path and the topic is dropped. An empty list means there is nothing to
  // run; "html/../../x.htm" gets one because it starts inside the folder but climbs out of it.
  const Case cases[] = {
      {folder, "html/IN_Item List.htm#in_anchor", {"xdg-open", url + "#in_anchor"}},
      {folder, "html/IN_Item List.htm", {"xdg-open", url}},
      {dir / "plrin.chm", "html/IN_Items.htm", {"xdg-open", (dir / "plrin.chm").string()}},
      {folder, "../../etc/passwd", {}},
      {folder, "html/../../x.htm", {}},
      {folder, "/etc/passwd", {}},
      {folder, "", {}},
      {folder, "html/IN_Not Installed.htm", {}},  // no page for the topic: nothing opens
      {dir / "missing.chm", "html/IN_Items.htm", {}},
      {"", "html/IN_Items.htm", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.helpFile.string() + " " + c.topic);
    EXPECT_EQ(opener.Command(c.helpFile, c.topic), c.expected);
  }
}

TEST(Help, DesktopOpenerPassesTheAddressAsOneArgumentWithoutAShell) {
  TempDir dir;
  const auto folder = dir / "help";
  std::filesystem::create_directories(folder / "html");
  testing::WriteFile(folder / "html" / "IN_Item List;x.htm", "<html></html>");
  testing::WriteFile(folder / "html" / "IN_Items.htm", "<html></html>");
  const auto script = dir / "opener.sh";
  const auto out = dir / "args.txt";
  // The script writes to a .tmp name and then renames it, so the file the loop below waits for is
  // complete as soon as it exists.
  testing::WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + out.string() + ".tmp\"\nmv \"" +
                                 out.string() + ".tmp\" \"" + out.string() + "\"\n");
  ::chmod(script.c_str(), 0700);

  DesktopHelpOpener opener(script.string());
  // A shell would split this topic at the semicolon and the blanks. The script reports an argument
  // count of 1 when the address arrives whole.
  const std::string topic = "html/IN_Item List;x.htm#a b";
  ASSERT_TRUE(opener.Open(folder, topic));
  // The script runs in a process of its own, so its result is polled for, up to 500 times 20 ms,
  // or 10 seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(std::filesystem::exists(out));
  EXPECT_EQ(testing::ReadFile(out), "1\n" + opener.Command(folder, topic)[1] + "\n");

  // The page exists here, so the failure can only come from the program that cannot be started.
  DesktopHelpOpener missing((dir / "no-such-opener").string());
  EXPECT_FALSE(missing.Open(folder, "html/IN_Items.htm"));
}

TEST(Help, TheMissingHelpTextNamesThePageAndWhereHelpIsLookedFor) {
  // The folder loses its trailing blank and the page its anchor. Without a page the brackets go
  // too, and without a folder the text is the short one even when a page is given.
  EXPECT_EQ(
      MissingHelpText("/opt/plr/help ", "html/IN_Items.htm#insert"),
      "No help page is installed for this window (html/IN_Items.htm).|Help is looked for in /opt/plr/help.");
  EXPECT_EQ(MissingHelpText("/opt/plr/help", ""),
            "No help page is installed for this window.|Help is looked for in /opt/plr/help.");
  EXPECT_EQ(MissingHelpText("", "html/IN_Items.htm"), "No help is installed.");
}

}  // namespace
}  // namespace plr::kits
