#include "plrin/report_frame/report_run.h"

#include <malloc.h>

#include <algorithm>
#include <optional>

#include "platform/core/datetime.h"
#include "platform/core/free_memory.h"
#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/status.h"
#include "platform/report/export_rows.h"
#include "platform/report/page_picture.h"
#include "platform/report/ui/progress_window.h"
#include "platform/ui/environment.h"
#include "platform/ui/prompter.h"
#include "plrin/domain/limits/limit_sets.h"
#include "plrin/frame/file_error_message.h"
#include "plrin/report_frame/pdf_mail.h"
#include "plrin/report_frame/report_resources.h"
#include "plrin/report_frame/system_output.h"
#include "suite/plrdata/files/suite.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {

using namespace plr::in::limits;  // NOLINT(google-build-using-namespace): the saved limit sets

namespace {

namespace pd = plr::plrdata;
constexpr std::size_t kLimitLineWidth = 100;
constexpr std::size_t kLimitLinesKept = 14;
constexpr int kLimitLinesShown = 12;
constexpr std::string_view kReportFont = "Arial Narrow";

void Say(const std::string& text, const std::string& title,
         ui::MessageIcon icon = ui::MessageIcon::kExclamation) {
  ui::Message(text, title, icon, "&OK");
}

// One job step that did not fail the run: a throw from the body ends the run as failed with a message.
class GuardedJob : public report::ProgressWork {
 public:
  GuardedJob(ReportJob& job, RunContext& ctx) : job_(job), ctx_(ctx) {}
  bool Begin() override {
    return Guard([&] { return job_.Begin(ctx_); });
  }
  bool Step(int rows) override {
    return Guard([&] { return job_.Step(ctx_, rows); });
  }
  bool HasPages() const override { return ctx_.reportOpen() && ctx_.report().printed(); }
  const std::string& failure() const { return failure_; }

 private:
  template <typename F>
  bool Guard(F&& f) {
    if (!failure_.empty()) return true;
    try {
      return f();
    } catch (const std::exception& e) {
      failure_ = e.what();
      if (failure_.empty()) failure_ = "The report could not be made.";
      return true;
    }
  }
  ReportJob& job_;
  RunContext& ctx_;
  std::string failure_;
};

// The set stored with id 0, read by its key as any other.
data::Status FetchSetStoredWithIdZero(pd::POLIMITSRecord& out) {
  pd::POLIMITSRecord row;
  data::FileManager sets(pd::POLIMITSSchema(), row);
  row.LimitID = 0;
  const data::Status read = sets.TryFetch("KeyLimitID");
  if (read == data::Status::kOk) out = row;
  return read;
}

std::string ClipTo(std::string s, std::size_t width) {
  if (core::Utf8Length(s) > width) s = std::string(core::Utf8Prefix(s, width));
  return core::Clip(s);
}

}  // namespace

RunContext::RunContext() : folder_(std::make_unique<report::RunFolder>()) {
  exportRows.SetFolder(folder_->path());
}
RunContext::~RunContext() = default;

report::Report& RunContext::OpenReport(std::string_view definition) {
  RegisterReportDefinitions();
  const auto def = report::ReportRegistry::Instance().Get(definition);
  report_ = std::make_unique<report::Report>(*def, *folder_);
  if (report_->def().title.empty()) report_->def().title = procedureName;
  // A body that prints long without counting its work still lets the progress window answer.
  report_->SetBeforeBand([this] { progress_.CheckSometimes(); });
  return *report_;
}

void RunContext::Export(const std::vector<std::string>& fields) {
  if (exportRowsKept) exportRows.push_back(report::JoinRow(fields));
}

void RunContext::AddLimitLine(std::string line) {
  if (limitLines.size() >= kLimitLinesKept) return;
  limitLines.push_back(ClipTo(std::move(line), kLimitLineWidth));
}

void RunContext::ShowLimitLines() {
  if (!report_) return;
  for (int n = 1; n <= kLimitLinesShown; ++n) {
    const auto i = static_cast<std::size_t>(n - 1);
    report_->SetValue("LIMIT" + std::to_string(n), i < limitLines.size() ? limitLines[i] : std::string());
  }
}

