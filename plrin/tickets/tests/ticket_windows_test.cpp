// Scenarios of the pick ticket windows through the scripted driver, each ending with the stock
// invariant over both file sets.
#include <tuple>

#include "platform/ui/clipboard.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/tests/ticket_fixture.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using ui::Window;

// Parameterized over the two ticket file sets, so a test body here runs twice and reaches files,
// buffers and window procedures through Set(), First() and GetParam(). The tests share one shape:
// steps are queued with driver_.In() under a window's name, then Call opens the window and the
// steps play while Call is running. Checks inside Do therefore see the state halfway, while checks
// after Call see what was left once the window closed.
class TicketForms : public TicketSetWindowsTest {
 protected:
  // Later checks lean on these defaults. BOLT and SAW have a home place, MAIN/A1, which the forms
  // fill in as the source. NUT and KIT have none, so a NUT component that an assembly creates is
  // committed at a blank location and bin. Changing an item's home here changes which place those
  // tests must look at.
  void SetUp() override {
    TicketWindowsTest::SetUp();
    AddItem("BOLT", false, "MAIN", "A1");
    AddItem("NUT");
    AddItem("SAW", true, "MAIN", "A1");
    AddItem("KIT");
    AddStock("BOLT", "MAIN", "A1", "50");
    AddStock("NUT", "MAIN", "A1", "50");
    // SAW is the serialized item. Two units cover the assembly test that commits both of them, one
    // unit for each of two serials.
    AddStock("SAW", "MAIN", "A1", "2");
    // The 100 is the ticket number the next new ticket proposes. Saving that ticket moves the
    // proposal on to 101, which the first test checks.
    SetSystem(1, 100);
  }

  // Opens a stored ticket for change (its header in the set's buffer).
  int ChangeTicket(std::uint32_t ticket) {
    // The header is read afresh through a local TicketFiles and copied to the global buffer of the
    // set under test, because the window procedure takes its record from that buffer. The result
    // is the window's closing response: the scripts here get 1 from a completed OK and 2 from
    // Cancel.
    domain::TicketFiles files(Set());
    EXPECT_EQ(files.FetchHeader(ticket), data::Status::kOk);
    (First() ? pd::INT : pd::INTB) = files.header();
    return Call(TicketProcedure(), ui::request::kChange);
  }
};

// Follows a whole insert through two nested windows. The line's own OK creates the commitment of 5
// at the source, MAIN/A1, and the ticket's OK keeps the header with number 100 and uses that
// number up.
TEST_P(TicketForms, ANewTicketWithALineCommitsAndTakesTheNextNumber) {
  // Nothing runs yet: this only queues steps. The script for UpdateINTicket stops at
  // ?INSERTDETAIL, which opens the line form, and is taken up again by the next
  // In("UpdateINTicket") once that form has closed. The blocks must stand in the order in which
  // the windows get control.
  driver_.In("UpdateINTicket")
      .Do([](Window& w) { EXPECT_EQ(w.title, "Adding a Pick Ticket in Batch (7) Monday picks"); })
      .Do([](Window& w) { EXPECT_EQ(w.Screen(w.Id("?INT:TicketNumber")), "100"); })
      .Type("?INT:Description", "Job site")
      .Press("?INSERTDETAIL");
  // The item has to be typed before the source is checked, since entering it is what fills in MAIN
  // and A1. The script never types a source, so the commitment found there later also proves that
  // the default was stored.
  driver_.In("UpdateINTkDet")
      .Do([](Window& w) { EXPECT_EQ(w.title, "Adding Pick Ticket Detail"); })
      .Type("?INTD:ItemID", "BOLT")
      .Do([](Window& w) {
        // The item's default source applies when the item is entered.
        EXPECT_EQ(w.Screen(w.Id("?INTD:LocationFrom")), "MAIN");
        EXPECT_EQ(w.Screen(w.Id("?INTD:BinFrom")), "A1");
      })
      .Type("?INTD:Quantity", "5")
      .Type("?INTD:LocationTo", "EAST")
      .Type("?INTD:BinTo", "B1")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINTicket")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LIST")).list->RowCount(), 1); })
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kInsert), 1);
  // A step left over means a window closed early or was never opened. Remaining() then names what
  // was not played, which is easier to trace than the failures that follow from it.
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(5));
  domain::TicketFiles files(Set());
  ASSERT_EQ(files.Headers().SetFileOrder(), data::Status::kOk);
  ASSERT_EQ(files.Headers().TryNext(), data::Status::kOk);
  EXPECT_EQ(files.header().TicketNumber.str(), "100");
  EXPECT_EQ(files.header().Description.str(), "Job site");
  EXPECT_EQ(domain::ProposedTicketNumber(), std::optional<std::uint32_t>(101));
  ExpectInvariant();
}

// Tracks one commitment through three edits: 5 BOLT at MAIN/A1 becomes 3 BOLT at WEST/C1, then 3
// NUT at WEST/C1, then nothing. Each step checks the old place as well as the new one, because a
// change has to release the former commitment before or along with making the next.
TEST_P(TicketForms, ChangingALineMovesItsCommitmentAndDeletingReleasesIt) {
  std::uint32_t ticket = AddTicket(Set(), 7);
  domain::TicketLine line = StoreLine(Set(), ticket, "BOLT", "MAIN", "A1", "5");
  AddStock("BOLT", "WEST", "C1", "9");
  driver_.In("UpdateINTicket").Press("?CHANGEDETAIL");
  driver_.In("UpdateINTkDet")
      .Do([](Window& w) { EXPECT_EQ(w.title, "Changing Pick Ticket Detail"); })
      .Type("?INTD:Quantity", "3")
      .Type("?INTD:LocationFrom", "WEST")
      .Type("?INTD:BinFrom", "C1")
      .Press("?OK")
      .ExpectClose(1);
  // These checks run between two line forms while the ticket form is still open. They pass only
  // because a line form writes its line and moves the commitment on its own OK, without waiting
  // for the ticket's OK.
  driver_.In("UpdateINTicket")
      .Do([](Window&) {
        EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(0));
        EXPECT_EQ(Committed("BOLT", "WEST", "C1"), Decimal(3));
        ExpectInvariant();
      })
      .Press("?CHANGEDETAIL");
  // Another item: its commitment goes with it; opening a stored line kept its stored source.
  driver_.In("UpdateINTkDet")
      .Do([](Window& w) { EXPECT_EQ(w.Screen(w.Id("?INTD:LocationFrom")), "WEST"); })
      .Type("?INTD:ItemID", "NUT")
      .Do([](Window& w) { EXPECT_EQ(w.Screen(w.Id("?INTD:LocationFrom")), "WEST"); })
      .Press("?OK")
      .ExpectClose(1);
  // After the only line is deleted, OK is refused with a message and the form stays open, so the
  // script has to leave by Cancel. That Cancel does not bring the line back: the deletion was
  // already written, and the checks after the call find no lines and no commitment.
  driver_.In("UpdateINTicket")
      .Do([](Window&) {
        EXPECT_EQ(Committed("BOLT", "WEST", "C1"), Decimal(0));
        EXPECT_EQ(Committed("NUT", "WEST", "C1"), Decimal(3));
        ExpectInvariant();
      })
      .Press("?DELETEDETAIL")
      .Answer("&Yes")
      .Press("?OK")
      .Answer("&OK")
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(ChangeTicket(ticket), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The delete confirmation was recorded before this message, so only the last entry is the
  // refusal.
  EXPECT_EQ(driver_.messages().back().request.text,
            "This ticket cannot be saved with no line items attached.");
  EXPECT_EQ(Committed("NUT", "WEST", "C1"), Decimal(0));
  EXPECT_TRUE(Lines(Set(), ticket).empty());
  (void)line;
  ExpectInvariant();
}

