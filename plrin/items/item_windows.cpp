#include "platform/ui/window_def.h"
#include "plrin/items/items.h"

namespace plr::in {

extern const char* const kItemWindowDefinitions;

ItemModuleValues MOD;

void RegisterItemWindows() {
  static const bool done = [] {
    ui::ResourceRegistry::Instance().AddText(kItemWindowDefinitions, "items.win");
    return true;
  }();
  (void)done;
}

}  // namespace plr::in
