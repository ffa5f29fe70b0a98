/*
 * Paints page pictures with QPainter on an image, on a paged device or into a PDF file. WritePdf
 * leads through PaintPages, which reads one page file at a time, to RenderPage; RenderPageImage
 * uses the same RenderPage for a bitmap. RenderPage scales the painter so that elements are drawn
 * in their own page units, and text is sized from the device's dots per inch, so a device needs
 * its resolution before painting starts. Trouble with the device or the target file surfaces as
 * RenderError.
 */
#include "platform/report/render/render.h"

#include <stdlib.h>
#include <unistd.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/report/run_folder.h"

namespace plr::report {

namespace {

QColor ToQColor(core::Colour c) {
  const core::Rgb rgb = core::ToRgb(c);
  return QColor(rgb.r, rgb.g, rgb.b);
}

QRectF ToRectF(const Rect& r) {
  return QRectF(r.x, r.y, r.width, r.height);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// With 1000 units per inch on a 96 dpi device, 10 points become 10 * 1000 / 96 = 104.17, which is
// 138.9 units high, the same as 10/72 inch. A size below 1 counts as 1.
QFont MakeFont(const TextRun& t, double deviceDpi) {
  QFont font(QString::fromStdString(FontFamilyFor(t.fontName)));
  // The painter is scaled to thousandths of an inch; a point size of P * 1000 / dpi comes out at
  // P points on the device whatever the zoom.
  font.setPointSizeF(std::max(1, t.fontSize) * 1000.0 / deviceDpi);
  // The low twelve bits of the style are the weight. The clamp keeps it in the range QFont
  // accepts, so a style of 0 gives weight 1.
  const int weight = std::clamp(t.fontStyle & 0x0FFF, 1, 1000);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic((t.fontStyle & kFontItalic) != 0);
  font.setUnderline((t.fontStyle & kFontUnderline) != 0);
  font.setStrikeOut((t.fontStyle & kFontStrikeout) != 0);
  font.setKerning(false);
  // Unhinted glyphs take the widths the engine laid the page out with (text_width.h) at every zoom.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

void DrawText(QPainter& painter, const TextRun& t, double deviceDpi) {
  const QRectF rect = ToRectF(t.at);
  // The background comes before the test for empty text, so a run without text still shows its
  // coloured box.
  if (t.background != core::kNoColour) painter.fillRect(rect, ToQColor(t.background));
  if (t.text.empty()) return;
  const QFont font = MakeFont(t, deviceDpi);
  // Saving and restoring keeps this run's clip, transform, font and pen from reaching the next
  // element. The clip is set before the condensing transform, so it holds in unscaled page units.
  painter.save();
  // A text never leaves its box sideways (the engine has cut it to fit; this keeps a font that
  // measures otherwise inside too). A box lower than one line still shows that line.
  const QFontMetricsF metrics(font, painter.device());
  painter.setClipRect(QRectF(rect.x(), rect.y(), rect.width(), std::max(rect.height(), metrics.height())),
                      Qt::IntersectClip);
  // A condensed text: its letters narrowed about the box's left edge, the box widened as much, so
  // that aligned in the box it lands inside the box's own bounds.
  QRectF box = rect;
  const QString text = QString::fromStdString(t.text);
  double natural = 0;
  if (!t.wrap) {
    // Blanks at the end take no room when the line is placed.
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    // A wrapped text is not measured: natural stays 0, and CondenseFactor then goes by the stretch
    // alone.
    natural = metrics.boundingRect(QRectF(0, 0, 0, 0), Qt::TextSingleLine, text.left(end)).width();
  }
  const double factor = CondenseFactor(t, natural);
  if (factor < 1) {
    painter.translate(rect.x(), 0);
    painter.scale(factor, 1);
    // With a box 1000 wide and a factor of 0.8 the text is laid out in 1250 units, which the scale
    // brings back to 1000. x is 0 because the translate has moved the origin to the box's left
    // edge.
    box = QRectF(0, rect.y(), rect.width() / factor, rect.height());
  }
  painter.setFont(font);
  painter.setPen(t.colour == core::kNoColour ? QColor(Qt::black) : ToQColor(t.colour));
  int flags = Qt::AlignTop | Qt::TextDontClip;
  switch (t.align) {
    case Align::kLeft:
      flags |= Qt::AlignLeft;
      break;
    case Align::kRight:
    case Align::kDecimal:
      flags |= Qt::AlignRight;
      break;
    case Align::kCenter:
      flags |= Qt::AlignHCenter;
      break;
  }
  flags |= t.wrap ? Qt::TextWordWrap : Qt::TextSingleLine;
  painter.drawText(box, flags, text);
  painter.restore();
}

QPen PenFor(core::Colour colour, int width) {
  QPen pen(ToQColor(colour));
  pen.setWidthF(width);  // 0: the thinnest line the device draws
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

}  // namespace

double CondenseFactor(const TextRun& t, double naturalWidth) {
  // A stretch outside 1 to 99 counts as full width, so text is never widened. With a box 1000
  // wide, a stretch of 80 and a natural width of 1500, the line would take 1200, so the factor
  // drops to 1000 / 1500 = 0.67. A natural width of 0 fails the comparison and so never becomes
  // the divisor.
  double factor = t.stretch > 0 && t.stretch < 100 ? t.stretch / 100.0 : 1.0;
  if (!t.wrap && t.at.width > 0 && naturalWidth * factor > t.at.width) factor = t.at.width / naturalWidth;
  return factor;
}

std::string FontFamilyFor(std::string_view name) {
  struct Twin {
    const char* name;
    const char* family;
  };
  static constexpr Twin kTwins[] = {
      {"arial", "Liberation Sans"},
      {"arial narrow", "Liberation Sans Narrow"},
      {"times new roman", "Liberation Serif"},
      {"courier new", "Liberation Mono"},
      {"helvetica", "Liberation Sans"},
      {"ms sans serif", "Liberation Sans"},
      {"microsoft sans serif", "Liberation Sans"},
      {"times", "Liberation Serif"},
      {"courier", "Liberation Mono"},
  };
  // The table's names are in lower case and are compared whole: "ARIAL" finds its twin, while
  // "Arial Black" does not and is passed on under its own name.
  const std::string key = Lower(name);
  for (const auto& t : kTwins) {
    if (key == t.name) return t.family;
  }
  return name.empty() ? "Liberation Sans" : std::string(name);
}

void RenderPage(QPainter& painter, const PagePicture& page, const QRectF& target) {
  // A page without size would put a zero into the divisions below.
  if (page.header.width <= 0 || page.header.height <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.translate(target.topLeft());
  // Page units are unitsPerInch per inch; draw in thousandths of an inch.
  const double toThousandths = 1000.0 / page.header.unitsPerInch;
  // The two scales multiply to target size over page size: a page 8500 units wide on a target of
  // 816 dots gets 0.096 dots per unit, whatever unitsPerInch is.
  painter.scale(target.width() / (page.header.width * toThousandths),
                target.height() / (page.header.height * toThousandths));
  painter.scale(toThousandths, toThousandths);
  // toThousandths is folded in because the painter works in page units; MakeFont's 1000 /
  // deviceDpi then equals unitsPerInch / dpi.
  const double deviceDpi = painter.device() ? painter.device()->logicalDpiY() * toThousandths : 96.0;
  for (const auto& element : page.elements) {
    if (const auto* t = std::get_if<TextRun>(&element)) {
      DrawText(painter, *t, deviceDpi);
    } else if (const auto* l = std::get_if<LineElement>(&element)) {
      if (l->colour == core::kNoColour) continue;
      painter.setPen(PenFor(l->colour, l->width));
      painter.drawLine(QPointF(l->x1, l->y1), QPointF(l->x2, l->y2));
    } else if (const auto* b = std::get_if<BoxElement>(&element)) {
      painter.setPen(b->colour == core::kNoColour ? QPen(Qt::NoPen) : PenFor(b->colour, b->width));
      painter.setBrush(b->fill == core::kNoColour ? QBrush(Qt::NoBrush) : QBrush(ToQColor(b->fill)));
      const QRectF rect = ToRectF(b->at);
      if (b->round) {
        const double radius = std::min(rect.width(), rect.height()) / 8.0;
        painter.drawRoundedRect(rect, radius, radius);
      } else {
        painter.drawRect(rect);
      }
      painter.setBrush(Qt::NoBrush);
    } else if (const auto* img = std::get_if<ImageElement>(&element)) {
      QImage image;
      // No format is passed, so Qt recognises it from the bytes. An image that cannot be decoded
      // is left out and the rest of the page is still drawn.
      if (image.loadFromData(reinterpret_cast<const uchar*>(img->data.data()),
                             static_cast<int>(img->data.size()))) {
        painter.drawImage(ToRectF(img->at), image);
      }
    }
  }
  painter.restore();
}

QImage RenderPageImage(const PagePicture& page, double dpi) {
  // Adding 0.5 rounds to the nearest dot: 8268 units at 1000 per inch and 96 dpi give 793.7, so
  // 794. The lower limit of 1 keeps the image valid for a page without size, which stays white.
  const int w = std::max(1, static_cast<int>(page.header.width * dpi / page.header.unitsPerInch + 0.5));
  const int h = std::max(1, static_cast<int>(page.header.height * dpi / page.header.unitsPerInch + 0.5));
  QImage image(w, h, QImage::Format_RGB32);
  // The resolution must be set before RenderPage runs, which takes the font scale from the image's
  // logical dpi.
  image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
  image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
  image.fill(Qt::white);
  QPainter painter(&image);
  RenderPage(painter, page, QRectF(0, 0, w, h));
  painter.end();
  return image;
}

namespace {

// A page of 11000 by 8500 units at 1000 per inch becomes 8.5 by 11 inch paper in landscape.
// Margins are zero since page coordinates span the whole sheet.
QPageLayout LayoutFor(const PageHeader& h) {
  const double w = static_cast<double>(h.width) / h.unitsPerInch;
  const double ht = static_cast<double>(h.height) / h.unitsPerInch;
  // The page size is named in portrait form; a page wider than high is that paper turned.
  const QPageSize size(QSizeF(std::min(w, ht), std::max(w, ht)), QPageSize::Inch, QString(),
                       QPageSize::FuzzyMatch);
  return QPageLayout(size, w > ht ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

}  // namespace

void PaintPages(QPagedPaintDevice& device, const core::PageList& pages, int copies) {
  if (pages.empty()) return;
  QPainter painter;
  bool started = false;
  // Whole runs are repeated: three pages in two copies come out as 1 2 3 1 2 3. A count below 1
  // gives one copy.
  for (int copy = 0; copy < std::max(1, copies); ++copy) {
    for (const auto& file : pages) {
      const PagePicture page = ReadPageFile(file);
      // The layout applies to the page started next, so it is set before begin() or newPage().
      // begin() opens the first page itself, hence no newPage() for that one.
      device.setPageLayout(LayoutFor(page.header));
      if (!started) {
        if (!painter.begin(&device)) throw RenderError("cannot paint on the printer or PDF file");
        started = true;
      } else if (!device.newPage()) {
        painter.end();
        throw RenderError("cannot start a new page on the printer or PDF file");
      }
      const double dpiX = device.logicalDpiX();
      const double dpiY = device.logicalDpiY();
      RenderPage(painter, page,
                 QRectF(0, 0, page.header.width * dpiX / page.header.unitsPerInch,
                        page.header.height * dpiY / page.header.unitsPerInch));
    }
  }
  if (!painter.end()) throw RenderError("cannot finish the printout or PDF file");
}

void WritePdf(const core::PageList& pages, const std::filesystem::path& out, const PdfOptions& options) {
  if (pages.empty()) throw RenderError("no pages to write to " + out.string());
  std::filesystem::path folder = out.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary file lies in the target's folder so that the rename below stays on one file
  // system. mkstemp replaces the six X characters in place and creates the file.
  std::string pattern = (folder / ("." + out.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw RenderError("cannot write the PDF file " + out.string() + ": " + std::strerror(errno));
  ::close(fd);
  const std::filesystem::path temp = pattern;
  try {
    {
      // The writer opens the file by name. The inner block destroys it before the rename, so the
      // PDF is complete when it is moved.
      QPdfWriter writer(QString::fromStdString(temp.string()));
      writer.setResolution(1200);
      if (!options.title.empty()) writer.setTitle(QString::fromStdString(options.title));
      if (!options.creator.empty()) writer.setCreator(QString::fromStdString(options.creator));
      PaintPages(writer, pages);
    }
    std::error_code ec;
    namespace fs = std::filesystem;
    // mkstemp creates the file for its owner alone; this lets group and others read it.
    fs::permissions(
        temp, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
        ec);
    fs::rename(temp, out, ec);
    if (ec) throw RenderError("cannot write the PDF file " + out.string() + ": " + ec.message());
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    throw;
  }
}

}  // namespace plr::report
