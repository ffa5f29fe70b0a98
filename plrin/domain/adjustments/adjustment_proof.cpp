/*
 * Turns the unposted adjustments of a file set into listing rows with totals, and turns a finished
 * listing into tab-separated text. BuildAdjustmentProof takes the costing method once from the
 * company setting, then values each adjustment's line by its type, and ProofExportRows only
 * formats what it is given.
 */
#include "plrin/domain/adjustments/adjustment_proof.h"

#include "platform/core/picture.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace {

// Trims the blanks around the formatted number at both ends, so an export field holds only the
// number itself; an all-blank result becomes an empty string.
std::string Number(const core::Decimal& d, const char* picture) {
  std::string s = core::Format(d, picture);
  std::size_t b = s.find_first_not_of(' ');
  std::size_t e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string DateText(core::Date d) {
  if (d.IsNone()) return {};
  return core::FormatDate(d, "@d1");
}

}  // namespace

CostingMethod ProofCostingMethod(char costingLetter) {
  // An unknown letter walks the layers newest first, as 'L' does.
  return CompanyCostingMethod(costingLetter).value_or(CostingMethod::kLifo);
}

ProofListing BuildAdjustmentProof(const TicketFileSet& set) {
  ProofListing out;
  const CostingMethod method = ProofCostingMethod(CompanyCostingLetter());
  const bool itemCost = method == CostingMethod::kStandard || method == CostingMethod::kAverage ||
                        method == CostingMethod::kLastCost;
  TicketFiles files(set);
  for (const AdjustmentRow& a : UnpostedAdjustments(files)) {
    // A header without a line has nothing to value: CreateAdjustmentHeader commits the header
    // before SaveAdjustment stores its line.
    if (!a.line) continue;
    const TicketLine& l = *a.line;
    ProofRow r;
    r.description = a.header.Description.str();
    r.date = a.header.Date;
    r.type = l.Type.str();
    r.item = l.ItemID.str();
    r.account = l.Account.str();
    const core::Decimal quantity = l.Quantity;
    if (l.Type == kAdjustRemove) {
      r.location = l.LocationFrom.str();
      r.bin = l.BinFrom.str();
      // The layers only say what would be used: S, A and C value at the item's cost.
      std::vector<CostLayer> layers;
      if (!itemCost) layers = LoadCostLayers(r.item);
      const RemovalValue v =
          ValueRemoval(method, layers, quantity, LoadItemCosts(r.item), l.SerialID, l.DetailID);
      r.quantity = -quantity;
      r.unitCost = v.unitCost.Round(4);  // as printed; the total is the value posting books
      r.total = -v.cost;
    } else {
      r.location = l.LocationTo.str();
      r.bin = l.BinTo.str();
      r.quantity = quantity;
      r.unitCost = LineUnitCost(set, l).Round(4);
      r.total = l.NetSalesPrice;
    }
    // The value total adds amounts already rounded to two places, so it agrees with the printed
    // rows: two rows of 0.004 add 0.00 each, not 0.008 shown as 0.01.
    out.totalQuantity = (out.totalQuantity + r.quantity).Round(4);
    out.totalValue = (out.totalValue + r.total.Round(2)).Round(2);
    out.rows.push_back(std::move(r));
  }
  return out;
}

std::vector<std::string> ProofExportRows(const ProofListing& listing, const std::string& companyName) {
  std::vector<std::string> out;
  out.push_back(companyName);
  out.push_back("Inventory Adjustment Proof Listing");
  out.push_back("");
  out.push_back(
      "Description\tDate\tType\tItem ID\tLocation\tArea\tGL Account\tQuantity\tUnit Value\tTotal Value");
  for (const ProofRow& r : listing.rows) {
    out.push_back(r.description + "\t" + DateText(r.date) + "\t" + r.type + "\t" + r.item + "\t" +
                  r.location + "\t" + r.bin + "\t" + r.account + "\t" + Number(r.quantity, "@n-19.4") + "\t" +
                  Number(r.unitCost, "@n-19.4") + "\t" + Number(r.total, "@n-19.2"));
  }
  // Six tabs put the label under GL Account, the quantity follows in its own column, and the
  // double tab skips Unit Value.
  out.push_back("\t\t\t\t\t\tTotals:\t" + Number(listing.totalQuantity, "@n-19.4") + "\t\t" +
                Number(listing.totalValue, "@n-19.2"));
  return out;
}

}  // namespace plr::in::domain
