// The window resizer (the class library's WindowResizeClass): lays a window's controls out again for
// the window's size, from their places in the design.
//
// The window manager attaches one to every window whose definition says `resize` (WindowManager::
// resizer()); it lays the controls out when the window opens (at a kept size, OPENMAX/MAXHEIGHT or a
// width the procedure gave it) and whenever the window is sized (EventKind::kSized, posted when the
// user drags an edge or maximises the window, or by a procedure that changed the size).
//
// Each control's strategy is worked out from the design unless the procedure sets one:
//   - lists, multi-line texts, sheets and scrolled images grow with the window;
//   - a group, option, panel or box grows where a control inside it grows (a panel, box or group
//     holds the controls that lie inside it, whether or not the definition nests them);
//   - the growth along each direction is shared by the growing controls that lie one after the
//     other in it; a control beyond a growing one moves on by that growth;
//   - a control beside a growing one keeps its place at the start of it, unless it belongs to a run
//     of controls (a button bar) that ends at the growing control's far edge and does not start at
//     its near one: then the run moves with that edge (OK and Cancel under a list go right, Close
//     at the bottom of a right-hand bar goes down).
// Controls keep their size unless they grow. Every control inside a container is laid out within
// it, the tabs of a sheet each within the sheet.
//
// The layout is worked out from the design each time, so a control the procedure itself places
// (a photograph fitted to its box) is to be left out (kLeftOut); controls created at run time are
// never touched.
#pragma once

#include <map>
#include <vector>

#include "platform/ui/window_manager.h"

namespace plr::ui {

class WindowResizer : public WindowComponent {
 public:
  // A strategy is a combination of these flags, relative to the control's container: kFixed keeps
  // the control's size and place (it stays at the top left), kMoveRight and kMoveDown move it with
  // the container's right and bottom edges, kGrowWidth and kGrowHeight make it grow (sharing the
  // growth with the controls growing before or after it). kLeftOut: the resizer never touches it.
  enum Strategy { kFixed = 0, kMoveRight = 1, kMoveDown = 2, kGrowWidth = 4, kGrowHeight = 8, kLeftOut = 16 };

  // Attaches itself to the window manager (before other components: the layout is in place when
  // they and the procedure see the window sized) and takes the window's present layout as the design.
  explicit WindowResizer(WindowManager& manager);
  ~WindowResizer() override;

  // Overrides the strategy worked out for a control (a combination of the flags above).
  void SetStrategy(int control, int strategy) { strategies_[control] = strategy; }
  // The window size at which the controls stand where the design puts them (by default the design
  // window's own size): a window that widens itself to show a panel beside its list gives the wider
  // size, so the list does not grow over the panel.
  void SetDesignSize(int width, int height);
  // Takes the window's present layout and size as the design.
  void Init();
  // Lays the controls out for the window's present size.
  void Resize();
  Level TakeEvent(const Event& e) override;

 private:
  struct Layout;
  WindowManager& wm_;
  int designWidth_ = 0, designHeight_ = 0;
  std::vector<Rect> rects_;  // the design place of each control (index: number - 1)
  std::map<int, int> strategies_;
};

}  // namespace plr::ui
