// The window definitions of the sibling calls, compiled in from resources/siblings.win.
#pragma once

#include <string_view>

namespace plr::siblings::detail {

// The text of siblings.win.
std::string_view SiblingWindowsText();
// Adds the definitions to the window registry (once per process; later calls do nothing).
void RegisterSiblingWindows();

}  // namespace plr::siblings::detail
