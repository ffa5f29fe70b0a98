// PDF output of the reports through the library's PDF report writer.
#include "plrin/report_frame/pdf_output.h"

#include "plrin/pdf/generator.h"

namespace plr::in::reports {

report::OutputResult WriteReportPdf(const core::PageList& pages, const std::filesystem::path& out) {
  if (pages.empty()) return report::OutputResult::Failed("There are no pages to write.");
  pdf::PdfReportGenerator gen;
  // Pages keep their own size and orientation; the file goes exactly where the caller asked.
  gen.Init(false, out.filename().string(), out.parent_path().string());
  gen.SetPaper(0, 0, 0, 0);
  // The reports' PDFs carry no document information: all five texts are cleared.
  gen.SetAuthor();
  gen.SetTitle();
  gen.SetSubject();
  gen.SetCreator();
  gen.SetKeywords();
  gen.SetRunAfter(false);
  const pdf::PdfRunResult r = gen.GeneratePDF(pages, /*showStatus*/ true);
  gen.Kill();
  if (r.ok()) return report::OutputResult::Ok();
  if (r.status == pdf::PdfRunStatus::kCancelled) return report::OutputResult::Failed("");
  return report::OutputResult::Failed(r.message.empty() ? "The PDF file could not be written." : r.message);
}

}  // namespace plr::in::reports
