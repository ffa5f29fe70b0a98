// Pictures of the movement and sales report families on the demo company, drawn by the Qt renderer
// offscreen: for each family the saved-limits browse, the limits form and a previewed page; the PDFs
// are made by the tests.
//   movement_screens <output folder> [<company folder>]
// Without a company folder a small demo company is made in a temporary folder. Not a test.
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>

#include "platform/data/company.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/script_driver.h"
#include "plrin/reports/movement_reports.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "tools/demo/demo.h"

int main(int argc, char** argv) {
  using namespace plr;  // NOLINT(google-build-using-namespace)
  if (argc < 2) {
    std::cerr << "usage: movement_screens <output folder> [<company folder>]\n";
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
    company = std::filesystem::temp_directory_path() / ("plr_movement_screens_" + std::to_string(::getpid()));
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
    const char* name;
    const char* form;
    std::function<void()> browse;
    std::function<void(ui::ScriptDriver&)> fill;
  };
  const std::vector<Family> families = {
      {"history", "UpdateINHistoryLimits", [] { in::reports::BrowseINHistoryLimits(); },
       [](ui::ScriptDriver& s) {
         s.Type("?POL:ReportTitle", "History of the first items")
             .Press("?Items:1")
             .Type("?POL:POFrom", "ANCHOR-DROPIN-1/2")
             .Type("?POL:POTo", "ANCHOR-WEDGE-3/8X3")
             .Press("?POL:BarColor");
       }},
      {"profit", "UpdateINProfitLimits", [] { in::reports::BrowseINProfitLimits(); },
       [](ui::ScriptDriver& s) { s.Type("?POL:ReportTitle", "Profit by item").Press("?Sort:I"); }},
      {"ticket_list", "UpdateINTicketListLimits", [] { in::reports::BrowseINTicketListLimits(); },
       [](ui::ScriptDriver& s) { s.Type("?POL:ReportTitle", "All posted tickets"); }},
  };
  for (const Family& f : families) {
    const std::string name = f.name;
    driver.In("SavedLimitsBrowse").Press("?Insert");
    f.fill(driver.In(f.form));
    driver.Do(grab(name + "_form"), "grab").Press("?SavePrint");
    driver.In("ReportProgress").Timer();
    driver.In("ReportPreview").Do(grab(name + "_preview"), "grab").Press("?Close");
    driver.In(f.form).Press("?OK").ExpectClose(1);
    driver.In("SavedLimitsBrowse").Do(grab(name + "_browse"), "grab").Press("?Close").ExpectClose(1);
    try {
      f.browse();
    } catch (const std::exception& e) {
      std::cerr << name << ": " << e.what() << "\n";
      ++failures;
    }
  }
  data::Company::Close();
  return failures == 0 ? 0 : 1;
}
