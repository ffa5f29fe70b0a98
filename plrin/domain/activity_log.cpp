/*
 * Builds one activity row stamped with the current user and time and inserts it, with a second
 * entry that writes only when the setting asks for it.
 */
#include "plrin/domain/activity_log.h"

#include "platform/core/datetime.h"
#include "platform/data/file_manager.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

data::Status WriteActivityRow(std::string_view activity, std::string_view description) {
  plrdata::USERLOGRecord row;
  data::FileManager log(plrdata::USERLOGSchema(), row, "UserLog");
  const data::Status primed = log.TryPrimeRecord();
  if (primed != data::Status::kOk) return primed;
  row.UserID = plrdata::USERID;
  // One clock reading gives both fields, so a row written around midnight can't pair one day's
  // date with the next day's time.
  const core::Now now = core::CurrentNow();
  row.Date = now.date;
  row.Time = now.time;
  row.Activity = activity;
  row.Description = description;
  const data::Status inserted = log.TryInsert();
  if (inserted != data::Status::kOk) log.CancelPrime();
  return inserted;
}

bool LogUserActivity(std::string_view activity, std::string_view description) {
  if (plrdata::GLO.LOGUSERACTIVITY != 2) return false;
  return WriteActivityRow(activity, description) == data::Status::kOk;
}

}  // namespace plr::in::domain