// A new ticket's assemblies, lines and notes are in the files before the ticket is accepted, so
// Cancel has to remove them itself. The numbers are 3 kits of 2 NUT each, which commits 6 while
// the form is open and must return to 0.
TEST_P(TicketForms, CancelOfANewAssemblyTicketRemovesItsAssembliesComponentLinesAndNotes) {
  AddComponent("KIT", "NUT", 2);
  // An assembly ticket: the assembly's component lines are the ticket's lines.
  driver_.In("UpdateINTicket").Press("?INT:Type").Press("?INSERTASSEMBLY");
  // The quantity goes in before the item, and entering the item builds the component list from
  // KIT's one component. The later Yes accepts the shortage and lets the assembly be stored.
  driver_.In("UpdateINAsHd")
      .Type("?INAH:Quantity", "3")
      .Type("?INAH:ItemID", "KIT")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?ComponentList")).list->RowCount(), 1); })
      .Type("?INAH:Location", "MAIN")
      .Type("?INAH:Bin", "A1")
      .Press("?OK")
      .Answer("&Yes")  // NUT has no stock where it is taken from
      .ExpectClose(1);
  driver_.In("UpdateINTicket")
      .Do([this](Window& w) {
        // With an assembly attached the ticket type is locked, so the ticket cannot turn into
        // another type underneath it. The note is added from inside the script because the new
        // ticket's TicketID is known only while its form is open.
        EXPECT_EQ(w.Ctl(w.Id("?LIST:2")).list->RowCount(), 1);
        EXPECT_FALSE(w.IsEnabled(w.Id("?INT:Type")));
        EXPECT_EQ(Committed("NUT", "", ""), Decimal(6));  // NUT has no default source
        AddNote(std::string(Set().notesOwner),
                std::to_string((GetParam() == 0 ? pd::INT : pd::INTB).TicketID));
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kInsert), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Committed("NUT", "", ""), Decimal(0));
  // These count the rows of the whole files and not just this ticket's, so a record left behind
  // under a wrong or zero ticket id would be noticed too. One record type serves as the buffer for
  // both sets; the schema decides which file is read.
  EXPECT_EQ(Rows<pd::INTKDETBRecord>(Set().lineSchema()), 0);
  EXPECT_EQ(Rows<pd::INASHDRecord>(Set().assemblySchema()), 0);
  EXPECT_EQ(Rows<pd::INTICKETRecord>(Set().headerSchema()), 0);
  EXPECT_EQ(Rows<pd::NOTESRecord>(pd::NOTESSchema()), 0);
  ExpectInvariant();
}

// A component line holds the quantity per assembly, and ExtQuantity holds that times the
// assembly's quantity: 3 x 2 = 6 at first, 3 x 5 = 15 after the change. The commitment follows
// ExtQuantity, so both are checked after Cancel and again after OK.
TEST_P(TicketForms, AnAssemblyQuantityChangeIsWrittenOnOkAndUndoneByCancel) {
  std::uint32_t ticket = AddTicket(Set(), 7, false, "A");
  std::uint32_t kit = StoreAssembly(Set(), ticket, "KIT", "2");
  domain::TicketLine bolt = StoreLine(Set(), ticket, "BOLT", "MAIN", "A1", "3", kit);  // 3 x 2
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(6));
  domain::TicketFiles files(Set());
  ASSERT_EQ(files.FetchAssembly(kit), data::Status::kOk);
  (GetParam() == 0 ? pd::INAH : pd::INAHB) = files.assembly();
  // The list shows 15.00 as soon as the quantity is typed, yet the stored line and its commitment
  // must still be 6 once the form is cancelled. The recalculation is for display until OK writes
  // it.
  driver_.In("UpdateINAsHd")
      .Type("?INAH:Quantity", "5")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?ComponentList")).list->Row(0).cells[3].text, "15.00"); })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(AssemblyProcedure(), ui::request::kChange), 2);
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(6));
  EXPECT_EQ(files.FetchLine(bolt.DetailID)->ExtQuantity, Decimal(6));
  ExpectInvariant();

  // The second run starts from the same global buffer without fetching the assembly again, and
  // this time OK carries the new quantity to the component line and its commitment.
  driver_.In("UpdateINAsHd").Type("?INAH:Quantity", "5").Press("?OK").ExpectClose(1);
  EXPECT_EQ(Call(AssemblyProcedure(), ui::request::kChange), 1);
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(15));
  EXPECT_EQ(files.FetchLine(bolt.DetailID)->ExtQuantity, Decimal(15));
  ExpectInvariant();
}

