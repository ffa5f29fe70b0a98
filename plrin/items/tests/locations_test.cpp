// The location list and the location form with its areas edited in place, through the scripted
// driver.
#include "plrin/items/locations.h"
#include <filesystem>
#include <fstream>
#include <iterator>

#include "plrin/items/tests/locations_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;

// Each test stores its starting rows, queues a script on driver_, one In(window) block per visit
// to a window, and only then calls OpenList. BrowseINLoc plays that script, so queued blocks must
// follow the order in which windows open and close: list, form, any nested window, form again,
// list again. Lambdas given to Do run in the middle of the script and check the live window, while
// the checks after OpenList read what was stored. The script and the procedures share the pd
// globals, chiefly GLOBALREQUEST, GLOBALRESPONSE and the INL record.
class LocationWindowsTest : public LocationsTest {
 protected:
  // The request reaches BrowseINLoc through a global, so it is set just before the call. The tests
  // use 0 for ordinary browsing, 4 for a lookup that hands back a choice and 6 for a list that
  // cannot be changed. A script with steps left over fails the test and prints them.
  void OpenList(int request = 0) {
    pd::GLOBALREQUEST = static_cast<std::uint8_t>(request);
    BrowseINLoc();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
};

// Areas are stored row by row while the location itself is still unsaved, so this covers both the
// entry formatting and the final save of the form.
TEST_F(LocationWindowsTest, AddsALocationWithAreasEditedInPlace) {
  AddLocation("MAIN", "Main Warehouse");
  driver_.In("BrowseINLoc").Press("?Insert");
  driver_.In("UpdateINLoc")
      .Do([](ui::Window& w) { EXPECT_EQ(w.title, "Adding a Location  (New)"); })
      .Type("?INL:LocationID", "TRUCK2")
      .Type("?INL:Description", "Second truck")
      .Press("?Type:Truck")
      .Press("?InsertArea")
      .Type("?AreaList:EIP:1", "bed")
      .Type("?AreaList:EIP:2", "under the cover")
      .Key("EnterKey")
      .Press("?InsertArea")
      .Type("?AreaList:EIP:1", "cab")
      .Type("?AreaList:EIP:2", "behind the seat")
      .Key("EnterKey")
      .Do([](ui::Window& w) {
        // Ids are forced to capitals: "bed" was typed and BED is listed.
        EXPECT_EQ(Column(w, "?AreaList", 1), (std::vector<std::string>{"BED", "CAB"}));
        // Area descriptions get a capital on each word, so "under the cover" becomes "Under The
        // Cover".
        EXPECT_EQ(Column(w, "?AreaList", 2),
                  (std::vector<std::string>{"Under The Cover", "Behind The Seat"}));
        // The id is fixed once areas were written under it.
        EXPECT_FALSE(w.IsEnabled(w.Id("?INL:LocationID")));
      })
      .Press("?OK")
      .ExpectClose(1);
  // This second block for the list is played after the form has closed, and shows that the list
  // picked up the new row.
  driver_.In("BrowseINLoc")
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?Browse:1", 1), (std::vector<std::string>{"MAIN", "TRUCK2"}));
      })
      .Press("?Close")
      .ExpectClose(1);
  OpenList();
  EXPECT_EQ(pd::GLOBALRESPONSE, 1);
  auto truck = Location("TRUCK2");
  ASSERT_TRUE(truck);
  EXPECT_EQ(truck->Description, "Second truck");
  // Pressing ?Type:Truck is what stores the one-letter code T.
  EXPECT_EQ(truck->Type, "T");
  EXPECT_EQ(AreaIds("TRUCK2"), (std::vector<std::string>{"BED", "CAB"}));
}

