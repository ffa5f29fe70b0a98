// The look every run applies: the user's report font, the landscape relayout and the colours.
#include <gtest/gtest.h>

#include "platform/report/engine.h"
#include "platform/report/report_def.h"
#include "plrin/report_frame/report_run.h"
#include "suite/plrdata/globals.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;

// Each test leans on a detail of this sample. ?Item names no font, so it inherits the report's
// Arial Narrow 8, while ?Company has its own at size 12. ?Tick is exactly 10 wide, the largest
// width the landscape relayout leaves alone.
constexpr const char* kSample = R"rpt(
report Sample at(500,1500,7500,8000) font("Arial Narrow",8) paper(letter)
  header Header at(500,500,7500,900)
    box ?Shading at(0,0,7500,450) color(0xC0C0C0) fill(0xC0C0C0)
    string ?Company use(COMPANYNAME) at(50,50,4000,250) font("Arial",12,,700)
    string ?Title "Sample" at(4000,50,3400,250)
    string ?RunDate use(RUNDATE) at(50,300,1000,167)
  end
  detail Detail at(,,7500,200)
    string ?Item use(ITEM) at(1000,0,1200,167)
    line ?Tick at(3000,0,10,0)
  end
  footer Footer at(500,10000,7500,500)
    string ?Limit1 use(LIMIT1) at(0,50,6000,167)
    string ?PageNo pageno picture("@pPage: <<<#p") at(6500,50,1000,167)
  end
end
)rpt";

class ReportLookTest : public ::testing::Test {
 protected:
  // The callback answers a path that does not exist, which is enough here because the tests only
  // read the changed definition and controls and print no page.
  ReportLookTest()
      : file_(report::ReportResourceFile::Parse(kSample, "sample.rpt")),
        report_(file_.Get("Sample"), [](int) { return std::filesystem::path("/nonexistent"); }) {}
  // Must stay declared before report_: members are built in declaration order, and report_ is
  // constructed from what file_.Get returns.
  report::ReportResourceFile file_;
  report::Report report_;
};

TEST_F(ReportLookTest, UserFontReplacesNameAndTheSizeEightOnly) {
  struct Case {
    const char* font;
    int size;
    const char* itemFont;  // the detail control's font name afterwards ("": the report's)
    int itemSize;          // its size (0 inherited)
    int companySize;
  };
  const Case cases[] = {
      {"", 0, "", 0, 12},                // nothing set: unchanged
      {"Arial Narrow", 8, "", 0, 12},    // the report's own font: unchanged
      {"Arial Narrow", 10, "", 10, 12},  // the name stays the report's
      {"Times New Roman", 0, "Times New Roman", 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font) + "/" + std::to_string(c.size));
    // A new report for each case, because ApplyUserFont changes the one it is given and the
    // expected values start from the sample's own fonts.
    report::Report r(file_.Get("Sample"), [](int) { return std::filesystem::path("/nonexistent"); });
    ApplyUserFont(r, c.font, c.size);
    EXPECT_EQ(r.Control("?Item").font.name, c.itemFont);
    EXPECT_EQ(r.Control("?Item").font.size, c.itemSize);
    EXPECT_EQ(r.Control("?Company").font.size, c.companySize);
  }
}

TEST_F(ReportLookTest, LandscapeWidensAndMovesControlsButNotNarrowOnes) {
  RelayoutLandscape(report_);
  EXPECT_TRUE(report_.landscape());
  // Positions and widths grow by 1.3: x 1000 becomes 1300, width 1200 becomes 1560, and ?Tick
  // moves from 3000 to 3900.
  EXPECT_EQ(report_.Control("?Item").at.x, 1300);
  EXPECT_EQ(report_.Control("?Item").at.width, 1560);
  EXPECT_EQ(report_.Control("?Tick").at.x, 3900);
  EXPECT_EQ(report_.Control("?Tick").at.width, 10);  // 10 wide or less keeps its width
  // The body does not follow the 1.3: it goes from 7500 to 10000, wide enough for the bands at
  // 7500 * 1.3 = 9750.
  EXPECT_EQ(report_.def().body.width, 10000);
  EXPECT_EQ(report_.def().body.height, 5500);
  const auto band = [&](int index) { return report_.def().bands[static_cast<std::size_t>(index)].at; };
  // The footer rises by the 2500 that the body loses in height (10000 to 7500, 8000 to 5500).
  EXPECT_EQ(band(report_.def().PageFooter()).y, 7500);
  // The bands widen with their controls; the page header and footer keep their left edge.
  EXPECT_EQ(band(report_.def().FindBand("Detail")).width, 9750);
  EXPECT_EQ(band(report_.def().PageHeader()).x, 500);
  EXPECT_EQ(band(report_.def().PageHeader()).width, 9750);
  EXPECT_EQ(band(report_.def().PageFooter()).x, 500);
}

TEST_F(ReportLookTest, ColoursOfTitleFooterAndShading) {
  pd::REPORTTITLECOLOR = 0x800000;
  pd::REPORTFOOTERCOLOR = 0x008000;
  // With -1 as the shading colour the box is hidden instead of painted.
  pd::REPORTSHADINGCOLOR = -1;
  ApplyColours(report_);
  EXPECT_EQ(report_.Control("?Company").colour, 0x800000);
  EXPECT_EQ(report_.Control("?Title").colour, 0x800000);
  // ?RunDate takes the footer's colour although it sits in the page header.
  EXPECT_EQ(report_.Control("?RunDate").colour, 0x008000);
  EXPECT_EQ(report_.Control("?Limit1").colour, 0x008000);
  EXPECT_EQ(report_.Control("?PageNo").colour, 0x008000);
  EXPECT_TRUE(report_.Control("?Shading").hidden);
  pd::REPORTSHADINGCOLOR = 0xE0E0E0;
  // Applied again to the same report, so a box hidden by the earlier call has to come back, its
  // fill of 0xC0C0C0 replaced.
  ApplyColours(report_);
  EXPECT_FALSE(report_.Control("?Shading").hidden);
  EXPECT_EQ(report_.Control("?Shading").background, 0xE0E0E0);
}

}  // namespace
}  // namespace plr::in::reports
