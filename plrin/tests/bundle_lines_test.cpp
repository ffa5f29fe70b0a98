// A pick ticket line whose item is a bundle moves the bundle's components, never the bundle: saved,
// changed and deleted it commits, moves and releases each component at the line's source location
// (at the component's own area when that location is its default, else at the line's area); posted
// it removes them from there to the line's destination, valued like any removal of the item, and
// books their sum. Every destination, a nested bundle, both ticket file sets on both backends; and
// the bundles that cannot be broken down, refused at the line and at posting.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "plrin/domain/tickets/bundle_lines.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/reports/movement_reports.h"
#include "plrin/tests/posting_fixture.h"
#include "plrin/tickets/batch_list.h"
#include "suite/plrdata/globals.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;
using reports::ComputeHistory;
using reports::History;
using reports::HistoryRow;
using reports::kHistoryKey;
using reports::kHistoryLayoutMarker;

// KIT = 2 WIRE + 1 BOX + 3 SUB, SUB = 4 SCREW: one kit needs 2 WIRE, 1 BOX and 12 SCREW, worth
// 2 x 1.50 + 4.00 + 12 x 0.10 = 8.20 (first in, first out, one layer each).
class BundleLines : public PostingSetTest {
 protected:
  void SetUp() override {
    PostingSetTest::SetUp();
    if (HasFatalFailure()) return;
    SetSystem(0, 0, 0, 0, "F");
    AddItem("WIRE", false, "MAIN", "A1");
    AddItem("BOX", false, "MAIN", "B2");
    AddItem("SCREW", false, "MAIN", "A1");
    Change("WIRE", [](pd::INMASTERRecord& i) { i.CostCode = "300M"; });
    AddBundle("SUB");
    AddBundle("KIT", "MAIN", "A1");
    AddComponent("KIT", "WIRE", 2);
    AddComponent("KIT", "BOX", 1);
    AddComponent("KIT", "SUB", 3);
    AddComponent("SUB", "SCREW", 4);
    AddStock("WIRE", "MAIN", "A1", "100");
    AddStock("BOX", "MAIN", "B2", "50");
    AddStock("SCREW", "MAIN", "A1", "500");
    AddStock("KIT", "MAIN", "A1", "7");
    AddLayer("WIRE", "MAIN", "A1", "100", 1.5, "", core::MakeDate(1, 5, 2025));
    AddLayer("BOX", "MAIN", "B2", "50", 4.0, "", core::MakeDate(1, 5, 2025));
    AddLayer("SCREW", "MAIN", "A1", "500", 0.1, "", core::MakeDate(1, 5, 2025));
    AddLayer("KIT", "MAIN", "A1", "7", 20.0, "", core::MakeDate(1, 5, 2025));
  }

  template <class F>
  static void Change(const std::string& id, F&& change) {
    pd::INMASTERRecord item;
    data::FileManager file(pd::INMASTERSchema(), item);
    item.ItemID = id;
    ASSERT_EQ(file.TryFetch("KeyItemID"), Status::kOk) << id;
    change(item);
    ASSERT_EQ(file.TryUpdate(), Status::kOk);
  }
  static void RemoveComponents(const std::string& parent) {
    pd::INASMBLYRecord row;
    data::FileManager file(pd::INASMBLYSchema(), row);
    row.ItemID = parent;
    std::vector<std::int64_t> rows;
    ASSERT_EQ(file.SetPrefix("KeyItemID", 1), Status::kOk);
    while (file.TryNext() == Status::kOk) rows.push_back(file.CurrentRowId());
    for (std::int64_t r : rows) {
      ASSERT_EQ(file.Reget(r), Status::kOk);
      ASSERT_EQ(file.TryDelete(), Status::kOk);
    }
  }

  // A line of `item` on a ticket, to the destination of `type`, from MAIN A1 unless said otherwise.
  domain::TicketLine NewLine(std::uint32_t ticket, const std::string& type, const char* qty,
                             const std::string& item = "KIT", const std::string& location = "MAIN",
                             const std::string& bin = "A1") const {
    domain::TicketLine l;
    l.TicketID = ticket;
    l.Type = type;
    l.ItemID = item;
    l.LocationFrom = location;
    l.BinFrom = bin;
    if (type == "Location") {
      l.LocationTo = "EAST";
      l.BinTo = "B1";
    } else if (type == "Job") {
      l.JobID = "J1";
      l.CostCode = "100M";
    } else if (type == "Equipment") {
      l.EquipmentID = "EQ1";
      l.CostCategory = "FUEL";
    } else {
      l.Account = "5000";
    }
    l.Quantity = D(qty);
    l.ExtQuantity = D(qty);
    l.Source = "TIK";
    return l;
  }
  domain::TicketOutcome Save(domain::TicketLine& l) const {
    domain::TicketFiles files(Set());
    return domain::SaveLine(files, l);
  }

