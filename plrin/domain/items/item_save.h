// The writes of an item save that need no window, each run inside the save's one transaction (the
// caller's): the item's stored sales and vendor prices as the audit trail compares them, the audit
// notes of the price changes since a snapshot, and the vendor conversion factors a serialized item
// clears. Each answers false on a failed write, with the thread's error state telling what failed;
// the caller rolls the transaction back. Rows are read and written through private buffers.
#pragma once

#include <string_view>
#include <vector>

#include "plrin/domain/items/item_rules.h"

namespace plr::in::domain {

std::vector<SalesPrice> StoredSalesPrices(std::string_view itemId);
std::vector<VendorPrice> StoredVendorPrices(std::string_view itemId);

// Writes the audit notes (NOTES under "INMaster", dated today) of the price changes between the
// snapshots taken when the form opened and the rows stored now.
bool WriteAuditNotes(std::string_view itemId, const std::vector<SalesPrice>& salesBefore,
                     const std::vector<VendorPrice>& vendorsBefore);

// A serialized item buys in single units: every vendor price of the item gets conversion factor 0.
bool ClearSerialFactors(std::string_view itemId);

}  // namespace plr::in::domain
