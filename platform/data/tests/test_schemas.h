// Small files used by the data layer's tests, and a fixture that opens a company in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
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

// A company in a fresh temporary folder, opened for the test and removed afterwards.
class CompanyTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path folder_;
};

// Inserts an item through a manager; fails the test on error.
void AddItem(FileManager& items, std::string_view id, std::string_view category = "",
             const char* onHand = "0", std::string_view description = "", const char* onOrder = "0");

}  // namespace plr::data::testing
