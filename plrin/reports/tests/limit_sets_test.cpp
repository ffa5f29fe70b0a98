// Limit set rules: delete under the lock with list rows and favourites, duplicate with list rows,
// favourites unique per set and user, and the temporary set a direct print runs over.
#include <atomic>
#include <thread>

#include "plrin/reports/limit_sets.h"
#include "plrin/reports/tests/reports_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports::testing {
namespace {

namespace pd = plr::plrdata;

// Both sets are locked by a user other than ADM. They differ in one thing: BOB was added as a user
// and XYZ was not, and that alone decides whether ADM may delete.
TEST_F(ReportsTest, DeleteFollowsTheLockAndTakesListRowsAndFavourites) {
  AddUser("BOB");
  const std::uint32_t bobs = AddSet("Bob's set", {}, "BOB", 1);
  const std::uint32_t gone = AddSet("Owner gone", {}, "XYZ", 1);
  AddListRow(bobs, "BOLT");
  AddListRow(gone, "NUT");
  ASSERT_EQ(AddFavourite(gone, "ADM", "I/N Valuation Report", "Owner gone"), FavouriteOutcome::kAdded);

  const LimitResult refused = DeleteLimitSet(bobs, "ADM");
  EXPECT_EQ(refused.outcome, LimitOutcome::kLocked);
  EXPECT_EQ(refused.owner, "BOB");
  pd::POLIMITSRecord set;
  EXPECT_TRUE(ReadLimitSet(bobs, set));

  // A lock whose owner is no longer a user holds nobody back; the set goes with its rows.
  EXPECT_TRUE(DeleteLimitSet(gone, "ADM"));
  EXPECT_FALSE(ReadLimitSet(gone, set));
  // Two list rows were added, one per set, so the one left belongs to the refused set: a delete
  // takes only the rows under its own id.
  EXPECT_EQ(Count<pd::LIMLISTRecord>(pd::LIMLISTSchema()), 1);
  EXPECT_EQ(Count<pd::MEMLIMITRecord>(pd::MEMLIMITSchema()), 0);
  // The owner deletes a locked set of their own.
  EXPECT_TRUE(DeleteLimitSet(bobs, "BOB"));
  EXPECT_EQ(Count<pd::LIMLISTRecord>(pd::LIMLISTSchema()), 0);
}

TEST_F(ReportsTest, DuplicateMakesAnUnlockedCopyWithNewIdAndListRows) {
  AddUser("BOB");
  // The copy's title is held to 40 characters: "Copy of " takes 8, so 32 of these 40 letters
  // remain.
  const std::string longTitle(40, 'T');
  const std::uint32_t id = AddSet(
      longTitle, [](pd::POLIMITSRecord& s) { s.POFrom = "BOLT"; }, "BOB", 1);
  AddListRow(id, "BOLT");
  AddListRow(id, "NUT");
  // ADM can copy a set that BOB has locked, since the lock stops a delete but not a duplicate. The
  // source is left as it was, so its 2 list rows and the 2 copied ones make the 4 counted below.
  const LimitResult copy = DuplicateLimitSet(id, "ADM", core::MakeDate(3, 14, 2025), true);
  ASSERT_TRUE(copy) << copy.message;
  EXPECT_GT(copy.id, id);
  pd::POLIMITSRecord set;
  ASSERT_TRUE(ReadLimitSet(copy.id, set));
  EXPECT_EQ(set.ReportTitle.str(), "Copy of " + std::string(32, 'T'));
  EXPECT_EQ(set.UserID.str(), "ADM");
  EXPECT_EQ(set.Locked, 0);
  EXPECT_EQ(set.POFrom.str(), "BOLT");
  EXPECT_EQ(set.ModifyDate, core::MakeDate(3, 14, 2025));
  EXPECT_EQ(Count<pd::LIMLISTRecord>(pd::LIMLISTSchema()), 4);
  // A deleted set's id is never handed out again.
  ASSERT_TRUE(DeleteLimitSet(copy.id, "ADM"));
  // The deleted copy had the highest id, so numbering from the highest id still on file would give
  // that id out again and fail here.
  EXPECT_GT(AddSet("Next"), copy.id);
}

TEST_F(ReportsTest, AFavouriteIsOneRowPerSetAndUser) {
  const std::uint32_t id = AddSet("Monthly");
  EXPECT_EQ(AddFavourite(id, "ADM", "I/N Valuation Report", "Monthly"), FavouriteOutcome::kAdded);
  EXPECT_EQ(AddFavourite(id, "ADM", "I/N Valuation Report", "Monthly"), FavouriteOutcome::kAlreadyAdded);
  EXPECT_EQ(AddFavourite(id, "BOB", "I/N Valuation Report", "Monthly"), FavouriteOutcome::kAdded);
  EXPECT_EQ(Count<pd::MEMLIMITRecord>(pd::MEMLIMITSchema()), 2);
}

TEST_F(ReportsTest, TwoConnectionsAddingOneFavouriteLeaveOneRowAndOneReportAdded) {
  const std::uint32_t id = AddSet("Monthly");
  // Each thread works on its own connection; the unique key decides which insert stands.
  for (int round = 0; round < 5; ++round) {
    // A new user each round gives a key with no row yet, so every round is a fresh race and five
    // rounds leave five rows.
    const std::string user = "U" + std::to_string(round);
    // Start gate: both threads spin until it turns 1, so that their inserts overlap as closely as
    // possible.
    std::atomic<int> go{0};
    FavouriteOutcome a = FavouriteOutcome::kFailed;
    FavouriteOutcome b = FavouriteOutcome::kFailed;
    std::thread ta([&] {
      while (go.load() == 0) {
      }
      a = AddFavourite(id, user, "I/N Valuation Report", "Monthly");
    });
    std::thread tb([&] {
      while (go.load() == 0) {
      }
      b = AddFavourite(id, user, "I/N Valuation Report", "Monthly");
    });
    go = 1;
    // The outcomes are plain variables written by the threads, so they may be read only after both
    // joins.
    ta.join();
    tb.join();
    // Each comparison counts as 0 or 1. One added and one already added account for both threads,
    // so neither can have ended as kFailed.
    EXPECT_EQ((a == FavouriteOutcome::kAdded) + (b == FavouriteOutcome::kAdded), 1) << round;
    EXPECT_EQ((a == FavouriteOutcome::kAlreadyAdded) + (b == FavouriteOutcome::kAlreadyAdded), 1) << round;
  }
  EXPECT_EQ(Count<pd::MEMLIMITRecord>(pd::MEMLIMITSchema()), 5);
}

TEST_F(ReportsTest, TemporarySetExistsOnlyWhileItsReportRuns) {
  std::uint32_t seen = 0;
  const bool ran = PrintOverTemporaryLimitSet(
      [&] {
        // The running report learns its set through REPORTFILTER, which holds the id as text.
        seen = LimitIdOfFilter(pd::REPORTFILTER.str());
        pd::POLIMITSRecord set;
        EXPECT_TRUE(ReadLimitSet(seen, set));
        EXPECT_EQ(set.ReportTitle.str(), "History List From Item Entry");
        EXPECT_TRUE(set.UserID.IsBlank());
      },
      [](pd::POLIMITSRecord& s) {
        // Though passed second, this callback runs first: the print callback above already reads
        // the title set here.
        s.Report = "IN History List";
        s.ReportTitle = "History List From Item Entry";
      });
  EXPECT_TRUE(ran);
  EXPECT_NE(seen, 0u);
  EXPECT_EQ(Count<pd::POLIMITSRecord>(pd::POLIMITSSchema()), 0);
}

// Zero stands for no id. Surrounding spaces are ignored, but one stray character rejects the whole
// text, so "42x" does not pass as 42.
TEST_F(ReportsTest, LimitIdsAreReadOnlyFromDigits) {
  EXPECT_EQ(LimitIdOfFilter("42"), 42u);
  EXPECT_EQ(LimitIdOfFilter(" 42  "), 42u);
  EXPECT_EQ(LimitIdOfFilter("42x"), 0u);
  EXPECT_EQ(LimitIdOfFilter(""), 0u);
}

}  // namespace
}  // namespace plr::in::reports::testing
