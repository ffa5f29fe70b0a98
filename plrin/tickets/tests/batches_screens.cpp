// Pictures of the batch windows on the demo company, drawn by the Qt renderer offscreen:
//   batches_screens <output folder> [<company folder>]
// Without a company folder a small demo company is made in a temporary folder. Both batch lists
// with a tagged batch and a batch claimed by another user, the batch form and the first page of a
// proof listing. Not a test: the pictures are for people to look at.
#include <QApplication>
#include <QImage>

#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "platform/data/company.h"
#include "platform/report/page_picture.h"
#include "platform/report/render/render.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/script_driver.h"
#include "plrin/frame/library.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/desktop.h"
#include "tools/demo/demo.h"

namespace plr::in {
void BrowseINBatch();
void BrowseINBatchB();
}  // namespace plr::in

namespace {

using namespace plr;  // NOLINT(google-build-using-namespace)

// Draws the first page of what would be previewed.
class PictureDesktop : public siblings::RecordingDesktop {
 public:
  explicit PictureDesktop(std::filesystem::path out) : out_(std::move(out)) {}
  siblings::PrintOutcome PrintPages(const std::vector<std::filesystem::path>& pages,
                                    const siblings::PrintRequest& request, std::string* error) override {
    if (!pages.empty()) {
      const QImage image = report::RenderPageImage(report::ReadPageFile(pages.front()), 110);
      const std::string path = (out_ / "proof_listing_page1.png").string();
      if (image.save(QString::fromStdString(path))) std::cout << path << "\n";
    }
    return RecordingDesktop::PrintPages(pages, request, error);
  }

 private:
  std::filesystem::path out_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: batches_screens <output folder> [<company folder>]\n";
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
    company = std::filesystem::temp_directory_path() / ("plr_batches_screens_" + std::to_string(::getpid()));
    demo::DemoOptions options;
    options.replace = true;
    demo::GenerateCompany(company, options);
  }
  plrdata::RegisterAllFiles();
  if (data::Company::Open(company) != data::Status::kOk) {
    std::cerr << data::LastError().Message() << "\n";
    return 1;
  }
  const auto settings =
      std::filesystem::temp_directory_path() / ("plr_batches_screens_ini_" + std::to_string(::getpid()));
  std::filesystem::create_directories(settings);
  plrdata::USERID = "ADM";
  plrdata::COMPANYID = "PAL";
  plrdata::INIPATH = settings.string();
  plrdata::APPDATAFOLDER = settings.string();
  plrdata::COMPANYNAME = "Pallaro Supply";
  plrdata::GLO.LISTBOXGREENBAR = 0xE8F4E8;
  plrdata::GLO.RECORDCOUNTS = 1;
  plrdata::GLO.PRINTPREVIEW = 1;
  in::LibraryIni().Init(settings / "plrin.INI");
  // Another user holds batch 2 and is logged in.
  {
    plrdata::NETUSERRecord net;
    data::FileManager users(plrdata::NETUSERSchema(), net);
    net.UserID = "WHS";
    net.CompanyID = "PAL";
    users.TryInsert();
    plrdata::INBATCHRecord b;
    data::FileManager batches(plrdata::INBATCHSchema(), b);
    b.BatchID = 2;
    if (batches.TryFetch("KeyBatchID") == data::Status::kOk) {
      b.InUseUserID = "WHS";
      batches.TryUpdate();
    }
  }

  ui::BasicEnvironment env;
  env.options.listGreenBar = 0xE8F4E8;
  env.options.recordCounts = true;
  env.settings = std::make_unique<core::IniFile>(settings / "plrin.INI");
  ui::qt::QtRenderer renderer;
  renderer.SetShowWindows(false);
  ui::ScriptDriver driver;
  driver.SetObserver(&renderer);
  ui::ScopedServices use({&env, &driver, &driver});
  PictureDesktop desktop(out);
  siblings::SetDesktop(&desktop);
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

  driver.In("BrowseINBatch")
      .Press("?DASTAG")
      .Do(grab("batch_list"), "grab")
      .Press("?PROOFLIST");
  // The proof listing of the tagged batches in the previewer.
  driver.In("ReportProgress").Timer();
  driver.In("ReportPreview")
      .Do(grab("proof_listing_preview"), "grab")
      .Press("?ZoomIn")
      .Press("?ZoomIn")
      .Do(grab("proof_listing_preview_zoomed"), "grab")
      .Press("?Close");
  driver.In("BrowseINBatch").Press("?CHANGEBATCH");
  driver.In("UpdateINBatch").Do(grab("batch_form"), "grab").Press("?CANCEL").ExpectClose(2);
  driver.In("BrowseINBatch").Press("?CLOSE").ExpectClose(1);
  driver.In("BrowseINBatchB").SelectRow("?BROWSE:1", 4).Press("?DASTAG").Do(grab("batch_list_b"), "grab");
  driver.Press("?CLOSE").ExpectClose(1);
  try {
    in::BrowseINBatch();
    in::BrowseINBatchB();
  } catch (const std::exception& e) {
    std::cerr << "batch windows: " << e.what() << "\n";
    ++failures;
  }
  if (!driver.Finished()) {
    std::cerr << "script left: " << driver.Remaining() << "\n";
    ++failures;
  }
  siblings::SetDesktop(nullptr);
  data::Company::Close();
  std::error_code ec;
  std::filesystem::remove_all(settings, ec);
  if (argc <= 2) std::filesystem::remove_all(company, ec);
  return failures == 0 ? 0 : 1;
}