void RunContext::Notice(std::string text) {
  if (std::find(notices.begin(), notices.end(), text) == notices.end()) notices.push_back(std::move(text));
}

std::vector<std::string> ReportJob::ParameterLines(const RunContext& ctx) const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < ctx.limitLines.size() && i < 9; ++i) {
    if (!core::Clip(ctx.limitLines[i]).empty()) out.push_back(core::Clip(ctx.limitLines[i]));
  }
  return out;
}

std::string NothingToPreviewText(std::int64_t records) {
  if (records <= 0) return "The primary file has no records!";
  if (records == 1) return "Your Limits have excluded the one record!";
  if (records == 2) return "Your Limits have excluded both records!";
  return "Your Limits have excluded all " + std::to_string(records) + " records!";
}

void SayNothingToPrint(const RunContext& ctx, std::int64_t records) {
  const DisplayStrings& s = ctx.strings;
  if (ctx.previewing) {
    ui::Message(NothingToPreviewText(records), "Nothing to Print...", ctx.icons.nothingToPrint,
                s.ButtonOk.str());
  } else {
    ui::Message(s.NothingToPrntText.str(), s.NothingToPrntTitle.str(), ctx.icons.nothingToPrint,
                s.ButtonOk.str());
  }
}

void TakeUserOptions(RunContext& ctx, std::optional<bool> previewing) {
  ctx.previewing = previewing.value_or(pd::GLO.PRINTPREVIEW != 0);
  ctx.zoom = pd::GLO.PREVIEWZOOM >= 2 ? std::clamp(static_cast<int>(pd::GLO.PREVIEWZOOM), 10, 400) : 100;
  if (pd::GLO.PREVIEWZOOM == 2) ctx.zoom = 100;
}

