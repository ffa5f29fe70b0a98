/*
 * Checks the window model without a screen: text is parsed into keys, list formats, menus and
 * window definitions, and user actions are played on a Window built from such a definition. The
 * parsing tests compare the result, or the error and its line, and often write the result back as
 * text to parse it again. The window tests call the User methods, then compare the bound
 * variables, the screen text and the queued events. Events stay in the window's queue until taken,
 * so a test has to drain and clear older ones before it counts new ones.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "platform/core/text.h"
#include "platform/ui/keys.h"
#include "platform/ui/list_format.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window.h"
#include "platform/ui/window_def.h"

namespace plr::ui {
namespace {

// The way back goes through KeyName and ParseKey together, so only the code has to survive. A key
// with several names may be written under a different one than it was read from.
TEST(Keys, NamesAndCodesRoundTrip) {
  struct Case {
    const char* name;
    KeyCode code;
  } cases[] = {
      {"F10Key", key::kF10},
      {"InsertKey", key::kInsert},
      {"AltI", kAltMod | 'I'},
      {"CtrlAltD", kCtrlMod | kAltMod | 'D'},
      {"MouseLeft2", key::kMouseLeft2},
      {"CtrlQuote", key::kHistory},
      {"ShiftTab", kShiftMod | key::kTab},
      {"EnterKey", key::kEnter},
      {"CtrlKey", key::kCtrl},
  };
  for (const auto& c : cases) {
    auto parsed = ParseKey(c.name);
    ASSERT_TRUE(parsed.has_value()) << c.name;
    EXPECT_EQ(*parsed, c.code) << c.name;
    EXPECT_EQ(ParseKey(KeyName(c.code)), c.code) << KeyName(c.code);
  }
  // 513 is 0x201 and 257 is 0x101: the same low byte, with a different modifier bit above it.
  EXPECT_EQ(kCtrlMod | key::kMouseLeft, 513);
  EXPECT_EQ(kShiftMod | key::kMouseLeft, 257);
  // An unknown name gives an empty optional, not key 0. "F13" shows that a plausible pattern is
  // not enough.
  EXPECT_FALSE(ParseKey("NoSuchKey").has_value());
  EXPECT_FALSE(ParseKey("F13").has_value());
}

// Every printable character has a key that types it: the named keys ("-" is the Minus key, "_"
// Shift with it) and character keys for the rest ("/", "#", "é"), named by the character.
TEST(Keys, EveryPrintableCharacterHasAKeyThatTypesIt) {
  // The sample mixes letters of both cases, digits, the space and punctuation, because these
  // follow different rules below.
  for (const char c : std::string("AZaz09 -_=+;:[]{}'\"/.,#&*()!?@$%^~`\\|<>")) {
    const KeyCode k = CharKey(c);
    ASSERT_NE(k, 0) << c;
    // A letter key has no case of its own, so the key for 'a' reports 'A'; other characters come
    // back unchanged.
    EXPECT_EQ(KeyChar(k), c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) << c;
    EXPECT_EQ(ParseKey(std::string(1, c)), k) << c;
    // A symbol key is one that types neither a letter, a digit nor a space. The cast matters
    // because isalnum is undefined for negative char values.
    EXPECT_EQ(IsSymbolKey(k), !std::isalnum(static_cast<unsigned char>(c)) && c != ' ') << c;
  }
  EXPECT_EQ(CharKey('-'), key::kMinus);
  EXPECT_EQ(CharKey('_'), kShiftMod | key::kMinus);
  const KeyCode slash = CharKey('/');
  EXPECT_TRUE(IsCharacterKey(slash));
  EXPECT_EQ(KeyName(slash), "/");
  EXPECT_EQ(ParseKey(KeyName(slash)), slash);
  // This character takes two bytes in UTF-8, so KeyChar, which answers with a single char, gives 0
  // and callers need KeyText. It also counts as a symbol key, although it is a letter.
  const KeyCode eAcute = CharacterKey(U'\u00e9');
  EXPECT_EQ(KeyText(eAcute), "\u00e9");
  EXPECT_EQ(KeyChar(eAcute), 0);
  EXPECT_EQ(ParseKey("\u00e9"), eAcute);
  EXPECT_TRUE(IsSymbolKey(eAcute));
  // The number pad's keys type their characters; with Ctrl or Alt no key types one.
  EXPECT_EQ(KeyChar(key::kPadMinus), '-');
  EXPECT_EQ(KeyChar(key::kPadPoint), '.');
  EXPECT_EQ(KeyText(kCtrlMod | key::kMinus), "");
  EXPECT_EQ(KeyText(kAltMod | 'A'), "");
  // Control characters get no character key, and Enter, though a key, types no text.
  EXPECT_EQ(CharacterKey(U'\n'), 0);
  EXPECT_EQ(KeyText(key::kEnter), "");
}

// Each format must come back byte for byte, so the writer has to keep the order of the modifiers
// and leave out what was not given. The samples cover missing headers, missing pictures and a
// column group.
TEST(ListFormat, ParsesTheFormatsAsWrittenAndRoundTrips) {
  const char* formats[] = {
      "64L(2)|M*~Item "
      "ID~L(1)@s15@91L(2)|M*~Description~L(1)@s60@50R(2)|M*~UPC~L(1)@n_30b@68L(2)|M*~Category~L(1)@s30@"
      "53L(2)|M*~Inventory Acct~@s12@53L(2)|M*~Income Acct~L(1)@s12@41L(2)|M*~Unit "
      "Name~L(1)@s8@57R(2)|M*~Reorder "
      "Point~L(1)@n-21.2@60R(2)|M*~Standard Cost~L(1)@n-20.4@",
      "50L(2)|M*YP~Item ID~L(1)@s15@105L(2)|M*P~Description~L(1)@s60@",
      "40L(2)|M",
      "12L(2)|M@s3@120L(2)|M@s30@",
      "59L(2)|*~Type~@s20@37R(2)|*~Date~L(2)@d1b@47R(2)|*~Value~L(2)@n-15.2@",
      "[60L(2)|M~Item~@s15@120L(2)|M@s60@](180)|M~Component~45R(2)|M~Qty~@n14.4b@",
  };
  for (const char* f : formats) {
    std::string error;
    auto fmt = ListFormat::Parse(f, &error);
    ASSERT_TRUE(fmt.has_value()) << f << ": " << error;
    EXPECT_EQ(fmt->ToString(), f);
  }
  // Traced through "50L(2)|M*YP~Item ID~L(1)@s15@": width 50, left aligned, indent 2, then | right
  // border, M resizable, * colours, Y style, P tip. The header has its own alignment, and the
  // picture is stored without its @ signs.
  auto fmt = ListFormat::Parse(formats[1]);
  ASSERT_EQ(fmt->columns.size(), 2u);
  const ListColumn& c = fmt->columns[0];
  EXPECT_EQ(c.width, 50);
  EXPECT_EQ(c.align, 'L');
  EXPECT_EQ(c.indent, 2);
  EXPECT_TRUE(c.rightBorder && c.resizable && c.colours && c.style && c.tip);
  EXPECT_EQ(c.header, "Item ID");
  EXPECT_EQ(c.headerAlign, 'L');
  EXPECT_EQ(c.picture, "s15");
  // The brackets enclose the first two columns, so the group's lastColumn is 1, counted from 0 and
  // inclusive. The third column stands outside and has group -1.
  auto grouped = ListFormat::Parse(formats[5]);
  ASSERT_EQ(grouped->groups.size(), 1u);
  EXPECT_EQ(grouped->groups[0].header, "Component");
  EXPECT_EQ(grouped->groups[0].lastColumn, 1);
  EXPECT_EQ(grouped->columns[1].group, 0);
  EXPECT_EQ(grouped->columns[2].group, -1);
}

// A field number that is not a number, or does not fit, is a malformed format: the parser threw
// out of the window loader, and a user's stored format with it kept the list from opening.
TEST(ListFormat, BadFieldNumbersAreMalformedFormats) {
  // In turn: a letter, a number too big for the field, a minus sign, digits followed by a letter,
  // and a leading space. Only plain digits between the # signs are accepted.
  for (const char* bad : {"40L(2)|M#x#~A~@s10@", "40L(2)|M#99999999999#~A~@s10@", "40L(2)#-1#@s10@",
                          "40L(2)#1x#@s10@", "40L(2)# 3#@s10@"}) {
    std::string error;
    EXPECT_FALSE(ListFormat::Parse(bad, &error).has_value()) << bad;
    EXPECT_NE(error.find("field number"), std::string::npos) << bad << ": " << error;
  }
  auto good = ListFormat::Parse("40L(2)|M#3#~A~@s10@");
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(good->columns.at(0).fieldNumber, 3);
  // In a definition it is a definition error naming the line.
  try {
    ResourceFile::Parse("window W\n  list ?L format(\"40L(2)|M#99999999999#~A~@s10@\")\nend\n", "bad.win");
    // Without this line the test would pass when nothing is thrown, since the checks sit in the
    // catch block.
    ADD_FAILURE() << "accepted";
  } catch (const DefinitionError& e) {
    EXPECT_EQ(e.line(), 2);
    EXPECT_NE(std::string(e.what()).find("bad list format"), std::string::npos) << e.what();
  }
}

// What parses is written back in a form that parses into the same format: a negative width may
// follow any column or group, not only a picture.
TEST(ListFormat, WhatParsesIsWrittenBackAsTheSameFormat) {
  for (const char* text : {"0[0]~h~@s5~@-1", "10L~a~-5L", "[5L]|M-3R@s2@", "7C(1)T(x)-2L"}) {
    std::string error;
    auto fmt = ListFormat::Parse(text, &error);
    ASSERT_TRUE(fmt.has_value()) << text << ": " << error;
    const std::string written = fmt->ToString();
    auto again = ListFormat::Parse(written, &error);
    ASSERT_TRUE(again.has_value()) << text << " -> " << written << ": " << error;
    // The comparison is with the first written form, not with the input, because the writer may
    // spell a format differently from how it was typed. From then on the text must no longer
    // change.
    EXPECT_EQ(again->ToString(), written) << text;
    ASSERT_EQ(again->columns.size(), fmt->columns.size()) << text;
    EXPECT_EQ(again->columns.back().width, fmt->columns.back().width) << text;
  }
  // A minus sign needs digits after it; alone it is not a width.
  EXPECT_FALSE(ListFormat::Parse("10L~a~-").has_value());
}

TEST(ListFormat, RejectsMalformedFormats) {
  // In turn: no width, a header without its closing ~, a picture without its closing @, an unknown
  // modifier X, and a group without its closing bracket.
  for (const char* bad : {"L(2)|M", "40L(2)|M~Open", "40L(2)@s15", "40L(2)|MX", "[40L|M"}) {
    std::string error;
    EXPECT_FALSE(ListFormat::Parse(bad, &error).has_value()) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(Prompter, ButtonsMenusAndFilters) {
  EXPECT_EQ(SplitButtons("&Yes|&No"), (std::vector<std::string>{"&Yes", "&No"}));
  EXPECT_EQ(AccessKey("&Proceed"), 'P');
  EXPECT_EQ(AccessKey("Cl&ose"), 'O');
  // A doubled ampersand stands for a literal one, while a single one only marks the access key and
  // is dropped.
  EXPECT_EQ(StripAccessKey("Save && &Close"), "Save & Close");
  MessageRequest r;
  // The bar breaks the message into lines, here two.
  r.text = "Item X is an INACTIVE item. Are you sure|you want to select this item?";
  EXPECT_EQ(r.Lines().size(), 2u);

  // Numbers go to the choosable items in reading order: Preview 1, Disabled 2, Checked 3, Sub one
  // 4, Sub two 5, Last 6. The separator and the submenu's own title get none, but a disabled item
  // keeps its number.
  PopupMenu m = PopupMenu::Parse("(~preview.ico)]&Preview|~Disabled|-|+Checked|{More|Sub &one|Sub two}|Last");
  EXPECT_EQ(m.Count(), 6);
  ASSERT_NE(m.Find(1), nullptr);
  EXPECT_EQ(m.Find(1)->icon, "~preview.ico");
  EXPECT_EQ(m.Find(1)->text, "&Preview");
  EXPECT_TRUE(m.Find(2)->disabled);
  EXPECT_TRUE(m.Find(3)->checked);
  EXPECT_EQ(m.Find(4)->text, "Sub &one");
  // The caption is matched without its access key mark: "Sub one" finds "Sub &one".
  EXPECT_EQ(m.NumberOf("Sub one"), 4);
  EXPECT_EQ(m.NumberOf("Last"), 6);
  // items is indexed by position at the top level and includes separators, so index 2 is the
  // separator although number 3 is the checked item.
  EXPECT_TRUE(m.items[2].separator);

  // Descriptions and patterns alternate between the bars, so four parts make two filters. The
  // semicolon stays inside one filter's patterns.
  auto filters = FileDialogRequest::ParseFilters("Pictures|*.jpg;*.png|All files|*.*");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].patterns, "*.jpg;*.png");
}

// Shared by the definition test and the WindowModel tests. Controls are numbered in the order
// written and some equates are made from a count, such as ?Prompt1 and ?Radio2, so adding or
// moving a line can change what the tests look up.
constexpr const char* kDefs = R"(
# a module's windows
window Form "A Form" at(0,0,300,200) font("Segoe UI",9) help("html/IN_Form.htm")
  prompt "&Name:" at(4,4)
  entry use(THG:Name) at(40,4,80,10) picture(@s20) req cap
  prompt "&Code:" at(4,16)
  entry use(THG:Code) at(40,16,40,10) picture(@s10) upr
  entry use(THG:Qty) at(40,28,40,10) picture(@n-10.2) right
  check "Active" use(THG:Active) value("Y","N")
  option "Kind" use(THG:Kind)
    radio "None" value("N")
    radio "Bundle" value("B")
  end
  droplist ?Type use(THG:Type) from("Warehouse|#W|Truck|#T") drop(5)
  sheet ?Sheet at(4,60,280,100)
    tab ?Tab:1 "&General"
      entry ?OnTab1 use(LOC:One) at(10,80,40,10)
    end
    tab ?Tab:2 "&More"
      entry ?OnTab2 use(LOC:Two) at(10,80,40,10)
      button ?Hidden "Hidden" hide
    end
  end
  list ?Browse:1 at(4,170,200,60) format("80L(2)|M*~Name~@s30@") alrt(MouseLeft2) dragid("List") dropid("List")
  button ?OK "OK" default key(F10Key)
  button ?Cancel "Cancel"
  menubar
    menu "&File"
      item ?Exit "E&xit" std(Close)
      separator
    end
  end
end
window Other "Other"
  string "x"
  string "y"
end
)";

TEST(WindowDefinitions, LoadsControlsWithNumbersEquatesAndAttributes) {
  ResourceFile rf = ResourceFile::Parse(kDefs, "things.win");
  EXPECT_EQ(rf.Names().size(), 2u);
  // Window names and equates are found whatever their case: "form" finds Form, and ?thg:name is
  // the same control as ?THG:Name.
  const WindowDef& def = rf.Get("form");
  EXPECT_EQ(def.title, "A Form");
  EXPECT_EQ(def.font.name, "Segoe UI");
  EXPECT_EQ(def.helpTopic, "html/IN_Form.htm");
  Window w(def);
  // The prompt gives no equate and gets a generated one; the entry takes its name from its use
  // variable.
  EXPECT_EQ(w.Id("?Prompt1"), 1);
  EXPECT_EQ(w.Id("?THG:Name"), 2);
  EXPECT_EQ(w.Id("?thg:name"), 2);
  const Control& name = w.Ctl("?THG:Name");
  EXPECT_TRUE(name.required);
  EXPECT_TRUE(name.capitalise);
  EXPECT_EQ(name.picture, "@s20");
  EXPECT_EQ(name.at, (Rect{40, 4, 80, 10}));
  EXPECT_EQ(w.Ctl("?THG:Qty").align, 'R');
  EXPECT_EQ(w.Ctl("?THG:Active").trueValue, "Y");
  const Control& type = w.Ctl("?Type");
  // Each shown text is followed by its stored value after a #, so four parts make two items and
  // Truck is stored as T.
  ASSERT_EQ(type.from.size(), 2u);
  EXPECT_EQ(type.from[1].text, "Truck");
  EXPECT_EQ(type.from[1].value, "T");
  // A sheet starts on its first tab, which decides what the user can reach in the tests below.
  EXPECT_EQ(w.Ctl("?Sheet").selected, 1);
  EXPECT_EQ(w.Ctl(w.Id("?Radio2")).radioValue, "B");
  EXPECT_EQ(w.Ctl("?Browse:1").format.columns.size(), 1u);
  EXPECT_EQ(w.Ctl("?OK").key, key::kF10);
  EXPECT_EQ(w.Ctl("?Exit").stdAction, "close");
  EXPECT_EQ(w.Ctl(w.Id("?Tab:2")).parent, w.Id("?Sheet"));
}

// The line expected is where the author should look: the second use for a duplicate, but the
// opening line for a window that never ends. Entries ?X and ?x clash because equates ignore case.
TEST(WindowDefinitions, RejectsBadDefinitionsWithFileAndLine) {
  struct Case {
    const char* text;
    int line;
    const char* says;
  } cases[] = {
      {"window W\n  widget ?X\nend\n", 2, "unknown control kind \"widget\""},
      {"window W\n  entry ?X blink\nend\n", 2, "unknown attribute \"blink\""},
      {"window W\n  button ?B format(\"40L|M\")\nend\n", 2, "not valid on a button"},
      {"window W\n  entry ?X at(1,2,3,4,5)\nend\n", 2, "takes 2 to 4 argument(s)"},
      {"window W\n  entry ?X\n  entry ?x\nend\n", 3, "used twice"},
      {"window W\n  radio \"r\"\nend\n", 2, "belongs inside an option"},
      {"window W\n  entry ?X\n", 1, "has no \"end\""},
      {"end\n", 1, "without an open window"},
      {"window W\n  list ?L format(\"40L(2)|MX\")\nend\n", 2, "bad list format"},
      {"window W\n  entry ?X color(0x1000000)\nend\n", 2, "is not a colour"},
      {"window W\n  button ?B key(SuperKey)\nend\n", 2, "unknown key"},
      {"window W\n  entry ?X tip(\"open\nend\n", 2, "unterminated string"},
      {"window W\nend\nwindow W\nend\n", 3, "defined twice"},
      {"window W blink\nend\n", 1, "unknown window attribute"},
  };
  for (const auto& c : cases) {
    try {
      ResourceFile::Parse(c.text, "bad.win");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const DefinitionError& e) {
      EXPECT_EQ(e.file(), "bad.win") << c.text;
      EXPECT_EQ(e.line(), c.line) << c.text << " -> " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      // rfind with position 0 tests for a prefix, so the message must start with file and line, as
      // in "bad.win:2:".
      EXPECT_EQ(std::string(e.what()).rfind("bad.win:" + std::to_string(c.line) + ":", 0), 0u) << e.what();
    }
  }
}

// A # inside quotes is text and outside starts a comment. A trailing backslash joins the next
// line, and \" puts a quote into a string.
TEST(WindowDefinitions, ContinuationLinesAndComments) {
  ResourceFile rf = ResourceFile::Parse(
      "window W \"T # not a comment\" # comment\n"
      "  list ?L at(0,0,100,50) \\\n"
      "       format(\"40L(2)|M~A \\\"q\\\"~@s4@\")\n"
      "end\n",
      "c.win");
  Window w(rf.Get("W"));
  EXPECT_EQ(w.title, "T # not a comment");
  EXPECT_EQ(w.Ctl("?L").format.columns[0].header, "A \"q\"");
}

// Gives each test a fresh Form window. BindRemaining runs first, so a test may type into fields it
// never binds, while a later Bind puts the test's own variable behind a field.
class WindowModel : public ::testing::Test {
 protected:
  WindowModel() : rf_(ResourceFile::Parse(kDefs, "things.win")), w_(rf_.Get("Form")) { w_.BindRemaining(); }
  // Appends to events_ and does not clear it, so a test that counts events in stages has to clear
  // the vector itself.
  void Drain() {
    while (w_.HasEvents()) events_.push_back(w_.Take());
  }
  // Must stay declared before w_: members are built in this order, and w_ is made from a
  // definition held here.
  ResourceFile rf_;
  Window w_;
  std::vector<Event> events_;
};

TEST_F(WindowModel, TypingAppliesCaseAndPictureAndPostsAccepted) {
  core::Text<20> name;
  core::Decimal qty;
  w_.Bind("THG:Name", BindVar(name));
  w_.Bind("THG:Qty", BindVar(qty));
  // The field's cap attribute capitalises each word before the value is stored; upr on the code
  // field makes everything upper case.
  w_.UserType(w_.Id("?THG:Name"), "big red bolt");
  EXPECT_EQ(name.str(), "Big Red Bolt");
  w_.UserType(w_.Id("?THG:Code"), "ab-1");
  EXPECT_EQ(w_.Screen(w_.Id("?THG:Code")), "AB-1");
  // The typed thousands separator is accepted, and the screen then shows the value in the field's
  // picture with two decimals: "1,234.5" becomes "1,234.50".
  w_.UserType(w_.Id("?THG:Qty"), "1,234.5");
  EXPECT_EQ(qty, core::Decimal::FromString("1234.5"));
  EXPECT_EQ(w_.Screen(w_.Id("?THG:Qty")), "1,234.50");
  // Text that is no number leaves the variable as it was and posts Rejected in place of Accepted.
  w_.UserType(w_.Id("?THG:Qty"), "abc");
  EXPECT_EQ(qty, core::Decimal::FromString("1234.5"));
  Drain();
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back().kind, EventKind::kRejected);
  EXPECT_EQ(events_[1].kind, EventKind::kAccepted);
  EXPECT_EQ(events_[1].control, w_.Id("?THG:Name"));
}

// What the user types stays while events redisplay the window and becomes the value when Tab
// leaves the field (Accepted carries the text as typed); a value the procedure sets meanwhile
// replaces it; when the handling of the accepted value selects a control, the Tab's move is dropped.
TEST_F(WindowModel, TypedTextStaysUntilTabAcceptsItAndTheFieldsHandlingCanKeepTheFocus) {
  core::Text<20> name;
  core::Text<10> code;
  w_.Bind("THG:Name", BindVar(name));
  w_.Bind("THG:Code", BindVar(code));
  const int n = w_.Id("?THG:Name");
  const int c = w_.Id("?THG:Code");
  w_.SetFocus(n);
  // Unlike UserType, UserEdit leaves the text unaccepted: the variable stays empty until a key
  // leaves the field.
  w_.UserEdit(n, "red bolt");
  w_.Display();  // what every handled event ends with
  EXPECT_EQ(w_.Screen(n), "red bolt");
  EXPECT_EQ(name.str(), "");
  w_.UserPressKey(key::kTab);
  EXPECT_EQ(name.str(), "Red Bolt");
  Drain();
  // Exactly two events, in this order: the value is accepted before the focus moves. SetFocus
  // above added none.
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].kind, EventKind::kAccepted);
  EXPECT_EQ(events_[0].control, n);
  // The text has already been through the field's case rule: "red bolt" arrives as "Red Bolt".
  EXPECT_EQ(events_[0].text, "Red Bolt");
  EXPECT_EQ(events_[1].kind, EventKind::kSelected);
  EXPECT_EQ(events_[1].control, c);

  w_.UserEdit(c, "x1");
  code = "SET";
  w_.Display();
  EXPECT_EQ(w_.Screen(c), "SET");

  events_.clear();
  w_.UserEdit(c, "y2");
  w_.UserPressKey(key::kEnter);  // the default button: pressed once the code is accepted
  ASSERT_TRUE(w_.HasEvents());
  EXPECT_EQ(w_.Take().kind, EventKind::kAccepted);
  EXPECT_EQ(code.str(), "Y2");
  w_.Select(c);  // the code's handling refuses it
  Drain();
  // Only the new selection is left. The press of ?OK that Enter would have brought is gone, so a
  // refused value cannot complete the form.
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].kind, EventKind::kSelected);
  EXPECT_EQ(events_[0].control, c);
  EXPECT_EQ(w_.focus(), c);
}

// The variables hold the stored values, not the captions: Y or N for the check, the radio's value
// for the option, the part after # for the drop list.
TEST_F(WindowModel, ChecksOptionsAndDropListsStoreTheirValues) {
  std::string active = "N";
  std::string kind = "N";
  std::string type;
  w_.Bind("THG:Active", BindVar(active));
  w_.Bind("THG:Kind", BindVar(kind));
  w_.Bind("THG:Type", BindVar(type));
  w_.Display();
  EXPECT_EQ(w_.Screen(w_.Id("?THG:Active")), "");
  w_.UserClick(w_.Id("?THG:Active"));
  EXPECT_EQ(active, "Y");
  w_.UserClick(w_.Id("?Radio2"));
  EXPECT_EQ(kind, "B");
  w_.UserChooseText(w_.Id("?Type"), "Truck");
  EXPECT_EQ(type, "T");
  // The other direction: a value set by code shows after Display, which finds "W" among the items
  // and selects number 1.
  type = "W";
  w_.Display();
  EXPECT_EQ(w_.Screen(w_.Id("?Type")), "Warehouse");
  EXPECT_EQ(w_.Ctl("?Type").selected, 1);
}

TEST_F(WindowModel, UserCannotReachHiddenDisabledOrOtherTabControls) {
  // The control itself is neither hidden nor disabled; it is out of reach because the sheet shows
  // the first tab.
  EXPECT_THROW(w_.UserType(w_.Id("?OnTab2"), "x"), UserActionError);
  w_.UserClick(w_.Id("?Tab:2"));
  EXPECT_EQ(w_.Ctl("?Sheet").selected, 2);
  EXPECT_NO_THROW(w_.UserType(w_.Id("?OnTab2"), "x"));
  // Its tab is in front by now, so the hide attribute alone is the reason for the refusal.
  EXPECT_THROW(w_.UserClick(w_.Id("?Hidden")), UserActionError);
  w_.Disable(w_.Id("?OK"));
  EXPECT_THROW(w_.UserClick(w_.Id("?OK")), UserActionError);
  // SELECT of a control on another tab brings its tab forward.
  w_.Select(w_.Id("?OnTab1"));
  EXPECT_EQ(w_.Ctl("?Sheet").selected, 1);
  EXPECT_EQ(w_.focus(), w_.Id("?OnTab1"));
}

TEST_F(WindowModel, KeysFollowAlertsButtonKeysAndTabOrder) {
  w_.SetFocus(w_.Id("?THG:Name"));
  // Tab passes over the prompt between the two entries.
  w_.UserPressKey(key::kTab);
  EXPECT_EQ(w_.focus(), w_.Id("?THG:Code"));
  w_.UserPressKey(kShiftMod | key::kTab);
  EXPECT_EQ(w_.focus(), w_.Id("?THG:Name"));
  Drain();
  // The two focus moves have left events behind; the count of three below is for the keys alone.
  events_.clear();
  w_.UserPressKey(key::kF10);  // the OK button's key presses it
  // A key reaches the procedure as AlertKey once it is alerted, so this has to come before the
  // press.
  w_.Alert(key::kF7);
  w_.UserPressKey(key::kF7);
  w_.UserPressKey(key::kEnter);  // Enter presses the default button
  Drain();
  ASSERT_EQ(events_.size(), 3u);
  EXPECT_EQ(events_[0].kind, EventKind::kAccepted);
  EXPECT_EQ(events_[0].control, w_.Id("?OK"));
  EXPECT_EQ(events_[1].kind, EventKind::kAlertKey);
  EXPECT_EQ(events_[1].key, key::kF7);
  // The event names the control with the focus. Pressing ?OK by its key did not move the focus
  // away from the name.
  EXPECT_EQ(events_[1].control, w_.Id("?THG:Name"));
  EXPECT_EQ(events_[2].control, w_.Id("?OK"));
}

// The pass queues its events in advance and ends with Completed. Selecting a control, as a failed
// check would, clears acceptAll and drops the rest, so Completed never arrives and only the
// selection is left.
TEST_F(WindowModel, AcceptAllPassStopsWhenAControlIsSelected) {
  w_.StartAcceptAll();
  const std::size_t pending = w_.pending().size();
  EXPECT_GT(pending, 3u);
  EXPECT_EQ(w_.pending().back().kind, EventKind::kCompleted);
  w_.Take();
  w_.Select(w_.Id("?THG:Code"));
  EXPECT_FALSE(w_.acceptAll);
  Drain();
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].kind, EventKind::kSelected);
}

TEST_F(WindowModel, DragAndDropNeedsMatchingIds) {
  // A minimal list in which one row object answers for all three rows; the test looks at row
  // numbers, not at cells.
  class Rows : public ListData {
   public:
    int RowCount() const override { return 3; }
    const ListRow& Row(int) const override { return row_; }
    ListRow row_;
  } rows;
  w_.Ctl("?Browse:1").list = &rows;
  // The list has the same dragid and dropid, "List", so it accepts its own rows. The drop event
  // carries the target row, 3, and the Ctrl modifier in key.
  w_.UserDragDrop(w_.Id("?Browse:1"), 2, w_.Id("?Browse:1"), 3, kCtrlMod);
  Drain();
  ASSERT_GE(events_.size(), 2u);
  const Event& drop = events_.back();
  EXPECT_EQ(drop.kind, EventKind::kDrop);
  EXPECT_EQ(drop.row, 3);
  EXPECT_EQ(drop.dragId, "List");
  EXPECT_TRUE(HasCtrl(drop.key));
  // The name entry has no dropid, so the user could not drop there and the action throws.
  EXPECT_THROW(w_.UserDragDrop(w_.Id("?Browse:1"), 1, w_.Id("?THG:Name"), 0), UserActionError);
}

}  // namespace
}  // namespace plr::ui

// A number outside a spin's range, or too big for a one-byte field, is refused and never wrapped.
namespace plr::ui {
namespace {

// The cases run in order on one window, so a refused number must leave the value of the case
// before: after 255, typing 300 still gives 255, where wrapping would give 44. Level has no range,
// so the size of its byte is the limit, and 256 must not turn into 0.
TEST(WindowModelRanges, OutOfRangeNumbersAreRefusedNotWrapped) {
  ResourceFile rf = ResourceFile::Parse(
      "window Ranges \"Ranges\" at(0,0,100,60)\n"
      "  spin ?Priority use(Priority) at(4,4,30,10) picture(@n3b) range(0,255)\n"
      "  entry ?Level use(Level) at(4,20,30,10) picture(@n3)\n"
      "end\n",
      "ranges.win");
  Window w(rf.Get("Ranges"));
  std::uint8_t priority = 7;
  std::uint8_t level = 1;
  w.Bind("Priority", BindVar(priority));
  w.Bind("Level", BindVar(level));
  const struct {
    const char* control;
    const char* typed;
    int expected;
    bool accepted;
  } cases[] = {{"?Priority", "255", 255, true}, {"?Priority", "300", 255, false},
               {"?Priority", "-1", 255, false}, {"?Priority", "0", 0, true},
               {"?Level", "256", 1, false},     {"?Level", "12", 12, true}};
  for (const auto& c : cases) {
    w.UserType(w.Id(c.control), c.typed);
    // Typing may post other events first; the last one tells whether the number was accepted. For
    // "-1" only this check counts, since -1 wrapped into a byte would also read 255.
    Event last;
    while (w.HasEvents()) last = w.Take();
    const int value = std::string_view(c.control) == "?Priority" ? priority : level;
    EXPECT_EQ(value, c.expected) << c.control << " " << c.typed;
    EXPECT_EQ(last.kind, c.accepted ? EventKind::kAccepted : EventKind::kRejected)
        << c.control << " " << c.typed;
  }
}

}  // namespace
}  // namespace plr::ui
