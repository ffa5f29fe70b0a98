// Commitments and serial reservations through the ticket service, over both ticket file sets, and
// the stock invariant and ticket numbering, all on both backends.
#include <algorithm>
#include <thread>

#include "platform/data/transaction.h"
#include "plrin/domain/stock/stock_invariant.h"
#include "plrin/domain/tickets/bundle_lines.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/stock_fixture.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using domain::TicketFiles;
using domain::TicketLine;
using domain::TicketOutcome;
using testlib::StockTest;

// The int parameter is an index into AllTicketSets, so each test runs for both file sets on each
// backend. Tests take their schemas from Set() and must not name the files of one set.
class TicketStockTest : public testlib::OnBackendsWith<StockTest, int> {
 protected:
  const domain::TicketFileSet& Set() const { return *domain::AllTicketSets()[param()]; }

  // Builds a line in memory and stores nothing. DetailID stays 0, so the first SaveLine inserts
  // it. The extended quantity equals the quantity, which suits a line outside an assembly;
  // component lines pass ticket 0 and set AssemblyID, and ExtQuantity where it differs,
  // themselves.
  TicketLine Line(std::uint32_t ticket, const std::string& item, const std::string& loc,
                  const std::string& bin, const std::string& qty) {
    TicketLine l;
    l.TicketID = ticket;
    l.Type = "Job";
    l.ItemID = item;
    l.LocationFrom = loc;
    l.BinFrom = bin;
    l.Quantity = core::Decimal::FromString(qty);
    l.ExtQuantity = l.Quantity;
    l.Source = "TIK";
    return l;
  }
};

// One line is saved again and again while its quantity, area and item change. Each save has to
// take the old commitment off the old stock row and put the new one on the new row.
TEST_P(TicketStockTest, LineCommitsAndMovesItsCommitment) {
  AddItem("BOLT");
  AddItem("NUT");
  AddStock("BOLT", "MAIN", "A1", "10");
  TicketFiles files(Set());
  std::uint32_t ticket = AddTicket(Set());
  // This line is never changed. Its 2 must stay on A1 while the other line's commitment moves,
  // which shows that a save adjusts the row by a difference and does not overwrite it.
  TicketLine other = Line(ticket, "BOLT", "MAIN", "A1", "2");
  ASSERT_TRUE(domain::SaveLine(files, other).ok());
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), core::Decimal(2));

  TicketLine line = Line(ticket, "BOLT", "MAIN", "A1", "5");
  ASSERT_TRUE(domain::SaveLine(files, line).ok());
  // SaveLine writes the new id back into the line, and this makes the later saves of the same
  // object updates of one row.
  EXPECT_NE(line.DetailID, 0u);
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), core::Decimal(7));
  ExpectInvariant();

  line.Quantity = 3;
  // The commitment follows the extended quantity, so both fields are changed together: 7 - 5 + 3 =
  // 5.
  line.ExtQuantity = 3;
  ASSERT_TRUE(domain::SaveLine(files, line).ok());
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), core::Decimal(5));
  ExpectInvariant();

  // Another area without a stock row: the row is made (on hand 0) and carries the commitment.
  line.BinFrom = "B2";
  ASSERT_TRUE(domain::SaveLine(files, line).ok());
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), core::Decimal(2));
  EXPECT_EQ(Committed("BOLT", "MAIN", "B2"), core::Decimal(3));
  ExpectInvariant();

  // Another item moves it off the old item.
  line.ItemID = "NUT";
  ASSERT_TRUE(domain::SaveLine(files, line).ok());
  // The row made for BOLT at B2 stays on file with 0 committed; had it been removed, the helper
  // would answer -999.
  EXPECT_EQ(Committed("BOLT", "MAIN", "B2"), core::Decimal(0));
  EXPECT_EQ(Committed("NUT", "MAIN", "B2"), core::Decimal(3));
  ExpectInvariant();

  ASSERT_TRUE(domain::DeleteLine(files, line.DetailID).ok());
  EXPECT_EQ(Committed("NUT", "MAIN", "B2"), core::Decimal(0));
  EXPECT_FALSE(files.FetchLine(line.DetailID).has_value());
  ExpectInvariant();
}

