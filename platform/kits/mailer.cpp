/*
 * Composes an e-mail from settings and a message and hands it to libcurl to deliver over SMTP.
 * MailSettings::Read turns the settings file into checked values; Mailer::Send checks the
 * essential ones again, fetches the password when a login name is set, builds the headers and MIME
 * parts and runs the transfer. SendPdf fills in a message and goes through Send. The helpers in
 * the unnamed namespace turn free text into text fit for a header or body. Problems come back as a
 * MailResult whose text can be shown to the user.
 */
#include "platform/kits/mailer.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>

#include "platform/core/ini.h"
#include "platform/core/text.h"

namespace plr::kits {
namespace {

namespace fs = std::filesystem;

// Holds the password; wiped when it goes.
class Secret {
 public:
  Secret() = default;
  // Copying is ruled out so that the password does not spread to a second object that would need
  // wiping too.
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { Wipe(); }
  void Wipe() {
    // explicit_bzero is used because a plain memset on memory that is about to be given up may be
    // optimized away. It covers size() bytes only, so code that shrinks the string must clear the
    // cut-off tail itself, as ReadPassword does.
    if (!value_.empty()) explicit_bzero(value_.data(), value_.size());
    value_.clear();
  }
  std::string& value() { return value_; }
  const char* c_str() const { return value_.c_str(); }
  bool empty() const { return value_.empty(); }

