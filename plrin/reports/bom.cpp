// PrintBillOfMaterials: the three bill of materials reports over one saved limit set.
#include "plrin/reports/bom.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/status.h"
#include "platform/data/view.h"
#include "plrin/domain/tickets/purchase_orders.h"
#include "plrin/frame/bundle_explosion.h"
#include "plrin/frame/globals.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/listings_resources.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/limits.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/files/suite.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;

std::string Clip(std::string_view s) {
  return core::Clip(s);
}
Decimal R2(const Decimal& d) {
  return d.Round(2);
}
Decimal R4(const Decimal& d) {
  return d.Round(4);
}

constexpr const char* kBundleItemText = "(This is a Bundle Item)";
constexpr const char* kItemEntry2 = "Bill of Materials from Item Entry 2";

struct BomItem {
  std::string description, unit, category, type;
  bool active = false;
  Decimal defaultPrice;  // per stock unit, 4 places as the lines print it
  std::array<std::string, 15> ud;
};

struct Vendor {
  std::uint32_t id = 0;  // 0: none
  std::string name, catalog;
  Decimal price;  // per stock unit of the item, 4 places as the lines print it
};

struct Component {
  std::uint32_t recordId = 0;
  std::string member;
  double quantity = 0;
  std::string unit;
};

// One printable line (PrintQ).
struct PQRow {
  std::string itemId, description, supplier;
  std::uint32_t vendorId = 0;
  std::string vendorName, catalog, unit;
  Decimal quantity, price, extended;
  std::string parent;
  bool mask = false;
  Decimal budget;
};

// The files the report reads, once per run: items, their preferred vendors, vendor names and the
// component rows by parent. A bill over every selected item reads the item and vendor files whole;
// a component bill (`kind` given) starts from the items of that kind only and reads the component
// rows with their items, each item with its vendor rows joined (read as a set in one statement, not
// by key per item), so its cost follows its bundles, not the size of the item file. Every item the
// run asks about is then known: one not read is none.
class BomData {
 public:
  BomData(bool withUserFields, char kind) : withUserFields_(withUserFields) {
    const bool complete = kind == 0;
    pd::INVENDORRecord vendorRow;
    data::FileManager vendorRows(pd::INVENDORSchema(), vendorRow, "INVendor");
    {
      pd::APVENDORRecord vendor;
      data::FileManager vendors(pd::APVENDORSchema(), vendor, "APVendor");
      data::View view(vendors);
      view.Fields({"APV:VendorID", "APV:VendorName"});
      if (view.Open() == Status::kOk) {
        while (view.TryNext() == Status::kOk) {
          vendorNames_.emplace(vendor.VendorID, Clip(vendor.VendorName.str()));
        }
      }
    }
    // The vendor choice so far of each item whose vendor rows are read (priority, record id).
    std::unordered_map<std::string, std::pair<int, std::uint32_t>> best;
    {
      pd::INMASTERRecord item;
      data::FileManager master(pd::INMASTERSchema(), item, "INMaster");
      data::View view(master);
      std::vector<std::string> fields = ItemFields();
      // The items of one kind are found in one pass over the file in file order (a walk of the
      // item index would seek every item's row), with their vendor rows joined, then put in id
      // order, the key's order.
      if (kind != 0) {
        view.Join(vendorRows, {{"INV:ItemID", "INM:ItemID"}});
        for (const char* f : kVendorFields) fields.emplace_back(f);
        view.Filter("INM:AssemblyType = ?", {std::string(1, kind)});
      } else {
        view.Order("KeyItemID");
      }
      view.Fields(fields);
      if (view.Open() == Status::kOk) {
        while (view.TryNext() == Status::kOk) {
          std::string id = Clip(item.ItemID.str());
          auto [it, added] = items_.try_emplace(id);
          if (added) {
            it->second = ItemOf(item);
            order.push_back(id);
          }
          if (kind != 0) OfferJoined(best, id, vendorRow);
        }
      }
      if (kind != 0) std::sort(order.begin(), order.end());
    }
    if (complete) {
      data::View view(vendorRows);
      std::vector<std::string> fields = {"INV:ItemID"};
      for (const char* f : kVendorFields) fields.emplace_back(f);
      view.Fields(fields);
      if (view.Open() == Status::kOk) {
        while (view.TryNext() == Status::kOk) OfferJoined(best, Clip(vendorRow.ItemID.str()), vendorRow);
      }
    }
    {
      // A component bill reads each component's item and its vendor rows with it (the item and
      // vendor files joined), so that no member and no vendor row is fetched on its own.
      pd::INASMBLYRecord row;
      data::FileManager rows(pd::INASMBLYSchema(), row, "INAsmbly");
      pd::INMASTERRecord member;
      data::FileManager members(pd::INMASTERSchema(), member, "INMaster");
      data::View view(rows);
      std::vector<std::string> fields = {"INA:ItemID", "INA:RecordID", "INA:MemberItemID", "INA:Quantity",
                                         "INA:UnitName"};
      if (!complete) {
        view.Join(members, {{"INM:ItemID", "INA:MemberItemID"}});
        view.Join(vendorRows, {{"INV:ItemID", "INA:MemberItemID"}});
        for (const std::string& f : ItemFields()) fields.push_back(f);
        for (const char* f : kVendorFields) fields.emplace_back(f);
      }
      view.Fields(fields);
      // A component comes once per vendor row of its member, those rows one after another.
      std::uint32_t previous = 0;
      if (view.Open() == Status::kOk) {
        while (view.TryNext() == Status::kOk) {
          std::string id = Clip(row.MemberItemID.str());
          if (!complete) {
            // A member not on file joins no row: it is remembered as none.
            if (!items_.contains(id))
              items_.emplace(id, member.ItemID.IsBlank() ? BomItem{} : ItemOf(member));
            OfferJoined(best, id, vendorRow);
          }
          if (row.RecordID == previous) continue;
          previous = row.RecordID;
          components_[Clip(row.ItemID.str())].push_back(
              {row.RecordID, std::move(id), row.Quantity, Clip(row.UnitName.str())});
        }
      }
      for (auto& [id, list] : components_) {
        std::sort(list.begin(), list.end(),
                  [](const Component& a, const Component& b) { return a.recordId < b.recordId; });
      }
    }
  }

