// Rendering of page pictures with QPainter: one renderer for the previewer, the benchmarks' QPdfWriter floor
// and the PDF writer (pdf_file.h), which places texts where this layout does.
//
// Fonts named in report definitions are the Windows fonts the reports were designed with; they are
// drawn with their metric twins of fonts-liberation ("Arial" Liberation Sans, "Arial Narrow"
// Liberation Sans Narrow, "Times New Roman" Liberation Serif, "Courier New" Liberation Mono), so a
// text takes the same width it was laid out for on every machine.
//
// Everything here needs a QGuiApplication (or QApplication) in the process; no Qt Widgets.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/page_list.h"
#include "platform/report/page_picture.h"

class QPainter;
class QRectF;
class QImage;
class QPagedPaintDevice;

namespace plr::report {

class RenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The font family drawn for a font name of a definition.
std::string FontFamilyFor(std::string_view name);

// The horizontal scale a text run is drawn at, 1 for its natural width: its stretch (the engine's
// condensing of a value too wide for its box), narrowed further when its one line, measured in the
// fonts it is drawn with (`naturalWidth`, page units, blanks at its end left out), would still be
// wider than its box: the engine measures characters the report face lacks (other scripts, emoji)
// only roughly. A wrapped text keeps its stretch.
double CondenseFactor(const TextRun& t, double naturalWidth);

// Paints the page scaled into `target` (painter coordinates). Elements are drawn in order.
void RenderPage(QPainter& painter, const PagePicture& page, const QRectF& target);

// The page as an image at `dpi` dots per inch on white paper.
QImage RenderPageImage(const PagePicture& page, double dpi);

// Paints page files on a paged device (QPdfWriter in the benchmarks' floor), each page with its
// own size and orientation, the whole run `copies` times. Throws RenderError when the device cannot be
// painted on, PageFileError when a page file cannot be read.
void PaintPages(QPagedPaintDevice& device, const core::PageList& pages, int copies = 1);

struct PdfOptions {
  std::string title;
  std::string creator;
};

// Writes the pages as one PDF file. The file is written beside the target and moved in place when
// complete: on failure (RenderError, PageFileError) the target is left as it was.
void WritePdf(const core::PageList& pages, const std::filesystem::path& out, const PdfOptions& options = {});

}  // namespace plr::report
