/*
 * Splits the compact texts that describe message boxes, popup menus and file filters into
 * structures, and passes message and menu requests to the current prompter. Bars separate entries
 * throughout; in menus, braces nest them. PopupMenu::Parse numbers the items that can be chosen,
 * and Find, NumberOf and Count rely on that numbering.
 */
#include "platform/ui/prompter.h"

#include "platform/ui/environment.h"

namespace plr::ui {

const char* MessageIconName(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kNone:
      return "none";
    case MessageIcon::kInformation:
      return "information";
    case MessageIcon::kQuestion:
      return "question";
    case MessageIcon::kExclamation:
      return "exclamation";
    case MessageIcon::kHand:
      return "hand";
    case MessageIcon::kAsterisk:
      return "asterisk";
  }
  // Reached only by a value outside the enumerators.
  return "none";
}

// Gives at least one line: an empty text yields one empty line, and "a||b" yields three.
std::vector<std::string> MessageRequest::Lines() const {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (true) {
    std::size_t bar = text.find('|', pos);
    lines.push_back(text.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
    if (bar == std::string::npos) break;
    pos = bar + 1;
  }
  return lines;
}

std::vector<std::string> SplitButtons(std::string_view buttons) {
  std::vector<std::string> out;
  // Differs from Lines here: an empty text gives no captions instead of one empty caption.
  if (buttons.empty()) return out;
  std::size_t pos = 0;
  while (true) {
    std::size_t bar = buttons.find('|', pos);
    out.emplace_back(buttons.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos));
    if (bar == std::string_view::npos) break;
    pos = bar + 1;
  }
  return out;
}

// The first single "&" decides. Pairs are skipped together, so "R&&&D" gives 'D', and an "&" at
// the very end marks nothing.
char AccessKey(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    char c = caption[i + 1];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return c;
  }
  return 0;
}

std::string StripAccessKey(std::string_view caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

namespace {

// Splits at "|" outside braces.
std::vector<std::string_view> SplitTop(std::string_view text) {
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    // A "}" without its "{" is ignored, so the bars after it still separate.
    if (text[i] == '}' && depth > 0) --depth;
    if (text[i] == '|' && depth == 0) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The counter is shared with the recursive calls, so numbers run depth first through submenus:
// "A|{B|C|D}|E" gives A 1, C 2, D 3 and E 4, while the heading B keeps 0.
void ParseItems(std::string_view text, std::vector<PopupItem>& out, int& number) {
  for (std::string_view part : SplitTop(text)) {
    PopupItem item;
    if (part == "-") {
      item.separator = true;
      out.push_back(std::move(item));
      continue;
    }
    if (!part.empty() && part.front() == '{') {
      part.remove_prefix(1);
      if (!part.empty() && part.back() == '}') part.remove_suffix(1);
      auto inner = SplitTop(part);
      item.text = std::string(inner.empty() ? std::string_view() : inner[0]);
      // Skips the heading and its bar. The cap matters when there is no bar, since substr throws
      // for a start beyond the end.
      std::size_t skip = inner.empty() ? part.size() : std::min(part.size(), inner[0].size() + 1);
      ParseItems(part.substr(skip), item.children, number);
      out.push_back(std::move(item));
      continue;
    }
    // Markers can be combined in any order: "~+Text" is both disabled and checked.
    while (!part.empty() && (part.front() == '~' || part.front() == '+' || part.front() == '-')) {
      if (part.front() == '~') item.disabled = true;
      if (part.front() == '+') item.checked = true;
      part.remove_prefix(1);
    }
    if (!part.empty() && part.front() == '(') {
      // For "(a.ico)]Open" the match is at 6, so the icon is the five characters from 1 and the
      // text starts at 8. Without ")]" the parenthesis stays part of the text.
      std::size_t close = part.find(")]");
      if (close != std::string_view::npos) {
        item.icon = std::string(part.substr(1, close - 1));
        part.remove_prefix(close + 2);
      }
    }
    item.text = std::string(part);
    item.number = ++number;
    out.push_back(std::move(item));
  }
}

// The pointer leads into the menu's own vectors and holds only while the menu exists unchanged.
const PopupItem* FindIn(const std::vector<PopupItem>& items, int number) {
  for (const auto& i : items) {
    if (i.number == number && !i.separator && i.children.empty()) return &i;
    if (const PopupItem* p = FindIn(i.children, number)) return p;
  }
  return nullptr;
}

int NumberIn(const std::vector<PopupItem>& items, std::string_view text) {
  for (const auto& i : items) {
    // Both sides lose their marks, so "&Open" finds "Open"; case matters. Headings, numbered 0,
    // cannot match.
    if (i.number > 0 && StripAccessKey(i.text) == StripAccessKey(text)) return i.number;
    if (int n = NumberIn(i.children, text)) return n;
  }
  return 0;
}

}  // namespace

PopupMenu PopupMenu::Parse(std::string_view text) {
  PopupMenu menu;
  int number = 0;
  if (!text.empty()) ParseItems(text, menu.items, number);
  return menu;
}

const PopupItem* PopupMenu::Find(int number) const {
  return FindIn(items, number);
}

int PopupMenu::NumberOf(std::string_view text) const {
  return NumberIn(items, text);
}

// Counts upwards until a number is missing, which works because Parse numbers from 1 without gaps.
int PopupMenu::Count() const {
  int n = 0;
  for (int i = 1; Find(i); ++i) n = i;
  return n;
}

std::vector<FileFilter> FileDialogRequest::ParseFilters(std::string_view text) {
  std::vector<FileFilter> out;
  auto parts = SplitButtons(text);
  // Takes the parts in pairs; a last description without patterns is dropped.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) out.push_back({parts[i], parts[i + 1]});
  return out;
}

int Message(std::string_view text, std::string_view title, MessageIcon icon, std::string_view buttons,
            int defaultButton, bool beep) {
  MessageRequest r;
  r.text = std::string(text);
  r.title = std::string(title);
  r.icon = icon;
  r.buttons = SplitButtons(buttons.empty() ? std::string_view("&OK") : buttons);
  r.defaultButton = defaultButton;
  r.beep = beep;
  return CurrentPrompter().Message(r);
}

int Popup(std::string_view menu) {
  return CurrentPrompter().Popup(PopupMenu::Parse(menu));
}

}  // namespace plr::ui
