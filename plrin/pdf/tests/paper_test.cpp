// Paper table, page sizes from page file headers, and file name parts.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/report/run_folder.h"
#include "plrin/pdf/file_name_parts.h"
#include "plrin/pdf/paper.h"
#include "plrin/pdf/tests/pdf_test_support.h"

namespace plr::in::pdf {
namespace {

TEST(PaperTable, RowsAndLookups) {
  // Rows count from 0 and paper codes from 1, so code 1 is in row 0 and code 41 in row 40. Row 41,
  // the last, is the user-defined size with code 0.
  EXPECT_EQ(PaperTableRow(0).code, 1);
  EXPECT_EQ(PaperTableRow(40).code, 41);
  EXPECT_EQ(PaperTableRow(41).code, 0);
  EXPECT_STREQ(PaperTableRow(41).name, "User-Defined Paper Size");
  EXPECT_THROW(PaperTableRow(42), std::out_of_range);
  for (int code = 1; code <= 41; ++code) ASSERT_NE(FindPaper(code), nullptr) << code;
  EXPECT_EQ(FindPaper(0), nullptr);  // the user row is not searched
  EXPECT_EQ(FindPaper(99), nullptr);
  // 595.276 by 841.89 points are 210 by 297 millimetres, the A4 sheet.
  EXPECT_DOUBLE_EQ(FindPaper(9)->width, 595.276);
  EXPECT_DOUBLE_EQ(FindPaper(9)->height, 841.89);
  // Envelope B6 is listed wider than high and used as it stands.
  EXPECT_GT(FindPaper(35)->width, FindPaper(35)->height);
}

TEST(PaperTable, UnitConversion) {
  double mm = 210, thou = 8500, pt = 612, other = 5;
  // ToPoints converts its argument in place and answers whether it knows the unit.
  EXPECT_TRUE(ToPoints(kUnitsMillimetres, mm));
  // 210 / 25.4 * 72 is about 595.2756, hence a tolerance instead of an exact comparison.
  EXPECT_NEAR(mm, 595.2755, 1e-3);
  EXPECT_TRUE(ToPoints(kUnitsThousandths, thou));
  EXPECT_DOUBLE_EQ(thou, 612);
  EXPECT_TRUE(ToPoints(kUnitsPoints, pt));
  EXPECT_DOUBLE_EQ(pt, 612);
  // An unknown unit changes nothing, so the caller still has the value it passed.
  EXPECT_FALSE(ToPoints(1, other));
  EXPECT_DOUBLE_EQ(other, 5);
}

TEST(PageSize, FromHeaderKeepsPaperSizesAndRefusesCorruptHeaders) {
  test::TempFolder dir;
  // At 1440 units to the inch, 12240 by 15840 is 8.5 by 11 inches, or 612 by 792 points.
  report::PagePicture page = test::MakePage(12240, 15840, {"x"});
  page.header.unitsPerInch = 1440;
  report::WritePageFile(dir / "portrait.plp", page);
  // Only width and height are exchanged. The landscape flag stays false as MakePage set it, so the
  // 792 by 612 expected below has to come from the measures and not from the flag.
  page.header.width = 15840;
  page.header.height = 12240;
  report::WritePageFile(dir / "landscape.plp", page);

  double w = 0, h = 0;
  EXPECT_EQ(PageSizeFromFile(dir / "portrait.plp", w, h).status, PageSizeStatus::kRead);
  EXPECT_DOUBLE_EQ(w, 612);
  EXPECT_DOUBLE_EQ(h, 792);
  // Back to 0 before the next file, or the size read from the portrait page would be kept.
  w = h = 0;
  PageSizeFromFile(dir / "landscape.plp", w, h);
  EXPECT_DOUBLE_EQ(w, 792);
  EXPECT_DOUBLE_EQ(h, 612);
  // A size already set from the paper is never replaced.
  w = 612;
  h = 1008;
  PageSizeFromFile(dir / "landscape.plp", w, h);
  EXPECT_DOUBLE_EQ(w, 612);
  EXPECT_DOUBLE_EQ(h, 1008);

  // Not a page file: sizes stay 0.
  std::ofstream(dir / "text.plp") << "just some text, long enough for a header";
  w = h = 0;
  EXPECT_EQ(PageSizeFromFile(dir / "text.plp", w, h).status, PageSizeStatus::kNotAPage);
  EXPECT_EQ(PageSizeFromFile(dir / "missing.plp", w, h).status, PageSizeStatus::kNotAPage);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);

