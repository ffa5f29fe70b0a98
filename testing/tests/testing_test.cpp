// The shared test library on itself: the company fixture on both backends, the reset of the shared
// values, another user on a connection of its own, the fault plan through the suite's files, the
// test server, golden files and the Qt application.
#include <gtest/gtest.h>
#include <QApplication>

#include <cstdlib>
#include <fstream>

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "testing/another_user.h"
#include "testing/company_fixture.h"
#include "testing/golden.h"
#include "testing/qt_application.h"
#include "testing/shared_values.h"
#include "testing/test_server.h"

namespace plr::testlib {
namespace {

using plrdata::Access;
using plrdata::INM;

class FixtureTest : public OnBackends<CompanyTest> {
 protected:
  data::Status AddItem(const char* id) {
    Access.INMASTER.Clear();
    INM.ItemID = id;
    INM.Description = std::string("Item ") + id;
    return Access.INMASTER.TryInsert();
  }
};

TEST_P(FixtureTest, StartsWithAnEmptyCompanyAFixedClockAndTheUsersValues) {
  EXPECT_EQ(Access.INMASTER.Records(), 0);
  EXPECT_EQ(core::Today(), core::MakeDate(3, 14, 2025));
  EXPECT_EQ(plrdata::USERID.str(), "ADM");
  EXPECT_EQ(plrdata::INIPATH.str(), folder().string());
  EXPECT_TRUE(std::filesystem::is_directory(folder()));
  plrdata::GLO.LOGUSERACTIVITY = 2;
  plrdata::TAGQUE.Add(7);
  plrdata::REPORTSHADINGCOLOR = 0x123456;
  ResetSharedValues();
  EXPECT_EQ(plrdata::GLO.LOGUSERACTIVITY, 0);
  EXPECT_TRUE(plrdata::TAGQUE.Empty());
  EXPECT_EQ(plrdata::REPORTSHADINGCOLOR, core::kNoColour);
  EXPECT_EQ(plrdata::USERID.str(), "");
}

TEST_P(FixtureTest, AnotherUserWritesThroughAConnectionOfItsOwn) {
  ASSERT_EQ(AddItem("MINE"), data::Status::kOk);
  AnotherUser other;
  // The other user's thread has its own record buffers and connection: it sees the committed row.
  EXPECT_EQ(other.Get([] { return Access.INMASTER.Records(); }), 1);
  other.Run([] {
    Access.INMASTER.Clear();
    INM.ItemID = "THEIRS";
    ASSERT_EQ(Access.INMASTER.TryInsert(), data::Status::kOk);
  });
  EXPECT_EQ(Access.INMASTER.Records(), 2);
  EXPECT_EQ(INM.ItemID.str(), "MINE") << "our buffer is our own";
  // While we hold the files, the other user's write waits and is refused as busy.
  data::Company::SetBusyTimeout(std::chrono::milliseconds(100));
  {
    data::Transaction tx({Access.INMASTER});
    ASSERT_TRUE(tx.Started());
    EXPECT_EQ(other.Get([] {
      Access.INMASTER.Clear();
      INM.ItemID = "LATE";
      return Access.INMASTER.TryInsert();
    }),
              data::Status::kBusy);
  }
  data::Company::SetBusyTimeout(std::chrono::milliseconds(5000));
  EXPECT_THROW(other.Run([] { throw std::runtime_error("thrown there"); }), std::runtime_error);
}

TEST_P(FixtureTest, TheFaultPlanFailsTheSuitesWrites) {
  data::FaultPlan::FailNextInsert("INMASTER", data::Status::kDriverError, "disk full");
  EXPECT_EQ(AddItem("A"), data::Status::kDriverError);
  EXPECT_EQ(data::LastError().driverMessage, "disk full");
  EXPECT_EQ(AddItem("A"), data::Status::kOk);
  data::FaultPlan::FailNextInsert("INMASTER", data::Status::kBusy);
  // The fixture's plan is emptied when the test ends, used or not.
}

TEST_P(FixtureTest, NothingOfTheLastTestIsLeft) {
  EXPECT_EQ(data::FaultPlan::Pending(), 0);
  EXPECT_EQ(Access.INMASTER.Records(), 0);
}

// SQLite keeps the company in company.db in the folder; on PostgreSQL the folder's server.ini names
// the test server and a schema of the test's own.
TEST_P(FixtureTest, TheCompanyLivesWhereItsBackendSays) {
  if (GetParam() == Backend::kSqlite) {
    EXPECT_TRUE(std::filesystem::exists(folder() / data::Company::kDatabaseName));
    EXPECT_FALSE(std::filesystem::exists(folder() / "server.ini"));
    EXPECT_EQ(schema(), "");
    return;
  }
  const core::IniFile settings(folder() / "server.ini");
  EXPECT_EQ(settings.Get("Server", "Connection"), TestServer());
  EXPECT_EQ(settings.Get("Server", "Schema"), schema());
  EXPECT_EQ(schema().rfind("plr_t", 0), 0u) << schema();
  EXPECT_FALSE(std::filesystem::exists(folder() / data::Company::kDatabaseName));
  std::string error;
  EXPECT_EQ(ServerQuery(*TestServer(), "SELECT count(*) FROM pg_namespace WHERE nspname = '" + schema() + "'",
                        &error),
            "1")
      << error;
}

PLR_INSTANTIATE_ON_BACKENDS(FixtureTest);

TEST(Backends, NameTheCases) {
  EXPECT_EQ(::testing::PrintToString(Backend::kPostgres), "PostgreSQL");
  EXPECT_EQ(BackendCaseName(Backend::kSqlite), "SQLite");
  EXPECT_EQ(BackendCaseName(Backend::kPostgres, "First"), "First_PostgreSQL");
  EXPECT_NE(UniqueSchemaName(), UniqueSchemaName());
}

// The fixtures' direct work on the test server: a schema made and dropped with all it holds, a
// name with a quote in it included; a failing statement answers the server's message.
TEST(TestServer, DropsSchemasWithWhatTheyHold) {
  const std::optional<std::string> server = TestServer();
  if (!server) GTEST_SKIP() << "no PostgreSQL test server";
  const std::string count = "SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'plr_dq%'";
  std::string error;
  for (const char* create : {"CREATE SCHEMA plr_dq1", "CREATE TABLE plr_dq1.t (a int)",
                             "INSERT INTO plr_dq1.t VALUES (1)", "CREATE SCHEMA \"plr_dq\"\"2\""}) {
    ASSERT_TRUE(ServerQuery(*server, create, &error)) << create << ": " << error;
  }
  EXPECT_EQ(ServerQuery(*server, count, &error), "2") << error;
  EXPECT_TRUE(DropSchema(*server, "plr_dq1", &error)) << error;
  EXPECT_TRUE(DropSchema(*server, "plr_dq\"2", &error)) << error;
  EXPECT_TRUE(DropSchema(*server, "plr_dq1", &error)) << error;  // gone already: nothing to do
  EXPECT_EQ(ServerQuery(*server, count, &error), "0") << error;
  EXPECT_FALSE(ServerQuery(*server, "SELECT * FROM no_such_table", &error));
  EXPECT_NE(error.find("no_such_table"), std::string::npos) << error;
}

TEST(Golden, ComparesLineByLineAndWritesOnRequest) {
  const std::filesystem::path golden = std::filesystem::path(PLR_TESTING_GOLDEN_DIR) / "golden_sample.txt";
  EXPECT_TRUE(MatchesGolden("Page 1\nItem list\r\n", golden));
  auto differs = MatchesGolden("Page 1\nItem lists\n", golden);
  EXPECT_FALSE(differs);
  EXPECT_NE(std::string(differs.message()).find("line 2 differs"), std::string::npos) << differs.message();
  EXPECT_FALSE(MatchesGolden("x", golden.parent_path() / "no_such_golden.txt"));
  env::TemporaryFolder dir("plr_golden_");
  ::setenv("PLR_UPDATE_GOLDEN", "1", 1);
  EXPECT_TRUE(MatchesGolden("new\n", dir.path() / "made.txt"));
  ::unsetenv("PLR_UPDATE_GOLDEN");
  EXPECT_TRUE(MatchesGolden("new\n", dir.path() / "made.txt"));
}

TEST(QtApplicationScope, GivesOneApplicationForTheProcess) {
  QtApplicationScope first;
  QtApplicationScope second;
  EXPECT_EQ(&first.app(), &second.app());
  EXPECT_EQ(QCoreApplication::instance(), &first.app());
}

}  // namespace
}  // namespace plr::testlib