int RunReport(ReportJob& job, RunContext& ctx) {
  // When the run is over (its pages, previewer and outputs gone), the memory it freed is handed back
  // to the system: a long report's freed blocks would otherwise stay in the process and count
  // against every report after it. Large blocks stay mapped blocks of their own: the allocator would
  // otherwise raise its threshold for them as each large block is freed, so that a later report's
  // large vectors grow in the heap by copying (the price list peaked 18 MiB higher after four long
  // reports than alone).
  struct HandBack {
    HandBack() {
      static const bool fixed = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
      (void)fixed;
    }
    HandBack(const HandBack&) = delete;
    HandBack& operator=(const HandBack&) = delete;
    ~HandBack() { core::HandBackFreeMemory(); }
  } handBack;
  pd::GLOBALREQUEST = 0;
  pd::GLOBALRESPONSE = 0;
  ctx.strings = LoadReportDisplayStrings();
  ctx.procedureName = job.ProcedureName();
  if (ctx.pdfName.empty()) {
    ctx.pdfName = std::filesystem::path(core::Clip(pd::PDFPATH.str())) / job.DefaultPdfName();
  }
  if (report::CurrentReportOutput() == nullptr) InstallLibraryReportOutput();
  report::ReportOutput* output = report::CurrentReportOutput();

  // --- the pass ---
  GuardedJob work(job, ctx);
  report::ProgressOutcome outcome;
  if (ctx.showProgress) {
    const DisplayStrings& s = ctx.strings;
    report::ProgressTexts texts;
    texts.title = (ctx.previewing ? s.ProgWinTitlePrvw : s.ProgWinTitlePrnt).str();
    texts.userText = s.ProgWinUsrText.str();
    texts.percentText = s.ProgWinPctText.str();
    texts.cancelTitle = s.CancelAreYouSureTitle.str();
    texts.cancelText = s.CancelAreYouSureText.str();
    texts.partialTitle = s.CancelPrvwPartialTitle.str();
    texts.partialText = s.CancelPrvwPartialText.str();
    texts.buttonYesNo = s.ButtonYesNo.str();
    texts.buttonYesNoIgnore = s.ButtonYesNoIgnore.str();
    texts.questionIcon = ctx.icons.cancelQuestion;
    outcome = report::RunProgressWindow(ctx.progress(), work, texts, ctx.previewing);
  } else {
    outcome = report::RunWithoutWindow(ctx.progress(), work);
  }
  // What the pass freed (a long report's working rows and tables, many small blocks among the
  // heap's) goes back to the system before the pages are shown and written, which take long; the few
  // MiB a short report frees stay for its output to use.
  core::HandBackFreeMemory();
  if (!work.failure().empty()) {
    Say("The report could not be made.|" + work.failure(), "Report");
    pd::GLOBALRESPONSE = 2;
    return 2;
  }

  // --- output ---
  bool delivered = false;
  // The report's own list of its page files, taken from it and lent to each output in turn, never
  // copied (a long report has tens of thousands); `pageList` points at it wherever it is lent.
  core::PageList pageFiles;
  const bool completed = outcome != report::ProgressOutcome::kCancelled;
  if (completed && ctx.reportOpen()) {
    try {
      ctx.report().Close();
      pageFiles = ctx.report().TakePages();
    } catch (const std::exception& e) {
      Say("The report could not be made.|" + std::string(e.what()), "Report");
      pd::GLOBALRESPONSE = 2;
      return 2;
    }
  }
  core::PageList* pageList = &pageFiles;
  // Prints the pages: the list lent to the print job and taken back. A print that did not happen is
  // told once: the reason the output gave, nothing more when the user cancelled it (or was told).
  auto print = [&] {
    report::PrintJob printJob{std::move(*pageList), ctx.title, ctx.copies};
    const report::OutputResult r = output->Print(printJob);
    *pageList = std::move(printJob.pages);
    if (!r && !r.message.empty()) Say("The report could not be printed.|" + r.message, "Print");
    return r;
  };
  const bool noOutput = output == nullptr;
  // The PDF and the e-mail with it: run by the previewer's buttons while it stays open, or after the
  // previewer for a request it left (an output that answers the choice instead of acting). True when
  // the report was e-mailed (or, for a PDF alone, written).
  auto pdfAndMail = [&](bool email) {
    ctx.pdfView = false;
    // The file written: this run's own for an e-mail (without a dialog; the copy kept in the PDF
    // folder under the report's file name is made from it when the message goes), else the one
    // the user chooses.
    std::filesystem::path file = ctx.folder().path() / job.DefaultPdfName();
    if (!email) {
      // The dialog proposes the PDF's name (the report's file name in the PDF folder, or the name
      // chosen before in this run) in its folder.
      ui::FileDialogRequest r;
      r.title = "PDF File Name and Location";
      r.save = true;
      r.fileName = ctx.pdfName.filename().string();
      r.folder = ctx.pdfName.parent_path().string();
      r.filters = ui::FileDialogRequest::ParseFilters("PDF Files|*.pdf|All Files|*.*");
      const std::optional<std::string> chosen = ui::CurrentPrompter().FileDialog(r);
      if (!chosen || chosen->empty()) return false;
      ctx.pdfName = *chosen;
      file = ctx.pdfName;
      ctx.pdfView = ui::Message("Do you wish to view the PDF file when it is created?", "View PDF?",
                                ctx.icons.viewPdf, "&Yes|&No") == 1;
    }
    if (auto r = output->WritePdf(*pageList, file, ctx.title); !r) {
      // A PDF the user cancelled while it was written is told nothing.
      if (!r.message.empty()) {
        Say("The PDF file could not be written" + std::string(email ? ", so nothing was e-mailed" : "") +
                ".|" + r.message,
            "PDF");
      }
      return false;
    }
    ctx.pdfMade = true;
    ctx.pdfWritten = file;
    delivered = true;
    if (!email) {
      if (!ctx.pdfView) {
        Say("The PDF file was saved as|" + ctx.pdfWritten.string(), "PDF", ui::MessageIcon::kInformation);
      } else if (auto r = output->Open(ctx.pdfWritten); !r) {
        Say("The PDF file could not be opened.|" + r.message, "PDF");
      }
      return true;
    }
    pd::USERFILERecord user;
    data::FileManager users(pd::USERFILESchema(), user);
    user.UserID = pd::USERID;
    if (users.TryFetch("KeyUserID") != data::Status::kOk) user = {};
    return MailReportPdf(*output, ctx.pdfWritten, job.DefaultPdfName(), ctx.title, user.EmailSignature.str());
  };
  if (completed) {
    if (pageFiles.empty()) {
      SayNothingToPrint(ctx, job.NothingToPrintCount());
    } else if (noOutput) {
      Say("No report output is available.", "Report");
    } else if (ctx.previewing) {
      report::PreviewRequest request;
      // Lent to the previewer while it is open (its PDF and e-mail buttons write from it).
      request.pages = std::move(pageFiles);
      pageList = &request.pages;
      request.title = ctx.title.empty() ? std::string("Preview") : ctx.title;
      request.zoom = ctx.zoom;
      request.offerExport = job.OffersExport();
      // The previewer stays open after a PDF, and after an e-mail or a print that did not go.
      request.act = [&](report::PreviewAction action) {
        const bool email = action == report::PreviewAction::kEmail;
        return pdfAndMail(email) && email;
      };
      bool printed = false;
      request.print = [&] { return printed = static_cast<bool>(print()); };
      const report::PreviewChoice choice = output->Preview(request);
      pageFiles = std::move(request.pages);
      pageList = &pageFiles;
      delivered = true;
      ctx.emailRequested = ctx.emailRequested || choice.email;
      ctx.pdfRequested = ctx.pdfRequested || choice.pdf;
      ctx.exportRequested = ctx.exportRequested || choice.exportRows;
      // An output whose previewer does not print itself leaves the print to the report.
      if (choice.print && !printed) print();
    } else {
      delivered = static_cast<bool>(print());
    }
  }

  // --- a PDF or e-mail asked for and not yet made ---
  if (!pageFiles.empty() && output != nullptr && (ctx.emailRequested || ctx.pdfRequested)) {
    pdfAndMail(ctx.emailRequested);
  }

  // --- export ---
  if (ctx.exportRequested && output != nullptr && completed) {
    std::vector<std::string> rows;
    std::string failure;
    try {
      rows = ctx.exportRows.Rows();
    } catch (const report::ExportError& e) {
      failure = e.what();
    }
    if (!failure.empty()) {
      // Rows that were not all kept are never exported as if they were the report.
      Say("The report could not be exported.|" + failure, "Export");
    } else {
      const std::vector<std::string> parameters = job.ParameterLines(ctx);
      if (!parameters.empty()) {
        rows.emplace_back();
        rows.emplace_back("Report Parameters:");
        rows.insert(rows.end(), parameters.begin(), parameters.end());
      }
      if (auto r = output->Export(rows); !r && !r.message.empty()) {
        Say("The report could not be exported.|" + r.message, "Export");
      }
    }
  }

  for (const std::string& n : ctx.notices) Say(n, "Report");
  const int response = completed && delivered ? 1 : 2;
  pd::GLOBALRESPONSE = static_cast<std::uint8_t>(response);
  return response;
}

