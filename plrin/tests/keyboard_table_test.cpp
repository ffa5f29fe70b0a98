// The keyboard and the lists as a clerk meets them, with real Qt key, mouse and wheel events on the
// widgets the renderer shows: Tab goes from entry to entry past the lookup buttons, Esc closes a
// list or lookup from its list and its locator, Insert and Alt+I add from wherever the focus is,
// a radio button's access key chooses it, and a list scrolls by whole rows and keeps the highlighted
// row in view.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/ui/qt/qt_renderer.h"
#include "plrin/adjustments/adjustment_windows.h"
#include "plrin/tests/ticket_fixture.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/qt_application.h"
#include "testing/qt_windows.h"

namespace plr::in {
void BrowseINBatch();
void BrowseINMaster();
}  // namespace plr::in

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using ui::Window;

class KeyboardTable : public TicketWindowsTest {
 protected:
  void SetUp() override {
    TicketWindowsTest::SetUp();
    if (HasFatalFailure()) return;
    AddInventoryAccount();
    AddItem("BOLT", false, "MAIN", "A1");
    AddStock("BOLT", "MAIN", "A1", "100");
    AddItem("NUT", false, "MAIN", "A1");
    InsertRow<pd::INBATCHRecord>(pd::INBATCHSchema(), [](pd::INBATCHRecord& b) {
      b.BatchID = 7;
      b.UserID = "ADM";
      b.SortID = 7;
      b.Description = "Monday picks";
    });
    pd::INB.BatchID = 7;
    renderer_.SetShowWindows(true);
    driver_.SetObserver(&renderer_);
  }

  QWidget* Widget(Window& w, const std::string& equate) { return renderer_.ControlWidget(w, w.Id(equate)); }

  // The window becomes the active one, as when the user sees it open.
  std::function<void(Window&)> Activate() { return testlib::ActivateWindow(renderer_); }
  // A key pressed on the keyboard: it goes to the widget with the keyboard focus.
  static std::function<void(Window&)> Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return [key, modifiers](Window& w) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr) << w.title;
      QTest::keyClick(focused, key, modifiers);
    };
  }
  static std::function<void(Window&)> Typed(const char* text) {
    return [text](Window&) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      QTest::keyClicks(focused, QString::fromUtf8(text));
    };
  }
  // A click into an entry or on the first row of a list, where the user would put the focus.
  std::function<void(Window&)> ClickInto(std::string equate) {
    return [this, equate](Window& w) {
      QWidget* widget = Widget(w, equate);
      ASSERT_NE(widget, nullptr) << equate;
      if (auto* list = qobject_cast<QTableView*>(widget)) {
        // On the first row; into the empty list when it has none.
        const QRect row =
            list->model()->rowCount() > 0 ? list->visualRect(list->model()->index(0, 1)) : QRect(4, 4, 4, 4);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        return;
      }
      QWidget* target = widget;
      if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
        target = combo->lineEdit();
      QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
    };
  }
  static std::function<void(Window&)> FocusIs(std::string equate) {
    return [equate](Window& w) {
      ASSERT_NE(w.focus(), 0);
      EXPECT_EQ(w.Ctl(w.focus()).equate, equate);
    };
  }

  // An unposted removal of one from MAIN / A1, as the adjustment form stores it.
  static void StoreRemovalOf(const std::string& item) {
    domain::TicketFiles files(domain::FirstTicketSet());
    domain::AdjustmentEdit e;
    ASSERT_TRUE(domain::CreateAdjustmentHeader(files, e.ticketId).ok());
    e.line.ItemID = item;
    e.line.LocationFrom = "MAIN";
    e.line.BinFrom = "A1";
    e.line.Quantity = 1;
    e.line.Account = "1200";
    ASSERT_TRUE(domain::SaveAdjustment(files, e, true).ok());
  }

  testlib::QtApplicationScope qt_;
  ui::qt::QtRenderer renderer_;
};

