// The pick ticket print: what it lays out, its run in the report frame (previewer with PDF and
// e-mail but no export, direct print, a ticket not on file), and the ticket form saving a new ticket
// before it prints.
#include <fstream>
#include "platform/report/page_picture.h"
#include "platform/report/run_folder.h"

#include "plrin/domain/items/picture_store.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/pdf/generator.h"
#include "plrin/tests/ticket_fixture.h"
#include "plrin/tickets/pick_ticket_print.h"
#include "plrin/tickets/tests/report_capture.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/golden.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;

class PickTicketPrint : public TicketWindowsTest {
 protected:
  void SetUp() override {
    TicketWindowsTest::SetUp();
    EnsureGuiApp();
    // The PDF writer's status window works on its timer; tests let it run.
    driver_.Ticking(pdf::PdfReportGenerator::kStatusWindow);
    pd::GLO = {};
    pd::GLO.PRINTPREVIEW = 1;
    pd::PDFPATH = folder().string();
    pd::REPORTSHADINGCOLOR = -1;
    AddItem("BOLT", false, "MAIN", "A1");
    AddItem("NUT");
    AddItem("KIT");
    AddStock("BOLT", "MAIN", "A1", "50");
    SetSystem(1, 100);
    pd::COMPANYNAME = "Pallaro Supply";
  }
  // Runs the print procedure of a set on a ticket as the ticket form does.
  int Print(const domain::TicketFileSet& s, std::uint32_t ticket) {
    pd::DECIMALVARIABLE = Decimal(static_cast<std::int64_t>(ticket));
    pd::GLOBALRESPONSE = 0;
    if (s.index == 0) {
      PrintPickTicket();
    } else {
      PrintPickTicketB();
    }
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    return pd::GLOBALRESPONSE;
  }
  void Progress() { driver_.In("ReportProgress").Timer(); }
  CapturingOutput output_;
  report::ScopedReportOutput install_{output_};
  DesktopPrinting printing_;
};

TEST_F(PickTicketPrint, QuantitiesTakeThePlacesOfTheMostPreciseLineComponentsIncluded) {
  for (int set = 0; set < domain::kTicketSetCount; ++set) {
    const domain::TicketFileSet& s = *domain::AllTicketSets()[set];
    std::uint32_t ticket = AddTicket(s, 7);
    StoreLine(s, ticket, "BOLT", "MAIN", "A1", "2.5");
    std::uint32_t kit = StoreAssembly(s, ticket, "KIT", "1");
    StoreLine(s, ticket, "NUT", "MAIN", "A1", "1.125", kit);
    AddNote(std::string(s.notesOwner), std::to_string(ticket));
    report::RunFolder folder;
    core::PageList pages = BuildPickTicket(s, ticket, folder);
    ASSERT_EQ(pages.size(), 1u);
    const std::string dump = report::DumpPages(pages);
    EXPECT_NE(dump.find("\"(BOLT) BOLT description\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"2.500\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"1.125\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Asmbly at Loc: "), std::string::npos) << dump;
    // The destination wraps at a blank within its column.
    EXPECT_NE(dump.find("wrap \"Move to Loc: EAST\\nArea: B1\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"1 of 1\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Note (note):\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Pallaro Supply\""), std::string::npos) << dump;
    // The whole page of each file set, so a layout change shows as a reviewed difference
    // (PLR_UPDATE_GOLDEN=1).
    EXPECT_TRUE(testlib::MatchesGolden(dump, testlib::SourceFile("plrin/tickets/tests/golden/pick_ticket_" +
                                                                 std::to_string(set + 1) + ".txt")));
  }
  ExpectInvariant();
}

