// The rules of saving an item, without a window: the checks before anything is written, the audit
// notes on price changes, the price text of the notes, the cost code test, the pick method of the
// costing method and the text of the activity row.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/decimal.h"
#include "plrin/domain/stock/stock_service.h"
#include "suite/plrdata/schemas.h"

namespace plr::in {

// A sales price of an item as the audit trail compares it.
struct SalesPrice {
  int level = 0;
  core::Decimal price;
};

// A vendor price of an item as the audit trail compares it.
struct VendorPrice {
  std::uint32_t vendorId = 0;
  core::Decimal price;
  std::string unit;  // purchase unit
  int priority = 0;
};

struct AuditNote {
  std::string heading;  // "New Sales Price" ...
  std::string text;     // lines separated by CR LF
  friend bool operator==(const AuditNote&, const AuditNote&) = default;
};

// The price as the notes write it: "n$9.4" without leading blanks and with up to two trailing zeros
// dropped ($12.50, $7.00, $0.1234). A price too wide for nine characters is written in full.
std::string AuditPriceText(const core::Decimal& price);

// The audit notes of a save, in the order they are written: new and changed sales prices (in the
// order of the stored rows), new and changed vendor prices, deleted sales prices and deleted vendor
// prices (in snapshot order). `before` is the snapshot taken when the form opened, `after` the rows
// stored at OK; `vendorName` gives the name of a vendor (blank when unknown).
std::vector<AuditNote> BuildAuditNotes(const std::vector<SalesPrice>& salesBefore,
                                       const std::vector<SalesPrice>& salesAfter,
                                       const std::vector<VendorPrice>& vendorsBefore,
                                       const std::vector<VendorPrice>& vendorsAfter,
                                       const std::function<std::string(std::uint32_t)>& vendorName);

// A cost code is valid when its first `codeLength` characters are a cost code of the dictionary
// (`exists`) and the character after them is one of the cost types "LMSEGB".
bool ValidCostCode(std::string_view costCode, int codeLength,
                   const std::function<bool(std::string_view)>& exists);

// The default pick method of an item: "Serialized" for serialized items, otherwise "FIFO" when the
// company's costing method is 'F' and "LIFO" for every other letter.
std::string PickMethod(bool serialized, std::string_view costingMethod);

// Why an item cannot be saved: the message (blank: refused without one), its title and the field of
// the item to go to.
struct ItemRefusal {
  std::string text;
  std::string title;
  std::string field;  // "ItemID", "Description", ...
};

// The checks of a save, in order, before anything is written (reading through private buffers; no
// value when the item passes): an id, a description and a unit are required; a ledger account unless
// the item is exempt; a cost code, when given, must be valid for cost codes of `costCodeLength`
// characters.
std::optional<ItemRefusal> CheckItemFields(const plrdata::INMASTERRecord& item, int costCodeLength);
// A new item's id must not be stored yet.
std::optional<ItemRefusal> CheckNewItemId(const plrdata::INMASTERRecord& item);
// "Item <id> already exists in the Item Price File."
std::string ItemExistsText(std::string_view itemId);

// The item's quantity available: on hand less committed, as stock levels count it.
inline core::Decimal ItemAvailable(const plrdata::INMASTERRecord& item) {
  return domain::StockLevel{item.OnHand.value(), item.Committed.value()}.available();
}

// "Added item (" or "Changed item (", the id and ") " and the description, cut to 100 characters.
std::string ItemActivityText(bool added, std::string_view itemId, std::string_view description);

}  // namespace plr::in
