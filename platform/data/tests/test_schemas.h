// Small files used by the data layer's tests, and a fixture that opens a company in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "platform/core/text.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/schema.h"

namespace plr::data::testing {

struct ItemRecord {
  std::uint32_t RecordID = 0;
  core::Text<25> ItemID;
  core::Text<60> Description;
  core::Text<30> Category;
  core::Dec<15, 4> OnHand;
  core::Dec<15, 4> OnOrder;
  core::Dec<31, 15> Price;
  std::uint8_t Active = 0;
  double AverageCost = 0;
  float Weight = 0;
  std::int16_t Level = 0;
  core::CText<11> Code;
  core::Date ModifyDate;
  core::Time ModifyTime;
};

// ITEM (prefix IT): keys KeyItemID (unique), KeyRecordID (unique), KeyItemNoCase (ItemID, no case),
// KeyDescription (Description, no case), KeyCategoryOnHand (Category, OnHand), KeyPrice (Price),
// KeyCategoryDown (Category descending, ItemID); list order Category (no case).
const FileSchema& ItemSchema();
// ITEMALIAS (prefix IT1): a second buffer over the ITEM table.
const FileSchema& ItemAliasSchema();

struct PriceRecord {
  std::uint32_t RecordID = 0;
  core::Text<25> ItemID;
  std::uint8_t Level = 0;
  core::Dec<31, 15> Price;
};

// PRICE (prefix PR): keys KeyItemLevel (ItemID, Level; unique), KeyRecordID (unique).
const FileSchema& PriceSchema();

// The backends a company can be on; the data layer's suites run on each.
enum class Backend { kEmbedded, kServer };
std::string BackendName(const ::testing::TestParamInfo<Backend>& info);
// The server of the tests: PLR_TEST_PG, a libpq connection string of a throwaway cluster, else the
// first line of the file PLR_TEST_PG_FILE names (the test run's own cluster); empty when neither
// names one: the server cases are skipped.
std::string TestServer();
// Makes `folder` a company on the test server in a fresh schema (its server.ini); the schema's name.
std::string MakeServerCompany(const std::filesystem::path& folder);
// Drops a schema made by MakeServerCompany with everything in it.
void DropServerCompany(const std::string& schema);

// A company in a fresh temporary folder (on the backend of the test's parameter), opened for the
// test and removed afterwards.
class CompanyTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  void TearDown() override;
  bool OnServer() const { return GetParam() == Backend::kServer; }
  std::filesystem::path folder_;
  std::string schema_;  // on the server: the company's schema
};

// A fresh temporary folder for an embedded company the test makes and opens itself (the item file
// registered), its company closed and the folder removed afterwards; db() is its database file.
class CompanyFolderTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path db() const { return folder_ / Company::kDatabaseName; }
  // Makes the company in the folder with `items` items, swept sound and closed cleanly.
  void MakeCompanyOf(int items);
  std::filesystem::path folder_;
};

// Runs the suite of a CompanyTest fixture on both backends.
#define PLR_ON_BOTH_BACKENDS(Fixture)                                                                      \
  INSTANTIATE_TEST_SUITE_P(                                                                                \
      Backends, Fixture,                                                                                   \
      ::testing::Values(::plr::data::testing::Backend::kEmbedded, ::plr::data::testing::Backend::kServer), \
      ::plr::data::testing::BackendName)

// Inserts `count` items item0, item1, ... (with a 50-character description) in one transaction.
void AddItems(int count);
// The ids of the company's items, read in file order.
std::set<std::string> ItemIds();
// Inserts an item through a manager; fails the test on error.
void AddItem(FileManager& items, std::string_view id, std::string_view category = "",
             const char* onHand = "0", std::string_view description = "", const char* onOrder = "0");

}  // namespace plr::data::testing
