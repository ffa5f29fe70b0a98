// Sort headers and column auto-size on the item list of the tests: a browse over INMASTER.

#include <gtest/gtest.h>

#include "platform/ui/text_metrics.h"
#include "platform/ui/window.h"
#include "plrin/frame/tests/frame_fixture.h"

namespace plr::in {
namespace {

using test::ItemList;

constexpr ui::KeyCode kPlain = 0;
constexpr ui::KeyCode kCtrl = ui::kCtrlMod;
constexpr ui::KeyCode kShift = ui::kShiftMod;
// Differs from an empty text: "" means that an empty order was handed to the browse, as
// Shift+click does, while this means that the click handed over nothing. The comparison is by
// text, not by address.
constexpr const char* kUnchanged = "(no order applied)";

// The column counts from 1, as on the screen, while the format's column vector counts from 0.
struct Click {
  int column;
  ui::KeyCode modifiers;
};
// The sort string names plain fields and marks descending ones with a minus. The applied order
// always carries a sign and wraps text fields in UPPER unless NOCASE is off. The first rows may be
// fewer than the list holds; just those given are compared.
struct Step {
  Click click;
  std::vector<std::string> headers;  // of columns 1 to 4
  std::string sortString;
  std::string applied;  // the last order handed to the browse by this click
  int sortedColumn;
  std::vector<std::string> firstRows;  // item ids of the list's first rows afterwards
};
// The steps run in one open list, so each starts from the order the previous one left. An empty
// configure leaves the list's defaults.
struct Scenario {
  std::string name;
  std::vector<Step> steps;
  std::function<void(ItemList&)> configure = nullptr;
};

const std::vector<std::string> kDesign = {"Item ID", "Description", "On Order", "Changed"};

class SortHeaderTest : public test::CompanyTest {
 protected:
  // The values give the columns different orders. Item ids ignoring case give A, b, C, but as
  // stored A, C, b; descriptions give C, b, A; the quantities 1, 5, 9 give b, A, C.
  void SetUp() override {
    CompanyTest::SetUp();
    AddItem("A-100", "widget", 5, 80000);
    AddItem("b-200", "Bolt", 1, 80002);
    AddItem("C-300", "anchor", 9, 80001);
  }
};

// Reads the first four columns; the later ones, such as the hidden sixth, are left out of the
// comparison.
std::vector<std::string> Headers(ui::Window& w) {
  std::vector<std::string> out;
  const auto& columns = w.Ctl("?Browse:1").format.columns;
  for (std::size_t i = 0; i < 4; ++i) out.push_back(columns[i].header);
  return out;
}

// One sorted column is marked [+] or [-]; with several, the number is the place in the order, not
// the column. Ctrl+click on a column already in the order reverses it in place, so the sorted
// column stays the last one added: clicks on 1, 3, 1 leave it at 3. A plain click on column 3
// after Shift+click on it is expected descending, 9, 5, 1.
TEST_F(SortHeaderTest, HeaderClicks) {
  const Scenario scenarios[] = {
      {"plain click three times",
       {{{2, kPlain},
         {"Item ID", "Description[+]", "On Order", "Changed"},
         "INM:DESCRIPTION",
         "+UPPER(INM:DESCRIPTION)",
         2,
         {"C-300", "b-200", "A-100"}},
        {{2, kPlain},
         {"Item ID", "Description[-]", "On Order", "Changed"},
         "-INM:DESCRIPTION",
         "-UPPER(INM:DESCRIPTION)",
         2,
         {"A-100", "b-200", "C-300"}},
        {{2, kPlain},
         {"Item ID", "Description[+]", "On Order", "Changed"},
         "INM:DESCRIPTION",
         "+UPPER(INM:DESCRIPTION)",
         2,
         {"C-300"}}},
       nullptr},
      {"ctrl click adds columns and reverses one",
       {{{1, kCtrl},
         {"Item ID[+]", "Description", "On Order", "Changed"},
         "INM:ITEMID",
         "+UPPER(INM:ITEMID)",
         1,
         {"A-100", "b-200", "C-300"}},
        {{3, kCtrl},
         {"Item ID[+1]", "Description", "On Order[+2]", "Changed"},
         "INM:ITEMID,INM:ONORDER",
         "+UPPER(INM:ITEMID),+INM:ONORDER",
         3,
         {"A-100"}},
        {{1, kCtrl},
         {"Item ID[-1]", "Description", "On Order[+2]", "Changed"},
         "-INM:ITEMID,INM:ONORDER",
         "-UPPER(INM:ITEMID),+INM:ONORDER",
         3,
         {"C-300", "b-200", "A-100"}}},
       nullptr},
      {"shift click returns to the list's own order",
       {{{2, kPlain},
         {"Item ID", "Description[+]", "On Order", "Changed"},
         "INM:DESCRIPTION",
         "+UPPER(INM:DESCRIPTION)",
         2,
         {"C-300"}},
        // The list's own order is the item key, which compares case: "b-200" after "C-300".
        {{3, kShift}, kDesign, "", "", 0, {"A-100", "C-300", "b-200"}},
        {{3, kPlain},
         {"Item ID", "Description", "On Order[-]", "Changed"},
         "-INM:ONORDER",
         "-INM:ONORDER",
         3,
         {"C-300", "A-100", "b-200"}},
        {{1, kPlain},
         {"Item ID[+]", "Description", "On Order", "Changed"},
         "INM:ITEMID",
         "+UPPER(INM:ITEMID)",
         1,
         {"A-100", "b-200", "C-300"}}},
       nullptr},
      {"a column outside the view cannot be sorted",
       {{{2, kPlain},
         {"Item ID", "Description[+]", "On Order", "Changed"},
         "INM:DESCRIPTION",
         "+UPPER(INM:DESCRIPTION)",
         2,
         {"C-300"}},
        {{5, kPlain},
         {"Item ID", "Description[+]", "On Order", "Changed"},
         "INM:DESCRIPTION",
         kUnchanged,
         2,
         {"C-300"}}},
       nullptr},
      {"a hidden column is left alone and never joins a later order",
       {{{2, kPlain},
         {"Item ID", "Description[+]", "On Order", "Changed"},
         "INM:DESCRIPTION",
         "+UPPER(INM:DESCRIPTION)",
         2,
         {"C-300"}},
        {{6, kCtrl},
         {"Item ID", "Description[+]", "On Order", "Changed"},
         "INM:DESCRIPTION",
         kUnchanged,
         2,
         {"C-300"}},
        {{1, kCtrl},
         {"Item ID[+2]", "Description[+1]", "On Order", "Changed"},
         "INM:DESCRIPTION,INM:ITEMID",
         "+UPPER(INM:DESCRIPTION),+UPPER(INM:ITEMID)",
         1,
         {"C-300"}}},
       nullptr},
      {"date and number columns are ordered without UPPER",
       {{{4, kPlain},
         {"Item ID", "Description", "On Order", "Changed[+]"},
         "INM:DATECHANGED",
         "+INM:DATECHANGED",
         4,
         {"A-100", "C-300", "b-200"}},
        {{3, kPlain},
         {"Item ID", "Description", "On Order[+]", "Changed"},
         "INM:ONORDER",
         "+INM:ONORDER",
         3,
         {"b-200", "A-100", "C-300"}}},
       nullptr},
      {"without NOCASE text is ordered as stored",
       {{{1, kPlain},
         {"Item ID[+]", "Description", "On Order", "Changed"},
         "INM:ITEMID",
         "+INM:ITEMID",
         1,
         {"A-100", "C-300", "b-200"}}},
       [](ItemList& l) { l.header->NOCASE = 0; }},
      {"without several columns Ctrl+click orders by one",
       {{{1, kCtrl},
         {"Item ID[+]", "Description", "On Order", "Changed"},
         "INM:ITEMID",
         "+UPPER(INM:ITEMID)",
         1,
         {"A-100"}},
        {{3, kCtrl},
         {"Item ID", "Description", "On Order[+]", "Changed"},
         "INM:ONORDER",
         "+INM:ONORDER",
         3,
         {"b-200"}}},
       [](ItemList& l) { l.header->MULTIPLECOLUMNS = 0; }},
  };
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    ItemList list;
    list.configure = sc.configure;
    // These calls only queue a script; nothing happens until Run opens the window. The list must
    // therefore be alive until Run returns, since the queued steps refer to it.
    driver_.In("FrameList");
    for (const Step& step : sc.steps) {
      // Emptied before each click, so that the last entry belongs to this click and an ignored
      // click leaves nothing behind.
      driver_.Do([&list](ui::Window&) { list.header->applied.clear(); }, "forget applied orders");
      driver_.HeaderClick("?Browse:1", step.click.column, step.click.modifiers);
      driver_.Do(
          [&list, step](ui::Window& w) {
            // Set inside the step because the checks run later, during Run, when the loop over the
            // steps has long ended.
            SCOPED_TRACE("click on column " + std::to_string(step.click.column));
            EXPECT_EQ(Headers(w), step.headers);
            EXPECT_EQ(list.header->GetSortString(), step.sortString);
            if (step.applied == kUnchanged) {
              EXPECT_TRUE(list.header->applied.empty());
            } else {
              // Must stop here when the list is empty, because back() on an empty container is
              // undefined. It leaves this step only; the rest of the script still runs.
              ASSERT_FALSE(list.header->applied.empty());
              EXPECT_EQ(list.header->applied.back(), step.applied);
            }
            const ui::Control& c = w.Ctl("?Browse:1");
            EXPECT_EQ(c.sortedColumn, step.sortedColumn);
            for (std::size_t i = 0; i < step.firstRows.size(); ++i) {
              // Guards the row access below, so a list with too few rows fails the check instead
              // of being read past its end.
              ASSERT_LT(static_cast<int>(i), list.browse->RowCount());
              EXPECT_EQ(list.browse->Row(static_cast<int>(i)).cells[0].text, step.firstRows[i])
                  << "row " << i + 1;
            }
          },
          "check");
    }
    driver_.Press("?Close").ExpectClose(1);
    list.Run();
    // A script that stopped early would skip its checks silently; this reports the steps that
    // never ran.
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// Clicks column 3, which is index 2 in the colour vectors. Its header and cells get separate
// colours, and Shift+click must take both away again.
TEST_F(SortHeaderTest, SortColoursMarkTheLastChosenColumn) {
  ItemList list;
  driver_.In("FrameList")
      .HeaderClick("?Browse:1", 3)
      .Do([](ui::Window& w) {
        const ui::Control& c = w.Ctl("?Browse:1");
        // Indexing the header colours is valid only once there is one for each column.
        ASSERT_EQ(c.headerBackground.size(), c.format.columns.size());
        EXPECT_EQ(c.headerBackground[2], 10526303);
        EXPECT_EQ(c.columnBackground[2], 15128749);
        EXPECT_EQ(c.headerBackground[0], core::kNoColour);
      })
      .HeaderClick("?Browse:1", 3, kShift)
      .Do([](ui::Window& w) {
        const ui::Control& c = w.Ctl("?Browse:1");
        EXPECT_EQ(c.sortedColumn, 0);
        EXPECT_EQ(c.headerBackground[2], core::kNoColour);
        EXPECT_EQ(c.columnBackground[2], core::kNoColour);
      })
      .Press("?Close");
  list.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();

  ItemList plain;
  // Without sort colours the header text still gets its mark, but the control's sorted column
  // stays 0, so that field belongs to the colouring and not to the order.
  plain.configure = [](ItemList& l) { l.header->USESORTCOLORS = 0; };
  driver_.In("FrameList")
      .HeaderClick("?Browse:1", 2)
      .Do([](ui::Window& w) {
        const ui::Control& c = w.Ctl("?Browse:1");
        EXPECT_EQ(c.format.columns[1].header, "Description[+]");
        EXPECT_EQ(c.sortedColumn, 0);
        // Also holds when no column colours were ever set and the vector is empty.
        for (core::Colour colour : c.columnBackground) EXPECT_EQ(colour, core::kNoColour);
      })
      .Press("?Close");
  plain.Run();
}

TEST_F(SortHeaderTest, ClearSortAndKillRestoreTheDesign) {
  ItemList list;
  driver_.In("FrameList")
      .HeaderClick("?Browse:1", 1, kCtrl)
      .HeaderClick("?Browse:1", 2, kCtrl)
      .Do([&](ui::Window& w) {
        // Called directly while the window is open, with two columns in the order, to show that it
        // clears the marks, the sort string and the remembered previous order together.
        list.header->ClearSort();
        EXPECT_EQ(Headers(w), kDesign);
        EXPECT_EQ(list.header->GetSortString(), "");
        EXPECT_EQ(list.header->PREVSORTORDER, 0);
      })
      .HeaderClick("?Browse:1", 2)
      .Press("?Close");
  list.Run();
  // The test makes no kill call itself: closing the window does it. The click just before closing
  // left column 2 marked, so the plain headings show that the mark was removed on the way out.
  EXPECT_EQ(list.header->INITED, 0);
  EXPECT_EQ(Headers(list.window()), kDesign);
  // After that, even a header press on the list's own control is refused.
  EXPECT_FALSE(list.header->TakeEvent(test::MakeEvent(ui::EventKind::kHeaderPressed, list.Id("?Browse:1"))));
}

// --- column auto-size ---

class AutoSizeTest : public SortHeaderTest {};

TEST_F(AutoSizeTest, DividerDoubleClickFitsTheColumn) {
  // Makes the widths predictable whatever fonts are installed: the expected figures below count 4
  // units for each character.
  ui::EstimatingTextMeasurer estimate;
  ui::SetTextMeasurer(&estimate);
  // At 41 characters this is the longest description, so it decides the width of column 2.
  AddItem("D-400", "a description much longer than its column", 2);
  ItemList list;
  driver_.In("FrameList")
      .Do([](ui::Window& w) {
        auto& columns = w.Ctl("?Browse:1").format.columns;
        // Fitting must widen this column to its header: 7 * 4 + 2 + 4 = 34.
        columns[0].width = 10;  // narrower than its header and its cells
      })
      .DividerDoubleClick("?Browse:1", 1)
      .DividerDoubleClick("?Browse:1", 2)
      .DividerDoubleClick("?Browse:1", 3)
      .DividerDoubleClick("?Browse:1", 6)
      .Do([](ui::Window& w) {
        const auto& columns = w.Ctl("?Browse:1").format.columns;
        // "Item ID": 7 characters of 4 units, 2, and twice the header margins of 1 and 1.
        EXPECT_EQ(columns[0].width, 7 * 4 + 2 + 4);
        // The widest description, twice the cell margins of 1 and 1, and 1.
        const int longest = static_cast<int>(std::string("a description much longer than its column").size());
        // For 41 characters this is 164 + 4 + 1 = 169.
        EXPECT_EQ(columns[1].width, longest * 4 + 4 + 1);
        // A column narrower than its header ends as wide as the header ("On Order" over "9.0000").
        EXPECT_EQ(columns[2].width, 8 * 4 + 2 + 4);
        // A hidden column is never widened.
        EXPECT_EQ(columns[5].width, 0);
      })
      .Press("?Close");
  list.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The measurer is a local of this test, so the global pointer to it has to be dropped before it
  // goes out of scope.
  ui::SetTextMeasurer(nullptr);
}

TEST_F(AutoSizeTest, OnlyDividerDoubleClicksOnResizableColumnsAreTaken) {
  int formCalls = 0;
  ItemList list;
  // Replaces the list's form with a counter, so that a double-click reaching the list can be seen
  // without opening another window.
  list.SetProcedure(1, [&] { ++formCalls; });
  driver_.In("FrameList")
      .DoubleClickRow("?Browse:1", 1)
      .DividerDoubleClick("?Browse:1", 7)  // "Unit" is not resizable
      .Do([&](ui::Window& w) {
        // Exactly 1 shows two things: the row double-click passed the sizer by, and the divider
        // double-click on column 7 was not mistaken for one on a row.
        EXPECT_EQ(formCalls, 1);  // the list's own double-click action ran
        EXPECT_EQ(w.Ctl("?Browse:1").format.columns[6].width, 40);
        // The kind of event and the mouse key are right, but it names control 999 and not the
        // list's, so the sizer must leave it to others.
        EXPECT_FALSE(
            list.sizer.TakeEvent(test::MakeEvent(ui::EventKind::kHeaderDivider, 999, ui::key::kMouseLeft2)));
      })
      .Press("?Close");
  list.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::in