 private:
  std::string value_;
};

std::string Trim(std::string_view s) {
  return core::Clip(core::LeftJustify(s));
}

// Takes three bytes at a time as one 24-bit number and writes it as four 6-bit digits. A rest of
// one or two bytes is padded with '=': "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==".
std::string Base64(std::string_view in) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The byte at k as an unsigned value, so the shifts below stay unsigned.
  const auto byte = [in](std::size_t k) { return unsigned{static_cast<unsigned char>(in[k])}; };
  std::size_t i = 0;
  // Written as i + 2 < size rather than i < size - 2, which would wrap around for inputs shorter
  // than two bytes.
  while (i + 2 < in.size()) {
    const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
    i += 3;
  }
  if (i < in.size()) {
    // For the single byte "M" (0x4D) v is 0x4D0000: the top six bits are 19, 'T', and the next six
    // are 16, 'Q'; the third digit carries no input and becomes '='.
    unsigned v = byte(i) << 16;
    if (i + 1 < in.size()) v |= byte(i + 1) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A header text on one line: line breaks and other control characters become blanks.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise compare as
    // negative and be blanked.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return Trim(out);
}

bool IsAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Header text: as it is when plain ASCII, otherwise as a UTF-8 encoded word.
std::string HeaderText(std::string_view s) {
  if (IsAscii(s)) return std::string(s);
  return "=?UTF-8?B?" + Base64(s) + "?=";
}

// Header text folded as RFC 5322 and RFC 2047 say, for a header whose name and colon take `used`
// characters: plain ASCII stays as it is when it fits a 78-character line, or is folded at its
// blanks; text that is not ASCII, or has a word too long to fold, goes as UTF-8 encoded words of
// at most 75 characters, one per folded line. No line of the header exceeds 78 characters.
std::string FoldedHeaderText(std::string_view s, std::size_t used) {
  constexpr std::size_t kLine = 78;
  if (IsAscii(s)) {
    // With the 9 characters of "Subject: " a text of up to 69 characters stays on one line; 70
    // characters go on to the folding below.
    if (used + s.size() <= kLine) return std::string(s);
    // Folded before blanks: each word keeps its leading blank, which starts the continuation line.
    std::string out;
    std::size_t line = used;
    bool fits = true;
    for (std::size_t at = 0; at < s.size() && fits;) {
      // The search starts one past at, because from the second word on s[at] is the blank that
      // belongs to the word.
      std::size_t next = s.find(' ', at + 1);
      if (next == std::string_view::npos) next = s.size();
      const std::string_view word = s.substr(at, next - at);
      // The first word cannot be moved to a new line, since at is 0 there and it has no leading
      // blank. If it is too long for the rest of the first line, fits turns false and the
      // half-built text is dropped in favour of encoded words.
      if (line + word.size() > kLine && at > 0 && word[0] == ' ') {
        out += "\r\n";
        line = 0;
      }
      fits = line + word.size() <= kLine;
      out += word;
      line += word.size();
      at = next;
    }
    if (fits) return out;
  }
  // Encoded words of whole UTF-8 characters: 39 bytes give 52 base64 characters, 64 with the frame.
  std::string out;
  for (std::size_t at = 0; at < s.size();) {
    // A chunk is shortened until the next one begins at the start of a character. In a long text
    // of two-byte characters byte 39 is a continuation byte, so n drops to 38 and the word holds
    // 19 whole characters. n stays at least 1, which keeps the loop moving even on malformed
    // UTF-8.
    std::size_t n = std::min<std::size_t>(39, s.size() - at);
    while (n > 1 && at + n < s.size() && (static_cast<unsigned char>(s[at + n]) & 0xC0) == 0x80) --n;
    // The blank after the line break marks the line as a continuation of the header; without it
    // the next encoded word would read as a new header line. Mail readers drop the break between
    // adjacent encoded words, so the text joins up again.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(s.substr(at, n)) + "?=";
    at += n;
  }
  return out;
}

// Content-Disposition of an attachment: an ASCII file name for old readers (controls, quotes,
// backslashes and other bytes as "_") and the exact name encoded as RFC 2231 says.
std::string AttachmentDisposition(std::string_view name) {
  std::string plain;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Works byte by byte, so a two-byte character leaves two underscores: "é.pdf" becomes
    // "__.pdf". Quotes and backslashes are replaced because they would end or alter the quoted
    // string.
    plain += (u < 0x20 || u >= 0x7F || c == '"' || c == '\\') ? '_' : c;
  }
  // The line breaks are header folds, each followed by a blank. Readers that know filename* prefer
  // it to the plain name.
  return "Content-Disposition: attachment;\r\n filename=\"" + plain + "\";\r\n filename*=UTF-8''" +
         core::PercentEncode(name, "!#$&+-.^_`|~");
}

// "Display Name" <address>, or the bare address without a name.
std::string Mailbox(std::string_view name, std::string_view address) {
  // Flattened first, so a line break in the name cannot begin a header line of its own. A name
  // that is blank after trimming counts as no name.
  const std::string n = OneLine(name);
  if (n.empty()) return "<" + std::string(address) + ">";
  std::string shown;
  if (IsAscii(n)) {
    shown = "\"";
    for (const char c : n) {
      // Inside a quoted string these two characters need a backslash: Stock "A" is sent as "Stock
      // \"A\"".
      if (c == '"' || c == '\\') shown += '\\';
      shown += c;
    }
    shown += "\"";
  } else {
    // An encoded word is not recognised inside quotes, so this form goes without them.
    shown = HeaderText(n);
  }
  return shown + " <" + std::string(address) + ">";
}

// Text with every line break as CR LF, so the encoded body keeps its lines.
std::string CrLfLines(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      out += "\r\n";
      // CR LF counts as one break, so its LF is skipped; a lone CR or LF is a break by itself.
      // "a\nb\r\nc" becomes "a\r\nb\r\nc".
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The day and month names come from fixed tables because strftime would follow the program's
// locale, while mail dates must be in English. The time is taken in UTC, which is why the offset
// is always +0000.
std::string DateHeader() {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday % 7], tm.tm_mday,
                kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Joins two random 32-bit numbers and the time in seconds to the sender's domain, so that messages
// sent within the same second still differ.
std::string MessageId(std::string_view from) {
  std::random_device rd;
  // Sixteen hex digits, the point and at most 20 characters for a 64-bit time make 37, which fits
  // with the terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x%08x.%lld", rd(), rd(), static_cast<long long>(std::time(nullptr)));
  const std::size_t at = from.rfind('@');
  // Send has checked the address before this is called. Without an '@', at would be npos, at + 1
  // would wrap to 0 and the whole text would be used.
  return "<" + std::string(buf) + "@" + std::string(from.substr(at + 1)) + ">";
}

bool ValidHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  in6_addr a6{};
  // IPv6 addresses are tried first because the character test below rejects their colons.
  if (inet_pton(AF_INET6, std::string(host).c_str(), &a6) == 1) return true;
  for (const char c : host) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
  }
  return host.front() != '-' && host.front() != '.';
}