// A line of a bundle prints its components under it, indented, each with its quantity (for the
// line's quantity) and the place it is taken from: the line's location, at the component's own area
// when that location is its default (WIRE), else at the line's area (NUT, whose default is NORTH).
// They count as printed lines for the quantity picture and the pages; in both file sets.
TEST_F(PickTicketPrint, ABundleLinePrintsItsComponentsAndTheirPlacesUnderIt) {
  AddItem("WIRE", false, "MAIN", "B2");
  AddItem("CLIP", false, "NORTH", "N1");
  // A description of the field's full length wraps within the indented column, uncut.
  testlib::ChangeItem("CLIP", [](pd::INMASTERRecord& i) {
    i.Description = "Wire nut connector, yellow, for 12 to 10 AWG copper, box 100";
  });
  AddBundle("PACK", "MAIN", "A1");
  AddComponent("PACK", "WIRE", 1.5);
  AddComponent("PACK", "CLIP", 4);
  for (int set = 0; set < domain::kTicketSetCount; ++set) {
    const domain::TicketFileSet& s = *domain::AllTicketSets()[set];
    SCOPED_TRACE(set);
    const std::uint32_t ticket = AddTicket(s, 7);
    StoreLine(s, ticket, "PACK", "MAIN", "A1", "3");
    StoreLine(s, ticket, "BOLT", "MAIN", "A1", "2");
    AddNote(std::string(s.notesOwner), std::to_string(ticket));
    report::RunFolder folder;
    core::PageList pages = BuildPickTicket(s, ticket, folder);
    ASSERT_EQ(pages.size(), 1u);
    const std::string dump = report::DumpPages(pages);
    // The bundle line at the item column, its components 200 in, then the next line and the note.
    const std::size_t pack = dump.find("text 500,2500 2700x225 left \"Arial\" 7 400 0x000000 wrap \"(PACK) ");
    const std::size_t clip = dump.find("text 700,2725 2500x225 left \"Arial\" 7 400 0x000000 wrap \"(CLIP) ");
    const std::size_t wire = dump.find("text 700,2950 2500x225 left \"Arial\" 7 400 0x000000 wrap \"(WIRE) ");
    const std::size_t bolt = dump.find("text 500,3175 2700x225 left \"Arial\" 7 400 0x000000 wrap \"(BOLT) ");
    const std::size_t note = dump.find("\"Note (note):\"");
    ASSERT_NE(pack, std::string::npos) << dump;
    ASSERT_NE(clip, std::string::npos) << dump;
    ASSERT_NE(wire, std::string::npos) << dump;
    ASSERT_NE(bolt, std::string::npos) << dump;
    EXPECT_LT(bolt, note) << dump;
    // Each row's quantity and source: the bundle's own, then 12 CLIP at MAIN A1 and 4.5 WIRE at MAIN B2
    // (the places take the most precise quantity's decimals).
    auto row = [&](std::size_t from, std::size_t to) { return dump.substr(from, to - from); };
    EXPECT_NE(row(pack, clip).find("\"3.0\""), std::string::npos) << row(pack, clip);
    EXPECT_NE(row(pack, clip).find("\"Loc: MAIN  Area: A1\""), std::string::npos) << row(pack, clip);
    EXPECT_NE(row(clip, wire)
                  .find("wrap \"(CLIP) Wire nut connector, yellow, for 12 to 10 AWG\\ncopper, box 100\""),
              std::string::npos)
        << row(clip, wire);
    EXPECT_NE(row(clip, wire).find("\"12.0\""), std::string::npos) << row(clip, wire);
    EXPECT_NE(row(clip, wire).find("\"Loc: MAIN  Area: A1\""), std::string::npos) << row(clip, wire);
    EXPECT_NE(row(clip, wire).find("wrap \"Move to Loc: EAST\\nArea: B1\""), std::string::npos);
    EXPECT_NE(row(wire, bolt).find("\"4.5\""), std::string::npos) << row(wire, bolt);
    EXPECT_NE(row(wire, bolt).find("\"Loc: MAIN  Area: B2\""), std::string::npos) << row(wire, bolt);
    EXPECT_TRUE(
        testlib::MatchesGolden(dump, testlib::SourceFile("plrin/tickets/tests/golden/pick_ticket_bundle_" +
                                                         std::to_string(set + 1) + ".txt")));
    // With its two components the bundle line takes three of a page's 32 lines.
    const std::uint32_t full = AddTicket(s, 7);
    StoreLine(s, full, "PACK", "MAIN", "A1", "1");
    for (int i = 0; i < 29; ++i) StoreLine(s, full, "BOLT", "MAIN", "A1", "1");
    report::RunFolder one;
    pages = BuildPickTicket(s, full, one);
    ASSERT_EQ(pages.size(), 1u);
    StoreLine(s, full, "BOLT", "MAIN", "A1", "1");
    report::RunFolder two;
    pages = BuildPickTicket(s, full, two);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(report::DumpPages({pages[0]}).find("\"1 of 2\""), std::string::npos);
  }
  ExpectInvariant();
}

