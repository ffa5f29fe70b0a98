// PrintINTicketProof and PrintINTicketProofB: the proof listing of the unposted tickets of the
// tagged batches, one row per line (assemblies with their component lines), a total per ticket and
// a grand total. Quantities and totals keep 4 places, so what the totals add up is what the lines
// show. Runs in the report run frame: progress, the previewer with its Print, PDF, e-mail and
// export buttons or a direct print, and the export rows. A line that posting would refuse (a
// serialized item's removal without a serial) is followed by an error row saying so, in the words
// posting uses.
#include <algorithm>

#include "platform/core/datetime.h"
#include "platform/core/picture.h"
#include "platform/data/file_manager.h"
#include "platform/report/engine.h"
#include "platform/report/report_def.h"
#include "plrin/domain/posting/posting.h"
#include "plrin/domain/tickets/bundle_lines.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "plrin/frame/procedures.h"
#include "plrin/report_frame/report_run.h"
#include "plrin/tickets/batch_list.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in {

extern const char* const kTicketProofDefinition;

namespace {

namespace pd = plr::plrdata;
using core::Decimal;

std::string Qty(const Decimal& d) {
  return report::FormatValue(core::Value(d), "@n-19.4");
}

std::string Destination(const domain::TicketLine& l) {
  const std::string type = l.Type.str();
  if (type == "Location") return "Location: " + l.LocationTo.str() + " " + l.BinTo.str();
  if (type == "Job") return "Job: " + l.JobID.str() + " " + l.CostCode.str() + " " + l.ChangeOrder.str();
  if (type == "Equipment") return "Equipment: " + l.EquipmentID.str() + " " + l.CostCategory.str();
  if (type == "GL Account") return "Account: " + l.Account.str();
  return {};
}

// What the proof needs of an item: for a bundle's components, whether it distributes them and its
// default cost code; whether its removals must name a serial (a missing item neither distributes,
// has a cost code nor is serialized).
struct ItemCostFacts {
  bool distributes = false;
  core::Text<14> costCode;
  bool serialized = false;
};

ItemCostFacts ReadItemCostFacts(const std::string& id) {
  pd::INMASTERRecord item;
  data::FileManager file(pd::INMASTERSchema(), item);
  item.ItemID = id;
  if (file.TryFetch("KeyItemID") != data::Status::kOk) return {};
  return {item.DistributeComponents != 0, item.CostCode, item.Serialized != 0};
}

}  // namespace

