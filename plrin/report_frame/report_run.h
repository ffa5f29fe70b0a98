// The report run frame every report of the library runs in, and the saved-limits report pattern
// built on it.
//
// A run is one RunContext: its report (the engine's running copy of the definition), its private
// page folder, its export rows, limit lines, title, PDF name and the output requests the previewer
// sets. Nothing of a run lives in process-wide values, so two runs on two threads never mix pages,
// rows or names. The frame:
//
//   start (preview wish, zoom, copies) -> progress window driving the job's Begin/Step
//     -> preview (PRINTPREVIEW) or direct print -> PDF request -> PDF -> e-mail -> export
//     -> GLOBALRESPONSE -> page files removed
//
// The progress window answers Cancel, Esc and its close box while a step of the job runs (a body
// over a whole file): the body's counted work (ctx.progress().Advance) and the bands it prints look
// at the user now and then, and a run the user stops there ends where it is (report::RunStopped
// through the body), previewing the pages made so far when the user asks for them.
//
// GLOBALRESPONSE is 1 only when the run completed and its output went somewhere (previewed,
// printed or written as a PDF); 2 on Cancel, a limit set not found, nothing to print, or output that
// failed. A cancelled or failed PDF is neither e-mailed nor opened, and a PDF the user cancelled says
// nothing; the e-mail attachment is a file of this run's private folder, of which a copy is kept in
// the PDF folder (pdf_mail.h). The user's preview option and zoom are read, never written.
//
// A report family is a ReportFamily descriptor (what its browse and form show and call) plus a
// LimitReport (its per-report hooks: export heading, limit lines, body, default PDF name, the file
// "nothing to print" counts). RunLimitReport runs it over the set named in REPORTFILTER;
// PrintLimitReport does so with the user's options, as the families' print procedures do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/data/schema.h"
#include "platform/report/engine.h"
#include "platform/report/export_rows.h"
#include "platform/report/output.h"
#include "platform/report/progress.h"
#include "platform/report/run_folder.h"
#include "platform/ui/prompter.h"
#include "plrin/frame/display_strings.h"
#include "suite/plrdata/files/limits.h"

namespace plr::in::reports {

// The number of records of a file: what a report's "nothing to print" counts.
std::int64_t RecordsIn(const data::FileSchema& schema);

// A number as an export field: formatted by the picture, left-justified, without trailing blanks.
std::string ExportNum(const core::Decimal& d, const char* picture);

// The icons of the frame's notices: the stock reports, the pick ticket and adjustment reports and
// the count worksheet tell "Nothing to Print..." with an exclamation mark and ask "View PDF?" and
// the progress window's Cancel questions as questions; the movement and sales reports, the listings
// and the bill of materials inform, and ask with the warning icon.
struct FrameIcons {
  ui::MessageIcon nothingToPrint = ui::MessageIcon::kExclamation;
  ui::MessageIcon viewPdf = ui::MessageIcon::kQuestion;
  ui::MessageIcon cancelQuestion = ui::MessageIcon::kQuestion;
};
inline constexpr FrameIcons kInformingFrame{ui::MessageIcon::kInformation, ui::MessageIcon::kExclamation,
                                            ui::MessageIcon::kExclamation};

// Everything one run owns.

class RunContext {
 public:
  RunContext();
  ~RunContext();
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  // --- set before the run (defaults from the user's options) ---
  bool previewing = true;     // a per-call flag: false prints directly
  int zoom = 100;             // the previewer's starting zoom
  bool showProgress = true;   // false: no progress window (background runs, benchmarks)
  int copies = 1;             // copies of a direct print or a print from the previewer
  std::uint32_t limitId = 0;  // the limit set to print; 0: the id in REPORTFILTER (read at the start)
  FrameIcons icons;           // of "Nothing to Print...", "View PDF?" and the Cancel questions

  // --- the run's state ---
  // The display strings of the previewer's settings file (progress window, "nothing to print"),
  // read when the run starts.
  DisplayStrings strings;
  std::string procedureName;      // also the report's title when its definition has none
  std::string title;              // the report's name as printed
  std::filesystem::path pdfName;  // the PDF's name the file dialog proposes
  // TAB-separated rows, kept in a file of the run's folder until the user exports them, so a long
  // report holds none of them in memory.
  report::RowFile exportRows;
  // Whether the run keeps its export rows: a run printed straight to the printer with the user's
  // options offers no export, so it keeps none (and a body may skip making them).
  bool exportRowsKept = true;
  std::vector<std::string> limitLines;  // in print order; LIMIT1..LIMIT12 show the first twelve
  bool pdfRequested = false;
  bool pdfView = false;
  bool emailRequested = false;
  bool exportRequested = false;
  bool pdfMade = false;
  std::filesystem::path pdfWritten;  // the PDF this run wrote
  std::vector<std::string> notices;  // failures of the body reported once, after the run

