/*
 * Builds a small company in the data files for each test and reads rows back for the checks. Each
 * add helper binds a local record to its own file manager, fills the fields and inserts, so a
 * helper works only once the base SetUp has succeeded. SetUp supplies the user, vendor, accounts
 * and system row that the forms under test lean on, and the tests then add items, components and
 * prices. The readers return copies, which stay valid after their manager is gone. Column and the
 * two message readers look at what the driven windows showed instead of at the files.
 */
#include "plrin/items/tests/bundles_vendors_fixture.h"

#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::testing {

using plrdata::Access;

namespace {

// Collects the rows of one item by walking KeyItemID with its first part held fixed. The manager
// refills the same row on each TryNext, so every hit is copied out before the next read. An item
// without rows gives an empty vector.
template <class Record>
std::vector<Record> RowsOf(const data::FileSchema& schema, const std::string& item) {
  Record row;
  data::FileManager file(schema, row);
  row.ItemID = item;
  file.SetPrefix("KeyItemID", 1);
  std::vector<Record> out;
  while (file.TryNext() == data::Status::kOk) out.push_back(row);
  return out;
}

}  // namespace

void BundlesVendorsTest::SetUp() {
  CompanyTest::SetUp();
  // A fatal assertion in the base SetUp returns only from that function, so the failure has to be
  // tested here before any row is written.
  if (HasFatalFailure()) return;
  dir_ = folder();
  // The stripe colour is set both in the global and in the window options, and the parts list test
  // compares cell colours with the global.
  plrdata::GLO.LISTBOXGREENBAR = 0xF0FFF0;
  env_.options.listGreenBar = 0xF0FFF0;
  SetUser(1);
  AddVendor(7, "Graybar Supply");
  // Account 1400 is the one AddItem and the system row below refer to. Each pass starts with a new
  // record, so nothing carries over between accounts.
  for (auto [account, name] : {std::pair{"1400", "Inventory"}, std::pair{"4000", "Sales"}}) {
    plrdata::GLMASTERRecord row;
    data::FileManager accounts(plrdata::GLMASTERSchema(), row);
    row.Account = account;
    row.Description = name;
    ASSERT_EQ(accounts.Insert(), data::Status::kOk);
  }
  plrdata::SYSTEMSRecord system;
  data::FileManager systems(plrdata::SYSTEMSSchema(), system);
  system.CostingMethod = "F";
  system.InventoryAccount = "1400";
  ASSERT_EQ(systems.Insert(), data::Status::kOk);
}

// Can be called again in the middle of a test to change the rights: the first call inserts the ADM
// row and later calls update it.
void BundlesVendorsTest::SetUser(std::uint8_t maintainItems, const std::string& tabRights) {
  plrdata::USERFILERecord user;
  data::FileManager users(plrdata::USERFILESchema(), user);
  user.UserID = "ADM";
  const bool found = users.TryFetch("KeyUserID") == data::Status::kOk;
  // The id is set again so that the row to insert or update carries it whatever the fetch left in
  // the buffer.
  user.UserID = "ADM";
  user.FirstName = "Ada";
  user.MaintainItems = maintainItems;
  user.ItemTabRights = tabRights;
  ASSERT_EQ(found ? users.Update() : users.Insert(), data::Status::kOk) << data::LastError().Message();
}

void BundlesVendorsTest::AddVendor(std::uint32_t id, const std::string& name) {
  plrdata::APVENDORRecord vendor;
  data::FileManager vendors(plrdata::APVENDORSchema(), vendor);
  vendor.VendorID = id;
  vendor.VendorName = name;
  ASSERT_EQ(vendors.Insert(), data::Status::kOk) << data::LastError().Message();
}

void BundlesVendorsTest::AddItem(const std::string& id, const std::string& description,
                                 const std::string& type, const std::string& unit,
                                 const std::string& defaultPrice) {
  plrdata::INMASTERRecord item;
  data::FileManager items(plrdata::INMASTERSchema(), item);
  item.ItemID = id;
  item.Description = description;
  item.Unit = unit;
  item.GLAccount = "1400";
  item.Active = 1;
  item.AssemblyType = type;
  // The price is parsed from text, so a value such as 0.1875 is not first rounded to a binary
  // double.
  item.DefaultPurchasePrice = core::Decimal::FromString(defaultPrice);
  ASSERT_EQ(items.Insert(), data::Status::kOk) << data::LastError().Message();
}

// Uses EXPECT where the other helpers use ASSERT, because a fatal assertion can only stand in a
// function returning void. The record id is read from the row after the insert.
std::uint32_t BundlesVendorsTest::AddComponent(const std::string& parent, const std::string& member,
                                               double quantity, const std::string& unit) {
  plrdata::INASMBLYRecord row;
  data::FileManager rows(plrdata::INASMBLYSchema(), row);
  row.ItemID = parent;
  row.MemberItemID = member;
  row.Quantity = quantity;
  row.UnitName = unit;
  EXPECT_EQ(rows.Insert(), data::Status::kOk) << data::LastError().Message();
  return row.RecordID;
}

