/*
 * Takes, transfers and releases user claims on batch records, and manages a window's set of tagged
 * batches along with them. The claim functions differ in the condition and new value they hand to
 * ChangeClaim, which does the read, the test and the guarded write. Toggle, TagAll and UntagAll
 * call them before changing the tag ids, so a tag follows its claim and not the other way round.
 * The ids stay sorted and without duplicates, which the binary searches depend on.
 */
#include "plrin/domain/batches/claims.h"

#include <algorithm>

#include "platform/data/file_manager.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::batches {

namespace pd = plr::plrdata;
using data::Status;

namespace {

// Bounds the repeats when other stations keep changing the same row.
constexpr int kAttempts = 20;

// The batch file through a buffer and manager of its own (the thread's INB buffer, which forms and
// lists show, is never touched).
struct BatchFile {
  pd::INBATCHRecord row;
  data::FileManager file{pd::INBATCHSchema(), row, "INBatch"};
  // Reads the batch; true when found.
  bool Fetch(std::uint16_t batchId) {
    file.Clear();
    row.BatchID = batchId;
    return file.TryFetch("KeyBatchID") == Status::kOk;
  }
};

// Sets INB:InUseUserID to `to` when `allowed(current claim)` holds, as one conditional update;
// repeats the read when another station changed the row in between.
template <class Allowed>
ClaimResult ChangeClaim(std::uint16_t batchId, const std::string& to, Allowed allowed) {
  BatchFile b;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!b.Fetch(batchId)) {
      // Fetch answers only found or not, so the last error code tells a missing batch from a file
      // error; it has to be read before another file call replaces it.
      return data::ErrorCode() == static_cast<int>(Status::kNotFound) ? ClaimResult::kNoBatch
                                                                      : ClaimResult::kFailed;
    }
    // Tested again on each attempt against the claim just read, so a claim taken by someone else
    // between two attempts ends the loop.
    if (!allowed(b.row.InUseUserID.str())) return ClaimResult::kHeldByOther;
    // Nothing is written when the claim already stands as asked.
    if (core::Text<3>(to) == b.row.InUseUserID) return ClaimResult::kDone;
    // Taken before InUseUserID is set, since it must hold the row as read for the update to detect
    // another station's change.
    const data::RecordImage asRead = b.file.Snapshot();
    b.row.InUseUserID = to;
    const Status s = b.file.TryUpdateIfUnchanged(asRead);
    if (s == Status::kOk) return ClaimResult::kDone;
    if (s == Status::kNotFound) return ClaimResult::kNoBatch;
    if (s != Status::kChanged) return ClaimResult::kFailed;
  }
  // Reached when every attempt lost to another change of the row; the claim was not set.
  return ClaimResult::kHeldByOther;
}

bool Same(const std::string& a, const std::string& b) {
  // Both ids are brought to the claim field's form, so a user id compares equal to the claim
  // stored from it.
  return core::Text<3>(a) == core::Text<3>(b);
}

}  // namespace

ClaimResult ClaimBatch(std::uint16_t batchId, const std::string& user) {
  return ChangeClaim(batchId, user, [&](const std::string& c) { return c.empty() || Same(c, user); });
}

ClaimResult TakeOverClaim(std::uint16_t batchId, const std::string& user, const std::string& expectedHolder) {
  // The holder named in the warning is accepted besides the usual two cases. If the warning named
  // AB and CD holds the batch by now, the test fails and CD keeps the claim.
  return ChangeClaim(batchId, user, [&](const std::string& c) {
    return c.empty() || Same(c, user) || Same(c, expectedHolder);
  });
}

ClaimResult ReleaseClaim(std::uint16_t batchId, const std::string& user) {
  // Only the user's own claim is released; a free batch is already as asked.
  return ChangeClaim(batchId, "", [&](const std::string& c) { return c.empty() || Same(c, user); });
}

bool ReadBatch(std::uint16_t batchId, pd::INBATCHRecord& out) {
  BatchFile b;
  if (!b.Fetch(batchId)) return false;
  // Written only when the batch was read; otherwise out keeps its old contents.
  out = b.row;
  return true;
}

bool LoggedIn(const std::string& holder, const std::string& company) {
  pd::NETUSERRecord row;
  data::FileManager users(pd::NETUSERSchema(), row, "NetUser");
  row.UserID = holder;
  row.CompanyID = company;
  return users.TryFetch("KeyUserCompany") == Status::kOk;
}

bool SecureForOthers(const pd::INBATCHRecord& batch, const std::string& user) {
  // Any nonzero Secure counts, so levels 1 and 2 are treated alike here.
  return batch.Secure != 0 && !(batch.UserID == core::Text<10>(user));
}

// --- tags ---

bool BatchTags::Contains(std::int32_t id) const {
  return std::binary_search(ids_.begin(), ids_.end(), id);
}

void BatchTags::Add(std::int32_t id) {
  auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
  // lower_bound gives the place that keeps the order, and an id already there is not inserted
  // twice.
  if (it == ids_.end() || *it != id) ids_.insert(it, id);
}

void BatchTags::Remove(std::int32_t id) {
  auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (it != ids_.end() && *it == id) ids_.erase(it);
}

