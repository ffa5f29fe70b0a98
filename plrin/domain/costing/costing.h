// Costing of stock removals on exact decimals.
//
// A removal of a quantity of an item is valued from its open cost layers (INPURCH rows with
// quantity left: Quantity - QuantityUsed > 0) by the company's costing method, the letter of
// SYS:CostingMethod:
//
//   F  first in, first out: the oldest layers are consumed first (by date, then layer id)
//   L  last in, first out: the newest layers first
//   S  standard cost: the item's standard cost per unit
//   A  average cost: the average unit cost of what is left in the open layers, weighted by quantity
//   C  last cost: the unit cost of the newest layer (the item's last cost when it has none)
//
// F and L name the layers they consume (posting marks them used); a quantity the open layers do not
// cover is the shortfall, valued at the unit cost of the last layer consumed (the fallback cost when
// none was). Costs are rounded to 4 places per unit and the total to 2 places only by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"

namespace plr::in::domain {

enum class CostingMethod : char {
  kFifo = 'F',
  kLifo = 'L',
  kStandard = 'S',
  kAverage = 'A',
  kLastCost = 'C',
};

// The method of a SYS:CostingMethod letter (upper or lower case); nullopt for any other letter.
std::optional<CostingMethod> CostingMethodFromLetter(char letter);

struct CostLayer {
  std::uint32_t purchaseId = 0;
  core::Date date;
  core::Decimal quantity;  // received
  core::Decimal used;      // consumed already
  core::Decimal unitCost;
  core::Decimal Open() const { return quantity - used; }
};

struct LayerTake {
  std::uint32_t purchaseId = 0;
  core::Decimal quantity;
  core::Decimal unitCost;
};

struct RemovalValue {
  core::Decimal quantity;   // asked
  core::Decimal cost;       // total value of the removal
  core::Decimal shortfall;  // part not covered by open layers (F and L)
  std::vector<LayerTake> takes;  // F and L: what each layer gives, in consumption order
  core::Decimal UnitCost() const;  // cost / quantity (0 for a zero quantity), 4 places
};

// Item costs the methods without layers fall back on.
struct ItemCosts {
  core::Decimal standardCost;
  core::Decimal lastCost;
  core::Decimal averageCost;  // used by A when no layer is open
};

// Values the removal of `quantity` (>= 0) from `layers` (any order; closed layers are skipped).
RemovalValue ValueRemoval(CostingMethod method, const std::vector<CostLayer>& layers,
                          const core::Decimal& quantity, const ItemCosts& costs = {});

// The cost layers of an item from INPURCH (optionally of one location and area), oldest first.
std::vector<CostLayer> LoadCostLayers(const std::string& item, const std::string* location = nullptr,
                                      const std::string* bin = nullptr);
// The item's fallback costs from INMASTER (zeros when the item is missing).
ItemCosts LoadItemCosts(const std::string& item);

}  // namespace plr::in::domain
