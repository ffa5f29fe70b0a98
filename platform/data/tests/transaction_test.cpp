#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/data/db.h"
#include "platform/data/tests/test_schemas.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"

namespace plr::data::testing {
namespace {

using namespace std::chrono_literals;

class TransactionTest : public CompanyTest {
 protected:
  ItemRecord item_;
  FileManager items_{ItemSchema(), item_};
  PriceRecord price_;
  FileManager prices_{PriceSchema(), price_};

  // The items a view reads, in key order.
  int ItemsRead() {
    View v(items_);
    v.Order("KeyItemID");
    EXPECT_EQ(v.Open(), Status::kOk);
    int n = 0;
    while (v.TryNext() == Status::kOk) ++n;
    return n;
  }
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

// A read transaction reads one state: another user's item added and committed meanwhile is seen
// once it ends. Inside a writing transaction it does nothing: the writes stay the transaction's.
TEST_P(TransactionTest, AReadTransactionReadsOneStateWhileAnotherUserWrites) {
  AddItem(items_, "first");
  const auto otherUserAdds = [](const char* id) {
    std::thread([id] {
      ItemRecord r;
      FileManager fm(ItemSchema(), r);
      AddItem(fm, id);
    }).join();
  };
  {
    ReadTransaction read({items_, prices_});
    ASSERT_TRUE(read.Started()) << LastError().Message();
    EXPECT_EQ(ItemsRead(), 1);
    otherUserAdds("second");
    EXPECT_EQ(ItemsRead(), 1);
    // Nothing is written under it: a write or a writing transaction asked for is refused.
    Transaction tx({items_});
    EXPECT_FALSE(tx.Started());
    EXPECT_EQ(LastError().driverMessage, db::kReadingMessage);
    items_.Clear();
    item_.ItemID = "refused";
    EXPECT_EQ(items_.TryInsert(), Status::kDriverError);
    EXPECT_EQ(LastError().driverMessage, db::kReadingMessage);
  }
  EXPECT_EQ(ItemsRead(), 2);
  AddItem(items_, "after");
  EXPECT_EQ(ItemsRead(), 3);
  item_.ItemID = "after";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  ASSERT_EQ(items_.TryDelete(), Status::kOk);
  {
    Transaction tx({items_});
    ASSERT_TRUE(tx.Started());
    AddItem(items_, "third");
    {
      ReadTransaction read({items_});
      EXPECT_TRUE(read.Started());
      EXPECT_EQ(ItemsRead(), 3);
    }
    AddItem(items_, "fourth");
    ASSERT_EQ(tx.Commit(), Status::kOk);
  }
  EXPECT_EQ(ItemsRead(), 4);

  // Streams of several pages read every row inside a read transaction, forwards and, from the end,
  // back again; a stream opened again reads its rows again.
  AddItems(600);
  ReadTransaction read({items_});
  ASSERT_TRUE(read.Started());
  View v(items_);
  v.Order("KeyItemID");
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(v.Open(), Status::kOk);
    int forwards = 0, backwards = 0;
    while (v.TryNext() == Status::kOk) ++forwards;
    EXPECT_EQ(v.TryNext(), Status::kEndOfFile);
    while (v.TryPrevious() == Status::kOk) ++backwards;
    EXPECT_EQ(forwards, 604) << pass;
    EXPECT_EQ(backwards, 604) << pass;
  }
}

// That a view has no more rows holds only while the read transaction that found it lasts: once it
// has ended, a row another user added after the stream's last one is read.
TEST_P(TransactionTest, AViewsEndIsKnownOnlyWhileTheReadThatFoundItLasts) {
  AddItem(items_, "a");
  AddItem(items_, "b");
  View v(items_);
  v.Order("KeyItemID");
  {
    ReadTransaction read({items_});
    ASSERT_TRUE(read.Started());
    ASSERT_EQ(v.Open(), Status::kOk);
    ASSERT_EQ(v.TryNext(), Status::kOk);
    EXPECT_EQ(item_.ItemID.Clip(), "a");
  }
  std::thread([] {
    ItemRecord r;
    FileManager fm(ItemSchema(), r);
    AddItem(fm, "c");
  }).join();
  std::vector<std::string> rest;
  while (v.TryNext() == Status::kOk) rest.emplace_back(item_.ItemID.Clip());
  EXPECT_EQ(rest, (std::vector<std::string>{"b", "c"}));
}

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
      item_.ItemID = "explicit";
      ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
      item_.RecordID = 40;
      ASSERT_EQ(items_.TryUpdate(), Status::kOk);
      EXPECT_EQ(addItem("e"), 41u) << "so does a number an update stored";
      EXPECT_EQ(addNote(30), 30u);
      EXPECT_EQ(addNote(), 31u) << "an explicit number moves the counter";
      ASSERT_EQ(inner.Commit(), Status::kOk);
    }
    for (std::uint32_t i = 0; i < 50; ++i) {
      EXPECT_EQ(addItem(("many" + std::to_string(i)).c_str()), 42u + i);
      EXPECT_EQ(addNote(), 32u + i);
    }
    ASSERT_EQ(outer.Commit(), Status::kOk);
  }
  EXPECT_EQ(drawnElsewhere(), std::make_pair(92u, 82u)) << "the counters were written at the commit";
  {
    Transaction undone({items_, notes});
    EXPECT_EQ(addItem("undone"), 93u);
    EXPECT_EQ(addNote(500), 500u);
    EXPECT_EQ(addNote(), 501u);
  }
  EXPECT_EQ(drawnElsewhere(), std::make_pair(93u, 83u)) << "a rolled-back transaction released its numbers";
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

