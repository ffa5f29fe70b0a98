// Keyboard entry through the real Qt widgets: what is typed with real key events is accepted by
// Tab, Shift+Tab and Enter (with the field's own checks, as a click into another field does) before
// the focus moves; Esc leaves it unaccepted. Locators take every printable character, and Ctrl+A
// selects what they were typed. Keys typed at speed each find the window as the keys before them
// left it; Tab stops once at a radio group, the arrows choose in it. Esc answers a message's "No",
// an access key its button at once, and the keys typed right after the answer reach the window, as
// those typed as a window closes reach the window below.
// A click beside an entry's completion popup reaches the control under the mouse, and the window's
// keys pressed while it shows reach the window; keys typed into a Locate box the focus skips stay
// there while it shows. An Alt+key that names no control types nothing; a locator past the last row
// selects the last row. The keyboard given back to a window between two keys, late, leaves what is
// being typed into an editable combo as the keys before left it.
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/ui/qt/qt_prompter.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/tests/sample_fixture.h"
#include "platform/ui/window_manager.h"
#include "testing/qt_windows.h"

namespace plr::ui::sample {
namespace {

constexpr const char* kKeyForm = R"(
window KeyForm "Key Entry" at(0,0,260,130)
  prompt "&Code:" at(8,8,40,10)
  entry ?Code use(LOC:Code) at(50,8,80,10) picture(@s20) upr
  prompt "C&ount:" at(8,22,40,10)
  spin ?Count use(LOC:Count) at(50,22,40,10) range(0,99)
  prompt "&Kind:" at(8,36,40,10)
  combo ?Kind use(LOC:Kind) at(50,36,80,10) from(Bolt|Nut)
  prompt "&Date:" at(8,50,40,10)
  entry ?When use(LOC:When) at(50,50,60,10) picture(@d1b)
  prompt "&Taken:" at(8,64,40,10)
  spin ?Taken use(LOC:Taken) at(50,64,60,11) picture(@d1) range(0,99999)
  button ?Save "&Save" at(50,100,45,14)
  button ?Cancel "Cancel" at(100,100,45,14)
end
)";

// A form that checks its code as a lookup would: a code that is not on file is refused with a
// message and the focus goes back to it. It keeps a log of the events it handled.
class KeyFormWindow : public WindowManager {
 public:
  explicit KeyFormWindow(const WindowDef& def) : WindowManager("KeyForm"), def_(def) {}
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    if (OpenWindow(def_) != Level::kBenign) return Level::kFatal;
    AddCloseButton(Id("?Cancel"), response::kCancelled);
    return Level::kBenign;
  }
  Level TakeEvent() override {
    const Event& e = event();
    if (e.IsField() && (e.kind == EventKind::kAccepted || e.kind == EventKind::kSelected ||
                        e.kind == EventKind::kRejected)) {
      log.push_back(std::string(EventName(e.kind)) + " " + window().Ctl(e.control).equate);
    }
    return WindowManager::TakeEvent();
  }
  Level TakeAccepted() override {
    const int code = Id("?Code");
    if (event().control == code && core::Clip(core::ValueToString(window().Value(code))) == "NONE") {
      Message("There is no code NONE.", "Code Lookup");
      window().Select(code);
      return Level::kNotify;
    }
    if (event().control == Id("?Save")) {
      saved = core::ValueToString(window().Value(code));
      PostClose();
    }
    return WindowManager::TakeAccepted();
  }
  std::vector<std::string> log;
  std::string saved;

 private:
  const WindowDef& def_;
};

// Shows the windows on the (offscreen) screen, so the Qt focus moves as it does for a user.
class KeyEntry : public SampleTest {
 protected:
  void SetUp() override {
    ASSERT_NE(QApplication::instance(), nullptr);
    SampleTest::SetUp();
    AddPart("BOLT", "Hex Bolt", 10);
    AddPart("NUT", "Hex Nut", 25);
    AddPart("WASHER", "Flat Washer", 7);
    driver_.SetObserver(&renderer_);
  }
  QWidget* Widget(Window& w, const std::string& equate) { return renderer_.ControlWidget(w, w.Id(equate)); }
  // The browse's list, given the focus as a click gives it.
  QWidget* ListWithFocus(Window& w) {
    QWidget* list = Widget(w, "?Browse:1");
    list->setFocus(Qt::MouseFocusReason);
    return list;
  }
  // Activates the window the driver waits on (a new window is not active until the system says).
  std::function<void(Window&)> Activate() { return testlib::ActivateWindow(renderer_); }
  // A click of the mouse into a control.
  std::function<void(Window&)> ClickInto(std::string equate) {
    return [this, equate](Window& w) {
      QWidget* widget = Widget(w, equate);
      ASSERT_NE(widget, nullptr) << equate;
      QWidget* target = widget;
      if (auto* spin = qobject_cast<QSpinBox*>(widget)) target = spin->findChild<QLineEdit*>();
      if (auto* combo = qobject_cast<QComboBox*>(widget)) target = combo->lineEdit();
      QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
    };
  }
  // Types over what the focused control shows, then presses a key, as on a keyboard: the keys go
  // to the widget that has the keyboard focus.
  static void TypeAndPress(const std::string& text, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);  // select all
    QTest::keyClicks(focused, QString::fromStdString(text));
    QTest::keyClick(focused, key, modifiers);
  }
  // The model's focus, and the Qt keyboard focus on the same control.
  void ExpectFocus(Window& w, const std::string& equate) {
    EXPECT_EQ(w.Ctl(w.focus()).equate, equate);
    QWidget* widget = Widget(w, equate);
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused == widget || (focused && widget && widget->isAncestorOf(focused)))
        << "the keyboard focus is on " << (focused ? focused->metaObject()->className() : "nothing");
  }

  qt::QtRenderer renderer_;
  ResourceFile defs_ = ResourceFile::Parse(kKeyForm, "keyform.win");
};

