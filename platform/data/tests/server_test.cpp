// A company on a database server: its settings (no password anywhere in the connection, schema
// names the server keeps whole, the file readable by its owner only, the timeout), what opening
// refuses (a folder or schema that holds no company), and a lost session replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

}  // namespace
}  // namespace plr::data::testing
