// The adjustment windows through the scripted driver, in both ticket file sets: the list's insert
// cycle with the form, a serialized removal, count entry, the import window, and the read-only
// refusals. Every scenario that moves stock ends with the stock invariant.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/core/text.h"
#include "platform/report/output.h"
#include "platform/report/page_picture.h"
#include "platform/ui/text_metrics.h"
#include "plrin/adjustments/adjustment_windows.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/import/import_run.h"
#include "plrin/tests/ticket_fixture.h"
#include "plrin/ticket_frame/ticket_common.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/plrmisc.h"
#include "testing/memory_output.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using ui::Window;

// Runs the adjustment windows from a script and then checks the stored files, the messages and the
// stock. A test queues its steps on the driver, sets the program options it needs, and only then
// calls the window function, which works through the steps before it returns. Finished()
// afterwards proves that no step was left over, and Adjustments() reads back what was saved. The
// parameter, 0 or 1, chooses the ticket file set and with it the window functions. In these
// scripts a window left by OK closes with 1 and one left by Cancel with 2.
class AdjustmentWindows : public TicketSetWindowsTest {
 protected:
  void (*List() const)() { return GetParam() == 0 ? &BrowseINAdjust : &BrowseINAdjustB; }

  void SetUp() override {
    TicketWindowsTest::SetUp();
    SetSystem(0, 0, 0, 0, "F");
    AddItem("BOLT", false, "MAIN", "A1");
    AddItem("SAW", true, "MAIN", "A1");
    // Stock and cost layers are set up to agree: 10 BOLT in stock against a layer of 10 at 1.50,
    // and 1 SAW against its serial layer at 80. A change to one side needs the same change on the
    // other, and the amounts checked in the tests follow from these numbers.
    AddStock("BOLT", "MAIN", "A1", "10");
    AddStock("SAW", "MAIN", "A1", "1");
    saw_ = AddLayer("SAW", "MAIN", "A1", "1", 80, "SAW-1");
    AddLayer("BOLT", "MAIN", "A1", "10", 1.5);
    AddInventoryAccount();
  }

  // Opens the set's files anew, so the rows come from what the windows stored and not from a
  // buffer they left behind.
  std::vector<domain::AdjustmentRow> Adjustments() {
    domain::TicketFiles files(Set());
    return domain::UnpostedAdjustments(files);
  }

  // Id of the SAW-1 layer, set in SetUp; the tests use it to ask which ticket holds the serial.
  std::uint32_t saw_ = 0;
};

INSTANTIATE_TEST_SUITE_P(BothSets, AdjustmentWindows, ::testing::Values(0, 1));

