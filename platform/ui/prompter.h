// Everything that asks the user: message boxes, popup menus, file dialogs, the calendar and the
// printer choice. The Qt renderer shows real dialogs; the scripted driver answers from its script
// and logs what was asked.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/datetime.h"

namespace plr::ui {

enum class MessageIcon { kNone, kInformation, kQuestion, kExclamation, kHand, kAsterisk };
const char* MessageIconName(MessageIcon icon);

struct MessageRequest {
  std::string text;  // "|" starts a new line
  std::string title;
  MessageIcon icon = MessageIcon::kNone;
  std::vector<std::string> buttons;  // texts with "&" access keys; empty = one "&OK"
  int defaultButton = 1;             // 1-based
  bool beep = false;                 // sound the warning beep before showing

  // The text split into its lines at "|".
  std::vector<std::string> Lines() const;
};

// "&Yes|&No" -> {"&Yes", "&No"}.
std::vector<std::string> SplitButtons(std::string_view buttons);
// The access key of a caption ('Y' for "&Yes"; 0 when none; "&&" is a literal ampersand).
char AccessKey(std::string_view caption);
// The caption without its access-key marks ("&Yes" -> "Yes", "&&" -> "&").
std::string StripAccessKey(std::string_view caption);

// Popup menus: items separated by "|"; "-" alone is a separator; a leading "~" disables an item,
// a leading "+" checks it; "(icon)]" before the text gives it an icon; "{Text|item|item}" is a
// submenu. Items are numbered 1, 2, ... in order, counting every item that can be chosen (disabled
// ones included) and neither separators nor submenu headings.
struct PopupItem {
  std::string text;  // with "&" access keys, without the markers
  std::string icon;
  bool disabled = false;
  bool checked = false;
  bool separator = false;
  int number = 0;                   // selection number; 0 for separators and submenus
  std::vector<PopupItem> children;  // a submenu when not empty
};

struct PopupMenu {
  std::vector<PopupItem> items;
  static PopupMenu Parse(std::string_view text);
  // The item with a selection number (nullptr when none).
  const PopupItem* Find(int number) const;
  // The selection number of the first item whose text without access keys equals `text`; 0 when none.
  int NumberOf(std::string_view text) const;
  int Count() const;
};

struct FileFilter {
  std::string description;  // "Pictures"
  std::string patterns;     // "*.jpg;*.png"
};

struct FileDialogRequest {
  std::string title;
  std::string fileName;  // proposed name or path
  std::string folder;    // starting folder
  std::vector<FileFilter> filters;
  bool save = false;  // a save dialog (else open)
  // "Pictures|*.jpg;*.png|All files|*.*" -> two filters.
  static std::vector<FileFilter> ParseFilters(std::string_view text);
};

struct CalendarRequest {
  core::Date date;  // shown first; 0 = today
  std::string title;
};

struct PrinterRequest {
  std::string current;  // printer chosen now; empty = default printer
  std::string title;
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Answers the 1-based number of the button pressed; 0 when the box was closed without a button.
  virtual int Message(const MessageRequest& request) = 0;
  // Answers the selection number of the chosen item; 0 when the menu was closed without a choice.
  virtual int Popup(const PopupMenu& menu) = 0;
  virtual std::optional<std::string> FileDialog(const FileDialogRequest& request) = 0;
  virtual std::optional<core::Date> Calendar(const CalendarRequest& request) = 0;
  virtual std::optional<std::string> ChoosePrinter(const PrinterRequest& request) = 0;
};

// Convenience calls through the current prompter (environment.h).
int Message(std::string_view text, std::string_view title = {}, MessageIcon icon = MessageIcon::kNone,
            std::string_view buttons = "&OK", int defaultButton = 1, bool beep = false);
int Popup(std::string_view menu);

}  // namespace plr::ui
