// PdfWriter: one vector PDF page per page picture, sized and turned as asked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <tuple>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include "platform/report/render/render.h"

#include "plrin/pdf/paper.h"
#include "plrin/pdf/pdf_writer.h"
#include "plrin/pdf/tests/pdf_test_support.h"

namespace plr::in::pdf {
namespace {

namespace fs = std::filesystem;

TEST(PdfWriter, PagesFromPagePicturesWithTheirSizesAndText) {
  test::EnsureApp();
  test::TempFolder dir;
  const auto pages =
      test::WritePages(dir.path(), {test::MakePage(8500, 11000, {"Inventory Valuation Report", "Bolt M8"}, 1),
                                    test::MakePage(11000, 8500, {"Landscape page two"}, 2),
                                    test::MakePage(8500, 11000, {"Totals"}, 3)});
  fs::create_directory(dir / "work");
  PdfWriter writer(dir / "work");
  ASSERT_EQ(writer.NewDocument(), kOk);
  EXPECT_EQ(writer.NewDocument(), kFailed);  // one open document at a time
  // The work file is held while the document is open, so that no other process's clean-up of
  // left-behind work files takes it; a run that is gone holds nothing.
  const auto held = [](const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0) ::close(fd);
    return locked;
  };
  const fs::path work = writer.workFile();
  EXPECT_EQ(work.parent_path(), dir / "work");
  EXPECT_TRUE(held(work));
  for (const auto& file : pages) {
    ASSERT_EQ(writer.AddImage(file), kOk) << writer.LastMessage();
    ASSERT_EQ(writer.ImageCount(), 1);
    double w = 0, h = 0;
    PageSizeFromFile(file, w, h);
    ASSERT_EQ(writer.AddPage(0, kUnitsPoints, w, h, 0, 0), kOk);
    ASSERT_EQ(writer.PlaceImage(1, 0, 0, w, h), kOk);
    EXPECT_EQ(writer.PlaceImage(2, 0, 0, w, h), kFailed);
    EXPECT_EQ(writer.PlaceImage(0, 0, 0, w, h), kFailed);
    ASSERT_EQ(writer.EndPage(), kOk);
  }
  // A turned letter page: 792 wide, 612 high.
  ASSERT_EQ(writer.AddImage(pages[0]), kOk);
  ASSERT_EQ(writer.AddPage(1, kUnitsThousandths, 8500, 11000, 0, 0), kOk);
  ASSERT_EQ(writer.PlaceImage(1, 0, 0, 792, 612), kOk);
  EXPECT_TRUE(held(work));
  const fs::path out = dir / "out.pdf";
  ASSERT_EQ(writer.Write(false, out.string()), kOk) << writer.LastMessage();
  EXPECT_TRUE(held(out)) << "written: held until the document is released";
  writer.ReleaseDocument();
  EXPECT_FALSE(held(out));
  EXPECT_TRUE(fs::is_empty(dir / "work"));

