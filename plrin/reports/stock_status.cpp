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
#include "plrin/reports/line_texts.h"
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
                                                const std::function<void()>& tick,
                                                const std::function<void(const StockStatusLine&)>& each) {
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
  using Kept = KeptStockLine;
  LineTexts texts;
  std::vector<Kept> lines;
  {
    pd::INITEMRecord stock;
    data::FileManager stocks(pd::INITEMSchema(), stock, "INItem");
    data::View view(stocks);
    view.Fields({"INI:ItemID", "INI:LocationID", "INI:BinID", "INI:Quantity"});
    OpenInRange(view, limits.items, "INI:ItemID");
    lines.reserve(items.size() * 3);
    while (view.TryNext() == Status::kOk) {
      const std::string location = core::Clip(stock.LocationID.str());
      if (!limits.locations.Contains(location)) continue;
      const std::string id = core::Clip(stock.ItemID.str());
      Kept l;  // every line starts cleared
      if (ItemData* d = find(id); d == nullptr) {
        // A stock row of an item not on file: no category to test, so a category range leaves it out.
        if (limits.categories.selected) continue;
        l.item = texts.Add(id);
        l.missing = true;
      } else {
        if (!d->selected) continue;
        d->listed = true;
        l.item = static_cast<std::uint32_t>(d - items.data());
      }
      l.location = texts.Add(location);
      l.area = texts.Add(core::ClipView(stock.BinID.str()));
      l.onHand = stock.Quantity.value();
      lines.push_back(l);
    }
  }
  if (limits.itemsWithoutStock) {
    // Items without a listed stock row, at their default location and area; with a location range
    // only when that default location lies in it.
    for (std::size_t i = 0; i < items.size(); ++i) {
      const ItemData& d = items[i];
      if (d.listed || !d.selected || !limits.locations.Contains(d.location)) continue;
      lines.push_back(
          {d.onHand, static_cast<std::uint32_t>(i), texts.Add(d.location), texts.Add(d.area), false});
    }
  }
  const auto itemOf = [&](const Kept& l) -> const std::string& {
    return l.missing ? texts[l.item] : items[l.item].id;
  };
  const auto before = [&](const Kept& a, const Kept& b) {
    const int c = itemOf(a).compare(itemOf(b));
    if (c != 0) return c < 0;
    const int d = texts[a.location].compare(texts[b.location]);
    return d != 0 ? d < 0 : texts[a.area] < texts[b.area];
  };
  if (!std::is_sorted(lines.begin(), lines.end(), before)) {
    // Stock rows usually come grouped by item in item order: then only each item's rows are sorted.
    const bool grouped = std::adjacent_find(lines.begin(), lines.end(), [&](const Kept& a, const Kept& b) {
                           return itemOf(b) < itemOf(a);
                         }) == lines.end();
    if (grouped) {
      for (auto from = lines.begin(); from != lines.end();) {
        auto to = std::find_if(from, lines.end(), [&](const Kept& l) { return itemOf(l) != itemOf(*from); });
        std::stable_sort(from, to, before);
        from = to;
      }
    } else {
      std::stable_sort(lines.begin(), lines.end(), before);
    }
  }
  std::vector<StockStatusLine> out;
  if (!each) out.reserve(lines.size());
  for (const Kept& k : lines) {
    StockStatusLine l;
    l.location = texts[k.location];
    l.area = texts[k.area];
    l.onHand = k.onHand;
    if (k.missing) {
      l.item = texts[k.item];
      l.description = kNoMasterRecord;
      l.missingItem = true;
    } else {
      const ItemData& d = items[k.item];
      l.item = d.id;
      l.description = d.description;
      l.unit = d.unit;
      l.onOrder = d.onOrder;
      l.available = d.available;
    }
    if (each) {
      each(l);
    } else {
      out.push_back(std::move(l));
    }
  }
  return out;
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
  report::Report& r = ctx.report();
  const auto num4 = [](const Decimal& d) { return ExportNum(d, "@n-19.4"); };
  // Each line prints as it is handed on; an item's totals print before the next item's first line
  // and after the last line.
  bool any = false;
  std::string item;
  Decimal onHand, onOrder, available;
  const auto totals = [&] {
    const std::string prompt = "Totals for Item " + item + ":";
    const Decimal total = onHand + onOrder;
    r.SetValue("TOTALPROMPT", prompt);
    r.SetValue("TOTALONHAND", onHand);
    r.SetValue("TOTALONORDER", onOrder);
    r.SetValue("TOTALAVAILABLE", available);
    r.SetValue("TOTALQUANTITY", total);
    r.Print("Totals");
    ctx.Export({"", "", "", prompt, "", num4(onHand), num4(onOrder), num4(available), num4(total)});
  };
  const auto print = [&](const StockStatusLine& l) {
    if (!any || l.item != item) {
      if (any) totals();
      any = true;
      item = l.item;
      onHand = Decimal();
      // On order and available are the item's own quantities: counted once, from its first line.
      onOrder = l.onOrder;
      available = l.available;
    }
    onHand += l.onHand;
    r.SetValue("SQ:ItemID", l.item);
    r.SetValue("SQ:Location", l.location);
    r.SetValue("SQ:Area", l.area);
    r.SetValue("SQ:Description", l.description);
    r.SetValue("SQ:Unit", l.unit);
    r.SetValue("SQ:QuantityOnHand", l.onHand);
    r.Print("Detail");
    ctx.Export({l.item, l.location, l.area, l.description, l.unit, num4(l.onHand)});
  };
  ComputeStockStatus(
      StockStatusLimits::Of(set), [&] { ctx.progress().Advance(); }, print);
  if (any) totals();
}

int PrintStockStatus(bool previewing) {
  return PrintLimitReport<StockStatusReport>(previewing);
}

void PrintINStockStatus() {
  PrintLimitReport<StockStatusReport>();
}
PLRIN_PROCEDURE(PrintINStockStatus);

}  // namespace plr::in::reports
