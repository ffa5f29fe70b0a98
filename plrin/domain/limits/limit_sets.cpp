/*
 * Reads, copies, renumbers and deletes stored limit sets together with the list rows and
 * favourites that refer to them by LimitID. The changing procedures follow one path: start a
 * transaction, fetch the set inside it, change the set, then its dependent rows, and commit last;
 * a failed step returns before the commit. Rows are read into the record buffer bound to their
 * file manager, so values needed after a later read or prime are copied out first. The remaining
 * functions read through managers of their own or work on a record already fetched.
 */
#include "plrin/domain/limits/limit_sets.h"

#include <charconv>
#include <optional>
#include <vector>

#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/status.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "suite/plrdata/files/suite.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::limits {
namespace {

namespace pd = plr::plrdata;
using data::Status;

// Takes its text from the last data error, so it belongs directly after the failing call. A busy
// status keeps its own outcome; the others become kFailed.
LimitResult Failed(Status s) {
  LimitResult r;
  r.outcome = s == Status::kBusy ? LimitOutcome::kBusy : LimitOutcome::kFailed;
  r.message = data::LastError().Description();
  return r;
}

LimitResult Ok(std::uint32_t id) {
  LimitResult r;
  r.outcome = LimitOutcome::kOk;
  r.id = id;
  return r;
}

bool UserExists(std::string_view user) {
  pd::USERFILERecord row;
  data::FileManager users(pd::USERFILESchema(), row);
  row.UserID = std::string(user);
  return users.TryFetch("KeyUserID") == Status::kOk;
}

// A set, its list rows and its favourites, in one transaction.
struct SetWithRows {
  pd::POLIMITSRecord set;
  pd::LIMLISTRecord list;
  pd::MEMLIMITRecord fav;
  data::FileManager sets{pd::POLIMITSSchema(), set, "POLimits"};
  data::FileManager lists{pd::LIMLISTSchema(), list, "LimList"};
  data::FileManager favs{pd::MEMLIMITSchema(), fav, "MemLimit"};
  // Members are built in the order declared and destroyed in reverse: the records must precede the
  // managers bound to them, and the managers the transaction that covers them.
  data::Transaction tx{{sets, lists, favs}};
};

// Reads set `id` in a started transaction; answers the outcome when the transaction did not start or
// the set could not be read, nothing when it was read.
std::optional<LimitResult> FetchInTransaction(data::Transaction& tx, data::FileManager& sets,
                                              pd::POLIMITSRecord& set, std::uint32_t id) {
  if (!tx.Started()) return Failed(tx.StartStatus());
  set.LimitID = id;
  if (const Status s = sets.TryFetch("KeyLimitID"); s != Status::kOk) {
    if (s == Status::kNotFound) return LimitResult{LimitOutcome::kNotFound, id, {}, {}};
    return Failed(s);
  }
  return std::nullopt;
}

// The rows of the set's list rows (one key range).
std::vector<std::int64_t> ListRowsOf(data::FileManager& lists, pd::LIMLISTRecord& list, std::uint32_t id) {
  std::vector<std::int64_t> rows;
  list.LimitFile = std::string(kLimitFile);
  list.LimitID = id;
  // The prefix of two covers the file and the id set above, so rows of the set are read whatever
  // their LimitType.
  if (lists.SetPrefix("KeyLimit", 2) == Status::kOk) {
    while (lists.TryNext() == Status::kOk) rows.push_back(lists.CurrentRowId());
  }
  return rows;
}

// The rows of the favourites that name the set (MEMLIMIT has no key on the set: a filtered walk).
std::vector<std::int64_t> FavouriteRowsOf(data::FileManager& favs, const pd::MEMLIMITRecord& fav,
                                          std::uint32_t id) {
  std::vector<std::int64_t> rows;
  if (favs.SetFileOrder() == Status::kOk) {
    while (favs.TryNext() == Status::kOk) {
      // fav is the buffer favs fills, so it holds the row just read. The id alone does not decide:
      // LimitFile must match too.
      if (fav.LimitID == id && core::Clip(fav.LimitFile.str()) == kLimitFile)
        rows.push_back(favs.CurrentRowId());
    }
  }
  return rows;
}

}  // namespace

// The bounds are filled in even when the range is not selected; FilterRange then ignores them.
TextRange TextRange::ItemsOf(const pd::POLIMITSRecord& set) {
  return {set.SelectedPONumbers == 1, core::Clip(set.POFrom.str()), core::Clip(set.POTo.str())};
}

// Both bounds are inclusive and an empty one leaves its side open: from "100" with an empty to
// keeps everything from "100" up. The field name becomes part of the filter's text, while the
// bounds are passed as parameters.
void FilterRange(data::View& view, const TextRange& range, const char* field) {
  if (!range.selected) return;
  if (!range.from.empty()) view.Filter(std::string(field) + " >= ?", {range.from});
  if (!range.to.empty()) view.Filter(std::string(field) + " <= ?", {range.to});
}

