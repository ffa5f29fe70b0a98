#include "plrin/domain/activity_log.h"

#include "platform/core/datetime.h"
#include "platform/data/file_manager.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"

namespace plr::in::domain {

data::Status WriteActivityRow(std::string_view activity, std::string_view description) {
  data::FileManager& log = plrdata::Access.USERLOG;
  const data::Status primed = log.TryPrimeRecord();
  if (primed != data::Status::kOk) return primed;
  plrdata::USL.UserID = plrdata::USERID;
  const core::Now now = core::CurrentNow();
  plrdata::USL.Date = now.date;
  plrdata::USL.Time = now.time;
  plrdata::USL.Activity = activity;
  plrdata::USL.Description = description;
  const data::Status inserted = log.TryInsert();
  if (inserted != data::Status::kOk) log.CancelPrime();
  return inserted;
}

bool LogUserActivity(std::string_view activity, std::string_view description) {
  if (plrdata::GLO.LOGUSERACTIVITY != 2) return false;
  return WriteActivityRow(activity, description) == data::Status::kOk;
}

}  // namespace plr::in::domain
