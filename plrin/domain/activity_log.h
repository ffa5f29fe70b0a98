// The user activity log (USERLOG): the one writer of its rows, for windows and domain services alike.
#pragma once

#include <string_view>

#include "platform/data/status.h"

namespace plr::in::domain {

// Adds one USERLOG row whatever the setting: USERID, today's date, the current time, the activity
// (module area, cut to 40 characters) and the description (cut to 100). Answers the insert's status
// (the caller decides whether a failure matters, e.g. inside a transaction it rolls back).
data::Status WriteActivityRow(std::string_view activity, std::string_view description);

// When GLO.LOGUSERACTIVITY is 2, writes the row (WriteActivityRow). Answers true when a row was
// written; a failed write is not reported: the activity log never holds up the work it records.
bool LogUserActivity(std::string_view activity, std::string_view description);

}  // namespace plr::in::domain
