// The lookups with descriptions the windows show beside an entry: whether a ledger account, a
// location, an area, an item, a job, a cost code, a piece of equipment or a cost category is stored, and its
// description. Each reads through a private record buffer (the thread's buffers, which forms and
// lists bind, are never touched) and answers "not found" for a blank id.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plr::in::domain {

// The description of a stored record; no value when there is no such record.
using Description = std::optional<std::string>;

Description AccountDescription(std::string_view account);                      // GLMASTER
Description LocationDescription(std::string_view location);                    // INLOC
Description AreaDescription(std::string_view location, std::string_view bin);  // INBIN
// Whether an area with this id is stored at any location.
bool AreaIdExists(std::string_view bin);
Description ItemDescription(std::string_view item);              // INMASTER
Description JobDescription(std::string_view job);                // JCHEADER: the job's name
bool CostCodeExists(std::string_view costCode);                  // JCCODE (the dictionary holds no text)
Description EquipmentDescription(std::string_view equipment);    // EQHEADER
Description CostCategoryDescription(std::string_view category);  // EQCODE

// The item an entry of an item id names, its id as the item file holds it: the item of exactly that
// id, else the one item whose id is the same but for the case of its letters ("audit-b01" typed for
// AUDIT-B01). None for a blank id, when no item matches, and when several match but for case (the
// entry's lookup then lets the user choose).
std::optional<std::string> FindItemId(std::string_view typed);

}  // namespace plr::in::domain
