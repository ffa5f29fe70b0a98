/*
 * Builds and runs a popup of edit commands for the focused control, working on the text as the
 * control shows it. The selection and the clipboard decide which items are enabled, and the chosen
 * number selects the command. Cut and Paste rebuild the whole text from the parts around the
 * selection and store it through one helper, then set the selection fields. Positions are counted
 * in characters from 1.
 */
#include "plrin/frame/edit_context_menu.h"

#include <algorithm>

#include "platform/core/text.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/prompter.h"

namespace plr::in {
namespace {

constexpr int kCopy = 1;
constexpr int kCut = 2;
constexpr int kPaste = 3;

// Sets a control's text as if it had been typed: the control shows it and its value takes it.
void SetControlText(ui::Window& w, int control, std::string text) {
  w.Ctl(control).screen = std::move(text);
  w.Update(control);
  w.Touch();
}

}  // namespace

std::string EditMenuText(bool hasSelection, bool clipboardHasText) {
  if (!hasSelection && !clipboardHasText) return {};
  std::string copyCut = hasSelection ? "&Copy|Cu&t" : "~&Copy|~Cu&t";
  return copyCut + (clipboardHasText ? "|&Paste" : "|~&Paste");
}

int EditContextMenu(ui::WindowManager& manager, std::string_view extraItems) {
  if (!manager.HasWindow()) return -1;
  ui::Window& w = manager.window();
  const int focus = w.focus();
  if (focus == 0) return -1;
  ui::Control& c = w.Ctl(focus);
  if (c.kind != ui::ControlKind::kEntry && c.kind != ui::ControlKind::kSpin &&
      c.kind != ui::ControlKind::kCombo) {
    return 0;
  }
  // The click must have been on the focused control itself.
  if (manager.event().control != focus) return -1;

  std::string clip = core::Clip(core::Utf8Prefix(ui::CurrentClipboard().Text(), 1023));
  if (c.upper) clip = core::Upper(clip);
  const std::string shown(core::Utf8Prefix(c.screen, 1024));
  const long length = static_cast<long>(core::Utf8Length(shown));
  // A start below 1 counts as 1. An end of 0 means no selection, and both ends are included: start
  // 3 with end 3 selects one character.
  const long start = std::max(1, c.selStart);
  const long end = c.selEnd;
  const bool hasSelection = end > 0 && end >= start;
  const std::string selected = hasSelection ? core::Sub(shown, start, end - start + 1) : std::string();

  std::string menu = EditMenuText(hasSelection, !clip.empty());
  const std::string extra = core::Clip(extraItems);
  if (menu.empty()) {
    if (extra.empty()) return -1;
    // The three disabled items hold numbers 1 to 3, so the extra items are numbered the same
    // whatever can be edited.
    menu = "~&Copy|~Cu&t|~&Paste";  // only the extra items can be chosen
  }
  if (!extra.empty()) menu += "|-|" + extra;
  const ui::PopupMenu popup = ui::PopupMenu::Parse(menu);
  const int choice = ui::CurrentPrompter().Popup(popup);
  const ui::PopupItem* item = popup.Find(choice);
  if (choice == 0 || !item || item->disabled) return -1;

  const std::string before = core::Sub(shown, 1, start - 1);
  switch (choice) {
    case kCopy:
      ui::CurrentClipboard().SetText(core::Clip(selected));
      return 0;
    case kCut: {
      ui::CurrentClipboard().SetText(core::Clip(selected));
      SetControlText(w, focus, core::Clip(before + core::Sub(shown, end + 1, length)));
      c.selEnd = 0;
      return 0;
    }
    case kPaste: {
      // A selection is replaced; without one the clipboard goes in before the character at start.
      // With "abcdef", 2 to 3 selected and "XYZ" pasted, the text becomes "aXYZdef" and selStart 2
      // + 3 = 5, just after the pasted part.
      const std::string after =
          hasSelection ? core::Sub(shown, end + 1, length) : core::Sub(shown, start, length);
      SetControlText(w, focus, core::Clip(before + clip + after));
      c.selStart = static_cast<int>(start + static_cast<long>(core::Utf8Length(clip)));
      c.selEnd = 0;
      return 0;
    }
    default:
      // Extra items follow Paste, so choice 4 answers 1.
      return choice - kPaste;
  }
}

}  // namespace plr::in
