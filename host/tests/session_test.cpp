// The host's command line and the user's session: the shared values a session sets from the
// company, the user and the user's preferences, and the logged-in record it keeps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <future>

#include <random>

#include "host/catalog.h"
#include "host/session.h"
#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "platform/data/copy.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/net_user.h"
#include "suite/plrdata/schemas.h"
#include "testing/company_file.h"
#include "testing/other_system_user.h"
#include "testing/test_server.h"

namespace plr::host {
namespace {

using plrdata::Access;

// `ParseCommandLine` gets its arguments without the program name, so each list here begins with an
// option. Three cases are checked: a full command line whose values arrive in their fields, trace
// switches that are kept as typed, and command lines that give no options but an exact message.
TEST(CommandLine, TakesTheDocumentedOptionsAndRefusesOthers) {
  auto ok =
      ParseCommandLine({"--data", "demo", "--user", "ADM", "--company", "DEMO", "--run", "browseinmaster",
                        "--request", "4", "--screenshot", "/tmp/x.png", "--lib", "/opt/libplrin.so"});
  ASSERT_TRUE(ok.options) << ok.error;
  EXPECT_EQ(ok.options->data, "demo");
  EXPECT_EQ(ok.options->run, "browseinmaster");
  EXPECT_EQ(ok.options->request, 4);
  EXPECT_EQ(ok.options->lib, "/opt/libplrin.so");
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);
  // The library's trace switches go through to it.
  const std::vector<std::string> trace{"/netnolog", "/nettalklog", "/NETTALKLOGERRORS", "/neterrors",
                                       "/netall=1"};
  // The switches are added after the three required options, since a command line lacking those
  // gives no options at all. The comparison with `trace` is exact, so the order and the capitals
  // of "/NETTALKLOGERRORS" must survive parsing.
  std::vector<std::string> withTrace{"--data", "demo", "--user", "ADM", "--company", "DEMO"};
  withTrace.insert(withTrace.end(), trace.begin(), trace.end());
  auto traced = ParseCommandLine(withTrace);
  ASSERT_TRUE(traced.options) << traced.error;
  EXPECT_EQ(traced.options->traceSwitches, trace);

  // The expected texts also fix which complaint comes first: a lone "--data" is told that its
  // value is missing, not that --user and --company are. ADMIN has five characters where three are
  // allowed, request 5 falls in the gap between 4 and 6, and "/netall=" is refused for the empty
  // value where "/netall=1" passed above.
  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"--data", "demo", "--user", "ADM"}, "--data, --user and --company are required."},
      {{"--data", "demo", "--user", "ADMIN", "--company", "DEMO"},
       "The user id ADMIN is not valid (up to 3 letters or digits)."},
      {{"--data", "demo", "--user", "A;B", "--company", "DEMO"},
       "The user id A;B is not valid (up to 3 letters or digits)."},
      {{"--data", "demo", "--user", "ADM", "--company", "DEMO/X"},
       "The company id DEMO/X is not valid (up to 5 letters or digits)."},
      {{"--data", "demo", "--user", "ADM", "--company", "DEMO", "--request", "5"},
       "--request takes 0, 1, 2, 3, 4 or 6."},
      {{"--data"}, "--data needs a value."},
      {{"--verbose"}, "Unknown option --verbose."},
      {{"/netall="}, "Unknown option /netall=."},
      {{"/netfoo"}, "Unknown option /netfoo."},
  };
  for (const auto& [args, error] : bad) {
    const auto parsed = ParseCommandLine(args);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, error);
  }
}

