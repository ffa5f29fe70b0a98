// The environment seam: everything the program asks of the machine and the desktop besides its
// company files. One place installs the implementations in use:
//
//   clock        "today" and "now" (the runtime's numbers; core::CurrentNow reads the same clock)
//   temporary    private temporary files and folders, removed on every path
//   launcher     starting programs: an argument list, never a shell, without waiting; the child
//                gets this process's environment less its secrets (PLR_SMTP_PASSWORD and the like)
//   opener       a document or an address in the program the desktop associates with it
//   clipboard    plain text in and out
//   printer      page files of the report engine to a printer
//   mail         a message with attachments
//
// The process starts with the system's implementations, except those that need Qt or libcurl
// (clipboard, printer, mail): the host installs those. Tests install a RecordingEnvironment, which
// records what was launched, opened, copied, printed and mailed and fixes the clock, and restores
// what was installed before when it ends.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/page_list.h"

namespace plr::env {

// --- clock ---

class Clock {
 public:
  virtual ~Clock() = default;
  virtual core::Now Now() = 0;
};

// The system's local time.
class SystemClock : public Clock {
 public:
  core::Now Now() override;
};

// --- launching and opening ---

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts argv[0] (looked up on PATH) with the arguments and does not wait for it. False with
  // `error` set when it could not be started.
  virtual bool Launch(const std::vector<std::string>& argv, std::string* error) = 0;
};

// posix_spawn with an argument list: no shell, standard input and output on /dev/null, a session
// of its own, the environment of ChildEnvironment(); the child is reaped when it ends.
class SystemLauncher : public Launcher {
 public:
  bool Launch(const std::vector<std::string>& argv, std::string* error) override;
  // Starts the program like Launch and waits for it: its exit status, or -1 with `error` set when
  // it could not be started or did not exit normally.
  static int Run(const std::vector<std::string>& argv, std::string* error);
};

// Names of environment variables that hold secrets and are never passed to launched programs.
bool IsSecretVariable(std::string_view name);
// This process's environment ("NAME=value" each) less the secret variables.
std::vector<std::string> ChildEnvironment();

// Opens a file or an http(s) address with the desktop's opener program through the launcher in
// use. A target that is empty or starts with "-" (an opener would take it for an option) is refused.
bool OpenDocument(const std::string& target, std::string* error);
// The same with a given opener program.
bool OpenWith(const std::string& opener, const std::string& target, std::string* error);
// The argument list OpenDocument launches for a target.
std::vector<std::string> OpenCommand(const std::string& target);

// --- clipboard ---

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The text on the clipboard ("" when it holds none).
  virtual std::string Text() = 0;
  virtual void SetText(std::string_view text) = 0;
};

// A clipboard that lives in the process only (the process starts with one).
class MemoryClipboard : public Clipboard {
 public:
  std::string Text() override;
  void SetText(std::string_view text) override;

 private:
  std::mutex mutex_;
  std::string text_;
};

// --- printing ---

struct PrintRequest {
  std::string title;         // the document's name in the print queue and the preview's title
  bool preview = false;      // show the pages first; the user may print them from there
  std::string printer = {};  // a printer by name: printed there without asking (when it is there)
  int copies = 1;            // copies on paper, collated: the printer's own default count never applies
};

enum class PrintOutcome { kPrinted, kCancelled, kFailed };

class Printer {
 public:
  virtual ~Printer() = default;
  // Prints page files of the report engine on the printer the request names, else the default
  // printer, asking for one only where there is no default. kFailed sets `error`.
  virtual PrintOutcome PrintPages(const core::PageList& pages, const PrintRequest& request,
                                  std::string* error) = 0;
};

// --- mail ---

struct Mail {
  std::vector<std::string> to;  // addresses
  std::string toName;
  std::string subject;
  std::string body;
  std::vector<std::filesystem::path> attachments;
};

class MailSender {
 public:
  virtual ~MailSender() = default;
  // Sends the message; false with `error` set (for a message box) when it could not be sent.
  virtual bool Send(const Mail& mail, std::string* error) = 0;
};

// --- what is installed ---

struct Services {
  Clock* clock = nullptr;
  Launcher* launcher = nullptr;
  Clipboard* clipboard = nullptr;
  Printer* printer = nullptr;             // nullptr: none (printing fails with "No printer is available.")
  MailSender* mail = nullptr;             // nullptr: none (sending fails with "E-mail is not set up.")
  std::string opener;                     // the desktop's opener program; empty: "xdg-open"
  std::filesystem::path temporaryFolder;  // empty: the system's (TMPDIR, else /tmp)
};

// The services in use, with the process's defaults for those never installed.
Clock& CurrentClock();
Launcher& CurrentLauncher();
Clipboard& CurrentClipboard();
Printer* CurrentPrinter();
MailSender* CurrentMailSender();
std::string CurrentOpener();
std::filesystem::path TemporaryRoot();  // where temporary files and folders go

// Installs the given services process-wide (null members keep the process's defaults) and answers
// what was installed before. The installed objects must outlive their use.
Services Install(const Services& services);
Services Installed();

// Installs services for a scope and restores the previous ones at its end.
class ScopedServices {
 public:
  explicit ScopedServices(const Services& services) : previous_(Install(services)) {}
  ~ScopedServices() { Install(previous_); }
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  Services previous_;
};

// --- clipboard shortcuts ---
void SetClipboard(Clipboard* clipboard);  // installs only the clipboard (nullptr: the process's)

}  // namespace plr::env
