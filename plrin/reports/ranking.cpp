// Inventory ranking ("IN Ranking Report"): every selected item with its unit price and cost, target
// profit and margin, and what it sold (units, revenue, cost of goods sold, gross profit and margin,
// margin variance), ranked by one measure ('A'..'J'), optionally within its category.
//
// The unit cost of 'F' and 'L' is the open cost layer the method consumes last (F: the newest, L: the
// oldest), from the costing of the domain layer; 'S', 'A' and 'C' are the item's standard, average
// and last cost; a zero cost falls back on the standard cost. Gross revenue is the net sales value
// of the counted sales lines (INTD:NetSalesPrice), cost of goods sold the units sold at the unit
// cost. Margins are percentages with 2 places.
// A posted ticket without a fiscal period gets its ledger transaction's period, each in a short
// transaction of its own with its result checked.
#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>

#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/status.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "plrin/domain/costing/costing.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/stock_reports.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/files/suite.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;

// "25.40%": a margin in percent with 2 places.
std::string Percent(const Decimal& d) {
  return core::Clip(core::LeftJustify(core::Format(d, "@n-8.2"))) + "%";
}

char CostingLetter() {
  pd::SYSTEMSRecord system;
  data::FileManager systems(pd::SYSTEMSSchema(), system);
  systems.SetFileOrder();
  if (systems.TryNext() != Status::kOk) return ' ';
  const std::string s = system.CostingMethod.str();
  return s.empty() ? ' ' : s[0];
}

struct Ticket {
  std::int64_t rowId = 0;
  bool posted = false;
  core::Date date;
  int period = 0;
};

// What an item sold, as the fields store it: units at 4 places, the revenue at 2 places (its sum
// rounded half away from zero at each line) held at 4. Added as integers, without a Decimal per line.
struct Sales {
  __int128 units = 0, revenue = 0;
  bool any = false;  // a line was added
};

// The stored integer of a DECIMAL(d,4) field (a Dec keeps its value at exactly its places).
template <int D>
__int128 Scaled4(const core::Dec<D, 4>& v) {
  return v.value().mantissa();
}

// A sum at 4 places rounded half away from zero to 2 places, still at 4.
__int128 RoundTo2(__int128 v) {
  return (v >= 0 ? (v + 50) / 100 : -((50 - v) / 100)) * 100;
}

// Item ids looked up by the text of a row's field without a copy of it.
struct IdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

// Gives a ticket the fiscal period of its ledger transaction: one short transaction, result checked.
bool RepairPeriod(std::int64_t ticketRow, int period, const std::string& text) {
  pd::INTICKETRecord ticket;
  data::FileManager tickets(pd::INTICKETSchema(), ticket, "INTicket");
  data::Transaction tx({tickets});
  if (!tx.Started()) return false;
  if (tickets.Reget(ticketRow) != Status::kOk) return false;
  if (ticket.FiscalPeriod != 0) return true;  // given one meanwhile
  ticket.FiscalPeriod = static_cast<std::uint16_t>(period);
  ticket.PeriodText = text;
  if (tickets.TryUpdate() != Status::kOk) return false;
  return tx.Commit() == Status::kOk;
}

Decimal Margin(const Decimal& profit, const Decimal& base) {
  if (base.IsZero()) return Decimal(0);
  return (profit * Decimal(100) / base).Round(2);
}

}  // namespace

RankingLimits RankingLimits::Of(const pd::POLIMITSRecord& set) {
  RankingLimits l;
  l.items = TextRange::ItemsOf(set);
  l.categories = {set.SelectedCat == 1, core::Clip(set.CatFrom.str()), core::Clip(set.CatTo.str())};
  l.includeInactive = set.Unreconciled != 0;
  l.sortByCategory = set.PartiallyReconciled != 0;
  l.periodsSelected = set.SelectedVendors == 1;
  l.periodFrom = static_cast<int>(set.VendorFrom);
  l.periodTo = static_cast<int>(set.VendorTo);
  l.datesSelected = set.SelectedDates == 1;
  l.dateFrom = set.DateFrom;
  l.dateTo = set.DateTo;
  const std::string m = set.Sequence.str();
  l.measure = m.empty() ? ' ' : m[0];
  l.priceLevel = set.FullyReconciled;
  return l;
}

