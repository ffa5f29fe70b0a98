// The pick ticket history listing: posted tickets with their lines, assemblies with their
// components, ticket totals and grand totals.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "plrin/reports/movement_common.h"
#include "plrin/reports/movement_reports.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/globals.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;
using movement::Clip;

// The places of the ticket and grand totals (and of the printed lines).
constexpr int kTotalPlaces = 2;

// Where a line's stock goes, by its type; every type gets its own text.
std::string Destination(const pd::INTKDETRecord& d) {
  const std::string type = Clip(d.Type.str());
  if (type == "Location") return "Location: " + Clip(d.LocationTo.str()) + " " + Clip(d.BinTo.str());
  if (type == "Job") return "Job: " + Clip(d.JobID.str()) + " " + Clip(d.CostCode.str());
  if (type == "Equipment")
    return "Equipment: " + Clip(d.EquipmentID.str()) + " " + Clip(d.CostCategory.str());
  if (type == "GL Account") return "Account: " + Clip(d.Account.str());
  if (type == "Add") return "Added to: " + Clip(d.LocationTo.str()) + " " + Clip(d.BinTo.str());
  if (type == "Remove") return "Removed from Stock";
  return {};
}

// Whether a posted line is a pick ticket line that may have moved a bundle: a line of the ticket
// itself to one of the four destinations.
bool MayBeBundleLine(const pd::INTKDETRecord& l) {
  const std::string type = Clip(l.Type.str());
  return l.AssemblyID == 0 && Clip(l.Source.str()) == "TIK" && !type.empty() && type != "Add" &&
         type != "Remove";
}

// Whether a posted line is the history line of a component that posting wrote for a bundle's line.
bool ComponentLine(const pd::INTKDETRecord& l) {
  const std::string type = Clip(l.Type.str());
  return l.AssemblyID == 0 && Clip(l.Source.str()) == "INV" && !type.empty() && type != "Add" &&
         type != "Remove";
}

// A component's history line carries its bundle line's movement: its kind, source location and
// destination (a job's cost code may be the component's own).
bool SameMovement(const pd::INTKDETRecord& line, const pd::INTKDETRecord& part) {
  return line.Type == part.Type && line.LocationFrom == part.LocationFrom &&
         line.LocationTo == part.LocationTo && line.BinTo == part.BinTo && line.JobID == part.JobID &&
         line.ChangeOrder == part.ChangeOrder && line.EquipmentID == part.EquipmentID &&
         line.CostCategory == part.CostCategory && line.Account == part.Account;
}

// Which lines of one posted ticket (in key order) are bundles' lines, decided from what posting wrote,
// never from what the items are now. Posting a line of a bundle wrote one history line a component
// (source "INV") carrying the line's movement, after the ticket's own lines and in their order, and
// booked their sum on the line. So the bundles' lines are the ticket's lines that the component lines,
// taken in order, divide among themselves: each a run of consecutive component lines of its movement
// whose values sum to its own. Of the ways to divide them, the one accounting for the most component
// lines is taken (a plain line whose value a few components happen to make up leaves them to the
// bundle's line that follows), and a plain line on a tie. Component lines left over are those of a
// bundle header's components.
void FindBundleLines(const std::vector<pd::INTKDETRecord>& lines, std::vector<bool>& bundle) {
  bundle.assign(lines.size(), false);
  std::vector<std::size_t> candidates, parts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (MayBeBundleLine(lines[i])) {
      candidates.push_back(i);
    } else if (ComponentLine(lines[i])) {
      parts.push_back(i);
    }
  }
  if (candidates.empty() || parts.empty()) return;
  const std::size_t m = candidates.size(), n = parts.size();
  bool negative = false;
  for (std::size_t p : parts) negative = negative || lines[p].NetSalesPrice.value() < Decimal(0);
  // most[k][p]: the most component lines candidates k.. account for from component p on; end[k][p]:
  // where candidate k's run ends (p: a plain line).
  std::vector<std::size_t> most((m + 1) * (n + 1), 0), end(m * (n + 1), 0);
  const auto at = [n](std::size_t k, std::size_t p) { return k * (n + 1) + p; };
  for (std::size_t k = m; k-- > 0;) {
    const pd::INTKDETRecord& line = lines[candidates[k]];
    const Decimal value = line.NetSalesPrice.value();
    for (std::size_t p = 0; p <= n; ++p) {
      std::size_t best = most[at(k + 1, p)], stop = p;
      Decimal sum;
      for (std::size_t q = p; q < n && SameMovement(line, lines[parts[q]]); ++q) {
        sum += lines[parts[q]].NetSalesPrice.value();
        if (sum == value && q + 1 - p + most[at(k + 1, q + 1)] > best) {
          best = q + 1 - p + most[at(k + 1, q + 1)];
          stop = q + 1;
        }
        if (!negative && sum > value) break;
      }
      most[at(k, p)] = best;
      end[at(k, p)] = stop;
    }
  }
  for (std::size_t k = 0, p = 0; k < m; ++k) {
    const std::size_t stop = end[at(k, p)];
    if (stop > p) bundle[candidates[k]] = true;
    p = stop;
  }
}

}  // namespace

