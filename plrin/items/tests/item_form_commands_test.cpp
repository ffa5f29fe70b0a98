// The item form's commands and entry wizard through the scripted driver, on the item form with its
// commands attached.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "platform/data/fault_plan.h"
#include "plrin/frame/bundle_explosion.h"
#include "plrin/frame/procedures.h"
#include "plrin/items/item_form.h"
#include "plrin/items/item_form_commands.h"
#include "plrin/items/items.h"
#include "plrin/items/tests/bundles_vendors_fixture.h"
#include "suite/plrdata/globals.h"
#include "testing/stock_rows.h"

namespace plr::in::testing {

namespace {

using ui::Window;

std::string Shown(Window& w, const char* equate) {
  return core::Clip(w.Screen(w.Id(equate)));
}

// What a history report saw of its limits row, and what it did to the item buffer.
std::vector<plrdata::POLIMITSRecord> gHistoryRows;
// Stands in for the history report: the form passes the id of its limits row as text in
// REPORTFILTER, and the row is copied into gHistoryRows while it still exists. Overwriting INM
// then forces the form to bring back its own item and unsaved entries by itself.
void FakeHistoryReport() {
  plrdata::POLIMITSRecord row;
  data::FileManager limits(plrdata::POLIMITSSchema(), row);
  // stoul throws when the filter holds no number, so a print that passes no id fails the test.
  row.LimitID = static_cast<std::uint32_t>(std::stoul(plrdata::REPORTFILTER.str()));
  if (limits.TryFetch("KeyLimitID") == data::Status::kOk) gHistoryRows.push_back(row);
  // The report reads items through the same buffer.
  plrdata::INM = {};
  plrdata::INM.ItemID = "SOMETHING-ELSE";
}

class ItemFormCommandsTest : public BundlesVendorsTest {
 protected:
  void SetUp() override {
    BundlesVendorsTest::SetUp();
    RegisterItemWindows();
    // The wizard is off for the ordinary tests; with the key missing the form would open in wizard
    // mode.
    core::IniFile(dir_ / "PLSetup.ini").Set(ItemWizard::kSection, ItemWizard::kKey, "0");
    AddItem("KIT", "Service Kit", "B");
    AddItem("WIRE", "Copper Wire", "N", "FT", "0.75");
    AddItem("BOX", "Junction Box", "N", "EA", "4.10");
    AddItem("SUB", "Breaker Set", "B");
    AddItem("P1", "Breaker 20A", "N", "EA", "10");
    AddItem("P2", "Breaker 30A", "N", "EA", "5.50");
    // The total expected in the tree test follows from these rows: 25 ft of wire at 0.75 is 18.75,
    // a SUB is 10 + 5.50 = 15.50 and two of them 31.00, together 49.75.
    AddComponent("KIT", "WIRE", 25, "FT");
    AddComponent("KIT", "SUB", 2);
    AddComponent("SUB", "P1", 1);
    AddComponent("SUB", "P2", 1);
  }
  // Loads the item into the shared INM buffer, sets the request and runs the form until the queued
  // script closes it, so the script must be queued first. The item has to exist; the return value
  // is the form's response.
  int Open(const std::string& id, int request) {
    plrdata::INM = {};
    plrdata::INM.ItemID = id;
    EXPECT_EQ(plrdata::Access.INMASTER.Fetch("KeyItemID"), data::Status::kOk);
    env_.SetRequest(request);
    UpdateINMaster();
    return env_.Response();
  }
  // As Open, but starts from a cleared buffer with an insert request; no row is fetched.
  int OpenNew() {
    plrdata::Access.INMASTER.Clear();
    env_.SetRequest(ui::request::kInsert);
    UpdateINMaster();
    return env_.Response();
  }
};

TEST_F(ItemFormCommandsTest, TheBundleTreeExpandsContractsAndMaintainsComponents) {
  driver_.In("UpdateINMaster")
      .Press("?Tab:Assembly")
      .Do([](Window& w) {
        EXPECT_TRUE(w.IsVisible(w.Id("?LISTBUNDLEITEMS")));
        // The tree is sorted by member id, so SUB stands before WIRE although WIRE was added
        // first. "+" marks a closed bundle, "-" an open one, and deeper indents mark the parts
        // inside it.
        EXPECT_EQ(Column(w, "?LISTBUNDLEITEMS", 1),
                  (std::vector<std::string>{"+  (SUB) Breaker Set", "    (WIRE) Copper Wire"}));
        EXPECT_EQ(core::LeftJustify(Shown(w, "?LOC:BundleTotal")), "49.75");
      })
      .SelectRow("?LISTBUNDLEITEMS", 1)
      .KeyOn("?LISTBUNDLEITEMS", "SpaceKey")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?LISTBUNDLEITEMS", 1),
                  (std::vector<std::string>{"-   (SUB) Breaker Set", "        (P1) Breaker 20A",
                                            "        (P2) Breaker 30A", "    (WIRE) Copper Wire"}));
        EXPECT_EQ(w.Ctl("?LISTBUNDLEITEMS").selected, 1);
      })
      .RightClick("?LISTBUNDLEITEMS", 4);
  driver_.ChoosePopup("Contract All");
  driver_.In("UpdateINMaster")
      .Do([](Window& w) { EXPECT_EQ(Column(w, "?LISTBUNDLEITEMS", 1).size(), 2u); })
      // Add: a new component, the tree rebuilt collapsed with the new row highlighted.
      .Press("?INSERTBUNDLEITEM");
  driver_.In("UpdateINAsmbly").Type("?INA:MemberItemID", "BOX").Press("?OK").ExpectClose(1);
  driver_.In("UpdateINMaster")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?LISTBUNDLEITEMS", 1),
                  (std::vector<std::string>{"    (BOX) Junction Box", "+  (SUB) Breaker Set",
                                            "    (WIRE) Copper Wire"}));
        EXPECT_EQ(w.Ctl("?LISTBUNDLEITEMS").selected, 1);
      })
      // Change on a part inside a sub-bundle opens the top-level component that holds it.
      .SelectRow("?LISTBUNDLEITEMS", 2)
      .KeyOn("?LISTBUNDLEITEMS", "SpaceKey")
      .SelectRow("?LISTBUNDLEITEMS", 3)
      .Press("?CHANGEBUNDLEITEM");
  // With SUB open the rows are BOX, SUB, P1, P2, WIRE, so row 3 is P1. It belongs to SUB, not
  // directly to KIT, hence the form opens on SUB, the row of KIT that leads to it.
  driver_.In("UpdateINAsmbly")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Changing a Component");
        EXPECT_EQ(Shown(w, "?INA:MemberItemID"), "SUB");
      })
      .Type("?INA:Quantity", "3")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINMaster")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?LISTBUNDLEITEMS", 1)[1], "+  (SUB) Breaker Set");
        EXPECT_EQ(w.Ctl("?LISTBUNDLEITEMS").selected, 2);
      })
      // Delete, after a confirmation.
      .SelectRow("?LISTBUNDLEITEMS", 3)
      .Press("?DELETEBUNDLEITEM");
  // The closed tree has WIRE in row 3, so that is the component deleted.
  driver_.Answer("&Yes");
  driver_.In("UpdateINMaster")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?LISTBUNDLEITEMS", 1),
                  (std::vector<std::string>{"    (BOX) Junction Box", "+  (SUB) Breaker Set"}));
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  Open("KIT", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The item form was cancelled, yet the component changes stay: each was saved when its own form
  // or confirmation ended. Components gives entry order, so SUB comes before the newly added BOX,
  // unlike in the tree.
  const auto rows = Components("KIT");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].MemberItemID.str(), "SUB");
  EXPECT_DOUBLE_EQ(rows[0].Quantity, 3);
  EXPECT_EQ(rows[1].MemberItemID.str(), "BOX");
}