TEST_P(TicketStockTest, SerialChangeFreesTheOldLayerAndHeldSerialsAreRefused) {
  AddItem("SAW", true);
  AddStock("SAW", "MAIN", "A1", "3");
  std::uint32_t a = AddLayer("SAW", "MAIN", "A1", "1", 100, "SN-A");
  std::uint32_t b = AddLayer("SAW", "MAIN", "A1", "1", 100, "SN-B");
  AddLayer("SAW", "MAIN", "A1", "1", 100, "SN-USED");
  {
    // A consumed layer is never offered.
    pd::INPURCHRecord l;
    data::FileManager f(pd::INPURCHSchema(), l);
    // The third layer's serial id was not kept. It is a + 2 because the three serial rows were
    // inserted one after the other.
    l.SerialNo = a + 2;
    ASSERT_EQ(f.TryFetch("KeySerialNo"), data::Status::kOk);
    // One used out of a quantity of one leaves nothing in the layer.
    l.QuantityUsed = 1;
    ASSERT_EQ(f.Update(), data::Status::kOk);
  }
  TicketFiles files(Set());
  std::uint32_t ticket = AddTicket(Set());
  TicketLine line = Line(ticket, "SAW", "MAIN", "A1", "1");
  line.SerialID = a;
  ASSERT_TRUE(domain::SaveLine(files, line, "SN-A").ok());
  // Status T marks a layer held by a ticket line and A one held by an assembly's component line;
  // the id is that of the holding line.
  EXPECT_EQ(LayerHolder(a), (std::pair<std::string, std::uint32_t>{"T", line.DetailID}));
  ExpectInvariant();

  // The held layer is offered only to its own line.
  auto own = domain::SerialChoices({"SAW", "MAIN", "A1"}, line.DetailID, a, 'T');
  // The two choices are A, held by this line and listed first, and the free B.
  ASSERT_EQ(own.size(), 2u);
  EXPECT_TRUE(own[0].heldByLine);
  // Without a line of its own the caller sees only B.
  EXPECT_EQ(domain::SerialChoices({"SAW", "MAIN", "A1"}, 0, 0, 'T').size(), 1u);
  // The same line id with the letter 'A' does not match a layer held under 'T', so A is left out.
  // The holder is known by letter and id together.
  EXPECT_TRUE(domain::SerialChoices({"SAW", "MAIN", "A1"}, line.DetailID, a, 'A').size() == 1u);

  // A second line cannot take serial A.
  TicketLine second = Line(ticket, "SAW", "MAIN", "A1", "1");
  second.SerialID = a;
  TicketOutcome refused = domain::SaveLine(files, second, "SN-A");
  EXPECT_EQ(refused.kind, TicketOutcome::kRefused);
  EXPECT_EQ(refused.message, "Serial number SN-A is already reserved by another line.");
  // Still the first line's 1: the refused save must not leave its commitment behind.
  EXPECT_EQ(Committed("SAW", "MAIN", "A1"), core::Decimal(1));
  ExpectInvariant();

  // Changing the first line to B frees A.
  line.SerialID = b;
  // One save both releases A and reserves B, so afterwards no layer points at a serial the line no
  // longer has.
  ASSERT_TRUE(domain::SaveLine(files, line, "SN-B").ok());
  EXPECT_EQ(LayerHolder(a), (std::pair<std::string, std::uint32_t>{"", 0}));
  EXPECT_EQ(LayerHolder(b), (std::pair<std::string, std::uint32_t>{"T", line.DetailID}));
  ExpectInvariant();

  // A serial typed by hand gets a serial row and reserves nothing.
  TicketLine typed = Line(ticket, "SAW", "MAIN", "A1", "1");
  ASSERT_TRUE(domain::SaveLine(files, typed, "HAND-1").ok());
  // The line came in without a serial id; SaveLine set it from the typed text.
  EXPECT_NE(typed.SerialID, 0u);
  ExpectInvariant();

  ASSERT_TRUE(domain::DeleteLine(files, line.DetailID).ok());
  EXPECT_EQ(LayerHolder(b), (std::pair<std::string, std::uint32_t>{"", 0}));
  ExpectInvariant();
}

