// Real key and mouse events on the widgets the Qt renderer shows, where the keys themselves decide
// what the books get: counts typed row after row with Enter in the count list (each entry given the
// focus shows its text selected, so typing replaces it), Cancel clicked while a field holds a value
// its picture refuses, and F2 from an item id typed into a form opening the item lookup on that
// item; a unit cost typed into the dialog a counted addition asks for. Both ticket file sets.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/picture.h"
#include "platform/ui/qt/qt_renderer.h"
#include "plrin/adjustments/adjustment_windows.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/tests/ticket_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/qt_application.h"
#include "testing/qt_windows.h"
#include "testing/stock_rows.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using ui::Window;

class EntryKeys : public TicketSetWindowsTest {
 protected:
  void SetUp() override {
    TicketWindowsTest::SetUp();
    if (HasFatalFailure()) return;
    SetSystem(1, 100, 0, 0, "F");
    AddInventoryAccount();
    const std::pair<const char*, const char*> stock[] = {
        {"ANCHOR", "4"}, {"BOLT", "10"}, {"NUT", "37"}, {"WASHER", "5"}};
    for (const auto& [item, qty] : stock) {
      AddItem(item, false, "MAIN", "A1");
      AddStock(item, "MAIN", "A1", qty);
      AddLayer(item, "MAIN", "A1", qty, 2.0);
      SetItemCosts(item);
    }
    driver_.SetObserver(&renderer_);
  }

  // The item's average cost (the value per unit a counted addition takes) and its ledger account.
  static void SetItemCosts(const std::string& item) {
    testlib::ChangeItem(item, [](pd::INMASTERRecord& r) {
      r.AverageCost = 2.0;
      r.GLAccount = "1200";
    });
  }

  // The window shown and active, as the user has it.
  std::function<void(Window&)> Activate() { return testlib::ActivateWindow(renderer_); }
  std::function<void(Window&)> Click(const char* equate) { return testlib::ClickControl(renderer_, equate); }
  // Keys on whatever has the keyboard focus, as typed: no select-all first.
  static std::function<void(Window&)> Keys(const char* text, Qt::Key then = Qt::Key_unknown) {
    return [text, then](Window&) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      QTest::keyClicks(focused, text);
      if (then != Qt::Key_unknown) QTest::keyClick(focused, then);
    };
  }
  static std::function<void(Window&)> Key(Qt::Key key) {
    return [key](Window&) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      QTest::keyClick(focused, key);
    };
  }
  // The keyboard focus is on this control's widget, showing `text` all selected.
  std::function<void(Window&)> SelectedIn(const char* equate, std::string text) {
    return [this, equate, text](Window& w) {
      EXPECT_EQ(w.Ctl(w.focus()).equate, equate);
      auto* line = qobject_cast<QLineEdit*>(renderer_.ControlWidget(w, w.Id(equate)));
      ASSERT_NE(line, nullptr);
      EXPECT_TRUE(line->hasFocus());
      EXPECT_EQ(line->text().trimmed().toStdString(), text);
      EXPECT_EQ(line->selectedText().trimmed().toStdString(), text);
    };
  }

  // Keys typed at speed: each goes to the window as the window system gives it, to whatever has the
  // keyboard focus when it comes, with no pause for the window between them ('\t' is Tab, '>' the
  // Right arrow).
  std::function<void(Window&)> AtSpeed(std::string keys) {
    return [this, keys](Window& w) {
      QWidget* top = renderer_.WindowWidget(w);
      ASSERT_NE(top, nullptr);
      testlib::TypeAtSpeed(top, keys);
    };
  }
  // The model's focus and the keyboard focus are on this control.
  std::function<void(Window&)> FocusOn(const char* equate) {
    return [this, equate](Window& w) {
      EXPECT_EQ(w.Ctl(w.focus()).equate, equate);
      QWidget* widget = renderer_.ControlWidget(w, w.Id(equate));
      EXPECT_TRUE(widget != nullptr && widget->hasFocus()) << equate << " has not the keyboard focus";
    };
  }

  std::vector<domain::AdjustmentRow> Adjustments() {
    domain::TicketFiles files(Set());
    return domain::UnpostedAdjustments(files);
  }

  testlib::QtApplicationScope qt_;
  ui::qt::QtRenderer renderer_;
};

INSTANTIATE_TEST_SUITE_P(BothSets, EntryKeys, ::testing::Values(0, 1), SetName);

