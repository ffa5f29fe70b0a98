// The item list played through the scripted driver: the main road (list, add, form, OK, list
// refreshed), lookup, view, delete and the refusals.
#include <sqlite3.h>

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "plrin/items/items.h"
#include "plrin/items/tests/item_fixture.h"
#include "suite/plrdata/globals.h"
#include "testing/stock_rows.h"

namespace plr::in::testing {
namespace {

using ui::Window;

// Seeds the four items on which the scripts below depend by position. With OLD-1 inactive the list
// shows BOLT-10, NUT-10, WASHER-1; with inactive items included OLD-1 comes third. Adding an item
// here, or changing an id, shifts the row numbers given to SelectRow and the columns compared in
// nearly every test.
class ItemList : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    AddItem("BOLT-10", "Hex bolt 3/8", true, "10", "4");
    AddPrice("BOLT-10", 1, "1.25");
    AddItem("NUT-10", "Hex nut 3/8", true, "25");
    AddItem("OLD-1", "Old washer", false);
    AddItem("WASHER-1", "Flat washer", true, "7");
  }
};

// A row another program left with a quantity no item can hold does not keep the list from opening:
// it is reported as a file error and the other items are listed.
TEST_F(ItemList, ARowThatCannotBeReadIsReportedAndTheListGoesOn) {
  // The bad value is written over a separate SQLite connection, beside the record classes. It
  // still fits SQLite's signed 64-bit integer, whose largest value is 9223372036854775807, so it
  // is stored as a number and the trouble first shows when the list reads the row.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / data::Company::kDatabaseName).c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "UPDATE INMASTER SET OnHand = 9200000000000000000 WHERE ItemID = 'NUT-10'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  // Keeps a copy of each error handed to it, so the errors can be examined after the list has
  // closed.
  struct Recorder : data::ErrorHandler {
    void TakeFileError(const data::ErrorState& e) override { errors.push_back(e); }
    std::vector<data::ErrorState> errors;
  } recorder;
  // The handler is a global pointer and recorder lives on this function's stack. The former
  // handler is put back straight after the run, ahead of the ASSERT below, because a failing
  // ASSERT returns at once and would leave the pointer on a dead object.
  data::ErrorHandler* before = data::DefaultErrorHandler();
  data::SetDefaultErrorHandler(&recorder);
  // The steps are queued here and played while BrowseINMaster() runs further down. A script
  // therefore has to be complete before the call, and the lambdas run inside it.
  driver_.In("BrowseINMaster")
      .Do([](Window& w) {
        // NUT-10 is missing because its row could not be read, OLD-1 because it is inactive.
        // WASHER-1, which comes after the bad row, shows that reading went on.
        EXPECT_EQ(Column(w, "?Browse:1", 1), (std::vector<std::string>{"BOLT-10", "WASHER-1"}));
      })
      .Press("?Close")
      .ExpectClose(1);
  BrowseINMaster();
  data::SetDefaultErrorHandler(before);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // Told once, naming the field and the row.
  ASSERT_EQ(recorder.errors.size(), 1u);
  // Row 2 is NUT-10, the second item added in SetUp.
  EXPECT_EQ(recorder.errors[0].Message(),
            "File System Error Reading INMaster: the value stored in INM:OnHand of row 2 is out of range");
}