  // The commitments of the kit and its components' places.
  struct Commitments {
    Decimal wire, box, screw, kit;
  };
  // The ticket listing of the first set made as a run does, and its lines and totals as printed.
  static std::pair<reports::TicketListing, std::vector<std::string>> Listing() {
    pd::POLIMITSRecord set;
    set.Report = reports::kTicketListKey;
    reports::TicketListing t = reports::ComputeTicketList(set);
    std::vector<std::string> printed;
    for (const reports::TicketListEntry& e : t.entries) {
      if (e.kind == reports::TicketListEntry::kTotals) {
        printed.push_back("totals " + e.quantity.ToString(2) + " " + e.price.ToString(2));
      } else if (e.kind == reports::TicketListEntry::kLine) {
        printed.push_back(e.item + " " + e.quantity.ToString(2) + " " + e.price.ToString(2) +
                          (e.counted ? "" : " (not counted)"));
      }
    }
    return {std::move(t), std::move(printed)};
  }
  static Commitments Held() {
    return {Committed("WIRE", "MAIN", "A1"), Committed("BOX", "MAIN", "B2"), Committed("SCREW", "MAIN", "A1"),
            Committed("KIT", "MAIN", "A1")};
  }
  static void ExpectHeld(const Commitments& base, int kits) {
    const Commitments now = Held();
    EXPECT_EQ(now.wire - base.wire, Decimal(2 * kits));
    EXPECT_EQ(now.box - base.box, Decimal(kits));
    EXPECT_EQ(now.screw - base.screw, Decimal(12 * kits));
    EXPECT_EQ(now.kit, base.kit);  // the bundle itself commits nothing
  }
};

INSTANTIATE_TEST_SUITE_P(BothSets, BundleLines, testlib::SetsOnBackends(), testlib::SetOnBackendName);

struct DestinationCase {
  const char* type;
  bool distributes;
  const char* wireTo;  // the proof's destination of the components: WIRE, and BOX and SCREW
  const char* othersTo;
};
constexpr DestinationCase kDestinations[] = {
    {"Job", false, "Job: J1 100M ", "Job: J1 100M "},
    {"Job", true, "Job: J1 300M ", "Job: J1 100M "},  // WIRE's own cost code
    {"Location", false, "Location: EAST B1", "Location: EAST B1"},
    {"GL Account", false, "Account: 5000", "Account: 5000"},
    {"Equipment", true, "Equipment: EQ1 FUEL", "Equipment: EQ1 FUEL"},  // cost codes are for jobs only
};

