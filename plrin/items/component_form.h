// UpdateINAsmbly: the form of one component row (INASMBLY) of an assembly or bundle item, and
// GetPartsMessage, the window that lists a bundle's parts and asks whether to add them.
//
// The item form calls UpdateINAsmbly with the parent item in the INMASTER buffer (request 1 add, 2
// change or 3 delete the row in the INASMBLY buffer, 6 view). Choosing a bundle as the component asks
// whether to add the bundle itself ("Add &Item") or its parts ("Add &Parts"). A bundle that is the
// parent or holds it (BundleAncestorsQ) is refused, for the component itself and for every part that
// "Add &Parts" would write. The parts are written in one transaction; the form then answers completed
// (GLOBALRESPONSE 1) so that the caller refreshes, without writing a row of its own. Every write (OK,
// a delete request, "Add &Parts") first checks the read-only flag and the item maintenance right.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plrin/domain/items/bundle_queues.h"

namespace plr::in {

void UpdateINAsmbly();
void GetPartsMessage();

// Fills BundleAncestorsQ for an item: the item itself and every bundle that contains it, directly or
// through other bundles. Each bundle is added once, so components that contain one another in a
// circle end the walk.
void FillBundleAncestors(const std::string& itemId);
// Whether an item id is in BundleAncestorsQ.
bool IsBundleAncestor(std::string_view itemId);

// The message of a multi-row change whose transaction could not start: nothing was written. Files
// held by another user are busy (try again); a company that cannot be written (damaged, read-only,
// disk full) says why, from the thread's error state.
void ShowTransactionRefused();

}  // namespace plr::in
