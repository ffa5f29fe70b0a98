#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <set>
#include <vector>

#include "platform/data/copy.h"
#include "platform/data/db.h"
#include "platform/data/file_manager.h"
#include "platform/data/tests/test_schemas.h"
#include "platform/data/transaction.h"

namespace plr::data::testing {
namespace {

namespace fs = std::filesystem;

// A company with rows of every stored form, copied to the other backend (or, without a server, to
// another embedded database) and back.
class CopyTest : public CompanyTest {
 protected:
  void SetUp() override {
    CompanyTest::SetUp();
    if (IsSkipped()) return;
    Transaction tx({items_, prices_});
    ASSERT_TRUE(tx.Started());
    const char* ids[] = {"b", "A", "a ", "Zed", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89z", "m"};
    int n = 0;
    for (const char* id : ids) {
      AddItem(items_, id, n % 2 ? "Tools" : "tools", std::to_string(n * 3).c_str(), "", "-1.25");
      item_.Price = core::Decimal::FromString("-12345678901234.123456789012345");
      item_.AverageCost = 0.1 * n;
      item_.Weight = 2.5f;
      ASSERT_EQ(items_.TryUpdate(), Status::kOk) << LastError().Message() << " " << LastError().driverMessage;
      prices_.Clear();
      price_.ItemID = id;
      price_.Level = static_cast<std::uint8_t>(n);
      price_.Price = core::Decimal::FromString("1.5");
      ASSERT_EQ(prices_.TryInsert(), Status::kOk)
          << LastError().Message() << " " << LastError().driverMessage;
      ++n;
    }
    // Texts with the characters a stream of rows must escape.
    item_.ItemID = "Zed";
    ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
    item_.Description = "tab\there, line\nbreak, back\\slash \\N, return\r, bell\x07 end";
    ASSERT_EQ(items_.TryUpdate(), Status::kOk);
    item_.ItemID = "m";
    ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
    ASSERT_EQ(items_.TryDelete(), Status::kOk) << "a gap in the row ids";
    ASSERT_EQ(tx.Commit(), Status::kOk);
    ASSERT_EQ(items_.TryPrimeRecord(), Status::kOk);
    reserved_ = item_.RecordID;
    std::ofstream(folder_ / "company.id") << "DEMO\n";
    Company::Close();
  }
  void TearDown() override {
    for (const auto& s : schemas_) DropServerCompany(s);
    for (const auto& f : folders_) fs::remove_all(f);
    CompanyTest::TearDown();
  }
  // A new data folder on the server when there is one (and `server`), else embedded.
  fs::path Folder(bool server) {
    fs::path f = folder_.string() + "_copy" + std::to_string(folders_.size());
    fs::create_directories(f);
    folders_.push_back(f);
    if (server && !TestServer().empty()) schemas_.push_back(MakeServerCompany(f));
    return f;
  }
  // The items by the case-free key, and the prices, as text.
  std::vector<std::string> Rows(const fs::path& folder) {
    EXPECT_EQ(Company::Open(folder, {.create = false}), Status::kOk) << LastError().Message();
    std::vector<std::string> out;
    items_.SetOrder("KeyItemNoCase");
    while (items_.TryNext() == Status::kOk) {
      out.push_back(item_.ItemID.str() + "|" + item_.Description.str() + "|" + item_.Category.str() + "|" +
                    item_.OnHand.ToString() + "|" + item_.Price.ToString() + "|" +
                    std::to_string(item_.AverageCost) + "|" + std::to_string(item_.RecordID) + "|" +
                    std::to_string(items_.CurrentRowId()));
    }
    prices_.SetOrder("KeyItemLevel");
    while (prices_.TryNext() == Status::kOk)
      out.push_back(price_.ItemID.str() + "/" + std::to_string(price_.Level));
    return out;
  }

  ItemRecord item_;
  FileManager items_{ItemSchema(), item_};
  PriceRecord price_;
  FileManager prices_{PriceSchema(), price_};
  std::uint32_t reserved_ = 0;
  std::vector<fs::path> folders_;
  std::vector<std::string> schemas_;
};

TEST_P(CopyTest, CopiesEveryFileToTheOtherBackendAndBackUnchanged) {
  const std::vector<std::string> before = Rows(folder_);
  Company::Close();
  const fs::path there = Folder(!OnServer());
  const fs::path back = Folder(OnServer());
  std::vector<CopiedFile> out, in;
  std::string error;
  int last = -1;
  CopyOptions options;
  options.progress = [&](int p) {
    EXPECT_GE(p, last);
    last = p;
    return true;
  };
  ASSERT_TRUE(CopyCompany(folder_, there, options, &out, &error)) << error;
  EXPECT_EQ(last, 100);
  ASSERT_TRUE(CopyCompany(there, back, {}, &in, &error)) << error;
  ASSERT_EQ(out.size(), in.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].table, in[i].table);
    EXPECT_EQ(out[i].rows, in[i].rows) << out[i].table;
    EXPECT_EQ(out[i].checksum, in[i].checksum) << out[i].table << ": the same stored values both ways";
  }
  EXPECT_TRUE(fs::exists(there / "company.id")) << "the company's other files go with it";

