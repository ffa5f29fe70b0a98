// The e-mail of a report's PDF, shared by every report of the library (the saved-limits reports and
// the user-designed item list): the run's own PDF, written in its private folder, is the attachment,
// never a shared name another run may overwrite while this one waits for its recipients; a copy of
// it is kept in the PDF folder under the report's file name.
#pragma once

#include <filesystem>
#include <string>

#include "platform/report/output.h"

namespace plr::in::reports {

// Writes a copy of `pdf` as `target`, beside it first and then renamed into place, so `target` is
// always a whole PDF (of the run that kept it last). Answers "" or the reason it failed.
std::string KeepPdfCopy(const std::filesystem::path& pdf, const std::filesystem::path& target);

// Sends the run's PDF `pdf`, after keeping its copy as PDFPATH/<keptName> (no copy without a PDF
// folder): to MM:TOADDRESS and MM:TONAME with MM:SUBJECT (the e-mailer asks when the suite gives no
// recipient; `title` is the subject it offers) and the user's signature as the text. A copy that
// cannot be kept sends nothing. Tells what failed; a message the user chose not to send is told
// nothing. True when the report was e-mailed.
bool MailReportPdf(report::ReportOutput& output, const std::filesystem::path& pdf,
                   const std::string& keptName, const std::string& title, const std::string& signature);

}  // namespace plr::in::reports
