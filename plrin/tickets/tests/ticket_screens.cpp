// Pictures of the pick ticket windows and of a pick ticket page on the demo company, drawn by the Qt
// renderer offscreen:
//   tickets_screens <output folder> [<company folder>]
// Without a company folder a small demo company is made in a temporary folder. A ticket with lines,
// an expanded assembly and a note, and an assembly ticket, are written through the ticket service
// first. Not a test: the pictures are for people to look at.
#include <QApplication>
#include <QImage>

#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "platform/report/page_picture.h"
#include "platform/report/render/render.h"
#include "platform/report/run_folder.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/script_driver.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/tickets/pick_ticket_print.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "tools/demo/demo.h"

namespace {

using namespace plr;  // NOLINT(google-build-using-namespace)
namespace pd = plr::plrdata;
namespace domain = plr::in::domain;

// Stock rows with something on hand, for lines that pick real stock.
std::vector<pd::INITEMRecord> StockRows(std::size_t n) {
  std::vector<pd::INITEMRecord> out;
  pd::INITEMRecord row;
  data::FileManager file(pd::INITEMSchema(), row);
  if (file.SetFileOrder() != data::Status::kOk) return out;
  while (out.size() < n && file.TryNext() == data::Status::kOk) {
    if (row.Quantity > core::Decimal(5)) out.push_back(row);
  }
  return out;
}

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
  if (argc < 2) {
    std::cerr << "usage: tickets_screens <output folder> [<company folder>]\n";
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  QApplication app(argc, argv);
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  std::filesystem::path company;
  if (argc > 2) {
    company = argv[2];
  } else {
    company = std::filesystem::temp_directory_path() / ("plr_tickets_screens_" + std::to_string(::getpid()));
    demo::DemoOptions options;
    options.replace = true;
    demo::GenerateCompany(company, options);
  }
  pd::RegisterAllFiles();
  if (data::Company::Open(company) != data::Status::kOk) {
    std::cerr << data::LastError().Message() << "\n";
    return 1;
  }
  const auto settings =
      std::filesystem::temp_directory_path() / ("plr_tickets_screens_ini_" + std::to_string(::getpid()));
  std::filesystem::create_directories(settings);
  pd::USERID = "ADM";
  pd::INIPATH = settings.string();
  pd::COMPANYNAME = "Pallaro Supply Co.";
  pd::INB = {};
  pd::INB.BatchID = 1;
  pd::INB.Description = "Monday picks";

  // The tickets to show.
  std::vector<pd::INITEMRecord> stock = StockRows(6);
  if (stock.size() < 6) {
    std::cerr << "the company has too little stock\n";
    return 1;
  }
  domain::TicketFiles files(domain::FirstTicketSet());
  const std::uint32_t picks = Ticket(files, "1042", "T", "Materials for the Riverside job");
  for (int i = 0; i < 3; ++i) {
    domain::TicketLine l = Line(stock[static_cast<std::size_t>(i)], picks, 0, 2 + i);
    domain::SaveLine(files, l);
  }
  auto assembly = [&](std::uint32_t ticket, const pd::INITEMRecord& built) {
    files.assembly() = {};
    files.assembly().TicketID = ticket;
    files.assembly().ItemID = built.ItemID;
    files.assembly().Quantity = 2;
    files.assembly().Location = built.LocationID;
    files.assembly().Bin = built.BinID;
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
  assembly(picks, stock[3]);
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
  assembly(builds, stock[3]);

  ui::BasicEnvironment env;
  env.options.listGreenBar = 0xE8F4E8;
  env.settings = std::make_unique<core::IniFile>(settings / "plrin.INI");
  ui::qt::QtRenderer renderer;
  renderer.SetShowWindows(false);
  ui::ScriptDriver driver;
  driver.SetObserver(&renderer);
  ui::ScopedServices use({&env, &driver, &driver});
  int failures = 0;
  auto grab = [&](const std::string& name) {
    return [&, name](ui::Window& w) {
      const std::string path = (out / (name + ".png")).string();
      if (!renderer.Grab(w, path)) {
        std::cerr << "cannot grab " << path << "\n";
        ++failures;
      } else {
        std::cout << path << "\n";
      }
    };
  };
  auto run = [&](std::uint32_t ticket) {
    files.FetchHeader(ticket);
    pd::INT = files.header();
    env.SetRequest(ui::request::kChange);
    try {
      in::UpdateINTicket();
    } catch (const std::exception& e) {
      std::cerr << "ticket form: " << e.what() << "\n";
      ++failures;
    }
  };

  driver.In("UpdateINTicket")
      .Press("?TAB1")
      .Do(grab("ticket_form_lines"), "grab")
      .Press("?TAB3")
      .Do(grab("ticket_form_notes"), "grab")
      .Press("?TAB1")
      .SelectRow("?LIST", 1)
      .Press("?CHANGEDETAIL");
  driver.In("UpdateINTkDet").Do(grab("line_form"), "grab").Press("?CANCEL").ExpectClose(2);
  driver.In("UpdateINTicket").Press("?CANCEL").ExpectClose(2);
  run(picks);

  driver.In("UpdateINTicket").Press("?TAB2").Do(grab("ticket_form_assemblies"), "grab").Press("?CHANGEASSEMBLY");
  driver.In("UpdateINAsHd").Do(grab("assembly_form"), "grab").Press("?CANCEL").ExpectClose(2);
  driver.In("UpdateINTicket").Press("?CANCEL").ExpectClose(2);
  run(builds);

  // The pick ticket in the previewer, as the ticket form's Print shows it.
  driver.In("ReportProgress").Timer();
  driver.In("ReportPreview").Do(grab("pick_ticket_preview"), "grab").Press("?Close");
  try {
    if (in::RunPickTicket(domain::FirstTicketSet(), picks, true) != 1) ++failures;
  } catch (const std::exception& e) {
    std::cerr << "pick ticket: " << e.what() << "\n";
    ++failures;
  }
  // Its first page alone, at full size.
  try {
    report::RunFolder folder;
    std::vector<std::filesystem::path> pages = in::BuildPickTicket(domain::FirstTicketSet(), picks, folder);
    if (pages.empty()) {
      ++failures;
    } else {
      const QImage image = report::RenderPageImage(report::ReadPageFile(pages.front()), 100);
      const std::string path = (out / "pick_ticket_page1.png").string();
      if (image.save(QString::fromStdString(path))) {
        std::cout << path << "\n";
      } else {
        ++failures;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "pick ticket: " << e.what() << "\n";
    ++failures;
  }
  data::Company::Close();
  std::error_code ec;
  std::filesystem::remove_all(settings, ec);
  if (argc <= 2) std::filesystem::remove_all(company, ec);
  return failures == 0 && driver.Finished() ? 0 : 1;
}