  for (const fs::path& f : {there, back}) {
    EXPECT_EQ(Rows(f), before) << f << ": same rows, same case-free order, same row ids";
    // The numbering goes on past the number reserved before the copy; new rows get new row ids.
    ASSERT_EQ(items_.TryPrimeRecord(), Status::kOk);
    EXPECT_EQ(item_.RecordID, reserved_ + 1);
    item_.ItemID = "new";
    ASSERT_EQ(items_.TryInsert(), Status::kOk);
    EXPECT_GT(items_.CurrentRowId(), 7);
    Company::Close();
  }
}

TEST_P(CopyTest, RefusesACompanyAsTargetAndLeavesNothingWhenStopped) {
  const fs::path target = Folder(!OnServer());
  std::string error;
  // Stopped half way: the target holds no company afterwards, and a later copy goes through.
  CopyOptions stop;
  stop.progress = [](int p) { return p < 50; };
  EXPECT_FALSE(CopyCompany(folder_, target, stop, nullptr, &error));
  EXPECT_EQ(error, "The copy was cancelled.");
  if (!fs::exists(target / Company::kServerSettingsName)) {
    EXPECT_FALSE(fs::exists(target / Company::kDatabaseName)) << "the half-made database is removed";
  }
  ASSERT_TRUE(CopyCompany(folder_, target, {}, nullptr, &error)) << error;
  EXPECT_FALSE(CopyCompany(folder_, target, {}, nullptr, &error));
  EXPECT_EQ(error, "The target already holds a company; it is not overwritten.");
  EXPECT_FALSE(CopyCompany(folder_, folder_, {}, nullptr, &error));
  EXPECT_FALSE(CopyCompany(folder_ / "nowhere", target, {}, nullptr, &error));
}

// A schema on the test server the copy may make (dropped at the end); its settings.
ServerSettings NewServerCompany(std::vector<std::string>& schemas) {
  static int counter = 0;
  schemas.push_back("plr_copy_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
  return {TestServer(), schemas.back(), {}, {}};
}

bool SchemaExists(const std::string& schema) {
  db::Location where = db::ServerLocation({TestServer(), schema, {}, {}});
  std::unique_ptr<db::Connection> c;
  std::string message;
  return db::Open(where, db::OpenMode::kExisting, false, std::chrono::seconds(5), c, message) == db::kOk;
}

// A value the server does not take (a text that is no UTF-8, which the embedded engine keeps as it
// was written) stops the copy onto it, naming the table and the line of the row; nothing is left.
TEST_P(CopyTest, AValueTheServerRefusesStopsTheCopyNamingItsRow) {
  if (OnServer() || TestServer().empty()) GTEST_SKIP() << "a copy from an embedded company onto a server";
  ASSERT_EQ(Company::Open(folder_, {.create = false}), Status::kOk);
  item_.ItemID = "b";
  ASSERT_EQ(items_.TryFetch("KeyItemID"), Status::kOk);
  item_.Description = "caf\xE9";  // Latin-1
  ASSERT_EQ(items_.TryUpdate(), Status::kOk);
  Company::Close();
  CopyOptions options;
  options.toServer = NewServerCompany(schemas_);
  const fs::path target = folder_.string() + "_refused";
  folders_.push_back(target);
  std::string error;
  EXPECT_FALSE(CopyCompany(folder_, target, options, nullptr, &error));
  EXPECT_NE(error.find("Copying ITEM"), std::string::npos) << error;
  EXPECT_NE(error.find("UTF8"), std::string::npos) << error;
  EXPECT_NE(error.find("COPY ITEM, line 1"), std::string::npos) << error;
  EXPECT_FALSE(SchemaExists(options.toServer->schema)) << "no schema left on the server";
  EXPECT_FALSE(fs::exists(target));
}

// Everything in a folder, by name, sub-folders included ("" when the folder is not there).
std::string Listing(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += n + ";";
  return out;
}

// The copy and --server: a local company is never hidden behind server settings, and a copy that
// is refused, stopped or killed leaves nothing behind (no schema, no database, no server.ini, no
// folder it made); a later copy goes through.
TEST_P(CopyTest, NeverHidesALocalCompanyAndLeavesNothingWhenItFails) {
  const bool server = !TestServer().empty();
  const fs::path local = Folder(false);  // an embedded company of its own
  std::string error;
  ASSERT_TRUE(CopyCompany(folder_, local, {}, nullptr, &error)) << error;
  const std::string localFiles = Listing(local);
  const fs::path named = Folder(false);  // names another server company
  ServerSettings other{"postgresql://clerk@db.office/plr", "elsewhere", {}, {}};
  ASSERT_TRUE(WriteServerSettings(named, other, &error)) << error;

  struct Case {
    const char* what;
    fs::path to;
    bool toServer;
    const char* refusal;  // the start of the error
  };
  const fs::path fresh = folder_.string() + "_new";
  folders_.push_back(fresh);
  const Case cases[] = {
      {"--server onto the source's own folder", folder_, true,
       OnServer() ? "The source and the target are the same company." : "holds a company of its own"},
      {"--server onto a folder holding company.db", local, true, "holds a company of its own"},
      {"--server onto a folder naming another server company", named, true, "names the company elsewhere"},
      {"--server into a new folder, stopped half way", fresh, true, "The copy was cancelled."},
      {"into a new folder, stopped half way", fresh, false, "The copy was cancelled."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.toServer && !server) continue;
    const std::string before = Listing(c.to);
    CopyOptions options;
    if (c.toServer) {
      options.toServer = NewServerCompany(schemas_);
      if (c.to == folder_ && OnServer()) options.toServer = *ReadServerSettings(folder_, nullptr);
    }
    options.progress = [](int p) { return p < 50; };
    error.clear();
    EXPECT_FALSE(CopyCompany(folder_, c.to, options, nullptr, &error));
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    EXPECT_EQ(Listing(c.to), before) << "nothing written to the target folder";
    if (c.toServer && !(c.to == folder_ && OnServer())) {
      EXPECT_FALSE(SchemaExists(options.toServer->schema)) << "no schema left on the server";
    }
  }
  EXPECT_FALSE(fs::exists(fresh)) << "a folder the copy made is removed";
  EXPECT_EQ(Listing(local), localFiles);
  EXPECT_EQ(Rows(local).size(), 13u) << "the local company still opens as itself";
  Company::Close();
  EXPECT_EQ(Rows(folder_).size(), 13u);
  Company::Close();

  // A schema that already holds a company: refused, and the folder gets no server.ini.
  if (server) {
    CopyOptions toServer;
    toServer.toServer = NewServerCompany(schemas_);
    const fs::path first = Folder(false), second = Folder(false);
    fs::remove(first);
    ASSERT_TRUE(CopyCompany(folder_, first, toServer, nullptr, &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat((first / Company::kServerSettingsName).c_str(), &st), 0) << "written once copied";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(CopyCompany(folder_, second, toServer, nullptr, &error));
    EXPECT_EQ(error, "The target already holds a company; it is not overwritten.");
    EXPECT_FALSE(fs::exists(second / Company::kServerSettingsName));
  }
}

// A copy killed half way (its process ends inside the copy's transaction): on a server nothing is
// left; in a folder no company.db (only the file being made, under a name of its own), and a later
// copy goes through.
TEST_P(CopyTest, AKilledCopyLeavesNoCompany) {
  for (const bool toServer : {false, true}) {
    SCOPED_TRACE(toServer ? "to a server" : "to a folder");
    if (toServer && TestServer().empty()) continue;
    const fs::path target = Folder(false);
    CopyOptions options;
    if (toServer) options.toServer = NewServerCompany(schemas_);
    const pid_t pid = ::fork();
    if (pid == 0) {
      CopyOptions killed = options;
      killed.progress = [](int p) {
        if (p >= 50) ::raise(SIGKILL);
        return true;
      };
      std::string ignored;
      CopyCompany(folder_, target, killed, nullptr, &ignored);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_FALSE(fs::exists(target / Company::kServerSettingsName));
    if (toServer) {
      EXPECT_FALSE(SchemaExists(options.toServer->schema));
    } else {
      for (const char* suffix : {"", "-wal", "-shm", "-clean", "-journal"})
        EXPECT_FALSE(fs::exists(target / (std::string(Company::kDatabaseName) + suffix))) << suffix;
      EXPECT_EQ(Company::Open(target, {.create = false}), Status::kFileNotFound);
    }
    std::string error;
    ASSERT_TRUE(CopyCompany(folder_, target, options, nullptr, &error)) << error;
    EXPECT_EQ(Rows(target).size(), 13u);
    Company::Close();
    if (!toServer) {
      for (const auto& entry : fs::directory_iterator(target))
        EXPECT_EQ(entry.path().filename().string().find(kCopyingSuffix), std::string::npos)
            << "what the killed copy left is gone: " << entry.path();
    }
  }
}

// A company.db that holds no company (left by a copy of an older version that was killed) is
// refused with a message that says so, never "File Not Found", and the refused open leaves nothing
// beside it; a copy then replaces it.
TEST_P(CopyTest, AFileHoldingNoCompanyIsToldAsSuchAndReplacedByACopy) {
  if (OnServer()) GTEST_SKIP() << "a database file of a folder";
  const fs::path target = Folder(false);
  const fs::path file = target / Company::kDatabaseName;
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "PRAGMA user_version = 7", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
  const std::string before = Listing(target);
  EXPECT_EQ(Company::Open(target, {.create = false}), Status::kFileNotFound);
  const std::string message = LastError().Message();
  EXPECT_EQ(message.find("File Not Found"), std::string::npos) << message;
  EXPECT_NE(message.find("Company Not Found Opening " + file.string() + ": there is no company in " +
                         target.string() + ": company.db holds none"),
            std::string::npos)
      << message;
  EXPECT_EQ(Listing(target), before) << "no mark of a clean end, no finding beside a file that is no company";
  std::string error;
  ASSERT_TRUE(CopyCompany(folder_, target, {}, nullptr, &error)) << error;
  EXPECT_EQ(Rows(target).size(), 13u);
}

// Everything of the company's folder goes with it: its report designs and its backups (kept as
// private as they were), beside its id; a file the target already has stays as it is and is named.
TEST_P(CopyTest, TheCompanysOtherFilesGoWithIt) {
  fs::create_directories(folder_ / "reports");
  std::ofstream(folder_ / "reports" / "items.prd") << "{}";
  fs::create_directories(folder_ / "Backups");
  fs::permissions(folder_ / "Backups", fs::perms::owner_all);
  std::ofstream(folder_ / "Backups" / "before-posting.db") << "backup";
  const fs::path target = Folder(!OnServer());
  std::ofstream(target / "company.id") << "OTHER\n";
  std::vector<std::string> left;
  std::string error;
  ASSERT_TRUE(CopyCompany(folder_, target, {}, nullptr, &error, &left)) << error;
  EXPECT_TRUE(fs::exists(target / "reports" / "items.prd"));
  EXPECT_TRUE(fs::exists(target / "Backups" / "before-posting.db"));
  EXPECT_EQ(fs::status(target / "Backups").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(left, (std::vector<std::string>{"company.id: the target already has a file of that name"}));
  std::ifstream id(target / "company.id");
  std::string line;
  std::getline(id, line);
  EXPECT_EQ(line, "OTHER");
}

// The copy made before posting: a complete embedded database of the company, whichever backend
// holds it, that opens as a company of its own.
TEST_P(CopyTest, BackupIsACompleteCompanyDatabase) {
  const std::vector<std::string> before = Rows(folder_);
  const fs::path restored = Folder(false);
  std::string error;
  ASSERT_TRUE(BackupCurrentCompany(restored / Company::kDatabaseName, {}, &error)) << error;
  EXPECT_FALSE(BackupCurrentCompany(restored / Company::kDatabaseName, {}, &error)) << "never over a file";
  Company::Close();
  EXPECT_EQ(Rows(restored), before);
  Company::Close();
}

}  // namespace

PLR_ON_BOTH_BACKENDS(CopyTest);

}  // namespace plr::data::testing
