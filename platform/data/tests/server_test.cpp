// A company on a database server: its settings (no password anywhere in the connection, schema
// names the server keeps whole, the file readable by its owner only, the timeout), what opening
// refuses (a folder or schema that holds no company), a lost session replaced, and writes inside a
// transaction, which the server backend sends ahead.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "platform/data/db.h"
#include "platform/data/file_manager.h"
#include "platform/data/tests/test_schemas.h"
#include "platform/data/transaction.h"

namespace plr::data::testing {
namespace {

namespace fs = std::filesystem;

TEST(ServerSettings, NoPasswordInAnyFormTheClientReads) {
  const struct {
    const char* connection;
    bool accepted;
  } cases[] = {
      {"postgresql://clerk@db.office/plr", true},
      {"host=db.office dbname=plr user=clerk", true},
      {"plr", true},  // a database name alone
      {"postgresql://clerk:secret@db.office/plr", false},
      {"postgresql://clerk@db.office/plr?password=secret", false},
      {"host=db.office password=secret", false},
      {"host=db.office password\t=secret", false},  // a TAB before "="
      {"host=db.office\fpassword=secret", false},   // a form feed between the entries
      {"host=db.office\vpassword=secret", false},   // a vertical tab
      {"host=db.office PASSWORD=secret", false},    // not a keyword libpq knows: unreadable, refused
      {"dbname='postgresql://clerk:secret@db.office/plr'", false},  // nested as the database name
      {"dbname='host=db.office password=secret'", false},
      {"host='db.office", false},  // unreadable
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(ConnectionWithoutPassword(c.connection, &error), c.accepted) << c.connection;
    EXPECT_EQ(error.find("secret"), std::string::npos) << "the password is never repeated: " << error;
    EXPECT_EQ(error.empty(), c.accepted) << c.connection;
  }
}

TEST(ServerSettings, SchemaNamesTheServerWouldCutAreRefused) {
  const fs::path folder = fs::temp_directory_path() / ("plr_settings_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  std::string error;
  ServerSettings settings{"postgresql://clerk@db.office/plr", std::string(63, 's'), {}, {}};
  EXPECT_TRUE(CheckServerSettings(settings, &error)) << error;
  settings.schema = std::string(64, 's');
  EXPECT_FALSE(CheckServerSettings(settings, &error));
  EXPECT_NE(error.find("longer than 63 bytes"), std::string::npos) << error;
  EXPECT_FALSE(WriteServerSettings(folder, settings, &error));
  EXPECT_FALSE(UseServer(folder / std::string(70, 'f'), settings.connection, "", &error))
      << "a folder's name as the schema is checked too";
  EXPECT_FALSE(fs::exists(folder / Company::kServerSettingsName));

  // A file written by hand with such a name does not open.
  fs::create_directories(folder);
  core::IniFile ini(folder / Company::kServerSettingsName);
  ASSERT_TRUE(ini.Set("Server", "Connection", settings.connection) &&
              ini.Set("Server", "Schema", settings.schema));
  ReadServerSettings(folder, &error);
  EXPECT_NE(error.find("longer than 63 bytes"), std::string::npos) << error;
  EXPECT_EQ(Company::Open(folder, {.create = false}), Status::kDriverError);
  fs::remove_all(folder);
}

// Every server.ini the open refuses is named in its message, with what is wrong with it: a pipe and
// a link to the zero device in its place (refused at once, nothing waits for a writer), and a file
// whose settings cannot be used.
TEST(ServerSettings, ARefusedSettingsFileIsNamedInTheOpensMessage) {
  const fs::path folder = fs::temp_directory_path() / ("plr_settings_r_" + std::to_string(::getpid()));
  const fs::path file = folder / Company::kServerSettingsName;
  const struct {
    const char* name;
    std::function<bool()> plant;
    std::string says;
  } cases[] = {
      {"pipe", [&] { return ::mkfifo(file.c_str(), 0600) == 0; },
       "cannot read " + file.string() + ": not a file"},
      {"link to the zero device", [&] { return ::symlink("/dev/zero", file.c_str()) == 0; },
       "cannot read " + file.string() + ": not a file"},
      {"schema too long",
       [&] {
         std::ofstream(file) << "[Server]\nConnection=postgresql://clerk@db.office/plr\nSchema="
                             << std::string(64, 's') << "\n";
         return true;
       },
       file.string() + ": The schema name \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "company.id") << "HARB\n";
    ASSERT_TRUE(c.plant());
    EXPECT_EQ(Company::Open(folder, {.create = false}), Status::kDriverError);
    EXPECT_NE(LastError().Message().find(c.says), std::string::npos) << LastError().Message();
  }
  fs::remove_all(folder);
}

TEST(ServerSettings, TheFileIsWrittenWholeForItsOwnerOnly) {
  const fs::path folder = fs::temp_directory_path() / ("plr_settings_w_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path file = folder / Company::kServerSettingsName;
  std::ofstream(file) << "; kept\n[Other]\nKey=1\n";
  ::chmod(file.c_str(), 0644);
  std::string error;
  ASSERT_TRUE(WriteServerSettings(
      folder, {"postgresql://clerk@db.office/plr", "acme", "/home/clerk/.pass", std::chrono::seconds(30)},
      &error))
      << error;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto read = ReadServerSettings(folder, &error);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->schema, "acme");
  EXPECT_EQ(read->timeout, std::chrono::seconds(30));
  EXPECT_EQ(read->passwordFile, "/home/clerk/.pass");
  EXPECT_EQ(core::IniFile(file).Get("Other", "Key", ""), "1") << "other entries are kept";
  // Nothing of the writing is left beside it.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"server.ini"}));
  // A timeout that is no number of seconds is refused.
  for (const char* bad : {"0", "-5", "ten", "1.5", "999999"}) {
    core::IniFile(file).Set("Server", "Timeout", bad);
    error.clear();
    ReadServerSettings(folder, &error);
    EXPECT_NE(error.find("Timeout"), std::string::npos) << bad;
  }
  fs::remove_all(folder);
}

// Opening an existing company (create false) refuses a folder, database file or schema that holds
// none, saying so, and never makes it an empty company; an empty company.db is refused either way.
class OpeningTest : public CompanyTest {};

TEST_P(OpeningTest, AFolderThatHoldsNoCompanyIsNoCompany) {
  Company::Close();
  const fs::path empty = folder_ / "empty";
  fs::create_directories(empty);
  if (OnServer()) {
    // A schema that does not exist, and one that exists but holds nothing (a stopped copy's).
    const std::string schema = MakeServerCompany(empty);
    EXPECT_EQ(Company::Open(empty, {.create = false}), Status::kFileNotFound);
    EXPECT_NE(LastError().driverMessage.find("there is no company in " + empty.string()), std::string::npos);
    EXPECT_NE(LastError().driverMessage.find("the schema \"" + schema + "\" does not exist on the server"),
              std::string::npos)
        << LastError().driverMessage;
    db::Location where = db::ServerLocation(*ReadServerSettings(empty, nullptr));
    std::unique_ptr<db::Connection> c;
    std::string message;
    ASSERT_EQ(db::Open(where, db::OpenMode::kCreate, true, std::chrono::seconds(5), c, message), db::kOk)
        << message;
    c.reset();
    EXPECT_EQ(Company::Open(empty, {.create = false}), Status::kFileNotFound);
    EXPECT_NE(LastError().driverMessage.find("holds none"), std::string::npos) << LastError().driverMessage;
    DropServerCompany(schema);
  } else {
    for (const bool create : {false, true}) {
      std::ofstream(empty / Company::kDatabaseName).flush();  // zero bytes
      EXPECT_EQ(Company::Open(empty, {.create = create}), Status::kFileNotFound) << create;
      EXPECT_NE(LastError().driverMessage.find("company.db is empty"), std::string::npos);
      EXPECT_EQ(fs::file_size(empty / Company::kDatabaseName), 0u) << "left as it was";
    }
    // A database of the engine without the data layer's tables.
    fs::remove(empty / Company::kDatabaseName);
    ASSERT_EQ(Company::Open(empty), Status::kOk);
    Company::Close();
    ASSERT_EQ(Company::Open(empty, {.create = false}), Status::kOk) << "a new company holds one";
    Company::Close();
  }
  EXPECT_FALSE(Company::IsOpen());
}

// A lost session is replaced: outside a transaction the statement that finds it gone runs on a new
// session; inside one the transaction fails, every statement of it too, and the next one works.
TEST_P(OpeningTest, ALostSessionIsReplaced) {
  if (!OnServer()) GTEST_SKIP() << "sessions are the server's";
  ItemRecord item;
  FileManager items(ItemSchema(), item);
  AddItem(items, "A");
  auto terminate = [] {
    db::Statement st;
    db::Connection* c = db::ThreadConnection({"", "Reading"});
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Prepare(std::string("SELECT pg_backend_pid()"), st), db::kOk);
    ASSERT_EQ(st->Step(), db::kRow);
    const std::string pid = std::to_string(st->ColumnInt64(0));
    st = db::Statement();
    db::Location where = db::ServerLocation(Company::Server());
    std::unique_ptr<db::Connection> other;
    std::string message;
    ASSERT_EQ(db::Open(where, db::OpenMode::kExisting, false, std::chrono::seconds(5), other, message),
              db::kOk);
    db::Statement kill;
    ASSERT_EQ(other->Prepare("SELECT pg_terminate_backend(" + pid + ")", kill), db::kOk);
    ASSERT_EQ(kill->Step(), db::kRow);
    EXPECT_EQ(kill->ColumnInt64(0), 1);
    kill = db::Statement();
    // Gone before the next statement is sent (else the statement may race the session's end).
    for (int i = 0; i < 2000; ++i) {
      db::Statement gone;
      ASSERT_EQ(other->Prepare("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid, gone), db::kOk);
      ASSERT_EQ(gone->Step(), db::kRow);
      if (gone->ColumnInt64(0) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  // Outside a transaction: a read and a write go on.
  terminate();
  item.ItemID = "A";
  EXPECT_EQ(items.TryFetch("KeyItemID"), Status::kOk) << LastError().Message();
  terminate();
  AddItem(items, "B");

  // Inside a transaction: it fails as a whole, saying why.
  {
    Transaction tx({items});
    ASSERT_TRUE(tx.Started());
    AddItem(items, "C");
    terminate();
    items.Clear();
    item.ItemID = "D";
    EXPECT_EQ(items.TryInsert(), Status::kDriverError);
    EXPECT_EQ(LastError().driverCode, db::kServerLost);
    EXPECT_EQ(LastError().CauseSentence(),
              "The connection to the database server was lost; nothing was saved.");
    item.ItemID = "C";
    EXPECT_EQ(items.TryFetch("KeyItemID"), Status::kDriverError) << "no statement of it runs elsewhere";
    EXPECT_EQ(tx.Commit(), Status::kDriverError);
  }
  item.ItemID = "C";
  EXPECT_EQ(items.TryFetch("KeyItemID"), Status::kNotFound);
  EXPECT_EQ(items.Records(), 2);
}

PLR_ON_BOTH_BACKENDS(OpeningTest);

// Writes inside a transaction. On the server a write of one row by its row id is sent ahead with the
// next statement instead of being waited for (see the server backend): what callers see must not
// change, but for a refused write, which fails the transaction at the next statement instead.
class TransactionWritesTest : public CompanyTest {
 protected:
  void SetUp() override {
    CompanyTest::SetUp();
    if (IsSkipped()) return;
    for (const char* id : {"A", "B", "C"}) AddItem(items_, id);
  }
  // The description of item `id` as stored ("" when there is no such item).
  std::string Description(const char* id) {
    item_.ItemID = id;
    if (items_.TryFetch("KeyItemID") != Status::kOk) return "";
    return core::Clip(item_.Description.str());
  }
  // Fetches item `id` and writes `description` over it.
  Status Describe(const char* id, const char* description) {
    item_.ItemID = id;
    EXPECT_EQ(items_.TryFetch("KeyItemID"), Status::kOk) << id;
    item_.Description = description;
    return items_.TryUpdate();
  }
  // Runs SQL on a session of its own (another workstation, or a hand on the server).
  void OnOtherSession(const std::string& sql) {
    std::unique_ptr<db::Connection> other;
    std::string message;
    ASSERT_EQ(db::Open(db::ServerLocation(Company::Server()), db::OpenMode::kExisting, false,
                       std::chrono::seconds(5), other, message),
              db::kOk)
        << message;
    ASSERT_EQ(other->Exec(sql), db::kOk) << other->ErrorMessage(db::kError);
  }
  ItemRecord item_;
  FileManager items_{ItemSchema(), item_};
};

TEST_P(TransactionWritesTest, WritesAreReadBackAndANestedRollbackUndoesOnlyItsOwn) {
  {
    Transaction tx({items_});
    ASSERT_TRUE(tx.Started());
    ASSERT_EQ(Describe("A", "a2"), Status::kOk);
    EXPECT_EQ(Description("A"), "a2") << "the next read sees the write";
    {
      Transaction inner({items_});
      ASSERT_TRUE(inner.Started());
      ASSERT_EQ(Describe("B", "b2"), Status::kOk);
      item_.ItemID = "C";
      ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
      ASSERT_EQ(items_.TryDelete(), Status::kOk);
      inner.Rollback();
    }
    ASSERT_EQ(Describe("C", "c2"), Status::kOk);
    ASSERT_EQ(tx.Commit(), Status::kOk) << LastError().Message();
  }
  EXPECT_EQ(Description("A"), "a2");
  EXPECT_EQ(Description("B"), "B");
  EXPECT_EQ(Description("C"), "c2");

  // The delete undone with its level runs again (on the server its statement was to be prepared
  // with it).
  Transaction tx({items_});
  ASSERT_TRUE(tx.Started());
  item_.ItemID = "C";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  ASSERT_EQ(items_.TryDelete(), Status::kOk);
  ASSERT_EQ(tx.Commit(), Status::kOk) << LastError().Message();
  EXPECT_EQ(Description("C"), "");
}

TEST_P(TransactionWritesTest, AWriteUndoneByARollbackRunsAgainInTheNextTransaction) {
  {
    Transaction tx({items_});
    ASSERT_TRUE(tx.Started());
    ASSERT_EQ(Describe("A", "a2"), Status::kOk);
    tx.Rollback();
  }
  EXPECT_EQ(Description("A"), "A");
  Transaction tx({items_});
  ASSERT_TRUE(tx.Started());
  ASSERT_EQ(Describe("A", "a3"), Status::kOk);
  ASSERT_EQ(tx.Commit(), Status::kOk) << LastError().Message();
  EXPECT_EQ(Description("A"), "a3");
}

TEST_P(TransactionWritesTest, AWriteTheServerRefusesFailsTheWholeTransactionNamingItsRow) {
  if (!OnServer()) GTEST_SKIP() << "writes are sent ahead on the server";
  OnOtherSession("ALTER TABLE \"ITEM\" ADD CONSTRAINT no_refused CHECK (\"Description\" <> 'refused')");
  item_.ItemID = "B";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  const std::string row = "row " + std::to_string(items_.CurrentRowId()) + " of ITEM";
  auto expectRefused = [&](Status s, const std::string& what) {
    EXPECT_EQ(s, Status::kDriverError) << what;
    EXPECT_EQ(LastError().driverCode, db::kWriteRefused) << what;
    const std::string cause = LastError().Cause();
    EXPECT_NE(cause.find(row + " could not be written"), std::string::npos) << cause;
    EXPECT_NE(cause.find("no_refused"), std::string::npos) << cause;
    EXPECT_NE(cause.find("nothing was saved"), std::string::npos) << cause;
  };
  {
    Transaction tx({items_});
    ASSERT_TRUE(tx.Started());
    ASSERT_EQ(Describe("A", "a2"), Status::kOk);
    // Sent ahead: its caller goes on; the next statement reads the refusal.
    EXPECT_EQ(Describe("B", "refused"), Status::kOk);
    item_.ItemID = "C";
    expectRefused(items_.TryFetch("KeyItemID"), "the next read");
    items_.Clear();
    item_.ItemID = "D";
    expectRefused(items_.TryInsert(), "every later statement");
    expectRefused(tx.Commit(), "the commit");
  }
  EXPECT_EQ(Description("A"), "A") << "nothing was saved";
  EXPECT_EQ(Description("B"), "B");
  EXPECT_EQ(Description("C"), "C");
  EXPECT_EQ(Description("D"), "");

  // Refused with nothing after it but the commit.
  {
    Transaction tx({items_});
    ASSERT_TRUE(tx.Started());
    ASSERT_EQ(Describe("A", "a3"), Status::kOk);
    ASSERT_EQ(Describe("B", "refused"), Status::kOk);
    expectRefused(tx.Commit(), "the commit");
  }
  EXPECT_EQ(Description("A"), "A");

  // The connection goes on: its statements are prepared again.
  {
    Transaction tx({items_});
    ASSERT_TRUE(tx.Started());
    ASSERT_EQ(Describe("A", "a4"), Status::kOk);
    ASSERT_EQ(Describe("B", "b4"), Status::kOk);
    ASSERT_EQ(tx.Commit(), Status::kOk) << LastError().Message();
  }
  EXPECT_EQ(Description("A"), "a4");
  EXPECT_EQ(Description("B"), "b4");
}

TEST_P(TransactionWritesTest, AWriteOfARowAnotherUserDeletedAnswersNotFound) {
  item_.ItemID = "B";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  {
    ItemRecord other;
    FileManager deleter(ItemSchema(), other);
    other.ItemID = "B";
    ASSERT_EQ(deleter.TryFetch("KeyItemID"), Status::kOk);
    ASSERT_EQ(deleter.TryDelete(), Status::kOk);
  }
  Transaction tx({items_});
  ASSERT_TRUE(tx.Started());
  item_.Description = "b2";
  EXPECT_EQ(items_.TryUpdate(), Status::kNotFound);
  ASSERT_EQ(Describe("A", "a2"), Status::kOk) << "the transaction goes on";
  ASSERT_EQ(tx.Commit(), Status::kOk) << LastError().Message();
  EXPECT_EQ(Description("A"), "a2");
}

TEST_P(TransactionWritesTest, ARowDeletedBehindTheCompanysLockFailsTheWriteSentAhead) {
  if (!OnServer()) GTEST_SKIP() << "writes are sent ahead on the server";
  Transaction tx({items_});
  ASSERT_TRUE(tx.Started());
  item_.ItemID = "B";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  const std::int64_t rowId = items_.CurrentRowId();
  // A program that writes without taking the company's lock deletes the row just read.
  OnOtherSession("DELETE FROM \"ITEM\" WHERE rowid = " + std::to_string(rowId));
  item_.Description = "b2";
  EXPECT_EQ(items_.TryUpdate(), Status::kOk) << "sent ahead";
  EXPECT_EQ(tx.Commit(), Status::kDriverError);
  EXPECT_EQ(LastError().Cause(),
            "row " + std::to_string(rowId) + " of ITEM was not there to be written; nothing was saved");
}

// A file whose one unique key is its auto-number: no key can refuse a new row with a number just
// taken, so on the server such inserts are sent ahead, with the row ids the connection gives.
struct EntryRecord {
  std::uint32_t RecordID = 0;
  core::Text<20> Text;
};

const FileSchema& EntrySchema() {
  static const FileSchema schema = SchemaBuilder<EntryRecord>("ENTRY", "EN")
                                       .Field("RecordID", &EntryRecord::RecordID)
                                       .Field("Text", &EntryRecord::Text)
                                       .Key("KeyRecordID", {"RecordID"}, KeyUnique | KeyPrimary)
                                       .AutoNumber("RecordID")
                                       .Build();
  return schema;
}

TEST_P(TransactionWritesTest, NewRowsTakeTheRowIdsTheTableGivesAndARefusedOneFailsTheTransaction) {
  EntryRecord entry;
  FileManager entries(EntrySchema(), entry);
  auto add = [&](const char* text) {
    entries.Clear();
    entry.Text = text;
    EXPECT_EQ(entries.TryInsert(), Status::kOk) << text;
    return entries.CurrentRowId();
  };
  const std::int64_t first = add("before");
  {
    Transaction tx({entries});
    ASSERT_TRUE(tx.Started());
    for (std::int64_t i = 1; i <= 3; ++i) EXPECT_EQ(add("in"), first + i);
    // Read back in the transaction, by its number and by its row.
    entries.Clear();
    entry.RecordID = 3;
    ASSERT_EQ(entries.TryFetch("KeyRecordID"), Status::kOk);
    EXPECT_EQ(entries.CurrentRowId(), first + 2);
    ASSERT_EQ(tx.Commit(), Status::kOk) << LastError().Message();
  }
  EXPECT_EQ(add("after"), first + 4) << "the table goes on after the rows the transaction gave";
  EXPECT_EQ(entries.Records(), 5);

  if (!OnServer()) return;
  OnOtherSession("ALTER TABLE \"ENTRY\" ADD CONSTRAINT no_refused CHECK (\"Text\" <> 'refused')");
  std::int64_t refused = 0;
  {
    Transaction tx({entries});
    ASSERT_TRUE(tx.Started());
    add("kept");
    refused = add("refused");  // sent ahead: its caller goes on
    const Status s = tx.Commit();
    EXPECT_EQ(s, Status::kDriverError);
    EXPECT_EQ(LastError().driverCode, db::kWriteRefused);
    const std::string cause = LastError().Cause();
    EXPECT_NE(cause.find("row " + std::to_string(refused) + " of ENTRY could not be written"),
              std::string::npos)
        << cause;
    EXPECT_NE(cause.find("nothing was saved"), std::string::npos) << cause;
  }
  EXPECT_EQ(entries.Records(), 5) << "nothing was saved";
  EXPECT_GT(add("next"), first + 4);
}

PLR_ON_BOTH_BACKENDS(TransactionWritesTest);

}  // namespace
}  // namespace plr::data::testing
