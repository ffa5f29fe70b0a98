#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/report/engine.h"
#include "platform/report/run_folder.h"
#include "platform/report/tests/test_util.h"
#include "platform/report/text_width.h"
#include "testing/golden.h"
#include "testing/run_tool.h"

namespace plr::report {
namespace {

// Band references are ints with -1 for none; at() turns a missing band into a test failure.
const BandDef& BandAt(const ReportDef& def, int index) {
  return def.bands.at(static_cast<std::size_t>(index));
}

using testing::TempDir;
using testing::TestDir;

std::vector<TextRun> Texts(const PagePicture& page) {
  std::vector<TextRun> out;
  for (const auto& e : page.elements) {
    if (const auto* t = std::get_if<TextRun>(&e)) out.push_back(*t);
  }
  return out;
}

const TextRun* FindText(const std::vector<TextRun>& texts, std::string_view text) {
  for (const auto& t : texts) {
    if (t.text == text) return &t;
  }
  return nullptr;
}

std::vector<std::string> TextsAt(const std::vector<TextRun>& texts, int x) {
  std::vector<std::string> out;
  for (const auto& t : texts) {
    if (t.at.x == x) out.push_back(t.text);
  }
  return out;
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : file_(ReportResourceFile::Load(TestDir() + "/sample.rpt")), folder_(temp_.path()) {}

  const ReportDef& Small() const { return file_.Get("SmallListing"); }

  static void SetHeaderValues(Report& r) {
    r.SetValue("COMPANYNAME", std::string("Brookside Supply"));
    r.SetValue("RUNDATE", static_cast<std::int64_t>(core::MakeDate(3, 15, 2024).value));
    r.SetValue("LIMIT1", std::string("Items: All"));
  }

  static void Detail(Report& r, const std::string& item, const std::string& description, const char* qty) {
    r.SetValue("ITEM", item);
    r.SetValue("ITEMSTRING", "(" + item + ") " + description);
    r.SetValue("DESCRIPTION", description);
    r.SetValue("QTY", core::Decimal::FromString(qty));
    r.Print("Detail");
  }

  TempDir temp_;
  ReportResourceFile file_;
  RunFolder folder_;
};

TEST_F(EngineTest, BandThatDoesNotFitMovesToTheNextPage) {
  Report r(Small(), folder_);
  SetHeaderValues(r);
  for (int i = 1; i <= 6; ++i) Detail(r, "A", "Apple", std::to_string(i).c_str());
  r.Close();
  // The body holds five bands of 200: the item header and four details; the rest go to page 2.
  ASSERT_EQ(r.pages().size(), 2u);
  const PagePicture p1 = ReadPageFile(r.pages()[0]);
  const PagePicture p2 = ReadPageFile(r.pages()[1]);
  EXPECT_EQ(p1.header.pageNumber, 1);
  EXPECT_EQ(p2.header.pageNumber, 2);
  const auto t1 = Texts(p1);
  const auto t2 = Texts(p2);

  ASSERT_NE(FindText(t1, "(A) Apple"), nullptr);
  EXPECT_EQ(FindText(t1, "(A) Apple")->at.y, 1500);
  EXPECT_EQ(TextsAt(t1, 6000),
            (std::vector<std::string>{"Quantity", "1.0000", "2.0000", "3.0000", "4.0000"}));
  ASSERT_NE(FindText(t1, "4.0000"), nullptr);
  EXPECT_EQ(FindText(t1, "4.0000")->at.y, 2300);
  // Page 2 starts at the top of the body; the group footer follows the last detail.
  ASSERT_NE(FindText(t2, "5.0000"), nullptr);
  EXPECT_EQ(FindText(t2, "5.0000")->at.y, 1500);
  EXPECT_EQ(FindText(t2, "(A) Apple"), nullptr);  // the group goes on: no new group header

  // Page header and footer on every page, with the page's number.
  for (const auto* texts : {&t1, &t2}) {
    EXPECT_NE(FindText(*texts, "Small Listing"), nullptr);
    EXPECT_NE(FindText(*texts, "Brookside Supply"), nullptr);
    EXPECT_NE(FindText(*texts, "3/15/24"), nullptr);
    EXPECT_NE(FindText(*texts, "Items: All"), nullptr);
  }
  ASSERT_NE(FindText(t1, "Page:    1"), nullptr);
  EXPECT_EQ(FindText(t1, "Page:    1")->at.y, 10050);
  EXPECT_EQ(FindText(t1, "Page:    1")->align, Align::kRight);
  EXPECT_NE(FindText(t2, "Page:    2"), nullptr);
  EXPECT_EQ(FindText(t2, "Page:    1"), nullptr);
}

TEST_F(EngineTest, GroupBreaksPrintFootersAndHeadersWithTheProcedureTotals) {
  Report r(Small(), folder_);
  SetHeaderValues(r);
  core::Decimal total;
  std::string lastItem;
  std::vector<std::string> calls;
  r.SetBreakHandler([&](const BreakDef& group, bool header) {
    calls.push_back(group.name + (header ? " header" : " footer"));
    if (!header) {
      r.SetValue("TOTALLABEL", "Item " + lastItem + " Total:");
      r.SetValue("TOTAL", total);
      total = core::Decimal(0);
    }
  });
  auto detail = [&](const std::string& item, const char* qty) {
    Detail(r, item, "Thing " + item, qty);
    total += core::Decimal::FromString(qty);
    lastItem = item;
  };
  detail("A", "1");
  detail("A", "2.5");
  detail("B", "4");
  r.Close();
  EXPECT_EQ(calls, (std::vector<std::string>{"ItemBreak header", "ItemBreak footer", "ItemBreak header",
                                             "ItemBreak footer"}));
  ASSERT_EQ(r.pages().size(), 2u);
  const auto t1 = Texts(ReadPageFile(r.pages()[0]));
  const auto t2 = Texts(ReadPageFile(r.pages()[1]));
  // Page 1: header A, two details, footer A (3.50), header B; page 2: detail B, footer B.
  EXPECT_EQ(TextsAt(t1, 1800), (std::vector<std::string>{"Thing A", "Thing A", "Item A Total:"}));
  EXPECT_EQ(TextsAt(t1, 500),
            (std::vector<std::string>{"Item ID", "(A) Thing A", "A", "A", "(B) Thing B", "Items: All"}));
  EXPECT_EQ(FindText(t1, "3.50")->at.y, 2120);
  EXPECT_EQ(TextsAt(t2, 1800), (std::vector<std::string>{"Thing B", "Item B Total:"}));
  EXPECT_NE(FindText(t2, "4.00"), nullptr);
}

TEST_F(EngineTest, PageBreakBandsNeverMakeBlankPages) {
  Report r(Small(), folder_);
  r.Print("Note");
  r.Print("PageBreak");
  r.Print("PageBreak");  // no page in print: nothing happens
  r.NewPage();           // likewise
  r.Print("Note");
  r.Band("Note").pageBefore = true;
  r.Print("Note");  // starts page 3
  r.Close();
  ASSERT_EQ(r.pages().size(), 3u);
  EXPECT_TRUE(r.printed());
}

TEST_F(EngineTest, BandTallerThanTheBodyPrintsAloneOnItsPage) {
  Report r(Small(), folder_);
  r.SetValue("NOTE", std::string("short note"));
  r.Print("Note");
  r.Band("Note").at.height = 3000;
  r.SetValue("NOTE", std::string("long note"));
  r.Print("Note");
  r.Band("Note").at.height = 200;
  r.SetValue("NOTE", std::string("after"));
  r.Print("Note");
  r.Close();
  ASSERT_EQ(r.pages().size(), 3u);
  const auto t2 = Texts(ReadPageFile(r.pages()[1]));
  ASSERT_NE(FindText(t2, "long note"), nullptr);
  EXPECT_TRUE(FindText(t2, "long note")->wrap);
  EXPECT_EQ(FindText(t2, "long note")->at.height, 200);  // the control keeps its own height
  EXPECT_EQ(FindText(Texts(ReadPageFile(r.pages()[2])), "after")->at.y, 1500);
}

TEST_F(EngineTest, RunTimePropertiesChangeThisRunOnly) {
  Report r(Small(), folder_);
  r.Control("?qty").hidden = true;
  r.Control("?Title").font.colour = core::kColourBlue;
  r.Control("?Title").text = "Changed Title";
  r.Control("?Shading").background = 0x00FF00;
  r.ForEachControl([](ControlDef& c) {
    if (c.font.size == 0) c.font.size = 10;
  });
  r.SetLandscape(true);
  Detail(r, "A", "Apple", "7");
  r.Close();
  const PagePicture page = ReadPageFile(r.pages()[0]);
  EXPECT_TRUE(page.header.landscape);
  EXPECT_EQ(page.header.width, 11000);
  EXPECT_EQ(page.header.height, 8500);
  const auto texts = Texts(page);
  EXPECT_EQ(FindText(texts, "7.0000"), nullptr);
  ASSERT_NE(FindText(texts, "Changed Title"), nullptr);
  EXPECT_EQ(FindText(texts, "Changed Title")->colour, core::kColourBlue);
  EXPECT_EQ(FindText(texts, "Changed Title")->fontSize, 12);
  EXPECT_EQ(FindText(texts, "Apple")->fontSize, 10);
  EXPECT_EQ(FindText(texts, "Apple")->fontName, "Arial Narrow");
  ASSERT_TRUE(std::holds_alternative<BoxElement>(page.elements[0]));
  EXPECT_EQ(std::get<BoxElement>(page.elements[0]).fill, 0x00FF00);
  // The shared definition is unchanged.
  const ReportDef& def = Small();
  EXPECT_FALSE(def.landscape);
  EXPECT_EQ(BandAt(def, def.PageHeader()).controls[2].text, "Small Listing");
}

// The engine works out each control's picture and font once per run; a control, band or report
// changed between two bands still prints with what it has when its band prints.
TEST_F(EngineTest, ChangesBetweenBandsApplyToTheNextBand) {
  Report r(Small(), folder_);
  Detail(r, "A", "Apple", "7");
  r.Control("?Qty").picture = "@n-8.1";
  r.Control("?Qty").font.size = 11;
  Detail(r, "A", "Apple", "8");
  r.Band("Detail").font.name = "Courier New";
  r.def().font.colour = core::kColourBlue;
  // Value names are not case-sensitive.
  r.SetValue("qty", core::Decimal::FromString("9"));
  r.SetValue("Item", std::string("A"));
  r.Print("Detail");
  // A control that shows another value from now on.
  r.Control("?Qty").use = "Qty2";
  r.SetValue("QTY2", core::Decimal::FromString("3"));
  r.Print("Detail");
  r.Close();
  const auto texts = Texts(ReadPageFile(r.pages()[0]));
  EXPECT_EQ(TextsAt(texts, 6000), (std::vector<std::string>{"Quantity", "7.0000", "8.0", "9.0", "3.0"}));
  ASSERT_NE(FindText(texts, "7.0000"), nullptr);
  EXPECT_EQ(FindText(texts, "7.0000")->fontSize, 8);
  EXPECT_EQ(FindText(texts, "7.0000")->fontName, "Arial Narrow");
  ASSERT_NE(FindText(texts, "8.0"), nullptr);
  EXPECT_EQ(FindText(texts, "8.0")->fontSize, 11);
  EXPECT_EQ(FindText(texts, "8.0")->fontName, "Arial Narrow");
  ASSERT_NE(FindText(texts, "9.0"), nullptr);
  EXPECT_EQ(FindText(texts, "9.0")->fontName, "Courier New");
  EXPECT_EQ(FindText(texts, "9.0")->colour, core::kColourBlue);
  EXPECT_EQ(FindText(texts, "7.0000")->colour, core::kColourBlack);
}

// Values set in an order that changes from line to line, and names spelt in another case, each keep
// to their own name.
TEST_F(EngineTest, ValuesSetInChangingOrdersKeepToTheirNames) {
  Report r(Small(), folder_);
  auto value = [&](std::string_view name) {
    const core::Value* v = r.GetValue(name);
    return v ? std::get<std::int64_t>(*v) : std::int64_t{-1};
  };
  const std::vector<std::vector<std::string>> lines = {
      {"A", "B", "C"}, {"A", "B", "C"}, {"A", "C", "B"}, {"b", "a", "c"}, {"A", "B"}, {"C", "A", "B", "D"}};
  std::int64_t n = 0;
  for (const auto& line : lines) {
    std::map<std::string, std::int64_t> set;
    for (const std::string& name : line) {
      r.SetValue(name, ++n);
      set[name] = n;
    }
    for (const auto& [name, v] : set) EXPECT_EQ(value(name), v) << name;
  }
  EXPECT_EQ(value("a"), n - 2);
  EXPECT_EQ(value("B"), n - 1);
  EXPECT_EQ(value("c"), n - 3);
  EXPECT_EQ(value("d"), n);
  EXPECT_EQ(value("E"), -1);
}

TEST_F(EngineTest, MisuseIsReported) {
  Report r(Small(), folder_);
  EXPECT_THROW(r.Print("NoSuchBand"), ReportError);
  EXPECT_THROW(r.Print("PageHeader"), ReportError);
  EXPECT_THROW(r.Control("?NoSuchControl"), ReportError);
  EXPECT_EQ(r.FindControl("?NoSuchControl"), nullptr);
  r.Close();
  EXPECT_TRUE(r.pages().empty());  // nothing printed, no page
  EXPECT_FALSE(r.printed());
  EXPECT_THROW(r.Print("Detail"), ReportError);

  // A band changed by hand to name a break that does not exist is reported, not followed.
  Report bad(Small(), folder_);
  bad.Band("Detail").breakIndex = 99;
  EXPECT_THROW(bad.Print("Detail"), ReportError);
}

TEST(FormatValueTest, PicturesAsReportControlsShowThem) {
  struct Case {
    core::Value value;
    const char* picture;
    const char* expected;
  };
  const Case cases[] = {
      {std::monostate{}, "@n-15.2", ""},
      {core::Decimal::FromString("-1234.5"), "@n-15.2", "-1,234.50"},
      {core::Decimal(0), "@n-15.4b", ""},
      {2.5, "@n10.1", "2.5"},
      {std::int64_t{7}, "@pPage: <<<#p", "Page:    7"},
      {std::int64_t{core::MakeDate(1, 2, 2025).value}, "@d1", "1/02/25"},
      {std::string("  indented  "), "@s20", "  indented"},
      {std::string("plain  "), "", "plain"},
      {std::int64_t{42}, "", "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    EXPECT_EQ(FormatValue(c.value, c.picture), c.expected);
  }
}

// Texts keep to their boxes: a string or number too wide is drawn condensed, whole; one too wide even
// at the narrowest is cut (a number shows overflow marks); a text in a box of one line is drawn
// condensed on it while it can be, else wraps onto the fewest lines it takes condensed, and shows the
// lines its box holds, or grows with its band when marked so.
// A run of report "Fit" of a definition, its pages in a folder of its own.
struct FitRun {
  explicit FitRun(const char* def)
      : file(ReportResourceFile::Parse(def, "fit.rpt")),
        folder(temp.path()),
        report(file.Get("Fit"), folder) {}
  ReportResourceFile file;
  TempDir temp;
  RunFolder folder;
  Report report;
};

TEST(EngineFitTest, TextsKeepToTheirBoxes) {
  constexpr const char* kDef = R"rpt(
report Fit at(500,500,7500,9000) font("Arial Narrow",8) paper(letter)
  detail Row at(,,7500,170)
    string ?Id use(ID) at(0,0,690,167)
    string ?Amount use(AMOUNT) picture(@n-15.2) at(700,0,400,167) right
    string ?Plain use(PLAIN) at(1200,0,400,167) right
    text ?Note use(NOTE) at(2000,0,800,167)
    text ?Grown use(NOTE) at(3000,0,800,167) grow
    string ?After "after" at(4000,0,800,167)
    string ?Tiny use(ID) at(5000,0,250,167)
    string ?Marks use(AMOUNT) picture(@n-15.2) at(5400,0,200,167) right
    text ?Narrowed use(ID) at(6200,0,800,167) grow
  end
  detail Next at(,,7500,170)
    string "next" at(0,0,600,167)
  end
end
)rpt";
  FitRun run(kDef);
  Report& r = run.report;
  const std::string id = "ELEC-WIRE-THHN-12-BLK-500";  // 25 characters, about twice 0.69"
  r.SetValue("ID", id);
  r.SetValue("AMOUNT", core::Decimal::FromString("123456789.25"));
  r.SetValue("PLAIN", core::Decimal::FromString("7.5"));
  const std::string note = "Copper building wire, stranded, 600 volt, black, on a five hundred foot reel";
  r.SetValue("NOTE", note);
  r.Print("Row");
  r.Print("Next");
  r.Close();
  const std::vector<TextRun> texts = Texts(ReadPageFile(r.pages().at(0)));
  auto at = [&](int x) -> const TextRun& {
    for (const auto& t : texts) {
      if (t.at.x == 500 + x) return t;
    }
    ADD_FAILURE() << "no text at " << x;
    return texts.front();
  };
  // Too wide for their boxes, but not twice: whole, narrowed to their boxes less the gap a value
  // leaves beside it.
  for (const auto& [x, box, shown] :
       {std::tuple{0, 690, id}, std::tuple{700, 400, std::string("123,456,789.25")}}) {
    const int width = box - kValueGap;
    const TextRun& t = at(x);
    SCOPED_TRACE(t.text);
    EXPECT_EQ(t.text, shown);
    EXPECT_FALSE(t.cut);
    const int natural = TextWidth(shown, "Arial Narrow", 8, kFontNormal);
    ASSERT_GT(natural, width);
    EXPECT_GE(t.stretch, kMinStretch);
    EXPECT_LE(natural * t.stretch / 100, width);
    EXPECT_GT(natural * (t.stretch + 1) / 100.0, width);  // no narrower than it must be
  }
  // Too wide even at the narrowest: the string cut to its box, the number overflow marks.
  const TextRun& cut = at(5000);
  EXPECT_FALSE(cut.text.empty());
  EXPECT_LT(cut.text.size(), id.size());
  EXPECT_EQ(id.rfind(cut.text, 0), 0u) << cut.text;  // the start of the id
  EXPECT_LE(TextWidth(cut.text, "Arial Narrow", 8, kFontNormal), 250 - kValueGap);
  EXPECT_GT(TextWidth(id.substr(0, cut.text.size() + 1), "Arial Narrow", 8, kFontNormal), 250 - kValueGap);
  EXPECT_EQ(cut.stretch, 100);

  const TextRun& marks = at(5400);
  EXPECT_EQ(marks.text.find_first_not_of('#'), std::string::npos) << marks.text;  // never some digits
  EXPECT_GE(marks.text.size(), 3u);
  EXPECT_LE(TextWidth(marks.text, "Arial Narrow", 8, kFontNormal), 200);
  EXPECT_EQ(at(1200).text, "7.5");  // a number that fits is shown as it is
  EXPECT_EQ(at(1200).stretch, 100);
  EXPECT_TRUE(cut.cut);
  EXPECT_TRUE(marks.cut);
  EXPECT_FALSE(at(1200).cut);

  // The plain text shows the lines its box holds; the growing one all of them, and its band grows.
  const TextRun& held = at(2000);
  EXPECT_EQ(held.text.find('\n'), std::string::npos) << held.text;
  EXPECT_EQ(note.rfind(held.text, 0), 0u);
  EXPECT_TRUE(held.cut);
  const TextRun& grown = at(3000);
  EXPECT_FALSE(grown.cut);
  EXPECT_TRUE(grown.wrap);
  const auto lines = static_cast<int>(std::count(grown.text.begin(), grown.text.end(), '\n')) + 1;
  const int room = 800 - kValueGap;
  auto linesAt = [&](int stretch) {
    return static_cast<int>(WrapText(note, "Arial Narrow", 8, kFontNormal, room * 100 / stretch).size());
  };
  EXPECT_GE(lines, 2);
  EXPECT_EQ(lines, linesAt(kMinStretch));  // the fewest lines it takes at the narrowest
  EXPECT_GE(grown.stretch, kMinStretch);
  EXPECT_LT(grown.stretch, 100);
  EXPECT_GT(linesAt(grown.stretch + 1), lines);  // drawn as wide as that many lines allow
  std::string joined = grown.text;
  std::replace(joined.begin(), joined.end(), '\n', ' ');
  EXPECT_EQ(joined, note);  // broken at blanks, nothing lost
  EXPECT_EQ(grown.at.height, lines * LineHeight("Arial Narrow", 8, kFontNormal));
  // A value that fits its one line narrowed is drawn on it, whole.
  const TextRun& narrowed = at(6200);
  EXPECT_EQ(narrowed.text, id);
  EXPECT_FALSE(narrowed.wrap);
  EXPECT_FALSE(narrowed.cut);
  EXPECT_GE(narrowed.stretch, kMinStretch);
  EXPECT_LE(TextWidth(id, "Arial Narrow", 8, kFontNormal) * narrowed.stretch / 100, room);
  for (const auto& t : texts) {
    if (t.text != "next") continue;
    EXPECT_EQ(t.at.y, 500 + 170 + grown.at.height - 167);  // below the grown band, its room kept
  }
}

// A page number prints whole past the digits its picture holds.
TEST(EnginePageNumberTest, NumbersPastThePictureArePrintedWhole) {
  constexpr const char* kDef = R"rpt(
report Fit at(500,500,7500,9000) font("Arial Narrow",8) paper(letter)
  detail Row at(,,7500,170)
    string ?Pattern pageno picture("@pPage: <<<#p") at(0,0,1000,167) right
    string ?Number pageno picture(@n4) at(2000,0,300,167) right
    string ?Plain pageno at(3000,0,300,167) right
  end
end
)rpt";
  ReportResourceFile file = ReportResourceFile::Parse(kDef, "fit.rpt");
  std::map<int, PagePicture> kept;
  Report r(file.Get("Fit"), [&](int page, const PagePicture& picture) {
    if (page == 9999 || page == 10000 || page == 10001) kept[page] = picture;
    return std::filesystem::path("page" + std::to_string(page));
  });
  for (int page = 1; page <= 10001; ++page) {
    r.Print("Row");
    r.NewPage();
  }
  r.Close();
  const std::map<int, std::vector<std::string>> expected = {
      {9999, {"Page: 9999", "9999", "9999"}},
      {10000, {"Page: 10000", "10000", "10000"}},
      {10001, {"Page: 10001", "10001", "10001"}},
  };
  for (const auto& [page, shown] : expected) {
    ASSERT_EQ(kept.count(page), 1u) << page;
    std::vector<std::string> texts;
    for (const TextRun& t : Texts(kept[page])) {
      texts.push_back(t.text);
      EXPECT_FALSE(t.cut) << t.text;
    }
    EXPECT_EQ(texts, shown) << page;
  }
}

// What the engine keeps of a control's box and font to skip measuring short texts follows changes.
TEST(EngineFitTest, BoxOrFontChangedBetweenBandsIsMeasuredAgain) {
  constexpr const char* kDef = R"rpt(
report Fit at(500,500,7500,9000) font("Arial Narrow",8) paper(letter)
  detail Row at(,,7500,170)
    string ?Amount use(AMOUNT) picture(@n-12.2) at(0,0,1000,167) right
    string ?Name use(NAME) at(2000,0,1000,167)
  end
end
)rpt";
  FitRun run(kDef);
  Report& r = run.report;
  r.SetValue("AMOUNT", core::Decimal::FromString("12345.25"));
  r.SetValue("NAME", std::string("Hex bolts"));
  r.Print("Row");
  r.Control("?Amount").at.width = 100;
  r.Print("Row");
  r.Control("?Name").font.size = 30;
  r.Print("Row");
  r.Close();
  std::vector<std::string> shown;
  const std::vector<TextRun> runs = Texts(ReadPageFile(r.pages().at(0)));
  for (const TextRun& t : runs) shown.push_back(t.text);
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[0], "12,345.25");
  EXPECT_EQ(shown[1], "Hex bolts");
  EXPECT_EQ(shown[2].find_first_not_of('#'), std::string::npos) << shown[2];
  EXPECT_EQ(shown[3], "Hex bolts");
  // Larger, the name is drawn condensed to its box, whole.
  EXPECT_EQ(shown[5], "Hex bolts");
  EXPECT_EQ(runs[3].stretch, 100);
  EXPECT_LT(runs[5].stretch, 100);
  EXPECT_LE(TextWidth("Hex bolts", "Arial Narrow", 30, kFontNormal) * runs[5].stretch / 100, 1000);
}

