// E-mailer of the report previewer kit: sends a message with attachments over SMTP (libcurl).
//
// Settings come from section [Email] of a settings file (the previewer kit's "CPCSRPTS.INI"):
//
//   [Email]
//   Server=mail.example.com        host name or IP address of the SMTP server
//   Port=587                       optional; 587 for starttls, 465 for tls, 25 for none
//   Security=starttls              starttls (default), tls (implicit TLS) or none
//   User=reports                   optional; login name when the server wants one
//   From=reports@example.com       sender address
//   FromName=Inventory Reports     optional display name of the sender
//   PasswordFile=smtp-password     optional; relative names are taken from the settings file's folder
//   Timeout=120                    optional; seconds a send may take
//
// The password is never kept in the settings file. It is taken from the environment variable
// PLR_SMTP_PASSWORD, or else from the first line of the password file, which must belong to the
// user and be readable by nobody else (mode 0600). It is never logged or put into a message.
// A password is only sent over an encrypted connection, or to a server on this machine (loopback).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/env/env.h"

namespace plr::kits {

// Ok, or what went wrong, for a message box.
using MailResult = core::Result;

struct MailSettings {
  enum class Security { kNone, kStartTls, kTls };

  static constexpr std::string_view kSettingsFileName = "CPCSRPTS.INI";
  static constexpr std::string_view kSection = "Email";
  static constexpr const char* kPasswordVariable = "PLR_SMTP_PASSWORD";

  std::string server;
  int port = 0;  // 0: the usual port of the security mode
  Security security = Security::kStartTls;
  std::string user;
  std::string from;
  std::string fromName;
  std::filesystem::path passwordFile;
  int timeoutSeconds = 120;

  int EffectivePort() const;
  // Reads section [Email] of settingsFile into out.
  static MailResult Read(const std::filesystem::path& settingsFile, MailSettings& out);
};

// The environment's message (recipient addresses, the display name used when there is one
// recipient, subject, plain UTF-8 body, attachments).
using MailMessage = env::Mail;

class Mailer {
 public:
  explicit Mailer(MailSettings settings);

  const MailSettings& Settings() const { return settings_; }

  MailResult Send(const MailMessage& message) const;
  // A report's PDF: attached to a message with the subject and the user's signature as its text.
  // toAddress may hold several addresses separated by ';' or ','.
  MailResult SendPdf(const std::filesystem::path& pdfFile, std::string_view toAddress,
                     std::string_view toName, std::string_view subject, std::string_view signature) const;

 private:
  MailSettings settings_;
};

// Splits a recipient field into addresses at ';' and ','; blanks around them are dropped.
std::vector<std::string> SplitAddresses(std::string_view field);
// True for a plain address such as name@example.com (no display name, blanks or line breaks).
bool ValidMailAddress(std::string_view address);

}  // namespace plr::kits