struct KeyCase {
  const char* equate;
  const char* typed;
  const char* value;  // the value as the form holds it once accepted
  const char* next;   // the control Tab and Enter go to
  const char* previous;
};

// Dates are day numbers: 2 January and 4 March 2026.
const KeyCase kFormCases[] = {
    {"?Code", "26-109", "26-109", "?Count", "?Cancel"}, {"?Count", "42", "42", "?Kind", "?Code"},
    {"?Kind", "Washer", "Washer", "?When", "?Count"},   {"?When", "1/2/26", "82185", "?Taken", "?Kind"},
    {"?Taken", "3/4/26", "82246", "?Save", "?When"},
};

// The keys that leave a field, and Esc.
struct Press {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};
const Press kPresses[] = {{"Tab", Qt::Key_Tab, {}},
                          {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
                          {"Enter", Qt::Key_Return, {}},
                          {"Esc", Qt::Key_Escape, {}}};

TEST_F(KeyEntry, TabShiftTabAndEnterAcceptWhatWasTypedThenMoveAndEscLeavesIt) {
  for (const KeyCase& c : kFormCases) {
    for (const Press& p : kPresses) {
      SCOPED_TRACE(std::string(c.equate) + " " + p.name);
      const bool esc = p.key == Qt::Key_Escape;
      KeyFormWindow form(defs_.Get("KeyForm"));
      driver_.In("KeyForm")
          .Do(Activate(), "activate")
          .Do(ClickInto(c.equate), "click into the field")
          .Do([&](Window& w) { ExpectFocus(w, c.equate); }, "the field has the focus")
          .Do([&](Window&) { TypeAndPress(c.typed, p.key, p.modifiers); }, "type and press the key");
      if (esc) {
        driver_.ExpectClose(response::kCancelled);
      } else {
        driver_
            .Do(
                [&](Window& w) {
                  const int id = w.Id(c.equate);
                  EXPECT_EQ(core::ValueToString(w.Value(id)), c.value);
                  const char* to = p.key == Qt::Key_Backtab ? c.previous : c.next;
                  // Accepted first, then the move.
                  ASSERT_GE(form.log.size(), 2u);
                  EXPECT_EQ(form.log[form.log.size() - 2], std::string("Accepted ") + c.equate);
                  EXPECT_EQ(form.log.back(), std::string("Selected ") + to);
                  ExpectFocus(w, to);
                },
                "the value is accepted and the focus moved")
            .Press("?Cancel")
            .ExpectClose(response::kCancelled);
      }
      form.Run();
      EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
      if (esc) {
        // Nothing typed was accepted.
        for (const std::string& logged : form.log) EXPECT_NE(logged.rfind("Accepted", 0), 0u) << logged;
      }
    }
  }
}

// The field's own checks run before the move: a code the form refuses, and a date its picture
// refuses, keep the focus (and what was typed, for the user to correct).
TEST_F(KeyEntry, ARefusedValueKeepsTheFocusAndWhatWasTyped) {
  KeyFormWindow form(defs_.Get("KeyForm"));
  std::string noDate;
  driver_.In("KeyForm")
      .Do(Activate(), "activate")
      .Do([&](Window& w) { noDate = core::ValueToString(w.Value(w.Id("?When"))); }, "the date before")
      .Do(ClickInto("?Code"), "click into the code")
      .Do([](Window&) { TypeAndPress("none", Qt::Key_Tab); }, "type a code that is not on file, Tab")
      .Answer(1)
      .Do(
          [&](Window& w) {
            EXPECT_EQ(form.log.back(), "Selected ?Code");
            ExpectFocus(w, "?Code");
          },
          "the code keeps the focus")
      .Do([](Window&) { TypeAndPress("BOLT", Qt::Key_Return); }, "type a good code, Enter")
      .Do([&](Window& w) { ExpectFocus(w, "?Count"); }, "the focus moved on")
      .Do(ClickInto("?When"), "click into the date")
      .Do([](Window&) { TypeAndPress("13/45/26", Qt::Key_Tab); }, "type a date that is none, Tab")
      .Answer(1)
      .Do(
          [&](Window& w) {
            EXPECT_EQ(form.log.back(), "Selected ?When");
            ExpectFocus(w, "?When");
            EXPECT_EQ(static_cast<QLineEdit*>(Widget(w, "?When"))->text(), "13/45/26");
            EXPECT_EQ(core::ValueToString(w.Value(w.Id("?When"))), noDate);
          },
          "the date keeps the focus and the typed text")
      .Press("?Cancel")
      .ExpectClose(response::kCancelled);
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 2u);
  EXPECT_EQ(driver_.messages()[0].request.text, "There is no code NONE.");
  // The refusal quotes what was typed and names the field.
  std::string today = core::Clip(core::Format(static_cast<long long>(core::Today().value), "@d1"));
  today.erase(0, today.find_first_not_of(' '));
  EXPECT_EQ(driver_.messages()[1].request.text,
            "\"13/45/26\" is not a valid date for Date.|Type a date such as " + today + ".");
}

// A click into another field accepts what was typed, as Tab does; the model's focus follows the
// click, and Enter on a button presses it with the value typed before.
TEST_F(KeyEntry, AClickIntoAnotherFieldAcceptsWhatWasTyped) {
  KeyFormWindow form(defs_.Get("KeyForm"));
  driver_.In("KeyForm")
      .Do(Activate(), "activate")
      .Do(ClickInto("?Code"), "click into the code")
      .Do([](Window&) { QTest::keyClicks(QApplication::focusWidget(), "w-250/a"); }, "type a code")
      .Do(ClickInto("?Kind"), "click into the kind")
      .Do(
          [&](Window& w) {
            EXPECT_EQ(core::ValueToString(w.Value(w.Id("?Code"))), "W-250/A");
            ExpectFocus(w, "?Kind");
            ASSERT_GE(form.log.size(), 2u);
            EXPECT_EQ(form.log[form.log.size() - 2], "Accepted ?Code");
            EXPECT_EQ(form.log.back(), "Selected ?Kind");
          },
          "the code is accepted and the kind has the focus")
      .Do(ClickInto("?Code"), "back into the code")
      .Do([](Window&) { TypeAndPress("X-1", Qt::Key_Tab); }, "type another code, Tab")
      .Do([&](Window& w) { ExpectFocus(w, "?Count"); }, "on the count")
      .Do(
          [&](Window& w) {
            Widget(w, "?Save")->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
          },
          "Enter on Save");
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(form.saved, "X-1");
}

