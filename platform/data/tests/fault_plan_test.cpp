// The fault plan: a planned failure fails exactly the write it names, as the database would, and a
// transaction around it keeps nothing.
#include "platform/data/fault_plan.h"

#include <gtest/gtest.h>

#include "platform/data/tests/test_schemas.h"
#include "platform/data/transaction.h"

namespace plr::data::testing {
namespace {

class FaultPlanTest : public CompanyTest {
 protected:
  ScopedFaultPlan plan_;
  ItemRecord item_;
  FileManager items_{ItemSchema(), item_};
  PriceRecord price_;
  FileManager prices_{PriceSchema(), price_};
};

TEST_P(FaultPlanTest, FailsTheNextInsertIntoTheNamedFileOnly) {
  FaultPlan::FailNextInsert("price", Status::kDriverError, "disk quota exceeded");
  AddItem(items_, "A");  // another file writes on
  prices_.Clear();
  price_.ItemID = "A";
  price_.Level = 1;
  EXPECT_EQ(prices_.TryInsert(), Status::kDriverError);
  EXPECT_EQ(LastError().code, 90);
  EXPECT_EQ(LastError().driverMessage, "disk quota exceeded");
  EXPECT_EQ(LastError().action, "Inserting");
  EXPECT_EQ(FaultPlan::Pending(), 0);
  EXPECT_EQ(prices_.Records(), 0);
  EXPECT_EQ(prices_.TryInsert(), Status::kOk) << "used up";
  EXPECT_EQ(prices_.Records(), 1);
}

TEST_P(FaultPlanTest, MatchesByRecordValueCountsAndKinds) {
  AddItem(items_, "A");
  AddItem(items_, "B");
  FaultPlan::Add({WriteKind::kUpdate, "ITEM", Status::kBusy, "", "ItemID", "B", 0, -1});
  FaultPlan::Add({WriteKind::kDelete, "Item", Status::kAccessDenied, "", "", "", 1, 1});
  item_.ItemID = "A";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  item_.Description = "changed";
  EXPECT_EQ(items_.TryUpdate(), Status::kOk);
  item_.ItemID = "B";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(items_.TryUpdate(), Status::kBusy) << "every update of B";
  EXPECT_EQ(items_.TryDelete(), Status::kOk) << "the first delete goes through";
  item_.ItemID = "A";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  EXPECT_EQ(items_.TryDelete(), Status::kAccessDenied);
  EXPECT_EQ(items_.Records(), 1);
  FaultPlan::Clear();
  EXPECT_EQ(FaultPlan::Pending(), 0);
}

// A keyed read fails as the database would: the row stays unread and the error state names the
// file and the read; reads of other keys or values, and the next read, go through.
TEST_P(FaultPlanTest, FailsAKeyedReadOfTheNamedRecord) {
  AddItem(items_, "A");
  AddItem(items_, "B");
  FaultPlan::Add({WriteKind::kFetch, "item", Status::kDriverError, "disk I/O error", "ItemID", "B", 0, 1});
  item_.ItemID = "A";
  EXPECT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  item_.ItemID = "B";
  item_.Description = "";
  EXPECT_EQ(items_.TryFetch("KeyItemID"), Status::kDriverError);
  EXPECT_EQ(LastError().driverMessage, "disk I/O error");
  EXPECT_EQ(LastError().action, "Getting");
  EXPECT_TRUE(item_.Description.IsBlank());
  EXPECT_EQ(items_.TryFetch("KeyItemID"), Status::kOk) << "used up";
  FaultPlan::FailNextFetch("ITEM", Status::kBusy);
  EXPECT_EQ(items_.TryFetch("KeyItemID"), Status::kBusy);
  // So does a read of a row the transaction holds already.
  Transaction tx({items_});
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  FaultPlan::FailNextFetch("ITEM", Status::kBusy);
  EXPECT_EQ(items_.TryFetch("KeyItemID"), Status::kBusy);
  EXPECT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
}

// What the triggers in tests did: a save of several rows in one transaction that fails part way
// leaves nothing behind.
TEST_P(FaultPlanTest, AFailedWriteInATransactionLeavesNothing) {
  FaultPlan::Add({WriteKind::kInsert, "PRICE", Status::kDriverError, "disk I/O error", "Level", "2", 0, 1});
  {
    Transaction tx({items_, prices_});
    ASSERT_TRUE(tx.Started());
    AddItem(items_, "KIT");
    bool failed = false;
    for (std::uint8_t level = 1; level <= 3 && !failed; ++level) {
      prices_.Clear();
      price_.ItemID = "KIT";
      price_.Level = level;
      failed = prices_.TryInsert() != Status::kOk;
    }
    EXPECT_TRUE(failed);
    tx.Rollback();
  }
  EXPECT_EQ(items_.Records(), 0);
  EXPECT_EQ(prices_.Records(), 0);
}

PLR_ON_BOTH_BACKENDS(FaultPlanTest);

}  // namespace
}  // namespace plr::data::testing