// A serialized component is split into lines of one unit, because a line can hold only one serial
// layer: 2 kits of 1 SAW give two lines of 1, not one line of 2. Each line must then reserve a
// layer of its own.
TEST_P(TicketForms, AnAssemblyWithSerializedComponentsReservesOneLayerPerLine) {
  std::uint32_t sn1 = AddLayer("SAW", "MAIN", "A1", "1", 100, "SN-1");
  std::uint32_t sn2 = AddLayer("SAW", "MAIN", "A1", "1", 100, "SN-2");
  AddComponent("KIT", "SAW", 1);
  driver_.In("UpdateINTicket").Press("?INT:Type").Press("?INSERTASSEMBLY");
  driver_.In("UpdateINAsHd")
      .Type("?INAH:Quantity", "2")
      .Type("?INAH:ItemID", "KIT")
      .Do([](Window& w) {
        // One line of one unit per serialized unit needed.
        const ui::ListData& rows = *w.Ctl(w.Id("?ComponentList")).list;
        // An assertion and not an expectation, since the next check reads the second row and must
        // not run when the list is shorter.
        ASSERT_EQ(rows.RowCount(), 2);
        EXPECT_EQ(rows.Row(1).cells[3].text, "1.00");
      })
      .Type("?INAH:Location", "MAIN")
      .Type("?INAH:Bin", "A1")
      .Press("?OK")
      .Answer("&OK")  // the components have no serials yet
      .SelectRow("?ComponentList", 1)
      .Press("?ChangeComponent");
  // The quantity is locked so that the line stays at the one unit its serial stands for. Both
  // serials are free at this point, so the list offers two.
  driver_.In("UpdateINTkDetA")
      .Do([](Window& w) {
        EXPECT_EQ(w.title, "Changing a Component");
        EXPECT_FALSE(w.IsEnabled(w.Id("?INTD:Quantity")));
        EXPECT_EQ(w.Ctl(w.Id("?LOC:SerialNumber")).from.size(), 2u);
      })
      .Choose("?LOC:SerialNumber", "SN-1")
      .Press("?OK")
      .ExpectClose(1);
  // The second line's list has shrunk to one entry before the assembly or the ticket has been
  // accepted. The reservation is made by the component form's own OK, and that is what stops two
  // lines of the same assembly from taking the same serial.
  driver_.In("UpdateINAsHd").SelectRow("?ComponentList", 2).Press("?ChangeComponent");
  driver_.In("UpdateINTkDetA")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LOC:SerialNumber")).from.size(), 1u); })  // SN-1 is taken
      .Choose("?LOC:SerialNumber", "SN-2")
      .Press("?OK")
      .ExpectClose(1);
  // The same OK that was answered with a message before now closes the form, because both
  // components have serials.
  driver_.In("UpdateINAsHd").Press("?OK").ExpectClose(1);
  driver_.In("UpdateINTicket").Press("?OK").ExpectClose(1);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kInsert), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // LayerHolder gives the kind of holder and the id of the line that holds the layer. The ids must
  // differ: equal ones would mean that one line holds both serials.
  EXPECT_EQ(LayerHolder(sn1).first, "A");
  EXPECT_EQ(LayerHolder(sn2).first, "A");
  EXPECT_NE(LayerHolder(sn1).second, LayerHolder(sn2).second);
  EXPECT_EQ(Committed("SAW", "MAIN", "A1"), Decimal(2));
  ExpectInvariant();
}

// A bundle's serialized component comes without a serial (posting refuses it so); the user picks one
// from the ticket: Change on the component opens its bundle in the assembly form, whose component
// form lists the free serials and reserves the one chosen.
TEST_P(TicketForms, ABundlesSerializedComponentTakesItsSerialThroughTheAssemblyForm) {
  const std::uint32_t sn1 = AddLayer("SAW", "MAIN", "A1", "1", 100, "SN-1");
  const std::uint32_t ticket = AddTicket(Set(), 7);
  StoreLine(Set(), ticket, "BOLT", "MAIN", "A1", "5");
  const std::uint32_t bundle = StoreAssembly(Set(), ticket, "KIT", "1", true);
  const std::uint32_t saw = StoreLine(Set(), ticket, "SAW", "MAIN", "A1", "1", bundle).DetailID;
  // The rows at this point are the BOLT line, the bundle header and, once the header is expanded,
  // the SAW component. Row 3 does not exist until the click in the header's first column, so that
  // click must come before the selection.
  driver_.In("UpdateINTicket")
      .ClickCell("?LIST", 2, 1)  // the bundle header, expanded
      .SelectRow("?LIST", 3)     // its SAW
      .Press("?CHANGEDETAIL");
  // Change on a component row leads to the assembly form first and only from there to the
  // component form. Three windows are open at once, and they have to be closed from the innermost
  // outwards.
  driver_.In("UpdateINAsHd").SelectRow("?ComponentList", 1).Press("?ChangeComponent");
  driver_.In("UpdateINTkDetA")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LOC:SerialNumber")).from.size(), 1u); })
      .Choose("?LOC:SerialNumber", "SN-1")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINAsHd").Press("?OK").ExpectClose(1);
  driver_.In("UpdateINTicket").Press("?OK").ExpectClose(1);
  EXPECT_EQ(ChangeTicket(ticket), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  domain::TicketFiles files(Set());
  EXPECT_EQ(files.FetchLine(saw).value_or(domain::TicketLine{}).SerialID, sn1);
  // The reservation is recorded on both sides: the line names the layer in SerialID, and the layer
  // names the line as its holder. Checking only one side would miss a half-made link.
  EXPECT_EQ(LayerHolder(sn1), (std::pair<std::string, std::uint32_t>{"A", saw}));
  ExpectInvariant();
}

// Lines attached directly to an assembly ticket do not survive its OK, while the lines of its
// assemblies do. Here the 5 BOLT are dropped and released, and the 2 NUT under the kit stay
// committed.
TEST_P(TicketForms, OkOnAnAssemblyTicketRemovesItsPlainLinesWithTheirCommitments) {
  std::uint32_t ticket = AddTicket(Set(), 7, false, "A");
  StoreLine(Set(), ticket, "BOLT", "MAIN", "A1", "5");
  std::uint32_t kit = StoreAssembly(Set(), ticket, "KIT", "1");
  StoreLine(Set(), ticket, "NUT", "MAIN", "A1", "2", kit);
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(5));
  driver_.In("UpdateINTicket").Press("?DASTAG:2").Press("?OK").ExpectClose(1);
  EXPECT_EQ(ChangeTicket(ticket), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(Lines(Set(), ticket).empty());
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(0));
  EXPECT_EQ(Committed("NUT", "MAIN", "A1"), Decimal(2));
  domain::TicketFiles files(Set());
  // After ?DASTAG:2 the ticket's only assembly is stored as filled, and the header's Status
  // follows from that when the ticket is accepted.
  ASSERT_EQ(files.FetchAssembly(kit), data::Status::kOk);
  EXPECT_EQ(files.assembly().Filled, 1);
  ASSERT_EQ(files.FetchHeader(ticket), data::Status::kOk);
  EXPECT_EQ(files.header().Status, 3);
  ExpectInvariant();
}

