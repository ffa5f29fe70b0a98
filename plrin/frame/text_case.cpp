/*
 * Turns a stored three-letter rule into the case switches of an entry, and lets the user change it
 * from a popup. Add lists the entry and applies its rule; a later Ctrl+click goes through
 * TakeEvent to Choose, which applies the choice and stores it. Rule and Choose depend on the
 * entries Add has listed.
 */
#include "plrin/frame/text_case.h"

#include "platform/ui/prompter.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in {

namespace {

// Both arrays share one order: popup choice 2 is "Capitalized Text" and kRules[1], "CAP".
constexpr const char* kRules[] = {"DEF", "CAP", "UPR"};
constexpr const char* kTexts[] = {"small text", "Capitalized Text", "ALL CAPS"};

}  // namespace

std::string ControlTextCase(const ui::Control& control) {
  if (control.upper) return "UPR";
  if (control.capitalise) return "CAP";
  return "DEF";
}

// Upper case takes precedence over capitalisation, so "CAP" clears it: an entry defined upper case
// would otherwise go on showing capitals after "Capitalized Text" was chosen.
void ApplyTextCase(ui::Control& control, std::string_view rule) {
  if (rule == "DEF") {
    control.upper = control.capitalise = false;
  } else if (rule == "CAP") {
    control.capitalise = true;
    control.upper = false;
  } else if (rule == "UPR") {
    // The capitalise switch may stay set, since ControlTextCase tests upper first and still
    // answers "UPR".
    control.upper = true;
  }
}

std::string TextCaseMenuText(std::string_view current) {
  std::string menu;
  for (int i = 0; i < 3; ++i) {
    if (i) menu += "|";
    menu += (current == kRules[i] ? "\u2022 " : "   ") + std::string(kTexts[i]);
  }
  return menu;
}

TextCaseMenu::TextCaseMenu(ui::WindowManager& manager) : wm_(manager), hook_(*this) {}

TextCaseMenu::~TextCaseMenu() {
  if (registered_) wm_.RemoveItem(hook_);
}

void TextCaseMenu::Add(int control, std::string field) {
  if (control == 0 || !wm_.HasWindow()) return;
  if (!registered_) {
    wm_.AddItem(hook_);
    registered_ = true;
  }
  // Must come before Rule, which answers empty for an unlisted control. A control added twice
  // keeps its first field name.
  if (Find(control) == nullptr) entries_.push_back({control, std::move(field)});
  ui::Control& c = wm_.window().Ctl(control);
  ApplyTextCase(c, Rule(control));
  wm_.window().Alert(control, kCtrlClick);
  wm_.window().Touch();
}

const TextCaseMenu::Entry* TextCaseMenu::Find(int control) const {
  for (const Entry& e : entries_) {
    if (e.control == control) return &e;
  }
  return nullptr;
}

std::string TextCaseMenu::Rule(int control) const {
  const Entry* e = Find(control);
  if (e == nullptr || !wm_.HasWindow()) return {};
  // "000" in the rule's place asks for the stored rule, as in "000INT:Description"; Choose passes
  // a real rule there, as in "UPRINT:Description", to store it.
  std::string stored = siblings::GETCASE("000" + e->field);
  if (stored.empty()) stored = ControlTextCase(wm_.window().Ctl(control));
  return stored;
}

std::string TextCaseMenu::Choose(int control) {
  const Entry* e = Find(control);
  if (e == nullptr) return {};
  const std::string current = Rule(control);
  const int choice = ui::Popup(TextCaseMenuText(current));
  if (choice < 1 || choice > 3) return {};
  const std::string chosen = kRules[choice - 1];
  ApplyTextCase(wm_.window().Ctl(control), chosen);
  if (chosen != current) siblings::GETCASE(chosen + e->field);
  wm_.window().Touch();
  return chosen;
}

bool TextCaseMenu::TakeEvent(const ui::Event& event) {
  if (event.kind != ui::EventKind::kAlertKey || event.key != kCtrlClick) return false;
  if (Find(event.control) == nullptr) return false;
  Choose(event.control);
  // The click counts as handled even when the menu was left without a choice.
  return true;
}

}  // namespace plr::in
