// PDF output through the report renderer's PDF device (platform/report/render).
#include "plrin/reports/pdf_output.h"

#include "platform/report/page_picture.h"
#include "platform/report/render/render.h"

namespace plr::in::reports {

// Writes the page files as one PDF and turns a std::exception from the renderer into a failed
// result with its message, so callers check the result instead of catching.
report::OutputResult WriteReportPdf(const std::vector<std::filesystem::path>& pages, const std::filesystem::path& out,
                                    const std::string& title) {
  try {
    report::WritePdf(pages, out, report::PdfOptions{title, "plrin"});
    return report::OutputResult::Ok();
  } catch (const std::exception& e) {
    return report::OutputResult::Failed(e.what());
  }
}

}  // namespace plr::in::reports
