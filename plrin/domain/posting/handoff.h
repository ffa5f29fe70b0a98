// The posting hand-off around POSTINGCONTROL, shared by the batch lists (pick tickets) and the
// adjustment lists.
//
// Checking the other users' activities and recording one's own is one atomic step (one transaction
// over NETUSER and the activity stamps). Each activity this library records is stamped with its
// start in the file NETSTAMP (user, company, date, time); an activity whose stamp is older than the
// lease was left by a workstation that stopped without clearing it, and is cleared by the next
// check. An activity without a stamp (written by another program) always blocks. Posting is refused
// when the user's own NETUSER row is missing, and when a requested backup did not complete.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/schema.h"
#include "suite/siblings/posting.h"

namespace plr::in::posting {

// NETSTAMP (NETS): when a user's current activity began.
struct NETSTAMPRecord {
  core::Text<3> UserID;
  core::Text<5> CompanyID;
  core::Date Date;
  core::Time Time;
};
const data::FileSchema& NETSTAMPSchema();

struct HandoffCase {
  std::uint8_t type = 11;                              // 11 pick tickets, 13 adjustments
  const char* activity = "posting Inventory Pick Tickets";  // "posting Inventory Adjustments"
};
inline constexpr HandoffCase kPickTicketCase{11, "posting Inventory Pick Tickets"};
inline constexpr HandoffCase kAdjustmentCase{13, "posting Inventory Adjustments"};

// How long an activity may stand before it counts as left behind.
inline constexpr std::chrono::minutes kActivityLease{120};

enum class ActivityResult : std::uint8_t {
  kRecorded,      // no one else busy; the own activity is recorded
  kBusy,          // another user of the company is busy (`blocker` and `message` say who)
  kNotLoggedIn,   // the own NETUSER row is missing
  kFailed,        // a file error (message)
};
struct ActivityOutcome {
  ActivityResult result = ActivityResult::kRecorded;
  std::string blocker;  // user id of the busy user
  std::string message;  // the text to show
};

// The atomic step: refuses while another user of the company records an activity (stale ones
// cleared), otherwise records `activity` for the user with a stamp.
ActivityOutcome BeginActivity(const std::string& user, const std::string& company, const std::string& activity,
                              std::chrono::minutes lease = kActivityLease);
// Clears the user's activity and stamp (only the user's own row is touched).
bool EndActivity(const std::string& user, const std::string& company);

// The whole hand-off after the caller's own preconditions (read-only, tags): activity step,
// "Posting Alert" := "0", backup when the user asks for it (a backup that did not complete stops
// the posting), POSTTYPE := type and POSTINGCONTROL with the set and batches given, `refresh` when
// POSTTYPE is 99, and the activity cleared again. Messages go through the prompter.
void PostingHandoff(const HandoffCase& which, siblings::PostingSet set, const std::vector<std::int32_t>& batches,
                    const std::function<void()>& refresh);

}  // namespace plr::in::posting
