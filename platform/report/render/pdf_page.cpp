// A page picture drawn into a PDF page's content stream: texts as glyph runs of the report fonts at
// the places the renderer's layout gives them (those Qt must lay out, by Qt's layout), lines, boxes
// and images; by the writing thread, or ahead of it on another thread (PdfFile::MakePage).
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/report/render/pdf_file_impl.h"

namespace plr::report {

using namespace pdf;

namespace {

// UTF-8 to characters; a broken sequence gives U+FFFD.
void DecodeUtf8(const std::string& s, std::vector<char32_t>& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = c & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    out.push_back(ok && cp <= 0x10FFFF ? cp : 0xFFFD);
    i += ok ? static_cast<std::size_t>(len) : 1;
  }
}

// Characters the report face's glyphs in a row cannot show as the screen does: scripts written
// right to left or whose letters join and change shape, and the marks that steer them.
bool NeedsLayout(char32_t c) {
  if (c < 0x0590) return false;
  return c <= 0x109F || (c >= 0x1780 && c <= 0x18AF) || (c >= 0x200C && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE70 && c <= 0xFEFF) || c >= 0x10000;
}

}  // namespace

void PdfFile::Draw(const PagePicture& page, double x, double y, double width, double height) {
  if (!d_->pageOpen) throw RenderError("no PDF page is open");
  const std::unique_lock alone(d_->state);
  d_->writer.Picture(page, x, y, width, height, d_->pageHeight);
}

// A page picture drawn into the rectangle x, y, width, height of a page `pointsHigh` points high.
void PdfFile::Impl::Maker::Picture(const PagePicture& page, double x, double y, double width, double height,
                                   double pointsHigh) {
  if (page.header.width <= 0 || page.header.height <= 0) return;
  ContentBytes& c = content;
  // Page units (y down from the top left) to points (y up from the bottom left).
  Put(c, "q\n");
  AppendNumber(c, width / page.header.width);
  Put(c, " 0 0 ");
  AppendNumber(c, -height / page.header.height);
  c += ' ';
  AppendNumber(c, x);
  c += ' ';
  AppendNumber(c, pointsHigh - y);
  Put(c, " cm\n");
  // Fonts are sized in thousandths of an inch, as the renderer draws them.
  unitScale = page.header.unitsPerInch / 1000.0;
  pageFill = core::kNoColour;
  for (const auto& e : page.elements) Element(e);
  Put(c, "Q\n");
  pageFill = core::kNoColour;
}

Sized& PdfFile::Impl::Maker::SizedFor(const TextRun& t) {
  if (lastSized != nullptr && t.fontSize == lastFontSize && t.fontStyle == lastFontStyle &&
      core::SameText(t.fontName, lastFontName))
    return *lastSized;
  Sized* s = d->fonts.FoundSized(t);
  if (s == nullptr) {
    NeedWriter();
    s = &d->fonts.SizedOf(t);
  }
  lastSized = s;
  lastFontName = t.fontName;
  lastFontStyle = t.fontStyle;
  lastFontSize = t.fontSize;
  return *s;
}

// "BT /F1 8.333 Tf\n": a text's start in its size's font, kept with the size by the writing thread
// (ahead of it, made in `own` when the size's is for other page units).
const std::string& PdfFile::Impl::Maker::FontOperator(Sized& s, std::string& own) {
  if (!s.fontOperator.empty() && s.fontOperatorScale == unitScale) return s.fontOperator;
  if (ahead && s.objectId == 0) throw NeedsWriter{};
  std::string& text = ahead ? own : s.fontOperator;
  text = "BT /" + d->FontName(s) + ' ';
  AppendNumber(text, s.em * unitScale);
  text += " Tf\n";
  if (!ahead) s.fontOperatorScale = unitScale;
  return text;
}

