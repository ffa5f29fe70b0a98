// PdfWriter: one vector PDF page per page picture, sized and turned as asked.
#include <gtest/gtest.h>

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
  const fs::path out = dir / "out.pdf";
  ASSERT_EQ(writer.Write(false, out.string()), kOk) << writer.LastMessage();
  writer.ReleaseDocument();
  EXPECT_TRUE(fs::is_empty(dir / "work"));

  EXPECT_EQ(test::PdfPages(out), 4);
  EXPECT_EQ(test::PdfPageSize(out, 1), "612 x 792");
  EXPECT_EQ(test::PdfPageSize(out, 2), "792 x 612");
  EXPECT_EQ(test::PdfPageSize(out, 4), "792 x 612");
  EXPECT_NE(test::PdfText(out, 1).find("Inventory Valuation Report"), std::string::npos);
  EXPECT_NE(test::PdfText(out, 2).find("Landscape page two"), std::string::npos);
  EXPECT_TRUE(test::QpdfCheck(out));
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
