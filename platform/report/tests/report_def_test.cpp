/*
 * Parses report definitions from a sample file and from inline text, and checks the structure that
 * results as well as the errors raised for bad input. A parsed file hands out reports by name, and
 * inside a report the header, footer and break links are indexes into its lists of bands and
 * breaks. The last test goes through the registry, a single shared instance, and so empties it
 * before and after use.
 */
#include <gtest/gtest.h>

#include "platform/report/report_def.h"
#include "platform/report/tests/test_util.h"

namespace plr::report {
namespace {

// Band references are ints with -1 for none; at() turns a missing band into a test failure.
const BandDef& BandAt(const ReportDef& def, int index) {
  // Converted to size_t, -1 becomes the largest value of that type, so at() throws instead of
  // reading in front of the vector.
  return def.bands.at(static_cast<std::size_t>(index));
}

using testing::TestDir;

TEST(ReportDefTest, LoadsBandsControlsAndBreaks) {
  // The expected figures below mirror sample.rpt, so a change to that file has to be matched here.
  const auto file = ReportResourceFile::Load(TestDir() + "/sample.rpt");
  const ReportDef& def = file.Get("smalllisting");  // names are found without regard to case
  EXPECT_EQ(def.title, "Small Listing");
  EXPECT_TRUE(def.hasBody);
  EXPECT_EQ(def.body, (Rect{500, 1500, 7500, 1000}));
  EXPECT_EQ(def.font.name, "Arial Narrow");
  EXPECT_EQ(def.font.size, 8);
  EXPECT_EQ(def.paper.width, 8500);
  EXPECT_EQ(def.paper.height, 11000);
  EXPECT_FALSE(def.landscape);
  EXPECT_EQ(def.baseFolder, TestDir());

  // Fatal checks, because both values serve as band indexes further down.
  ASSERT_GE(def.PageHeader(), 0);
  ASSERT_GE(def.PageFooter(), 0);
  EXPECT_EQ(BandAt(def, def.PageHeader()).at, (Rect{500, 500, 7500, 900}));

  const BandDef& detail = BandAt(def, def.FindBand("DETAIL"));
  EXPECT_EQ(detail.kind, BandKind::kDetail);
  EXPECT_EQ(detail.at, (Rect{0, 0, 7500, 200}));
  // The detail band names its break by index, and the break in turn names its header and footer
  // bands by index. The check is fatal since breaks[0] is read next without a bounds check.
  ASSERT_EQ(detail.breakIndex, 0);
  const BreakDef& itemBreak = def.breaks[0];
  EXPECT_EQ(itemBreak.use, "ITEM");
  EXPECT_EQ(BandAt(def, itemBreak.header).name, "ItemHeader");
  EXPECT_EQ(BandAt(def, itemBreak.header).kind, BandKind::kGroupHeader);
  EXPECT_EQ(BandAt(def, itemBreak.footer).kind, BandKind::kGroupFooter);

  // Controls: explicit equates, use-named ones, and numbered ones.
  ASSERT_EQ(detail.controls.size(), 3u);
  EXPECT_EQ(detail.controls[0].equate, "?ITEM");
  EXPECT_EQ(detail.controls[2].equate, "?Qty");
  EXPECT_EQ(detail.controls[2].picture, "@n-15.4b");
  EXPECT_EQ(detail.controls[2].align, Align::kRight);
  const BandDef& header = BandAt(def, def.PageHeader());
  EXPECT_EQ(header.controls[0].kind, ControlKind::kBox);
  EXPECT_EQ(header.controls[0].background, 0xC0C0C0);
  EXPECT_EQ(header.controls[1].font.style, 700);
  // A string without a name of its own gets a numbered equate: this one, at index 4, is the fifth
  // control of the band.
  EXPECT_EQ(header.controls[4].equate, "?String5");
  EXPECT_EQ(header.controls[6].kind, ControlKind::kLine);
  EXPECT_EQ(header.controls[6].colour, core::kColourBlack);

  // This band has no height, so its effect lies in the page change after it and not in printed
  // space.
  const BandDef& pageBreak = BandAt(def, def.FindBand("PageBreak"));
  EXPECT_TRUE(pageBreak.pageAfter);
  EXPECT_EQ(pageBreak.at.height, 0);
  const BandDef& footer = BandAt(def, def.PageFooter());
  EXPECT_TRUE(footer.controls[2].pageNumber);

  const ReportDef& wide = file.Get("WideListing");
  EXPECT_TRUE(wide.landscape);
}

TEST(ReportDefTest, ContinuationLinesCommentsAndEscapes) {
  // The backslash at the line end joins paper() to the report statement. A # inside quotes is
  // text, while the one after paper() starts a comment. The detail leaves x and y empty in at(),
  // and color() takes the text colour first and then the background, where -1 means none.
  const auto file = ReportResourceFile::Parse(
      "report R \"Title # not a comment\" at(0,0,8000,9000) \\\n"
      "       paper(8000,10000)   # a comment\n"
      "  detail D at(,,8000,100)\n"
      "    string \"say \\\"hi\\\" \\\\ there\" at(0,0,1000,100) color(0x0000FF,-1)\n"
      "  end\n"
      "end\n",
      "inline.rpt");
  const ReportDef& def = file.Get("R");
  EXPECT_EQ(def.title, "Title # not a comment");
  EXPECT_EQ(def.paper.width, 8000);
  EXPECT_EQ(def.paper.height, 10000);
  const ControlDef& c = def.bands[0].controls[0];
  EXPECT_EQ(c.text, "say \"hi\" \\ there");
  EXPECT_EQ(c.colour, 0x0000FF);
  EXPECT_EQ(c.background, core::kNoColour);
}

TEST(ReportDefTest, RejectsBadDefinitionsNamingFileAndLine) {
  struct Case {
    const char* text;
    // Counted from 1. A duplicate is reported at its second appearance, and a missing "end" at the
    // last line of the text: the case without the report's "end" has three lines and expects 3.
    int line;
    // A fragment that may stand anywhere in the message, so the wording around it can change.
    const char* message;
  };
  const Case cases[] = {
      {"report R\n  detail D at(0,0,100,100) bold\n  end\nend\n", 2, "unknown attribute bold"},
      {"report R\n  detail D at(0,0,100,100)\n    line at(0,0,10,0) picture(@n3)\n  end\nend\n", 3,
       "line takes no attribute picture"},
      {"report R\n  header at(0,0,100,100) pageafter\n  end\nend\n", 2,
       "header takes no attribute pageafter"},
      {"report R\n  detail D at(0,0,100,100)\n  end\n", 3, "missing \"end\" of report R"},
      {"report R\nend\nend\n", 3, "\"end\" without an open block"},
      {"report R\n  detail D at(0,0,100,100)\n    string ?A at(0,0,1,1)\n    string ?a at(0,0,1,1)\n  "
       "end\nend\n",
       4, "duplicate equate ?a"},
      {"report R\n  string at(0,0,1,1)\nend\n", 2, "string outside a band"},
      {"report R\n  detail at(0,0,100,100)\n  end\nend\n", 2, "detail needs a name"},
      {"report R\n  detail D at(0,0,x,100)\n  end\nend\n", 2, "bad number \"x\" in at()"},
      {"report R\n  break B\n  end\nend\n", 2, "break B needs use(value)"},
      {"report R paper(quarto)\nend\n", 1, "unknown paper \"quarto\""},
      {"report R\n  detail D\n  end\nend\n", 2, "detail needs at(x,y,width,height)"},
      {"report R\n  detail D at(0,0,100,-5)\n  end\nend\n", 2, "width and height of 0 or more"},
      {"report R\n  detail D at(0,0,100,100)\n  end\n  detail d at(0,0,100,100)\n  end\nend\n", 4,
       "duplicate name d"},
      {"report R\n  header at(0,0,1,1)\n  end\n  header at(0,0,1,1)\n  end\nend\n", 4,
       "has a page header already"},
      {"report R\n  detail D at(0,0,100,100)\n    string \"x at(0,0,1,1)\n  end\nend\n", 3,
       "unterminated string"},
      {"report R\n  detail D at(0,0,100,100)\n    image at(0,0,1,1) hide(1)\n  end\nend\n", 3,
       "hide takes no arguments"},
      {"report R\n  detail D at(0,0,100,100)\n    box \"text\" at(0,0,1,1)\n  end\nend\n", 3,
       "box takes no text"},
      {"window W\nend\n", 1, "unknown kind \"window\""},
      {"report R\n  detail D at(0,0,100,100)\n    string at(0,0,1,1) font(\"Arial\",8,0x1000000)\n  "
       "end\nend\n",
       3, "bad colour"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ReportResourceFile::Parse(c.text, "bad.rpt");
      // Reached only when Parse returned normally. An exception of another type is not caught here
      // and fails the test as a whole.
      ADD_FAILURE() << "no error";
    } catch (const DefinitionError& e) {
      EXPECT_EQ(e.file(), "bad.rpt");
      EXPECT_EQ(e.line(), c.line);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // rfind with start position 0 can match only at the very beginning, so this checks the
      // prefix, for example "bad.rpt:2:".
      EXPECT_EQ(std::string(e.what()).rfind("bad.rpt:" + std::to_string(c.line) + ":", 0), 0u) << e.what();
    }
  }
}

// A continued line that holds nothing but a form feed or a vertical tab is no statement: the
// loader read such an empty statement's first token and crashed.
TEST(ReportDefTest, LinesOfControlBlanksAreNoStatements) {
  for (const char* blank : {"\f", "\v", "\f\v \t"}) {
    // PrintToString writes the control characters as escapes, which keeps the trace readable.
    SCOPED_TRACE(::testing::PrintToString(std::string(blank)));
    // Between the band's end and the report's end stand a continued statement whose two halves are
    // both blank and then a plain blank line. The pageafter on a continued line shows that real
    // continuations are still joined.
    const std::string text = std::string("report R at(0,0,8000,9000)\n  detail D at(,,7500,167) \\\n") +
                             "    pageafter\n  end\n" + blank + " \\\n" + blank + "\n" + blank + "\nend\n";
    ReportResourceFile file = ReportResourceFile::Parse(text, "blank.rpt");
    // Find returns null for an unknown name where Get throws, so a lost report stops the test here
    // with a plain failure.
    ASSERT_NE(file.Find("R"), nullptr);
    EXPECT_TRUE(file.Get("R").bands.at(0).pageAfter);
  }
}

TEST(ReportDefTest, MissingFileAndUnknownReport) {
  // A file that cannot be opened raises the same exception type as a syntax error, while an
  // unknown name in a good file raises out_of_range.
  EXPECT_THROW(ReportResourceFile::Load(TestDir() + "/no-such-file.rpt"), DefinitionError);
  const auto file = ReportResourceFile::Load(TestDir() + "/sample.rpt");
  EXPECT_THROW(file.Get("NoSuchReport"), std::out_of_range);
  EXPECT_EQ(file.Find("NoSuchReport"), nullptr);
}

TEST(ReportDefTest, RegistryFindsReportsOfEveryModule) {
  auto& registry = ReportRegistry::Instance();
  // The instance lives as long as the program, so reports registered earlier in the same run must
  // go first.
  registry.Clear();
  registry.AddFile(TestDir() + "/sample.rpt");
  registry.AddText("report Other\n  detail D at(0,0,1,1)\n  end\nend\n", "other.rpt");
  // The lookup ignores case, but the name keeps the spelling of the definition.
  EXPECT_EQ(registry.Get("SMALLLISTING")->name, "SmallListing");
  EXPECT_EQ(registry.Get("other")->sourceFile, "other.rpt");
  EXPECT_THROW(registry.Get("Missing"), std::out_of_range);
  // The report statement lacks its name, so adding the text fails with the parser's own exception.
  EXPECT_THROW(registry.AddText("report\nend\n", "broken.rpt"), DefinitionError);
  registry.Clear();
  EXPECT_THROW(registry.Get("Other"), std::out_of_range);
}

}  // namespace
}  // namespace plr::report
