// The green bar of the lists that fill their own rows: the first, third, fifth ... row on the band
// colour of the user's options, the others on no colour.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/colour.h"
#include "platform/ui/control.h"

namespace plr::in {

inline void BandRows(std::vector<ui::ListRow>& rows, core::Colour band) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (ui::ListCell& cell : rows[r].cells) cell.colours.bg = r % 2 == 0 ? band : core::kNoColour;
  }
}

}  // namespace plr::in