// --- the saved-limits pattern ---

namespace {

class LimitJob : public ReportJob {
 public:
  LimitJob(LimitReport& hooks) : hooks_(hooks) {}
  std::string ProcedureName() const override { return hooks_.ProcedureName(); }
  std::string DefaultPdfName() const override { return hooks_.DefaultPdfName(); }
  std::int64_t NothingToPrintCount() override { return RecordsIn(hooks_.CountedFile()); }

  bool Begin(RunContext& ctx) override {
    const std::uint32_t id = ctx.limitId != 0 ? ctx.limitId : LimitIdOfFilter(pd::REPORTFILTER.str());
    // A filter naming the id 0 itself prints a set stored with that id (as an older program stored
    // it, and as a browse that does not renumber such a set prints it).
    const bool namesZero =
        ctx.limitId == 0 && core::Clip(core::LeftJustify(core::Clip(pd::REPORTFILTER.str()))) == "0";
    const data::Status read = namesZero ? FetchSetStoredWithIdZero(set_) : FetchLimitSet(id, set_);
    if (read == data::Status::kNotFound) {
      missing_ = true;
      return false;
    }
    if (read != data::Status::kOk) {
      // Kept to be told once the progress window has closed: the error state of this read.
      readError_ = data::LastError();
      return false;
    }
    hooks_.PrepareSet(set_);
    return true;
  }