std::vector<ProofRow> BuildTicketProof(const domain::TicketFileSet& set,
                                       const std::vector<std::int32_t>& batches) {
  std::vector<ProofRow> rows;
  domain::TicketFiles files(set);
  Decimal total = 0;
  bool anyTicket = false;
  Decimal ticketTotal = 0;
  auto closeTicket = [&] {
    ProofRow t;
    t.ticketTotal = true;
    t.quantity = Qty(ticketTotal);
    rows.push_back(t);
    ticketTotal = 0;
  };
  std::vector<std::int32_t> ordered = batches;
  std::sort(ordered.begin(), ordered.end());
  for (std::int32_t batch : ordered) {
    std::vector<pd::INTICKETRecord> headers;
    files.Headers().Clear();
    files.header().BatchID = static_cast<std::uint16_t>(batch & 0xFFFF);
    files.Headers().SetPrefix("KeyBatchID", 1);
    while (files.Headers().TryNext() == data::Status::kOk) {
      if (files.header().Posted == 0) headers.push_back(files.header());
    }
    for (const pd::INTICKETRecord& h : headers) {
      if (anyTicket) closeTicket();
      anyTicket = true;
      bool first = true;
      auto add = [&](ProofRow r, const Decimal& qty, bool counts) {
        r.first = first;
        if (first) {
          r.ticketNumber = h.TicketNumber.str();
          r.description = h.Description.str();
          r.date = h.Date.IsNone() ? std::string() : core::FormatDate(h.Date, "@d1");
        }
        first = false;
        r.quantity = Qty(qty);
        if (counts) {
          ticketTotal += qty;
          total += qty;
        }
        rows.push_back(r);
      };
      // A component of a bundle, indented under it, from its own place to where posting books it.
      auto component = [&](const domain::TicketLine& c, const domain::TicketLine& booked) {
        ProofRow p;
        p.item = "   " + c.ItemID.str();
        p.fromLocation = c.LocationFrom.str();
        p.fromArea = c.BinFrom.str();
        p.destination = Destination(booked);
        add(p, c.ExtQuantity.value(), true);
      };
      // After a line posting would refuse, the reason.
      auto check = [&](const domain::TicketLine& l, const ItemCostFacts& item) {
        ProofRow e;
        e.error =
            posting::SerialLineFault(l.ItemID.str(), item.serialized, l.SerialID, l.ExtQuantity.value(), h);
        if (!e.error.empty()) rows.push_back(e);
      };
      if (h.Type == core::Text<1>("A")) {
        for (const domain::AssemblyHeader& a : files.AssembliesOf(h.TicketID)) {
          ProofRow r;
          r.item = a.ItemID.str();
          r.fromLocation = "Components";
          r.fromArea = "Below";
          r.destination = "Location: " + a.Location.str() + " " + a.Bin.str();
          add(r, a.Quantity.value(), false);
          for (const domain::TicketLine& c : files.LinesOfAssembly(a.RecordID)) {
            ProofRow p;
            p.item = "   " + c.ItemID.str();
            p.fromLocation = c.LocationFrom.str();
            p.fromArea = c.BinFrom.str();
            p.destination = "Asmbly at Loc: " + a.Location.str() + " " + a.Bin.str();
            add(p, c.ExtQuantity.value(), true);
            check(c, ReadItemCostFacts(c.ItemID.str()));
          }
        }
      } else {
        domain::BundleBreaker bundles;
        for (const domain::TicketLine& l : files.LinesOfTicket(h.TicketID)) {
          ProofRow r;
          r.item = l.ItemID.str();
          r.fromLocation = l.LocationFrom.str();
          r.fromArea = l.BinFrom.str();
          r.destination = Destination(l);
          if (domain::IsBundleLine(bundles, l)) {
            // A line of a bundle: its components below it, each as posting books it.
            r.fromLocation = "Components";
            r.fromArea = "Below";
            add(r, l.Quantity.value(), false);
            const domain::BundleBooking booking = domain::BookBundleLine(bundles, l);
            for (const domain::TicketLine& c : booking.lines) component(c, c);
            if (booking.fault) {
              ProofRow e;
              e.error = domain::BundleFaultMessage(l.ItemID.str(), booking.fault);
              rows.push_back(e);
            }
            continue;
          }
          add(r, l.Quantity.value(), true);
          check(l, ReadItemCostFacts(l.ItemID.str()));
        }
        // Bundle headers with their components, each shown as posting books it.
        for (const domain::AssemblyHeader& a : files.AssembliesOf(h.TicketID)) {
          if (!domain::IsBundleHeader(set, a)) continue;
          const bool distributes = ReadItemCostFacts(a.ItemID.str()).distributes;
          ProofRow r;
          r.item = a.ItemID.str();
          r.fromLocation = "Components";
          r.fromArea = "Below";
          r.destination = Destination(domain::BundleComponentLine(a, {}, false, {}));
          add(r, a.Quantity.value(), false);
          for (const domain::TicketLine& c : files.LinesOfAssembly(a.RecordID)) {
            const ItemCostFacts own = ReadItemCostFacts(c.ItemID.str());
            component(c, domain::BundleComponentLine(a, c, distributes, own.costCode));
            check(c, own);
          }
        }
      }
    }
  }
  closeTicket();
  ProofRow g;
  g.grandTotal = true;
  g.quantity = Qty(total);
  rows.push_back(g);
  return rows;
}

namespace {

constexpr std::string_view kDefinitionName = "PrintINTicketProof";

// The run frame opens its report from the registry: the layout is added there before each run
// (again after a registry was cleared).
void RegisterDefinition() {
  try {
    report::ReportRegistry::Instance().Get(kDefinitionName);
  } catch (const std::out_of_range&) {
    report::ReportRegistry::Instance().AddText(kTicketProofDefinition, "ticket_proof.rpt");
  }
}

std::string Trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : core::Clip(s.substr(first));
}

