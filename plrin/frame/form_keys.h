// FormKeys: the keys a ticket, batch or adjustment form adds to its window: Enter and the arrow keys
// move the focus (FieldNavigator, the OK button excluded) and the right mouse button on the focused
// entry, spin box or combo box opens the edit context menu (EditContextMenu). A right click anywhere
// else goes on to the form's own handling.
//
//   in::FormKeys keys_{*this};   // member of the form
//   keys_.Arm(Id("?OK"));        // when the window has opened
#pragma once

#include "platform/ui/window_manager.h"
#include "plrin/frame/event_hook.h"
#include "plrin/frame/field_navigator.h"

namespace plr::in {

class FormKeys {
 public:
  explicit FormKeys(ui::WindowManager& manager);
  ~FormKeys();
  FormKeys(const FormKeys&) = delete;
  FormKeys& operator=(const FormKeys&) = delete;

  // Sets the navigator up over the window's controls (leaving `okControl` alone) and alerts the
  // right mouse button on the window.
  void Arm(int okControl);
  // True when the event was a right click on the focused edit control (the menu has been handled).
  bool TakeEvent(const ui::Event& event);

 private:
  ui::WindowManager& wm_;
  EventHook<FormKeys> hook_;
  bool registered_ = false;
  FieldNavigator navigator_;
};

// Shows a control's bound value in place of what the user typed there, also when the value is the
// one it showed before: a date key's answer replaces a date the picture refused.
inline void ShowValueAgain(ui::Window& window, int control) {
  window.Ctl(control).edited = false;
  window.Display(control);
}

// Disables a control. When it held the focus (Tab had just taken the focus there and the field left
// disables it), the focus goes on to the next control in tab order, as Tab would have taken it had
// the control been disabled already: what the user types next goes there, not into the field left.
inline void DisableKeepingFocus(ui::Window& window, int control) {
  window.Disable(control);
  if (window.focus() != control || window.acceptAll) return;
  if (const int next = window.NextField(control, false); next != 0 && next != control) window.Select(next);
}

}  // namespace plr::in