// Decides from the text alone, without a name lookup: apart from "localhost", only numeric
// loopback addresses count. Send relies on this before it lets a password go over an unencrypted
// connection.
bool LoopbackHost(std::string_view host) {
  if (core::CompareTextNoCase(host, "localhost") == 0) return true;
  const std::string h(host);
  in_addr a4{};
  if (inet_pton(AF_INET, h.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
  in6_addr a6{};
  if (inet_pton(AF_INET6, h.c_str(), &a6) == 1) return IN6_IS_ADDR_LOOPBACK(&a6);
  return false;
}

// Reads the password: the environment first, then the private password file.
MailResult ReadPassword(const MailSettings& settings, Secret& password) {
  // A variable that is set but empty counts as not set, so the password file still gets its turn.
  if (const char* env = std::getenv(MailSettings::kPasswordVariable); env && *env) {
    password.value() = env;
    return MailResult::Ok();
  }
  if (settings.passwordFile.empty()) {
    return MailResult::Failed("No e-mail password is set: set " +
                              std::string(MailSettings::kPasswordVariable) +
                              " or name a PasswordFile in the e-mail settings.");
  }
  const std::string shown = settings.passwordFile.string();
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  const int fd = ::open(settings.passwordFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return MailResult::Failed("The e-mail password file " + shown +
                              " cannot be read: " + std::strerror(errno));
  struct stat st {};
  // The checks use the open descriptor, not the path, so they apply to the very file that is read
  // below, even if the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return MailResult::Failed("The e-mail password file " + shown + " is not a plain file.");
  }
  // 077 selects the permission bits of group and others: 0600 and 0400 leave 0 and pass, 0640
  // leaves 040 and is refused.
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    return MailResult::Failed(
        "The e-mail password file " + shown +
        " must belong to you and be readable by you only (mode 0600); it was not used.");
  }
  std::string& out = password.value();
  // The file is read in one call straight into the Secret's string, so no other buffer here holds
  // the password. Anything after the first 4096 bytes is ignored.
  out.resize(4096);
  const ssize_t n = ::read(fd, out.data(), out.size());
  ::close(fd);
  if (n < 0) {
    password.Wipe();
    return MailResult::Failed("The e-mail password file " + shown + " cannot be read.");
  }
  std::size_t end = static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < end; ++i) {
    // Setting end also stops the loop. For "abc\nxyz" end drops from 7 to 3 and only "abc" is
    // kept. Blanks are left alone, as they may belong to the password.
    if (out[i] == '\n' || out[i] == '\r') end = i;
  }
  // Cleared before the resize, because Wipe later reaches only the bytes still inside the string
  // and the rest of the file would stay in memory.
  explicit_bzero(out.data() + end, out.size() - end);
  out.resize(end);
  if (out.empty()) return MailResult::Failed("The e-mail password file " + shown + " is empty.");
  return MailResult::Ok();
}

