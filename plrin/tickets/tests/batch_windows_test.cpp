// The batch list, the batch form and the proof listing through the scripted driver.
#include <gtest/gtest.h>

#include "platform/core/picture.h"

#include <fstream>
#include <sstream>

#include "plrin/domain/batches/claims.h"
#include "plrin/pdf/generator.h"
#include "plrin/tests/batches_fixture.h"
#include "plrin/tickets/batch_list.h"
#include "plrin/tickets/tests/report_capture.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in {
void BrowseINBatch();
void BrowseINBatchB();
}  // namespace plr::in

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using domain::FirstTicketSet;
using domain::SecondTicketSet;

std::vector<std::string> Column(ui::Window& w, const char* list, int column) {
  std::vector<std::string> out;
  const ui::ListData* data = w.Ctl(list).list;
  for (int r = 0; data != nullptr && r < data->RowCount(); ++r) {
    out.push_back(data->Row(r).cells[static_cast<std::size_t>(column - 1)].text);
  }
  return out;
}

class BatchWindowsTest : public BatchesTest {
 protected:
  void SetUp() override {
    BatchesTest::SetUp();
    EnsureGuiApp();
    driver_.Ticking(pdf::PdfReportGenerator::kStatusWindow);
    pd::PDFPATH = folder().string();
    pd::COMPANYNAME = "Brookside Supply";
    AddItem("BOLT");
    AddStock("BOLT", "WH", "A1", "100");
    AddBatch(1, "ADM", 0, "", 1, "Week 50");
    AddBatch(2, "WHS", 1, "", 2, "Shop");
    AddBatch(3, "WHS", 2, "", 3, "Service");
    ticket_ = AddTicket(FirstTicketSet(), 1);
    AddLine(FirstTicketSet(), ticket_, "BOLT", "WH", "A1", "1.5");
    AddLine(FirstTicketSet(), ticket_, "BOLT", "WH", "A1", "2");
  }
  void Open(int request = 0) {
    pd::GLOBALREQUEST = static_cast<std::uint8_t>(request);
    BrowseINBatch();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
  void OpenSecondSet() {
    pd::GLOBALREQUEST = 0;
    BrowseINBatchB();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
  // Second-set tickets of batch 1 with these descriptions, numbered downwards from 9.
  void AddSecondSetTickets(std::initializer_list<const char*> descriptions) {
    for (const char* d : descriptions) {
      const std::uint32_t t = AddTicket(SecondTicketSet(), 1);
      domain::TicketFiles files(SecondTicketSet());
      ASSERT_EQ(files.FetchHeader(t), data::Status::kOk);
      files.header().Description = d;
      files.header().TicketNumber = std::to_string(10 - t);
      ASSERT_EQ(files.Headers().TryUpdate(), data::Status::kOk);
    }
  }
  DesktopPrinting printing_;
  CapturingOutput output_;
  report::ScopedReportOutput install_{output_};
  std::uint32_t ticket_ = 0;
};

TEST_F(BatchWindowsTest, ListsBatchesWithTheSecurityDisplayAndTagsWithClaims) {
  auto tagged = [this](bool on) {
    return [this, on](ui::Window& w) {
      EXPECT_EQ(w.Ctl("?BROWSE:1").list->Row(0).cells[0].icon, on ? 2 : 1);
      if (on) {
        EXPECT_EQ(Claim(1), "ADM");
      }
    };
  };
  driver_.In("BrowseINBatch")
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?BROWSE:1", 4), (std::vector<std::string>{"Week 50", "Shop", "Service"}));
        // Batch 1 holds an unposted ticket: bold.
        EXPECT_EQ(w.Ctl("?BROWSE:1").list->Row(0).cells[3].style, 2);
        EXPECT_EQ(w.Ctl("?BROWSE:1").list->Row(1).cells[3].style, 1);
        EXPECT_EQ(Column(w, "?LIST", 1).size(), 1u);
        EXPECT_EQ(w.Ctl("?TICKETGROUP").text, "Tickets in Highlighted Batch");
      })
      .Press("?DASTAG")
      .Do(tagged(true))
      // A click in the tag column tags and untags as the button does; elsewhere it only selects.
      .ClickCell("?BROWSE:1", 1, 4)
      .Do(tagged(true))
      .ClickCell("?BROWSE:1", 1, 1)
      .Do(tagged(false))
      .ClickCell("?BROWSE:1", 1, 1)
      .Do(tagged(true))
      .SelectRow("?BROWSE:1", 2)
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?TICKETGROUP").text,
                  "Tickets in Highlighted Batch can only be modified by user WHS");
        EXPECT_FALSE(w.IsEnabled(w.Id("?LIST")));
        EXPECT_TRUE(w.IsVisible(w.Id("?LIST")));
      })
      .Press("?DASTAG")
      .Answer("&OK")
      .SelectRow("?BROWSE:1", 3)
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?TICKETGROUP").text, "Tickets in Highlighted Batch can only be viewed by user WHS");
        EXPECT_FALSE(w.IsVisible(w.Id("?LIST")));
      })
      .Press("?CLOSE")
      .ExpectClose(1);
  Open();
  ASSERT_GE(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Unable to Tag Batch");
  EXPECT_EQ(driver_.messages()[0].request.text, "This batch can only be tagged by user WHS.");
  // Closing released the claim.
  EXPECT_EQ(Claim(1), "");
}

