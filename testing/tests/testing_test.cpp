// The shared test library on itself: the company fixture, the reset of the shared values, another
// user on a connection of its own, the fault plan through the suite's files, golden files and the
// Qt application.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "testing/another_user.h"
#include "testing/company_fixture.h"
#include "testing/golden.h"
#include "testing/qt_application.h"
#include "testing/shared_values.h"

namespace plr::testlib {
namespace {

using plrdata::Access;
using plrdata::INM;

class FixtureTest : public CompanyTest {
 protected:
  data::Status AddItem(const char* id) {
    Access.INMASTER.Clear();
    INM.ItemID = id;
    INM.Description = std::string("Item ") + id;
    return Access.INMASTER.TryInsert();
  }
};

TEST_F(FixtureTest, StartsWithAnEmptyCompanyAFixedClockAndTheUsersValues) {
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

TEST_F(FixtureTest, AnotherUserWritesThroughAConnectionOfItsOwn) {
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

TEST_F(FixtureTest, TheFaultPlanFailsTheSuitesWrites) {
  data::FaultPlan::FailNextInsert("INMASTER", data::Status::kDriverError, "disk full");
  EXPECT_EQ(AddItem("A"), data::Status::kDriverError);
  EXPECT_EQ(data::LastError().driverMessage, "disk full");
  EXPECT_EQ(AddItem("A"), data::Status::kOk);
  data::FaultPlan::FailNextInsert("INMASTER", data::Status::kBusy);
  // The fixture's plan is emptied when the test ends, used or not.
}

TEST_F(FixtureTest, NothingOfTheLastTestIsLeft) {
  EXPECT_EQ(data::FaultPlan::Pending(), 0);
  EXPECT_EQ(Access.INMASTER.Records(), 0);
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
