/*
 * Builds the inventory count worksheet from a saved limit set and runs the form and browse that
 * maintain such sets. CountLimits::Of turns the stored record into limits, and
 * ComputeCountWorksheet applies them in two passes, first over the item master and then over the
 * stock rows, with an optional third for items that got no stock line. The lines are kept in
 * compact form, sorted, and expanded one at a time for Body, which prints and exports them with a
 * break at each change of group. The sort letter drives both the ordering and the grouping, so
 * CountGroupKey and the comparison must agree.
 */
#include "plrin/reports/count_worksheet.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/status.h"
#include "platform/data/view.h"
#include "platform/ui/window.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/limits_windows.h"
#include "plrin/reports/line_texts.h"
#include "plrin/reports/valuation.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/suite.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;

// Printed where an item without a stock line has no location or area on its master record. It is
// stored as ordinary text, so it also takes part in the sorting.
constexpr const char* kNoValue = "__________";

std::string Num(const Decimal& d) {
  return ExportNum(d, "@n-19.4");
}

// What is kept of one master record once the view has moved on. The stock pass sets listed, and
// the pass for items without stock reads it.
struct ItemData {
  std::string id, description, unit, category, location, area;
  Decimal onOrder;
  bool active = true;
  bool passesUserDefined = true;
  bool listed = false;  // a stock row of it is listed
};

// Field numbers count from 1; anything outside 1 to 15 gives null, which the caller has to test.
const core::Text<40>* UserField(const pd::INMASTERRecord& item, int n) {
  const core::Text<40>* fields[] = {&item.UD1,  &item.UD2,  &item.UD3,  &item.UD4,  &item.UD5,
                                    &item.UD6,  &item.UD7,  &item.UD8,  &item.UD9,  &item.UD10,
                                    &item.UD11, &item.UD12, &item.UD13, &item.UD14, &item.UD15};
  return n >= 1 && n <= 15 ? fields[n - 1] : nullptr;
}

// Values for the same field are alternatives, while different fields must all match. With (1,
// RED), (1, BLUE) and (2, X), an item passes when field 1 is RED or BLUE and field 2 is X. Letter
// case is ignored.
bool PassesUserDefined(const pd::INMASTERRecord& item, const CountLimits& limits) {
  std::unordered_map<int, bool> matched;
  for (const auto& [n, value] : limits.userDefined) {
    const core::Text<40>* field = UserField(item, n);
    if (field == nullptr) continue;  // a field number outside 1..15 limits nothing
    // The lookup creates the entry as false, so a field that is asked for but never matched still
    // fails the item in the loop below.
    bool& m = matched[n];
    if (core::Upper(core::Clip(field->str())) == core::Upper(value)) m = true;
  }
  for (const auto& [n, m] : matched) {
    if (!m) return false;
  }
  return true;
}

std::string HeadQ1(bool on) {
  return on ? "Quantity" : "";
}

}  // namespace

// ReportFormat 0 marks a set whose inactive choice still shares the Unreconciled byte with the
// on-hand choice. Otherwise 2 includes inactive items and any other value leaves them out.
bool CountIncludesInactive(const pd::POLIMITSRecord& set) {
  if (set.ReportFormat == 0) return set.Unreconciled != 0;
  return set.ReportFormat == 2;
}

CountLimits CountLimits::Of(const pd::POLIMITSRecord& set) {
  CountLimits l;
  l.items = TextRange::ItemsOf(set);
  l.locations = {set.SelectedCostCodes == 1, core::Clip(set.CostCodeFrom.str()),
                 core::Clip(set.CostCodeTo.str())};
  l.categories = {set.SelectedCat == 1, core::Clip(set.CatFrom.str()), core::Clip(set.CatTo.str())};
  l.includeInactive = CountIncludesInactive(set);
  l.showOnHand = set.Unreconciled != 0;
  l.showOnOrder = set.PartiallyReconciled != 0;
  l.itemsWithoutStock = set.FullyReconciled == 1;
  // An empty sort becomes 'I', and only the first character counts. Letters other than L, D and C
  // fall to the default branch of both CountGroupKey and the comparison, which is item order.
  const std::string sort = set.SortDetail.str();
  l.sort = sort.empty() ? 'I' : sort[0];
  pd::LIMLISTRecord row;
  data::FileManager rows(pd::LIMLISTSchema(), row);
  data::View view(rows);
  view.Filter("LL:LimitFile = ? AND LL:LimitID = ? AND LL:LimitType = ?",
              {std::string("POLimits"), static_cast<std::int64_t>(set.LimitID), std::string("INMasterUD")});
  if (view.Open() == Status::kOk) {
    while (view.TryNext() == Status::kOk) {
      l.userDefinedOn = true;
      l.userDefined.emplace_back(static_cast<int>(row.NumericValue), core::Clip(row.StringValue.str()));
    }
  }
  return l;
}

