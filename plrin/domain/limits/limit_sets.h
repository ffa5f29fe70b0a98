// Saved limit sets (POLIMITS), their list rows (LIMLIST) and the users' favourites (MEMLIMIT): the
// rules every report family shares, without windows. Each operation works through file managers
// of its own (the thread's record buffers are left to the windows) and answers an outcome.
//
// - A set travels to its report as its id in decimal digits in REPORTFILTER.
// - Deleting a set deletes its LIMLIST and MEMLIMIT rows in the same transaction.
// - Duplicate copies the set, and for families that ask for it the set's LIMLIST rows, in one
//   transaction; the copy is owned by the user, unlocked, dated today, titled "Copy of " + title.
// - A favourite is one row per (set, "POLimits", user); the check and the insert are one transaction.
// - Ids come from the files' auto-numbers, which never hand a number out twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/data/status.h"
#include "suite/plrdata/files/limits.h"

namespace plr::data {
class View;
}

namespace plr::in::limits {

inline constexpr std::string_view kLimitFile = "POLimits";

// A selected text range of a set; a blank From or To is open.
struct TextRange {
  bool selected = false;
  std::string from, to;
  bool Contains(const std::string& v) const {
    if (!selected) return true;
    if (!from.empty() && v < from) return false;
    if (!to.empty() && v > to) return false;
    return true;
  }
  // The set's item range: POL:SelectedPONumbers 1 with POFrom and POTo.
  static TextRange ItemsOf(const plrdata::POLIMITSRecord& set);
};

// Bounds a view's field to a selected range (bound parameters; a blank bound stays open).
void FilterRange(data::View& view, const TextRange& range, const char* field);

enum class LimitOutcome { kOk, kNotFound, kLocked, kBusy, kFailed };

struct LimitResult {
  LimitOutcome outcome = LimitOutcome::kFailed;
  std::uint32_t id = 0;  // the set written (duplicate, temporary set)
  std::string owner;     // kLocked: the owner who holds the lock
  std::string message;   // kBusy, kFailed: the data layer's error text
  explicit operator bool() const { return outcome == LimitOutcome::kOk; }
};

// The set's list rows (LIMLIST) in key order; with a type, only the rows of that type. Nothing
// when they cannot be read.
std::vector<plrdata::LIMLISTRecord> ReadListRows(std::uint32_t id, std::string_view type = {});

// How many saved sets the report family `report` has, counting up to `most` (0 when they cannot be
// read).
int CountLimitSets(std::string_view report, int most);

// Reads a set by id into `out`; false when there is none or it cannot be read.
bool ReadLimitSet(std::uint32_t id, plrdata::POLIMITSRecord& out);
// The same telling the two apart: kOk, kNotFound (no such set, or the id 0), or the status of a read
// that failed (the thread's error state then describes it); `out` changes only on kOk.
data::Status FetchLimitSet(std::uint32_t id, plrdata::POLIMITSRecord& out);
// The id in REPORTFILTER (decimal digits, blanks around them allowed); 0 when it holds none.
std::uint32_t LimitIdOfFilter(std::string_view filter);

// "Copy of " followed by the title, cut to the title's 40 characters.
std::string CopyTitle(std::string_view title);

// The owner that keeps `user` from changing or deleting the set: a locked set whose non-blank
// owner is another user who still exists in USERFILE. Empty when the user may.
std::string LockingOwner(const plrdata::POLIMITSRecord& set, std::string_view user);
// Whether the set opens in its form for viewing only (locked by another owner, known or not).
bool LockedForUser(const plrdata::POLIMITSRecord& set, std::string_view user);

// Deletes a set with its list rows and favourites in one transaction, unless LockingOwner refuses.
LimitResult DeleteLimitSet(std::uint32_t id, std::string_view user);

// Writes a copy of the set under a new id. With `asCopy` the copy is titled "Copy of ...", owned by
// `user`, unlocked and dated `today`; without it the copy keeps every field (a set re-written under
// a new id). `copyListRows` also copies the set's LIMLIST rows. All in one transaction.
LimitResult DuplicateLimitSet(std::uint32_t id, std::string_view user, core::Date today, bool copyListRows,
                              bool asCopy = true);

// Gives a set a new id from the auto-number (a set stored with id 0 cannot be named in REPORTFILTER)
// and moves its LIMLIST and MEMLIMIT rows with it, all in one transaction. The result's id is the new one.
LimitResult RenumberLimitSet(std::uint32_t id);

// kNotNumbered: no row id could be taken from the file's auto-number; kFailed: the row could not be
// inserted.
enum class FavouriteOutcome { kAdded, kAlreadyAdded, kNotNumbered, kFailed };
FavouriteOutcome AddFavourite(std::uint32_t id, std::string_view user, std::string_view reportName,
                              std::string_view title, std::string* error = nullptr);

}  // namespace plr::in::limits
