/*
 * Passes requests of the item procedures on to the frame and the sibling library, adding small
 * decisions from shared settings: GLO decides on beeps and activity logging, INIPATH gives the
 * settings folder. It keeps no state of its own.
 */
#include "plrin/items/frame_services.h"

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/data/status.h"
#include "platform/ui/prompter.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/shell_open.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in::bridge {

void ShowReadOnlyRefusal() {
  // The in:: prefix is needed: unqualified, the name would find this same function and recurse
  // without end.
  in::ShowReadOnlyRefusal();
}

void ShowItemAccessRefusal() {
  ui::Message("Your user access level is insufficient to make changes to the Item Price File.",
              "Access Denied", ui::MessageIcon::kExclamation, "&OK", 1, plrdata::GLO.AUDIBLEBEEPS != 0);
}

void ShowLastFileError(std::string_view suffix) {
  in::ShowFileErrorNotice(suffix);
}

bool WriteUserActivity(std::string_view activity, std::string_view description) {
  // The frame's one writer of the activity log.
  return plrdata::GLO.LOGUSERACTIVITY != 2 || in::LogUserActivity(activity, description);
}

void OpenWithDesktop(const std::filesystem::path& file) {
  in::ShellOpenDocument(file.string());
}

ProcedureEntry FindProcedure(std::string_view name) {
  // These two names are compared exactly, case included, and win over a library procedure of the
  // same name.
  if (name == "UPDATENOTES") return &siblings::UPDATENOTES;
  if (name == "UPDATEDROPLIST") return &siblings::UPDATEDROPLIST;
  return in::FindProcedure(name);
}

std::filesystem::path SuiteSettingsFile(std::string_view fileName) {
  const std::string folder = plrdata::INIPATH.str();
  if (folder.empty()) return {};
  return std::filesystem::path(folder) / std::string(fileName);
}

}  // namespace plr::in::bridge