// Among a pick ticket's lines only bundle headers show (the first set marks them with the bundle
// flag, the second with the filled flag; the other set's mark makes no bundle): a click in a
// header's first column expands or collapses it at once (a click elsewhere only selects), and OK
// keeps the bundle's components while it drops those of an assembly to be built.
TEST_P(TicketForms, BundleHeadersAmongTheLinesExpandByAClickAndKeepTheirComponents) {
  std::uint32_t ticket = AddTicket(Set(), 7);
  StoreLine(Set(), ticket, "BOLT", "MAIN", "A1", "5");
  const std::uint32_t bundle = StoreAssembly(Set(), ticket, "KIT", "1", true);
  StoreLine(Set(), ticket, "NUT", "MAIN", "A1", "1", bundle);
  StoreLine(Set(), ticket, "NUT", "MAIN", "A1", "1", bundle);
  // Stored without the bundle argument, this assembly is one to be built. It gets no row in the
  // list, and its 3 NUT are expected to go on OK. The 5 committed at this point are 1 + 1 from the
  // bundle and 3 from here.
  const std::uint32_t build = StoreAssembly(Set(), ticket, "KIT", "1");
  StoreLine(Set(), ticket, "NUT", "MAIN", "A1", "3", build);
  EXPECT_EQ(Committed("NUT", "MAIN", "A1"), Decimal(5));
  domain::TicketFiles files(Set());
  // A decoy that carries only the mark the other set uses: Bundle where this set goes by Filled,
  // and Filled where it goes by Bundle. If the form tested the wrong field, the decoy would show
  // as an extra row and keep its 4 NUT.
  const std::uint32_t otherMark = StoreAssembly(Set(), ticket, "KIT", "1");
  ASSERT_EQ(files.FetchAssembly(otherMark), data::Status::kOk);
  (Set().bundleByFilled ? files.assembly().Bundle : files.assembly().Filled) = 1;
  ASSERT_EQ(files.Assemblies().TryUpdate(), data::Status::kOk);
  StoreLine(Set(), ticket, "NUT", "MAIN", "A1", "4", otherMark);
  // Builds a check of the row count, the sign on the second row and the stored Expanded flag. The
  // assembly is fetched again at each call, so the flag compared is the one in the file and shows
  // that a click is written at once. Row() counts from 0, while ClickCell counts rows from 1.
  auto shows = [&](int rows, const char* sign, std::uint8_t stored) {
    return [&files, bundle, rows, sign, stored](Window& w) {
      const ui::ListData* list = w.Ctl(w.Id("?LIST")).list;
      ASSERT_EQ(list->RowCount(), rows);
      EXPECT_EQ(list->Row(1).cells[1].text.substr(0, 1), sign);
      ASSERT_EQ(files.FetchAssembly(bundle), data::Status::kOk);
      EXPECT_EQ(files.assembly().Expanded, stored);
    };
  };
  // Two rows are the BOLT line and the collapsed header; the bundle's two NUT lines make four. The
  // click in column 2 must change nothing. The last click leaves the bundle expanded, so the check
  // at the end can tell whether OK preserves the flag.
  driver_.In("UpdateINTicket")
      .Do(shows(2, "+", 0))
      .ClickCell("?LIST", 2, 2)
      .Do(shows(2, "+", 0))
      .ClickCell("?LIST", 2, 1)
      .Do(shows(4, "-", 1))
      .ClickCell("?LIST", 2, 1)
      .Do(shows(2, "+", 0))
      .ClickCell("?LIST", 2, 1)
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(ChangeTicket(ticket), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // Of the 9 NUT committed before OK (2 in the bundle, 3 to be built, 4 under the decoy), only the
  // bundle's 2 may remain.
  EXPECT_EQ(files.LinesOfAssembly(bundle).size(), 2u);
  EXPECT_TRUE(files.LinesOfAssembly(build).empty());
  EXPECT_TRUE(files.LinesOfAssembly(otherMark).empty());
  EXPECT_EQ(Committed("NUT", "MAIN", "A1"), Decimal(2));
  ASSERT_EQ(files.FetchAssembly(bundle), data::Status::kOk);
  EXPECT_EQ(files.assembly().Expanded, 1);
  ExpectInvariant();
}

TEST_P(TicketForms, ReadOnlyUsersAndViewModeWriteNothing) {
  std::uint32_t ticket = AddTicket(Set(), 7);
  StoreLine(Set(), ticket, "BOLT", "MAIN", "A1", "5");
  std::uint32_t kit = StoreAssembly(Set(), ticket, "KIT", "1", true);
  // This global switch outlives a single call, so it stays on for the first two runs and is set
  // back to 0 before the view mode run. Otherwise that run could not show that view mode by itself
  // keeps changes out.
  pd::INREADONLY = 1;
  const std::string refusal = "User ADM has read only privileges|in the Inventory module.";
  driver_.In("UpdateINTicket")
      .Press("?INSERTDETAIL")
      .Answer("&OK")
      .Press("?DELETEDETAIL")
      .Answer("&OK")
      .SelectRow("?LIST", 2)
      .KeyOn("?LIST", "Space")  // expanding the assembly is a write too
      .Answer("&OK")
      .Press("?OK")
      .Answer("&OK")
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(ChangeTicket(ticket), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // Four attempts, four refusals: insert, delete, expand and OK. None of them closes the form, so
  // the script still has to cancel it.
  ASSERT_EQ(driver_.messages().size(), 4u);
  for (const auto& m : driver_.messages()) EXPECT_EQ(m.request.text, refusal);
  domain::TicketFiles files(Set());
  ASSERT_EQ(files.FetchAssembly(kit), data::Status::kOk);
  EXPECT_EQ(files.assembly().Expanded, 0);

  // A session read-only because the company cannot be written says why, not the user's rights.
  pd::COMPANYREADONLY =
      "the company database is damaged (page 9 (table INTKDET) does not match its checksum)";
  // The user is still read-only here, so this also shows which reason wins: with a company reason
  // set, its text replaces the one about the user's rights. The driver keeps earlier messages,
  // which makes this one the fifth.
  driver_.In("UpdateINTicket").Press("?INSERTDETAIL").Answer("&OK").Press("?CANCEL").ExpectClose(2);
  EXPECT_EQ(ChangeTicket(ticket), 2);
  pd::COMPANYREADONLY.clear();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 5u);
  EXPECT_EQ(driver_.messages().back().request.title, "Read-Only");
  EXPECT_EQ(driver_.messages().back().request.text,
            "The company cannot be written: the company database is damaged (page 9 (table INTKDET) does not "
            "match its checksum).");

  pd::INREADONLY = 0;
  // In view mode the description can be typed and OK pressed, but the form closes with 2, the
  // response of a cancelled form, and no message is scripted. The stored description must still be
  // blank.
  driver_.In("UpdateINTicket").Type("?INT:Description", "changed").Press("?OK").ExpectClose(2);
  domain::TicketFiles read(Set());
  ASSERT_EQ(read.FetchHeader(ticket), data::Status::kOk);
  (GetParam() == 0 ? pd::INT : pd::INTB) = read.header();
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kView), 2);
  ASSERT_EQ(read.FetchHeader(ticket), data::Status::kOk);
  EXPECT_EQ(read.header().Description.str(), "");
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(5));
  ExpectInvariant();
}

