// The edit context menu of a form's entries, spin boxes and combo boxes: Copy, Cut and Paste with
// the system clipboard (ui::CurrentClipboard).
//
// A form alerts the right mouse button for its whole window and calls EditContextMenu(*this) when it
// comes: 0 means the click has been dealt with (a command was carried out, or the focused control
// is not an edit control) and the form ends its handling of the event; -1 means no menu was shown or
// the menu was dismissed, and the event goes on as usual. Extra items (after a separator) answer
// their number, 1 for the first.
#pragma once

#include <string_view>

#include "platform/ui/window_manager.h"

namespace plr::in {

// The menu for a selection and a clipboard: "&Copy|Cu&t|&Paste" with "~" before what cannot be
// done; empty when nothing can be done.
std::string EditMenuText(bool hasSelection, bool clipboardHasText);

int EditContextMenu(ui::WindowManager& manager, std::string_view extraItems = {});

}  // namespace plr::in