void PdfFile::Impl::Maker::Element(const PageElement& e) {
  ContentBytes& c = content;
  if (const auto* t = std::get_if<TextRun>(&e)) {
    Text(*t);
  } else if (const auto* l = std::get_if<LineElement>(&e)) {
    if (l->colour == core::kNoColour) return;
    AppendColour(c, l->colour, "RG");
    char* at = c.Room(5 * kIntRoom + 32);
    at = IntAt(at, l->width);
    at = PutAt(at, " w 2 J 0 j ");
    at = IntAt(at, l->x1);
    *at++ = ' ';
    at = IntAt(at, l->y1);
    at = PutAt(at, " m ");
    at = IntAt(at, l->x2);
    *at++ = ' ';
    at = IntAt(at, l->y2);
    at = PutAt(at, " l S\n");
    c.CommitTo(at);
  } else if (const auto* b = std::get_if<BoxElement>(&e)) {
    const bool stroke = b->colour != core::kNoColour;
    const bool fill = b->fill != core::kNoColour;
    if (!stroke && !fill) return;
    if (stroke) {
      AppendColour(c, b->colour, "RG");
      AppendInt(c, b->width);
      Put(c, " w 2 J 0 j\n");
    }
    if (fill) Fill(b->fill);
    const double x = b->at.x, y = b->at.y, w = b->at.width, h = b->at.height;
    if (b->round) {
      const double r = std::min(w, h) / 8.0;
      const double k = r * 0.5522847498;
      auto pt = [&c](double px, double py) {
        AppendNumber(c, px);
        c += ' ';
        AppendNumber(c, py);
        c += ' ';
      };
      pt(x + r, y);
      Put(c, "m ");
      pt(x + w - r, y);
      Put(c, "l ");
      pt(x + w - r + k, y);
      pt(x + w, y + r - k);
      pt(x + w, y + r);
      Put(c, "c ");
      pt(x + w, y + h - r);
      Put(c, "l ");
      pt(x + w, y + h - r + k);
      pt(x + w - r + k, y + h);
      pt(x + w - r, y + h);
      Put(c, "c ");
      pt(x + r, y + h);
      Put(c, "l ");
      pt(x + r - k, y + h);
      pt(x, y + h - r + k);
      pt(x, y + h - r);
      Put(c, "c ");
      pt(x, y + r);
      Put(c, "l ");
      pt(x, y + r - k);
      pt(x + r - k, y);
      pt(x + r, y);
      Put(c, "c h ");
    } else {
      AppendRectangle(c, b->at.x, b->at.y, b->at.width, b->at.height);
      c += ' ';
    }
    c += stroke && fill ? "B\n" : stroke ? "S\n" : "f\n";
  } else if (const auto* img = std::get_if<ImageElement>(&e)) {
    int id = 0;
    std::string name;
    if (ahead) {
      const auto it = d->images.find(img->data);
      if (it == d->images.end()) throw NeedsWriter{};
      id = it->second.first;
      name = it->second.second;
    } else {
      d->ImageOf(*img, id, name);
    }
    if (id == 0) return;
    Put(c, "q ");
    AppendInt(c, img->at.width);
    Put(c, " 0 0 ");
    AppendInt(c, -img->at.height);
    c += ' ';
    AppendInt(c, img->at.x);
    c += ' ';
    AppendInt(c, img->at.y + img->at.height);
    c += " cm /" + name + " Do Q\n";
  }
}