// Pages of 32 lines: a full page that is not the last ends with the continuation band, and the
// page text follows the line count; the notes come after the ticket's own lines and before the
// component lines.
TEST_F(PickTicketPrint, PagesHoldThirtyTwoLinesAndContinue) {
  struct Case {
    int own;
    int components;
    bool note;
    std::size_t pages;
  };
  for (const Case c : {Case{32, 0, false, 1}, Case{33, 0, false, 2}, Case{0, 40, false, 2},
                       Case{0, 0, false, 1}, Case{2, 2, true, 1}}) {
    SCOPED_TRACE(std::to_string(c.own) + "+" + std::to_string(c.components));
    const domain::TicketFileSet& s = domain::SecondTicketSet();
    const std::uint32_t ticket = AddTicket(s, 7);
    for (int i = 0; i < c.own; ++i) StoreLine(s, ticket, "BOLT", "MAIN", "A1", "1");
    if (c.components > 0) {
      const std::uint32_t kit = StoreAssembly(s, ticket, "KIT", "1");
      for (int i = 0; i < c.components; ++i) StoreLine(s, ticket, "NUT", "MAIN", "A1", "1", kit);
    }
    if (c.note) AddNote(std::string(s.notesOwner), std::to_string(ticket));
    report::RunFolder folder;
    const core::PageList pages = BuildPickTicket(s, ticket, folder);
    ASSERT_EQ(pages.size(), c.pages);
    const std::string first = report::DumpPages({pages[0]});
    const std::string last = report::DumpPages({pages.back()});
    const std::string total = std::to_string(c.pages);
    EXPECT_NE(first.find("\"1 of " + total + "\""), std::string::npos) << first;
    EXPECT_NE(last.find("\"" + total + " of " + total + "\""), std::string::npos) << last;
    EXPECT_EQ(first.find("Continued on next page.") != std::string::npos, c.pages > 1) << first;
    EXPECT_EQ(last.find("Continued on next page."), std::string::npos) << last;
    EXPECT_NE(last.find("Filled by:"), std::string::npos) << last;
    if (c.note) {
      // The note band: after the ticket's own lines, before the component lines.
      const std::size_t note = first.find("\"Note (note):\"");
      ASSERT_NE(note, std::string::npos) << first;
      EXPECT_LT(first.rfind("(BOLT)"), note) << first;
      EXPECT_LT(note, first.find("(NUT)")) << first;
    }
  }
  EXPECT_EQ(PickTicketPages(0), 1);
  EXPECT_EQ(PickTicketPages(64), 2);
  EXPECT_EQ(PickTicketPages(65), 3);
  ExpectInvariant();
}