// The area and the note are stored before the location is, so cancelling has to take them back.
// MAIN has an area and a note of its own to show that the clean-up stays within NEW1.
TEST_F(LocationWindowsTest, CancellingANewLocationRemovesWhatItWrote) {
  AddLocation("MAIN", "Main Warehouse");
  AddArea("MAIN", "A1", "Aisle One");
  AddNote("INLoc", "MAIN", "Keys");
  driver_.In("BrowseINLoc").Press("?Insert");
  driver_.In("UpdateINLoc")
      .Type("?INL:LocationID", "NEW1")
      .Press("?InsertArea")
      .Type("?AreaList:EIP:1", "X1")
      .Key("EnterKey")
      .Press("?Tab:Notes")
      .Press("?InsertNote");
  driver_.In("UpdateNotes")
      .Type("?NOTE:Heading", "Gate")
      .Type("?NOTE:Note", "Code 1234")
      .Press("?OK")
      .ExpectClose(1);
  // Seeing the note in the list first proves there was something to remove when Cancel is pressed.
  driver_.In("UpdateINLoc")
      .Do([](ui::Window& w) { EXPECT_EQ(Column(w, "?NoteList", 2), std::vector<std::string>{"Gate"}); })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("BrowseINLoc").Press("?Close").ExpectClose(1);
  OpenList();

  EXPECT_FALSE(Location("NEW1"));
  EXPECT_TRUE(AreaIds("NEW1").empty());
  EXPECT_EQ(NoteCount("INLoc", "NEW1"), 0);
  // MAIN's rows must survive: removal goes by the new location's id, not by file.
  EXPECT_EQ(AreaIds("MAIN"), std::vector<std::string>{"A1"});
  EXPECT_EQ(NoteCount("INLoc", "MAIN"), 1);
}

// Another workstation stores a location with the typed id after areas and notes were written: OK is
// refused by the file's key, and cancelling then removes only what this form wrote.
TEST_F(LocationWindowsTest, CancelAfterARefusedOkRemovesOnlyItsOwnRows) {
  driver_.In("BrowseINLoc").Press("?Insert");
  driver_.In("UpdateINLoc")
      .Type("?INL:LocationID", "NEW1")
      .Press("?InsertArea")
      .Type("?AreaList:EIP:1", "X1")
      .Key("EnterKey")
      .Do([this](ui::Window&) {
        // The competing row is stored inside a script step, after X1 was written and before OK.
        // Stored any earlier, the id would be refused as soon as it was typed and the file's key
        // would never be reached.
        AddLocation("NEW1", "Stored elsewhere meanwhile");
        AddNote("INLoc", "NEW1", "Theirs");
      })
      .Press("?OK")
      .Answer(1)
      .Do([this](ui::Window&) { EXPECT_EQ(LastTitle(), "Duplicate Key"); })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("BrowseINLoc").Press("?Close").ExpectClose(1);
  OpenList();

  auto stored = Location("NEW1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Description, "Stored elsewhere meanwhile");
  // X1 was written by this form and is gone, while the one note left under NEW1 is the one added
  // beside the competing location.
  EXPECT_TRUE(AreaIds("NEW1").empty());
  EXPECT_EQ(NoteCount("INLoc", "NEW1"), 1);
}

// The check runs when the id is entered, not at OK. Otherwise new areas could be written under a
// location that belongs to someone else, and Cancel would have to tell them apart.
TEST_F(LocationWindowsTest, AnExistingIdIsRefusedBeforeAnythingIsWrittenUnderIt) {
  AddLocation("MAIN", "Main Warehouse");
  AddArea("MAIN", "A1", "Aisle One");
  driver_.In("BrowseINLoc").Press("?Insert");
  driver_.In("UpdateINLoc")
      .Type("?INL:LocationID", "MAIN")
      .Answer(1)
      .Do([this](ui::Window& w) {
        EXPECT_EQ(LastMessage(), "Location MAIN already exists.|Enter another Location ID.");
        // The refused id is blanked, which is why the ?InsertArea press that follows is answered
        // with "Location ID Required".
        EXPECT_EQ(w.Screen(w.Id("?INL:LocationID")), "");
        // The stored location's areas are not offered for editing here.
        EXPECT_TRUE(Column(w, "?AreaList", 1).empty());
      })
      .Press("?InsertArea")
      .Answer(1)
      .Do([this](ui::Window&) { EXPECT_EQ(LastTitle(), "Location ID Required"); })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("BrowseINLoc").Press("?Close").ExpectClose(1);
  OpenList();
  // Cancelling after the refusal must not treat MAIN's area as something this form wrote.
  EXPECT_EQ(AreaIds("MAIN"), std::vector<std::string>{"A1"});
  EXPECT_EQ(Rows(pd::INLOCSchema()), 1);
}

// Only the descriptions of the location and of its area may change here; both ids are locked
// because other rows are stored under them.
TEST_F(LocationWindowsTest, ChangeKeepsTheIdAndSavesTheRest) {
  AddLocation("MAIN", "Main Warehouse");
  AddArea("MAIN", "A1", "Aisle One");
  driver_.In("BrowseINLoc").Press("?Change");
  driver_.In("UpdateINLoc")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.title, "Changing a Location  (Main Warehouse)");
        // When changing, the id is disabled from the start; when adding, it stays open until an
        // area is written.
        EXPECT_FALSE(w.IsEnabled(w.Id("?INL:LocationID")));
        EXPECT_EQ(Column(w, "?AreaList", 1), std::vector<std::string>{"A1"});
      })
      .Type("?INL:Description", "Main Yard")
      // An area keeps its id once written: Change edits its description.
      .SelectRow("?AreaList", 1)
      .Press("?ChangeArea")
      .Do([](ui::Window& w) { EXPECT_TRUE(w.Ctl("?AreaList:EIP:1").readOnly); })
      .Type("?AreaList:EIP:2", "front aisle")
      .Key("EnterKey")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("BrowseINLoc").Press("?Close").ExpectClose(1);
  OpenList();
  EXPECT_EQ(Location("MAIN")->Description, "Main Yard");
  // The area was edited, yet its id is still A1 and no second row appeared.
  EXPECT_EQ(AreaIds("MAIN"), std::vector<std::string>{"A1"});
}

