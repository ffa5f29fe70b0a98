// PrintINSalesList (prices grouped by sales level, two across) and PrintINPriceList (every level of
// each item, two levels to a line).
#include <algorithm>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/data/view.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/band_flow.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/listing_common.h"
#include "plrin/reports/listings.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {

namespace pd = plr::plrdata;
using core::Decimal;
using namespace listing;

namespace {

// Prints selling prices in two reports, one grouped by sales level and one by item with its
// levels. Each loads the level names and the selected items into maps, then reads the price rows
// and skips those whose item is not in the map, so SelectedItems is the one place for the item,
// category and inactive limits. The level list prints rows as they are read, while the item list
// gathers, drops repeats and sorts first. Both print their bands through a BandFlow and flush it
// after the last one.
struct ItemFacts {
  std::string description, category;
  bool active = false;
};

// The items that pass the item, category and inactive limits, with what the lists print of them.
// An item id of a price row that is not here (missing or limited out) is skipped.
std::unordered_map<std::string, ItemFacts> SelectedItems(const pd::POLIMITSRecord& set) {
  std::unordered_map<std::string, ItemFacts> items;
  pd::INMASTERRecord item;
  data::FileManager master(pd::INMASTERSchema(), item);
  data::View view(master);
  view.Fields({"INM:ItemID", "INM:Description", "INM:Category", "INM:Active"});
  FilterRange(view, TextRange::ItemsOf(set), "INM:ItemID");
  // A failed open gives an empty map, and then no price row passes in either report.
  if (view.Open() != data::Status::kOk) return items;
  while (view.TryNext() == data::Status::kOk) {
    if (set.Unreconciled == 0 && item.Active == 0) continue;
    if (set.SelectedCat != 0 && !InOpenRange(item.Category.str(), set.CatFrom.str(), set.CatTo.str()))
      continue;
    // The key is trimmed because both reports trim a price row's item id before looking it up
    // here.
    items.emplace(Clip(item.ItemID.str()),
                  ItemFacts{Clip(item.Description.str()), Clip(item.Category.str()), item.Active != 0});
  }
  return items;
}

// A level without a name still gets a caption: level 3 becomes "Level 3 Price".
std::string LevelName(const std::map<int, std::string>& names, int level) {
  auto it = names.find(level);
  return it != names.end() ? it->second : "Level " + std::to_string(level) + " Price";
}

void ItemLimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  if (set.SelectedPONumbers == 1) ctx.AddLimitLine(ItemsLine(set));
  if (set.SelectedCat == 1) ctx.AddLimitLine(CategoryLine(set));
  if (set.Unreconciled == 0) ctx.AddLimitLine("Inactive Items Excluded");
}

}  // namespace

// --- price list by sales level ---

void SalesListReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord&) {
  ExportTitleRows(ctx, Title());
  ctx.ExportLine("Item ID\tDescription\tUnit Price\tUnit Name");
}

void SalesListReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  if (set.SelectedRef == 1) {
    ctx.AddLimitLine("Sales Levels: " + std::to_string(set.RefFrom) + " TO " + std::to_string(set.RefTo));
  }
  ItemLimitLines(ctx, set);
}

void SalesListReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  report::Report& r = ctx.report();
  const auto names = PriceLevelNames();
  const auto items = SelectedItems(set);
  pd::INPRICERecord price;
  data::FileManager prices(pd::INPRICESchema(), price);
  data::View view(prices);
  view.Order("KeyLevelItem");
  if (set.SelectedRef != 0) view.RangeBetween("INP:Level", set.RefFrom, set.RefTo);
  if (view.Open() != data::Status::kOk) return;
  ExpectRowsOf(ctx, {&pd::INPRICESchema()});
  BandFlow flow(r);
  bool first = true;
  int previous = 0;
  while (view.TryNext() == data::Status::kOk) {
    ctx.progress().Advance();
    const std::string id = Clip(price.ItemID.str());
    auto it = items.find(id);
    // Skipped before the heading test, so a level whose items are all limited out gets no heading.
    if (it == items.end()) continue;
    const int level = price.Level;
    const std::string heading = std::to_string(level) + " (" + LevelName(names, level) + ")";
    // The rows must arrive grouped by level, or a heading would repeat. The first flag is needed
    // because previous starts at 0: a list that opens with level 0 would otherwise print without
    // its heading.
    if (first || level != previous) {
      r.SetValue("LOC:PriceLevel", heading);
      flow.Print("LevelHeading");
      // The empty export line separates two levels, so none goes before the first.
      if (!first) ctx.ExportLine("");
      ctx.ExportLine(heading);
    }
    first = false;
    previous = level;
    r.SetValue("INP:ItemID", id);
    r.SetValue("INM:Description", it->second.description);
    r.SetValue("INP:Price", price.Price.value());
    r.SetValue("INP:Unit", Clip(price.Unit.str()));
    flow.Print("InDetail");
    ctx.Export(
        {id, it->second.description, ExportNum(price.Price.value(), "@n-15.2"), Clip(price.Unit.str())});
  }
  flow.Flush();
}

