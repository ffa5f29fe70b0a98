// The right-click menu of a print button: "Preview the Report to Screen", "Print Report Directly to
// Default Printer" and "Cancel" (icons ~preview.ico, ~print.ico, ~cross.ico). Every window whose print
// button offers the choice asks through here.
#pragma once

#include <functional>

namespace plr::in {

enum class PrintMenuChoice { kNone, kPreview, kDirect };

// Shows the menu and answers the choice (kNone for Cancel or no choice).
PrintMenuChoice AskPrintMenu();

// Runs `print` with the user's preview option (GLO.PRINTPREVIEW) cleared, so the report goes straight
// to the default printer; afterwards the option is set back to 1 (also when `print` throws).
void PrintDirectly(const std::function<void()>& print);

// Shows the menu and runs its choice: `print(true)` to preview, `print(false)` inside PrintDirectly
// to print straight to the default printer; nothing for Cancel.
void RunPrintMenu(const std::function<void(bool preview)>& print);

}  // namespace plr::in