TagResult BatchTags::Toggle(std::uint16_t batchId, const TagPrompts& prompts) {
  if (readOnly_) return TagResult::kReadOnly;
  pd::INBATCHRecord batch;
  if (!ReadBatch(batchId, batch)) return TagResult::kNoBatch;
  // Comes before the tag test, so it applies to untagging too.
  if (SecureForOthers(batch, user_)) return TagResult::kSecureRefused;
  if (Contains(batchId)) {
    const ClaimResult r = ReleaseClaim(batchId, user_);
    // Only a file error keeps the tag. When the claim has passed to someone else or the batch is
    // gone, there is nothing of the user's left to release and the tag goes.
    if (r == ClaimResult::kFailed) return TagResult::kFailed;
    Remove(batchId);
    return TagResult::kUntagged;
  }
  // This value only picks the path; the claim call reads the row again, so a change made while the
  // prompt is open is noticed.
  const std::string holder = batch.InUseUserID.str();
  ClaimResult r;
  if (!holder.empty() && !Same(holder, user_) && LoggedIn(holder, company_)) {
    // Without a prompt callback the answer counts as Cancel.
    if (!prompts.proceedOverClaim || !prompts.proceedOverClaim(holder)) return TagResult::kCancelled;
    r = TakeOverClaim(batchId, user_, holder);
  } else if (!holder.empty() && !Same(holder, user_)) {
    // The holder is not logged in to the company: the claim is stale and taken silently.
    r = TakeOverClaim(batchId, user_, holder);
  } else {
    r = ClaimBatch(batchId, user_);
  }
  switch (r) {
    case ClaimResult::kDone:
      Add(batchId);
      return TagResult::kTagged;
    case ClaimResult::kHeldByOther:
      return TagResult::kHeldByOther;
    case ClaimResult::kNoBatch:
      return TagResult::kNoBatch;
    case ClaimResult::kFailed:
      break;
  }
  return TagResult::kFailed;
}

TagResult BatchTags::TagAll(const std::vector<std::uint16_t>& batches) {
  if (readOnly_) return TagResult::kReadOnly;
  std::vector<std::uint16_t> wanted;
  for (std::uint16_t id : batches) {
    pd::INBATCHRecord batch;
    if (!ReadBatch(id, batch)) continue;
    // Comes before the secure test and does not ask whether the holder is logged in: one claim of
    // another user, even a stale one or one on a secure batch, refuses the whole call while
    // nothing is claimed yet.
    if (!batch.InUseUserID.IsBlank() && !Same(batch.InUseUserID.str(), user_)) return TagResult::kHeldByOther;
    if (!SecureForOthers(batch, user_)) wanted.push_back(id);
  }
  std::vector<std::uint16_t> taken;
  for (std::uint16_t id : wanted) {
    const bool had = Contains(id);
    const ClaimResult r = ClaimBatch(id, user_);
    if (r == ClaimResult::kDone) {
      // Batches tagged before the call are left out, so the undo does not release claims this
      // window already had.
      if (!had) taken.push_back(id);
      continue;
    }
    if (r == ClaimResult::kNoBatch) continue;
    // Someone claimed a batch meanwhile: undo what this call claimed and change nothing.
    for (std::uint16_t t : taken) ReleaseClaim(t, user_);
    return r == ClaimResult::kHeldByOther ? TagResult::kHeldByOther : TagResult::kFailed;
  }
  // The tags change only once the claim loop is through, so a refusal leaves them as they were.
  for (std::uint16_t id : wanted) Add(id);
  return TagResult::kTagged;
}

TagResult BatchTags::Reverse(const std::vector<std::uint16_t>& batches, const TagPrompts& prompts,
                             std::vector<std::pair<std::uint16_t, TagResult>>* refusals) {
  if (readOnly_) return TagResult::kReadOnly;
  // Toggle changes ids_ during the loop, so the starting state is kept apart. If 5 is untagged and
  // listed twice, the first turn tags it, and the second sees that it differs from before and
  // skips it.
  const std::vector<std::int32_t> before = ids_;
  for (std::uint16_t id : batches) {
    const bool was = std::binary_search(before.begin(), before.end(), static_cast<std::int32_t>(id));
    if (was != Contains(id)) continue;  // already changed (listed twice)
    const TagResult r = Toggle(id, prompts);
    if (r != TagResult::kTagged && r != TagResult::kUntagged && refusals != nullptr)
      refusals->emplace_back(id, r);
  }
  // Says only that the pass was made; single refusals are reported through refusals.
  return TagResult::kTagged;
}

TagResult BatchTags::UntagAll() {
  if (readOnly_) return TagResult::kReadOnly;
  TagResult result = TagResult::kUntagged;
  for (std::int32_t id : ids_) {
    // A failed release does not stop the others, but it decides the result. The cast loses
    // nothing, as ids_ is filled only from 16-bit batch numbers.
    if (ReleaseClaim(static_cast<std::uint16_t>(id), user_) == ClaimResult::kFailed)
      result = TagResult::kFailed;
  }
  ids_.clear();
  return result;
}

}  // namespace plr::in::batches