  const BomItem& Item(const std::string& id) const {
    if (auto it = items_.find(id); it != items_.end()) return it->second;
    static const BomItem kNone;
    return kNone;
  }
  // The preferred vendor, or nullptr when there is none (or the chosen row names vendor 0).
  const Vendor* VendorOf(const std::string& id) const {
    const auto it = preferred_.find(id);
    return it == preferred_.end() || it->second.id == 0 ? nullptr : &it->second;
  }
  const std::vector<Component>& ComponentsOf(const std::string& id) const {
    static const std::vector<Component> kNone;
    auto it = components_.find(id);
    return it == components_.end() ? kNone : it->second;
  }
  std::string SupplierOf(const Vendor& v) const { return "(" + std::to_string(v.id) + ") " + v.name; }
  // A bundle's own price: its vendor's price, else its default purchase price, to cents.
  Decimal OwnPrice(const std::string& id) const {
    if (const Vendor* v = VendorOf(id)) return R2(v->price);
    return R2(Item(id).defaultPrice);
  }

  std::vector<std::string> order;  // the items read up front, in key order

 private:
  // Priorities start at 999: a row needs a smaller number to be chosen.
  static constexpr int kNoPriority = 999;

  // The item fields a BomItem keeps.
  std::vector<std::string> ItemFields() const {
    std::vector<std::string> fields = {
        "INM:ItemID", "INM:Description",         "INM:Unit", "INM:Category", "INM:AssemblyType",
        "INM:Active", "INM:DefaultPurchasePrice"};
    if (withUserFields_) {
      for (int i = 1; i <= 15; ++i) fields.push_back("INM:UD" + std::to_string(i));
    }
    return fields;
  }

  BomItem ItemOf(const pd::INMASTERRecord& item) const {
    BomItem b;
    b.description = Clip(item.Description.str());
    b.unit = Clip(item.Unit.str());
    b.category = Clip(item.Category.str());
    b.type = Clip(item.AssemblyType.str());
    b.active = item.Active != 0;
    b.defaultPrice = R4(item.DefaultPurchasePrice.value());
    if (withUserFields_) {
      const core::Text<40>* uds[] = {&item.UD1,  &item.UD2,  &item.UD3,  &item.UD4,  &item.UD5,
                                     &item.UD6,  &item.UD7,  &item.UD8,  &item.UD9,  &item.UD10,
                                     &item.UD11, &item.UD12, &item.UD13, &item.UD14, &item.UD15};
      for (std::size_t i = 0; i < 15; ++i) b.ud[i] = Clip(uds[i]->str());
    }
    return b;
  }

  // The vendor row fields the choice reads.
  static constexpr const char* kVendorFields[] = {"INV:RecordID",        "INV:VendorID", "INV:Priority",
                                                  "INV:Catalog",         "INV:Price",    "INV:PurchaseUnit",
                                                  "INV:ConversionFactor"};

  // Vendor choice: the row with the smallest priority number; among equal priorities the first in
  // key order (item id, then the order the rows were added). `best` is the choice so far for the
  // item `id` of the vendor row `row`, `v` its vendor.
  void Offer(std::pair<int, std::uint32_t>& best, const std::string& id, const pd::INVENDORRecord& row,
             Vendor& v) const {
    const bool better =
        row.Priority < best.first || (row.Priority == best.first && row.RecordID < best.second);
    if (!better) return;
    best = {row.Priority, row.RecordID};
    v.id = row.VendorID;
    v.catalog = Clip(row.Catalog.str());
    // The vendor prices its purchase unit; the bill counts the item's own units (every scope and the
    // item form's tree price through the same conversion).
    v.price = R4(domain::StockUnitPrice(row.Price.value(), Clip(row.PurchaseUnit.str()) == Item(id).unit,
                                        row.ConversionFactor));
    v.name = NameOf(v.id);
  }

  // The item's vendors are read with it: the vendor row `row` (none when the join found none, its
  // record id 0) is offered for the item, whose choice is then known even without rows.
  void OfferJoined(std::unordered_map<std::string, std::pair<int, std::uint32_t>>& best,
                   const std::string& id, const pd::INVENDORRecord& row) {
    Vendor& v = preferred_[id];
    if (row.RecordID == 0) return;
    Offer(best.try_emplace(id, kNoPriority, 0).first->second, id, row, v);
  }

  std::string NameOf(std::uint32_t vendor) const {
    if (vendor == 0) return {};
    auto n = vendorNames_.find(vendor);
    return n == vendorNames_.end() ? std::string() : n->second;
  }

