// The pick ticket forms' requests and keys through the scripted driver, in both ticket file sets:
// delete requests that delete without a window, the component line form's new line, Cancel that
// asks, the item's default area taken as entered, a change order's cost code handled again, the tags
// of every row of the lines tab and the kind on a change. Each scenario ends with the stock
// invariant over both file sets.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/tests/ticket_fixture.h"
#include "plrin/ticket_frame/ticket_common.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using ui::Window;

class TicketRequests : public TicketSetWindowsTest {
 protected:
  void SetUp() override {
    TicketWindowsTest::SetUp();
    SetSystem(0, 1);
    pd::COSTCODELEN = 5;
    AddItem("BOLT", false, "MAIN", "A1");
    AddItem("NUT");
    AddItem("KIT");
    AddItem("SAW", true, "MAIN", "A1");
    AddItem("ROPE", false, "MAIN", "Z9");  // its default area is not on file
    AddStock("BOLT", "MAIN", "A1", "50");
    AddStock("NUT", "MAIN", "A1", "50");
    AddStock("SAW", "MAIN", "A1", "1");
    ticket_ = AddTicket(Set(), 7);
    SetHeader(ticket_);
  }

  // The ticket (as stored) in the set's header buffer, as the ticket form leaves it for its forms.
  void SetHeader(std::uint32_t ticket) {
    domain::TicketFiles files(Set());
    ASSERT_EQ(files.FetchHeader(ticket), data::Status::kOk);
    tickets::HeaderBuffer(Set()) = files.header();
  }
  void SetAssembly(std::uint32_t recordId) {
    domain::TicketFiles files(Set());
    ASSERT_EQ(files.FetchAssembly(recordId), data::Status::kOk);
    tickets::AssemblyBuffer(Set()) = files.assembly();
  }

  std::uint32_t ticket_ = 0;
};

INSTANTIATE_TEST_SUITE_P(BothSets, TicketRequests, ::testing::Values(0, 1), SetName);

// A delete request deletes what is in the buffers, as the lists' Delete does (commitments given
// back, the ticket's notes with it), without opening a window, and answers 1; a record no longer on
// file answers 2; a read-only user is refused and nothing is deleted.
TEST_P(TicketRequests, DeleteRequestsDeleteWithoutAWindow) {
  StoreLine(Set(), ticket_, "BOLT", "MAIN", "A1", "5");
  AddNote(std::string(Set().notesOwner), std::to_string(ticket_));
  const std::uint32_t built = AddTicket(Set(), 7, false, "A");
  const std::uint32_t first = StoreAssembly(Set(), built, "KIT", "2");
  const domain::TicketLine part = StoreLine(Set(), built, "NUT", "MAIN", "A1", "3", first);  // 3 x 2
  const std::uint32_t second = StoreAssembly(Set(), built, "KIT", "1");
  StoreLine(Set(), built, "NUT", "MAIN", "A1", "4", second);
  EXPECT_EQ(Committed("NUT", "MAIN", "A1"), Decimal(10));
  domain::TicketFiles files(Set());

  // Read-only: refused, nothing deleted.
  pd::INREADONLY = 1;
  driver_.Answer("&OK");
  tickets::SetLineBuffer(Set(), part);
  SetAssembly(first);
  EXPECT_EQ(Call(ComponentProcedure(), ui::request::kDelete), 2);
  EXPECT_EQ(driver_.messages().back().request.title, "Insufficient Access");
  EXPECT_EQ(files.LinesOfAssembly(first).size(), 1u);
  pd::INREADONLY = 0;

  // A component line.
  EXPECT_EQ(Call(ComponentProcedure(), ui::request::kDelete), 1);
  EXPECT_TRUE(files.LinesOfAssembly(first).empty());
  EXPECT_EQ(Committed("NUT", "MAIN", "A1"), Decimal(4));
  EXPECT_EQ(Call(ComponentProcedure(), ui::request::kDelete), 2);  // gone already
  // An assembly with its component lines.
  SetAssembly(second);
  EXPECT_EQ(Call(AssemblyProcedure(), ui::request::kDelete), 1);
  EXPECT_NE(files.FetchAssembly(second), data::Status::kOk);
  EXPECT_EQ(Committed("NUT", "MAIN", "A1"), Decimal(0));
  // A ticket with its lines and notes.
  SetHeader(ticket_);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kDelete), 1);
  EXPECT_NE(files.FetchHeader(ticket_), data::Status::kOk);
  EXPECT_TRUE(Lines(Set(), ticket_).empty());
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(0));
  EXPECT_EQ(Rows<pd::NOTESRecord>(pd::NOTESSchema()), 0);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kDelete), 2);  // gone already
  EXPECT_EQ(files.FetchHeader(built), data::Status::kOk);       // the other ticket stays

  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(driver_.opened().empty());
  EXPECT_EQ(driver_.messages().size(), 1u);
  ExpectInvariant();
}

