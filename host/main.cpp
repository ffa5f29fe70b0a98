// plrhost: the suite's host program. It opens the company and the user's session, loads the
// inventory library (libplrin.so) at run time, initialises it once and offers its procedures by
// name; or, with --run, calls one procedure and ends.
#include <time.h>
#include <unistd.h>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "host/desktop_services.h"
#include "host/library.h"
#include "host/menu_window.h"
#include "host/session.h"
#include "platform/env/env.h"
#include "platform/kits/help.h"
#include "platform/report/designer/designer_window.h"
#include "platform/report/runtime/runtime_report.h"
#include "platform/ui/prompter.h"
#include "platform/ui/qt/qt_prompter.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/window.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/net_user.h"
#include "suite/siblings/qt/qt_desktop.h"
#include "suite/siblings/shared_environment.h"

namespace plr::host {
namespace {

// The window environment until the library installs its own: the shared values, the settings file
// of window positions, help and the warning sound.
class HostEnvironment : public siblings::SharedValuesEnvironment {
 public:
  using SharedValuesEnvironment::SharedValuesEnvironment;
  void ShowHelp(ui::WindowManager&, std::string_view topic) override {
    if (!kits::ActiveHelpOpener().Open(plrdata::HELPNAME, topic)) {
      ui::Message(kits::MissingHelpText(plrdata::HELPNAME, topic), "Help", ui::MessageIcon::kInformation);
    }
  }
  void Beep() override { QApplication::beep(); }
};

// Screenshot mode: nobody answers, so every question is answered as if its box was closed.
class NoOnePrompter : public ui::Prompter {
 public:
  int Message(const ui::MessageRequest& r) override {
    std::cerr << "plrhost: message \"" << r.title << "\": " << r.text << "\n";
    return 0;
  }
  int Popup(const ui::PopupMenu&) override { return 0; }
  std::optional<std::string> FileDialog(const ui::FileDialogRequest&) override { return std::nullopt; }
  std::optional<core::Date> Calendar(const ui::CalendarRequest&) override { return std::nullopt; }
  std::optional<std::string> ChoosePrinter(const ui::PrinterRequest&) override { return std::nullopt; }
};

// Screenshot mode with --run: the first window that waits for input is saved as a picture; then
// every window is asked to close.
class ScreenshotHost : public ui::WindowHost {
 public:
  ScreenshotHost(ui::qt::QtHost& inner, std::filesystem::path png) : inner_(inner), png_(std::move(png)) {}
  void Opened(ui::Window& w) override { inner_.Opened(w); }
  void Changed(ui::Window& w) override { inner_.Changed(w); }
  void Closed(ui::Window& w, int response) override { inner_.Closed(w, response); }
  void Abandoned(ui::Window& w) noexcept override { inner_.Abandoned(w); }
  void TakeInputMeanwhile(ui::Window& w) override { inner_.TakeInputMeanwhile(w); }
  void WaitForInput(ui::Window& w) override {
    if (!taken_) {
      taken_ = true;
      ok_ = inner_.renderer().Grab(w, png_.string());
    }
    if (asked_ == &w) throw ui::NoInputError("The window " + w.name() + " does not close.");
    asked_ = &w;
    w.CloseDown();
  }
  bool taken() const { return taken_; }
  bool ok() const { return ok_; }

 private:
  ui::qt::QtHost& inner_;
  std::filesystem::path png_;
  const ui::Window* asked_ = nullptr;
  bool taken_ = false;
  bool ok_ = false;
};

// Milliseconds since the process started (its start time in /proc, in clock ticks since boot).
long long MillisecondsSinceStart() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long startTicks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) startTicks = std::stoull(field);
  }
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const long ticks = sysconf(_SC_CLK_TCK);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 -
         static_cast<long long>(startTicks * 1000 / static_cast<unsigned long long>(ticks));
}