// A heading never ends a page without its first line, a total never starts one without its last.
TEST(EngineKeepTest, HeadingsAndTotalsStayWithTheirLines) {
  constexpr const char* kDef = R"rpt(
report Keep at(500,500,7500,1000) font("Arial",8) paper(letter)
  detail Heading at(,,7500,200) withnext
    string use(TEXT) at(0,0,2000,167)
  end
  detail Line at(,,7500,200)
    string use(TEXT) at(0,0,2000,167)
  end
  detail Total at(,,7500,200) withprior
    string use(TEXT) at(0,0,2000,167)
  end
end
)rpt";
  const ReportResourceFile file = ReportResourceFile::Parse(kDef, "keep.rpt");
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> bands;  // band, text
    std::vector<std::vector<std::string>> pages;             // texts per page, top down
  };
  const Case cases[] = {
      {"heading at the foot moves down",
       {{"Line", "1"}, {"Line", "2"}, {"Line", "3"}, {"Line", "4"}, {"Heading", "H"}, {"Line", "5"}},
       {{"1", "2", "3", "4"}, {"H", "5"}}},
      {"total at the head brings its last line",
       {{"Line", "1"}, {"Line", "2"}, {"Line", "3"}, {"Line", "4"}, {"Line", "5"}, {"Total", "T"}},
       {{"1", "2", "3", "4"}, {"5", "T"}}},
      {"two headings move together",
       {{"Line", "1"}, {"Line", "2"}, {"Line", "3"}, {"Heading", "H"}, {"Heading", "I"}, {"Line", "5"}},
       {{"1", "2", "3"}, {"H", "I", "5"}}},
      {"a heading that began the page stays",
       {{"Heading", "H"}, {"Line", "1"}, {"Line", "2"}, {"Line", "3"}, {"Line", "4"}, {"Line", "5"}},
       {{"H", "1", "2", "3", "4"}, {"5"}}},
      {"lines that fit are not moved",
       {{"Heading", "H"}, {"Line", "1"}, {"Total", "T"}, {"Heading", "I"}, {"Line", "2"}, {"Line", "3"}},
       {{"H", "1", "T", "I", "2"}, {"3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    RunFolder folder(temp.path());
    Report r(file.Get("Keep"), folder);
    for (const auto& [band, text] : c.bands) {
      r.SetValue("TEXT", std::string(text));
      r.Print(band);
    }
    r.Close();
    std::vector<std::vector<std::string>> pages;
    for (const auto& path : r.pages()) {
      std::vector<TextRun> texts = Texts(ReadPageFile(path));
      std::stable_sort(texts.begin(), texts.end(),
                       [](const TextRun& a, const TextRun& b) { return a.at.y < b.at.y; });
      std::vector<std::string> shown;
      int y = 500;
      for (const TextRun& t : texts) {
        EXPECT_EQ(t.at.y, y) << t.text;  // one below the other from the top of the body
        y += 200;
        shown.push_back(t.text);
      }
      pages.push_back(shown);
    }
    EXPECT_EQ(pages, c.pages);
  }
}

// A detail drawn apart (on another report of the definition, as a drawing thread does) prints the
// pages Print makes: the same breaks, kept headings and totals, grown texts and page numbers.
TEST(EngineKeepTest, BandsDrawnApartPrintThePagesPrintMakes) {
  constexpr const char* kDef = R"rpt(
report Apart at(500,500,7500,1200) font("Arial",8) paper(letter)
  detail Heading at(,,7500,200) withnext
    string use(TEXT) at(0,0,2000,167) font(,,,700)
  end
  detail Line at(,20,7500,170)
    string use(TEXT) at(0,0,900,167)
    text use(NOTE) at(1000,0,1200,167) grow
    string use(QTY) picture(@n-12.2) at(2300,0,500,167) right
    line at(0,168,7500,0) width(5)
  end
  detail Total at(,,7500,200) withprior
    string use(TEXT) at(0,0,2000,167) right
  end
  footer PageFooter at(500,1800,7500,200)
    string pageno picture("@pPage: <<<#p") at(6500,0,1000,167) right
  end
end
)rpt";
  const ReportResourceFile file = ReportResourceFile::Parse(kDef, "apart.rpt");
  const ReportDef& def = file.Get("Apart");
  // Items of a heading, lines with notes of one to four lines and a total.
  const auto print = [&](Report& r, const std::function<void(const char*)>& band) {
    for (int item = 0; item < 9; ++item) {
      r.SetValue("TEXT", "Item " + std::to_string(item));
      band("Heading");
      for (int line = 0; line < 1 + item % 4; ++line) {
        r.SetValue("TEXT", "Line " + std::to_string(line));
        std::string note = "Note";
        for (int w = 0; w < (item * 7 + line * 3) % 11; ++w) note += " word" + std::to_string(w);
        r.SetValue("NOTE", note);
        r.SetValue("QTY", core::Decimal::FromString(std::to_string(item * 1000 - line * 37) + ".5"));
        band("Line");
      }
      r.SetValue("TEXT", "Total " + std::to_string(item));
      band("Total");
    }
  };
  TempDir temp;
  std::string printed;
  {
    Report r(def, [&](int page) { return temp.path() / ("p" + std::to_string(page) + ".plp"); });
    print(r, [&](const char* band) { r.Print(band); });
    r.Close();
    printed = DumpPages(r.pages());
  }
  Report r(def, [&](int page) { return temp.path() / ("q" + std::to_string(page) + ".plp"); });
  Report drawing(def, [](int) -> std::filesystem::path { throw ReportError("no page"); });
  print(drawing, [&](const char* band) { r.PrintRendered(drawing.RenderApart(band)); });
  r.Close();
  EXPECT_GT(r.pages().size(), 3u);
  EXPECT_EQ(DumpPages(r.pages()), printed);
  EXPECT_TRUE(drawing.pages().empty());
  // Bands whose drawing belongs to the page in print are not drawn apart.
  EXPECT_THROW(drawing.RenderApart("PageFooter"), ReportError);
  EXPECT_THROW(drawing.RenderApart("NoSuchBand"), ReportError);
}

TEST(TextWidthTest, MeasuresAsTheLiberationFontsDraw) {
  // "Item ID" in bold Arial Narrow 8 and a digit of Arial 10 (advance widths of the font files).
  EXPECT_NEAR(TextWidth("0", "Arial", 10, kFontNormal), 77, 1);  // 1139/2048 of 10 points
  EXPECT_LT(TextWidth("Item ID", "Arial Narrow", 8, kFontNormal),
            TextWidth("Item ID", "Arial Narrow", 8, kFontBold));
  EXPECT_LT(TextWidth("Item ID", "Arial Narrow", 8, kFontNormal),
            TextWidth("Item ID", "Arial", 8, kFontNormal));
  EXPECT_EQ(TextWidth("", "Arial", 8, kFontNormal), 0);
  EXPECT_EQ(FitText("abc", "Arial", 8, kFontNormal, 0), "");
  EXPECT_EQ(FitText("\xC3\xA9t\xC3\xA9", "Arial", 8, kFontNormal, 10000), "\xC3\xA9t\xC3\xA9");
  // A word longer than the line breaks inside it; line breaks of the text stay.
  const std::vector<std::string> lines = WrapText("ABCDEFGHIJKLMNOP\nx", "Arial", 8, kFontNormal, 300);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), "x");
}