  // 0 units per inch, or no size: corrupt, nothing divided by zero.
  std::string bytes = report::EncodePage(test::MakePage(8500, 11000, {"x"}));
  std::string zeroUnits = bytes;
  // Bytes 10 and 11 of the header hold the units per inch. The rest stays intact, so the file is
  // still recognised as a page and is reported as corrupt, not as something else.
  zeroUnits[10] = zeroUnits[11] = '\0';
  std::ofstream(dir / "zero-units.plp", std::ios::binary) << zeroUnits;
  std::string zeroSize = bytes;
  // Bytes 12 to 15 hold the page's width and height.
  for (int i = 12; i < 16; ++i) zeroSize[static_cast<std::size_t>(i)] = '\0';
  std::ofstream(dir / "zero-size.plp", std::ios::binary) << zeroSize;
  for (const char* name : {"zero-units.plp", "zero-size.plp"}) {
    w = h = 0;
    const auto r = PageSizeFromFile(dir / name, w, h);
    EXPECT_EQ(r.status, PageSizeStatus::kCorrupt) << name;
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(w, 0);
  }
}

TEST(FileNameParts, SplitAndMerge) {
  FileNameParts p;
  // Split answers the flags of the parts it found, here directory, name and extension, and not a
  // length or position.
  EXPECT_EQ(p.Split("/Reports/Stock.pdf"), 14);
  EXPECT_EQ(p.GetDrive(), "");
  EXPECT_EQ(p.GetDirectory(), "/Reports/");
  EXPECT_EQ(p.GetName(), "Stock");
  EXPECT_EQ(p.GetExtension(), ".pdf");
  EXPECT_EQ(p.Merge(), "/Reports/Stock.pdf");

  // With true, a last part without a closing slash is taken as a folder and gets its slash; with
  // false, the same text is split into the folder / and a name.
  p.Split("/Reports", true);
  EXPECT_EQ(p.GetDirectory(), "/Reports/");
  EXPECT_FALSE(p.HasName());
  p.Split("/Reports", false);
  EXPECT_EQ(p.GetDirectory(), "/");
  EXPECT_EQ(p.GetName(), "Reports");
  EXPECT_EQ(p.Split("out/*.pdf") & FileNameParts::kWildcard, FileNameParts::kWildcard);
  // Trailing blanks are dropped, and only the last dot starts the extension.
  p.Split("archive.tar.gz  ");
  EXPECT_EQ(p.GetName(), "archive.tar");
  EXPECT_EQ(p.GetExtension(), ".gz");

  p.Clear();
  EXPECT_EQ(p.Merge(), "");
  EXPECT_EQ(p.flags(), 0);
}

TEST(FileNameParts, SettersCheckTheirParts) {
  FileNameParts p;
  p.Split("/out/Stock.pdf");
  // An extension needs its dot. A refused value leaves the old part in place, while an empty one
  // is accepted and removes the part together with its flag.
  EXPECT_EQ(p.SetExtension("pdf"), FileNameParts::kRefused);
  EXPECT_EQ(p.GetExtension(), ".pdf");
  EXPECT_EQ(p.SetExtension(""), FileNameParts::kAccepted);
  EXPECT_FALSE(p.HasExtension());
  EXPECT_EQ(p.flags() & FileNameParts::kExtension, 0);
  // A folder is refused here when it starts with neither / nor ./, and /tmp below because it lacks
  // the closing slash.
  EXPECT_EQ(p.SetDirectory("Reports/"), FileNameParts::kRefused);
  EXPECT_EQ(p.GetDirectory(), "/out/");
  EXPECT_EQ(p.SetDirectory("./out/"), FileNameParts::kAccepted);
  EXPECT_EQ(p.SetDirectory("/tmp"), FileNameParts::kRefused);
  EXPECT_EQ(p.SetDrive("C:"), FileNameParts::kRefused);  // POSIX paths have no drive
  EXPECT_EQ(p.SetDrive("1:"), FileNameParts::kRefused);
  EXPECT_EQ(p.SetDrive(""), FileNameParts::kAccepted);
  p.SetName("Stock_01");
  EXPECT_EQ(p.SetExtension(".pdf"), FileNameParts::kAccepted);
  // Merge only joins the parts, which is why the setters insist on the dot and the slashes: ./out/
  // and Stock_01 and .pdf.
  EXPECT_EQ(p.Merge(), "./out/Stock_01.pdf");
  EXPECT_EQ(p.flags(), FileNameParts::kDirectory | FileNameParts::kName | FileNameParts::kExtension);
}

}  // namespace
}  // namespace plr::in::pdf