// Puts every kind of row a ticket can own on file (plain line, assembly, component lines, reserved
// serial, note) and checks that RemoveTicket clears them and gives back what they had committed.
TEST_P(TicketStockTest, CancelOfANewTicketRemovesEverythingItWrote) {
  AddItem("BOLT");
  AddItem("KIT");
  AddItem("SAW", true);
  AddStock("BOLT", "MAIN", "A1", "10");
  std::uint32_t sn = AddLayer("SAW", "MAIN", "A1", "1", 100, "SN-1");
  TicketFiles files(Set());
  std::uint32_t ticket = AddTicket(Set());
  TicketLine line = Line(ticket, "BOLT", "MAIN", "A1", "4");
  ASSERT_TRUE(domain::SaveLine(files, line).ok());
  // An assembly with a component line for 2 per unit and a serialized one-unit line.
  files.assembly() = {};
  files.assembly().TicketID = ticket;
  files.assembly().ItemID = "KIT";
  files.assembly().Quantity = 3;
  // The header is inserted directly and not through SaveAssembly, so the test writes the component
  // lines itself. The insert fills in RecordID, which is read from the same buffer right after.
  ASSERT_EQ(files.Assemblies().TryInsert(), data::Status::kOk);
  std::uint32_t assembly = files.assembly().RecordID;
  // Component lines carry ticket 0 and hang on the ticket only through their assembly.
  // RemoveTicket therefore has to go through the assemblies to find them.
  TicketLine comp = Line(0, "BOLT", "MAIN", "A1", "2");
  comp.AssemblyID = assembly;
  // Two per unit for three assemblies.
  comp.ExtQuantity = 6;
  comp.Source = "";
  ASSERT_TRUE(domain::SaveLine(files, comp).ok());
  // The extended quantity stays 1 here although the assembly counts 3; this is the one-unit form
  // of a serialized line.
  TicketLine serial = Line(0, "SAW", "MAIN", "A1", "1");
  serial.AssemblyID = assembly;
  serial.SerialID = sn;
  ASSERT_TRUE(domain::SaveLine(files, serial, "SN-1").ok());
  EXPECT_EQ(LayerHolder(sn).first, "A");
  // Notes are tied to the ticket by the set's owner name and the ticket id as text.
  AddNote(std::string(Set().notesOwner), std::to_string(ticket));
  // The plain line's 4 plus the component's 6.
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), core::Decimal(10));
  ExpectInvariant();

  // The assembly's quantity changes: every component follows, the serialized line too (it then
  // takes five units, which the assembly form refuses to save).
  ASSERT_TRUE(domain::SetAssemblyQuantity(files, assembly, core::Decimal(5)).ok());
  // The plain line keeps its 4 and the component now takes 2 x 5 = 10.
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), core::Decimal(14));
  EXPECT_EQ(files.FetchLine(serial.DetailID)->ExtQuantity, core::Decimal(5));
  EXPECT_EQ(Committed("SAW", "MAIN", "A1"), core::Decimal(5));
  ExpectInvariant();

  ASSERT_TRUE(domain::RemoveTicket(files, ticket).ok());
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), core::Decimal(0));
  EXPECT_EQ(Committed("SAW", "MAIN", "A1"), core::Decimal(0));
  EXPECT_EQ(LayerHolder(sn), (std::pair<std::string, std::uint32_t>{"", 0}));
  // These count whole files. The company started empty, so 0 means that nothing of the ticket is
  // left.
  EXPECT_EQ(Rows<pd::INTKDETBRecord>(Set().lineSchema()), 0);
  EXPECT_EQ(Rows<pd::INASHDRecord>(Set().assemblySchema()), 0);
  EXPECT_EQ(Rows<pd::INTICKETRecord>(Set().headerSchema()), 0);
  EXPECT_EQ(Rows<pd::NOTESRecord>(pd::NOTESSchema()), 0);
  ExpectInvariant();
}