// Gives each test a folder of its own holding a small company with two users, a system record and
// a cost code. The open company, `Access` and the `plrdata` record buffers are shared by the whole
// process, so `SetUp` closes the company when it is filled and leaves the opening to the session
// under test.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The process id and a random number together keep test programs running at the same time out
    // of each other's folders.
    root_ = std::filesystem::temp_directory_path() /
            ("plr_host_test_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
    data_ = root_ / "company";
    std::filesystem::create_directories(data_);
    // The order is that of `HostFolders`: application data, settings, help. The folders are only
    // named here, not created; a later test expects `Open` to make the application data folder.
    folders_ = {root_ / "share" / "plrin", root_ / "config" / "plrin", root_ / "bin" / "help"};
    plrdata::RegisterAllFiles();
    ASSERT_EQ(data::Company::Open(data_), data::Status::kOk);
    Access.USERFILE.Clear();
    // ADM's values are chosen to be recognised after the open, such as 255, 20 and 2. `StartY` is
    // left unset, so that the 99 given to VUE below would show up if the wrong user's row were
    // used.
    plrdata::USR.UserID = "ADM";
    plrdata::USR.FirstName = "Ada";
    plrdata::USR.ListBoxGreenBar = 255;
    plrdata::USR.StartX = 20;
    plrdata::USR.PrintPreview = 0;
    plrdata::USR.LogUserActivity = 2;
    plrdata::USR.FontDisable = 0;
    plrdata::USR.FontName = "Liberation Sans";
    ASSERT_EQ(Access.USERFILE.Insert(), data::Status::kOk);
    // Clearing the buffer keeps ADM's values out of the next row. Without it VUE would also get
    // the font name "Liberation Sans", and the test of the read-only user relies on VUE having
    // none.
    Access.USERFILE.Clear();
    plrdata::USR.UserID = "VUE";
    plrdata::USR.InventoryReadOnly = 1;
    plrdata::USR.StartY = 99;
    ASSERT_EQ(Access.USERFILE.Insert(), data::Status::kOk);
    Access.SYSTEMS.Clear();
    plrdata::SYS.CompanyName = "Harbour Electric";
    ASSERT_EQ(Access.SYSTEMS.Insert(), data::Status::kOk);
    Access.JCCODE.Clear();
    // The code is six characters long, which agrees with the `COSTCODELEN` of 6 expected once a
    // session is open.
    plrdata::JCD.CostCode = "010000";
    ASSERT_EQ(Access.JCCODE.Insert(), data::Status::kOk);
    data::Company::Close();
    options_.data = data_;
    options_.user = "ADM";
    options_.company = "HARB";
  }
  // A failed ASSERT leaves a test early, perhaps with the company still open, so it is closed
  // before its files are removed. The `error_code` form of `remove_all` reports a failure there
  // instead of throwing out of the teardown.
  void TearDown() override {
    data::Company::Close();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Looks for the row of ADM in company HARB, whatever `options_` holds, and needs a company to be
  // open. When it returns true the row found is in `plrdata::NET`, and callers go on to read its
  // stamp or delete it; anything put in that buffer earlier is lost.
  bool LoggedIn() {
    Access.NETUSER.Clear();
    plrdata::NET.UserID = "ADM";
    plrdata::NET.CompanyID = "HARB";
    return Access.NETUSER.TryFetch("KeyUserCompany") == data::Status::kOk;
  }

  std::filesystem::path root_, data_;
  HostFolders folders_;
  HostOptions options_;
};

TEST_F(SessionTest, SetsTheSharedValuesAndRecordsTheUserAsLoggedIn) {
  Session session;
  std::string error;
  ASSERT_TRUE(session.Open(options_, folders_, &error)) << error;
  EXPECT_EQ(plrdata::USERID, "ADM");
  EXPECT_EQ(plrdata::COMPANYID, "HARB");
  EXPECT_EQ(plrdata::COMPANYNAME, "Harbour Electric");
  EXPECT_EQ(plrdata::GNAME, "Pallaro");
  // `Open` stores the resolved path, so the expectation is resolved too; otherwise the test would
  // fail where the temporary folder is reached through a link.
  EXPECT_EQ(plrdata::DATAPATH.str(), std::filesystem::canonical(data_).string());
  EXPECT_EQ(plrdata::CONTROLPATH.str(), plrdata::DATAPATH.str());
  EXPECT_EQ(plrdata::APPDATAFOLDER.str(), folders_.appData.string());
  EXPECT_EQ(plrdata::INIPATH.str(), folders_.ini.string());
  EXPECT_EQ(plrdata::HELPNAME, folders_.help.string());
  EXPECT_TRUE(std::filesystem::is_directory(folders_.appData));
  EXPECT_EQ(plrdata::INREADONLY, 0);
  EXPECT_EQ(plrdata::GLO.LISTBOXGREENBAR, 255);
  EXPECT_EQ(plrdata::GLO.PRINTPREVIEW, 0);
  EXPECT_EQ(plrdata::GLO.LOGUSERACTIVITY, 2);
  EXPECT_EQ(plrdata::STARTX, 20);
  EXPECT_EQ(plrdata::STARTY, 0) << "another user's preferences are not taken";
  EXPECT_EQ(plrdata::AnyFont.Disable, 0);
  EXPECT_EQ(plrdata::AnyFont.Fontname, "Liberation Sans");
  EXPECT_EQ(plrdata::COSTCODELEN, 6);
  EXPECT_EQ(plrdata::JOBIDLEN, 10);
  EXPECT_TRUE(LoggedIn());

  session.Close();
  EXPECT_FALSE(data::Company::IsOpen());
  // `Close` has closed the company as well, so it must be opened again before the table can be
  // searched for the row.
  ASSERT_EQ(data::Company::Open(data_), data::Status::kOk);
  EXPECT_FALSE(LoggedIn()) << "the logged-in record goes with the session";
}