// The proof listing as a job of the report run frame: rows read in Begin, printed and exported in
// one step.
class ProofJob : public reports::ReportJob {
 public:
  ProofJob(const domain::TicketFileSet& set, std::vector<std::int32_t> batches)
      : set_(set), batches_(std::move(batches)) {}
  std::string ProcedureName() const override {
    return set_.index == 0 ? "PrintINTicketProof" : "PrintINTicketProofB";
  }
  std::string DefaultPdfName() const override { return "Pick Ticket Proof Listing.pdf"; }
  std::int64_t NothingToPrintCount() override {
    domain::TicketFiles files(set_);
    return static_cast<std::int64_t>(files.Headers().Records());
  }
  // No limit set, so no "Report Parameters:" block.
  std::vector<std::string> ParameterLines(const reports::RunContext&) const override { return {}; }
  bool Begin(reports::RunContext&) override {
    rows_ = BuildTicketProof(set_, batches_);
    return true;
  }
  bool Step(reports::RunContext& ctx, int) override {
    RegisterDefinition();
    report::Report& r = ctx.OpenReport(kDefinitionName);
    r.def().name = ProcedureName();
    ctx.title = r.def().title;  // the previewer's caption and the PDF's title
    reports::ApplyUsersReportFont(r);
    r.SetValue("COMPANYNAME", core::Value(pd::COMPANYNAME.str()));
    r.SetValue("RUNDATE", core::Value(static_cast<std::int32_t>(core::Today().value)));
    r.SetValue("RUNTIME", core::Value(static_cast<std::int32_t>(core::ClockTime().value)));
    r.SetValue("FOOTERMESSAGE", core::Value(pd::REPORTFOOTERMESSAGE.str()));
    if (pd::REPORTSHADINGCOLOR == core::kNoColour) {
      r.Control("?HEADERSHADING").hidden = true;
    } else {
      r.Control("?HEADERSHADING").background = pd::REPORTSHADINGCOLOR;
      r.Control("?HEADERSHADING").colour = pd::REPORTSHADINGCOLOR;
    }
    for (const char* c : {"?COMPANYNAME", "?TITLE"}) r.Control(c).colour = pd::REPORTTITLECOLOR;
    for (const char* c : {"?REPORTRUNDATE", "?REPORTRUNTIME", "?PAGENO", "?FOOTERMESSAGE"}) {
      r.Control(c).colour = pd::REPORTFOOTERCOLOR;
    }
    ctx.exportRows.clear();
    ctx.ExportLine(core::Clip(pd::COMPANYNAME.str()));
    ctx.ExportLine("Inventory Ticket Proof Listing");
    ctx.ExportLine("");
    ctx.ExportLine("\tTicket Information\t\t\tTicket Detail Information");
    ctx.ExportLine("Ticket #\tDescription\tDate\tItem ID\tFrom\t\tTo\tQuantity");
    for (const ProofRow& row : rows_) {
      if (!row.error.empty()) {
        r.SetValue("LineError", core::Value(row.error));
        r.Print("LINEERROR");
        ctx.ExportLine("\t\t\t" + row.error);
        continue;
      }
      if (row.ticketTotal) {
        r.SetValue("TicketQuantity", core::Value(row.quantity));
        r.Print("TICKETTOTALS");
        r.Print("SPACE");
        ctx.ExportLine("\t\t\t\t\t\tTicket Total:\t" + Trimmed(row.quantity));
        ctx.ExportLine("");
        continue;
      }
      if (row.grandTotal) {
        r.SetValue("TotalQuantity", core::Value(row.quantity));
        r.Print("GRANDTOTALS");
        ctx.ExportLine("\t\t\t\t\t\tGrand Total:\t" + Trimmed(row.quantity));
        continue;
      }
      r.SetValue("TicketNumber", core::Value(row.ticketNumber));
      r.SetValue("TicketDate", core::Value(row.date));
      r.SetValue("Description", core::Value(row.description));
      r.SetValue("Item", core::Value(row.item));
      r.SetValue("FromLocation", core::Value(row.fromLocation));
      r.SetValue("FromArea", core::Value(row.fromArea));
      r.SetValue("Destination", core::Value(row.destination));
      r.SetValue("Quantity", core::Value(row.quantity));
      r.Print(row.first ? "TICKETHEADER" : "TICKETDETAIL");
      std::vector<std::string> fields;
      if (row.first) {
        fields = {core::Clip(row.ticketNumber), core::Clip(row.description), Trimmed(row.date)};
      } else {
        fields = {"", "", ""};
      }
      for (const std::string* f : {&row.item, &row.fromLocation, &row.fromArea, &row.destination}) {
        fields.push_back(core::Clip(*f));
      }
      fields.push_back(Trimmed(row.quantity));
      ctx.Export(fields);
    }
    return true;
  }

 private:
  const domain::TicketFileSet& set_;
  std::vector<std::int32_t> batches_;
  std::vector<ProofRow> rows_;
};

}  // namespace

void PrintTicketProof(const domain::TicketFileSet& set, const std::vector<std::int32_t>& batches,
                      bool preview) {
  ProofJob job(set, batches);
  reports::RunContext ctx;
  reports::TakeUserOptions(ctx, preview);
  reports::RunReport(job, ctx);  // sets GLOBALRESPONSE
}

namespace {
// The exported procedures print the batches in TAGQUE (read, never changed).
void ProofOfTagged(const domain::TicketFileSet& set) {
  PrintTicketProof(set, pd::TAGQUE.Ids(), pd::GLO.PRINTPREVIEW != 0);
}
}  // namespace

void PrintINTicketProof() {
  ProofOfTagged(domain::FirstTicketSet());
}
void PrintINTicketProofB() {
  ProofOfTagged(domain::SecondTicketSet());
}
PLRIN_PROCEDURE(PrintINTicketProof);
PLRIN_PROCEDURE(PrintINTicketProofB);

}  // namespace plr::in