// A component line is extended by the assembly count, a serialized component's too. The one-unit
// lines written for a serialized component keep their unit while the count stays as stored, and
// follow it when it changes.
TEST_P(TicketStockTest, ComponentLinesAreExtendedByTheAssemblyCount) {
  AddItem("DRILL", true, "MAIN", "A1");
  AddItem("BOLT", false, "MAIN", "A1");
  AddItem("KIT");
  AddComponent("KIT", "DRILL", 1);
  AddComponent("KIT", "BOLT", 2);
  // The layer holds a single drill, and no stock row is added for DRILL. The lines below still
  // commit more than that: saving makes the stock row and does not limit the commitment to what is
  // there.
  const std::uint32_t sn = AddLayer("DRILL", "MAIN", "A1", "1", 80, "SN-1");
  AddStock("BOLT", "MAIN", "A1", "20");
  TicketFiles files(Set());
  const std::uint32_t ticket = AddTicket(Set(), 1, false, "A");

  // A serialized component added for three assemblies takes three units.
  files.assembly() = {};
  files.assembly().TicketID = ticket;
  files.assembly().ItemID = "KIT";
  files.assembly().Quantity = 3;
  ASSERT_EQ(files.Assemblies().TryInsert(), data::Status::kOk);
  const std::uint32_t three = files.assembly().RecordID;
  TicketLine drill = Line(0, "DRILL", "MAIN", "A1", "1");
  drill.AssemblyID = three;
  drill.Source = "";
  // The quantity of 1 per assembly times the count of 3, worked out before the save because
  // SaveLine commits the extended quantity as it stands in the line.
  drill.ExtQuantity = domain::ComponentExtQuantity(drill, core::Decimal(3));
  EXPECT_EQ(drill.ExtQuantity, core::Decimal(3));
  ASSERT_TRUE(domain::SaveLine(files, drill, "SN-1").ok());
  EXPECT_EQ(Committed("DRILL", "MAIN", "A1"), core::Decimal(3));
  EXPECT_EQ(LayerHolder(sn).first, "A");
  ExpectInvariant();

  // Lines written from the parts list for two assemblies: two one-unit drills and 2 x 2 bolts.
  files.assembly() = {};
  files.assembly().TicketID = ticket;
  files.assembly().ItemID = "KIT";
  files.assembly().Quantity = 2;
  ASSERT_EQ(files.Assemblies().TryInsert(), data::Status::kOk);
  // A copy, because files.assembly() is a shared buffer that the fetches below fill again.
  domain::AssemblyHeader two = files.assembly();
  ASSERT_TRUE(domain::GenerateComponents(files, two).ok());
  // Gives each line as "item quantity/extended" and sorts the texts, so the comparison does not
  // depend on the order in which the lines are read.
  auto extended = [&](std::uint32_t assembly) {
    std::vector<std::string> out;
    for (const TicketLine& l : files.LinesOfAssembly(assembly))
      out.push_back(l.ItemID.str() + " " + core::Decimal(l.Quantity).ToText() + "/" +
                    core::Decimal(l.ExtQuantity).ToText());
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> generated{"BOLT 2/4", "DRILL 1/1", "DRILL 1/1"};
  EXPECT_EQ(extended(two.RecordID), generated);
  // The first assembly's 3 plus the two one-unit lines.
  EXPECT_EQ(Committed("DRILL", "MAIN", "A1"), core::Decimal(5));

  // Saved with the count unchanged, they stay; saved for three assemblies, each follows the count.
  ASSERT_EQ(files.FetchAssembly(two.RecordID), data::Status::kOk);
  // The header as stored, passed next to the edited one. With equal counts the lines are left
  // alone; with 2 stored and 3 edited they are extended anew.
  std::optional<domain::AssemblyHeader> asRead = files.assembly();
  ASSERT_TRUE(domain::SaveAssembly(files, two, "", asRead).ok());
  EXPECT_EQ(extended(two.RecordID), generated);
  ASSERT_EQ(files.FetchAssembly(two.RecordID), data::Status::kOk);
  asRead = files.assembly();
  two.Quantity = 3;
  ASSERT_TRUE(domain::SaveAssembly(files, two, "", asRead).ok());
  EXPECT_EQ(extended(two.RecordID), (std::vector<std::string>{"BOLT 2/6", "DRILL 1/3", "DRILL 1/3"}));
  // The first assembly's 3 plus two lines of 3 each. The first assembly's own line is not touched
  // by saving the second.
  EXPECT_EQ(Committed("DRILL", "MAIN", "A1"), core::Decimal(9));
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), core::Decimal(6));
  ExpectInvariant();
}