// The logo of the heading: its row's scale (50 to 250 percent, anything else 100) sizes it; "C"
// places it beside the company text (100 clear of it), "C" with alignment "A" above it, "L" prints
// it alone, "N" prints the text alone. Above the text the heading grows and the lines make room, so
// a page still holds 32 of them; in both file sets.
TEST_F(PickTicketPrint, TheLogoTakesItsScaleAndPlacement) {
  const std::string png =
      std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x01\x08\x06\0\0\0", 24) +
      std::string(
          "\xf4\x22\x7f\x8a\0\0\0\x0dIDATx\x9c\x63\x60\x60\x60\xf8\x0f\0\x01\x04\x01\0\x5f\x2c\xd7\x42\0\0\0"
          "\0IEND\xae\x42\x60\x82",
          41);
  const auto file = folder() / "logo.png";
  std::ofstream(file, std::ios::binary) << png;
  {
    pd::SYSTEMSRecord sys;
    data::FileManager systems(pd::SYSTEMSSchema(), sys);
    ASSERT_EQ(systems.SetFileOrder(), data::Status::kOk);
    ASSERT_EQ(systems.TryNext(), data::Status::kOk);
    sys.InvoiceLogoID = "LOGO";
    ASSERT_EQ(systems.Update(), data::Status::kOk);
  }
  pd::IMAGESRecord row;
  data::FileManager images(pd::IMAGESSchema(), row);
  row.Type = "ARInvoice";
  row.StringID = "LOGO";
  row.FileName = file.string();
  ASSERT_EQ(images.Insert(), data::Status::kOk);
  ASSERT_TRUE(StorePictureFile(row));
  auto logoRow = [&](std::uint32_t scale, const char* position, const char* alignment) {
    row.Scale = scale;
    row.Position = position;
    row.Alignment = alignment;
    ASSERT_EQ(images.Update(), data::Status::kOk);
  };
  struct Case {
    std::uint32_t scale;
    const char* position;
    const char* alignment;
    const char* image;        // "x,y wxh" on the page, empty when none
    const char* name;         // where the company name starts, empty when hidden
    const char* description;  // where the ticket's description caption starts
    const char* firstLine;    // the first line band's item text: place, size and print
  };
  // The heading band starts at 500,400; the text 750 in; the body at 2500. Above the text the
  // heading grows by the picture's height + 650, the line band takes what is left for 32 lines and
  // the closing band, with its print as small as its two text lines need; 250 percent there is
  // shortened to the tallest picture that leaves lines of 167.
  const Case cases[] = {
      {200, "C", "", "230,400 3000x1700", "3330,400", "500,1500", "500,2500 2700x225 left \"Arial\" 7"},
      {300, "C", "", "230,400 1500x850 ", "1830,400", "500,1500", "500,2500 2700x225 left \"Arial\" 7"},
      {100, "C", "A", "500,950 1500x850 ", "500,1900", "500,3000", "500,4000 2700x181 left \"Arial\" 5"},
      {50, "C", "A", "500,950 750x425 ", "500,1475", "500,2575", "500,3575 2700x194 left \"Arial\" 6"},
      {250, "C", "A", "500,950 2304x1306", "500,2356", "500,3456", "500,4456 2700x167 left \"Arial\" 5"},
      {100, "L", "", "500,400 1500x850 ", "", "500,1500", "500,2500 2700x225 left \"Arial\" 7"},
      {100, "L", "A", "500,400 1500x850 ", "", "500,1500", "500,2500 2700x225 left \"Arial\" 7"},
      {100, "N", "", "", "1250,400", "500,1500", "500,2500 2700x225 left \"Arial\" 7"},
  };
  for (int set = 0; set < domain::kTicketSetCount; ++set) {
    const domain::TicketFileSet& s = *domain::AllTicketSets()[set];
    const std::uint32_t ticket = AddTicket(s, 7);
    StoreLine(s, ticket, "BOLT", "MAIN", "A1", "1");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(set) + c.position + c.alignment + std::to_string(c.scale));
      logoRow(c.scale, c.position, c.alignment);
      report::RunFolder folder;
      const std::string dump = report::DumpPages(BuildPickTicket(s, ticket, folder));
      const std::size_t image = dump.find("image ");
      ASSERT_EQ(image != std::string::npos, *c.image != '\0') << dump;
      if (image != std::string::npos) {
        EXPECT_EQ(dump.substr(image + 6, std::string(c.image).size()), c.image) << dump;
      }
      const std::size_t name = dump.find("\"Pallaro Supply\"");
      ASSERT_EQ(name != std::string::npos, *c.name != '\0') << dump;
      if (name != std::string::npos) {
        EXPECT_EQ(dump.substr(dump.rfind("\ntext ", name) + 6, std::string(c.name).size()), c.name) << dump;
      }
      EXPECT_NE(dump.find(std::string("text ") + c.description +
                          " 1100x167 left \"Arial\" 8 400 0x000000 \"DESCRIPTION:\""),
                std::string::npos)
          << dump;
      EXPECT_NE(dump.find(std::string("text ") + c.firstLine), std::string::npos) << dump;
    }
    // The page rule holds under the tallest heading: 32 lines fit one page, the 33rd continues.
    logoRow(250, "C", "A");
    for (int i = 1; i < 32; ++i) StoreLine(s, ticket, "BOLT", "MAIN", "A1", "1");
    {
      report::RunFolder folder;
      const core::PageList pages = BuildPickTicket(s, ticket, folder);
      ASSERT_EQ(pages.size(), 1u);
      const std::string dump = report::DumpPages(pages);
      EXPECT_NE(dump.find("\"1 of 1\""), std::string::npos) << dump;
      EXPECT_NE(dump.find("Filled by:"), std::string::npos) << dump;
    }
    StoreLine(s, ticket, "BOLT", "MAIN", "A1", "1");
    {
      report::RunFolder folder;
      const core::PageList pages = BuildPickTicket(s, ticket, folder);
      ASSERT_EQ(pages.size(), 2u);
      EXPECT_NE(report::DumpPages({pages[0]}).find("Continued on next page."), std::string::npos);
      const std::string last = report::DumpPages({pages[1]});
      EXPECT_NE(last.find("\"2 of 2\""), std::string::npos) << last;
      EXPECT_NE(last.find("Filled by:"), std::string::npos) << last;
    }
  }
  ExpectInvariant();
}

