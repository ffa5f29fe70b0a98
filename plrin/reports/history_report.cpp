// The inventory history listing's report: its limit lines, export heading, bands and totals.
#include <string>
#include <vector>

#include "plrin/reports/history_store.h"
#include "plrin/reports/movement_common.h"
#include "plrin/reports/movement_reports.h"

namespace plr::in::reports {

namespace pd = plr::plrdata;
using core::Decimal;
using history_detail::kMoney;
using history_detail::kQty;
using movement::Clip;

namespace {

std::string QuantityText(const Decimal& d) {
  return ExportNum(d, "@n-19.4");
}

std::string MoneyText(const Decimal& d) {
  return ExportNum(d, "@n-19.2");
}

// A location's or an item's total: its bands and the names of its values.
struct TotalBands {
  const char* band;
  const char* label;  // the export row's text
  const char* quantity;
  const char* cost;
  const char* average;
  const char* committedBand;  // printed only when some quantity is committed
  const char* committed;
  const char* available;
};

constexpr TotalBands kLocationTotal{"LocationTotal", "Location Total", "TOTALQUANTITY",  "TOTALCOST",
                                    "TOTALAVERAGE",  "LocationTotal2", "TOTALCOMMITTED", "TOTALAVAILABLE"};
constexpr TotalBands kItemTotal{"ItemTotal",        "Item Total", "TOTALITEMQUANTITY",  "TOTALITEMCOST",
                                "TOTALITEMAVERAGE", "ItemTotal2", "TOTALITEMCOMMITTED", "TOTALITEMAVAILABLE"};

void SetTotal(report::Report& r, const TotalBands& t, const Decimal& qty, const Decimal& cost,
              const Decimal& average) {
  r.SetValue(t.quantity, qty);
  r.SetValue(t.cost, cost);
  r.SetValue(t.average, average);
}

// Prints a total set by SetTotal with its export row, the committed and available quantities when
// some quantity is committed, and the blank line after it.
void PrintTotal(RunContext& ctx, const TotalBands& t, const Decimal& qty, const Decimal& cost,
                const Decimal& average, const Decimal& committed) {
  report::Report& r = ctx.report();
  r.Print(t.band);
  ctx.Export({"", "", "", "", "", t.label, QuantityText(qty), MoneyText(cost), MoneyText(average)});
  if (!committed.IsZero()) {
    r.SetValue(t.committed, committed);
    r.SetValue(t.available, qty - committed);
    r.Print(t.committedBand);
    ctx.Export({"", "", "", "", "", "Less Committed Quantity", QuantityText(committed)});
    ctx.Export({"", "", "", "", "", "Available Quantity", QuantityText(qty - committed)});
  }
  r.Print("BlankLine");
  ctx.ExportLine("");
}

}  // namespace

void HistoryReport::PrepareSet(pd::POLIMITSRecord& set) {
  ConvertHistoryLayout(set);
}

void HistoryReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord& set) {
  ExportTitleRows(ctx, Title());
  if (set.POType == 1) {
    ctx.ExportLine("Item ID\tDescription\t\t\t\tUnit Name\tQuantity on Hand\tAverage Cost\tTotal Value");
  }
}

void HistoryReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  for (std::string& line : HistoryLimitLines(set)) ctx.AddLimitLine(std::move(line));
}

void HistoryReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  report::Report& r = ctx.report();
  const bool summary = set.POType == 1;
  for (const char* e : {"?SumHeadItem", "?SumHeadDescription", "?SumHeadUnit", "?SumHeadQuantity",
                        "?SumHeadAverage", "?SumHeadValue", "?SumHeadRule"}) {
    if (auto* c = r.FindControl(e)) c->hidden = !summary;
  }
  ExpectRowsOf(ctx, {&pd::INTKDETSchema(), &pd::PODETAILSchema(), &pd::ARINVBSchema(), &pd::CSHEADBSchema()});
  const auto q = QuantityText;
  const auto m = MoneyText;
  const auto quotient = [](const Decimal& a, const Decimal& b) {
    return b.IsZero() ? Decimal(0) : (a / b).Round(kMoney);
  };
  std::string asOf;
  if (set.SelectedRef != 0 && set.RefFrom != 0) {
    asOf = "Fiscal Period " + movement::PeriodText(set.RefFrom);
  } else if (set.SelectedDates != 0 && set.DateFrom != 0) {
    asOf = movement::DateText(set.DateFrom);
  }
  Decimal grand;
  pd::INMASTERRecord item;
  data::FileManager items(pd::INMASTERSchema(), item);
  pd::INLOCRecord loc;
  data::FileManager locs(pd::INLOCSchema(), loc);
  std::size_t ri = 0;
  // Each item prints as the history hands on its balances; its rows follow the last item's.
  const auto print = [&](const History& h, const HistoryBalance& ib,
                         const std::vector<HistoryBalance>& locations) {
    item = {};
    item.ItemID = ib.item;
    items.TryFetch("KeyItemID");  // a missing item prints blank texts and a zero cost
    const Decimal average = Decimal::FromDouble(item.AverageCost, kQty);
    if (!summary) {
      r.SetValue("INM:ItemID", ib.item);
      r.SetValue("INM:Description", Clip(item.Description.str()));
      r.SetValue("INM:Unit", Clip(item.Unit.str()));
      r.SetValue("INM:GLAccount", Clip(item.GLAccount.str()));
      r.Print("ItemHeader");
      ctx.Export({"Item ID:", ib.item});
      ctx.Export({"Description:", Clip(item.Description.str())});
      ctx.Export({"Unit:", Clip(item.Unit.str())});
      ctx.Export({"GL Account:", Clip(item.GLAccount.str())});
      r.Print("DetailHeader");
      ctx.ExportLine(
          "Area\tVendor/Customer\tDescription\tJournal\tDate\tType\tQuantity\tAmount\tAverage Cost");
      const std::string text =
          asOf.empty() ? "Item Balances as of report printing date" : "Item Balances as of " + asOf;
      r.SetValue("LOC:DESCRIPTION", text);
      r.SetValue("BQSTARTQUANTITY", ib.startQuantity);
      r.SetValue("BQSTARTAMOUNT", ib.startAmount);
      r.SetValue("BQSTARTUNITCOST", quotient(ib.startAmount, ib.startQuantity));
      r.Print("BeginningBal");
      ctx.ExportLine(text);
    }
    Decimal itemQty, itemCost, itemCommitted;
    for (const HistoryBalance& lb : locations) {
      loc = {};
      loc.LocationID = lb.location;
      locs.TryFetch("KeyLocationID");
      std::string text = "Location: (" + lb.location + ") " + Clip(loc.Description.str());
      if (!asOf.empty()) text += "     Balances as of " + asOf;
      const Decimal startCost = quotient(lb.startAmount, lb.startQuantity);
      if (!summary) {
        r.SetValue("LOC:DESCRIPTION", text);
        r.SetValue("BQSTARTQUANTITY", lb.startQuantity);
        r.SetValue("BQSTARTAMOUNT", lb.startAmount);
        r.SetValue("BQSTARTUNITCOST", startCost);
        r.Print("BeginningBal");
        ctx.Export({text, "", "", "", "", "", q(lb.startQuantity), m(lb.startAmount), m(startCost)});
      }
      Decimal qty, cost, committed;
      while (ri < h.rows.size() && (h.rows[ri].item < lb.item ||
                                    (h.rows[ri].item == lb.item && h.rows[ri].location < lb.location))) {
        ++ri;
      }
      for (; ri < h.rows.size() && h.rows[ri].item == lb.item && h.rows[ri].location == lb.location; ++ri) {
        const HistoryRow& row = h.rows[ri];
        if (h.beforeRange(row)) continue;
        if (row.Committed()) {
          committed -= row.quantity;
        } else {
          qty += row.quantity;
          cost += row.amount;
        }
        if (summary) continue;
        const Decimal avg = quotient(row.amount, row.quantity);
        r.SetValue("HQ:BINID", row.area);
        r.SetValue("HQ:VENDORJOB", row.vendorJob);
        r.SetValue("HQ:DESCRIPTION", std::string(row.description));
        r.SetValue("HQ:JOURNALID", static_cast<std::int64_t>(row.journal));
        r.SetValue("HQ:DATE", row.date);
        r.SetValue("HQ:TYPE", row.type);
        r.SetValue("HQ:QUANTITY", row.quantity);
        r.SetValue("HQ:AMOUNT", row.amount);
        r.SetValue("HQ:AVERAGECOST", avg);
        r.Print("Detail");
        // The journal number in full.
        ctx.Export({row.area, row.vendorJob, std::string(row.description),
                    row.journal ? std::to_string(row.journal) : "0", movement::DateText(row.date, "@d1b"),
                    row.type, q(row.quantity), m(row.amount), m(avg)});
      }
      itemQty += qty;
      itemCost += cost;
      itemCommitted += committed;
      if (summary) continue;
      SetTotal(r, kLocationTotal, qty, cost, average.Round(kMoney));
      PrintTotal(ctx, kLocationTotal, qty, cost, average.Round(kMoney), committed);
    }
    SetTotal(r, kItemTotal, itemQty, itemCost, average.Round(kMoney));
    if (summary) {
      if (!itemQty.IsZero()) {
        grand += itemCost;
        r.SetValue("IQITEMID", ib.item);
        r.SetValue("IQDESCRIPTION", ib.description);
        r.SetValue("IQUNITNAME", ib.unit);
        r.Print("ItemTotalOnly");
        ctx.Export({ib.item, ib.description, "", "", "", ib.unit, q(itemQty), m(average.Round(kMoney)),
                    m(itemCost)});
      }
      return;
    }
    PrintTotal(ctx, kItemTotal, itemQty, itemCost, average.Round(kMoney), itemCommitted);
  };
  ComputeHistory(
      set, [&] { ctx.progress().Advance(); }, print);
  if (summary) {
    r.SetValue("GRANDTOTALVALUE", grand);
    r.Print("GrandTotal");
    ctx.Export({"", "", "", "", "", "", "", "Total Value:", m(grand)});
  }
}

}  // namespace plr::in::reports
