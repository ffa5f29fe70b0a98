/*
 * Turns a pick in a popup menu into a print run. RunPrintMenu gets the choice from AskPrintMenu,
 * then calls the caller's function itself for a preview or hands it to PrintDirectly, which clears
 * the shared PRINTPREVIEW option around the call.
 */
#include "plrin/frame/print_menu.h"

#include "platform/ui/prompter.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

PrintMenuChoice AskPrintMenu() {
  // The cases follow the order of the entries in the text, so change both together.
  switch (
      ui::Popup("(~preview.ico)]&Preview the Report to Screen|(~print.ico)]Print Report Directly to Default "
                "Printer|(~cross.ico)]Cancel")) {
    case 1:
      return PrintMenuChoice::kPreview;
    case 2:
      return PrintMenuChoice::kDirect;
    default:
      return PrintMenuChoice::kNone;
  }
}

void PrintDirectly(const std::function<void()>& print) {
  struct Restore {
    ~Restore() {
      // Only a 0 is replaced: another value that `print` left in the option stays.
      if (plrdata::GLO.PRINTPREVIEW == 0) plrdata::GLO.PRINTPREVIEW = 1;
    }
  } restore;
  plrdata::GLO.PRINTPREVIEW = 0;
  print();
}

void RunPrintMenu(const std::function<void(bool preview)>& print) {
  switch (AskPrintMenu()) {
    case PrintMenuChoice::kPreview:
      print(true);
      break;
    case PrintMenuChoice::kDirect:
      PrintDirectly([&print] { print(false); });
      break;
    case PrintMenuChoice::kNone:
      break;
  }
}

}  // namespace plr::in