TEST_F(BatchWindowsTest, ReadOnlyUsersAreRefusedTagsTransfersAndOrder) {
  pd::INREADONLY = 1;
  driver_.In("BrowseINBatch")
      .Press("?DASTAG")
      .Answer("&OK")
      .Press("?DASTAGALL")
      .Answer("&OK")
      .Press("?MOVEDOWN")
      .Answer("&OK")
      .Press("?MOVESELECTED")
      .Answer("&OK")
      .Press("?POST")
      .Answer("&OK")
      .Press("?CHANGEBATCH");
  // Change opens the form to change; its OK is refused and the form stays.
  driver_.In("UpdateINBatch")
      .Do([](ui::Window& w) { EXPECT_EQ(w.title, "Changing a Batch"); })
      .Press("?OK")
      .Answer("&OK")
      .Press("?CANCEL")
      .ExpectClose(2);
  driver_.In("BrowseINBatch").Press("?CLOSE").ExpectClose(1);
  Open();
  for (const auto& m : driver_.messages()) EXPECT_EQ(m.request.title, "Insufficient Access");
  EXPECT_EQ(driver_.messages().size(), 6u);
  EXPECT_EQ(Claim(1), "");
  EXPECT_EQ(BatchOrder()[0].second, 1);
}

TEST_F(BatchWindowsTest, BatchFormChecksTheIdAndPlacesANewBatchLast) {
  driver_.In("BrowseINBatch").Press("?INSERTBATCH");
  driver_.In("UpdateINBatch")
      .Do([](ui::Window& w) { EXPECT_EQ(w.title, "Adding a Batch"); })
      .Type("?INB:BATCHID", "65534")
      .Type("?INB:DESCRIPTION", "Returns")
      .Press("?OK")
      .Answer("&OK")
      .Type("?INB:BATCHID", "2")
      .Press("?OK")
      .Answer("&OK")
      .Type("?INB:BATCHID", "9")
      .Choose("?LOC:SECURE", "Hide from other users")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("BrowseINBatch").Press("?CLOSE").ExpectClose(1);
  Open();
  ASSERT_EQ(driver_.messages().size(), 2u);
  EXPECT_EQ(driver_.messages()[0].request.text, "The batch number must be between 1 and 65533.");
  EXPECT_EQ(driver_.messages()[1].request.text, "Batch 2 already exists. Please enter another batch number.");
  const auto b = Batch(9);
  EXPECT_EQ(b.Description, core::Text<25>("Returns"));
  EXPECT_EQ(b.UserID, core::Text<10>("ADM"));
  EXPECT_EQ(b.ReInsert, 1);
  EXPECT_EQ(b.Secure, 2);
  EXPECT_EQ(b.SortID, 4u);
}

