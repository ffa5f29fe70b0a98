#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "platform/data/damage.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/sqlite/connection.h"
#include "platform/data/tests/test_schemas.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "testing/run_tool.h"
#include "testing/small_file_system.h"

namespace plr::data::testing {
namespace {

using namespace std::chrono_literals;

std::filesystem::path FreshFolder() {
  std::random_device rd;
  auto folder = std::filesystem::temp_directory_path() / ("plr_data_storage_" + std::to_string(rd()));
  std::filesystem::create_directories(folder);
  return folder;
}

class StorageTest : public ::testing::Test {
 public:
  void SetUp() override {
    folder_ = FreshFolder();
    RegisterFile(ItemSchema());
    RegisterFile(PriceSchema());
  }
  void TearDown() override {
    Company::Close();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::filesystem::path db() const { return folder_ / Company::kDatabaseName; }
  // Stores `value` (SQL) in `column` of item B as another program would, on a connection of its own
  // (the list order indexes hold Active too: the update writes them, in their collation); answers
  // item B's row id.
  // Adds the items "A", "B" and "C" to the item file of `items` (its buffer an ItemRecord), each
  // filled by `fill` after its id is set.
  static void AddABC(FileManager& items, const std::function<void()>& fill) {
    auto& r = *static_cast<ItemRecord*>(items.Buffer());
    Transaction tx({items});
    ASSERT_TRUE(tx.Started());
    for (const char* id : {"A", "B", "C"}) {
      items.Clear();
      r.ItemID = id;
      fill();
      ASSERT_EQ(items.TryInsert(), Status::kOk);
    }
    ASSERT_EQ(tx.Commit(), Status::kOk);
  }
  std::string StoreForB(const char* column, const char* value) const {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
    sqlite::RegisterFunctions(raw);
    const std::string sql = std::string("UPDATE ITEM SET ") + column + " = " + value + " WHERE ItemID = 'B'";
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    auto keep = [](void* out, int, char** values, char**) {
      *static_cast<std::string*>(out) = values[0];
      return 0;
    };
    std::string rowId;
    EXPECT_EQ(sqlite3_exec(raw, "SELECT rowid FROM ITEM WHERE ItemID = 'B'", keep, &rowId, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    return rowId;
  }
  std::filesystem::path folder_;
};

TEST_F(StorageTest, MissingFolderOrDatabaseIsFileNotFound) {
  EXPECT_EQ(Company::Open(folder_ / "nowhere"), Status::kFileNotFound);
  EXPECT_EQ(LastError().text, "File Not Found");
  EXPECT_EQ(Company::Open(folder_, {.create = false}), Status::kFileNotFound);
  EXPECT_FALSE(Company::IsOpen());

  // Without a company every file operation answers "File Not Open".
  ItemRecord r;
  FileManager items(ItemSchema(), r);
  EXPECT_EQ(items.TryFetch("KeyItemID"), Status::kNotOpen);
  EXPECT_EQ(LastError().Message(), "File Not Open Getting Item");
  Transaction tx({items});
  EXPECT_EQ(tx.StartStatus(), Status::kNotOpen);
}

TEST_F(StorageTest, ForeignOrCorruptFileIsADriverErrorNotACrash) {
  {
    std::ofstream out(db(), std::ios::binary);
    out << std::string(8192, 'x');
  }
  EXPECT_EQ(Company::Open(folder_), Status::kDriverError);
  EXPECT_EQ(LastError().code, 90);
  EXPECT_EQ(LastError().driverCode, SQLITE_NOTADB);
  EXPECT_EQ(LastError().Description(), "file is not a database (26)");
  EXPECT_FALSE(Company::IsOpen());
}

// A company of 3000 items whose database file has 16 KB of junk in its middle.
void MakeDamagedCompany(StorageTest& t) {
  ASSERT_EQ(Company::Open(t.folder_), Status::kOk);
  AddItems(3000);
  if (::testing::Test::HasFatalFailure()) return;
  Company::Close();
  {
    // Fold the log into the database file, then overwrite the middle of it.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(t.db().c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    const auto size = std::filesystem::file_size(t.db());
    std::fstream f(t.db(), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(size / 2));
    const std::string junk(16384, '\xA5');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
}

// Once damage is known every write and transaction is refused, saying to restore a backup.
void ExpectNothingWritten(FileManager& items, ItemRecord& r) {
  EXPECT_TRUE(Company::Damaged());
  items.Clear();
  r.ItemID = "new";
  EXPECT_EQ(items.TryInsert(), Status::kDriverError);
  EXPECT_NE(LastError().driverMessage.find("Restore it from a backup"), std::string::npos)
      << LastError().driverMessage;
  Transaction tx({items});
  EXPECT_FALSE(tx.Started());
  EXPECT_EQ(LastError().driverCode, SQLITE_CORRUPT);
  EXPECT_EQ(items.TryPrimeRecord(), Status::kDriverError);
}

// A writing transaction keeps at most its threshold of changed pages in memory and writes the rest
// ahead of its commit: on the company's own connection spilling is on, at 16,384 pages (64 MiB).
// The engine reads a number given alone to the pragma also as a yes or no by its lowest byte, so
// the threshold alone turned spilling off and a long import held every page it changed.
TEST_F(StorageTest, AWritingTransactionSpillsItsChangedPagesPastTheThreshold) {
  ASSERT_EQ(Company::Open(folder_, CompanyOptions{}), Status::kOk);
  auto* connection = dynamic_cast<sqlite::Connection*>(db::ThreadConnectionFor(ItemSchema(), {}));
  ASSERT_NE(connection, nullptr);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(connection->db(), "PRAGMA cache_spill", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 16384) << "0: spilling is off";
  sqlite3_finalize(st);
}

// A long read holds its connection's page cache small while it reads, and the connection has its own
// size again after it.
TEST_F(StorageTest, ALongReadHoldsThePageCacheSmallAndGivesItsSizeBack) {
  ASSERT_EQ(Company::Open(folder_, CompanyOptions{}), Status::kOk);
  auto* connection = dynamic_cast<sqlite::Connection*>(db::ThreadConnectionFor(ItemSchema(), {}));
  ASSERT_NE(connection, nullptr);
  const auto cacheSize = [&] {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(connection->db(), "PRAGMA cache_size", -1, &st, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
    const int size = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return size;
  };
  const int own = cacheSize();
  EXPECT_EQ(own, -32768);
  {
    const LongReadCache cache(2048);
    EXPECT_EQ(cacheSize(), -2048);
  }
  EXPECT_EQ(cacheSize(), own);
}

TEST_F(StorageTest, DamagedPagesAreReportedWhenRead) {
  MakeDamagedCompany(*this);
  if (HasFatalFailure()) return;
  // Without the check at open, the driver's report of damage is what stops the writes.
  CompanyOptions unchecked;
  unchecked.damageCheck = false;
  // The database opens (its first pages are intact) or is refused; reading every row fails cleanly.
  if (Company::Open(folder_, unchecked) != Status::kOk) {
    EXPECT_EQ(LastError().code, 90);
    return;
  }
  ItemRecord r;
  FileManager items(ItemSchema(), r);
  items.SetFileOrder();
  Status s = Status::kOk;
  int read = 0;
  while ((s = items.TryNext()) == Status::kOk) ++read;
  EXPECT_EQ(s, Status::kDriverError) << read << " rows read";
  // A page that fails its checksum, or (where the junk kept it) one the engine finds malformed.
  const int code = LastError().driverCode;
  EXPECT_TRUE(code == SQLITE_IOERR_DATA || (code & 0xFF) == SQLITE_CORRUPT) << LastError().driverMessage;
  View v(items);
  v.Order("KeyItemID");
  std::vector<ViewRow> rows;
  Status vs = Status::kOk;
  for (std::size_t n = 0; vs == Status::kOk && n < 100; ++n) {
    vs = rows.empty() ? v.FirstPage(50, rows) : v.PageAfter(rows.back().position, 50, rows);
    if (vs == Status::kOk && rows.empty()) break;
  }
  EXPECT_EQ(vs, Status::kDriverError);
  ExpectNothingWritten(items, r);
}

TEST_F(StorageTest, TheCheckAtOpenFindsDamageAndStopsTheWrites) {
  MakeDamagedCompany(*this);
  if (HasFatalFailure()) return;
  if (Company::Open(folder_) != Status::kOk) {
    EXPECT_EQ(LastError().code, 90);
    return;
  }
  // The check reads every page on a thread of its own; writes do not wait for it (a damaged page
  // refuses the write that reads it), and its verdict stops every write after it.
  Company::WaitForCheck();
  ItemRecord r;
  FileManager items(ItemSchema(), r);
  ExpectNothingWritten(items, r);
  // A damaged company's end is never marked clean: it is checked, and found damaged, at every open.
  Company::Close();
  EXPECT_TRUE(sqlite::DamageCheckDue(db()));
  if (Company::Open(folder_) == Status::kOk) {
    EXPECT_TRUE(Company::Damaged());
  }
  // Opening a sound company forgets it.
  const auto other = folder_ / "other";
  std::filesystem::create_directories(other);
  ASSERT_EQ(Company::Open(other), Status::kOk);
  EXPECT_FALSE(Company::Damaged());
}

// The mark of a clean end is there after a process that checked the file closed it last; it is
// missing after a session that did not end (a process that died with the company open), and a change
// by another program leaves it not matching the file.
TEST_F(StorageTest, TheCheckAtOpenRunsOnlyWhenTheLastSessionDidNotEndCleanly) {
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  {
    ItemRecord r;
    FileManager items(ItemSchema(), r);
    AddItem(items, "A", "cat", "1", "first");
  }
  EXPECT_FALSE(sqlite::DamageCheckDue(db())) << "in use by this process";
  // The write did not wait for the sweep of the file; the process vouches for the file once it has.
  Company::WaitForCheck();
  Company::Close();
  EXPECT_FALSE(sqlite::DamageCheckDue(db())) << "closed cleanly";
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  Company::WaitForCheck();
  Company::Close();
  EXPECT_FALSE(sqlite::DamageCheckDue(db())) << "opened, checked and closed again";

  // A process that ends with the company open (killed, crashed) leaves it to be checked.
  const auto diesWithTheCompanyOpen = [this] {
    const pid_t child = fork();
    if (child == 0) {
      const bool opened = Company::Open(folder_) == Status::kOk;
      ItemRecord r;
      FileManager items(ItemSchema(), r);
      AddItem(items, "B", "cat", "1", "written before the end");
      _exit(opened ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  ASSERT_TRUE(diesWithTheCompanyOpen());
  EXPECT_TRUE(sqlite::DamageCheckDue(db()));
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  EXPECT_FALSE(Company::Damaged());
  {
    ItemRecord r;
    FileManager items(ItemSchema(), r);
    r.ItemID = "B";
    EXPECT_EQ(items.TryFetch("KeyItemID"), Status::kOk) << "the log of the ended session is kept";
  }
  Company::WaitForCheck();
  Company::Close();
  EXPECT_FALSE(sqlite::DamageCheckDue(db())) << "checked, found sound and closed cleanly";

  // Another program's change, even with the file's time set back, is checked at the next open.
  struct stat before {};
  ASSERT_EQ(::stat(db().c_str(), &before), 0);
  {
    std::fstream f(db(), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(0, std::ios::end);
    f.write("\0", 1);
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, db().c_str(), times, 0), 0);
  EXPECT_TRUE(sqlite::DamageCheckDue(db()));
}

class CollectingHandler : public ErrorHandler {
 public:
  void TakeFileError(const ErrorState& e) override { errors.push_back(e); }
  std::vector<ErrorState> errors;
};

// Values another program (or a damaged page) left in a column that its field cannot take: the row
// is a file error naming the field, never a throw or a wrapped value, and reading goes on past it.
TEST_F(StorageTest, ValuesOutOfTheirFieldsRangeMakeThatRowAFileError) {
  const struct {
    const char* column;
    const char* value;
  } cases[] = {
      {"OnHand", "9200000000000000000"},  // Dec<15,4>: more digits than it holds
      {"OnHand", "1e300"},
      {"RecordID", "-1"},  // unsigned 32 bits
      {"RecordID", "4294967296"},
      {"Level", "70000"},   // 16 bits
      {"Weight", "1e300"},  // beyond a float
      {"Active", "'999x'"},
      {"Price", "'P99999999999999999999999999999999999999999'"},  // wider than its 31 digits
  };
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  CollectingHandler handler;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = " + c.value);
    ItemRecord r;
    FileManager items(ItemSchema(), r);
    items.SetErrors(&handler);
    handler.errors.clear();
    {
      Transaction tx({items});
      ASSERT_TRUE(tx.Started());
      for (const char* id : {"A", "B", "C"}) {
        items.Clear();
        r.ItemID = id;
        r.RecordID = 0;
        ASSERT_EQ(items.TryInsert(), Status::kOk);
      }
      ASSERT_EQ(tx.Commit(), Status::kOk);
    }
    const std::string badRow = StoreForB(c.column, c.value);
    // Record by record: the bad row answers a file error, the others are read.
    items.SetFileOrder();
    std::vector<std::string> read;
    int errors = 0;
    for (Status s; (s = items.TryNext()) != Status::kEndOfFile;) {
      if (s == Status::kOk) {
        read.push_back(r.ItemID.str());
      } else {
        ASSERT_EQ(s, Status::kDriverError);
        EXPECT_NE(LastError().driverMessage.find(std::string("IT:") + c.column), std::string::npos)
            << LastError().driverMessage;
        ++errors;
      }
    }
    EXPECT_EQ(read, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(errors, 1);
    r.ItemID = "B";
    EXPECT_EQ(items.TryFetch("KeyItemID"), Status::kDriverError);

    // A list page leaves the row out and reports it once; streaming goes on past it.
    View v(items);
    v.Order("KeyItemID");
    std::vector<ViewRow> rows;
    ASSERT_EQ(v.FirstPage(10, rows), Status::kOk);
    EXPECT_EQ(rows.size(), 2u);
    ASSERT_EQ(handler.errors.size(), 1u);
    // Named once, with the field and the row.
    EXPECT_EQ(handler.errors[0].Message(),
              std::string("File System Error Reading Item: the value stored in IT:") + c.column + " of row " +
                  badRow + " is out of range");
    // Pages read over it again (the next page, the probes at the ends of a list) tell it no more.
    std::vector<ViewRow> probe;
    ASSERT_EQ(v.PageAfter(rows[0].position, 1, probe), Status::kOk);
    ASSERT_EQ(v.FirstPage(10, rows), Status::kOk);
    EXPECT_EQ(handler.errors.size(), 1u);
    ASSERT_EQ(v.Open(), Status::kOk);
    std::vector<Status> steps;
    for (Status s; (s = v.TryNext()) != Status::kEndOfFile;) steps.push_back(s);
    EXPECT_EQ(steps, (std::vector<Status>{Status::kOk, Status::kDriverError, Status::kOk}));

    Transaction tx({items});
    ASSERT_TRUE(tx.Started());
    for (const char* id : {"A", "B", "C"}) {
      r.ItemID = id;
      if (items.TryFetch("KeyItemID") != Status::kNotFound) {
        ASSERT_EQ(items.TryDelete(), Status::kOk);
      }
    }
    ASSERT_EQ(tx.Commit(), Status::kOk);
  }
}

// Stored values of other types than their columns' own that still fit their fields (another
// program's, or an older layout's): a row read ahead by Next, streamed by a view or shown on a page
// gives the same field values as the row fetched by its key.
TEST_F(StorageTest, EveryReadGivesAStoredValueTheSameFieldValue) {
  const struct {
    const char* column;
    const char* value;
  } cases[] = {
      {"OnHand", "-5"},
      {"OnHand", "2.5"},      // a real in a decimal stored scaled
      {"OnHand", "x'3132'"},  // bytes in a number column read as the number they spell
      {"AverageCost", "-1.25"},
      {"Weight", "3"},
      {"Level", "-32768"},
      {"RecordID", "4294967295"},
      {"Price", "12"},  // a wide decimal's text without its sign letter
      {"Price", "'N9999999999999999999999999999998'"},
      {"Description", "x'41'"},
  };
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  ItemRecord r;
  FileManager items(ItemSchema(), r);
  AddABC(items, [&] { r.Description = "an item"; });
  const auto& fields = ItemSchema().fields;
  auto values = [&] {
    std::vector<core::Value> out;
    for (const auto& f : fields) out.push_back(f.get(&r));
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " = " + c.value);
    StoreForB(c.column, c.value);

    r.ItemID = "B";
    ASSERT_EQ(items.TryFetch("KeyItemID"), Status::kOk);
    const std::vector<core::Value> fetched = values();
    items.SetFileOrder();
    for (const char* id : {"A", "B"}) {
      ASSERT_EQ(items.TryNext(), Status::kOk);
      ASSERT_EQ(r.ItemID.str(), id);
    }
    EXPECT_EQ(values(), fetched);
    View v(items);
    v.Order("KeyItemID");
    ASSERT_EQ(v.Open(), Status::kOk);
    for (const char* id : {"A", "B"}) {
      ASSERT_EQ(v.TryNext(), Status::kOk);
      ASSERT_EQ(r.ItemID.str(), id);
    }
    EXPECT_EQ(values(), fetched);
    std::vector<ViewRow> rows;
    ASSERT_EQ(v.FirstPage(3, rows), Status::kOk);
    ASSERT_EQ(rows.size(), 3u);
    items.Clear();
    v.Load(rows[1]);
    EXPECT_EQ(values(), fetched);
  }
}

// A stored value is written straight into its field's slot only where the field's setter would keep
// it as it stands; a text longer than the field, with trailing blanks, or of many-byte letters near
// the width, and numbers at the edges of their fields, come out of every read (a fetch, a walk, a
// view's stream and its page loaded into the buffer) as the field's own setter makes them.
TEST_F(StorageTest, EveryReadMakesAFieldWhatItsSetterMakesOfTheStoredValue) {
  const std::string e = "\xC3\xA9";  // one letter of two bytes
  const auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const struct {
    const char* column;
    core::Value stored;  // a text, an integer or a real, stored as such
  } cases[] = {
      {"Category", std::string()},
      {"Category", std::string("pipe")},
      {"Category", times("c", 30)},          // exactly the width
      {"Category", times("c", 31)},          // one more: cut
      {"Category", std::string("pipe   ")},  // trailing blanks: clipped
      {"Category", times("c", 29) + e},      // the width in letters, more in bytes
      {"Category", times(e, 30)},
      {"Category", times(e, 31)},  // one letter more: cut
      {"Category", times("c", 29) + " " + e},
      {"Code", times("k", 10)},       // CSTRING(11): ten letters
      {"Code", times("k", 11)},       // cut to ten
      {"Code", std::string("ab  ")},  // a CSTRING keeps its blanks
      {"Code", times("k", 9) + e},
      {"OnHand", std::int64_t{999999999999999}},  // the most a Dec<15,4> holds
      {"OnHand", std::int64_t{-999999999999999}},
      {"OnHand", std::int64_t{12345}},
      {"Level", std::int64_t{-32768}},
      {"Active", std::int64_t{255}},
      {"ModifyDate", std::int64_t{80000}},
      {"AverageCost", 2.5},
  };
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  ItemRecord r;
  FileManager items(ItemSchema(), r);
  AddABC(items, [&] {
    r.Category = "was";
    r.Code = "was";
  });
  for (const auto& c : cases) {
    const FieldDef& f = ItemSchema().Field(c.column);
    std::string literal;
    if (const auto* t = std::get_if<std::string>(&c.stored)) literal = "'" + *t + "'";
    if (const auto* i = std::get_if<std::int64_t>(&c.stored)) literal = std::to_string(*i);
    if (const auto* d = std::get_if<double>(&c.stored)) literal = std::to_string(*d);
    SCOPED_TRACE(std::string(c.column) + " = " + literal);
    StoreForB(c.column, literal.c_str());
    ItemRecord want;
    f.set(&want, sqlite::DecodeValue(f, c.stored));
    const core::Value expected = f.get(&want);
    const auto check = [&](const char* read) {
      EXPECT_EQ(r.ItemID.str(), "B") << read;
      EXPECT_EQ(f.get(&r), expected) << read;
    };
    items.Clear();
    r.ItemID = "B";
    ASSERT_EQ(items.TryFetch("KeyItemID"), Status::kOk);
    check("fetch");
    items.Clear();
    items.SetFileOrder();
    for (int i = 0; i < 2; ++i) ASSERT_EQ(items.TryNext(), Status::kOk);
    check("walk");
    items.Clear();
    View v(items);
    v.Order("KeyItemID");
    ASSERT_EQ(v.Open(), Status::kOk);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(v.TryNext(), Status::kOk);
    check("stream");
    std::vector<ViewRow> rows;
    ASSERT_EQ(v.FirstPage(3, rows), Status::kOk);
    ASSERT_EQ(rows.size(), 3u);
    items.Clear();
    v.Load(rows[1]);
    check("page");
  }
}

TEST_F(StorageTest, LockedDatabaseIsBusyAfterTheTimeout) {
  // Another program holds the file exclusively (not yet in WAL mode).
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE other(x); BEGIN EXCLUSIVE; INSERT INTO other VALUES (1);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Company::Open(folder_, {.busyTimeout = 300ms}), Status::kBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
  EXPECT_EQ(LastError().text, "File Is Already Locked");
  EXPECT_EQ(LastError().Message(), "File Is Already Locked Opening " + db().string() +
                                       ": another user or program has the company database locked");
  sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  EXPECT_EQ(Company::Open(folder_), Status::kOk);
}

// Messages name what keeps the company from being written, from the driver's code.
TEST(ErrorMessages, NameTheCauseOfAFailure) {
  auto error = [](int code, int driverCode) {
    ErrorState e;
    e.code = code;
    e.text = std::string(ErrorText(code));
    e.driverCode = driverCode;
    e.driverMessage = sqlite3_errstr(driverCode);
    e.action = "Committing";
    e.file = "INMaster";
    return e.Message();
  };
  EXPECT_EQ(error(90, SQLITE_FULL), "File System Error Committing INMaster: the disk is full");
  EXPECT_EQ(error(5, SQLITE_READONLY_DBMOVED),
            "Access Denied Committing INMaster: the company database is read-only");
  EXPECT_EQ(
      error(32, SQLITE_BUSY_SNAPSHOT),
      "File Is Already Locked Committing INMaster: another user or program has the company database locked");
  EXPECT_EQ(error(90, SQLITE_IOERR_WRITE),
            "File System Error Committing INMaster: the disk could not be read or written");
  EXPECT_EQ(
      error(90, SQLITE_CORRUPT),
      "File System Error Committing INMaster: the company database is damaged. Restore it from a backup");
  EXPECT_EQ(error(35, 0), "Record Not Found Committing INMaster");
  EXPECT_EQ(error(90, SQLITE_CONSTRAINT_CHECK), "File System Error Committing INMaster");

  // As the data layer sets them: a lost server is named, not the file system; a page that fails its
  // checksum is damage.
  auto set = [](int driverCode) {
    ErrorState e;
    e.code = 90;
    e.driverCode = driverCode;
    e.action = "Saving";
    e.file = "INMaster";
    SetError(e);
    return LastError().Message();
  };
  EXPECT_EQ(set(db::kServerLost),
            "Database Server Error Saving INMaster: the connection to the database server was lost; nothing "
            "was saved");
  EXPECT_EQ(set(SQLITE_IOERR_DATA),
            "File System Error Saving INMaster: the company database is damaged. Restore it from a backup");
  ClearError();
}

// On a full disk the failed write or commit names its cause, from the driver's own code, and what
// was committed before stays readable.
TEST_F(StorageTest, AFullDiskIsNamedAsTheCauseOfAFailedCommit) {
  const std::optional<std::string> said =
      testlib::OnSmallFileSystem(384 * 1024, [](const std::filesystem::path& dir) {
        if (Company::Open(dir) != Status::kOk) return "not opened: " + LastError().Message();
        ItemRecord r;
        FileManager items(ItemSchema(), r);
        int committed = 0;
        for (int t = 0; t < 1000; ++t) {
          Transaction tx({items});
          if (!tx.Started()) return "not started: " + LastError().Message();
          for (int i = 0; i < 20; ++i) {
            items.Clear();
            r.ItemID = "item" + std::to_string(t * 20 + i);
            r.Description = std::string(60, 'd');
            if (items.TryInsert() != Status::kOk)
              return LastError().Message() + "|" + std::to_string(committed);
          }
          if (tx.Commit() != Status::kOk) {
            const std::string message = LastError().Message();
            r.ItemID = "item0";
            if (items.TryFetch("KeyItemID") != Status::kOk) return message + "|lost";
            return message + "|" + std::to_string(committed);
          }
          committed += 20;
        }
        return std::string("never full");
      });
  if (!said) GTEST_SKIP() << "this machine allows no private mount namespace";
  const std::size_t bar = said->find('|');
  ASSERT_NE(bar, std::string::npos) << *said;
  EXPECT_EQ(said->substr(0, bar), "File System Error Committing Item: the disk is full");
  EXPECT_GT(std::stoi(said->substr(bar + 1)), 0) << *said;
}

// A save whose entry in the layer's record (company.db-frames) meets a full disk is told as one whose
// write of the log meets it: "the disk is full". The log is given its room first (a large save, folded
// in by a checkpoint, so that the log begins again in the room it has), the rest of the disk filled:
// the record's appends are then the writes that need more. Nothing of the refused save is kept, the
// company is not taken for damaged, and once there is room again it saves, reopens sound, and the
// engine's own shell reads every acknowledged save.
TEST_F(StorageTest, AFullDiskMetByTheRecordOfTheLogIsNamedAsSuch) {
  if (!std::filesystem::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
  const std::optional<std::string> said =
      testlib::OnSmallFileSystem(8 * 1024 * 1024, [](const std::filesystem::path& dir) {
        if (Company::Open(dir) != Status::kOk) return "not opened: " + LastError().Message();
        ItemRecord r;
        FileManager items(ItemSchema(), r);
        auto save = [&](const std::string& id) {
          items.Clear();
          r.ItemID = id;
          r.Description = std::string(60, 'd');
          return items.TryInsert() == Status::kOk;
        };
        {
          Transaction tx({items});
          for (int i = 0; i < 4000; ++i)
            if (!save("room" + std::to_string(i))) return "not saved: " + LastError().Message();
          if (tx.Commit() != Status::kOk) return "not committed: " + LastError().Message();
        }
        const std::filesystem::path database = dir / Company::kDatabaseName;
        {
          sqlite3* raw = nullptr;
          const bool folded =
              sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(raw, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr) == SQLITE_OK;
          sqlite3_close(raw);
          if (!folded) return std::string("not folded");
        }
        const std::filesystem::path filler = dir / "filler";
        {
          const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
          const std::string block(4096, 'f');
          while (::write(fd, block.data(), block.size()) > 0) {
          }
          ::close(fd);
        }
        int saved = 0;
        std::string told = "never full";
        for (; saved < 2000; ++saved) {
          if (!save("full" + std::to_string(saved))) {
            told = LastError().Message();
            break;
          }
        }
        std::filesystem::remove(filler);
        if (Company::Damaged()) return told + "|damaged: " + db::DamageMessage();
        if (!save("after")) return told + "|not saved after: " + LastError().Message();
        Company::Close();
        if (Company::Open(dir) != Status::kOk) return told + "|not opened again";
        Company::WaitForCheck();
        const bool damaged = Company::Damaged();
        Company::Close();
        const std::string read = testlib::RunTool(
            {"/usr/bin/sqlite3", "-readonly", database.string(),
             "SELECT count(*) FROM ITEM WHERE ItemID LIKE 'full%'; SELECT count(*) FROM ITEM"});
        return told + "|" + (damaged ? "damaged" : "sound") + "|" + std::to_string(saved) + "|" + read;
      });
  if (!said) GTEST_SKIP() << "this machine allows no private mount namespace";
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= said->size();) {
    const std::size_t bar = std::min(said->find('|', at), said->size());
    parts.push_back(said->substr(at, bar - at));
    at = bar + 1;
  }
  ASSERT_EQ(parts.size(), 4u) << *said;
  EXPECT_EQ(parts[0], "File System Error Inserting Item: the disk is full");
  EXPECT_EQ(parts[1], "sound");
  EXPECT_GT(std::stoi(parts[2]), 0) << "saves went through until the record needed more room";
  EXPECT_EQ(parts[3], parts[2] + "\n" + std::to_string(4000 + std::stoi(parts[2]) + 1) + "\n");
}

// A later layout of a file: a field added, a decimal widened, a key added and one made case-free.
struct ItemV1 {
  std::uint32_t RecordID = 0;
  core::Text<10> Code;
  core::Dec<9, 2> Amount;
  core::Text<10> Legacy;
};
struct ItemV2 {
  std::uint32_t RecordID = 0;
  core::Text<10> Code;
  core::Dec<31, 4> Amount;
  core::Text<20> Note;
};

TEST_F(StorageTest, TablesFollowLaterLayoutsKeepingTheirRows) {
  static const FileSchema v1 = SchemaBuilder<ItemV1>("MIGRATE", "MG")
                                   .Field("RecordID", &ItemV1::RecordID)
                                   .Field("Code", &ItemV1::Code)
                                   .Field("Amount", &ItemV1::Amount)
                                   .Field("Legacy", &ItemV1::Legacy)
                                   .Key("KeyCode", {"Code"}, KeyUnique)
                                   .AutoNumber("RecordID")
                                   .Build();
  static const FileSchema v2 = SchemaBuilder<ItemV2>("MIGRATE", "MG")
                                   .Field("RecordID", &ItemV2::RecordID)
                                   .Field("Code", &ItemV2::Code)
                                   .Field("Amount", &ItemV2::Amount)
                                   .Field("Note", &ItemV2::Note)
                                   .Key("KeyCode", {"Code"}, KeyUnique | KeyNoCase)
                                   .Key("KeyAmount", {KeyPart("Amount", true)})
                                   .AutoNumber("RecordID")
                                   .Build();
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  {
    ItemV1 r;
    FileManager fm(v1, r);
    for (auto [code, amount] : {std::pair{"b", "-1.25"}, {"A", "10.5"}, {"c", "3"}}) {
      fm.Clear();
      r.Code = code;
      r.Amount = core::Decimal::FromString(amount);
      r.Legacy = std::string("old-") + code;
      ASSERT_EQ(fm.TryInsert(), Status::kOk) << LastError().Description();
    }
  }
  Company::Close();
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  ItemV2 r;
  FileManager fm(v2, r);
  fm.SetOrder("KeyAmount");
  std::vector<std::string> got;
  while (fm.TryNext() == Status::kOk)
    got.push_back(r.Code.str() + "=" + r.Amount.ToString() + "/" + r.Note.str());
  EXPECT_EQ(got, (std::vector<std::string>{"A=10.5000/", "c=3.0000/", "b=-1.2500/"}))
      << LastError().Description();
  r.Code = "B";
  EXPECT_EQ(fm.TryFetch("KeyCode"), Status::kOk) << "the key now ignores case";
  fm.Clear();
  r.Code = "C";
  EXPECT_EQ(fm.TryInsert(), Status::kDuplicateKey);
  fm.Clear();
  r.Code = "d";
  ASSERT_EQ(fm.TryInsert(), Status::kOk);
  EXPECT_EQ(r.RecordID, 5u) << "numbering carries on; the refused insert used up 4";

  // A column the layout no longer names keeps its value when a row is rewritten; new rows leave it blank.
  r.Code = "b";
  ASSERT_EQ(fm.TryFetch("KeyCode"), Status::kOk);
  r.Note = "rewritten";
  ASSERT_EQ(fm.TryUpdate(), Status::kOk);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
  std::vector<std::string> legacy;
  sqlite3_exec(
      raw, "SELECT Code || '=' || Legacy || '/' || Note FROM MIGRATE ORDER BY RecordID",
      [](void* out, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "");
        return 0;
      },
      &legacy, nullptr);
  sqlite3_close(raw);
  EXPECT_EQ(legacy, (std::vector<std::string>{"b=old-b/rewritten", "A=old-A/", "c=old-c/", "d=/"}));
}

// A key made unique by a later layout: repeats stop the file from opening, unless the key says its
// repeats mean nothing, when the first stored of each is kept.
TEST_F(StorageTest, AKeyMadeUniqueOverRepeatsRefusesOrKeepsTheFirst) {
  const auto layout = [](unsigned flags) {
    return SchemaBuilder<ItemV1>("REPEATS", "RP")
        .Field("RecordID", &ItemV1::RecordID)
        .Field("Code", &ItemV1::Code)
        .Field("Amount", &ItemV1::Amount)
        .Field("Legacy", &ItemV1::Legacy)
        .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
        .Key("KeyCode", {"Code"}, flags)
        .AutoNumber("RecordID")
        .Build();
  };
  static const FileSchema v1 = layout(KeyDuplicates);
  static const FileSchema strict = layout(KeyUnique);
  static const FileSchema merging = layout(KeyUnique | KeyMergeRepeats);
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  {
    ItemV1 r;
    FileManager fm(v1, r);
    for (const char* code : {"a", "b", "a", "c", "b"}) {
      fm.Clear();
      r.Code = code;
      r.Legacy = code;
      ASSERT_EQ(fm.TryInsert(), Status::kOk) << LastError().Description();
    }
  }
  Company::Close();
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  {
    ItemV1 r;
    FileManager fm(strict, r);
    EXPECT_EQ(fm.TryFetch("KeyRecordID"), Status::kDuplicateKey)
        << "repeats of an ordinary key stop the file";
  }
  Company::Close();
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  ItemV1 r;
  FileManager fm(merging, r);
  fm.SetOrder("KeyRecordID");
  std::vector<std::string> got;
  while (fm.TryNext() == Status::kOk) got.push_back(std::to_string(r.RecordID) + r.Code.str());
  EXPECT_EQ(got, (std::vector<std::string>{"1a", "2b", "4c"})) << LastError().Description();
  fm.Clear();
  r.Code = "a";
  EXPECT_EQ(fm.TryInsert(), Status::kDuplicateKey);
}

TEST_F(StorageTest, CaseFreeKeysFoldLatinLettersAsUpperDoes) {
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  ItemRecord r;
  FileManager items(ItemSchema(), r);
  for (const char* d : {"ézé", "Zed", "ÉZÉ", "eze", "Ö"}) AddItem(items, d, "", "0", d);
  items.SetOrder("KeyDescription");
  std::vector<std::string> got;
  while (items.TryNext() == Status::kOk) got.push_back(r.Description.str());
  EXPECT_EQ(got, (std::vector<std::string>{"eze", "Zed", "ézé", "ÉZÉ", "Ö"}));
  r.Description = "ÉzÉ";
  ASSERT_EQ(items.TryFetch("KeyDescription"), Status::kOk);
  EXPECT_EQ(r.ItemID.str(), "ézé");
}

TEST_F(StorageTest, EachThreadUsesItsOwnConnection) {
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  ItemRecord r;
  FileManager items(ItemSchema(), r);
  AddItem(items, "main");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      thread_local ItemRecord buffer;
      thread_local FileManager fm(ItemSchema(), buffer);
      for (int i = 0; i < 20; ++i) {
        Transaction tx({fm});
        ASSERT_TRUE(tx.Started()) << LastError().Message();
        AddItem(fm, "t" + std::to_string(t) + "_" + std::to_string(i));
        ASSERT_EQ(tx.Commit(), Status::kOk);
      }
      buffer.ItemID = "main";
      EXPECT_EQ(fm.TryFetch("KeyItemID"), Status::kOk);
      // A view kept for the thread's life ends with the thread, after or before its connection.
      thread_local View view(fm);
      view.Order("-IT:OnOrder");
      std::vector<ViewRow> rows;
      EXPECT_EQ(view.FirstPage(5, rows), Status::kOk);
      EXPECT_EQ(rows.size(), 5u);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(items.Records(), 81);
}

}  // namespace
}  // namespace plr::data::testing
