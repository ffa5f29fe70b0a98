/*
 * Sends messages over loopback SMTP to a listener inside the test, and checks the faults in
 * settings or messages that stop a send early. Most tests write an ini file, read it into
 * MailSettings and build a Mailer from the result. Where a listener is used it must exist first,
 * since its port goes into the settings, and Wait comes before its recorded commands, data or
 * login line are read. The refusal tests use no listener and look for a telling part of the error
 * message.
 */
#include "platform/kits/mailer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/kits/tests/temp_dir.h"
#include "testing/smtp_listener.h"

namespace plr::kits {
namespace {

using testing::TempDir;
using testing::WriteFile;

using testlib::Base64Part;
using testlib::DecodeBase64;
using testlib::SmtpListener;

class MailerTest : public ::testing::Test {
 protected:
  // The password variable is cleared on both sides of a test, so a value set in the caller's
  // environment cannot supply the password that a test expects to be missing.
  void SetUp() override { ::unsetenv(MailSettings::kPasswordVariable); }
  void TearDown() override { ::unsetenv(MailSettings::kPasswordVariable); }

  // Writes the ini file anew and returns what Read makes of it. The extra lines come last and so
  // still belong to the [Email] section. EXPECT is used because ASSERT returns without a value,
  // which does not compile in a function that returns one.
  MailSettings Settings(int port, std::string_view extra = "") {
    WriteFile(settingsFile, "[Email]\nServer=127.0.0.1\nPort=" + std::to_string(port) +
                                "\nSecurity=none\nFrom=reports@example.com\nFromName=Inventory Reports\n"
                                "Timeout=20\n" +
                                std::string(extra));
    MailSettings s;
    const MailResult r = MailSettings::Read(settingsFile, s);
    EXPECT_TRUE(r.ok) << r.message;
    return s;
  }

