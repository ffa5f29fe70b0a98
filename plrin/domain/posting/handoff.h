// The posting hand-off around POSTINGCONTROL, shared by the batch lists (pick tickets) and the
// adjustment lists.
//
// Checking the other users' activities and recording one's own is one atomic step (one transaction
// over NETUSER and the activity stamps). Each activity this library records is stamped with its
// start in the file NETSTAMP (user, company, date, time); an activity whose stamp is older than the
// lease was left by a workstation that stopped without clearing it, and is cleared by the next
// check. An activity without a stamp (written by another program) always blocks. Posting is refused
// when the user's own NETUSER row is missing, when the user's own USERFILE row cannot be read (it
// says whether a backup comes first), and when a requested backup failed. Windowless: the
// lists show the outcome (plrin/ticket_frame/posting_window.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/outcome.h"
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
  std::uint8_t type = 11;                                   // 11 pick tickets, 13 adjustments
  const char* activity = "posting Inventory Pick Tickets";  // "posting Inventory Adjustments"
};
inline constexpr HandoffCase kPickTicketCase{11, "posting Inventory Pick Tickets"};
inline constexpr HandoffCase kAdjustmentCase{13, "posting Inventory Adjustments"};

// How long an activity may stand before it counts as left behind.
inline constexpr std::chrono::minutes kActivityLease{120};

enum class ActivityResult : std::uint8_t {
  kRecorded,     // no one else busy; the own activity is recorded
  kBusy,         // another user of the company is busy (`blocker` and `message` say who)
  kNotLoggedIn,  // the own NETUSER row is missing
  kFailed,       // a file error (message)
};
struct ActivityOutcome {
  ActivityResult result = ActivityResult::kRecorded;
  std::string blocker;  // user id of the busy user
  std::string message;  // the text to show
};

// The atomic step: refuses while another user of the company records an activity (stale ones
// cleared), otherwise records `activity` for the user with a stamp.
ActivityOutcome BeginActivity(const std::string& user, const std::string& company,
                              const std::string& activity, std::chrono::minutes lease = kActivityLease);
// Clears the user's activity and stamp (only the user's own row is touched).
bool EndActivity(const std::string& user, const std::string& company);

// How the hand-off ended. Every end but kOk posted nothing; the window shows `message` under the
// kind's title (HandoffTitle).
enum class HandoffKind : std::uint8_t {
  kOk,            // the request went to the posting step (which reports a failed posting itself)
  kBusy,          // another user of the company is posting: "Please Wait ..."
  kNotLoggedIn,   // the own NETUSER row is missing: "Not Logged In"
  kFailed,        // the activity could not be recorded: "Posting"
  kFileError,     // the user's own row could not be read: "File Error"
  kBackupFailed,  // the requested pre-posting backup failed (the backup step has said why)
  kNotCleared,    // the activity could not be cleared afterwards: "File Error" (the posting went ahead)
};
using HandoffOutcome = data::Outcome<HandoffKind>;
// The title of the message that shows a hand-off's outcome; empty when nothing is to be shown.
std::string_view HandoffTitle(HandoffKind kind);

// The steps of the hand-off that belong to the sibling library and talk to the user: the window
// passes PREPOSTBACKUP and POSTINGCONTROL, tests pass their own.
struct HandoffSteps {
  std::function<bool()> backup;                               // false: the backup failed
  std::function<void(const siblings::PostingRequest&)> post;  // sets POSTTYPE to 99 when it posted
  std::function<void()> refresh;                              // after a posting that posted
};

// The whole hand-off after the caller's own preconditions (read-only, tags): activity step,
// "Posting Alert" := "0", the user's own row read (a read failure stops the posting), the backup
// when the user asks for it (a failed backup stops the posting; one the user cancelled does not),
// POSTTYPE := type and the posting step with the set and batches given, `refresh` when POSTTYPE is
// 99, and the activity cleared again. Shows nothing: the caller shows the outcome.
HandoffOutcome PostingHandoff(const HandoffCase& which, siblings::PostingSet set,
                              const std::vector<std::int32_t>& batches, const HandoffSteps& steps);

}  // namespace plr::in::posting
