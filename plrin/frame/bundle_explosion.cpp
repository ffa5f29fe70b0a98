// BuildSourceQ and BuildDisplayQ: bundle explosion and the rows of the bundle tree.
#include "plrin/frame/bundle_explosion.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "plrin/domain/tickets/purchase_orders.h"
#include "plrin/frame/procedures.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

std::vector<BundleAncestorRow> BundleAncestorsQ;
std::vector<PartsQRow> PartsQ;
std::uint8_t PartsAccepted = 0;
std::vector<std::uint32_t> PartsWrittenQ;
core::Dec<15, 2> BundleTotal;

core::Text<25>& SourceQRow::LevelItem(int n) {
  switch (n) {
    case 1:
      return SQLevel1Item;
    case 2:
      return SQLevel2Item;
    case 3:
      return SQLevel3Item;
    case 4:
      return SQLevel4Item;
    default:
      return SQLevel5Item;
  }
}

const core::Text<25>& SourceQRow::LevelItem(int n) const {
  return const_cast<SourceQRow*>(this)->LevelItem(n);
}

bool SourceQRow::IsInside(const SourceQRow& ancestor) const {
  if (SQLevel <= ancestor.SQLevel || ancestor.SQLevel < 1) return false;
  for (int n = 1; n <= ancestor.SQLevel; ++n) {
    if (SQLevelRow[static_cast<std::size_t>(n - 1)] != ancestor.SQLevelRow[static_cast<std::size_t>(n - 1)]) {
      return false;
    }
  }
  return true;
}

namespace {

// A value stored into a narrower decimal field; a value that does not fit leaves the field at 0
// (a product of quantities that large is no real quantity).
template <int D, int P>
void Store(core::Dec<D, P>& field, const core::Decimal& value) {
  try {
    field = value;
  } catch (const core::DecimalOverflow&) {
    field = 0;
  }
}

core::Decimal FromDouble(double v, int places) {
  try {
    return core::Decimal::FromDouble(v, places);
  } catch (const core::DecimalOverflow&) {
    return core::Decimal(0);
  }
}

// What the explosion needs of a component item and its vendors, read once per item id.
struct PricedItem {
  bool found = false;
  std::string description;
  bool isBundle = false;
  core::Decimal unitPrice;
  std::uint32_t vendorId = 0;
  std::string vendorName;
  std::string vendorCatalog;
};

class ComponentPricer {
 public:
  ComponentPricer()
      : items_(plrdata::INMASTERALIASSchema(), item_),
        vendors_(plrdata::INVENDORSchema(), vendor_),
        apVendors_(plrdata::APVENDORSchema(), apVendor_) {}

  const PricedItem& Price(const std::string& itemId) {
    auto it = cache_.find(itemId);
    if (it != cache_.end()) return it->second;
    PricedItem p;
    item_ = {};
    item_.ItemID = itemId;
    p.found = items_.TryFetch("KeyItemID") == data::Status::kOk;
    if (p.found) {
      p.description = item_.Description.str();
      p.isBundle = item_.AssemblyType == "B";
    }
    // The preferred vendor: the lowest priority; the first row read wins a tie.
    int best = 1000;
    std::uint32_t chosen = 0;
    vendor_ = {};
    vendor_.ItemID = itemId;
    vendors_.SetPrefix("KeyItemID", 1);
    while (vendors_.TryNext() == data::Status::kOk) {
      if (vendor_.Priority < best) {
        best = vendor_.Priority;
        chosen = vendor_.VendorID;
      }
    }
    if (chosen != 0) {
      vendor_ = {};
      vendor_.ItemID = itemId;
      vendor_.VendorID = chosen;
      if (vendors_.TryFetch("KeyItemVendor") == data::Status::kOk) {
        // The vendor prices its purchase unit; the tree counts the item's own units, as the bill of
        // materials does.
        // A factor too large for a decimal prices at 0, as a product too large to store does.
        try {
          p.unitPrice =
              domain::StockUnitPrice(vendor_.Price.value(),
                                     core::Clip(vendor_.PurchaseUnit.str()) == core::Clip(item_.Unit.str()),
                                     vendor_.ConversionFactor)
                  .Round(4);
        } catch (const core::DecimalOverflow&) {
          p.unitPrice = core::Decimal(0);
        }
        p.vendorId = chosen;
        p.vendorCatalog = vendor_.Catalog.str();
        apVendor_ = {};
        apVendor_.VendorID = chosen;
        if (apVendors_.TryFetch("KeyVendorID") == data::Status::kOk)
          p.vendorName = apVendor_.VendorName.str();
      } else {
        chosen = 0;
      }
    }
    if (chosen == 0 && p.found) p.unitPrice = item_.DefaultPurchasePrice.value().Round(4);
    return cache_.emplace(itemId, std::move(p)).first->second;
  }