// The components of a bundle line whose places hold less than the line takes there, each at the
// place it is taken from: its own area when its default location is the line's, else the line's.
TEST_P(TicketStockTest, ShortComponentsOfABundleLineAreThoseItsPlacesLack) {
  AddItem("WIRENUT", false, "MAIN", "B2");
  AddItem("BOX", false, "WEST", "C1");
  AddItem("TAPE", false, "MAIN", "A1");
  AddBundle("KIT", "MAIN", "A1");
  AddComponent("KIT", "WIRENUT", 2);
  AddComponent("KIT", "BOX", 1);
  AddComponent("KIT", "TAPE", 1);
  // Ten kits need 20 wire nuts and 15 are here, so they are short by 5. The 10 tapes needed are
  // exactly covered and not reported. The 50 boxes in WEST do not count for a line that takes from
  // MAIN.
  AddStock("WIRENUT", "MAIN", "B2", "15");
  AddStock("BOX", "WEST", "C1", "50");
  AddStock("TAPE", "MAIN", "A1", "10");
  // The line is never saved; the check works on its values in memory and on the stock rows.
  TicketLine line = Line(AddTicket(Set()), "KIT", "MAIN", "A1", "10");
  domain::BundleBreaker breaker;
  const std::vector<domain::ShortComponent> shorts = domain::ShortComponents(breaker, line);
  // BOX comes before WIRENUT although the components were added the other way round, so the
  // indexes below do not follow the parts list.
  ASSERT_EQ(shorts.size(), 2u);
  EXPECT_EQ(shorts[0].place.item, "BOX");
  EXPECT_EQ(shorts[0].place.location, "MAIN");
  EXPECT_EQ(shorts[0].place.bin, "A1");  // BOX's own place is in WEST: taken at the line's area
  EXPECT_EQ(shorts[0].needed, core::Decimal(10));
  EXPECT_EQ(shorts[0].onHand, core::Decimal(0));
  EXPECT_EQ(shorts[1].place.item, "WIRENUT");
  EXPECT_EQ(shorts[1].place.location, "MAIN");
  EXPECT_EQ(shorts[1].place.bin, "B2");
  EXPECT_EQ(shorts[1].needed, core::Decimal(20));
  EXPECT_EQ(shorts[1].onHand, core::Decimal(15));
  // A plain line is no bundle's: nothing to ask about here.
  EXPECT_TRUE(domain::ShortComponents(breaker, Line(line.TicketID, "TAPE", "MAIN", "A1", "50")).empty());
  line.Quantity = 5;
  line.ExtQuantity = 5;
  // Five kits need 10 wire nuts, which the 15 cover. The boxes still have nothing at MAIN/A1.
  EXPECT_EQ(domain::ShortComponents(breaker, line).size(), 1u);  // BOX alone
}

TEST_P(TicketStockTest, ReadOnlyUsersWriteNothing) {
  AddItem("BOLT");
  TicketFiles files(Set());
  // The flag is global and TearDown clears it. It stops the ticket service but not the fixture, so
  // AddTicket below can still write its header.
  pd::INREADONLY = 1;
  TicketLine line = Line(AddTicket(Set()), "BOLT", "MAIN", "A1", "1");
  TicketOutcome o = domain::SaveLine(files, line);
  EXPECT_EQ(o.kind, TicketOutcome::kRefused);
  EXPECT_EQ(o.message, "User ADM has read only privileges|in the Inventory module.");
  // A save makes a missing stock row, so its absence shows that the refusal came before anything
  // was written.
  EXPECT_FALSE(StockRowExists("BOLT", "MAIN", "A1"));
  ExpectInvariant();
}

// Two threads save a line for the same serial at once. Exactly one may hold the layer afterwards,
// and the other must be told so by a refusal.
TEST_P(TicketStockTest, TwoConnectionsReservingOneSerialOneWins) {
  AddItem("SAW", true);
  std::uint32_t sn = AddLayer("SAW", "MAIN", "A1", "1", 100, "SN-1");
  std::uint32_t ticket = AddTicket(Set());
  TicketOutcome results[2];
  std::uint32_t ids[2] = {};
  auto work = [&](int i) {
    // Each thread opens its own files, since the managers and their record buffers are not to be
    // shared between threads.
    TicketFiles files(Set());
    TicketLine l = Line(ticket, "SAW", "MAIN", "A1", "1");
    l.SerialID = sn;
    // Each thread writes only its own array element, and the results are read after both joins, so
    // no lock is needed.
    results[i] = domain::SaveLine(files, l, "SN-1");
    ids[i] = l.DetailID;
  };
  std::thread t1(work, 0), t2(work, 1);
  t1.join();
  t2.join();
  int won = (results[0].ok() ? 1 : 0) + (results[1].ok() ? 1 : 0);
  EXPECT_EQ(won, 1);
  // Which thread wins is left to timing, so the winner is worked out from the outcomes.
  int winner = results[0].ok() ? 0 : 1;
  // The loser has to get the outcome for a refused save and not just any failure.
  EXPECT_EQ(results[1 - winner].kind, TicketOutcome::kRefused);
  EXPECT_EQ(LayerHolder(sn).second, ids[winner]);
  ExpectInvariant();
}

