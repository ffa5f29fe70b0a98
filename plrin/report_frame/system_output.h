// The report output the library installs: the previewer window, the environment's printer (else the
// desktop's), the PDF writer, the environment's mail sender (else siblings::SettingsMailSender, the
// kits' mailer with the settings from CPCSRPTS.INI in INIPATH), asking the user for the recipients
// when the suite gives none (report::AskMailRecipients), and REPORTEXPORT.
#pragma once

#include "platform/core/page_list.h"
#include "platform/report/output.h"

namespace plr::in::reports {

class SystemReportOutput : public report::ReportOutput {
 public:
  report::PreviewChoice Preview(const report::PreviewRequest& request) override;
  report::OutputResult Print(const report::PrintJob& job) override;
  report::OutputResult WritePdf(const core::PageList& pages, const std::filesystem::path& out,
                                const std::string& title) override;
  report::OutputResult Email(const report::MailJob& job) override;
  report::OutputResult Export(const std::vector<std::string>& rows) override;
  report::OutputResult Open(const std::filesystem::path& file) override;
};

// The library's output (installed process-wide when the library loads, unless one is installed).
SystemReportOutput& LibraryReportOutput();
void InstallLibraryReportOutput();

}  // namespace plr::in::reports