// Tab from the first field round the whole window never stops on a lookup button ("..."), neither
// in the model nor in Qt, yet reaches every entry a lookup button stands beside.
TEST_F(KeyboardTable, TabGoesFromEntryToEntryPastTheLookupButtons) {
  struct Case {
    void (*procedure)();
    const char* window;
    std::vector<const char*> entries;  // entries with a lookup button beside them that Tab reaches
  };
  const Case cases[] = {
      {&UpdateINTkDet, "UpdateINTkDet", {"?INTD:ItemID", "?INTD:LocationFrom", "?INTD:BinFrom"}},
      {&UpdateINAdjust, "UpdateINAdjust", {"?INTD:ItemID", "?INTD:LocationFrom", "?INTD:BinFrom"}},
      {&UpdateINTicket, "UpdateINTicket", {"?INT:Date", "?INT:DefaultLocFrom", "?INT:DefaultLocTo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    std::vector<std::string> visited;
    int lookupButtons = 0;
    driver_.In(c.window).Do(Activate()).Do([&](Window& w) {
      for (const auto& control : w.controls()) {
        if (w.IsLookupButton(control.id) && w.IsVisible(control.id)) ++lookupButtons;
      }
    });
    for (int i = 0; i < 30; ++i) {
      driver_.Do(Key(Qt::Key_Tab)).Do([&](Window& w) {
        ASSERT_NE(w.focus(), 0);
        visited.push_back(w.Ctl(w.focus()).equate);
        EXPECT_FALSE(w.IsLookupButton(w.focus())) << w.Ctl(w.focus()).equate;
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        EXPECT_TRUE(button == nullptr || button->text() != "...") << w.Ctl(w.focus()).equate;
      });
    }
    driver_.Do(Key(Qt::Key_Escape)).ExpectClose(2);
    Call(c.procedure, ui::request::kInsert);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    EXPECT_GT(lookupButtons, 0);
    for (const char* e : c.entries)
      EXPECT_NE(std::find(visited.begin(), visited.end(), e), visited.end()) << e;
  }
}

// What is typed after Tab goes into the next entry: the line form's item, Tab, quantity.
TEST_F(KeyboardTable, TheValueTypedAfterTabGoesIntoTheNextEntry) {
  driver_.In("UpdateINTkDet")
      .Do(Activate())
      .Do(ClickInto("?INTD:ItemID"))
      .Do(Typed("bolt"))
      .Do(Key(Qt::Key_Tab))
      .Do(FocusIs("?INTD:Quantity"))
      .Do(Typed("12"))
      .Do(Key(Qt::Key_Tab))
      .Do([](Window& w) {
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INTD:ItemID"))), "BOLT");
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INTD:Quantity"))), "12.0000");
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  Call(&UpdateINTkDet, ui::request::kInsert);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Esc closes a list window or a lookup (cancelled) from its list and from its locate box, as from
// any other control: the item list, the location lookup the line form opens with F2, the cost code
// lookup of the adjustment form, the batch list and the adjustment list.
TEST_F(KeyboardTable, EscClosesAListOrLookupFromItsListAndLocateBox) {
  AddTicket(domain::FirstTicketSet(), 7);
  StoreRemovalOf("BOLT");
  struct Case {
    const char* list;        // the list window
    const char* focus;       // where the user clicks before Esc
    void (*caller)();        // the procedure that opens it (directly or through a form)
    const char* form;        // the form whose F2 opens the lookup ("" for a list window)
    const char* entry;       // that form's entry with the lookup
    const char* offsetType;  // the adjustment form's offset type that shows the entry
  };
  const Case cases[] = {
      {"BrowseINMaster", "?Browse:1", &BrowseINMaster, "", "", ""},
      {"BrowseINMaster", "?ItemLocator", &BrowseINMaster, "", "", ""},
      {"BrowseINLoc", "?Browse:1", &UpdateINTkDet, "UpdateINTkDet", "?INTD:LocationFrom", ""},
      {"BrowseINLoc", "?LocationLocator", &UpdateINTkDet, "UpdateINTkDet", "?INTD:LocationFrom", ""},
      {"BrowseJCCost", "?Browse:1", &UpdateINAdjust, "UpdateINAdjust", "?INTD:CostCode", "Job"},
      {"BrowseINBatch", "?BROWSE:1", &BrowseINBatch, "", "", ""},
      {"BrowseINBatch", "?LIST", &BrowseINBatch, "", "", ""},
      {"BrowseINAdjust", "?LIST", &BrowseINAdjust, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + c.focus);
    const bool lookup = *c.form != '\0';
    if (lookup) {
      driver_.In(c.form).Do(Activate());
      if (*c.offsetType != '\0') driver_.Choose("?INTD:ValueType", c.offsetType);
      driver_.Do(ClickInto(c.entry)).Do(Key(Qt::Key_F2));
    }
    driver_.In(c.list)
        .Do(Activate())
        .Do(ClickInto(c.focus))
        .Do(Key(Qt::Key_Escape))
        .ExpectClose(lookup ? 2 : 1);
    if (lookup) driver_.In(c.form).Press("?CANCEL").ExpectClose(2);
    Call(c.caller, lookup ? ui::request::kInsert : 0);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// Insert and Alt+I add (the batch list a ticket, the adjustment list an adjustment) wherever the
// focus is in the list window; Alt+I never opens the adjustment list's Import.
TEST_F(KeyboardTable, InsertAndAltIAddFromWhereverTheFocusIs) {
  AddTicket(domain::FirstTicketSet(), 7);
  StoreRemovalOf("BOLT");
  struct Case {
    void (*procedure)();
    const char* list;
    const char* focus;  // the list clicked
    bool tab;           // then Tab: the focus on the control after the list (a button)
    const char* form;
  };
  const Case cases[] = {
      {&BrowseINBatch, "BrowseINBatch", "?BROWSE:1", false, "UpdateINTicket"},
      {&BrowseINBatch, "BrowseINBatch", "?LIST", false, "UpdateINTicket"},
      {&BrowseINBatch, "BrowseINBatch", "?LIST", true, "UpdateINTicket"},
      {&BrowseINAdjust, "BrowseINAdjust", "?LIST", false, "UpdateINAdjust"},
      {&BrowseINAdjust, "BrowseINAdjust", "?LIST", true, "UpdateINAdjust"},  // on "&Import"
  };
  for (const Case& c : cases) {
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Insert, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_I, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
      SCOPED_TRACE(std::string(c.list) + " " + c.focus + (c.tab ? " Tab" : "") +
                   (key == Qt::Key_I ? " Alt+I" : " Insert"));
      driver_.In(c.list).Do(Activate()).Do(ClickInto(c.focus)).Do(FocusIs(c.focus));
      if (c.tab) {
        driver_.Do(Key(Qt::Key_Tab)).Do([](Window& w) {
          EXPECT_EQ(w.Ctl(w.focus()).kind, ui::ControlKind::kButton) << w.Ctl(w.focus()).equate;
        });
      }
      driver_.Do(Key(key, modifiers));
      driver_.In(c.form).Press("?CANCEL").ExpectClose(2);
      driver_.In(c.list).Press("?CLOSE").ExpectClose(1);
      Call(c.procedure, 0);
      EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
      for (const std::string& opened : driver_.opened()) EXPECT_NE(opened, "ImportAdjustments");
    }
  }
}

// The batch list's ticket list scrolls by whole rows: one wheel notch moves it the desktop's lines a
// notch, more notches stop at its last row with no blank rows below it.
TEST_F(KeyboardTable, TheTicketListScrollsByWholeRowsWithTheWheel) {
  for (int i = 0; i < 30; ++i) AddTicket(domain::FirstTicketSet(), 7);
  const int lines = QApplication::wheelScrollLines();
  driver_.In("BrowseINBatch")
      .Do(Activate())
      .Do([&](Window& w) {
        auto* list = static_cast<QTableView*>(Widget(w, "?LIST"));
        ASSERT_EQ(list->model()->rowCount(), 30);
        const int height = list->viewport()->height();
        auto inView = [&] {
          const int first = list->rowAt(0);
          EXPECT_EQ(list->visualRect(list->model()->index(first, 0)).top(), 0) << "the top row is cut";
          int last = list->rowAt(height - 1);
          if (last < 0) {
            last = 29;
            const QRect bottom = list->visualRect(list->model()->index(last, 0));
            EXPECT_LT(height - 1 - bottom.bottom(), bottom.height()) << "blank rows below the last ticket";
          }
          return std::pair(first, last);
        };
        EXPECT_EQ(inView().first, 0);
        const QPoint at = list->viewport()->rect().center();
        auto wheel = [&](int notches) {
          for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent e(at, list->viewport()->mapToGlobal(at), QPoint(),
                          QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(list->viewport(), &e);
          }
        };
        wheel(-1);
        EXPECT_EQ(inView().first, lines);
        wheel(-20);
        EXPECT_EQ(inView().second, 29);
        wheel(20);
        EXPECT_EQ(inView().first, 0);
      })
      .Press("?CLOSE")
      .ExpectClose(1);
  Call(&BrowseINBatch, 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// "Add tagged" in the ticket list's tag menu: once chosen (and checked in the menu from then on),
// the ticket the user adds comes into the list tagged; the tickets there before stay as they were.
TEST_F(KeyboardTable, AddTaggedTagsTheTicketsTheUserAdds) {
  const std::uint32_t old = AddTicket(domain::FirstTicketSet(), 7);
  auto marked = [](Window& w) {
    std::vector<bool> out;
    const ui::ListData* rows = w.Ctl("?LIST").list;
    for (int r = 0; r < rows->RowCount(); ++r) out.push_back(rows->Row(r).marked);
    return out;
  };
  driver_.In("BrowseINBatch").RightClick("?LIST", 1).ChoosePopup("Add tagged").Press("?INSERTTICKET");
  EnterNewTicketFirstLine();
  driver_.In("UpdateINTicket").Press("?OK").ExpectClose(1);
  driver_.In("BrowseINBatch")
      .Do([&](Window& w) {
        EXPECT_EQ(marked(w), (std::vector<bool>{false, true}));
      })
      .RightClick("?LIST", 1)
      .ChoosePopup(0)
      .Press("?CLOSE")
      .ExpectClose(1);
  Call(&BrowseINBatch, 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.popups().size(), 2u);
  const ui::PopupMenu& before = driver_.popups()[0].menu;
  const ui::PopupMenu& after = driver_.popups()[1].menu;
  ASSERT_NE(before.NumberOf("Add tagged"), 0);
  EXPECT_FALSE(before.Find(before.NumberOf("Add tagged"))->checked);
  EXPECT_TRUE(after.Find(after.NumberOf("Add tagged"))->checked);
  EXPECT_NE(old, 0u);
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