// curl_global_init is not thread-safe in every libcurl version, and curl_easy_init would call it
// implicitly. call_once gives concurrent sends a single initialization that is complete before any
// of them goes on.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The three deleters let unique_ptr release libcurl's objects on the early returns in Send as well
// as at its end.
struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// Chosen by the last extension only, ignoring case: "list.old.Pdf" is a PDF. Unknown or missing
// extensions get the general binary type.
std::string ContentType(const fs::path& file) {
  const std::string ext = core::Upper(file.extension().string());
  if (ext == ".PDF") return "application/pdf";
  if (ext == ".TXT") return "text/plain";
  if (ext == ".CSV") return "text/csv";
  if (ext == ".TSV" || ext == ".TAB") return "text/tab-separated-values";
  return "application/octet-stream";
}

}  // namespace

// An explicit port wins; 0 selects the usual port of the security mode. STARTTLS leaves the switch
// and shares the final return, so the function has a result on every path.
int MailSettings::EffectivePort() const {
  if (port > 0) return port;
  switch (security) {
    case Security::kNone:
      return 25;
    case Security::kTls:
      return 465;
    case Security::kStartTls:
      break;
  }
  return 587;
}

MailResult MailSettings::Read(const fs::path& settingsFile, MailSettings& out) {
  const core::IniFile ini(settingsFile);
  const std::string where = " in section [" + std::string(kSection) + "] of " + settingsFile.string();
  // Values are gathered in a local object and moved to out at the very end, so a failed read
  // leaves the caller's settings as they were.
  MailSettings s;
  s.server = Trim(ini.Get(kSection, "Server", ""));
  s.from = Trim(ini.Get(kSection, "From", ""));
  s.fromName = Trim(ini.Get(kSection, "FromName", ""));
  s.user = Trim(ini.Get(kSection, "User", ""));
  if (s.server.empty()) return MailResult::Failed("E-mail is not set up: no Server is given" + where + ".");
  if (!ValidHost(s.server))
    return MailResult::Failed("The e-mail Server \"" + s.server + "\"" + where + " is not a host name.");
  if (s.from.empty())
    return MailResult::Failed("E-mail is not set up: no From address is given" + where + ".");
  if (!ValidMailAddress(s.from))
    return MailResult::Failed("The From address \"" + s.from + "\"" + where + " is not valid.");
  const long port = ini.GetLong(kSection, "Port", 0);
  // Checked as a long, before the narrowing to int. 0, which also stands for a missing Port,
  // passes and leaves the choice to EffectivePort.
  if (port < 0 || port > 65535)
    return MailResult::Failed("The e-mail Port" + where + " must lie from 1 to 65535.");
  s.port = static_cast<int>(port);
  // A missing entry and a blank one both end up as starttls; an unknown word is an error, so a
  // typing mistake cannot quietly turn encryption off.
  const std::string security = core::Lower(Trim(ini.Get(kSection, "Security", "starttls")));
  if (security == "starttls" || security.empty()) {
    s.security = Security::kStartTls;
  } else if (security == "tls" || security == "ssl") {
    s.security = Security::kTls;
  } else if (security == "none") {
    s.security = Security::kNone;
  } else {
    return MailResult::Failed("The e-mail Security" + where + " must be starttls, tls or none.");
  }
  const std::string passwordFile = Trim(ini.Get(kSection, "PasswordFile", ""));
  if (!passwordFile.empty()) {
    const fs::path p(passwordFile);
    s.passwordFile = p.is_absolute() ? p : settingsFile.parent_path() / p;
  }
  const long timeout = ini.GetLong(kSection, "Timeout", 120);
  // An unusable timeout is not an error: 0, negative values and anything above an hour fall back
  // to 120 seconds.
  s.timeoutSeconds = timeout > 0 && timeout <= 3600 ? static_cast<int>(timeout) : 120;
  out = std::move(s);
  return MailResult::Ok();
}

std::vector<std::string> SplitAddresses(std::string_view field) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    std::string a = Trim(cur);
    if (!a.empty()) out.push_back(std::move(a));
    cur.clear();
  };
  for (const char c : field) {
    if (c == ';' || c == ',') {
      flush();
    } else {
      cur += c;
    }
  }
  // The last address has no separator after it and is added here.
  flush();
  return out;
}

