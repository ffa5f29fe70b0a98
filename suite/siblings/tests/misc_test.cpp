// Text case rules, drop-list values, training videos and maps.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/core/ini.h"
#include "suite/siblings/tests/fixture.h"

namespace plr::siblings::testing {
namespace {

using plrdata::Access;
using plrdata::DPL;

// Drives small helper routines end to end: the stored text case, drop-list values, training
// videos, the vendor map, the desktop opener and the date keys. The tests built on the fixture
// pass their input through shared plrdata globals such as REPORTFILTER, JOBFIELD and INIPATH, so
// these are set before each call that reads them. Window input is queued on driver_ before the
// call that opens the window, and desktop_ records what would have been opened. The SystemDesktop
// and EditDate tests at the end do without the fixture.
class MiscTest : public SiblingsTest {};

TEST_F(MiscTest, TextCaseIsStoredPerFieldAndReadBack) {
  // The first three characters of a key say what to do and the rest names the field: 000 reads,
  // while CAP, UPR and DEF store that case and return it.
  EXPECT_EQ(GETCASE("000INM:Description"), "");
  EXPECT_EQ(GETCASE("CAPINM:Description"), "CAP");
  EXPECT_EQ(GETCASE("UPRINM:Category"), "UPR");
  EXPECT_EQ(GETCASE("000INM:Description"), "CAP");
  EXPECT_EQ(GETCASE("000inm:description"), "CAP") << "field names compare without case";
  EXPECT_EQ(GETCASE("000INM:Category"), "UPR");
  EXPECT_EQ(GETCASE("DEFINM:Description"), "DEF");
  EXPECT_EQ(GETCASE("000INM:Description"), "DEF");
  EXPECT_EQ(GETCASE("000INM:UD1"), "") << "another field keeps no case";

  // Keys that are neither a read nor a case store nothing.
  EXPECT_EQ(GETCASE("XYZINM:UD1"), "");
  // Only the three-character part is given, so there is no field to store a case for.
  EXPECT_EQ(GETCASE("CAP"), "");
  // Reads back the field used with XYZ above, to show that the call did not store anything under
  // it.
  EXPECT_EQ(GETCASE("000INM:UD1"), "");
  // The setting is kept under the field name without its three-character prefix, and the last case
  // stored replaces the earlier CAP.
  EXPECT_EQ(core::IniFile(TextCaseFile()).Get("Text Case", "INM:Description"), "DEF");

  // A value that is not a case reads as none.
  core::IniFile(TextCaseFile()).Set("Text Case", "INV:Catalog", "Bold");
  EXPECT_EQ(GETCASE("000INV:Catalog"), "");

  // Without a settings folder nothing is kept.
  plrdata::INIPATH = "";
  // Even the storing call returns blank here, so a caller can tell that the case was not kept.
  EXPECT_EQ(GETCASE("UPRINM:Description"), "");
  EXPECT_EQ(GETCASE("000INM:Description"), "");
}

// Counts the stored values of one list by walking the key with only its first part, the list name,
// held fixed. The walk uses the shared DPL buffer, so whatever the caller had there is lost. Any
// status other than kOk ends the count.
int ValuesOf(const std::string& list) {
  int n = 0;
  Access.DROPLIST.Clear();
  DPL.FieldName = list;
  Access.DROPLIST.SetPrefix("KeyFieldName", 1);
  while (Access.DROPLIST.TryNext() == data::Status::kOk) ++n;
  return n;
}

TEST_F(MiscTest, DropListValuesAreAddedOnceToTheirList) {
  // REPORTFILTER tells the form which list the new value belongs to.
  plrdata::REPORTFILTER = "INM Category";
  driver_.In("UpdateDropList")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Screen(w.Id("?ListName")), "INM Category"); })
      .Type("?DPL:StringVal", "Conduit")
      .Press("?OK")
      .ExpectClose(1);
  // The 1 returned is the result the script expects at close after a save; a cancelled form gives
  // 2, as below.
  EXPECT_EQ(Call(UPDATEDROPLIST, 1), 1);
  EXPECT_EQ(DPL.StringVal, "Conduit") << "the new value is left in the buffer";
  // Empties the buffer first, so that the user and date checked below can only come from the
  // stored record.
  DPL = {};
  DPL.FieldName = "INM Category";
  DPL.StringVal = "Conduit";
  ASSERT_EQ(Access.DROPLIST.Fetch("KeyFieldValue"), data::Status::kOk);
  // The script types neither a user nor a date, so both are filled in when the value is added.
  EXPECT_EQ(DPL.UserID, "ADM");
  EXPECT_EQ(DPL.DateAdded.value, core::MakeDate(3, 14, 2025).value);

  // The same value again is refused; the form stays open until cancelled.
  plrdata::REPORTFILTER = "INM Category";
  driver_.In("UpdateDropList")
      .Type("?DPL:StringVal", "Conduit")
      .Press("?OK")
      .Answer(1)
      .Press("?Cancel")
      .ExpectClose(2);
  EXPECT_EQ(Call(UPDATEDROPLIST, 1), 2);
  ASSERT_FALSE(driver_.messages().empty());
  EXPECT_EQ(driver_.messages().back().request.title, "Duplicate Value");

  // The same value in another list is a value of its own; a blank value is refused.
  plrdata::REPORTFILTER = "INL Region";
  // The first OK is pressed with the value still blank. Its message is answered, and the same open
  // form then takes the typed value.
  driver_.In("UpdateDropList")
      .Press("?OK")
      .Answer(1)
      .Type("?DPL:StringVal", "Conduit")
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Call(UPDATEDROPLIST, 1), 1);
  // Still one value, so the refused duplicate was not written, and the Conduit added to INL Region
  // did not land in this list.
  EXPECT_EQ(ValuesOf("INM Category"), 1);
  EXPECT_EQ(ValuesOf("INL Region"), 1);
}

