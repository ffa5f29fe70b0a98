// The environment services the host installs for its whole run, in one place: the printer over its
// desktop (siblings::DesktopPrinter) and the suite's mail sender (siblings::SettingsMailSender, the
// kits' mailer with the [Email] settings of CPCSRPTS.INI in INIPATH). The other services keep what
// was installed before; everything is put back when the object ends.
#pragma once

#include "platform/env/env.h"
#include "suite/siblings/desktop.h"
#include "suite/siblings/mail_sender.h"

namespace plr::host {

class DesktopServices {
 public:
  explicit DesktopServices(siblings::Desktop& desktop);
  DesktopServices(const DesktopServices&) = delete;
  DesktopServices& operator=(const DesktopServices&) = delete;

 private:
  static env::Services With(env::Printer* printer, env::MailSender* mail);

  siblings::DesktopPrinter printer_;
  siblings::SettingsMailSender mail_;
  env::ScopedServices installed_;
};

}  // namespace plr::host