// Inside a transaction a row read or written is answered from what the connection holds, and an
// update writes only what changed: whichever wrote the row last (this manager, another one of the
// file, a level since rolled back), a read gives the row as stored and an update leaves it as the
// buffer holds it; a row deleted, or whose key changed, is no longer found by its old key.
TEST_P(TransactionTest, RowsHeldInATransactionReadAsStoredAfterEveryWrite) {
  AddItem(items_, "A", "cat", "1", "first");
  AddItem(items_, "B", "cat", "2", "second");
  ItemRecord o;
  FileManager other(ItemSchema(), o);
  auto fetch = [](FileManager& fm, ItemRecord& r, const char* id) {
    r = ItemRecord{};
    r.ItemID = id;
    return fm.TryFetch("KeyItemID");
  };
  std::int64_t rowA = 0, rowB = 0;
  {
    Transaction tx({items_});
    ASSERT_TRUE(tx.Started());
    items_.Clear();
    item_.Category = "cat";
    ASSERT_EQ(items_.SetPrefix("KeyCategoryOnHand", 1), Status::kOk);
    ASSERT_EQ(items_.TryNext(), Status::kOk);
    rowA = items_.CurrentRowId();
    ASSERT_EQ(items_.TryNext(), Status::kOk);
    rowB = items_.CurrentRowId();

    ASSERT_EQ(fetch(other, o, "A"), Status::kOk);
    o.Description = "by other";
    ASSERT_EQ(other.TryUpdate(), Status::kOk);
    ASSERT_EQ(fetch(items_, item_, "A"), Status::kOk);
    EXPECT_EQ(item_.Description.str(), "by other");
    item_.OnHand = 5;
    ASSERT_EQ(items_.TryUpdate(), Status::kOk);
    ASSERT_EQ(other.Reget(rowA), Status::kOk);
    EXPECT_EQ(o.OnHand.ToString(), "5.0000");
    EXPECT_EQ(o.Description.str(), "by other");

    // A level rolled back takes its writes with it.
    {
      Transaction inner({other});
      ASSERT_EQ(fetch(other, o, "A"), Status::kOk);
      o.Category = "inner";
      o.OnHand = 9;
      ASSERT_EQ(other.TryUpdate(), Status::kOk);
      inner.Rollback();
    }
    ASSERT_EQ(fetch(items_, item_, "A"), Status::kOk);
    EXPECT_EQ(item_.Category.str(), "cat");
    EXPECT_EQ(item_.OnHand.ToString(), "5.0000");

    // Another manager changes a column this buffer holds as it was: the update writes the buffer.
    ASSERT_EQ(fetch(other, o, "A"), Status::kOk);
    o.Category = "other's";
    ASSERT_EQ(other.TryUpdate(), Status::kOk);
    item_.OnHand = 6;
    item_.Description = "first";
    ASSERT_EQ(items_.TryUpdate(), Status::kOk);

    ASSERT_EQ(fetch(other, o, "B"), Status::kOk);
    ASSERT_EQ(other.TryDelete(), Status::kOk);
    EXPECT_EQ(fetch(items_, item_, "B"), Status::kNotFound);
    EXPECT_EQ(items_.Reget(rowB), Status::kNotFound);

    ASSERT_EQ(fetch(other, o, "A"), Status::kOk);
    o.ItemID = "A2";
    ASSERT_EQ(other.TryUpdate(), Status::kOk);
    EXPECT_EQ(fetch(items_, item_, "A"), Status::kNotFound);
    ASSERT_EQ(fetch(items_, item_, "A2"), Status::kOk);
    EXPECT_EQ(items_.CurrentRowId(), rowA);
    AddItem(other, "A", "", "0", "new");
    ASSERT_EQ(fetch(items_, item_, "A"), Status::kOk);
    EXPECT_EQ(item_.Description.str(), "new");
    ASSERT_EQ(tx.Commit(), Status::kOk);
  }
  // As another connection reads them.
  std::thread([&] {
    ItemRecord r;
    FileManager fm(ItemSchema(), r);
    ASSERT_EQ(fm.Reget(rowA), Status::kOk);
    EXPECT_EQ(r.ItemID.str(), "A2");
    EXPECT_EQ(r.Description.str(), "first");
    EXPECT_EQ(r.Category.str(), "cat");
    EXPECT_EQ(r.OnHand.ToString(), "6.0000");
    EXPECT_EQ(fm.Reget(rowB), Status::kNotFound);
    r.ItemID = "A";
    ASSERT_EQ(fm.TryFetch("KeyItemID"), Status::kOk);
    EXPECT_EQ(r.Description.str(), "new");
  }).join();
  EXPECT_EQ(items_.Records(), 2);
}

