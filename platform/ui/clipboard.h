// The system clipboard as the window layer sees it: plain text in and out.
//
// Code that copies, cuts or pastes (edit context menus) goes through CurrentClipboard(). The process
// starts with an in-memory clipboard; the Qt side installs the desktop's (qt/qt_desktop_services.h)
// and tests install their own MemoryClipboard.
#pragma once

#include <string>
#include <string_view>

namespace plr::ui {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The text on the clipboard ("" when it holds none).
  virtual std::string Text() = 0;
  virtual void SetText(std::string_view text) = 0;
};

// A clipboard that lives in the process only.
class MemoryClipboard : public Clipboard {
 public:
  std::string Text() override { return text_; }
  void SetText(std::string_view text) override { text_ = std::string(text); }

 private:
  std::string text_;
};

// The clipboard in use. Installing nullptr returns to the process's in-memory clipboard; the
// installed object must outlive its use.
Clipboard& CurrentClipboard();
void SetClipboard(Clipboard* clipboard);

}  // namespace plr::ui
