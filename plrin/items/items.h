// The item master procedures of the library: the item list, the item form, the item lookup list
// over the second item buffer and the item word search. Each takes no arguments: callers hand the
// request in GLOBALREQUEST (and the values named below), call, and read GLOBALRESPONSE and the
// record buffers (Access.INMASTER for the item list, Access.INMASTERALIAS for the lookup list).
#pragma once

#include <cstdint>

#include "platform/core/text.h"

namespace plr::in {

// The item list "Browse the Item File": 0..3 browse and maintain, 4 select (the chosen item is left
// in the INMASTER buffer with response 1), 6 view only.
void BrowseINMaster();
// The item form "Inventory Item Entry": 1 add, 2 change and 3 delete the item in the INMASTER buffer,
// 6 view it.
void UpdateINMaster();
// The item selection list "Select From the Item File" over INMASTERALIAS (request 4: the chosen
// item is left in the INMASTERALIAS buffer with response 1).
void BrowseINMasterAlias();
// The word search "Search the Item File": input MOD.SearchIncludeInactive, output MOD.SearchItemID
// (blank when nothing was chosen).
void SearchINMaster();

// Module values of the item master exchanged with the search and the duplication (process-wide).
struct ItemModuleValues {
  std::uint8_t SearchIncludeInactive = 0;
  core::Text<25> SearchItemID;
  core::Text<25> SourceItemID;
  core::Text<60> SourceItemDescription;
  core::Text<25> TargetItemID;
  core::Text<60> TargetItemDescription;
};
extern ItemModuleValues MOD;

// Registers the window definitions of the item module (once per process; later calls do nothing).
void RegisterItemWindows();

}  // namespace plr::in