// An empty type returns the list rows of every type. A view that cannot be opened gives an empty
// list, just as a set without rows does.
std::vector<pd::LIMLISTRecord> ReadListRows(std::uint32_t id, std::string_view type) {
  std::vector<pd::LIMLISTRecord> out;
  pd::LIMLISTRecord row;
  data::FileManager rows(pd::LIMLISTSchema(), row, "LimList");
  data::View view(rows);
  view.RangeEquals("LL:LimitFile", std::string(kLimitFile)).RangeEquals("LL:LimitID", id);
  if (!type.empty()) view.RangeEquals("LL:LimitType", std::string(type));
  view.Order("KeyLimit");
  if (view.Open() != Status::kOk) return out;
  while (view.TryNext() == Status::kOk) out.push_back(row);
  return out;
}

int CountLimitSets(std::string_view report, int most) {
  pd::POLIMITSRecord row;
  data::FileManager sets(pd::POLIMITSSchema(), row, "POLimits");
  data::View view(sets);
  view.RangeEquals("POL:Report", std::string(report)).Order("KeyReport");
  if (view.Open() != Status::kOk) return 0;
  // The limit is tested before each read, so counting stops at most: with five sets and most 2 the
  // answer is 2 and no third row is read.
  int n = 0;
  while (n < most && view.TryNext() == Status::kOk) ++n;
  return n;
}

data::Status FetchLimitSet(std::uint32_t id, pd::POLIMITSRecord& out) {
  if (id == 0) return Status::kNotFound;
  pd::POLIMITSRecord row;
  data::FileManager sets(pd::POLIMITSSchema(), row);
  row.LimitID = id;
  const Status read = sets.TryFetch("KeyLimitID");
  // The caller's record is written only on success; on any other status it keeps what it held.
  if (read == Status::kOk) out = row;
  return read;
}

bool ReadLimitSet(std::uint32_t id, pd::POLIMITSRecord& out) {
  return FetchLimitSet(id, out) == Status::kOk;
}

// The whole text must be a number that fits 32 bits. "12" gives 12, while "12a", "-5", an empty
// text and 4294967296 give 0, which FetchLimitSet answers with kNotFound.
std::uint32_t LimitIdOfFilter(std::string_view filter) {
  const std::string text = core::LeftJustify(core::Clip(filter));
  std::uint32_t id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return id;
}

std::string CopyTitle(std::string_view title) {
  std::string out = "Copy of " + core::Clip(std::string(title));
  // The prefix takes 8 of the 40 characters, so at most the first 32 of the title remain.
  if (out.size() > 40) out.resize(40);
  return out;
}

// A lock never holds against the set's own user.
bool LockedForUser(const pd::POLIMITSRecord& set, std::string_view user) {
  return set.Locked == 1 && core::Clip(set.UserID.str()) != core::Clip(std::string(user));
}

// The name is returned only when the lock holds against this user and its owner is still in the
// user file. An empty answer thus also covers a locked set whose owner is blank or cannot be
// found, and DeleteLimitSet goes ahead on it.
std::string LockingOwner(const pd::POLIMITSRecord& set, std::string_view user) {
  if (!LockedForUser(set, user) || set.UserID.IsBlank()) return {};
  const std::string owner = core::Clip(set.UserID.str());
  return UserExists(owner) ? owner : std::string();
}

LimitResult DeleteLimitSet(std::uint32_t id, std::string_view user) {
  SetWithRows f;
  if (auto refused = FetchInTransaction(f.tx, f.sets, f.set, id)) return *refused;
  if (std::string owner = LockingOwner(f.set, user); !owner.empty()) {
    return {LimitOutcome::kLocked, id, owner, {}};
  }
  if (const Status s = f.sets.TryDelete(); s != Status::kOk) return Failed(s);
  // The row ids are collected before the first delete, so the walk is over by the time rows
  // disappear. Reget then brings each row back as the current one.
  for (const std::int64_t row : ListRowsOf(f.lists, f.list, id)) {
    if (f.lists.Reget(row) != Status::kOk || f.lists.TryDelete() != Status::kOk)
      return Failed(Status::kDriverError);
  }
  for (const std::int64_t row : FavouriteRowsOf(f.favs, f.fav, id)) {
    if (f.favs.Reget(row) != Status::kOk || f.favs.TryDelete() != Status::kOk)
      return Failed(Status::kDriverError);
  }
  if (const Status s = f.tx.Commit(); s != Status::kOk) return Failed(s);
  return Ok(id);
}