// A new component line starts with a quantity of 1, so OK stores it without one typed (extended by
// the assembly's quantity); its help topic is "UpdateINAsDet"; its area lookup is the plain area list;
// a serialized component without a serial is refused on one line.
TEST_P(TicketRequests, ANewComponentLineStartsWithOneAndLooksUpPlainAreas) {
  const std::uint32_t built = AddTicket(Set(), 7, false, "A");
  const std::uint32_t kit = StoreAssembly(Set(), built, "KIT", "3");
  SetAssembly(kit);
  driver_.In("UpdateINTkDetA")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Adding a Component");
        EXPECT_EQ(w.helpTopic, "UpdateINAsDet");
        EXPECT_EQ(Decimal::FromString(core::ValueToString(w.Value(w.Id("?INTD:Quantity")))), Decimal(1));
      })
      .Type("?INTD:ItemID", "NUT")
      .Type("?INTD:LocationFrom", "MAIN")
      .KeyOn("?INTD:BinFrom", "F2Key");
  driver_.In("BrowseINBin").SelectRow("?Browse:1", 1).Press("?Select").ExpectClose(1);
  driver_.In("UpdateINTkDetA")
      .Do(Shows("?INTD:BinFrom", "A1"))
      .Do(Shows("?LOC:UnitName", "EA"))
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Call(ComponentProcedure(), ui::request::kInsert), 1);
  domain::TicketFiles files(Set());
  const std::vector<domain::TicketLine> lines = files.LinesOfAssembly(kit);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].UnitName.str(), "");  // the unit is shown, not stored
  EXPECT_EQ(lines[0].Quantity, Decimal(1));
  EXPECT_EQ(lines[0].ExtQuantity, Decimal(3));
  EXPECT_EQ(Committed("NUT", "MAIN", "A1"), Decimal(3));

  driver_.In("UpdateINTkDetA")
      .Type("?INTD:ItemID", "SAW")
      .Press("?OK")
      .Answer("&OK")
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(ComponentProcedure(), ui::request::kInsert), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "No Serial Number");
  EXPECT_EQ(driver_.messages()[0].request.text, "You must supply a serial number for serialized inventory");
  EXPECT_EQ(files.LinesOfAssembly(kit).size(), 1u);
  ExpectInvariant();
}