// An update of named fields writes those alone, whatever the buffer holds of the others: outside a
// transaction and in one, over a row held or not; a row held keeps its other columns as stored and
// is found by the key it now has; a row gone is not found, and a level rolled back undoes the write.
TEST_P(TransactionTest, UpdateFieldsWritesTheNamedFieldsAlone) {
  AddItem(items_, "A", "cat", "1", "first");
  AddItem(items_, "B", "cat", "2", "second");
  ItemRecord o;
  FileManager other(ItemSchema(), o);
  item_.ItemID = "A";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  const std::int64_t rowA = items_.CurrentRowId();
  item_.ItemID = "B";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  const std::int64_t rowB = items_.CurrentRowId();
  // The buffer holds another row's values but for the fields written.
  auto write = [&](std::int64_t row, std::initializer_list<std::string_view> fields) {
    item_ = ItemRecord{};
    item_.ItemID = "stray";
    item_.Category = "stray";
    item_.Description = "stray";
    item_.OnHand = 99;
    item_.Code = "moved";
    item_.AverageCost = 2.5;
    items_.SetCurrentRowId(row);
    return items_.TryUpdateFields(items_.FieldBits(fields));
  };
  auto stored = [&](std::int64_t row) {
    EXPECT_EQ(other.Reget(row), Status::kOk);
    return o.ItemID.str() + "|" + o.Category.str() + "|" + o.Description.str() + "|" + o.OnHand.ToString() +
           "|" + o.Code.str() + "|" + std::to_string(o.AverageCost);
  };
  EXPECT_THROW(items_.FieldBits({"OnHand", "NoSuchField"}), std::out_of_range);

  ASSERT_EQ(write(rowA, {"Code"}), Status::kOk);
  EXPECT_EQ(stored(rowA), "A|cat|first|1.0000|moved|0.000000");
  {
    Transaction tx({items_, other});
    ASSERT_TRUE(tx.Started());
    ASSERT_EQ(other.Reget(rowA), Status::kOk);  // held from here on
    ASSERT_EQ(write(rowA, {"OnHand", "AverageCost"}), Status::kOk);
    EXPECT_EQ(stored(rowA), "A|cat|first|99.0000|moved|2.500000");
    ASSERT_EQ(write(rowB, {"Description"}), Status::kOk);  // not held
    EXPECT_EQ(stored(rowB), "B|cat|stray|2.0000||0.000000");
    // A key field written: the held row is found by its new key, not by its old one.
    ASSERT_EQ(write(rowA, {"ItemID"}), Status::kOk);
    o = ItemRecord{};
    o.ItemID = "A";
    EXPECT_EQ(other.TryFetch("KeyItemID"), Status::kNotFound);
    o.ItemID = "stray";
    ASSERT_EQ(other.TryFetch("KeyItemID"), Status::kOk);
    EXPECT_EQ(other.CurrentRowId(), rowA);
    EXPECT_EQ(stored(rowA), "stray|cat|first|99.0000|moved|2.500000");
    {
      Transaction inner({items_});
      ASSERT_EQ(write(rowA, {"Category", "ItemID"}), Status::kOk);
      EXPECT_EQ(stored(rowA), "stray|stray|first|99.0000|moved|2.500000");
      inner.Rollback();
    }
    EXPECT_EQ(stored(rowA), "stray|cat|first|99.0000|moved|2.500000");
    ASSERT_EQ(tx.Commit(), Status::kOk);
  }
  // As another connection reads them.
  std::thread([&] {
    ItemRecord r;
    FileManager fm(ItemSchema(), r);
    ASSERT_EQ(fm.Reget(rowA), Status::kOk);
    EXPECT_EQ(r.ItemID.str() + "|" + r.Category.str() + "|" + r.Description.str() + "|" + r.OnHand.ToString(),
              "stray|cat|first|99.0000");
    ASSERT_EQ(fm.Reget(rowB), Status::kOk);
    EXPECT_EQ(r.ItemID.str() + "|" + r.Description.str() + "|" + r.OnHand.ToString(), "B|stray|2.0000");
  }).join();
  ASSERT_EQ(other.Reget(rowB), Status::kOk);
  ASSERT_EQ(other.TryDelete(), Status::kOk);
  EXPECT_EQ(write(rowB, {"Description"}), Status::kNotFound);
}

