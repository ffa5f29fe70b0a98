// FieldNavigator: Enter and the arrow keys move the focus through a form as Tab and Shift+Tab do.
//
// Enter, Down and Right go to the next control, Up and Left to the previous one, by control kind:
//
//   text (multi-line)           Enter (given back to the text as Shift+Enter, a line break)
//   text, single-line attribute Enter, Down, Up
//   entry                       Down, Enter, Up
//   spin box, combo box         Enter
//   list, drop-down list        Enter; Right and Left too unless SetAlerts is given a non-zero flag
//   button                      Up, Down, Right, Left (Enter presses a button as always)
//   radio button                Enter
//   check box                   Enter, Up, Down, Right, Left
//
//   in::FieldNavigator navigator(*this);   // with the procedure's other objects, before the window opens
//   navigator.Init();
//   navigator.ExcludeControl(Id("?OK"));    // forms leave their OK button alone (Enter presses it)
//   navigator.SetAlerts(0);                 // at the end of the window's opening
//
// Until SetAlerts runs the navigator does nothing; a procedure that never calls it has no such keys.
// `On` switched off makes SetAlerts and TakeEvent do nothing. Init registers the navigator with the
// window manager as its first helper, so it sees every event before the lists and the procedure.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/ui/window_manager.h"
#include "plrin/frame/event_hook.h"

namespace plr::in {

class FieldNavigator {
 public:
  explicit FieldNavigator(ui::WindowManager& manager, bool on = true);
  virtual ~FieldNavigator();
  FieldNavigator(const FieldNavigator&) = delete;
  FieldNavigator& operator=(const FieldNavigator&) = delete;

  void Init();
  // Leaves a control to its own key handling; a control is excluded at most once.
  void ExcludeControl(int control);
  // Alerts the keys on every control of the window that is not excluded (the controls there now);
  // a non-zero flag leaves Left and Right of lists unalerted.
  virtual void SetAlerts(std::uint8_t flag);
  // True when the event was one of the navigator's keys and the focus has been moved.
  virtual bool TakeEvent(const ui::Event& event);
  // Presses a key on the focused control: Tab and Shift+Tab accept what was typed into it and move
  // the focus to the next or previous control in tab order (Window::MoveFocus); other keys go to the
  // window as the user's key press.
  virtual void PressKey(ui::KeyCode key);
  void Kill();

  std::vector<std::int16_t> EXCLUDEDCONTROL;
  std::uint8_t INITED = 0;
  bool On = true;

 protected:
  ui::WindowManager& manager() { return wm_; }

 private:
  bool Excluded(int control) const;
  bool Alerted(int control, ui::KeyCode key) const;

  ui::WindowManager& wm_;
  EventHook<FieldNavigator> hook_;
  bool registered_ = false;
  std::map<int, std::vector<ui::KeyCode>> alerted_;
};

}  // namespace plr::in