void PdfFile::Impl::Maker::Text(const TextRun& t) {
  ContentBytes& c = content;
  if (t.background != core::kNoColour) {
    Fill(t.background);
    AppendRectangle(c, t.at.x, t.at.y, t.at.width, t.at.height);
    Put(c, " f\n");
  }
  if (t.text.empty()) return;
  Sized& s = SizedFor(t);
  Face& face = *s.face;
  if (!face.embeddable) {
    LaidOutText(t, s);
    return;
  }
  // A text of one line of characters below 128 (most of a report's) is drawn from its bytes by the
  // size's table; others are made glyph by glyph.
  const std::size_t bytes = t.text.size();
  std::vector<TextLine>& lines = textLines;
  lines.clear();
  // A condensed text (stretch below 100) is laid out at the font's natural widths in a box as much
  // wider, and drawn narrowed by the text matrix.
  if (!t.wrap) {
    const auto* const text = reinterpret_cast<const unsigned char*>(t.text.data());
    const double scale = unitScale;
    // Blanks at the end take no room when the line is placed (as Qt's layout places it).
    std::size_t end = bytes;
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    // Each character's entry, looked up on its first use; null where the text is not drawn from its
    // bytes (a character from 128 on) or was laid out by Qt (one the face lacks: `laidOut`).
    bool laidOut = false;
    auto entry = [&](std::size_t pos) -> const Sized::Ascii* {
      const unsigned char b = text[pos];
      if (b >= 0x80) return nullptr;
      Sized::Ascii& a = s.ascii[b];
      if (a.state != 1) [[unlikely]] {
        if (a.state == 0) {
          NeedWriter();
          LookUp(s, a, b);
        }
        if (a.state == 2) {
          LaidOutText(t, s);
          laidOut = true;
          return nullptr;
        }
      }
      return &a;
    };
    double w = 0;
    std::size_t pos = 0;
    for (; pos < end; ++pos) {
      const Sized::Ascii* a = entry(pos);
      if (a == nullptr) break;
      w += a->advance * scale;
    }
    if (pos == end) {
      for (; pos < bytes; ++pos) {
        if (entry(pos) == nullptr) break;
      }
    }
    if (laidOut) return;
    if (pos == bytes) {
      lines.push_back({0, bytes, w});
      // A text that fits its box at the font's width, as most do, is drawn at it (CondenseFactor's 1).
      const bool natural = (t.stretch <= 0 || t.stretch >= 100) && w <= t.at.width;
      TextLines(t, s, natural ? 1.0 : CondenseFactor(t, w), true);
      return;
    }
  }
  double factor = CondenseFactor(t, 0);
  if (!TextGlyphs(t, s, factor)) return;
  TextLines(t, s, factor, false);
}

// The glyphs and lines of a text that is wrapped or has characters from 128 on; false when the text
// was laid out by Qt instead.
bool PdfFile::Impl::Maker::TextGlyphs(const TextRun& t, Sized& s, double& factor) {
  Face& face = *s.face;
  const std::size_t bytes = t.text.size();
  std::vector<TextLine>& lines = textLines;
  chars.resize(bytes);
  glyphs.resize(bytes);
  advances.resize(bytes);
  std::size_t pos = 0;
  for (; pos < bytes; ++pos) {
    const auto b = static_cast<unsigned char>(t.text[pos]);
    if (b >= 0x80) break;
    Sized::Ascii& a = s.ascii[b];
    if (a.state == 0) {
      NeedWriter();
      LookUp(s, a, b);
    }
    if (a.state == 2) {
      LaidOutText(t, s);
      return false;
    }
    chars[pos] = b;
    glyphs[pos] = a.glyph;
    advances[pos] = a.advance * unitScale;
  }
  if (pos < bytes) {
    DecodeUtf8(t.text, chars);
    glyphs.resize(chars.size());
    advances.resize(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
      char32_t ch = chars[i];
      if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
      if (ahead && (ch >= 0x10000 || face.glyphOfChar.Get(ch) == 0xFFFF)) throw NeedsWriter{};
      const std::uint32_t g = face.Glyph(ch);
      if (g == 0 || (ch >= 0x0590 && NeedsLayout(ch))) {
        // A character the report face lacks, or one of a script written right to left or shaped:
        // the text is laid out as the screen lays it out, each part in a font that has it.
        LaidOutText(t, s);
        return false;
      }
      if (ahead && g < s.used.size() && (s.advance.Get(g) < 0 || !s.used[g])) throw NeedsWriter{};
      glyphs[i] = g;
      advances[i] = s.Advance(g) * unitScale;
      MarkUsed(s, g, ch);
    }
  }
  // Lines: the whole text, or the text wrapped at blanks to the box's width.
  if (!t.wrap) {
    // Blanks at the end take no room when the line is placed (as Qt's layout places it).
    std::size_t end = chars.size();
    while (end > 0 && (chars[end - 1] == ' ' || chars[end - 1] == '\t')) --end;
    double w = 0;
    for (std::size_t i = 0; i < end; ++i) w += advances[i];
    lines.push_back({0, chars.size(), w});
    factor = CondenseFactor(t, w);
  }
  const double boxWidth = t.at.width / factor;
  if (t.wrap) {
    std::size_t start = 0;
    while (start < chars.size()) {
      double w = 0;
      std::size_t end = start, lastBreak = std::string::npos;
      double widthAtBreak = 0;
      while (end < chars.size()) {
        if (chars[end] == '\n') break;
        if (chars[end] == ' ') {
          lastBreak = end;
          widthAtBreak = w;
        }
        if (w + advances[end] > boxWidth + 1e-6 && end > start && chars[end] != ' ' &&
            lastBreak != std::string::npos && lastBreak > start) {
          // Back to the last blank; a word longer than the line stays whole (the box clips it).
          end = lastBreak;
          w = widthAtBreak;
          break;
        }
        w += advances[end];
        ++end;
      }
      // Blanks at the end of a line take no room.
      std::size_t to = end;
      while (to > start && chars[to - 1] == ' ') w -= advances[--to];
      lines.push_back({start, to, w});
      start = end;
      while (start < chars.size() && (chars[start] == ' ' || chars[start] == '\n')) {
        const bool newline = chars[start] == '\n';
        ++start;
        if (newline) break;
      }
    }
  }
  return true;
}