TEST_P(BundleLines, ABundleLineCommitsMovesAndReleasesItsComponentsAndPostsThemToItsDestination) {
  std::uint16_t batch = 0;
  for (const DestinationCase& c : kDestinations) {
    SCOPED_TRACE(std::string(c.type) + (c.distributes ? " (distributes)" : ""));
    Change("KIT", [&](pd::INMASTERRecord& i) { i.DistributeComponents = c.distributes ? 1 : 0; });
    ++batch;
    AddBatch(batch, "ADM", 0, "ADM");  // claimed, as tagging does
    const std::uint32_t ticket = AddTicket(Set(), batch);
    const Commitments base = Held();

    // Saved, changed: the components' commitments follow the line's quantity.
    domain::TicketLine line = NewLine(ticket, c.type, "3");
    ASSERT_TRUE(Save(line).ok());
    ExpectHeld(base, 3);
    ExpectInvariant();
    line.Quantity = D("2");
    line.ExtQuantity = D("2");
    ASSERT_TRUE(Save(line).ok());
    ExpectHeld(base, 2);
    // Deleted: another line of the kit releases what it held.
    domain::TicketLine other = NewLine(ticket, c.type, "5");
    ASSERT_TRUE(Save(other).ok());
    ExpectHeld(base, 7);
    {
      domain::TicketFiles files(Set());
      ASSERT_TRUE(domain::DeleteLine(files, other.DetailID).ok());
    }
    ExpectHeld(base, 2);
    ExpectInvariant();

    // The proof listing shows what posting books: the kit (not counted), then its components.
    const std::vector<ProofRow> proof = BuildTicketProof(Set(), {batch});
    ASSERT_EQ(proof.size(), 6u);
    EXPECT_EQ(proof[0].item, "KIT");
    EXPECT_EQ(proof[0].fromLocation, "Components");
    const char* items[] = {"BOX", "SCREW", "WIRE"};
    const char* from[] = {"B2", "A1", "A1"};
    const char* qty[] = {"2.0000", "24.0000", "4.0000"};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(proof[1 + i].item, std::string("   ") + items[i]);
      EXPECT_EQ(proof[1 + i].fromArea, from[i]);
      EXPECT_EQ(proof[1 + i].quantity, qty[i]);
      EXPECT_EQ(proof[1 + i].destination, i == 2 ? c.wireTo : c.othersTo);
    }
    EXPECT_EQ(proof[4].quantity, "30.0000");

    // Posted: the components leave their default places, the kit never moves.
    const std::map<Place, Decimal> before = OpenLayers();
    const Decimal kitOnHand = Item("KIT").OnHand;
    const Decimal wireOnHand = OnHand("WIRE", "MAIN", "A1");
    const siblings::PostingResult r = Post(pd::kPostPickTickets, {batch});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(OnHand("WIRE", "MAIN", "A1"), wireOnHand - Decimal(4));
    EXPECT_EQ(OnHand("KIT", "MAIN", "A1"), Decimal(7));
    EXPECT_EQ(Item("KIT").OnHand, kitOnHand);
    EXPECT_EQ(Committed("KIT", "MAIN", "A1"), Decimal(0));
    EXPECT_EQ(Layers("KIT")[0].QuantityUsed, Decimal(0));
    ExpectHeld(base, 0);

    // The line books the sum of its components; each component is a history line of the ticket.
    const std::vector<domain::TicketLine> lines = LinesOf(Set(), ticket);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].DetailID, line.DetailID);
    EXPECT_EQ(lines[0].NetSalesPrice, D("16.4"));  // 2 kits at 8.20
    EXPECT_EQ(domain::LineUnitCost(Set(), lines[0]).Round(4), D("8.2"));
    Decimal booked;
    const char* values[] = {"8", "2.4", "6"};
    for (std::size_t i = 0; i < 3; ++i) {
      const domain::TicketLine& h = lines[1 + i];
      SCOPED_TRACE(items[i]);
      EXPECT_EQ(h.ItemID.str(), items[i]);
      EXPECT_EQ(h.Source.str(), "INV");
      EXPECT_EQ(h.Type.str(), c.type);
      EXPECT_EQ(h.Quantity, D(qty[i]));
      EXPECT_EQ(h.BinFrom.str(), from[i]);
      EXPECT_EQ(h.NetSalesPrice, D(values[i]));
      EXPECT_EQ(h.GLTransID, lines[0].GLTransID);
      if (std::string(c.type) == "Job") {
        EXPECT_EQ(h.CostCode.str(), i == 2 && c.distributes ? "300M" : "100M");
      }
      booked += h.NetSalesPrice.value();
    }
    EXPECT_EQ(booked, lines[0].NetSalesPrice.value());

    // Value conservation: what left the source places is what the line booked; a transfer's
    // destination holds exactly that.
    const std::map<Place, Decimal> after = OpenLayers();
    Decimal left, arrived;
    for (const auto& [place, value] : before) {
      if (std::get<1>(place) == "MAIN") left += value - (after.count(place) ? after.at(place) : Decimal(0));
    }
    for (const auto& [place, value] : after) {
      if (std::get<1>(place) == "EAST")
        arrived += value - (before.count(place) ? before.at(place) : Decimal(0));
    }
    EXPECT_EQ(left, booked);
    EXPECT_EQ(arrived, std::string(c.type) == "Location" ? booked : Decimal(0));
    if (std::string(c.type) == "Location") {
      EXPECT_EQ(OnHand("SCREW", "EAST", "B1"), D("24"));
      EXPECT_EQ(OnHand("KIT", "EAST", "B1"), Decimal(-999));  // no row: the kit goes nowhere
    }
    ExpectInvariant();
  }
}

