// Pictures of the pick ticket windows and of a pick ticket page on the demo company, drawn by the Qt
// renderer offscreen:
//   tickets_screens <output folder> [<company folder>]
// Without a company folder a small demo company is made in a temporary folder. A ticket with lines,
// an expanded assembly and a note, and an assembly ticket, are written through the ticket service
// first. Not a test: the pictures are for people to look at.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <iostream>

#include "platform/report/output.h"
#include "platform/report/run_folder.h"
#include "plrin/domain/items/picture_store.h"
#include "plrin/domain/tickets/bundle_lines.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/pdf/generator.h"
#include "plrin/ticket_frame/ticket_common.h"
#include "plrin/tickets/pick_ticket_print.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/screens.h"

namespace {

using namespace plr;  // NOLINT(google-build-using-namespace)
namespace pd = plr::plrdata;
namespace domain = plr::in::domain;

std::uint32_t Ticket(domain::TicketFiles& files, const std::string& number, const std::string& type,
                     const std::string& description) {
  files.header() = {};
  files.header().BatchID = 1;
  files.header().TicketNumber = number;
  files.header().Type = type;
  files.header().Description = description;
  files.header().Date = core::Today();
  files.header().DefaultType = "Location";
  files.Headers().TryInsert();
  return files.header().TicketID;
}

domain::TicketLine Line(const pd::INITEMRecord& s, std::uint32_t ticket, std::uint32_t assembly, int qty) {
  domain::TicketLine l;
  l.TicketID = assembly == 0 ? ticket : 0;
  l.AssemblyID = assembly;
  l.Type = assembly == 0 ? "Location" : "";
  l.Source = assembly == 0 ? "TIK" : "";
  l.ItemID = s.ItemID;
  l.LocationFrom = s.LocationID;
  l.BinFrom = s.BinID;
  l.LocationTo = "TRUCK1";
  l.BinTo = "MAIN";
  l.Quantity = qty;
  l.ExtQuantity = qty;
  return l;
}

}  // namespace

