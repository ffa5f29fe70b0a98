// PrintINTicketProof and PrintINTicketProofB: the proof listing of the unposted tickets of the
// tagged batches, one row per line (assemblies with their component lines), a total per ticket and
// a grand total. Quantities and totals keep 4 places, so what the totals add up is what the lines
// show. Printed on the report engine in a private run folder and handed to the desktop's previewer
// or printer.
#include <algorithm>

#include "platform/core/datetime.h"
#include "platform/core/picture.h"
#include "platform/report/engine.h"
#include "platform/report/run_folder.h"
#include "platform/ui/prompter.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "plrin/frame/procedures.h"
#include "plrin/tickets/batch_list.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/desktop.h"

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

const report::ReportDef& ProofDefinition() {
  static const report::ReportResourceFile file =
      report::ReportResourceFile::Parse(kTicketProofDefinition, "ticket_proof.rpt");
  return file.Get("PrintINTicketProof");
}

}  // namespace

std::vector<ProofRow> BuildTicketProof(const domain::TicketFileSet& set, const std::vector<std::int32_t>& batches) {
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
          }
        }
      } else {
        for (const domain::TicketLine& l : files.LinesOfTicket(h.TicketID)) {
          ProofRow r;
          r.item = l.ItemID.str();
          r.fromLocation = l.LocationFrom.str();
          r.fromArea = l.BinFrom.str();
          r.destination = Destination(l);
          add(r, l.Quantity.value(), true);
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

void PrintTicketProof(const domain::TicketFileSet& set, const std::vector<std::int32_t>& batches, bool preview) {
  const std::string name = set.index == 0 ? "PrintINTicketProof" : "PrintINTicketProofB";
  std::string error;
  try {
    const std::vector<ProofRow> rows = BuildTicketProof(set, batches);
    report::RunFolder folder;
    report::Report r(ProofDefinition(), folder);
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
    for (const ProofRow& row : rows) {
      if (row.ticketTotal) {
        r.SetValue("TicketQuantity", core::Value(row.quantity));
        r.Print("TICKETTOTALS");
        r.Print("SPACE");
        continue;
      }
      if (row.grandTotal) {
        r.SetValue("TotalQuantity", core::Value(row.quantity));
        r.Print("GRANDTOTALS");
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
    }
    r.Close();
    siblings::PrintRequest request;
    request.title = name;
    request.preview = preview;
    if (siblings::CurrentDesktop().PrintPages(r.pages(), request, &error) != siblings::PrintOutcome::kFailed) {
      return;
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  ui::Message("The proof listing could not be printed:|" + error, name, ui::MessageIcon::kExclamation);
}

namespace {
// The exported procedures print the batches in TAGQUE (read, never changed).
void ProofOfTagged(const domain::TicketFileSet& set) {
  PrintTicketProof(set, pd::TAGQUE.Ids(), pd::GLO.PRINTPREVIEW != 0);
  pd::GLOBALRESPONSE = 1;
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