// The batch description's text case: the stored rule applies when the form opens, Ctrl+click
// chooses another, which is stored for the next form.
TEST_F(BatchWindowsTest, BatchFormDescriptionTextCase) {
  siblings::GETCASE("UPRINB:Description");
  driver_.In("BrowseINBatch").Press("?CHANGEBATCH");
  driver_.In("UpdateINBatch")
      .Do([](ui::Window& w) { EXPECT_TRUE(w.Ctl("?INB:DESCRIPTION").upper); })
      .KeyOn("?INB:DESCRIPTION", "CtrlMouseLeft")
      .ChoosePopup(2)
      .Type("?INB:DESCRIPTION", "week fifty")
      .Do([](ui::Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id("?INB:DESCRIPTION"))), "Week Fifty"); })
      .Press("?CANCEL")
      .ExpectClose(2);
  driver_.In("BrowseINBatch").Press("?CLOSE").ExpectClose(1);
  Open();
  EXPECT_EQ(siblings::GETCASE("000INB:Description"), "CAP");
  ASSERT_EQ(driver_.popups().size(), 1u);
  EXPECT_EQ(driver_.popups()[0].menu.items[2].text, "\u2022 ALL CAPS");
}

TEST_F(BatchWindowsTest, ProofListingOfTheTaggedBatches) {
  AddBatch(4, "ADM", 0, "", 4, "Second");
  const std::uint32_t t2 = AddTicket(FirstTicketSet(), 4);
  AddLine(FirstTicketSet(), t2, "BOLT", "WH", "A1", "1.5");
  AddLine(FirstTicketSet(), t2, "BOLT", "WH", "A1", "2.0001");
  AddTicket(FirstTicketSet(), 4, true);  // posted: not listed
  const auto rows = BuildTicketProof(FirstTicketSet(), {4, 1});
  std::vector<std::string> quantities;
  for (const ProofRow& r : rows) quantities.push_back(r.quantity);
  // Quantities and totals keep their 4 places.
  EXPECT_EQ(quantities,
            (std::vector<std::string>{"1.5000", "2.0000", "3.5000", "1.5000", "2.0001", "3.5001", "7.0001"}));
  EXPECT_TRUE(rows[0].first);
  EXPECT_FALSE(rows[1].first);
  EXPECT_EQ(rows[1].ticketNumber, "");
  EXPECT_EQ(rows[0].destination, "Job:   ");  // "Job: " + job + " " + cost code + " " + change order

  // Through the window: tag the highlighted batch on the way, preview it in the previewer (all
  // three output buttons), print from there and export the rows.
  pd::GLO.PRINTPREVIEW = 1;
  const std::string exportFile = (folder() / "proof.txt").string();
  driver_.In("BrowseINBatch").Press("?PROOFLIST");
  driver_.In("ReportProgress").Timer();
  driver_.In("ReportPreview")
      .Do([](ui::Window& w) {
        for (const char* b : {"?Print", "?Pdf", "?Email", "?Export"}) EXPECT_TRUE(w.IsVisible(w.Id(b))) << b;
      })
      .Press("?Export");
  driver_.AnswerFile(exportFile);
  driver_.In("BrowseINBatch").Press("?CLOSE").ExpectClose(1);
  Open();
  ASSERT_EQ(output_.previews.size(), 1u);
  EXPECT_EQ(output_.previews[0].title, "Inventory Pick Ticket Proof Listing");
  EXPECT_NE(output_.previews[0].dump.find("Inventory Pick Ticket Proof Listing"), std::string::npos);
  EXPECT_NE(output_.previews[0].dump.find("3.5000"), std::string::npos) << output_.previews[0].dump;
  EXPECT_EQ(pd::GLOBALRESPONSE, 1);
  std::ifstream in(exportFile);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "Brookside Supply\nInventory Ticket Proof Listing\n\n\tTicket Information\t\t\tTicket Detail "
            "Information\nTicket #\tDescription\tDate\tItem ID\tFrom\t\tTo\tQuantity\n" +
                Ticket(FirstTicketSet(), ticket_).TicketNumber.str() +
                "\t\t3/01/25\tBOLT\tWH\tA1\tJob:\t1.5000\n" +
                "\t\t\tBOLT\tWH\tA1\tJob:\t2.0000\n\t\t\t\t\t\tTicket Total:\t3.5000\n\n"
                "\t\t\t\t\t\tGrand Total:\t3.5000\n");
  EXPECT_EQ(Claim(1), "");

  // Printed directly: no previewer, the job named after the procedure.
  driver_.In("ReportProgress").Timer();
  pd::GLOBALRESPONSE = 0;
  PrintTicketProof(FirstTicketSet(), {1}, false);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(pd::GLOBALRESPONSE, 1);
  const auto printed = printing_.desktop.printed();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].request.title, "Inventory Pick Ticket Proof Listing");
  EXPECT_NE(printed[0].dump.find("Grand Totals:"), std::string::npos);
  EXPECT_EQ(output_.previews.size(), 1u);
}

