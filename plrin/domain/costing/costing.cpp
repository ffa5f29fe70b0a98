#include "plrin/domain/costing/costing.h"

#include <algorithm>

#include "platform/data/file_manager.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using data::Status;

std::optional<CostingMethod> CostingMethodFromLetter(char letter) {
  switch (letter) {
    case 'F': case 'f': return CostingMethod::kFifo;
    case 'L': case 'l': return CostingMethod::kLifo;
    case 'S': case 's': return CostingMethod::kStandard;
    case 'A': case 'a': return CostingMethod::kAverage;
    case 'C': case 'c': return CostingMethod::kLastCost;
    default: return std::nullopt;
  }
}

core::Decimal RemovalValue::UnitCost() const {
  if (quantity == core::Decimal(0)) return core::Decimal(0);
  return (cost / quantity).Round(4);
}

namespace {

bool Older(const CostLayer& a, const CostLayer& b) {
  if (a.date != b.date) return a.date < b.date;
  return a.purchaseId < b.purchaseId;
}

RemovalValue Consume(std::vector<CostLayer> open, const core::Decimal& quantity, bool newestFirst,
                     const core::Decimal& fallback) {
  std::sort(open.begin(), open.end(), Older);
  if (newestFirst) std::reverse(open.begin(), open.end());
  RemovalValue v;
  v.quantity = quantity;
  core::Decimal left = quantity;
  core::Decimal lastUnit = fallback;
  for (const CostLayer& l : open) {
    if (left <= core::Decimal(0)) break;
    core::Decimal take = std::min(left, l.Open());
    v.takes.push_back({l.purchaseId, take, l.unitCost});
    v.cost += take * l.unitCost;
    lastUnit = l.unitCost;
    left -= take;
  }
  if (left > core::Decimal(0)) {
    v.shortfall = left;
    v.cost += left * lastUnit;
  }
  return v;
}

}  // namespace

RemovalValue ValueRemoval(CostingMethod method, const std::vector<CostLayer>& layers,
                          const core::Decimal& quantity, const ItemCosts& costs) {
  std::vector<CostLayer> open;
  for (const CostLayer& l : layers) {
    if (l.Open() > core::Decimal(0)) open.push_back(l);
  }
  RemovalValue v;
  v.quantity = quantity;
  switch (method) {
    case CostingMethod::kFifo:
      return Consume(std::move(open), quantity, false, costs.lastCost);
    case CostingMethod::kLifo:
      return Consume(std::move(open), quantity, true, costs.lastCost);
    case CostingMethod::kStandard:
      v.cost = quantity * costs.standardCost;
      return v;
    case CostingMethod::kAverage: {
      core::Decimal qty, value;
      for (const CostLayer& l : open) {
        qty += l.Open();
        value += l.Open() * l.unitCost;
      }
      core::Decimal unit = qty > core::Decimal(0) ? (value / qty).Round(4) : costs.averageCost;
      v.cost = quantity * unit;
      return v;
    }
    case CostingMethod::kLastCost: {
      core::Decimal unit = costs.lastCost;
      if (!layers.empty()) {
        unit = std::max_element(layers.begin(), layers.end(), Older)->unitCost;
      }
      v.cost = quantity * unit;
      return v;
    }
  }
  return v;
}

std::vector<CostLayer> LoadCostLayers(const std::string& item, const std::string* location, const std::string* bin) {
  std::vector<CostLayer> out;
  pd::INPURCHRecord rec;
  data::FileManager file(pd::INPURCHSchema(), rec, "INPurch");
  rec.ItemID = item;
  if (file.SetPrefix("KeyItemDate", 1) != Status::kOk) return out;
  while (file.TryNext() == Status::kOk) {
    if (location && !(rec.LocationID == *location)) continue;
    if (bin && !(rec.BinID == *bin)) continue;
    CostLayer l;
    l.purchaseId = rec.PurchaseID;
    l.date = rec.Date;
    l.quantity = rec.Quantity;
    l.used = rec.QuantityUsed;
    l.unitCost = core::Decimal::FromDouble(rec.UnitCost, 4);
    out.push_back(l);
  }
  return out;
}

ItemCosts LoadItemCosts(const std::string& item) {
  pd::INMASTERRecord rec;
  data::FileManager file(pd::INMASTERSchema(), rec, "INMaster");
  rec.ItemID = item;
  ItemCosts c;
  if (file.TryFetch("KeyItemID") != Status::kOk) return c;
  c.standardCost = core::Decimal::FromDouble(rec.StandardCost, 4);
  c.lastCost = rec.LastCost;
  c.averageCost = core::Decimal::FromDouble(rec.AverageCost, 4);
  return c;
}

}  // namespace plr::in::domain