Decimal RankingMeasure(const RankingLine& l, char measure) {
  switch (measure) {
    case 'A':
      return l.unitPrice;
    case 'B':
      return l.unitCost;
    case 'C':
      return l.targetProfit;
    case 'D':
      return l.targetMargin;
    case 'E':
      return l.unitsSold;
    case 'F':
      return l.grossRevenue;
    case 'G':
      return l.costOfGoodsSold;
    case 'H':
      return l.grossProfit;
    case 'I':
      return l.grossMargin;
    case 'J':
      return l.marginVariance;
    default:
      return Decimal(0);
  }
}

Ranking ComputeRanking(const RankingLimits& limits, const std::function<void()>& tick) {
  Ranking out;
  // The lines are made in item order where they stay (sorted in place at the end); what only the
  // computation needs lies beside them. Both are sized once from the count of the items read, so
  // a large file is not copied again and again as they grow.
  struct ItemCosts {
    Decimal standard, average, last;
  };
  std::vector<RankingLine>& rows = out.lines;
  std::vector<ItemCosts> costs;
  std::vector<Sales> sold;  // apart, as the lines add to it in no order
  std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>> index;
  {
    pd::INMASTERRecord item;
    data::FileManager master(pd::INMASTERSchema(), item, "INMaster");
    data::View view(master);
    view.Fields({"INM:ItemID", "INM:Description", "INM:Category", "INM:Active", "INM:StandardCost",
                 "INM:AverageCost", "INM:LastCost"});
    view.Order("KeyItemID");
    OpenInRange(view, limits.items, "INM:ItemID");
    if (std::int64_t count = 0; view.Count(count) == Status::kOk && count > 0) {
      rows.reserve(static_cast<std::size_t>(count));
      costs.reserve(static_cast<std::size_t>(count));
      sold.reserve(static_cast<std::size_t>(count));
      index.reserve(static_cast<std::size_t>(count));
    }
    while (view.TryNext() == Status::kOk) {
      if (tick) tick();
      const std::string_view category = core::ClipView(item.Category.str());
      if (!limits.categories.Contains(std::string(category))) continue;
      if (!limits.includeInactive && item.Active == 0) continue;
      RankingLine& l = rows.emplace_back();  // every line starts cleared
      l.item = core::ClipView(item.ItemID.str());
      l.description = core::ClipView(item.Description.str());
      l.category = category;
      if (!category.empty()) out.categoriesInUse = true;
      ItemCosts& c = costs.emplace_back();
      c.standard = Decimal::FromDouble(item.StandardCost, 4);
      c.average = Decimal::FromDouble(item.AverageCost, 4);
      c.last = item.LastCost.value();
      sold.emplace_back();
      index.emplace(l.item, rows.size() - 1);
    }
  }
  // Unit prices at the set's price level, read along the level's key: a filter on the level in file
  // order would walk that key and sort the level's prices again for every page.
  {
    pd::INPRICERecord price;
    data::FileManager prices(pd::INPRICESchema(), price, "INPrice");
    data::View view(prices);
    view.Fields({"INP:ItemID", "INP:Level", "INP:Price"});
    view.Order("KeyLevelItem");
    view.RangeEquals("INP:Level", static_cast<std::int64_t>(limits.priceLevel));
    if (view.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
    while (view.TryNext() == Status::kOk) {
      auto it = index.find(core::ClipView(price.ItemID.str()));
      if (it != index.end()) rows[it->second].unitPrice = price.Price.value().Round(4);
    }
  }
  // Unit costs.
  const char letter = CostingLetter();
  const auto method = domain::CostingMethodFromLetter(letter);
  // The open layers of the ranked items as small records (what the removal's value needs), read in
  // file order and then put by item, so an item's layers are made whole one item at a time.
  struct OpenLayer {
    std::uint32_t item = 0, purchaseId = 0;
    core::Date date;
    std::int64_t quantity = 0, used = 0;  // ten-thousandths
    double unitCost = 0;
  };
  std::vector<OpenLayer> open;
  const bool layered = method == domain::CostingMethod::kFifo || method == domain::CostingMethod::kLifo;
  if (layered) {
    pd::INPURCHRecord layer;
    data::FileManager file(pd::INPURCHSchema(), layer, "INPurch");
    data::View view(file);
    view.Fields({"INPU:ItemID", "INPU:PurchaseID", "INPU:Date", "INPU:Quantity", "INPU:QuantityUsed",
                 "INPU:UnitCost"});
    view.Filter("INPU:QuantityUsed < INPU:Quantity");
    if (view.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
    while (view.TryNext() == Status::kOk) {
      const auto at = index.find(core::ClipView(layer.ItemID.str()));
      if (at == index.end()) continue;
      open.push_back({static_cast<std::uint32_t>(at->second), layer.PurchaseID, layer.Date,
                      static_cast<std::int64_t>(Scaled4(layer.Quantity)),
                      static_cast<std::int64_t>(Scaled4(layer.QuantityUsed)), layer.UnitCost});
    }
    // An item's layers keep the order they were read in.
    std::stable_sort(open.begin(), open.end(),
                     [](const OpenLayer& a, const OpenLayer& b) { return a.item < b.item; });
  }
  std::vector<domain::CostLayer> itemLayers;
  std::size_t nextLayer = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ItemCosts& r = costs[i];
    Decimal cost;
    if (layered) {
      itemLayers.clear();
      for (; nextLayer < open.size() && open[nextLayer].item == i; ++nextLayer) {
        const OpenLayer& o = open[nextLayer];
        domain::CostLayer& l = itemLayers.emplace_back();
        l.purchaseId = o.purchaseId;
        l.date = o.date;
        l.quantity = Decimal::FromParts(o.quantity, 4);
        l.used = Decimal::FromParts(o.used, 4);
        l.unitCost = Decimal::FromDouble(o.unitCost, 4);
      }
      if (!itemLayers.empty()) {
        // The layer the method consumes last: value the removal of everything open.
        Decimal left;
        for (const domain::CostLayer& l : itemLayers) left += l.Open();
        const domain::RemovalValue v = domain::ValueRemoval(*method, itemLayers, left);
        if (!v.takes.empty()) cost = v.takes.back().unitCost;
      }
    } else if (letter == 'S') {
      cost = r.standard;
    } else if (letter == 'A') {
      cost = r.average;
    } else if (letter == 'C') {
      cost = r.last;
    }
    if (cost.IsZero()) cost = r.standard;
    rows[i].unitCost = cost.Round(4);
  }
  std::vector<OpenLayer>().swap(open);
  // Sales: posted A/R ticket lines of the ranked items.
  {
    std::unordered_map<std::uint32_t, Ticket> tickets;
    {
      pd::INTICKETRecord ticket;
      data::FileManager file(pd::INTICKETSchema(), ticket, "INTicket");
      data::View view(file);
      view.Fields({"INT:TicketID", "INT:Posted", "INT:Date", "INT:FiscalPeriod"});
      if (view.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
      while (view.TryNext() == Status::kOk) {
        tickets[ticket.TicketID] = {file.CurrentRowId(), ticket.Posted != 0, ticket.Date,
                                    ticket.FiscalPeriod};
      }
    }
    pd::GLTRANSRecord gl;
    data::FileManager ledger(pd::GLTRANSSchema(), gl, "GLTrans");
    pd::INTKDETRecord line;
    data::FileManager file(pd::INTKDETSchema(), line, "INTkDet");
    data::View view(file);
    view.Fields({"INTD:TicketID", "INTD:ItemID", "INTD:Quantity", "INTD:ExtQuantity", "INTD:NetSalesPrice",
                 "INTD:Source", "INTD:GLTransID"});
    view.Filter("INTD:Source = ?", {std::string("A/R")});
    if (view.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
    while (view.TryNext() == Status::kOk) {
      const auto row = index.find(core::ClipView(line.ItemID.str()));
      if (row == index.end()) continue;  // lines of items left out are not read
      auto t = tickets.find(line.TicketID);
      if (t == tickets.end() || !t->second.posted) continue;
      Ticket& ticket = t->second;
      if (ticket.period == 0) {
        gl.RecordID = line.GLTransID;
        if (ledger.TryFetch("KeyRecordID") == Status::kOk) {
          const int period = static_cast<int>(gl.FiscalPeriod.value().ToDouble());
          if (period != 0) {
            if (RepairPeriod(ticket.rowId, period, core::Clip(gl.PeriodText.str()))) {
              ++out.repairedTickets;
              ticket.period = period;
            } else {
              ++out.failedRepairs;
            }
          }
        }
      }
      const __int128 quantity =
          line.ExtQuantity.IsZero() ? Scaled4(line.Quantity) : Scaled4(line.ExtQuantity);
      if (limits.datesSelected) {
        if (ticket.date < limits.dateFrom) continue;
        if (!limits.dateTo.IsNone() && limits.dateTo < ticket.date) continue;
      }
      if (limits.periodsSelected) {
        if (ticket.period < limits.periodFrom) continue;
        if (limits.periodTo != 0 && ticket.period > limits.periodTo) continue;
      }
      Sales& s = sold[row->second];
      s.units += quantity;
      s.any = true;
      // A sale's line carries the cost of what left in its unit cost (as the history listing reads
      // it) and the sale's net value in its net sales price: the revenue is the latter.
      s.revenue = RoundTo2(s.revenue + Scaled4(line.NetSalesPrice));
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    RankingLine& l = rows[i];
    const Sales& sales = sold[i];
    l.targetProfit = l.unitPrice - l.unitCost;
    l.targetMargin = l.unitPrice > Decimal(0) ? Margin(l.targetProfit, l.unitPrice) : Decimal(0);
    if (sales.any) {
      l.unitsSold = Decimal::FromParts(sales.units, 4);
      l.grossRevenue = Decimal::FromParts(sales.revenue / 100, 2);
    }
    l.costOfGoodsSold = (l.unitsSold * l.unitCost).Round(2);
    l.grossProfit = l.grossRevenue - l.costOfGoodsSold;
    l.grossMargin = Margin(l.grossProfit, l.grossRevenue);
    l.marginVariance = l.grossMargin - l.targetMargin;
  }
  // Sorted through an index, then put in that order in place.
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const char m = limits.measure;
  if (m >= 'A' && m <= 'J') {
    // Each line's measure taken once, not at every comparison.
    std::vector<Decimal> measures(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) measures[i] = RankingMeasure(rows[i], m);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      if (limits.sortByCategory && rows[x].category != rows[y].category)
        return rows[x].category < rows[y].category;
      return measures[x] > measures[y];
    });
  }
  // order[p] is the line that goes to place p: each cycle of the permutation is walked once.
  std::vector<bool> placed(order.size());
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (placed[start]) continue;
    RankingLine held = std::move(rows[start]);
    std::size_t p = start;
    while (order[p] != start) {
      rows[p] = std::move(rows[order[p]]);
      placed[p] = true;
      p = order[p];
    }
    rows[p] = std::move(held);
    placed[p] = true;
  }
  return out;
}

void RankingReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord&) {
  ExportTitleRows(ctx, Title());
  ctx.ExportLine("\t\t\tPer Unit\t\t\t\tActual");
  ctx.ExportLine("\t\t\tUnit\tUnit\tTarget\tTarget\tUnits\tGross\tCost of\tGross\tGross\tMargin");
  ctx.ExportLine(
      "ItemID\tDescription\tCategory\tPrice\tCost\tProfit\tMargin\tSold\tRevenue\tGoods "
      "Sold\tProfit\tMargin\tVariance");
}

void RankingReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  static constexpr const char* kRanked[] = {
      "Unit Price",    "Unit Cost",          "Target Profit", "Target Margin", "Units Sold",
      "Gross Revenue", "Cost Of Goods Sold", "Gross Profit",  "Gross Margin",  "Margin Variance"};
  const std::string m = set.Sequence.str();
  if (!m.empty() && m[0] >= 'A' && m[0] <= 'J')
    ctx.AddLimitLine(std::string("Ranked by ") + kRanked[m[0] - 'A']);
  ctx.AddLimitLine(set.SelectedPONumbers == 1 ? RangeLine("Items", true, set.POFrom.str(), set.POTo.str())
                                              : "Selected Items: ALL");
  if (set.SelectedVendors == 1) {
    auto text = [](std::uint32_t period) {
      pd::GLFISCALRecord f;
      data::FileManager fiscal(pd::GLFISCALSchema(), f);
      f.FiscalPeriod = static_cast<std::uint16_t>(period);
      return fiscal.TryFetch("KeyFiscalPeriodDown") == Status::kOk ? core::Clip(f.PeriodText.str())
                                                                   : std::string();
    };
    const std::uint32_t from = set.VendorFrom, to = set.VendorTo;
    ctx.AddLimitLine(from != to ? "Fiscal Periods: (" + std::to_string(from) + ")" + text(from) + " to (" +
                                      std::to_string(to) + ")" + text(to)
                                : "Fiscal Period (" + std::to_string(from) + ")" + text(from));
  } else {
    ctx.AddLimitLine("Fiscal Periods: All");
  }
  if (set.SelectedDates == 1) {
    const std::string from = core::FormatDate(set.DateFrom, "@d1");
    const std::string to = core::FormatDate(set.DateTo, "@d1");
    ctx.AddLimitLine(set.DateFrom == set.DateTo ? "Date: " + from : "Dates: " + from + " to " + to);
  } else {
    ctx.AddLimitLine("Dates: All");
  }
  if (std::string c = CategoryLine(set); !c.empty()) ctx.AddLimitLine(std::move(c));
  if (set.Unreconciled == 0) ctx.AddLimitLine("Inactive Items Excluded");
}

void RankingReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  const RankingLimits limits = RankingLimits::Of(set);
  ExpectRowsOf(ctx, {&pd::INMASTERSchema()});
  const Ranking ranking = ComputeRanking(limits, [&] { ctx.progress().Advance(); });
  if (ranking.failedRepairs > 0) {
    ctx.Notice(std::to_string(ranking.failedRepairs) +
               " posted tickets without a fiscal period could not be given one (Saving INTicket).");
  }
  report::Report& r = ctx.report();
  const auto num2 = [](const Decimal& d) { return ExportNum(d, "@n-19.2"); };
  bool first = true;
  std::string previous;
  for (const RankingLine& source : ranking.lines) {
    RankingLine l = source;
    if (ranking.categoriesInUse && l.category.empty()) l.category = "- None -";
    if (limits.sortByCategory && !first && l.category != previous) {
      r.Print("Spacer");
      ctx.ExportLine("");
    }
    first = false;
    previous = l.category;
    r.SetValue("HQ:ITEMID", l.item);
    r.SetValue("HQ:DESCRIPTION", l.description);
    r.SetValue("HQ:CATEGORY", l.category);
    r.SetValue("HQ:UNITPRICE", l.unitPrice);
    r.SetValue("HQ:UNITCOST", l.unitCost);
    r.SetValue("HQ:TARGETPROFIT", l.targetProfit);
    r.SetValue("HQ:TARGETMARGIN", Percent(l.targetMargin));
    r.SetValue("HQ:UNITSSOLD", l.unitsSold);
    r.SetValue("HQ:GROSSREVENUE", l.grossRevenue);
    r.SetValue("HQ:COSTOFGOODSSOLD", l.costOfGoodsSold);
    r.SetValue("HQ:GROSSPROFIT", l.grossProfit);
    r.SetValue("HQ:GROSSMARGIN", Percent(l.grossMargin));
    r.SetValue("HQ:MARGINVARIANCE", Percent(l.marginVariance));
    r.Print("Detail");
    ctx.Export({l.item, l.description, l.category, num2(l.unitPrice), num2(l.unitCost), num2(l.targetProfit),
                Percent(l.targetMargin), num2(l.unitsSold), num2(l.grossRevenue), num2(l.costOfGoodsSold),
                num2(l.grossProfit), Percent(l.grossMargin), Percent(l.marginVariance)});
  }
}

int PrintRanking(bool previewing) {
  return PrintLimitReport<RankingReport>(previewing);
}

void PrintINRanking() {
  PrintLimitReport<RankingReport>();
}
PLRIN_PROCEDURE(PrintINRanking);

}  // namespace plr::in::reports