TEST_P(TicketStockTest, TheBuiltUnitsSerialIsReusedOnlyWhenNoOpenLayerCarriesIt) {
  AddItem("PUMP", true);
  AddItem("BOLT");
  std::uint32_t inStock = AddLayer("PUMP", "MAIN", "A1", "1", 500, "P-1");
  std::uint32_t gone = AddLayer("PUMP", "MAIN", "A1", "1", 500, "P-2");
  {
    pd::INPURCHRecord l;
    data::FileManager f(pd::INPURCHSchema(), l);
    l.SerialNo = gone;
    ASSERT_EQ(f.TryFetch("KeySerialNo"), data::Status::kOk);
    // P-2's only layer is now used up, so the serial is known but no longer in stock.
    l.QuantityUsed = 1;
    ASSERT_EQ(f.Update(), data::Status::kOk);
  }
  TicketFiles files(Set());
  domain::AssemblyHeader a;
  a.TicketID = AddTicket(Set(), 1, false, "A");
  a.ItemID = "PUMP";
  a.Quantity = 1;
  a.Location = "MAIN";
  a.Bin = "A1";
  TicketOutcome used = domain::SaveAssembly(files, a, "P-1");
  EXPECT_EQ(used.kind, TicketOutcome::kRefused);
  EXPECT_EQ(used.message, "Serial number P-1 is already in use.");
  // The refused save must leave no header behind.
  EXPECT_EQ(Rows<pd::INASHDRecord>(Set().assemblySchema()), 0);
  ASSERT_TRUE(domain::SaveAssembly(files, a, "P-2").ok());
  // The existing serial row of P-2 is taken again instead of a second row being made for the same
  // text.
  EXPECT_EQ(a.SerialID, gone);
  domain::AssemblyHeader b = a;
  // With RecordID 0 the copy is saved as a new assembly; with the copied id it would stand for the
  // first one.
  b.RecordID = 0;
  ASSERT_TRUE(domain::SaveAssembly(files, b, "P-9").ok());
  EXPECT_NE(b.SerialID, 0u);
  // The copy still carried P-2's serial id when it was saved; the typed P-9 replaces it with
  // another serial.
  EXPECT_NE(b.SerialID, inStock);
  EXPECT_EQ(Rows<pd::INASHDRecord>(Set().assemblySchema()), 2);
  ExpectInvariant();
}

// The first line of a new ticket stores the ticket's header with it, taking the counter's number
// (another user took the one the form offered); a stored header is not written again.
TEST_P(TicketStockTest, ANewTicketsFirstLineStoresItsHeaderWithItsNumber) {
  AddItem("BOLT");
  SetSystem(1, 41);
  TicketFiles files(Set());
  // Priming gives the new header its TicketID before the header is stored, so the first line can
  // already refer to it.
  ASSERT_EQ(files.Headers().TryPrimeRecord(), data::Status::kOk);
  domain::TicketInEntry entry;
  entry.header.TicketID = files.header().TicketID;
  entry.header.BatchID = 3;
  entry.header.Type = "T";
  entry.header.TicketNumber = "41";
  entry.header.Description = "As on the form";
  // The number the form offered is kept apart from the text in the field, so the save can tell an
  // untouched proposal from a number typed by hand.
  entry.proposedNumber = 41;
  {
    // Stands in for another user: it takes 41 in a transaction of its own, and after the commit
    // the counter is at 42.
    data::Transaction tx({files.Headers()});
    ASSERT_TRUE(domain::AssignTicketNumber(41, "41").ok);  // another user's ticket
    ASSERT_EQ(tx.Commit(), data::Status::kOk);
  }
  domain::LineContext context;
  // The context holds a pointer to the entry, so the entry has to outlive the saves, and changes
  // made to it later are seen through it.
  context.ticket = &entry;
  TicketLine line = Line(entry.header.TicketID, "BOLT", "MAIN", "A1", "2");
  ASSERT_TRUE(domain::SaveLine(files, line, context).ok());
  ASSERT_EQ(files.FetchHeader(entry.header.TicketID), data::Status::kOk);
  // The offered 41 is gone, so the header is stored with the counter's 42 while the other fields
  // stay as entered.
  EXPECT_EQ(files.header().TicketNumber.str(), "42");
  EXPECT_EQ(files.header().Description.str(), "As on the form");
  EXPECT_EQ(files.header().BatchID, 3);
  TicketLine second = Line(entry.header.TicketID, "BOLT", "MAIN", "A1", "1");
  // Changed only in the entry, to show that the second save finds the header on file and leaves it
  // alone.
  entry.header.Description = "Not written again";
  ASSERT_TRUE(domain::SaveLine(files, second, context).ok());
  ASSERT_EQ(files.FetchHeader(entry.header.TicketID), data::Status::kOk);
  EXPECT_EQ(files.header().Description.str(), "As on the form");
  // 41 went to the other user and 42 to this ticket; the second line took no number.
  EXPECT_EQ(domain::ProposedTicketNumber(), std::optional<std::uint32_t>(43));
  ExpectInvariant();
  ASSERT_TRUE(domain::RemoveTicket(files, entry.header.TicketID).ok());
  EXPECT_EQ(Rows<pd::INTICKETRecord>(Set().headerSchema()), 0);
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), core::Decimal(0));
  ExpectInvariant();
}

