#include "plrin/frame/frame.h"

#include "platform/core/datetime.h"
#include "platform/core/text.h"
#include "platform/kits/help.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "platform/ui/prompter.h"
#include "plrin/frame/library.h"
#include "plrin/domain/activity_log.h"

namespace plr::in {

std::string ReadOnlyText() {
  return "User " + plrdata::USERID.Clip() + " has read only privileges|" + "in the Inventory module.";
}

void ShowReadOnlyRefusal() {
  ui::Message(ReadOnlyText(), "Insufficient Access", ui::MessageIcon::kInformation, "&OK", 1,
              plrdata::GLO.AUDIBLEBEEPS != 0);
}

bool RefuseReadOnly() {
  if (plrdata::INREADONLY == 0) return false;
  ShowReadOnlyRefusal();
  return true;
}

void ShowFileErrorNotice(std::string_view errorText, std::string_view actionAndFile) {
  std::string text = core::Clip(errorText);
  if (!actionAndFile.empty()) text.append(" ").append(actionAndFile);
  ui::Message(text, {}, ui::MessageIcon::kNone, "&OK");
}

void ShowFileErrorNotice(std::string_view actionAndFile) {
  const data::ErrorState& e = data::LastError();
  ShowFileErrorNotice(e.text.empty() ? data::ErrorText(e.code) : e.text, actionAndFile);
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
