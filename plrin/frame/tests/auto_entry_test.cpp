// Auto entry in windows: a value accepted in an entry is offered again, in the same window and
// control, for a prefix of it; nothing is offered or kept while auto entry is off.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/script_driver.h"
#include "platform/ui/window.h"
#include "plrin/frame/environment.h"
#include "plrin/frame/library.h"
#include "plrin/frame/tests/frame_fixture.h"

namespace plr::in {
namespace {

using test::TestWindow;

class AutoEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RegisterTestWindows();
    dir_ = test::NewTempDir("autoentry");
    kits::AutoEntry& kit = LibraryAutoEntry();
    previousFile_ = kit.DataFile();
    previousStatus_ = kit.Status();
    ASSERT_TRUE(kit.InitGlobals(AutoEntryDataFile(dir_))) << kit.ErrorText();
    kit.SetStatus(true);
  }
  void TearDown() override {
    kits::AutoEntry& kit = LibraryAutoEntry();
    kit.SetStatus(previousStatus_);
    if (previousFile_.empty()) {
      kit.CloseWindow();
    } else {
      kit.InitGlobals(previousFile_);
    }
    std::filesystem::remove_all(dir_);
  }

  // Completions the window offers for a control while it is open.
  std::vector<std::string> OfferedOnReopen(const std::string& equate, const std::string& prefix) {
    std::vector<std::string> offered;
    driver_.In("FrameForm")
        .Do([&](ui::Window& w) {
          ASSERT_TRUE(w.completions);
          offered = w.completions(w.Id(equate), prefix);
        })
        .Press("?Cancel");
    TestWindow("FrameForm").Run();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    return offered;
  }

  std::filesystem::path dir_;
  std::filesystem::path previousFile_;
  bool previousStatus_ = true;
  LibraryEnvironment environment_;
  ui::ScriptDriver driver_;
  ui::ScopedServices use_{{&environment_, &driver_, &driver_}};
};

TEST_F(AutoEntryTest, AnAcceptedValueIsOfferedWhenTheWindowOpensAgain) {
  driver_.In("FrameForm").Type("?Description", "Red bolt 10mm").Type("?ItemID", "B-100").Press("?Cancel");
  TestWindow("FrameForm").Run();
  ASSERT_TRUE(driver_.Finished()) << driver_.Remaining();

  EXPECT_EQ(OfferedOnReopen("?Description", "red"), std::vector<std::string>{"Red bolt 10mm"});
  // Per control: the item's value is not offered in the description, nor the other way round.
  EXPECT_TRUE(OfferedOnReopen("?Description", "B-").empty());
  EXPECT_EQ(OfferedOnReopen("?ItemID", "b"), std::vector<std::string>{"B-100"});
  EXPECT_TRUE(OfferedOnReopen("?Description", "Blue").empty());
  // Controls that are not text entries offer nothing.
  EXPECT_TRUE(OfferedOnReopen("?Notes", "").empty());
  // Per window: another procedure's section holds nothing.
  EXPECT_TRUE(LibraryAutoEntry().Offer("FrameList", "?Description", "Red").empty());
}

TEST_F(AutoEntryTest, BlankValuesAreNotKept) {
  driver_.In("FrameForm").Type("?Description", "   ").Press("?Cancel");
  TestWindow("FrameForm").Run();
  EXPECT_TRUE(LibraryAutoEntry().Offer("FrameForm", "?Description", "").empty());
}

TEST_F(AutoEntryTest, NothingIsOfferedOrKeptWhileAutoEntryIsOff) {
  LibraryAutoEntry().SetStatus(false);
  driver_.In("FrameForm").Type("?Description", "Red bolt").Press("?Cancel");
  TestWindow("FrameForm").Run();
  EXPECT_TRUE(OfferedOnReopen("?Description", "Red").empty());

  // Values kept while it was on are not offered while it is off.
  LibraryAutoEntry().SetStatus(true);
  driver_.In("FrameForm").Type("?Description", "Red nut").Press("?Cancel");
  TestWindow("FrameForm").Run();
  EXPECT_EQ(OfferedOnReopen("?Description", "Red"), std::vector<std::string>{"Red nut"});
  LibraryAutoEntry().SetStatus(false);
  EXPECT_TRUE(OfferedOnReopen("?Description", "Red").empty());
}

}  // namespace
}  // namespace plr::in