// With the confirm-cancel option on, Cancel (and the window's close box) of both line forms asks
// "Confirm Cancel"; No keeps the form open, Yes leaves it without storing.
TEST_P(TicketRequests, LineFormsAskBeforeCancelling) {
  pd::GLO.CONFIRMCANCEL = 1;
  const std::uint32_t built = AddTicket(Set(), 7, false, "A");
  SetAssembly(StoreAssembly(Set(), built, "KIT", "1"));
  for (bool component : {false, true}) {
    SCOPED_TRACE(component ? "component line" : "ticket line");
    driver_.In(component ? "UpdateINTkDetA" : "UpdateINTkDet")
        .Type("?INTD:ItemID", "NUT")
        .Press("?CANCEL")
        .Answer("&No")
        .Do(Shows("?INTD:ItemID", "NUT"))
        .Close()
        .Answer("&No")
        .Press("?CANCEL")
        .Answer("&Yes")
        .ExpectClose(2);
    EXPECT_EQ(Call(component ? ComponentProcedure() : LineProcedure(), ui::request::kInsert), 2);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
  ASSERT_EQ(driver_.messages().size(), 6u);
  for (const auto& m : driver_.messages()) {
    EXPECT_EQ(m.request.title, "Confirm Cancel");
    EXPECT_EQ(m.request.icon, ui::MessageIcon::kQuestion);
  }
  EXPECT_TRUE(Lines(Set(), ticket_).empty());
  ExpectInvariant();
}

// The item's default area is taken as if the user had left the area: with a quantity above the
// area's stock the availability question follows (No clears the area and returns to it), and an
// area not on file opens the area lookup.
TEST_P(TicketRequests, TheItemsDefaultAreaIsTakenAsEntered) {
  driver_.In("UpdateINTkDet")
      .Type("?INTD:Quantity", "60")
      .Type("?INTD:ItemID", "BOLT")
      .Answer("&No")
      .Do(Shows("?INTD:LocationFrom", "MAIN"))
      .Do(Shows("?INTD:BinFrom", ""))
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?INTD:BinFrom")); })
      .Type("?INTD:ItemID", "ROPE");
  driver_.In("BrowseINBinQ").Press("?Close").ExpectClose(2);
  driver_.In("UpdateINTkDet")
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?INTD:BinFrom")); })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(LineProcedure(), ui::request::kInsert), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Confirm Selection");
  EXPECT_NE(driver_.messages()[0].request.text.find("area A1 in location MAIN"), std::string::npos);
  ExpectInvariant();
}

// A stored job line whose change order names another cost code takes that code and handles it as
// entered: an inactive budget line is refused (the code cleared, the focus on it); an active one
// is kept with the change order.
TEST_P(TicketRequests, AChangeOrdersCostCodeIsHandledAsEnteredAgain) {
  InsertRow<pd::JCHEADERRecord>(pd::JCHEADERSchema(), [](pd::JCHEADERRecord& j) {
    j.JobID = "J100";
    j.JobName = "Hospital Wing";
  });
  for (auto [code, inactive] : {std::tuple{"16100M", 0}, {"16200M", 1}, {"16300M", 0}}) {
    InsertRow<pd::JCCOSTRecord>(pd::JCCOSTSchema(), [code = code, inactive = inactive](pd::JCCOSTRecord& c) {
      c.RecordID = std::string("J100-") + code;
      c.JobID = "J100";
      c.CostCode = code;
      c.Description = std::string("Budget ") + code;
      c.Inactive = static_cast<std::uint8_t>(inactive);
    });
  }
  InsertRow<pd::JCCOHRecord>(pd::JCCOHSchema(), [](pd::JCCOHRecord& h) {
    h.JobID = "J100";
    h.COID = 1;
    h.ChangeOrder = "CO-1";
    h.Description = "Extra outlets";
  });
  for (auto [id, code] : {std::pair{11u, "16200M"}, std::pair{12u, "16300M"}}) {
    InsertRow<pd::JCCODRecord>(pd::JCCODSchema(), [id = id, code = code](pd::JCCODRecord& d) {
      d.COID = 1;
      d.CODID = id;
      d.CostCode = code;
    });
  }
  domain::TicketFiles files(Set());
  auto storeJobLine = [&](std::uint32_t changeOrder) {
    domain::TicketLine l;
    l.TicketID = ticket_;
    l.Type = "Job";
    l.JobID = "J100";
    l.CostCode = "16100M";
    l.ChangeOrderID = changeOrder;
    l.ItemID = "BOLT";
    l.LocationFrom = "MAIN";
    l.BinFrom = "A1";
    l.Quantity = 1;
    l.ExtQuantity = 1;
    EXPECT_TRUE(domain::SaveLine(files, l).ok());
    tickets::SetLineBuffer(Set(), l);
  };
  storeJobLine(11);
  driver_.Answer("&OK");  // the inactive cost code, as the form opens
  driver_.In("UpdateINTkDet")
      .Do(Shows("?INTD:CostCode", ""))
      .Do([](Window& w) { EXPECT_EQ(w.focus(), w.Id("?INTD:CostCode")); })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(LineProcedure(), ui::request::kChange), 2);
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Cannot Select Inactive Cost Code");

  storeJobLine(12);
  driver_.In("UpdateINTkDet")
      .Do(Shows("?INTD:CostCode", "16300M"))
      .Do(Shows("?INTD:ChangeOrder", "CO-1"))
      .Do(Shows("?LOC:ToDesc2", "Budget 16300M"))
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Call(LineProcedure(), ui::request::kChange), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const domain::TicketLine stored = tickets::LineBuffer(Set());
  const std::optional<domain::TicketLine> saved = files.FetchLine(stored.DetailID);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->CostCode.str(), "16300M");
  EXPECT_EQ(saved->ChangeOrderID, 12u);
  EXPECT_EQ(driver_.messages().size(), 1u);
  ExpectInvariant();
}

