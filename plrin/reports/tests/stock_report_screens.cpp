// Pictures of the stock report families on the demo company, drawn by the Qt renderer offscreen:
// for each family its limits form, a previewed page (and its PDF) and its saved-limits browse.
//   stock_report_screens <output folder> [<company folder>]
// Without a company folder a small demo company is made in a temporary folder. Not a test.
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <functional>
#include <iostream>

#include "platform/data/company.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/script_driver.h"
#include "plrin/reports/count_worksheet.h"
#include "plrin/reports/stock_reports.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "tools/demo/demo.h"

int main(int argc, char** argv) {
  using namespace plr;  // NOLINT(google-build-using-namespace)
  if (argc < 2) {
    std::cerr << "usage: stock_report_screens <output folder> [<company folder>]\n";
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
    company = std::filesystem::temp_directory_path() / ("plr_stock_report_screens_" + std::to_string(::getpid()));
    demo::DemoOptions options;
    options.replace = true;
    demo::GenerateCompany(company, options);
  }
  plrdata::RegisterAllFiles();
  if (data::Company::Open(company) != data::Status::kOk) {
    std::cerr << data::LastError().Message() << "\n";
    return 1;
  }
  plrdata::USERID = "ADM";
  plrdata::COMPANYNAME = "Brookside Supply";
  plrdata::PDFPATH = out.string();
  plrdata::GLO.PRINTPREVIEW = 1;
  plrdata::REPORTSHADINGCOLOR = 0xE8E0D0;

  ui::BasicEnvironment env;
  env.options.listGreenBar = 0xE8F4E8;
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
  struct Family {
    std::string name, form;
    std::function<void(ui::ScriptDriver&)> fill;
    std::function<void()> browse;
  };
  const std::vector<Family> families = {
      {"stock_status", "UpdateINStockStatLimits",
       [](ui::ScriptDriver& d) { d.Type("?POL:ReportTitle", "Main warehouse stock").Press("?POL:Unreconciled"); },
       [] { in::reports::BrowseINStockStatLimits(); }},
      {"reorder", "UpdateINReorderLimits",
       [](ui::ScriptDriver& d) { d.Type("?POL:ReportTitle", "Items to reorder"); },
       [] { in::reports::BrowseINReorderLimits(); }},
      {"serial", "UpdateINSerialLimits",
       [](ui::ScriptDriver& d) { d.Type("?POL:ReportTitle", "Serial numbers").Press("?POL:Unreconciled"); },
       [] { in::reports::BrowseINSerialLimits(); }},
      {"serial_job", "UpdateINSerialLimits",
       [](ui::ScriptDriver& d) { d.Type("?POL:ReportTitle", "Serial numbers by job").Press("?ReportType:J"); },
       [] { in::reports::BrowseINSerialLimits(); }},
      {"ranking", "UpdateINRankingLimits",
       [](ui::ScriptDriver& d) { d.Type("?POL:ReportTitle", "Best sellers").Press("?Rank:F"); },
       [] { in::reports::BrowseINRankingLimits(); }},
      {"count_worksheet", "UpdateINCountLimits",
       [](ui::ScriptDriver& d) {
         d.Type("?POL:ReportTitle", "Year-end count").Press("?POL:Unreconciled").Press("?Sort:L");
       },
       [] { in::reports::BrowseINCountLimits(); }},
  };
  for (const Family& f : families) {
    driver.In("SavedLimitsBrowse").Press("?Insert");
    driver.In(f.form);
    f.fill(driver);
    driver.Do(grab(f.name + "_form"), "grab").Press("?SavePrint");
    driver.In("ReportProgress").Timer();
    driver.In("ReportPreview").Do(grab(f.name + "_preview"), "grab").Press("?Pdf");
    driver.AnswerFile((out / (f.name + ".pdf")).string()).Answer("&No");
    driver.In(f.form).Press("?OK").ExpectClose(1);
    driver.In("SavedLimitsBrowse").Do(grab(f.name + "_browse"), "grab").Press("?Close").ExpectClose(1);
    try {
      f.browse();
    } catch (const std::exception& e) {
      std::cerr << f.name << ": " << e.what() << "\n" << driver.Remaining() << "\n";
      ++failures;
      break;
    }
  }
  data::Company::Close();
  return failures == 0 ? 0 : 1;
}
