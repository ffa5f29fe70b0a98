// Pictures and PDFs of the listing families and the bill of materials on the demo company: for each
// family the saved-limits browse adds a set through the limits form, Save and Print previews it
// (picture of the previewed page) and writes its PDF. Not a test.
//   listing_screens <output folder> [<company folder>]
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <functional>
#include <iostream>

#include "platform/data/company.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/script_driver.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/listings.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "tools/demo/demo.h"

int main(int argc, char** argv) {
  using namespace plr;  // NOLINT(google-build-using-namespace)
  if (argc < 2) {
    std::cerr << "usage: listing_screens <output folder> [<company folder>]\n";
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
    company = std::filesystem::temp_directory_path() / ("plr_listing_screens_" + std::to_string(::getpid()));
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
    std::function<void(ui::ScriptDriver&)> fill;
    bool asksTitle;
    std::function<void()> browse;
  };
  const Family families[] = {
      {"bom", "UpdateBOMLimits", [](ui::ScriptDriver&) {}, true, [] { in::reports::BrowseBOMLimits(); }},
      {"master", "UpdateINMasterListLimits",
       [](ui::ScriptDriver& d) { d.Press("?POL:PartiallyReconciled"); }, false,
       [] { in::reports::BrowseINMasterListLimits(); }},
      {"locations", "UpdateINLocListLimits", [](ui::ScriptDriver& d) { d.Press("?POL:SelectedPONumbers"); }, false,
       [] { in::reports::BrowseINLocListLimits(); }},
      {"sales_levels", "UpdateINSalesListLimits", [](ui::ScriptDriver&) {}, false,
       [] { in::reports::BrowseINSalesListLimits(); }},
      {"price_list", "UpdateINPriceListLimits", [](ui::ScriptDriver&) {}, false,
       [] { in::reports::BrowseINPriceListLimits(); }},
      {"purchase", "UpdateINPurchaseListLimits", [](ui::ScriptDriver& d) { d.Press("?Sort:P"); }, false,
       [] { in::reports::BrowseINPurchaseListLimits(); }},
  };
  for (const Family& f : families) {
    driver.In("SavedLimitsBrowse").Press("?Insert");
    driver.In(f.form).Type("?POL:ReportTitle", std::string("Demo ") + f.name);
    f.fill(driver);
    driver.Do(grab(std::string(f.name) + "_form"), "grab").Press("?SavePrint");
    driver.In("ReportProgress").Timer();
    if (f.asksTitle) driver.In("GetUserReportTitle").Do(grab("bom_title"), "grab").Press("?OK");
    driver.In("ReportPreview").Do(grab(std::string(f.name) + "_preview"), "grab").Press("?Pdf");
    driver.AnswerFile((out / (std::string(f.name) + ".pdf")).string()).Answer("&No");
    driver.In(f.form).Press("?OK").ExpectClose(1);
    driver.In("SavedLimitsBrowse").Do(grab(std::string(f.name) + "_browse"), "grab").Press("?Close").ExpectClose(1);
    try {
      f.browse();
    } catch (const std::exception& e) {
      std::cerr << f.name << ": " << e.what() << "\n";
      ++failures;
      driver = ui::ScriptDriver();
      driver.SetObserver(&renderer);
    }
  }
  data::Company::Close();
  return failures == 0 ? 0 : 1;
}
