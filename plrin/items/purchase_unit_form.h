// UpdateINCnvrt: the form of one purchase unit (INCNVRT) of the item in the INMASTER buffer: the unit's
// name and its conversion factor, the selling units in one purchase unit (greater than 0). Request 1
// add, 2 change, 3 delete (at once, without the window), 6 view. Every write first checks the
// read-only flag and the item maintenance right. The window opens where it is designed and its
// position is not kept.
#pragma once

namespace plr::in {

void UpdateINCnvrt();

}  // namespace plr::in
