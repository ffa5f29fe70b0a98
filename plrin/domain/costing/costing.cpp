/*
 * Values stock removals from the cost layers of an item. LoadCostLayers and LoadItemCosts read the
 * files into plain structs; the valuation then works in memory and writes nothing, so a
 * RemovalValue tells its caller which layers to use up through its takes. Both ValueRemoval
 * overloads end in ValueOver and differ in how they hand it the open layers: one sorts them on
 * each call, the other walks an index order built by AgeOrder and kept by AddToAgeOrder. RuleOf
 * turns the costing method into a layer order and a source of the price.
 */
#include "plrin/domain/costing/costing.h"

#include <algorithm>

#include "platform/data/file_manager.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using data::Status;

std::optional<CostingMethod> CostingMethodFromLetter(char letter) {
  switch (letter) {
    case 'F':
    case 'f':
      return CostingMethod::kFifo;
    case 'L':
    case 'l':
      return CostingMethod::kLifo;
    case 'S':
    case 's':
      return CostingMethod::kStandard;
    case 'A':
    case 'a':
      return CostingMethod::kAverage;
    case 'C':
    case 'c':
      return CostingMethod::kLastCost;
    default:
      return std::nullopt;
  }
}

// A NUL counts as blank just as a space does. An unknown letter stays nullopt instead of falling
// back to first in, first out.
std::optional<CostingMethod> CompanyCostingMethod(char letter) {
  if (letter == ' ' || letter == '\0') return CostingMethod::kFifo;
  return CostingMethodFromLetter(letter);
}

namespace {

// One rule per letter: the order the layers are used in, and whether the layers used give the
// value or the item's cost does.
struct Rule {
  bool newestFirst = false;
  core::Decimal ItemCosts::*itemCost = nullptr;  // null: valued from the layers used
};

// S, A and C get a layer order too, because ValueOver records takes under every rule; itemCost
// changes the price alone.
Rule RuleOf(CostingMethod method) {
  switch (method) {
    case CostingMethod::kFifo:
      return {false, nullptr};
    case CostingMethod::kLifo:
      return {true, nullptr};
    case CostingMethod::kStandard:
      return {false, &ItemCosts::standardCost};
    case CostingMethod::kAverage:
      return {false, &ItemCosts::averageCost};
    case CostingMethod::kLastCost:
      return {false, &ItemCosts::lastCost};
  }
  // Reached only by a value outside the enum, which then gets the default rule: oldest first,
  // valued from the layers.
  return {};
}

// The layer id breaks ties within a day. std::sort is not stable, so without it layers of one date
// could be used up in a different order from one run to the next.
bool Older(const CostLayer& a, const CostLayer& b) {
  if (a.date != b.date) return a.date < b.date;
  return a.purchaseId < b.purchaseId;
}

// The open layers in the order the rule uses them.
std::vector<const CostLayer*> OpenInOrder(const std::vector<CostLayer>& layers, bool newestFirst) {
  // The pointers lead into `layers`, so the result holds only while that vector is neither changed
  // nor destroyed.
  std::vector<const CostLayer*> open;
  for (const CostLayer& l : layers) {
    if (l.Open() > core::Decimal(0)) open.push_back(&l);
  }
  std::sort(open.begin(), open.end(), [](const CostLayer* a, const CostLayer* b) { return Older(*a, *b); });
  // Reversing the whole order also reverses ties: of two layers of one date, the higher id comes
  // first.
  if (newestFirst) std::reverse(open.begin(), open.end());
  return open;
}

// A layer the removal may use: without a serial, only layers that carry none (the reservations
// lines hold are of serials; a reserved quantity on another layer is not subtracted); with one,
// only that serial's layer, free or held by the removing line.
bool Usable(const CostLayer& l, std::uint32_t serial, std::uint32_t line) {
  if (serial == 0) return l.serialNo == 0;
  return l.serialNo == serial && (!l.reserved || l.heldBy == line);
}

}  // namespace

namespace {

// Values a removal over the open layers `next()` hands out in the order the rule uses them (nullptr
// after the last).
template <class Next>
RemovalValue ValueOver(const Rule& rule, Next&& next, const core::Decimal& quantity, const ItemCosts& costs,
                       std::uint32_t serial, std::uint32_t line) {
  RemovalValue v;
  v.quantity = quantity;
  core::Decimal left = quantity;
  core::Decimal found;  // value of the layers used
  const core::Decimal zero;
  // A quantity of zero or less takes no layer and leaves no shortfall. Otherwise, removing 15 from
  // 10 at 2.00 and 10 at 3.00 oldest first takes 10, then 5, and found becomes 20 + 15 = 35.
  while (left > zero) {
    const CostLayer* l = next();
    if (l == nullptr) break;
    if (!Usable(*l, serial, line)) continue;
    const core::Decimal take = std::min(left, l->Open());
    v.takes.push_back({l->purchaseId, take, l->unitCost});
    found += take * l->unitCost;
    left -= take;
  }
  if (left > zero) v.shortfall = left;
  // Rounded once, after the products are summed, so that no rounding error builds up from layer to
  // layer.
  v.layerValue = found.Round(4);
  if (rule.itemCost != nullptr) {
    v.unitCost = costs.*rule.itemCost;
    // The full quantity is charged at the item's cost, shortfall included, so cost can differ from
    // layerValue.
    v.cost = (quantity * v.unitCost).Round(4);
  } else {
    v.cost = v.layerValue;
    // Divides by the quantity asked, not the quantity found: 15 asked with only 10 at 2.00 open
    // costs 20, or 1.3333... per unit. The test keeps a removal of zero from dividing by zero.
    if (!quantity.IsZero()) v.unitCost = v.cost / quantity;
  }
  return v;
}

}  // namespace

