// Item grid editing and the queue cell-editing window through the scripted driver.
#include <gtest/gtest.h>

#include "plrin/items/grid_edit.h"
#include "plrin/items/queue_cell_edit.h"
#include "plrin/items/tests/bundles_vendors_fixture.h"
#include "suite/plrdata/globals.h"
#include "testing/stock_rows.h"

namespace plr::in::testing {
namespace {

using ui::Window;

// Reads the control's screen text and clips it, so blanks padding a fixed-width entry do not upset
// the comparison.
std::string Cell(Window& w, const char* equate) {
  return core::Clip(w.Screen(w.Id(equate)));
}

class GridEditing : public BundlesVendorsTest {
 protected:
  void SetUp() override {
    BundlesVendorsTest::SetUp();
    AddItem("BOX", "Junction Box");
    AddItem("OLD", "Old Fitting");
    AddItem("WIRE", "Copper Wire", "N", "FT");
    testlib::ChangeItem("OLD", [](plrdata::INMASTERRecord& r) { r.Active = 0; });
    // Activity logging is on, so a count of zero in the log shows that the grid writes none, not
    // that logging was off.
    plrdata::GLO.LOGUSERACTIVITY = 2;
    env_.SetRequest(0);
  }
  // Neither count can be negative, so a sum of 0 means that both files are empty.
  std::int64_t NotesAndActivity() { return Count(plrdata::NOTESSchema()) + Count(plrdata::USERLOGSchema()); }
};

// SelectRow counts from 1 and the vector from 0: row 3 and element 2 are both WIRE. The lower-case
// entry is stored with capitals, as "Bare Copper Wire", and the new category appears in the list
// before the window is closed.
TEST_F(GridEditing, ARowIsChangedInPlaceWithoutTheItemFormsRules) {
  driver_.In("EditINMasterInPlace")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Inventory Price File Edit in Place");
        // Inactive items are listed like active ones.
        EXPECT_EQ(Column(w, "?Browse:1", 1), (std::vector<std::string>{"BOX", "OLD", "WIRE"}));
        EXPECT_EQ(w.Ctl("?Browse:1").list->Row(0).cells[0].colours.bg, plrdata::GLO.LISTBOXGREENBAR);
      })
      .SelectRow("?Browse:1", 3)
      .Press("?Change")
      .Type("?Browse:1:EIP:2", "bare copper wire")
      .Type("?Browse:1:EIP:4", "wire and cable")
      .Key("EnterKey")
      .Do([](Window& w) { EXPECT_EQ(Column(w, "?Browse:1", 4)[2], "Wire And Cable"); })
      .Press("?Close")
      .ExpectClose(1);
  EditINMasterInPlace();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const auto wire = Item("WIRE");
  EXPECT_EQ(wire->Description.str(), "Bare Copper Wire");
  EXPECT_EQ(wire->Category.str(), "Wire And Cable");
  EXPECT_EQ(NotesAndActivity(), 0);
}

TEST_F(GridEditing, RequiredCellsAndTheIdOfAnExistingItemHoldTheRow) {
  // The first Enter is refused for the missing description, but the typed id stays in the row, so
  // the second Enter saves it as NAIL.
  driver_.In("EditINMasterInPlace").Press("?Insert").Type("?Browse:1:EIP:1", "nail").Key("EnterKey");
  driver_.Answer("&OK");  // the description is required
  driver_.In("EditINMasterInPlace")
      .Type("?Browse:1:EIP:2", "common nail")
      .Key("EnterKey")
      .SelectRow("?Browse:1", 1)
      .Press("?Change")
      .Type("?Browse:1:EIP:1", "BOX-RENAMED")
      .Key("EnterKey");
  driver_.Answer("&OK");
  // The refused rename puts BOX back in the cell; Esc then drops the edit, so the row keeps its id
  // and the window can close.
  driver_.In("EditINMasterInPlace")
      .Do([](Window& w) { EXPECT_EQ(Cell(w, "?Browse:1:EIP:1"), "BOX"); })
      .Key("EscKey")
      .Press("?Close")
      .ExpectClose(1);
  EditINMasterInPlace();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(MessageTitles(), (std::vector<std::string>{"Required Field", "Item ID"}));
  ASSERT_TRUE(Item("NAIL"));
  EXPECT_EQ(Item("NAIL")->Description.str(), "Common Nail");
  EXPECT_TRUE(Item("BOX"));
  EXPECT_FALSE(Item("BOX-RENAMED"));
}

TEST_F(GridEditing, AUserWhoMayNotChangeItemsCannotEditTheGrid) {
  struct Case {
    bool readOnly;
    std::uint8_t maintain;
    const char* title;
  };
  // The first case leaves the user's right on, so the read-only flag alone has to refuse; the
  // second turns the flag off and takes the right away. The differing titles tell which check
  // spoke.
  for (const Case& c : {Case{true, 1, "Insufficient Access"}, Case{false, 0, "Access Denied"}}) {
    SCOPED_TRACE(c.title);
    plrdata::INREADONLY = c.readOnly ? 1 : 0;
    SetUser(c.maintain);
    driver_.In("EditINMasterInPlace").Press("?Insert");
    driver_.Answer("&OK");
    driver_.In("EditINMasterInPlace").SelectRow("?Browse:1", 1).Press("?Change");
    driver_.Answer("&OK");
    driver_.In("EditINMasterInPlace").Press("?Delete");
    driver_.Answer("&OK");
    driver_.In("EditINMasterInPlace")
        .Do([](Window& w) { EXPECT_EQ(w.Find("?Browse:1:EIP:1"), 0); })  // no editor was opened
        .Press("?Close")
        .ExpectClose(1);
    // The script is queued but not yet played, so this count precedes the three commands.
    const auto before = Count(plrdata::INMASTERSchema());
    EditINMasterInPlace();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    EXPECT_EQ(Count(plrdata::INMASTERSchema()), before);
    // Messages pile up over both cases, hence the comparison with the newest one.
    EXPECT_EQ(MessageTitles().back(), c.title);
  }
  EXPECT_EQ(Item("BOX")->Description.str(), "Junction Box");
}