// Both items have the same vendor, but NUT is bought in bags with a conversion factor of 0, so its
// quantity cannot be turned into purchase units. It is named in a message and left out, and the
// order is made for BOLT alone.
TEST_P(TicketForms, GeneratePurchaseOrdersNamesSkippedItemsAndOrdersTheRest) {
  std::uint32_t ticket = AddTicket(Set(), 7);
  StoreLine(Set(), ticket, "BOLT", "MAIN", "A1", "5");
  StoreLine(Set(), ticket, "NUT", "MAIN", "A1", "2");
  pd::APVENDORRecord apv;
  data::FileManager apVendors(pd::APVENDORSchema(), apv);
  apv.VendorID = 3;
  ASSERT_EQ(apVendors.Insert(), data::Status::kOk);
  pd::INVENDORRecord v;
  data::FileManager vendors(pd::INVENDORSchema(), v);
  for (auto [item, unit, factor] :
       {std::tuple<const char*, const char*, double>{"BOLT", "EA", 1}, {"NUT", "BAG", 0}}) {
    // The buffer is cleared on each pass so that nothing from the BOLT row is carried into the NUT
    // row.
    v = {};
    v.ItemID = item;
    v.VendorID = 3;
    v.Priority = 1;
    v.PurchaseUnit = unit;
    v.ConversionFactor = factor;
    v.Price = Decimal(2);
    ASSERT_EQ(vendors.Insert(), data::Status::kOk);
  }
  // The three answers come in the order of the messages: the skipped item, the question for the
  // vendor, the confirmation. The ticket is cancelled afterwards, and the purchase order stays,
  // since it was written when the question was answered.
  driver_.In("UpdateINTicket")
      .Press("?GENERATEPO")
      .Answer("&OK")   // NUT cannot be converted to bags
      .Answer("&Yes")  // one vendor
      .Answer("&OK")   // done
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(ChangeTicket(ticket), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const auto& m = driver_.messages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_NE(m[0].request.text.find("NUT"), std::string::npos);
  EXPECT_EQ(m[1].request.title, "Create Purchase Order?");
  EXPECT_EQ(m[2].request.text,
            "A purchase order has been created and can be viewed |and edited using the Purchase Orders menu "
            "option.");
  pd::PODETAILRecord pod;
  data::FileManager lines(pd::PODETAILSchema(), pod);
  // One detail line in the whole file: BOLT was ordered and NUT was not.
  EXPECT_EQ(lines.Records(), 1);
  ExpectInvariant();
}

// The history key (Ctrl+') of the line, header and assembly forms recalls the values last saved
// through the same form of the set on this thread; a cancelled form leaves them as they were.
TEST_P(TicketForms, TheHistoryKeyRecallsTheLastSavedValuesOfEachForm) {
  auto screen = [](const char* equate, const char* expected) {
    return
        [equate, expected](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id(equate))), expected) << equate; };
  };
  // The first line saved here supplies what the key must recall: BOLT, quantity 5 and bin B1. The
  // next line form is given quantity 9 and cancelled, so recalling 9 instead of 5 would show that
  // a cancelled form had overwritten the saved values.
  EnterNewTicketFirstLine();
  driver_.In("UpdateINTicket").Press("?INSERTDETAIL");
  driver_.In("UpdateINTkDet").Type("?INTD:Quantity", "9").Press("?CANCEL").ExpectClose(2);
  driver_.In("UpdateINTicket").Press("?INSERTDETAIL");
  // The key fills only the entry it is pressed in, so item, quantity and bin are recalled one by
  // one. The quantity is compared as a number, which keeps the check independent of how the entry
  // formats it.
  driver_.In("UpdateINTkDet")
      .Do(screen("?INTD:ItemID", ""))
      .KeyOn("?INTD:ItemID", "CtrlQuote")
      .Do(screen("?INTD:ItemID", "BOLT"))
      .KeyOn("?INTD:Quantity", "CtrlQuote")
      .Do([](Window& w) {
        EXPECT_EQ(Decimal::FromString(core::ValueToString(w.Value(w.Id("?INTD:Quantity")))), Decimal(5));
      })
      .KeyOn("?INTD:BinTo", "CtrlQuote")
      .Do(screen("?INTD:BinTo", "B1"))
      .Press("?CANCEL")
      .ExpectClose(2);
  driver_.In("UpdateINTicket").Press("?OK").ExpectClose(1);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kInsert), 1);
  // A second new ticket starts with its own description, and the key brings back the one from the
  // ticket accepted just before.
  driver_.In("UpdateINTicket")
      .KeyOn("?INT:Description", "CtrlQuote")
      .Do(screen("?INT:Description", "Job site"))
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kInsert), 2);

  std::uint32_t ticket = AddTicket(Set(), 7, false, "A");
  std::uint32_t kit = StoreAssembly(Set(), ticket, "KIT", "2");
  StoreLine(Set(), ticket, "BOLT", "MAIN", "A1", "3", kit);
  domain::TicketFiles files(Set());
  ASSERT_EQ(files.FetchAssembly(kit), data::Status::kOk);
  (GetParam() == 0 ? pd::INAH : pd::INAHB) = files.assembly();
  driver_.In("UpdateINAsHd").Type("?INAH:Quantity", "4").Press("?OK").ExpectClose(1);
  EXPECT_EQ(Call(AssemblyProcedure(), ui::request::kChange), 1);
  ASSERT_EQ(files.FetchAssembly(kit), data::Status::kOk);
  (GetParam() == 0 ? pd::INAH : pd::INAHB) = files.assembly();
  // The kit was saved with 4 in the run before. Typing 7 first makes the recall visible, since the
  // entry would otherwise show 4 already from the stored record.
  driver_.In("UpdateINAsHd")
      .Type("?INAH:Quantity", "7")
      .KeyOn("?INAH:Quantity", "CtrlQuote")
      .Do([](Window& w) {
        EXPECT_EQ(Decimal::FromString(core::ValueToString(w.Value(w.Id("?INAH:Quantity")))), Decimal(4));
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(AssemblyProcedure(), ui::request::kChange), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ExpectInvariant();
}

// The description's text case: Ctrl+click offers the menu with the rule in force marked; a new
// choice is stored under the set's own field name and applies to the next form of that set only.
TEST_P(TicketForms, TheDescriptionTextCaseIsChosenAndKeptPerSet) {
  // Both forms use the control name ?INT:Description, but the choice is stored under a name that
  // differs between the sets. Checking the other name as well shows that the twin form has not
  // picked up the choice.
  const std::string mine = GetParam() == 0 ? "INT:Description" : "INTB:Description";
  const std::string other = GetParam() == 0 ? "INTB:Description" : "INT:Description";
  // Popup choices count from 1, so 3 is ALL CAPS and 2 is Capitalized Text, while 0 closes the
  // menu without choosing. The form is cancelled after the choice, and the rule is still kept: it
  // is stored when chosen, not when the ticket is saved.
  driver_.In("UpdateINTicket")
      .Do([](Window& w) { EXPECT_FALSE(w.Ctl("?INT:Description").upper); })
      .KeyOn("?INT:Description", "CtrlMouseLeft")
      .ChoosePopup(3)
      .Type("?INT:Description", "job site")
      .Do([](Window& w) {
        EXPECT_TRUE(w.Ctl("?INT:Description").upper);
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INT:Description"))), "JOB SITE");
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kInsert), 2);
  EXPECT_EQ(siblings::GETCASE("000" + mine), "UPR");
  EXPECT_EQ(siblings::GETCASE("000" + other), "");
  driver_.In("UpdateINTicket")
      .Do([](Window& w) { EXPECT_TRUE(w.Ctl("?INT:Description").upper); })
      .KeyOn("?INT:Description", "CtrlMouseLeft")
      .ChoosePopup(2)
      .Do([](Window& w) {
        EXPECT_FALSE(w.Ctl("?INT:Description").upper);
        EXPECT_TRUE(w.Ctl("?INT:Description").capitalise);
      })
      .KeyOn("?INT:Description", "CtrlMouseLeft")
      .ChoosePopup(0)
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kInsert), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The last popup was dismissed with 0, so the stored rule remains the one chosen before it.
  EXPECT_EQ(siblings::GETCASE("000" + mine), "CAP");
  ASSERT_EQ(driver_.popups().size(), 3u);
  // The bullet marks the rule in force when the menu was opened, not the choice then made. It is
  // on small text at first, on ALL CAPS in the second menu and on Capitalized Text in the third.
  EXPECT_EQ(driver_.popups()[0].menu.items[0].text, "\u2022 small text");
  EXPECT_EQ(driver_.popups()[1].menu.items[0].text, "   small text");
  EXPECT_EQ(driver_.popups()[1].menu.items[2].text, "\u2022 ALL CAPS");
  EXPECT_EQ(driver_.popups()[2].menu.items[1].text, "\u2022 Capitalized Text");
}

