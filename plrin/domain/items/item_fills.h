// The item list's two maintenance fills, run over the whole item file in one transaction each:
// every category in use becomes a value of the "INM Category" drop list, and blank default
// locations and areas are filled ("KVA" / "STORE", "WAREHOUSE" becomes "WHSE") and made upper case.
// Rights are the caller's to check; a failure rolls the whole fill back.
#pragma once

#include <string>

namespace plr::in::domain {

struct FillOutcome {
  bool ok = false;
  long count = 0;      // drop-list values added, or items changed
  std::string action;  // when !ok: the action and file for the file-error notice ("Saving INMaster")
};

// Adds a drop-list value (field "INM Category") for every category in use that has none yet.
FillOutcome FillCategoryDropList();

// Fills and upper-cases every item's default location and area; an item whose location and area
// would then name no existing area is left as it is.
FillOutcome FillDefaultLocations();

}  // namespace plr::in::domain
