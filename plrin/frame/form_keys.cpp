/*
 * Adds editing keys to a form through a hook on its window manager: Arm registers the hook and
 * alerts the right button, and TakeEvent then claims a click only when the focused control is an
 * edit control.
 */
#include "plrin/frame/form_keys.h"

#include "plrin/frame/edit_context_menu.h"

namespace plr::in {

FormKeys::FormKeys(ui::WindowManager& manager) : wm_(manager), hook_(*this), navigator_(manager) {}

FormKeys::~FormKeys() {
  // The hook is a member, so the manager must let go of it before this object is gone.
  if (registered_) wm_.RemoveItem(hook_);
}

void FormKeys::Arm(int okControl) {
  if (!wm_.HasWindow()) return;
  // Arm may run again; the hook is still added just once.
  if (!registered_) {
    wm_.AddItem(hook_);
    registered_ = true;
  }
  wm_.window().Alert(ui::key::kMouseRight);
  navigator_.Init();
  if (okControl != 0) navigator_.ExcludeControl(okControl);
  navigator_.SetAlerts(0);
}

bool FormKeys::TakeEvent(const ui::Event& event) {
  if (event.kind != ui::EventKind::kAlertKey || event.key != ui::key::kMouseRight || !wm_.HasWindow())
    return false;
  const ui::Window& w = wm_.window();
  const int focus = w.focus();
  if (focus == 0 || event.control != focus) return false;
  const ui::ControlKind kind = w.Ctl(focus).kind;
  if (kind != ui::ControlKind::kEntry && kind != ui::ControlKind::kSpin && kind != ui::ControlKind::kCombo) {
    return false;
  }
  // A negative answer from the menu leaves the event unclaimed.
  return EditContextMenu(wm_) >= 0;
}

}  // namespace plr::in
