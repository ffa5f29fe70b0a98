// What every procedure of the library shares beyond its window manager: the read-only refusal, the
// file error notice, the user activity record and the help topic of a window.
//
// The window frame itself (naming the procedure on LibraryErrors, taking the request and clearing
// the shared request and response, placing the window, keeping its position in LibraryIni, the user
// font, F7 and help) is ui::WindowManager working through the library's environment
// (environment.h); a window procedure derives from ui::WindowManager and is registered with
// PLRIN_PROCEDURE (procedures.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/kits/auto_entry.h"

namespace plr::in {

// "User " + USERID + " has read only privileges|in the Inventory module.", or, when the company
// itself cannot be written, why (plrdata::ReadOnlyRefusalText).
std::string ReadOnlyText();
// Shows the read-only refusal: ReadOnlyText() titled "Insufficient Access" (or "Read-Only" for a
// company that cannot be written), information icon, one OK button, the warning sound first when
// GLO.AUDIBLEBEEPS is set.
void ShowReadOnlyRefusal();
// When INREADONLY is set: shows the refusal and answers true (the action must not go on).
bool RefuseReadOnly();

// The file error notice after a failed file operation: the thread's error text, clipped, a blank
// and the action and file ("Saving INMaster"), and on a line of its own what keeps the company from
// being written when the driver said ("The disk is full."), in a plain message box with one OK button.
void ShowFileErrorNotice(std::string_view actionAndFile);
// The same notice for an error text the caller holds (trailing blanks dropped; no action when empty).
void ShowFileErrorNotice(std::string_view errorText, std::string_view actionAndFile);

// The user activity record: when GLO.LOGUSERACTIVITY is 2, adds a USERLOG row with USERID, today's
// date, the current time, the activity (module area, cut to 40 characters) and the description (cut
// to 100). Answers true when a row was written; a failed write is not reported. The writer itself is
// domain::LogUserActivity (plrin/domain/activity_log.h), shared with the windowless services.
bool LogUserActivity(std::string_view activity, std::string_view description);

// A window's help topic: "html/IN_" + page + ".htm", followed by "#" + anchor when one is given.
std::string WindowHelpTopic(std::string_view page, std::string_view anchor = {});

// The auto entry of a window: the library's auto-entry object with the procedure's section.
kits::AutoEntryWindow WindowAutoEntry(std::string_view procedureName);

}  // namespace plr::in
