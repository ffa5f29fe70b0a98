/*
 * Writes rows to a real company database and reads them back through the thread's managers. An
 * insert takes its values from the record buffer that the manager is bound to, and a fetch takes
 * the key from that buffer and fills the rest. The buffers belong to the thread and not to the
 * fixture, so values can stay in them from one test to the next, while each test gets a new
 * database.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/data/company.h"
#include "suite/plrdata/access.h"

namespace plr::plrdata {
namespace {

using data::Status;

// A company database in a private temporary folder with the tables of every file.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    folder_ = std::filesystem::temp_directory_path() / ("plr_plrdata_test_" + std::to_string(rd()));
    std::filesystem::create_directories(folder_);
    // Must come before Open, which provides tables for the files registered by then.
    RegisterAllFiles();
    ASSERT_EQ(data::Company::Open(folder_), Status::kOk)
        << data::LastError().Message() << " " << data::LastError().driverMessage;
  }
  void TearDown() override {
    data::Company::Close();
    // With an error code, a folder that cannot be removed does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::filesystem::path folder_;
};

TEST_F(StorageTest, EveryFileTakesARowAndGivesItBack) {
  for (data::FileManager* fm : Access.All()) {
    SCOPED_TRACE(fm->Schema().name);
    fm->Clear();
    // Texts name the file, so that a file and its alias add different ids to their one table.
    for (const auto& f : fm->Schema().fields) {
      if (f.IsText()) fm->Set(f.name, fm->Schema().name);
    }
    ASSERT_EQ(fm->TryInsert(), Status::kOk)
        << data::LastError().Message() << " " << data::LastError().driverMessage;
  }
  for (data::FileManager* fm : Access.All()) {
    SCOPED_TRACE(fm->Schema().name);
    // A file and its alias each added a row to their one table.
    std::int64_t sharing = 0;
    // Counts the definitions over this table: 2 for INMASTER and for INMASTERALIAS, 1 for a file
    // without an alias. All inserts must be done by now, hence the second loop.
    for (data::FileManager* other : Access.All()) sharing += other->Schema().table == fm->Schema().table;
    EXPECT_EQ(fm->Records(), sharing);
  }
}

TEST_F(StorageTest, AliasReadsTheItemFileThroughItsOwnBuffer) {
  INM.ItemID = "BOLT-10";
  INM.Description = "Hex bolt";
  INM.DefaultPurchasePrice = core::Decimal::FromString("0.123456789012345");
  ASSERT_EQ(Access.INMASTER.TryInsert(), Status::kOk);
  // The insert writes the number it assigned back into the buffer.
  EXPECT_NE(INM.RecordID, 0u);

  INM1.ItemID = "BOLT-10";
  ASSERT_EQ(Access.INMASTERALIAS.TryFetch("INM1:KeyItemID"), Status::kOk);
  EXPECT_EQ(INM1.Description, "Hex bolt");
  EXPECT_EQ(INM1.RecordID, INM.RecordID);
  EXPECT_EQ(INM1.DefaultPurchasePrice.ToString(), "0.123456789012345");
  EXPECT_EQ(INM.ItemID, "BOLT-10");  // the first buffer is untouched
}

TEST_F(StorageTest, TwinFilesAreSeparateTablesWithTheirOwnValueTypes) {
  INTD.ItemID = "BOLT-10";
  INTD.UnitCost = 1.0 / 3.0;
  ASSERT_EQ(Access.INTKDET.TryInsert(), Status::kOk);
  INTDB.ItemID = "BOLT-10";
  INTDB.UnitCost = core::Decimal::FromString("1.2345");
  ASSERT_EQ(Access.INTKDETB.TryInsert(), Status::kOk);

  EXPECT_EQ(Access.INTKDET.Records(), 1);
  EXPECT_EQ(Access.INTKDETB.Records(), 1);

  const std::uint32_t first = INTD.DetailID, second = INTDB.DetailID;
  // Emptied so that the cost checked below can only come from the table; the number saved above is
  // the key for the fetch.
  INTD = {};
  INTD.DetailID = first;
  ASSERT_EQ(Access.INTKDET.TryFetch("KeyDetailID"), Status::kOk);
  EXPECT_DOUBLE_EQ(INTD.UnitCost, 1.0 / 3.0);
  INTDB = {};
  INTDB.DetailID = second;
  ASSERT_EQ(Access.INTKDETB.TryFetch("KeyDetailID"), Status::kOk);
  EXPECT_EQ(INTDB.UnitCost.ToString(), "1.2345");
}

}  // namespace
}  // namespace plr::plrdata
