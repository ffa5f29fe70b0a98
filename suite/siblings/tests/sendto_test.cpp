// The list export writes every row of a list to TAB- and comma-separated files, the clipboard and
// the printer, with the heading and sort order it is given.
#include "platform/ui/window.h"
#include "platform/ui/window_def.h"
#include "suite/siblings/tests/fixture.h"

namespace plr::siblings::testing {
namespace {

// The rows of a list as its page would hold them.
class Rows : public ui::ListData {
 public:
  // Each string becomes the text of one cell, with its other fields left empty or zero. The row
  // takes as many cells as are given, so a test must supply one for each column, the hidden one
  // included.
  void Add(std::vector<std::string> cells) {
    ui::ListRow row;
    for (auto& c : cells) row.cells.push_back(ui::ListCell{std::move(c), {}, 0, 0, {}, 0});
    rows_.push_back(std::move(row));
  }
  int RowCount() const override { return static_cast<int>(rows_.size()); }
  // The index is not checked, so callers must stay within 0 to RowCount() - 1.
  const ui::ListRow& Row(int i) const override { return rows_[static_cast<std::size_t>(i)]; }

 private:
  std::vector<ui::ListRow> rows_;
};

// The script is queued on driver_ before SENDTO_WINDOW is called, because the call returns only
// once the window has closed. params_ holds plain pointers to window_ and rows_, which are
// declared before it and so outlive it.
class SendToTest : public SiblingsTest {
 protected:
  void SetUp() override {
    SiblingsTest::SetUp();
    // The item lookup list's columns, and a hidden column of width 0.
    defs_ = ui::ResourceFile::Parse(
        "window Items \"Items\" at(0,0,400,200)\n"
        "  list ?Browse:1 at(0,0,400,200) format(\"50L(2)|M*~Item ID~@s15@108L(2)|M*~Description~@s60@"
        "45R(1)|M*~On Hand~@n-15.4b@0L|~Hidden~@s5@\")\n"
        "end\n",
        "items.win");
    window_ = std::make_unique<ui::Window>(defs_.Get("Items"));
    // The On Hand cells carry leading blanks, as a formatted number does, and the fourth cell
    // belongs to the hidden column. The expected outputs below show the blanks trimmed and the
    // fourth cell left out.
    rows_.Add({"BOLT-10", "Hex bolt, 3/8\" x 2", "    12.0000", "x"});
    rows_.Add({"NUT-4", "Nut\twith tab", "  -3.5000", "y"});
    rows_.Add({"WIRE", "Wire, 500', \"THHN\"", "", "z"});
    params_.HEADER = "Inventory Items";
    params_.SORTORDER = "Item ID";
    params_.LISTWINDOW = window_.get();
    params_.LISTCONTROL = window_->Id("?Browse:1");
    params_.Q = &rows_;
    // The name has no extension, so the window adds one that follows the format: .txt or .csv.
    params_.FILENAME = plrdata::APPDATAFOLDER.str() + "\\Brookfax\\Item Price File";
  }
  std::filesystem::path Default(const char* ext) const {
    return dir_ / "appdata" / "Brookfax" / (std::string("Item Price File") + ext);
  }

  ui::ResourceFile defs_;
  std::unique_ptr<ui::Window> window_;
  Rows rows_;
  SENDTOWINDOWPARAMETERSTYPE params_;
};

TEST_F(SendToTest, WritesTabAndCommaSeparatedFilesWithTheHeading) {
  driver_.In("SendToWindow")
      .Do([this](ui::Window& w) {
        EXPECT_EQ(w.Screen(w.Id("?FileName")), Default(".txt").string());
        EXPECT_EQ(w.Screen(w.Id("?Header")), "Inventory Items");
        EXPECT_EQ(w.Screen(w.Id("?RowCount")), "3 rows");
      })
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Call([this] { SENDTO_WINDOW(params_); }), 1);
  // A tab inside a cell would start a new column, so the one in "Nut\twith tab" is written as a
  // blank. Quotes and commas stay as they are, and WIRE's empty quantity still gets its separator,
  // which leaves a tab at the line's end.
  EXPECT_EQ(ReadFile(Default(".txt")),
            "Inventory Items\n"
            "Sort Order: Item ID\n"
            "Item ID\tDescription\tOn Hand\n"
            "BOLT-10\tHex bolt, 3/8\" x 2\t12.0000\n"
            "NUT-4\tNut with tab\t-3.5000\n"
            "WIRE\tWire, 500', \"THHN\"\t\n");

  // Comma-separated: the extension follows the format, quotes where needed.
  driver_.In("SendToWindow")
      .Press("?Format:Comma")
      .Do([this](ui::Window& w) { EXPECT_EQ(w.Screen(w.Id("?FileName")), Default(".csv").string()); })
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Call([this] { SENDTO_WINDOW(params_); }), 1);
  // Here a cell is quoted only when it holds a comma or a quote, with inner quotes doubled: 3/8" x
  // 2 becomes 3/8"" x 2. The tab in NUT-4 separates nothing in this format and is kept.
  EXPECT_EQ(ReadFile(Default(".csv")),
            "Inventory Items\n"
            "Sort Order: Item ID\n"
            "Item ID,Description,On Hand\n"
            "BOLT-10,\"Hex bolt, 3/8\"\" x 2\",12.0000\n"
            "NUT-4,Nut\twith tab,-3.5000\n"
            "WIRE,\"Wire, 500', \"\"THHN\"\"\",\n");
}