  EXPECT_EQ(test::PdfPages(out), 4);
  EXPECT_EQ(test::PdfPageSize(out, 1), "612 x 792");
  EXPECT_EQ(test::PdfPageSize(out, 2), "792 x 612");
  EXPECT_EQ(test::PdfPageSize(out, 4), "792 x 612");
  EXPECT_NE(test::PdfText(out, 1).find("Inventory Valuation Report"), std::string::npos);
  EXPECT_NE(test::PdfText(out, 2).find("Landscape page two"), std::string::npos);
  EXPECT_TRUE(test::QpdfCheck(out));
}

// A page with every kind of element the reports print: texts in each report font, weight and
// slant, aligned left, right and centred, underlined and struck out, on a background, wrapped in
// their boxes, cut by their boxes; lines, boxes plain, filled and rounded; an image.
report::PagePicture EveryElementPage() {
  report::PagePicture page;
  page.header.width = 8500;
  page.header.height = 11000;
  int y = 500;
  auto text = [&](const std::string& font, int size, int style, report::Align align, const std::string& s,
                  int width = 3000, bool wrap = false, int height = 200) {
    report::TextRun t;
    t.at = report::Rect{500, y, width, height};
    t.align = align;
    t.wrap = wrap;
    t.fontName = font;
    t.fontSize = size;
    t.fontStyle = style;
    t.text = s;
    if (style & report::kFontUnderline) t.background = 0xC0C0C0;
    page.elements.emplace_back(t);
    y += height + 60;
  };
  using report::Align;
  for (const char* font : {"Arial", "Arial Narrow", "Times New Roman", "Courier New"}) {
    text(font, 8, report::kFontNormal, Align::kLeft, std::string(font) + " left 1,234.56 (Qty) $-9.99 [x]");
    text(font, 10, report::kFontBold, Align::kRight, "Bold right 98,765.4321");
    text(font, 9, report::kFontNormal | report::kFontItalic, Align::kCenter,
         "Italic centred: caf\u00e9 \u00bd");
    text(font, 8, report::kFontNormal | report::kFontUnderline | report::kFontStrikeout, Align::kLeft,
         "Underlined and struck out on grey");
  }
  text("Arial", 8, report::kFontNormal, Align::kLeft,
       "A note long enough to wrap at its blanks over several lines of the box it is given", 2000, true, 600);
  text("Arial", 8, report::kFontNormal, Align::kLeft, "Unbreakablewordlongerthanitsbox then more words", 900,
       true, 600);
  text("Arial", 8, report::kFontNormal, Align::kRight, "WIRE-THHN-12-BLK-AC-CUT-TO-FIT", 900);
  // Values drawn condensed to their boxes, in each alignment.
  const std::tuple<Align, int, int> condensed[] = {
      {Align::kLeft, 60, report::kFontNormal},
      {Align::kRight, 75, report::kFontBold},
      {Align::kCenter, 50, report::kFontNormal | report::kFontUnderline}};
  for (const auto& [align, stretch, style] : condensed) {
    text("Arial Narrow", 8, style, align, "FIXT-TROF-2X2-30W-30K-AB condensed", 1300);
    std::get<report::TextRun>(page.elements.back()).stretch = stretch;
  }
  report::LineElement line;
  line.x1 = 500;
  line.y1 = y;
  line.x2 = 8000;
  line.y2 = y;
  page.elements.emplace_back(line);
  line.y1 = line.y2 = y + 100;
  line.width = 0;
  line.colour = 0x0000FF;
  page.elements.emplace_back(line);
  report::BoxElement box;
  box.at = report::Rect{500, y + 200, 2000, 500};
  page.elements.emplace_back(box);
  box.at = report::Rect{3000, y + 200, 2000, 500};
  box.fill = 0xE0E0E0;
  box.round = true;
  box.width = 20;
  page.elements.emplace_back(box);
  box.at = report::Rect{5500, y + 200, 2000, 500};
  box.colour = core::kNoColour;
  box.round = false;
  page.elements.emplace_back(box);
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(QColor(200, 30, 30));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  report::ImageElement img;
  img.at = report::Rect{500, y + 900, 800, 400};
  img.data.assign(png.constData(), static_cast<std::size_t>(png.size()));
  page.elements.emplace_back(img);
  return page;
}

// The pages read (pdftotext, as laid out and as a stream of words) and look (pdftoppm) as the
// report renderer draws them on QPdfWriter.
TEST(PdfWriter, PagesReadAndLookAsTheRendererDrawsThem) {
  test::EnsureApp();
  test::TempFolder dir;
  const report::PagePicture page = EveryElementPage();
  const auto files = test::WritePages(dir.path(), {page, test::MakePage(11000, 8500, {"Landscape"}, 2)});
  PdfWriter writer(dir.path());
  ASSERT_EQ(writer.NewDocument(), kOk);
  for (const auto& file : files) {
    ASSERT_EQ(writer.AddImage(file), kOk);
    double w = 0, h = 0;
    PageSizeFromFile(file, w, h);
    ASSERT_EQ(writer.AddPage(0, kUnitsPoints, w, h, 0, 0), kOk);
    ASSERT_EQ(writer.PlaceImage(1, 0, 0, w, h), kOk);
  }
  const fs::path ours = dir / "ours.pdf", qt = dir / "qt.pdf";
  ASSERT_EQ(writer.Write(false, ours.string()), kOk) << writer.LastMessage();
  report::WritePdf(files, qt);
  EXPECT_TRUE(test::QpdfCheck(ours));
  for (const char* mode : {"-layout", "-raw"}) {
    const auto a = test::RunTool("pdftotext", {mode, ours.string(), "-"});
    const auto b = test::RunTool("pdftotext", {mode, qt.string(), "-"});
    ASSERT_EQ(a.exitCode, 0) << a.out;
    EXPECT_EQ(a.out, b.out) << mode;
  }
  EXPECT_NE(test::PdfText(ours, 1).find("caf\u00e9 \u00bd"), std::string::npos);
  // Page by page at 100 dots to the inch: the same ink in the same places, up to the edges of
  // glyphs and lines that two rasterisations of the same shapes may shade differently.
  for (int p = 1; p <= 2; ++p) {
    const std::string n = std::to_string(p);
    for (const auto& [pdf, stem] : {std::pair{ours, "ours"}, std::pair{qt, "qt"}}) {
      ASSERT_EQ(test::RunTool("pdftoppm", {"-r", "100", "-gray", "-f", n, "-l", n, "-singlefile",
                                           pdf.string(), (dir / stem).string()})
                    .exitCode,
                0);
    }
    QImage a((dir / "ours.pgm").c_str()), b((dir / "qt.pgm").c_str());
    // Ink of one picture with no ink of the other within a pixel (a shape on a pixel's edge may
    // fall on either side of it).
    const auto stray = [](const QImage& x, const QImage& y, long& inked) {
      long count = 0;
      inked = 0;
      for (int r = 0; r < x.height(); ++r) {
        for (int c = 0; c < x.width(); ++c) {
          if (qGray(x.pixel(c, r)) >= 128) continue;
          ++inked;
          bool near = false;
          for (int dr = -1; dr <= 1 && !near; ++dr) {
            for (int dc = -1; dc <= 1 && !near; ++dc) {
              const int rr = r + dr, cc = c + dc;
              near = rr >= 0 && cc >= 0 && rr < y.height() && cc < y.width() && qGray(y.pixel(cc, rr)) < 160;
            }
          }
          if (!near) ++count;
        }
      }
      return count;
    };
    long inkedA = 0, inkedB = 0;
    const long strayA = stray(a, b, inkedA), strayB = stray(b, a, inkedB);
    EXPECT_GT(inkedA, 0);
    EXPECT_LT(strayA * 200, inkedA) << "page " << p << ": " << strayA << " of " << inkedA << " pixels";
    EXPECT_LT(strayB * 200, inkedB) << "page " << p << ": " << strayB << " of " << inkedB << " pixels";
  }
}

TEST(PdfWriter, RefusesBadInputAndLeavesNothingBehind) {
  test::EnsureApp();
  test::TempFolder dir;
  PdfWriter writer(dir.path());
  EXPECT_EQ(writer.AddPage(0, kUnitsPoints, 612, 792, 0, 0), kFailed);  // no document
  ASSERT_EQ(writer.NewDocument(), kOk);
  EXPECT_EQ(writer.SetPageSize(2, kUnitsPoints, 612, 792, 0, 0), kFailed);
  EXPECT_EQ(writer.SetPageSize(0, kUnitsPoints, 0, 792, 0, 0), kFailed);
  EXPECT_EQ(writer.NewPage(), kFailed);  // no page size yet
  EXPECT_EQ(writer.AddImage(dir / "missing.plp"), kFailed);
  EXPECT_EQ(writer.Write(false, ""), kFailed);
  EXPECT_EQ(writer.Write(false, (dir / "empty.pdf").string()), kFailed);  // no pages
  EXPECT_EQ(writer.SetFontEmbedding("", 1), kFailed);
  EXPECT_EQ(writer.SetEmbeddingOptions(0, 2, 0), kFailed);
  writer.ReleaseDocument();
  EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace plr::in::pdf

namespace plr::in::pdf {
namespace {

TEST(ReadWholeFile, ReadsAFileWholeOrItsHeadAndRefusesWhatIsNoFileOrTooLarge) {
  test::TempFolder dir;
  const fs::path page = dir / "page.bin";
  {
    std::ofstream out(page, std::ios::binary);
    out << std::string(70000, 'p');
  }
  const fs::path pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string bytes = "left from the last page", error;
  ASSERT_TRUE(ReadWholeFile(page, bytes, error)) << error;
  EXPECT_EQ(bytes, std::string(70000, 'p'));
  struct Refused {
    fs::path file;
    std::uintmax_t limit;
    const char* says;
  };
  // A pipe is refused at once, not waited on for a writer that never comes.
  for (const Refused& r :
       {Refused{dir / "missing", 1 << 20, "not a file"}, Refused{dir.path(), 1 << 20, "not a file"},
        Refused{pipe, 1 << 20, "not a file"}, Refused{page, 69999, "is too large (70000 bytes"}}) {
    error.clear();
    EXPECT_FALSE(ReadWholeFile(r.file, bytes, error, r.limit)) << r.file;
    EXPECT_NE(error.find(r.says), std::string::npos) << error;
  }
  // A head: its first bytes, or all of a shorter file; what is no file is refused as above.
  ASSERT_TRUE(ReadFileHead(page, 20, bytes, error)) << error;
  EXPECT_EQ(bytes, std::string(20, 'p'));
  ASSERT_TRUE(ReadFileHead(page, 80000, bytes, error)) << error;
  EXPECT_EQ(bytes.size(), 70000u);
  for (const fs::path& file : {dir / "missing", dir.path(), pipe}) {
    error.clear();
    EXPECT_FALSE(ReadFileHead(file, 20, bytes, error)) << file;
    EXPECT_NE(error.find("not a file"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace plr::in::pdf