// The form keys of the header and line forms: Enter and the arrow keys move the focus (OK left to
// its own keys), and the right mouse button on the focused entry offers Copy, Cut and Paste.
TEST_P(TicketForms, EnterMovesTheFocusAndTheRightButtonOffersTheEditMenu) {
  // A clipboard in memory makes the pasted text known and leaves the desktop's own clipboard
  // alone. It is a local object registered by address, so it must be unregistered before the test
  // returns.
  ui::MemoryClipboard clipboard;
  clipboard.SetText("Yard");
  ui::SetClipboard(&clipboard);
  auto keys = [](const char* entry) {
    return [entry](Window& w) {
      EXPECT_TRUE(w.IsAlerted(w.Id(entry), ui::key::kEnter)) << entry;
      EXPECT_TRUE(w.IsAlerted(w.Id(entry), ui::key::kDown)) << entry;
      EXPECT_FALSE(w.IsAlerted(w.Id("?OK"), ui::key::kEnter));
    };
  };
  // The entry gets the focus before the right click, because the edit menu belongs to the focused
  // entry. Enter is then expected to take the focus away from the description without pressing OK.
  driver_.In("UpdateINTicket")
      .Do(keys("?INT:Description"))
      .Focus("?INT:Description")
      .RightClick("?INT:Description")
      .ChoosePopup("&Paste")
      .Do([](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id("?INT:Description"))), "Yard"); })
      .KeyOn("?INT:Description", "EnterKey")
      .Do([](Window& w) { EXPECT_NE(w.focus(), w.Id("?INT:Description")); })
      .Press("?INSERTDETAIL");
  driver_.In("UpdateINTkDet")
      .Do(keys("?INTD:ItemID"))
      .Focus("?INTD:ItemID")
      .RightClick("?INTD:ItemID")
      .ChoosePopup(0)
      .Press("?CANCEL")
      .ExpectClose(2);
  driver_.In("UpdateINTicket").Press("?CANCEL").ExpectClose(2);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kInsert), 2);
  // Done before the assertion below, which can leave the function early and would otherwise leave
  // a pointer to a destroyed clipboard.
  ui::SetClipboard(nullptr);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.popups().size(), 2u);
  EXPECT_EQ(driver_.popups()[1].menu.items.size(), 3u);
}