  bool withUserFields_;
  std::unordered_map<std::string, BomItem> items_;
  std::unordered_map<std::string, Vendor> preferred_;
  std::unordered_map<std::uint32_t, std::string> vendorNames_;
  std::unordered_map<std::string, std::vector<Component>> components_;
};

// The set's options.
struct BomOptions {
  char type = '1';
  char grouping = 'B';
  int items = 0;  // 0 all, 1 range, 2 list
  std::string from, to;
  bool assemblies = false;
  std::string job;
  bool detail = false;
  bool excludeSub = false;
  bool categoriesSelected = false;
  std::string catFrom, catTo;
  bool includeInactive = false;
  std::string title;
  std::set<std::string> list;                   // "ItemID" rows
  std::vector<std::string> listed;              // the same, one per row, as they were entered
  std::vector<std::pair<int, std::string>> ud;  // "INMasterUD" rows
  std::set<std::string> excludedCategories;     // "Categories" rows
  char kindLetter() const { return assemblies ? 'A' : 'B'; }
  std::string kindWord() const { return assemblies ? "Assembly" : "Bundle"; }

  static BomOptions Of(const pd::POLIMITSRecord& set) {
    BomOptions o;
    const std::string seq = Clip(set.Sequence.str());
    o.type = seq.empty() ? ' ' : seq[0];
    const std::string sort = Clip(set.SortDetail.str());
    o.grouping = sort.empty() ? ' ' : sort[0];
    o.items = set.SelectedPONumbers;
    o.from = Clip(set.POFrom.str());
    o.to = Clip(set.POTo.str());
    o.assemblies = set.SelectedRef == 1;
    o.job = Clip(set.JobFrom.str());
    o.detail = set.FullyReconciled != 0;
    o.excludeSub = set.PartiallyReconciled != 0;
    o.categoriesSelected = set.SelectedCat != 0;
    o.catFrom = Clip(set.CatFrom.str());
    o.catTo = Clip(set.CatTo.str());
    o.includeInactive = set.Unreconciled != 0;
    o.title = Clip(set.ReportTitle.str());
    for (const pd::LIMLISTRecord& row : ReadListRows(set.LimitID)) {
      const std::string kind = Clip(row.LimitType.str());
      if (kind == "ItemID") {
        o.list.insert(Clip(row.StringValue.str()));
        o.listed.push_back(Clip(row.StringValue.str()));
      }
      if (kind == "INMasterUD")
        o.ud.emplace_back(static_cast<int>(row.NumericValue), Clip(row.StringValue.str()));
      if (kind == "Categories") o.excludedCategories.insert(Clip(row.StringValue.str()));
    }
    return o;
  }
};

// Whether the item passes the set's user-defined limits (each "INMasterUD" row: field n of the item
// equals the value, letter case aside; a row naming no field 1 to 15 limits nothing).
bool PassesUserFields(const BomItem& item, const BomOptions& o) {
  for (const auto& [n, value] : o.ud) {
    if (n < 1 || n > 15) continue;
    if (core::Upper(item.ud[static_cast<std::size_t>(n - 1)]) != core::Upper(value)) return false;
  }
  return true;
}

// Where the description column ends, short of the item id column (a level-indented description
// starts further left and gets wider).
constexpr int kDescriptionEnd = 1740;

class BomRun {
 public:
  BomRun(RunContext& ctx, const pd::POLIMITSRecord& set, bool askTitle)
      : ctx_(ctx),
        r_(ctx.report()),
        o_(BomOptions::Of(set)),
        data_(!o_.ud.empty(), o_.type == '1' ? o_.kindLetter() : char{0}),
        askTitle_(askTitle) {
    SelectItems();
  }

  void Run() {
    r_.SetValue("KINDWORD", o_.kindWord());
    r_.SetValue("REPORTSUBTITLE", std::string());
    if (o_.type == '3' && o_.grouping == 'C') {
      if (auto* d = r_.FindControl("?PQDescription")) d->at.width = kDescriptionEnd - d->at.x;
    }
    descriptionX_ = r_.Control("?PQDescription").at.x;
    switch (o_.type) {
      case '1':
        ComponentBill();
        break;
      case '2':
        ItemScope();
        break;
      case '3':
        JobScope();
        break;
      default:
        break;
    }
  }

 private:
  // --- selection ---

  // The items of the range (blank ends open) or the list that pass the item limits, in key order.
  void SelectItems() {
    for (const std::string& id : data_.order) {
      if (o_.items == 1) {
        if (!o_.from.empty() && id < o_.from) continue;
        if (!o_.to.empty() && id > o_.to) break;
      } else if (o_.items == 2) {
        if (!o_.list.contains(id)) continue;
      }
      const BomItem& item = data_.Item(id);
      if (!o_.includeInactive && !item.active) continue;
      if (o_.categoriesSelected) {
        if (!o_.catFrom.empty() && item.category < o_.catFrom) continue;
        if (!o_.catTo.empty() && item.category > o_.catTo) continue;
      }
      if (!o_.ud.empty() && !PassesUserFields(item, o_)) continue;
      selectedOrder_.push_back(id);
      selected_.insert(id);
    }
  }

  // --- title and export heading ---