  bool Step(RunContext& ctx, int) override {
    report::Report& r = ctx.OpenReport(hooks_.Definition());
    ctx.title = hooks_.Title();
    // A report laid out on a landscape page already is not turned again.
    if (core::Clip(set_.Orientation.str()) == "L" && !r.landscape()) RelayoutLandscape(r);
    ApplyRunLook(r);
    ctx.exportRows.clear();
    hooks_.ExportHeading(ctx, set_);
    ctx.limitLines.clear();
    ctx.AddLimitLine(hooks_.MenuPathOf(set_));
    ctx.AddLimitLine("Report Title: " + core::Clip(set_.ReportTitle.str()));
    hooks_.LimitLines(ctx, set_);
    ctx.ShowLimitLines();
    hooks_.Body(ctx, set_);
    return true;
  }

  bool missing() const { return missing_; }
  const std::optional<data::ErrorState>& readError() const { return readError_; }

 private:
  LimitReport& hooks_;
  plrdata::POLIMITSRecord set_;
  bool missing_ = false;
  std::optional<data::ErrorState> readError_;
};

}  // namespace

int RunLimitReport(LimitReport& hooks, RunContext& ctx) {
  LimitJob job(hooks);
  ctx.icons = hooks.Icons();
  const int response = RunReport(job, ctx);
  if (job.readError()) {
    // The set could not be read: the file error, never a "nothing to print" that blames the limits.
    const FileErrorMessage m = BuildFileErrorMessage(kRecordRetrievalError, "POLimits", *job.readError());
    ui::Message(m.text, m.title, ui::MessageIcon::kExclamation, "&OK");
    return response;
  }
  if (job.missing()) {
    // A set that is not there prints nothing; the user is told as for an empty run.
    SayNothingToPrint(ctx, RecordsIn(hooks.CountedFile()));
  }
  return response;
}

int PrintLimitReport(LimitReport& hooks, std::optional<bool> previewing) {
  RunContext ctx;
  TakeUserOptions(ctx, previewing);
  // Export is offered by the previewer only.
  ctx.exportRowsKept = ctx.previewing;
  return RunLimitReport(hooks, ctx);
}

void ExportTitleRows(RunContext& ctx, std::string_view title) {
  ctx.ExportLine(core::Clip(pd::COMPANYNAME.str()));
  ctx.ExportLine(std::string(title));
  ctx.ExportLine("");
}

std::string RangeLine(std::string_view what, bool selected, std::string_view from, std::string_view to) {
  if (!selected) return std::string(what) + ": All";
  return "Selected " + std::string(what) + ": " + core::Clip(from) + " TO " + core::Clip(to);
}

std::string CategoryLine(const pd::POLIMITSRecord& set) {
  if (set.SelectedCat == 0) return {};
  const std::string from = core::Clip(set.CatFrom.str());
  const std::string to = core::Clip(set.CatTo.str());
  return from != to ? "Selected Categories: " + from + " TO " + to : "Selected Category: " + from;
}

void ApplyUserFont(report::Report& r, std::string_view fontName, int fontSize) {
  const bool keepName = fontName.empty() || fontName == kReportFont;
  const bool keepSize = fontSize == 0 || fontSize == 8;
  if (keepName && keepSize) return;
  const int reportSize = r.def().font.size;
  r.ForEachControl([&](report::ControlDef& c) {
    if (!keepName) c.font.name = std::string(fontName);
    const int size = c.font.size != 0 ? c.font.size : reportSize;
    if (!keepSize && size == 8) c.font.size = fontSize;
  });
}

void ApplyUsersReportFont(report::Report& r) {
  pd::USERFILERecord user;
  data::FileManager users(pd::USERFILESchema(), user);
  user.UserID = pd::USERID;
  if (users.TryFetch("KeyUserID") == data::Status::kOk) {
    ApplyUserFont(r, core::Clip(user.ReportFont.str()), user.ReportFontSize);
  }
}

