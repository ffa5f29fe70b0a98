#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/data/tests/test_schemas.h"
#include "platform/data/transaction.h"

namespace plr::data::testing {
namespace {

using namespace std::chrono_literals;

class TransactionTest : public CompanyTest {
 protected:
  ItemRecord item_;
  FileManager items_{ItemSchema(), item_};
  PriceRecord price_;
  FileManager prices_{PriceSchema(), price_};
};

// Holds a transaction on another thread (another connection, as another user would) until released.
class OtherUser {
 public:
  OtherUser() {
    thread_ = std::thread([this] {
      ItemRecord r;
      FileManager fm(ItemSchema(), r);
      Transaction tx({fm});
      {
        std::lock_guard lock(mu_);
        started_ = tx.Started();
        holding_ = true;
      }
      cv_.notify_all();
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return released_; });
    });
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return holding_; });
  }
  ~OtherUser() {
    Release();
    thread_.join();
  }
  bool Started() {
    std::lock_guard lock(mu_);
    return started_;
  }
  void Release() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool holding_ = false, started_ = false, released_ = false;
  std::thread thread_;
};

TEST_P(TransactionTest, CommitKeepsAndRollbackUndoesEveryWrite) {
  {
    Transaction tx({items_, prices_});
    ASSERT_TRUE(tx.Started());
    AddItem(items_, "kept");
    EXPECT_EQ(Transaction::Depth(), 1);
    ASSERT_EQ(tx.Commit(), Status::kOk);
  }
  {
    Transaction tx({items_, prices_});
    ASSERT_TRUE(tx.Started());
    AddItem(items_, "undone1");
    item_.ItemID = "kept";
    ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
    item_.Description = "changed";
    ASSERT_EQ(items_.TryUpdate(), Status::kOk);
    // Leaving the block without a commit rolls back.
  }
  EXPECT_EQ(Transaction::Depth(), 0);
  EXPECT_EQ(items_.Records(), 1);
  item_.ItemID = "kept";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  EXPECT_EQ(item_.Description.str(), "kept");

  // A nested transaction undoes only its own writes.
  {
    Transaction outer({items_});
    AddItem(items_, "outer");
    {
      Transaction inner({items_});
      ASSERT_TRUE(inner.Started());
      AddItem(items_, "inner");
      inner.Rollback();
    }
    {
      Transaction inner({items_});
      AddItem(items_, "inner2");
      ASSERT_EQ(inner.Commit(), Status::kOk);
    }
    ASSERT_EQ(outer.Commit(), Status::kOk);
  }
  EXPECT_EQ(items_.Records(), 3);
  item_.ItemID = "inner";
  EXPECT_EQ(items_.TryFetch("KeyItemID"), Status::kNotFound);
}

// A numbered file with no index on its number: numbers given explicitly move its counter.
struct NoteRecord {
  std::uint32_t RecordID = 0;
  core::Text<20> Text;
};

const FileSchema& NoteSchema() {
  static const FileSchema schema = SchemaBuilder<NoteRecord>("NOTE", "NT")
                                       .Field("RecordID", &NoteRecord::RecordID)
                                       .Field("Text", &NoteRecord::Text)
                                       .Key("KeyText", {"Text"})
                                       .AutoNumber("RecordID")
                                       .Build();
  return schema;
}

// A transaction keeps the counters of the numbers it takes and writes them when it commits: numbers
// follow nested rollbacks and explicit numbers as if every counter were written at once, another
// connection goes on from the committed counters, and a rolled-back transaction releases its numbers.
TEST_P(TransactionTest, AutoNumbersFollowTheTransactionThatTookThem) {
  NoteRecord note;
  FileManager notes(NoteSchema(), note);
  auto addItem = [&](const char* id, std::uint32_t number = 0) {
    items_.Clear();
    item_.ItemID = id;
    item_.RecordID = number;
    EXPECT_EQ(items_.TryInsert(), Status::kOk) << id;
    return item_.RecordID;
  };
  auto addNote = [&](std::uint32_t number = 0) {
    notes.Clear();
    note.RecordID = number;
    note.Text = "note";
    EXPECT_EQ(notes.TryInsert(), Status::kOk);
    return note.RecordID;
  };
  // Numbers another connection (another workstation) draws now.
  auto drawnElsewhere = [] {
    std::pair<std::uint32_t, std::uint32_t> drawn;
    std::thread([&] {
      ItemRecord r;
      FileManager fm(ItemSchema(), r);
      NoteRecord n;
      FileManager nf(NoteSchema(), n);
      if (fm.TryPrimeRecord() == Status::kOk) drawn.first = r.RecordID;
      if (nf.TryPrimeRecord() == Status::kOk) drawn.second = n.RecordID;
    }).join();
    return drawn;
  };

  EXPECT_EQ(addItem("before"), 1u);
  {
    Transaction outer({items_, notes});
    ASSERT_TRUE(outer.Started());
    EXPECT_EQ(addItem("a"), 2u);
    EXPECT_EQ(addNote(), 1u);
    {
      Transaction inner({items_, notes});
      EXPECT_EQ(addItem("b"), 3u);
      EXPECT_EQ(addNote(50), 50u);
      EXPECT_EQ(addNote(), 51u);
      inner.Rollback();
    }
    EXPECT_EQ(addItem("c"), 3u) << "the rolled-back level released its numbers";
    EXPECT_EQ(addNote(), 2u);
    {
      Transaction inner({items_, notes});
      EXPECT_EQ(addItem("explicit", 20), 20u);
      EXPECT_EQ(addItem("d"), 21u) << "the highest stored number counts as used";
      EXPECT_EQ(addNote(30), 30u);
      EXPECT_EQ(addNote(), 31u) << "an explicit number moves the counter";
      ASSERT_EQ(inner.Commit(), Status::kOk);
    }
    for (std::uint32_t i = 0; i < 50; ++i) {
      EXPECT_EQ(addItem(("many" + std::to_string(i)).c_str()), 22u + i);
      EXPECT_EQ(addNote(), 32u + i);
    }
    ASSERT_EQ(outer.Commit(), Status::kOk);
  }
  EXPECT_EQ(drawnElsewhere(), std::make_pair(72u, 82u)) << "the counters were written at the commit";
  {
    Transaction undone({items_, notes});
    EXPECT_EQ(addItem("undone"), 73u);
    EXPECT_EQ(addNote(500), 500u);
    EXPECT_EQ(addNote(), 501u);
  }
  EXPECT_EQ(drawnElsewhere(), std::make_pair(73u, 83u)) << "a rolled-back transaction released its numbers";
  EXPECT_EQ(notes.Records(), 54);
}