// A single Insert opens the form again after each OK until Cancel ends the cycle, which is why
// three forms follow one press. The header is already there while a form is open, so Cancel has to
// take it away again.
TEST_P(AdjustmentWindows, AddCycleSavesEachCompletedFormAndDropsTheCancelledHeader) {
  driver_.In("BrowseINAdjust").Press("?INSERT");
  driver_.In("UpdateINAdjust")
      .Do([](Window& w) { EXPECT_EQ(w.title, "Adding an Adjustment"); })
      .Type("?INTD:ItemID", "BOLT")
      .Do([](Window& w) {
        EXPECT_EQ(w.Screen(w.Id("?INTD:LocationFrom")), "MAIN");
        // FIFO suggests the newest open layer's cost.
        EXPECT_NE(w.Screen(w.Id("?INTD:UnitCost")).find("1.5"), std::string::npos);
      })
      .Type("?INTD:Quantity", "4")
      .Type("?INTD:Account", "1200")
      .Press("?OK")
      .ExpectClose(1);
  // This is the second form of the cycle, opened by the OK before it. It removes 12 where the
  // stock is 10, which brings a message but does not stop the save.
  driver_.In("UpdateINAdjust").Press("?FromTo:Remove");
  driver_.In("UpdateINAdjust")
      .Do([](Window& w) { EXPECT_FALSE(w.Ctl(w.Id("?ValuationPrompt")).hidden); })
      .Type("?TransDescription", "Broken bolts")
      .Type("?INTD:ItemID", "BOLT")
      .Type("?INTD:Quantity", "12")
      .Answer("&OK")  // "Insufficient Quantity": the entry stays, OK still saves
      .Type("?INTD:Account", "1200")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINAdjust");
  // The second set asks before it cancels when this option is on, and the script holds no answer
  // for that question. The option is set while the script is being built, before Call opens any
  // window.
  if (GetParam() == 1) pd::GLO.CONFIRMCANCEL = 0;
  driver_.Press("?CANCEL").ExpectClose(2);
  driver_.In("BrowseINAdjust")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LIST")).list->RowCount(), 2); })
      .Press("?CLOSE");
  Call(List(), 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  std::vector<domain::AdjustmentRow> rows = Adjustments();
  ASSERT_EQ(rows.size(), 2u);
  // No description was typed in the first form, so it was made from the item's description.
  EXPECT_EQ(rows[0].header.Description.str(), "Adjustment - BOLT description");
  EXPECT_EQ(rows[0].line->Type.str(), "Add");
  EXPECT_EQ(rows[0].line->LocationTo.str(), "MAIN");
  // The amount of the whole line: quantity 4 at the suggested cost of 1.50 gives 6.
  EXPECT_EQ(static_cast<const Decimal&>(rows[0].line->NetSalesPrice), Decimal::FromString("6"));
  EXPECT_EQ(rows[1].header.Description.str(), "Broken bolts");
  EXPECT_EQ(rows[1].line->Type.str(), "Remove");
  EXPECT_EQ(static_cast<const Decimal&>(rows[1].line->Quantity), Decimal(12));
  domain::TicketFiles files(Set());
  EXPECT_EQ(files.Headers().Records(), 2);  // the cancelled form's header is gone
  ExpectInvariant();
}

// The history key of the form recalls the line saved last; Ctrl+click on the description chooses
// its text case under the set's field name; the list's column headers order its rows.
// What the form says of bad input: a date or quantity it refuses is quoted as typed with the field
// named, and OK names the required entry left blank.
TEST_P(AdjustmentWindows, MessagesQuoteWhatWasTypedAndNameTheField) {
  // Today in the picture the message uses for its sample date. Leading blanks of the formatted
  // date are cut off, since the message shows the date without them.
  std::string today = core::Clip(core::Format(static_cast<long long>(core::Today().value), "@d1"));
  today.erase(0, today.find_first_not_of(' '));
  // Each refused entry keeps the focus and what was typed, so it is put right before moving on.
  driver_.In("BrowseINAdjust").Press("?INSERT");
  // Three refusals in turn: the date and the quantity on entry, then the blank account on OK,
  // which also moves the focus there. Each one needs its own answer before the corrected value is
  // typed.
  driver_.In("UpdateINAdjust")
      .Type("?TransactionDate", "13/45/2025")
      .Answer("&OK")
      .Type("?TransactionDate", today)
      .Type("?INTD:Quantity", "abc")
      .Answer("&OK")
      .Type("?INTD:Quantity", "4")
      .Type("?INTD:ItemID", "BOLT")
      .Press("?OK")
      .Answer("&OK")
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?INTD:Account")); })
      .Type("?INTD:Account", "1200")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINAdjust").Press("?CANCEL").ExpectClose(2);
  driver_.In("BrowseINAdjust").Press("?CLOSE");
  pd::GLO.CONFIRMCANCEL = 0;
  Call(List(), 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const auto& asked = driver_.messages();
  // The messages are kept in the order they appeared, so the index matches the refusals of the
  // script.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].request.text,
            "\"13/45/2025\" is not a valid date for Transaction Date.|Type a date such as " + today + ".");
  EXPECT_EQ(asked[1].request.text, "\"abc\" is not a number: Quantity takes a number.");
  EXPECT_EQ(asked[2].request.text, "A value is required for GL Account.");
  EXPECT_EQ(asked[2].request.title, "Required Field");
  ASSERT_EQ(Adjustments().size(), 1u);
  ExpectInvariant();
}

// Posting from the list: the posting asks first, naming the adjustments and the date (Cancel posts
// nothing), and says afterwards how many it posted.
TEST_P(AdjustmentWindows, PostFromTheListAsksFirstAndSaysWhatItPosted) {
  // The two removals are stored directly, without the form, so the list starts with two rows.
  StoreRemoval("BOLT", 2);
  StoreRemoval("BOLT", 3);
  ReadyToPost();
  // Post is pressed twice: the cancelled question leaves both rows in the list, the confirmed one
  // empties it.
  driver_.In("BrowseINAdjust")
      .Press("?POST")
      .Answer("&Cancel")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LIST")).list->RowCount(), 2); })
      .Press("?POST")
      .Answer("&Post")
      .Answer("&OK")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LIST")).list->RowCount(), 0); })
      .Press("?CLOSE");
  Call(List(), 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The question shows the date in another picture than the entry messages do, hence @d2 here;
  // leading blanks are cut off again.
  std::string date = core::Format(static_cast<long long>(core::Today().value), "@d2");
  date.erase(0, date.find_first_not_of(' '));
  const auto& asked = driver_.messages();
  // The first two messages are the same question, once for each press of Post, so the completion
  // message has index 2.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].request.title, "Post Adjustments");
  EXPECT_EQ(asked[0].request.text, "Post 2 inventory adjustments|with the posting date " + date + "?");
  EXPECT_EQ(asked[2].request.title, "Posting Complete");
  EXPECT_EQ(asked[2].request.text, "Posted 2 inventory adjustments with 2 lines.");
  EXPECT_TRUE(Adjustments().empty());
  // 10 in stock less the removals of 2 and 3 leaves 5.
  EXPECT_EQ(StockRow("BOLT", "MAIN", "A1")->Quantity.value(), Decimal(5));
  ExpectInvariant();
}

// Three forms of one insert cycle: the first saves a line, the second recalls its fields with the
// history key, and the third sets the text case and is cancelled. The two saved rows then serve
// for the sorting.
TEST_P(AdjustmentWindows, HistoryKeyTextCaseAndColumnSort) {
  using Names = std::vector<std::string>;
  // The first column from top to bottom, in the order the list shows at that moment.
  auto descriptions = [](Window& w) {
    Names out;
    const ui::ListData* rows = w.Ctl(w.Id("?LIST")).list;
    for (int r = 0; r < rows->RowCount(); ++r) out.push_back(rows->Row(r).cells[0].text);
    return out;
  };
  // Each set stores the text case under its own field name, so the key looked up at the end
  // depends on the parameter.
  const std::string field = GetParam() == 0 ? "INT:Description" : "INTB:Description";
  driver_.In("BrowseINAdjust").Press("?INSERT");
  driver_.In("UpdateINAdjust")
      .Type("?TransDescription", "Zero count")
      .Type("?INTD:ItemID", "BOLT")
      .Type("?INTD:Quantity", "4")
      .Type("?INTD:Account", "1200")
      .Press("?OK")
      .ExpectClose(1);
  // The description is typed and not recalled, to give the second row a name of its own. The other
  // fields are never typed here, so the values checked below can only come from the line saved
  // before.
  driver_.In("UpdateINAdjust")
      .Type("?TransDescription", "apple count")
      .KeyOn("?INTD:ItemID", "CtrlQuote")
      .KeyOn("?INTD:LocationFrom", "CtrlQuote")
      .KeyOn("?INTD:BinFrom", "CtrlQuote")
      .KeyOn("?INTD:Quantity", "CtrlQuote")
      .KeyOn("?INTD:Account", "CtrlQuote")
      .Do([](Window& w) {
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INTD:ItemID"))), "BOLT");
        EXPECT_EQ(Decimal::FromString(core::ValueToString(w.Value(w.Id("?INTD:Quantity")))), Decimal(4));
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INTD:Account"))), "1200");
      })
      .Press("?OK")
      .ExpectClose(1);
  // The text case is chosen in a form that is then cancelled; the lookup at the end shows that the
  // choice is kept all the same.
  driver_.In("UpdateINAdjust").KeyOn("?TransDescription", "CtrlMouseLeft").ChoosePopup(3).Do([](Window& w) {
    EXPECT_TRUE(w.Ctl(w.Id("?TransDescription")).upper);
  });
  if (GetParam() == 1) pd::GLO.CONFIRMCANCEL = 0;
  driver_.Press("?CANCEL").ExpectClose(2);
  driver_.In("BrowseINAdjust")
      .Do([&](Window& w) {
        // The descriptions differ in their first letter's case on purpose. By character code "Z"
        // (90) comes before "a" (97), so "apple count" moves to the top only if the sort
        // disregards case.
        EXPECT_EQ(descriptions(w), (Names{"Zero count", "apple count"}));
      })
      .HeaderClick("?LIST", 1)
      .Do([&](Window& w) {
        EXPECT_EQ(descriptions(w), (Names{"apple count", "Zero count"}));
      })
      .HeaderClick("?LIST", 1, ui::kShiftMod)
      .Do([&](Window& w) {
        // Shift+click on the same header brings back the order the list started with.
        EXPECT_EQ(descriptions(w), (Names{"Zero count", "apple count"}));
      })
      .Press("?CLOSE");
  Call(List(), 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // Read after the windows have closed, so it checks the stored setting and not the state of the
  // control.
  EXPECT_EQ(siblings::GETCASE("000" + field), "UPR");
  ExpectInvariant();
}

// Follows one serial through its states: free, held by the unposted adjustment, and free again
// once that adjustment is deleted.
TEST_P(AdjustmentWindows, SerializedRemovalReservesTheChosenSerialAndDeleteFreesIt) {
  driver_.In("BrowseINAdjust").Press("?INSERT");
  // The quantity is locked for a serialized item, so the script types none. The first OK is
  // refused because no serial is chosen, and the form stays open for the choice.
  driver_.In("UpdateINAdjust")
      .Press("?FromTo:Remove")
      .Type("?INTD:ItemID", "SAW")
      .Do([](Window& w) {
        EXPECT_TRUE(w.Ctl(w.Id("?INTD:Quantity")).disabled);
        EXPECT_FALSE(w.Ctl(w.Id("?SerialPicker")).hidden);
      })
      .Type("?INTD:Account", "1200")
      .Press("?OK")
      .Answer("&OK")  // "Please select a serial number."
      .Choose("?SerialPicker", "SAW-1")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINAdjust");
  if (GetParam() == 1) pd::GLO.CONFIRMCANCEL = 0;
  driver_.Press("?CANCEL").ExpectClose(2);
  // The holder is checked while the list is still open, between the save and the delete, because
  // the delete clears it.
  driver_.In("BrowseINAdjust")
      .Do([this](Window&) {
        EXPECT_EQ(LayerHolder(saw_).first, "T");
        ExpectInvariant();
      })
      .SelectRow("?LIST", 1)
      .Press("?DELETE")
      .Answer("&Yes")
      .Press("?CLOSE");
  Call(List(), 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(driver_.messages().size() >= 1);
  EXPECT_EQ(driver_.messages()[0].request.text, "Please select a serial number.");
  // Deleting must clear both the holder's type and its ticket number; a leftover would keep the
  // serial reserved for a ticket that is gone.
  EXPECT_EQ(LayerHolder(saw_), std::make_pair(std::string(), 0u));
  EXPECT_TRUE(Adjustments().empty());
  ExpectInvariant();
}

// BOLT is counted as 7 against 10 in stock, which must give one removal of 3. SAW is not counted
// and must give no adjustment.
TEST_P(AdjustmentWindows, CountEntryTurnsDifferencesIntoAdjustments) {
  driver_.In("BrowseINAdjust").Press("?PHYSICALCOUNT");
  driver_.In("EnterInventoryCount")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?CountList")).list->RowCount(), 2); })
      .SelectRow("?CountList", 1)  // BOLT MAIN/A1 10
      .Type("?LOC:QuantityEdit", "7")
      .Press("?OK");
  // The sets part here: the first asks with a plain message and dates the adjustment today, the
  // second opens a window in which the date can be changed. The date check below follows the same
  // split.
  if (GetParam() == 0) {
    driver_.Answer("&Yes");
  } else {
    driver_.In("ConfirmAdjustmentCreation")
        .Type("?MOD:TransactionDate", "3/20/25")
        .Press("?Yes")
        .ExpectClose(1);
  }
  // The completion message comes in both sets, so its answer stands after the branch.
  driver_.Answer("&OK");  // Process Complete
  driver_.In("BrowseINAdjust")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LIST")).list->RowCount(), 1); })
      .Press("?CLOSE");
  Call(List(), 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  std::vector<domain::AdjustmentRow> rows = Adjustments();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].line->Type.str(), "Remove");
  EXPECT_EQ(static_cast<const Decimal&>(rows[0].line->Quantity), Decimal(3));
  EXPECT_EQ(rows[0].header.Date, GetParam() == 0 ? core::Today() : core::MakeDate(3, 20, 2025));
  EXPECT_EQ(driver_.messages().back().request.title, "Process Complete");
  ExpectInvariant();
}

// The count window is opened directly here, not through the list. The header text carries the
// state of the sort: [+] for ascending, [-] for descending and no mark when the sort is lifted.
TEST_P(AdjustmentWindows, CountListSortsByHeaderAndShiftClickRestores) {
  // Takes the column's index from 0, while HeaderClick counts from 1: column 3 of the clicks is
  // index 2 here.
  auto header = [](Window& w, int c) {
    return w.Ctl(w.Id("?CountList")).format.columns[static_cast<std::size_t>(c)].header;
  };
  auto first = [](Window& w) { return w.Ctl(w.Id("?CountList")).list->Row(0).cells[1].text; };
  // The first click sorts by description upwards with BOLT on top, the second turns it round to
  // SAW. Shift+click lifts the sort even though it lands on another column than the sorted one.
  driver_.In("EnterInventoryCount")
      .HeaderClick("?CountList", 3)
      .Do([&](Window& w) {
        EXPECT_EQ(header(w, 2), "Description[+]");
        EXPECT_EQ(first(w), "BOLT");
      })
      .HeaderClick("?CountList", 3)
      .Do([&](Window& w) {
        EXPECT_EQ(header(w, 2), "Description[-]");
        EXPECT_EQ(first(w), "SAW");
      })
      .HeaderClick("?CountList", 1, ui::kShiftMod)
      .Do([&](Window& w) {
        EXPECT_EQ(header(w, 2), "Description");
        EXPECT_EQ(first(w), "BOLT");
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  (GetParam() == 0 ? EnterInventoryCount : EnterInventoryCountB)();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Of the four rows two are good and two are not. The first is an addition of 5, the second names
// the item NOPE, the third has no location or bin and a quantity of -3, and the last has "abc" for
// its quantity. That makes two errors, two preview rows and two imported adjustments.
TEST_P(AdjustmentWindows, ImportPreviewsListsErrorsAndImportsIntoTheListsSet) {
  const auto file = folder() / "adjust.csv";
  std::ofstream(file)
      << "BOLT,MAIN,A1,5,2.50,1200\nNOPE,MAIN,A1,1,1,1200\nBOLT,,,-3,,1200\nBOLT,MAIN,A1,abc,1,1200\n";
  AddImportSource(file);

  // The program's warning sound, which the library's environment forwards to.
  struct Sound : ui::BasicEnvironment {
    int beeps = 0;
    void Beep() override { ++beeps; }
  } sound;
  // The library keeps a pointer to this local object, so it has to be taken back after the call,
  // before the test ends and the object goes away.
  library_.SetSoundFrom(&sound);
  driver_.In("BrowseINAdjust").Press("?IMPORT");
  driver_.In("ImportAdjustments").Press("?Preview");
  driver_.In("BrowseErrQue")
      .Do([](Window& w) {
        // A quantity that is no number is named as such, not as a missing one.
        const ui::ListData* errors = w.Ctl(w.Id("?ErrorList")).list;
        // A failed ASSERT leaves only this step, not the test; it keeps Row(1) below from being
        // read when the row is not there.
        ASSERT_EQ(errors->RowCount(), 2);
        std::string reasons;
        // The cells are joined so that the reason is found whichever column holds it.
        for (const auto& cell : errors->Row(1).cells) reasons += cell.text + "|";
        EXPECT_NE(reasons.find("Quantity (abc) is not a number"), std::string::npos) << reasons;
      })
      .Do([&sound](Window&) { EXPECT_EQ(sound.beeps, 1); })  // sounded before the list
      .Press("?Proceed")
      .ExpectClose(1);
  driver_.In("ImportAdjustments")
      .Do([](Window& w) {
        // The bad rows are left out after Proceed, and the two good ones are enough to enable
        // Import.
        EXPECT_EQ(w.Ctl(w.Id("?PreviewList")).list->RowCount(), 2);
        EXPECT_FALSE(w.Ctl(w.Id("?Import")).disabled);
      })
      .Press("?Import")
      .Answer("&OK")
      .ExpectClose(1);
  driver_.In("BrowseINAdjust").Press("?CLOSE");
  Call(List(), 0);
  library_.SetSoundFrom(nullptr);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(sound.beeps, 1);
  EXPECT_EQ(driver_.messages().back().request.title, "Process Complete");
  EXPECT_EQ(driver_.messages().back().request.Lines().front(),
            "The import process has been completed: 2 adjustments were imported.");
  std::vector<domain::AdjustmentRow> rows = Adjustments();
  ASSERT_EQ(rows.size(), 2u);
  // The sign of the quantity decides the type: -3 in the file becomes a removal. The location left
  // blank there was filled in as MAIN.
  EXPECT_EQ(rows[1].line->Type.str(), "Remove");
  EXPECT_EQ(rows[1].line->LocationFrom.str(), "MAIN");
  ExpectInvariant();
}

// Changing a counted row: Enter and the arrow keys move between the fields of the count (OK is
// left to its own keys).
// A count typed (its unit cost asked for) and a count changed in its dialog stay with their rows
// when the list is sorted again; closing with counts not yet turned into adjustments asks first.
TEST_P(AdjustmentWindows, CountsStayWithTheirRowsThroughTheDialogsAndSorts) {
  // Item, count and difference of a row as one text, so that a count which strayed to another row
  // in a sort shows up at once. The numbers are shifted left because the cells pad them.
  auto row = [](Window& w, int r) {
    const ui::ListRow& l = w.Ctl(w.Id("?CountList")).list->Row(r);
    return l.cells[0].text + l.cells[1].text + " " + core::LeftJustify(l.cells[8].text) + " " +
           core::LeftJustify(l.cells[9].text);
  };
  // 12 counted against 10 in stock is an addition of 2, and that needs a cost. The cost window
  // therefore opens before the script can go on in the count window.
  driver_.In("EnterInventoryCount")
      .SelectRow("?CountList", 1)        // BOLT MAIN/A1 10, no unit cost (its average cost is 0)
      .Type("?LOC:QuantityEdit", "12");  // an addition without a unit cost: asked for
  driver_.In("EditUnitCost").Type("?CQ:UnitCost", "2.25").Press("?OK").ExpectClose(1);
  driver_.In("EnterInventoryCount")
      .Do([&](Window& w) { EXPECT_EQ(row(w, 0), "BOLT 12.0000 2.0000"); })
      .SelectRow("?CountList", 2)  // SAW MAIN/A1 1
      .Press("?Change");
  // 0 counted against 1 in stock gives a difference of -1. That is a removal, so no cost is asked
  // for.
  driver_.In("EditInventoryCount").Type("?CQ:Counted", "0").Press("?OK").ExpectClose(1);
  driver_.In("EnterInventoryCount")
      .Do([&](Window& w) { EXPECT_EQ(row(w, 1), "SAW 0.0000 -1.0000"); })
      .HeaderClick("?CountList", 3)
      .HeaderClick("?CountList", 3)  // by description, descending
      .Do([&](Window& w) {
        EXPECT_EQ(row(w, 0), "SAW 0.0000 -1.0000");
        EXPECT_EQ(row(w, 1), "BOLT 12.0000 2.0000");
      })
      .SelectRow("?CountList", 2)
      .Press("?Change");
  // After the descending sort row 2 is BOLT. The dialog must show its item and the 2.25 entered
  // before the sort, which proves that the cost moved with the row too.
  driver_.In("EditInventoryCount")
      .Do([](Window& w) {
        EXPECT_EQ(w.Screen(w.Id("?CQ:Item")), "BOLT");
        EXPECT_NE(w.Screen(w.Id("?CQ:UnitCost")).find("2.25"), std::string::npos);
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  driver_.In("EnterInventoryCount")
      .Press("?CANCEL")
      .Answer("&No")  // "Confirm Losing Entries": the window stays
      .Do([&](Window& w) { EXPECT_EQ(row(w, 1), "BOLT 12.0000 2.0000"); })
      .Press("?CANCEL")
      .Answer("&Yes")
      .ExpectClose(2);
  (GetParam() == 0 ? EnterInventoryCount : EnterInventoryCountB)();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(driver_.messages().back().request.title, "Confirm Losing Entries");
  // Giving up the counts must leave nothing behind in the files.
  EXPECT_TRUE(Adjustments().empty());
}

// Enter and the down key are alerted on the entry, so that the window handles them itself, but
// Enter is not alerted on OK, where it must keep its usual effect.
TEST_P(AdjustmentWindows, CountChangeFormMovesTheFocusOnEnter) {
  driver_.In("BrowseINAdjust").Press("?PHYSICALCOUNT");
  driver_.In("EnterInventoryCount").SelectRow("?CountList", 1).Press("?Change");
  driver_.In("EditInventoryCount")
      .Do([](Window& w) {
        EXPECT_TRUE(w.IsAlerted(w.Id("?CQ:Counted"), ui::key::kEnter));
        EXPECT_TRUE(w.IsAlerted(w.Id("?CQ:Counted"), ui::key::kDown));
        EXPECT_FALSE(w.IsAlerted(w.Id("?OK"), ui::key::kEnter));
      })
      .Focus("?CQ:Counted")
      .KeyOn("?CQ:Counted", "EnterKey")
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?CQ:UnitCost")); })
      .Press("?CANCEL")
      .ExpectClose(2);
  // No count was changed, so the window closes without the question about losing entries and the
  // script has no answer here.
  driver_.In("EnterInventoryCount").Press("?CANCEL").ExpectClose(2);
  driver_.In("BrowseINAdjust").Press("?CLOSE");
  Call(List(), 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// The import window's source list fits its column on a double click on the header's divider, and a
// typed character moves it to the first source whose name is at or after it.
TEST_P(AdjustmentWindows, ImportSourceListFitsItsColumnAndLocates) {
  // The column fit needs text widths. The measurer is installed for the whole program and points
  // to this local, so it must be reset before the test returns.
  ui::EstimatingTextMeasurer estimate;
  ui::SetTextMeasurer(&estimate);
  // The names start with C, R and Y, which makes them rows 1, 2 and 3. No name starts with S, so
  // typing S has to land on the next one, Yard, in row 3. The long first name gives the column fit
  // something to widen for.
  for (const char* name : {"Counts of the north warehouse, every aisle and every shelf", "Returns", "Yard"}) {
    pd::JCLIMITSRecord rec;
    domain::PrimeImportSource(rec);
    rec.ReportTitle = name;
    rec.FieldMap = "I00L00A00Q00";
    data::FileManager limits(pd::JCLIMITSSchema(), rec);
    ASSERT_EQ(limits.Insert(), data::Status::kOk);
  }
  // Shared by two steps that run later, inside Call: one narrows the column to 20 and notes the
  // width, the other compares after the double click. It has to live until Call returns.
  int before = 0;
  driver_.In("BrowseINAdjust").Press("?IMPORT");
  driver_.In("ImportAdjustments")
      .Focus("?SourceList")
      .KeyOn("?SourceList", "S")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?SourceList")).selected, 3); })  // "Yard"
      .KeyOn("?SourceList", "R")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?SourceList")).selected, 2); })
      .Do([&](Window& w) {
        auto& column = w.Ctl(w.Id("?SourceList")).format.columns[0];
        column.width = 20;
        before = column.width;
      })
      .DividerDoubleClick("?SourceList", 1)
      .Do([&](Window& w) { EXPECT_GT(w.Ctl(w.Id("?SourceList")).format.columns[0].width, before); })
      .Press("?CLOSE");
  driver_.In("BrowseINAdjust").Press("?CLOSE");
  Call(List(), 0);
  ui::SetTextMeasurer(nullptr);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// The import source form: the history key copies the name, file name and header flag of the source
// saved last through the form.
TEST_P(AdjustmentWindows, ImportSourceFormRecallsTheSourceSavedLast) {
  driver_.In("BrowseINAdjust").Press("?IMPORT");
  driver_.In("ImportAdjustments").Press("?AddSource");
  driver_.In("UpdateAdjustmentImport")
      .Type("?JCL:ReportTitle", "Counts file")
      .Type("?JCL:NameFrom", "counts.csv")
      .Press("?JCL:Skip")
      .Press("?OK")
      .ExpectClose(1);
  // The second form starts as a new source and each field is recalled on its own key press. It is
  // then cancelled, so only the first source is stored.
  driver_.In("ImportAdjustments").Press("?AddSource");
  driver_.In("UpdateAdjustmentImport")
      .KeyOn("?JCL:ReportTitle", "CtrlQuote")
      .KeyOn("?JCL:NameFrom", "CtrlQuote")
      .KeyOn("?JCL:Skip", "CtrlQuote")
      .Do([](Window& w) {
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?JCL:ReportTitle"))), "Counts file");
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?JCL:NameFrom"))), "counts.csv");
        EXPECT_EQ(core::ValueToString(w.Value(w.Id("?JCL:Skip"))), "1");
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  driver_.In("ImportAdjustments").Press("?CLOSE");
  driver_.In("BrowseINAdjust").Press("?CLOSE");
  Call(List(), 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

using testlib::MemoryOutput;

// The preview option is on, yet the popup's second choice must print straight to the output.
// Afterwards the option must be on again, which is checked while the list is still open.
TEST_P(AdjustmentWindows, ProofListingPrintsTheListsSetAndRestoresThePreviewOption) {
  StoreRemoval("BOLT", 4, 0, "Scrap");
  MemoryOutput out;
  // The output is caught in memory for as long as this object lives. It is declared after the
  // output and so is destroyed first, which keeps the installed output valid to the end.
  report::ScopedReportOutput install(out);
  pd::GLO.PRINTPREVIEW = 1;
  driver_.In("BrowseINAdjust").RightClick("?PROOF").ChoosePopup(2);
  // The report runs on the timer of its progress window, so the script has to send the timer event
  // before the list goes on.
  driver_.In("ReportProgress").Timer();
  driver_.In("BrowseINAdjust").Do([](Window&) { EXPECT_EQ(pd::GLO.PRINTPREVIEW, 1); }).Press("?CLOSE");
  Call(List(), 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_NE(out.printed.find("Inventory Adjustment Proof Listing"), std::string::npos);
  EXPECT_NE(out.printed.find("Scrap"), std::string::npos);
  EXPECT_NE(out.printed.find("-6.00"), std::string::npos) << out.printed;  // 4 from the 1.50 layer
}

// The form is called with a delete request, as a caller holding a selected row would do. It must
// do the work without opening a window and report 1.
TEST_P(AdjustmentWindows, ADeleteRequestRemovesTheAdjustmentWithoutAWindow) {
  const domain::AdjustmentEdit e = StoreRemoval("SAW", 1, saw_);
  EXPECT_EQ(LayerHolder(saw_).first, "T");
  domain::TicketFiles files(Set());
  ASSERT_EQ(files.FetchHeader(e.ticketId), data::Status::kOk);
  // The form takes the ticket to delete from the set's header and line buffers. No list has filled
  // them here, so both are set by hand before the call.
  tickets::HeaderBuffer(Set()) = files.header();
  tickets::SetLineBuffer(Set(), e.line);
  EXPECT_EQ(Call(GetParam() == 0 ? &UpdateINAdjust : &UpdateINAdjustB, ui::request::kDelete), 1);
  EXPECT_TRUE(driver_.opened().empty());
  EXPECT_TRUE(Adjustments().empty());
  EXPECT_EQ(LayerHolder(saw_), std::make_pair(std::string(), 0u));
  ExpectInvariant();
}

// The four actions that would change data are each refused with a message. None of them may open
// its window: the script names only the list.
TEST_P(AdjustmentWindows, ReadOnlyUsersAreRefused) {
  pd::INREADONLY = 1;
  driver_.In("BrowseINAdjust")
      .Press("?INSERT")
      .Answer("&OK")
      .Press("?IMPORT")
      .Answer("&OK")
      .Press("?PHYSICALCOUNT")
      .Answer("&OK")
      .Press("?POST")
      .Answer("&OK")
      .Press("?CLOSE");
  Call(List(), 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // One message for each refused button, and no others.
  ASSERT_EQ(driver_.messages().size(), 4u);
  for (const auto& m : driver_.messages()) EXPECT_EQ(m.request.title, "Insufficient Access");
  EXPECT_TRUE(Adjustments().empty());
}

}  // namespace
}  // namespace plr::in::testing
