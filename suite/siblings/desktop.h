// What the sibling calls need of the desktop: opening a document or an address with the desktop's
// opener, the clipboard, and printing report pages.
//
// SystemDesktop opens with the desktop's opener program ("xdg-open"), started with an argument list
// and never through a shell; it has no clipboard and no printer (those need Qt: the host installs
// qt::QtDesktop from plr_siblings_qt). Tests install a RecordingDesktop and read back what was
// opened, copied and printed.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/page_list.h"
#include "platform/env/env.h"

namespace plr::siblings {

// A print is asked for and answered as the environment's printer is.
using PrintRequest = env::PrintRequest;
using PrintOutcome = env::PrintOutcome;

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens a file or an http(s) address in the program the desktop associates with it. False with
  // `error` set when nothing could be started.
  virtual bool Open(const std::string& target, std::string* error) = 0;
  // Puts text on the clipboard. False with `error` set when there is no clipboard.
  virtual bool SetClipboardText(const std::string& text, std::string* error) = 0;
  // Prints page files of the report engine (asking for the printer). kFailed sets `error`.
  virtual PrintOutcome PrintPages(const core::PageList& pages, const PrintRequest& request,
                                  std::string* error) = 0;
};

class SystemDesktop : public Desktop {
 public:
  explicit SystemDesktop(std::string opener = "xdg-open") : opener_(std::move(opener)) {}
  bool Open(const std::string& target, std::string* error) override;
  bool SetClipboardText(const std::string& text, std::string* error) override;
  PrintOutcome PrintPages(const core::PageList& pages, const PrintRequest& request,
                          std::string* error) override;
  // The argument list Open runs for a target, the opener first (env::OpenWith: the same checks as
  // env::OpenDocument).
  std::vector<std::string> Command(const std::string& target) const { return {opener_, target}; }

 private:
  std::string opener_;
};

// Records instead of acting. Printed pages are kept as their text dumps (the page files are gone
// once the caller's run ends).
class RecordingDesktop : public Desktop {
 public:
  struct Printed {
    PrintRequest request;
    int pages = 0;
    std::string dump;  // report::DumpPages of the pages
  };
  bool Open(const std::string& target, std::string* error) override;
  bool SetClipboardText(const std::string& text, std::string* error) override;
  PrintOutcome PrintPages(const core::PageList& pages, const PrintRequest& request,
                          std::string* error) override;

  std::vector<std::string> opened() const;
  std::string clipboard() const;
  std::vector<Printed> printed() const;
  // What the next print answers (kPrinted unless set).
  void SetPrintOutcome(PrintOutcome outcome) { outcome_ = outcome; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::string clipboard_;
  std::vector<Printed> printed_;
  PrintOutcome outcome_ = PrintOutcome::kPrinted;
};

// The desktop in use (a SystemDesktop unless one was installed; nullptr goes back to it). The
// installed desktop must outlive its use.
Desktop& CurrentDesktop();

// The environment's printer (env::Printer) over a desktop's printing: `desktop`, or the desktop in
// use at each print when none is given. The host installs one over its Qt desktop; the report output
// prints through the environment's printer, falling back to one over the desktop in use.
class DesktopPrinter : public env::Printer {
 public:
  explicit DesktopPrinter(Desktop* desktop = nullptr) : desktop_(desktop) {}
  env::PrintOutcome PrintPages(const core::PageList& pages, const env::PrintRequest& request,
                               std::string* error) override;

 private:
  Desktop* desktop_;
};
void SetDesktop(Desktop* desktop);

// Starts `argv[0]` (looked up on PATH) with the arguments through the environment's launcher
// (platform/env/env.h): without a shell, without waiting for it, its output going nowhere and
// without our secrets in its environment. False with `error` set when it could not be started.
bool SpawnDetached(const std::vector<std::string>& argv, std::string* error);

}  // namespace plr::siblings
