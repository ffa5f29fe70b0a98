// The adjustment proof listing's rows: every unposted adjustment of a file set with its value.
//
// Additions print where the stock goes and their stored value. Removals are valued by the costing
// service (costing.h), the function posting values them with, from the item's cost layers of every
// location as they stand (each removal as if it were alone; nothing is changed): 'F' the oldest open
// layers first, 'L' the newest first, a serialized removal its serial's layer, the part no layer
// covers at 0; 'S', 'A' and 'C' at the item's standard, average and last cost. Removals print
// negative quantities and values.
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

// The method the listing values removals by: the company's, and an unknown letter newest first.
CostingMethod ProofCostingMethod(char costingLetter);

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
  core::Decimal total;  // negative for removals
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
