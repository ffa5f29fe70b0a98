// TextCaseMenu: the user's choice of text case for free-text entries.
//
// Each entry has a rule kept by GETCASE under a field name ("INT:Description"): "DEF" (as typed),
// "CAP" (capitalised words) or "UPR" (all capitals). When the window opens, Add reads the stored rule
// (none stored: the rule the entry was defined with) and sets the entry's case switches to match.
// Ctrl with the left mouse button on the entry opens the menu "small text", "Capitalized Text",
// "ALL CAPS", the current rule marked with a bullet and the others indented by three blanks; a choice
// sets the switches and, when it differs from the current rule, is stored for every form that uses
// the field name.
//
//   in::TextCaseMenu textCase_{*this};          // member of the window procedure
//   textCase_.Add(Id("?INT:Description"), "INT:Description");   // after OpenWindow
//
// The menu is handed every event before the procedure's own handling (a Ctrl+click on one of its
// entries ends there).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/window_manager.h"
#include "plrin/frame/event_hook.h"

namespace plr::in {

// The rule an entry shows as defined now: "UPR" when upper case, else "CAP" when capitalising, else "DEF".
std::string ControlTextCase(const ui::Control& control);
// Sets the entry's switches for a rule: "DEF" clears both, "CAP" capitalises (and clears upper case,
// which would hide it), "UPR" sets upper case; any other text leaves them as they are.
void ApplyTextCase(ui::Control& control, std::string_view rule);
// The menu text for the current rule: "\u2022 small text|   Capitalized Text|   ALL CAPS" for "DEF".
std::string TextCaseMenuText(std::string_view current);

class TextCaseMenu {
 public:
  static constexpr ui::KeyCode kCtrlClick = ui::kCtrlMod | ui::key::kMouseLeft;

  explicit TextCaseMenu(ui::WindowManager& manager);
  ~TextCaseMenu();
  TextCaseMenu(const TextCaseMenu&) = delete;
  TextCaseMenu& operator=(const TextCaseMenu&) = delete;

  // Puts an entry under the menu (the window must be open): applies its stored rule and alerts
  // Ctrl+left click on it. A control the window does not hold (0) is passed over.
  void Add(int control, std::string field);
  // The stored rule of an entry, else the one its switches show (empty for an entry not added).
  std::string Rule(int control) const;
  // Shows the menu of an added entry; answers the rule chosen (empty when none was).
  std::string Choose(int control);
  // True when the event was a Ctrl+left click on an added entry (and has been handled).
  bool TakeEvent(const ui::Event& event);

 private:
  struct Entry {
    int control = 0;
    std::string field;
  };
  const Entry* Find(int control) const;

  ui::WindowManager& wm_;
  EventHook<TextCaseMenu> hook_;
  bool registered_ = false;
  std::vector<Entry> entries_;
};

}  // namespace plr::in