TEST_F(SessionTest, AReadOnlyUserSetsTheReadOnlyFlag) {
  options_.user = "VUE";
  Session session;
  std::string error;
  ASSERT_TRUE(session.Open(options_, folders_, &error)) << error;
  EXPECT_EQ(plrdata::INREADONLY, 1);
  EXPECT_EQ(plrdata::STARTY, 99);
  // VUE's row has an empty font name, and that turns the font setting off. ADM, with a name and
  // `FontDisable` 0, gets `Disable` 0 in the test above.
  EXPECT_EQ(plrdata::AnyFont.Disable, 1) << "no font name: the windows keep their own font";
  session.Close();
}

// A company that can be read but not written (here another program holds it for writing) is
// opened read-only, and the session says why.
TEST_F(SessionTest, ACompanyThatCannotBeWrittenIsOpenedReadOnly) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((data_ / data::Company::kDatabaseName).c_str(), &raw), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, and in WAL mode others can still read while
  // it is held. That is the state wanted here: the session can read the user and the company name
  // but cannot write its login row. The new table is never committed.
  ASSERT_EQ(sqlite3_exec(raw, "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE; CREATE TABLE other(x);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  Session session;
  std::string error;
  ASSERT_TRUE(session.Open(options_, folders_, &error)) << error;
  EXPECT_EQ(plrdata::INREADONLY, 1);
  EXPECT_EQ(plrdata::COMPANYNAME, "Harbour Electric");
  EXPECT_EQ(session.readOnlyNotice(),
            "The company cannot be written: another user or program has the company database locked.|It is "
            "opened read-only: records can be looked at but not changed.");
  sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  // The session still has the company open, so the row can be looked for directly. Its absence,
  // with the lock now released, shows that a read-only open leaves no login behind.
  EXPECT_FALSE(LoggedIn());
  session.Close();
  EXPECT_TRUE(session.readOnlyNotice().empty());
}

// Damages the first page of `table` in the company file `file` below the file's times (64 bytes of
// its header): the page number.
sqlite3_int64 DamageFirstPageOf(const std::filesystem::path& file, const std::string& table) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(
      sqlite3_prepare_v2(raw, "SELECT pageno, pgsize FROM dbstat WHERE name = ?1 ORDER BY pageno LIMIT 1", -1,
                         &st, nullptr),
      SQLITE_OK);
  sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_ROW) << table;
  const sqlite3_int64 page = sqlite3_column_int64(st, 0), size = sqlite3_column_int64(st, 1);
  sqlite3_finalize(st);
  sqlite3_close(raw);
  // The connection must be closed and its log folded into the main file before the write. With a
  // log still there, SQLite could read the page's newer copy from it and never see the damage.
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal")) << "the log folded in";
  // SQLite counts pages from 1, so page 5 of a file with 4096-byte pages starts at (5 - 1) * 4096
  // = 16384.
  EXPECT_TRUE(
      testlib::WriteBelowTheFilesTimes(file, static_cast<off_t>((page - 1) * size), std::string(64, '\x5A')));
  return page;
}

// Builds only the beginning of the notice, for example "... is damaged (page 5 (table ballast)
// does not match its checksum)". Callers compare it as a prefix, because the notice goes on after
// it.
std::string DamagedNotice(sqlite3_int64 page, const std::string& table) {
  return "The company cannot be written: the company database is damaged (page " + std::to_string(page) +
         " (table " + table + ") does not match its checksum)";
}

