// EditINMasterInPlace: "Inventory Price File Edit in Place", every item (active and inactive) in a
// grid whose nine cells are edited directly: Add and Change edit a row in place, Delete removes the
// highlighted item after a confirmation. Every write first checks the read-only flag and the item
// maintenance right (a refused user cannot start an edit). An existing item keeps its id: the grid
// refuses to rename it, since its prices, vendor prices, components and stock rows are kept under it.
#pragma once

namespace plr::in {

void EditINMasterInPlace();

}  // namespace plr::in
