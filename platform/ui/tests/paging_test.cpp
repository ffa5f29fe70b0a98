// Page loading of a browse over a larger file: the list holds one page and moves through the file.
#include <chrono>

#include "platform/core/text.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/tests/sample_fixture.h"
#include "platform/ui/window_manager.h"

namespace plr::ui::sample {
namespace {

// Pads to four digits so that text order equals number order: Code(7) is "P0007" and Code(300) is
// "P0300". i may have four digits at most, as 4 - s.size() is unsigned and would wrap below zero.
std::string Code(int i) {
  std::string s = std::to_string(i);
  return "P" + std::string(4 - s.size(), '0') + s;
}

// Parts P0001 to P0300, all active. Qty equals the part's number, which the record count test
// relies on when it filters by Qty.
class Paging : public SampleTest {
 protected:
  // The base SetUp has to run first, since it opens the company the transaction writes to.
  void SetUp() override {
    SampleTest::SetUp();
    data::Transaction tx({Files().SAMPLE});
    for (int i = 1; i <= 300; ++i) AddPart(Code(i), "Part " + std::to_string(i), i);
    ASSERT_EQ(tx.Commit(), data::Status::kOk);
  }
  static std::string First(Window& w) { return w.Ctl("?Browse:1").list->Row(0).cells[0].text; }
  static std::string Selected(Window& w) {
    // selected counts from 1 and Row from 0, hence the subtraction; a row must be highlighted when
    // this is called.
    const Control& c = w.Ctl("?Browse:1");
    return c.list->Row(c.selected - 1).cells[0].text;
  }
  static int Rows(Window& w) { return w.Ctl("?Browse:1").list->RowCount(); }
};

// Follows the highlight and the page's first row through the keys, with a page of 15 rows. Down on
// the last part and Up on the first leave the highlight where it is.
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
        // The last page is full: 300 - 15 + 1 = 286.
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
  // The steps above are only queued and play while the window runs. A Do that is never reached
  // cannot fail, so Finished must be checked as well.
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// From P0001, 15 presses in one step and one more as a script key highlight P0017. The page moves
// just enough to keep that row last, so it starts at 17 - 14 = P0003.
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

// The scroll bar's thumb (anything above the page, below it, or both) stays true through every
// move: pages and rows both ways, with the last page full (300 rows) and partial (307 rows).
TEST_F(Paging, ScrollBarFollowsWhatLiesAboveAndBelowThePage) {
  // 300 rows are 20 whole pages of 15; 307 leave 7 rows over.
  for (const int rows : {300, 307}) {
    SCOPED_TRACE(rows);
    // SetUp already added 300 parts, so the second round adds P0301 to P0307 only.
    if (rows > 300) {
      data::Transaction tx({Files().SAMPLE});
      for (int i = 301; i <= rows; ++i) AddPart(Code(i), "Part " + std::to_string(i), i);
      ASSERT_EQ(tx.Commit(), data::Status::kOk);
    }
    const std::string last = Code(rows);
    // The queued steps hold this lambda by reference and run inside BrowseSample below, so it must
    // stay in scope until that call returns. The percentage tells three positions apart: 0 with
    // the first part in view, 100 with the last, 50 between them.
    auto expectEnds = [&](Window& w, const char* move) {
      const auto& list = *w.Ctl("?Browse:1").list;
      const bool top = list.Row(0).cells[0].text == "P0001";
      const bool bottom = list.Row(list.RowCount() - 1).cells[0].text == last;
      EXPECT_EQ(list.ScrollPercent(), top ? 0 : bottom ? 100 : 50) << move << " at " << First(w);
    };
    ScriptDriver& d = driver_.In("BrowseSample").Focus("?Browse:1");
    auto keys = [&](const char* key, int times, const char* move) {
      // move is captured by value because keys has returned by the time the step runs; the pointer
      // stays good since each caller passes a literal.
      for (int i = 0; i < times; ++i) d.Key(key).Do([&expectEnds, move](Window& w) { expectEnds(w, move); });
    };
    // More presses than needed: from P0001, 20 reach the end of 300 rows and 21 that of 307. The
    // rest check that the thumb stays at 100.
    keys("PgDnKey", 25, "page down");
    d.Do([&](Window& w) { EXPECT_EQ(Selected(w), last); });
    keys("PgUpKey", 25, "page up");
    d.Do([](Window& w) { EXPECT_EQ(Selected(w), "P0001"); });
    // 14 presses reach the page's last row; the other 6 have to move the page a row at a time.
    keys("DownKey", 20, "row down");
    d.Key("EndKey");
    keys("UpKey", 20, "row up");
    // Back to the top a row at a time, and a page down from a page that is not a whole page's.
    keys("UpKey", rows, "rows up to the top");
    d.Key("EndKey").Key("PgUpKey").Key("DownKey");
    keys("PgDnKey", 2, "page down to the end");
    d.Press("?Close");
    BrowseSample();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// Typed keys add up to the code P0295. Only six parts run from there to the end, so a page
// starting at the match would be short; the page starts at P0286 instead and the match is its
// tenth row.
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

namespace {

// One list with one column, matching the single field the count test adds to its browse.
constexpr const char* kCountWindow = R"(
window CountList "Parts" at(0,0,360,230)
  list ?Browse:1 at(6,6,348,200) format("60L(2)|M*~Code~@s10@")
end
)";

// Names longer and shorter than the row's before them, and empty ones; every fourth part inactive.
std::string NameOf(int i) {
  // Neighbours differ in length: 3 gives the long name, 4 an empty one and 5 "N5".
  switch (i % 3) {
    case 0:
      return "A rather long part name " + std::to_string(i);
    case 1:
      return "";
    default:
      return "N" + std::to_string(i);
  }
}

class PagingTexts : public SampleTest {
 protected:
  void SetUp() override {
    SampleTest::SetUp();
    data::Transaction tx({Files().SAMPLE});
    // The names repeat every 3 parts and the inactive flag every 4, so inactive parts occur with
    // each form of name: 4 is empty, 8 is "N8" and 12 is long.
    for (int i = 1; i <= 100; ++i) AddPart(Code(i), NameOf(i), i, i % 4 != 0);
    ASSERT_EQ(tx.Commit(), data::Status::kOk);
  }
};

// A page is read into the storage of the rows the list dropped and its cells reuse those of the page
// before: every row still shows its own texts and colours, and the buffer holds the selected row.
TEST_F(PagingTexts, EveryRowShowsItsOwnValuesThroughPagesBothWays) {
  auto expectRows = [](Window& w, const char* move) {
    const Control& c = w.Ctl("?Browse:1");
    for (int r = 0; r < c.list->RowCount(); ++r) {
      const ListRow& row = c.list->Row(r);
      // The number in the code column gives the expected values of the whole row: "P0042" gives
      // 42.
      const int i = std::stoi(row.cells[0].text.substr(1));
      EXPECT_EQ(core::Clip(row.cells[1].text), NameOf(i)) << move << ", row " << r;
      // 32768 is the text colour PartsBrowse gives inactive parts. Comparing both ways also
      // catches an active row that kept the colour of the row before it.
      EXPECT_EQ(row.cells[1].colours.fg == 32768, i % 4 == 0) << move << ", row " << r;
    }
    const int selected = std::stoi(c.list->Row(c.selected - 1).cells[0].text.substr(1));
    // Filling a page reads many records through the same buffer, so this fails if the last one
    // read is left there.
    EXPECT_EQ(Files().SAM.Code.Clip(), Code(selected)) << move;
    EXPECT_EQ(Files().SAM.Name.Clip(), NameOf(selected)) << move;
  };
  // ShowInactive comes first; without it the filter drops every fourth part and no coloured row
  // would be seen.
  ScriptDriver& d = driver_.In("BrowseSample").Press("?ShowInactive").Focus("?Browse:1");
  d.Do([&](Window& w) { expectRows(w, "first page"); });
  // Seven pages of 15 go past the 100 parts, so the end of the file is covered too.
  for (int i = 0; i < 7; ++i) d.Key("PgDnKey").Do([&](Window& w) { expectRows(w, "page down"); });
  for (int i = 0; i < 4; ++i) d.Key("PgUpKey").Do([&](Window& w) { expectRows(w, "page up"); });
  for (int i = 0; i < 20; ++i) d.Key("DownKey").Do([&](Window& w) { expectRows(w, "row down"); });
  d.Key("EndKey").Do([&](Window& w) { expectRows(w, "last page"); });
  d.Key("HomeKey").Do([&](Window& w) { expectRows(w, "first page again"); });
  d.Press("?Close");
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Opens the window and nothing more; the test builds the browse itself and calls Init and Kill by
// hand instead of Run.
class CountList : public WindowManager {
 public:
  CountList() : WindowManager("CountList") {}
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    return OpenWindow("CountList");
  }
};

}  // namespace

TEST_F(Paging, RecordCountsFollowThePageFromAThreadOfTheirOwn) {
  // The text must be registered before Init, which opens the window by name.
  ResourceRegistry::Instance().AddText(kCountWindow, "count_test.win");
  ScopedServices use({&env_, &driver_, &driver_});
  CountList wm;
  ASSERT_EQ(wm.Init(), Level::kBenign);
  data::View view(Files().SAMPLE);
  ViewRowSource source(view);
  Browse browse(wm, wm.Id("?Browse:1"), source);
  browse.AddField(BindField(SampleSchema(), "Code", &Files().SAM));
  browse.AddSortOrder("KeyCode");
  browse.SetFilter("SAM:Qty > 100");
  browse.Reset(false);
  EXPECT_EQ(wm.window().timer, 0);

  // A count replaced by a newer request is never delivered; the newer one counts the current filter.
  std::vector<std::int64_t> got;
  // Stores the negated count, so a delivery of this replaced request would show up as -200.
  browse.RequestRecordCount([&](std::int64_t n) { got.push_back(-n); });
  EXPECT_GT(wm.window().timer, 0) << "the window ticks while a count is out";
  browse.SetFilter("SAM:Qty > 250");
  browse.RequestRecordCount([&](std::int64_t n) { got.push_back(n); });
  browse.FinishRecordCount();
  // Qty runs from 1 to 300, so 50 parts are above 250.
  EXPECT_EQ(got, (std::vector<std::int64_t>{50}));
  EXPECT_EQ(wm.window().timer, 0);
  EXPECT_FALSE(browse.RecordCountPending());

  // Delivered by an event of the window once known, without waiting for it.
  browse.SetFilter("");
  browse.RequestRecordCount([&](std::int64_t n) { got.push_back(n); });
  // The deadline ends the loop if the count never arrives; the check on got then fails instead of
  // the test hanging.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  Event tick;
  tick.kind = EventKind::kTimer;
  while (browse.RecordCountPending() && std::chrono::steady_clock::now() < until) {
    // No event loop runs here, so the test hands the browse its timer events itself. The short
    // sleep leaves the counting thread time to work.
    browse.TakeEvent(tick);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(got, (std::vector<std::int64_t>{50, 300}));
  wm.Kill();
}

}  // namespace plr::ui::sample