// The session does not wait for the sweep of the company file's pages: it logs in while the sweep is
// held, and damage the sweep finds once begun (after the first window) makes the running session
// read-only with the damage, told once. A login whose own page is damaged reads it first and is
// refused: the session opens read-only at once.
TEST_F(SessionTest, DamageMakesTheSessionReadOnlyWhenTheLoginOrTheLaterSweepFindsIt) {
  // A table the session never reads.
  const std::filesystem::path file = data_ / data::Company::kDatabaseName;
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  // Two hundred rows of 500 characters come to about 100,000 bytes, so the table fills many pages
  // of its own and damaging its first one touches nothing that the login reads.
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TABLE ballast(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                         "FROM n WHERE i < 200) INSERT INTO ballast SELECT printf('%.500c', 'b') FROM n",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(raw);
  sqlite3_close(raw);
  // An undamaged copy, taken after the connection was closed. Each round starts from it, so the
  // second round has only the NETUSER page damaged and not the ballast page of the first as well.
  const std::filesystem::path sound = root_ / "sound.db";
  std::filesystem::copy_file(file, sound);

  for (const bool login : {false, true}) {
    SCOPED_TRACE(login ? "the login's page" : "a page the session does not read");
    std::filesystem::copy_file(sound, file, std::filesystem::copy_options::overwrite_existing);
    // The finding of a sweep is kept beside the database under this name. One left by the first
    // round would otherwise still be there when the second opens its fresh copy.
    std::filesystem::remove(file.string() + "-damaged");
    const std::string table = login ? "NETUSER" : "ballast";
    const sqlite3_int64 page = DamageFirstPageOf(file, table);
    // The helper's failures do not end this test by themselves, and without a valid page number
    // the expected notices below would mean nothing.
    if (HasFailure()) return;
    Session session;
    std::string error;
    ASSERT_TRUE(session.Open(options_, folders_, &error)) << error;
    // Here the login itself reads the damaged page, so the session is read-only when `Open`
    // returns and no sweep has to be started. `Open` still succeeds, and since the notice is
    // already set `CheckJudged` has nothing new to tell.
    if (login) {
      EXPECT_EQ(plrdata::INREADONLY, 1);
      EXPECT_EQ(session.readOnlyNotice().rfind(DamagedNotice(page, table), 0), 0u)
          << session.readOnlyNotice();
      EXPECT_FALSE(session.CheckJudged()) << "told already";
      session.Close();
      continue;
    }
    EXPECT_EQ(plrdata::INREADONLY, 0);
    EXPECT_TRUE(session.readOnlyNotice().empty());
    EXPECT_TRUE(LoggedIn()) << "the login was written without waiting for the sweep";
    EXPECT_FALSE(session.CheckJudged()) << "no verdict yet";

    // The callback runs on the sweep's thread, so it does no more than fulfil the promise. This
    // thread waits for that and then calls `CheckJudged` itself, as the program must. The two
    // minutes are an upper limit that turns a sweep which never reports into a failure.
    std::promise<void> verdict;
    session.StartCheck([&verdict] { verdict.set_value(); });
    ASSERT_EQ(verdict.get_future().wait_for(std::chrono::minutes(2)), std::future_status::ready);
    // This call, not the sweep's callback, switches the session over: it returns true once, and
    // `INREADONLY` and the notice are checked only after it.
    EXPECT_TRUE(session.CheckJudged());
    EXPECT_EQ(plrdata::INREADONLY, 1);
    const std::string notice = session.readOnlyNotice();
    EXPECT_EQ(notice.rfind(DamagedNotice(page, table), 0), 0u) << notice;
    EXPECT_NE(notice.find("It is opened read-only"), std::string::npos) << notice;
    EXPECT_FALSE(session.CheckJudged()) << "told once";
    // A change refused meanwhile says why: the damage and where the finding is kept.
    const std::string refusal = plrdata::ReadOnlyRefusalText();
    EXPECT_EQ(refusal.rfind("The company cannot be written: the company database is damaged (page ", 0), 0u)
        << refusal;
    EXPECT_NE(refusal.find(file.string() + "-damaged"), std::string::npos) << refusal;
    session.Close();
    // Closing the session also drops the damage as the reason for refusals, so the text falls back
    // to the one about the user's rights. `USERID` keeps its value after the close, which is why
    // it can be used in the expected text.
    EXPECT_EQ(plrdata::ReadOnlyRefusalText(),
              "User " + plrdata::USERID.Clip() + " has read only privileges|in the Inventory module.");
  }
}

// A host killed while logged in leaves its row: the next session recognises it by its lapsed lease,
// takes it over and removes it at the end; a live session's row is left alone.
TEST_F(SessionTest, ALoginRowWhoseLeaseLapsedIsTakenOver) {
  // Taken once, before both rounds, so that any stamp written later is equal to it or greater.
  // Every comparison with `now` below rests on that.
  const std::uint32_t now = plrdata::NetUserClock();
  for (const bool stale : {true, false}) {
    SCOPED_TRACE(stale ? "stale" : "live");
    ASSERT_EQ(data::Company::Open(data_), data::Status::kOk);
    Access.NETUSER.Clear();
    plrdata::NET.UserID = "ADM";
    plrdata::NET.CompanyID = "HARB";
    // A stamp 3600 behind the clock counts as lapsed, one equal to it as live. The row is inserted
    // directly and the company closed again, so the session finds it as if another host had left
    // it.
    plrdata::NET.Renewed = stale ? now - 3600 : now;
    ASSERT_EQ(Access.NETUSER.TryInsert(), data::Status::kOk);
    data::Company::Close();

    Session session;
    std::string error;
    ASSERT_TRUE(session.Open(options_, folders_, &error)) << error;
    ASSERT_TRUE(LoggedIn());
    // This holds in both rounds for different reasons: the stale row was stamped anew when it was
    // taken over, while the live one still carries the `now` it was inserted with.
    EXPECT_GE(plrdata::NET.Renewed, now);
    // Renewing moves the stamp on.
    Access.NETUSER.Clear();
    plrdata::NET.UserID = "ADM";
    plrdata::NET.CompanyID = "HARB";
    ASSERT_EQ(Access.NETUSER.TryFetch("KeyUserCompany"), data::Status::kOk);
    // The stamp is moved back by 100 by hand so that a renewal can be seen. After `Renew` the
    // session's own row is at `now` or later, while the live row of the other round stays at `now
    // - 100`, although `Renew` returns true there too.
    plrdata::NET.Renewed = now - 100;
    ASSERT_EQ(Access.NETUSER.TryUpdate(), data::Status::kOk);
    EXPECT_TRUE(session.Renew());
    // Fetches the row again, so that the next line judges the stamp stored in the company and not
    // a value left in the buffer.
    ASSERT_TRUE(LoggedIn());
    EXPECT_EQ(plrdata::NET.Renewed >= now, stale) << "only the session's own row is renewed";
    session.Close();
    ASSERT_EQ(data::Company::Open(data_), data::Status::kOk);
    EXPECT_EQ(LoggedIn(), !stale) << "a live session's row is not ours to remove";
    // In the live round the row outlasts the session and is removed here. The call in the
    // condition also loads the row into the buffer, which `TryDelete` then works on.
    if (LoggedIn()) {
      ASSERT_EQ(Access.NETUSER.TryDelete(), data::Status::kOk);
    }
    data::Company::Close();
  }
}

// One `Session` is used throughout, so the test also shows that a refused open leaves the object
// fit for another try. After the refusals of the user and of the company id, the company must be
// closed again.
TEST_F(SessionTest, RefusesAnUnknownUserOrCompanyAndAFolderWithoutACompany) {
  Session session;
  std::string error;
  options_.user = "BOB";
  EXPECT_FALSE(session.Open(options_, folders_, &error));
  EXPECT_EQ(error, "User BOB is not a user of company HARB.");
  EXPECT_FALSE(data::Company::IsOpen());

  // A folder naming its company id opens under that id only (in any case).
  options_.user = "ADM";
  { std::ofstream(data_ / kCompanyIdFile) << "HARB\n"; }
  // The folder's company.id now names HARB, so XYZ is refused with the id to use instead. The
  // other tests open the same folder without that file, and there the id given is accepted as it
  // is.
  options_.company = "XYZ";
  EXPECT_FALSE(session.Open(options_, folders_, &error));
  EXPECT_EQ(error, "There is no company XYZ in " + data_.string() +
                       ": it holds company HARB. Start with --company HARB.");
  EXPECT_FALSE(data::Company::IsOpen());
  options_.company = "harb";
  EXPECT_TRUE(session.Open(options_, folders_, &error)) << error;
  session.Close();
  options_.company = "HARB";

  // A folder that is not there, or holds no company, says how to make one.
  options_.data = root_ / "nothing-here";
  // The message shows the absolute path, so the expected one is built the same way.
  const std::string where = std::filesystem::absolute(options_.data).string();
  EXPECT_FALSE(session.Open(options_, folders_, &error));
  EXPECT_EQ(error, "The data folder " + where +
                       " does not exist.|Make a demo company there with: plr_demo --out " + where);
  EXPECT_FALSE(std::filesystem::exists(options_.data)) << "no company is created";
  // The same folder, now present but empty, leads to the second message: a missing folder and a
  // folder without a company are told apart.
  std::filesystem::create_directories(options_.data);
  EXPECT_FALSE(session.Open(options_, folders_, &error));
  EXPECT_EQ(error,
            "There is no company in " + where + ".|Make a demo company there with: plr_demo --out " + where);
}

// A settings file of the company folder planted as a pipe, as a link to the zero device or as a huge
// file stops the open at once with a message naming it: nothing waits for a writer or reads without end.
TEST_F(SessionTest, APlantedSettingsFileIsRefusedAtOnceNamingIt) {
  // `plant` returns whether the file could be made, so a failed setup is not mistaken for a
  // refusal. `says` is the text that must follow the file's path directly in the error.
  struct Planted {
    const char* name;
    std::function<bool(const std::filesystem::path&)> plant;
    const char* says;
  };
  const Planted kinds[] = {
      {"pipe", [](const std::filesystem::path& f) { return ::mkfifo(f.c_str(), 0600) == 0; }, ": not a file"},
      {"link to the zero device",
       [](const std::filesystem::path& f) { return ::symlink("/dev/zero", f.c_str()) == 0; }, ": not a file"},
      {"200 MB file",
       [](const std::filesystem::path& f) {
         // The temporary stream is closed at the end of this statement, so its text is in the file
         // before `truncate` stretches it to 200 * 1024 * 1024 = 209715200 bytes, the size named
         // in the message.
         std::ofstream(f) << "[Server]\n";
         return ::truncate(f.c_str(), 200L * 1024 * 1024) == 0;
       },
       " is too large (209715200 bytes; at most 65536 are read)"},
  };
  // Both files are read on the way to opening a local company: even with company.db present, an
  // unreadable server.ini stops the open.
  for (const char* file : {data::Company::kServerSettingsName, kCompanyIdFile}) {
    for (const Planted& kind : kinds) {
      SCOPED_TRACE(std::string(file) + " as a " + kind.name);
      const std::filesystem::path planted = data_ / file;
      ASSERT_TRUE(kind.plant(planted));
      Session session;
      std::string error;
      EXPECT_FALSE(session.Open(options_, folders_, &error));
      EXPECT_NE(error.find(planted.string() + kind.says), std::string::npos) << error;
      EXPECT_FALSE(data::Company::IsOpen());
      // The next kind needs the name free, since `mkfifo` and `symlink` fail on an existing one.
      // For the link, `remove` takes away the link itself and not the device it points to.
      std::filesystem::remove(planted);
    }
  }
  // With the planted files gone the same folder opens, so the refusals above came from those files
  // alone and left nothing behind that blocks a later open.
  Session session;
  std::string error;
  EXPECT_TRUE(session.Open(options_, folders_, &error)) << error;
}

// A folder of a server company (its company.id and server.ini, no company.db) whose server.ini is a
// pipe or a link to the zero device: the host's message and the library's name the file, at once.
TEST_F(SessionTest, AServerCompanysUnreadableSettingsAreNamed) {
  const std::filesystem::path folder = root_ / "server-company";
  struct Planted {
    const char* name;
    std::function<bool(const std::filesystem::path&)> plant;
  };
  const Planted kinds[] = {
      {"pipe", [](const std::filesystem::path& f) { return ::mkfifo(f.c_str(), 0600) == 0; }},
      {"link to the zero device",
       [](const std::filesystem::path& f) { return ::symlink("/dev/zero", f.c_str()) == 0; }},
  };
  for (const Planted& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // Clears what the previous round planted, so that each kind starts from a folder holding only
    // its company.id.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    { std::ofstream(folder / kCompanyIdFile) << "HARB\n"; }
    const std::filesystem::path settings = folder / data::Company::kServerSettingsName;
    ASSERT_TRUE(kind.plant(settings));
    options_.data = folder;
    options_.company = "HARB";
    Session session;
    std::string error;
    EXPECT_FALSE(session.Open(options_, folders_, &error));
    EXPECT_EQ(error, "The company in " + folder.string() + " cannot be opened: cannot read " +
                         settings.string() + ": not a file.");
    EXPECT_FALSE(data::Company::IsOpen());
    // The library opening the folder says the same of it.
    EXPECT_NE(data::Company::Open(folder, {.create = false}), data::Status::kOk);
    EXPECT_NE(data::LastError().Message().find("cannot read " + settings.string() + ": not a file"),
              std::string::npos)
        << data::LastError().Message();
  }
}

// A company another user of the machine may not read says which folder and what permission it lacks.
TEST_F(SessionTest, ACompanyTheUserMayNotReadNamesTheFolderAndThePermission) {
  if (!testlib::OtherSystemUserAvailable()) GTEST_SKIP() << "needs another user of the machine (run as root)";
  namespace fs = std::filesystem;
  // The fixture only names these folders. They are made here and opened to everyone, so that the
  // other user can be stopped only by the permissions of the company itself, which the test then
  // narrows.
  for (const fs::path& f : {folders_.appData, folders_.ini}) {
    fs::create_directories(f);
    fs::permissions(f, fs::perms::all);
  }
  // Runs a whole session as the other user and brings back the error as text. The word "opened"
  // stands for a success, which then fails the comparison with the full expected message.
  auto open = [&] {
    return testlib::AsOtherSystemUser([&] {
      Session session;
      std::string error;
      return session.Open(options_, folders_, &error) ? std::string("opened") : error;
    });
  };
  const std::string folder = data_.string();
  const std::string ask =
      "|Ask the company's administrator for read and write access to " + folder + " and the files in it.";
  // The database is its owner's alone.
  fs::permissions(data_ / data::Company::kDatabaseName, fs::perms(0600));
  EXPECT_EQ(open(), "The company in " + folder + " cannot be opened: permission denied on " +
                        (data_ / data::Company::kDatabaseName).string() + " (Access Denied (5))." + ask);
  // The folder is.
  fs::permissions(data_, fs::perms(0700));
  EXPECT_EQ(open(), "The data folder " + folder + " cannot be read: permission denied." + ask);
  fs::permissions(data_, fs::perms(0755));
}

// --server never hides a local company, and names the server company in server.ini only once it was
// found there (readable by its owner only); a missing schema is named.
TEST_F(SessionTest, TheServerOptionNeverHidesACompanyAndNamesOnlyOneFoundThere) {
  Session session;
  std::string error;
  // The host name ends in .invalid, a domain reserved never to resolve, so this refusal has to
  // come from finding company.db in the folder and not from any answer of the server.
  options_.server = "postgresql://clerk@db.invalid/plr";
  EXPECT_FALSE(session.Open(options_, folders_, &error));
  EXPECT_EQ(error,
            data_.string() +
                " holds a company of its own (company.db); --server would hide it. Start without "
                "--server, or copy the company to the server with plr_company copy into another folder.");
  EXPECT_FALSE(std::filesystem::exists(data_ / data::Company::kServerSettingsName));
  options_.server.clear();
  EXPECT_TRUE(session.Open(options_, folders_, &error)) << error;
  session.Close();

  // The local half above runs everywhere; only what follows needs a PostgreSQL server.
  const std::optional<std::string> server = testlib::TestServer();
  if (!server) GTEST_SKIP() << "no PostgreSQL test server for the rest";
  // A schema name of its own keeps runs that share the test server apart.
  const std::string schema = testlib::UniqueSchemaName();
  options_.data = root_ / "on-the-server";
  options_.server = *server;
  options_.schema = schema;
  EXPECT_FALSE(session.Open(options_, folders_, &error));
  EXPECT_EQ(error, "There is no company in " + options_.data.string() + ": the schema \"" + schema +
                       "\" does not exist on the server.");
  EXPECT_FALSE(std::filesystem::exists(options_.data)) << "nothing is left of the attempt";

  // Once the company is on the server, the folder names it.
  data::CopyOptions copy;
  // The copy uses "copied" as its local folder, not the folder given in `options_.data`. That one
  // still does not exist, so the next `Open` has to create it and write its server.ini itself.
  copy.toServer = data::ServerSettings{*server, schema, {}, {}};
  ASSERT_TRUE(data::CopyCompany(data_, root_ / "copied", copy, nullptr, &error)) << error;
  EXPECT_TRUE(session.Open(options_, folders_, &error)) << error;
  EXPECT_TRUE(data::Company::OnServer());
  session.Close();
  struct stat st {};
  ASSERT_EQ(::stat((options_.data / data::Company::kServerSettingsName).c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // With server and schema cleared, the server.ini written by the previous open is all that leads
  // to the company.
  options_.server.clear();
  options_.schema.clear();
  EXPECT_TRUE(session.Open(options_, folders_, &error)) << "opens from its server.ini: " << error;
  session.Close();
  // A password file others can read is refused, saying why.
  const std::filesystem::path pass = root_ / "pass";
  std::ofstream(pass) << "*:*:*:*:secret\n";
  ::chmod(pass.c_str(), 0644);
  // The password file is named through server.ini, so the next open meets it while reading the
  // folder's own settings. Mode 0644 was set explicitly above, so the result does not depend on
  // the umask.
  ASSERT_TRUE(core::IniFile(options_.data / data::Company::kServerSettingsName)
                  .Set("Server", "PasswordFile", pass.string()));
  EXPECT_FALSE(session.Open(options_, folders_, &error));
  EXPECT_NE(
      error.find("the password file " + pass.string() + " must be readable by its owner only (mode 0600)"),
      std::string::npos)
      << error;
  EXPECT_TRUE(testlib::DropSchema(*server, schema, &error)) << error;
}

// The menu's report entries: a family's saved sets by title, and the company's first design.
TEST_F(SessionTest, FindsAFamilysSavedSetsAndTheCompanysDesign) {
  ASSERT_EQ(data::Company::Open(data_), data::Status::kOk);
  // The rows separate the two rules: id 8 belongs to another report and must be left out, and "All
  // items" must come before "Warehouse" although its id 9 is higher than 7, so the order is by
  // title and not by id.
  for (const auto& [id, report, title] : std::vector<std::tuple<std::uint32_t, const char*, const char*>>{
           {7, "IN Value", "Warehouse"}, {8, "IN Stock", "Other family"}, {9, "IN Value", "All items"}}) {
    Access.POLIMITS.Clear();
    plrdata::POL.LimitID = id;
    plrdata::POL.Report = report;
    plrdata::POL.ReportTitle = title;
    plrdata::POL.UserID = "ADM";
    ASSERT_EQ(Access.POLIMITS.Insert(), data::Status::kOk);
  }
  const std::vector<SavedSet> sets = SavedSetsOf("IN Value");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].id, 9u);
  EXPECT_EQ(sets[0].title, "All items");
  EXPECT_EQ(sets[1].id, 7u);
  EXPECT_TRUE(SavedSetsOf("IN History List").empty());
  data::Company::Close();

  // `FirstDesign` works from the folder alone, with the company closed, and gives an empty path
  // while there is no design.
  EXPECT_TRUE(FirstDesign(data_).empty());
  std::filesystem::create_directories(DesignFolder(data_));
  // b.prd is written before a.prd, so the expected a.prd is chosen by name and not by creation.
  // 0.txt would sort ahead of both and is passed over for its extension.
  for (const char* name : {"b.prd", "a.prd", "0.txt"}) std::ofstream(DesignFolder(data_) / name) << "{}";
  EXPECT_EQ(FirstDesign(data_), DesignFolder(data_) / "a.prd");
}

}  // namespace
}  // namespace plr::host