void BundlesVendorsTest::AddVendorPrice(const std::string& item, std::uint32_t vendor,
                                        const std::string& price, int priority, const std::string& unit,
                                        double factor, const std::string& catalog) {
  plrdata::INVENDORRecord row;
  data::FileManager rows(plrdata::INVENDORSchema(), row);
  row.ItemID = item;
  row.VendorID = vendor;
  row.Price = core::Decimal::FromString(price);
  // Narrowed to one byte, so the priority must lie between 0 and 255; 256 would be stored as 0.
  row.Priority = static_cast<std::uint8_t>(priority);
  row.PurchaseUnit = unit;
  row.ConversionFactor = factor;
  row.Catalog = catalog;
  ASSERT_EQ(rows.Insert(), data::Status::kOk) << data::LastError().Message();
}

void BundlesVendorsTest::AddPrice(const std::string& item, int level, const std::string& price) {
  plrdata::INPRICERecord row;
  data::FileManager rows(plrdata::INPRICESchema(), row);
  row.ItemID = item;
  row.Level = static_cast<std::uint8_t>(level);
  row.Price = core::Decimal::FromString(price);
  row.Unit = "EA";
  ASSERT_EQ(rows.Insert(), data::Status::kOk) << data::LastError().Message();
}

void BundlesVendorsTest::AddConversion(const std::string& item, const std::string& unit, double factor) {
  plrdata::INCNVRTRecord row;
  data::FileManager rows(plrdata::INCNVRTSchema(), row);
  row.ItemID = item;
  row.PurchaseUnit = unit;
  row.ConversionFactor = factor;
  ASSERT_EQ(rows.Insert(), data::Status::kOk) << data::LastError().Message();
}

std::optional<plrdata::INMASTERRecord> BundlesVendorsTest::Item(const std::string& id) {
  plrdata::INMASTERRecord item;
  data::FileManager items(plrdata::INMASTERSchema(), item);
  item.ItemID = id;
  if (items.TryFetch("KeyItemID") != data::Status::kOk) return std::nullopt;
  return item;
}

// Tests pick components by position, so they depend on the order in which KeyItemID delivers the
// rows of one parent.
std::vector<plrdata::INASMBLYRecord> BundlesVendorsTest::Components(const std::string& parent) {
  return RowsOf<plrdata::INASMBLYRecord>(plrdata::INASMBLYSchema(), parent);
}
std::vector<plrdata::INVENDORRecord> BundlesVendorsTest::VendorPrices(const std::string& item) {
  return RowsOf<plrdata::INVENDORRecord>(plrdata::INVENDORSchema(), item);
}
std::vector<plrdata::INPRICERecord> BundlesVendorsTest::Prices(const std::string& item) {
  return RowsOf<plrdata::INPRICERecord>(plrdata::INPRICESchema(), item);
}
std::vector<plrdata::INCNVRTRecord> BundlesVendorsTest::Conversions(const std::string& item) {
  plrdata::INCNVRTRecord row;
  data::FileManager file(plrdata::INCNVRTSchema(), row);
  row.ItemID = item;
  // Walks KeyItemUnit instead of the KeyItemID used by RowsOf. Only the first key part is fixed,
  // so the rows of every unit of the item are returned.
  file.SetPrefix("KeyItemUnit", 1);
  std::vector<plrdata::INCNVRTRecord> out;
  while (file.TryNext() == data::Status::kOk) out.push_back(row);
  return out;
}

std::int64_t BundlesVendorsTest::Count(const data::FileSchema& schema) {
  // The manager gets a raw pointer to this record, which is declared first so that it is destroyed
  // after the manager.
  auto record = schema.makeRecord();
  data::FileManager file(schema, record.get());
  return file.Records();
}

std::vector<std::string> BundlesVendorsTest::Column(ui::Window& w, const std::string& list, int column) {
  std::vector<std::string> out;
  const ui::Control& c = w.Ctl(list);
  if (!c.list) return out;
  for (int i = 0; i < c.list->RowCount(); ++i) {
    const auto& cells = c.list->Row(i).cells;
    // A row with too few cells yields an empty string, so the result keeps one entry for each list
    // row. Column 0 also gives empty strings, since -1 becomes a huge unsigned index.
    out.push_back(static_cast<std::size_t>(column - 1) < cells.size()
                      ? cells[static_cast<std::size_t>(column - 1)].text
                      : std::string());
  }
  return out;
}

// Covers the messages of the whole test so far, not just those of the last form opened.
std::vector<std::string> BundlesVendorsTest::MessageTexts() const {
  std::vector<std::string> out;
  for (const auto& m : driver_.messages()) out.push_back(m.request.text);
  return out;
}

std::vector<std::string> BundlesVendorsTest::MessageTitles() const {
  std::vector<std::string> out;
  for (const auto& m : driver_.messages()) out.push_back(m.request.title);
  return out;
}

}  // namespace plr::in::testing