// A walk of some fields reads those and its key's into the buffer, leaving the others as they were,
// over batches in key and in file order; a plain update of a row so read writes only what was read,
// never the blanks of the rest; the next positioning reads every field again.
TEST_P(TransactionTest, AWalkOfSomeFieldsReadsThemAlone) {
  for (int i = 0; i < 30; ++i) {
    AddItem(items_, "I" + std::to_string(100 + i), "cat", std::to_string(i).c_str(), "stored");
  }
  ItemRecord o;
  FileManager other(ItemSchema(), o);
  Transaction tx({items_});
  ASSERT_TRUE(tx.Started());
  auto walk = [&] {
    std::string ids;
    Status s = Status::kOk;
    while ((s = items_.TryNext()) == Status::kOk) {
      ids += item_.ItemID.str() + "/" + item_.OnHand.ToString() + "/" + item_.Description.str() + " ";
    }
    EXPECT_EQ(s, Status::kEndOfFile);
    return ids;
  };
  std::string expected;
  for (int i = 0; i < 30; ++i)
    expected += "I" + std::to_string(100 + i) + "/" + std::to_string(i) + ".0000/left ";
  items_.Clear();
  item_.Category = "cat";
  item_.Description = "left";
  ASSERT_EQ(items_.SetPrefix("KeyCategoryOnHand", 1), Status::kOk);
  items_.WalkFields(items_.FieldBits({"ItemID"}));
  EXPECT_EQ(walk(), expected);
  ASSERT_EQ(items_.SetFileOrder(), Status::kOk);
  items_.WalkFields(items_.FieldBits({"ItemID", "OnHand"}));
  EXPECT_EQ(walk(), expected);

  // The last row read, written back plainly.
  const std::int64_t last = items_.CurrentRowId();
  item_.OnHand = 7;
  ASSERT_EQ(items_.TryUpdate(), Status::kOk);
  ASSERT_EQ(other.Reget(last), Status::kOk);
  EXPECT_EQ(o.ItemID.str() + "/" + o.Category.str() + "/" + o.Description.str() + "/" + o.OnHand.ToString(),
            "I129/cat/stored/7.0000");

  items_.Clear();
  item_.Category = "cat";
  ASSERT_EQ(items_.SetPrefix("KeyCategoryOnHand", 1), Status::kOk);
  ASSERT_EQ(items_.TryNext(), Status::kOk);
  EXPECT_EQ(item_.ItemID.str() + "/" + item_.Description.str(), "I100/stored");
  ASSERT_EQ(tx.Commit(), Status::kOk);
}