 private:
  plrdata::INMASTERRecord item_;
  plrdata::INVENDORRecord vendor_;
  plrdata::APVENDORRecord apVendor_;
  data::FileManager items_;
  data::FileManager vendors_;
  data::FileManager apVendors_;
  std::unordered_map<std::string, PricedItem> cache_;
};

// The component rows of a bundle, read by key when the bundle is first exploded and priced: each
// stored row goes once into AssemblyQ (in the order read), however often its bundle appears in the
// tree, so a build reads the rows of the bundle's own tree, not the whole component file.
class ComponentTable {
 public:
  ComponentTable() : components_(plrdata::INASMBLYSchema(), component_) {}

  // Rows of AssemblyQ whose parent is `parent`, in file order.
  const std::vector<std::size_t>& Children(const std::string& parent) {
    auto it = children_.find(parent);
    if (it != children_.end()) return it->second;
    std::vector<std::size_t> rows;
    component_ = {};
    component_.ItemID = parent;
    components_.SetPrefix("KeyItemID", 1);
    while (components_.TryNext() == data::Status::kOk) {
      AssemblyQRow a;
      a.AQItemID = component_.ItemID;
      a.AQMemberItemID = component_.MemberItemID;
      a.AQQuantity = component_.Quantity;
      a.AQUnitName = component_.UnitName;
      a.AQRecordID = component_.RecordID;
      const PricedItem& p = pricer_.Price(component_.MemberItemID.str());
      a.AQUnitPrice = p.unitPrice;
      a.AQVendorID = p.vendorId;
      a.AQVendorName = p.vendorName;
      a.AQVendorCatalog = p.vendorCatalog;
      a.AQIsBundle = p.isBundle ? 1 : 0;
      rows.push_back(AssemblyQ.Rows.size());
      AssemblyQ.Rows.push_back(a);
      descriptions_.push_back(p.description);
    }
    return children_.emplace(parent, std::move(rows)).first->second;
  }
  const std::string& Description(std::size_t row) const { return descriptions_[row]; }

 private:
  plrdata::INASMBLYRecord component_;
  data::FileManager components_;
  ComponentPricer pricer_;
  std::unordered_map<std::string, std::vector<std::size_t>> children_;
  std::vector<std::string> descriptions_;  // parallel to AssemblyQ
};

class Exploder {
 public:
  Exploder(const std::string& rootId, std::uint8_t expanded, ComponentTable& table)
      : root_(rootId), expanded_(expanded), table_(table) {}

  void Run() {
    SourceQRow path;
    std::vector<std::string> ancestors{root_};
    Explode(root_, 1, path, 1.0, ancestors);
  }

