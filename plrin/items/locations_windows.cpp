// The window definitions of the location list and form and of the area lookups, compiled into the
// library from their resource files (one per source module).
#include "platform/ui/window_def.h"
#include "plrin/items/locations.h"

namespace plr::in {

extern const char* const kLocationWindowDefinitions;
extern const char* const kAreaWindowDefinitions;

void RegisterLocationWindows() {
  // Checked at each call: a program may have cleared the registry since.
  auto& registry = ui::ResourceRegistry::Instance();
  if (registry.Find("BrowseINLoc") == nullptr) registry.AddText(kLocationWindowDefinitions, "locations.win");
  if (registry.Find("BrowseINBin") == nullptr) registry.AddText(kAreaWindowDefinitions, "bins.win");
}

}  // namespace plr::in
