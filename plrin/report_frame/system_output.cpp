#include "plrin/report_frame/system_output.h"

#include <algorithm>

#include "platform/core/text.h"
#include "platform/env/env.h"
#include "platform/kits/mailer.h"
#include "platform/report/ui/mail_window.h"
#include "platform/report/ui/preview_window.h"
#include "plrin/report_frame/pdf_output.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/desktop.h"
#include "suite/siblings/mail_sender.h"
#include "suite/siblings/report_export.h"

namespace plr::in::reports {

namespace pd = plr::plrdata;

report::PreviewChoice SystemReportOutput::Preview(const report::PreviewRequest& request) {
  return report::PRINTPREVIEW(request);
}

report::OutputResult SystemReportOutput::Print(const report::PrintJob& job) {
  std::string error;
  // The environment's printer (the host installs the Qt one); without one, the desktop in use prints.
  static siblings::DesktopPrinter desktopPrinter;
  env::Printer* printer = env::CurrentPrinter();
  if (printer == nullptr) printer = &desktopPrinter;
  // The report's copy count goes on the print job itself, replacing the printer's own.
  switch (printer->PrintPages(job.pages, {job.title, false, job.printer, std::max(1, job.copies)}, &error)) {
    case env::PrintOutcome::kPrinted:
      return report::OutputResult::Ok();
    case env::PrintOutcome::kCancelled:
      // The user cancelled, or the printer's choice said there is none: nothing more to tell.
      return report::OutputResult::Failed("");
    case env::PrintOutcome::kFailed:
      break;
  }
  // A failure always carries words (an empty reason would read as a cancel).
  return report::OutputResult::Failed(error.empty() ? "The printer gave no reason." : error);
}

report::OutputResult SystemReportOutput::WritePdf(const core::PageList& pages,
                                                  const std::filesystem::path& out,
                                                  const std::string& /*title*/) {
  return WriteReportPdf(pages, out);
}

report::OutputResult SystemReportOutput::Email(const report::MailJob& job) {
  // The suite's recipient, name and subject when it gives a recipient; otherwise the user gives them
  // (the subject offered as the report's title), or cancels and nothing is sent.
  report::MailJob addressed = job;
  if (core::ClipView(job.toAddress).empty() && !report::AskMailRecipients(addressed))
    return report::OutputResult::Failed("");
  // The report's PDF attached, the subject and the user's signature as the text.
  env::Mail mail;
  mail.to = kits::SplitAddresses(core::ClipView(addressed.toAddress));
  mail.toName = core::Clip(addressed.toName);
  mail.subject = core::Clip(addressed.subject);
  mail.body = core::Clip(addressed.body);
  mail.attachments.push_back(addressed.pdf);
  // The environment's mail sender (the host installs the suite's); without one, the same sender here.
  static siblings::SettingsMailSender settingsSender;
  env::MailSender* sender = env::CurrentMailSender();
  if (sender == nullptr) sender = &settingsSender;
  std::string error;
  return sender->Send(mail, &error) ? report::OutputResult::Ok() : report::OutputResult::Failed(error);
}

report::OutputResult SystemReportOutput::Export(const std::vector<std::string>& rows) {
  // REPORTEXPORT reads the shared queue: it is filled right before the call.
  pd::RXQUEUE.Rows = rows;
  const siblings::ReportExportResult r = siblings::REPORTEXPORT();
  if (r.kind == siblings::ReportExportResult::Kind::kWritten) return report::OutputResult::Ok();
  return report::OutputResult::Failed("");  // REPORTEXPORT showed its own message
}

report::OutputResult SystemReportOutput::Open(const std::filesystem::path& file) {
  std::string error;
  if (siblings::CurrentDesktop().Open(file.string(), &error)) return report::OutputResult::Ok();
  return report::OutputResult::Failed(error);
}

SystemReportOutput& LibraryReportOutput() {
  static SystemReportOutput output;
  return output;
}

void InstallLibraryReportOutput() {
  if (report::CurrentReportOutput() == nullptr) report::SetProcessReportOutput(&LibraryReportOutput());
}

}  // namespace plr::in::reports
