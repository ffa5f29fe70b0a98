// PrintINMaster: the "Inventory Listing", one line per item and price row (items outer-joined
// with their prices; an item without prices prints once with a zero price), selected by the filter
// expression in REPORTFILTER (empty: every item).
//
// The filter goes through the data layer's expression form with its values bound: a filter the
// form does not accept is refused with a message and nothing is printed (never the whole file).
#pragma once

#include <optional>
#include <string>

namespace plr::in::reports {

void PrintINMaster();
// The same without the preview question: `previewing` decides. Answers GLOBALRESPONSE.
int PrintItemListing(const std::string& filter, bool previewing);

}  // namespace plr::in::reports