// The engine leaves texts no longer than SureFitBytes unmeasured: no text of that many bytes, of
// any characters, may be wider than the box, and one more of the widest character is.
TEST(TextWidthTest, SureFitBytesNeverLetsAWiderTextThrough) {
  struct Case {
    const char* font;
    int points;
    int style;
    int width;
  };
  const Case cases[] = {{"Arial Narrow", 8, kFontNormal, 1200},
                        {"Arial", 12, kFontBold, 3400},
                        {"Times New Roman", 10, kFontBold, 167},
                        {"Courier New", 9, kFontNormal, 1000},
                        {"Arial", 8, kFontNormal, 1},
                        {"Arial", 8, kFontNormal, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.width));
    const std::size_t sure = SureFitBytes(c.font, c.points, c.style, c.width);
    int widest = 0;
    for (int ch = 32; ch < 256; ++ch) {
      // Latin-1 characters above ASCII take two bytes in UTF-8.
      const std::string one =
          ch < 128 ? std::string(1, static_cast<char>(ch))
                   : std::string{static_cast<char>(0xC0 | (ch >> 6)), static_cast<char>(0x80 | (ch & 0x3F))};
      const std::string text = [&] {
        std::string t;
        while (t.size() + one.size() <= sure) t += one;
        return t;
      }();
      EXPECT_LE(TextWidth(text, c.font, c.points, c.style), c.width) << ch;
      widest = std::max(widest, TextWidth(std::string(sure + 1, static_cast<char>(ch < 128 ? ch : 'M')),
                                          c.font, c.points, c.style));
    }
    std::string euros;  // characters outside Latin-1 take three bytes and count as wide as an "M"
    while (euros.size() + 3 <= sure) euros += "\xE2\x82\xAC";
    EXPECT_LE(TextWidth(euros, c.font, c.points, c.style), c.width);
    EXPECT_GT(widest, c.width);
  }
}