// The program's own arguments: Qt's options (which QApplication takes) are left out.
std::vector<std::string> OwnArguments(int argc, char** argv) {
  static const std::set<std::string> withValue = {"-platform",        "-platformpluginpath",
                                                  "-platformtheme",   "-plugin",
                                                  "-qwindowgeometry", "-qwindowtitle",
                                                  "-qwindowicon",     "-style",
                                                  "-stylesheet",      "-display",
                                                  "-geometry",        "-title",
                                                  "-session"};
  static const std::set<std::string> flags = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (withValue.count(a)) {
      ++i;
      continue;
    }
    if (flags.count(a)) continue;
    args.push_back(a);
  }
  return args;
}

int Main(QApplication& app, const HostOptions& options) {
  const bool unattended = !options.screenshot.empty();
  auto report = [&](const std::string& title, const std::string& text) {
    // "|" starts a new line, as in every message of the suite.
    QString lines = QString::fromStdString(text);
    lines.replace('|', '\n');
    std::cerr << "plrhost: " << lines.toStdString() << "\n";
    if (!unattended && options.run.empty())
      QMessageBox::critical(nullptr, QString::fromStdString(title), lines);
  };

  // Nothing may wait for a person in screenshot mode: give up after two minutes.
  std::atomic<bool> finished{false};
  if (unattended) {
    std::thread([&finished] {
      for (int i = 0; i < 1200 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!finished) {
        std::cerr << "plrhost: the screenshot was not taken within two minutes\n";
        std::_Exit(3);
      }
    }).detach();
  }

  const std::filesystem::path programFolder = QCoreApplication::applicationDirPath().toStdString();
  const HostFolders folders = DefaultFolders(programFolder);
  // The verdict of the sweep of the company file's pages reaches this thread through this object,
  // which outlives the session (the session's close stops the sweep).
  QObject verdicts;
  Session session;
  std::string error;
  if (!session.Open(options, folders, &error)) {
    report("Cannot Start", error);
    return 1;
  }
  auto tellReadOnly = [&] {
    QString text = QString::fromStdString(session.readOnlyNotice());
    text.replace('|', '\n');
    std::cerr << "plrhost: " << text.toStdString() << "\n";
    if (!unattended && options.run.empty()) QMessageBox::warning(nullptr, "Read-Only", text);
  };
  if (!session.readOnlyNotice().empty()) tellReadOnly();
  // The sweep of the file's pages, held at the open, begins once the first window is shown; damage
  // it finds makes the session read-only then, and the user is told.
  // PLR_STARTUP_CHECKS=off is for the start-up benchmark only (with PLR_STARTUP_TIMING): the sweep is
  // not begun, to compare a start with it against one without.
  const char* timing = std::getenv("PLR_STARTUP_TIMING");
  const char* checks = std::getenv("PLR_STARTUP_CHECKS");
  const bool sweep = timing == nullptr || checks == nullptr || std::string_view(checks) != "off";
  auto startCheck = [&] {
    if (!sweep) return;
    session.StartCheck([&] {
      QMetaObject::invokeMethod(
          &verdicts,
          [&] {
            if (session.CheckJudged()) tellReadOnly();
          },
          Qt::QueuedConnection);
    });
  };

  // The logged-in record's lease is renewed while the host runs, so a host that is killed leaves
  // a row that later sessions recognise as stale.
  QTimer renewal;
  QObject::connect(&renewal, &QTimer::timeout, [&session] { session.Renew(); });
  renewal.start(std::chrono::duration_cast<std::chrono::milliseconds>(plrdata::kNetUserRenewal));

  HostEnvironment environment(folders.ini / "plrin.INI");
  ui::qt::QtHost qtHost;
  ui::qt::QtPrompter qtPrompter;
  NoOnePrompter noOne;
  ScreenshotHost screenshotHost(qtHost, options.screenshot);
  siblings::qt::QtDesktop desktop;
  siblings::SetDesktop(&desktop);
  // The environment's printer (the Qt desktop's) and mail sender (the suite's settings), for the whole run.
  const DesktopServices desktopServices(desktop);
  // The Qt report designer is the run-time report engine's designer in this program.
  report::runtime::SetDesignerHost(report::designer::RunDesigner);
  ui::WindowHost* host =
      unattended && !options.run.empty() ? static_cast<ui::WindowHost*>(&screenshotHost) : &qtHost;
  const ui::Services services{&environment, unattended ? static_cast<ui::Prompter*>(&noOne) : &qtPrompter,
                              host};
  ui::SetServices(services);

  const std::filesystem::path libraryFile = options.lib.empty() ? programFolder / "libplrin.so" : options.lib;
  std::unique_ptr<PlrinLibrary> library = PlrinLibrary::Load(libraryFile, &error);
  if (!library) {
    report("Cannot Load the Inventory Library", error);
    ui::UninstallServices(services);
    siblings::SetDesktop(nullptr);
    return 1;
  }
  library->Init();

  int rc = 0;
  if (!options.run.empty()) {
    const std::string name = library->Resolve(options.run);
    if (name.empty()) {
      std::cerr << "plrhost: " << UnknownProcedure(options.run).what() << " The procedures are:\n";
      for (const std::string& known : library->ProcedureNames()) std::cerr << "  " << known << "\n";
      rc = 2;
    } else {
      startCheck();
      try {
        const int response = library->Call(name, options.request);
        std::cout << name << " answered " << response << "\n";
      } catch (const std::exception& e) {
        // In screenshot mode the last window is left by an exception once it has been grabbed.
        if (!unattended || !screenshotHost.taken()) {
          std::cerr << "plrhost: " << name << " failed: " << e.what() << "\n";
          rc = 1;
        }
      }
      if (unattended && !screenshotHost.ok()) {
        std::cerr << "plrhost: "
                  << (screenshotHost.taken() ? "the picture could not be saved to " : "no window opened for ")
                  << options.screenshot << "\n";
        rc = 1;
      }
    }
  } else {
    MenuWindow menu(
        *library, [&library](const std::string& name, int request) { return library->Call(name, request); });
    menu.show();
    // The first turn of the event loop after the first window is shown: start-up is measured to it.
    QTimer::singleShot(0, &menu, [&] {
      if (timing != nullptr)
        std::cerr << "plrhost: first window " << MillisecondsSinceStart()
                  << " ms after the process started\n";
      startCheck();
      if (timing != nullptr && std::string_view(timing) == "quit") app.quit();
    });
    if (unattended) {
      QTimer::singleShot(300, &menu, [&] {
        if (!menu.grab().save(QString::fromStdString(options.screenshot.string()), "PNG")) {
          std::cerr << "plrhost: the picture could not be saved to " << options.screenshot << "\n";
          rc = 1;
        }
        app.quit();
      });
    }
    const int loop = app.exec();
    if (rc == 0) rc = loop;
  }
  library->Kill();
  // The library is unloaded while the application object still exists.
  library.reset();
  ui::UninstallServices(services);
  siblings::SetDesktop(nullptr);
  session.Close();
  finished = true;
  return rc;
}

// Whether Qt has a display to show windows on: an X or Wayland display, or a platform named on the
// command line or in QT_QPA_PLATFORM (the offscreen one of scripted runs). Without one Qt aborts.
bool HasDisplay(int argc, char** argv) {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (const char* v = std::getenv(variable); v != nullptr && *v != '\0') return true;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "-platform") return true;
  }
  return false;
}

}  // namespace
}  // namespace plr::host

int main(int argc, char** argv) {
  // The command line is checked before Qt starts: help and usage need no display.
  const plr::host::ParsedCommandLine parsed =
      plr::host::ParseCommandLine(plr::host::OwnArguments(argc, argv));
  if (parsed.help) {
    std::cout << plr::host::Usage();
    return 0;
  }
  if (!parsed.options) {
    std::cerr << "plrhost: " << parsed.error << "\n" << plr::host::Usage();
    return 2;
  }
  if (!plr::host::HasDisplay(argc, argv)) {
    std::cerr << "plrhost: no display: run it on a desktop or under xvfb-run\n";
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("plrhost");
  return plr::host::Main(app, *parsed.options);
}
