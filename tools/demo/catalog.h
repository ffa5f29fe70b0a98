// The demo company's item catalog: what an electrical contractor stocks.
//
// The base catalog lists the products of each family (THHN wire by gauge and colour, conduit by
// type and trade size, fittings, boxes, devices, fixtures by colour temperature, breakers, ...).
// Items are taken from the families in turn, so a small company already shows every family; a
// company larger than the base catalog adds product lines of other makers ("WIRE-THHN-12-BLK-AC").
// Serialized tools follow, then bundles and assemblies built from the items before them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/demo/random.h"

namespace plr::demo {

struct PurchaseUnit {
  std::string name;  // "RL"
  int factor = 1;    // stocking units per purchase unit
};

// Broad product groups: they decide ledger accounts, which vendors carry an item, and where it is
// kept.
enum class Group {
  kWire,
  kRaceway,
  kBoxes,
  kDevices,
  kLighting,
  kDistribution,
  kSupport,
  kConsumables,
  kTools,
  kKits
};

struct ItemModel {
  std::string id;
  std::string description;
  std::string unit;      // stocking and selling unit
  std::string category;  // a value of the "INM Category" drop list
  std::string inventoryAccount;
  std::string incomeAccount;
  std::string costCode;   // default job cost code: code and cost type ("16120M")
  std::string homeArea;   // area of its warehouse
  std::string truckArea;  // area when carried on a truck
  std::string maker;
  std::string makerPart;
  std::string rating;
  std::string color;
  std::string serialPrefix;  // serialized items: start of their serial numbers
  std::string posMessage;
  Group group = Group::kSupport;
  int family = 0;
  double cost = 0;                          // base unit cost
  double weight = 0;                        // lbs per unit
  int issueQty = 1;                         // a typical quantity taken at once
  int roundTo = 1;                          // quantities are multiples of this
  std::vector<PurchaseUnit> purchaseUnits;  // besides the stocking unit
  bool serialized = false;
  bool hazardous = false;
  char assemblyType = 'N';                                   // 'N' none, 'A' assembly, 'B' bundle
  std::vector<std::pair<std::uint32_t, double>> components;  // kits: item index, quantity per kit
};

// The values of the "INM Category" drop list, in display order.
const std::vector<std::string>& Categories();

// Builds `count` items (at least 40): plain items, about 2% serialized tools and 3% kits.
// Throws std::invalid_argument when count is out of range (40 to 1,000,000).
std::vector<ItemModel> BuildCatalog(Rng& rng, std::uint32_t count);

}  // namespace plr::demo