// A line posting would refuse (a serialized item without its serial) is followed by an error row in
// posting's own words, printed across the detail columns and exported after three TABs; it counts
// in no total.
TEST_F(BatchWindowsTest, TheProofListingShowsALinePostingWouldRefuse) {
  AddItem("SAW", true);
  AddStock("SAW", "WH", "A1", "1");
  AddLayer("SAW", "WH", "A1", "1", 100.0, "SN-1");
  AddLine(FirstTicketSet(), ticket_, "SAW", "WH", "A1", "1", "GL Account");
  const std::string message = "Pick a serial number for SAW on ticket " + std::to_string(ticket_) +
                              " before posting.";  // the ticket has no number: its id names it
  const std::string pdfFile = (folder() / "proof.pdf").string();
  pd::GLO.PRINTPREVIEW = 1;
  driver_.In("BrowseINBatch").Press("?PROOFLIST");
  driver_.In("ReportProgress").Timer();
  driver_.In("ReportPreview").Press("?Pdf");
  driver_.AnswerFile(pdfFile).Answer("&No").Answer("&OK");
  driver_.In("ReportPreview").Press("?Close");
  driver_.In("BrowseINBatch").Press("?CLOSE").ExpectClose(1);
  Open();
  ASSERT_EQ(output_.previews.size(), 1u);
  EXPECT_NE(output_.previews[0].dump.find(message), std::string::npos) << output_.previews[0].dump;
  const std::string text = RunTool({"pdftotext", "-layout", pdfFile, "-"});
  EXPECT_NE(text.find(message), std::string::npos) << text;
  EXPECT_NE(text.find("4.5000"), std::string::npos) << text;  // 1.5 + 2 + 1, the error row adds nothing

  // The export rows: the line, then the error row under the item column.
  pd::GLO.PRINTPREVIEW = 1;
  const std::string exportFile = (folder() / "proof.txt").string();
  driver_.In("ReportProgress").Timer();
  driver_.In("ReportPreview").Press("?Export");
  driver_.AnswerFile(exportFile);
  PrintTicketProof(FirstTicketSet(), {1}, true);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  std::ifstream in(exportFile);
  std::stringstream rows;
  rows << in.rdbuf();
  EXPECT_NE(rows.str().find("\t\t\tSAW\tWH\tA1\tAccount:\t1.0000\n\t\t\t" + message +
                            "\n\t\t\t\t\t\tTicket Total:\t4.5000\n"),
            std::string::npos)
      << rows.str();
}

