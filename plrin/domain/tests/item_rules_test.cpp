// The item master's domain without a window: the checks of an item save, the lookups with
// descriptions and the writes of a save (audit notes, serial factors).
#include <gtest/gtest.h>

#include "platform/data/fault_plan.h"
#include "plrin/domain/items/item_rules.h"
#include "plrin/domain/items/item_save.h"
#include "plrin/domain/items/lookups.h"
#include "suite/plrdata/access.h"
#include "testing/company_fixture.h"
#include "testing/stock_rows.h"

namespace plr::in::domain {
namespace {

// Fixture for the field checks. One cost code, 16120, is stored, and Valid() gives an item that
// passes, so each case changes only what it is about and a refusal can be traced to that change.
class ItemSaveChecks : public testlib::CompanyTest {
 protected:
  void SetUp() override {
    CompanyTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function. Without this check the
    // insert below would still run against a company that was not set up.
    if (HasFatalFailure()) return;
    plrdata::JCCODERecord code;
    data::FileManager codes(plrdata::JCCODESchema(), code);
    // The code is stored without a type letter, but an item must name it with one: "16120L" passes
    // in the cases below, while "16120" is refused although it matches this row exactly.
    code.CostCode = "16120";
    ASSERT_EQ(codes.Insert(), data::Status::kOk);
  }
  // Builds the record in memory only and stores nothing, which is why the id BOLT-10 still counts
  // as free until a test inserts it.
  static plrdata::INMASTERRecord Valid() {
    plrdata::INMASTERRecord item;
    item.ItemID = "BOLT-10";
    item.Description = "Hex bolt";
    item.Unit = "EA";
    item.GLAccount = "1400";
    return item;
  }
};

TEST_F(ItemSaveChecks, EachRuleRefusesWithItsMessageAndField) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; a case that captured
    // a variable would not compile here.
    void (*change)(plrdata::INMASTERRecord&);
    const char* field;  // "" when the item passes
    // A blank title does not by itself mean that the item passed: the missing account is refused
    // with a field and no title.
    const char* title;
  };
  const Case cases[] = {
      {"valid", [](plrdata::INMASTERRecord&) {}, "", ""},
      {"no id", [](plrdata::INMASTERRecord& i) { i.ItemID.Clear(); }, "ItemID", "Required Field"},
      {"no description", [](plrdata::INMASTERRecord& i) { i.Description.Clear(); }, "Description",
       "Required Field"},
      {"no unit", [](plrdata::INMASTERRecord& i) { i.Unit.Clear(); }, "Unit", "Required Field"},
      {"no account", [](plrdata::INMASTERRecord& i) { i.GLAccount.Clear(); }, "GLAccount", ""},
      {"no account, exempt",
       [](plrdata::INMASTERRecord& i) {
         i.GLAccount.Clear();
         // The exemption alone makes the difference: the same cleared account is refused in the
         // case before.
         i.Exempt = 1;
       },
       "", ""},
      {"cost code with type", [](plrdata::INMASTERRecord& i) { i.CostCode = "16120L"; }, "", ""},
      {"unknown cost code", [](plrdata::INMASTERRecord& i) { i.CostCode = "99999L"; }, "CostCode",
       "Invalid Cost Code"},
      {"cost code without type", [](plrdata::INMASTERRecord& i) { i.CostCode = "16120"; }, "CostCode",
       "Invalid Cost Code"},
      {"no id and no unit: the first rule speaks",
       [](plrdata::INMASTERRecord& i) {
         // Both fields break a rule, and the expected field is ItemID, which fixes the order of
         // the checks: the id is looked at before the unit.
         i.ItemID.Clear();
         i.Unit.Clear();
       },
       "ItemID", "Required Field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plrdata::INMASTERRecord item = Valid();
    c.change(item);
    // A passing item gives an empty answer. The two lines below turn that into "", so passing and
    // refused cases can share one table.
    const auto refusal = CheckItemFields(item, 5);
    EXPECT_EQ(refusal ? refusal->field : "", c.field);
    EXPECT_EQ(refusal ? refusal->title : "", c.title);
  }
}

TEST_F(ItemSaveChecks, ANewItemsIdMustNotBeStored) {
  plrdata::INMASTERRecord item = Valid();
  EXPECT_FALSE(CheckNewItemId(item));
  data::FileManager items(plrdata::INMASTERSchema(), item);
  ASSERT_EQ(items.Insert(), data::Status::kOk);
  // The record just inserted is now refused for its own id, so this check suits only an item being
  // added; run on a change of a stored item it would refuse every save.
  const auto refusal = CheckNewItemId(item);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->text, "Item BOLT-10 already exists in the Item Price File.");
  EXPECT_EQ(refusal->field, "ItemID");
}

}  // namespace
}  // namespace plr::in::domain