int main(int argc, char** argv) {
  testlib::Screens s(argc, argv, "tickets_screens");
  if (const int rc = s.Open(); rc != 0) return rc;
  pd::COMPANYNAME = "Pallaro Supply Co.";
  pd::INB = {};
  pd::INB.BatchID = 1;
  pd::INB.Description = "Monday picks";

  // The tickets to show.
  std::vector<pd::INITEMRecord> stock = testlib::StockRowsOnHand(6);
  if (stock.size() < 6) {
    std::cerr << "the company has too little stock\n";
    return 1;
  }
  domain::TicketFiles files(domain::FirstTicketSet());
  const std::uint32_t picks = Ticket(files, "1042", "T", "Materials for the Riverside job");
  // The first line goes to a job's active budget line (cost code and its description on the line form).
  pd::JCCOSTRecord budget;
  {
    data::FileManager budgets(pd::JCCOSTSchema(), budget);
    budgets.SetFileOrder();
    while (budgets.TryNext() == data::Status::kOk && budget.Inactive != 0) {
    }
  }
  for (int i = 0; i < 3; ++i) {
    domain::TicketLine l = Line(stock[static_cast<std::size_t>(i)], picks, 0, 2 + i);
    if (i == 0 && !budget.JobID.IsBlank()) {
      l.Type = "Job";
      l.LocationTo.Clear();
      l.BinTo.Clear();
      l.JobID = budget.JobID;
      l.CostCode = budget.CostCode;
    }
    domain::SaveLine(files, l);
  }
  // A line of a bundle of the company picked at the first line's warehouse, with a component at home
  // there and one whose default place is elsewhere when the company has such a bundle: the line form
  // shows its source, the pick ticket its components under it with their places.
  domain::TicketLine bundleLine;
  {
    pd::INMASTERRecord item;
    data::FileManager items(pd::INMASTERSchema(), item);
    items.SetFileOrder();
    domain::BundleBreaker breaker;
    const std::string warehouse = stock[0].LocationID.str();
    std::string chosen;
    while (items.TryNext() == data::Status::kOk) {
      if (item.AssemblyType != "B") continue;
      const domain::BundleBreaker::BreakDown parts = breaker.Components(item.ItemID.str(), core::Decimal(1));
      if (parts.fault || parts.components.size() < 2) continue;
      bool home = false, away = false;
      for (const domain::BundleComponent& c : parts.components) {
        (breaker.Item(c.item).location == warehouse ? home : away) = true;
      }
      if (chosen.empty()) chosen = item.ItemID.str();
      if (home && away) {
        chosen = item.ItemID.str();
        break;
      }
    }
    if (!chosen.empty()) {
      bundleLine = Line(stock[0], picks, 0, 2);
      bundleLine.ItemID = chosen;
      domain::SaveLine(files, bundleLine);
    }
  }
  // A bundle header among a pick ticket's lines, or an assembly to be built.
  auto assembly = [&](std::uint32_t ticket, const pd::INITEMRecord& built, bool bundle) {
    files.assembly() = {};
    files.assembly().TicketID = ticket;
    files.assembly().ItemID = built.ItemID;
    files.assembly().Quantity = 2;
    files.assembly().Location = built.LocationID;
    files.assembly().Bin = built.BinID;
    files.assembly().Bundle = bundle ? 1 : 0;
    files.assembly().Expanded = 1;
    files.assembly().Filled = 1;
    files.Assemblies().TryInsert();
    const std::uint32_t id = files.assembly().RecordID;
    for (int c = 4; c < 6; ++c) {
      domain::TicketLine l = Line(stock[static_cast<std::size_t>(c)], 0, id, c - 2);
      l.ExtQuantity = l.Quantity * core::Decimal(2);
      domain::SaveLine(files, l);
    }
  };
  assembly(picks, stock[3], true);
  {
    pd::NOTESRecord note;
    data::FileManager notes(pd::NOTESSchema(), note);
    note.Filename = "INTicket";
    note.EntityID = std::to_string(picks);
    note.Date = core::Today();
    note.Heading = "Delivery";
    note.Note = "Deliver to the north gate before 7 am; call the site foreman on arrival.";
    notes.Insert();
  }
  const std::uint32_t builds = Ticket(files, "1043", "A", "Pump sets for stock");
  assembly(builds, stock[3], false);
  // A ticket of 40 lines: two pages, the first ending with the continuation band.
  const std::uint32_t longTicket = Ticket(files, "1044", "T", "Restocking the service vans");
  for (int i = 0; i < 40; ++i) {
    domain::TicketLine l = Line(stock[static_cast<std::size_t>(i % 6)], longTicket, 0, 1);
    domain::SaveLine(files, l);
  }

  ui::ScriptDriver& driver = s.driver();
  const auto grab = [&](const std::string& name) { return s.Grab(name); };
  auto run = [&](std::uint32_t ticket) {
    files.FetchHeader(ticket);
    pd::INT = files.header();
    s.env().SetRequest(ui::request::kChange);
    s.Run("ticket form", [] { in::UpdateINTicket(); });
  };

  driver.In("UpdateINTicket")
      .Press("?TAB1")
      // The first line and the bundle header tagged as filled: their check boxes are ticked.
      .SelectRow("?LIST", 1)
      .Press("?TAG")
      .Do([](ui::Window& w) {
        const ui::ListData* rows = w.Ctl(w.Id("?LIST")).list;
        for (int r = 0; r < rows->RowCount(); ++r) {
          if (rows->Row(r).cells[1].text.rfind("- ", 0) == 0) w.Ctl(w.Id("?LIST")).selected = r + 1;
        }
      })
      .Press("?TAG")
      .Do(grab("ticket_form_lines"), "grab")
      .Press("?TAB3")
      .Do(grab("ticket_form_notes"), "grab")
      .Press("?TAB1")
      .SelectRow("?LIST", 1)
      .Press("?CHANGEDETAIL");
  driver.In("UpdateINTkDet").Do(grab("line_form"), "grab").Press("?CANCEL").ExpectClose(2);
  driver.In("UpdateINTicket").Press("?CANCEL").ExpectClose(2);
  run(picks);

  // The bundle line on its line form: its source shown like any line's.
  if (bundleLine.DetailID != 0) {
    files.FetchHeader(picks);
    in::tickets::HeaderBuffer(domain::FirstTicketSet()) = files.header();
    in::tickets::SetLineBuffer(domain::FirstTicketSet(), bundleLine);
    driver.In("UpdateINTkDet").Do(grab("line_form_bundle"), "grab").Press("?CANCEL").ExpectClose(2);
    s.env().SetRequest(ui::request::kChange);
    s.Run("bundle line form", [] { in::UpdateINTkDet(); });
  }

  driver.In("UpdateINTicket")
      .Press("?TAB2")
      .Press("?DASTAG:2")
      .Do(grab("ticket_form_assemblies"), "grab")
      .Press("?CHANGEASSEMBLY");
  driver.In("UpdateINAsHd")
      .Do(grab("assembly_form"), "grab")
      .SelectRow("?ComponentList", 1)
      .Press("?ChangeComponent");
  driver.In("UpdateINTkDetA").Do(grab("component_line_form"), "grab").Press("?CANCEL").ExpectClose(2);
  driver.In("UpdateINAsHd").Press("?CANCEL").ExpectClose(2);
  driver.In("UpdateINTicket").Press("?CANCEL").ExpectClose(2);
  run(builds);

  // The pick ticket in the previewer, as the ticket form's Print shows it.
  driver.In("ReportProgress").Timer();
  driver.In("ReportPreview").Do(grab("pick_ticket_preview"), "grab").Press("?Close");
  s.Run("pick ticket preview", [&] {
    if (in::RunPickTicket(domain::FirstTicketSet(), picks, true) != 1) s.Fail("pick ticket: not previewed");
  });
  // The first page of the pick ticket.
  s.Run("pick ticket", [&] {
    report::RunFolder folder;
    core::PageList pages = in::BuildPickTicket(domain::FirstTicketSet(), picks, folder);
    if (pages.empty()) {
      s.Fail("pick ticket: no page");
    } else {
      s.SavePage(pages.front(), "pick_ticket_page1", 100);
      // And as the PDF the previewer writes.
      s.driver().Ticking(in::pdf::PdfReportGenerator::kStatusWindow);
      report::ReportOutput* output = report::CurrentReportOutput();
      if (output == nullptr || !output->WritePdf(pages, s.out() / "pick_ticket.pdf", "Pick Ticket").ok) {
        s.Fail("pick ticket: no PDF");
      }
    }
    pages = in::BuildPickTicket(domain::FirstTicketSet(), longTicket, folder);
    if (pages.size() != 2) {
      s.Fail("pick ticket of 40 lines: not two pages");
    } else {
      s.SavePage(pages[0], "pick_ticket_long_page1", 100);
      s.SavePage(pages[1], "pick_ticket_long_page2", 100);
    }
  });
  // The long ticket under the company's logo: beside the company text, then above it (the heading
  // grows and the lines make room for 32 a page).
  s.Run("pick ticket logo", [&] {
    QImage picture(600, 340, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 160));
    {
      QPainter painter(&picture);
      painter.setPen(Qt::white);
      painter.setFont(QFont("Arial", 60, QFont::Bold));
      painter.drawText(picture.rect(), Qt::AlignCenter, "LOGO");
    }
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "tickets_screens_logo.png";
    picture.save(QString::fromStdString(file.string()));
    pd::SYSTEMSRecord sys;
    data::FileManager systems(pd::SYSTEMSSchema(), sys);
    if (systems.SetFileOrder() != data::Status::kOk || systems.TryNext() != data::Status::kOk) {
      s.Fail("pick ticket logo: no company record");
      return;
    }
    sys.UseUniversalLogo = 0;
    sys.InvoiceLogoID = "LOGO";
    systems.Update();
    pd::IMAGESRecord row;
    data::FileManager images(pd::IMAGESSchema(), row);
    row.Type = "ARInvoice";
    row.StringID = "LOGO";
    row.FileName = file.string();
    row.Position = "C";
    row.Scale = 100;
    images.Insert();
    in::StorePictureFile(row);
    for (const char* alignment : {"", "A"}) {
      row.Alignment = alignment;
      images.Update();
      report::RunFolder folder;
      const core::PageList pages = in::BuildPickTicket(domain::FirstTicketSet(), longTicket, folder);
      const std::string name = std::string("pick_ticket_logo_") + (*alignment == 'A' ? "above" : "beside");
      if (pages.size() != 2) {
        s.Fail(name + ": not two pages");
      } else {
        s.SavePage(pages[0], name + "_page1", 100);
        s.SavePage(pages[1], name + "_page2", 100);
        // And as the PDF the previewer writes.
        s.driver().Ticking(in::pdf::PdfReportGenerator::kStatusWindow);
        report::ReportOutput* output = report::CurrentReportOutput();
        if (output == nullptr || !output->WritePdf(pages, s.out() / (name + ".pdf"), "Pick Ticket").ok) {
          s.Fail(name + ": no PDF");
        }
      }
    }
    images.Delete();
    std::filesystem::remove(file);
  });
  return s.Finish(true);
}