// A1 has a stock row and A2 has none, so the same button is refused on the first row and asks for
// confirmation on the second.
TEST_F(LocationWindowsTest, DeletingAnAreaIsRefusedWhileStockIsThere) {
  AddLocation("MAIN", "Main Warehouse");
  AddArea("MAIN", "A1", "Aisle One");
  AddArea("MAIN", "A2", "Aisle Two");
  // The quantity is 0 and the area still cannot be deleted: the existence of the stock row counts,
  // not the amount.
  AddStock("BOLT-10", "MAIN", "A1", "0");
  driver_.In("BrowseINLoc").Press("?Change");
  driver_.In("UpdateINLoc")
      .SelectRow("?AreaList", 1)
      .Press("?DeleteArea")
      .Answer(1)
      .Do([this](ui::Window&) {
        EXPECT_EQ(LastTitle(), "Unable to Delete Area");
        // Only the item line is compared, as item id with quantity in brackets between double
        // bars; the wording around it is left open.
        EXPECT_NE(LastMessage().find("||BOLT-10 (0)||"), std::string::npos);
      })
      .SelectRow("?AreaList", 2)
      .Press("?DeleteArea")
      .Answer("&Yes")
      .Do([](ui::Window& w) { EXPECT_EQ(Column(w, "?AreaList", 1), std::vector<std::string>{"A1"}); })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("BrowseINLoc").Press("?Close").ExpectClose(1);
  OpenList();
  // The form was cancelled and A2 is still gone. Deleting an area takes effect at once, and
  // cancelling a change does not bring it back.
  EXPECT_EQ(AreaIds("MAIN"), std::vector<std::string>{"A1"});
}

// The list is in id order, so EMPTY is row 1 and MAIN is row 2 in the selections below.
TEST_F(LocationWindowsTest, DeletingALocation) {
  AddLocation("EMPTY", "Nothing Here");
  AddLocation("MAIN", "Main Warehouse");
  AddArea("EMPTY", "A1", "Aisle One");
  AddNote("INLoc", "EMPTY", "Keys");
  // MAIN has no area row of its own here; the stock row alone, again with quantity 0, is enough to
  // block the delete.
  AddStock("BOLT-10", "MAIN", "A1", "0");
  driver_.In("BrowseINLoc")
      .SelectRow("?Browse:1", 2)
      .Press("?Delete")
      .Answer(1)
      .Do([this](ui::Window&) {
        EXPECT_EQ(LastTitle(), "Unable to Delete Location");
        EXPECT_EQ(
            LastMessage(),
            "Pallaro has determined that items are stored in this location||The location cannot be deleted "
            "until these items are removed using Pick Tickets, Adjustments or AR Invoicing.");
      })
      .SelectRow("?Browse:1", 1)
      .Press("?Delete")
      .Answer("&No")
      .Do([this](ui::Window& w) {
        // Answering No leaves the location and its note alone. The next ?Delete press has no new
        // selection and still acts on EMPTY.
        EXPECT_EQ(Column(w, "?Browse:1", 1).size(), 2u);
        EXPECT_EQ(NoteCount("INLoc", "EMPTY"), 1);
      })
      .Press("?Delete")
      .Answer("&Yes")
      .Do([](ui::Window& w) { EXPECT_EQ(Column(w, "?Browse:1", 1), std::vector<std::string>{"MAIN"}); })
      .Press("?Close")
      .ExpectClose(1);
  OpenList();
  EXPECT_FALSE(Location("EMPTY"));
  // Deleting the location takes its areas and notes along, so nothing is left under an id that no
  // longer exists.
  EXPECT_TRUE(AreaIds("EMPTY").empty());
  EXPECT_EQ(NoteCount("INLoc", "EMPTY"), 0);
}

