// What the item screens programs share: the window services over a hidden Qt renderer and a
// scripted driver (green-bar lists, record counts, the given settings file), grabbing a window to
// "<folder>/<name>.png" with the texts it shows cut, and running a procedure whose failure is
// counted. The QApplication must exist first.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "platform/core/ini.h"
#include "platform/ui/environment.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/script_driver.h"
#include "plrin/items/tests/clipped_texts.h"

namespace plr::in::testing {

class ScreensSession {
 public:
  ScreensSession(std::filesystem::path out, const std::filesystem::path& settingsFile)
      : out_(std::move(out)) {
    env.options.listGreenBar = 0xE8F4E8;
    env.options.recordCounts = true;
    env.settings = std::make_unique<core::IniFile>(settingsFile);
    renderer.SetShowWindows(false);
    driver.SetObserver(&renderer);
  }

  // A step of the driver's script that saves the window as "<name>.png".
  std::function<void(ui::Window&)> Grab(const std::string& name) {
    return [this, name](ui::Window& w) {
      const std::string path = (out_ / (name + ".png")).string();
      if (!renderer.Grab(w, path)) {
        std::cerr << "cannot grab " << path << "\n";
        ++failures;
        return;
      }
      std::cout << path << "\n";
      for (const std::string& cut : ClippedTexts(renderer.WindowWidget(w)))
        std::cout << "  cut: " << cut << "\n";
    };
  }

  // Runs a procedure; an exception is reported under `what` and counted.
  void Run(const char* what, const std::function<void()>& procedure) {
    try {
      procedure();
    } catch (const std::exception& e) {
      std::cerr << what << ": " << e.what() << "\n";
      ++failures;
    }
  }

  // The exit code: 0 when every picture was taken and the whole script was played.
  int ExitCode() {
    if (!driver.Finished()) std::cerr << "not played:\n" << driver.Remaining() << "\n";
    return failures == 0 && driver.Finished() ? 0 : 1;
  }

  ui::BasicEnvironment env;
  ui::qt::QtRenderer renderer;
  ui::ScriptDriver driver;
  int failures = 0;

 private:
  std::filesystem::path out_;
  ui::ScopedServices use_{{&env, &driver, &driver}};
};

}  // namespace plr::in::testing