// Draws a text's lines: each line's glyphs at its place, in the size's font.
void PdfFile::Impl::Maker::TextLines(const TextRun& t, Sized& s, double factor, bool fromBytes) {
  ContentBytes& c = content;
  const std::vector<TextLine>& lines = textLines;
  // The box's width in the text's space (a division's wait spared where the text is not narrowed).
  const double boxWidth = factor == 1.0 ? t.at.width : t.at.width / factor;
  const double ascent = s.ascent * unitScale, lineHeight = s.height * unitScale;
  const double clipHeight = std::max<double>(t.at.height, lineHeight);
  const bool decorated = (t.fontStyle & (kFontUnderline | kFontStrikeout)) != 0;
  Fill(t.colour == core::kNoColour ? core::kColourBlack : t.colour);
  std::string own;
  const std::string& font = FontOperator(s, own);
  char* at = c.Room(2 + kRectangleRoom + 5 + font.size());
  at = PutAt(at, "q ");
  at = RectangleAt(c, at, t.at.x, t.at.y, t.at.width, clipHeight);
  at = PutAt(at, " W n\n");
  at = PutAt(at, font);
  c.CommitTo(at);
  std::vector<std::pair<double, double>>& decorations = lineSpans;
  decorations.clear();
  const auto* const text = reinterpret_cast<const unsigned char*>(t.text.data());
  const std::uint32_t* const glyphOf = glyphs.data();
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const TextLine& line = lines[n];
    double x = t.at.x;
    if (t.align == Align::kRight || t.align == Align::kDecimal) {
      x = t.at.x + (boxWidth - line.width) * factor;
    } else if (t.align == Align::kCenter) {
      x = t.at.x + (boxWidth - line.width) / 2 * factor;
    }
    const double baseline = t.at.y + ascent + static_cast<double>(n) * lineHeight;
    // The line's ends as values of their own: a byte stored at the cursor could be any object's.
    const std::size_t from = line.from, to = line.to;
    at = c.Room(3 * kNumberRoom + 4 * (to - from) + 32);
    if (factor == 1.0) {
      at = PutAt(at, "1 0 0 -1 ");
    } else {
      at = c.NumberAt(at, factor);
      at = PutAt(at, " 0 0 -1 ");
    }
    at = c.NumberAt(at, x);
    *at++ = ' ';
    at = c.NumberAt(at, baseline);
    // Each glyph goes where the renderer's layout puts it: the size's font gives each glyph its
    // advance at the font's pixel size as its width.
    at = PutAt(at, " Tm <");
    static const char* const kHex = "0123456789ABCDEF";
    if (fromBytes) {
      for (std::size_t k = from; k < to; ++k, at += 4) std::memcpy(at, s.ascii[text[k]].hex, 4);
    } else {
      for (std::size_t k = from; k < to; ++k, at += 4) {
        const std::uint32_t g = glyphOf[k];
        at[0] = kHex[(g >> 12) & 0xF];
        at[1] = kHex[(g >> 8) & 0xF];
        at[2] = kHex[(g >> 4) & 0xF];
        at[3] = kHex[g & 0xF];
      }
    }
    at = PutAt(at, "> Tj\n");
    c.CommitTo(at);
    if (decorated) decorations.emplace_back(x, line.width * factor);
  }
  if (decorated) {
    Put(c, "ET\n");
    std::vector<double> baselines;
    for (std::size_t n = 0; n < decorations.size(); ++n)
      baselines.push_back(t.at.y + ascent + static_cast<double>(n) * lineHeight);
    Decorate(t, s, decorations, baselines);
    Put(c, "Q\n");
  } else {
    Put(c, "ET\nQ\n");
  }
}