// One call of BrowseINMaster() plays all three parts of the script: the list, the form opened by
// Insert, and the same list again once the form has closed. The checks after the call then look at
// what the save left in the item, price, note and activity files.
TEST_F(ItemList, AddAnItemEndToEnd) {
  driver_.In("BrowseINMaster")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Browse the Item File");
        EXPECT_EQ(Column(w, "?Browse:1", 1), (std::vector<std::string>{"BOLT-10", "NUT-10", "WASHER-1"}));
        // Available is on hand less committed; the selling price is the level-1 price.
        EXPECT_EQ(Column(w, "?Browse:1", 5)[0], "6.0000");
        EXPECT_EQ(Column(w, "?Browse:1", 8)[0], "1.25");
        // NUT-10 was given no price in SetUp, and a missing level-1 price shows as zero, not as
        // blank.
        EXPECT_EQ(Column(w, "?Browse:1", 8)[1], "0.00");
        // The Select button belongs to a list opened with kSelect; this one was opened without
        // that request.
        EXPECT_FALSE(w.IsVisible(w.Id("?Select:2")));
      })
      .Press("?Insert");
  driver_.In("UpdateINMaster")
      .Do([](Window& w) {
        // These values are there before anything is typed: a new item starts out active and with
        // an inventory account filled in.
        EXPECT_EQ(w.title, "Adding an Item  (New)");
        EXPECT_EQ(w.Screen(w.Id("?INM:Active")), "1");
        EXPECT_EQ(w.Screen(w.Id("?INM:GLAccount")), "1400");
      })
      .Type("?INM:ItemID", "CONDUIT-EMT-075")
      .Type("?INM:Description", "EMT conduit 3/4 in")
      .Type("?INM:Unit", "FT")
      .Press("?Tab:Notes")
      .Type("?INM:UD1", "Steel")
      .Press("?Tab:Pricing")
      .Press("?INSERTPRICELEVEL")
      .Type("?LISTPRICELEVEL:EIP:1", "1")
      .Type("?LISTPRICELEVEL:EIP:3", "2.5")
      .Key("EnterKey")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?LISTPRICELEVEL", 1), (std::vector<std::string>{"1"}));
        // The level's description was not typed; it is filled in for level 1. The price typed as
        // 2.5 shows with four places here, and with two in the item list afterwards.
        EXPECT_EQ(Column(w, "?LISTPRICELEVEL", 2), (std::vector<std::string>{"Level 1 Price"}));
        EXPECT_EQ(Column(w, "?LISTPRICELEVEL", 3), (std::vector<std::string>{"2.5000"}));
      })
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("BrowseINMaster")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?Browse:1", 1),
                  (std::vector<std::string>{"BOLT-10", "CONDUIT-EMT-075", "NUT-10", "WASHER-1"}));
        // The list comes back on the new item, which sorts between BOLT-10 and NUT-10, and not on
        // the row that was highlighted when Insert was pressed.
        EXPECT_EQ(Highlighted(w, "?Browse:1"), "CONDUIT-EMT-075");
        EXPECT_EQ(Highlighted(w, "?Browse:1", 8), "2.50");
      })
      .Press("?Close")
      .ExpectClose(1);
  BrowseINMaster();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(env_.Response(), 1);

  auto item = Item("CONDUIT-EMT-075");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Description.str(), "EMT conduit 3/4 in");
  EXPECT_EQ(item->UD1.str(), "Steel");
  // The script enters neither the pick method nor the modify date, so both are supplied by the
  // program. The date compared is a fixed day, so this check depends on the program's current date
  // being set to it outside this test's body.
  EXPECT_EQ(item->DefaultPickMethod.str(), "FIFO");
  EXPECT_EQ(item->ModifyDate, core::MakeDate(3, 14, 2025));
  EXPECT_EQ(Prices("CONDUIT-EMT-075").size(), 1u);
  const auto notes = Notes("CONDUIT-EMT-075");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Heading.str(), "New Sales Price");
  EXPECT_EQ(notes[0].Note.str(), "A new sales price was added:\r\nLevel: 1\r\nPrice: $2.50");
  const auto log = ActivityRows();
  // The save wrote an item, a price and a note, yet it leaves a single activity row, worded for
  // the item.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Activity.str(), "IN Maintain Item Price File");
  EXPECT_EQ(log[0].Description.str(), "Added item (CONDUIT-EMT-075) EMT conduit 3/4 in");
  EXPECT_EQ(log[0].UserID.str(), "ADM");
}

