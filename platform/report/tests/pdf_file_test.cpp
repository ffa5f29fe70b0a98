// PdfFile: texts in any script, each character in a font that has it, read back (pdftotext) as
// stored and drawn (pdftoppm) as the Qt renderer draws them on QPdfWriter.
#include "platform/report/render/pdf_file.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include "platform/report/page_picture.h"
#include "platform/report/render/render.h"
#include "platform/report/tests/test_util.h"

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

TEST(PdfFile, TextInAnyScriptReadsAsStoredAndLooksAsTheRendererDrawsIt) {
  testing::EnsureApp();
  TempDir dir;
  const PagePicture page = ScriptsPage();
  const auto ours = dir / "ours.pdf";
  {
    PdfFile pdf(ours);
    pdf.BeginPage(612, 792);
    pdf.Draw(page, 0, 0, 612, 792);
    pdf.Finish();
  }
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
      const std::string stored = WithoutBlanks(part);
      std::size_t found = 0;
      for (std::size_t at = text.find(stored); at != std::string::npos; at = text.find(stored, at + 1))
        ++found;
      EXPECT_GE(found, 3u) << s.name << ": " << part << "\n" << read.out;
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
  long inkedA = 0, inkedB = 0;
  const long strayA = Stray(a, b, inkedA), strayB = Stray(b, a, inkedB);
  EXPECT_GT(inkedA, 1000);
  EXPECT_LT(strayA * 100, inkedA) << strayA << " of " << inkedA << " pixels";
  EXPECT_LT(strayB * 100, inkedB) << strayB << " of " << inkedB << " pixels";
}

}  // namespace
}  // namespace plr::report
