// Small pieces the record forms share: the title a form takes for its request, and the stored
// position of a window that keeps none of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/window_manager.h"

namespace plr::in {

// The title of a form for its request: `adding` for an add, `changing` for a change, "View Record"
// for a view; any other request leaves the window's own title.
void SetRequestTitle(ui::Window& window, int request, const std::string& adding, const std::string& changing);

// A window that opens where it is designed and keeps no position: what its procedure has stored in
// the settings ("XPos", "YPos", "Width", "Height") is read before the window opens and put back as
// it was once the window has closed.
//
//   kept_.Read(*this);                                         // in Init, before OpenWindow
//   ui::Level Kill() override { return kept_.Kill(*this); }
class KeptWindowPosition {
 public:
  void Read(const ui::WindowManager& manager);
  // The window manager's own Kill (the frame stores the position), then what was read is put back
  // when the window had opened.
  ui::Level Kill(ui::WindowManager& manager) const;

 private:
  std::vector<std::optional<std::string>> kept_;
};

}  // namespace plr::in