bool ValidMailAddress(std::string_view a) {
  if (a.empty() || a.size() > 254) return false;
  const std::size_t at = a.find('@');
  // Exactly one '@' with text on both sides. This also guarantees that domain is not empty when
  // front() and back() are used below.
  if (at == std::string_view::npos || at == 0 || at + 1 == a.size() ||
      a.find('@', at + 1) != std::string_view::npos)
    return false;
  for (const char ch : a) {
    const auto c = static_cast<unsigned char>(ch);
    // This test must come before strchr, which also finds the terminating zero and would match a
    // NUL character.
    if (c <= 0x20 || c == 0x7F) return false;
    // These characters have a meaning of their own in address lists and in the <...> form. Bytes
    // from 0x80 up are let through.
    if (std::strchr("<>()[],;:\"\\", ch)) return false;
  }
  const std::string_view domain = a.substr(at + 1);
  return domain.front() != '.' && domain.back() != '.' && domain.find("..") == std::string_view::npos;
}

Mailer::Mailer(MailSettings settings) : settings_(std::move(settings)) {}

MailResult Mailer::SendPdf(const fs::path& pdfFile, std::string_view toAddress, std::string_view toName,
                           std::string_view subject, std::string_view signature) const {
  // The signature is the whole text of the message. Splitting may leave no address at all, which
  // Send reports as a missing recipient.
  MailMessage m;
  m.to = SplitAddresses(core::ClipView(toAddress));
  m.toName = core::Clip(toName);
  m.subject = core::Clip(subject);
  m.body = core::Clip(signature);
  m.attachments.push_back(pdfFile);
  return Send(m);
}

