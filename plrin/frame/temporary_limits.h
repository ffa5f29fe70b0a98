// A print over a limit set made for that print alone: how the item windows and the reports start a
// report family with limits the user did not save.
#pragma once

#include <functional>

#include "suite/plrdata/files/limits.h"

namespace plr::in {

// Prints a report over a limit set made for this print (no owner): the row is inserted with the
// fields `fill` sets, its id handed to the report in REPORTFILTER, and afterwards that row, and only
// that one, is deleted. Failures are shown as the runtime's error text followed by " Inserting
// POLimits" or " Deleting POLimits". Answers false when the row could not be made (nothing ran).
bool PrintOverTemporaryLimitSet(const std::function<void()>& report,
                                const std::function<void(plrdata::POLIMITSRecord&)>& fill);

}  // namespace plr::in