// The components leave from the line's source location: at their own default area when that
// location is their default one (WIRE, BOX at MAIN; NUT at NORTH), else at the line's area, on a
// stock row made to carry them. Changing the line's source moves the commitments; posting removes
// the components from the places they were committed at, and the value that left is what was booked.
TEST_P(BundleLines, TheComponentsLeaveFromTheLinesSourceLocation) {
  AddItem("NUT", false, "NORTH", "N1");
  AddStock("NUT", "NORTH", "N1", "100");
  AddLayer("NUT", "NORTH", "N1", "100", 0.25, "", core::MakeDate(1, 5, 2025));
  AddBundle("PACK", "MAIN", "A1");
  AddComponent("PACK", "WIRE", 2);
  AddComponent("PACK", "BOX", 1);
  AddComponent("PACK", "NUT", 3);
  struct Source {
    const char* location;
    const char* bin;
    Place wire, box, nut;  // where two packs take their 4 WIRE, 2 BOX and 6 NUT
  };
  const Source sources[] = {
      {"MAIN", "A1", {"WIRE", "MAIN", "A1"}, {"BOX", "MAIN", "B2"}, {"NUT", "MAIN", "A1"}},
      {"NORTH", "C3", {"WIRE", "NORTH", "C3"}, {"BOX", "NORTH", "C3"}, {"NUT", "NORTH", "N1"}},
  };
  auto committed = [](const Place& p) { return Committed(std::get<0>(p), std::get<1>(p), std::get<2>(p)); };
  auto onHand = [this](const Place& p) { return OnHand(std::get<0>(p), std::get<1>(p), std::get<2>(p)); };
  auto expectHeld = [&](const Source& src, int packs) {
    EXPECT_EQ(committed(src.wire), Decimal(2 * packs));
    EXPECT_EQ(committed(src.box), Decimal(packs));
    EXPECT_EQ(committed(src.nut), Decimal(3 * packs));
  };
  // Nothing is committed anywhere yet; NUT has no row at MAIN A1, WIRE and BOX none at NORTH C3.
  EXPECT_FALSE(StockRowExists("NUT", "MAIN", "A1"));
  EXPECT_FALSE(StockRowExists("WIRE", "NORTH", "C3"));

  std::uint16_t batch = 0;
  for (std::size_t i = 0; i < std::size(sources); ++i) {
    const Source& src = sources[i];
    const Source& other = sources[1 - i];
    SCOPED_TRACE(src.location);
    ++batch;
    AddBatch(batch, "ADM", 0, "ADM");
    const std::uint32_t ticket = AddTicket(Set(), batch);
    // Saved from the other source first, then changed to this one: the commitments follow.
    domain::TicketLine line = NewLine(ticket, "Job", "2", "PACK", other.location, other.bin);
    ASSERT_TRUE(Save(line).ok());
    expectHeld(other, 2);
    ExpectInvariant();
    line.LocationFrom = src.location;
    line.BinFrom = src.bin;
    ASSERT_TRUE(Save(line).ok());
    expectHeld(src, 2);
    expectHeld(other, 0);  // no component shares a place between the two sources
    ExpectInvariant();

    // The proof shows each component from the place posting takes it from.
    const std::vector<ProofRow> proof = BuildTicketProof(Set(), {batch});
    ASSERT_EQ(proof.size(), 6u);
    const Place* places[] = {&src.box, &src.nut, &src.wire};  // the proof's order: by item
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(proof[1 + k].item, "   " + std::get<0>(*places[k]));
      EXPECT_EQ(proof[1 + k].fromLocation, std::get<1>(*places[k]));
      EXPECT_EQ(proof[1 + k].fromArea, std::get<2>(*places[k]));
    }

    // Every place has a row by now, made to carry its commitment where there was none.
    const Decimal wire = onHand(src.wire), box = onHand(src.box), nut = onHand(src.nut);
    const std::map<Place, Decimal> before = OpenLayers();
    const siblings::PostingResult r = Post(pd::kPostPickTickets, {batch});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(onHand(src.wire), wire - Decimal(4));
    EXPECT_EQ(onHand(src.box), box - Decimal(2));
    EXPECT_EQ(onHand(src.nut), nut - Decimal(6));
    expectHeld(src, 0);
    // The history lines carry the places; what the layers gave up is what the line booked.
    const std::vector<domain::TicketLine> lines = LinesOf(Set(), ticket);
    ASSERT_EQ(lines.size(), 4u);
    Decimal booked;
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(lines[1 + k].ItemID.str(), std::get<0>(*places[k]));
      EXPECT_EQ(lines[1 + k].LocationFrom.str(), std::get<1>(*places[k]));
      EXPECT_EQ(lines[1 + k].BinFrom.str(), std::get<2>(*places[k]));
      booked += lines[1 + k].NetSalesPrice.value();
    }
    EXPECT_EQ(booked, lines[0].NetSalesPrice.value());
    EXPECT_EQ(booked, D("15.5"));  // 4 WIRE at 1.50, 2 BOX at 4.00, 6 NUT at 0.25
    Decimal left;
    const std::map<Place, Decimal> after = OpenLayers();
    for (const auto& [place, value] : before)
      left += value - (after.count(place) ? after.at(place) : Decimal(0));
    EXPECT_EQ(left, booked);
    ExpectInvariant();
  }
}

