// The auto-entry switch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "plrin/frame/library.h"
#include "plrin/frame/procedures.h"
#include "plrin/items/auto_entry_switch.h"
#include "suite/plrdata/globals.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;

TEST(AutoEntrySwitchTest, FollowsTheUsersOptionAndTheDataFolder) {
  kits::AutoEntry& kit = LibraryAutoEntry();
  const std::filesystem::path before = kit.DataFile();
  const auto folder =
      std::filesystem::temp_directory_path() / ("plr_autoentry_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);

  pd::DATAPATH = folder.string() + "   ";
  pd::GLO.EASYAUTOENTRY = 0;
  ASSERT_TRUE(CallProcedure("ToggleEasyAutoEntryIN"));
  EXPECT_FALSE(kit.Status());
  // Trailing blanks of the data folder do not reach the file name.
  EXPECT_EQ(kit.DataFile(), folder / "EasyAutoEntry.tps");
  // The file is made when a value is first remembered, in the company's data folder.
  EXPECT_FALSE(std::filesystem::exists(folder / "EasyAutoEntry.tps"));
  kit.SetStatus(true);
  ASSERT_TRUE(kit.Remember("S", "?C", "typed"));
  EXPECT_TRUE(std::filesystem::exists(folder / "EasyAutoEntry.tps"));

  pd::GLO.EASYAUTOENTRY = 1;
  ToggleEasyAutoEntryIN();
  EXPECT_TRUE(kit.Status());

  // Without a data folder the file stays where it is.
  pd::DATAPATH.Clear();
  pd::GLO.EASYAUTOENTRY = 0;
  ToggleEasyAutoEntryIN();
  EXPECT_FALSE(kit.Status());
  EXPECT_EQ(kit.DataFile(), folder / "EasyAutoEntry.tps");

  kit.SetStatus(true);
  if (!before.empty()) kit.InitGlobals(before);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace plr::in::testing