// In a transaction an update writes the columns whose values differ from the row as the transaction
// read or wrote it, so index entries of the others stay as they are, and nothing when none differs;
// outside one (nothing known of the row as stored) it writes every column. Seen through triggers of
// the embedded engine.
TEST_P(TransactionTest, UpdatesInATransactionWriteOnlyTheColumnsThatChanged) {
  if (OnServer()) GTEST_SKIP() << "seen through the embedded engine's triggers";
  AddItem(items_, "A", "cat", "1", "first");
  const std::filesystem::path db = folder_ / Company::kDatabaseName;
  auto raw = [&](const char* sql) {
    sqlite3* h = nullptr;
    std::vector<std::string> rows;
    EXPECT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(
                  h, sql,
                  [](void* out, int, char** values, char**) {
                    static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "");
                    return 0;
                  },
                  &rows, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(h);
    sqlite3_close(h);
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  raw("CREATE TABLE written(col TEXT);"
      "CREATE TRIGGER wd AFTER UPDATE OF Description ON ITEM BEGIN INSERT INTO written VALUES "
      "('Description'); END;"
      "CREATE TRIGGER wo AFTER UPDATE OF OnHand ON ITEM BEGIN INSERT INTO written VALUES ('OnHand'); END;"
      "CREATE TRIGGER wr AFTER UPDATE ON ITEM BEGIN INSERT INTO written VALUES ('row'); END;");
  auto written = [&] {
    std::vector<std::string> rows = raw("SELECT col FROM written");
    raw("DELETE FROM written");
    return rows;
  };
  using Columns = std::vector<std::string>;

  item_.ItemID = "A";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  item_.OnHand = 2;
  ASSERT_EQ(items_.TryUpdate(), Status::kOk);
  EXPECT_EQ(written(), (Columns{"Description", "OnHand", "row"}));

  Transaction tx({items_});
  ASSERT_TRUE(tx.Started());
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  item_.OnHand = 3;
  ASSERT_EQ(items_.TryUpdate(), Status::kOk);
  ASSERT_EQ(items_.TryUpdate(), Status::kOk);
  item_.Description = "second";
  ASSERT_EQ(items_.TryUpdate(), Status::kOk);
  ASSERT_EQ(tx.Commit(), Status::kOk);
  EXPECT_EQ(written(), (Columns{"Description", "OnHand", "row", "row"}));
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  EXPECT_EQ(item_.OnHand.ToString(), "3.0000");
  EXPECT_EQ(item_.Description.str(), "second");

  // A walk of more rows than a table holds keeps the latest of them: a row read just before the
  // older ones were dropped, written back as read, is still written by its changed column alone.
  {
    Transaction fill({items_});
    for (int i = 0; i < 4100; ++i) AddItem(items_, "w" + std::to_string(10000 + i));
    ASSERT_EQ(fill.Commit(), Status::kOk);
  }
  written();
  Transaction walk({items_});
  ASSERT_TRUE(walk.Started());
  items_.Clear();
  item_.ItemID = "w";
  ASSERT_EQ(items_.SetPosition("KeyItemID", 1), Status::kOk);
  ItemRecord late;
  std::int64_t lateRow = 0;
  for (int i = 0; i < 4100 && items_.TryNext() == Status::kOk; ++i) {
    if (i == 4090) late = item_, lateRow = items_.CurrentRowId();
  }
  ASSERT_NE(lateRow, 0);
  item_ = late;
  items_.SetCurrentRowId(lateRow);
  item_.OnHand = 5;
  ASSERT_EQ(items_.TryUpdate(), Status::kOk);
  ASSERT_EQ(walk.Commit(), Status::kOk);
  EXPECT_EQ(written(), (Columns{"OnHand", "row"}));

  // Named fields: those that differ from the row held; all of them over a row not held.
  const auto named = items_.FieldBits({"OnHand", "Description"});
  Transaction held({items_});
  ASSERT_EQ(items_.Reget(lateRow), Status::kOk);
  item_.Description = "named";
  item_.Category = "not named";
  ASSERT_EQ(items_.TryUpdateFields(named), Status::kOk);
  ASSERT_EQ(held.Commit(), Status::kOk);
  EXPECT_EQ(written(), (Columns{"Description", "row"}));
  ASSERT_EQ(items_.TryUpdateFields(named), Status::kOk);
  EXPECT_EQ(written(), (Columns{"Description", "OnHand", "row"}));
  ASSERT_EQ(items_.Reget(lateRow), Status::kOk);
  EXPECT_EQ(item_.Category.str(), "");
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
