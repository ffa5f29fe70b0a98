/*
 * Compares two snapshots of a window's control rectangles, one from before a resize and one from
 * after, and reports only what the change made worse. Places takes a snapshot; NewOverlaps and
 * LeftTheWindow read two of them by control number, so both must come from the same window in the
 * order of controls(). Faults already present in the first snapshot are not reported.
 */
#include "testing/window_layout.h"

#include <algorithm>
#include <cstddef>

namespace plr::testlib {
namespace {

// Controls that have a place of their own in the window (not menus, toolbars' buttons or tabs).
bool Placed(const ui::Window& w, int id) {
  // Climbs through the parents until number 0 ends the chain, so a button inside a toolbar is left
  // out with it.
  for (int c = id; c != 0; c = w.Ctl(c).parent) {
    switch (w.Ctl(c).kind) {
      case ui::ControlKind::kMenuBar:
      case ui::ControlKind::kMenu:
      case ui::ControlKind::kItem:
      case ui::ControlKind::kSeparator:
      case ui::ControlKind::kToolbar:
        return false;
      default:
        break;
    }
  }
  return w.Ctl(id).kind != ui::ControlKind::kTab;
}

bool Overlap(const ui::Rect& a, const ui::Rect& b) {
  // Strict comparisons: rectangles that merely share an edge, such as x 0 width 10 beside x 10, do
  // not overlap.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool Within(const ui::Rect& r, int width, int height) {
  return r.x >= 0 && r.y >= 0 && r.x + r.width <= width && r.y + r.height <= height;
}

const ui::Rect& At(const std::vector<ui::Rect>& places, int id) {
  // Control numbers start at 1, so 0 must not be passed: it would wrap to a huge index.
  return places[static_cast<std::size_t>(id - 1)];
}

}  // namespace

std::vector<ui::Rect> Places(const ui::Window& w) {
  std::vector<ui::Rect> out;
  for (const auto& c : w.controls()) out.push_back(c.at);
  return out;
}

std::vector<std::string> NewOverlaps(const ui::Window& w, const std::vector<ui::Rect>& before,
                                     const std::vector<ui::Rect>& after) {
  std::vector<std::string> out;
  // The shorter snapshot sets the limit, which keeps At in range when controls were added in
  // between.
  const int n = static_cast<int>(std::min(before.size(), after.size()));
  for (int a = 1; a <= n; ++a) {
    if (!Placed(w, a)) continue;
    for (int b = a + 1; b <= n; ++b) {
      if (!Placed(w, b)) continue;
      const int ta = w.TabOf(a), tb = w.TabOf(b);
      if (ta != 0 && tb != 0 && ta != tb) continue;  // never shown together
      if (Overlap(At(after, a), At(after, b)) && !Overlap(At(before, a), At(before, b))) {
        out.push_back(w.Ctl(a).equate + " over " + w.Ctl(b).equate);
      }
    }
  }
  return out;
}

std::vector<std::string> LeftTheWindow(const ui::Window& w, const ui::Rect& beforeSize,
                                       const std::vector<ui::Rect>& before, const ui::Rect& afterSize,
                                       const std::vector<ui::Rect>& after) {
  std::vector<std::string> out;
  const int n = static_cast<int>(std::min(before.size(), after.size()));
  for (int id = 1; id <= n; ++id) {
    if (!Placed(w, id) || !Within(At(before, id), beforeSize.width, beforeSize.height)) continue;
    if (!Within(At(after, id), afterSize.width, afterSize.height)) out.push_back(w.Ctl(id).equate);
  }
  return out;
}

int MainList(const ui::Window& w) {
  int best = 0;
  long bestArea = 0;
  for (const auto& c : w.definition().controls) {
    const long area = static_cast<long>(c.at.width) * c.at.height;
    // The strict comparison keeps the first of equal lists and passes over a list without area.
    if (c.kind == ui::ControlKind::kList && area > bestArea) {
      best = c.id;
      bestArea = area;
    }
  }
  return best;
}

}  // namespace plr::testlib
