#include "plrin/domain/items/item_save.h"

#include "platform/core/datetime.h"
#include "platform/data/file_manager.h"
#include "plrin/domain/items/guarded_deletes.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

std::vector<SalesPrice> StoredSalesPrices(std::string_view itemId) {
  std::vector<SalesPrice> out;
  plrdata::INPRICERecord row;
  data::FileManager file(plrdata::INPRICESchema(), row);
  row.ItemID = itemId;
  file.SetPrefix("KeyItemID", 1);
  while (file.TryNext() == data::Status::kOk) out.push_back({row.Level, row.Price.value()});
  return out;
}

std::vector<VendorPrice> StoredVendorPrices(std::string_view itemId) {
  std::vector<VendorPrice> out;
  plrdata::INVENDORRecord row;
  data::FileManager file(plrdata::INVENDORSchema(), row);
  row.ItemID = itemId;
  file.SetPrefix("KeyItemID", 1);
  while (file.TryNext() == data::Status::kOk) {
    out.push_back({row.VendorID, row.Price.value(), row.PurchaseUnit.str(), row.Priority});
  }
  return out;
}

bool WriteAuditNotes(std::string_view itemId, const std::vector<SalesPrice>& salesBefore,
                     const std::vector<VendorPrice>& vendorsBefore) {
  plrdata::APVENDORRecord vendor;
  data::FileManager vendors(plrdata::APVENDORSchema(), vendor);
  const auto notes = BuildAuditNotes(
      salesBefore, StoredSalesPrices(itemId), vendorsBefore, StoredVendorPrices(itemId),
      [&](std::uint32_t vendorId) {
        vendor.VendorID = vendorId;
        return vendors.TryFetch("KeyVendorID") == data::Status::kOk ? vendor.VendorName.str() : std::string();
      });
  plrdata::NOTESRecord note;
  data::FileManager file(plrdata::NOTESSchema(), note);
  for (const auto& n : notes) {
    file.Clear();
    if (file.TryPrimeRecord() != data::Status::kOk) return false;
    note.Filename = kItemNotesFile;
    note.EntityID = itemId;
    note.Date = core::Today();
    note.Heading = n.heading;
    note.Note = n.text;
    if (file.TryInsert() != data::Status::kOk) return false;
  }
  return true;
}

bool ClearSerialFactors(std::string_view itemId) {
  plrdata::INVENDORRecord row;
  data::FileManager vendors(plrdata::INVENDORSchema(), row);
  row.ItemID = itemId;
  vendors.SetPrefix("KeyItemID", 1);
  while (vendors.TryNext() == data::Status::kOk) {
    if (row.ConversionFactor == 0) continue;
    row.ConversionFactor = 0;
    if (vendors.TryUpdate() != data::Status::kOk) return false;
  }
  return true;
}

}  // namespace plr::in::domain