// Tab from the list to "Physical Count", then three counts typed row after row, each followed by
// Enter: each row's entry shows its count selected, so the next count replaces it. A count equal to
// the current quantity creates nothing. OK, then Yes (the second set: a date typed and the Y key),
// and the adjustments created are posted: no adjustment and no cost layer of quantity 0.
TEST_P(EntryKeys, CountsTypedRowAfterRowWithEnterAreKeptAndPosted) {
  const char* list = "?CountList";
  const char* entry = "?LOC:QuantityEdit";
  driver_.In("EnterInventoryCount")
      .Do(Activate(), "activate")
      .Do([&](Window& w) { EXPECT_EQ(w.Ctl(w.Id(list)).list->RowCount(), 4); }, "four rows")
      .Do(Key(Qt::Key_Down), "down to BOLT")
      .Do(Key(Qt::Key_Tab), "Tab to the count")
      .Do(SelectedIn(entry, "10.0000"), "BOLT's count selected")
      .Do(Keys("8", Qt::Key_Return), "8, Enter")
      .Do(SelectedIn(entry, "37.0000"), "NUT's count selected")
      .Do(Keys("40", Qt::Key_Return), "40, Enter")
      .Do(SelectedIn(entry, "5.0000"), "WASHER's count selected")
      .Do(Keys("5", Qt::Key_Return), "5, Enter")
      .Do(
          [&](Window& w) {
            const ui::ListData& rows = *w.Ctl(w.Id(list)).list;
            auto cell = [&](int row, int column) {
              std::string text = core::Clip(rows.Row(row).cells[static_cast<std::size_t>(column)].text);
              return text.erase(0, text.find_first_not_of(' '));
            };
            EXPECT_EQ((cell(1, 8)), "8.0000");
            EXPECT_EQ((cell(1, 9)), "-2.0000");
            EXPECT_EQ((cell(2, 8)), "40.0000");
            EXPECT_EQ((cell(2, 9)), "3.0000");
            EXPECT_EQ((cell(3, 8)), "5.0000");
            EXPECT_EQ(cell(3, 9), "");  // no difference: blank
          },
          "the counts as typed")
      .Do(Click("?OK"), "click OK");
  if (First()) {
    driver_.Answer("&Yes");
  } else {
    driver_.In("ConfirmAdjustmentCreation")
        .Do(Activate(), "activate")
        .Do(Click("?MOD:TransactionDate"), "click into the date")
        .Do(
            [](Window&) {
              QWidget* focused = QApplication::focusWidget();
              ASSERT_NE(focused, nullptr);
              QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
              QTest::keyClicks(focused, "3/20/25");
              QTest::keyClick(focused, Qt::Key_Y);
            },
            "a date, then Y")
        .ExpectClose(1);
  }
  driver_.Answer("&OK");  // Process Complete
  driver_.In("EnterInventoryCount").ExpectClose(1);
  pd::GLOBALREQUEST = 0;
  (First() ? EnterInventoryCount : EnterInventoryCountB)();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();

  std::vector<domain::AdjustmentRow> rows = Adjustments();
  ASSERT_EQ(rows.size(), 2u);
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.line->ItemID.str() < b.line->ItemID.str(); });
  EXPECT_EQ(rows[0].line->ItemID.str(), "BOLT");
  EXPECT_EQ(rows[0].line->Type.str(), "Remove");
  EXPECT_EQ(static_cast<const Decimal&>(rows[0].line->Quantity), Decimal(2));
  EXPECT_EQ(rows[1].line->ItemID.str(), "NUT");
  EXPECT_EQ(rows[1].line->Type.str(), "Add");
  EXPECT_EQ(static_cast<const Decimal&>(rows[1].line->Quantity), Decimal(3));
  for (const auto& r : rows) {
    EXPECT_EQ(r.header.Date, First() ? core::Today() : core::MakeDate(3, 20, 2025));
  }

  // Posted from the adjustment list.
  ReadyToPost();
  driver_.SetObserver(nullptr);
  driver_.In("BrowseINAdjust").Press("?POST").Answer("&Post").Answer("&OK").Press("?CLOSE");
  Call(First() ? &BrowseINAdjust : &BrowseINAdjustB, 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(Adjustments().empty());
  EXPECT_EQ(StockRow("BOLT", "MAIN", "A1")->Quantity.value(), Decimal(8));
  EXPECT_EQ(StockRow("NUT", "MAIN", "A1")->Quantity.value(), Decimal(40));
  EXPECT_EQ(StockRow("WASHER", "MAIN", "A1")->Quantity.value(), Decimal(5));
  pd::INPURCHRecord layer;
  data::FileManager layers(pd::INPURCHSchema(), layer);
  ASSERT_EQ(layers.SetFileOrder(), data::Status::kOk);
  int count = 0;
  while (layers.TryNext() == data::Status::kOk) {
    ++count;
    EXPECT_FALSE(layer.Quantity.value().IsZero()) << layer.ItemID.str();
  }
  EXPECT_EQ(count, 5);  // the four received, and NUT's 3 counted
  ExpectInvariant();
}