TicketListing ComputeTicketList(const pd::POLIMITSRecord& set, const std::function<void()>& tick,
                                const std::function<void(const TicketListEntry&)>& each) {
  TicketListing out;
  const bool ids = set.SelectedJobs == 1;
  const std::uint64_t idFrom = movement::Digits(set.JobFrom.str());
  const std::uint64_t idTo = movement::Digits(set.JobTo.str());  // blank: open
  const bool periods = set.SelectedRef != 0;
  const bool dates = set.SelectedDates != 0;

  pd::INTICKETRecord t;
  data::FileManager tickets(pd::INTICKETSchema(), t);
  pd::INTKDETRecord d;
  data::FileManager lines(pd::INTKDETSchema(), d);
  pd::INASHDRecord a;
  data::FileManager assemblies(pd::INASHDSchema(), a);

  // The whole listing reads one state of the company, and takes it for reading once: each ticket's
  // lines are a few rows, which read one by one would each take the database again. The read is
  // kept while the progress window's Cancel question waits, so the listing goes on at its one state.
  data::ReadTransaction read({tickets, lines, assemblies});
  if (!read.Started()) throw std::runtime_error(data::LastError().Message());
  auto emit = [&](TicketListEntry&& e) {
    if (each) {
      each(e);
    } else {
      out.entries.push_back(std::move(e));
    }
  };

  data::View v(tickets);
  v.Fields({"INT:TicketID", "INT:TicketNumber", "INT:Description", "INT:Date", "INT:Type", "INT:Posted",
            "INT:FiscalPeriod"});
  v.Order("KeyTicketID");
  v.Filter("INT:Posted <> 0");
  if (ids) {
    v.Filter("INT:TicketID >= ?", {static_cast<std::int64_t>(idFrom)});
    if (idTo != 0) v.Filter("INT:TicketID <= ?", {static_cast<std::int64_t>(idTo)});
  }
  if (periods) {
    v.Filter("INT:FiscalPeriod >= ?", {static_cast<std::int64_t>(set.RefFrom)});
    if (set.RefTo != 0) v.Filter("INT:FiscalPeriod <= ?", {static_cast<std::int64_t>(set.RefTo)});
  }
  if (dates) {
    v.Filter("INT:Date >= ?", {static_cast<std::int64_t>(set.DateFrom.value)});
    if (set.DateTo != 0) v.Filter("INT:Date <= ?", {static_cast<std::int64_t>(set.DateTo.value)});
  }
  // The lines of a ticket, the assemblies of an assembly ticket and the components of an assembly:
  // each view is made once and given the next ticket's or assembly's id (Rerange), so its statements
  // are made once for the listing.
  const std::vector<std::string> lineFields = {
      "INTD:TicketID",      "INTD:AssemblyID",   "INTD:Type",    "INTD:ItemID",   "INTD:LocationFrom",
      "INTD:BinFrom",       "INTD:LocationTo",   "INTD:BinTo",   "INTD:JobID",    "INTD:CostCode",
      "INTD:EquipmentID",   "INTD:CostCategory", "INTD:Account", "INTD:Quantity", "INTD:ExtQuantity",
      "INTD:NetSalesPrice", "INTD:Source"};
  data::View lv(lines);
  lv.Fields(lineFields).Order("KeyTicketID").RangeEquals("INTD:TicketID", std::int64_t{0});
  data::View cv(lines);
  cv.Fields(lineFields).Order("KeyAssemblyID").RangeEquals("INTD:AssemblyID", std::int64_t{0});
  data::View av(assemblies);
  av.Fields({"INAH:RecordID", "INAH:TicketID", "INAH:ItemID", "INAH:Location", "INAH:Bin", "INAH:Quantity"})
      .Order("KeyTicketID")
      .RangeEquals("INAH:TicketID", std::int64_t{0});
  if (v.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
  // A pick ticket line of a bundle moved the bundle's components, never the bundle: posting wrote
  // each component's movement as a history line of the ticket (source "INV") and booked their sum on
  // the bundle's line. The bundle's line prints as every line does, but only the components' lines
  // add to the totals, so each movement counts once (as in the inventory history listing, which
  // leaves the bundle's line out). Which lines are bundles' lines is read from the ticket's posted
  // lines themselves (FindBundleLines), whatever their items are today.
  std::vector<pd::INTKDETRecord> ticketLines;
  std::vector<bool> bundleLines;
  Decimal ticketQty, ticketTotal;
  bool counted = false;
  // A ticket with counted lines ends with its totals and a space; the next starts from zero.
  auto closeTicket = [&] {
    if (!counted) return;
    TicketListEntry totals;
    totals.kind = TicketListEntry::kTotals;
    totals.quantity = ticketQty;
    totals.price = ticketTotal;
    emit(std::move(totals));
    TicketListEntry space;
    space.kind = TicketListEntry::kSpace;
    emit(std::move(space));
    ticketQty = Decimal(0);
    ticketTotal = Decimal(0);
    counted = false;
  };
  while (v.TryNext() == Status::kOk) {
    if (tick) tick();
    closeTicket();
    int lineCount = 0;
    auto add = [&](TicketListEntry e) {
      e.first = ++lineCount == 1;
      if (e.first) {
        e.ticketNumber = Clip(t.TicketNumber.str());
        e.ticketDescription = Clip(t.Description.str());
        e.date = t.Date;
      }
      if (e.counted) {
        // The totals hold 2 places and add each line as it prints, so the lines foot to their
        // ticket's totals and the tickets' totals to the grand totals.
        const Decimal quantity = e.quantity.Round(kTotalPlaces);
        const Decimal price = e.price.Round(kTotalPlaces);
        ticketQty += quantity;
        ticketTotal += price;
        out.totalQuantity += quantity;
        out.grandTotal += price;
        counted = true;
      }
      emit(std::move(e));
    };
    auto lineEntry = [&](const pd::INTKDETRecord& line) {
      TicketListEntry e;
      e.item = Clip(line.ItemID.str());
      e.locationFrom = Clip(line.LocationFrom.str());
      e.binFrom = Clip(line.BinFrom.str());
      e.destination = Destination(line);
      e.quantity = RepairedExtQuantity(line.Quantity.value(), line.ExtQuantity.value());
      e.price = line.NetSalesPrice.value();
      return e;
    };
    const std::uint32_t ticketId = t.TicketID;
    if (Clip(t.Type.str()) != "A") {
      lv.Rerange(0, static_cast<std::int64_t>(ticketId));
      if (lv.Open() != Status::kOk) continue;
      ticketLines.clear();
      while (lv.TryNext() == Status::kOk) ticketLines.push_back(d);
      FindBundleLines(ticketLines, bundleLines);
      for (std::size_t i = 0; i < ticketLines.size(); ++i) {
        TicketListEntry e = lineEntry(ticketLines[i]);
        e.counted = !bundleLines[i];
        add(std::move(e));
      }
      continue;
    }
    av.Rerange(0, static_cast<std::int64_t>(ticketId));
    if (av.Open() != Status::kOk) continue;
    while (av.TryNext() == Status::kOk) {
      const std::string at = Clip(a.Location.str()) + " " + Clip(a.Bin.str());
      TicketListEntry header;
      header.item = Clip(a.ItemID.str());
      header.locationFrom = "Components";
      header.binFrom = "Below";
      header.destination = "Location: " + at;
      header.quantity = a.Quantity.value();
      header.counted = false;
      add(std::move(header));
      cv.Rerange(0, static_cast<std::int64_t>(a.RecordID));
      if (cv.Open() != Status::kOk) continue;
      while (cv.TryNext() == Status::kOk) {
        TicketListEntry e = lineEntry(d);
        e.item = ("   " + e.item).substr(0, 25);
        e.destination = "Asmbly at Loc: " + at;
        add(std::move(e));
      }
    }
  }
  closeTicket();
  return out;
}

std::vector<std::string> TicketListLimitLines(const pd::POLIMITSRecord& s) {
  std::vector<std::string> out;
  out.push_back(s.SelectedJobs == 1 ? "Ticket IDs: " + Clip(s.JobFrom.str()) + " TO " + Clip(s.JobTo.str())
                                    : "Ticket IDs: All");
  out.push_back(s.SelectedRef != 0 ? movement::PeriodLine(s.RefFrom, s.RefTo)
                                   : std::string("Fiscal Periods: All"));
  out.push_back(s.SelectedDates != 0 ? "Dates: " + movement::DateText(s.DateFrom, "@d1b") + " TO " +
                                           movement::DateText(s.DateTo, "@d1b")
                                     : std::string("Dates: All"));
  return out;
}

void TicketListReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord&) {
  ExportTitleRows(ctx, Title());
  ctx.ExportLine("Ticket Information\t\t\tTicket Detail Information");
  ctx.ExportLine("Ticket #\tDescription\tDate\tItem ID\tFrom\t\tTo\tQuantity\tPrice");
}

void TicketListReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  for (std::string& line : TicketListLimitLines(set)) ctx.AddLimitLine(std::move(line));
}

void TicketListReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  report::Report& r = ctx.report();
  ExpectRowsOf(ctx, {&pd::INTICKETSchema()});
  // With no ticket to list the grand totals still print, at zero.
  const auto n = [](const Decimal& d) { return ExportNum(d, "@n-15.2"); };
  // A run that keeps no export rows (a direct print) does not make them: each would be formatted
  // and joined only to be dropped.
  const bool exporting = ctx.exportRowsKept;
  // Each entry prints as it is read: a listing of any length keeps none of its lines.
  auto print = [&](const TicketListEntry& e) {
    switch (e.kind) {
      case TicketListEntry::kLine:
        r.SetValue("INTD:ItemID", e.item);
        r.SetValue("INTD:LocationFrom", e.locationFrom);
        r.SetValue("INTD:BinFrom", e.binFrom);
        r.SetValue("DESTINATION", e.destination);
        r.SetValue("INTD:ExtQuantity", e.quantity);
        r.SetValue("INTD:NetSalesPrice", e.price);
        if (e.first) {
          r.SetValue("INT:TicketNumber", e.ticketNumber);
          r.SetValue("INT:Description", e.ticketDescription);
          r.SetValue("INT:Date", e.date);
          r.Print("TicketHeader");
          if (exporting)
            ctx.Export({e.ticketNumber, e.ticketDescription, movement::DateText(e.date, "@d1b"), e.item,
                        e.locationFrom, e.binFrom, e.destination, n(e.quantity), n(e.price)});
        } else {
          r.Print("TicketDetail");
          // Component item ids keep their leading blanks.
          if (exporting)
            ctx.ExportLine("\t\t\t" + std::string(core::ClipView(e.item)) + "\t" + e.locationFrom + "\t" +
                           e.binFrom + "\t" + e.destination + "\t" + n(e.quantity) + "\t" + n(e.price));
        }
        break;
      case TicketListEntry::kTotals:
        r.SetValue("TICKETQUANTITY", e.quantity);
        r.SetValue("TICKETTOTAL", e.price);
        r.Print("TicketTotals");
        if (exporting) ctx.Export({"", "", "", "", "", "", "Ticket Totals:", n(e.quantity), n(e.price)});
        break;
      case TicketListEntry::kSpace:
        r.Print("Space");
        if (exporting) ctx.ExportLine("");
        break;
    }
  };
  const TicketListing t = ComputeTicketList(
      set, [&] { ctx.progress().Advance(); }, print);
  r.SetValue("TOTALQUANTITY", t.totalQuantity);
  r.SetValue("GRANDTOTAL", t.grandTotal);
  r.Print("GrandTotals");
  ctx.Export({"", "", "", "", "", "", "Grand Totals:", n(t.totalQuantity), n(t.grandTotal)});
}

}  // namespace plr::in::reports
