// Window services of tests that act while a window's procedure is busy or a question is shown: the
// scripted driver as the window host with something done each time a busy window looks at its input
// (a report's progress window while its body runs), and as the prompter with something done while a
// question is asked.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/environment.h"
#include "platform/ui/prompter.h"
#include "platform/ui/script_driver.h"
#include "platform/ui/window.h"

namespace plr::testlib {

// The scripted driver as the window host; `look` runs each time the busy window looks at its input.
class BusyHost : public ui::WindowHost {
 public:
  explicit BusyHost(ui::ScriptDriver& driver) : driver_(driver) {}
  void Opened(ui::Window& w) override { driver_.Opened(w); }
  void Changed(ui::Window& w) override { driver_.Changed(w); }
  void Closed(ui::Window& w, int response) override { driver_.Closed(w, response); }
  void Abandoned(ui::Window& w) noexcept override { driver_.Abandoned(w); }
  void WaitForInput(ui::Window& w) override { driver_.WaitForInput(w); }
  void TakeInputMeanwhile(ui::Window& w) override {
    driver_.Changed(w);
    if (look) look(w);
  }
  std::function<void(ui::Window&)> look;

 private:
  ui::ScriptDriver& driver_;
};

// The scripted driver as the prompter; `whileAsked` runs while each message is shown, before the
// driver answers it.
class AskingPrompter : public ui::Prompter {
 public:
  explicit AskingPrompter(ui::ScriptDriver& driver) : driver_(driver) {}
  int Message(const ui::MessageRequest& request) override {
    if (whileAsked) whileAsked(request);
    return driver_.Message(request);
  }
  int Popup(const ui::PopupMenu& menu) override { return driver_.Popup(menu); }
  std::optional<std::string> FileDialog(const ui::FileDialogRequest& request) override {
    return driver_.FileDialog(request);
  }
  std::optional<core::Date> Calendar(const ui::CalendarRequest& request) override {
    return driver_.Calendar(request);
  }
  std::optional<std::string> ChoosePrinter(const ui::PrinterRequest& request) override {
    return driver_.ChoosePrinter(request);
  }
  std::function<void(const ui::MessageRequest&)> whileAsked;

 private:
  ui::ScriptDriver& driver_;
};

}  // namespace plr::testlib
