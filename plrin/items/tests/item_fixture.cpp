/*
 * Builds the company that the item tests run against and gives them ways to add rows and read them
 * back. SetUp comes first and fills the base rows through the shared Access managers and their
 * global records. The row helpers instead open a FileManager over a record on their own stack, so
 * a test can use them without disturbing the buffers a form works on. Helpers that write report a
 * failed status as a test failure, while the readers turn missing rows into an empty result. What
 * the user saw is taken from the list controls and from the driver's record of messages.
 */
#include "plrin/items/tests/item_fixture.h"

#include "platform/core/ini.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::testing {

using plrdata::Access;

void ItemsTest::SetUp() {
  CompanyTest::SetUp();
  // A fatal failure in the base set-up returns from that function alone; without this check the
  // inserts below would still run.
  if (HasFatalFailure()) return;
  dir_ = folder();
  plrdata::COSTCODELEN = 5;
  plrdata::GLO.LOGUSERACTIVITY = 2;
  // Normal layout of the item form (not the entry wizard).
  core::IniFile(dir_ / "PLSetup.ini").Set("Brookfax Pallaro", "ItemEntryWizard", "0");

  auto& f = Access;
  // USR is the record behind USERFILE: Clear empties it before the fields are set, so nothing left
  // in the shared buffer gets into the row.
  f.USERFILE.Clear();
  plrdata::USR.UserID = "ADM";
  plrdata::USR.FirstName = "Ada";
  plrdata::USR.MaintainItems = 1;
  // One digit per page of the item form, "0" hiding it.
  plrdata::USR.ItemTabRights = "11111111";
  ASSERT_EQ(f.USERFILE.Insert(), data::Status::kOk);

  f.SYSTEMS.Clear();
  plrdata::SYS.CompanyName = "Test Electric";
  plrdata::SYS.CostingMethod = "F";
  plrdata::SYS.InventoryAccount = "1400";
  ASSERT_EQ(f.SYSTEMS.Insert(), data::Status::kOk);

  for (auto [account, name] : {std::pair{"1400", "Inventory"}, std::pair{"4000", "Sales"}}) {
    f.GLMASTER.Clear();
    plrdata::GLM.Account = account;
    plrdata::GLM.Description = name;
    ASSERT_EQ(f.GLMASTER.Insert(), data::Status::kOk);
  }
  for (const char* code : {"16120", "1000-"}) {
    f.JCCODE.Clear();
    plrdata::JCD.CostCode = code;
    ASSERT_EQ(f.JCCODE.Insert(), data::Status::kOk);
  }
  f.APVENDOR.Clear();
  plrdata::APV.VendorID = 7;
  plrdata::APV.VendorName = "Graybar Supply";
  ASSERT_EQ(f.APVENDOR.Insert(), data::Status::kOk);
}

// Returns the record id that the row holds after the insert. EXPECT_EQ is used because gtest's
// ASSERT macros need a void function, so a failed insert is reported but the test goes on.
std::uint32_t ItemsTest::AddItem(const std::string& id, const std::string& description, bool active,
                                 const std::string& onHand, const std::string& committed) {
  plrdata::INMASTERRecord item;
  data::FileManager items(plrdata::INMASTERSchema(), item);
  item.ItemID = id;
  item.Description = description;
  item.Unit = "EA";
  item.Active = active ? 1 : 0;
  item.AssemblyType = "N";
  item.DefaultPickMethod = "FIFO";
  item.GLAccount = "1400";
  item.OnHand = core::Decimal::FromString(onHand);
  item.Committed = core::Decimal::FromString(committed);
  EXPECT_EQ(items.Insert(), data::Status::kOk) << data::LastError().Message();
  return item.RecordID;
}

void ItemsTest::AddPrice(const std::string& itemId, int level, const std::string& price) {
  plrdata::INPRICERecord row;
  data::FileManager prices(plrdata::INPRICESchema(), row);
  row.ItemID = itemId;
  row.Level = static_cast<std::uint8_t>(level);
  row.Price = core::Decimal::FromString(price);
  EXPECT_EQ(prices.Insert(), data::Status::kOk) << data::LastError().Message();
}

