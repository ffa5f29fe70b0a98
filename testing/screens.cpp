/*
 * Drives windows from a script without showing them and saves pictures of windows and report pages
 * as PNG files. Open must succeed first: it prepares the output folder, company, settings,
 * renderer and services that the other steps use. Failures along the way are printed and counted
 * rather than ending the run, and Finish turns the count into the exit code.
 */
#include "testing/screens.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QThread>
#include <QWidget>
#include <iostream>

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/report/page_picture.h"
#include "platform/report/render/render.h"
#include "platform/report/run_folder.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/qt_application.h"
#include "tools/demo/demo.h"

namespace plr::testlib {

Screens::Screens(int argc, char** argv, std::string program)
    : args_(argv, argv + argc), program_(std::move(program)) {}

// The services hold pointers to the environment and the driver, so they go first; the company is
// closed only if Open got as far as opening it.
Screens::~Screens() {
  services_.reset();
  if (open_) data::Company::Close();
}

// Answers an exit code: 2 for missing arguments, 1 when the company or settings cannot be
// prepared, 0 when ready.
int Screens::Open() {
  if (args_.size() < 2) {
    std::cerr << "usage: " << program_ << " <output folder> [<company folder>]\n";
    return 2;
  }
  // Must come before the application is made, since Qt picks its platform then.
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  QtApplication();
  out_ = args_[1];
  std::filesystem::create_directories(out_);
  try {
    if (args_.size() > 2) {
      company_ = args_[2];
    } else {
      // Without a company folder argument, a demo company is generated in a folder of its own.
      madeCompany_.emplace("plr_" + program_ + "_");
      company_ = madeCompany_->path();
      demo::DemoOptions options;
      options.replace = true;
      demo::GenerateCompany(company_, options);
    }
    settings_.emplace("plr_" + program_ + "_ini_");
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  plrdata::RegisterAllFiles();
  if (data::Company::Open(company_) != data::Status::kOk) {
    std::cerr << data::LastError().Message() << "\n";
    return 1;
  }
  open_ = true;
  plrdata::USERID = "ADM";
  plrdata::INIPATH = settings().string();
  env_.options.listGreenBar = 0xE8F4E8;
  env_.settings = std::make_unique<core::IniFile>(settings() / "plrin.INI");
  renderer_.emplace();
  renderer_->SetShowWindows(false);
  driver_.SetObserver(&*renderer_);
  services_.emplace(ui::Services{&env_, &driver_, &driver_});
  return 0;
}

void Screens::UseReportValues(const std::string& companyName) {
  plrdata::COMPANYNAME = companyName;
  plrdata::PDFPATH = out_.string();
  plrdata::GLO.PRINTPREVIEW = 1;
  plrdata::REPORTSHADINGCOLOR = 0xE8E0D0;
}

std::function<void(ui::Window&)> ResizeWindowStep(ui::qt::QtRenderer& renderer, int width, int height) {
  return [&renderer, width, height](ui::Window& w) {
    QWidget* top = renderer.WindowWidget(w);
    if (top == nullptr) return;
    if (!top->isVisible()) {
      // Set before show(), so that the widget counts as visible without appearing on a screen.
      top->setAttribute(Qt::WA_DontShowOnScreen, true);
      top->show();
    }
    top->resize(width, height);
    QElapsedTimer waited;
    waited.start();
    // Lets Qt deliver the resize until the window has an event to handle, for at most about 5
    // seconds.
    while (!w.HasEvents() && waited.elapsed() < 5000) {
      QApplication::processEvents();
      QThread::msleep(10);
    }
  };
}

// The step runs later, from the script, and uses this object, which must still exist then.
std::function<void(ui::Window&)> Screens::Grab(const std::string& name) {
  return [this, name](ui::Window& w) {
    const std::string path = (out_ / (name + ".png")).string();
    if (!renderer_->Grab(w, path)) {
      Fail("cannot grab " + path);
    } else {
      std::cout << path << "\n";
    }
  };
}

bool Screens::SavePage(const std::filesystem::path& page, const std::string& name, double dpi) {
  const std::string path = (out_ / (name + ".png")).string();
  const QImage image = report::RenderPageImage(report::ReadPageFile(page), dpi);
  if (!image.save(QString::fromStdString(path))) {
    Fail("cannot save " + path);
    return false;
  }
  std::cout << path << "\n";
  return true;
}

bool Screens::Run(const std::string& what, const std::function<void()>& procedure) {
  try {
    procedure();
    return true;
  } catch (const std::exception& e) {
    Fail(what + ": " + e.what());
    return false;
  }
}

void Screens::ResetDriver() {
  // Assigned in place, so the pointers held by the services stay valid; the observer has to be set
  // again on the new driver.
  driver_ = ui::ScriptDriver();
  driver_.SetObserver(&*renderer_);
}

void Screens::Fail(const std::string& message) {
  std::cerr << message << "\n";
  ++failures_;
}

// With scriptMustFinish, steps left in the script also make the result 1, even when nothing
// failed.
int Screens::Finish(bool scriptMustFinish) {
  bool ok = failures_ == 0;
  if (scriptMustFinish && !driver_.Finished()) {
    std::cerr << "script left: " << driver_.Remaining() << "\n";
    ok = false;
  }
  return ok ? 0 : 1;
}

// Reads in file order and keeps rows with a quantity above 5, so exactly 5 is left out. Fewer than
// n rows come back when the file ends first, and none when it cannot be read.
std::vector<plrdata::INITEMRecord> StockRowsOnHand(std::size_t n) {
  std::vector<plrdata::INITEMRecord> rows;
  plrdata::INITEMRecord row;
  data::FileManager file(plrdata::INITEMSchema(), row);
  if (file.SetFileOrder() != data::Status::kOk) return rows;
  while (rows.size() < n && file.TryNext() == data::Status::kOk) {
    if (row.Quantity > core::Decimal(5)) rows.push_back(row);
  }
  return rows;
}

}  // namespace plr::testlib