// Gives the leading field of the ordering used in ComputeCountWorksheet, so lines of one group
// come out next to each other. A new sort letter needs a case in both places, or groups would
// break up and repeat.
std::string CountGroupKey(const CountLine& l, char sort) {
  switch (sort) {
    case 'L':
      return l.location;
    case 'D':
      return l.description;
    case 'C':
      return l.category;
    default:
      return l.item;
  }
}

// With each given, the lines are handed to it in sorted order and the returned vector is empty;
// without it they are returned. tick, if given, runs once per master record read, not per stock
// row.
std::vector<CountLine> ComputeCountWorksheet(const CountLimits& limits, const std::function<void()>& tick,
                                             const std::function<void(const CountLine&)>& each) {
  // Items the limits exclude are loaded too. A stock row of an excluded item is then found and
  // dropped; were the item left out here, its stock would pass for that of an item not on file.
  std::vector<ItemData> items;  // in id order
  {
    pd::INMASTERRecord item;
    data::FileManager master(pd::INMASTERSchema(), item, "INMaster");
    data::View view(master);
    view.Order("KeyItemID");
    OpenInRange(view, limits.items, "INM:ItemID");
    while (view.TryNext() == Status::kOk) {
      if (tick) tick();
      ItemData& d = items.emplace_back();  // every item starts cleared
      d.id = core::Clip(item.ItemID.str());
      d.description = core::Clip(item.Description.str());
      d.unit = core::Clip(item.Unit.str());
      d.category = core::Clip(item.Category.str());
      d.location = core::Clip(item.Location.str());
      d.area = core::Clip(item.Bin.str());
      d.onOrder = item.OnOrder.value();
      d.active = item.Active != 0;
      d.passesUserDefined = !limits.userDefinedOn || PassesUserDefined(item, limits);
    }
  }
  // The keys are views into the id strings inside items, so nothing may be added to or removed
  // from that vector from here on: a reallocation would leave the views dangling.
  std::unordered_map<std::string_view, std::uint32_t> byId;  // the items' own ids, which stay put now
  byId.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) byId.emplace(items[i].id, static_cast<std::uint32_t>(i));
  auto selected = [&](const ItemData& d) {
    return (limits.includeInactive || d.active) && limits.categories.Contains(d.category) &&
           d.passesUserDefined;
  };
  LineTexts texts;
  std::vector<KeptStockLine> lines;
  {
    pd::INITEMRecord stock;
    data::FileManager stocks(pd::INITEMSchema(), stock, "INItem");
    data::View view(stocks);
    view.Fields({"INI:ItemID", "INI:LocationID", "INI:BinID", "INI:Quantity"});
    OpenInRange(view, limits.items, "INI:ItemID");
    while (view.TryNext() == Status::kOk) {
      const std::string location = core::Clip(stock.LocationID.str());
      if (!limits.locations.Contains(location)) continue;
      const std::string_view id = core::ClipView(stock.ItemID.str());
      KeptStockLine l;  // every line starts cleared
      if (auto it = byId.find(id); it == byId.end()) {
        // A stock row of an item not on file: counted all the same, unless a category or
        // user-defined limit asks for what it does not have.
        if (limits.categories.selected || limits.userDefinedOn) continue;
        // For a missing item, l.item is a number in texts; otherwise it is an index into items.
        // The missing flag tells which, and every reader below must test it first.
        l.item = texts.Add(id);
        l.missing = true;
      } else {
        ItemData& d = items[it->second];
        if (!selected(d)) continue;
        // Set only once the row has passed the location limit. An item stocked only at C, under a
        // limit of A to B, therefore stays unlisted and can still get a line in the next pass if
        // its master location is within A to B.
        d.listed = true;
        l.item = it->second;
      }
      l.location = texts.Add(location);
      l.area = texts.Add(core::ClipView(stock.BinID.str()));
      if (limits.showOnHand) l.onHand = stock.Quantity.value();
      lines.push_back(l);
    }
  }
  if (limits.itemsWithoutStock) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const ItemData& d = items[i];
      // The limit is tested against the location as stored, before a blank one is replaced by
      // underscores.
      if (d.listed || !selected(d) || !limits.locations.Contains(d.location)) continue;
      KeptStockLine l;
      l.item = static_cast<std::uint32_t>(i);
      l.location = texts.Add(d.location.empty() ? kNoValue : d.location);
      l.area = texts.Add(d.area.empty() ? kNoValue : d.area);
      lines.push_back(l);
    }
  }
  // The lambdas below return references, so the texts for a missing item need storage that
  // outlasts the call. std::tie accepts only lvalues, and references also spare copying strings at
  // each comparison.
  static const std::string kBlank;
  static const std::string kNoItem = kNoMasterRecord;
  const auto item = [&](const KeptStockLine& l) -> const std::string& {
    return l.missing ? texts[l.item] : items[l.item].id;
  };
  const auto description = [&](const KeptStockLine& l) -> const std::string& {
    return l.missing ? kNoItem : items[l.item].description;
  };
  const auto category = [&](const KeptStockLine& l) -> const std::string& {
    return l.missing ? kBlank : items[l.item].category;
  };
  const char sort = limits.sort;
  // Under 'D' the item id is not compared, so lines with equal description, location and area
  // count as equal, and the stable sort leaves them in the order they were gathered.
  const auto before = [&](const KeptStockLine& a, const KeptStockLine& b) {
    const std::string& aLocation = texts[a.location];
    const std::string& bLocation = texts[b.location];
    const std::string& aArea = texts[a.area];
    const std::string& bArea = texts[b.area];
    switch (sort) {
      case 'L':
        return std::tie(aLocation, item(a), aArea) < std::tie(bLocation, item(b), bArea);
      case 'D':
        return std::tie(description(a), aLocation, aArea) < std::tie(description(b), bLocation, bArea);
      case 'C':
        return std::tie(category(a), item(a), aLocation, aArea) <
               std::tie(category(b), item(b), bLocation, bArea);
      default:
        return std::tie(item(a), aLocation, aArea) < std::tie(item(b), bLocation, bArea);
    }
  };
  // Rows that already arrive in order skip the sort; a stable sort would leave them unchanged
  // anyway.
  if (!std::is_sorted(lines.begin(), lines.end(), before))
    std::stable_sort(lines.begin(), lines.end(), before);
  std::vector<CountLine> out;
  if (!each) out.reserve(lines.size());
  for (const KeptStockLine& k : lines) {
    CountLine l;
    l.item = item(k);
    l.location = texts[k.location];
    l.area = texts[k.area];
    l.description = description(k);
    l.onHand = k.onHand;
    // A missing item has no master record to index, so its unit and category stay empty. On order
    // is held per item and repeats on each of its lines: 5 on order with stock in three places
    // shows 5 three times, so the column cannot be added up.
    if (!k.missing) {
      const ItemData& d = items[k.item];
      l.unit = d.unit;
      l.category = d.category;
      if (limits.showOnOrder) l.onOrder = d.onOrder;
    }
    if (each) {
      each(l);
    } else {
      out.push_back(std::move(l));
    }
  }
  return out;
}

