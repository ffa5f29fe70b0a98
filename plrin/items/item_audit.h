// The item form's rules that need no window: the audit notes on price changes, the price text of the
// notes, the cost code test and the pick method of the costing method.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/decimal.h"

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

// "Added item (" or "Changed item (", the id and ") " and the description, cut to 100 characters.
std::string ItemActivityText(bool added, std::string_view itemId, std::string_view description);

}  // namespace plr::in
