/*
 * Prints small reports from a sample definition, turns their page files into PDFs and images, and
 * checks the results from outside. The fixture's helpers run a report to its close and hand back
 * the list of page files, which the tests pass to the PDF writer or read back for the screen
 * renderer. PDFs are judged by command-line tools (qpdf, pdfinfo, pdftotext, pdffonts), so those
 * must be installed and their output wording matters. The last test needs no report and checks
 * only the font name mapping.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "platform/report/engine.h"
#include "platform/report/render/render.h"
#include "platform/report/run_folder.h"
#include "platform/report/tests/test_util.h"

namespace plr::report {
namespace {

using testing::OutDir;
using testing::RunCommand;
using testing::TempDir;
using testing::TestDir;

class OutputTest : public ::testing::Test {
 protected:
  OutputTest() : file_(ReportResourceFile::Load(TestDir() + "/sample.rpt")), folder_(temp_.path()) {
    testing::EnsureApp();
  }

  // Two pages of the small listing.
  core::PageList SmallPages() {
    // Six detail rows with quantities 10 to 60; the PDF test counts on these giving exactly two
    // pages, with row 1 reading "10.0000" and row 6 "60.0000".
    Report r(file_.Get("SmallListing"), folder_);
    r.SetValue("COMPANYNAME", std::string("Brookside Supply"));
    r.SetValue("LIMIT1", std::string("Items: All"));
    for (int i = 1; i <= 6; ++i) {
      r.SetValue("ITEM", std::string("BOLT"));
      r.SetValue("ITEMSTRING", std::string("Bolts"));
      r.SetValue("DESCRIPTION", std::string("Hex bolt ") + std::to_string(i));
      r.SetValue("QTY", core::Decimal(i * 10));
      r.Print("Detail");
    }
    r.Close();
    return r.pages();
  }

  core::PageList WidePages() {
    Report r(file_.Get("WideListing"), folder_);
    r.SetValue("TEXT", std::string("Landscape line"));
    r.Print("Line");
    r.Close();
    return r.pages();
  }

  // Declared first because members are built in this order and folder_ takes its path from temp_.
  TempDir temp_;
  ReportResourceFile file_;
  RunFolder folder_;
};

std::string PdfInfo(const std::filesystem::path& pdf) {
  return RunCommand({"pdfinfo", pdf.string()}).out;
}

// Text of a PDF with every run of blanks made one blank (text extraction does not keep them).
std::string PdfText(const std::filesystem::path& pdf, int page = 0) {
  std::vector<std::string> args = {"pdftotext", "-layout"};
  // Page 0 means the whole document; page 3 becomes "-f 3 -l 3", that page alone.
  if (page > 0) args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
  args.insert(args.end(), {pdf.string(), "-"});
  const auto result = RunCommand(args);
  EXPECT_EQ(result.status, 0);
  std::string out;
  for (const char c : result.out) {
    // Only spaces are squeezed, line breaks stay, so an expected string must lie on one line of
    // the page.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

TEST_F(OutputTest, PdfIsValidWithRealTextAndPageSizes) {
  const auto pdf = temp_ / "small.pdf";
  WritePdf(SmallPages(), pdf, PdfOptions{"Small Listing", "plrin"});
  // A copy in the build folder for a person to look at.
  std::filesystem::copy_file(pdf, OutDir() + "/report_small.pdf",
                             std::filesystem::copy_options::overwrite_existing);
  const auto check = RunCommand({"qpdf", "--check", pdf.string()});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;

  const std::string info = PdfInfo(pdf);
  // pdfinfo pads its labels to a fixed column and this output is not squeezed, so the blanks must
  // match exactly.
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Small Listing"), std::string::npos) << info;

  const std::string text = PdfText(pdf);
  for (const char* expected : {"Brookside Supply", "Small Listing", "BOLT Hex bolt 1 10.0000",
                               "Hex bolt 6 60.0000", "Items: All Page: 1", "Items: All Page: 2"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // The fonts of the definition are drawn with their metric twins.
  const auto fonts = RunCommand({"pdffonts", pdf.string()});
  EXPECT_NE(fonts.out.find("LiberationSansNarrow"), std::string::npos) << fonts.out;
  EXPECT_NE(fonts.out.find("LiberationSans-Bold"), std::string::npos) << fonts.out;
}

TEST_F(OutputTest, LandscapePagesAreWiderThanHigh) {
  const auto pdf = temp_ / "wide.pdf";
  auto pages = SmallPages();
  const auto wide = WidePages();
  // The landscape page goes after the two portrait ones and so becomes page 3 of the PDF.
  for (const auto& p : wide) pages.push_back(p);
  WritePdf(pages, pdf);
  // With a page range pdfinfo lists a size for each page instead of one for the document.
  const std::string info = RunCommand({"pdfinfo", "-f", "1", "-l", "3", pdf.string()}).out;
  EXPECT_NE(info.find("Page    1 size:  612 x 792 pts (letter)"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    3 size:  792 x 612 pts (letter)"), std::string::npos) << info;
  const std::string text = PdfText(pdf, 3);
  EXPECT_NE(text.find("Landscape line"), std::string::npos) << text;
  // The report prints its own page number, 1, although the page is third in the PDF.
  EXPECT_NE(text.find("Page 1"), std::string::npos) << text;
}

TEST_F(OutputTest, FailedPdfLeavesTheTargetAsItWas) {
  const auto pdf = temp_ / "keep.pdf";
  std::ofstream(pdf) << "old content";
  auto pages = SmallPages();
  // The list holds file paths, so this overwrites the second page on disk while the first stays
  // readable. The temporary stream closes at the end of the statement, before the PDF is written.
  std::ofstream(pages[1], std::ios::trunc) << "damaged";
  EXPECT_THROW(WritePdf(pages, pdf), PageFileError);
  EXPECT_EQ(testing::ReadAll(pdf), "old content");
  EXPECT_THROW(WritePdf({}, pdf), RenderError);
  EXPECT_THROW(WritePdf(SmallPages(), temp_ / "no-folder" / "x.pdf"), RenderError);
  // Nothing half-written is left beside the target.
  for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
    // The leading dot keeps keep.pdf itself from matching.
    EXPECT_EQ(entry.path().filename().string().find(".keep.pdf"), std::string::npos) << entry.path();
  }
}

TEST_F(OutputTest, RenderedPageShowsItsElements) {
  const auto pages = SmallPages();
  const QImage image = RenderPageImage(ReadPageFile(pages[0]), 100);
  // 8.5 x 11 inches at 100 dots an inch. Asserted, so that the pixel reads below stay inside the
  // image.
  ASSERT_EQ(image.width(), 850);
  ASSERT_EQ(image.height(), 1100);
  // The shading box of the page header is grey; the paper around it is white; text is dark.
  EXPECT_EQ(image.pixelColor(60, 52), QColor(192, 192, 192));
  EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::white));
  int dark = 0;
  for (int y = 170; y < 190; ++y) {
    for (int x = 50; x < 200; ++x) {
      // The grey shading has lightness 192 and is not counted, so only dark ink adds up.
      if (image.pixelColor(x, y).lightness() < 100) ++dark;
    }
  }
  EXPECT_GT(dark, 20);  // the first detail line's text
  const std::string png = OutDir() + "/report_page.png";
  EXPECT_TRUE(image.save(QString::fromStdString(png)));
}

TEST(FontFamilyTest, WindowsFontsMapToTheirMetricTwins) {
  EXPECT_EQ(FontFamilyFor("Arial"), "Liberation Sans");
  EXPECT_EQ(FontFamilyFor("ARIAL NARROW"), "Liberation Sans Narrow");
  EXPECT_EQ(FontFamilyFor("Times New Roman"), "Liberation Serif");
  EXPECT_EQ(FontFamilyFor("Courier New"), "Liberation Mono");
  // A family with no twin keeps its name, while an empty one falls back to the sans face.
  EXPECT_EQ(FontFamilyFor("DejaVu Sans"), "DejaVu Sans");
  EXPECT_EQ(FontFamilyFor(""), "Liberation Sans");
}

}  // namespace
}  // namespace plr::report
