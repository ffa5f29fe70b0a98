// PdfFile: texts in any script, each character in a font that has it, read back (pdftotext) as
// stored and drawn (pdftoppm) as the Qt renderer draws them on QPdfWriter.
#include "platform/report/render/pdf_file.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QRawFont>
#include <QString>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/report/page_picture.h"
#include "platform/report/render/font_file.h"
#include "platform/report/render/pdf_number.h"
#include "platform/report/render/pdf_offsets.h"
#include "platform/report/render/render.h"
#include "platform/report/run_folder.h"
#include "platform/report/tests/test_util.h"
#include "platform/report/text_width.h"

namespace plr::report {
namespace {

using testing::RunCommand;
using testing::TempDir;

struct Script {
  const char* name;
  const char* text;
  // A line that mixes directions reads back word by word: a reader that is given glyphs as they
  // are seen cannot tell the paragraph's direction (pdftotext reads Qt's own PDF the same way).
  bool byWords = false;
};

// Latin-1 and texts the report face (Liberation Sans) has no glyphs for, or cannot show by itself:
// right to left, joined letters, ideographs, emoji (one outside the basic plane), and a mix.
const Script kScripts[] = {
    {"Latin-1", "Gr\u00fc\u00dfe caf\u00e9 \u00bd \u00a3 \u00a9 \u00c5ngstr\u00f6m \u00f1"},
    {"Hebrew", "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"},
    {"Arabic", "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
    {"CJK", "\u5e93\u5b58\u62a5\u544a \u5728\u5eab"},
    {"emoji", "\U0001F600 \U0001F4E6"},
    {"mixed", "BOLT-\u5e93\u5b58 caf\u00e9 \U0001F4E6 12.50"},
    {"right to left and left to right", "\u05e9\u05dc\u05d5\u05dd BOLT", true},
    // A letter alone at a word's start and joined in another word: each reads as itself.
    {"Arabic, a letter alone and joined", "\u0645\u062f\u064a\u0631 \u062f\u0627\u0631"},
};

// One line per script, left aligned; then the same texts right aligned and centred, and one
// wrapped in a narrow box.
PagePicture ScriptsPage() {
  PagePicture page;
  page.header.width = 8500;
  page.header.height = 11000;
  int y = 500;
  auto text = [&](const std::string& s, Align align, int width = 4000, bool wrap = false, int height = 220) {
    TextRun t;
    t.at = Rect{500, y, width, height};
    t.align = align;
    t.wrap = wrap;
    t.fontName = "Arial";
    t.fontSize = 10;
    t.text = s;
    page.elements.emplace_back(t);
    y += height + 80;
  };
  for (const Script& s : kScripts) text(s.text, Align::kLeft);
  for (const Script& s : kScripts) text(s.text, Align::kRight);
  for (const Script& s : kScripts) text(s.text, Align::kCenter);
  text(std::string(kScripts[3].text) + " " + kScripts[1].text + " " + kScripts[0].text, Align::kLeft, 1500,
       true, 700);
  return page;
}

// The text without blanks and without the direction marks (U+202A to U+202E) pdftotext puts
// around right-to-left text.
std::string WithoutBlanks(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ' ' || c == '\n' || c == '\f' || c == '\t') continue;
    if (s.compare(i, 2, "\xE2\x80") == 0 && i + 2 < s.size() &&
        static_cast<unsigned char>(s[i + 2]) >= 0xAA && static_cast<unsigned char>(s[i + 2]) <= 0xAE) {
      i += 2;
      continue;
    }
    out += c;
  }
  return out;
}

// The ink of a PDF page rendered at 100 dots to the inch.
QImage Ink(const std::filesystem::path& pdf, const TempDir& dir, const std::string& stem) {
  const auto r =
      RunCommand({"pdftoppm", "-r", "100", "-gray", "-singlefile", pdf.string(), (dir / stem).string()});
  EXPECT_EQ(r.status, 0);
  return QImage(QString::fromStdString((dir / (stem + ".pgm")).string()));
}

// Pixels inked in `a` with no ink of `b` within a pixel, and all inked pixels of `a`.
long Stray(const QImage& a, const QImage& b, long& inked) {
  long count = 0;
  inked = 0;
  for (int r = 0; r < a.height(); ++r) {
    for (int c = 0; c < a.width(); ++c) {
      if (qGray(a.pixel(c, r)) >= 128) continue;
      ++inked;
      bool near = false;
      for (int dr = -1; dr <= 1 && !near; ++dr) {
        for (int dc = -1; dc <= 1 && !near; ++dc) {
          const int rr = r + dr, cc = c + dc;
          near = rr >= 0 && cc >= 0 && rr < b.height() && cc < b.width() && qGray(b.pixel(cc, rr)) < 160;
        }
      }
      if (!near) ++count;
    }
  }
  return count;
}

// `a` and `b` have the same ink in the same places (within a pixel; 1 % of either may differ), and
// enough of it.
void ExpectSameInk(const QImage& a, const QImage& b) {
  long inkedA = 0, inkedB = 0;
  const long strayA = Stray(a, b, inkedA), strayB = Stray(b, a, inkedB);
  EXPECT_GT(inkedA, 1000);
  EXPECT_LT(strayA * 100, inkedA) << strayA << " of " << inkedA << " pixels";
  EXPECT_LT(strayB * 100, inkedB) << strayB << " of " << inkedB << " pixels";
}

// How many times `part` is in `text`.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// The PNG file of a picture `width` x `height` filled with `colour` (its alpha kept).
std::string FilledPng(int width, int height, const QColor& colour) {
  QImage picture(width, height, QImage::Format_ARGB32);
  picture.fill(colour);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return std::string(png.constData(), static_cast<std::size_t>(png.size()));
}

// `page` as the one page of a letter-sized PDF at `file`.
void WriteOnePage(const PagePicture& page, const std::filesystem::path& file) {
  PdfFile pdf(file);
  pdf.BeginPage(612, 792);
  pdf.Draw(page, 0, 0, 612, 792);
  pdf.Finish();
}

std::string_view View(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The file a font came from gives the very tables Qt copies, a face of a collection included; a
// file that is another font, no font program, or one cut short gives none (the writer then copies
// the tables from Qt).
TEST(FontFile, TheFileGivesTheTablesOfTheFontQtDrawsWith) {
  testing::EnsureApp();
  struct Face {
    const char* family;
    QFont::Weight weight;
    bool italic;
  };
  for (const Face& f :
       {Face{"Liberation Sans", QFont::Normal, false}, Face{"Liberation Sans", QFont::Bold, true},
        Face{"DejaVu Sans", QFont::Normal, false}, Face{"WenQuanYi Micro Hei Mono", QFont::Normal, false}}) {
    QFont font(f.family);
    font.setWeight(f.weight);
    font.setItalic(f.italic);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid()) << f.family;
    const QByteArray head = raw.fontTable("head");
    const std::string family = raw.familyName().toStdString(), style = raw.styleName().toStdString();
    const auto file = FontFile::Find(family, style, View(head));
    ASSERT_TRUE(file) << family << " " << style;
    for (const char* tag :
         {"head", "loca", "glyf", "maxp", "post", "hhea", "hmtx", "cvt ", "fpgm", "prep", "cmap"})
      EXPECT_TRUE(file->Table(tag) == View(raw.fontTable(tag))) << family << " " << style << " " << tag;
    EXPECT_TRUE(file->Table("none").empty());
    std::string other(View(head));
    other[28] = static_cast<char>(other[28] ^ 1);  // another creation date: another font
    EXPECT_FALSE(FontFile::Find(family, style, other)) << family;
  }
  EXPECT_FALSE(FontFile::Find("No Such Family", "Regular", "head"));

  const std::string sans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  const std::string collection = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  ASSERT_TRUE(FontFile::Open(sans, 0));
  ASSERT_TRUE(FontFile::Open(collection, 1));
  TempDir dir;
  std::ifstream in(sans, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream((dir / "cut.ttf").string(), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream((dir / "text.ttf").string()) << "not a font program, only some text";
  struct Refused {
    std::string path;
    int index;
  };
  for (const Refused& r : {Refused{(dir / "cut.ttf").string(), 0}, Refused{(dir / "text.ttf").string(), 0},
                           Refused{(dir / "missing.ttf").string(), 0}, Refused{dir.path().string(), 0},
                           Refused{sans, 1}, Refused{collection, 2}, Refused{collection, -1}})
    EXPECT_FALSE(FontFile::Open(r.path, r.index)) << r.path << " " << r.index;
}

TEST(PdfFile, TextInAnyScriptReadsAsStoredAndLooksAsTheRendererDrawsIt) {
  testing::EnsureApp();
  TempDir dir;
  const PagePicture page = ScriptsPage();
  const auto ours = dir / "ours.pdf";
  WriteOnePage(page, ours);
  const auto pageFile = dir / "page.plrpage";
  WritePageFile(pageFile, page);
  const auto qt = dir / "qt.pdf";
  WritePdf({pageFile}, qt);
  // Kept beside the test's other pictures, to be looked at.
  std::filesystem::copy_file(ours, testing::OutDir() + "/pdf_scripts.pdf",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(qt, testing::OutDir() + "/pdf_scripts_qt.pdf",
                             std::filesystem::copy_options::overwrite_existing);

  // The text a reader copies or searches: each stored text, whole, at least three times (as pdftotext reads
  // a page: right-to-left text in its order, between the direction marks it adds; blanks as it
  // finds them by the glyphs' gaps).
  const auto read = RunCommand({"pdftotext", ours.string(), "-"});
  ASSERT_EQ(read.status, 0);
  const std::string text = WithoutBlanks(read.out);
  for (const Script& s : kScripts) {
    std::vector<std::string> parts{s.text};
    if (s.byWords) parts = {"\u05e9\u05dc\u05d5\u05dd", "BOLT"};
    for (const std::string& part : parts) {
      EXPECT_GE(Occurrences(text, WithoutBlanks(part)), 3u) << s.name << ": " << part << "\n" << read.out;
    }
  }
  // The wrapped text, over its lines.
  EXPECT_NE(text.find(WithoutBlanks(std::string(kScripts[3].text) + kScripts[1].text + kScripts[0].text)),
            std::string::npos)
      << read.out;
  // Nothing reads as a character that was not stored (a missing glyph's U+FFFD included).
  EXPECT_EQ(text.find("\uFFFD"), std::string::npos);

  // Every font the page uses is embedded, and more than the report face draws it.
  const auto fonts = RunCommand({"pdffonts", ours.string()});
  ASSERT_EQ(fonts.status, 0);
  std::size_t lines = 0;
  for (std::size_t at = fonts.out.find("CID TrueType"); at != std::string::npos;
       at = fonts.out.find("CID TrueType", at + 1)) {
    ++lines;
    EXPECT_EQ(fonts.out.compare(fonts.out.find(" yes", at), 4, " yes"), 0) << fonts.out;  // emb
  }
  EXPECT_GE(lines, 3u) << fonts.out;

  // The same ink in the same places as Qt's own PDF of the page: glyphs, not empty boxes.
  const QImage a = Ink(ours, dir, "ours"), b = Ink(qt, dir, "qt");
  a.save(QString::fromStdString(testing::OutDir() + "/pdf_scripts.png"));
  ExpectSameInk(a, b);
}

// Long values in scripts the report face lacks, each in a box too narrow for it between two
// neighbours: drawn narrower (the engine's stretch, and narrower still where the fonts that draw them
// are wider than the engine measured), whole, inside the box, aligned in it, and read back as stored.
struct Condensed {
  const char* name;
  const char* text;
};
const Condensed kLongValues[] = {
    {"Hebrew",
     "\u05de\u05dc\u05d0\u05d9 \u05de\u05d7\u05e1\u05df \u05e8\u05d0\u05e9\u05d9 "
     "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"},
    {"Arabic",
     "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
     "\u0645\u062e\u0632\u0646 \u0631\u0626\u064a\u0633\u064a"},
    {"CJK", "\u5e93\u5b58\u62a5\u544a\u5728\u5eab\u4e3b\u4ed3\u5e93\u87ba\u4e1d\u9489"},
    {"emoji", "\U0001F600\U0001F4E6\U0001F527\U0001F529\U0001F4CB\U0001F4E6\U0001F600"},
};

// A row of the page: the value's box and the two neighbours' (page units).
struct Row {
  const Condensed* value;
  Align align;
  Rect box;
};

constexpr int kGap = 150;  // between a box and its neighbours, more than a blank
const char* const kLeftNeighbour = "LEFTNEIGHBOUR";
const char* const kRightNeighbour = "RIGHTNEIGHBOUR";

PagePicture CondensedPage(std::vector<Row>& rows) {
  PagePicture page;
  page.header.width = 8500;
  page.header.height = 11000;
  int y = 500;
  auto text = [&](const std::string& s, Align align, const Rect& at, int stretch) {
    TextRun t;
    t.at = at;
    t.align = align;
    t.fontName = "Arial";
    t.fontSize = 10;
    t.text = s;
    t.stretch = stretch;
    page.elements.emplace_back(t);
  };
  for (const Align align : {Align::kLeft, Align::kRight, Align::kCenter}) {
    for (const Condensed& v : kLongValues) {
      // As the engine condenses a value: its measure of the text, in a box 70 % of that.
      const int width = TextWidth(v.text, "Arial", 10, 400) * 7 / 10;
      const Rect box{2500, y, width, 220};
      const int stretch = StretchToFit(v.text, "Arial", 10, 400, width);
      EXPECT_GE(stretch, kMinStretch) << v.name;
      EXPECT_LT(stretch, 100) << v.name;
      text(kLeftNeighbour, Align::kRight, Rect{500, y, 2000 - kGap, 220}, 100);
      text(v.text, align, box, stretch);
      text(kRightNeighbour, Align::kLeft, Rect{box.x + width + kGap, y, 2000, 220}, 100);
      rows.push_back({&v, align, box});
      y += 300;
    }
  }
  return page;
}

struct Word {
  double xMin, yMin, xMax, yMax;  // points
  std::string text;
};

// The words pdftotext finds on the first page, with their boxes.
std::vector<Word> WordsOf(const std::filesystem::path& pdf) {
  const auto r = RunCommand({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf.string(), "-"});
  EXPECT_EQ(r.status, 0);
  std::vector<Word> words;
  static const std::regex kWord(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), kWord), end; it != end; ++it) {
    words.push_back(
        {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
  }
  return words;
}

const char* AlignName(Align a) {
  return a == Align::kLeft ? "left" : a == Align::kRight ? "right" : "centre";
}

// A script that no font on the machine shapes (Qt finds no face with its OpenType tables and lays
// it out with a font engine of no family) still gives a whole file, its letters drawn as pictures
// and read back as stored, in every face a report uses.
TEST(PdfFile, AScriptNoFontShapesStillWritesAWholeFile) {
  testing::EnsureApp();
  TempDir dir;
  PagePicture page;
  page.header.width = 8500;
  page.header.height = 11000;
  int y = 500;
  for (const char* face : {"Arial", "Arial Narrow", "Courier New", "Times New Roman"}) {
    for (const bool wrap : {false, true}) {
      TextRun t;
      t.at = Rect{500, y, 3000, 600};
      t.wrap = wrap;
      t.fontName = face;
      t.fontSize = 10;
      t.text = "\u0928\u092e\u0938\u094d\u0924\u0947 BOLT-1";
      page.elements.emplace_back(t);
      y += 700;
    }
  }
  const auto ours = dir / "ours.pdf";
  WriteOnePage(page, ours);
  std::filesystem::copy_file(ours, testing::OutDir() + "/pdf_unshaped_script.pdf",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(RunCommand({"qpdf", "--check", ours.string()}).status, 0);
  const auto read = RunCommand({"pdftotext", ours.string(), "-"});
  ASSERT_EQ(read.status, 0);
  EXPECT_EQ(Occurrences(read.out, "BOLT-1"), 8u) << read.out;
}

TEST(PdfFile, AFileWrittenOverALongerOneHoldsTheNewDocumentAlone) {
  testing::EnsureApp();
  TempDir dir;
  const auto ours = dir / "over.pdf";
  {
    std::ofstream junk(ours, std::ios::binary);
    junk << std::string(4 << 20, 'x');
  }
  WriteOnePage(ScriptsPage(), ours);
  EXPECT_LT(std::filesystem::file_size(ours), 1u << 20);
  EXPECT_EQ(RunCommand({"qpdf", "--check", ours.string()}).status, 0);
}

TEST(PdfFile, ALongValueInAnyScriptIsDrawnNarrowerWholeInsideItsBox) {
  testing::EnsureApp();
  TempDir dir;
  std::vector<Row> rows;
  const PagePicture page = CondensedPage(rows);
  const auto ours = dir / "condensed.pdf";
  WriteOnePage(page, ours);
  std::filesystem::copy_file(ours, testing::OutDir() + "/pdf_condensed_scripts.pdf",
                             std::filesystem::copy_options::overwrite_existing);

  // Where the glyphs are placed, whatever the clip to the box shows: every word of a row's value
  // within the value's box, aligned in it, and each neighbour whole in its own box.
  constexpr double kPoints = 72.0 / 1000.0;  // page units to points
  constexpr double kSlack = 0.4;             // points: a glyph's width in the font against its advance
  const std::vector<Word> words = WordsOf(ours);
  for (const Row& row : rows) {
    const std::string what = std::string(row.value->name) + " " + AlignName(row.align);
    const double top = row.box.y * kPoints, bottom = (row.box.y + row.box.height) * kPoints;
    const double left = row.box.x * kPoints, right = (row.box.x + row.box.width) * kPoints;
    double inkLeft = 1e9, inkRight = -1e9;
    int neighbours = 0;
    for (const Word& w : words) {
      const double middle = (w.yMin + w.yMax) / 2;
      if (middle < top || middle > bottom) continue;
      if (w.text == kLeftNeighbour) {
        ++neighbours;
        EXPECT_LE(w.xMax, left - kGap * kPoints + kSlack) << what;
        continue;
      }
      if (w.text == kRightNeighbour) {
        ++neighbours;
        EXPECT_GE(w.xMin, right + kGap * kPoints - kSlack) << what;
        continue;
      }
      inkLeft = std::min(inkLeft, w.xMin);
      inkRight = std::max(inkRight, w.xMax);
    }
    EXPECT_EQ(neighbours, 2) << what;
    ASSERT_LT(inkLeft, inkRight) << what << ": no word of the value";
    EXPECT_GE(inkLeft, left - kSlack) << what;
    EXPECT_LE(inkRight, right + kSlack) << what;
    EXPECT_GT(inkRight - inkLeft, (right - left) / 2) << what << ": not condensed further than it must be";
    switch (row.align) {
      case Align::kLeft:
        EXPECT_NEAR(inkLeft, left, kSlack) << what;
        break;
      case Align::kRight:
      case Align::kDecimal:
        EXPECT_NEAR(inkRight, right, kSlack) << what;
        break;
      case Align::kCenter:
        EXPECT_NEAR(inkLeft - left, right - inkRight, 2 * kSlack) << what;
        break;
    }
  }

  // Each value reads back as stored, once for each alignment.
  const auto read = RunCommand({"pdftotext", ours.string(), "-"});
  ASSERT_EQ(read.status, 0);
  const std::string text = WithoutBlanks(read.out);
  for (const Condensed& v : kLongValues) {
    EXPECT_EQ(Occurrences(text, WithoutBlanks(v.text)), 3u) << v.name << "\n" << read.out;
  }
  EXPECT_EQ(text.find("\uFFFD"), std::string::npos);

  // The screen's renderer draws the same: the same ink in the same places (a value it cut to its
  // box, or drew at another width, would not match).
  const QImage pdfInk = Ink(ours, dir, "condensed");
  pdfInk.save(QString::fromStdString(testing::OutDir() + "/pdf_condensed_scripts.png"));
  const QImage screen = RenderPageImage(page, 100).convertToFormat(QImage::Format_Grayscale8);
  screen.save(QString::fromStdString(testing::OutDir() + "/screen_condensed_scripts.png"));
  ExpectSameInk(pdfInk, screen);
}

// Numbers in the content streams: the integer rounding writes what the exact decimal rounding
// writes, for the values pages hold and at every rounding edge.
TEST(PdfFile, NumbersAreWrittenAsTheExactDecimalRoundingWritesThem) {
  const struct {
    double value;
    const char* text;
  } kExpected[] = {
      {0, "0"},
      {-0.0, "0"},
      {12.5, "12.5"},
      {-0.25, "-0.25"},
      {3, "3"},
      {1000, "1000"},
      {0.0004999, "0"},
      {-0.0004999, "0"},
      {0.0005, "0.001"},
      {-0.0005, "-0.001"},
      {0.0625, "0.062"},
      {0.1875, "0.188"},
      {-0.0625, "-0.062"},
      {2.0005, "2.001"},
      {2.0015, "2.002"},
      {1.1115, "1.111"},
      {0.1 + 0.2, "0.3"},
      {612.0000001, "612"},
      {-791.9995, "-792"},
      {123456789.0125, "123456789.013"},
      {1e15, "1000000000000000"},
      {-2.5e20, "-250000000000000000000"},
  };
  for (const auto& e : kExpected) {
    std::string fast, exact;
    AppendPdfNumber(fast, e.value);
    AppendPdfNumberByDecimal(exact, e.value);
    EXPECT_EQ(exact, e.text) << e.value;
    EXPECT_EQ(fast, exact) << e.value;
  }
  // Every thousandth and the doubles either side of every half thousandth, positive and negative,
  // then values as glyph places and adjustments make them (quotients, products), large and tiny.
  std::vector<double> values;
  for (long k = -200000; k <= 200000; ++k) {
    const double half = static_cast<double>(k) * 0.0005;
    values.insert(values.end(),
                  {static_cast<double>(k) / 1000, half, std::nextafter(half, 1e300),
                   std::nextafter(half, -1e300), static_cast<double>(k) / 16,
                   static_cast<double>(k) * 1000.0 / 2048 / 12, static_cast<double>(k) * 7.3e9});
  }
  for (double v : {1e-300, -1e-300, 999999999999999.9, 1e15 - 0.5, 4503599627370495.5, 1e300, -1e308,
                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()})
    values.push_back(v);
  int mismatches = 0;
  for (double v : values) {
    std::string fast, exact;
    AppendPdfNumber(fast, v);
    AppendPdfNumberByDecimal(exact, v);
    if (fast != exact && ++mismatches <= 10) ADD_FAILURE() << v << ": " << fast << " against " << exact;
  }
  EXPECT_EQ(mismatches, 0);
}

// The numbers of a page's content stream (here its place on the page) are the exact decimal rounding
// too: a value met before, one of many, one near a half thousandth and one too long to keep alike.
TEST(PdfFile, NumbersOfTheContentAreTheExactDecimalRoundingMetOnceOrAgain) {
  testing::EnsureApp();
  TempDir dir;
  std::vector<double> values = {0.0625,    2.0005,         -0.0005, 612.0000001,
                                -791.9995, 123456789.0125, 1e15,    -2.5e20};
  for (int k = 1; k <= 300; ++k) {
    const double half = (2 * k + 1) * 0.0005;
    values.insert(values.end(), {half, std::nextafter(half, 0.0), -k / 7.0});
  }
  PagePicture page;
  page.header.width = 8500;
  page.header.height = 11000;
  const auto file = dir / "places.pdf";
  {
    PdfFile pdf(file);
    for (int round = 0; round < 2; ++round) {
      for (double x : values) {
        pdf.BeginPage(612, 792);
        pdf.Draw(page, x, 0, 612, 792);
        pdf.EndPage();
      }
    }
    pdf.Finish();
  }
  const auto plain = dir / "plain.pdf";
  ASSERT_EQ(RunCommand({"qpdf", "--qdf", "--object-streams=disable", file.string(), plain.string()}).status,
            0);
  const std::string text = testing::ReadAll(plain);
  const std::regex place(R"(\nq\n\S+ 0 0 \S+ (\S+) 792 cm\n)");
  std::size_t n = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), place); it != std::sregex_iterator();
       ++it, ++n) {
    ASSERT_LT(n, 2 * values.size());
    std::string exact;
    AppendPdfNumberByDecimal(exact, values[n % values.size()]);
    EXPECT_EQ((*it)[1].str(), exact) << "page " << n + 1;
  }
  EXPECT_EQ(n, 2 * values.size());
}

// A file whose streams are deflated by worker threads is the same bytes as one deflated on the
// writing thread: pages of texts in every script (each font's subset), wrapped, condensed and
// underlined texts, lines, boxes, round boxes and an image with an alpha channel.
TEST(PdfFile, TheFileIsTheSameBytesWhateverTheDeflateThreads) {
  testing::EnsureApp();
  TempDir dir;
  PagePicture page = ScriptsPage();
  TextRun underlined;
  underlined.at = Rect{500, 9000, 1200, 200};
  underlined.fontName = "Arial";
  underlined.fontSize = 12;
  underlined.fontStyle = kFontUnderline | kFontStrikeout;
  underlined.text = "A condensed, underlined and struck value too long for its box";
  underlined.stretch = 60;
  page.elements.emplace_back(underlined);
  page.elements.emplace_back(LineElement{500, 9500, 8000, 9500, 12, 0x0000FF});
  page.elements.emplace_back(BoxElement{Rect{500, 9600, 3000, 600}, 10, 0xFF0000, 0x00FF00, true});
  page.elements.emplace_back(
      BoxElement{Rect{4000, 9600, 3000, 600}, 10, core::kColourBlack, core::kNoColour, false});
  page.elements.emplace_back(
      ImageElement{Rect{500, 10300, 800, 400}, FilledPng(40, 20, QColor(10, 200, 30, 128))});

  // The file less its creation time, which is the only part that may differ between two writes.
  auto write = [&](int threads, const std::string& name) {
    const auto file = dir / name;
    PdfFile pdf(file);
    pdf.SetDeflateThreads(threads);
    for (int n = 0; n < 40; ++n) {
      pdf.BeginPage(n % 3 == 0 ? 792 : 612, n % 3 == 0 ? 612 : 792);
      page.header.pageNumber = n + 1;
      pdf.Draw(page, 0, 0, 612, 792);
      pdf.EndPage();
    }
    pdf.Finish();
    return std::regex_replace(testing::ReadAll(file), std::regex(R"(/CreationDate \(D:\d{14}Z\))"), "");
  };
  const std::string alone = write(0, "alone.pdf");
  ASSERT_GT(alone.size(), 10000u);
  EXPECT_EQ(Occurrences(alone, "/Type /Page "), 40u);
  for (int threads : {1, 3, 8}) {
    EXPECT_TRUE(write(threads, "threads.pdf") == alone) << threads << " threads";
  }
  const auto check = RunCommand({"qpdf", "--check", (dir / "threads.pdf").string()});
  EXPECT_EQ(check.status, 0) << check.out;
}

// A listing of `count` pages in which pages bring what no page before them had: a new size every
// ten pages, letters from 128 on, texts Qt lays out (every script), an image, underlined texts.
std::vector<PagePicture> ListingWithNews(int count) {
  const std::string image = FilledPng(30, 12, QColor(200, 10, 30, 200));
  std::vector<PagePicture> pages;
  for (int n = 0; n < count; ++n) {
    PagePicture page = n % 13 == 6 ? ScriptsPage() : PagePicture{};
    page.header.pageNumber = n + 1;
    for (int k = 0; k < 30; ++k) {
      TextRun t;
      t.at = Rect{500, 4000 + 200 * k, 3000 + 100 * (k % 5), 180};
      t.align = k % 3 == 0 ? Align::kRight : Align::kLeft;
      t.fontName = k % 4 == 0 ? "Courier New" : "Arial";
      t.fontSize = 8 + n / 10;
      t.fontStyle = n % 5 == 4 && k == 3 ? kFontUnderline : kFontNormal;
      t.text = "ITEM-" + std::to_string(n * 30 + k) + " Conduit 3/4 EMT, box of " + std::to_string(k * 7);
      if (n == 23 && k == 9) t.text += " caf\u00e9 \u00bd";
      t.stretch = k == 7 ? 70 : 100;
      page.elements.emplace_back(t);
    }
    page.elements.emplace_back(LineElement{500, 3900, 8000, 3900, 10, core::kColourBlack});
    if (n == 17 || n == 40) page.elements.emplace_back(ImageElement{Rect{6000, 500, 600, 240}, image});
    pages.push_back(std::move(page));
  }
  return pages;
}

// Pages made ahead on other threads (MakePage) and added in their order make the same file, byte
// for byte, as the same pages drawn in turn by the writing thread alone, whatever the number of
// threads; a page that needs something no page before it brought is drawn by the writer.
TEST(PdfFile, PagesMadeAheadOnOtherThreadsMakeTheSameBytesAsPagesDrawnInTurn) {
  testing::EnsureApp();
  TempDir dir;
  const std::vector<PagePicture> pages = ListingWithNews(60);
  auto read = [&](const std::filesystem::path& file) {
    return std::regex_replace(testing::ReadAll(file), std::regex(R"(/CreationDate \(D:\d{14}Z\))"), "");
  };
  std::string inTurn;
  {
    PdfFile pdf(dir / "in-turn.pdf");
    for (const PagePicture& page : pages) {
      pdf.BeginPage(612, 792);
      pdf.Draw(page, 0, 0, 612, 792);
      pdf.EndPage();
    }
    pdf.Finish();
    inTurn = read(dir / "in-turn.pdf");
  }
  ASSERT_EQ(Occurrences(inTurn, "/Type /Page "), 60u);

  // Made before any page brought its fonts: left for the writer; made again once it is added, made.
  {
    PdfFile pdf(dir / "two.pdf");
    PdfFile::MadePage first = pdf.MakePage(pages[0], 612, 792);
    EXPECT_FALSE(first.made());
    pdf.AddPage(std::move(first));
    PdfFile::MadePage again = pdf.MakePage(pages[0], 612, 792);
    EXPECT_TRUE(again.made());
    pdf.AddPage(std::move(again));
    PdfFile other(dir / "other.pdf");
    EXPECT_THROW(other.AddPage(pdf.MakePage(pages[0], 612, 792)), RenderError);
  }

  int made = 0, drawn = 0;
  for (int threads : {1, 3, 8}) {
    const auto file = dir / ("threads-" + std::to_string(threads) + ".pdf");
    {
      PdfFile pdf(file);
      std::vector<std::optional<PdfFile::MadePage>> ready(pages.size());
      std::mutex m;
      std::condition_variable done;
      std::atomic<std::size_t> next{0};
      // Pages are made at most a few ahead of the writer, as the generator's page threads make them:
      // a page made before the pages that bring what it needs are added is left for the writer,
      // whatever the machine's load, and one made later is made.
      constexpr std::size_t kAhead = 3;
      std::size_t added = 0;
      std::vector<std::thread> makers;
      for (int i = 0; i < threads; ++i) {
        makers.emplace_back([&] {
          for (std::size_t n = next++; n < pages.size(); n = next++) {
            {
              std::unique_lock lock(m);
              done.wait(lock, [&] { return added + kAhead >= n; });
            }
            PdfFile::MadePage page = pdf.MakePage(pages[n], 612, 792);
            const std::lock_guard lock(m);
            ready[n] = std::move(page);
            done.notify_all();
          }
        });
      }
      for (std::size_t n = 0; n < pages.size(); ++n) {
        std::unique_lock lock(m);
        done.wait(lock, [&] { return ready[n].has_value(); });
        PdfFile::MadePage page = std::move(*ready[n]);
        lock.unlock();
        ++(page.made() ? made : drawn);
        pdf.AddPage(std::move(page));
        lock.lock();
        ++added;
        done.notify_all();
      }
      for (std::thread& t : makers) t.join();
      pdf.Finish();
    }
    EXPECT_TRUE(read(file) == inTurn) << threads << " threads";
  }
  EXPECT_GT(made, 0);
  EXPECT_GT(drawn, 0);
  const auto check = RunCommand({"qpdf", "--check", (dir / "threads-8.pdf").string()});
  EXPECT_EQ(check.status, 0) << check.out;
}

// The offsets of a long file's objects leave memory a block at a time, written in any order, and come
// back whole and in id order for the cross-reference table; with no place for the work file they stay.
TEST(PdfObjectOffsets, BlocksWrittenOutComeBackInIdOrder) {
  struct Case {
    const char* name;
    bool folder;
  };
  for (const Case c : {Case{"beside the PDF", true}, Case{"no place for the work file", false}}) {
    SCOPED_TRACE(c.name);
    const auto dir = std::filesystem::temp_directory_path() / ("plr-offsets-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    pdf::ObjectOffsets offsets(4);
    offsets.SetFolder(c.folder ? dir : dir / "gone");
    std::vector<int> ids;
    for (int i = 0; i < 37; ++i) ids.push_back(offsets.NewId());
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(offsets.size(), 38u);
    // Written out of order: a page's id is given before its content's is written, as the writer does;
    // id 30 is never written, so its block stays.
    for (int i = 36; i >= 1; i -= 2)
      if (i != 30) offsets.Set(i, 1000u + static_cast<unsigned>(i));
    for (int i = 1; i <= 36; i += 2) offsets.Set(i, 1000u + static_cast<unsigned>(i));
    offsets.Set(37, std::uint64_t{5} << 32);  // past 4 GiB
    // Blocks of ids 0-3 .. 36-39: ten; 28-31 waits for 30, 36-39 for ids not yet given.
    EXPECT_EQ(offsets.BlocksKept(), c.folder ? 2u : 10u);
    // An id written again after its block went out lands where it lies.
    offsets.Set(2, 777);
    std::vector<std::uint64_t> back;
    offsets.ForEach([&](std::uint64_t o) { back.push_back(o); });
    ASSERT_EQ(back.size(), 37u);
    for (int i = 1; i <= 36; ++i)
      EXPECT_EQ(back[static_cast<std::size_t>(i - 1)], i == 30  ? 0u
                                                       : i == 2 ? 777u
                                                                : 1000u + static_cast<unsigned>(i))
          << i;
    EXPECT_EQ(back.back(), std::uint64_t{5} << 32);
    // The work file has no name: nothing is left in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace plr::report
