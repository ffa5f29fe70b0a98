// Page markers: found in page pictures, removed from the printed page, and turned into bookmarks,
// annotations, watermarks and output names by the generation run.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/report/run_folder.h"
#include "plrin/pdf/generator.h"
#include "plrin/pdf/markers.h"
#include "plrin/pdf/tests/pdf_test_support.h"

namespace plr::in::pdf {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MetafileMarkerParser, FindsBlanksAndKeepsTheRest) {
  TempFolder dir;
  const auto files = test::WritePages(
      dir.path(),
      {test::MakePage(8500, 11000, {"Plain text", "@@B Totals  ", "@@W DRAFT copy", "@@N Stock East"})});
  MetafileMarkerParser parser;
  // The page size starts at 0 because a size that is already set is kept; the last two start at 5
  // so that a reset to 0 can be seen.
  double w = 0, h = 0, tb = 5, lr = 5;
  const std::string before = Bytes(files[0]);
  ASSERT_EQ(parser.Parse(1, w, h, tb, lr, files[0]).status, PageSizeStatus::kRead);
  EXPECT_EQ(parser.ObjectCount(), 0);  // no markers: only the header is read
  EXPECT_EQ(Bytes(files[0]), before);
  EXPECT_EQ(tb, 0);
  // 8500 thousandths of an inch times 0.072 make 612 points.
  EXPECT_DOUBLE_EQ(w, 612);

  // The number in each entry comes back as the user value of the finds made with that marker.
  parser.markers = {{MarkerKind::kBookmark, 1, "@@B"},
                    {MarkerKind::kWatermark, 2, "@@W"},
                    {MarkerKind::kOutputName, 0, "@@N"}};
  ASSERT_EQ(parser.Parse(3, w, h, tb, lr, files[0]).status, PageSizeStatus::kRead);
  // Three markers match, but the output name is no object: it is only answered by LastFileName.
  ASSERT_EQ(parser.ObjectCount(), 2);
  MarkerFind f;
  // Objects count from 1, so 3 is one past the last.
  EXPECT_EQ(parser.GetObject(3, f), kFailed);
  ASSERT_EQ(parser.GetObject(1, f), kOk);
  EXPECT_EQ(f.kind, MarkerKind::kBookmark);
  EXPECT_EQ(f.text, " Totals");  // trailing blanks removed, the leading blank kept
  EXPECT_EQ(f.page, 3);
  EXPECT_EQ(f.user, 1);
  EXPECT_DOUBLE_EQ(f.x, 36);                 // 500 thousandths
  EXPECT_DOUBLE_EQ(f.y, 792 - 750 * 0.072);  // from the page bottom
  EXPECT_EQ(parser.LastFileName(), " Stock East");
  const report::PagePicture page = report::ReadPageFile(files[0]);
  EXPECT_EQ(std::get<report::TextRun>(page.elements[0]).text, "Plain text");
  // A bookmark's run is blanked over its whole length: 3 characters of marker, 7 of text and 2
  // trailing blanks give 12.
  EXPECT_EQ(std::get<report::TextRun>(page.elements[1]).text, std::string(12, ' '));
  // Watermark text has to print, so this run loses only its marker, while the output name below is
  // blanked whole.
  EXPECT_EQ(std::get<report::TextRun>(page.elements[2]).text, " DRAFT copy");
  EXPECT_EQ(std::get<report::TextRun>(page.elements[3]).text, std::string(14, ' '));

  MetafileMarkerParser all;
  all.parseAll = true;
  all.Parse(1, w, h, tb, lr, files[0]);
  // The file was already blanked by the parse above. The count of 4 shows that parseAll takes each
  // text run, blank ones too, without any marker being set, and that the line element under the
  // text is not counted.
  EXPECT_EQ(all.ObjectCount(), 4);
  EXPECT_EQ(all.finds()[0].text, "Plain text");
}

