// The inventory profitability report: posted receivables invoice lines of inventory items with their
// cost (stored, or estimated from the item by the costing method and marked "*"), price and margin,
// grouped by item or customer, or ranked.
#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "platform/data/view.h"
#include "plrin/reports/movement_common.h"
#include "plrin/reports/movement_reports.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/suite.h"
#include "suite/plrdata/globals.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;
using movement::Clip;

// Turns one limits record into invoice-line profit figures, then prints and exports them.
// ComputeProfit gathers invoice lines into one flat vector, sorts it by item or customer, and lays
// groups over it as a start index and a count; ranking later moves the groups but leaves the lines
// in place. Body walks that result, setting report values before each band and writing an export
// row of matching shape. The heading, the limit lines, the computation and the body each decode
// the same record for themselves, so a change in how a flag or letter is read must be made in
// step.
char SortLetter(const pd::POLIMITSRecord& s) {
  const std::string v = Clip(s.SortDetail.str());
  return v == "C" || v == "N" ? v[0] : 'I';
}

// The first character is returned unchecked. A blank field gives a space, which like other letters
// outside M, C and P leaves the groups unranked, in item or customer number order.
char RankLetter(const pd::POLIMITSRecord& s) {
  const std::string v = Clip(s.JobFrom.str());
  return v.empty() ? ' ' : v[0];
}

// Used for the limit lines only. A failed lookup gives an empty name, so the line then shows just
// the number.
std::string CustomerName(std::uint32_t id) {
  pd::ARCUSTRecord c;
  data::FileManager f(pd::ARCUSTSchema(), c);
  c.CustomerID = id;
  return f.TryFetch("KeyCustomerID") == Status::kOk ? Clip(c.CustomerName.str()) : std::string();
}

}  // namespace