TEST_F(PickTicketPrint, PrintOnANewTicketSavesItFirstAndCancelThenKeepsIt) {
  driver_.In("UpdateINTicket").Press("?INSERTDETAIL");
  driver_.In("UpdateINTkDet")
      .Type("?INTD:ItemID", "BOLT")
      .Type("?INTD:Quantity", "4")
      .Type("?INTD:LocationTo", "EAST")
      .Type("?INTD:BinTo", "B1")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINTicket").Press("?PRINT");
  Progress();
  driver_.In("ReportPreview").Press("?Close");
  driver_.In("UpdateINTicket")
      .Do([this](ui::Window& w) {
        EXPECT_EQ(output_.previews.size(), 1u);
        EXPECT_FALSE(w.IsEnabled(w.Id("?INT:Type")));
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(&UpdateINTicket, ui::request::kInsert), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(output_.previews.size(), 1u);
  const std::string& dump = output_.previews[0].dump;
  EXPECT_NE(dump.find("\"100\""), std::string::npos) << dump;  // the number taken at the save
  domain::TicketFiles files(domain::FirstTicketSet());
  ASSERT_EQ(files.Headers().SetFileOrder(), data::Status::kOk);
  ASSERT_EQ(files.Headers().TryNext(), data::Status::kOk);
  EXPECT_EQ(files.header().TicketNumber.str(), "100");
  EXPECT_EQ(Lines(domain::FirstTicketSet(), files.header().TicketID).size(), 1u);
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(4));
  EXPECT_EQ(domain::ProposedTicketNumber(), std::optional<std::uint32_t>(101));
  ExpectInvariant();
}

// The right-click menu of Print: the direct choice prints straight to the printer with the preview
// option cleared for that print only; Cancel prints nothing.
TEST_F(PickTicketPrint, PrintMenuPrintsDirectlyOnceOrNotAtAll) {
  const domain::TicketFileSet& s = domain::FirstTicketSet();
  const std::uint32_t ticket = AddTicket(s, 7);
  StoreLine(s, ticket, "BOLT", "MAIN", "A1", "2");
  domain::TicketFiles files(s);
  ASSERT_EQ(files.FetchHeader(ticket), data::Status::kOk);
  pd::INT = files.header();
  driver_.In("UpdateINTicket").KeyOn("?PRINT", "MouseRight").ChoosePopup(3);
  driver_.In("UpdateINTicket").KeyOn("?PRINT", "MouseRight").ChoosePopup(2);
  Progress();
  driver_.In("UpdateINTicket")
      .Do([this](ui::Window&) {
        EXPECT_EQ(printing_.desktop.printed().size(), 1u);
        EXPECT_EQ(pd::GLO.PRINTPREVIEW, 1);
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(&UpdateINTicket, ui::request::kChange), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.popups().size(), 2u);
  EXPECT_EQ(driver_.popups()[0].menu.items[1].text, "Print Report Directly to Default Printer");
  ASSERT_EQ(printing_.desktop.printed().size(), 1u);
  EXPECT_EQ(printing_.desktop.printed()[0].request.title, "Pick Ticket");
  EXPECT_TRUE(output_.previews.empty());
  ExpectInvariant();
}

TEST_F(PickTicketPrint, PreviewOffersPdfAndEmailButNoExportAndWritesThePdf) {
  const domain::TicketFileSet& s = domain::FirstTicketSet();
  const std::uint32_t ticket = AddTicket(s, 7);
  // 40 lines: two pages, each with its own "page of pages".
  for (int i = 0; i < 40; ++i) StoreLine(s, ticket, "BOLT", "MAIN", "A1", "1");
  const std::string pdfFile = (folder() / "ticket.pdf").string();
  Progress();
  driver_.In("ReportPreview")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?PageText").text, "Page 1 of 2");
        EXPECT_FALSE(w.IsVisible(w.Id("?Export")));
        EXPECT_TRUE(w.IsVisible(w.Id("?Pdf")));
        EXPECT_TRUE(w.IsVisible(w.Id("?Email")));
      })
      .Press("?Pdf");
  driver_.AnswerFile(pdfFile).Answer("&No").Answer("&OK");  // where the PDF was saved
  driver_.In("ReportPreview").Press("?Close");
  EXPECT_EQ(Print(s, ticket), 1);
  ASSERT_EQ(output_.previews.size(), 1u);
  EXPECT_EQ(output_.previews[0].title, "Pick Ticket");
  EXPECT_EQ(output_.previews[0].pages, 2u);
  EXPECT_NE(output_.previews[0].dump.find("\"1 of 2\""), std::string::npos);
  EXPECT_NE(output_.previews[0].dump.find("\"2 of 2\""), std::string::npos);
  const std::string text = RunTool({"pdftotext", "-layout", pdfFile, "-"});
  EXPECT_NE(text.find("PICK TICKET"), std::string::npos) << text;
  EXPECT_NE(text.find("2 of 2"), std::string::npos) << text;
  EXPECT_TRUE(printing_.desktop.opened().empty());
  // The user's preview option is read, never written.
  EXPECT_EQ(pd::GLO.PRINTPREVIEW, 1);
}