void ApplyRunLook(report::Report& r) {
  ApplyUsersReportFont(r);
  ApplyColours(r);
  r.SetValue("COMPANYNAME", core::Clip(pd::COMPANYNAME.str()));
  r.SetValue("RUNDATE", core::Today());
  r.SetValue("RUNTIME", core::ClockTime());
  r.SetValue("REPORTFOOTERMESSAGE", core::Clip(pd::REPORTFOOTERMESSAGE.str()));
}

void ApplyColours(report::Report& r) {
  for (const char* e : {"?Company", "?Title"}) {
    if (auto* c = r.FindControl(e)) c->colour = pd::REPORTTITLECOLOR;
  }
  if (auto* shading = r.FindControl("?Shading")) {
    if (pd::REPORTSHADINGCOLOR == -1) {
      shading->hidden = true;
    } else {
      shading->hidden = false;
      shading->colour = pd::REPORTSHADINGCOLOR;
      shading->background = pd::REPORTSHADINGCOLOR;
    }
  }
  for (const char* e : {"?RunDate", "?RunTime", "?PageText", "?PageNo", "?FooterMessage"}) {
    if (auto* c = r.FindControl(e)) c->colour = pd::REPORTFOOTERCOLOR;
  }
  for (int n = 1; n <= kLimitLinesShown; ++n) {
    if (auto* c = r.FindControl("?Limit" + std::to_string(n))) c->colour = pd::REPORTFOOTERCOLOR;
  }
}

void RelayoutLandscape(report::Report& r) {
  report::ReportDef& def = r.def();
  const int headerIndex = def.PageHeader();
  const int footerIndex = def.PageFooter();
  const int bodyY = def.body.y;
  const int headerX = headerIndex >= 0 ? def.bands[static_cast<std::size_t>(headerIndex)].at.x : def.body.x;
  r.SetLandscape(true);
  if (!def.hasBody) {
    def.hasBody = true;
    def.body = {500, 500, def.paper.width - 1000, def.paper.height - 1000};
  }
  def.body.width += 2500;
  def.body.height -= 2500;
  if (footerIndex >= 0) def.bands[static_cast<std::size_t>(footerIndex)].at.y -= 2500;
  r.ForEachControl([](report::ControlDef& c) {
    c.at.x = static_cast<int>(c.at.x * 1.3);
    if (c.at.width > 10) c.at.width = static_cast<int>(c.at.width * 1.3);
  });
  // The bands widen with the controls they hold: a band laid beside another (band_flow.h) keeps its
  // controls inside it, and bands side by side still fit the wider body.
  // The page header and footer keep their place on the page.
  for (report::BandDef& band : def.bands) {
    const bool page =
        band.kind == report::BandKind::kPageHeader || band.kind == report::BandKind::kPageFooter;
    if (!page) band.at.x = static_cast<int>(band.at.x * 1.3);
    if (band.at.width > 10) band.at.width = static_cast<int>(band.at.width * 1.3);
  }
  if (headerIndex >= 0) def.bands[static_cast<std::size_t>(headerIndex)].at.x = headerX;
  def.body.y = bodyY;
  def.body.x = headerX;
}

std::string ExportNum(const core::Decimal& d, const char* picture) {
  return core::LeftJustify(core::Clip(core::Format(d, picture)));
}

void ExpectWork(RunContext& ctx, std::int64_t units) {
  ctx.progress().SetDone(0);
  ctx.progress().SetTotal(units);
}

void ExpectRowsOf(RunContext& ctx, std::initializer_list<const data::FileSchema*> files) {
  std::int64_t rows = 0;
  for (const data::FileSchema* f : files) rows += RecordsIn(*f);
  ExpectWork(ctx, rows);
}

std::int64_t RecordsIn(const data::FileSchema& schema) {
  const std::shared_ptr<void> record = schema.makeRecord();
  data::FileManager file(schema, record.get());
  return file.Records();
}

}  // namespace plr::in::reports