// A count above the on hand of an item without a cost asks for the unit cost: typed into the
// dialog's entry with the keys and taken with Enter, it stays with the row's count.
TEST_P(EntryKeys, AUnitCostTypedInItsDialogIsKeptWithTheCount) {
  testlib::ChangeItem("BOLT", [](pd::INMASTERRecord& r) { r.AverageCost = 0.0; });
  const char* list = "?CountList";
  driver_.In("EnterInventoryCount")
      .Do(Activate(), "activate")
      .Do(Key(Qt::Key_Down), "down to BOLT")
      .Do(Key(Qt::Key_Tab), "Tab to the count")
      .Do(SelectedIn("?LOC:QuantityEdit", "10.0000"), "BOLT's count selected")
      .Do(Keys("12", Qt::Key_Return), "12, Enter");
  driver_.In("EditUnitCost")
      .Do(Activate(), "activate")
      .Do(
          [](Window& w) {
            EXPECT_EQ(w.Ctl(w.focus()).equate, "?CQ:UnitCost");
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(focused, "2.25");
          },
          "the unit cost typed")
      .Do(Click("?OK"), "click OK")
      .ExpectClose(1);
  driver_.In("EnterInventoryCount")
      .Do(
          [&](Window& w) {
            const ui::ListRow& row = w.Ctl(w.Id(list)).list->Row(1);
            EXPECT_EQ(core::LeftJustify(core::Clip(row.cells[8].text)), "12.0000");
            EXPECT_EQ(core::LeftJustify(core::Clip(row.cells[9].text)), "2.0000");
          },
          "BOLT counted 12")
      .Do(
          [&](Window& w) {
            auto* view = qobject_cast<QAbstractItemView*>(renderer_.ControlWidget(w, w.Id(list)));
            ASSERT_NE(view, nullptr);
            const QRect cell = view->visualRect(view->model()->index(1, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
          },
          "click BOLT's row")
      .Do(Click("?Change"), "click Change");
  driver_.In("EditInventoryCount")
      .Do(
          [](Window& w) {
            EXPECT_EQ(w.Screen(w.Id("?CQ:Item")), "BOLT");
            EXPECT_NE(w.Screen(w.Id("?CQ:UnitCost")).find("2.25"), std::string::npos);
          },
          "the unit cost kept")
      .Do(Click("?CANCEL"), "click Cancel")
      .ExpectClose(2);
  driver_.In("EnterInventoryCount").Do(Click("?CANCEL"), "click Cancel");
  driver_.Answer("&Yes");  // lose the counts
  driver_.In("EnterInventoryCount").ExpectClose(2);
  (First() ? EnterInventoryCount : EnterInventoryCountB)();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(driver_.messages().back().request.title, "Confirm Losing Entries");
  EXPECT_TRUE(Adjustments().empty());
}

// Cancel clicked while the field the user is in holds a value its picture refuses: the refusal is
// told once (Enter), and the click on Cancel leaves without checking the field again, asking first
// where the confirm-cancel option has the window ask.
TEST_P(EntryKeys, CancelLeavesWithoutCheckingTheFieldTheUserIsIn) {
  struct Case {
    const char* window;  // the first set's name (the second set's forms open under their own)
    void (*procedure)();
    void (*secondSet)();
    int request;
    const char* field;  // clicked into (empty: Tab from the list)
    bool asks;          // asks "Confirm Cancel" (the second set's forms)
  };
  const Case cases[] = {
      {"EnterInventoryCount", &EnterInventoryCount, &EnterInventoryCountB, 0, "", false},
      {"UpdateINAdjust", &UpdateINAdjust, &UpdateINAdjustB, 1, "?INTD:Quantity", !First()},
      {"UpdateINTicket", &UpdateINTicket, &UpdateINTickB, 1, "?INT:Date", !First()},
  };
  pd::GLO.CONFIRMCANCEL = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    const std::size_t before = driver_.messages().size();
    driver_.In(c.window).Do(Activate(), "activate");
    if (*c.field == '\0') {
      driver_.Do(Key(Qt::Key_Tab), "Tab");
    } else {
      driver_.Do(Click(c.field), "click into the field");
    }
    driver_.Do(Keys("abc", Qt::Key_Return), "abc, Enter").Answer(1).Do(Click("?CANCEL"), "click Cancel");
    if (c.asks) driver_.Answer("&Yes");
    driver_.ExpectClose(2);
    Call(First() ? c.procedure : c.secondSet, c.request);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    std::vector<std::string> titles;
    for (std::size_t i = before; i < driver_.messages().size(); ++i) {
      titles.push_back(driver_.messages()[i].request.title);
    }
    std::vector<std::string> expected{"Invalid Entry"};
    if (c.asks) expected.push_back("Confirm Cancel");
    EXPECT_EQ(titles, expected);
  }
  ExpectInvariant();
}

// F2 in the item id of the adjustment form, with an item id typed there, opens the item lookup on
// that item; Close leaves the id as it was.
TEST_P(EntryKeys, TheItemLookupOpensOnTheItemTyped) {
  driver_.In("UpdateINAdjust")
      .Do(Activate(), "activate")
      .Do(Click("?INTD:ItemID"), "click into the item id")
      .Do(Keys("NUT", Qt::Key_F2), "NUT, F2");
  driver_.In("BrowseINMaster")
      .Do(
          [](Window& w) {
            const ui::Control& list = w.Ctl(w.Id("?Browse:1"));
            ASSERT_GT(list.selected, 0);
            EXPECT_EQ(core::Clip(list.list->Row(list.selected - 1).cells[0].text), "NUT");
          },
          "NUT highlighted")
      .Press("?Close")
      .ExpectClose(2);
  driver_.In("UpdateINAdjust").Do(Shows("?INTD:ItemID", "NUT")).Press("?CANCEL");
  if (!First()) driver_.Answer("&Yes");
  driver_.ExpectClose(2);
  pd::GLO.CONFIRMCANCEL = 1;
  Call(First() ? &UpdateINAdjust : &UpdateINAdjustB, 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::in::testing

namespace plr::in::testing {
namespace {

// Typed at speed on the adjustment form: a Tab stops once at the direction (the chosen "Add"), the
// item id goes into the item, and the location the item fills in is selected when the next keys
// come, so they replace it.
TEST_P(EntryKeys, TypedAtSpeedTheAdjustmentFormTakesEachKeyWhereItsFocusIs) {
  testlib::AddLocation("NORTH", "North yard");
  pd::GLO.CONFIRMCANCEL = 0;
  driver_.In("UpdateINAdjust")
      .Do(Activate(), "activate")
      .Do(Click("?TransDescription"), "click into the description")
      .Do(AtSpeed("Stock count\t\tBOLT\tNORTH\t"), "description, Tab, Tab, item, Tab, location, Tab")
      .Do(
          [](Window& w) {
            EXPECT_EQ(core::Clip(core::ValueToString(w.Value(w.Id("?TransDescription")))), "Stock count");
            EXPECT_EQ(core::ValueToString(w.Value(w.Id("?FromTo"))), "A");
            EXPECT_EQ(core::Clip(core::ValueToString(w.Value(w.Id("?INTD:ItemID")))), "BOLT");
            EXPECT_EQ(core::Clip(core::ValueToString(w.Value(w.Id("?INTD:LocationFrom")))), "NORTH");
          },
          "each value where it was typed")
      .Do(FocusOn("?INTD:BinFrom"), "on the area")
      .Do(Click("?CANCEL"), "click Cancel")
      .ExpectClose(2);
  Call(First() ? &UpdateINAdjust : &UpdateINAdjustB, 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(Adjustments().empty());
}

// The import source form: four Tabs from the name pass the format (one stop), the date format and
// the header check, and the file name typed at once goes into its entry; Right chooses the next
// format.
TEST_P(EntryKeys, TypedAtSpeedTheImportSourceFormStopsOnceAtItsFormats) {
  if (!First()) GTEST_SKIP() << "one import window for both sets";
  driver_.In("UpdateAdjustmentImport")
      .Do(Activate(), "activate")
      .Do(Click("?JCL:ReportTitle"), "click into the name")
      .Do(AtSpeed("Daily counts\t>\t\t\tcounts.csv"), "name, Tab, Right, Tab, Tab, Tab, file")
      .Do(
          [](Window& w) {
            EXPECT_EQ(core::Clip(w.Screen(w.Id("?JCL:ReportTitle"))), "Daily counts");
            EXPECT_EQ(core::ValueToString(w.Value(w.Id("?JCL:PrintOrder"))), "T");
            EXPECT_EQ(core::Clip(w.Screen(w.Id("?JCL:NameFrom"))), "counts.csv");
          },
          "the name, the tab format and the file")
      .Do(FocusOn("?JCL:NameFrom"), "on the file name")
      .Do(Click("?CANCEL"), "click Cancel");
  driver_.ExpectClose(2);
  Call(&UpdateAdjustmentImport, 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::in::testing