// The underline and strike-out lines of a text's lines (x, width and baseline of each).
void PdfFile::Impl::Maker::Decorate(const TextRun& t, const Sized& s,
                                    const std::vector<std::pair<double, double>>& lines,
                                    const std::vector<double>& baselines) {
  const bool underline = (t.fontStyle & kFontUnderline) != 0;
  const bool strike = (t.fontStyle & kFontStrikeout) != 0;
  if (!underline && !strike) return;
  ContentBytes& c = content;
  AppendColour(c, t.colour == core::kNoColour ? core::kColourBlack : t.colour, "RG");
  AppendNumber(c, s.lineWidth * unitScale);
  Put(c, " w 0 J\n");
  for (std::size_t n = 0; n < lines.size() && n < baselines.size(); ++n) {
    for (int k = 0; k < 2; ++k) {
      if ((k == 0 && !underline) || (k == 1 && !strike)) continue;
      const double y =
          k == 0 ? baselines[n] + s.underlinePos * unitScale : baselines[n] - s.strikeOutPos * unitScale;
      AppendNumber(c, lines[n].first);
      c += ' ';
      AppendNumber(c, y);
      Put(c, " m ");
      AppendNumber(c, lines[n].first + lines[n].second);
      c += ' ';
      AppendNumber(c, y);
      Put(c, " l S\n");
    }
  }
}

