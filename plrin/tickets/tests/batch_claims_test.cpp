// Claims by conditional updates, the tag rules, Rev tags, Tag All and Untag All.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/data/company.h"
#include "plrin/domain/batches/claims.h"
#include "plrin/tests/batches_fixture.h"

namespace plr::in::testing {
namespace {

using batches::BatchTags;
using batches::ClaimResult;
using batches::TagPrompts;
using batches::TagResult;

// Batch claims and tags on both backends.
class ClaimsTest : public testlib::OnBackends<BatchesTest> {};
PLR_INSTANTIATE_ON_BACKENDS(ClaimsTest);

// The two halves differ in timing: the first runs the other connection to its end against a held
// batch, the second lets two connections overlap on a free one.
TEST_P(ClaimsTest, ClaimsByTwoConnectionsAreConditional) {
  AddBatch(1);
  ASSERT_EQ(batches::ClaimBatch(1, "ADM"), ClaimResult::kDone);
  // Another workstation (its own connection on its own thread) can neither claim nor release it.
  ClaimResult other = ClaimResult::kDone;
  // Both results start as kDone, the value not expected, so the checks below pass only if the
  // calls really returned kHeldByOther.
  ClaimResult otherRelease = ClaimResult::kDone;
  std::thread([&] {
    other = batches::ClaimBatch(1, "WHS");
    otherRelease = batches::ReleaseClaim(1, "WHS");
  }).join();
  EXPECT_EQ(other, ClaimResult::kHeldByOther);
  EXPECT_EQ(otherRelease, ClaimResult::kHeldByOther);
  EXPECT_EQ(Claim(1), "ADM");
  EXPECT_EQ(batches::ReleaseClaim(1, "ADM"), ClaimResult::kDone);
  EXPECT_EQ(Claim(1), "");

  // Two connections racing for a free batch: exactly one wins, the claim is the winner's.
  AddBatch(2);
  // Both threads spin on this gate until it turns 1, which brings their claims close together;
  // without it the first thread could finish before the second starts.
  std::atomic<int> go{0};
  // Starting from kFailed, a result counts as a win only when ClaimBatch returned kDone.
  ClaimResult a = ClaimResult::kFailed;
  ClaimResult b = ClaimResult::kFailed;
  std::thread ta([&] {
    while (go.load() == 0) {
    }
    a = batches::ClaimBatch(2, "AAA");
  });
  std::thread tb([&] {
    while (go.load() == 0) {
    }
    b = batches::ClaimBatch(2, "BBB");
  });
  go = 1;
  ta.join();
  tb.join();
  // Each comparison adds 0 or 1, so a sum of 2 would mean both got the batch and 0 that neither
  // did.
  EXPECT_EQ((a == ClaimResult::kDone) + (b == ClaimResult::kDone), 1);
  EXPECT_EQ(Claim(2), a == ClaimResult::kDone ? "AAA" : "BBB");
}

// The last argument is the holder the caller believes in. WHS holds the batch, so naming OTH
// changes nothing, while naming WHS hands the claim to ADM.
TEST_P(ClaimsTest, TakeOverNeedsTheHolderThatWasNamed) {
  AddBatch(1, "ADM", 0, "WHS");
  EXPECT_EQ(batches::TakeOverClaim(1, "ADM", "OTH"), ClaimResult::kHeldByOther);
  EXPECT_EQ(Claim(1), "WHS");
  EXPECT_EQ(batches::TakeOverClaim(1, "ADM", "WHS"), ClaimResult::kDone);
  EXPECT_EQ(Claim(1), "ADM");
}

// One row of the tag rules: the batch's owner, security and claim going in, the answer given if
// the prompt comes up, then the expected result, the claim left behind and whether the prompt was
// expected at all.
struct TagCase {
  const char* name;
  const char* owner;
  std::uint8_t secure;
  const char* claim;
  bool holderLoggedIn;
  bool proceed;
  bool readOnly;
  TagResult expected;
  const char* claimAfter;
  bool asked;
};

TEST_P(ClaimsTest, TagRules) {
  const TagCase cases[] = {
      {"own open batch", "ADM", 0, "", false, false, false, TagResult::kTagged, "ADM", false},
      {"own secure batch", "ADM", 2, "", false, false, false, TagResult::kTagged, "ADM", false},
      {"other's open batch", "WHS", 0, "", false, false, false, TagResult::kTagged, "ADM", false},
      {"other's batch security 1", "WHS", 1, "", false, false, false, TagResult::kSecureRefused, "", false},
      {"other's batch security 2", "WHS", 2, "", false, false, false, TagResult::kSecureRefused, "", false},
      {"claimed by logged-in user, Cancel", "ADM", 0, "WHS", true, false, false, TagResult::kCancelled, "WHS",
       true},
      {"claimed by logged-in user, Proceed", "ADM", 0, "WHS", true, true, false, TagResult::kTagged, "ADM",
       true},
      {"claimed by user not logged in", "ADM", 0, "OLD", false, false, false, TagResult::kTagged, "ADM",
       false},
      {"own claim", "ADM", 0, "ADM", false, false, false, TagResult::kTagged, "ADM", false},
      {"read-only user", "ADM", 0, "", false, false, true, TagResult::kReadOnly, "", false},
  };
  std::uint16_t id = 0;
  // WHS is registered as logged in and OLD is not, which is why a claim by WHS leads to the
  // question and one by OLD is taken over without it.
  AddNetUser("WHS");
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a batch of its own, so a claim left by one, such as WHS after Cancel, cannot
    // affect the next.
    ++id;
    AddBatch(id, c.owner, c.secure, c.claim);
    if (c.holderLoggedIn) {
      // WHS is logged in (row above); OLD is not.
    }
    bool asked = false;
    // The prompt records that it was called and checks that it names the current holder; its
    // return value stands for Proceed (true) or Cancel (false).
    TagPrompts prompts{[&](const std::string& holder) {
      asked = true;
      EXPECT_EQ(holder, c.claim);
      return c.proceed;
    }};
    BatchTags tags("ADM", "PAL", c.readOnly);
    EXPECT_EQ(tags.Toggle(id, prompts), c.expected);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(Claim(id), c.claimAfter);
    // Any refusal must leave the batch out of the tags, not just return the right code.
    EXPECT_EQ(tags.Contains(id), c.expected == TagResult::kTagged);
    if (c.expected == TagResult::kTagged) {
      // Untagging releases the own claim.
      EXPECT_EQ(tags.Toggle(id, prompts), TagResult::kUntagged);
      EXPECT_EQ(Claim(id), "");
    }
  }
}

// Reverse treats each batch on its own: a refusal of 2 and 3 does not stop 4 from being tagged,
// and 1, tagged beforehand, is untagged and released.
TEST_P(ClaimsTest, RevTagsAppliesTheTagRulesAndUntagAllReleasesOnlyOwnClaims) {
  AddNetUser("WHS");
  AddBatch(1);                   // tagged below
  AddBatch(2, "ADM", 0, "WHS");  // held by a logged-in user: asks, Cancel
  AddBatch(3, "WHS", 1);         // another user's secure batch: refused
  AddBatch(4);                   // free: tagged and claimed
  BatchTags tags("ADM", "PAL", false);
  TagPrompts cancel{[](const std::string&) { return false; }};
  ASSERT_EQ(tags.Toggle(1, cancel), TagResult::kTagged);

  std::vector<std::pair<std::uint16_t, TagResult>> refusals;
  tags.Reverse({1, 2, 3, 4}, cancel, &refusals);
  EXPECT_EQ(tags.Ids(), (std::vector<std::int32_t>{4}));
  EXPECT_EQ(Claim(1), "");
  EXPECT_EQ(Claim(2), "WHS");
  EXPECT_EQ(Claim(3), "");
  EXPECT_EQ(Claim(4), "ADM");
  ASSERT_EQ(refusals.size(), 2u);
  // Refusals come in the order the ids were passed, each with its reason.
  EXPECT_EQ(refusals[0], std::make_pair(std::uint16_t{2}, TagResult::kCancelled));
  EXPECT_EQ(refusals[1], std::make_pair(std::uint16_t{3}, TagResult::kSecureRefused));

  // Another user takes batch 4 over (Proceed on their side); Untag All leaves their claim alone.
  ASSERT_EQ(tags.Toggle(1, cancel), TagResult::kTagged);
  // Run on a thread of its own to act as another connection; it names ADM because Reverse has just
  // claimed batch 4 for that user.
  std::thread([] { batches::TakeOverClaim(4, "WHS", "ADM"); }).join();
  // The tag on 4 is dropped although its claim now belongs to WHS, so the result is still
  // kUntagged.
  EXPECT_EQ(tags.UntagAll(), TagResult::kUntagged);
  EXPECT_TRUE(tags.Empty());
  EXPECT_EQ(Claim(1), "");
  EXPECT_EQ(Claim(4), "WHS");

  // A read-only user may not Rev tags, Tag All or Untag All.
  BatchTags readOnly("ADM", "PAL", true);
  EXPECT_EQ(readOnly.Reverse({1}, cancel), TagResult::kReadOnly);
  EXPECT_EQ(readOnly.TagAll({1}), TagResult::kReadOnly);
  EXPECT_EQ(readOnly.UntagAll(), TagResult::kReadOnly);
}

TEST_P(ClaimsTest, TagAllTagsNothingWhenOneBatchIsHeldAndSkipsOthersSecureBatches) {
  AddBatch(1);
  AddBatch(2, "WHS", 0);
  AddBatch(3, "WHS", 2);
  AddBatch(4, "ADM", 0, "WHS");
  BatchTags tags("ADM", "PAL", false);
  // TagAll is given no prompts, so the claim on 4 refuses the whole call instead of raising a
  // question. Batch 1, listed earlier and free, must end up without a claim too.
  EXPECT_EQ(tags.TagAll({1, 2, 3, 4}), TagResult::kHeldByOther);
  EXPECT_TRUE(tags.Empty());
  EXPECT_EQ(Claim(1), "");
  EXPECT_EQ(Claim(4), "WHS");

  // With the claim on 4 now ADM's own, nothing blocks the same list any more.
  ASSERT_TRUE(batches::TakeOverClaim(4, "ADM", "WHS") == ClaimResult::kDone);
  EXPECT_EQ(tags.TagAll({1, 2, 3, 4}), TagResult::kTagged);
  // Batch 3 is left out for its security of 2 without failing the call, while 2, also owned by WHS
  // but open, is tagged.
  EXPECT_EQ(tags.Ids(), (std::vector<std::int32_t>{1, 2, 4}));
  EXPECT_EQ(Claim(2), "ADM");
  EXPECT_EQ(Claim(3), "");
}

}  // namespace
}  // namespace plr::in::testing
