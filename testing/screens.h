// The set-up shared by the picture programs (`<name>_screens <output folder> [<company folder>]`):
// the offscreen Qt application, the output folder, the company (the one named, or a small demo
// company made in a private temporary folder and removed at the end), the shared values of user ADM
// with the settings in a private temporary folder, and the window services: a BasicEnvironment with
// the settings file plrin.INI and a scripted driver whose windows the Qt renderer draws. Grab and
// SavePage write pictures into the output folder, print their paths and count what failed.
//
//   testlib::Screens s(argc, argv, "report_screens");
//   if (const int rc = s.Open(); rc != 0) return rc;
//   s.driver().In("SavedLimitsBrowse").Do(s.Grab("valuation_browse"), "grab").Press("?Close");
//   (s.Resize(1400, 900) as a step first draws it at that size)
//   s.Run("valuation", [] { in::reports::BrowseINValuationLimits(); });
//   return s.Finish();
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/env/temporary.h"
#include "platform/ui/environment.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/script_driver.h"
#include "suite/plrdata/files/inventory_tickets.h"

namespace plr::testlib {

// A script step that sizes a window's widget to `width` by `height` pixels as the user would (the
// window is shown offscreen first) and waits until the window has taken the size, so the next step
// sees it laid out for it.
std::function<void(ui::Window&)> ResizeWindowStep(ui::qt::QtRenderer& renderer, int width, int height);

class Screens {
 public:
  Screens(int argc, char** argv, std::string program);
  ~Screens();  // closes the company and removes the temporary folders
  Screens(const Screens&) = delete;
  Screens& operator=(const Screens&) = delete;

  // Sets everything up; 0 when done, else the exit code of the program (2: usage, 1: the company
  // could not be made or opened), with the reason printed.
  int Open();

  const std::filesystem::path& out() const { return out_; }
  const std::filesystem::path& company() const { return company_; }
  const std::filesystem::path& settings() const { return settings_->path(); }
  ui::BasicEnvironment& env() { return env_; }
  ui::qt::QtRenderer& renderer() { return *renderer_; }
  ui::ScriptDriver& driver() { return driver_; }

  // The shared values of report runs: the company's name on the pages, previews on, PDF files
  // into the output folder.
  void UseReportValues(const std::string& companyName);

  // A script step that draws the window into <out>/<name>.png.
  std::function<void(ui::Window&)> Grab(const std::string& name);
  // A script step that sizes the window as the user would (see ResizeWindowStep).
  std::function<void(ui::Window&)> Resize(int width, int height) {
    return ResizeWindowStep(*renderer_, width, height);
  }
  // Draws a page file at `dpi` into <out>/<name>.png.
  bool SavePage(const std::filesystem::path& page, const std::string& name, double dpi);
  // Runs `procedure`; an exception it throws is printed under `what` and counted.
  bool Run(const std::string& what, const std::function<void()>& procedure);
  // A fresh scripted driver, drawn by the renderer (after a script broke off).
  void ResetDriver();
  void Fail(const std::string& message);
  int failures() const { return failures_; }

  // The exit code: 0 when nothing failed (and, with `scriptMustFinish`, the script was played to
  // its end; what was left is printed).
  int Finish(bool scriptMustFinish = false);

 private:
  std::vector<std::string> args_;
  std::string program_;
  std::filesystem::path out_;
  std::filesystem::path company_;
  std::optional<env::TemporaryFolder> madeCompany_;
  std::optional<env::TemporaryFolder> settings_;
  ui::BasicEnvironment env_;
  std::optional<ui::qt::QtRenderer> renderer_;
  ui::ScriptDriver driver_;
  std::optional<ui::ScopedServices> services_;
  bool open_ = false;
  int failures_ = 0;
};

// The first `n` stock rows (file order) with more than 5 on hand, for pictures of lines that pick
// real stock; fewer when the company has fewer.
std::vector<plrdata::INITEMRecord> StockRowsOnHand(std::size_t n);

}  // namespace plr::testlib
