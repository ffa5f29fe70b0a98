#include "suite/siblings/qt/qt_desktop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <optional>

#include "platform/env/print_system.h"
#include "platform/report/ui/preview_window.h"
#include "platform/report/ui/print_job.h"
#include "platform/ui/environment.h"
#include "platform/ui/prompter.h"

namespace plr::siblings::qt {

bool QtDesktop::SetClipboardText(const std::string& text, std::string* error) {
  QClipboard* clipboard =
      qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
  if (!clipboard) {
    if (error) *error = "The clipboard is not available.";
    return false;
  }
  clipboard->setText(QString::fromStdString(text));
  return true;
}

PrintOutcome QtDesktop::PrintPages(const core::PageList& pages, const PrintRequest& request,
                                   std::string* error) {
  try {
    if (request.preview) {
      // The report previewer, with Print as its only output: a listing has no PDF, e-mail or export.
      report::PreviewRequest preview;
      preview.pages = pages;
      preview.title = request.title.empty() ? "Preview" : request.title;
      preview.offerEmail = false;
      preview.offerPdf = false;
      preview.offerExport = false;
      if (!report::PRINTPREVIEW(preview).print) return PrintOutcome::kCancelled;
    }
    // The printer the request names (a design's saved printer), else the default printer: printed
    // there without a question. Only where neither is there does the user choose one.
    std::string silent;
    std::optional<env::PrintQueue> queue = env::FindPrintQueue(request.printer, &silent);
    if (!queue && !silent.empty()) {
      // A print system that stopped answering is told, not hidden behind a choice of printers.
      if (error) *error = silent;
      return PrintOutcome::kFailed;
    }
    if (!queue) {
      ui::PrinterRequest choice;
      choice.title = request.title;
      choice.current = request.printer;
      const std::optional<std::string> name = ui::CurrentPrompter().ChoosePrinter(choice);
      if (!name) return PrintOutcome::kCancelled;
      queue = env::FindPrintQueue(*name, &silent);
      if (!queue) {
        if (error) {
          *error = !silent.empty() ? silent
                   : name->empty() ? "There is no printer."
                                   : "The printer " + *name + " is not available.";
        }
        return PrintOutcome::kFailed;
      }
    }
    return report::PrintOnQueue(*queue, pages, request.title, request.copies, error);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return PrintOutcome::kFailed;
  }
}

}  // namespace plr::siblings::qt