// A text with characters the report face lacks or cannot show alone: Qt's layout of it (as the
// renderer's QPainter makes it) gives the lines, each run of glyphs in the font that has its
// characters, and each glyph's place. Each font used is embedded as a subset. The glyphs of a line
// are written from left to right, as they are seen, and each carries the characters it shows (found
// from where the layout puts each character), so that a reader copies and searches the stored text:
// right-to-left text is read back in its order as readers read back any right-to-left PDF text.
void PdfFile::Impl::Maker::LaidOutText(const TextRun& t, Sized& s) {
  NeedWriter();
  ContentBytes& c = content;
  QString text = QString::fromUtf8(t.text.data(), static_cast<qsizetype>(t.text.size()));
  for (QChar& ch : text) {
    if (ch == u'\t' || ch == u'\r' || (ch == u'\n' && !t.wrap)) ch = u' ';
    if (ch == u'\n') ch = QChar::LineSeparator;
  }
  QTextLayout layout(text, s.font, &FontDevice());
  QTextOption option;
  option.setWrapMode(t.wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
  // The paragraph's direction from its first letter, as the renderer's drawText takes it.
  option.setTextDirection(Qt::LayoutDirectionAuto);
  layout.setTextOption(option);
  // A condensed text is laid out at its fonts' natural widths in a box as much wider and drawn
  // narrowed: each glyph's place and the text matrix scaled by the factor, as on the fast path.
  double factor = CondenseFactor(t, 0);
  layout.beginLayout();
  double top = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    if (t.wrap) line.setLineWidth(std::max(0.0, t.at.width / factor / unitScale));
    line.setPosition(QPointF(0, top));
    top += line.height();
  }
  layout.endLayout();
  if (!t.wrap && layout.lineCount() > 0)
    factor = CondenseFactor(t, layout.lineAt(0).naturalTextWidth() * unitScale);
  const double boxWidth = t.at.width / factor;

  const core::Colour colour = t.colour == core::kNoColour ? core::kColourBlack : t.colour;
  const double clipHeight = std::max<double>(t.at.height, s.height * unitScale);
  Put(c, "q ");
  AppendRectangle(c, t.at.x, t.at.y, t.at.width, clipHeight);
  Put(c, " W n\n");
  AppendColour(c, colour, "rg");
  std::vector<std::pair<double, double>> decorations;  // x, width of each line
  std::vector<double> baselines;
  // A character of a line and where the layout puts it (layout units).
  struct Char {
    char32_t code;
    double from, to;
    int glyph = -1;  // the placed glyph that shows it
  };
  // A glyph placed on the line.
  struct Placed {
    Face* face;
    double em;  // page units
    std::uint32_t glyph;
    double x, y, advance;  // layout units
    bool rightToLeft;
    std::u32string chars;
  };
  std::vector<Char> lineChars;
  std::vector<Placed> placed;
  for (int n = 0; n < layout.lineCount(); ++n) {
    const QTextLine line = layout.lineAt(n);
    const double width = line.naturalTextWidth() * unitScale;
    double x = t.at.x;
    if (t.align == Align::kRight || t.align == Align::kDecimal) {
      x = t.at.x + (boxWidth - width) * factor;
    } else if (t.align == Align::kCenter) {
      x = t.at.x + (boxWidth - width) / 2 * factor;
    }
    decorations.emplace_back(x, width * factor);
    baselines.push_back(t.at.y + (line.y() + line.ascent()) * unitScale);

    // Where each character of the line lies: between its leading and trailing cursor places.
    lineChars.clear();
    const int end = line.textStart() + line.textLength();
    for (int i = line.textStart(); i < end;) {
      char32_t code = text[i].unicode();
      int next = i + 1;
      if (text[i].isHighSurrogate() && next < end && text[next].isLowSurrogate()) {
        code = QChar::surrogateToUcs4(text[i], text[next]);
        ++next;
      }
      int at = i;
      const double a = line.cursorToX(&at, QTextLine::Leading);
      at = i;
      const double b = line.cursorToX(&at, QTextLine::Trailing);
      if (code != QChar::LineSeparator) lineChars.push_back({code, std::min(a, b), std::max(a, b)});
      i = next;
    }
    placed.clear();
    // A line of a right-to-left paragraph lies at the right of the layout's line; the box's
    // alignment places it here, from its leftmost glyph.
    const QList<QGlyphRun> runs = line.glyphRuns();
    double left = std::numeric_limits<double>::max();
    for (const QGlyphRun& run : runs) {
      for (const QPointF& at : run.positions()) left = std::min(left, at.x());
    }
    for (const QGlyphRun& run : runs) {
      const QRawFont raw = run.rawFont();
      const QList<quint32> ids = run.glyphIndexes();
      const QList<QPointF> at = run.positions();
      if (ids.isEmpty()) continue;
      // A script no font shapes is laid out with a font engine of no font file (and no family:
      // asking its name crashes Qt): its glyphs are drawn as pictures, as a face not embedded.
      Face* face = Fontless(raw) ? nullptr : d->fonts.FaceOf(raw);
      if (face == nullptr || !face->embeddable) {
        // Drawn as a picture; its characters are the actual text of the picture.
        QString shown;
        const QRectF box = run.boundingRect();
        for (const Char& ch : lineChars) {
          const double mid = (ch.from + ch.to) / 2;
          if (mid >= box.left() && mid <= box.right()) shown += QString::fromUcs4(&ch.code, 1);
        }
        Put(c, "/Span << /ActualText <FEFF");
        AppendUtf16Hex(c, shown);
        Put(c, "> >> BDC\n");
        GlyphPicture(run, colour, x - left * unitScale * factor, t.at.y, factor);
        Put(c, "EMC\n");
        continue;
      }
      const QList<QPointF> glyphAdvances = raw.advancesForGlyphIndexes(ids);
      for (qsizetype i = 0; i < ids.size() && i < at.size(); ++i) {
        const std::uint32_t g = ids[i] < face->used.size() ? ids[i] : 0;
        placed.push_back({face,
                          raw.pixelSize() * unitScale,
                          g,
                          at[i].x(),
                          at[i].y(),
                          i < glyphAdvances.size() ? glyphAdvances[i].x() : 0.0,
                          run.isRightToLeft(),
                          {}});
      }
    }
    // The characters each glyph shows. A glyph that its font gives a character of the line shows
    // that character, wherever it stands (a glyph's text is one for the whole file). The other glyphs
    // (joined forms, ligatures) take the characters left over by where the layout puts them: a
    // character that lies under such a glyph is its, even when its own nominal glyph stands elsewhere
    // on the line (a letter both alone and joined). One still left (a joiner, a variation selector)
    // goes with the glyph of the character before it.
    auto under = [&](const Char& ch, std::size_t p) {
      const double mid = (ch.from + ch.to) / 2;
      return placed[p].advance > 0 && mid >= placed[p].x && mid < placed[p].x + placed[p].advance;
    };
    std::vector<bool> nominal(placed.size(), false);
    for (Char& ch : lineChars) {
      for (std::size_t p = 0; p < placed.size(); ++p) {
        if (placed[p].glyph == 0 || placed[p].face->Glyph(ch.code) != placed[p].glyph) continue;
        if (ch.glyph < 0 || (under(ch, p) && !under(ch, static_cast<std::size_t>(ch.glyph))))
          ch.glyph = static_cast<int>(p);
        placed[p].chars.assign(1, ch.code);
        nominal[p] = true;
      }
    }
    for (Char& ch : lineChars) {
      if (ch.glyph >= 0 && under(ch, static_cast<std::size_t>(ch.glyph))) continue;
      for (std::size_t p = 0; p < placed.size(); ++p) {
        if (!nominal[p] && under(ch, p)) {
          ch.glyph = static_cast<int>(p);
          placed[p].chars += ch.code;
          break;
        }
      }
    }
    for (std::size_t k = 1; k < lineChars.size(); ++k) {
      if (lineChars[k].glyph >= 0 || lineChars[k - 1].glyph < 0) continue;
      lineChars[k].glyph = lineChars[k - 1].glyph;
      placed[static_cast<std::size_t>(lineChars[k].glyph)].chars += lineChars[k].code;
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.x < b.x; });
    if (placed.empty()) continue;
    for (Placed& p : placed) p.x -= left;
    Put(c, "BT\n");
    const Face* lastFace = nullptr;
    // lastX: the last glyph's place before the narrowing, as the text matrix's space has it.
    double lastEm = -1, lastX = 0, lastY = 0;
    std::uint32_t last = 0;
    bool open = false;
    for (Placed& p : placed) {
      Face& face = *p.face;
      face.used[p.glyph] = true;
      // Characters of right-to-left text are kept as they are seen; readers put them back in order.
      if (p.rightToLeft) std::reverse(p.chars.begin(), p.chars.end());
      if (p.glyph == 0) {
        face.unicodeOf[0].assign(1, U'\uFFFD');
      } else if (!p.chars.empty()) {
        face.unicodeOf.try_emplace(p.glyph, p.chars);
      }
      // From the line's left end, before the narrowing (text space), and on the page.
      const double along = p.x * unitScale;
      const double gx = x + along * factor, gy = t.at.y + p.y * unitScale;
      if (p.face != lastFace || p.em != lastEm) {
        if (open) c += ">] TJ\n";
        open = false;
        c += '/' + d->FontName(face) + ' ';
        AppendNumber(c, p.em);
        Put(c, " Tf\n");
        lastFace = p.face;
        lastEm = p.em;
      }
      const double toThousandths = 1000.0 / p.em;
      if (!open || std::fabs(gy - lastY) > 1e-3) {
        if (open) c += ">] TJ\n";
        if (factor == 1.0) {
          Put(c, "1 0 0 -1 ");
        } else {
          AppendNumber(c, factor);
          Put(c, " 0 0 -1 ");
        }
        AppendNumber(c, gx);
        c += ' ';
        AppendNumber(c, gy);
        Put(c, " Tm [<");
        open = true;
      } else {
        const double adjust = static_cast<double>(face.Width(last)) - (along - lastX) * toThousandths;
        if (std::fabs(adjust) >= 0.0005) {
          Put(c, "> ");
          AppendNumber(c, adjust);
          Put(c, " <");
        }
      }
      AppendGlyphHex(c, p.glyph);
      last = p.glyph;
      lastX = along;
      lastY = gy;
    }
    if (open) c += ">] TJ\n";
    Put(c, "ET\n");
  }
  Decorate(t, s, decorations, baselines);
  Put(c, "Q\n");
}