TEST_F(BatchWindowsTest, PostFromTheListPostsTheTaggedBatchesOfItsSet) {
  SetSystem(0, 0, 0, 0, "F");
  AddLayer("BOLT", "WH", "A1", "100", 2.0);
  AddNetUser("ADM");
  AddUser("ADM", "Ada", "Moss");
  // Cancel at the posting's question posts nothing and keeps the batch tagged; Post posts it.
  driver_.In("BrowseINBatch")
      .Press("?POST")
      .Answer("&Cancel")
      .Do([this](ui::Window&) {
        EXPECT_EQ(Ticket(FirstTicketSet(), ticket_).Posted, 0);
        EXPECT_EQ(Claim(1), "ADM");
      })
      .Press("?POST")
      .Answer("&Post")
      .Answer("&OK")
      .Press("?CLOSE")
      .ExpectClose(1);
  Open();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Ticket(FirstTicketSet(), ticket_).Posted, 1);
  EXPECT_EQ(OnHand("BOLT", "WH", "A1"), core::Decimal::FromString("96.5"));
  EXPECT_EQ(Claim(1), "");
  std::string today = core::Format(static_cast<long long>(core::Today().value), "@d2");
  today.erase(0, today.find_first_not_of(' '));
  const auto& asked = driver_.messages();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].request.text, "Post 1 pick ticket of batch 1|with the posting date " + today + "?");
  EXPECT_EQ(asked[0].request.title, "Post Pick Tickets");
  EXPECT_EQ(asked[1].request.text, asked[0].request.text);
  EXPECT_EQ(asked[2].request.title, "Posting Complete");
  EXPECT_EQ(asked[2].request.text, "Posted 1 pick ticket with 2 lines.");
  ExpectInvariant();
}

TEST_F(BatchWindowsTest, DeleteATicketAndMoveByDragAndDrop) {
  const std::uint32_t second = AddTicket(FirstTicketSet(), 1);
  AddLine(FirstTicketSet(), second, "BOLT", "WH", "A1", "4");
  AddBatch(5, "ADM", 0, "", 5, "Target");
  driver_.In("BrowseINBatch")
      .SelectRow("?LIST", 2)
      .Press("?DELETETICKET")
      .Answer("&Yes")
      .Do([](ui::Window& w) { EXPECT_EQ(Column(w, "?LIST", 1).size(), 1u); })
      .DragDrop("?LIST", 1, "?BROWSE:1", 4)
      .Press("?CLOSE")
      .ExpectClose(1);
  Open();
  EXPECT_EQ(Ticket(FirstTicketSet(), second).TicketID, 0u);
  EXPECT_EQ(Ticket(FirstTicketSet(), ticket_).BatchID, 5);
  EXPECT_EQ(Committed("BOLT", "WH", "A1"), core::Decimal::FromString("3.5"));
  ExpectInvariant();
}