  void StartBody(const std::string& defaultTitle, bool budget) {
    BomReportTitle() = defaultTitle;
    if (askTitle_) GetUserReportTitle();
    const std::string title = Clip(BomReportTitle());
    ctx_.title = title;
    r_.SetValue("REPORTTITLE", title);
    ExportTitleRows(ctx_, title);
    std::string columns =
        o_.kindWord() +
        "\tDescription\tItemID\tSupplier\tSupplier Part #\tUnit\tQuantity\tPrice Per Unit\tExtended Price";
    if (budget) columns += "\tBudget";
    ctx_.ExportLine(columns);
  }

  // --- bands ---

  void PrintDetail(const PQRow& row, bool exportIt = true) {
    r_.SetValue("PQItemID", row.itemId);
    r_.SetValue("PQDescription", row.description);
    r_.SetValue("PQSupplier", row.supplier);
    r_.SetValue("PQVendorCatalog", row.catalog);
    r_.SetValue("PQUnit", row.unit);
    r_.SetValue("PQQuantity", R2(row.quantity));
    r_.SetValue("PQPrice", R4(row.price));
    r_.SetValue("PQExtended", R2(row.extended));
    r_.Print("Detail");
    ++printed_;
    if (exportIt && ctx_.exportRowsKept) {
      ctx_.Export({"", row.description, row.itemId, row.supplier, row.catalog, row.unit,
                   ExportNum(row.quantity, "@n-15.2"), ExportNum(row.price, "@n-15.4"),
                   ExportNum(row.extended, "@n-15.2")});
    }
  }
  void PrintHeader(const std::string& title, const Decimal* budget = nullptr, bool exportIt = true) {
    r_.SetValue("BUNDLETITLE", title);
    if (auto* b = r_.FindControl("?HeaderBudget")) b->hidden = budget == nullptr;
    r_.SetValue("HEADERBUDGET", budget ? *budget : Decimal(0));
    r_.Print("BundleHeader");
    if (exportIt) ctx_.ExportLine(title);
  }
  void PrintSubtotal(const std::string& text, const Decimal& qty, const Decimal& amount, bool exportIt = true,
                     const Decimal* budget = nullptr) {
    r_.SetValue("TOTALTEXT", text);
    r_.SetValue("QTYSUBTOTAL", R2(qty));
    r_.SetValue("SUBTOTAL", R2(amount));
    for (const char* e : {"?TotalBudget", "?BudgetLine"}) {
      if (auto* c = r_.FindControl(e)) c->hidden = budget == nullptr;
    }
    r_.SetValue("TOTALBUDGET", budget ? *budget : Decimal(0));
    r_.Print("Subtotal");
    if (exportIt && ctx_.exportRowsKept) {
      ctx_.Export({"", "", text, "", "", "", ExportNum(qty, "@n-15.2"), "", ExportNum(amount, "@n-15.2")});
    }
  }
  void PrintGrandTotal(const std::string& text, const Decimal& amount) {
    r_.SetValue("TOTALTEXT", text);
    r_.SetValue("GRANDTOTAL", R2(amount));
    r_.Print("GrandTotal");
    ctx_.Export({"", "", "", "", text, "", "", "", ExportNum(amount, "@n-15.2")});
  }
  std::string Titled(const std::string& id) const { return "(" + id + ") " + data_.Item(id).description; }

  // A plain item priced by its vendor, else by its own default purchase price.
  void Price(PQRow& row, const std::string& id, const char* noVendor, bool withCatalog) const {
    if (const Vendor* v = data_.VendorOf(id)) {
      row.supplier = data_.SupplierOf(*v);
      row.vendorId = v->id;
      row.vendorName = v->name;
      row.price = v->price;
      if (withCatalog) row.catalog = v->catalog;
    } else {
      row.supplier = noVendor;
      row.price = data_.Item(id).defaultPrice;
    }
  }

  // --- type 1: component bill ---

  void ComponentBill() {
    StartBody("Component Bill of Materials", false);
    const std::string kind(1, o_.kindLetter());
    ExpectWork(ctx_, std::count_if(selectedOrder_.begin(), selectedOrder_.end(),
                                   [&](const std::string& id) { return data_.Item(id).type == kind; }));
    for (const std::string& id : selectedOrder_) {
      const BomItem& bundle = data_.Item(id);
      if (bundle.type != kind) continue;
      ctx_.progress().Advance();
      const bool mask = !o_.excludedCategories.empty() && o_.excludedCategories.contains(bundle.category);
      PQRow price;
      price.itemId = price.parent = id;
      price.unit = bundle.unit;
      if (const Vendor* v = data_.VendorOf(id)) {
        price.description = "Price from Highest Priority Vendor";
        price.quantity = 1;
        price.supplier = data_.SupplierOf(*v);
        price.vendorId = v->id;
        price.vendorName = v->name;
        price.price = v->price;
        price.extended = R2(v->price);
        rows_.push_back(price);
      } else if (!bundle.defaultPrice.IsZero()) {
        price.description = "Default Purchase Price";
        price.quantity = 1;
        price.supplier = "None Selected";
        price.price = bundle.defaultPrice;
        price.extended = R2(bundle.defaultPrice);
        rows_.push_back(price);
      }
      // A bundle with neither adds no price row.
      for (const Component& c : data_.ComponentsOf(id)) {
        const BomItem& member = data_.Item(c.member);
        PQRow row;
        row.itemId = c.member;
        row.parent = id;
        row.description = member.description;
        if (member.type != kind) {
          row.unit = member.unit;
          // The quantity as it prints (2 places) times the price as it prints: the line foots.
          row.quantity = R2(Decimal::FromDouble(c.quantity));
          Price(row, c.member, "None Selected", false);
          row.extended = R2(row.quantity * row.price);
        } else {
          row.supplier = kBundleItemText;
        }
        row.mask = mask;
        rows_.push_back(std::move(row));
      }
    }
    PrintGrouped(false);
  }

