// The suite's mail sender: the kits' mailer (platform/kits/mailer.h) with the [Email] settings of
// CPCSRPTS.INI in the suite's settings folder (INIPATH), read at each send so a changed setting
// takes effect without a restart. The host installs one as the environment's mail sender
// (env::Services::mail), next to the printer; the library falls back to one when it runs without
// a host that installed a sender.
#pragma once

#include <filesystem>
#include <string>

#include "platform/env/env.h"

namespace plr::siblings {

class SettingsMailSender : public env::MailSender {
 public:
  bool Send(const env::Mail& mail, std::string* error) override;
  // The settings file a send reads: CPCSRPTS.INI in INIPATH.
  static std::filesystem::path SettingsFile();
};

}  // namespace plr::siblings
