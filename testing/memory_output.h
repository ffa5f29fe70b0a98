// A report output of tests that prints into memory: the page dumps of each preview and print are
// appended (previewed, printed) and the printed pages counted; the preview answers no choice, PDF
// and mail are refused, export and open accepted. Install it with report::ScopedReportOutput.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/report/output.h"
#include "platform/report/page_picture.h"
#include "platform/report/run_folder.h"

namespace plr::testlib {

class MemoryOutput : public report::ReportOutput {
 public:
  report::PreviewChoice Preview(const report::PreviewRequest& request) override {
    previewed += report::DumpPages(request.pages);
    return {};
  }
  report::OutputResult Print(const report::PrintJob& job) override {
    printed += report::DumpPages(job.pages);
    pages += static_cast<int>(job.pages.size());
    return report::OutputResult::Ok();
  }
  report::OutputResult WritePdf(const core::PageList&, const std::filesystem::path&,
                                const std::string&) override {
    return report::OutputResult::Failed("no PDF here");
  }
  report::OutputResult Email(const report::MailJob&) override {
    return report::OutputResult::Failed("no mail");
  }
  report::OutputResult Export(const std::vector<std::string>&) override { return report::OutputResult::Ok(); }
  report::OutputResult Open(const std::filesystem::path&) override { return report::OutputResult::Ok(); }

  std::string printed, previewed;
  int pages = 0;
};

}  // namespace plr::testlib
