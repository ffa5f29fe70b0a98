/*
 * Saves the report rows held in RXQUEUE to a text file the user picks. REPORTEXPORT gets the path
 * from a save dialog, passes rows and path to WriteReportExport, and shows a message when that
 * answers kFailed. The path of the last successful export is kept behind a mutex and fills in the
 * next dialog.
 */
#include "suite/siblings/report_export.h"

#include <mutex>

#include "platform/report/export_rows.h"
#include "platform/ui/environment.h"
#include "platform/ui/prompter.h"
#include "suite/plrdata/globals.h"

namespace plr::siblings {
namespace {

std::mutex lastFileMutex;
std::filesystem::path lastFile;  // the file of the last export of the session

}  // namespace

ReportExportResult WriteReportExport(const std::vector<std::string>& rows,
                                     const std::filesystem::path& file) {
  ReportExportResult result;
  result.file = file;
  try {
    report::TabWriter writer(file);
    for (const std::string& row : rows) writer.WriteLine(row);
    writer.Commit();
    // Set only once Commit has returned; an ExportError from opening, writing or committing ends
    // in the catch below instead.
    result.kind = ReportExportResult::Kind::kWritten;
  } catch (const report::ExportError& e) {
    result.kind = ReportExportResult::Kind::kFailed;
    result.message = e.what();
  }
  return result;
}

ReportExportResult REPORTEXPORT() {
  ui::FileDialogRequest request;
  request.title = "Export Report To";
  request.save = true;
  {
    // Held just while the path is copied, not while the dialog waits for the user.
    std::lock_guard lock(lastFileMutex);
    request.fileName = lastFile.empty() ? std::string("Report Export.txt") : lastFile.filename().string();
    request.folder = lastFile.empty() ? std::string() : lastFile.parent_path().string();
  }
  request.filters = ui::FileDialogRequest::ParseFilters("TAB separated files|*.txt;*.tab|All files|*.*");
  const auto chosen = ui::CurrentPrompter().FileDialog(request);
  // The default result already says kCancelled, and lastFile keeps its earlier value.
  if (!chosen || chosen->empty()) return {};
  ReportExportResult result = WriteReportExport(plrdata::RXQUEUE.Rows, *chosen);
  if (result.kind == ReportExportResult::Kind::kFailed) {
    ui::Message("The report could not be exported to " + *chosen + ".|" + result.message, "Export Report",
                ui::MessageIcon::kExclamation);
  } else {
    std::lock_guard lock(lastFileMutex);
    lastFile = *chosen;
  }
  return result;
}

}  // namespace plr::siblings
