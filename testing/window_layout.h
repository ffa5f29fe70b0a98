// Checks of a window laid out anew (a window the user or a procedure resized): which controls came to
// overlap and which left the window. Shared by the window tests of the platform and of the library.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace plr::testlib {

// The places of a window's controls (index: number - 1).
std::vector<ui::Rect> Places(const ui::Window& w);

// Pairs of controls that can show together (on the same tab or on none; menus and tabs aside) whose
// places overlap in `after` and did not in `before`: "?A over ?B".
std::vector<std::string> NewOverlaps(const ui::Window& w, const std::vector<ui::Rect>& before,
                                     const std::vector<ui::Rect>& after);

// Controls that lay inside a window of `before` size and lie outside one of `after` size now.
std::vector<std::string> LeftTheWindow(const ui::Window& w, const ui::Rect& beforeSize,
                                       const std::vector<ui::Rect>& before, const ui::Rect& afterSize,
                                       const std::vector<ui::Rect>& after);

// The largest list of a window by its design area (0 when it has none).
int MainList(const ui::Window& w);

}  // namespace plr::testlib
