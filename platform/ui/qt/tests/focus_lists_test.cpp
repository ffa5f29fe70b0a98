// The focus and the lists on the real widgets, with real key, mouse and wheel events: Tab passes
// the lookup buttons and F2 or a click presses them; the control with the focus shows it; a key the
// window alerted goes to it before a button's access key; a radio button's access key chooses it;
// Esc closes a list window from its list; lists scroll by whole rows and keep the highlighted row in
// view, also after the user enlarges the window.
#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/tests/sample_fixture.h"
#include "platform/ui/window_manager.h"
#include "testing/qt_windows.h"

namespace plr::ui::sample {
namespace {

constexpr const char* kLookupForm = R"(
window LookupForm "Lookup Keys" at(0,0,300,210)
  prompt "&Code:" at(8,8,40,10)
  entry ?Code use(LOC:Code) at(50,8,80,10) picture(@s20) upr
  button ?LookupCode "..." at(132,8,12,10) key(F2Key)
  prompt "&Quantity:" at(8,22,40,10)
  entry ?Qty use(LOC:Qty) at(50,22,40,10) picture(@n6)
  check ?Active "Active" use(LOC:Active) at(50,36,60,10)
  prompt "A&rea:" at(8,50,40,10)
  entry ?Area use(LOC:Area) at(50,50,40,10) picture(@s10) upr
  option ?FromTo use(LOC:FromTo) at(8,64,200,14)
    radio ?FromTo:Add "Add to Inventory" value("A") at(10,66,80,10)
    radio ?FromTo:Remove "&Remove from Inventory" value("R") at(100,66,90,10)
  end
  list ?Rows at(8,82,200,64) vscroll format("60L(2)|M~Row~@s10@")
  button ?Import "&Import" at(8,186,45,14)
  button ?Add "&Add" at(60,186,45,14)
  button ?Cancel "Cancel" at(240,186,45,14)
end
)";

// A form with a lookup button, a check box, radio buttons, a list of 40 rows held whole, and Insert
// and Alt+I alerted for its Add (the "&Import" button has Alt+I as its access key).
class LookupFormWindow : public WindowManager {
 public:
  explicit LookupFormWindow(const WindowDef& def) : WindowManager("LookupForm"), def_(def) {
    for (int i = 1; i <= 40; ++i) {
      ListRow row;
      ListCell cell;
      cell.text = "ROW " + std::to_string(i);
      row.cells.push_back(cell);
      rows_.rows.push_back(row);
    }
  }
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    if (OpenWindow(def_) != Level::kBenign) return Level::kFatal;
    AddCloseButton(Id("?Cancel"), response::kCancelled);
    window().Ctl(Id("?Rows")).list = &rows_;
    window().Alert(kAltMod | 'I');
    window().Alert(key::kInsert);
    return Level::kBenign;
  }
  Level Kill() override {
    if (HasWindow()) window().Ctl(Id("?Rows")).list = nullptr;
    return WindowManager::Kill();
  }
  Level TakeEvent() override {
    const Event& e = event();
    if (e.kind == EventKind::kAlertKey && (e.key == (kAltMod | 'I') || e.key == key::kInsert)) {
      log.push_back("add");
      return Level::kBenign;
    }
    return WindowManager::TakeEvent();
  }
  Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?Import")) log.push_back("import");
    if (c == Id("?Add")) log.push_back("add");
    if (c == Id("?LookupCode")) log.push_back("lookup");
    return WindowManager::TakeAccepted();
  }
  std::vector<std::string> log;

 private:
  const WindowDef& def_;
  RowList rows_;
};