  TempDir dir;
  std::filesystem::path settingsFile = dir / "CPCSRPTS.INI";
};

TEST_F(MailerTest, ReportPdfArrivesWithItsAttachment) {
  std::string pdf = "%PDF-1.4\n";
  // 300 bytes run through all 256 values and then the first 44 again, so NUL, CR and LF are among
  // them and any text conversion of the attachment would show.
  for (int i = 0; i < 300; ++i) pdf += static_cast<char>(i % 256);
  const auto pdfFile = dir / "Inventory Valuation Report.pdf";
  WriteFile(pdfFile, pdf);

  SmtpListener server;
  const Mailer mailer(Settings(server.port()));
  const MailResult r =
      mailer.SendPdf(pdfFile, "buyer@example.com   ", "Pat Buyer  ",
                     "Inventory Valuation Report\r\nBcc: evil@example.com", "Regards,\nJo Smith\n");
  server.Wait();
  ASSERT_TRUE(r.ok) << r.message;

  // The envelope addresses are bare: the blanks that follow the recipient in the call are gone,
  // and the display names appear in the headers alone.
  EXPECT_NE(std::find(server.commands.begin(), server.commands.end(), "MAIL FROM:<reports@example.com>"),
            server.commands.end());
  EXPECT_NE(std::find(server.commands.begin(), server.commands.end(), "RCPT TO:<buyer@example.com>"),
            server.commands.end());
  const std::string& d = server.data;
  EXPECT_NE(d.find("From: \"Inventory Reports\" <reports@example.com>\r\n"), std::string::npos) << d;
  EXPECT_NE(d.find("To: \"Pat Buyer\" <buyer@example.com>\r\n"), std::string::npos);
  // The subject stays one header line: the line break cannot start a header of its own.
  EXPECT_NE(d.find("Subject: Inventory Valuation Report  Bcc: evil@example.com\r\n"), std::string::npos);
  EXPECT_EQ(d.find("\r\nBcc:"), std::string::npos);
  // The body was given with bare line feeds and goes out with CR LF, as SMTP requires.
  EXPECT_NE(d.find("Regards,\r\nJo Smith"), std::string::npos) << d;
  EXPECT_NE(d.find("filename=\"Inventory Valuation Report.pdf\""), std::string::npos);
  EXPECT_NE(d.find("Content-Type: application/pdf"), std::string::npos);
  EXPECT_EQ(Base64Part(d, "Content-Type: application/pdf"), pdf);
}

// A file name with a line break cannot add header lines, and a long subject is folded into lines
// the mail standards allow; both come back unchanged.
TEST_F(MailerTest, AttachmentNamesAreEncodedAndLongHeadersFolded) {
  // Holds a line break, a colon, quotes and a two-byte letter, each of which needs its own
  // treatment in a header.
  const std::string name = "Report\r\nX-Injected: yes \"q\" \xC3\xA9.pdf";
  const auto pdfFile = dir / name;
  WriteFile(pdfFile, "%PDF-1.4\n");
  std::string ascii;
  // Plain words offer a blank to fold at every few characters. The last blank is removed so that
  // the unfolded header can be compared as it is.
  for (int i = 0; i < 300; ++i) ascii += "word" + std::to_string(i) + " ";
  ascii.pop_back();
  // The run of 1200 letters has no blank to fold at, and the accented letters call for encoded
  // words, so this subject takes the other path through the folding.
  const std::string accented = "R\xC3\xA9sum\xC3\xA9 " + std::string(1200, 'x');
  for (const std::string& subject : {ascii, accented}) {
    SmtpListener server;
    const Mailer mailer(Settings(server.port()));
    const MailResult r = mailer.SendPdf(pdfFile, "buyer@example.com", "", subject, "Body");
    server.Wait();
    ASSERT_TRUE(r.ok) << r.message;
    const std::string& d = server.data;
    EXPECT_EQ(d.find("\r\nX-Injected:"), std::string::npos) << d;
    // This form escapes byte by byte: CR LF becomes %0D%0A and the accented letter, two bytes in
    // UTF-8, becomes %C3%A9. The plain filename checked next puts an underscore for each such
    // byte, hence two for the line break and two for the letter.
    EXPECT_NE(d.find("filename*=UTF-8''Report%0D%0AX-Injected%3A%20yes%20%22q%22%20%C3%A9.pdf"),
              std::string::npos)
        << d;
    EXPECT_NE(d.find("filename=\"Report__X-Injected: yes _q_ __.pdf\""), std::string::npos) << d;
    std::size_t longest = 0;
    // Measures each line without its CR LF. Text after the last CR LF counts as a line too, and
    // stepping 2 past the end then stops the loop.
    for (std::size_t at = 0; at < d.size();) {
      std::size_t end = d.find("\r\n", at);
      if (end == std::string::npos) end = d.size();
      // Every line of ours within 78 characters (curl's multipart line is its own, within 998).
      if (d.compare(at, 23, "Content-Type: multipart") != 0) longest = std::max(longest, end - at);
      EXPECT_LE(end - at, 998u);
      at = end + 2;
    }
    EXPECT_LE(longest, 78u) << d;
    // The subject header unfolded (and decoded) is the subject.
    const std::size_t start = d.find("Subject: ") + 9;
    std::string folded = d.substr(start, d.find("\r\n", start) - start);
    // A line that begins with a blank continues the header. Only the CR LF is dropped and the
    // blank is kept, so "a", CR LF, " b" gives "a b". at is left on the next CR LF, where the
    // condition tests again.
    for (std::size_t at = d.find("\r\n", start); d.compare(at, 3, "\r\n ") == 0;) {
      const std::size_t end = d.find("\r\n", at + 2);
      folded += d.substr(at + 2, end - at - 2);
      at = end;
    }
    if (subject == ascii) {
      EXPECT_EQ(folded, subject);
    } else {
      std::string decoded;
      // The opening mark of an encoded word is 10 characters long and its text runs up to "?=".
      // Searching for the next mark skips the folding blanks between words, which are not part of
      // the subject.
      for (std::size_t at = 0; (at = folded.find("=?UTF-8?B?", at)) != std::string::npos;) {
        const std::size_t end = folded.find("?=", at + 10);
        decoded += DecodeBase64(folded.substr(at + 10, end - at - 10));
        at = end + 2;
      }
      EXPECT_EQ(decoded, subject);
    }
  }
}

TEST_F(MailerTest, PasswordFromAPrivateFileIsUsedToLogIn) {
  const auto passwordFile = dir / "smtp-password";
  // Only the first line of the file is the password; the login line below proves that the second
  // is left out.
  WriteFile(passwordFile, "s3cret-pw\nignored second line\n");
  ::chmod(passwordFile.c_str(), 0600);
  WriteFile(dir / "a.txt", "limits");

  SmtpListener server(/*offerAuth=*/true);
  const Mailer mailer(Settings(server.port(), "User=reports\nPasswordFile=smtp-password\n"));
  // The settings give a bare file name, and it is resolved against the folder of the settings file
  // rather than the working directory.
  EXPECT_EQ(mailer.Settings().passwordFile, passwordFile);
  MailMessage m;
  m.to = {"a@example.com", "b@example.com"};
  m.subject = "Stock \xC3\xA9tat";
  m.body = "see attached";
  m.attachments = {dir / "a.txt"};
  const MailResult r = mailer.Send(m);
  server.Wait();
  ASSERT_TRUE(r.ok) << r.message;
  // The PLAIN login is an empty identity, NUL, the user, NUL and the password. The length is given
  // because the literal contains NULs: 1 + 7 + 1 + 9 = 18.
  EXPECT_EQ(DecodeBase64(server.authLine), std::string("\0reports\0s3cret-pw", 18));
  EXPECT_NE(server.data.find("To: <a@example.com>, <b@example.com>\r\n"), std::string::npos);
  EXPECT_NE(server.data.find("Subject: =?UTF-8?B?U3RvY2sgw6l0YXQ=?=\r\n"), std::string::npos);
}

TEST_F(MailerTest, PasswordChecksRefuseBeforeAnythingIsSent) {
  const auto passwordFile = dir / "smtp-password";
  WriteFile(passwordFile, "s3cret-pw\n");
  ::chmod(passwordFile.c_str(), 0644);
  WriteFile(dir / "r.pdf", "%PDF");

  struct Case {
    std::string extra;
    std::string server;  // replaces 127.0.0.1 when not empty
    std::string expected;
  };
  const Case cases[] = {
      {"User=reports\nPasswordFile=smtp-password\n", "", "0600"},
      {"User=reports\n", "", "PLR_SMTP_PASSWORD"},
      {"User=reports\nPasswordFile=none-here\n", "", "cannot be read"},
      {"User=reports\n", "mail.example.com", "unencrypted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra + c.server);
    // Reading the settings succeeds in every case, even with an unusable password file; the
    // refusal comes from the send. No listener is started for port 1.
    MailSettings s = Settings(1, c.extra);
    if (!c.server.empty()) s.server = c.server;
    const MailResult r = Mailer(s).SendPdf(dir / "r.pdf", "a@example.com", "", "S", "");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(c.expected), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find("s3cret"), std::string::npos);
  }
}

TEST_F(MailerTest, BadSettingsAndMessagesAreExplained) {
  struct SettingsCase {
    std::string content;
    std::string expected;
  };
  // The empty file lacks both Server and From, and the message must name Server. Each later case
  // supplies what the earlier ones lacked and spoils one thing.
  const SettingsCase settingsCases[] = {
      {"", "no Server"},
      {"[Email]\nServer=mail.example.com\n", "no From"},
      {"[Email]\nServer=host/path@x\nFrom=a@example.com\n", "not a host name"},
      {"[Email]\nServer=mail.example.com\nFrom=not-an-address\n", "not valid"},
      {"[Email]\nServer=mail.example.com\nFrom=a@example.com\nSecurity=maybe\n", "starttls, tls or none"},
      {"[Email]\nServer=mail.example.com\nFrom=a@example.com\nPort=70000\n", "Port"},
  };
  for (const auto& c : settingsCases) {
    SCOPED_TRACE(c.content);
    WriteFile(settingsFile, c.content);
    MailSettings s;
    const MailResult r = MailSettings::Read(settingsFile, s);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(c.expected), std::string::npos) << r.message;
  }