// In a lookup the answer comes back in two parts: response 1 says that a choice was made, and the
// chosen record is left in the global plrdata::INM for the caller to read.
TEST_F(ItemList, LookupSelectsTheHighlightedItem) {
  env_.SetRequest(ui::request::kSelect);
  driver_.In("BrowseINMaster")
      .Do([](Window& w) { EXPECT_TRUE(w.IsVisible(w.Id("?Select:2"))); })
      .SelectRow("?Browse:1", 2)
      .Press("?Select:2")
      .ExpectClose(1);
  BrowseINMaster();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(env_.Response(), 1);
  EXPECT_EQ(plrdata::INM.ItemID.str(), "NUT-10");
  EXPECT_EQ(plrdata::INM.Description.str(), "Hex nut 3/8");
}

// Row 3 is OLD-1 only because IncludeInactive is pressed first; without it row 3 would be
// WASHER-1. Answering No goes back to the list, so the Close that follows ends the lookup with
// response 2, and the checkbox setting is saved even though nothing was chosen.
TEST_F(ItemList, LookupClosedAnswersCancelledAndAnInactiveItemIsConfirmed) {
  env_.SetRequest(ui::request::kSelect);
  driver_.In("BrowseINMaster")
      .Press("?IncludeInactive")
      .SelectRow("?Browse:1", 3)
      .Do([](Window& w) { EXPECT_EQ(Highlighted(w, "?Browse:1"), "OLD-1"); })
      .Press("?Select:2")
      .Answer("&No")
      .Press("?Close")
      .ExpectClose(2);
  BrowseINMaster();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(env_.Response(), 2);
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Confirm Selecting Inactive Item");
  EXPECT_EQ(driver_.messages()[0].request.text,
            "Item OLD-1 is an INACTIVE item. Are you sure|you want to select this item?");
  // The setting is kept for the next opening.
  EXPECT_EQ(core::IniFile(dir_ / "Pallaro.ini").Get("Brookfax Pallaro", "INItems"), "1");
}

// Insert and Change are pressed on a list opened to view, and the record of opened windows shows
// that neither led to a form. Closing such a list answers 1, unlike a lookup closed without a
// choice.
TEST_F(ItemList, ViewOnlyListOpensNoForm) {
  env_.SetRequest(ui::request::kView);
  driver_.In("BrowseINMaster").Press("?Insert").Press("?Change").Press("?Close").ExpectClose(1);
  BrowseINMaster();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(driver_.opened(), (std::vector<std::string>{"BrowseINMaster"}));
}

// The row is selected once: after No the highlight is still on NUT-10, so the second Delete asks
// about the same item. The single activity row at the end shows that the refused attempt logged
// nothing.
TEST_F(ItemList, DeleteAsksThenDeletesAndLogsAfterwards) {
  driver_.In("BrowseINMaster")
      .SelectRow("?Browse:1", 2)
      .Press("?Delete")
      .Answer("&No")
      .Do([](Window& w) { EXPECT_EQ(Column(w, "?Browse:1", 1).size(), 3u); })
      .Press("?Delete")
      .Answer("&Yes")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?Browse:1", 1), (std::vector<std::string>{"BOLT-10", "WASHER-1"}));
      })
      .Press("?Close")
      .ExpectClose(1);
  BrowseINMaster();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_FALSE(Item("NUT-10"));
  EXPECT_TRUE(Item("BOLT-10"));
  const auto log = ActivityRows();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Description.str(), "Deleted item (NUT-10) Hex nut 3/8");
  ASSERT_EQ(driver_.messages().size(), 2u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Confirm Delete");
}

