/*
 * Puts the origin at the paper's corner, not the printable area's, and leaves repeating the copies
 * to PaintPages.
 */
#include "platform/report/qt/print.h"

#include <QPrinter>

#include "platform/report/render/render.h"

namespace plr::report {

void PrintPages(QPrinter& printer, const std::vector<std::filesystem::path>& pages, int copies) {
  printer.setCopyCount(1);
  printer.setFullPage(true);
  PaintPages(printer, pages, copies);
}

}  // namespace plr::report