TEST_F(MiscTest, TrainingVideosOpenWhatIsSetUpForTheTopic) {
  core::IniFile setup(std::filesystem::path(plrdata::INIPATH.str()) / "PLSetup.ini");
  setup.Set("Training Videos", "INItem", "https://videos.example.com/items.mp4");
  // The relative setting for INLoc is looked up under dir_, and the file has to exist for the
  // video to open. INPick gets a setting but no file, to reach the missing case.
  std::filesystem::create_directories(dir_ / "Training");
  { std::ofstream(dir_ / "Training" / "locations.mp4") << "video"; }
  setup.Set("Training Videos", "INLoc", "Training/locations.mp4");
  setup.Set("Training Videos", "INPick", "Training/missing.mp4");
  setup.Set("Training Videos", "INBad", "https://videos.example.com/a b.mp4");

  EXPECT_EQ(PLAYTRAINING("INItem"), "");
  EXPECT_EQ(PLAYTRAINING("INLoc"), "");
  // A copy taken after the two good topics; the count is read afresh at the end to show that the
  // failing ones added nothing.
  const auto opened = desktop_.opened();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "https://videos.example.com/items.mp4");
  EXPECT_EQ(opened[1], (dir_ / "Training" / "locations.mp4").string());

  // Not set up, missing, or not a plain address: the user is told and nothing is opened.
  driver_.Answer(1).Answer(1).Answer(1);
  // Each of the three failing calls shows one message and uses one queued answer. The Finished
  // check below fails if any of them stays silent.
  EXPECT_EQ(PLAYTRAINING("INAdjust"), "There is no training video for this window.");
  EXPECT_NE(PLAYTRAINING("INPick").find("cannot be found"), std::string::npos);
  EXPECT_NE(PLAYTRAINING("INBad").find("cannot be found"), std::string::npos);
  EXPECT_EQ(desktop_.opened().size(), 2u);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(MiscTest, TheMapShowsTheVendorsAddressEncodedForTheAddress) {
  plrdata::APV = {};
  plrdata::APV.Address = "12 Elm & Oak St";
  plrdata::APV.City = "Lima";
  plrdata::APV.State = "OH";
  plrdata::APV.Zip = "45801";
  plrdata::JOBFIELD = "Vendor";
  DISPLAYMAP();
  ASSERT_EQ(desktop_.opened().size(), 1u);
  // The address is joined as "12 Elm & Oak St, Lima, OH 45801" and then encoded. A bare & would
  // end the query value, and the search would see only "12 Elm ".
  EXPECT_EQ(desktop_.opened()[0],
            "https://www.openstreetmap.org/search?query=12%20Elm%20%26%20Oak%20St%2C%20Lima%2C%20OH%2045801");

  core::IniFile(std::filesystem::path(plrdata::INIPATH.str()) / "PLSetup.ini")
      .Set("Maps", "Address URL", "https://maps.example.com/?q=%s&z=12");
  // Only the address put in place of %s is encoded; the template's own &z=12 stays a separate
  // parameter.
  EXPECT_EQ(MapAddress("1 Main St"), "https://maps.example.com/?q=1%20Main%20St&z=12");

  // Another owner file, or no address: nothing is opened.
  plrdata::JOBFIELD = "INLoc";
  // The vendor's address is still in the buffer, so only the owner name stops this call. The next
  // call has the right owner and a blank address, which tests the other reason alone.
  DISPLAYMAP();
  plrdata::JOBFIELD = "Vendor";
  plrdata::APV = {};
  DISPLAYMAP();
  EXPECT_EQ(desktop_.opened().size(), 1u);
}