void PrintINSalesList() {
  PrintLimitReport<SalesListReport>();
}
PLRIN_PROCEDURE(PrintINSalesList);

// --- complete item price listing ---

void PriceListReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord&) {
  ExportTitleRows(ctx, Title());
  ctx.ExportLine("Item ID\tDescription\tLevel\tLevel Description\tUnit Price\tUnit Name");
}

void PriceListReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  ItemLimitLines(ctx, set);
}

void PriceListReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  report::Report& r = ctx.report();
  // The captions over the columns take the shading colour as their background, white without one.
  for (const char* e : {"?ItemString", "?SalesLevelsString"}) {
    // A caption that the report definition lacks is passed over.
    if (auto* c = r.FindControl(e))
      c->background = pd::REPORTSHADINGCOLOR == -1 ? 0xFFFFFF : pd::REPORTSHADINGCOLOR;
  }
  const auto names = PriceLevelNames();
  const auto items = SelectedItems(set);
  struct Entry {
    std::string item;
    int level = 0;
    Decimal price;  // held to cents; the page prints it with 4 places (12.3500)
    std::string unit;
  };
  // Gathered before printing, because the total for the progress and the order by item and level
  // are known only once the rows are in.
  std::vector<Entry> entries;
  std::set<std::pair<std::string, int>> seen;
  {
    pd::INPRICERecord price;
    data::FileManager prices(pd::INPRICESchema(), price);
    data::View view(prices);
    view.Order("KeyItemID");
    if (view.Open() != data::Status::kOk) return;
    while (view.TryNext() == data::Status::kOk) {
      const std::string id = Clip(price.ItemID.str());
      if (!items.contains(id)) continue;
      // A later row for the same pair is dropped even when its price or unit differs.
      if (!seen.emplace(id, price.Level).second) continue;  // the first row of an item and level wins
      // Rounded here, so page and export show the same amount: 12.346 is held as 12.35. The unit
      // is cut to 5 characters.
      entries.push_back({id, price.Level, price.Price.value().Round(2), Clip(price.Unit.str()).substr(0, 5)});
    }
  }
  // Brings each item's levels together in ascending order; the change-of-item test below needs
  // them side by side.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.item != b.item ? a.item < b.item : a.level < b.level;
  });
  // Matches the loop below, which advances once per entry; rows already limited out or repeated do
  // not count.
  ExpectWork(ctx, static_cast<std::int64_t>(entries.size()));
  BandFlow flow(r);
  std::string previous;
  bool first = true;
  int count = 0;
  for (const Entry& e : entries) {
    ctx.progress().Advance();
    // The count starts again with each item, so the pairing of levels on a line never runs on from
    // the item before.
    if (first || e.item != previous) {
      count = 0;
      if (!first) {
        flow.Print("Space");
        ctx.ExportLine("");
      }
      r.SetValue("SQ:ITEMID", e.item);
      // The lookup cannot fail, since only ids found in items were gathered.
      r.SetValue("SQ:DESCRIPTION", items.at(e.item).description);
      flow.Print("SlaveQueueHdr");
      ctx.Export({e.item, items.at(e.item).description});
    }
    first = false;
    // Starts a further line after every two levels: an item with five levels gets this band before
    // its third and its fifth.
    if (count > 0 && count % 2 == 0) flow.Print("Indent");
    const std::string levelName = LevelName(names, e.level);
    r.SetValue("SQ:LEVEL", e.level);
    r.SetValue("SQ:LEVELDESCRIPTION", levelName);
    r.SetValue("SQ:PRICE", e.price);
    r.SetValue("SQ:UNIT", e.unit);
    flow.Print("SlaveQueueDtl");
    // The two empty cells put the level under its own heading, below the row that carries the item
    // id and description.
    ctx.Export({"", "", std::to_string(e.level), levelName, ExportNum(e.price, "@n-19.2"), e.unit});
    ++count;
    previous = e.item;
  }
  flow.Flush();
}

void PrintINPriceList() {
  PrintLimitReport<PriceListReport>();
}
PLRIN_PROCEDURE(PrintINPriceList);

}  // namespace plr::in::reports