// The inventory history listing (which reads the first set) shows the components' movements and
// none of the kit, whose lines never moved it.
TEST_P(BundleLines, TheHistoryShowsTheComponentsNeverTheBundle) {
  AddBatch(1, "ADM", 0, "ADM");
  const std::uint32_t ticket = AddTicket(Set(), 1);
  domain::TicketLine job = NewLine(ticket, "Job", "2");
  domain::TicketLine moved = NewLine(ticket, "Location", "1");
  ASSERT_TRUE(Save(job).ok());
  ASSERT_TRUE(Save(moved).ok());
  const siblings::PostingResult r = Post(pd::kPostPickTickets);
  ASSERT_TRUE(r.ok) << r.message;
  ExpectInvariant();
  if (param() != 0) return;
  pd::POLIMITSRecord set;
  set.Report = kHistoryKey;
  set.JobFrom = kHistoryLayoutMarker;
  set.FullyReconciled = 1;
  set.SelectedJobs = 1;
  set.Sequence = "1";
  set.SortDetail = "1";
  set.PartiallyReconciled = 1;
  const History h = ComputeHistory(set);
  std::map<std::string, Decimal> quantity, amount;
  for (const HistoryRow& row : h.rows) {
    EXPECT_NE(row.item, "KIT") << row.type;
    if (row.Committed()) continue;
    quantity[row.item + " " + row.location] += row.quantity;
    amount[row.item + " " + row.location] += row.amount;
  }
  // Six wires leave MAIN (four for the job, two moved) at 1.50; the two moved arrive at EAST.
  EXPECT_EQ(quantity["WIRE MAIN"], D("-6"));
  EXPECT_EQ(amount["WIRE MAIN"], D("-9"));
  EXPECT_EQ(quantity["WIRE EAST"], D("2"));
  EXPECT_EQ(amount["WIRE EAST"], D("3"));
  EXPECT_EQ(quantity["SCREW MAIN"], D("-36"));
  EXPECT_EQ(quantity["SCREW EAST"], D("12"));
  EXPECT_EQ(quantity["BOX MAIN"], D("-3"));
}

// The pick ticket listing counts each movement once: the bundle's lines print as every line of a
// ticket does, but their quantities and values are those of the components' lines, which are summed.
TEST_P(BundleLines, TheTicketListingCountsEachMovementOnce) {
  AddBatch(1, "ADM", 0, "ADM");
  const std::uint32_t ticket = AddTicket(Set(), 1);
  domain::TicketLine job = NewLine(ticket, "Job", "2");
  domain::TicketLine moved = NewLine(ticket, "Location", "1");
  domain::TicketLine wire = NewLine(ticket, "Job", "5", "WIRE");
  ASSERT_TRUE(Save(job).ok());
  ASSERT_TRUE(Save(moved).ok());
  ASSERT_TRUE(Save(wire).ok());
  const siblings::PostingResult r = Post(pd::kPostPickTickets);
  ASSERT_TRUE(r.ok) << r.message;
  ExpectInvariant();
  const auto [t, printed] = Listing();
  if (param() == 0) {
    // Three kits (two for the job, one moved) are 6 WIRE, 3 BOX and 36 SCREW worth 9 + 12 + 3.60;
    // five more wires for the job are worth 7.50.
    EXPECT_EQ(printed, (std::vector<std::string>{
                           "KIT 2.00 16.40 (not counted)", "KIT 1.00 8.20 (not counted)", "WIRE 5.00 7.50",
                           "BOX 2.00 8.00", "SCREW 24.00 2.40", "WIRE 4.00 6.00", "BOX 1.00 4.00",
                           "SCREW 12.00 1.20", "WIRE 2.00 3.00", "totals 50.00 32.10"}));
    EXPECT_EQ(t.totalQuantity, D("50"));
    EXPECT_EQ(t.grandTotal, D("32.1"));
  } else {
    // The listing reads the first set only.
    EXPECT_EQ(printed, std::vector<std::string>{});
  }
  ExpectInvariant();
}