 private:
  void Explode(const std::string& parent, int level, const SourceQRow& parentPath, double quantity,
               std::vector<std::string>& ancestors) {
    // A copy: exploding a child reads more rows into AssemblyQ and the table.
    const std::vector<std::size_t> children = table_.Children(parent);
    for (std::size_t index : children) {
      const AssemblyQRow a = AssemblyQ.Rows[index];
      SourceQRow r = parentPath;
      r.SQRecordID = ++counter_;
      const std::string member = a.AQMemberItemID.str();
      r.SQDesc = "(" + member + ") " + table_.Description(index);
      r.SQIsBundle = a.AQIsBundle;
      r.SQExpanded = expanded_;
      r.SQLevel = static_cast<std::uint8_t>(level);
      const double product = quantity * a.AQQuantity;
      Store(r.SQQuantity, FromDouble(product, 2));
      r.SQUnitName = a.AQUnitName;
      r.SQUnitPrice = a.AQUnitPrice;
      Store(r.SQExtendedPrice, r.SQUnitPrice.value() * r.SQQuantity.value());
      r.LevelItem(level) = a.AQMemberItemID;
      r.SQLevelRow[static_cast<std::size_t>(level - 1)] = a.AQRecordID;
      for (int n = level + 1; n <= kBundleLevels; ++n) {
        r.LevelItem(n).Clear();
        r.SQLevelRow[static_cast<std::size_t>(n - 1)] = 0;
      }
      r.SQVendorID = a.AQVendorID;
      r.SQVendorName = a.AQVendorName;
      r.SQVendorCatalog = a.AQVendorCatalog;
      SourceQ.Rows.push_back(r);
      // A bundle below the fifth level is not listed; a bundle already on the path is not exploded
      // again (the stored rows form a circle).
      if (a.AQIsBundle != 0 && level < kBundleLevels &&
          std::find(ancestors.begin(), ancestors.end(), member) == ancestors.end()) {
        ancestors.push_back(member);
        Explode(member, level + 1, r, product, ancestors);
        ancestors.pop_back();
      }
    }
  }

  std::string root_;
  std::uint8_t expanded_;
  ComponentTable& table_;
  std::uint32_t counter_ = 0;
};

// Tree order: by the level ids, then by the component row at each level; a blank level sorts before
// any id, so every row follows its parent.
bool TreeLess(const SourceQRow& a, const SourceQRow& b) {
  for (int n = 1; n <= kBundleLevels; ++n) {
    if (int c = core::CompareText(a.LevelItem(n).str(), b.LevelItem(n).str()); c != 0) return c < 0;
    const auto ra = a.SQLevelRow[static_cast<std::size_t>(n - 1)];
    const auto rb = b.SQLevelRow[static_cast<std::size_t>(n - 1)];
    if (ra != rb) return ra < rb;
  }
  return false;
}

// A zero-priced bundle takes the sum of its direct components' extended prices, deeper levels first
// so that the rolled-up totals of zero-priced sub-bundles count.
void RollUpZeroPricedBundles() {
  auto& rows = SourceQ.Rows;
  for (int b = kBundleLevels - 1; b >= 1; --b) {
    for (std::size_t p = 0; p < rows.size(); ++p) {
      SourceQRow& parent = rows[p];
      if (parent.SQLevel != b || parent.SQIsBundle != 1 || !parent.SQUnitPrice.IsZero()) continue;
      core::Decimal total;
      // The rows of the parent's subtree follow it.
      for (std::size_t r = p + 1; r < rows.size() && rows[r].IsInside(parent); ++r) {
        if (rows[r].SQLevel == b + 1) total += rows[r].SQExtendedPrice.value();
      }
      Store(parent.SQExtendedPrice, total);
      if (!parent.SQQuantity.IsZero()) {
        Store(parent.SQUnitPrice, parent.SQExtendedPrice.value() / parent.SQQuantity.value());
      } else {
        parent.SQUnitPrice = 0;
      }
    }
  }
}

}  // namespace