TEST_F(SendToTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  // An ofstream does not create folders, so the folder has to exist before the old file can be
  // written.
  std::filesystem::create_directories(Default(".txt").parent_path());
  { std::ofstream(Default(".txt")) << "keep me"; }
  params_.FILEFORMAT = 0;
  // Answering No returns to the open window, so the script still has to press Cancel, which gives
  // 2.
  driver_.In("SendToWindow")
      .Press("?IncludeHeading")
      .Press("?OK")
      .Answer("&No")
      .Press("?Cancel")
      .ExpectClose(2);
  EXPECT_EQ(Call([this] { SENDTO_WINDOW(params_); }), 2);
  EXPECT_EQ(ReadFile(Default(".txt")), "keep me");

  driver_.In("SendToWindow").Press("?IncludeHeading").Press("?OK").Answer("&Yes").ExpectClose(1);
  EXPECT_EQ(Call([this] { SENDTO_WINDOW(params_); }), 1);
  // The first 29 characters are the 28 of the column line with its line end, plus the B of
  // BOLT-10. This shows that both the heading and the sort order are gone while the column names
  // stay.
  EXPECT_EQ(ReadFile(Default(".txt")).substr(0, 29), "Item ID\tDescription\tOn Hand\nB");

  // A name without a folder goes into the list's folder.
  driver_.In("SendToWindow").Type("?FileName", "mine").Press("?OK").ExpectClose(1);
  EXPECT_EQ(Call([this] { SENDTO_WINDOW(params_); }), 1);
  EXPECT_TRUE(std::filesystem::exists(Default(".txt").parent_path() / "mine.txt"));
}

TEST_F(SendToTest, SendsToTheClipboardAndThePrinter) {
  params_.SENDTOWHAT = 1;
  params_.FILEFORMAT = 1;
  // Columns are counted from 0 in the list's own order, and excluding one does not shift the
  // others: 1 leaves out Description, and 2 still means On Hand.
  params_.COLUMNEXCLUDED[1] = 1;
  params_.COLUMNHEADER[2] = "Quantity";
  driver_.In("SendToWindow")
      .Do([](ui::Window& w) { EXPECT_FALSE(w.IsEnabled(w.Id("?FileName"))); })
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Call([this] { SENDTO_WINDOW(params_); }), 1);
  EXPECT_EQ(
      desktop_.clipboard(),
      "Inventory Items\nSort Order: Item ID\nItem ID,Quantity\nBOLT-10,12.0000\nNUT-4,-3.5000\nWIRE,\n");

  params_.SENDTOWHAT = 2;
  driver_.In("SendToWindow").Press("?OK").ExpectClose(1);
  EXPECT_EQ(Call([this] { SENDTO_WINDOW(params_); }), 1);
  const auto printed = desktop_.printed();
  // An assertion that ends the test, since printed[0] is read next.
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].pages, 1);
  EXPECT_EQ(printed[0].request.title, "Inventory Items");
  for (const char* text : {"\"Harbour Electric\"", "\"Inventory Items\"", "\"Sort Order: Item ID\"",
                           "\"Quantity\"", "\"NUT-4\"", "\"-3.5000\"", "\"Page    1\""}) {
    EXPECT_NE(printed[0].dump.find(text), std::string::npos) << text << "\n" << printed[0].dump;
  }
  // Searched without the surrounding quotes, so the text would be found anywhere in a printed
  // string.
  EXPECT_EQ(printed[0].dump.find("Hex bolt"), std::string::npos) << "an excluded column is not printed";

  // A cancelled printer choice leaves the window open.
  desktop_.SetPrintOutcome(PrintOutcome::kCancelled);
  driver_.In("SendToWindow").Press("?OK").Press("?Cancel").ExpectClose(2);
  EXPECT_EQ(Call([this] { SENDTO_WINDOW(params_); }), 2);
}

// CollectRows is called directly, with no window. The total is an extra last row, so three rows
// give four; the blank quantity adds nothing: 12.0000 - 3.5000 = 8.5000.
TEST_F(SendToTest, TotalsAddUpTheMarkedColumns) {
  params_.TOTALS = 1;
  params_.COLUMNTOTAL[2] = 1;
  const SendTable t = CollectRows(params_);
  ASSERT_EQ(t.rows.size(), 4u);
  EXPECT_EQ(t.rows.back(), (std::vector<std::string>{"Total", "", "8.5000"}));
  // Backslashes become slashes and the format's extension is added; the next check shows that a
  // name with an extension keeps it.
  EXPECT_EQ(DefaultSendFileName("C:\\x\\Brookfax\\Locations", SendFormat::kComma),
            "C:/x/Brookfax/Locations.csv");
  EXPECT_EQ(DefaultSendFileName("/a/list.dat", SendFormat::kTab), "/a/list.dat");
}

}  // namespace
}  // namespace plr::siblings::testing
