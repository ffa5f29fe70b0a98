/*
 * Guards a posting so that one user of a company posts at a time, and runs the backup and posting
 * steps inside that guard. PostingHandoff drives it: BeginActivity writes the activity into the
 * user's NETUSER row with a NETSTAMP row for its start, the supplied steps run, and EndActivity
 * removes both. Once the activity is recorded, the paths through PostingHandoff lead to
 * EndActivity rather than returning early. NETUSER and NETSTAMP are reached through per-thread
 * record buffers, so each fetch replaces what the previous one left there.
 */
#include "plrin/domain/posting/handoff.h"

#include <filesystem>

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/files/schema_util.h"
#include "suite/plrdata/globals.h"

namespace plr::in::posting {

namespace pd = plr::plrdata;
using data::Status;

// The unique primary key allows one stamp per user and company, which is why BeginActivity must
// choose between update and insert.
const data::FileSchema& NETSTAMPSchema() {
  using Rec = NETSTAMPRecord;
  static const data::FileSchema schema =
      data::SchemaBuilder<Rec>("NETSTAMP", "NETS")
          .Label("NetStamp")
          .PLR_FIELD(UserID)
          .PLR_FIELD(CompanyID)
          .PLR_FIELD(Date)
          .PLR_FIELD(Time)
          .Key("KeyUserCompany", {"UserID", "CompanyID"}, data::KeyUnique | data::KeyPrimary)
          .Build();
  return schema;
}

namespace {

// Buffer bound to Stamps below: FetchStamp leaves the row it found here, and updates write from
// it. It is declared first because Stamps takes a reference to it.
thread_local NETSTAMPRecord NETS;
thread_local data::FileManager Stamps{NETSTAMPSchema(), NETS};

// Hundredths of a second since day 0 of the runtime's calendar.
long long Hundredths(core::Date d, core::Time t) {
  // A day has 24 * 60 * 60 * 100 = 8640000 hundredths. Time values count from 1, with 0 meaning no
  // time, so day 2 with time 101 gives 17280000 + 100 = 17280100.
  return static_cast<long long>(d.value) * 8640000LL + (t.value > 0 ? t.value - 1 : 0);
}

bool FetchStamp(const std::string& user, const std::string& company) {
  Stamps.Clear();
  NETS.UserID = user;
  NETS.CompanyID = company;
  return Stamps.TryFetch("KeyUserCompany") == Status::kOk;
}

// Looks the blocker up through the shared USERFILE buffer, so pd::USR holds that user's row
// afterwards. First name Ann and last name Lee give "Right now Ann L. is ...".
std::string BlockMessage(const std::string& user, const std::string& activity) {
  std::string first = user;
  std::string initial;
  pd::Access.USERFILE.Clear();
  pd::USR.UserID = user;
  if (pd::Access.USERFILE.TryFetch("KeyUserID") == Status::kOk) {
    first = pd::USR.FirstName.str();
    if (!pd::USR.LastName.IsBlank()) initial = pd::USR.LastName.str().substr(0, 1);
  }
  return "Right now " + first + " " + initial + ". is " + activity + ".|You may post when they are finished.";
}

}  // namespace

ActivityOutcome BeginActivity(const std::string& user, const std::string& company,
                              const std::string& activity, std::chrono::minutes lease) {
  ActivityOutcome out;
  auto& net = pd::Access.NETUSER;
  data::Transaction tx({net, Stamps});
  if (!tx.Started()) {
    out.result = ActivityResult::kFailed;
    out.message = data::LastError().Message();
    return out;
  }
  const core::Now now = core::CurrentNow();
  const long long nowH = Hundredths(now.date, now.time);
  // The default lease of 120 minutes becomes 120 * 60 * 100 = 720000 hundredths, the unit of nowH.
  const long long leaseH = static_cast<long long>(lease.count()) * 60 * 100;
  // The other users' rows of the company, in file order.
  struct Row {
    std::string user;
    std::string activity;
  };
  // Collected before any row is handled, because clearing a stale activity repositions the same
  // file manager and would disturb the walk.
  std::vector<Row> busy;
  net.Clear();
  net.SetFileOrder();
  while (net.TryNext() == Status::kOk) {
    // Both sides are compared at the field's width, as stored. The user's own row is skipped, so
    // an activity left over from their own earlier session does not block them.
    if (pd::NET.UserID == core::Text<3>(user) || !(pd::NET.CompanyID == core::Text<5>(company))) continue;
    if (!pd::NET.Activity.IsBlank()) busy.push_back({pd::NET.UserID.str(), pd::NET.Activity.str()});
  }
  for (const Row& r : busy) {
    const bool stamped = FetchStamp(r.user, company);
    // Strictly older: a stamp exactly 720000 hundredths old still blocks under the default lease.
    if (stamped && nowH - Hundredths(NETS.Date, NETS.Time) > leaseH) {
      // Left behind by a workstation that stopped: clear it.
      net.Clear();
      // The buffer no longer holds this user's row after the walk, so it is fetched again by key
      // before the update.
      pd::NET.UserID = r.user;
      pd::NET.CompanyID = company;
      if (net.TryFetch("KeyUserCompany") == Status::kOk) {
        pd::NET.Activity = "";
        if (net.TryUpdate() != Status::kOk) {
          out.result = ActivityResult::kFailed;
          out.message = data::LastError().Message();
          return out;
        }
      }
      FetchStamp(r.user, company);
      Stamps.TryDelete();
      continue;
    }
    // The first activity that is not stale ends the check, before the user's own row is touched or
    // anything is committed.
    out.result = ActivityResult::kBusy;
    out.blocker = r.user;
    out.message = BlockMessage(r.user, r.activity);
    return out;
  }
  net.Clear();
  pd::NET.UserID = user;
  pd::NET.CompanyID = company;
  if (net.TryFetch("KeyUserCompany") != Status::kOk) {
    out.result = ActivityResult::kNotLoggedIn;
    out.message = "User " + user + " is not logged in to company " + company + ".|Posting is not possible.";
    return out;
  }
  pd::NET.Activity = activity;
  Status s = net.TryUpdate();
  if (s == Status::kOk) {
    // An existing stamp is overwritten with the new start, which restarts the lease.
    const bool had = FetchStamp(user, company);
    NETS.UserID = user;
    NETS.CompanyID = company;
    NETS.Date = now.date;
    NETS.Time = now.time;
    s = had ? Stamps.TryUpdate() : Stamps.TryInsert();
  }
  // Commit is reached only when both the activity and its stamp were written.
  if (s != Status::kOk || tx.Commit() != Status::kOk) {
    out.result = ActivityResult::kFailed;
    out.message = data::LastError().Message() + " Saving NetUser";
    return out;
  }
  return out;
}

// Row and stamp go in one transaction, so an activity is not left without its stamp, which would
// block the other users regardless of age. An absent row or stamp is no failure.
bool EndActivity(const std::string& user, const std::string& company) {
  auto& net = pd::Access.NETUSER;
  data::Transaction tx({net, Stamps});
  if (!tx.Started()) return false;
  net.Clear();
  pd::NET.UserID = user;
  pd::NET.CompanyID = company;
  if (net.TryFetch("KeyUserCompany") == Status::kOk) {
    pd::NET.Activity = "";
    if (net.TryUpdate() != Status::kOk) return false;
  }
  if (FetchStamp(user, company) && Stamps.TryDelete() != Status::kOk) return false;
  return tx.Commit() == Status::kOk;
}

std::string_view HandoffTitle(HandoffKind kind) {
  switch (kind) {
    case HandoffKind::kOk:
    case HandoffKind::kBackupFailed:
      return {};
    case HandoffKind::kBusy:
      return "Please Wait ...";
    case HandoffKind::kNotLoggedIn:
      return "Not Logged In";
    case HandoffKind::kFailed:
      return "Posting";
    case HandoffKind::kFileError:
    case HandoffKind::kNotCleared:
      return "File Error";
  }
  return {};
}

HandoffOutcome PostingHandoff(const HandoffCase& which, siblings::PostingSet set,
                              const std::vector<std::int32_t>& batches, const HandoffSteps& steps) {
  // Copied at the start, so EndActivity clears the same user and company even if a step changes
  // the globals.
  const std::string user = pd::USERID.str();
  const std::string company = pd::COMPANYID.str();
  // The posting is announced to the other workstations in NetNotify.ini: a pipe, a device or a huge
  // file in its place stops the posting before it begins, naming the file.
  const std::filesystem::path control(pd::CONTROLPATH.str().empty() ? std::string(".")
                                                                    : pd::CONTROLPATH.str());
  core::IniFile notify(control / "NetNotify.ini");
  // Checked before BeginActivity, so a refusal here leaves no activity to clear.
  if (const std::string refused = notify.Refusal(); !refused.empty())
    return HandoffOutcome::Refused(HandoffKind::kFailed, "The posting cannot be announced: " + refused);
  const ActivityOutcome begun = BeginActivity(user, company, which.activity);
  switch (begun.result) {
    case ActivityResult::kRecorded:
      break;
    case ActivityResult::kBusy:
      return HandoffOutcome::Refused(HandoffKind::kBusy, begun.message);
    case ActivityResult::kNotLoggedIn:
      return HandoffOutcome::Refused(HandoffKind::kNotLoggedIn, begun.message);
    case ActivityResult::kFailed:
      return HandoffOutcome::Refused(HandoffKind::kFailed, begun.message);
  }
  // Announce the posting to the other workstations.
  notify.Set(company, "Posting Alert", "0");

  // The user's own row says whether a backup comes first: a posting that cannot read it does not
  // go ahead (it would skip a backup the user asked for).
  HandoffOutcome out;
  plrdata::USERFILERecord own;
  // A record of its own keeps this read out of the shared pd::USR buffer.
  data::FileManager users(plrdata::USERFILESchema(), own);
  own.UserID = user;
  if (users.TryFetch("KeyUserID") != Status::kOk) {
    out = HandoffOutcome::FileError(HandoffKind::kFileError);
  } else if (own.PrePostBackup != 0 && !(steps.backup && steps.backup())) {
    // Also reached when a backup is wanted but no backup step was supplied. The message is empty
    // because this outcome has no title to show.
    out = HandoffOutcome::Refused(HandoffKind::kBackupFailed, {});
  } else {
    // POSTTYPE carries the request in and the result out: it starts as 11 or 13, and refresh runs
    // only if the posting step has changed it to kPostingDone.
    pd::POSTTYPE = which.type;
    siblings::PostingRequest request;
    request.type = which.type;
    request.set = set;
    request.batches = batches;
    if (steps.post) steps.post(request);
    if (pd::POSTTYPE == pd::kPostingDone && steps.refresh) steps.refresh();
  }
  // EndActivity stands first in the condition so that it runs whatever the outcome. A failure to
  // clear is reported only when nothing failed earlier, so the first cause is kept.
  if (!EndActivity(user, company) && out.ok())
    out = HandoffOutcome::FileError(HandoffKind::kNotCleared, " Saving NetUser");
  return out;
}

}  // namespace plr::in::posting