// The lines tab tags every row: a plain line, a bundle header and its components each show their
// check box; OK stores the filled flag of the plain lines only, and only they count for the status.
TEST_P(TicketRequests, TheLinesTabTagsEveryRowAndStoresThePlainLines) {
  const domain::TicketLine bolt = StoreLine(Set(), ticket_, "BOLT", "MAIN", "A1", "5");
  const std::uint32_t bundle = StoreAssembly(Set(), ticket_, "KIT", "1", true);
  StoreLine(Set(), ticket_, "NUT", "MAIN", "A1", "1", bundle);
  domain::TicketFiles files(Set());
  ASSERT_EQ(files.FetchAssembly(bundle), data::Status::kOk);
  files.assembly().Expanded = 1;
  ASSERT_EQ(files.Assemblies().TryUpdate(), data::Status::kOk);
  auto icons = [](std::vector<int> expected) {
    return [expected](Window& w) {
      const ui::ListData* rows = w.Ctl(w.Id("?LIST")).list;
      ASSERT_EQ(rows->RowCount(), static_cast<int>(expected.size()));
      for (int r = 0; r < rows->RowCount(); ++r) {
        EXPECT_EQ(rows->Row(r).cells[0].icon, expected[static_cast<std::size_t>(r)]) << "row " << r + 1;
        EXPECT_EQ(rows->Row(r).cells[0].text, "");
      }
    };
  };
  driver_.In("UpdateINTicket")
      .Do([](Window& w) {
        EXPECT_EQ(w.Ctl(w.Id("?LIST")).iconTable,
                  (std::vector<std::string>{"", "~checkoff.ico", "~checkon.ico"}));
      })
      .Do(icons({1, 1, 1}))  // the line, the bundle header, its component
      .SelectRow("?LIST", 2)
      .Press("?TAG")
      .Do(icons({1, 2, 1}))
      .SelectRow("?LIST", 3)
      .Press("?TAG")
      .Do(icons({1, 2, 2}))
      .Press("?UNTAGALL")
      .Do(icons({1, 1, 1}))
      .Press("?TAGALL")
      .Do(icons({2, 2, 2}))
      .SelectRow("?LIST", 2)
      .Press("?TAG")
      .Do(icons({2, 1, 2}))
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kChange), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(files.FetchLine(bolt.DetailID)->Filled, 1);
  ASSERT_EQ(files.FetchHeader(ticket_), data::Status::kOk);
  EXPECT_EQ(files.header().Status, 3);
  ExpectInvariant();
}

// On a change, "Create Assemblies" is enabled while the ticket has neither lines nor assemblies:
// deleting its last line enables it, and the kind can then be switched.
TEST_P(TicketRequests, TheKindCanChangeOnAChangeOnceBothListsAreEmpty) {
  StoreLine(Set(), ticket_, "BOLT", "MAIN", "A1", "5");
  driver_.In("UpdateINTicket")
      .Do([](Window& w) { EXPECT_FALSE(w.IsEnabled(w.Id("?INT:Type"))); })
      .Press("?DELETEDETAIL")
      .Answer("&Yes")
      .Do([](Window& w) { EXPECT_TRUE(w.IsEnabled(w.Id("?INT:Type"))); })
      .Press("?INT:Type")
      .Do([](Window& w) {
        EXPECT_TRUE(w.IsVisible(w.Id("?TAB2")));
        EXPECT_FALSE(w.IsVisible(w.Id("?TAB1")));
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kChange), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(0));
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
