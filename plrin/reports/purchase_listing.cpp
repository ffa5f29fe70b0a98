// PrintINPurchaseList: what each item of a range costs to buy: its default purchase price and each
// vendor's priority, catalog number, unit, price and minimum order.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/data/view.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/band_flow.h"
#include "plrin/reports/listing_common.h"
#include "plrin/reports/listings.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {

namespace pd = plr::plrdata;
using core::Decimal;
using namespace listing;

// Lists the ways to buy each selected item, one row per vendor, with the item's own default price
// in front. Body first loads all vendor rows into a map by item, then walks the item file, merges
// the default price with the vendor rows, drops repeated vendors, sorts on request and prints. The
// limit lines and Body share the skip test, so the printed limits and the filtering agree.
bool SkipsItemsWithoutPurchases(const pd::POLIMITSRecord& set) {
  // Which field holds the skip switch depends on FullyReconciled: at 1 it is PartiallyReconciled,
  // otherwise Unreconciled, which also admits inactive items. With FullyReconciled 0 and
  // Unreconciled 1, inactive items are listed and items without purchase data are skipped.
  return set.FullyReconciled == 1 ? set.PartiallyReconciled != 0 : set.Unreconciled != 0;
}

// Two heading rows over the same 9 cells that Body exports for each vendor row.
void PurchaseListReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord&) {
  ExportTitleRows(ctx, Title());
  ctx.ExportLine("Item\t\tVendor\t\t\t\tPurchase\t\tMinimum");
  ctx.ExportLine("ID\tDescription\tPriority\tID\tName\tCatalog #\tUnits\tPrice\tOrder");
}

void PurchaseListReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  if (set.SelectedPONumbers == 1) ctx.AddLimitLine(ItemsLine(set));
  if (SkipsItemsWithoutPurchases(set)) ctx.AddLimitLine("Skip Items with no Purchase Information");
  const std::string sort = Clip(set.SortDetail.str());
  if (sort == "P") ctx.AddLimitLine("Sort Detail by Priority");
  if (sort == "V") ctx.AddLimitLine("Sort Detail by Vendor");
  if (set.SelectedCat == 1) ctx.AddLimitLine(CategoryLine(set));
  if (set.Unreconciled == 0) ctx.AddLimitLine("Inactive Items Excluded");
}

void PurchaseListReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  // One purchase choice. A recordId of 0 marks the row made from the item's default price, which
  // the sort and the name column both test for.
  struct Row {
    std::uint32_t recordId = 0, vendor = 0;
    int priority = 0;
    std::string catalog, unit;
    Decimal price, minimum;
  };
  report::Report& r = ctx.report();
  const bool skip = SkipsItemsWithoutPurchases(set);
  const std::string sort = Clip(set.SortDetail.str());
  // Filled in one pass over the vendor file, so no query is needed per item; it also holds items
  // that the limits leave out later.
  std::unordered_map<std::string, std::vector<Row>> byItem;
  {
    pd::INVENDORRecord v;
    data::FileManager rows(pd::INVENDORSchema(), v);
    data::View view(rows);
    if (view.Open() == data::Status::kOk) {
      while (view.TryNext() == data::Status::kOk) {
        byItem[Clip(v.ItemID.str())].push_back({v.RecordID, v.VendorID, v.Priority, Clip(v.Catalog.str()),
                                                Clip(v.PurchaseUnit.str()).substr(0, 5), v.Price.value(),
                                                v.MinimumOrder.value()});
      }
    }
  }
  const std::unordered_map<std::uint32_t, std::string> names = VendorNames();
  pd::INMASTERRecord item;
  data::FileManager master(pd::INMASTERSchema(), item);
  data::View view(master);
  if (!OpenSetItems(view, set)) return;
  ExpectRowsOf(ctx, {&pd::INMASTERSchema()});
  BandFlow flow(r);
  while (view.TryNext() == data::Status::kOk) {
    ctx.progress().Advance();
    if (set.SelectedCat != 0 && !InOpenRange(item.Category.str(), set.CatFrom.str(), set.CatTo.str()))
      continue;
    if (item.Active == 0 && set.Unreconciled == 0) continue;
    const std::string id = Clip(item.ItemID.str());
    const std::string description = Clip(item.Description.str());
    std::vector<Row> rows;
    // A zero default price means there is none. The row made here has vendor 0, priority 0 and no
    // catalog number.
    if (!item.DefaultPurchasePrice.value().IsZero()) {
      rows.push_back(
          {0, 0, 0, "", Clip(item.Unit.str()).substr(0, 5), item.DefaultPurchasePrice.value().Round(4), {}});
    }
    if (auto it = byItem.find(id); it != byItem.end()) {
      // A copy, since its rows are moved out below while the map keeps its own.
      std::vector<Row> found = it->second;
      // Record order decides which of several rows for one vendor is kept, and it is also the
      // print order when no sort is chosen.
      std::sort(found.begin(), found.end(),
                [](const Row& a, const Row& b) { return a.recordId < b.recordId; });
      for (Row& v : found) {
        // The first row per vendor wins: if records 7 and 9 both name vendor 12, only 7 is listed.
        // The default row counts as vendor 0, so a stored row with vendor 0 is dropped beside it.
        const bool duplicate =
            std::any_of(rows.begin(), rows.end(), [&](const Row& x) { return x.vendor == v.vendor; });
        if (duplicate) continue;
        v.price = v.price.Round(4);
        v.minimum = v.minimum.Round(2);
        rows.push_back(std::move(v));
      }
    }
    const auto isDefault = [](const Row& x) { return x.recordId == 0; };
    if (sort == "P" || sort == "V") {
      std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        // Keeps the default price on top whatever the sort. Among the others the stable sort
        // leaves equal priorities in record order.
        if (isDefault(a) != isDefault(b)) return isDefault(a);
        return sort == "P" ? a.priority < b.priority : a.vendor < b.vendor;
      });
    }
    // Rows include the default price, so an item with only that still counts as having purchase
    // information.
    if (rows.empty() && skip) continue;
    r.SetValue("INM:ItemID", id);
    r.SetValue("INM:Description", description);
    bool first = true;
    for (const Row& row : rows) {
      // The item's ID and description go with its first row only; later rows get the "Indent" band
      // instead, and no second item line is exported.
      flow.Print(first ? "ItemBand" : "Indent");
      if (first) ctx.Export({id, description});
      first = false;
      // A vendor number without an entry in the name list prints with an empty name.
      const std::string name = isDefault(row) ? "*** Default Purchase Price ***"
                                              : (names.contains(row.vendor) ? names.at(row.vendor) : "");
      r.SetValue("PRQ:Priority", row.priority);
      r.SetValue("PRQ:VendorID", std::to_string(row.vendor));
      r.SetValue("PRQ:VendorName", name);
      r.SetValue("PRQ:Catalog", row.catalog);
      r.SetValue("PRQ:PurchaseUnit", row.unit);
      r.SetValue("PRQ:Price", row.price);
      r.SetValue("PRQ:MinimumOrder", row.minimum);
      flow.Print("VendorBand");
      ctx.Export({"", "", std::to_string(row.priority), std::to_string(row.vendor), name, row.catalog,
                  row.unit, ExportNum(row.price, "@n-11.4"), ExportNum(row.minimum, "@n-10.2")});
    }
    // Reached only when skipping is off; the item is then printed with a notice in place of vendor
    // rows.
    if (rows.empty()) {
      flow.Print("NoPurchase");
      ctx.Export(
          {id, description, "******************** No Purchase Information Available ********************"});
    }
    flow.Print("Spacing");
    ctx.ExportLine("");
  }
  flow.Flush();
}

void PrintINPurchaseList() {
  PrintLimitReport<PurchaseListReport>();
}
PLRIN_PROCEDURE(PrintINPurchaseList);

}  // namespace plr::in::reports