// A quantity that is not shown keeps its column with an empty heading, so the columns after it do
// not shift against the detail rows.
void CountWorksheetReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord& set) {
  const bool onHand = set.Unreconciled != 0, onOrder = set.PartiallyReconciled != 0;
  ExportTitleRows(ctx, Title());
  // Both heading rows have the nine columns of the detail rows.
  ctx.Export({"", "", "", "", HeadQ1(onHand), onOrder ? "Quantity" : "", "Unit of", "Physical", ""});
  ctx.Export({"Item ID", "Location", "Area", "Description", onHand ? "On Hand" : "",
              onOrder ? "On Order" : "", "Measure", "Count", "Comments"});
}

void CountWorksheetReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  auto range = [&](const char* many, const char* one, const std::string& from, const std::string& to) {
    // Equal ends are worded as a single value: A1 to A1 gives "Selected Item: A1", while A1 to B2
    // gives "Selected Items: A1 TO B2".
    ctx.AddLimitLine(from != to ? std::string(many) + from + " TO " + to : std::string(one) + from);
  };
  if (set.SelectedPONumbers == 1) {
    range("Selected Items: ", "Selected Item: ", core::Clip(set.POFrom.str()), core::Clip(set.POTo.str()));
  }
  if (set.SelectedCostCodes == 1) {
    range("Selected Locations: ", "Selected Location: ", core::Clip(set.CostCodeFrom.str()),
          core::Clip(set.CostCodeTo.str()));
  }
  const std::string sort = core::Clip(set.SortDetail.str());
  ctx.AddLimitLine(sort == "L"   ? "Sorted by Location"
                   : sort == "D" ? "Sorted by Item Description"
                   : sort == "C" ? "Sorted by Category"
                                 : "Sorted by Item ID");
  ctx.AddLimitLine(set.Unreconciled != 0 ? "Show Quantity On Hand" : "Omit Quantity On Hand");
  ctx.AddLimitLine(set.PartiallyReconciled != 0 ? "Show Quantity On Order" : "Omit Quantity On Order");
  if (std::string c = CategoryLine(set); !c.empty()) ctx.AddLimitLine(std::move(c));
  if (!CountIncludesInactive(set)) ctx.AddLimitLine("Inactive Items Excluded");
  const CountLimits limits = CountLimits::Of(set);
  if (!limits.userDefined.empty()) {
    pd::USERDEFRecord prompts;
    data::FileManager userdef(pd::USERDEFSchema(), prompts);
    prompts.File = "INMaster";
    // The captions come from the USERDEF record for "INMaster". If it cannot be fetched the record
    // is cleared, and each limit line still prints its value, with an empty caption.
    if (userdef.TryFetch("KeyFile") != Status::kOk) prompts = {};
    const core::Text<40>* fields[] = {&prompts.U1,  &prompts.U2,  &prompts.U3,  &prompts.U4,  &prompts.U5,
                                      &prompts.U6,  &prompts.U7,  &prompts.U8,  &prompts.U9,  &prompts.U10,
                                      &prompts.U11, &prompts.U12, &prompts.U13, &prompts.U14, &prompts.U15};
    // The number is tested before it indexes the captions, since a stored row may hold one outside
    // 1 to 15; such a row prints the bare heading.
    for (const auto& [n, value] : limits.userDefined) {
      ctx.AddLimitLine(n >= 1 && n <= 15
                           ? "Item User Defined: " + core::Clip(fields[n - 1]->str()) + " = " + value
                           : std::string("Item User Defined:"));
    }
  }
}

void CountWorksheetReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  const CountLimits limits = CountLimits::Of(set);
  report::Report& r = ctx.report();
  r.SetValue("Q1PROMPT", limits.showOnHand ? "Quantity" : "");
  r.SetValue("Q2PROMPT", limits.showOnHand ? "On Hand" : "");
  r.SetValue("Q3PROMPT", limits.showOnOrder ? "Quantity" : "");
  r.SetValue("Q4PROMPT", limits.showOnOrder ? "On Order" : "");
  // The expected count is that of the item master because progress advances through tick, which
  // follows the master pass.
  ExpectRowsOf(ctx, {&pd::INMASTERSchema()});
  // An empty current cannot stand for "no group yet", because a group key may itself be empty, as
  // the category of an item not on file is. Without the flag such a first group would get no
  // header.
  bool first = true;
  std::string current;
  // Each line prints as it is handed on.
  const auto print = [&](const CountLine& l) {
    const std::string key = CountGroupKey(l, limits.sort);
    if (first || key != current) {
      if (!first) {
        r.Print("Space");
        ctx.ExportLine("");
      }
      current = key;
      // Only the category order prints a header for its group; the other orders separate groups by
      // a space alone, as their key is already a column of the detail line.
      if (limits.sort == 'C') {
        r.SetValue("CURRENTITEM", key);
        r.Print("CategoryHeader");
        ctx.ExportLine("Category: " + key);
      }
    }
    first = false;
    r.SetValue("SQ:ItemID", l.item);
    r.SetValue("SQ:Location", l.location);
    r.SetValue("SQ:Area", l.area);
    r.SetValue("SQ:Description", l.description);
    r.SetValue("SQ:QuantityOnHand", l.onHand);
    r.SetValue("SQ:QuantityOnOrder", l.onOrder);
    r.SetValue("SQ:Unit", l.unit);
    r.Print("Detail");
    ctx.Export({l.item, l.location, l.area, l.description, Num(l.onHand), Num(l.onOrder), l.unit, "________",
                "____________________"});
  };
  // print is passed as each, so the lines go straight to the report and the empty vector returned
  // is ignored.
  ComputeCountWorksheet(
      limits, [&] { ctx.progress().Advance(); }, print);
}