  void PrintGrouped(bool fromJob) {
    switch (o_.grouping) {
      case 'B':
        if (!fromJob) ByBundle();
        break;
      case 'C':
        ByComponent();
        break;
      case 'I':
      case 'N':
        ByVendor(o_.grouping == 'N');
        break;
      default:
        break;
    }
  }

  void ByBundle() {
    Decimal grand, sub, qty;
    std::string current;
    int groups = 0;
    auto close = [&] {
      PrintSubtotal(Titled(current) + " Total:", qty, sub);
      sub = qty = Decimal(0);
    };
    for (const PQRow& row : rows_) {
      if (groups == 0 || row.parent != current) {
        if (groups > 0) close();
        current = row.parent;
        ++groups;
        PrintHeader(Titled(current));
      }
      if (!row.mask) PrintDetail(row);
      sub += row.extended;
      grand += row.extended;
      qty += R2(row.quantity);
    }
    if (groups > 0) close();
    if (groups > 1) PrintGrandTotal("Grand Total:", grand);
  }

  void DropBundleRows() {
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(),
                               [](const PQRow& r) { return r.supplier == kBundleItemText; }),
                rows_.end());
  }

  void ByComponent() {
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const PQRow& a, const PQRow& b) { return a.itemId < b.itemId; });
    DropBundleRows();
    Decimal grand, sub, qty;
    std::string current;
    int groups = 0, inGroup = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      PQRow row = rows_[i];
      if (groups == 0 || row.itemId != current) {
        if (groups > 0 && inGroup >= 2) PrintSubtotal(Titled(current) + " Total:", qty, sub);
        sub = qty = Decimal(0);
        inGroup = 0;
        current = row.itemId;
        ++groups;
        PrintHeader("Item: " + Titled(current));
      }
      ++inGroup;
      row.description = "Component of " + row.parent + " " + data_.Item(row.parent).description;
      row.itemId.clear();
      PrintDetail(row);
      sub += row.extended;
      grand += row.extended;
      qty += R2(row.quantity);
    }
    // The last group follows the rule of the others: a subtotal for two or more rows.
    if (groups > 0 && inGroup >= 2) PrintSubtotal(Titled(current) + " Total:", qty, sub);
    if (groups > 1) PrintGrandTotal("Grand Total:", grand);
  }

  void ByVendor(bool byName) {
    std::stable_sort(rows_.begin(), rows_.end(), [&](const PQRow& a, const PQRow& b) {
      if (byName ? a.vendorName != b.vendorName : a.vendorId != b.vendorId) {
        return byName ? a.vendorName < b.vendorName : a.vendorId < b.vendorId;
      }
      return a.itemId < b.itemId;
    });
    DropBundleRows();
    struct Count {
      Decimal quantity, amount;
      int hits = 0;
      bool printed = false;
    };
    std::map<std::pair<std::uint32_t, std::string>, Count> counts;
    for (const PQRow& row : rows_) {
      Count& c = counts[{row.vendorId, row.itemId}];
      ++c.hits;
      c.quantity += R2(row.quantity);
      c.amount += row.extended;
    }
    Decimal grand, sub, qty;
    int groups = 0;
    std::uint32_t vendorId = 0;
    std::string vendorName;
    auto close = [&] {
      PrintSubtotal("Vendor (" + std::to_string(vendorId) + ") " + vendorName + " Total:", qty, sub);
      sub = qty = Decimal(0);
    };
    for (PQRow row : rows_) {
      if (row.vendorId == 0) continue;
      if (groups == 0 || (byName ? row.vendorName != vendorName : row.vendorId != vendorId)) {
        if (groups > 0) close();
        vendorId = row.vendorId;
        vendorName = row.vendorName;
        ++groups;
        PrintHeader("Items supplied by Vendor (" + std::to_string(row.vendorId) + ") " + row.vendorName);
      }
      sub += row.extended;
      grand += row.extended;
      qty += R2(row.quantity);
      Count& c = counts[{row.vendorId, row.itemId}];
      if (c.hits < 2) {
        row.description = "Component of " + row.parent + " Bundle";
        PrintDetail(row);
      } else if (!c.printed) {
        row.description = "Component of " + std::to_string(c.hits) + " Separate Bundles";
        row.quantity = c.quantity;
        row.extended = c.amount;
        PrintDetail(row);
        c.printed = true;
      }
    }
    if (groups > 0) close();
    if (groups > 1) PrintGrandTotal("Grand Total:", grand);
    bool first = true;
    for (PQRow row : rows_) {
      if (row.vendorId != 0) continue;
      if (first) PrintHeader("Items with No Vendor Purchase Information");
      first = false;
      row.description = "Component of " + row.parent + " Bundle";
      PrintDetail(row);
    }
  }

  // --- type 2: item scope of supply ---

  void ItemScope() {
    StartBody("Project Final Assembly Bill of Materials", false);
    const bool keepTree = o_.title == kItemEntry2;
    bool first = true;
    const pd::INMASTERRecord kept = pd::INM;
    ExpectWork(ctx_, static_cast<std::int64_t>(selectedOrder_.size()));
    for (const std::string& id : selectedOrder_) {
      ctx_.progress().Advance();
      if (!first) r_.NewPage();
      first = false;
      const BomItem& item = data_.Item(id);
      r_.SetValue("REPORTSUBTITLE", "Item " + Titled(id));
      if (!keepTree) {
        // The tree is built from the item's row; its expanded flags come from the set, as a value.
        pd::INMASTERRecord row;
        data::FileManager master(pd::INMASTERSchema(), row);
        row.ItemID = id;
        if (master.TryFetch("KeyItemID") == Status::kOk) pd::INM = row;
        BuildSourceQ();
        for (SourceQRow& node : SourceQ.Rows) {
          if (node.SQIsBundle != 0) node.SQExpanded = o_.detail ? 1 : 0;
        }
        BuildDisplayQ();
      }
      Decimal total;
      PrintHeader("(" + id + ") " + item.description);
      for (const DisplayQRow& d : DisplayQ.Rows) {
        const SourceQRow* s = FindSourceRow(d.DQSQRecordID);
        if (s == nullptr) continue;
        const int level = std::clamp<int>(s->SQLevel, 1, kBundleLevels);
        PQRow row;
        row.itemId = Clip(s->LevelItem(level).str());
        const BomItem& member = data_.Item(row.itemId);
        row.description = member.description;
        row.unit = member.unit;
        if (s->SQVendorID != 0)
          row.supplier = "(" + std::to_string(s->SQVendorID) + ") " + Clip(s->SQVendorName.str());
        row.vendorId = s->SQVendorID;
        row.vendorName = Clip(s->SQVendorName.str());
        row.catalog = Clip(s->SQVendorCatalog.str());
        row.quantity = s->SQQuantity.value();
        row.price = s->SQUnitPrice.value();
        row.extended = s->SQExtendedPrice.value();
        report::ControlDef& desc = r_.Control("?PQDescription");
        desc.at.x = level * 100;
        desc.at.width = kDescriptionEnd - desc.at.x;
        PrintDetail(row);
        if (level == 1) total += row.extended;
      }
      report::ControlDef& desc = r_.Control("?PQDescription");
      desc.at.x = descriptionX_;
      PrintGrandTotal("", total);
    }
    pd::INM = kept;
  }

  // --- type 3: job scope of supply ---

  struct Summary {
    std::string description, itemId, costCode;
    Decimal amount, quantity, unitPrice;
    bool head = false;
  };

  // With all items, the item limits still apply (inactive items, the category range, the
  // user-defined limits) as the limit lines say.
  bool Restricted() const { return !o_.includeInactive || o_.categoriesSelected || !o_.ud.empty(); }

  bool JobSelected(const std::string& x, const std::vector<std::string>& path) const {
    if (o_.items == 0) return !Restricted() || selected_.contains(x);
    if (selected_.contains(x)) return true;
    if (path.empty()) return false;
    if (selected_.contains(path.back())) return true;
    if (path.size() >= 2 && !o_.excludeSub) {
      for (const std::string& p : path) {
        if (selected_.contains(p)) return true;
      }
    }
    return false;
  }

  void JobScope() {
    const bool byBundle = o_.grouping == 'B';
    pd::JCHEADERRecord job;
    data::FileManager jobs(pd::JCHEADERSchema(), job, "JCHeader");
    job.JobID = o_.job;
    const bool found = !o_.job.empty() && jobs.TryFetch("KeyJobID") == Status::kOk;
    const std::string jobName = found ? Clip(job.JobName.str()) : std::string();
    if (byBundle) {
      for (const char* e : {"?BudgetHeader", "?BudgetHeaderLine"}) {
        if (auto* c = r_.FindControl(e)) c->hidden = false;
      }
      if (auto* s = r_.FindControl("?Shading")) s->at.width = 7750;
    }
    StartBody("Bill of Materials for Job (" + o_.job + ") " + jobName, true);
    if (o_.grouping != 'C') {
      if (auto* q = r_.FindControl("?QtySubtotal")) q->hidden = true;
    }
    Decimal totalBudget;
    std::map<std::string, Decimal> budgets;  // cost code -> current budget
    if (found) {
      if (byBundle) PrintHeader("Job (" + o_.job + ") " + jobName);
      pd::JCCOSTRecord line;
      data::FileManager lines(pd::JCCOSTSchema(), line, "JCCost");
      data::View view(lines);
      view.RangeEquals("JCC:JobID", o_.job).Order("KeyJobCodeType");
      std::vector<pd::JCCOSTRecord> budgetLines;
      if (view.Open() == Status::kOk) {
        while (view.TryNext() == Status::kOk) budgetLines.push_back(line);
      }
      ExpectWork(ctx_, static_cast<std::int64_t>(budgetLines.size()));
      for (const pd::JCCOSTRecord& l : budgetLines) {
        ctx_.progress().Advance();
        const std::string code = Clip(l.CostCode.str());
        const std::string item = Clip(l.ItemID.str());
        const Decimal budget = l.CurrentBudget.value();
        budgets.try_emplace(code, budget);
        const std::string costText = "     Cost Code: (" + code + ") " + Clip(l.Description.str());
        if (item.empty()) {
          if (byBundle && o_.items == 0) PrintHeader(costText, &budget, false);
          if (o_.items == 0) totalBudget += budget;
          continue;
        }
        const BomItem& info = data_.Item(item);
        const std::string head = costText + "  Item: (" + item + ") " + info.description;
        const bool selected = JobSelected(item, {});
        const Decimal m1 = l.BudgetQuantity.value();
        if (info.type != std::string(1, o_.kindLetter())) {
          PQRow row = PlainRow(item, l.JobID.str(), m1);
          row.budget = budget;
          if (selected) level_[0].amount += row.extended;
          level_[0].quantity += R2(row.quantity);
          if (byBundle && o_.detail && selected) {
            PrintHeader(head, &budget);
            PrintDetail(row);
            r_.Print("Space");
          }
          rows_.push_back(std::move(row));
        } else {
          level_[0].amount += data_.OwnPrice(item) * m1;
          if (byBundle) {
            if (!o_.detail) {
              summary_.push_back({head, item, code, Decimal(0), m1, Decimal(0), true});
            } else if (selected) {
              PrintHeader(head, &budget);
            }
          }
          std::vector<std::string> path{item};
          std::vector<Decimal> mult{m1};
          Explode(item, 1, path, mult, code, selected);
        }
        if (selected) totalBudget += budget;
      }
      if (byBundle && o_.detail) {
        PrintSubtotal("Job " + o_.job + " Grand Total:", level_[0].quantity, level_[0].amount, true,
                      &totalBudget);
      }
    }
    level_[0] = {};
    if (byBundle && !o_.detail) {
      Decimal total;
      for (const Summary& s : summary_) {
        r_.SetValue("SQDescription", s.description);
        r_.SetValue("SQQuant", R2(s.quantity));
        r_.SetValue("SQUPrice", R4(s.unitPrice));
        r_.SetValue("SQAmount", R2(s.amount));
        const int weight = s.head ? 700 : 400;
        for (const char* e : {"?SQDescription", "?SQQuant", "?SQUPrice", "?SQAmount", "?SQBudget"}) {
          if (auto* c = r_.FindControl(e)) c->font.style = weight;
        }
        Decimal budget;
        if (auto b = budgets.find(s.costCode); s.head && b != budgets.end()) budget = b->second;
        if (auto* c = r_.FindControl("?SQBudget")) c->hidden = !s.head;
        r_.SetValue("SQBUDGET", budget);
        r_.Print("Summary");
        ++printed_;
        ctx_.Export({s.description, "", "", "", "", "", ExportNum(s.quantity, "@n-15.2"),
                     ExportNum(s.unitPrice, "@n-15.4"), ExportNum(s.amount, "@n-15.2")});
        if (s.head) total += s.amount;
      }
      PrintSubtotal("Job " + o_.job + " Grand Total:", Decimal(0), total, true, &totalBudget);
    } else if (!byBundle) {
      PrintGrouped(true);
    }
  }

  PQRow PlainRow(const std::string& id, const std::string& parent, const Decimal& multiplier) const {
    const BomItem& info = data_.Item(id);
    PQRow row;
    row.itemId = id;
    row.parent = Clip(parent);
    row.description = info.description;
    row.unit = info.unit;
    Price(row, id, "Not Specified", true);
    row.quantity = R2(multiplier);
    row.extended = R2(row.quantity * row.price);
    return row;
  }

  // Explodes the level-k bundle `b` (path holds the bundles from the budget line's item down to b).
  void Explode(const std::string& b, std::size_t k, std::vector<std::string>& path,
               std::vector<Decimal>& mult, const std::string& code, bool bSelected) {
    const bool byBundle = o_.grouping == 'B';
    const std::string kind(1, o_.kindLetter());
    std::vector<const Component*> members;
    for (const Component& c : data_.ComponentsOf(b)) members.push_back(&c);
    std::stable_sort(members.begin(), members.end(), [&](const Component* x, const Component* y) {
      const bool bx = data_.Item(x->member).type == kind, by = data_.Item(y->member).type == kind;
      if (bx != by) return !bx;
      return x->member < y->member;
    });
    for (const Component* c : members) {
      const std::string& x = c->member;
      const BomItem& info = data_.Item(x);
      const Decimal q = Decimal::FromDouble(c->quantity);
      if (info.type != kind) {
        Decimal m = q;
        for (const Decimal& f : mult) m = m * f;
        PQRow row = PlainRow(x, b, m);
        const bool sel = JobSelected(x, path);
        for (std::size_t j = 0; j <= k; ++j) {
          if (sel) level_[j].amount += row.extended;
          level_[j].quantity += R2(row.quantity);
        }
        if (byBundle && o_.detail && sel) PrintDetail(row);
        rows_.push_back(std::move(row));
      } else if (k + 1 < level_.size()) {
        level_[k].amount += data_.OwnPrice(x) * q;
        const std::string head =
            std::string(5 + k, ' ') + "(" + x + ") " + info.description + "  Quantity: " + q.ToText();
        const bool sel = JobSelected(x, path);
        if (byBundle) {
          if (o_.detail && sel) {
            PrintHeader(head);
          } else if (!o_.detail) {
            summary_.push_back({head, x, code, Decimal(0), q, Decimal(0), false});
          }
        }
        path.push_back(x);
        mult.push_back(q);
        Explode(x, k + 1, path, mult, code, sel);
        path.pop_back();
        mult.pop_back();
      } else {
        level_[4].amount += data_.OwnPrice(x) * q;
      }
    }
    if (byBundle) {
      const Decimal sub = level_[k].amount + data_.OwnPrice(b);
      const Decimal qty = level_[k].quantity;
      if (o_.detail && bSelected) {
        PrintSubtotal(Titled(b) + " Total:", qty, sub);
      } else if (!o_.detail) {
        for (Summary& s : summary_) {
          if (s.itemId == b && s.costCode == code) {
            s.amount = R2(sub);
            s.unitPrice = s.quantity.IsZero() ? Decimal(0) : R4(s.amount / s.quantity);
            break;
          }
        }
      }
    }
    level_[k] = {};
  }

  struct LevelSum {
    Decimal amount, quantity;
  };

  RunContext& ctx_;
  report::Report& r_;
  BomOptions o_;
  BomData data_;
  bool askTitle_;
  std::vector<std::string> selectedOrder_;
  std::unordered_set<std::string> selected_;
  std::vector<PQRow> rows_;
  std::vector<Summary> summary_;
  std::array<LevelSum, 5> level_{};
  int descriptionX_ = 0;
  int printed_ = 0;
};

