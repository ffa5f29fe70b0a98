// Costing of stock removals on exact decimals: the one place where a removal gets its value.
//
// The adjustment proof listing, the adjustment form's default value per unit, and posting (pick
// ticket lines, adjustments, assembly components and transfers) all value through this file, one
// rule per letter of SYS:CostingMethod:
//
//   F  first in, first out: the open layers (INPURCH rows with Quantity - QuantityUsed > 0) are used
//      oldest first (by date, then layer id) and value the removal
//   L  last in, first out: the same, newest first
//   S  standard cost: INM:StandardCost per unit; layers are used oldest first only to mark use
//   A  average cost: INM:AverageCost per unit; layers used oldest first
//   C  last cost: INM:LastCost per unit; layers used oldest first
//
// A serialized removal uses exactly the open layer of its serial, and only when no other line holds
// that layer's reservation (for F and L it is valued at that layer's cost); a removal without a
// serial never uses a layer that carries one (posting refuses a serialized item's removal that names
// no serial). The part of a removal no open layer covers uses nothing and is valued at 0.
//
// No rounding between the layers and the books: the value of the layers used is their quantities
// times their unit costs (the REAL INPU:UnitCost as it is stored), kept with 4 places; F and L book
// that value and S, A and C book quantity x the item's cost (its REAL standard or average cost as
// stored, or its last cost), also with 4 places. The unit cost is value / quantity, unrounded: the
// field that takes it holds it at its own precision (a REAL in the first ticket set, DECIMAL(15,4) in
// the second). These are the figures the proof listing prints and posting books. The proof listing
// values each removal from the layers as they stand; posting values each removal after the ones
// posted before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"

namespace plr::plrdata {
struct INPURCHRecord;
}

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
// The company's method: a blank letter is first in, first out; nullopt for an unknown letter.
std::optional<CostingMethod> CompanyCostingMethod(char letter);

struct CostLayer {
  std::uint32_t purchaseId = 0;
  core::Date date;
  core::Decimal quantity;  // received
  core::Decimal used;      // consumed already
  core::Decimal unitCost;
  std::uint32_t serialNo = 0;  // INPU:SerialNo (0: not serialized)
  bool reserved = false;       // held by an unposted line (INPU:Status or INPU:QuantityReserved set)
  std::uint32_t heldBy = 0;    // INPU:DetailID of the line holding it, when reserved
  core::Decimal Open() const { return quantity - used; }
};

struct LayerTake {
  std::uint32_t purchaseId = 0;
  core::Decimal quantity;
  core::Decimal unitCost;
};

struct RemovalValue {
  core::Decimal quantity;        // asked
  core::Decimal unitCost;        // value per unit: cost / quantity (S, A, C: the item's cost), unrounded
  core::Decimal cost;            // the value booked, 4 places
  core::Decimal layerValue;      // the value of the layers used (F and L: = cost), 4 places
  core::Decimal shortfall;       // part no open layer covers (uses nothing; valued at 0 by F and L)
  std::vector<LayerTake> takes;  // the layers the removal uses up, in the order used
  core::Decimal UnitCost() const { return unitCost; }
};

// Item costs the methods S, A and C value at.
struct ItemCosts {
  core::Decimal standardCost;
  core::Decimal lastCost;
  core::Decimal averageCost;
};

// Values the removal of `quantity` (>= 0) from `layers` (any order; closed layers are skipped);
// `serial` (INPU:SerialNo) names the layer of a serialized removal, and `line` (INTD:DetailID) the
// line removing: a serial's layer reserved by another line is not used.
RemovalValue ValueRemoval(CostingMethod method, const std::vector<CostLayer>& layers,
                          const core::Decimal& quantity, const ItemCosts& costs = {},
                          std::uint32_t serial = 0, std::uint32_t line = 0);

// The same over layers whose age order is known: `oldestFirst` holds the index in `layers` of every
// layer, ordered as AgeOrder orders them. A caller that values many removals of one item keeps the
// order up to date (AddToAgeOrder) instead of having the layers sorted again for each removal.
RemovalValue ValueRemoval(CostingMethod method, const std::vector<CostLayer>& layers,
                          const std::vector<std::uint32_t>& oldestFirst, const core::Decimal& quantity,
                          const ItemCosts& costs, std::uint32_t serial, std::uint32_t line);
// The indexes of `layers` oldest first (by date, then layer id), and the order with the layer at
// `index` (added to the layers since) put in its place.
std::vector<std::uint32_t> AgeOrder(const std::vector<CostLayer>& layers);
void AddToAgeOrder(const std::vector<CostLayer>& layers, std::uint32_t index,
                   std::vector<std::uint32_t>& oldestFirst);

// The cost per unit the method gives stock added now: S, A and C the item's cost; F the newest and
// L the oldest open layer's (the layer the method uses last); nullopt when F or L find no open layer.
std::optional<core::Decimal> AddedUnitCost(CostingMethod method, const std::vector<CostLayer>& layers,
                                           const ItemCosts& costs);

// The average unit cost of the open layers weighted by what is left in them, rounded to `places`
// (nullopt when none is open): the item's average cost after stock is added. Posting keeps every
// place a quotient has (kExactPlaces) for the REAL INM:AverageCost.
inline constexpr int kExactPlaces = core::Decimal::kDivisionScale;
std::optional<core::Decimal> OpenLayersAverage(const std::vector<CostLayer>& layers, int places = 4);

// A stored layer (INPURCH row) as the costing sees it: its REAL unit cost as stored.
CostLayer CostLayerOf(const plrdata::INPURCHRecord& row);
// The cost layers of an item from INPURCH (optionally of one location and area), oldest first.
std::vector<CostLayer> LoadCostLayers(const std::string& item, const std::string* location = nullptr,
                                      const std::string* bin = nullptr);
// The item's costs from INMASTER, the REAL standard and average costs as stored (zeros when the item
// is missing).
ItemCosts LoadItemCosts(const std::string& item);

}  // namespace plr::in::domain