class FocusAndLists : public SampleTest {
 protected:
  void SetUp() override {
    ASSERT_NE(QApplication::instance(), nullptr);
    SampleTest::SetUp();
    driver_.SetObserver(&renderer_);
  }
  QWidget* Widget(Window& w, const std::string& equate) { return renderer_.ControlWidget(w, w.Id(equate)); }
  std::function<void(Window&)> Activate() { return testlib::ActivateWindow(renderer_); }
  static std::function<void(Window&)> Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return [key, modifiers](Window&) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      QTest::keyClick(focused, key, modifiers);
    };
  }
  static std::function<void(Window&)> Typed(const char* text) {
    return [text](Window&) { QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text)); };
  }
  // A click on a control: into an entry at its left, on a row of a list, on a button's middle.
  std::function<void(Window&)> Click(std::string equate, int row = 1) {
    return [this, equate, row](Window& w) {
      QWidget* widget = Widget(w, equate);
      ASSERT_NE(widget, nullptr) << equate;
      if (auto* list = qobject_cast<QTableView*>(widget)) {
        const QRect r = list->visualRect(list->model()->index(row - 1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
      } else if (qobject_cast<QLineEdit*>(widget)) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
      } else {
        QTest::mouseClick(widget, Qt::LeftButton);
      }
    };
  }
  static std::function<void(Window&)> FocusIs(std::string equate) {
    return [equate](Window& w) {
      ASSERT_NE(w.focus(), 0);
      EXPECT_EQ(w.Ctl(w.focus()).equate, equate);
    };
  }
  // Notches of the mouse wheel over a list (up when positive), one event each as the mouse gives them.
  static void Wheel(QTableView* list, int notches) {
    const QPoint at = list->viewport()->rect().center();
    for (int i = 0; i < std::abs(notches); ++i) {
      QWheelEvent e(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(list->viewport(), &e);
    }
  }
  // Every row the list shows is a whole row and a row it holds (no blank space below the last one
  // while rows are out of view); answers the rows in view (0-based first, last).
  static std::pair<int, int> RowsInView(QTableView* list) {
    const int first = list->rowAt(0);
    const int height = list->viewport()->height();
    int last = list->rowAt(height - 1);
    const int rows = list->model()->rowCount();
    EXPECT_GE(first, 0);
    EXPECT_EQ(list->visualRect(list->model()->index(first, 0)).top(), 0) << "the top row is cut";
    if (last < 0) {
      // Below the last row: less than a row of space, unless the list shows all its rows.
      last = rows - 1;
      const QRect bottom = list->visualRect(list->model()->index(last, 0));
      if (first > 0) {
        EXPECT_LT(height - 1 - bottom.bottom(), bottom.height()) << "blank rows below the last";
      }
    } else if (list->visualRect(list->model()->index(last, 0)).bottom() >= height) {
      --last;  // the last row in view is cut at the bottom
    }
    return {first, last};
  }

  qt::QtRenderer renderer_;
  ResourceFile defs_ = ResourceFile::Parse(kLookupForm, "lookupform.win");
};

// Tab and Shift+Tab go from entry to entry past the lookup button, so what is typed after Tab lands
// in the next entry; F2 and a click still press the lookup button.
TEST_F(FocusAndLists, TabPassesTheLookupButtonWhichF2AndTheMousePress) {
  LookupFormWindow form(defs_.Get("LookupForm"));
  driver_.In("LookupForm")
      .Do(Activate())
      .Do(Click("?Code"))
      .Do(Typed("bolt"))
      .Do(Key(Qt::Key_Tab))
      .Do(FocusIs("?Qty"))
      .Do(Typed("12"))
      .Do(Key(Qt::Key_Tab))
      .Do(FocusIs("?Active"))
      .Do(Key(Qt::Key_Backtab, Qt::ShiftModifier))
      .Do(Key(Qt::Key_Backtab, Qt::ShiftModifier))
      .Do(FocusIs("?Code"))
      .Do([](Window& w) {
        EXPECT_EQ(core::ValueToString(w.Value(w.Id("?Code"))), "BOLT");
        EXPECT_EQ(core::ValueToString(w.Value(w.Id("?Qty"))), "12");
      })
      .Do(Key(Qt::Key_F2))
      .Do(Click("?LookupCode"))
      .Press("?Cancel")
      .ExpectClose(response::kCancelled);
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(form.log, (std::vector<std::string>{"lookup", "lookup"}));
}

// The button, check box and radio button that have the focus look otherwise than without it (a
// frame in the highlight colour); pictures of the window with the focus on each are saved.
TEST_F(FocusAndLists, TheControlWithTheFocusShowsIt) {
  LookupFormWindow form(defs_.Get("LookupForm"));
  const char* controls[] = {"?LookupCode", "?Active", "?FromTo:Remove", "?Add"};
  driver_.In("LookupForm").Do(Activate());
  for (const char* equate : controls) {
    driver_.Do([this, equate](Window& w) {
      SCOPED_TRACE(equate);
      QWidget* widget = Widget(w, equate);
      ASSERT_NE(widget, nullptr);
      Widget(w, "?Qty")->setFocus(Qt::TabFocusReason);
      const QImage without = widget->grab().toImage();
      widget->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(widget->hasFocus());
      const QImage with = widget->grab().toImage();
      EXPECT_NE(with, without) << "no sign of the focus";
      // The highlight colour frames the control.
      const QColor highlight = widget->palette().color(QPalette::Highlight);
      int framed = 0;
      for (int x = 0; x < with.width(); ++x) {
        for (int y = 0; y < with.height(); ++y) framed += QColor(with.pixel(x, y)) == highlight ? 1 : 0;
      }
      EXPECT_GT(framed, with.width()) << "the frame is faint";
      std::string name = std::string(equate).substr(1);
      std::replace(name.begin(), name.end(), ':', '_');
      EXPECT_TRUE(renderer_.WindowWidget(w)->grab().save(
          QString::fromStdString(std::string(PLR_UI_PNG_DIR) + "/focus_" + name + ".png")));
    });
  }
  driver_.Press("?Cancel").ExpectClose(response::kCancelled);
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Insert and Alt+I, alerted by the window, add from wherever the focus is (an entry, a check box, the
// list, a button); Alt+I never reaches "&Import", whose access key it also is.
TEST_F(FocusAndLists, AnAlertedKeyGoesToTheWindowBeforeAnAccessKey) {
  const char* focused[] = {"?Code", "?Active", "?Rows", "?Add"};
  for (const char* equate : focused) {
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Insert, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_I, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
      SCOPED_TRACE(std::string(equate) + (key == Qt::Key_I ? " Alt+I" : " Insert"));
      LookupFormWindow form(defs_.Get("LookupForm"));
      driver_.In("LookupForm")
          .Do(Activate())
          .Do(Click(equate))
          .Do(Key(key, modifiers))
          .Press("?Cancel")
          .ExpectClose(response::kCancelled);
      form.Run();
      EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
      // A click on ?Add adds too.
      const std::vector<std::string> adds(std::string(equate) == "?Add" ? 2 : 1, "add");
      EXPECT_EQ(form.log, adds);
    }
  }
}

// A radio button's access key chooses it, though "A&rea:" has the same letter; the next press goes on
// to the area.
TEST_F(FocusAndLists, ARadioButtonsAccessKeyChoosesIt) {
  LookupFormWindow form(defs_.Get("LookupForm"));
  driver_.In("LookupForm")
      .Do(Activate())
      .Do(Click("?Code"))
      .Do(Key(Qt::Key_R, Qt::AltModifier))
      .Do([](Window& w) {
        EXPECT_EQ(core::Clip(core::ValueToString(w.Value(w.Id("?FromTo")))), "R");
        EXPECT_EQ(w.Ctl(w.focus()).equate, "?FromTo:Remove");
      })
      .Press("?Cancel")
      .ExpectClose(response::kCancelled);
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Esc on a list window's list (where it starts), on its locate box and on a check box closes it.
TEST_F(FocusAndLists, EscClosesAListWindowFromItsListAndLocateBox) {
  AddPart("BOLT", "Hex Bolt", 10);
  AddPart("NUT", "Hex Nut", 25);
  for (const char* equate : {"?Browse:1", "?Locator", "?ShowInactive"}) {
    SCOPED_TRACE(equate);
    driver_.In("BrowseSample")
        .Do(Activate())
        .Do(Click(equate))
        .Do(Key(Qt::Key_Escape))
        .ExpectClose(response::kCompleted);
    BrowseSample();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// A list holding all its rows: each wheel notch scrolls whole rows (the desktop's lines a notch),
// never past its last row; the highlighted row comes into view when the model moves it.
TEST_F(FocusAndLists, AListHoldingAllItsRowsScrollsByWholeRows) {
  LookupFormWindow form(defs_.Get("LookupForm"));
  const int lines = QApplication::wheelScrollLines();
  driver_.In("LookupForm")
      .Do(Activate())
      .Do([&](Window& w) {
        auto* list = static_cast<QTableView*>(Widget(w, "?Rows"));
        const auto [first, last] = RowsInView(list);
        EXPECT_EQ(first, 0);
        const int shown = last - first + 1;
        ASSERT_LT(shown, 40);
        Wheel(list, -1);
        EXPECT_EQ(RowsInView(list), std::pair(lines, lines + shown - 1));
        Wheel(list, -20);
        EXPECT_EQ(RowsInView(list), std::pair(40 - shown, 39));
        Wheel(list, 2);
        EXPECT_EQ(RowsInView(list).first, 40 - shown - 2 * lines);
      })
      .Do(Click("?Rows"))
      .Do(Key(Qt::Key_End))
      .Do([&](Window& w) {
        auto* list = static_cast<QTableView*>(Widget(w, "?Rows"));
        EXPECT_EQ(w.Ctl("?Rows").selected, 40);
        EXPECT_EQ(RowsInView(list).second, 39);
      })
      .Do(Key(Qt::Key_Home))
      .Do([&](Window& w) { EXPECT_EQ(RowsInView(static_cast<QTableView*>(Widget(w, "?Rows"))).first, 0); })
      .Press("?Cancel")
      .ExpectClose(response::kCancelled);
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// A browse holding a page of a longer list: the wheel asks the browse to scroll (it reads on), the
// page always shows whole, and the highlighted row is in view; so too after the user enlarges the
// window (the page grows) and locates a row.
TEST_F(FocusAndLists, ABrowsePageShowsWholeAndKeepsTheHighlightedRowInView) {
  for (int i = 1; i <= 60; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "P%02d", i);
    AddPart(code, std::string("Part ") + code, i);
  }
  auto check = [this](Window& w, const char* when) {
    SCOPED_TRACE(when);
    auto* list = static_cast<QTableView*>(Widget(w, "?Browse:1"));
    const Control& c = w.Ctl("?Browse:1");
    const auto [first, last] = RowsInView(list);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, c.list->RowCount() - 1) << "rows of the page out of view";
    ASSERT_GT(c.selected, 0);
    EXPECT_LE(c.selected - 1, last);
  };
  auto selectedCode = [](Window& w) {
    const Control& c = w.Ctl("?Browse:1");
    return c.list->Row(c.selected - 1).cells[0].text;
  };
  QWidget* top = nullptr;
  driver_.In("BrowseSample")
      .Do(Activate())
      .Do([&](Window& w) {
        top = renderer_.WindowWidget(w);
        check(w, "opened");
        EXPECT_EQ(selectedCode(w), "P01");
      })
      .Do(Click("?Browse:1"))
      .Do([&](Window& w) { Wheel(static_cast<QTableView*>(Widget(w, "?Browse:1")), -10); })
      .Do([&](Window& w) {
        check(w, "after ten notches");
        EXPECT_NE(core::Clip(w.Ctl("?Browse:1").list->Row(0).cells[0].text), "P01")
            << "the page did not move";
        EXPECT_EQ(selectedCode(w), "P" + std::to_string(1 + 10 * QApplication::wheelScrollLines()));
      })
      .Do([&](Window& w) {
        top->resize(top->size() + QSize(0, 200));
        ASSERT_TRUE(QTest::qWaitFor([&w] { return w.HasEvents(); }, 5000));
      })
      .Do([&](Window& w) {
        check(w, "enlarged");
        QTest::keyClicks(Widget(w, "?Browse:1"), "p58");
      })
      .Do([&](Window& w) {
        EXPECT_EQ(selectedCode(w), "P58");
        check(w, "located after enlarging");
      })
      .Do(Key(Qt::Key_Escape))
      .ExpectClose(response::kCompleted);
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::ui::sample