// The ticket list's tag menu: "Select" tags the highlighted ticket, "Filter On" shows the selected
// tickets only (selecting or clearing the whole list is then unavailable), "Filter Off" shows them
// all again; the menu ends with "SendTo".
TEST_F(BatchWindowsTest, TheTicketTagFilterShowsTheSelectedTicketsOnly) {
  AddTicket(FirstTicketSet(), 1);
  AddTicket(FirstTicketSet(), 1);
  auto rows = [](std::size_t n) {
    return [n](ui::Window& w) { EXPECT_EQ(Column(w, "?LIST", 1).size(), n); };
  };
  driver_.In("BrowseINBatch")
      .Do(rows(3))
      .SelectRow("?LIST", 2)
      .RightClick("?LIST", 2)
      .ChoosePopup("Select")
      .RightClick("?LIST", 2)
      .ChoosePopup("Filter On")
      .Do(rows(1))
      .RightClick("?LIST", 1)
      .ChoosePopup("Filter Off")
      .Do(rows(3))
      .Press("?CLOSE")
      .ExpectClose(1);
  Open();
  ASSERT_EQ(driver_.popups().size(), 3u);
  const ui::PopupMenu& menu = driver_.popups()[0].menu;
  EXPECT_EQ(menu.items.back().text, "SendTo");
  EXPECT_TRUE(menu.items[menu.items.size() - 2].separator);
  const ui::PopupMenu& filtered = driver_.popups()[2].menu;
  const int selectAll = filtered.NumberOf("Select All");
  ASSERT_NE(selectAll, 0);
  EXPECT_TRUE(filtered.Find(selectAll)->disabled);
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing

namespace plr::in::testing {
namespace {

// Header clicks order the second set's lists by their own rows (no sort colours); the tag and
// repeating columns keep the manual order; Shift+click and "Reset to Manual Sort" bring it back.
TEST_F(BatchWindowsTest, ColumnHeadersOrderTheSecondSetLists) {
  using Names = std::vector<std::string>;
  AddSecondSetTickets({"Zinc", "apple", "Mango"});
  driver_.In("BrowseINBatchB")
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?BROWSE:1", 4), (Names{"Week 50", "Shop", "Service"}));
        EXPECT_EQ(Column(w, "?LIST", 3), (Names{"Zinc", "apple", "Mango"}));
      })
      .HeaderClick("?BROWSE:1", 4)
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?BROWSE:1", 4), (Names{"Service", "Shop", "Week 50"}));
        EXPECT_EQ(w.Ctl("?BROWSE:1").format.columns[3].header, "Description[+]");
        EXPECT_EQ(w.Ctl("?BROWSE:1").sortedColumn, 0);  // no sort colours
        // The highlighted batch stays highlighted.
        EXPECT_EQ(w.Ctl("?BROWSE:1").selected, 3);
        EXPECT_EQ(Column(w, "?LIST", 3).size(), 3u);
      })
      .HeaderClick("?BROWSE:1", 4)
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?BROWSE:1", 4), (Names{"Week 50", "Shop", "Service"}));
      })
      .HeaderClick("?BROWSE:1", 1)
      .HeaderClick("?BROWSE:1", 3)
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?BROWSE:1", 4), (Names{"Week 50", "Shop", "Service"}));
        EXPECT_EQ(w.Ctl("?BROWSE:1").format.columns[3].header, "Description[-]");
      })
      .HeaderClick("?BROWSE:1", 4, ui::kShiftMod)
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?BROWSE:1", 4), (Names{"Week 50", "Shop", "Service"}));
        EXPECT_EQ(w.Ctl("?BROWSE:1").format.columns[3].header, "Description");
      })
      .HeaderClick("?BROWSE:1", 2)
      .HeaderClick("?BROWSE:1", 2)
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?BROWSE:1", 4), (Names{"Service", "Shop", "Week 50"}));
      })
      .Press("?RESTORECUSTOMSORT")
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?BROWSE:1", 4), (Names{"Week 50", "Shop", "Service"}));
        EXPECT_EQ(w.Ctl("?BROWSE:1").format.columns[1].header, "");
      })
      .SelectRow("?BROWSE:1", 1)
      // The ticket list: text compared without case, numbers as text of the ticket number.
      .HeaderClick("?LIST", 3)
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?LIST", 3), (Names{"apple", "Mango", "Zinc"}));
      })
      .HeaderClick("?LIST", 2)
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?LIST", 3), (Names{"Mango", "apple", "Zinc"}));
      })
      .HeaderClick("?LIST", 2, ui::kShiftMod)
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?LIST", 3), (Names{"Zinc", "apple", "Mango"}));
      })
      .Press("?CLOSE")
      .ExpectClose(1);
  OpenSecondSet();
}

