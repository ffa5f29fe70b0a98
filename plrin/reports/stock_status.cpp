// Stock status ("IN Stock"): for every selected item one line per stock row with its quantity on
// hand, then the item's totals: on hand (the sum of its lines), on order and available (item
// quantities, counted once per item) and on hand plus on order.
#include <algorithm>

#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/status.h"
#include "platform/data/view.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/stock_reports.h"
#include "plrin/reports/valuation.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;

}  // namespace

void OpenInRange(data::View& view, const TextRange& range, const char* field) {
  FilterRange(view, range, field);
  if (view.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
}

StockStatusLimits StockStatusLimits::Of(const pd::POLIMITSRecord& set) {
  StockStatusLimits l;
  l.items = TextRange::ItemsOf(set);
  l.locations = {set.SelectedCostCodes != 0, core::Clip(set.CostCodeFrom.str()),
                 core::Clip(set.CostCodeTo.str())};
  l.categories = {set.SelectedCat != 0, core::Clip(set.CatFrom.str()), core::Clip(set.CatTo.str())};
  l.includeInactive = set.Unreconciled != 0;
  l.itemsWithoutStock = set.FullyReconciled == 1;
  return l;
}

std::vector<StockStatusLine> ComputeStockStatus(const StockStatusLimits& limits,
                                                const std::function<void()>& tick) {
  // The items of the range with what the lines need of them, by id.
  struct ItemData {
    std::string id, description, unit, location, area;
    Decimal onHand, onOrder, available;
    bool selected = false;
    bool listed = false;
  };
  std::vector<ItemData> items;
  {
    pd::INMASTERRecord item;
    data::FileManager master(pd::INMASTERSchema(), item, "INMaster");
    data::View view(master);
    std::vector<std::string> fields = {"INM:ItemID", "INM:Description", "INM:Unit",    "INM:Category",
                                       "INM:Active", "INM:OnHand",      "INM:OnOrder", "INM:Committed"};
    if (limits.itemsWithoutStock) fields.insert(fields.end(), {"INM:Location", "INM:Bin"});
    view.Fields(fields);
    OpenInRange(view, limits.items, "INM:ItemID");
    while (view.TryNext() == Status::kOk) {
      if (tick) tick();
      ItemData d;  // every item starts cleared
      d.id = core::Clip(item.ItemID.str());
      d.selected = (limits.includeInactive || item.Active != 0) &&
                   limits.categories.Contains(core::Clip(item.Category.str()));
      if (d.selected) {
        d.description = core::Clip(item.Description.str());
        d.unit = core::Clip(item.Unit.str());
        d.onHand = item.OnHand.value();
        d.onOrder = item.OnOrder.value();
        d.available = d.onHand - item.Committed.value();
        if (limits.itemsWithoutStock) {
          d.location = core::Clip(item.Location.str());
          d.area = core::Clip(item.Bin.str());
        }
      }
      items.push_back(std::move(d));
    }
  }
  const auto byId = [](const ItemData& a, const ItemData& b) { return a.id < b.id; };
  if (!std::is_sorted(items.begin(), items.end(), byId)) std::sort(items.begin(), items.end(), byId);
  // Stock rows usually come in item order: the item after the last one found is tried first.
  std::size_t cursor = 0;
  const auto find = [&](const std::string& id) -> ItemData* {
    for (std::size_t i = cursor; i < items.size() && i < cursor + 2; ++i) {
      if (items[i].id == id) return &items[cursor = i];
    }
    auto it = std::lower_bound(items.begin(), items.end(), id,
                               [](const ItemData& d, const std::string& v) { return d.id < v; });
    if (it == items.end() || it->id != id) return nullptr;
    cursor = static_cast<std::size_t>(it - items.begin());
    return &*it;
  };
  std::vector<StockStatusLine> lines;
  {
    pd::INITEMRecord stock;
    data::FileManager stocks(pd::INITEMSchema(), stock, "INItem");
    data::View view(stocks);
    view.Fields({"INI:ItemID", "INI:LocationID", "INI:BinID", "INI:Quantity"});
    OpenInRange(view, limits.items, "INI:ItemID");
    lines.reserve(items.size() * 3);
    std::string id;
    while (view.TryNext() == Status::kOk) {
      StockStatusLine l;  // every line starts cleared
      l.location = core::Clip(stock.LocationID.str());
      if (!limits.locations.Contains(l.location)) continue;
      l.item = core::Clip(stock.ItemID.str());
      ItemData* d = find(l.item);
      if (d == nullptr) {
        // A stock row of an item not on file: no category to test, so a category range leaves it out.
        if (limits.categories.selected) continue;
        l.description = kNoMasterRecord;
        l.missingItem = true;
      } else {
        if (!d->selected) continue;
        d->listed = true;
        l.description = d->description;
        l.unit = d->unit;
        l.onOrder = d->onOrder;
        l.available = d->available;
      }
      l.area = core::Clip(stock.BinID.str());
      l.onHand = stock.Quantity.value();
      lines.push_back(std::move(l));
    }
  }
  if (limits.itemsWithoutStock) {
    // Items without a listed stock row, at their default location and area; with a location range
    // only when that default location lies in it.
    for (const ItemData& d : items) {
      if (d.listed || !d.selected || !limits.locations.Contains(d.location)) continue;
      StockStatusLine l;
      l.item = d.id;
      l.location = d.location;
      l.area = d.area;
      l.description = d.description;
      l.unit = d.unit;
      l.onHand = d.onHand;
      l.onOrder = d.onOrder;
      l.available = d.available;
      lines.push_back(std::move(l));
    }
  }
  const auto before = [](const StockStatusLine& a, const StockStatusLine& b) {
    const int c = a.item.compare(b.item);
    if (c != 0) return c < 0;
    const int d = a.location.compare(b.location);
    return d != 0 ? d < 0 : a.area < b.area;
  };
  if (std::is_sorted(lines.begin(), lines.end(), before)) return lines;
  // Stock rows usually come grouped by item in item order: then only each item's rows are sorted.
  const bool grouped =
      std::adjacent_find(lines.begin(), lines.end(), [](const StockStatusLine& a, const StockStatusLine& b) {
        return b.item < a.item;
      }) == lines.end();
  if (grouped) {
    for (auto from = lines.begin(); from != lines.end();) {
      auto to =
          std::find_if(from, lines.end(), [&](const StockStatusLine& l) { return l.item != from->item; });
      std::stable_sort(from, to, before);
      from = to;
    }
    return lines;
  }
  // Sorted through an index, so the lines themselves move once.
  std::vector<std::size_t> order(lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return before(lines[a], lines[b]); });
  std::vector<StockStatusLine> sorted;
  sorted.reserve(lines.size());
  for (const std::size_t i : order) sorted.push_back(std::move(lines[i]));
  return sorted;
}

void StockStatusReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord&) {
  ExportTitleRows(ctx, Title());
  ctx.Export({"", "", "", "", "Unit of", "Quantity", "Quantity", "Quantity", "Total"});
  ctx.Export({"Item ID", "Location", "Area", "Description", "Measure", "On Hand", "On Order", "Available",
              "Quantity"});
}

void StockStatusReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  if (set.SelectedPONumbers == 1)
    ctx.AddLimitLine(RangeLine("Items", true, set.POFrom.str(), set.POTo.str()));
  if (set.SelectedCostCodes != 0) {
    ctx.AddLimitLine(RangeLine("Locations", true, set.CostCodeFrom.str(), set.CostCodeTo.str()));
  }
  if (std::string c = CategoryLine(set); !c.empty()) ctx.AddLimitLine(std::move(c));
  if (set.Unreconciled == 0) ctx.AddLimitLine("Inactive Items Excluded");
}

void StockStatusReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  ExpectRowsOf(ctx, {&pd::INMASTERSchema()});
  const std::vector<StockStatusLine> lines =
      ComputeStockStatus(StockStatusLimits::Of(set), [&] { ctx.progress().Advance(); });
  report::Report& r = ctx.report();
  const auto num4 = [](const Decimal& d) { return ExportNum(d, "@n-19.4"); };
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string item = lines[i].item;
    const std::string prompt = "Totals for Item " + item + ":";
    Decimal onHand;
    // On order and available are the item's own quantities: counted once, from its first line.
    const Decimal onOrder = lines[i].onOrder;
    const Decimal available = lines[i].available;
    for (; i < lines.size() && lines[i].item == item; ++i) {
      const StockStatusLine& l = lines[i];
      onHand += l.onHand;
      r.SetValue("SQ:ItemID", l.item);
      r.SetValue("SQ:Location", l.location);
      r.SetValue("SQ:Area", l.area);
      r.SetValue("SQ:Description", l.description);
      r.SetValue("SQ:Unit", l.unit);
      r.SetValue("SQ:QuantityOnHand", l.onHand);
      r.Print("Detail");
      ctx.Export({l.item, l.location, l.area, l.description, l.unit, num4(l.onHand)});
    }
    const Decimal total = onHand + onOrder;
    r.SetValue("TOTALPROMPT", prompt);
    r.SetValue("TOTALONHAND", onHand);
    r.SetValue("TOTALONORDER", onOrder);
    r.SetValue("TOTALAVAILABLE", available);
    r.SetValue("TOTALQUANTITY", total);
    r.Print("Totals");
    ctx.Export({"", "", "", prompt, "", num4(onHand), num4(onOrder), num4(available), num4(total)});
  }
}

int PrintStockStatus(bool previewing) {
  return PrintLimitReport<StockStatusReport>(previewing);
}

void PrintINStockStatus() {
  PrintLimitReport<StockStatusReport>();
}
PLRIN_PROCEDURE(PrintINStockStatus);

}  // namespace plr::in::reports
