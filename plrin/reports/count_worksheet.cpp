#include "plrin/reports/count_worksheet.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/status.h"
#include "platform/data/view.h"
#include "platform/ui/window.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/limits_windows.h"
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

constexpr const char* kNoValue = "__________";

std::string Num(const Decimal& d) {
  return ExportNum(d, "@n-19.4");
}

struct ItemData {
  std::string description, unit, category, location, area;
  Decimal onOrder;
  bool active = true;
  bool passesUserDefined = true;
};

const core::Text<40>* UserField(const pd::INMASTERRecord& item, int n) {
  const core::Text<40>* fields[] = {&item.UD1,  &item.UD2,  &item.UD3,  &item.UD4,  &item.UD5,
                                    &item.UD6,  &item.UD7,  &item.UD8,  &item.UD9,  &item.UD10,
                                    &item.UD11, &item.UD12, &item.UD13, &item.UD14, &item.UD15};
  return n >= 1 && n <= 15 ? fields[n - 1] : nullptr;
}

bool PassesUserDefined(const pd::INMASTERRecord& item, const CountLimits& limits) {
  std::unordered_map<int, bool> matched;
  for (const auto& [n, value] : limits.userDefined) {
    const core::Text<40>* field = UserField(item, n);
    if (field == nullptr) continue;  // a field number outside 1..15 limits nothing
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

std::vector<CountLine> ComputeCountWorksheet(const CountLimits& limits, const std::function<void()>& tick) {
  std::unordered_map<std::string, ItemData> items;
  std::vector<std::string> order;
  {
    pd::INMASTERRecord item;
    data::FileManager master(pd::INMASTERSchema(), item, "INMaster");
    data::View view(master);
    view.Order("KeyItemID");
    OpenInRange(view, limits.items, "INM:ItemID");
    while (view.TryNext() == Status::kOk) {
      if (tick) tick();
      ItemData d;  // every item starts cleared
      d.description = core::Clip(item.Description.str());
      d.unit = core::Clip(item.Unit.str());
      d.category = core::Clip(item.Category.str());
      d.location = core::Clip(item.Location.str());
      d.area = core::Clip(item.Bin.str());
      d.onOrder = item.OnOrder.value();
      d.active = item.Active != 0;
      d.passesUserDefined = !limits.userDefinedOn || PassesUserDefined(item, limits);
      std::string id = core::Clip(item.ItemID.str());
      order.push_back(id);
      items.emplace(std::move(id), std::move(d));
    }
  }
  auto selected = [&](const ItemData& d) {
    return (limits.includeInactive || d.active) && limits.categories.Contains(d.category) &&
           d.passesUserDefined;
  };
  std::vector<CountLine> lines;
  std::unordered_set<std::string> listed;
  {
    pd::INITEMRecord stock;
    data::FileManager stocks(pd::INITEMSchema(), stock, "INItem");
    data::View view(stocks);
    view.Fields({"INI:ItemID", "INI:LocationID", "INI:BinID", "INI:Quantity"});
    OpenInRange(view, limits.items, "INI:ItemID");
    while (view.TryNext() == Status::kOk) {
      CountLine l;  // every line starts cleared
      l.location = core::Clip(stock.LocationID.str());
      if (!limits.locations.Contains(l.location)) continue;
      l.item = core::Clip(stock.ItemID.str());
      auto it = items.find(l.item);
      if (it == items.end()) {
        // A stock row of an item not on file: counted all the same, unless a category or
        // user-defined limit asks for what it does not have.
        if (limits.categories.selected || limits.userDefinedOn) continue;
        l.description = kNoMasterRecord;
      } else {
        const ItemData& d = it->second;
        if (!selected(d)) continue;
        l.description = d.description;
        l.unit = d.unit;
        l.category = d.category;
        if (limits.showOnOrder) l.onOrder = d.onOrder;
      }
      l.area = core::Clip(stock.BinID.str());
      if (limits.showOnHand) l.onHand = stock.Quantity.value();
      listed.insert(l.item);
      lines.push_back(std::move(l));
    }
  }
  if (limits.itemsWithoutStock) {
    for (const std::string& id : order) {
      if (listed.count(id) != 0) continue;
      const ItemData& d = items.at(id);
      if (!selected(d) || !limits.locations.Contains(d.location)) continue;
      CountLine l;
      l.item = id;
      l.location = d.location.empty() ? kNoValue : d.location;
      l.area = d.area.empty() ? kNoValue : d.area;
      l.description = d.description;
      l.unit = d.unit;
      l.category = d.category;
      if (limits.showOnOrder) l.onOrder = d.onOrder;
      lines.push_back(std::move(l));
    }
  }
  const char sort = limits.sort;
  std::stable_sort(lines.begin(), lines.end(), [sort](const CountLine& a, const CountLine& b) {
    auto key = [sort](const CountLine& l) {
      switch (sort) {
        case 'L':
          return std::tie(l.location, l.item, l.area, l.area);
        case 'D':
          return std::tie(l.description, l.location, l.area, l.area);
        case 'C':
          return std::tie(l.category, l.item, l.location, l.area);
        default:
          return std::tie(l.item, l.location, l.area, l.area);
      }
    };
    return key(a) < key(b);
  });
  return lines;
}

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
    if (userdef.TryFetch("KeyFile") != Status::kOk) prompts = {};
    const core::Text<40>* fields[] = {&prompts.U1,  &prompts.U2,  &prompts.U3,  &prompts.U4,  &prompts.U5,
                                      &prompts.U6,  &prompts.U7,  &prompts.U8,  &prompts.U9,  &prompts.U10,
                                      &prompts.U11, &prompts.U12, &prompts.U13, &prompts.U14, &prompts.U15};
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
  ExpectRowsOf(ctx, {&pd::INMASTERSchema()});
  const std::vector<CountLine> lines = ComputeCountWorksheet(limits, [&] { ctx.progress().Advance(); });
  bool first = true;
  std::string current;
  for (const CountLine& l : lines) {
    const std::string key = CountGroupKey(l, limits.sort);
    if (first || key != current) {
      if (!first) {
        r.Print("Space");
        ctx.ExportLine("");
      }
      current = key;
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
  }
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
          pd::POL.ReportFormat = pd::POL.Unreconciled != 0 ? 2 : 1;
          w.Display();
        }
      },
      {}};
  RunLimitsForm(CountFamily(), layout);
}
PLRIN_PROCEDURE(UpdateINCountLimits);

void BrowseINCountLimits() {
  RegisterStockReportResources();
  RunSavedLimitsBrowse(CountFamily());
}
PLRIN_PROCEDURE(BrowseINCountLimits);

}  // namespace plr::in::reports
