// Test helpers for the ticket prints run in the report frame: an output that records what was
// previewed and hands everything to the library's own output (the previewer window of the scripted
// driver, the recording desktop's printer, the PDF writer), the GUI application the PDF writer
// needs; tools are run through the shared test library's RunTool. DesktopPrinting makes a recording
// desktop the environment's printer too (the company fixture's recording printer would take the
// prints otherwise).
#pragma once

#include <QGuiApplication>
#include <string>
#include <vector>

#include "platform/env/env.h"
#include "platform/report/page_picture.h"
#include "platform/report/run_folder.h"
#include "plrin/report_frame/system_output.h"
#include "suite/siblings/desktop.h"
#include "testing/run_tool.h"

namespace plr::in::testing {

class CapturingOutput : public reports::SystemReportOutput {
 public:
  struct Shown {
    std::string title;
    std::string dump;
    bool offerExport = true;
    std::size_t pages = 0;
  };
  report::PreviewChoice Preview(const report::PreviewRequest& request) override {
    previews.push_back(
        {request.title, report::DumpPages(request.pages), request.offerExport, request.pages.size()});
    return SystemReportOutput::Preview(request);
  }
  std::vector<Shown> previews;
};

inline void EnsureGuiApp() {
  if (QGuiApplication::instance()) return;
  static int argc = 1;
  static char name[] = "tickets_tests";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

// The recording desktop installed as the desktop and, through a desktop printer, as the
// environment's printer, for the life of the object.
class DesktopPrinting {
 public:
  DesktopPrinting() { siblings::SetDesktop(&desktop); }
  ~DesktopPrinting() { siblings::SetDesktop(nullptr); }
  DesktopPrinting(const DesktopPrinting&) = delete;
  DesktopPrinting& operator=(const DesktopPrinting&) = delete;

  siblings::RecordingDesktop desktop;

 private:
  static env::Services WithPrinter(env::Printer* printer) {
    env::Services services = env::Installed();
    services.printer = printer;
    return services;
  }
  siblings::DesktopPrinter printer_{&desktop};
  env::ScopedServices installed_{WithPrinter(&printer_)};
};

using testlib::RunTool;

}  // namespace plr::in::testing
