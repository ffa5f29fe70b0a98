// Page loading of a browse over a larger file: the list holds one page and moves through the file.
#include "platform/core/text.h"
#include "platform/data/transaction.h"
#include "platform/ui/tests/sample_fixture.h"

namespace plr::ui::sample {
namespace {

std::string Code(int i) {
  std::string s = std::to_string(i);
  return "P" + std::string(4 - s.size(), '0') + s;
}

class Paging : public SampleTest {
 protected:
  void SetUp() override {
    SampleTest::SetUp();
    data::Transaction tx({Files().SAMPLE});
    for (int i = 1; i <= 300; ++i) AddPart(Code(i), "Part " + std::to_string(i), i);
    ASSERT_EQ(tx.Commit(), data::Status::kOk);
  }
  static std::string First(Window& w) { return w.Ctl("?Browse:1").list->Row(0).cells[0].text; }
  static std::string Selected(Window& w) {
    const Control& c = w.Ctl("?Browse:1");
    return c.list->Row(c.selected - 1).cells[0].text;
  }
  static int Rows(Window& w) { return w.Ctl("?Browse:1").list->RowCount(); }
};

TEST_F(Paging, ScrollsPagesAndEndsWithoutLoadingTheFile) {
  driver_.In("BrowseSample")
      .Do([](Window& w) {
        EXPECT_EQ(Rows(w), w.ListRows(w.Id("?Browse:1")));
        EXPECT_EQ(Rows(w), 15);
        EXPECT_EQ(First(w), "P0001");
        EXPECT_EQ(w.Ctl("?Browse:1").list->ScrollPercent(), 0);
      })
      .Focus("?Browse:1")
      .Key("PgDnKey")
      .Do([](Window& w) { EXPECT_EQ(First(w), "P0016"); })
      .Key("EndKey")
      .Do([](Window& w) {
        EXPECT_EQ(Selected(w), "P0300");
        EXPECT_EQ(First(w), "P0286");
        EXPECT_EQ(w.Ctl("?Browse:1").list->ScrollPercent(), 100);
      })
      .Key("DownKey")
      .Do([](Window& w) { EXPECT_EQ(Selected(w), "P0300"); })
      .Key("HomeKey")
      .Key("UpKey")
      .Do([](Window& w) { EXPECT_EQ(Selected(w), "P0001"); })
      .Key("PgDnKey")
      .Key("PgDnKey")
      .Key("UpKey")
      .Do([](Window& w) { EXPECT_EQ(Selected(w), "P0030"); })
      .Scroll("?Browse:1", EventKind::kScrollDown)
      .Do([](Window& w) { EXPECT_EQ(Selected(w), "P0031"); })
      .Press("?Close");
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(Paging, ScrollingPastThePageMovesOneRow) {
  driver_.In("BrowseSample")
      .Focus("?Browse:1")
      .Do([](Window& w) {
        for (int i = 0; i < 15; ++i) w.UserPressKey(key::kDown);
      })
      .Key("DownKey")
      .Do([](Window& w) {
        EXPECT_EQ(Selected(w), "P0017");
        EXPECT_EQ(First(w), "P0003");
      })
      .Press("?Close");
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST_F(Paging, LocatorNearTheEndShowsAFullLastPage) {
  driver_.In("BrowseSample")
      .Focus("?Browse:1")
      .Key("P")
      .Key("0")
      .Key("2")
      .Key("9")
      .Key("5")
      .Do([](Window& w) {
        EXPECT_EQ(Selected(w), "P0295");
        EXPECT_EQ(Rows(w), 15);
        EXPECT_EQ(First(w), "P0286");
      })
      .Press("?Close");
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::ui::sample
