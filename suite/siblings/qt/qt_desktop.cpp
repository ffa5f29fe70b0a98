#include "suite/siblings/qt/qt_desktop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <memory>
#include <optional>

#include "platform/report/qt/print.h"
#include "platform/report/ui/preview_window.h"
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

PrintOutcome QtDesktop::PrintPages(const std::vector<std::filesystem::path>& pages,
                                   const PrintRequest& request, std::string* error) {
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
    // A printer named by the request (a design's saved printer) prints without asking; one that is
    // not there leaves the choice to the user.
    std::optional<std::string> name = request.printer;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!name->empty()) printer->setPrinterName(QString::fromStdString(*name));
    if (name->empty() || !printer->isValid()) {
      ui::PrinterRequest choice;
      choice.title = request.title;
      name = ui::CurrentPrompter().ChoosePrinter(choice);
      if (!name) return PrintOutcome::kCancelled;
      printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
      if (!name->empty()) printer->setPrinterName(QString::fromStdString(*name));
    }
    if (!printer->isValid()) {
      if (error)
        *error = name->empty() ? "There is no printer." : "The printer " + *name + " is not available.";
      return PrintOutcome::kFailed;
    }
    printer->setDocName(QString::fromStdString(request.title));
    report::PrintPages(*printer, pages);
    return PrintOutcome::kPrinted;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return PrintOutcome::kFailed;
  }
}

}  // namespace plr::siblings::qt