// Typing on a list locates in it: the second set's batch list adds the characters up on its manual
// order (Backspace takes one back), a chosen column order moves the locator to that column, and
// Space stays the tag key; the ticket list takes each character on its own.
TEST_F(BatchWindowsTest, TypingOnTheListsLocates) {
  using Names = std::vector<std::string>;
  AddSecondSetTickets({"Zinc", "apple", "Mango"});
  AddBatch(12, "ADM", 0, "", 12, "Yard");
  auto selected = [](const char* list, int row) {
    return [list, row](ui::Window& w) { EXPECT_EQ(w.Ctl(list).selected, row) << list; };
  };
  driver_.In("BrowseINBatchB")
      .Focus("?BROWSE:1")
      .KeyOn("?BROWSE:1", "3")
      .Do(selected("?BROWSE:1", 3))
      .KeyOn("?BROWSE:1", "BackspaceKey")
      .KeyOn("?BROWSE:1", "1")
      .KeyOn("?BROWSE:1", "2")
      .Do(selected("?BROWSE:1", 4))  // "12": sort id 12
      .KeyOn("?BROWSE:1", "BackspaceKey")
      .Do(selected("?BROWSE:1", 1))  // "1"
      .HeaderClick("?BROWSE:1", 4)
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?BROWSE:1", 4), (Names{"Service", "Shop", "Week 50", "Yard"}));
      })
      .KeyOn("?BROWSE:1", "W")
      .Do(selected("?BROWSE:1", 3))
      .KeyOn("?BROWSE:1", "ShiftX")
      .Do(selected("?BROWSE:1", 4))  // "WX": after "Week 50"
      .KeyOn("?BROWSE:1", "BackspaceKey")
      .KeyOn("?BROWSE:1", "BackspaceKey")
      .KeyOn("?BROWSE:1", "S")
      .KeyOn("?BROWSE:1", "H")
      .Do(selected("?BROWSE:1", 2))
      .KeyOn("?BROWSE:1", "BackspaceKey")
      .KeyOn("?BROWSE:1", "BackspaceKey")
      .KeyOn("?BROWSE:1", "W")
      .KeyOn("?BROWSE:1", "SpaceKey")  // tags the batch, locates nothing
      .Do([&](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?BROWSE:1").selected, 3);
        EXPECT_EQ(w.Ctl("?BROWSE:1").list->Row(2).cells[0].icon, 2);
      })
      .KeyOn("?BROWSE:1", "SpaceKey")
      .SelectRow("?BROWSE:1", 3)  // Week 50: its three tickets
      .HeaderClick("?LIST", 3)
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?LIST", 3), (Names{"apple", "Mango", "Zinc"}));
      })
      .Focus("?LIST")
      .KeyOn("?LIST", "M")
      .Do(selected("?LIST", 2))
      .KeyOn("?LIST", "Z")
      .Do(selected("?LIST", 3))
      .KeyOn("?LIST", "A")
      .Do(selected("?LIST", 1))
      .Press("?CLOSE")
      .ExpectClose(1);
  OpenSecondSet();
}

// Space on the proof button, and on the ticket list, tags and untags the highlighted batch (with its
// claim) as Space on the batch list does, and prints nothing; in both sets' windows.
TEST_F(BatchWindowsTest, SpaceOnTheProofButtonTagsTheHighlightedBatch) {
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "second set" : "first set");
    auto tagged = [this](bool on) {
      return [this, on](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?BROWSE:1").list->Row(0).cells[0].icon, on ? 2 : 1);
        EXPECT_EQ(Claim(1), on ? "ADM" : "");
      };
    };
    driver_.In(second ? "BrowseINBatchB" : "BrowseINBatch")
        .KeyOn("?PROOFLIST", "Space")
        .Do(tagged(true))
        .KeyOn("?PROOFLIST", "Space")
        .Do(tagged(false))
        .KeyOn("?LIST", "Space")
        .Do(tagged(true))
        .KeyOn("?LIST", "Space")
        .Do(tagged(false))
        .Press("?CLOSE")
        .ExpectClose(1);
    if (second) {
      OpenSecondSet();
    } else {
      Open();
    }
    EXPECT_TRUE(output_.previews.empty());
    EXPECT_TRUE(printing_.desktop.printed().empty());
  }
}