// Two refusals with different titles: the read-only flag gives "Insufficient Access", the missing
// item right gives "Access Denied". Delete is answered with OK and no confirmation, so the refusal
// comes before the question.
TEST_F(ItemList, ReadOnlyUserAndUserWithoutItemRightsAreRefused) {
  plrdata::INREADONLY = 1;
  driver_.In("BrowseINMaster")
      .Press("?Insert")
      .Answer("&OK")
      .SelectRow("?Browse:1", 1)
      .Press("?Delete")
      .Answer("&OK")
      .Press("?Close")
      .ExpectClose(1);
  BrowseINMaster();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 2u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Insufficient Access");
  EXPECT_EQ(driver_.messages()[0].request.text, "User ADM has read only privileges|in the Inventory module.");
  EXPECT_EQ(driver_.opened(), (std::vector<std::string>{"BrowseINMaster"}));
  EXPECT_TRUE(Item("BOLT-10"));

  // The read-only flag is cleared first, so that the refusal in the second half can come from the
  // user's missing right alone.
  plrdata::INREADONLY = 0;
  SetUser(0);
  // A new driver starts with no messages, so the counts below cover the second run alone. It is
  // declared before the ScopedServices that points to it, and so is destroyed after it.
  ui::ScriptDriver second;
  ui::ScopedServices use({&env_, &second, &second});
  second.In("BrowseINMaster")
      .SelectRow("?Browse:1", 1)
      .Press("?Change")
      .Answer("&OK")
      .Press("?Close")
      .ExpectClose(1);
  BrowseINMaster();
  EXPECT_TRUE(second.Finished()) << second.Remaining();
  ASSERT_EQ(second.messages().size(), 1u);
  EXPECT_EQ(second.messages()[0].request.title, "Access Denied");
}

// The hidden fill of default locations (Ctrl+Alt+F) and of the category drop list (Ctrl+Alt+D) write
// like every other change of the list: refused for a read-only user, a user without the item right
// and a list opened to view or to select; the fill writes only a location and area that exist.
TEST_F(ItemList, HiddenFillsAreRefusedWithoutTheRightToChangeAndWriteOnlyExistingAreas) {
  testlib::AddLocation("KVA", "Main store");
  testlib::AddArea("KVA", "STORE", "Store room");
  {
    plrdata::INMASTERRecord item;
    data::FileManager items(plrdata::INMASTERSchema(), item);
    item.ItemID = "NUT-10";
    // The row is fetched before it is changed, so that Update writes it back with its other fields
    // as they were.
    ASSERT_EQ(items.Fetch("KeyItemID"), data::Status::kOk);
    item.Location = "nowhere";  // made upper case, it still names no location
    item.Category = "Fasteners";
    ASSERT_EQ(items.Update(), data::Status::kOk);
  }
  const ui::KeyCode fillLocations = ui::kCtrlMod | ui::kAltMod | 'F';
  const ui::KeyCode fillCategories = ui::kCtrlMod | ui::kAltMod | 'D';
  struct Case {
    const char* name;
    bool readOnly;
    std::uint8_t maintain;
    int request;
    const char* refusal;  // nullptr: the keys do nothing
  };
  // Each case has one reason to stop the fills: the read-only case keeps the item right, and the
  // view and select cases have full rights but the wrong request. A failure therefore points to
  // the check that let the keys through.
  for (const Case& c : {Case{"read only", true, 1, ui::request::kNone, "Insufficient Access"},
                        Case{"no item right", false, 0, ui::request::kNone, "Access Denied"},
                        Case{"view", false, 1, ui::request::kView, nullptr},
                        Case{"select", false, 1, ui::request::kSelect, nullptr}}) {
    SCOPED_TRACE(c.name);
    plrdata::INREADONLY = c.readOnly ? 1 : 0;
    SetUser(c.maintain);
    ui::ScriptDriver d;
    ui::ScopedServices use({&env_, &d, &d});
    env_.SetRequest(c.request);
    d.In("BrowseINMaster").Key(fillLocations);
    if (c.refusal) d.Answer("&OK");
    d.Key(fillCategories);
    if (c.refusal) d.Answer("&OK");
    // A list opened to select and closed without a choice answers 2; the other three cases answer
    // 1.
    d.Press("?Close").ExpectClose(c.request == ui::request::kSelect ? 2 : 1);
    BrowseINMaster();
    EXPECT_TRUE(d.Finished()) << d.Remaining();
    std::vector<std::string> titles;
    for (const auto& m : d.messages()) titles.push_back(m.request.title);
    // Both fills are refused separately, so a refused case expects its title twice; the view and
    // select cases expect no message.
    const std::vector<std::string> refusals =
        c.refusal ? std::vector<std::string>{c.refusal, c.refusal} : std::vector<std::string>{};
    EXPECT_EQ(titles, refusals);
    // Checked after every case, which also makes sure that the permitted run below starts with a
    // blank location and an empty drop list.
    EXPECT_TRUE(Item("BOLT-10")->Location.IsBlank());
    EXPECT_EQ(Rows(plrdata::Access.DROPLIST), 0);
  }

  // The last case ran with a select request, under which the keys do nothing, so the request is
  // reset along with the rights.
  plrdata::INREADONLY = 0;
  SetUser(1);
  env_.SetRequest(ui::request::kNone);
  ui::ScriptDriver d;
  ui::ScopedServices use({&env_, &d, &d});
  // Each fill shows two messages in turn, the first answered with Proceed and the second with OK.
  d.In("BrowseINMaster")
      .Key(fillLocations)
      .Answer("&Proceed")
      .Answer("&OK")
      .Key(fillCategories)
      .Answer("&Proceed")
      .Answer("&OK")
      .Press("?Close")
      .ExpectClose(1);
  BrowseINMaster();
  EXPECT_TRUE(d.Finished()) << d.Remaining();
  // BOLT-10 had a blank location and receives KVA with its area STORE. NUT-10 keeps the location
  // it already had, and its area stays blank because that location is not on file.
  EXPECT_EQ(Item("BOLT-10")->Location.str(), "KVA");
  EXPECT_EQ(Item("BOLT-10")->Bin.str(), "STORE");
  EXPECT_EQ(Item("NUT-10")->Location.str(), "nowhere");
  EXPECT_TRUE(Item("NUT-10")->Bin.IsBlank());
  EXPECT_EQ(Rows(plrdata::Access.DROPLIST), 1);
}