INSTANTIATE_TEST_SUITE_P(BothSets, TicketStockTest, testlib::SetsOnBackends(), testlib::SetOnBackendName);

// The stock company on both backends.
class StockCompanyTest : public testlib::OnBackends<StockTest> {};
PLR_INSTANTIATE_ON_BACKENDS(StockCompanyTest);

// Breaks the bookkeeping on purpose, one rule at a time, and checks the wording of each problem.
// Rows are inserted directly because the ticket service would keep them in step.
TEST_P(StockCompanyTest, InvariantNamesWhatIsOutOfStep) {
  AddItem("BOLT");
  AddStock("BOLT", "MAIN", "A1", "10", "4");
  // The ticket is posted, so its line of 4 does not count as a reason for the 4 committed on the
  // stock row.
  std::uint32_t posted = AddTicket(domain::FirstTicketSet(), 1, true);
  pd::INTKDETRecord l;
  data::FileManager lines(pd::INTKDETSchema(), l);
  l.TicketID = posted;
  l.ItemID = "BOLT";
  l.LocationFrom = "MAIN";
  l.BinFrom = "A1";
  l.ExtQuantity = 4;
  ASSERT_EQ(lines.Insert(), data::Status::kOk);
  domain::StockInvariantReport r = domain::CheckStockInvariant();
  ASSERT_EQ(r.problems.size(), 1u) << r.Text();
  EXPECT_EQ(r.problems[0], "item BOLT at MAIN/A1: committed 4.0000, unposted lines 0");

  // The item carries its rows' commitments and what other libraries committed at it alone.
  AddOtherCommitment("BOLT", "2");
  // The item now carries 4 + 2 = 6 while its stock rows explain only 4, which adds a second
  // problem to the first.
  r = domain::CheckStockInvariant();
  ASSERT_EQ(r.problems.size(), 2u) << r.Text();
  EXPECT_EQ(r.problems[1],
            "item BOLT: committed 6.0000 on the item, 4.0000 in its stock rows and 0 by "
            "other libraries");
  // With the 2 declared as another library's commitment the item adds up again, 4 + 2 = 6, and
  // only the stock row's problem is left.
  EXPECT_EQ(domain::CheckStockInvariant({{"BOLT", core::Decimal(2)}}).problems.size(), 1u);

  // Rows whose ticket or assembly is not on file: listed nowhere, so nothing could release them.
  InsertRow<pd::INTKDETRecord>(pd::INTKDETSchema(), [](pd::INTKDETRecord& row) {
    row.DetailID = 50;
    row.TicketID = 999;
  });
  InsertRow<pd::INASHDRecord>(pd::INASHDSchema(), [](pd::INASHDRecord& row) {
    row.RecordID = 60;
    row.TicketID = 998;
  });
  InsertRow<pd::INTKDETRecord>(pd::INTKDETSchema(), [](pd::INTKDETRecord& row) {
    row.DetailID = 51;
    row.AssemblyID = 61;
  });
  r = domain::CheckStockInvariant({{"BOLT", core::Decimal(2)}});
  // The three rows without an owner plus the stock row's commitment from before. The problems
  // about missing owners come first in the list.
  ASSERT_EQ(r.problems.size(), 4u) << r.Text();
  EXPECT_EQ(r.problems[0], "assembly 60 of INAsHd belongs to ticket 998, which is not on file");
  EXPECT_EQ(r.problems[1], "line 50 of INTkDet belongs to ticket 999, which is not on file");
  EXPECT_EQ(r.problems[2], "line 51 of INTkDet belongs to assembly 61, which is not on file");
}

