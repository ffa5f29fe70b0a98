/*
 * Chains reading the settings and sending the mail on one result: a failed read skips the send,
 * and the step that failed supplies the text for the caller's optional error string.
 */
#include "suite/siblings/mail_sender.h"

#include "platform/core/text.h"
#include "platform/kits/mailer.h"
#include "suite/plrdata/globals.h"

namespace plr::siblings {

std::filesystem::path SettingsMailSender::SettingsFile() {
  return std::filesystem::path(core::Clip(plrdata::INIPATH.str())) /
         std::string(kits::MailSettings::kSettingsFileName);
}

bool SettingsMailSender::Send(const env::Mail& mail, std::string* error) {
  kits::MailSettings settings;
  kits::MailResult r = kits::MailSettings::Read(SettingsFile(), settings);
  if (r) r = kits::Mailer(settings).Send(mail);
  if (!r && error) *error = r.message;
  return static_cast<bool>(r);
}

}  // namespace plr::siblings
