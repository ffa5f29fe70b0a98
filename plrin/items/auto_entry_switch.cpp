#include "plrin/items/auto_entry_switch.h"

#include "platform/core/text.h"
#include "plrin/frame/library.h"
#include "plrin/frame/procedures.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

std::filesystem::path AutoEntryFileOfDataFolder() {
  return AutoEntryDataFile(std::filesystem::path(core::Clip(plrdata::DATAPATH.str())));
}

void ToggleEasyAutoEntryIN() {
  kits::AutoEntry& autoEntry = LibraryAutoEntry();
  autoEntry.SetStatus(plrdata::GLO.EASYAUTOENTRY != 0);
  // Without a data folder the object keeps the file it has: a blank folder would put the file in
  // whatever folder the process happens to run in.
  if (core::Clip(plrdata::DATAPATH.str()).empty()) return;
  autoEntry.InitGlobals(AutoEntryFileOfDataFolder());
}
PLRIN_PROCEDURE(ToggleEasyAutoEntryIN);

}  // namespace plr::in