// Without asCopy the new set differs from its source only in its id; with it, the title, user,
// date and lock are set afresh.
LimitResult DuplicateLimitSet(std::uint32_t id, std::string_view user, core::Date today, bool copyListRows,
                              bool asCopy) {
  pd::POLIMITSRecord set;
  pd::LIMLISTRecord list;
  data::FileManager sets(pd::POLIMITSSchema(), set, "POLimits");
  data::FileManager lists(pd::LIMLISTSchema(), list, "LimList");
  data::Transaction tx({sets, lists});
  if (auto refused = FetchInTransaction(tx, sets, set, id)) return *refused;
  // Priming puts a new LimitID into this same buffer, so the source is saved first, then restored
  // with the new id over the old one.
  const pd::POLIMITSRecord source = set;
  if (const Status s = sets.TryPrimeRecord(); s != Status::kOk) return Failed(s);
  const std::uint32_t newId = set.LimitID;
  set = source;
  set.LimitID = newId;
  if (asCopy) {
    set.ReportTitle = CopyTitle(source.ReportTitle.str());
    set.UserID = std::string(user);
    set.ModifyDate = today;
    set.Locked = 0;
  }
  if (const Status s = sets.TryInsert(); s != Status::kOk) {
    sets.CancelPrime();
    return Failed(s);
  }
  if (copyListRows) {
    // The source rows are all read before the first insert because reading and inserting share the
    // list buffer.
    std::vector<pd::LIMLISTRecord> rows;
    list.LimitFile = std::string(kLimitFile);
    list.LimitID = id;
    if (lists.SetPrefix("KeyLimit", 2) == Status::kOk) {
      while (lists.TryNext() == Status::kOk) rows.push_back(list);
    }
    for (pd::LIMLISTRecord row : rows) {
      list = {};
      if (lists.TryPrimeRecord() != Status::kOk) return Failed(Status::kDriverError);
      // Each copy takes the primed RecordID and the new set's id, and keeps its other fields.
      row.RecordID = list.RecordID;
      row.LimitID = newId;
      list = row;
      if (lists.TryInsert() != Status::kOk) return Failed(Status::kDriverError);
    }
  }
  if (const Status s = tx.Commit(); s != Status::kOk) return Failed(s);
  return Ok(newId);
}

// Gives an existing set a new id without inserting a row. If set 7 is to become 12, priming
// supplies the 12, the prime is cancelled, and the row that held 7 is updated, followed by its
// list rows and favourites.
LimitResult RenumberLimitSet(std::uint32_t id) {
  SetWithRows f;
  if (auto refused = FetchInTransaction(f.tx, f.sets, f.set, id)) return *refused;
  const pd::POLIMITSRecord source = f.set;
  // Remembered before priming, so that Reget can return to the set's own row for the update.
  const std::int64_t row = f.sets.CurrentRowId();
  if (const Status s = f.sets.TryPrimeRecord(); s != Status::kOk) return Failed(s);
  const std::uint32_t newId = f.set.LimitID;
  f.sets.CancelPrime();
  if (const Status s = f.sets.Reget(row); s != Status::kOk) return Failed(s);
  f.set = source;
  f.set.LimitID = newId;
  if (const Status s = f.sets.TryUpdate(); s != Status::kOk) return Failed(s);
  // LimitID is part of the range being walked and is about to change, so the rows are listed under
  // the old id first.
  for (const std::int64_t r : ListRowsOf(f.lists, f.list, id)) {
    if (const Status s = f.lists.Reget(r); s != Status::kOk) return Failed(s);
    f.list.LimitID = newId;
    if (const Status s = f.lists.TryUpdate(); s != Status::kOk) return Failed(s);
  }
  for (const std::int64_t r : FavouriteRowsOf(f.favs, f.fav, id)) {
    if (const Status s = f.favs.Reget(r); s != Status::kOk) return Failed(s);
    f.fav.LimitID = newId;
    if (const Status s = f.favs.TryUpdate(); s != Status::kOk) return Failed(s);
  }
  if (const Status s = f.tx.Commit(); s != Status::kOk) return Failed(s);
  return Ok(newId);
}

FavouriteOutcome AddFavourite(std::uint32_t id, std::string_view user, std::string_view reportName,
                              std::string_view title, std::string* error) {
  pd::MEMLIMITRecord fav;
  data::FileManager favs(pd::MEMLIMITSchema(), fav, "MemLimit");
  auto fail = [&] {
    if (error) *error = data::LastError().Description();
    return FavouriteOutcome::kFailed;
  };
  // The insert in one transaction; the unique key on set, family and user decides: two sessions
  // adding the same favourite at once leave one row, and the second is told it was already there.
  data::Transaction tx({favs});
  if (!tx.Started()) return fail();
  fav = {};
  if (favs.TryPrimeRecord() != Status::kOk) {
    // Called only to fill in the error text; the outcome it returns is replaced by kNotNumbered.
    fail();
    return FavouriteOutcome::kNotNumbered;
  }
  fav.LimitID = id;
  fav.UserID = std::string(user);
  fav.LimitFile = std::string(kLimitFile);
  fav.ReportName = std::string(reportName);
  fav.ReportTitle = std::string(title);
  if (const Status s = favs.TryInsert(); s != Status::kOk) {
    // The error is saved before CancelPrime, and put back below so that fail reports the insert's
    // own error.
    const data::ErrorState e = data::LastError();
    favs.CancelPrime();
    // Only a duplicate on this key means the favourite exists, and error is then left unwritten; a
    // duplicate on another key is a failure.
    if (s == Status::kDuplicateKey && e.key == "KeySetFamilyUser") return FavouriteOutcome::kAlreadyAdded;
    data::SetError(e);
    return fail();
  }
  if (tx.Commit() != Status::kOk) return fail();
  return FavouriteOutcome::kAdded;
}

}  // namespace plr::in::limits