// Works in passes: collect the lines, sort them, group them, then order the groups. If set, tick
// is called once per invoice header read, before its detail lines. Throws when the invoice view
// cannot be opened.
Profit ComputeProfit(const pd::POLIMITSRecord& set, const std::function<void()>& tick) {
  Profit out;
  const char sort = SortLetter(set);
  // Only 'I' groups by item. 'C' and 'N' both group by customer number; 'N' differs in reordering
  // the finished groups by name.
  out.byItem = sort == 'I';
  out.ranked = set.SelectedJobs != 0;
  // The item range needs the flag to be exactly 1, while the customer, date and period switches
  // accept any nonzero value.
  const bool items = set.SelectedPONumbers == 1;
  const std::string itemFrom = Clip(set.POFrom.str()), itemTo = Clip(set.POTo.str());
  const bool customers = set.SelectedVendors != 0;
  const bool dates = set.SelectedDates != 0;
  const bool periods = set.SelectedRef != 0;
  const bool includeInactive = set.Unreconciled != 0;

  // Stays empty when no system record can be read; the estimate then falls to the last cost.
  std::string costing;
  {
    pd::SYSTEMSRecord sys;
    data::FileManager f(pd::SYSTEMSSchema(), sys);
    data::View v(f);
    if (v.Open() == Status::kOk && v.TryNext() == Status::kOk) costing = Clip(sys.CostingMethod.str());
  }
  struct ItemCost {
    bool found = false;
    bool active = false;
    std::string description;
    Decimal estimate;
  };
  // Each distinct item is fetched once, and failed lookups are cached too. Growing an
  // unordered_map does not move its elements, so the references itemOf hands out stay valid.
  std::unordered_map<std::string, ItemCost> itemCache;
  pd::INMASTERRecord item;
  data::FileManager itemFile(pd::INMASTERSchema(), item);
  auto itemOf = [&](const std::string& id) -> const ItemCost& {
    auto it = itemCache.find(id);
    if (it != itemCache.end()) return it->second;
    ItemCost c;
    item = {};
    item.ItemID = id;
    // An item that is not on file is cached with found false, an empty description and a zero
    // estimate.
    c.found = itemFile.TryFetch("KeyItemID") == Status::kOk;
    if (c.found) {
      c.description = Clip(item.Description.str());
      c.active = item.Active != 0;
      // Average cost for "A", standard for "S", and the last cost for every other method. The
      // first two are stored as floating point, so they are brought to 4 places here.
      c.estimate = costing == "A"   ? Decimal::FromDouble(item.AverageCost, 4)
                   : costing == "S" ? Decimal::FromDouble(item.StandardCost, 4)
                                    : item.LastCost.value();
    }
    return itemCache.emplace(id, std::move(c)).first->second;
  };
  // Holds name and price level by customer number. A customer that cannot be fetched is cached
  // with an empty name and level 0.
  std::unordered_map<std::uint32_t, std::pair<std::string, int>> customerCache;
  auto customerOf = [&](std::uint32_t id) -> const std::pair<std::string, int>& {
    auto it = customerCache.find(id);
    if (it != customerCache.end()) return it->second;
    pd::ARCUSTRecord c;
    data::FileManager f(pd::ARCUSTSchema(), c);
    c.CustomerID = id;
    std::pair<std::string, int> v;
    if (f.TryFetch("KeyCustomerID") == Status::kOk) v = {Clip(c.CustomerName.str()), c.PriceLevel};
    return customerCache.emplace(id, std::move(v)).first->second;
  };

  pd::ARINVRecord inv;
  data::FileManager invoices(pd::ARINVSchema(), inv);
  pd::ARDETAILRecord line;
  data::FileManager lines(pd::ARDETAILSchema(), line);
  data::View v(invoices);
  if (customers) {
    // The line sort further down is stable, so this reading order survives inside a group: with a
    // customer range chosen, one item's lines come out by customer number.
    v.Order("KeyCustomerID");
    v.Filter("ARI:CustomerID >= ?", {static_cast<std::int64_t>(set.VendorFrom)});
    // An upper limit of 0 leaves the range open at the top. The date and period limits below
    // follow the same rule.
    if (set.VendorTo != 0) v.Filter("ARI:CustomerID <= ?", {static_cast<std::int64_t>(set.VendorTo)});
  }
  if (dates) {
    v.Filter("ARI:InvoiceDate >= ?", {static_cast<std::int64_t>(set.DateFrom.value)});
    if (set.DateTo != 0) v.Filter("ARI:InvoiceDate <= ?", {static_cast<std::int64_t>(set.DateTo.value)});
  }
  if (periods) {
    v.Filter("ARI:FiscalPeriod >= ?", {static_cast<std::int64_t>(set.RefFrom)});
    if (set.RefTo != 0) v.Filter("ARI:FiscalPeriod <= ?", {static_cast<std::int64_t>(set.RefTo)});
  }
  if (v.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
  while (v.TryNext() == Status::kOk) {
    if (tick) tick();
    data::View lv(lines);
    // Restricts the detail view to the current invoice; inv therefore has to keep its values until
    // the inner loop ends.
    lv.Order("KeyInvoiceID").RangeEquals("ARD:InvoiceID", static_cast<std::int64_t>(inv.InvoiceID));
    if (lv.Open() != Status::kOk) continue;
    while (lv.TryNext() == Status::kOk) {
      if (line.InventoryLine == 0 || line.TextFlag != 0) continue;
      const std::string id = Clip(line.ItemID.str());
      // Both bounds are inclusive and an empty one is open. The comparison is by text, not by
      // number: with limits "B100" to "B200", the item "B15" is inside, because '5' sorts after
      // '0' in the third place.
      if (items && ((!itemFrom.empty() && id < itemFrom) || (!itemTo.empty() && id > itemTo))) continue;
      // An item missing from the master file passes the inactive test that follows, since that
      // test drops only items that were found and are not active.
      const ItemCost& ic = itemOf(id);
      // "Inactive Items Excluded" is applied when it is printed.
      if (!includeInactive && ic.found && !ic.active) continue;
      ProfitLine p;
      p.detailId = line.DetailID;
      p.item = id;
      p.itemDescription = ic.description;
      p.invoiceId = inv.InvoiceID;
      p.invoiceNo = Clip(inv.InvoiceNo.str());
      p.customerId = inv.CustomerID;
      const auto& cust = customerOf(inv.CustomerID);
      p.customerName = cust.first;
      p.priceLevel = cust.second;
      p.date = inv.InvoiceDate;
      p.quantity = line.Quantity.value();
      // A stored unit cost of zero counts as no cost. The line then takes the item's estimate and
      // is marked, even if that estimate is zero as well.
      if (!line.UnitCost.value().IsZero()) {
        p.costPerUnit = line.UnitCost.value();
      } else {
        p.costPerUnit = ic.estimate;
        p.estimated = true;
      }
      // Rounded per line, before any summing, so the totals agree with the printed lines. For 3
      // units at 3.3333 the product 9.9999 becomes 10.00, and a price of 15.00 leaves a margin of
      // 5.00.
      p.cost = (p.costPerUnit * p.quantity).Round(2);
      // Taken from the stored extended price, not from unit price times quantity, so rounding the
      // unit price below affects only what is shown.
      p.price = line.ExtPrice.value();
      p.pricePerUnit = line.UnitPrice.value().Round(4);
      p.margin = p.price - p.cost;
      out.lines.push_back(std::move(p));
    }
  }
  // Grouping relies on this sort using the same key as its change test, which makes a group's
  // lines adjacent. Name order is not applied here, so two customers sharing a name remain
  // separate groups.
  std::stable_sort(out.lines.begin(), out.lines.end(), [&](const ProfitLine& a, const ProfitLine& b) {
    return out.byItem ? a.item < b.item : a.customerId < b.customerId;
  });
  // Groups: a new one on every change of item or customer (customer 0 included).
  for (std::size_t i = 0; i < out.lines.size(); ++i) {
    const ProfitLine& p = out.lines[i];
    const bool fresh = out.groups.empty() || (out.byItem ? out.groups.back().item != p.item
                                                         : out.groups.back().customerId != p.customerId);
    if (fresh) {
      ProfitGroup g;
      // An index into out.lines; from here on the lines must not be reordered, inserted or
      // removed.
      g.first = i;
      out.groups.push_back(g);
    }
    ProfitGroup& g = out.groups.back();
    // Overwritten by every line, so the last one wins. The group key is the same on all of them,
    // but in an item group the customer fields end as those of the last line, and the reverse in a
    // customer group.
    g.item = p.item;
    g.itemDescription = p.itemDescription;
    g.customerId = p.customerId;
    g.customerName = p.customerName;
    g.price += p.price;
    g.cost += p.cost;
    g.margin += p.margin;
    ++g.count;
    // One estimated line marks its whole group and the whole report.
    if (p.estimated) g.estimated = out.estimated = true;
    // Summed from the lines, so the grand totals do not depend on how the groups are ordered
    // afterwards.
    out.grandPrice += p.price;
    out.grandCost += p.cost;
    out.grandMargin += p.margin;
  }
  const char rank = RankLetter(set);
  if (out.ranked) {
    if (rank == 'M' || rank == 'C' || rank == 'P') {
      // Highest first, with ties left in item or customer number order: margins of 50, 120 and 50
      // for A, B and C give B, A, C.
      std::stable_sort(out.groups.begin(), out.groups.end(),
                       [rank](const ProfitGroup& a, const ProfitGroup& b) {
                         const Decimal& x = rank == 'M' ? a.margin : rank == 'C' ? a.cost : a.price;
                         const Decimal& y = rank == 'M' ? b.margin : rank == 'C' ? b.cost : b.price;
                         return x > y;
                       });
    }
  } else if (sort == 'N') {
    // Moves only the groups; each keeps its start index, so its lines are still found. Customers
    // with equal names stay in number order.
    std::stable_sort(out.groups.begin(), out.groups.end(), [](const ProfitGroup& a, const ProfitGroup& b) {
      return a.customerName < b.customerName;
    });
  }
  return out;
}

// Builds the text from the limits alone, without the computed data, so it can run before
// ComputeProfit.
std::vector<std::string> ProfitLimitLines(const pd::POLIMITSRecord& s) {
  std::vector<std::string> out;
  out.push_back(s.SelectedPONumbers == 1
                    ? "Selected Items: " + Clip(s.POFrom.str()) + " TO " + Clip(s.POTo.str())
                    : "Selected Items: ALL");
  if (s.Unreconciled == 0) out.emplace_back("Inactive Items Excluded");
  if (s.SelectedVendors != 0) {
    // Clip is applied again after the cut to 32 characters, as the cut may fall just behind a
    // blank.
    auto name = [](std::uint32_t id) { return Clip(CustomerName(id).substr(0, 32)); };
    const std::string f = std::to_string(s.VendorFrom), t = std::to_string(s.VendorTo);
    // Equal bounds give the singular form with one name, such as "Customer (12)" followed by that
    // name.
    out.push_back(s.VendorFrom == s.VendorTo
                      ? "Customer (" + f + ")" + name(s.VendorFrom)
                      : "Customers (" + f + ")" + name(s.VendorFrom) + " to (" + t + ")" + name(s.VendorTo));
  } else {
    out.emplace_back("Customers: All");
  }
  if (s.SelectedDates != 0) {
    const std::string f = movement::DateText(s.DateFrom), t = movement::DateText(s.DateTo);
    out.push_back(s.DateFrom == s.DateTo ? "Date: " + f : "Dates: " + f + " to " + t);
  } else {
    out.emplace_back("Dates: All");
  }
  out.push_back(s.SelectedRef != 0 ? movement::PeriodLine(s.RefFrom, s.RefTo)
                                   : std::string("Fiscal Periods: All"));
  const char sort = SortLetter(s);
  if (s.SelectedJobs != 0) {
    const char rank = RankLetter(s);
    const std::string what = sort == 'I' ? "Item" : "Customer";
    // The plural sits in the suffix because the margin wording differs: "Item" becomes "Item
    // Totals ranked by Margin" but "Items ranked by Total Cost". An unknown rank letter leaves the
    // bare word.
    out.push_back(what + (rank == 'M'   ? " Totals ranked by Margin"
                          : rank == 'C' ? "s ranked by Total Cost"
                          : rank == 'P' ? "s ranked by Total Price"
                                        : ""));
  } else {
    out.emplace_back(sort == 'I'   ? "Sorted by Item ID"
                     : sort == 'C' ? "Sorted by Customer ID"
                                   : "Sorted by Customer Name");
  }
  return out;
}

// Column positions must match the rows Body exports: 12 cells when lines are listed, 6 when
// ranked. The empty heading before "Margin" stands over the asterisk cell.
void ProfitReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord& set) {
  ExportTitleRows(ctx, Title());
  const char sort = SortLetter(set);
  if (set.SelectedJobs == 0) {
    // The detail column names the opposite of the grouping: an item's lines list customers, and a
    // customer's lines list items.
    const std::string prompt = sort == 'I' ? "Customer" : "Item";
    ctx.ExportLine(
        "\t" + prompt +
        "\tPrice Level\tInvoice Date\tInvoice #\tQuantity\tPrice/Unit\tTotal Price\tCost/Unit\tTotal "
        "Cost\t\tMargin");
  } else {
    ctx.ExportLine(std::string(sort == 'I' ? "Item" : "Customer") + "\t\tTotal Price\tTotal Cost\t\tMargin");
  }
}

void ProfitReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  for (std::string& line : ProfitLimitLines(set)) ctx.AddLimitLine(std::move(line));
}

// All figures are computed before the first band prints, because the note on estimated costs
// depends on every line. With no matching lines, only the grand total band is printed, with zeros.
void ProfitReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  report::Report& r = ctx.report();
  const char sort = SortLetter(set);
  const bool ranked = set.SelectedJobs != 0;
  const std::string prompt =
      ranked ? (sort == 'I' ? "Item" : "Customer") : (sort == 'I' ? "Customer" : "Item");
  r.SetValue("CUSTOMERITEMPROMPT", prompt);
  if (ranked) {
    // These headings belong to single invoice lines, which a ranked report does not print.
    for (const char* e : {"?HeadPriceLevel", "?HeadInvoiceDate", "?HeadInvoiceNo", "?HeadQuantity",
                          "?HeadPricePerUnit", "?HeadCostPerUnit"}) {
      if (auto* c = r.FindControl(e)) c->hidden = true;
    }
    if (auto* c = r.FindControl("?HeadTotalCost")) c->at.x = 5900 - 200;
  }
  // Progress is counted in invoices, matching the one tick per invoice header in ComputeProfit.
  ExpectRowsOf(ctx, {&pd::ARINVSchema()});
  const Profit p = ComputeProfit(set, [&] { ctx.progress().Advance(); });
  if (p.estimated) {
    ctx.AddLimitLine("* Cost of Goods Sold figures are estimated, may not be exact.");
    ctx.ShowLimitLines();
  }
  const auto m = [](const Decimal& d) { return ExportNum(d, "@n-19.2"); };
  const auto star = [](bool e) { return std::string(e ? "*" : ""); };
  for (const ProfitGroup& g : p.groups) {
    const std::string itemString = "(" + g.item + ") " + g.itemDescription;
    const std::string customerString = "(" + std::to_string(g.customerId) + ") " + g.customerName;
    // Set ahead of the header band yet still current for the total band, since the detail loop
    // writes only DQ names and the item or customer string.
    r.SetValue("RQTOTALPRICE", g.price);
    r.SetValue("RQTOTALCOST", g.cost);
    r.SetValue("RQTOTALMARGIN", g.margin);
    r.SetValue("RQASTERISK", star(g.estimated));
    // A ranked group is a single row, with no header, details or total band of its own.
    if (ranked) {
      r.SetValue("ITEMSTRING", itemString);
      r.SetValue("CUSTOMERSTRING", customerString);
      r.Print(p.byItem ? "ItemDetailRanked" : "CustDetailRanked");
      ctx.Export({p.byItem ? itemString : customerString, "", m(g.price), m(g.cost), star(g.estimated),
                  m(g.margin)});
      continue;
    }
    r.SetValue(p.byItem ? "ITEMSTRING" : "CUSTOMERSTRING", p.byItem ? itemString : customerString);
    r.Print(p.byItem ? "ItemHeader" : "CustHeader");
    ctx.ExportLine(p.byItem ? itemString : customerString);
    for (std::size_t i = g.first; i < g.first + g.count; ++i) {
      const ProfitLine& l = p.lines[i];
      r.SetValue("DQCUSTPRICELEVEL", static_cast<std::int64_t>(l.priceLevel));
      r.SetValue("DQINVDATE", l.date);
      r.SetValue("DQINVOICENO", l.invoiceNo);
      r.SetValue("DQQUANT", l.quantity);
      r.SetValue("DQPRICEPERUNIT", l.pricePerUnit);
      r.SetValue("DQPRICE", l.price);
      r.SetValue("DQCOSTPERUNIT", l.costPerUnit);
      r.SetValue("DQCOST", l.cost);
      r.SetValue("DQASTERISK", star(l.estimated));
      r.SetValue("DQMARGIN", l.margin);
      const std::string date = movement::DateText(l.date, "@d1b");
      if (p.byItem) {
        const std::string cs = "(" + std::to_string(l.customerId) + ") " + l.customerName;
        r.SetValue("CUSTOMERSTRING", cs);
        r.Print("ItemDetail");
        ctx.Export({"", cs, std::to_string(l.priceLevel), date, l.invoiceNo, m(l.quantity), m(l.pricePerUnit),
                    m(l.price), m(l.costPerUnit), m(l.cost), star(l.estimated), m(l.margin)});
      } else {
        const std::string is = "(" + l.item + ") " + l.itemDescription;
        r.SetValue("ITEMSTRING", is);
        r.Print("CustDetail");
        // The price level cell is left empty here to keep the 12-cell shape, so the later columns
        // stay under their headings.
        ctx.Export({"", is, "", date, l.invoiceNo, m(l.quantity), m(l.pricePerUnit), m(l.price),
                    m(l.costPerUnit), m(l.cost), star(l.estimated), m(l.margin)});
      }
    }
    // An item total names the item ID alone, while a customer total carries both number and name.
    const std::string totalText =
        p.byItem ? "Totals for Item " + g.item + ":" : "Totals for Customer " + customerString + ":";
    r.SetValue(p.byItem ? "ITEMTOTALSTRING" : "CUSTOMERTOTALSTRING", totalText);
    r.Print(p.byItem ? "ItemTotal" : "CustTotal");
    // An item's total marks an estimated cost; a customer's total shows none (its lines do).
    ctx.Export({"", "", "", "", "", totalText, "", m(g.price), "", m(g.cost),
                p.byItem ? star(g.estimated) : "", m(g.margin)});
  }
  r.SetValue("GRANDPRICE", p.grandPrice);
  r.SetValue("GRANDCOST", p.grandCost);
  r.SetValue("GRANDMARGIN", p.grandMargin);
  if (ranked) {
    if (auto* c = r.FindControl("?GrandCost")) c->at.x = 5700;
  }
  r.Print("GrandTotal");
  // The empty cells put price, cost and margin in the same columns as the rows above, in cells 3,
  // 4 and 6 when ranked and 8, 10 and 12 otherwise.
  if (ranked) {
    ctx.Export({"", "Grand Total:", m(p.grandPrice), m(p.grandCost), "", m(p.grandMargin)});
  } else {
    ctx.Export(
        {"", "", "", "", "", "", "Grand Total:", m(p.grandPrice), "", m(p.grandCost), "", m(p.grandMargin)});
  }
}

}  // namespace plr::in::reports