TEST_F(ItemFormCommandsTest, AddAndChangeOfAComponentFromTheItemFormCheckTheBundlesThatHoldIt) {
  // SUB is held by KIT. The ancestors are left stale (SUB alone) before each command: the item
  // form must gather them again, or KIT would be accepted inside SUB.
  auto stale = [](Window&) { BundleAncestorsQ.assign(1, BundleAncestorRow{"SUB"}); };
  driver_.In("UpdateINMaster").Press("?Tab:Assembly").Do(stale, "stale ancestors").Press("?INSERTBUNDLEITEM");
  driver_.In("UpdateINAsmbly").Type("?INA:MemberItemID", "KIT");
  // Two messages follow one entry: the first asks how to add a bundle, the second refuses it.
  driver_.Answer("Add &Item").Answer("&OK");
  driver_.In("UpdateINAsmbly")
      .Do([](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id("?INA:MemberItemID"))), ""); })
      .Press("?CANCEL")
      .ExpectClose(2);
  driver_.In("UpdateINMaster")
      .SelectRow("?LISTBUNDLEITEMS", 1)
      .Do(stale, "stale ancestors")
      .Press("?CHANGEBUNDLEITEM");
  driver_.In("UpdateINAsmbly").Type("?INA:MemberItemID", "KIT");
  driver_.Answer("Add &Item").Answer("&OK");
  // A refused change puts P1 back, so OK can close the form normally; the refused insert above
  // leaves a blank and is cancelled.
  driver_.In("UpdateINAsmbly")
      .Do([](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id("?INA:MemberItemID"))), "P1"); })
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINMaster").Press("?CANCEL").ExpectClose(2);

  plrdata::INM = {};
  plrdata::INM.ItemID = "SUB";
  ASSERT_EQ(plrdata::Access.INMASTER.Fetch("KeyItemID"), data::Status::kOk);
  env_.SetRequest(ui::request::kChange);
  UpdateINMaster();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(MessageTitles(), (std::vector<std::string>{"Add Bundle or Parts?", "Recursive Conflict",
                                                       "Add Bundle or Parts?", "Recursive Conflict"}));
  std::vector<std::string> members;
  for (const auto& row : Components("SUB")) members.push_back(row.MemberItemID.str());
  EXPECT_EQ(members, (std::vector<std::string>{"P1", "P2"}));
}

