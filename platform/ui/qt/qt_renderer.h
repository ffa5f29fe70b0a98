// The Qt renderer: shows any window of the model with Qt widgets and keeps widgets and model in step.
//
// QtRenderer observes windows: when a window opens it builds one widget per control from the
// definition (positions in dialog units of the window's font), and after each handled event it
// brings the widgets up to date (texts, values, shown, enabled, colours, fonts, list rows). What the
// user does with the widgets goes to the model as the Window::User... operations, so a procedure
// never touches a widget. QtHost adds the waiting for input (a window's event loop runs Qt's until
// the model has an event), and QtPrompter (qt_prompter.h) shows real dialogs.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/environment.h"
#include "platform/ui/window.h"

class QWidget;

namespace plr::ui::qt {

class TypeAhead;

class QtRenderer : public WindowObserver {
 public:
  QtRenderer();
  ~QtRenderer() override;
  QtRenderer(const QtRenderer&) = delete;
  QtRenderer& operator=(const QtRenderer&) = delete;

  void Opened(Window& window) override;
  void Changed(Window& window) override;
  void Closed(Window& window, int response) override;

  // Whether an open window still waits to be shown (Window::showAfter), and until when.
  std::optional<std::chrono::steady_clock::time_point> ShownAt(const Window& window) const;
  // The top-level widget of an open window (nullptr when it is not shown).
  QWidget* WindowWidget(const Window& window) const;
  // The widget of a control (nullptr when none).
  QWidget* ControlWidget(const Window& window, int control) const;
  // Brings the widgets up to date and saves a picture of the window as PNG; false when it fails.
  bool Grab(Window& window, const std::string& path);
  // Whether windows are shown on screen (off: built and kept in step but not shown, for grabs).
  void SetShowWindows(bool show) { show_ = show; }
  // How long the user's resizing must pause before the window takes its new size (milliseconds,
  // 100 unless set): a drag of the window's edge is one resize, not one for every pixel (each lays
  // the window out and re-reads its lists). Windows opened later use it; tests that drag a window
  // step by step set it longer, so a starved process does not see a pause between their steps.
  void SetUserSizeDelay(int ms) { userSizeDelayMs_ = ms; }

  struct View;

 private:
  void Show(Window& window);
  std::map<const Window*, std::unique_ptr<View>> views_;
  // Open windows not built yet, with the time each is shown (Window::showAfter).
  std::map<const Window*, std::chrono::steady_clock::time_point> waiting_;
  std::unique_ptr<TypeAhead> typeAhead_;  // keys typed ahead of the windows (qt_widgets.h)
  bool show_ = true;
  int userSizeDelayMs_ = 100;
};

// Shows windows with QtRenderer and waits for the user's input in Qt's event loop.
class QtHost : public WindowHost {
 public:
  void Opened(Window& window) override { renderer_.Opened(window); }
  void Changed(Window& window) override { renderer_.Changed(window); }
  void Closed(Window& window, int response) override { renderer_.Closed(window, response); }
  void Abandoned(Window& window) noexcept override;
  void WaitForInput(Window& window) override;
  // Handles the input and drawing Qt has pending, at most once every kMeanwhileLook (a busy
  // procedure calls this for every few units of its work).
  void TakeInputMeanwhile(Window& window) override;
  static constexpr std::chrono::milliseconds kMeanwhileLook{40};
  QtRenderer& renderer() { return renderer_; }

 private:
  QtRenderer renderer_;
  std::chrono::steady_clock::time_point nextLook_{};
};

// Converts a Qt key press (key and modifiers) to the model's key code (0 when it has none).
KeyCode KeyFromQt(int qtKey, int qtModifiers);
// The same with the text the key types (UTF-8): a key the model names no code for that types one
// printable character ("/", "#", "é") is that character's key (CharacterKey).
KeyCode KeyFromQt(int qtKey, int qtModifiers, std::string_view typed);

}  // namespace plr::ui::qt