// The list's locator entry: what is typed there is accepted by Tab, Shift+Tab and Enter and moves
// the list to it (the list then has the focus); Esc closes the window.
TEST_F(KeyEntry, TheLocateBoxLocatesWithTabShiftTabAndEnter) {
  for (const Press& p : kPresses) {
    SCOPED_TRACE(p.name);
    driver_.In("BrowseSample")
        .Do(Activate(), "activate")
        .Do(ClickInto("?Locator"), "click into the locate box")
        .Do([&](Window&) { TypeAndPress("nu", p.key, p.modifiers); }, "type and press the key");
    if (p.key == Qt::Key_Escape) {
      driver_.ExpectClose(response::kCompleted);
    } else {
      driver_
          .Do(
              [&](Window& w) {
                const Control& list = w.Ctl("?Browse:1");
                ASSERT_GT(list.selected, 0);
                EXPECT_EQ(list.list->Row(list.selected - 1).cells[0].text, "NUT");
                EXPECT_EQ(w.Ctl("?Locator").screen, "NU");
                ExpectFocus(w, "?Browse:1");
              },
              "the list is on NUT and has the focus")
          .Press("?Close")
          .ExpectClose(response::kCompleted);
    }
    BrowseSample();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// Typing on a list feeds its locator every printable character: "-" and "/" of ids included.
TEST_F(KeyEntry, ALocatorTakesEveryPrintableCharacter) {
  AddPart("26-109", "Job part", 1);
  AddPart("26-110", "Job part", 1);
  AddPart("26/109", "Job part", 1);
  AddPart("26#1", "Job part", 1);
  struct Case {
    const char* typed;
    const char* row;
  };
  for (const Case& c : {Case{"26-11", "26-110"}, Case{"26/", "26/109"}, Case{"26#", "26#1"},
                        Case{"26-109", "26-109"}, Case{"bo", "BOLT"}}) {
    SCOPED_TRACE(c.typed);
    driver_.In("BrowseSample")
        .Do(Activate(), "activate")
        .Do([&](Window& w) { QTest::keyClicks(ListWithFocus(w), c.typed); }, "type on the list")
        .Do(
            [&](Window& w) {
              const Control& list = w.Ctl("?Browse:1");
              ASSERT_GT(list.selected, 0);
              EXPECT_EQ(list.list->Row(list.selected - 1).cells[0].text, c.row);
              EXPECT_EQ(w.Ctl("?Locator").screen, core::Upper(c.typed));
            },
            "the list is on the row")
        .Press("?Close")
        .ExpectClose(response::kCompleted);
    BrowseSample();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// Ctrl+A on the list selects what its locator was typed, as in the Locate box: the next characters
// start anew (without it they add on), and Backspace clears it.
TEST_F(KeyEntry, CtrlASelectsWhatTheLocatorWasTyped) {
  driver_.In("BrowseSample")
      .Do(Activate(), "activate")
      .Do([&](Window& w) { QTest::keyClicks(ListWithFocus(w), "nu"); }, "type on the list")
      .Do([&](Window& w) { QTest::keyClick(Widget(w, "?Browse:1"), Qt::Key_A, Qt::ControlModifier); },
          "Ctrl+A")
      .Do(
          [&](Window& w) {
            EXPECT_EQ(static_cast<QLineEdit*>(Widget(w, "?Locator"))->selectedText(), "NU");
            QTest::keyClicks(Widget(w, "?Browse:1"), "bo");
          },
          "the locate box shows it selected; other letters")
      .Do(
          [&](Window& w) {
            const Control& list = w.Ctl("?Browse:1");
            ASSERT_GT(list.selected, 0);
            EXPECT_EQ(list.list->Row(list.selected - 1).cells[0].text, "BOLT");
            EXPECT_EQ(w.Ctl("?Locator").screen, "BO");
            QTest::keyClick(Widget(w, "?Browse:1"), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(Widget(w, "?Browse:1"), Qt::Key_Backspace);
          },
          "on BOLT; Ctrl+A, Backspace")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl("?Locator").screen, ""); }, "the locate box is empty")
      .Press("?Close")
      .ExpectClose(response::kCompleted);
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// An Alt+key that names no control types nothing into the entry, spin box or combo that has the focus
// (an edit control would type its letter); one that names a control still goes there.
TEST_F(KeyEntry, AnAltKeyThatNamesNoControlTypesNothing) {
  for (const char* equate : {"?Code", "?Count", "?Kind"}) {
    SCOPED_TRACE(equate);
    KeyFormWindow form(defs_.Get("KeyForm"));
    driver_.In("KeyForm")
        .Do(Activate(), "activate")
        .Do(ClickInto(equate), "click into the field")
        .Do(
            [&](Window& w) {
              QWidget* focused = QApplication::focusWidget();
              ASSERT_NE(focused, nullptr);
              QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
              QTest::keyClicks(focused, "12");
              QTest::keyClick(renderer_.WindowWidget(w)->windowHandle(), Qt::Key_X, Qt::AltModifier);
            },
            "12, Alt+X")
        .Do(
            [&](Window& w) {
              QWidget* widget = Widget(w, equate);
              auto* line = qobject_cast<QLineEdit*>(widget);
              if (line == nullptr) line = widget->findChild<QLineEdit*>();
              ASSERT_NE(line, nullptr);
              EXPECT_EQ(line->text().trimmed().toStdString(), "12");
              ExpectFocus(w, equate);
              QTest::keyClick(renderer_.WindowWidget(w)->windowHandle(), Qt::Key_D, Qt::AltModifier);
            },
            "nothing typed; Alt+D")
        .Do([&](Window& w) { ExpectFocus(w, "?When"); }, "on the date")
        .Press("?Cancel")
        .ExpectClose(response::kCancelled);
    form.Run();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// Alt and a tab's access letter shows that tab's page, as a click on its header does: the model
// changes its tab, and the page it shows is the new tab's.
TEST_F(KeyEntry, ATabsAccessKeyShowsItsPage) {
  driver_.In("BrowseSample").SelectRow("?Browse:1", 1).Press("?Change");
  driver_.In("UpdateSample")
      .Do(Activate(), "activate")
      .Do(
          [this](Window& w) {
            QTest::keyClick(renderer_.WindowWidget(w)->windowHandle(), Qt::Key_O, Qt::AltModifier);
          },
          "Alt+O")
      .Do(
          [this](Window& w) {
            EXPECT_EQ(w.Ctl(w.Id("?Sheet")).selected, 2);
            EXPECT_TRUE(renderer_.ControlWidget(w, w.Id("?SAM:Notes"))->isVisible());
            EXPECT_FALSE(renderer_.ControlWidget(w, w.Id("?SAM:Name"))->isVisible());
            QTest::keyClick(renderer_.WindowWidget(w)->windowHandle(), Qt::Key_G, Qt::AltModifier);
          },
          "the notes shown; Alt+G")
      .Do(
          [this](Window& w) {
            EXPECT_EQ(w.Ctl(w.Id("?Sheet")).selected, 1);
            EXPECT_TRUE(renderer_.ControlWidget(w, w.Id("?SAM:Name"))->isVisible());
            EXPECT_FALSE(renderer_.ControlWidget(w, w.Id("?SAM:Notes"))->isVisible());
          },
          "the general page shown")
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("BrowseSample").Press("?Close").ExpectClose(1);
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// A locator text past the last row puts the list on its last row, on a list of one page and on the
// last page of a longer one.
TEST_F(KeyEntry, ALocatorPastTheLastRowSelectsTheLastRow) {
  for (const int more : {0, 60}) {
    SCOPED_TRACE(more);
    for (int i = 0; i < more; ++i) {
      char code[8];
      std::snprintf(code, sizeof code, "P%02d", i);
      AddPart(code, "Plate", 1);
    }
    driver_.In("BrowseSample")
        .Do(Activate(), "activate")
        .Do(ClickInto("?Locator"), "click into the locate box")
        .Do([&](Window&) { TypeAndPress("zz", Qt::Key_Tab); }, "zz, Tab")
        .Do(
            [&](Window& w) {
              const Control& list = w.Ctl("?Browse:1");
              ASSERT_GT(list.list->RowCount(), 1);
              EXPECT_EQ(list.selected, list.list->RowCount());
              EXPECT_EQ(list.list->Row(list.selected - 1).cells[0].text, "WASHER");
              ExpectFocus(w, "?Browse:1");
            },
            "on the last row, WASHER")
        .Press("?Close")
        .ExpectClose(response::kCompleted);
    BrowseSample();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// Keys typed into a browse's Locate box, an entry the window's focus skips (the list keeps it), all
// land there in order, whether the box offers texts remembered from earlier locates in a completion
// list or not, typed at speed or key by key; Enter locates the whole text and gives the list the
// focus. (The keys after the first went to the list, whose locator started anew from the second.)
TEST_F(KeyEntry, EveryKeyTypedIntoALocateBoxLandsThereInOrder) {
  struct Case {
    const char* how;
    bool remembered;
    bool atSpeed;
  };
  const Case cases[] = {
      {"remembered texts, at speed", true, true},
      {"remembered texts, key by key", true, false},
      {"nothing remembered, at speed", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    driver_.In("BrowseSample")
        .Do(Activate(), "activate")
        .Do(
            [&](Window& w) {
              // As the browses have it: the window's focus on the list.
              w.Ctl("?Locator").skip = true;
              w.Select(w.Id("?Browse:1"));
              if (!c.remembered) return;
              w.completions = [locator = w.Id("?Locator")](int control, std::string_view prefix) {
                std::vector<std::string> out;
                for (const char* v : {"NU", "WASH", "WASHER"}) {
                  if (control == locator && std::string(v).rfind(core::Upper(std::string(prefix)), 0) == 0)
                    out.emplace_back(v);
                }
                return out;
              };
            },
            "a Locate box the focus skips, with or without texts remembered")
        .Do(ClickInto("?Locator"), "click into the Locate box");
    if (c.atSpeed) {
      driver_.Do([&](Window& w) { testlib::TypeAtSpeed(renderer_.WindowWidget(w), "wash"); },
                 "wash at speed");
    } else {
      for (const char key : std::string("wash")) {
        driver_.Do([&, key](Window& w) { QTest::keyClick(renderer_.WindowWidget(w)->windowHandle(), key); },
                   std::string(1, key));
      }
    }
    driver_
        .Do(
            [&](Window& w) {
              EXPECT_EQ(static_cast<QLineEdit*>(Widget(w, "?Locator"))->text(), "wash");
              QTest::keyClick(renderer_.WindowWidget(w)->windowHandle(), Qt::Key_Return);
            },
            "Enter")
        .Do(
            [&](Window& w) {
              const Control& list = w.Ctl("?Browse:1");
              ASSERT_GT(list.selected, 0);
              EXPECT_EQ(list.list->Row(list.selected - 1).cells[0].text, "WASHER");
              EXPECT_EQ(w.Ctl("?Locator").screen, "WASH");
              EXPECT_FALSE(static_cast<QLineEdit*>(Widget(w, "?Locator"))->completer()->popup()->isVisible());
              ExpectFocus(w, "?Browse:1");
            },
            "the list on WASHER, with the focus")
        .Press("?Close")
        .ExpectClose(response::kCompleted);
    BrowseSample();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

constexpr const char* kSpeedForm = R"(
window SpeedForm "Speed" at(0,0,260,130)
  prompt "&Name:" at(8,8,40,10)
  entry ?Name use(LOC:Name) at(50,8,100,10) picture(@s20)
  option ?Kind "Kind" use(LOC:Kind) at(8,20,240,22)
    radio ?Kind:Add "&Add" value("A") at(16,30,50,10)
    radio ?Kind:Remove "&Remove" value("R") at(70,30,60,10)
    radio ?Kind:Move "&Move" value("M") at(134,30,50,10)
  end
  prompt "&Item:" at(8,48,40,10)
  entry ?Item use(LOC:Item) at(50,48,80,10) picture(@s20) upr
  prompt "&Place:" at(8,62,40,10)
  entry ?Place use(LOC:Place) at(50,62,60,10) picture(@s10) upr
  button ?Save "&Save" at(50,100,45,14) key(F10Key)
  button ?Cancel "Cancel" at(100,100,45,14)
end
)";

// The completions an item entry offers for what is typed: the items that start with it, BOLT and
// BOLTS.
std::function<std::vector<std::string>(int, std::string_view)> ItemCompletions(int item) {
  return [item](int control, std::string_view prefix) {
    std::vector<std::string> out;
    for (const char* v : {"BOLT", "BOLTS"}) {
      if (control == item && core::Upper(std::string(v)).rfind(core::Upper(std::string(prefix)), 0) == 0) {
        out.emplace_back(v);
      }
    }
    return out;
  };
}

// A form that fills in an item's place when the item is accepted (as the stock forms fill in the
// item's default location), starting as an addition; the item entry offers completions (a popup
// under it while the user types).
class SpeedFormWindow : public WindowManager {
 public:
  explicit SpeedFormWindow(const WindowDef& def) : WindowManager("SpeedForm"), def_(def) {}
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    if (OpenWindow(def_) != Level::kBenign) return Level::kFatal;
    window().SetValue(Id("?Kind"), std::string("A"));
    window().completions = ItemCompletions(Id("?Item"));
    window().Alert(Id("?Item"), key::kF2);
    AddCloseButton(Id("?Cancel"), response::kCancelled);
    return Level::kBenign;
  }
  Level TakeEvent() override {
    const Event& e = event();
    if (e.kind == EventKind::kAlertKey && e.control == Id("?Item") && e.key == key::kF2) {
      lookups.push_back(window().Screen(e.control));
      return Level::kNotify;
    }
    return WindowManager::TakeEvent();
  }
  Level TakeAccepted() override {
    if (event().control == Id("?Item")) window().SetValue(Id("?Place"), std::string("MAIN"));
    if (event().control == Id("?Save")) {
      saved = window().Screen(Id("?Item"));
      SetResponse(response::kCompleted);
      PostClose();
    }
    return WindowManager::TakeAccepted();
  }
  std::vector<std::string> lookups;  // the item as each F2 found it
  std::string saved;

 private:
  const WindowDef& def_;
};

// Typed at speed from the name: Tab stops once at the kind (its chosen radio button), the arrows
// move in the group choosing each (round from the last to the first), Shift+Tab comes back to the
// chosen one, and the place the item fills in is selected when the next keys come.
TEST_F(KeyEntry, KeysTypedAtSpeedGoWhereTheKeysBeforeThemLeftTheFocus) {
  struct Case {
    const char* keys;
    const char* kind;
    const char* item;
    const char* place;
    const char* focus;
  };
  const Case cases[] = {
      {"Bolts\t\tbolt\tnorth\t", "A", "BOLT", "NORTH", "?Save"},
      {"Bolts\t_\tbolt\t", "R", "BOLT", "MAIN", "?Place"},
      {"Bolts\t>>\tbolt\b", "M", "BOLT", "MAIN", "?Kind:Move"},
      {"Bolts\t<\tnut", "M", "nut", "", "?Item"},
      {"Bolts\t>>>^\t", "M", "", "", "?Item"},
  };
  const ResourceFile defs = ResourceFile::Parse(kSpeedForm, "speed.win");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SpeedFormWindow form(defs.Get("SpeedForm"));
    driver_.In("SpeedForm")
        .Do(Activate(), "activate")
        .Do(ClickInto("?Name"), "click into the name")
        .Do([&](Window& w) { testlib::TypeAtSpeed(renderer_.WindowWidget(w), c.keys); }, "the keys at speed")
        .Do(
            [&](Window& w) {
              EXPECT_EQ(core::ValueToString(w.Value(w.Id("?Name"))), "Bolts");
              EXPECT_EQ(core::ValueToString(w.Value(w.Id("?Kind"))), c.kind);
              EXPECT_EQ(w.Screen(w.Id("?Item")), c.item);
              EXPECT_EQ(w.Screen(w.Id("?Place")), c.place);
              ExpectFocus(w, c.focus);
            },
            "each key where the focus was")
        .Press("?Cancel")
        .ExpectClose(response::kCancelled);
    form.Run();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// Keys typed ahead of the window fill the item, whose completions then show, and their Tab leaves
// it; the keys that come once the window has moved on go to the place, where the focus is: the
// completion popup of the item left does not stay open to take them.
TEST_F(KeyEntry, KeysAfterATabFromAnEntryWithCompletionsGoToTheNextField) {
  const ResourceFile defs = ResourceFile::Parse(kSpeedForm, "speed.win");
  SpeedFormWindow form(defs.Get("SpeedForm"));
  driver_.In("SpeedForm")
      .Do(Activate(), "activate")
      .Do(ClickInto("?Name"), "click into the name")
      .Do([&](Window& w) { testlib::TypeAtSpeed(renderer_.WindowWidget(w), "Bolts\t\tbo\t"); },
          "name, Tab, Tab, item, Tab at speed")
      .Do([&](Window& w) { testlib::TypeAtSpeed(renderer_.WindowWidget(w), "north\t"); },
          "place, Tab at speed")
      .Do(
          [&](Window& w) {
            EXPECT_EQ(w.Screen(w.Id("?Item")), "BO");
            EXPECT_EQ(w.Screen(w.Id("?Place")), "NORTH");
            EXPECT_FALSE(qobject_cast<QLineEdit*>(Widget(w, "?Item"))->completer()->popup()->isVisible());
            EXPECT_EQ(w.Ctl(w.focus()).equate, "?Save");
          },
          "each where the focus was")
      .Press("?Cancel")
      .ExpectClose(response::kCancelled);
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// A key the window system gives while a key typed ahead is being handed on (here as the item reads
// the completions it offers for the "b" handed on) was typed after the keys typed ahead, and comes
// after them: "bo" typed ahead, then "l", make "bol".
TEST_F(KeyEntry, AKeyGivenWhileKeysTypedAheadAreHandedOnComesAfterThem) {
  const ResourceFile defs = ResourceFile::Parse(kSpeedForm, "speed.win");
  SpeedFormWindow form(defs.Get("SpeedForm"));
  bool given = false;
  driver_.In("SpeedForm")
      .Do(Activate(), "activate")
      .Do(ClickInto("?Name"), "click into the name")
      .Do(
          [&](Window& w) {
            QWindow* window = renderer_.WindowWidget(w)->windowHandle();
            const int item = w.Id("?Item");
            w.completions = [&given, window, item, offer = w.completions](int control,
                                                                          std::string_view prefix) {
              if (control == item && !given) {
                given = true;
                QTest::keyClick(window, 'l');
              }
              return offer(control, prefix);
            };
            testlib::TypeAtSpeed(renderer_.WindowWidget(w), "Bolts\t\tbo");
          },
          "name, Tab, Tab, bo at speed; l comes as the item reads its completions")
      .Do(
          [&](Window& w) {
            EXPECT_TRUE(given);
            EXPECT_EQ(w.Screen(w.Id("?Item")), "bol");
          },
          "the item as typed")
      .Press("?Cancel")
      .ExpectClose(response::kCancelled);
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// A click beside an entry's completion popup closes the popup and still reaches the control under
// the mouse: a click into another entry takes the focus there (the keys after it go there, not onto
// the item), a click on a button presses it.
TEST_F(KeyEntry, AClickBesideACompletionPopupReachesTheControlUnderTheMouse) {
  const ResourceFile defs = ResourceFile::Parse(kSpeedForm, "speed.win");
  for (const char* target : {"?Name", "?Cancel"}) {
    SCOPED_TRACE(target);
    SpeedFormWindow form(defs.Get("SpeedForm"));
    const bool button = std::string(target) == "?Cancel";
    driver_.In("SpeedForm")
        .Do(Activate(), "activate")
        .Do(ClickInto("?Item"), "click into the item")
        .Do(testlib::TypeShowingCompletions(renderer_, "?Item", "bo"), "bo typed: the completions show")
        .Do(
            [&](Window& w) {
              QWidget* widget = Widget(w, target);
              QWidget* top = renderer_.WindowWidget(w);
              // As the window system gives it: to the window, which hands it to the open popup.
              QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                                widget->mapTo(top, QPoint(4, widget->height() / 2)));
            },
            "click beside the popup");
    if (button) {
      driver_.ExpectClose(response::kCancelled);
    } else {
      driver_
          .Do(
              [&](Window& w) {
                EXPECT_FALSE(qobject_cast<QLineEdit*>(Widget(w, "?Item"))->completer()->popup()->isVisible());
                ExpectFocus(w, "?Name");
                QTest::keyClicks(QApplication::focusWidget(), "Nuts");
              },
              "on the name; Nuts typed")
          .Do(
              [](Window& w) {
                EXPECT_EQ(w.Screen(w.Id("?Item")), "BO");
                EXPECT_EQ(w.Screen(w.Id("?Name")), "Nuts");
              },
              "each where it was typed")
          .Press("?Cancel")
          .ExpectClose(response::kCancelled);
    }
    form.Run();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// The keys typed right after a message box is answered (by its access key or by Enter) were typed
// for the window that comes next: they reach it in order, as keys typed ahead of any window do.
// Here the code "NONE" is refused with a message; "bolt", Tab, "42" typed right after the answer
// put BOLT into the code and 42 into the count.
TEST_F(KeyEntry, KeysTypedRightAfterAMessageIsAnsweredReachTheWindowInOrder) {
  struct Case {
    const char* how;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  for (const Case& c : {Case{"Alt+O", Qt::Key_O, Qt::AltModifier}, Case{"Enter", Qt::Key_Return, {}}}) {
    SCOPED_TRACE(c.how);
    qt::QtPrompter boxes;
    const ScopedServices realBoxes({nullptr, &boxes, nullptr});
    KeyFormWindow form(defs_.Get("KeyForm"));
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (box == nullptr || !box->isVisible() || box->windowTitle() != "Code Lookup") return;
      answer.stop();
      QTest::keyClick(box->windowHandle(), c.key, c.modifiers);
      testlib::TypeAtSpeed(box, "bolt\t42");
    });
    driver_.In("KeyForm")
        .Do(Activate(), "activate")
        .Do(ClickInto("?Code"), "click into the code")
        .Do(
            [&](Window&) {
              answer.start(10);
              TypeAndPress("none", Qt::Key_Tab);
            },
            "NONE, Tab: refused with a message, answered, and more keys at once")
        .Do(Activate(), "the form active again")
        .Do(
            [&](Window& w) {
              EXPECT_EQ(core::ValueToString(w.Value(w.Id("?Code"))), "BOLT");
              EXPECT_EQ(w.Screen(w.Id("?Count")), "42");
              ExpectFocus(w, "?Count");
            },
            "the keys after the answer in the form")
        .Press("?Cancel")
        .ExpectClose(response::kCancelled);
    form.Run();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// A window closed by a key gives the keyboard back to the window it was opened over, so the keys
// typed right after (at speed, to whatever window the system has active) reach that one: here the
// letters after Esc on a part's form locate on the list below.
TEST_F(KeyEntry, KeysTypedAsAWindowClosesReachTheWindowBelow) {
  driver_.In("BrowseSample")
      .Do(Activate(), "activate")
      .Do([&](Window& w) { QTest::keyClick(ListWithFocus(w), Qt::Key_Insert); }, "Insert on the list");
  driver_.In("UpdateSample")
      .Do(Activate(), "activate")
      .Do([](Window&) { QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape); }, "Esc")
      .ExpectClose(response::kCancelled);
  driver_.In("BrowseSample")
      .Do(
          [&](Window& w) {
            // As the window system reports it.
            const bool some = QTest::qWaitFor([] { return QGuiApplication::focusWindow() != nullptr; }, 5000);
            EXPECT_TRUE(some) << "no window has the keyboard";
            QWindow* active = QGuiApplication::focusWindow();
            ASSERT_EQ(active, renderer_.WindowWidget(w)->windowHandle()) << "no window has the keyboard";
            for (const char key : std::string("wa")) QTest::keyClick(active, key);
          },
          "wa typed at speed to the window the system has active")
      .Do(
          [](Window& w) {
            const Control& list = w.Ctl("?Browse:1");
            ASSERT_GT(list.selected, 0);
            EXPECT_EQ(list.list->Row(list.selected - 1).cells[0].text, "WASHER");
          },
          "the list on WASHER")
      .Press("?Close")
      .ExpectClose(response::kCompleted);
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// F2 and F10 pressed while the item's completion popup shows, as the window system gives them (to the
// window, which hands them to the open popup): the popup closes and the window takes the key, F2
// the item's lookup on what was typed, F10 Save with it.
TEST_F(KeyEntry, TheWindowsKeysPressedWhileACompletionPopupShowsReachTheWindow) {
  const ResourceFile defs = ResourceFile::Parse(kSpeedForm, "speed.win");
  for (const Qt::Key pressed : {Qt::Key_F2, Qt::Key_F10}) {
    SCOPED_TRACE(pressed == Qt::Key_F2 ? "F2" : "F10");
    SpeedFormWindow form(defs.Get("SpeedForm"));
    driver_.In("SpeedForm")
        .Do(Activate(), "activate")
        .Do(ClickInto("?Item"), "click into the item")
        .Do(testlib::TypeShowingCompletions(renderer_, "?Item", "bo"), "bo typed: the completions show")
        .Do([&](Window& w) { QTest::keyClick(renderer_.WindowWidget(w)->windowHandle(), pressed); },
            "the key");
    if (pressed == Qt::Key_F10) {
      driver_.ExpectClose(response::kCompleted);
    } else {
      driver_
          .Do(
              [&](Window& w) {
                EXPECT_EQ(form.lookups, std::vector<std::string>{"bo"});
                EXPECT_FALSE(qobject_cast<QLineEdit*>(Widget(w, "?Item"))->completer()->popup()->isVisible());
                ExpectFocus(w, "?Item");
              },
              "the lookup on BO, the popup closed")
          .Press("?Cancel")
          .ExpectClose(response::kCancelled);
    }
    form.Run();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    if (pressed == Qt::Key_F10) EXPECT_EQ(form.saved, "bo");
  }
}

constexpr const char* kCategoryForm = R"(
window CategoryForm "Category" at(0,0,260,100)
  prompt "&Item:" at(8,8,40,10)
  entry ?Item use(LOC:Item) at(50,8,80,10) picture(@s20) upr
  prompt "Ca&tegory:" at(8,22,40,10)
  combo ?Category use(LOC:Category) at(50,22,120,10) picture(@s30) from(Consumables|Fasteners & Support|Fittings)
  prompt "&Place:" at(8,36,40,10)
  entry ?Place use(LOC:Place) at(50,36,60,10) picture(@s10) upr
  button ?Save "&Save" at(50,70,45,14) key(F10Key)
  button ?Cancel "Cancel" at(100,70,45,14)
end
)";

// A form with an item entry that offers completions (a popup under it while the user types) and an
// editable combo of categories after it, which completes what is typed inline from its list.
class CategoryFormWindow : public WindowManager {
 public:
  explicit CategoryFormWindow(const WindowDef& def) : WindowManager("CategoryForm"), def_(def) {}
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    if (OpenWindow(def_) != Level::kBenign) return Level::kFatal;
    window().completions = ItemCompletions(Id("?Item"));
    AddCloseButton(Id("?Cancel"), response::kCancelled);
    return Level::kBenign;
  }

 private:
  const WindowDef& def_;
};

// The keyboard taken from the category by the window system and given back between two keys, as
// under load: the item's completion popup shown and closed by the keys typed at speed before the
// system's activation of it arrives, so the popup becomes the active window after it closed, with
// the keyboard noted on its entry; then the form's own activation arrives and gives the keyboard to
// the item, and the next key goes back to the category. What is typed goes on where the keys before
// it left the caret, inside the inline completion the combo shows ("Fasteners & Support" with
// "steners & Support" selected after "Fa"); the selection was dropped and the rest of the name
// landed mid-text.
TEST_F(KeyEntry, TheKeyboardGivenBackBetweenTwoKeysLeavesTheComboAsTyped) {
  const ResourceFile defs = ResourceFile::Parse(kCategoryForm, "category.win");
  CategoryFormWindow form(defs.Get("CategoryForm"));
  driver_.In("CategoryForm")
      .Do(Activate(), "activate")
      .Do(ClickInto("?Item"), "click into the item")
      .Do(
          [&](Window& w) {
            // As the window system hands them on, with no pause between them for its own events: to
            // the item, then to its popup.
            auto* item = qobject_cast<QLineEdit*>(Widget(w, "?Item"));
            QTest::keyClick(item, 'b');
            QAbstractItemView* popup = item->completer()->popup();
            ASSERT_TRUE(popup->isVisible()) << "no completion list";
            QTest::keyClick(popup, 'o');
            QTest::keyClick(popup, Qt::Key_Tab);
            QTest::keyClick(popup, 'F');
            QTest::keyClick(popup, 'a');
          },
          "bo, Tab, Fa at speed")
      .Do(
          [&](Window& w) {
            // The form asks for the keyboard back; the window system delivers the popup's activation
            // and then the form's with the first of the keys that follow. Each key goes to the window
            // the system has active when it comes.
            renderer_.WindowWidget(w)->windowHandle()->requestActivate();
            for (const char key : std::string("steners & Support"))
              QTest::keyClick(QGuiApplication::focusWindow(), key);
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
          },
          "the window activated, then the rest of the category and Tab")
      .Do(
          [&](Window& w) {
            EXPECT_EQ(w.Screen(w.Id("?Item")), "BO");
            EXPECT_EQ(w.Screen(w.Id("?Category")), "Fasteners & Support");
            ExpectFocus(w, "?Place");
          },
          "the category as typed")
      .Press("?Cancel")
      .ExpectClose(response::kCancelled);
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Esc in a message box answers the button that declines ("No", "Cancel"); a box of one button
// answers it.
TEST(MessageKeys, EscAnswersTheButtonThatDeclines) {
  ASSERT_NE(QApplication::instance(), nullptr);
  struct Case {
    const char* buttons;
    int answer;
  };
  for (const Case& c : {Case{"&Yes|&No", 2}, Case{"&Pick Tickets|&Batch|&Cancel", 3}, Case{"&OK", 1}}) {
    SCOPED_TRACE(c.buttons);
    MessageRequest request;
    request.text = "Are you sure you want to cancel?";
    request.title = "Confirm Cancel";
    request.icon = MessageIcon::kQuestion;
    request.buttons = SplitButtons(c.buttons);
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, [&escape] {
      QWidget* box = QApplication::activeModalWidget();
      if (box == nullptr || !box->isVisible()) return;
      escape.stop();
      QTest::keyClick(box, Qt::Key_Escape);
    });
    escape.start(10);
    EXPECT_EQ(qt::QtPrompter().Message(request), c.answer);
  }
}

// An access key answers its button at once, whatever is typed right after it: Enter 8 ms after
// Alt+C does not press the default button (Qt's own press of the access key comes a tenth of a
// second later), nor after Alt+Y, nor after the letter alone, which the box also takes.
TEST(MessageKeys, AnAccessKeyAnswersItsButtonAtOnce) {
  ASSERT_NE(QApplication::instance(), nullptr);
  struct Case {
    const char* how;
    const char* buttons;
    int defaultButton;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool enter;  // Enter typed right after it
    int answer;
  };
  const Case cases[] = {
      {"Alt+C, Enter", "&Post|&Cancel", 1, Qt::Key_C, Qt::AltModifier, true, 2},
      {"Alt+C", "&Post|&Cancel", 1, Qt::Key_C, Qt::AltModifier, false, 2},
      {"Alt+Y, Enter", "&Yes|&No", 2, Qt::Key_Y, Qt::AltModifier, true, 1},
      {"Y, Enter", "&Yes|&No", 2, Qt::Key_Y, {}, true, 1},
      {"Alt+N, Enter", "&Yes|&No", 1, Qt::Key_N, Qt::AltModifier, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    MessageRequest request;
    request.text = "Post 6 pick tickets of batch 1?";
    request.title = "Post Pick Tickets";
    request.icon = MessageIcon::kQuestion;
    request.buttons = SplitButtons(c.buttons);
    request.defaultButton = c.defaultButton;
    QTimer keys;
    QObject::connect(&keys, &QTimer::timeout, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (box == nullptr || !box->isVisible()) return;
      keys.stop();
      // As the window system gives them: to the box's window, one right after the other.
      QTest::keyClick(box->windowHandle(), c.key, c.modifiers);
      if (c.enter) QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    });
    keys.start(10);
    EXPECT_EQ(qt::QtPrompter().Message(request), c.answer);
  }
}

// The file dialog starts in the folder asked for with the name proposed in its name field, whether
// the name comes with its folder apart or as a whole path; Esc cancels it.
TEST(FileDialogKeys, TheDialogStartsInTheFolderWithTheNameProposed) {
  ASSERT_NE(QApplication::instance(), nullptr);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("plr_file_dialog_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string name = "Inventory Valuation Report.pdf";
  struct Case {
    const char* how;
    std::string fileName;
    std::string folder;
  };
  const Case cases[] = {
      // First: a dialog that cannot start where it is asked starts in the last folder visited.
      {"a whole path, its folder given too", (folder / name).string(), folder.string()},
      {"a name in a folder", name, folder.string()},
      {"a whole path alone", (folder / name).string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    FileDialogRequest request;
    request.title = "PDF File Name and Location";
    request.save = true;
    request.fileName = c.fileName;
    request.folder = c.folder;
    request.filters = FileDialogRequest::ParseFilters("PDF Files|*.pdf|All Files|*.*");
    QString shownFolder, shownName;
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      escape.stop();
      shownFolder = dialog->directory().absolutePath();
      if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) shownName = edit->text();
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    escape.start(10);
    EXPECT_EQ(qt::QtPrompter().FileDialog(request), std::nullopt);
    EXPECT_EQ(shownFolder.toStdString(), folder.string());
    EXPECT_EQ(shownName.toStdString(), name);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace plr::ui::sample