// Both words must match, in any order: "washer old" finds "Old washer" but not "Flat washer". The
// result is empty until inactive items are included, and after OK the item list has its own
// IncludeInactive switched on, as OLD-1 could not be highlighted otherwise.
TEST_F(ItemList, SearchFindsAnItemByWordsAndShowsItEvenWhenInactive) {
  driver_.In("BrowseINMaster").Press("?Search");
  driver_.In("SearchINMaster")
      .Type("?SearchText", "washer old")
      .Do([](Window& w) { EXPECT_TRUE(Column(w, "?List", 1).empty()); })
      .Press("?IncludeInactive")
      .Do([](Window& w) { EXPECT_EQ(Column(w, "?List", 1), (std::vector<std::string>{"OLD-1"})); })
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("BrowseINMaster")
      .Do([](Window& w) {
        EXPECT_EQ(w.Screen(w.Id("?IncludeInactive")), "1");
        EXPECT_EQ(Highlighted(w, "?Browse:1"), "OLD-1");
        // Inactive items are listed in green.
        const auto& c = w.Ctl("?Browse:1");
        // selected counts from 1 and Row() from 0, hence the minus one.
        EXPECT_EQ(c.list->Row(c.selected - 1).cells[0].colours.fg, 32768);
      })
      .Press("?Close")
      .ExpectClose(1);
  BrowseINMaster();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// The backspace empties the locator before N is typed. Without it the locator would hold "WN",
// which sorts after WASHER-1, and NUT-10 would not be reached.
TEST_F(ItemList, LocatorJumpsToTheFirstItemAtOrAfterWhatIsTyped) {
  driver_.In("BrowseINMaster")
      .Focus("?Browse:1")
      .Key("W")
      .Do([](Window& w) {
        EXPECT_EQ(Highlighted(w, "?Browse:1"), "WASHER-1");
        EXPECT_EQ(w.Screen(w.Id("?ItemLocator")), "W");
      })
      .Key("BSKey")
      .Key("N")
      .Do([](Window& w) { EXPECT_EQ(Highlighted(w, "?Browse:1"), "NUT-10"); })
      .Press("?Close")
      .ExpectClose(1);
  BrowseINMaster();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// The first click sorts by description upwards, the second reverses it, and Shift with the click
// brings back the item id order. By id the descriptions run bolt, nut, washer, which matches
// neither sorted order, so the last check shows that the sort was really dropped.
TEST_F(ItemList, HeaderClicksSortTheListByTheColumn) {
  driver_.In("BrowseINMaster")
      .HeaderClick("?Browse:1", 2)
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?Browse:1", 2),
                  (std::vector<std::string>{"Flat washer", "Hex bolt 3/8", "Hex nut 3/8"}));
      })
      .HeaderClick("?Browse:1", 2)
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?Browse:1", 2),
                  (std::vector<std::string>{"Hex nut 3/8", "Hex bolt 3/8", "Flat washer"}));
      })
      .HeaderClick("?Browse:1", 2, ui::kShiftMod)
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?Browse:1", 1), (std::vector<std::string>{"BOLT-10", "NUT-10", "WASHER-1"}));
      })
      .Press("?Close")
      .ExpectClose(1);
  BrowseINMaster();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(ItemList, AStoredColumnFormatThatDoesNotFitTheListIsIgnoredAndReplacedOnClose) {
  // With this option on, the list reads the user's stored column format when it opens and writes
  // it when it closes.
  env_.options.preserveWindowLocations = true;
  {
    plrdata::LBFMTRecord row;
    data::FileManager formats(plrdata::LBFMTSchema(), row);
    row.UserID = "ADM";
    row.ListBox = "BrowseINMaster";
    row.Format = "20L~Item ID~@s15@) ORDER BY 1; --";
    ASSERT_EQ(formats.Insert(), data::Status::kOk);
  }
  // Filled by the lambda while the list is open and compared after it has closed, so it is
  // declared outside the script.
  std::string design;
  driver_.In("BrowseINMaster")
      .Do([&](Window& w) {
        const auto& list = w.Ctl("?Browse:1");
        // The stored row describes a first column 20 wide; nine columns with a first width of 120
        // show that none of it was applied.
        EXPECT_EQ(list.format.columns.size(), 9u);
        EXPECT_EQ(list.format.columns[0].width, 120);  // the design's
        EXPECT_TRUE(w.IsVisible(w.Id("?ResetList")));
        design = list.format.ToString();
      })
      .Press("?Close")
      .ExpectClose(1);
  BrowseINMaster();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  plrdata::LBFMTRecord row;
  data::FileManager formats(plrdata::LBFMTSchema(), row);
  row.UserID = "ADM";
  row.ListBox = "BrowseINMaster";
  ASSERT_EQ(formats.Fetch("KeyUserListBox"), data::Status::kOk);
  EXPECT_EQ(row.Format.str(), design);
}

// A read-only session writes nothing, not even the user's column widths when the list closes.
TEST_F(ItemList, AReadOnlySessionKeepsNoListFormat) {
  // The option that makes a closing list write its format is switched on, as in the test above, so
  // that the read-only flag is what holds the write back.
  env_.options.preserveWindowLocations = true;
  plrdata::INREADONLY = 1;
  driver_.In("BrowseINMaster").Press("?Close").ExpectClose(1);
  BrowseINMaster();
  // The flag is a global, so it is cleared right after the run, before any check.
  plrdata::INREADONLY = 0;
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(driver_.messages().empty());
  plrdata::LBFMTRecord row;
  data::FileManager formats(plrdata::LBFMTSchema(), row);
  row.UserID = "ADM";
  row.ListBox = "BrowseINMaster";
  // A missing row is the expected answer here, so the status is compared with kNotFound.
  EXPECT_EQ(formats.TryFetch("KeyUserListBox"), data::Status::kNotFound);
}

}  // namespace
}  // namespace plr::in::testing