TEST(SystemDesktop, OpensWithAnArgumentListAndRefusesOptionLikeTargets) {
  SystemDesktop desktop("xdg-open");
  // The target stays one argument, so its space and semicolon are part of a file name and no shell
  // splits them.
  EXPECT_EQ(desktop.Command("/tmp/a b;rm -rf x.pdf"),
            (std::vector<std::string>{"xdg-open", "/tmp/a b;rm -rf x.pdf"}));
  std::string error;
  // A target starting with a dash would be read by the opener as an option, so it is refused with
  // an error text.
  EXPECT_FALSE(desktop.Open("--help", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(desktop.SetClipboardText("x", &error));
}

// The programs the desktop starts (document, map and video openers) do not get our secrets.
TEST(SystemDesktop, OpenersGetNoSecretsInTheirEnvironment) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("plr_opener_env_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto opener = dir / "opener";
  const auto out = dir / "env.txt";
  // The script writes to a .tmp name and then renames it, so the wait below cannot find a
  // half-written file. The stream is a temporary that closes at the end of this statement, before
  // the script is run.
  std::ofstream(opener) << "#!/bin/sh\nenv > \"$PLR_OPENER_ENV_OUT.tmp\" && mv \"$PLR_OPENER_ENV_OUT.tmp\" "
                           "\"$PLR_OPENER_ENV_OUT\"\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  ::setenv("PLR_SMTP_PASSWORD", "hunter2", 1);
  ::setenv("PLR_OPENER_ENV_OUT", out.c_str(), 1);
  SystemDesktop desktop(opener.string());
  std::string error;
  ASSERT_TRUE(desktop.Open("/tmp/x.pdf", &error)) << error;
  // The opener runs on its own after Open returns, so this waits for its file, at most 500 x 10 ms
  // = 5 seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::unsetenv("PLR_SMTP_PASSWORD");
  ::unsetenv("PLR_OPENER_ENV_OUT");
  std::ifstream in(out);
  const std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Checked first because an empty text would also pass the next check. Finding this variable
  // shows that the opener ran and that ordinary variables do reach it.
  EXPECT_NE(env.find("PLR_OPENER_ENV_OUT="), std::string::npos) << "the opener did not run";
  EXPECT_EQ(env.find("hunter2"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// The date keys from a Wednesday, 31 January 2024 (a leap year), today being 15 March 2025.
TEST(EditDate, EachKeyMovesTheDate) {
  // Today is fixed for the whole process, so the last line of the test has to release it again.
  core::SetFixedNow(core::Now{core::MakeDate(3, 15, 2025), core::MakeTime(9, 0)});
  const core::Date jan31 = core::MakeDate(1, 31, 2024);
  const core::Date today = core::MakeDate(3, 15, 2025);
  struct Case {
    ui::KeyCode key;
    core::Date from;
    core::Date expected;
  };
  // Month and year steps keep the day where they can and otherwise take the month's last day: 31
  // January goes to 29 February, and 29 February 2024 to 28 February 2025.
  const Case cases[] = {
      {0xBB, jan31, core::MakeDate(2, 1, 2024)},                   // "="
      {ui::kShiftMod | 0xBB, jan31, core::MakeDate(2, 1, 2024)},   // "+"
      {0x6B, jan31, core::MakeDate(2, 1, 2024)},                   // keypad "+"
      {0xBD, jan31, core::MakeDate(1, 30, 2024)},                  // "-"
      {ui::kShiftMod | 0xBD, jan31, core::MakeDate(1, 30, 2024)},  // "_"
      {0x6D, jan31, core::MakeDate(1, 30, 2024)},                  // keypad "-"
      {0xDD, jan31, core::MakeDate(2, 29, 2024)},                  // "]" clamps to February's end
      {0xDB, jan31, core::MakeDate(12, 31, 2023)},                 // "["
      {ui::key::kQuote, core::MakeDate(2, 29, 2024), core::MakeDate(2, 28, 2025)},
      {0xBA, jan31, core::MakeDate(1, 31, 2023)},  // ";"
      {'T', jan31, today},
      {'D', jan31, today},
      {'W', jan31, core::MakeDate(1, 28, 2024)},  // Sunday
      {'K', jan31, core::MakeDate(2, 3, 2024)},   // Saturday
      {'M', jan31, core::MakeDate(1, 1, 2024)},
      {'H', core::MakeDate(2, 10, 2024), core::MakeDate(2, 29, 2024)},
      {'Y', jan31, core::MakeDate(1, 1, 2024)},
      {0xBB, 0, core::MakeDate(3, 16, 2025)},  // no date: from today
      {'Q', jan31, jan31},                     // not a date key
  };
  for (const Case& c : cases) {
    // The key is passed as decimal text, with any shift bit included in the number: 0xBB goes in
    // as "187".
    EXPECT_EQ(EDITDATE(c.from, std::to_string(c.key)), c.expected) << ui::KeyName(c.key);
  }
  // Every key it changes a date with is one the windows alert.
  for (const Case& c : cases) {
    const auto& keys = EditDateKeys();
    if (c.key == 'Q') continue;
    EXPECT_NE(std::find(keys.begin(), keys.end(), c.key), keys.end()) << ui::KeyName(c.key);
  }
  // Key texts that are not a key code, and a result past the last date kept, leave the date.
  EXPECT_EQ(EDITDATE(jan31, ""), jan31);
  // 84 is the code of T, so reading only the leading digits would wrongly give today.
  EXPECT_EQ(EDITDATE(jan31, "84x"), jan31);
  EXPECT_EQ(EDITDATE(jan31, "T"), jan31);
  const core::Date last = 2994626;
  // One day more would be 2994627, past the limit, so the date comes back unchanged.
  EXPECT_EQ(EDITDATE(last, std::to_string(0xBB)), last);
  core::SetFixedNow(std::nullopt);
}

}  // namespace
}  // namespace plr::siblings::testing
