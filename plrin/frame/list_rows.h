// The lists that fill their own rows (one row per entry of a vector the window holds): the green
// bar of the user's options and the entry behind the selected row.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/colour.h"
#include "platform/ui/control.h"
#include "platform/ui/window.h"

namespace plr::in {

// The first, third, fifth ... row on `band`, the others on no colour.
inline void BandRows(std::vector<ui::ListRow>& rows, core::Colour band) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (ui::ListCell& cell : rows[r].cells) cell.colours.bg = r % 2 == 0 ? band : core::kNoColour;
  }
}

// The entry of `entries` (a vector) behind the selected row of list control `list`; null when no
// row is selected or the selection is past the end.
template <class V>
auto SelectedEntry(const ui::Window& w, int list, V& entries) -> decltype(&entries[0]) {
  const int row = w.Ctl(list).selected;
  if (row < 1 || static_cast<std::size_t>(row) > entries.size()) return nullptr;
  return &entries[static_cast<std::size_t>(row - 1)];
}

}  // namespace plr::in