// --- the queue cell-editing window ---

class QueueCellEditing : public BundlesVendorsTest {};

// The editor's picture tells which cell it is on: "@s60" for the description, "@n_30b" for the
// UPC. Leaving a cell by Tab or Left puts its text into the list row, yet Esc still takes back
// both cells, since the whole row returns to its state before the edit.
TEST_F(QueueCellEditing, CellsAreEditedInTheWorkListAndEscRestoresTheRow) {
  AddItem("WIRE", "Copper Wire");
  AddItem("BOX", "Junction Box");
  driver_.In("TestAdiQueueHandler")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Caption");
        EXPECT_EQ(Column(w, "?List", 1), (std::vector<std::string>{"BOX", "WIRE"}));  // sorted by id
        EXPECT_EQ(w.Ctl("?List").selected, 1);
      })
      .KeyOn("?List", "EnterKey")
      .Do([](Window& w) {
        // The item id is never edited: the editor starts in the description.
        EXPECT_TRUE(w.IsVisible(w.Id("?CellEditor")));
        EXPECT_EQ(w.Ctl("?CellEditor").picture, "@s60");
        EXPECT_EQ(Cell(w, "?CellEditor"), "Junction Box");
      })
      .Type("?CellEditor", "Steel Box")
      .Key("TabKey")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl("?CellEditor").picture, "@n_30b"); })
      .Type("?CellEditor", "123456")
      .Key("LeftKey")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?List", 2)[0], "Steel Box");
        // LeftJustify drops the leading blanks that the numeric picture can put before the digits.
        EXPECT_EQ(core::LeftJustify(Column(w, "?List", 3)[0]), "123456");
        EXPECT_EQ(w.Ctl("?CellEditor").picture, "@s60");
      })
      .Key("LeftKey")  // left of the description stays there
      .Do([](Window& w) { EXPECT_EQ(w.Ctl("?CellEditor").picture, "@s60"); })
      .Key("EscKey")
      .Do([](Window& w) {
        EXPECT_EQ(Column(w, "?List", 2)[0], "Junction Box");
        EXPECT_EQ(core::Clip(Column(w, "?List", 3)[0]), "");
        EXPECT_FALSE(w.IsVisible(w.Id("?CellEditor")));
        EXPECT_EQ(w.focus(), w.Id("?List"));
      })
      // Tab through the last row's UPC ends the edit on the list.
      .SelectRow("?List", 2)
      .KeyOn("?List", "EnterKey")
      .Key("TabKey")
      .Type("?CellEditor", "77")
      .Key("TabKey")
      .Do([](Window& w) {
        EXPECT_FALSE(w.IsVisible(w.Id("?CellEditor")));
        EXPECT_EQ(w.focus(), w.Id("?List"));
        EXPECT_EQ(core::LeftJustify(Column(w, "?List", 3)[1]), "77");
      })
      .Close()
      .ExpectClose(2);
  TestAdiQueueHandler();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // Nothing reaches the item file.
  EXPECT_EQ(Item("BOX")->Description.str(), "Junction Box");
  // A UPC of 77 was typed for this row; zero here shows that the edit stayed in the work list.
  EXPECT_TRUE(Item("WIRE")->UPC.IsZero());
}

// The row count goes 0, 1, 0: Enter on the empty list opens no editor, Insert adds a row and opens
// it on the description, Delete removes the row again. The last check shows that the insert did
// not reach the item file.
TEST_F(QueueCellEditing, AnEmptyFileOffersOnlyInsert) {
  driver_.In("TestAdiQueueHandler")
      .KeyOn("?List", "EnterKey")
      .Do([](Window& w) { EXPECT_FALSE(w.IsVisible(w.Id("?CellEditor"))); })
      .Key("InsertKey")
      .Do([](Window& w) {
        EXPECT_EQ(w.Ctl("?List").list->RowCount(), 1);
        EXPECT_TRUE(w.IsVisible(w.Id("?CellEditor")));
        EXPECT_EQ(w.Ctl("?CellEditor").picture, "@s60");
      })
      .Type("?CellEditor", "New row")
      .Key("EnterKey")
      .Do([](Window& w) { EXPECT_EQ(Column(w, "?List", 2)[0], "New row"); })
      .KeyOn("?List", "DeleteKey")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl("?List").list->RowCount(), 0); })
      .Close()
      .ExpectClose(2);
  TestAdiQueueHandler();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Count(plrdata::INMASTERSchema()), 0);
}

}  // namespace
}  // namespace plr::in::testing