// The first set's batch list keeps its manual order; only its ticket list sorts.
TEST_F(BatchWindowsTest, TheFirstSetBatchListHasNoSortHeader) {
  driver_.In("BrowseINBatch")
      .HeaderClick("?BROWSE:1", 4)
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?BROWSE:1", 4), (std::vector<std::string>{"Week 50", "Shop", "Service"}));
        EXPECT_EQ(w.Ctl("?BROWSE:1").format.columns[3].header, "Description");
      })
      .HeaderClick("?LIST", 3)
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?LIST").format.columns[2].header, "Description[+]"); })
      // Its locator takes each character on its own.
      .Focus("?BROWSE:1")
      .KeyOn("?BROWSE:1", "3")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?BROWSE:1").selected, 3); })
      .KeyOn("?BROWSE:1", "2")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?BROWSE:1").selected, 2); })
      .Press("?CLOSE")
      .ExpectClose(1);
  Open();
}

// Open-maximised takes the user's list height only for a list of more than 7 batches, and the
// window is laid out for it: the batch list grows.
TEST_F(BatchWindowsTest, OpenMaximisedTakesTheListHeightForMoreThanSevenBatches) {
  windows_.options.openMax = true;
  windows_.options.maxHeight = 400;
  auto lists = [](ui::Window& w) { return w.Ctl("?BROWSE:1").at.height + w.Ctl("?LIST").at.height; };
  int designedHeight = 0, designedLists = 0;
  std::uint16_t have = 3;
  for (int batches : {3, 7, 8}) {
    SCOPED_TRACE(batches);
    while (have < batches) {
      ++have;
      AddBatch(have, "ADM", 0, "", have, "More");
    }
    driver_.In("BrowseINBatch")
        .Do([&](ui::Window& w) {
          if (batches == 3) {
            designedHeight = w.at.height;
            designedLists = lists(w);
          }
          if (batches <= 7) {
            EXPECT_EQ(w.at.height, designedHeight);
            EXPECT_EQ(lists(w), designedLists);
          } else {
            EXPECT_EQ(w.at.height, 400);
            EXPECT_EQ(lists(w), designedLists + 400 - designedHeight);
          }
        })
        .Press("?CLOSE")
        .ExpectClose(1);
    Open();
  }
  EXPECT_NE(designedHeight, 400);
}

TEST_F(BatchWindowsTest, TheSecondSetListShowsAndPostsOnlyItsOwnTickets) {
  SetSystem(0, 0, 0, 0, "F");
  AddLayer("BOLT", "WH", "A1", "100", 2.0);
  AddNetUser("ADM");
  AddUser("ADM", "Ada", "Moss");
  const std::uint32_t b = AddTicket(SecondTicketSet(), 1);
  AddLine(SecondTicketSet(), b, "BOLT", "WH", "A1", "5");
  pd::GLO.PRINTPREVIEW = 1;
  driver_.In("BrowseINBatchB")
      .Do([](ui::Window& w) { EXPECT_EQ(Column(w, "?LIST", 1).size(), 1u); })
      .Press("?PROOFLIST");
  driver_.In("ReportProgress").Timer();
  driver_.In("ReportPreview").Press("?Close");
  driver_.In("BrowseINBatchB").Press("?POST").Answer("&Post").Answer("&OK").Press("?CLOSE").ExpectClose(1);
  OpenSecondSet();
  EXPECT_EQ(driver_.messages().back().request.text, "Posted 1 pick ticket with 1 line.");
  ASSERT_EQ(output_.previews.size(), 1u);
  EXPECT_EQ(output_.previews[0].title, "Inventory Pick Ticket Proof Listing");
  EXPECT_EQ(Ticket(SecondTicketSet(), b).Posted, 1);
  EXPECT_EQ(Ticket(FirstTicketSet(), ticket_).Posted, 0);
  EXPECT_EQ(OnHand("BOLT", "WH", "A1"), core::Decimal(95));
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
