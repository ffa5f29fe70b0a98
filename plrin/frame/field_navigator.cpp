/*
 * Turns alerted Enter and arrow keys into focus moves. Init hooks the object into the window
 * manager, SetAlerts asks the window for the keys and records them per control, and TakeEvent then
 * acts on a key only if it was recorded for the focused control. Exclusions are checked both when
 * alerting and when an event arrives.
 */
#include "plrin/frame/field_navigator.h"

#include <algorithm>

namespace plr::in {

using ui::ControlKind;
namespace key = ui::key;

FieldNavigator::FieldNavigator(ui::WindowManager& manager, bool on) : On(on), wm_(manager), hook_(*this) {}

FieldNavigator::~FieldNavigator() {
  if (registered_) wm_.RemoveItem(hook_);
}

void FieldNavigator::Init() {
  // Each Init empties the exclusions, so ExcludeControl has to be called after it. The hook is
  // added only the first time.
  EXCLUDEDCONTROL.clear();
  if (!registered_) {
    wm_.AddItem(hook_);
    registered_ = true;
  }
}

bool FieldNavigator::Excluded(int control) const {
  return std::find(EXCLUDEDCONTROL.begin(), EXCLUDEDCONTROL.end(), control) != EXCLUDEDCONTROL.end();
}

bool FieldNavigator::Alerted(int control, ui::KeyCode k) const {
  auto it = alerted_.find(control);
  return it != alerted_.end() && std::find(it->second.begin(), it->second.end(), k) != it->second.end();
}

void FieldNavigator::ExcludeControl(int control) {
  if (!Excluded(control)) EXCLUDEDCONTROL.push_back(static_cast<std::int16_t>(control));
}

void FieldNavigator::SetAlerts(std::uint8_t flag) {
  if (!On || !wm_.HasWindow()) return;
  ui::Window& w = wm_.window();
  // The record is rebuilt from nothing, so a control excluded since an earlier call drops out of
  // it.
  alerted_.clear();
  for (const ui::Control& c : w.controls()) {
    if (c.equate.empty() || Excluded(c.id)) continue;
    std::vector<ui::KeyCode> keys;
    switch (c.kind) {
      case ControlKind::kText:
        keys = c.singleLine ? std::vector<ui::KeyCode>{key::kEnter, key::kDown, key::kUp}
                            : std::vector<ui::KeyCode>{key::kEnter};
        break;
      case ControlKind::kEntry:
        keys = {key::kDown, key::kEnter, key::kUp};
        break;
      case ControlKind::kSpin:
      case ControlKind::kCombo:
      case ControlKind::kRadio:
        keys = {key::kEnter};
        break;
      case ControlKind::kList:
      case ControlKind::kDropList:
        keys = {key::kEnter};
        if (flag == 0) keys.insert(keys.end(), {key::kRight, key::kLeft});
        break;
      case ControlKind::kButton:
        keys = {key::kUp, key::kDown, key::kRight, key::kLeft};
        break;
      case ControlKind::kCheck:
        keys = {key::kEnter, key::kUp, key::kDown, key::kRight, key::kLeft};
        break;
      default:
        break;
    }
    for (ui::KeyCode k : keys) w.Alert(c.id, k);
    if (!keys.empty()) alerted_[c.id] = std::move(keys);
  }
  // Reached only when the navigator is on and a window exists; after an early return TakeEvent
  // goes on ignoring events.
  INITED = 1;
}

bool FieldNavigator::TakeEvent(const ui::Event& event) {
  if (!On || INITED != 1 || !wm_.HasWindow()) return false;
  ui::Window& w = wm_.window();
  const int focus = w.focus();
  if (focus == 0 || event.kind != ui::EventKind::kAlertKey || event.control != focus) return false;
  // Other code may alert keys on the same control. Only keys recorded by SetAlerts are taken, and
  // the rest pass on to the procedure. A control excluded after SetAlerts is also left alone from
  // here on.
  if (Excluded(focus) || !Alerted(focus, event.key)) return false;
  const ui::Control& c = w.Ctl(focus);
  switch (event.key) {
    case key::kEnter:
      if (c.kind == ControlKind::kText && c.singleLine) {
        // A single-line text moves on. (Its Shift+Enter would land on the next control, where it
        // could press a button or open a list's form, so it is not sent.)
        PressKey(key::kTab);
      } else if (c.kind == ControlKind::kText) {
        // A multi-line text keeps its line break: Enter goes back to it as Shift+Enter.
        PressKey(ui::kShiftMod | key::kEnter);
        PressKey(key::kShift);
      } else {
        PressKey(key::kTab);
      }
      return true;
    case key::kUp:
    case key::kLeft:
      PressKey(ui::kShiftMod | key::kTab);
      return true;
    case key::kDown:
    case key::kRight:
      PressKey(key::kTab);
      return true;
    default:
      return false;
  }
}

void FieldNavigator::PressKey(ui::KeyCode k) {
  ui::Window& w = wm_.window();
  if (k == key::kTab || k == (ui::kShiftMod | key::kTab)) {
    // As the window's own Tab: what was typed into the control is accepted first.
    w.MoveFocus(k != key::kTab);
    return;
  }
  w.UserPressKey(k);
}

// The hook stays registered until the destructor. With INITED at 0 it lets every event through,
// and a later Init does not add it twice.
void FieldNavigator::Kill() {
  EXCLUDEDCONTROL.clear();
  alerted_.clear();
  INITED = 0;
}

}  // namespace plr::in
