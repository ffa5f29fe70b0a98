// Claims on batches and the tags of one batch-list window.
//
// A claim is the claimant's user id in INB:InUseUserID. Every change of a claim is a conditional
// update of that one field: the batch is read, the condition checked on what was read, and the
// write is refused when another station changed the row in between (the read is then repeated).
// A claim is never written back from a batch record read earlier.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plrin/domain/batches/ticket_files.h"

namespace plr::in::batches {

enum class ClaimResult : std::uint8_t {
  kDone,         // the claim is (or already was) as asked
  kHeldByOther,  // another user holds the batch (the claim was not changed)
  kNoBatch,      // no batch with that id
  kFailed,       // a file error (LastError says which)
};

// Takes the claim for `user` when the batch is free or already the user's own.
ClaimResult ClaimBatch(std::uint16_t batchId, const std::string& user);
// Takes over the claim of `expectedHolder` (after the user chose Proceed on the warning that named
// that holder). Refused with kHeldByOther when the claim has changed to someone else meanwhile.
ClaimResult TakeOverClaim(std::uint16_t batchId, const std::string& user, const std::string& expectedHolder);
// Releases the claim when it is `user`'s own; a claim of someone else is left alone (kHeldByOther),
// a free batch answers kDone.
ClaimResult ReleaseClaim(std::uint16_t batchId, const std::string& user);

// The claim as stored now (blank when free); nullopt-like empty + false when there is no batch.
bool ReadBatch(std::uint16_t batchId, plrdata::INBATCHRecord& out);
// True when `holder` is logged in to `company` (has a NETUSER row).
bool LoggedIn(const std::string& holder, const std::string& company);
// True when the batch belongs to another user and is secure (1 disallow, 2 hide).
bool SecureForOthers(const plrdata::INBATCHRecord& batch, const std::string& user);

// --- tags of one batch-list window ---

// What a tag operation asks of the user and reports back.
struct TagPrompts {
  // "Batch In Use" with the holder named; true = Proceed.
  std::function<bool(const std::string& holder)> proceedOverClaim;
};

enum class TagResult : std::uint8_t {
  kTagged,
  kUntagged,
  kReadOnly,       // read-only user: refused
  kSecureRefused,  // "This batch can only be tagged by user ..."
  kCancelled,      // the user chose Cancel on "Batch In Use"
  kHeldByOther,    // the claim changed hands while asking: refused
  kNoBatch,
  kFailed,
};

class BatchTags {
 public:
  BatchTags(std::string user, std::string company, bool readOnly)
      : user_(std::move(user)), company_(std::move(company)), readOnly_(readOnly) {}

  bool Contains(std::int32_t id) const;
  bool Empty() const { return ids_.empty(); }
  const std::vector<std::int32_t>& Ids() const { return ids_; }  // ascending

  // Tag toggle of one batch: security refusal, claim check and warning, claim taken; or untag with
  // the own claim released.
  TagResult Toggle(std::uint16_t batchId, const TagPrompts& prompts);
  // Tags every batch given (the list's batches) when none is held by another user; other users'
  // secure batches are left untagged and unclaimed. kHeldByOther (nothing changed) otherwise.
  TagResult TagAll(const std::vector<std::uint16_t>& batches);
  // Reverses the tags over the list's batches: tagged ones are untagged (own claims released),
  // untagged ones are tagged by Toggle's rules (a refusal or Cancel leaves that batch untagged).
  TagResult Reverse(const std::vector<std::uint16_t>& batches, const TagPrompts& prompts,
                    std::vector<std::pair<std::uint16_t, TagResult>>* refusals = nullptr);
  // Releases the user's own claims of the tagged batches and empties the tags.
  TagResult UntagAll();
  // Forgets the tags (claims are released by UntagAll first when wanted).
  void Clear() { ids_.clear(); }

 private:
  void Add(std::int32_t id);
  void Remove(std::int32_t id);

  std::string user_;
  std::string company_;
  bool readOnly_;
  std::vector<std::int32_t> ids_;
};

}  // namespace plr::in::batches