int PrintCountWorksheet(bool previewing) {
  return PrintLimitReport<CountWorksheetReport>(previewing);
}

void PrintINCountWorksheet() {
  PrintLimitReport<CountWorksheetReport>();
}
PLRIN_PROCEDURE(PrintINCountWorksheet);

// --- the family ---

const ReportFamily& CountFamily() {
  static const ReportFamily family = [] {
    ReportFamily f;
    f.key = "IN Count";
    f.browseProcedure = "BrowseINCountLimits";
    f.browseCaption = "Inventory Count Worksheet";
    f.browseHelp = "html/IN_Count_Worksheet.htm";
    f.formProcedure = "UpdateINCountLimits";
    f.formWindow = "UpdateINCountLimits";
    f.formCaption = "Inventory Count Limits";
    f.addingCaption = "Adding an Inventory Count List";
    f.changingCaption = "Changing an Inventory Count List";
    f.formHelp = "html/IN_Count_Worksheet.htm#in_insert_or_change_an_inventory_count_listing";
    f.favouriteName = "I/N Physical Count Worksheet";
    f.files = {"INITEM", "INMASTER", "MEMLIMIT", "POLIMITS", "USERFILE"};
    f.report = [](bool previewing) { PrintCountWorksheet(previewing); };
    f.form = [] { UpdateINCountLimits(); };
    // The family's refusals inform; Load Defaults warns before it replaces the limits shown.
    f.refusalIcon = ui::MessageIcon::kInformation;
    f.loadDefaultsIcon = ui::MessageIcon::kExclamation;
    return f;
  }();
  return family;
}

void UpdateINCountLimits() {
  RegisterStockReportResources();
  static const LimitsFormLayout layout{
      {{"?POL:SelectedPONumbers", "?POL:POFrom", "?POL:POTo"},
       {"?POL:SelectedCostCodes", "?POL:CostCodeFrom", "?POL:CostCodeTo"},
       {"?POL:SelectedCat", "?POL:CatFrom", "?POL:CatTo"}},
      {"?POL:CostCodeFrom", "?POL:CostCodeTo", "?POL:POFrom", "?POL:POTo", "?POL:ReportTitle"},
      {{"?POL:POFrom", "INMASTER"},
       {"?POL:POTo", "INMASTER"},
       {"?POL:CostCodeFrom", "INLOC"},
       {"?POL:CostCodeTo", "INLOC"}},
      {},
      [](pd::POLIMITSRecord& set) { set.SortDetail = "I"; },
      [](ui::Window& w) {
        // A set stored when the two options shared one byte shows both from it; saved, they are apart.
        if (pd::POL.ReportFormat == 0) {
          // Splits the shared byte the way CountIncludesInactive reads it: a nonzero Unreconciled
          // gives 2 (include), zero gives 1 (exclude). Opening an older set therefore does not
          // change which items it selects. Display then brings the controls up to the altered
          // record.
          pd::POL.ReportFormat = pd::POL.Unreconciled != 0 ? 2 : 1;
          w.Display();
        }
      },
      {}};
  RunLimitsForm(CountFamily(), layout);
}
PLRIN_PROCEDURE(UpdateINCountLimits);

// The resources are registered here as well as in UpdateINCountLimits, so either procedure may be
// the first one run.
void BrowseINCountLimits() {
  RegisterStockReportResources();
  RunSavedLimitsBrowse(CountFamily());
}
PLRIN_PROCEDURE(BrowseINCountLimits);

}  // namespace plr::in::reports
