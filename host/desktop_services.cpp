/*
 * Copies the installed services with two pointers replaced; installed_, declared last, is
 * destroyed before the printer and sender it points to.
 */
#include "host/desktop_services.h"

namespace plr::host {

DesktopServices::DesktopServices(siblings::Desktop& desktop)
    : printer_(&desktop), installed_(With(&printer_, &mail_)) {}

env::Services DesktopServices::With(env::Printer* printer, env::MailSender* mail) {
  env::Services services = env::Installed();
  services.printer = printer;
  services.mail = mail;
  return services;
}

}  // namespace plr::host