// Four threads all offer ticket number 41 at the same moment. Each must come away with a ticket
// number and an order number that no other thread got.
TEST_P(StockCompanyTest, TicketNumbersAreHandedOutOnceAcrossConnections) {
  SetSystem(1, 41, 1, 7);
  EXPECT_EQ(domain::ProposedTicketNumber(), std::optional<std::uint32_t>(41));
  constexpr int kThreads = 4;
  std::vector<std::string> numbers(kThreads);
  // The results vector has its full size before the threads start, so each one writes its own
  // element and nothing is moved under them.
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      TicketFiles files(domain::FirstTicketSet());
      // Both numbers and the new header belong to one transaction, so they are committed together.
      data::Transaction tx({files.Headers()});
      ASSERT_TRUE(tx.Started());
      // Only the first thread finds 41 still free; the later ones are given the counter's value
      // instead.
      domain::NumberOutcome n = domain::AssignTicketNumber(41, "41");
      // In a thread a failed ASSERT ends only this lambda, and the thread's entry in numbers stays
      // empty, so the comparison at the end fails as well.
      ASSERT_TRUE(n.ok);
      files.header() = {};
      files.header().TicketNumber = n.number;
      ASSERT_EQ(files.Headers().TryInsert(), data::Status::kOk);
      domain::NumberOutcome po = domain::TakePONumber();
      ASSERT_TRUE(po.ok);
      ASSERT_EQ(tx.Commit(), data::Status::kOk);
      numbers[static_cast<std::size_t>(i)] = n.number + "/" + po.number;
    });
  }
  for (auto& t : threads) t.join();
  // Threads finish in any order, hence the sort. The pairs still match, 41 with 7 up to 44 with
  // 10, because both counters advance within the same transaction.
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<std::string>{"41/7", "42/8", "43/9", "44/10"}));
  EXPECT_EQ(domain::ProposedTicketNumber(), std::optional<std::uint32_t>(45));
}

TEST_P(StockCompanyTest, TypedTicketNumbersKeepTheCounterAndZeroStaysBlank) {
  SetSystem(1, 0);
  data::Transaction tx({});
  // A counter at 0 hands out a blank number but still moves on, so the next proposal is 1.
  domain::NumberOutcome blank = domain::AssignTicketNumber(0, "");
  EXPECT_EQ(blank.number, "");
  EXPECT_EQ(domain::ProposedTicketNumber(), std::optional<std::uint32_t>(1));
  // A number other than the proposed one is kept as typed and leaves the counter at 1, which the
  // next call relies on.
  domain::NumberOutcome typed = domain::AssignTicketNumber(1, "T-77");
  EXPECT_EQ(typed.number, "T-77");
  domain::NumberOutcome padded = domain::AssignTicketNumber(1, "0001");
  EXPECT_EQ(padded.number, "0001");
  EXPECT_FALSE(padded.changedFrom.has_value());  // equal as numbers: kept, and the counter advances
  EXPECT_EQ(domain::ProposedTicketNumber(), std::optional<std::uint32_t>(2));
  // Another user took 1 meanwhile: the ticket gets the counter's value.
  domain::NumberOutcome taken = domain::AssignTicketNumber(1, "1");
  EXPECT_EQ(taken.number, "2");
  EXPECT_EQ(taken.changedFrom, std::optional<std::string>("1"));
  // The text is built from the two arguments alone; the 3 has nothing to do with the counter
  // above.
  EXPECT_EQ(domain::TicketNumberChangeText("1", "3"),
            "The automatically assigned Ticket Number will be changed |from 1 to 3.");
}

}  // namespace
}  // namespace plr::in::testing