  // The running report; OpenReport must have been called.
  report::Report& report() { return *report_; }
  bool reportOpen() const { return report_ != nullptr; }
  // Opens the report definition (from the report registry) for this run, its pages in the run's folder.
  report::Report& OpenReport(std::string_view definition);
  report::RunFolder& folder() { return *folder_; }
  report::ProgressModel& progress() { return progress_; }

  // Export rows: fields joined with TABs (nothing when the run keeps no export rows).
  void Export(const std::vector<std::string>& fields);
  void ExportLine(std::string line) {
    if (exportRowsKept) exportRows.push_back(std::move(line));
  }
  // Adds a limit line (cut to 100 characters; lines past the fourteenth are dropped).
  void AddLimitLine(std::string line);
  // Copies LIMIT1..LIMIT12 into the report.
  void ShowLimitLines();
  // A failure of the body, shown once after the run ("n rows could not be ..." style by the caller).
  void Notice(std::string text);

 private:
  std::unique_ptr<report::RunFolder> folder_;
  std::unique_ptr<report::Report> report_;
  report::ProgressModel progress_;
};

// What a run does between its start and its output.
class ReportJob {
 public:
  virtual ~ReportJob() = default;
  virtual std::string ProcedureName() const = 0;
  // The PDF's file name below PDFPATH ("Inventory Valuation Report.pdf").
  virtual std::string DefaultPdfName() const = 0;
  // Rows of the file the "nothing to print" text counts.
  virtual std::int64_t NothingToPrintCount() = 0;
  // Whether the previewer offers "Export This Report".
  virtual bool OffersExport() const { return true; }
  // The lines after "Report Parameters:" of an export (default: the non-blank limit lines among the
  // first nine).
  virtual std::vector<std::string> ParameterLines(const RunContext& ctx) const;
  // When the progress window opens: false when there is nothing to do.
  virtual bool Begin(RunContext& ctx) = 0;
  // Up to `rows` units of work; true when done.
  virtual bool Step(RunContext& ctx, int rows) = 0;
};

// Tells the progress window how much work a body is about to count off with ctx.progress().Advance()
// (rows it reads, lines it prints): the thermometer then runs from 0 to 100 percent while the body
// works. A total that proves too small stops the bar at 100 percent.
void ExpectWork(RunContext& ctx, std::int64_t units);
// The same with the rows of files a body reads through (at most; a range reads fewer).
void ExpectRowsOf(RunContext& ctx, std::initializer_list<const data::FileSchema*> files);

// Runs a job in the frame; answers (and sets GLOBALRESPONSE to) 1 or 2 as above. Output goes to
// report::CurrentReportOutput(); without one nothing is shown and the run answers 2.
int RunReport(ReportJob& job, RunContext& ctx);

// The "nothing to print" text of a preview by the number of records of the counted file.
std::string NothingToPreviewText(std::int64_t records);
// Tells that a run made no page: previewing, "Nothing to Print..." with the text above; printing
// directly, the display strings' "nothing to print" notice.
void SayNothingToPrint(const RunContext& ctx, std::int64_t records);

// --- the saved-limits report pattern ---

enum class PrintMenuStyle { kPrintAtOnce, kMenu };

// What a family's browse and form show and call.
struct ReportFamily {
  std::string key;              // POL:Report of its sets ("IN Value")
  std::string browseProcedure;  // "BrowseINValuationLimits"
  std::string browseCaption;    // "Inventory Valuation Report"
  std::string browseHelp;       // "html/IN_Inventory_Valuation.htm"
  std::string formProcedure;    // "UpdateINValuationLimits"
  std::string formWindow;       // the form's window definition
  std::string formCaption;      // "Inventory Valuation"
  std::string addingCaption;    // "Adding a Valuation Report"
  std::string changingCaption;  // "Changing a Valuation Report"
  std::string formHelp;
  std::string favouriteName;       // ML:ReportName of its favourites ("I/N Valuation Report")
  std::vector<std::string> files;  // files its report reads
  // The right mouse button on Print: the print menu, or (valuation) a print at once.
  PrintMenuStyle printMenu = PrintMenuStyle::kMenu;
  // The values a new set gets beyond family key, owner and portrait orientation; Load Defaults
  // gives the same values (without it Load Defaults leaves every other field blank).
  std::function<void(plrdata::POLIMITSRecord&)> defaults;
  // Run by the limits form on a stored set it opens, before it shows it: brings a set stored by an
  // older form up to date in memory; the form stores it only when the user saves.
  std::function<void(plrdata::POLIMITSRecord&)> prepare;
  // The refusal of a set's values ("" when they are fine): OK and Save and Print write nothing
  // while it refuses.
  std::function<std::string(const plrdata::POLIMITSRecord&)> validate;
  std::function<void()> form;                   // the limits form procedure
  std::function<void(bool previewing)> report;  // the report over the set in REPORTFILTER
  // The icon of the form's Load Defaults question.
  ui::MessageIcon loadDefaultsIcon = ui::MessageIcon::kQuestion;
  // The icon of the browse's refusals ("Report Cannot Be Deleted", "No Report Format Selected").
  ui::MessageIcon refusalIcon = ui::MessageIcon::kExclamation;
  // Whether the browse's Duplicate also copies the set's LIMLIST rows, so that a copy prints what its
  // original prints; otherwise the copy keeps the set's switches and starts with empty lists.
  bool duplicateCopiesListRows = false;
  // Whether the browse's Print first gives a set stored with id 0 a new id (with its list rows and
  // favourites); otherwise such a set prints with the id 0 and keeps it.
  bool printRenumbersZeroId = true;
  // Whether a set has an owner: a new set, and one opened without, gets the current user (a family
  // without owners keeps its sets' owner blank).
  bool owned = true;
};

// The per-report hooks of a saved-limits report.
class LimitReport {
 public:
  virtual ~LimitReport() = default;
  virtual std::string ProcedureName() const = 0;
  virtual std::string Definition() const = 0;  // report definition name
  virtual std::string Title() const = 0;       // "Inventory Valuation Report"
  virtual std::string MenuPath() const = 0;    // first limit line
  // The first limit line for one set (default: MenuPath()); a family reached from several menus
  // tells them apart by the set.
  virtual std::string MenuPathOf(const plrdata::POLIMITSRecord&) const { return MenuPath(); }
  virtual std::string DefaultPdfName() const = 0;
  // The file whose records the "nothing to print" text counts.
  virtual const data::FileSchema& CountedFile() const = 0;
  virtual void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) = 0;
  // The family's limit lines after the menu path and the title line.
  virtual void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) = 0;
  virtual void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) = 0;
  // Called on the set once it is read, before any other hook: brings it up to date in memory (an
  // older layout). The run never writes the set.
  virtual void PrepareSet(plrdata::POLIMITSRecord& /*set*/) {}
  // The icons of the frame's notices for this report.
  virtual FrameIcons Icons() const { return {}; }
};