RemovalValue ValueRemoval(CostingMethod method, const std::vector<CostLayer>& layers,
                          const core::Decimal& quantity, const ItemCosts& costs, std::uint32_t serial,
                          std::uint32_t line) {
  const Rule rule = RuleOf(method);
  const std::vector<const CostLayer*> open = OpenInOrder(layers, rule.newestFirst);
  std::size_t i = 0;
  return ValueOver(
      rule, [&]() -> const CostLayer* { return i < open.size() ? open[i++] : nullptr; }, quantity, costs,
      serial, line);
}

RemovalValue ValueRemoval(CostingMethod method, const std::vector<CostLayer>& layers,
                          const std::vector<std::uint32_t>& oldestFirst, const core::Decimal& quantity,
                          const ItemCosts& costs, std::uint32_t serial, std::uint32_t line) {
  const Rule rule = RuleOf(method);
  const std::size_t n = oldestFirst.size();
  std::size_t i = 0;
  // The open layers in the rule's order, the closed ones passed over (used never exceeds quantity).
  auto next = [&]() -> const CostLayer* {
    while (i < n) {
      // Newest first reads the same order from its end: with n = 3, i = 0, 1, 2 reads positions 2,
      // 1, 0.
      const CostLayer& l = layers[oldestFirst[rule.newestFirst ? n - 1 - i : i]];
      ++i;
      if (l.quantity > l.used) return &l;
    }
    return nullptr;
  };
  return ValueOver(rule, next, quantity, costs, serial, line);
}

// Indexes, unlike pointers, stay good when the layers vector grows, which lets a caller keep the
// order while adding layers.
std::vector<std::uint32_t> AgeOrder(const std::vector<CostLayer>& layers) {
  std::vector<std::uint32_t> order(layers.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return Older(layers[a], layers[b]); });
  return order;
}

void AddToAgeOrder(const std::vector<CostLayer>& layers, std::uint32_t index,
                   std::vector<std::uint32_t>& oldestFirst) {
  // The binary search needs `oldestFirst` already sorted and the new layer already in `layers`.
  // Add each index once: a repeated one would be offered twice to a removal.
  const auto at =
      std::upper_bound(oldestFirst.begin(), oldestFirst.end(), index,
                       [&](std::uint32_t a, std::uint32_t b) { return Older(layers[a], layers[b]); });
  oldestFirst.insert(at, index);
}

std::optional<core::Decimal> AddedUnitCost(CostingMethod method, const std::vector<CostLayer>& layers,
                                           const ItemCosts& costs) {
  const Rule rule = RuleOf(method);
  if (rule.itemCost != nullptr) return costs.*rule.itemCost;
  const std::vector<const CostLayer*> open = OpenInOrder(layers, rule.newestFirst);
  if (open.empty()) return std::nullopt;
  // The back of the order is the layer used last: with an older layer at 2.00 and a newer one at
  // 3.00, F gives 3.00 and L gives 2.00. Layers that carry a serial count here too.
  return open.back()->unitCost;
}

// With 10 left at 2.00 and 5 left at 3.50 the average is (20 + 17.5) / 15 = 2.5.
std::optional<core::Decimal> OpenLayersAverage(const std::vector<CostLayer>& layers, int places) {
  core::Decimal qty, value;
  for (const CostLayer& l : layers) {
    if (l.Open() <= core::Decimal(0)) continue;
    qty += l.Open();
    value += l.Open() * l.unitCost;
  }
  if (qty <= core::Decimal(0)) return std::nullopt;
  return (value / qty).Round(places);
}

CostLayer CostLayerOf(const pd::INPURCHRecord& row) {
  CostLayer l;
  l.purchaseId = row.PurchaseID;
  l.date = row.Date;
  l.quantity = row.Quantity;
  l.used = row.QuantityUsed;
  l.unitCost = core::Decimal::FromDouble(row.UnitCost);
  l.serialNo = row.SerialNo;
  l.reserved = !row.Status.IsBlank() || !row.QuantityReserved.IsZero();
  // A DetailID on a row that is not reserved is dropped, so heldBy names a line only while the
  // layer is held.
  l.heldBy = l.reserved ? row.DetailID : 0;
  return l;
}

std::vector<CostLayer> LoadCostLayers(const std::string& item, const std::string* location,
                                      const std::string* bin) {
  std::vector<CostLayer> out;
  pd::INPURCHRecord rec;
  data::FileManager file(pd::INPURCHSchema(), rec, "INPurch");
  rec.ItemID = item;
  // The prefix covers the item alone, so location and bin are filtered row by row below. A failed
  // SetPrefix gives the same empty list as an item without layers.
  if (file.SetPrefix("KeyItemDate", 1) != Status::kOk) return out;
  while (file.TryNext() == Status::kOk) {
    if (location && !(rec.LocationID == *location)) continue;
    if (bin && !(rec.BinID == *bin)) continue;
    out.push_back(CostLayerOf(rec));
  }
  return out;
}

ItemCosts LoadItemCosts(const std::string& item) {
  pd::INMASTERRecord rec;
  data::FileManager file(pd::INMASTERSchema(), rec, "INMaster");
  rec.ItemID = item;
  ItemCosts c;
  // Whatever the reason for a failed fetch, all three costs stay zero, and S, A and C then value
  // at 0.
  if (file.TryFetch("KeyItemID") != Status::kOk) return c;
  c.standardCost = core::Decimal::FromDouble(rec.StandardCost);
  c.lastCost = rec.LastCost;
  c.averageCost = core::Decimal::FromDouble(rec.AverageCost);
  return c;
}

}  // namespace plr::in::domain