TEST_F(ItemFormCommandsTest, ThePrintKeepsTheFormsEditsAndDeletesOnlyItsOwnLimitsRow) {
  // The static registrar makes the fake answer to the name PrintINHistory and stays alive until
  // the program ends.
  static const ProcedureRegistrar fake("PrintINHistory", &FakeHistoryReport);
  // The rows are kept in a global, so those of an earlier test must be dropped.
  gHistoryRows.clear();
  // A limits row of someone else's, which the print must leave alone.
  plrdata::POLIMITSRecord other;
  data::FileManager limits(plrdata::POLIMITSSchema(), other);
  // The row carries the same Report name as the form's own, so a delete by that name would take it
  // as well; the count of 1 at the end rules that out.
  other.Report = "IN History List";
  other.ReportTitle = "Saved by a user";
  ASSERT_EQ(limits.Insert(), data::Status::kOk);
  driver_.In("UpdateINMaster").Type("?INM:Description", "Copper wire, not yet saved").Press("?PRINT");
  driver_.Answer("&Print Now");
  // By now the fake has set INM to another item; the form must show WIRE and the unsaved
  // description again, and OK must save that text to WIRE.
  driver_.In("UpdateINMaster")
      .Do([](Window& w) {
        EXPECT_EQ(Shown(w, "?INM:Description"), "Copper wire, not yet saved");
        EXPECT_EQ(Shown(w, "?INM:ItemID"), "WIRE");
      })
      .Press("?OK")
      .ExpectClose(1);
  Open("WIRE", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(driver_.messages().front().request.Lines(),
            (std::vector<std::string>{"Please indicate whether you wish to print a History Report for Item",
                                      "WIRE now, or select from a list of History Report limits."}));
  ASSERT_EQ(gHistoryRows.size(), 1u);
  const auto& row = gHistoryRows[0];
  EXPECT_EQ(row.Report.str(), "IN History List");
  EXPECT_EQ(row.ReportTitle.str(), "History List From Item Entry");
  EXPECT_EQ(row.POFrom.str(), "WIRE");
  EXPECT_EQ(row.POTo.str(), "WIRE");
  EXPECT_EQ(row.SortDetail.str(), "I");
  EXPECT_EQ(row.Orientation.str(), "P");
  EXPECT_TRUE(row.JobFrom.IsBlank());
  // Seven flags are added up: with each of them set to 1 the sum is 7, and a flag left at 0 would
  // make it fall short.
  EXPECT_EQ(row.SelectedPONumbers + row.FullyReconciled + row.SelectedJobs + row.SelectedEquipment +
                row.SelectedRef + row.PartiallyReconciled + row.ColorBars,
            7);
  EXPECT_EQ(Count(plrdata::POLIMITSSchema()), 1);
  EXPECT_EQ(Item("WIRE")->Description.str(), "Copper wire, not yet saved");
}

TEST_F(ItemFormCommandsTest, APrintStopsWhenItsLimitsRowCannotBeWritten) {
  static const ProcedureRegistrar fake("PrintINHistory", &FakeHistoryReport);
  gHistoryRows.clear();
  // The fault hits the next POLIMITS insert, which is the print's own, as this test writes no such
  // row before.
  data::FaultPlan::FailNextInsert("POLIMITS", data::Status::kDriverError, "disk full");
  driver_.In("UpdateINMaster").Press("?PRINT");
  driver_.Answer("&Print Now").Answer("&OK");
  driver_.In("UpdateINMaster").Press("?CANCEL").ExpectClose(2);
  Open("WIRE", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_NE(MessageTexts().back().find("Inserting POLimits"), std::string::npos) << MessageTexts().back();
  EXPECT_TRUE(gHistoryRows.empty());
}

TEST_F(ItemFormCommandsTest, AReportThatIsNotBuiltInSaysSo) {
  // The check on an absent report makes sense only while no procedure is registered under this
  // name, so the test is skipped otherwise.
  if (FindProcedure("PrintBillOfMaterials")) GTEST_SKIP() << "the bill of materials report is built in";
  driver_.In("UpdateINMaster").Press("?Tab:Assembly").Press("?PRINTBOM");
  driver_.Answer("&Expanded").Answer("&OK");
  driver_.In("UpdateINMaster").Press("?CANCEL").ExpectClose(2);
  Open("KIT", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(MessageTitles().back(), "Report Not Available");
  EXPECT_EQ(MessageTexts().back(), "The Bill of Materials report is not available in this installation.");
  EXPECT_EQ(Count(plrdata::POLIMITSSchema()), 0);
}

TEST_F(ItemFormCommandsTest, EntriesAreValidatedThroughTheirLookups) {
  for (const char* id : {"MAIN", "TRUCK"}) testlib::AddLocation(id, std::string(id) + " location");
  // A1 is set up at TRUCK alone, so it can be typed for MAIN as an area that exists elsewhere.
  testlib::AddArea("TRUCK", "A1", "Front shelf");
  // 9999 is not among the accounts, so leaving the entry opens the account list; its second row is
  // 4000, which fills in both number and description.
  driver_.In("UpdateINMaster").Type("?INM:GLAccount", "9999");
  driver_.In("BrowseGLMaster").SelectRow("?Browse:1", 2).Press("?Select").ExpectClose(1);
  driver_.In("UpdateINMaster")
      .Do([](Window& w) {
        EXPECT_EQ(Shown(w, "?INM:GLAccount"), "4000");
        EXPECT_EQ(Shown(w, "?ACCOUNTDESCRIPTION"), "Sales");
      })
      .Type("?INM:Location", "MAIN")
      .Do([](Window& w) { EXPECT_EQ(Shown(w, "?DEFAULTLOCDESCRIPTION"), "MAIN location"); })
      // An area that exists only at another location is taken without a lookup; its description stays blank.
      .Type("?INM:Bin", "A1")
      .Do([](Window& w) {
        EXPECT_EQ(Shown(w, "?INM:Bin"), "A1");
        EXPECT_EQ(Shown(w, "?DEFAULTBINDESCRIPTION"), "");
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  Open("WIRE", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(ItemFormCommandsTest, NotesAreTaggedAndSendToSendsAList) {
  for (const char* heading : {"First", "Second"}) {
    plrdata::NOTESRecord note;
    data::FileManager notes(plrdata::NOTESSchema(), note);
    note.Filename = "INMaster";
    note.EntityID = "WIRE";
    note.Heading = heading;
    note.Note = "text";
    ASSERT_EQ(notes.Insert(), data::Status::kOk);
  }
  // A vendor price but no purchase unit exists for WIRE, which is why the third send command is
  // enabled and the second is not.
  AddVendorPrice("WIRE", 7, "0.80", 1, "FT");
  driver_.In("UpdateINMaster")
      .Do([](Window& w) {
        EXPECT_FALSE(w.IsEnabled(w.Id("?SENDTO:2")));  // no purchase units
        EXPECT_TRUE(w.IsEnabled(w.Id("?SENDTO:3")));
      })
      .Press("?Tab:Notes")
      .SelectRow("?LISTNOTES", 2)
      .Press("?DASTAG")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?LISTNOTES", 1), (std::vector<std::string>{"", "*"}));
        // TAGQUE2 is the shared list of tagged notes; its size is checked beside the "*" in the
        // column, so that mark and list agree.
        EXPECT_EQ(plrdata::TAGQUE2.size(), 1u);
      })
      .Press("?DASTAGALL")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?LISTNOTES", 1), (std::vector<std::string>{"*", "*"}));
      })
      .Press("?DASUNTAGALL")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?LISTNOTES", 1), (std::vector<std::string>{"", ""}));
        EXPECT_TRUE(plrdata::TAGQUE2.empty());
      })
      // A click in the tag column tags the note clicked, as "&Tag" does; a click elsewhere selects.
      .ClickCell("?LISTNOTES", 1, 1)
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?LISTNOTES", 1), (std::vector<std::string>{"*", ""}));
        EXPECT_EQ(w.Ctl(w.Id("?LISTNOTES")).list->Row(0).cells[0].icon, 2);
      })
      .ClickCell("?LISTNOTES", 2, 2)
      .Do([](Window& w) {
        // The click lands outside the tag column, so the second note is selected and the tags stay
        // as they were.
        EXPECT_EQ(Column(w, "?LISTNOTES", 1), (std::vector<std::string>{"*", ""}));
      })
      .ClickCell("?LISTNOTES", 1, 1)
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?LISTNOTES", 1), (std::vector<std::string>{"", ""}));
      })
      .Press("?Tab:Vendors")
      .Press("?SENDTO:3");
  driver_.In("SendToWindow")
      .Do([](Window& w) { EXPECT_EQ(Shown(w, "?Header"), "Vendor Pricing for Item (WIRE) Copper Wire"); })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("UpdateINMaster").Press("?CANCEL").ExpectClose(2);
  Open("WIRE", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Typing on the vendor price list moves to the item's first vendor at or after the digit typed, on
// the conversions list to the first purchase unit at or after the letter.
TEST_F(ItemFormCommandsTest, TheVendorAndConversionListsLocateByTheirKeys) {
  // Vendor ids are ordered as numbers, 3, 7, 12: typing 9 finds no vendor 9 and goes on to 12 in
  // row 3. As text, 12 would come first.
  for (std::uint32_t vendor : {3u, 7u, 12u}) AddVendorPrice("WIRE", vendor, "0.80", 1, "FT");
  // BOX, CASE and PACK take rows 1 to 3. C is typed while PACK is highlighted, so the search must
  // begin at the top and not at the current row.
  for (const char* unit : {"BOX", "CASE", "PACK"}) AddConversion("WIRE", unit, 10);
  // list and row are captured by value, since the returned check runs later, when this helper's
  // parameters are gone.
  auto selected = [](const char* list, int row) {
    return [list, row](Window& w) { EXPECT_EQ(w.Ctl(w.Id(list)).selected, row) << list; };
  };
  driver_.In("UpdateINMaster")
      .Press("?Tab:Vendors")
      .Focus("?LISTVENDORPRICES")
      .KeyOn("?LISTVENDORPRICES", "7")
      .Do(selected("?LISTVENDORPRICES", 2))
      .KeyOn("?LISTVENDORPRICES", "9")
      .Do(selected("?LISTVENDORPRICES", 3))  // vendor 12
      .Press("?Tab:Conversions")
      .Focus("?LISTCONVERSIONS")
      .KeyOn("?LISTCONVERSIONS", "P")
      .Do(selected("?LISTCONVERSIONS", 3))
      .KeyOn("?LISTCONVERSIONS", "C")
      .Do(selected("?LISTCONVERSIONS", 2))
      .Press("?CANCEL")
      .ExpectClose(2);
  Open("WIRE", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(ItemFormCommandsTest, TagAllTagsTheNotesOfAnIdLongerThanTwentyCharacters) {
  // Two ids that share their first 20 characters, each with notes of its own.
  const std::string id = "WIRE-COPPER-12GA-STR-RED";
  // Both ids have 24 characters and agree up to "WIRE-COPPER-12GA-STR", exactly 20. A key cut at
  // that length would match the notes of both items.
  const std::string twin = "WIRE-COPPER-12GA-STR-BLK";
  AddItem(id, "Stranded wire, red", "N", "FT");
  AddItem(twin, "Stranded wire, black", "N", "FT");
  std::vector<std::int32_t> own;
  for (const auto& [entity, heading] :
       {std::pair{id, "First"}, std::pair{id, "Second"}, std::pair{twin, "Other"}}) {
    plrdata::NOTESRecord note;
    data::FileManager notes(plrdata::NOTESSchema(), note);
    note.Filename = "INMaster";
    note.EntityID = entity;
    note.Heading = heading;
    note.Note = "text";
    ASSERT_EQ(notes.Insert(), data::Status::kOk);
    // own is filled after the insert, when the record has its id, and the id is cast to the
    // element type of TAGQUE2 for the comparison.
    if (entity == id) own.push_back(static_cast<std::int32_t>(note.RecordID));
  }
  driver_.In("UpdateINMaster")
      .Press("?Tab:Notes")
      .Press("?DASTAGALL")
      .Do([&own](Window& w) {
        EXPECT_EQ(Column(w, "?LISTNOTES", 1), (std::vector<std::string>{"*", "*"}));
        EXPECT_EQ(plrdata::TAGQUE2, own);
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  Open(id, ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(ItemFormCommandsTest, HelpFollowsTheTabShowing) {
  driver_.In("UpdateINMaster")
      .Press("?Tab:Vendors")
      .Press("?HELP")
      .Press("?Tab:Assembly")
      .Press("?HELP")
      .Press("?CANCEL");
  driver_.In("UpdateINMaster").ExpectClose(2);
  Open("WIRE", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(env_.helpShown.size(), 2u);
  EXPECT_EQ(env_.helpShown[0], "html/IN_Maintain_Item_Price_File.htm#in_purchase_pricing_tab");
  EXPECT_EQ(env_.helpShown[1], env_.helpShown[0]);  // the Assembly tab leaves the topic as it is
}

// --- the entry wizard ---

TEST_F(ItemFormCommandsTest, TheWizardSkipsHiddenPagesAndFinishesOnTheLastVisibleOne) {
  // No setting yet: wizard mode. Pricing, Conversions and Assembly are hidden by the user's rights.
  core::IniFile(dir_ / "PLSetup.ini").Remove(ItemWizard::kSection, ItemWizard::kKey);
  // Zeros at positions 2, 3 and 8 hide Pricing, Conversions and Assembly, so the pages left are 1,
  // 4, 5, 6 and 7.
  SetUser(1, "10011110");
  driver_.In("UpdateINMaster")
      .Do([](Window& w) {
        EXPECT_TRUE(w.Ctl("?Sheet").wizard);
        EXPECT_EQ(Shown(w, "?TABTITLE"), "General");
        EXPECT_EQ(w.Ctl("?OK").text, "&Finish");
        // Finish stays off until the last visible page is reached, and Back is off because nothing
        // precedes the first.
        EXPECT_FALSE(w.IsEnabled(w.Id("?OK")));
        EXPECT_FALSE(w.IsEnabled(w.Id("?BACK")));
        EXPECT_TRUE(w.IsVisible(w.Id("?REQUIREDFIELD2")));
      })
      .Type("?INM:Description", "Copper wire, stranded")
      .Press("?NEXT")
      .Do([](Window& w) {
        EXPECT_EQ(Shown(w, "?TABTITLE"), "Vendor Pricing");
        EXPECT_TRUE(w.IsEnabled(w.Id("?BACK")));
      })
      .Press("?NEXT")
      .Press("?NEXT")
      .Press("?NEXT")
      .Do([](Window& w) {
        // Three more steps lead through 5 and 6 to 7; page 8 is hidden, so 7 counts as the last.
        EXPECT_EQ(Shown(w, "?TABTITLE"), "Photograph");
        EXPECT_FALSE(w.IsEnabled(w.Id("?NEXT")));
        EXPECT_TRUE(w.IsEnabled(w.Id("?OK")));  // the last visible page finishes
      })
      .Press("?BACK")
      .Do([](Window& w) {
        // Stepping back turns Finish off again, so it follows the page showing, not the farthest
        // page reached.
        EXPECT_EQ(Shown(w, "?TABTITLE"), "Notes / User");
        EXPECT_FALSE(w.IsEnabled(w.Id("?OK")));
      })
      .Press("?NEXT")
      .Press("?OK")
      .ExpectClose(1);
  Open("WIRE", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Item("WIRE")->Description.str(), "Copper wire, stranded");
  // The key was removed at the start; by now the form has written the mode in use as "1".
  EXPECT_EQ(core::IniFile(dir_ / "PLSetup.ini").Get(ItemWizard::kSection, ItemWizard::kKey, ""), "1");
}

TEST_F(ItemFormCommandsTest, TheWizardStartsOnTheFirstVisiblePage) {
  core::IniFile(dir_ / "PLSetup.ini").Set(ItemWizard::kSection, ItemWizard::kKey, "1");
  // The first digit is 0: General is hidden, page 2 becomes the first and Back has nowhere to go.
  SetUser(1, "01111111");
  driver_.In("UpdateINMaster")
      .Do([](Window& w) {
        EXPECT_EQ(Shown(w, "?TABTITLE"), "Pricing / POS");
        EXPECT_FALSE(w.IsEnabled(w.Id("?BACK")));
        EXPECT_TRUE(w.IsEnabled(w.Id("?NEXT")));
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  Open("WIRE", ui::request::kChange);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(ItemFormCommandsTest, FinishWithABlankRequiredFieldReturnsToTheFirstPage) {
  core::IniFile(dir_ / "PLSetup.ini").Set(ItemWizard::kSection, ItemWizard::kKey, "1");
  driver_.In("UpdateINMaster").Type("?INM:ItemID", "NAIL").Type("?INM:Unit", "EA");
  // Seven steps lead from page 1 to page 8, Assembly, with no page hidden. Description is left
  // blank on purpose, and moving between pages does not stop for it; the requirement is checked by
  // Finish.
  for (int i = 0; i < 7; ++i) driver_.Press("?NEXT");
  driver_.Do([](Window& w) { EXPECT_EQ(Shown(w, "?TABTITLE"), "Assembly"); }).Press("?OK");
  driver_.Answer("&OK");
  driver_.In("UpdateINMaster")
      .Do([](Window& w) {
        EXPECT_EQ(Shown(w, "?TABTITLE"), "General");
        EXPECT_EQ(w.focus(), w.Id("?INM:Description"));
        // Back on page 1 the Finish rule applies again, so OK is off until wizard mode ends.
        EXPECT_FALSE(w.IsEnabled(w.Id("?OK")));
      })
      // Leaving wizard mode gives OK back; the choice is kept when the form is cancelled.
      .Press("?ENTRYWIZARD")
      .Do([](Window& w) {
        EXPECT_FALSE(w.Ctl("?Sheet").wizard);
        EXPECT_EQ(w.Ctl("?OK").text, "&OK");
        EXPECT_TRUE(w.IsEnabled(w.Id("?OK")));
        EXPECT_FALSE(w.IsVisible(w.Id("?BACK")));
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  OpenNew();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Description is Required"}));
  // The cancelled form saves no item, but the switch out of wizard mode is already stored: "0"
  // replaces the "1" set at the start.
  EXPECT_EQ(core::IniFile(dir_ / "PLSetup.ini").Get(ItemWizard::kSection, ItemWizard::kKey, ""), "0");
  EXPECT_FALSE(Item("NAIL"));
}

}  // namespace
}  // namespace plr::in::testing
