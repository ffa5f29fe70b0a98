// Pictures of the adjustment windows on the demo company, drawn by the Qt renderer offscreen:
//   adjustments_screens <output folder> [<company folder>]
// Without a company folder a small demo company is made in a temporary folder. Two adjustments and
// an import source with a file are written first. Not a test: the pictures are for people to look at.
#include <QApplication>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/script_driver.h"
#include "plrin/adjustments/adjustment_windows.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/import/import_run.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "tools/demo/demo.h"

namespace {

using namespace plr;  // NOLINT(google-build-using-namespace)
namespace pd = plr::plrdata;
namespace domain = plr::in::domain;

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: adjustments_screens <output folder> [<company folder>]\n";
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
    company = std::filesystem::temp_directory_path() / ("plr_adjust_screens_" + std::to_string(::getpid()));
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
      std::filesystem::temp_directory_path() / ("plr_adjust_screens_ini_" + std::to_string(::getpid()));
  std::filesystem::create_directories(settings);
  pd::USERID = "ADM";
  pd::INIPATH = settings.string();
  pd::COMPANYNAME = "Pallaro Supply Co.";

  std::vector<pd::INITEMRecord> stock = StockRows(3);
  if (stock.size() < 3) {
    std::cerr << "the company has too little stock\n";
    return 1;
  }
  domain::TicketFiles files(domain::FirstTicketSet());
  auto store = [&](const pd::INITEMRecord& s, bool addition, const char* qty, const char* text) {
    std::uint32_t id = 0;
    domain::CreateAdjustmentHeader(files, id);
    domain::AdjustmentEdit e;
    e.ticketId = id;
    e.addition = addition;
    e.line.ItemID = s.ItemID;
    e.line.LocationFrom = s.LocationID;
    e.line.BinFrom = s.BinID;
    e.line.Quantity = core::Decimal::FromString(qty);
    e.line.UnitCost = 12.5;
    e.line.NetSalesPrice = core::Decimal::FromString(qty) * core::Decimal::FromString("12.5");
    e.line.ValueType = "GL Account";
    e.line.Account = "5900-00";
    e.description = text;
    e.date = core::Today();
    domain::SaveAdjustment(files, e, true);
  };
  store(stock[0], true, "4", "Found in the back room");
  store(stock[1], false, "2", "Damaged in transit");
  const auto importFile = settings / "adjustments.csv";
  std::ofstream(importFile) << stock[2].ItemID.str() << "," << stock[2].LocationID.str() << ","
                            << stock[2].BinID.str() << ",3,9.75,5900-00,Recount\n"
                            << "NOPE,MAIN,A1,1,1,5900-00,\n"
                            << stock[2].ItemID.str() << ",,,0,,5900-00,\n";
  {
    pd::JCLIMITSRecord rec;
    domain::PrimeImportSource(rec);
    rec.ReportTitle = "Cycle count file";
    rec.JobTo = "MM/DD/YYYY";
    rec.NameFrom = importFile.string();
    rec.FieldMap = "I00L00A00Q00U00a00d00";
    data::FileManager limits(pd::JCLIMITSSchema(), rec);
    limits.Insert();
  }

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

  driver.In("BrowseINAdjust").Do(grab("adjustment_list"), "grab").Do([](ui::Window& w) {
    w.Ctl(w.Id("?LIST")).selected = w.Ctl(w.Id("?LIST")).list->RowCount() - 1;
  }).Press("?CHANGE");
  driver.In("UpdateINAdjust").Do(grab("adjustment_form_add"), "grab").Press("?CANCEL").ExpectClose(2);
  driver.In("BrowseINAdjust").Do([](ui::Window& w) {
    w.Ctl(w.Id("?LIST")).selected = w.Ctl(w.Id("?LIST")).list->RowCount();
  }).Press("?CHANGE");
  driver.In("UpdateINAdjust").Do(grab("adjustment_form_remove"), "grab").Press("?CANCEL").ExpectClose(2);
  driver.In("BrowseINAdjust").Press("?PHYSICALCOUNT");
  driver.In("EnterInventoryCount").Do(grab("count_entry"), "grab").Press("?CANCEL");
  driver.In("BrowseINAdjust").Press("?IMPORT");
  driver.In("ImportAdjustments").Press("?ChangeSource");
  driver.In("UpdateAdjustmentImport").Do(grab("import_source_form"), "grab").Press("?CANCEL");
  driver.In("ImportAdjustments").Press("?Preview");
  driver.In("BrowseErrQue").Do(grab("import_error_list"), "grab").Press("?Proceed");
  driver.In("ImportAdjustments").Do(grab("import_preview"), "grab").Press("?CLOSE");
  driver.In("BrowseINAdjust").Press("?CLOSE");
  try {
    in::BrowseINAdjust();
  } catch (const std::exception& e) {
    std::cerr << "adjustment list: " << e.what() << "\n";
    ++failures;
  }
  data::Company::Close();
  std::error_code ec;
  std::filesystem::remove_all(settings, ec);
  if (argc <= 2) std::filesystem::remove_all(company, ec);
  if (!driver.Finished()) std::cerr << driver.Remaining();
  return failures == 0 && driver.Finished() ? 0 : 1;
}