// A refused write (here the first run of each statement, which the server prepares with it) undoes
// only itself: inside a transaction the writes around it are kept and the transaction goes on;
// outside one nothing of it remains and the next write succeeds.
TEST_P(TransactionTest, RefusedWriteUndoesOnlyItself) {
  {
    Transaction tx({items_, prices_});
    ASSERT_TRUE(tx.Started());
    AddItem(items_, "first");
    items_.Clear();
    item_.ItemID = "first";
    EXPECT_EQ(items_.TryInsert(), Status::kDuplicateKey);
    AddItem(items_, "second");
    item_.ItemID = "second";
    ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
    item_.ItemID = "first";
    EXPECT_EQ(items_.TryUpdate(), Status::kDuplicateKey);
    item_.ItemID = "second";
    item_.Description = "changed after a refusal";
    ASSERT_EQ(items_.TryUpdate(), Status::kOk) << LastError().driverMessage;
    ASSERT_EQ(tx.Commit(), Status::kOk) << LastError().driverMessage;
  }
  EXPECT_EQ(items_.Records(), 2);
  item_.ItemID = "second";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  EXPECT_EQ(item_.Description.str(), "changed after a refusal");

  items_.Clear();
  item_.ItemID = "first";
  EXPECT_EQ(items_.TryInsert(), Status::kDuplicateKey);
  AddItem(items_, "third");
  EXPECT_EQ(items_.Records(), 3);
  EXPECT_EQ(Transaction::Depth(), 0);
}

TEST_P(TransactionTest, RefusedWithBusyWhenAnotherUserHoldsTheFilesPastTheTimeout) {
  OtherUser other;
  ASSERT_TRUE(other.Started());
  const auto start = std::chrono::steady_clock::now();
  Transaction tx({items_, prices_}, 300ms);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(tx.Started());
  EXPECT_EQ(tx.StartStatus(), Status::kBusy);
  EXPECT_EQ(LastError().code, 32);
  EXPECT_EQ(LastError().file, "Item, PRICE");
  EXPECT_FALSE(LastError().driverMessage.empty());
  EXPECT_GE(waited, 250ms) << "it waited for the other user first";
  EXPECT_EQ(Transaction::Depth(), 0);
  EXPECT_EQ(tx.Commit(), Status::kBusy) << "nothing to commit";

  // A single write outside a transaction waits for the write lock and is refused the same way.
  Company::SetBusyTimeout(200ms);
  items_.Clear();
  item_.ItemID = "blocked";
  EXPECT_EQ(items_.TryInsert(), Status::kBusy);
  Company::SetBusyTimeout(5000ms);
  // Reading goes on while the other user writes.
  EXPECT_EQ(items_.Records(), 0);
}

TEST_P(TransactionTest, WaitsForAnotherUserWithinTheTimeout) {
  auto other = std::make_unique<OtherUser>();
  std::thread releaser([&] {
    std::this_thread::sleep_for(150ms);
    other->Release();
  });
  Transaction tx({items_}, 5000ms);
  releaser.join();
  EXPECT_TRUE(tx.Started()) << LastError().Message();
  AddItem(items_, "after");
  EXPECT_EQ(tx.Commit(), Status::kOk);
  other.reset();
}

PLR_ON_BOTH_BACKENDS(TransactionTest);

}  // namespace
}  // namespace plr::data::testing