TEST(MarkerRun, BookmarksAnnotationsAndWatermarksFromMarkers) {
  test::EnsureApp();
  TempFolder dir;
  std::vector<report::PagePicture> pages;
  for (int i = 1; i <= 5; ++i) {
    std::vector<std::string> lines{"Body of page " + std::to_string(i)};
    // Page 1 carries no marker, pages 2 and 5 a bookmark, page 3 an annotation and page 4 a
    // watermark, so each effect below can be tied to its own page.
    if (i == 2 || i == 5) lines.push_back("##BM Totals");
    if (i == 3) lines.push_back("##AN");
    if (i == 4) lines.push_back("##WM WATERMARKED");
    pages.push_back(test::MakePage(8500, 11000, lines, i));
  }
  const auto files = test::WritePages(dir.path(), pages);
  PdfReportGenerator gen;
  // The run writes into this folder, and the base name gets its extension there: marked.pdf.
  gen.Init(false, "marked", dir.path().string());
  gen.markerParser().markers = {{MarkerKind::kBookmark, 1, "##BM"},
                                {MarkerKind::kAnnotation, 1, "##AN"},
                                {MarkerKind::kWatermark, 1, "##WM"}};
  gen.bookmarks().SetDefaults(2, 0, 0, 0, 0, 0);
  gen.bookmarks().AddItem("placeholder", 0, 1);
  gen.annotations().AddText(0, 0, 0, 20, 20, "Check", "Count again", 0);  // placed only by its marker
  Watermark wm;
  wm.nameText = "PAGESTAMP";
  wm.placeType = kPlaceOnePage;
  // This stamp names no page itself. It is expected on page 4, where the watermark marker stands,
  // and not on page 3.
  gen.watermarks().watermarks.push_back(wm);
  const PdfRunResult r = gen.GeneratePDF(files, false);
  ASSERT_TRUE(r.ok()) << r.message;
  const fs::path out = dir / "marked.pdf";
  const std::string all = test::PdfText(out);
  // The three markers share the prefix ##, so one search covers them.
  EXPECT_EQ(all.find("##"), std::string::npos);  // markers do not print
  EXPECT_NE(test::PdfText(out, 4).find("WATERMARKED"), std::string::npos);
  EXPECT_NE(test::PdfText(out, 4).find("PAGESTAMP"), std::string::npos);
  EXPECT_EQ(test::PdfText(out, 3).find("PAGESTAMP"), std::string::npos);
  const std::string outlines = test::QpdfJson(out, {"outlines"});
  // The title comes from the marker's text, not from the item added as a placeholder, and keeps
  // the blank after the marker. One marker on two pages gives two entries.
  EXPECT_EQ(test::Count(outlines, "\"title\": \" Totals\""), 2) << outlines;
  EXPECT_NE(outlines.find("\"destpageposfrom1\": 2"), std::string::npos);
  EXPECT_NE(outlines.find("\"destpageposfrom1\": 5"), std::string::npos);
  const std::string annots = test::RunTool("qpdf", {"--json=2", "--json-key=qpdf", out.string()}).out;
  // One annotation for five pages: it appears once for its single marker and is not repeated on
  // the other pages.
  EXPECT_EQ(test::Count(annots, "\"/Subtype\": \"/Text\""), 1);
  EXPECT_NE(annots.find("Count again"), std::string::npos);
  EXPECT_TRUE(test::QpdfCheck(out));
}

TEST(MarkerRun, OutputNamesFromMarkersStayInTheOutputFolder) {
  test::EnsureApp();
  TempFolder dir;
  fs::create_directory(dir / "out");
  const auto files = test::WritePages(dir.path(), {test::MakePage(8500, 11000, {"East one", "~~FEast"}),
                                                   test::MakePage(8500, 11000, {"East two"}),
                                                   test::MakePage(8500, 11000, {"West one", "~~FWest.pdf"}),
                                                   test::MakePage(8500, 11000, {"Chosen", "~~I1"})});
  PdfReportGenerator gen;
  // Only the folder of this path is seen in the results: the markers name all three files, and
  // unused.pdf is not among them.
  gen.Init(false, (dir / "out" / "unused.pdf").string());
  gen.embedFileNames = true;
  gen.outputFileNames = {"/somewhere/else/Chosen.pdf"};
  gen.markerParser().markers = {{MarkerKind::kOutputName, 0, "~~"}};
  const PdfRunResult r = gen.GeneratePDF(files, false);
  ASSERT_TRUE(r.ok()) << r.message;
  ASSERT_EQ(r.files.size(), 3u);
  // East gets the extension added, while West.pdf below already has one and does not get a second.
  EXPECT_EQ(r.files[0], dir / "out" / "East.pdf");
  EXPECT_EQ(r.files[1], dir / "out" / "West.pdf");
  EXPECT_EQ(r.files[2], dir / "out" / "Chosen.pdf");  // only its file name counts
  EXPECT_EQ(test::PdfPages(dir / "out" / "East.pdf"), 2);
  EXPECT_EQ(test::PdfPages(dir / "out" / "West.pdf"), 1);

  // A step up, an absolute path, a subfolder and the bare parent folder. A name from a page is
  // refused with an error in these cases, unlike the listed name above, which merely loses its
  // folder.
  for (const char* bad : {"~~F../escape", "~~F/tmp/abs", "~~Fsub/dir", "~~F.."}) {
    const auto evil = test::WritePages(dir.path(), {test::MakePage(8500, 11000, {"x", bad})});
    // A new generator for each name, so that no settings or results carry over from the round
    // before.
    PdfReportGenerator g;
    g.Init(false, (dir / "out" / "unused.pdf").string());
    g.embedFileNames = true;
    g.markerParser().markers = {{MarkerKind::kOutputName, 0, "~~"}};
    const PdfRunResult e = g.GeneratePDF(evil, false);
    EXPECT_EQ(e.status, PdfRunStatus::kError) << bad;
    EXPECT_NE(e.message.find("not a plain file name"), std::string::npos) << e.message;
    EXPECT_TRUE(e.files.empty());
  }
  // The first bad name, joined to the output folder, would have landed here, one level above it.
  EXPECT_FALSE(fs::exists(dir / "escape.pdf"));
}

}  // namespace
}  // namespace plr::in::pdf
