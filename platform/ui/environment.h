// What windows need from the program around them, and who shows them.
//
// Environment: the shared request and response values, the user's window options, the close-down
// handshake, the settings file that keeps window positions, the error manager's procedure name and
// hooks for what the library adds to every window (spell checking, help, font kit). The library's
// frame fills it from its shared values; tests use BasicEnvironment.
//
// WindowHost: shows windows and delivers the user's input to them (the Qt renderer, or the scripted
// driver in tests). Prompter (prompter.h): asks the user.
//
// The three are installed process-wide (SetServices) and can be overridden for the calling thread
// (ScopedServices), so a test installs its own driver without touching other threads.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/colour.h"
#include "platform/core/ini.h"
#include "platform/ui/prompter.h"

namespace plr::ui {

class Window;
class WindowManager;

struct UserFont {
  bool disable = true;  // AnyFont.Disable: true = keep the windows' own fonts
  std::string name;
  int size = 0;
  core::Colour colour = core::kNoColour;
  int charset = 0;
  int style = 0;
};

struct UiOptions {
  int startX = 0, startY = 0;                   // STARTX, STARTY
  bool preserveWindowLocations = false;         // PRESERVEWINDOWLOCATIONS
  bool openMax = false;                         // OPENMAX
  int maxHeight = 0;                            // MAXHEIGHT
  bool confirmCancel = false;                   // GLO.CONFIRMCANCEL
  core::Colour listGreenBar = core::kNoColour;  // GLO.LISTBOXGREENBAR
  bool audibleBeeps = false;                    // GLO.AUDIBLEBEEPS
  bool recordCounts = false;                    // GLO.RECORDCOUNTS
  UserFont userFont;                            // AnyFont
};

class Environment {
 public:
  virtual ~Environment() = default;
  // GLOBALREQUEST and GLOBALRESPONSE of the calling thread.
  virtual int Request() = 0;
  virtual void SetRequest(int request) = 0;
  virtual int Response() = 0;
  virtual void SetResponse(int response) = 0;
  virtual UiOptions Options() = 0;
  // Close-down handshake: WE.CantCloseNow and WE.MustClose.
  virtual bool CantCloseNow() = 0;
  virtual void SetMustClose() = 0;
  // The settings file that keeps window positions (nullptr: positions are neither kept nor read).
  virtual core::IniFile* Settings() = 0;
  // The error manager's procedure name (empty when a procedure closes).
  virtual void SetProcedureName(std::string_view name) = 0;

  // Hooks for what the library adds to every window; the defaults do nothing.
  virtual void WindowOpened(WindowManager&) {}   // after the window has opened (spell checker set-up)
  virtual void WindowClosing(WindowManager&) {}  // first step of closing (font and spell objects)
  virtual void SpellCheck(WindowManager&, int /*control*/) {}  // F7
  virtual void ShowHelp(WindowManager&, std::string_view /*topic*/) {}
  virtual void Beep() {}
  // Values an entry control offers as completion while the user types prefix (none by default).
  virtual std::vector<std::string> Completions(WindowManager&, int /*control*/, std::string_view /*prefix*/) {
    return {};
  }
  // An entry control's value was accepted (after it passed its picture check).
  virtual void EntryAccepted(WindowManager&, int /*control*/, std::string_view /*value*/) {}
};

// A plain environment with its values as members (request and response per thread).
class BasicEnvironment : public Environment {
 public:
  int Request() override;
  void SetRequest(int request) override;
  int Response() override;
  void SetResponse(int response) override;
  UiOptions Options() override { return options; }
  bool CantCloseNow() override { return cantCloseNow; }
  void SetMustClose() override { mustClose = true; }
  core::IniFile* Settings() override { return settings.get(); }
  void SetProcedureName(std::string_view name) override;
  void ShowHelp(WindowManager&, std::string_view topic) override { helpShown.emplace_back(topic); }
  void SpellCheck(WindowManager&, int control) override { spellChecked.push_back(control); }

  UiOptions options;
  bool cantCloseNow = false;
  bool mustClose = false;
  std::unique_ptr<core::IniFile> settings;
  std::string procedureName;                // as set last
  std::vector<std::string> procedureNames;  // every name set, in order ("" when cleared)
  std::vector<std::string> helpShown;
  std::vector<int> spellChecked;
};

class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  virtual void Opened(Window&) {}
  // The window's model may have changed (after each handled event and before waiting for input).
  virtual void Changed(Window&) {}
  virtual void Closed(Window&, int /*response*/) {}
};

class WindowHost : public WindowObserver {
 public:
  // Blocks until at least one event is posted to the window, or throws when no input can come.
  virtual void WaitForInput(Window& window) = 0;
  // Called by a window whose procedure is busy inside the handling of one of its events (a report's
  // body under its progress window): posts to the window what the user did meanwhile, without
  // waiting for more, so that the procedure can answer it before its work ends. Cheap enough to be
  // called often: a host may look at its input less often than it is called. Nothing by default.
  virtual void TakeInputMeanwhile(Window& /*window*/) {}
  // A window left by an exception (a failed script step, an error in a procedure): no checks.
  virtual void Abandoned(Window&) noexcept {}
};

// Thrown when a window waits for input and no input source can give any.
class NoInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Services {
  Environment* environment = nullptr;
  Prompter* prompter = nullptr;
  WindowHost* host = nullptr;
};

// Process-wide services (nullptr members keep the previous ones).
void SetServices(const Services& services);
// Withdraws process-wide services that are the given objects (a library that installed its
// environment does this before it is unloaded); the defaults come back for them.
void UninstallServices(const Services& services);
Environment& CurrentEnvironment();
Prompter& CurrentPrompter();
WindowHost& CurrentHost();

// Overrides services for the calling thread while in scope (nullptr members fall back).
class ScopedServices {
 public:
  explicit ScopedServices(const Services& services);
  ~ScopedServices();
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  Services previous_;
};

}  // namespace plr::ui
