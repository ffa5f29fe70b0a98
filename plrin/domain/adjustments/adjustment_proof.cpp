#include "plrin/domain/adjustments/adjustment_proof.h"

#include "platform/core/picture.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace {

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

ProofValue ValueProofRemoval(char costingLetter, const std::vector<CostLayer>& layers, const ItemCosts& costs,
                             const core::Decimal& quantity) {
  ProofValue v;
  core::Decimal unit;
  switch (costingLetter) {
    case 'S':
      unit = costs.standardCost;
      break;
    case 'A':
      unit = costs.averageCost;
      break;
    case 'C':
      unit = costs.lastCost;
      break;
    default: {
      // 'F' oldest first; 'L' (and an unknown letter) newest first.
      core::Decimal remaining = quantity;
      core::Decimal value;
      auto take = [&](const CostLayer& l) {
        if (!(l.used < l.quantity)) return false;
        const core::Decimal open = l.quantity - l.used;
        if (open >= remaining) {
          value += l.unitCost * remaining;
          remaining = 0;
          return true;
        }
        value += l.unitCost * open;
        remaining -= open;
        return false;
      };
      if (costingLetter == 'F') {
        for (auto it = layers.begin(); it != layers.end() && !take(*it);) ++it;
      } else {
        for (auto it = layers.rbegin(); it != layers.rend() && !take(*it);) ++it;
      }
      unit = quantity.IsZero() ? core::Decimal(0) : value / quantity;
      break;
    }
  }
  v.unitCost = unit.Round(4);
  v.total = (quantity * v.unitCost).Round(4);
  return v;
}

ProofListing BuildAdjustmentProof(const TicketFileSet& set) {
  ProofListing out;
  const char letter = CompanyCostingLetter();
  TicketFiles files(set);
  for (const AdjustmentRow& a : UnpostedAdjustments(files)) {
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
      std::vector<CostLayer> layers;
      if (letter != 'S' && letter != 'A' && letter != 'C') layers = LoadCostLayers(r.item);
      ProofValue v = ValueProofRemoval(letter, layers, LoadItemCosts(r.item), quantity);
      r.quantity = -quantity;
      r.unitCost = v.unitCost;
      r.total = -v.total;
    } else {
      r.location = l.LocationTo.str();
      r.bin = l.BinTo.str();
      r.quantity = quantity;
      r.unitCost = LineUnitCost(set, l).Round(4);
      r.total = l.NetSalesPrice;
    }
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
  out.push_back("Description\tDate\tType\tItem ID\tLocation\tArea\tGL Account\tQuantity\tUnit Value\tTotal Value");
  for (const ProofRow& r : listing.rows) {
    out.push_back(r.description + "\t" + DateText(r.date) + "\t" + r.type + "\t" + r.item + "\t" + r.location + "\t" +
                  r.bin + "\t" + r.account + "\t" + Number(r.quantity, "@n-19.4") + "\t" +
                  Number(r.unitCost, "@n-19.4") + "\t" + Number(r.total, "@n-19.2"));
  }
  out.push_back("\t\t\t\t\t\tTotals:\t" + Number(listing.totalQuantity, "@n-19.4") + "\t\t" +
                Number(listing.totalValue, "@n-19.2"));
  return out;
}

}  // namespace plr::in::domain
