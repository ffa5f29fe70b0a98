// What the host installs in the environment for its run: the printer over its desktop and the
// suite's mail sender, which reads CPCSRPTS.INI in INIPATH at each send; both put back at the end.
#include <gtest/gtest.h>

#include <fstream>

#include "host/desktop_services.h"
#include "platform/env/temporary.h"
#include "suite/plrdata/globals.h"
#include "testing/smtp_listener.h"

namespace plr::host {
namespace {

TEST(DesktopServices, InstallsThePrinterOverTheDesktopAndTheSuitesMailSender) {
  const env::TemporaryFolder ini("host-mail-");
  const std::string oldIniPath = plrdata::INIPATH.str();
  plrdata::INIPATH = ini.path().string();
  const env::Services before = env::Installed();
  {
    siblings::RecordingDesktop desktop;
    desktop.SetPrintOutcome(siblings::PrintOutcome::kCancelled);
    const DesktopServices services(desktop);

    ASSERT_NE(env::CurrentPrinter(), nullptr);
    std::string error;
    EXPECT_EQ(env::CurrentPrinter()->PrintPages({}, {"Stock Levels", false}, &error),
              env::PrintOutcome::kCancelled);
    ASSERT_EQ(desktop.printed().size(), 1u);
    EXPECT_EQ(desktop.printed()[0].request.title, "Stock Levels");

    env::MailSender* sender = env::CurrentMailSender();
    ASSERT_NE(dynamic_cast<siblings::SettingsMailSender*>(sender), nullptr);
    // Without settings nothing is sent, and the user is told where they are missing.
    EXPECT_FALSE(sender->Send({{"boss@example.com"}, "Boss", "Valuation", "Body", {}}, &error));
    EXPECT_NE(error.find("E-mail is not set up"), std::string::npos) << error;
    EXPECT_NE(error.find((ini.path() / "CPCSRPTS.INI").string()), std::string::npos) << error;
    // The settings are read at the send: written now, they take effect.
    testlib::SmtpListener smtp;
    std::ofstream(ini.path() / "CPCSRPTS.INI")
        << "[Email]\nServer=127.0.0.1\nPort=" << smtp.port() << "\nSecurity=none\nFrom=reports@example.com\n";
    EXPECT_TRUE(sender->Send({{"boss@example.com"}, "Boss", "Valuation", "Body", {}}, &error)) << error;
    smtp.Wait();
    EXPECT_NE(smtp.data.find("Subject: Valuation"), std::string::npos) << smtp.data;
  }
  EXPECT_EQ(env::CurrentPrinter(), before.printer);
  EXPECT_EQ(env::CurrentMailSender(), before.mail);
  plrdata::INIPATH = oldIniPath;
}

}  // namespace
}  // namespace plr::host
