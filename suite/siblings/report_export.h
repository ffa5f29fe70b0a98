// REPORTEXPORT of plrmisc: writes a report's export rows (RXQUEUE) as a TAB-separated text file
// where the user chooses.
//
// The rows are written as they stand (the report joined their fields with TABs); a carriage return
// or line feed inside a row becomes a blank. The file is written beside its target and moved into
// place when complete, so a failed export leaves no half-written file. The user's last folder and
// file name are kept for the next export of the session.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace plr::siblings {

struct ReportExportResult {
  enum class Kind { kWritten, kCancelled, kFailed };
  Kind kind = Kind::kCancelled;
  std::filesystem::path file;  // the file written
  std::string message;         // why it failed
};

// Asks for the file (save dialog "Export Report To", "TAB separated files|*.txt;*.tab|All files|*.*")
// and writes RXQUEUE.Rows. A failure is shown in a message box and answered.
ReportExportResult REPORTEXPORT();

// Writes the rows to a file (no dialog, no message). kFailed with the reason when it cannot.
ReportExportResult WriteReportExport(const std::vector<std::string>& rows, const std::filesystem::path& file);

}  // namespace plr::siblings
