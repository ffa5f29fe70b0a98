// The pick ticket print: what it lays out, and the ticket form saving a new ticket before it prints.
#include "platform/report/page_picture.h"
#include "platform/report/run_folder.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/tickets/pick_ticket_print.h"
#include "plrin/tickets/tests/ticket_fixture.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;

std::string g_dump;
int g_prints = 0;

void Capture(const domain::TicketFileSet&, const std::vector<std::filesystem::path>& pages) {
  ++g_prints;
  g_dump = report::DumpPages(pages);
}

class PickTicketPrint : public TicketWindowsTest {
 protected:
  void SetUp() override {
    TicketWindowsTest::SetUp();
    g_dump.clear();
    g_prints = 0;
    SetPickTicketOutput(&Capture);
    AddItem("BOLT", false, "MAIN", "A1");
    AddItem("NUT");
    AddItem("KIT");
    AddStock("BOLT", "MAIN", "A1", "50");
    SetSystem(1, 100);
    pd::COMPANYNAME = "Pallaro Supply";
  }
  void TearDown() override {
    SetPickTicketOutput(nullptr);
    TicketWindowsTest::TearDown();
  }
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
    std::vector<std::filesystem::path> pages = BuildPickTicket(s, ticket, folder);
    ASSERT_EQ(pages.size(), 1u);
    const std::string dump = report::DumpPages(pages);
    EXPECT_NE(dump.find("\"(BOLT) BOLT description\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"2.500\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"1.125\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Assembly KIT\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"1 of 1\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Note (note):\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Pallaro Supply\""), std::string::npos) << dump;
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
  driver_.In("UpdateINTicket")
      .Press("?PRINT")
      .Do([](ui::Window& w) {
        EXPECT_EQ(g_prints, 1);
        EXPECT_FALSE(w.IsEnabled(w.Id("?INT:Type")));
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(&UpdateINTicket, ui::request::kInsert), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_NE(g_dump.find("\"100\""), std::string::npos) << g_dump;  // the number taken at the save
  domain::TicketFiles files(domain::FirstTicketSet());
  ASSERT_EQ(files.Headers().SetFileOrder(), data::Status::kOk);
  ASSERT_EQ(files.Headers().TryNext(), data::Status::kOk);
  EXPECT_EQ(files.header().TicketNumber.str(), "100");
  EXPECT_EQ(Lines(domain::FirstTicketSet(), files.header().TicketID).size(), 1u);
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(4));
  EXPECT_EQ(domain::ProposedTicketNumber(), std::optional<std::uint32_t>(101));
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