namespace plr::in::domain {
namespace {

class Lookups : public testlib::CompanyTest {};

TEST_F(Lookups, DescriptionsOfStoredRecordsAndNoneForBlankOrMissingIds) {
  // The account is written through a local record instead of the shared GLM buffer, because the
  // end of the test expects GLM to be blank.
  plrdata::GLMASTERRecord account;
  data::FileManager accounts(plrdata::GLMASTERSchema(), account);
  account.Account = "1400";
  account.Description = "Inventory";
  ASSERT_EQ(accounts.Insert(), data::Status::kOk);
  testlib::AddLocation("MAIN", "Main warehouse");
  testlib::AddArea("MAIN", "A-1", "Aisle one");

  EXPECT_EQ(AccountDescription("1400"), "Inventory");
  EXPECT_EQ(AccountDescription("9999"), std::nullopt);
  EXPECT_EQ(AccountDescription(""), std::nullopt);
  EXPECT_EQ(LocationDescription("MAIN"), "Main warehouse");
  EXPECT_EQ(AreaDescription("MAIN", "A-1"), "Aisle one");
  // An area is found by location and area together: A-1 is stored under MAIN, so asking for it
  // under TRUCK finds nothing.
  EXPECT_EQ(AreaDescription("TRUCK", "A-1"), std::nullopt);
  // This lookup takes no location, so A-1 under MAIN is enough for a yes.
  EXPECT_TRUE(AreaIdExists("A-1"));
  EXPECT_FALSE(AreaIdExists("B-1"));
  EXPECT_EQ(ItemDescription("NONE"), std::nullopt);
  EXPECT_FALSE(CostCodeExists(""));
  // The thread's buffers, which forms bind, are left as they were.
  EXPECT_TRUE(plrdata::GLM.Account.IsBlank());
  EXPECT_TRUE(plrdata::INL.LocationID.IsBlank());
}

}  // namespace
}  // namespace plr::in::domain

namespace plr::in::domain {
namespace {

class ItemSaveWrites : public testlib::CompanyTest {
 protected:
  // Uses a new record on each call, so nothing from one price row reaches the next. The level is
  // narrowed to eight bits, so it must stay within 0 to 255.
  void AddPrice(int level, const char* price) {
    plrdata::INPRICERecord row;
    data::FileManager prices(plrdata::INPRICESchema(), row);
    row.ItemID = "BOLT-10";
    row.Level = static_cast<std::uint8_t>(level);
    row.Price = core::Decimal::FromString(price);
    ASSERT_EQ(prices.Insert(), data::Status::kOk);
  }
};

TEST_F(ItemSaveWrites, AuditNotesOfThePriceChangesSinceTheSnapshotAndNothingOnAFailedWrite) {
  AddPrice(1, "1.25");
  // The snapshot falls between the two inserts: level 1 is in it and level 2 is not, so the
  // comparison with the stored rows has exactly one new price to report.
  const auto before = StoredSalesPrices("BOLT-10");
  ASSERT_EQ(before.size(), 1u);
  AddPrice(2, "1.10");
  // A failed insert of a note answers false (the caller's transaction rolls back).
  data::FaultPlan::FailNextInsert("NOTES", data::Status::kDriverError, "disk I/O error");
  // The planned fault is used up by this call, which is why the same call with the same snapshot
  // succeeds on the next line.
  EXPECT_FALSE(WriteAuditNotes("BOLT-10", before, {}));
  EXPECT_TRUE(WriteAuditNotes("BOLT-10", before, {}));
  plrdata::NOTESRecord note;
  data::FileManager notes(plrdata::NOTESSchema(), note);
  note.Filename = "INMaster";
  note.EntityID = "BOLT-10";
  // The walk is limited by the first two key fields, filled just above, so it reads only this
  // item's notes.
  notes.SetPrefix("KeyEntityID", 2);
  std::vector<std::string> headings;
  while (notes.TryNext() == data::Status::kOk) headings.push_back(note.Heading.str());
  // One heading only: level 1 did not change since the snapshot, and the failed first attempt left
  // no note behind.
  EXPECT_EQ(headings, (std::vector<std::string>{"New Sales Price"}));
}

TEST_F(ItemSaveWrites, ASerializedItemsVendorPricesLoseTheirConversionFactors) {
  plrdata::INVENDORRecord row;
  data::FileManager vendors(plrdata::INVENDORSchema(), row);
  // Two vendors, so that clearing only the first row found would not pass.
  for (std::uint32_t vendor : {7u, 8u}) {
    // Empties the record between inserts, so nothing from the previous vendor's row is carried
    // into the next.
    vendors.Clear();
    row.ItemID = "BOLT-10";
    row.VendorID = vendor;
    row.ConversionFactor = 12;
    ASSERT_EQ(vendors.Insert(), data::Status::kOk);
  }
  // The test stores no item row, so the factors are cleared by item id alone; deciding that the
  // item is serialized is left to the caller.
  EXPECT_TRUE(ClearSerialFactors("BOLT-10"));
  vendors.Clear();
  row.ItemID = "BOLT-10";
  vendors.SetPrefix("KeyItemID", 1);
  int rows = 0;
  while (vendors.TryNext() == data::Status::kOk) {
    EXPECT_EQ(row.ConversionFactor, 0);
    ++rows;
  }
  // Without this count the test would also pass if the walk found no rows at all.
  EXPECT_EQ(rows, 2);
}

}  // namespace
}  // namespace plr::in::domain