// Three runs: a lookup that ends with a choice, a lookup closed without one, and a view-only list.
TEST_F(LocationWindowsTest, LookupAnswersTheChosenLocation) {
  AddLocation("MAIN", "Main Warehouse");
  AddLocation("TRUCK1", "Truck One", "T");
  AddLocation("YARD", "Yard");
  // The caller passes its current location in the shared record; TRUCK1 is second in id order,
  // hence the selected row 2 below.
  pd::INL.LocationID = "TRUCK1";
  driver_.In("BrowseINLoc")
      .Do([](ui::Window& w) {
        EXPECT_TRUE(w.IsVisible(w.Id("?Select")));
        // A lookup opens at the caller's location.
        EXPECT_EQ(w.Ctl("?Browse:1").selected, 2);
      })
      .SelectRow("?Browse:1", 3)
      .SelectRow("?Browse:1", 2)
      .Press("?Select")
      .ExpectClose(1);
  OpenList(4);
  EXPECT_EQ(pd::GLOBALRESPONSE, 1);
  EXPECT_EQ(pd::INL.LocationID, "TRUCK1");
  // The whole chosen row comes back in the shared record, not just its id.
  EXPECT_EQ(pd::INL.Description, "Truck One");

  // Leaving a lookup with Close answers 2, whereas Close on an ordinary list answers 1.
  driver_.In("BrowseINLoc").Press("?Close").ExpectClose(2);
  OpenList(4);
  EXPECT_EQ(pd::GLOBALRESPONSE, 2);

  driver_.In("BrowseINLoc")
      .Do([](ui::Window& w) {
        EXPECT_FALSE(w.IsVisible(w.Id("?Select")));
        // The buttons are disabled for request 6, and the DeleteKey pressed on the list below must
        // be just as ineffective.
        for (const char* b : {"?Insert", "?Change", "?Delete"}) EXPECT_FALSE(w.IsEnabled(w.Id(b))) << b;
      })
      .KeyOn("?Browse:1", "DeleteKey")
      .Press("?Close")
      .ExpectClose(1);
  OpenList(6);
  EXPECT_EQ(Rows(pd::INLOCSchema()), 3);
  EXPECT_TRUE(driver_.messages().empty());
}

// Two separate refusals are covered: the module's read-only flag, which still lets the form open,
// and a user level too low to open it at all.
TEST_F(LocationWindowsTest, RightsAndReadOnlyUsers) {
  AddLocation("MAIN", "Main Warehouse");
  AddArea("MAIN", "A1", "Aisle One");
  // The flag is a global, so it is set back to 0 before the second half; that half then depends on
  // the user level alone.
  pd::INREADONLY = 1;
  const std::string readOnly = "User ADM has read only privileges|in the Inventory module.";
  driver_.In("BrowseINLoc")
      .Press("?Insert")
      .Answer(1)
      .Do([&](ui::Window&) { EXPECT_EQ(LastMessage(), readOnly); })
      .Press("?Delete")
      .Answer(1)
      .Press("?Change");
  driver_.In("UpdateINLoc")
      .Press("?InsertArea")
      .Answer(1)
      .SelectRow("?AreaList", 1)
      .Press("?DeleteArea")
      .Answer(1)
      .Press("?Tab:Notes")
      .Press("?InsertNote")
      .Answer(1)
      .Type("?INL:Description", "Changed")
      .Press("?OK")
      .Answer(1)
      .Do([&](ui::Window&) { EXPECT_EQ(LastTitle(), "Insufficient Access"); })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("BrowseINLoc").Press("?Close").ExpectClose(1);
  OpenList();
  // Six refusals: Insert and Delete on the list, then InsertArea, DeleteArea, InsertNote and OK on
  // the form. Change on the list raises none.
  EXPECT_EQ(driver_.messages().size(), 6u);
  for (const auto& m : driver_.messages()) EXPECT_EQ(m.request.text, readOnly);
  EXPECT_EQ(Location("MAIN")->Description, "Main Warehouse");
  EXPECT_EQ(AreaIds("MAIN"), std::vector<std::string>{"A1"});
  pd::INREADONLY = 0;

  // At this level Change is refused as well, so no block for the form is queued.
  SetUser(0);
  driver_.In("BrowseINLoc")
      .Press("?Insert")
      .Answer(1)
      .Do([this](ui::Window&) {
        EXPECT_EQ(LastTitle(), "Access Denied");
        EXPECT_EQ(LastMessage(),
                  "Your user access level is insufficient to make changes to the Item Price File.");
      })
      .Press("?Change")
      .Answer(1)
      .Press("?Close")
      .ExpectClose(1);
  OpenList();
}

