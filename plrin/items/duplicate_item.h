// DuplicateItem: "Duplicate Existing Item" makes a new item as a copy of MOD.SourceItemID under the id
// and description the user gives (MOD.TargetItemID, MOD.TargetItemDescription), with the source's
// components (rows where it is the parent), sales prices and vendor prices.
//
// The copy is one transaction: when it cannot start the user is told the files are busy and nothing
// is written; the first failed write undoes everything and shows one message, and the window stays
// open. The new item starts with no stock: on hand, on order, committed and quantity are 0, in step
// with its (absent) stock rows, cost layers and order lines. On success the window closes and leaves
// the new id in MOD.TargetItemID; Cancel clears both target values.
#pragma once

namespace plr::in {

void DuplicateItem();

}  // namespace plr::in
