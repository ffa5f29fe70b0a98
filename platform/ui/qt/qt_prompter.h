// Real dialogs for everything that asks the user: message boxes with the texts and buttons given,
// popup menus at the mouse, file dialogs, a calendar and the printer choice.
#pragma once

#include "platform/ui/prompter.h"

namespace plr::ui::qt {

class QtPrompter : public Prompter {
 public:
  int Message(const MessageRequest& request) override;
  int Popup(const PopupMenu& menu) override;
  std::optional<std::string> FileDialog(const FileDialogRequest& request) override;
  std::optional<core::Date> Calendar(const CalendarRequest& request) override;
  std::optional<std::string> ChoosePrinter(const PrinterRequest& request) override;
};

}  // namespace plr::ui::qt
