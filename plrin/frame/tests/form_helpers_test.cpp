// Field navigation and the edit context menu on the small form of the tests.

#include <gtest/gtest.h>

#include "platform/ui/clipboard.h"
#include "platform/ui/window.h"
#include "plrin/frame/edit_context_menu.h"
#include "plrin/frame/field_navigator.h"
#include "plrin/frame/queue_sort_header.h"
#include "plrin/frame/tests/frame_fixture.h"
#include "plrin/frame/text_case.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in {
namespace {

using test::TestWindow;
namespace key = ui::key;

// The form with a navigator that leaves OK alone; `arm` decides whether its alerts are set.
class NavigatedForm : public TestWindow {
 public:
  explicit NavigatedForm(bool arm) : TestWindow("FrameForm") {
    navigator.Init();
    // Set up in `init` because control ids and alerts need the open window. The close answers 1
    // and 2 are the ones the tests pass to ExpectClose.
    init = [this, arm](TestWindow& w) {
      w.AddCloseButton(w.Id("?OK"), 1);
      w.AddCloseButton(w.Id("?Cancel"), 2);
      navigator.ExcludeControl(w.Id("?OK"));
      // Excluded twice on purpose: the alert test expects one queue entry from both calls.
      navigator.ExcludeControl(w.Id("?OK"));
      // Comes after the exclusions, so that the alerts are set with OK already left out.
      if (arm) navigator.SetAlerts(0);
    };
  }
  FieldNavigator navigator{*this};
};

class FieldNavigatorTest : public test::DriverTest {
 protected:
  // Focus 0 means that no control has it; the answer is then empty and no control is looked up.
  std::string Focused(ui::Window& w) { return w.focus() ? w.Ctl(w.focus()).equate : std::string(); }
};

// The alerts are read inside a script step, while the window is open.
TEST_F(FieldNavigatorTest, KeysAlertedByControlKind) {
  NavigatedForm form(true);
  driver_.In("FrameForm")
      .Do([&](ui::Window& w) {
        struct Case {
          const char* control;
          std::vector<ui::KeyCode> alerted, notAlerted;
        };
        // Enter is alerted on the entries but not on ?Cancel, where it has to press the button.
        // The excluded ?OK has none of the keys checked. The up and down arrows stay with controls
        // that use them themselves, such as ?Notes, ?Qty and ?Kind.
        const Case cases[] = {
            {"?ItemID", {key::kDown, key::kEnter, key::kUp}, {key::kLeft, key::kRight}},
            {"?Notes", {key::kEnter}, {key::kDown, key::kUp}},
            {"?Line", {key::kEnter, key::kDown, key::kUp}, {key::kLeft}},
            {"?Active", {key::kEnter, key::kUp, key::kDown, key::kRight, key::kLeft}, {}},
            {"?Qty", {key::kEnter}, {key::kUp, key::kDown}},
            {"?Kind", {key::kEnter, key::kRight, key::kLeft}, {key::kUp, key::kDown}},
            {"?Unit", {key::kEnter}, {key::kDown}},
            {"?Cancel", {key::kUp, key::kDown, key::kRight, key::kLeft}, {key::kEnter}},
            {"?OK", {}, {key::kEnter, key::kUp, key::kDown}},
        };
        for (const Case& c : cases) {
          const int id = w.Id(c.control);
          for (ui::KeyCode k : c.alerted)
            EXPECT_TRUE(w.IsAlerted(id, k)) << c.control << " " << ui::KeyName(k);
          for (ui::KeyCode k : c.notAlerted)
            EXPECT_FALSE(w.IsAlerted(id, k)) << c.control << " " << ui::KeyName(k);
        }
        // Two ExcludeControl calls for ?OK leave one entry.
        EXPECT_EQ(form.navigator.EXCLUDEDCONTROL.size(), 1u);
      })
      .Press("?Cancel");
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Each key press is followed by a note of where the focus went, and the whole path is compared
// once the window has closed. The last Enter must close the window with 1, not move on.
TEST_F(FieldNavigatorTest, EnterAndArrowsMoveTheFocus) {
  NavigatedForm form(true);
  std::vector<std::string> focus;
  // Runs as a script step after the key before it has been handled, so the list keeps the order of
  // the script.
  auto note = [&](ui::Window& w) { focus.push_back(Focused(w)); };
  driver_.In("FrameForm")
      .Focus("?ItemID")
      .Key("EnterKey")
      .Do(note)
      .Key(key::kUp)
      .Do(note)
      .Key(key::kDown)
      .Do(note)
      .Focus("?Kind")
      .Key(key::kLeft)
      .Do(note)
      .Focus("?Active")
      .Key(key::kRight)
      .Do(note)
      .Focus("?Line")
      .Key("EnterKey")
      .Do(note)
      .Focus("?Cancel")
      .Key(key::kLeft)
      .Do(note)
      .Focus("?OK")
      .Key("EnterKey")  // OK is excluded: Enter presses it
      .ExpectClose(1);
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // Enter, Up and Down go from ?ItemID to ?Description, back, and forward again. Left from ?Kind
  // and Right from ?Active both reach ?Qty, which lies between them. Enter on ?Line gives ?Active,
  // and Left from ?Cancel gives ?OK: an excluded control can still receive the focus.
  EXPECT_EQ(focus, (std::vector<std::string>{"?Description", "?ItemID", "?Description", "?Qty", "?Qty",
                                             "?Active", "?OK"}));
}

// Enter is not alerted on ?Cancel, so the key reaches the button, which closes the window with the
// answer 2 given to it in NavigatedForm.
TEST_F(FieldNavigatorTest, EnterOnAButtonThatIsNotExcludedPressesIt) {
  NavigatedForm form(true);
  driver_.In("FrameForm").Focus("?Cancel").Key("EnterKey").ExpectClose(2);
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Enter is alerted on ?Notes too, so the navigator gets the key there but must not move the focus.
TEST_F(FieldNavigatorTest, EnterInAMultiLineTextStaysThere) {
  NavigatedForm form(true);
  driver_.In("FrameForm")
      .Focus("?Notes")
      .Key("EnterKey")
      .Do([&](ui::Window& w) { EXPECT_EQ(Focused(w), "?Notes"); })
      .Press("?Cancel");
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// The form is built with `arm` false, so the navigator is initialised but its alerts are not set
// when the script starts.
TEST_F(FieldNavigatorTest, NothingHappensBeforeSetAlertsOrWhenSwitchedOff) {
  NavigatedForm form(false);
  driver_.In("FrameForm")
      .Focus("?ItemID")
      .Key(key::kDown)
      .Do([&](ui::Window& w) {
        EXPECT_EQ(Focused(w), "?ItemID");
        // The event is made by hand because without an alert the window would not send one; the
        // navigator must turn it down by itself.
        const ui::Event e = test::MakeEvent(ui::EventKind::kAlertKey, w.Id("?ItemID"), key::kEnter);
        EXPECT_FALSE(form.navigator.TakeEvent(e));
        // With On false, a call of SetAlerts has to leave INITED at 0 and alert no key.
        form.navigator.On = false;
        form.navigator.SetAlerts(0);
        EXPECT_EQ(form.navigator.INITED, 0);
        EXPECT_FALSE(w.IsAlerted(w.Id("?ItemID"), key::kDown));
      })
      .Press("?Cancel");
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// --- edit context menu ---

class EditMenuTest : public test::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // The clipboard is a process-wide setting that points at a member of this fixture, so TearDown
    // must take it back before the member is destroyed.
    ui::SetClipboard(&clipboard_);
  }
  void TearDown() override { ui::SetClipboard(nullptr); }
  ui::MemoryClipboard clipboard_;
};

// The first flag governs Copy and Cut, the second Paste. An item that cannot be used gets "~" in
// front and keeps its place, so the item numbers stay the same; with both flags false the text is
// empty.
TEST(EditMenuTextTest, ItemsByWhatCanBeDone) {
  EXPECT_EQ(EditMenuText(true, true), "&Copy|Cu&t|&Paste");
  EXPECT_EQ(EditMenuText(true, false), "&Copy|Cu&t|~&Paste");
  EXPECT_EQ(EditMenuText(false, true), "~&Copy|~Cu&t|&Paste");
  EXPECT_EQ(EditMenuText(false, false), "");
}

// One right-click on a control with a given text, selection and clipboard, and what must be left
// of all three afterwards.
struct MenuCase {
  std::string name;
  const char* control;
  std::string text;
  // Positions are 1-based and the end is included: 5 to 8 in "Hex bolt" is "bolt". An end of 0
  // means no selection, and the start is then the caret.
  int selStart, selEnd;
  std::string clipboard;
  int choice;  // popup answer; -1: no popup expected
  int answer;
  std::string textAfter;
  std::string clipboardAfter;
  int selStartAfter;
};

TEST_F(EditMenuTest, CommandsOnTheFocusedControl) {
  // After a paste the caret stands behind the new text: "nut" over 5 to 8 gives 5 + 3 = 8. "Hex "
  // at 1 gives 4, as only three characters are put in. Cutting 1 to 4 of "Hex bolt" takes the
  // blank out of the text, but the clipboard gets "Hex" without it.
  const MenuCase cases[] = {
      {"nothing selected, empty clipboard: no menu", "?Description", "Bolt", 3, 0, "", -1, -1, "Bolt", "", 3},
      {"copy the selection", "?Description", "Hex bolt", 5, 8, "", 1, 0, "Hex bolt", "bolt", 5},
      {"cut the selection", "?Description", "Hex bolt", 1, 4, "old", 2, 0, "bolt", "Hex", 1},
      {"paste over the selection", "?Description", "Hex bolt", 5, 8, "nut", 3, 0, "Hex nut", "nut", 8},
      // The clipboard text is taken without its trailing blanks.
      {"paste at the first position", "?Description", "bolt", 1, 0, "Hex ", 3, 0, "Hexbolt", "Hex ", 4},
      {"paste in the middle", "?Description", "Hexbolt", 4, 0, "-", 3, 0, "Hex-bolt", "-", 5},
      {"a clipboard of blanks is empty", "?Description", "Bolt", 2, 0, "   ", -1, -1, "Bolt", "   ", 2},
      {"paste into an upper-case entry", "?ItemID", "A-", 3, 0, "bolt-10", 3, 0, "A-BOLT-10", "bolt-10", 10},
      {"paste into a combo", "?Unit", "Ea", 3, 0, "ch", 3, 0, "Each", "ch", 5},
      {"menu dismissed", "?Description", "Bolt", 1, 4, "x", 0, -1, "Bolt", "x", 1},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    clipboard_.SetText(c.clipboard);
    // No case expects -9, so a click that never reaches the handler fails the check.
    int answer = -9;
    TestWindow form("FrameForm");
    // The right button must be alerted, or the click would not arrive as the kAlertKey event
    // tested below.
    form.init = [](TestWindow& w) { w.window().Alert(ui::key::kMouseRight); };
    form.takeEvent = [&](TestWindow& w) {
      if (w.event().kind == ui::EventKind::kAlertKey && w.event().key == key::kMouseRight) {
        answer = EditContextMenu(w);
        // Any level but kBenign ends the handling in TestWindow::TakeEvent, so the window manager
        // does not see the click as well.
        return ui::Level::kNotify;
      }
      return ui::Level::kBenign;
    };
    // The driver lives for the whole test and keeps the popups of earlier cases, so each case
    // compares with the count before it.
    const std::size_t popups = driver_.popups().size();
    driver_.In("FrameForm")
        .Type(c.control, c.text)
        .Focus(c.control)
        .Do([&](ui::Window& w) {
          ui::Control& ctl = w.Ctl(c.control);
          // Set directly on the control after it has the focus, just before the click that reads
          // it.
          ctl.selStart = c.selStart;
          ctl.selEnd = c.selEnd;
        })
        .RightClick(c.control);
    // A choice of 0 dismisses the menu. For -1 no answer is scripted, and the popup count below
    // shows that no menu came up.
    if (c.choice >= 0) driver_.ChoosePopup(c.choice);
    driver_
        .Do([&](ui::Window& w) {
          EXPECT_EQ(answer, c.answer);
          // The shown text and the value behind it are both checked, since a menu command has to
          // change them together.
          EXPECT_EQ(w.Screen(w.Id(c.control)), c.textAfter);
          EXPECT_EQ(ui::ValueText(w.Value(w.Id(c.control))), c.textAfter);
          EXPECT_EQ(w.Ctl(c.control).selStart, c.selStartAfter);
        })
        .Press("?Cancel");
    form.Run();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    EXPECT_EQ(clipboard_.Text(), c.clipboardAfter);
    EXPECT_EQ(driver_.popups().size(), popups + (c.choice >= 0 ? 1 : 0));
  }
  // Stops here if there are no popups, because back() on an empty list is undefined.
  ASSERT_FALSE(driver_.popups().empty());
  EXPECT_EQ(driver_.popups().back().menu.Count(), 3);
}

// Three clicks in one run, each answered without a menu.
TEST_F(EditMenuTest, ClicksThatAreNotForTheMenu) {
  clipboard_.SetText("x");
  std::vector<int> answers;
  TestWindow form("FrameForm");
  form.init = [](TestWindow& w) { w.window().Alert(ui::key::kMouseRight); };
  form.takeEvent = [&](TestWindow& w) {
    if (w.event().kind == ui::EventKind::kAlertKey && w.event().key == key::kMouseRight) {
      answers.push_back(EditContextMenu(w));
      return ui::Level::kNotify;
    }
    return ui::Level::kBenign;
  };
  driver_.In("FrameForm")
      .Focus("?Active")
      .RightClick("?Active")  // not an edit control: dealt with, no menu
      .Focus("?Description")
      .RightClick("?ItemID")  // the mouse is not over the focused control
      .Do([](ui::Window& w) { w.SetFocus(0); })
      .RightClick("?Description")  // no control has the focus
      .Press("?Cancel");
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // 0 is for the focused check box, where the click counts as dealt with. The two -1 answers are
  // for a click beside the focused control and a click with no focus at all.
  EXPECT_EQ(answers, (std::vector<int>{0, -1, -1}));
  EXPECT_TRUE(driver_.popups().empty());
}

// Added items are numbered from 1 among themselves: "&History" is the second of the two, so the
// answer is 2, although it stands fifth in the menu.
TEST_F(EditMenuTest, ExtraItemsAnswerTheirNumber) {
  clipboard_.SetText("x");
  int answer = -9;
  TestWindow form("FrameForm");
  form.init = [](TestWindow& w) { w.window().Alert(ui::key::kMouseRight); };
  form.takeEvent = [&](TestWindow& w) {
    if (w.event().kind == ui::EventKind::kAlertKey && w.event().key == key::kMouseRight) {
      answer = EditContextMenu(w, "&Lookup|&History");
      return ui::Level::kNotify;
    }
    return ui::Level::kBenign;
  };
  driver_.In("FrameForm")
      .Focus("?Description")
      .RightClick("?Description")
      .ChoosePopup("History")
      .Press("?Cancel");
  form.Run();
  EXPECT_EQ(answer, 2);
  ASSERT_EQ(driver_.popups().size(), 1u);
  // Copy, Cut and Paste plus the two added items.
  EXPECT_EQ(driver_.popups()[0].menu.Count(), 5);
}

}  // namespace
}  // namespace plr::in

namespace plr::in {
namespace {

// The text case rules on an entry's switches, and the menu text that marks the rule in force.
TEST(TextCaseTest, RulesSetTheSwitchesAndTheMenuMarksTheCurrentOne) {
  struct Case {
    bool upper, capitalise;
    const char* rule;
    bool upperAfter, capitaliseAfter;
  };
  // DEF clears both switches and CAP leaves only `capitalise` on. UPR turns `upper` on and does
  // not touch `capitalise`, so {false, true} becomes {true, true}. An empty or unknown rule
  // changes nothing.
  const Case cases[] = {
      {true, true, "DEF", false, false},  {true, false, "CAP", false, true},
      {false, false, "UPR", true, false}, {false, true, "UPR", true, true},
      {true, false, "", true, false},     {false, true, "XYZ", false, true},
  };
  for (const Case& c : cases) {
    ui::Control ctl;
    ctl.upper = c.upper;
    ctl.capitalise = c.capitalise;
    ApplyTextCase(ctl, c.rule);
    EXPECT_EQ(ctl.upper, c.upperAfter) << c.rule;
    EXPECT_EQ(ctl.capitalise, c.capitaliseAfter) << c.rule;
    // Upper case shows whatever else is set; the rule read back is what the entry shows.
    if (std::string_view(c.rule).size() == 3 && std::string_view(c.rule) != "XYZ") {
      EXPECT_EQ(ControlTextCase(ctl), c.rule);
    }
  }
  EXPECT_EQ(TextCaseMenuText("DEF"), "\u2022 small text|   Capitalized Text|   ALL CAPS");
  EXPECT_EQ(TextCaseMenuText("UPR"), "   small text|   Capitalized Text|\u2022 ALL CAPS");
  // A rule that is not known marks no item; each then starts with the three blanks of an unmarked
  // one.
  EXPECT_EQ(TextCaseMenuText(""), "   small text|   Capitalized Text|   ALL CAPS");
}

// The menu over a form's entries: each takes its stored rule when added (else keeps its own), a
// Ctrl+click on one opens the menu with the rule in force marked, a choice sets the switches and a
// new rule is stored for the field; a dismissed menu changes nothing. Choose answers the rule for a
// form that follows the choice itself.
class TextCaseMenuTest : public test::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    dir_ = test::NewTempDir("textcase");
    // INIPATH is global, so each test points it at its own folder and TearDown clears it again, to
    // keep the path from reaching later tests.
    plrdata::INIPATH = dir_.string();
  }
  void TearDown() override {
    plrdata::INIPATH.Clear();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(TextCaseMenuTest, StoredRuleAtOpeningAndChoicesStoredForTheField) {
  // The argument is a three-character rule followed by the field name. "CAP" stores that rule,
  // while the "000" used in the checks below reads the stored one without setting any.
  ASSERT_EQ(siblings::GETCASE("CAPFRM:Description"), "CAP");
  test::TestWindow form("FrameForm");
  TextCaseMenu menu(form);
  form.init = [&](test::TestWindow& w) {
    menu.Add(w.Id("?ItemID"), "FRM:ItemID");  // nothing stored: upper case as defined
    menu.Add(w.Id("?Description"), "FRM:Description");
    // Control 0 is no control; adding it must not disturb the two entries before it.
    menu.Add(0, "FRM:Missing");
  };
  // Gives the marked item of the latest popup, or an empty text if none is marked. The bullet
  // takes three bytes in UTF-8 and the blank one, hence substr(4).
  auto marked = [this] {
    for (const auto& item : driver_.popups().back().menu.items) {
      if (item.text.rfind("\u2022 ", 0) == 0) return item.text.substr(4);
    }
    return std::string();
  };
  // Neither a rule nor the empty answer, so it shows if Choose was never reached.
  std::string chosen = "?";
  driver_.In("FrameForm")
      .Do([](ui::Window& w) {
        EXPECT_TRUE(w.Ctl("?ItemID").upper);
        EXPECT_TRUE(w.Ctl("?Description").capitalise);
        EXPECT_TRUE(w.IsAlerted(w.Id("?Description"), TextCaseMenu::kCtrlClick));
      })
      .KeyOn("?ItemID", "CtrlMouseLeft")
      .ChoosePopup(1)
      .Do([&](ui::Window& w) {
        // The mark belongs to the menu as it opened, so it still names upper case, while choice 1,
        // "small text", has already cleared the switches and stored DEF.
        EXPECT_EQ(marked(), "ALL CAPS");
        EXPECT_FALSE(w.Ctl("?ItemID").upper);
        EXPECT_FALSE(w.Ctl("?ItemID").capitalise);
        EXPECT_EQ(siblings::GETCASE("000FRM:ItemID"), "DEF");
      })
      .KeyOn("?Description", "CtrlMouseLeft")
      .ChoosePopup(0)
      .Do([&](ui::Window& w) {
        // The menu was dismissed with 0, so the mark, the switch and the rule all still say CAP.
        EXPECT_EQ(marked(), "Capitalized Text");
        EXPECT_TRUE(w.Ctl("?Description").capitalise);
        EXPECT_EQ(menu.Rule(w.Id("?Description")), "CAP");
        // Choose opens its popup within this step and takes the ChoosePopup(3) that follows as its
        // answer; the result is therefore checked in the next step.
        chosen = menu.Choose(w.Id("?Description"));
      })
      .ChoosePopup(3)
      .Do([&](ui::Window& w) {
        EXPECT_EQ(chosen, "UPR");
        EXPECT_TRUE(w.Ctl("?Description").upper);
        EXPECT_EQ(menu.Choose(w.Id("?Notes")), "");  // not added: no menu
      })
      .Press("?Cancel");
  form.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // Two from the Ctrl+clicks and one from Choose; the call for ?Notes added none.
  EXPECT_EQ(driver_.popups().size(), 3u);
  // Choose sets the switches and stores the rule just as a Ctrl+click does.
  EXPECT_EQ(siblings::GETCASE("000FRM:Description"), "UPR");
}

// Order texts of the sort header as a list that sorts its own rows reads them.
TEST(QueueSortTest, OrderTermsAndStableOrdering) {
  // The parser takes the UPPER() wrapper off and notes it as `noCase`, turns field names into
  // upper case, and accepts the blank before the third term.
  const std::vector<SortTerm> terms = ParseSortTerms("+UPPER(INB:Description),-INB:BATCHID, +INT:DATE");
  ASSERT_EQ(terms.size(), 3u);
  EXPECT_EQ(terms[0].field, "INB:DESCRIPTION");
  EXPECT_TRUE(terms[0].noCase);
  EXPECT_FALSE(terms[0].descending);
  EXPECT_EQ(terms[1].field, "INB:BATCHID");
  EXPECT_TRUE(terms[1].descending);
  EXPECT_FALSE(terms[1].noCase);
  EXPECT_EQ(terms[2].field, "INT:DATE");
  EXPECT_TRUE(ParseSortTerms("").empty());
  // Parts that hold only blanks give no term.
  EXPECT_TRUE(ParseSortTerms(" , ").empty());
  // The first term ignores case, so the two spellings are equal.
  EXPECT_EQ(CompareForOrder(terms[0], core::Value(std::string("apple")), core::Value(std::string("APPLE"))),
            0);
  // This term is descending, yet 2 against 10 is still negative: the comparison leaves the
  // direction to its caller. It also compares as numbers, since as text "10" would come before
  // "2".
  EXPECT_LT(CompareForOrder(terms[1], core::Value(std::int32_t{2}), core::Value(std::int32_t{10})), 0);
}

}  // namespace
}  // namespace plr::in
