// The auto-entry switch: brings the library's auto entry in line with the user's option.
#pragma once

#include <filesystem>

namespace plr::in {

// The auto-entry data file of the data folder: DATAPATH without trailing blanks, then
// "EasyAutoEntry.tps".
std::filesystem::path AutoEntryFileOfDataFolder();

// Sets the library's auto-entry object on or off as GLO.EASYAUTOENTRY says and points it at the
// auto-entry data file of the data folder. No window.
void ToggleEasyAutoEntryIN();

}  // namespace plr::in
