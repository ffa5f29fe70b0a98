// The adjustment proof listing's rows: every unposted adjustment of a file set with its value.
//
// Additions print where the stock goes and their stored value. Removals are valued from the item's
// cost layers without changing them: 'F' consumes the oldest open layers first, 'L' the newest first
// (each walk from the end of the item's layers); 'S', 'A' and 'C' companies value removals at the
// item's standard, average and last cost, as the adjustment form tells the user. A quantity the
// layers do not cover is valued at 0. Removals print negative quantities and values.
//
// The listing reads committed data only: it holds no transaction while it reads.
#pragma once

#include <string>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "plrin/domain/costing/costing.h"
#include "plrin/domain/tickets/file_set.h"

namespace plr::in::domain {

struct ProofValue {
  core::Decimal unitCost;  // 4 places
  core::Decimal total;     // quantity x unit cost, 4 places
};
// Values a removal of `quantity` by the costing letter; `layers` oldest first.
ProofValue ValueProofRemoval(char costingLetter, const std::vector<CostLayer>& layers, const ItemCosts& costs,
                             const core::Decimal& quantity);

struct ProofRow {
  std::string description;
  core::Date date;
  std::string type;
  std::string item;
  std::string location;
  std::string bin;
  std::string account;
  core::Decimal quantity;  // negative for removals
  core::Decimal unitCost;
  core::Decimal total;     // negative for removals
};
struct ProofListing {
  std::vector<ProofRow> rows;
  core::Decimal totalQuantity;  // 4 places
  core::Decimal totalValue;     // 2 places
};
ProofListing BuildAdjustmentProof(const TicketFileSet& set);

// The export rows of a listing (TAB-separated), after the company name, title and heading rows.
std::vector<std::string> ProofExportRows(const ProofListing& listing, const std::string& companyName);

}  // namespace plr::in::domain
