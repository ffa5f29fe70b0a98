// Names of a report's temporary page files.
//
// NextMetafileName(page) creates a new, empty page file and returns its name: the library's private
// temporary folder (one per run of the program, readable by the user only, removed when the library
// unloads), "/", digits 5 to 8 of the time of day in hundredths of a second written as eight digits,
// the page number as four digits and ".wmf" ("/tmp/plrin-pages-x1/47310007.wmf"). The same name
// comes round again every 100 seconds; a file of that name that is still there is never replaced:
// the new one takes "-2", "-3" ... before ".wmf".
#pragma once

#include <filesystem>
#include <string>

namespace plr::in {

// The last name made (process-wide).
extern std::string LastMetafileName;

std::string NextMetafileName(int page);
// The private folder of this run (made on first use).
std::filesystem::path MetafileFolder();
// Removes the folder and its files (at unload).
void RemoveMetafileFolder();

}  // namespace plr::in
