/*
 * Puts refusals and file errors before the user and forwards activity logging, help topics and
 * auto entry to the domain and kit layers. RefuseReadOnly is the gate to call ahead of an action
 * that changes data, since it both tests the shared flag and shows the refusal. The one-argument
 * error notice reads the thread's current error, so it must be called before another file
 * operation replaces that state.
 */
#include "plrin/frame/frame.h"

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/kits/help.h"
#include "platform/ui/prompter.h"
#include "plrin/domain/activity_log.h"
#include "plrin/frame/library.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/classlib/error_class.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

std::string ReadOnlyText() {
  return plrdata::ReadOnlyRefusalText();
}

void ShowReadOnlyRefusal() {
  ui::Message(ReadOnlyText(), plrdata::ReadOnlyRefusalTitle(), ui::MessageIcon::kInformation, "&OK", 1,
              plrdata::GLO.AUDIBLEBEEPS != 0);
}

bool RefuseReadOnly() {
  if (plrdata::INREADONLY == 0) return false;
  ShowReadOnlyRefusal();
  return true;
}

void ShowFileErrorNotice(std::string_view errorText, std::string_view actionAndFile) {
  std::string text = core::Clip(errorText);
  // The text is already clipped, so one blank separates the parts: "Access Denied  " with "Saving
  // INMaster" gives "Access Denied Saving INMaster".
  if (!actionAndFile.empty()) text.append(" ").append(actionAndFile);
  ui::Message(text, {}, ui::MessageIcon::kNone, "&OK");
}

void ShowFileErrorNotice(std::string_view actionAndFile) {
  // The error handler's text for the thread's error, told against `actionAndFile`: what keeps the
  // company from being written (the disk is full, ...) follows on a line of its own.
  data::ErrorState e = data::LastError();
  // Only the local copy is changed; the thread's own error state stays as it was.
  e.action = core::Clip(actionAndFile);
  // The action text already names the file, so the separate file field is blanked.
  e.file.clear();
  ui::Message(plrdata::ErrorClass::FileErrorText(e), {}, ui::MessageIcon::kNone, "&OK");
}

bool LogUserActivity(std::string_view activity, std::string_view description) {
  return domain::LogUserActivity(activity, description);
}

std::string WindowHelpTopic(std::string_view page, std::string_view anchor) {
  return kits::HelpTopic(page, anchor);
}

kits::AutoEntryWindow WindowAutoEntry(std::string_view procedureName) {
  return kits::AutoEntryWindow(LibraryAutoEntry(), std::string(procedureName));
}

}  // namespace plr::in
