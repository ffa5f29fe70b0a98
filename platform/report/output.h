// The output seam of a report run: where finished pages go.
//
// A report procedure makes its pages as page files (engine.h) and then hands them to one
// ReportOutput: to the previewer (which answers what the user chose), to the printer, to a PDF file,
// to an e-mail message with the PDF attached, and its export rows to an export file. Each of these is
// one call here, so a run never reaches a widget, a printer driver, a PDF writer or a mail server
// directly: the program installs the system implementation, tests a recording or a loopback one,
// and a PDF writer or a mailer is replaced in one place.
//
// Every call answers an OutputResult: ok, or a message the user is shown. A call never throws for an
// expected failure (no printer, a file that cannot be written, a refused message).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/page_list.h"
#include "platform/core/result.h"

namespace plr::report {

// Ok, or why it failed, for a message box.
using OutputResult = core::Result;

// The output buttons of the previewer that the report may run while the previewer stays open.
enum class PreviewAction { kEmail, kPdf };

struct PreviewRequest {
  core::PageList pages;
  std::string title = "Preview";
  int zoom = 100;  // percent
  // Extra output buttons offered beside Print.
  bool offerEmail = true;
  bool offerPdf = true;
  bool offerExport = true;
  // When set, "Generate PDF File" and "Email Report (pdf)" run this while the previewer stays open
  // (the user may look on, print or try again); it answers true when the previewer is to close (a
  // report that was e-mailed). Unset, those buttons are marked in the choice and close the previewer
  // (the caller acts on them afterwards), as Print and Export always do.
  std::function<bool(PreviewAction)> act;
  // When set, Print runs this while the previewer is open: it answers true when the pages were
  // printed (the previewer then closes with print in the choice); a print that did not happen (no
  // printer, cancelled) leaves the previewer open with its pages. Unset, Print closes the previewer
  // and the caller prints.
  std::function<bool()> print;
};

// What the user chose in the previewer. Several extra buttons may be pressed before the window is
// closed; each is kept.
struct PreviewChoice {
  bool print = false;
  bool email = false;
  bool pdf = false;
  bool exportRows = false;
  int zoom = 100;  // the zoom the user left the previewer at
};

struct PrintJob {
  core::PageList pages;
  std::string title;  // the job's name in the print queue
  int copies = 1;     // copies go on the job; the printer's own setting is never changed
  std::string printer =
      {};  // a printer by name (a design's saved one): printed there; empty: the user's choice
};

struct MailJob {
  std::filesystem::path pdf;  // the attachment
  std::string toAddress;      // one or more addresses separated by ';' or ','
  std::string toName;
  std::string subject;
  std::string body;
  std::string title;  // the report's title: the subject offered when the e-mailer asks for one
};

class ReportOutput {
 public:
  virtual ~ReportOutput() = default;
  virtual PreviewChoice Preview(const PreviewRequest& request) = 0;
  virtual OutputResult Print(const PrintJob& job) = 0;
  // Writes the pages, in order and each with its own size, as one PDF file. A failed write leaves
  // no file at `out`.
  virtual OutputResult WritePdf(const core::PageList& pages, const std::filesystem::path& out,
                                const std::string& title) = 0;
  virtual OutputResult Email(const MailJob& job) = 0;
  // Writes export rows (TAB-separated fields, one row a line) where the user chooses.
  virtual OutputResult Export(const std::vector<std::string>& rows) = 0;
  // Opens a written file (a PDF) in the desktop's program for it.
  virtual OutputResult Open(const std::filesystem::path& file) = 0;
};

// The output installed for this thread, else the process's; nullptr when none was installed.
ReportOutput* CurrentReportOutput();
void SetProcessReportOutput(ReportOutput* output);

// Installs an output for the current thread for its lifetime (tests, a run with its own output).
class ScopedReportOutput {
 public:
  explicit ScopedReportOutput(ReportOutput& output);
  ~ScopedReportOutput();
  ScopedReportOutput(const ScopedReportOutput&) = delete;
  ScopedReportOutput& operator=(const ScopedReportOutput&) = delete;

 private:
  ReportOutput* previous_;
};

}  // namespace plr::report