// The listing counts a bundle's line from what posting wrote, whatever the item is today: a bundle
// made an assembly after posting still counts its components' lines alone, and an item made a bundle
// after posting still counts its own posted lines. Either way the totals foot to what left stock:
// the quantities taken from MAIN and the value its layers gave up.
TEST_P(BundleLines, TheTicketListingCountsWhatWasPostedWhateverTheItemIsToday) {
  AddBatch(1, "ADM", 0, "ADM");
  const std::uint32_t ticket = AddTicket(Set(), 1);
  domain::TicketLine job = NewLine(ticket, "Job", "2");
  domain::TicketLine moved = NewLine(ticket, "Location", "1");
  domain::TicketLine wire = NewLine(ticket, "Job", "5", "WIRE");
  domain::TicketLine box = NewLine(ticket, "Job", "1", "BOX", "MAIN", "B2");
  ASSERT_TRUE(Save(job).ok());
  ASSERT_TRUE(Save(moved).ok());
  ASSERT_TRUE(Save(wire).ok());
  ASSERT_TRUE(Save(box).ok());
  const auto atMain = [this] {
    return OnHand("WIRE", "MAIN", "A1") + OnHand("BOX", "MAIN", "B2") + OnHand("SCREW", "MAIN", "A1") +
           OnHand("KIT", "MAIN", "A1");
  };
  const auto layersAtMain = [] {
    Decimal sum;
    for (const auto& [place, value] : OpenLayers())
      if (std::get<1>(place) == "MAIN") sum += value;
    return sum;
  };
  const Decimal stockBefore = atMain(), valueBefore = layersAtMain();
  const siblings::PostingResult r = Post(pd::kPostPickTickets);
  ASSERT_TRUE(r.ok) << r.message;
  ExpectInvariant();
  // Three kits (6 WIRE, 3 BOX, 36 SCREW), five wires and a box left MAIN.
  const Decimal left = stockBefore - atMain(), leftValue = valueBefore - layersAtMain();
  EXPECT_EQ(left, D("51"));
  EXPECT_EQ(leftValue, D("36.1"));

  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"as posted", [] {}},
      {"the bundle made an assembly",
       [] { Change("KIT", [](pd::INMASTERRecord& i) { i.AssemblyType = "A"; }); }},
      {"the box made a bundle of wire",
       [] {
         Change("BOX", [](pd::INMASTERRecord& i) { i.AssemblyType = "B"; });
         AddComponent("BOX", "WIRE", 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    const auto [t, printed] = Listing();
    if (param() != 0) {
      // The listing reads the first set only.
      EXPECT_EQ(printed, std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(printed, (std::vector<std::string>{
                           "KIT 2.00 16.40 (not counted)", "KIT 1.00 8.20 (not counted)", "WIRE 5.00 7.50",
                           "BOX 1.00 4.00", "BOX 2.00 8.00", "SCREW 24.00 2.40", "WIRE 4.00 6.00",
                           "BOX 1.00 4.00", "SCREW 12.00 1.20", "WIRE 2.00 3.00", "totals 51.00 36.10"}));
    EXPECT_EQ(t.totalQuantity, left);
    EXPECT_EQ(t.grandTotal, leftValue);
  }
  ExpectInvariant();
}

// Bundles that cannot be broken down whole refuse the line, naming the bundle; nothing is stored or
// committed. A chain of exactly five levels is broken down to its fifth.
TEST_P(BundleLines, ABundleThatCannotBeBrokenDownIsRefusedAtTheLine) {
  AddItem("SAW", true, "MAIN", "A1");
  AddBundle("EMPTY");
  AddBundle("HOLLOW");
  AddComponent("HOLLOW", "WIRE", 1);
  AddComponent("HOLLOW", "EMPTY", 1);
  AddBundle("GHOSTED");
  AddComponent("GHOSTED", "GHOST", 1);
  AddBundle("SAWKIT");
  AddComponent("SAWKIT", "SAW", 1);
  // L1 > L2 > ... > L6: L6 sits at the fifth level; L2 > ... > L6 reaches WIRE at the fifth.
  for (int i = 1; i <= 6; ++i) AddBundle("L" + std::to_string(i));
  for (int i = 1; i < 6; ++i) AddComponent("L" + std::to_string(i), "L" + std::to_string(i + 1), 1);
  AddComponent("L6", "WIRE", 2);
  struct Case {
    const char* bundle;
    const char* message;  // "" when the line is stored
  };
  const Case cases[] = {
      {"EMPTY", "Bundle EMPTY has no components, so a line of it would move nothing."},
      {"HOLLOW",
       "Bundle EMPTY within bundle HOLLOW has no components, so a line of HOLLOW cannot move them."},
      {"GHOSTED", "Component GHOST of bundle GHOSTED is not on file."},
      {"SAWKIT",
       "Bundle SAWKIT holds the serialized item SAW, whose serial number a bundle line cannot name. Enter "
       "SAW "
       "on a line of its own."},
      {"L1",
       "Bundle L1 holds bundles more than five levels deep (L6 at the fifth level): the components below the "
       "fifth level cannot be moved."},
      {"L2", ""},
  };
  AddBatch(1, "ADM", 0, "ADM");
  const std::uint32_t ticket = AddTicket(Set(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundle);
    const Decimal wire = Committed("WIRE", "MAIN", "A1");
    domain::TicketLine l = NewLine(ticket, "Job", "3", c.bundle);
    const domain::TicketOutcome o = Save(l);
    if (*c.message == '\0') {
      ASSERT_TRUE(o.ok()) << o.message;
      EXPECT_EQ(Committed("WIRE", "MAIN", "A1") - wire, Decimal(6));
      continue;
    }
    EXPECT_EQ(o.kind, domain::TicketOutcome::kRefused);
    EXPECT_EQ(o.title, domain::kBundleFaultTitle);
    EXPECT_EQ(o.message, c.message);
    EXPECT_EQ(Committed("WIRE", "MAIN", "A1"), wire);
  }
  EXPECT_EQ(LinesOf(Set(), ticket).size(), 1u);
  ExpectInvariant();
}

// A bundle whose components went after its line was stored refuses the posting, naming the bundle
// and the ticket; nothing is posted. With its components back the ticket posts.
TEST_P(BundleLines, ABundleThatCannotBeBrokenDownStopsThePosting) {
  AddBundle("PAIR");
  AddComponent("PAIR", "BOX", 2);
  AddBatch(1, "ADM", 0, "ADM");
  const std::uint32_t ticket = AddTicket(Set(), 1);
  domain::TicketLine l = NewLine(ticket, "GL Account", "1", "PAIR");
  ASSERT_TRUE(Save(l).ok());
  EXPECT_EQ(Committed("BOX", "MAIN", "B2"), Decimal(2));
  RemoveComponents("PAIR");
  std::vector<ProofRow> proof = BuildTicketProof(Set(), {1});
  ASSERT_GE(proof.size(), 2u);
  EXPECT_EQ(proof[1].error, "Bundle PAIR has no components, so a line of it would move nothing.");
  const siblings::PostingResult r = Post(pd::kPostPickTickets);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Bundle PAIR has no components, so a line of it would move nothing. (ticket " +
                           std::to_string(ticket) + ")");
  EXPECT_EQ(Ticket(Set(), ticket).Posted, 0);
  EXPECT_EQ(OnHand("BOX", "MAIN", "B2"), Decimal(50));
  AddComponent("PAIR", "BOX", 2);
  ExpectInvariant();
  const siblings::PostingResult again = Post(pd::kPostPickTickets);
  ASSERT_TRUE(again.ok) << again.message;
  EXPECT_EQ(OnHand("BOX", "MAIN", "B2"), Decimal(48));
  EXPECT_EQ(Line(l.DetailID).NetSalesPrice, Decimal(8));
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