// Runs a saved-limits report over the set whose id is in REPORTFILTER.
int RunLimitReport(LimitReport& hooks, RunContext& ctx);
// A context with the user's options: preview from GLO:PRINTPREVIEW unless `previewing` says
// otherwise, zoom from GLO:PREVIEWZOOM (read only).
void TakeUserOptions(RunContext& ctx, std::optional<bool> previewing = std::nullopt);
// RunLimitReport in a context of its own with the user's options (`previewing` as for
// TakeUserOptions; a run printed directly keeps no export rows); answers 1 or 2.
int PrintLimitReport(LimitReport& hooks, std::optional<bool> previewing = std::nullopt);
// The same for hooks that need nothing but construction.
template <class Hooks>
int PrintLimitReport(std::optional<bool> previewing = std::nullopt) {
  Hooks hooks;
  return PrintLimitReport(hooks, previewing);
}

// The first rows of an export: the company name, the report's title and a blank row.
void ExportTitleRows(RunContext& ctx, std::string_view title);

// The range lines shared by the families: "Selected <what>: FROM TO TO" or "<what>: All".
std::string RangeLine(std::string_view what, bool selected, std::string_view from, std::string_view to);
// "Selected Categories: A TO B" / "Selected Category: A" when a set selects categories; "" otherwise.
std::string CategoryLine(const plrdata::POLIMITSRecord& set);

// Report look shared by every run: the user's report font, the colours, the landscape layout.
void ApplyUserFont(report::Report& r, std::string_view fontName, int fontSize);
void ApplyColours(report::Report& r);
// The report font of the current user's USERFILE row (nothing changes when there is no row).
void ApplyUsersReportFont(report::Report& r);
// Both of the above (the font of the current user's USERFILE row, when there is one) and the values
// every page header and footer shows: company name, run date and time, footer message.
void ApplyRunLook(report::Report& r);
void RelayoutLandscape(report::Report& r);

}  // namespace plr::in::reports