TEST_F(LocationWindowsTest, SendsTheListsAndPlaysTheTrainingVideo) {
  AddLocation("MAIN", "Main Warehouse");
  AddLocation("TRUCK1", "Truck One", "T");
  AddArea("MAIN", "A1", "Aisle One");
  driver_.In("BrowseINLoc").Press("?Training").Answer(1).Press("?SendTo");
  driver_.In("SendToWindow")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Screen(w.Id("?Header")), "Locations"); })
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("BrowseINLoc").Press("?Change");
  driver_.In("UpdateINLoc").Press("?SendToAreas");
  driver_.In("SendToWindow")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Screen(w.Id("?Header")), "Areas at Location (MAIN) Main Warehouse");
      })
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINLoc").Press("?Cancel").ExpectClose(2);
  driver_.In("BrowseINLoc").Press("?Close").ExpectClose(1);
  OpenList();
  // The training message is the first one raised, so it is at the front.
  EXPECT_EQ(driver_.messages().front().request.text, "There is no training video for this window.");
  // A file that cannot be opened reads as an empty string, so the searches below then fail instead
  // of throwing.
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string locations = read(dir_ / "Brookfax" / "Inventory Locations.txt");
  // Each row is written as its columns parted by a tab and ended by a newline.
  EXPECT_NE(locations.find("MAIN\tMain Warehouse\n"), std::string::npos) << locations;
  EXPECT_NE(locations.find("TRUCK1\tTruck One\n"), std::string::npos) << locations;
  const std::string areas = read(dir_ / "Brookfax" / "Areas by Location.txt");
  EXPECT_NE(areas.find("A1\tAisle One\n"), std::string::npos) << areas;
}

// The text case of the description: as stored for the user, and changed from the Ctrl+click menu,
// which puts exactly the chosen case in force.
TEST_F(LocationWindowsTest, DescriptionTextCase) {
  AddLocation("MAIN", "Main Warehouse");
  // The rest depends on the field starting in capitals, so the test stops here if it does not.
  ASSERT_EQ(siblings::GETCASE("UPRINL:Description"), "UPR");
  driver_.In("BrowseINLoc").Press("?Change");
  driver_.In("UpdateINLoc")
      .Do([](ui::Window& w) { EXPECT_TRUE(w.Ctl("?INL:Description").upper); })
      .KeyOn("?INL:Description", "CtrlMouseLeft")
      .ChoosePopup(2)
      .Do([this](ui::Window& w) {
        // ChoosePopup counts from 1 and items from 0: choice 2 is the entry between the two
        // checked here. The bullet marks the case in force when the menu opened, which was still
        // ALL CAPS.
        const auto& menu = driver_.popups().back().menu;
        EXPECT_EQ(menu.items.at(0).text, "   small text");
        EXPECT_EQ(menu.items.at(2).text, "\u2022 ALL CAPS");
        // The old case has to be switched off as the new one comes on, or both would apply to the
        // field.
        EXPECT_FALSE(w.Ctl("?INL:Description").upper);
        EXPECT_TRUE(w.Ctl("?INL:Description").capitalise);
      })
      .Type("?INL:Description", "main yard")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("BrowseINLoc").Press("?Close").ExpectClose(1);
  OpenList();
  EXPECT_EQ(Location("MAIN")->Description, "Main Yard");
  // The prefix passed is now 000, so the CAP returned is the case picked from the menu and not an
  // echo of the argument.
  EXPECT_EQ(siblings::GETCASE("000INL:Description"), "CAP");
}

}  // namespace
}  // namespace plr::in::testing