  // Section, keys and the security value are all in another case than above and must still be
  // read. With no Port given, TLS selects 465.
  WriteFile(settingsFile, "[email]\nserver=mail.example.com\nfrom=a@example.com\nsecurity=TLS\n");
  MailSettings s;
  ASSERT_TRUE(MailSettings::Read(settingsFile, s).ok);
  EXPECT_EQ(s.security, MailSettings::Security::kTls);
  EXPECT_EQ(s.EffectivePort(), 465);

  WriteFile(dir / "r.pdf", "%PDF");
  struct SendCase {
    std::string to;
    std::filesystem::path pdf;
    std::string expected;
  };
  // Separators alone count as no recipient. A line break in an address is refused, unlike one in a
  // subject, which is turned into blanks. One bad entry stops the whole message, even when the
  // address before it is good.
  const SendCase sendCases[] = {
      {"", dir / "r.pdf", "no recipient"},
      {" ; , ", dir / "r.pdf", "no recipient"},
      {"a@example.com\r\nBcc: x@example.com", dir / "r.pdf", "not a valid e-mail address"},
      {"a@example.com; Pat <p@example.com>", dir / "r.pdf", "not a valid e-mail address"},
      {"a@example.com", dir / "missing.pdf", "cannot be read"},
  };
  for (const auto& c : sendCases) {
    SCOPED_TRACE(c.to);
    const MailResult r = Mailer(s).SendPdf(c.pdf, c.to, "", "S", "");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(c.expected), std::string::npos) << r.message;
  }
  // Both separators work side by side, blanks around an address are cut, and the empty piece
  // between the two commas is dropped.
  EXPECT_EQ(SplitAddresses(" a@example.com ;b@example.com,, c@example.com "),
            (std::vector<std::string>{"a@example.com", "b@example.com", "c@example.com"}));
}

}  // namespace
}  // namespace plr::kits