// Header clicks order the assemblies of a ticket and the components of an assembly, and typing then
// locates on the chosen column; the rows keep pointing at their own records (Change opens the
// highlighted one).
TEST_P(TicketForms, AssemblyListsSortByTheirColumnHeaders) {
  // Records are stored against the alphabet, KIT before BOLT and NUT before BOLT, so the order at
  // opening differs from the sorted one and a header click has a visible effect.
  std::uint32_t ticket = AddTicket(Set(), 7, false, "A");
  std::uint32_t kit = StoreAssembly(Set(), ticket, "KIT", "2");
  StoreAssembly(Set(), ticket, "BOLT", "1");
  StoreLine(Set(), ticket, "NUT", "MAIN", "A1", "1", kit);
  StoreLine(Set(), ticket, "BOLT", "MAIN", "A1", "3", kit);
  // Reads one column of a list from top to bottom. Cells count from 0 while HeaderClick counts
  // columns from 1, so a click on header 2 is checked with cell 1.
  auto column = [](Window& w, const char* list, std::size_t c) {
    std::vector<std::string> out;
    const ui::ListData* rows = w.Ctl(w.Id(list)).list;
    for (int r = 0; r < rows->RowCount(); ++r) out.push_back(core::Clip(rows->Row(r).cells[c].text));
    return out;
  };
  using Names = std::vector<std::string>;
  // With BOLT now first, typing K has to move the selection to row 2. Change then opens that
  // record, and the NUT and BOLT components seen in the next window prove it is KIT, since the
  // BOLT assembly has none. A list that sorted its texts but not its record links would open the
  // wrong one.
  driver_.In("UpdateINTicket")
      .Do([&](Window& w) {
        EXPECT_EQ(column(w, "?LIST:2", 1), (Names{"KIT", "BOLT"}));
      })
      .HeaderClick("?LIST:2", 2)
      .Do([&](Window& w) {
        EXPECT_EQ(column(w, "?LIST:2", 1), (Names{"BOLT", "KIT"}));
        EXPECT_EQ(w.Ctl(w.Id("?LIST:2")).sortedColumn, 0);
      })
      // Typing locates on the column chosen.
      .SelectRow("?LIST:2", 1)
      .KeyOn("?LIST:2", "K")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?LIST:2")).selected, 2); })
      .Press("?CHANGEASSEMBLY");
  driver_.In("UpdateINAsHd")
      .Do([&](Window& w) {
        EXPECT_EQ(column(w, "?ComponentList", 0), (Names{"NUT", "BOLT"}));
      })
      .HeaderClick("?ComponentList", 1)
      .Do([&](Window& w) {
        EXPECT_EQ(column(w, "?ComponentList", 0), (Names{"BOLT", "NUT"}));
      })
      .SelectRow("?ComponentList", 1)
      .KeyOn("?ComponentList", "N")
      .Do([](Window& w) { EXPECT_EQ(w.Ctl(w.Id("?ComponentList")).selected, 2); })
      .HeaderClick("?ComponentList", 1, ui::kShiftMod)
      .Do([&](Window& w) {
        EXPECT_EQ(column(w, "?ComponentList", 0), (Names{"NUT", "BOLT"}));
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  driver_.In("UpdateINTicket").Press("?CANCEL").ExpectClose(2);
  EXPECT_EQ(ChangeTicket(ticket), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ExpectInvariant();
}

// 0 stands for the first set, with the pd::INT buffers, and 1 for the second, with pd::INTB. The
// bodies that branch on GetParam() rely on these two values.
INSTANTIATE_TEST_SUITE_P(BothSets, TicketForms, ::testing::Values(0, 1), SetName);

}  // namespace
}  // namespace plr::in::testing

namespace plr::in::testing {
namespace {

// Where the twins differ: only the second ticket form asks before cancelling; only the first counts
// its rows.
TEST_F(TicketWindowsTest, TheTwinsDifferInCancelConfirmationAndRecordCounts) {
  // Both options are switched on for both forms, so any difference in behaviour comes from the
  // forms and not from the settings.
  pd::GLO.CONFIRMCANCEL = 1;
  pd::GLO.RECORDCOUNTS = 1;
  driver_.In("UpdateINTicket")
      .Do([](ui::Window& w) {
        EXPECT_TRUE(w.IsVisible(w.Id("?LineCount")));
        EXPECT_EQ(w.Screen(w.Id("?LineCount")), "0 Records");
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(&UpdateINTicket, ui::request::kInsert), 2);
  // No must leave the form open, which is why Cancel is pressed a second time. The two messages
  // counted at the end are both from this form, as the first one closed without asking.
  driver_.In("UpdateINTicket")
      .Do([](ui::Window& w) { EXPECT_FALSE(w.IsVisible(w.Id("?LineCount"))); })
      .Press("?CANCEL")
      .Answer("&No")
      .Press("?CANCEL")
      .Answer("&Yes")
      .ExpectClose(2);
  EXPECT_EQ(Call(&UpdateINTickB, ui::request::kInsert), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(driver_.messages().size(), 2u);
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing

namespace plr::in::testing {
namespace {

// A job line's change order: the lookup and a typed number need a job ("No Job Selected"); the
// lookup's choice sets the change-order line id, number and cost code; a typed number is looked for
// under the line's cost code; the line is stored with its change order.
TEST_F(TicketWindowsTest, AJobLineTakesItsChangeOrder) {
  AddItem("BOLT");
  AddStock("BOLT", "WEST", "C1", "10");
  SetSystem(0, 1);
  {
    // Change orders are an option of the company record, so the record is read, changed and
    // written back before the form opens.
    pd::SYSTEMSRecord sys;
    data::FileManager file(pd::SYSTEMSSchema(), sys);
    ASSERT_EQ(file.SetFileOrder(), data::Status::kOk);
    ASSERT_EQ(file.TryNext(), data::Status::kOk);
    sys.ChangeOrders = 1;
    ASSERT_EQ(file.Update(), data::Status::kOk);
  }
  InsertRow<pd::JCHEADERRecord>(pd::JCHEADERSchema(), [](pd::JCHEADERRecord& j) {
    j.JobID = "J100";
    j.JobName = "Hospital Wing";
  });
  InsertRow<pd::JCCOHRecord>(pd::JCCOHSchema(), [](pd::JCCOHRecord& h) {
    h.JobID = "J100";
    h.COID = 1;
    h.ChangeOrder = "CO-1";
    h.Description = "Extra outlets";
  });
  // The one change order has two lines, 11 for 16120M and 12 for 16100L. The same number CO-1 can
  // thus mean either line, and the cost code has to decide. Both codes also need a budget line on
  // the job, or the form would not accept them.
  for (auto [id, code] : {std::pair{11u, "16120M"}, std::pair{12u, "16100L"}}) {
    InsertRow<pd::JCCODRecord>(pd::JCCODSchema(), [id, code](pd::JCCODRecord& d) {
      d.COID = 1;
      d.CODID = id;
      d.CostCode = code;
    });
    // The job's budget lines the cost codes are checked against.
    InsertRow<pd::JCCOSTRecord>(pd::JCCOSTSchema(), [code](pd::JCCOSTRecord& c) {
      c.RecordID = std::string("J100-") + code;
      c.JobID = "J100";
      c.CostCode = code;
    });
  }
  std::uint32_t ticket = AddTicket(domain::FirstTicketSet(), 7);
  // The line form is opened directly, without the ticket form around it. It finds its ticket
  // through this buffer, so the TicketID has to be set by hand.
  pd::INT = {};
  pd::INT.TicketID = ticket;
  auto screen = [](const char* e, const char* text) {
    return [e, text](ui::Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id(e))), text) << e; };
  };
  // The change order entry appears only when the type becomes Job. The lookup and a typed number
  // are both tried before a job is entered, to get the refusal from each way in. "hosp" is part of
  // the job's name, not its id, and the entry resolves it to J100.
  driver_.In("UpdateINTkDet")
      .Do([](ui::Window& w) { EXPECT_TRUE(w.Ctl("?INTD:ChangeOrder").hidden); })
      .Type("?INTD:ItemID", "BOLT")
      .Type("?INTD:LocationFrom", "WEST")
      .Type("?INTD:BinFrom", "C1")
      .Type("?INTD:Quantity", "2")
      .Choose("?INTD:Type", "Job")
      .Do([](ui::Window& w) {
        EXPECT_FALSE(w.Ctl("?INTD:ChangeOrder").hidden);
        EXPECT_FALSE(w.Ctl("?LookupChangeOrder").hidden);
      })
      .Press("?LookupChangeOrder")
      .Answer("OK")  // no job yet
      .Type("?INTD:ChangeOrder", "CO-1")
      .Answer("OK")  // no job yet
      .Type("?INTD:JobID", "hosp")
      .Do(screen("?INTD:JobID", "J100"))
      .Press("?LookupChangeOrder");
  driver_.In("LookupChangeOrder").SelectRow("?Browse:1", 2).Press("?Select").ExpectClose(1);
  driver_.In("UpdateINTkDet")
      .Do(screen("?INTD:ChangeOrder", "CO-1"))
      .Do(screen("?INTD:CostCode", "16120M"))
      .Do(screen("?LOC:ChangeOrderDescription", "Extra outlets"))
      .Do([](ui::Window& w) { EXPECT_EQ(w.focus(), w.Id("?INTD:ChangeOrder")); })
      // Another cost code drops the change order; a typed number is found for the line's cost code.
      .Type("?INTD:CostCode", "16100L")
      .Do(screen("?INTD:ChangeOrder", ""))
      .Do(screen("?LOC:ChangeOrderDescription", ""))
      .Type("?INTD:ChangeOrder", "CO-9")
      .Answer("OK")  // not found
      .Do(screen("?INTD:ChangeOrder", ""))
      .Type("?INTD:ChangeOrder", "CO-1")
      .Do(screen("?LOC:ChangeOrderDescription", "Extra outlets"))
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Call(&UpdateINTkDet, ui::request::kInsert), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(driver_.messages()[i].request.title, "No Job Selected");
    EXPECT_EQ(driver_.messages()[i].request.text, "Please select a job before entering a change order.");
  }
  EXPECT_EQ(driver_.messages()[2].request.title, "Not Found");
  EXPECT_EQ(driver_.messages()[2].request.text, "No change orders were found for cost code 16100L.");
  const std::vector<domain::TicketLine> lines = Lines(domain::FirstTicketSet(), ticket);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].JobID.str(), "J100");
  // 12 and not 11: changing the cost code dropped the line picked in the lookup, and the number
  // typed again was matched under 16100L. Storing 11 would tie the line to the other cost code's
  // change order line.
  EXPECT_EQ(lines[0].ChangeOrderID, 12u);
  EXPECT_EQ(lines[0].ChangeOrder.str(), "CO-1");
  EXPECT_EQ(lines[0].CostCode.str(), "16100L");
  EXPECT_EQ(Committed("BOLT", "WEST", "C1"), Decimal(2));
  ExpectInvariant();
}

// A job line without a cost code takes the item's default cost code when the job has it budgeted;
// a job without that budget line says so and leaves the cost code blank.
TEST_F(TicketWindowsTest, AJobLineTakesTheItemsDefaultCostCode) {
  AddItem("BOLT");
  AddStock("BOLT", "WEST", "C1", "10");
  {
    // The key field is filled first, then the fetch loads the rest of the record. Only after that
    // is the cost code changed, so that the update keeps the item's other fields.
    pd::INMASTERRecord item;
    data::FileManager file(pd::INMASTERSchema(), item);
    item.ItemID = "BOLT";
    ASSERT_EQ(file.TryFetch("KeyItemID"), data::Status::kOk);
    item.CostCode = "16100L";
    ASSERT_EQ(file.Update(), data::Status::kOk);
  }
  for (auto [job, name] : {std::pair{"J100", "Hospital Wing"}, std::pair{"J200", "Parking Deck"}}) {
    InsertRow<pd::JCHEADERRecord>(pd::JCHEADERSchema(), [job, name](pd::JCHEADERRecord& j) {
      j.JobID = job;
      j.JobName = name;
    });
  }
  // Only J100 gets a budget line for 16100L. J200 exists as a job but lacks one, which is the case
  // that must give the message.
  InsertRow<pd::JCCOSTRecord>(pd::JCCOSTSchema(), [](pd::JCCOSTRecord& c) {
    c.RecordID = "J100-16100L";
    c.JobID = "J100";
    c.CostCode = "16100L";
    c.Description = "Rough-in labour";
  });
  std::uint32_t ticket = AddTicket(domain::FirstTicketSet(), 7);
  pd::INT = {};
  pd::INT.TicketID = ticket;
  // J200 comes first, so the same form shows both outcomes: the message with a blank cost code,
  // then, once the job is changed to J100, the default code with the budget line's description. A
  // job that fails must not stop the default from being tried for the next.
  driver_.In("UpdateINTkDet")
      .Type("?INTD:ItemID", "BOLT")
      .Type("?INTD:LocationFrom", "WEST")
      .Type("?INTD:BinFrom", "C1")
      .Type("?INTD:Quantity", "1")
      .Choose("?INTD:Type", "Job")
      .Type("?INTD:JobID", "J200")
      .Answer("OK")  // not budgeted on J200
      .Do([](ui::Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id("?INTD:CostCode"))), ""); })
      .Type("?INTD:JobID", "J100")
      .Do([](ui::Window& w) {
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INTD:CostCode"))), "16100L");
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?LOC:ToDesc2"))), "Rough-in labour");
      })
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Call(&UpdateINTkDet, ui::request::kInsert), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Cost Code Not Found");
  EXPECT_EQ(driver_.messages()[0].request.icon, ui::MessageIcon::kInformation);
  EXPECT_EQ(
      driver_.messages()[0].request.text,
      "The default cost code for Item BOLT|is 16100L.  This cost code has not |been budgeted on Job J200.");
  const std::vector<domain::TicketLine> lines = Lines(domain::FirstTicketSet(), ticket);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].CostCode.str(), "16100L");
  ExpectInvariant();
}

