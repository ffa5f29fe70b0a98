/*
 * Makes one limit row, runs the report while the row exists, and removes the row by its id. If
 * priming or inserting fails, the notice is shown and the report never starts.
 */
#include "plrin/frame/temporary_limits.h"

#include <string>

#include "platform/data/file_manager.h"
#include "platform/data/status.h"
#include "plrin/frame/frame.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in {
namespace {

namespace pd = plr::plrdata;
using data::Status;

void ShowNotice(std::string_view action) {
  ShowFileErrorNotice(action);
}

}  // namespace

bool PrintOverTemporaryLimitSet(const std::function<void()>& report,
                                const std::function<void(pd::POLIMITSRecord&)>& fill) {
  pd::POLIMITSRecord row;
  data::FileManager limits(pd::POLIMITSSchema(), row, "POLimits");
  if (limits.TryPrimeRecord() != Status::kOk) {
    ShowNotice("Autoincrementing POLimits");
    return false;
  }
  fill(row);
  // Set after `fill`, so an owner that `fill` put in is overwritten.
  row.UserID = "";  // a temporary row has no owner
  if (limits.TryInsert() != Status::kOk) {
    // Copied before CancelPrime, whose own work could replace the last error, and put back for the
    // notice.
    const data::ErrorState error = data::LastError();
    limits.CancelPrime();
    data::SetError(error);
    ShowNotice("Inserting POLimits");
    return false;
  }
  const std::uint32_t id = row.LimitID;
  pd::REPORTFILTER = std::to_string(id);
  // The row goes on every path, also when the report throws.
  struct Remove {
    data::FileManager& limits;
    pd::POLIMITSRecord& row;
    std::uint32_t id;
    ~Remove() {
      // The buffer is emptied and the row fetched again by id, so the delete does not rely on what
      // the report left there. A row already gone is no error.
      row = {};
      row.LimitID = id;
      const Status found = limits.TryFetch("KeyLimitID");
      if (found == Status::kOk) {
        if (limits.TryDelete() != Status::kOk) ShowNotice("Deleting POLimits");
      } else if (found != Status::kNotFound) {
        ShowNotice("Deleting POLimits");
      }
    }
  } remove{limits, row, id};
  report();
  return true;
}

}  // namespace plr::in