// Glyphs of a font that cannot be embedded (bitmap colour emoji, compact font format outlines),
// drawn by Qt into a picture at 600 dots to the inch and placed where the layout puts them, narrowed
// by `factor` about `x` with the text they stand in.
void PdfFile::Impl::Maker::GlyphPicture(const QGlyphRun& run, core::Colour colour, double x, double y,
                                        double factor) {
  const QRectF box = run.boundingRect();
  if (box.isEmpty()) return;
  constexpr double kDotsPerUnit = 600.0 / 1000.0;  // layout units are thousandths of an inch
  const int w = std::max(1, static_cast<int>(std::ceil(box.width() * kDotsPerUnit)));
  const int h = std::max(1, static_cast<int>(std::ceil(box.height() * kDotsPerUnit)));
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const core::Rgb rgb = core::ToRgb(colour);
    painter.setPen(QColor(rgb.r, rgb.g, rgb.b));
    painter.scale(kDotsPerUnit, kDotsPerUnit);
    painter.translate(-box.topLeft());
    painter.drawGlyphRun(QPointF(0, 0), run);
  }
  const QRawFont raw = run.rawFont();
  std::string key = "glyphs:" + (Fontless(raw) ? std::string() : raw.familyName().toStdString()) + ':' +
                    std::to_string(raw.pixelSize()) + ':' + std::to_string(colour);
  for (const quint32 g : run.glyphIndexes()) key += ':' + std::to_string(g);
  for (const QPointF& p : run.positions()) key += ':' + std::to_string(std::lround((p.x() - box.x()) * 10));
  int id = 0;
  std::string name;
  if (auto it = d->images.find(key); it != d->images.end()) {
    id = it->second.first;
    name = it->second.second;
  } else {
    d->WriteImage(image, key, id, name);
  }
  ContentBytes& c = content;
  Put(c, "q ");
  AppendNumber(c, box.width() * unitScale * factor);
  Put(c, " 0 0 ");
  AppendNumber(c, -box.height() * unitScale);
  c += ' ';
  AppendNumber(c, x + box.x() * unitScale * factor);
  c += ' ';
  AppendNumber(c, y + (box.y() + box.height()) * unitScale);
  c += " cm /" + name + " Do Q\n";
}

}  // namespace plr::report