TEST_F(PickTicketPrint, DirectPrintPrintFromThePreviewerAndATicketNotOnFile) {
  const domain::TicketFileSet& s = domain::SecondTicketSet();
  const std::uint32_t ticket = AddTicket(s, 7);
  StoreLine(s, ticket, "BOLT", "MAIN", "A1", "3");
  pd::GLO.PRINTPREVIEW = 0;
  Progress();
  EXPECT_EQ(Print(s, ticket), 1);
  ASSERT_EQ(printing_.desktop.printed().size(), 1u);
  EXPECT_EQ(printing_.desktop.printed()[0].request.title, "Pick Ticket");
  EXPECT_FALSE(printing_.desktop.printed()[0].request.preview);
  EXPECT_NE(printing_.desktop.printed()[0].dump.find("PICK TICKET"), std::string::npos);
  EXPECT_TRUE(output_.previews.empty());

  // Print from the previewer: the same job.
  pd::GLO.PRINTPREVIEW = 1;
  Progress();
  driver_.In("ReportPreview").Press("?Print");
  EXPECT_EQ(Print(s, ticket), 1);
  ASSERT_EQ(printing_.desktop.printed().size(), 2u);
  EXPECT_EQ(printing_.desktop.printed()[1].request.title, "Pick Ticket");
  EXPECT_EQ(output_.previews.size(), 1u);
  output_.previews.clear();

  // A ticket that is not on file prints nothing, says so, and answers 2.
  driver_.Answer("&OK");
  EXPECT_EQ(Print(s, ticket + 100), 2);
  EXPECT_EQ(printing_.desktop.printed().size(), 2u);
  EXPECT_TRUE(output_.previews.empty());
}

}  // namespace
}  // namespace plr::in::testing