// A source location not on file opens the location lookup: a cancelled lookup returns to the field,
// a chosen location replaces the typed value.
TEST_F(TicketWindowsTest, AnUnknownLocationOpensTheLookup) {
  AddItem("BOLT");
  AddStock("BOLT", "WEST", "C1", "10");
  std::uint32_t ticket = AddTicket(domain::FirstTicketSet(), 7);
  pd::INT = {};
  pd::INT.TicketID = ticket;
  // NORTH is not on file, so leaving the entry opens the lookup in the middle of this script. The
  // line form's steps go on only after that window has closed.
  driver_.In("UpdateINTkDet").Type("?INTD:ItemID", "BOLT").Type("?INTD:LocationFrom", "NORTH");
  driver_.In("BrowseINLoc").Press("?Close").ExpectClose(2);
  driver_.In("UpdateINTkDet")
      .Do([](ui::Window& w) { EXPECT_EQ(w.focus(), w.Id("?INTD:LocationFrom")); })
      .Type("?INTD:LocationFrom", "NORTH");
  // The same unknown value is typed again to open the lookup a second time. Row 3 is WEST, and
  // choosing it replaces NORTH and fills in the description beside the entry.
  driver_.In("BrowseINLoc").SelectRow("?Browse:1", 3).Press("?Select").ExpectClose(1);
  driver_.In("UpdateINTkDet")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Screen(w.Id("?INTD:LocationFrom")), "WEST");
        EXPECT_EQ(w.Screen(w.Id("?LOC:LocationFromDesc")), "WEST warehouse");
      })
      .Type("?INTD:BinFrom", "C1")
      .Type("?INTD:Quantity", "2")
      // F2 opens the lookup of the entry it is pressed in.
      .KeyOn("?INTD:LocationTo", "F2Key");
  // F2 opened this lookup from the destination entry, with no unknown value typed. Closing it
  // without a choice leaves the entry free for EAST to be typed by hand.
  driver_.In("BrowseINLoc").Press("?Close").ExpectClose(2);
  driver_.In("UpdateINTkDet")
      .Type("?INTD:LocationTo", "EAST")
      .Type("?INTD:BinTo", "B1")
      .Press("?OK")
      .ExpectClose(1);
  EXPECT_EQ(Call(&UpdateINTkDet, ui::request::kInsert), 1);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The commitment is at the location taken from the lookup, so the chosen value and not the typed
  // NORTH reached the stored line.
  EXPECT_EQ(Committed("BOLT", "WEST", "C1"), Decimal(2));
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