// Everything that can be checked locally is checked first, so a bad address or unreadable file is
// reported before a password is read or a connection opened. Returns Ok once libcurl has completed
// the transfer to the server, which says nothing about delivery to the mailbox.
MailResult Mailer::Send(const MailMessage& message) const {
  const MailSettings& s = settings_;
  // A Mailer can be constructed from settings that did not come through MailSettings::Read, so
  // server and sender are tested here too.
  if (!ValidHost(s.server)) return MailResult::Failed("E-mail is not set up: no valid server is given.");
  if (!ValidMailAddress(s.from))
    return MailResult::Failed("E-mail is not set up: no valid sender address is given.");
  if (message.to.empty()) return MailResult::Failed("The e-mail has no recipient.");
  for (const auto& to : message.to) {
    if (!ValidMailAddress(to))
      return MailResult::Failed("\"" + OneLine(to) + "\" is not a valid e-mail address.");
  }
  for (const auto& file : message.attachments) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || ::access(file.c_str(), R_OK) != 0) {
      return MailResult::Failed("The file to send, " + file.string() + ", cannot be read.");
    }
  }

  Secret password;
  // Without a user name there is no login, and no password is looked for.
  if (!s.user.empty()) {
    if (s.security == MailSettings::Security::kNone && !LoopbackHost(s.server)) {
      return MailResult::Failed("The e-mail password would travel unencrypted to " + s.server +
                                ": set Security to starttls or tls in the e-mail settings.");
    }
    if (MailResult r = ReadPassword(s, password); !r) return r;
  }

  GlobalInit();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return MailResult::Failed("The e-mail could not be prepared.");
  CURL* c = curl.get();

  const bool ipv6 = s.server.find(':') != std::string::npos;
  const std::string host = ipv6 ? "[" + s.server + "]" : s.server;
  const std::string url = std::string(s.security == MailSettings::Security::kTls ? "smtps://" : "smtp://") +
                          host + ":" + std::to_string(s.EffectivePort());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(s.timeoutSeconds));
  // CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS, instead of carrying
  // on unencrypted. The tls mode needs no such option, as smtps encrypts from the first byte.
  if (s.security == MailSettings::Security::kStartTls) curl_easy_setopt(c, CURLOPT_USE_SSL, CURLUSESSL_ALL);
  if (!s.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, s.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
  }
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

  const std::string mailFrom = "<" + s.from + ">";
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
  std::unique_ptr<curl_slist, SlistDeleter> rcpt;
  for (const auto& to : message.to) {
    // curl_slist_append copies the text, so a temporary will do. On failure it returns null and
    // leaves the old list intact, still owned by rcpt.
    curl_slist* l = curl_slist_append(rcpt.get(), ("<" + to + ">").c_str());
    if (!l) return MailResult::Failed("The e-mail could not be prepared.");
    // Released first because l is normally the head of the same list; reset alone would free the
    // list it is about to own.
    rcpt.release();
    rcpt.reset(l);
  }
  // These are the envelope recipients, which decide who receives the mail; the To header below is
  // only what readers display.
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());

  std::string toHeader;
  if (message.to.size() == 1) {
    toHeader = Mailbox(message.toName, message.to.front());
  } else {
    for (const auto& to : message.to) toHeader += (toHeader.empty() ? "" : ", ") + Mailbox({}, to);
  }
  const std::vector<std::string> headerLines = {
      "Date: " + DateHeader(),
      "From: " + Mailbox(s.fromName, s.from),
      "To: " + toHeader,
      "Subject: " + FoldedHeaderText(OneLine(message.subject), 9),
      "Message-ID: " + MessageId(s.from),
  };
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& h : headerLines) {
    curl_slist* l = curl_slist_append(headers.get(), h.c_str());
    if (!l) return MailResult::Failed("The e-mail could not be prepared.");
    headers.release();
    headers.reset(l);
  }
  // The option keeps its HTTP name but supplies the mail headers when a MIME body is sent over
  // SMTP. libcurl does not copy the list, so headers must live until the transfer has ended.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
  // The text part is added first, so that readers show it ahead of the attachments.
  curl_mimepart* text = curl_mime_addpart(mime.get());
  const std::string body = CrLfLines(message.body);
  curl_mime_data(text, body.data(), body.size());
  curl_mime_type(text, "text/plain; charset=UTF-8");
  curl_mime_encoder(text, "quoted-printable");
  for (const auto& file : message.attachments) {
    curl_mimepart* part = curl_mime_addpart(mime.get());
    if (curl_mime_filedata(part, file.c_str()) != CURLE_OK) {
      return MailResult::Failed("The file to send, " + file.string() + ", cannot be read.");
    }
    // The file's name goes in a header of our own making, encoded; never as curl would quote it.
    curl_mime_filename(part, nullptr);
    curl_slist* disposition =
        curl_slist_append(nullptr, AttachmentDisposition(file.filename().string()).c_str());
    // The final 1 hands the list to the part, which frees it along with the MIME structure. On
    // failure it is still ours and is freed here; curl_slist_free_all accepts null.
    if (!disposition || curl_mime_headers(part, disposition, 1) != CURLE_OK) {
      curl_slist_free_all(disposition);
      return MailResult::Failed("The e-mail could not be prepared.");
    }
    curl_mime_type(part, ContentType(file).c_str());
    curl_mime_encoder(part, "base64");
  }
  // The handle only refers to the structure; the unique_ptr remains its owner.
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

  const CURLcode rc = curl_easy_perform(c);
  // Wiped right after the transfer, whatever its outcome; on the earlier returns the destructor
  // does it.
  password.Wipe();
  if (rc != CURLE_OK) {
    // libcurl's detailed message is preferred; the buffer starts out empty, so an untouched one
    // falls back to the general text for the code.
    const std::string why = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    return MailResult::Failed("The e-mail could not be sent through " + s.server + ": " + why);
  }
  return MailResult::Ok();
}

}  // namespace plr::kits