void ItemsTest::AddVendorPrice(const std::string& itemId, std::uint32_t vendor, const std::string& price,
                               const std::string& unit, int priority, double factor) {
  plrdata::INVENDORRecord row;
  data::FileManager vendors(plrdata::INVENDORSchema(), row);
  row.ItemID = itemId;
  row.VendorID = vendor;
  row.Price = core::Decimal::FromString(price);
  row.PurchaseUnit = unit;
  row.Priority = static_cast<std::uint8_t>(priority);
  row.ConversionFactor = factor;
  EXPECT_EQ(vendors.Insert(), data::Status::kOk) << data::LastError().Message();
}

void ItemsTest::AddNote(const std::string& itemId, const std::string& heading, const std::string& text) {
  plrdata::NOTESRecord row;
  data::FileManager notes(plrdata::NOTESSchema(), row);
  // A note belongs to an item by file name and id together; Notes reads with the same pair.
  row.Filename = "INMaster";
  row.EntityID = itemId;
  row.Heading = heading;
  row.Note = text;
  EXPECT_EQ(notes.Insert(), data::Status::kOk) << data::LastError().Message();
}

// Fetches before updating, so the name and other fields stay; SetUp must have inserted ADM.
void ItemsTest::SetUser(std::uint8_t maintainItems, const std::string& tabRights) {
  plrdata::USERFILERecord row;
  data::FileManager users(plrdata::USERFILESchema(), row);
  row.UserID = "ADM";
  ASSERT_EQ(users.Fetch("KeyUserID"), data::Status::kOk);
  row.MaintainItems = maintainItems;
  row.ItemTabRights = tabRights;
  ASSERT_EQ(users.Update(), data::Status::kOk);
}

std::optional<plrdata::INMASTERRecord> ItemsTest::Item(const std::string& id) {
  plrdata::INMASTERRecord item;
  data::FileManager items(plrdata::INMASTERSchema(), item);
  item.ItemID = id;
  if (items.TryFetch("KeyItemID") != data::Status::kOk) return std::nullopt;
  return item;
}

std::vector<plrdata::INPRICERecord> ItemsTest::Prices(const std::string& itemId) {
  std::vector<plrdata::INPRICERecord> out;
  plrdata::INPRICERecord row;
  data::FileManager prices(plrdata::INPRICESchema(), row);
  row.ItemID = itemId;
  // The prefix is one key field, so the id set above limits the read to this item's rows.
  prices.SetPrefix("KeyItemID", 1);
  while (prices.TryNext() == data::Status::kOk) out.push_back(row);
  return out;
}

std::vector<plrdata::NOTESRecord> ItemsTest::Notes(const std::string& itemId) {
  std::vector<plrdata::NOTESRecord> out;
  plrdata::NOTESRecord row;
  data::FileManager notes(plrdata::NOTESSchema(), row);
  row.Filename = "INMaster";
  row.EntityID = itemId;
  notes.SetPrefix("KeyEntityID", 2);
  while (notes.TryNext() == data::Status::kOk) out.push_back(row);
  return out;
}

std::vector<plrdata::USERLOGRecord> ItemsTest::ActivityRows() {
  std::vector<plrdata::USERLOGRecord> out;
  plrdata::USERLOGRecord row;
  data::FileManager log(plrdata::USERLOGSchema(), row);
  log.SetFileOrder();
  while (log.TryNext() == data::Status::kOk) out.push_back(row);
  return out;
}

std::vector<std::string> ItemsTest::Column(ui::Window& w, const std::string& list, int column) {
  std::vector<std::string> out;
  const ui::Control& c = w.Ctl(list);
  if (!c.list) return out;
  for (int i = 0; i < c.list->RowCount(); ++i) {
    // Columns count from 1, cells from 0, so column must be at least 1.
    out.push_back(c.list->Row(i).cells[static_cast<std::size_t>(column - 1)].text);
  }
  return out;
}

// The selection counts from 1 and 0 means none: selected 2 reads Row(1).
std::string ItemsTest::Highlighted(ui::Window& w, const std::string& list, int column) {
  const ui::Control& c = w.Ctl(list);
  if (c.selected == 0 || !c.list) return "";
  return c.list->Row(c.selected - 1).cells[static_cast<std::size_t>(column - 1)].text;
}

std::vector<std::string> ItemsTest::MessageTexts() const {
  std::vector<std::string> out;
  for (const auto& m : driver_.messages()) out.push_back(m.request.text);
  return out;
}

}  // namespace plr::in::testing