std::string ItemLine(const std::string& prefix, const std::string& id) {
  pd::INMASTERRecord item;
  data::FileManager master(pd::INMASTERSchema(), item);
  item.ItemID = id;
  const std::string description =
      master.TryFetch("KeyItemID") == Status::kOk ? Clip(item.Description.str()) : "";
  return prefix + "(" + id + ") " + description;
}

}  // namespace

std::string& BomReportTitle() {
  // One per thread: the prompt runs on the thread of the run that asks, so runs on two threads
  // never print each other's titles.
  static thread_local std::string title;
  return title;
}

BillOfMaterialsReport::BillOfMaterialsReport(bool askTitle) : askTitle_(askTitle) {
  RegisterListingReports();
}

std::string BillOfMaterialsReport::MenuPathOf(const pd::POLIMITSRecord& set) const {
  return Clip(set.ReportTitle.str()).find("from Item Entry") != std::string::npos
             ? "Inventory > Maintain Item Price File > Assembly Tab"
             : MenuPath();
}

void BillOfMaterialsReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  const BomOptions o = BomOptions::Of(set);
  switch (o.type) {
    case '1':
      ctx.AddLimitLine("Bill of Materials Report");
      break;
    case '2':
      ctx.AddLimitLine("Item Scope of Supply Report");
      break;
    case '3': {
      ctx.AddLimitLine("Job Scope of Supply Report");
      pd::JCHEADERRecord job;
      data::FileManager jobs(pd::JCHEADERSchema(), job);
      job.JobID = o.job;
      const std::string name = jobs.TryFetch("KeyJobID") == Status::kOk ? Clip(job.JobName.str()) : "";
      ctx.AddLimitLine("for Job (" + o.job + ") " + name);
      break;
    }
    default:
      break;
  }
  ctx.AddLimitLine(o.assemblies ? "Reporting on \"Assembly\" Items" : "Reporting on \"Bundle\" Items");
  if (o.items == 0) {
    ctx.AddLimitLine("Includes All Items");
  } else if (o.items == 1 && o.from != o.to) {
    ctx.AddLimitLine(ItemLine("Selected Items From: ", o.from));
    ctx.AddLimitLine(ItemLine("           To: ", o.to));
  } else if (o.items == 1) {
    ctx.AddLimitLine(ItemLine("Selected Item: ", o.from));
  } else {
    ctx.AddLimitLine("Selected Item(s):");
    for (const std::string& id : o.listed) ctx.AddLimitLine(ItemLine("", id));
  }
  if (o.categoriesSelected) {
    ctx.AddLimitLine(o.catFrom != o.catTo ? "Selected Categories: " + o.catFrom + " TO " + o.catTo
                                          : "Selected Category: " + o.catFrom);
  }
  if (!o.includeInactive) ctx.AddLimitLine("Inactive Items Excluded");
  if (!o.ud.empty()) {
    pd::USERDEFRecord labels;
    data::FileManager defs(pd::USERDEFSchema(), labels);
    data::View view(defs);
    view.RangeEquals("USD:File", std::string("INMaster"));
    const bool haveLabels = view.Open() == Status::kOk && view.TryNext() == Status::kOk;
    const core::Text<40>* us[] = {&labels.U1,  &labels.U2,  &labels.U3,  &labels.U4,  &labels.U5,
                                  &labels.U6,  &labels.U7,  &labels.U8,  &labels.U9,  &labels.U10,
                                  &labels.U11, &labels.U12, &labels.U13, &labels.U14, &labels.U15};
    for (const auto& [n, value] : o.ud) {
      if (n < 1 || n > 15) {
        ctx.AddLimitLine("Item User Defined:");
        continue;
      }
      const std::string label = haveLabels ? Clip(us[n - 1]->str()) : "";
      ctx.AddLimitLine("Item User Defined: " + label + " = " + value);
    }
  }
}

void BillOfMaterialsReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  BomRun(ctx, set, askTitle_).Run();
}

int PrintBillOfMaterials(bool previewing) {
  return PrintLimitReport<BillOfMaterialsReport>(previewing);
}

void PrintBillOfMaterials() {
  PrintLimitReport<BillOfMaterialsReport>();
}
PLRIN_PROCEDURE(PrintBillOfMaterials);

}  // namespace plr::in::reports
