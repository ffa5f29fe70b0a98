// Pictures of the valuation family's windows on the demo company, drawn by the Qt renderer
// offscreen: the saved-limits browse, the limits form, a previewed page; the run ends with a PDF.
//   report_screens <output folder> [<company folder>]
// Without a company folder a small demo company is made in a temporary folder. Not a test.
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <iostream>

#include "platform/data/company.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/script_driver.h"
#include "plrin/reports/valuation.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "tools/demo/demo.h"

int main(int argc, char** argv) {
  using namespace plr;  // NOLINT(google-build-using-namespace)
  if (argc < 2) {
    std::cerr << "usage: report_screens <output folder> [<company folder>]\n";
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
    company = std::filesystem::temp_directory_path() / ("plr_report_screens_" + std::to_string(::getpid()));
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
  driver.In("SavedLimitsBrowse").Press("?Insert");
  driver.In("UpdateINValuationLimits")
      .Type("?POL:ReportTitle", "Year-end valuation")
      .Press("?POL:SelectedCostCodes")
      .Type("?POL:CostCodeFrom", "MAIN")
      .Focus("?POL:CostCodeTo")
      .Do(grab("valuation_form"), "grab")
      .Press("?SavePrint");
  driver.In("ReportProgress").Timer();
  driver.In("ReportPreview").Do(grab("valuation_preview"), "grab").Press("?Pdf");
  driver.AnswerFile((out / "valuation.pdf").string()).Answer("&No");
  driver.In("UpdateINValuationLimits").Press("?OK").ExpectClose(1);
  driver.In("SavedLimitsBrowse").Do(grab("valuation_browse"), "grab").Press("?Close").ExpectClose(1);
  try {
    in::reports::BrowseINValuationLimits();
  } catch (const std::exception& e) {
    std::cerr << "valuation: " << e.what() << "\n";
    ++failures;
  }
  data::Company::Close();
  return failures == 0 ? 0 : 1;
}
