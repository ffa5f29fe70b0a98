// What the item procedures take from the library frame and the sibling libraries, in the shape they
// use it: the common messages, the user activity row inside a save, opening a picture with the
// desktop's viewer, finding a procedure by name and the suite's settings files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace plr::in::bridge {

// "User <id> has read only privileges|in the Inventory module.", titled "Insufficient Access" (or why the
// company cannot be written, titled "Read-Only").
void ShowReadOnlyRefusal();
// The item maintenance refusal: warning sound first when audible beeps are on, then "Your user access
// level is insufficient to make changes to the Item Price File.", titled "Access Denied".
void ShowItemAccessRefusal();
// The frame's file error notice with the thread's last data error.
void ShowLastFileError(std::string_view suffix);

// Writes a user activity row (USERLOG) when GLO.LOGUSERACTIVITY is 2: user, today, now, the
// activity text (cut to 40) and the description (cut to 100). Nothing is shown when the insert
// fails (callers writing it inside a transaction carry on); answers whether it was written or not wanted.
bool WriteUserActivity(std::string_view activity, std::string_view description);

// Opens a picture file with the program the desktop associates with it (the frame's shell opener).
void OpenWithDesktop(const std::filesystem::path& file);

// The procedure of the library or of a sibling library with this name (nullptr when there is none).
using ProcedureEntry = void (*)();
ProcedureEntry FindProcedure(std::string_view name);

// A settings file of the suite in INIPATH ("Pallaro.ini", "PLSetup.ini"); empty when INIPATH is
// blank (nothing is read or written then: a settings file is never looked for in the process's
// current folder).
std::filesystem::path SuiteSettingsFile(std::string_view fileName);

}  // namespace plr::in::bridge