void BuildSourceQ() {
  SourceQ.Free();
  AssemblyQ.Free();
  BundleTotal = 0;
  const plrdata::INMASTERRecord& item = plrdata::INM;
  if (item.AssemblyType == "B") {
    ComponentTable table;
    Exploder(item.ItemID.str(), static_cast<std::uint8_t>(plrdata::GLOBALREPORTLIMIT & 0xFF), table).Run();
    std::stable_sort(SourceQ.Rows.begin(), SourceQ.Rows.end(), TreeLess);
    RollUpZeroPricedBundles();
    core::Decimal total;
    for (const SourceQRow& r : SourceQ.Rows) {
      if (r.SQLevel == 1) total += r.SQExtendedPrice.value();
    }
    Store(BundleTotal, total);
  }
  BuildDisplayQ();
}

void BuildDisplayQ() {
  DisplayQ.Free();
  const SourceQRow* collapsed = nullptr;
  for (const SourceQRow& r : SourceQ.Rows) {
    if (collapsed) {
      if (r.IsInside(*collapsed)) continue;
      collapsed = nullptr;
    }
    const std::size_t level = r.SQLevel;
    std::string text;
    if (r.SQIsBundle == 0) {
      text = std::string(level * 4, ' ') + r.SQDesc.str();
    } else if (r.SQExpanded == 1) {
      text = std::string((level - 1) * 4, ' ') + "-   " + r.SQDesc.str();
    } else {
      text = std::string((level - 1) * 4, ' ') + "+  " + r.SQDesc.str();
      collapsed = &r;
    }
    DisplayQRow d;
    d.DQDescription = text;
    d.DQQuantity = r.SQQuantity;
    d.DQUnitName = r.SQUnitName;
    d.DQUnitPrice = r.SQUnitPrice;
    Store(d.DQExtendedPrice, r.SQUnitPrice.value() * r.SQQuantity.value());
    d.DQSQRecordID = r.SQRecordID;
    DisplayQ.Rows.push_back(d);
  }
  // Alternating rows: the user's band colour behind the 1st, 3rd, 5th ... row.
  for (std::size_t i = 0; i < DisplayQ.Rows.size(); ++i) {
    DisplayQRow& d = DisplayQ.Rows[i];
    const core::Colour bg = i % 2 == 0 ? plrdata::GLO.LISTBOXGREENBAR : core::kNoColour;
    for (FieldColours* f : {&d.DQDescriptionColours, &d.DQQuantityColours, &d.DQUnitNameColours,
                            &d.DQUnitPriceColours, &d.DQExtendedPriceColours}) {
      f->NormalBG = bg;
    }
  }
}

SourceQRow* FindSourceRow(std::uint32_t sqRecordId) {
  for (SourceQRow& r : SourceQ.Rows) {
    if (r.SQRecordID == sqRecordId) return &r;
  }
  return nullptr;
}

bool SetBundleExpanded(std::uint32_t sqRecordId, bool expanded) {
  SourceQRow* r = FindSourceRow(sqRecordId);
  if (!r || r->SQIsBundle == 0) return false;
  const std::uint8_t want = expanded ? 1 : 0;
  if (r->SQExpanded == want) return false;
  r->SQExpanded = want;
  return true;
}

bool ExpandAllBundles() {
  bool changed = false;
  for (SourceQRow& r : SourceQ.Rows) {
    if (r.SQExpanded == 0) {
      r.SQExpanded = 1;
      changed = true;
    }
  }
  return changed;
}

bool ContractAllBundles() {
  bool changed = false;
  for (SourceQRow& r : SourceQ.Rows) {
    if (r.SQExpanded == 1) {
      r.SQExpanded = 0;
      changed = true;
    }
  }
  return changed;
}

int TopLevelRowOf(std::uint32_t sqRecordId) {
  const auto& rows = SourceQ.Rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].SQRecordID != sqRecordId) continue;
    for (std::size_t j = i + 1; j-- > 0;) {
      if (rows[j].SQLevel == 1) return static_cast<int>(j);
    }
    return -1;
  }
  return -1;
}

PLRIN_PROCEDURE(BuildSourceQ);
PLRIN_PROCEDURE(BuildDisplayQ);

}  // namespace plr::in