TEST_F(EngineTest, TextDumpOfASmallReportMatchesTheGoldenFile) {
  Report r(Small(), folder_);
  SetHeaderValues(r);
  r.SetBreakHandler([&r](const BreakDef&, bool header) {
    if (!header) {
      r.SetValue("TOTALLABEL", std::string("Group Total:"));
      r.SetValue("TOTAL", core::Decimal::FromString("12.5"));
    }
  });
  Detail(r, "A-100", "Anchor bolt \"M8\"", "10");
  Detail(r, "A-100", "Anchor bolt \"M8\"", "2.5");
  Detail(r, "B-200", "Bracket, steel", "-3");
  r.SetValue("NOTE", std::string("A note that wraps inside its box when it is wider than the box."));
  r.Print("Note");
  r.Close();

  Report wide(file_.Get("WideListing"), folder_);
  wide.SetValue("TEXT", std::string("Landscape line"));
  wide.Print("Line");
  wide.Close();

  std::string dump = DumpPages(r.pages()) + DumpPages(wide.pages());
  EXPECT_TRUE(testlib::MatchesGolden(dump, TestDir() + "/golden/small_listing.txt"));
}

// --- the run folder ---

mode_t ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 0777;
}

TEST(RunFolderTest, PrivateUniqueAndRemovedAfterTheRun) {
  TempDir base;
  std::filesystem::path kept;
  std::filesystem::path page;
  {
    RunFolder folder(base.path());
    RunFolder other(base.path());
    EXPECT_NE(folder.path(), other.path());
    kept = folder.path();
    EXPECT_EQ(ModeOf(folder.path()), 0700u);
    page = folder.NextPageFileName(1);
    EXPECT_EQ(page.filename(), "page0001.plp");
    EXPECT_EQ(ModeOf(page), 0600u);
    EXPECT_EQ(std::filesystem::file_size(page), 0u);
    // A name that is taken is never replaced.
    EXPECT_EQ(folder.NextPageFileName(1).filename(), "page0001-2.plp");
    Report r(ReportResourceFile::Load(TestDir() + "/sample.rpt").Get("SmallListing"), folder);
    r.Print("Note");
    r.Close();
    // The engine writes each page through the descriptor that created it: a free name, private,
    // and the whole page read back.
    ASSERT_EQ(r.pages().size(), 1u);
    EXPECT_EQ(r.pages()[0].filename(), "page0001-3.plp");
    EXPECT_EQ(ModeOf(r.pages()[0]), 0600u);
    EXPECT_FALSE(ReadPageFile(r.pages()[0]).elements.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
  EXPECT_TRUE(std::filesystem::is_empty(base.path()));
}

// The pages of a run past the first few go to one page pack: private, smaller than the pages, each
// read back whole (from several threads at once) as the same page a run of files makes, and gone
// with the folder.
TEST(RunFolderTest, LongRunPacksItsPagesInOneFile) {
  TempDir base;
  const auto file = ReportResourceFile::Load(TestDir() + "/sample.rpt");
  const int filePages = RunFolder::FilePages();
  const auto run = [&](RunFolder& folder) {
    Report r(file.Get("SmallListing"), folder);
    for (int i = 0; i < 60; ++i) {
      r.SetValue("NOTE", "Note number " + std::to_string(i) + " of the long run");
      r.Print("Note");
      if (i % 2 == 1) r.NewPage();
    }
    r.Close();
    return r.TakePages();
  };
  std::string asFiles;
  std::vector<std::string> fileDumps;
  std::size_t pageBytes = 0;
  {
    RunFolder folder(base.path());
    for (const auto& p : run(folder)) {
      fileDumps.push_back(DumpPage(ReadPageFile(p)));
      asFiles += fileDumps.back();
      pageBytes += std::filesystem::file_size(p);
    }
  }
  RunFolder::SetFilePages(2);
  core::PageList pages;
  {
    RunFolder folder(base.path());
    pages = run(folder);
    ASSERT_EQ(pages.size(), 30u);
    EXPECT_EQ(pages[1].filename(), "page0002.plp");
    EXPECT_EQ(pages[2].native().front(), '~');
    std::vector<std::filesystem::path> inFolder;
    for (const auto& e : std::filesystem::directory_iterator(folder.path())) inFolder.push_back(e.path());
    std::sort(inFolder.begin(), inFolder.end());
    ASSERT_EQ(inFolder.size(), 3u);
    EXPECT_EQ(inFolder[2].filename(), "pages.plpk");
    EXPECT_EQ(ModeOf(inFolder[2]), 0600u);
    std::vector<std::string> dumps(4);
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < dumps.size(); ++t) {
      readers.emplace_back([&, t] {
        for (const auto& p : pages) dumps[t] += DumpPage(ReadPageFile(p));
      });
    }
    for (auto& t : readers) t.join();
    for (const std::string& d : dumps) EXPECT_EQ(d, asFiles);
    // Each page compressed on its own: a small page's frame (its header and checksum) weighs a little.
    EXPECT_LT(std::filesystem::file_size(inFolder[2]), pageBytes * 3 / 5);
    EXPECT_EQ(ReadPageHeader(pages.back())->pageNumber, 30);
    {
      // A damaged byte of a packed page is found as it is read (the last page's last byte is its
      // checksum's); its head, stored as it is, still reads.
      const std::string whole = DumpPage(ReadPageFile(pages.back()));
      const std::string head = *ReadPackedPageHead(pages.back(), 30);
      std::fstream pack(inFolder[2], std::ios::in | std::ios::out | std::ios::binary);
      pack.seekg(-1, std::ios::end);
      const char last = static_cast<char>(pack.get());
      pack.seekp(-1, std::ios::end);
      pack.put(static_cast<char>(last ^ 0x5A));
      pack.flush();
      EXPECT_THROW(ReadPageFile(pages.back()), PageFileError);
      EXPECT_EQ(*ReadPackedPageHead(pages.back(), 30), head);
      pack.seekp(-1, std::ios::end);
      pack.put(last);
      pack.flush();
      EXPECT_EQ(DumpPage(ReadPageFile(pages.back())), whole);
    }
    // A packed page written again (as the PDF generator blanks its markers) reads back as written;
    // the pages around it stay.
    PagePicture changed = ReadPageFile(pages[7]);
    changed.elements.pop_back();
    WritePageFile(pages[7], changed);
    EXPECT_EQ(DumpPage(ReadPageFile(pages[7])), DumpPage(changed));
    EXPECT_EQ(DumpPage(ReadPageFile(pages[6])), fileDumps[6]);
    EXPECT_EQ(DumpPage(ReadPageFile(pages[8])), fileDumps[8]);
  }
  RunFolder::SetFilePages(filePages);
  EXPECT_THROW(ReadPageFile(pages.back()), PageFileError);
  EXPECT_FALSE(ReadPageHeader(pages.back()).has_value());
  EXPECT_TRUE(std::filesystem::is_empty(base.path()));
}

TEST(RunFolderTest, RemovedWhenTheRunEndsWithAnException) {
  TempDir base;
  std::filesystem::path kept;
  const auto file = ReportResourceFile::Load(TestDir() + "/sample.rpt");
  EXPECT_THROW(
      {
        RunFolder folder(base.path());
        kept = folder.path();
        Report r(file.Get("SmallListing"), folder);
        r.Print("Note");
        r.NewPage();
        r.Print("NoSuchBand");  // throws half-way through the run
      },
      ReportError);
  EXPECT_FALSE(std::filesystem::exists(kept));
  EXPECT_TRUE(std::filesystem::is_empty(base.path()));
}

// A run's folder carries its process id. The folder of a run killed while it wrote is left; the next
// run in that folder removes it, and leaves a running process's folder, one some process holds, one
// of another user and names of other patterns. Real processes: this program started again.
TEST(RunFolderTest, TheNextRunRemovesTheFolderOfAKilledRun) {
  if (const char* runIn = std::getenv("PLR_RUN_FOLDER_BASE")) {
    ::alarm(120);  // never outlives the test
    RunFolder folder{std::filesystem::path(runIn)};
    folder.WriteNextPage(1, "a page");
    for (;;) ::pause();
  }
  namespace fs = std::filesystem;
  TempDir base;
  const auto start = [&] {
    return testlib::StartThisProgram("RunFolderTest.TheNextRunRemovesTheFolderOfAKilledRun",
                                     {{"PLR_RUN_FOLDER_BASE", base.path().string()}});
  };
  // The folder of process `pid`, once it has written its page.
  const auto folderOf = [&](pid_t pid) -> fs::path {
    const std::string prefix = "plr-report-" + std::to_string(pid) + "-";
    for (int tries = 0; tries < 60000; ++tries) {
      for (const fs::directory_entry& e : fs::directory_iterator(base.path())) {
        if (e.path().filename().string().rfind(prefix, 0) == 0 && fs::exists(e.path() / "page0001.plp"))
          return e.path();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
  };
  const pid_t killed = start();
  const fs::path left = folderOf(killed);
  ASSERT_FALSE(left.empty());
  ::kill(killed, SIGKILL);
  testlib::WaitForProcess(killed);
  EXPECT_TRUE(fs::exists(left / "page0001.plp")) << "a killed run leaves its folder";
  const pid_t running = start();
  const fs::path live = folderOf(running);
  ASSERT_FALSE(live.empty());
  // Names the killed process could have made, which are not its folder to remove.
  const std::string gone = "plr-report-" + std::to_string(killed) + "-";
  const fs::path otherPattern = base / (gone + "longer1");
  const fs::path held = base / (gone + "Held01");
  const fs::path otherUsers = base / (gone + "User01");
  for (const fs::path& f : {otherPattern, held, otherUsers}) fs::create_directory(f);
  std::optional<env::InUseLock> holder(held);
  const bool root = ::geteuid() == 0;
  if (root) ASSERT_EQ(::chown(otherUsers.c_str(), 65534, 65534), 0);
  {
    RunFolder next(base.path());
    EXPECT_EQ(next.path().filename().string().rfind("plr-report-" + std::to_string(::getpid()) + "-", 0), 0u)
        << next.path();
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(live / "page0001.plp"));
    EXPECT_TRUE(fs::exists(otherPattern));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_EQ(fs::exists(otherUsers), root);
  }
  // Once its process is gone and nothing holds it, a folder goes with the next run.
  ::kill(running, SIGKILL);
  testlib::WaitForProcess(running);
  holder.reset();
  {
    RunFolder next(base.path());
    EXPECT_FALSE(fs::exists(live));
    EXPECT_FALSE(fs::exists(held));
    EXPECT_TRUE(fs::exists(otherPattern));
  }
}

TEST(RunFolderTest, HandedOverFolderStays) {
  TempDir base;
  std::filesystem::path handed;
  {
    RunFolder folder(base.path());
    folder.NextPageFileName(1);
    handed = folder.Release();
  }
  EXPECT_TRUE(std::filesystem::exists(handed / "page0001.plp"));
  RunFolder moved(base.path());
  const std::filesystem::path movedPath = moved.path();
  {
    RunFolder target = std::move(moved);
    EXPECT_EQ(target.path(), movedPath);
  }
  EXPECT_FALSE(std::filesystem::exists(movedPath));
  EXPECT_THROW(RunFolder(base.path() / "missing" / "deeper"), RunFolderError);
}

TEST(RunFolderTest, PageWriteFailureIsReported) {
  TempDir base;
  const auto file = ReportResourceFile::Load(TestDir() + "/sample.rpt");
  Report r(file.Get("SmallListing"), [&](int) { return base.path() / "no-folder" / "page.plp"; });
  r.Print("Note");
  EXPECT_THROW(r.Close(), PageFileError);
}

}  // namespace
}  // namespace plr::report
