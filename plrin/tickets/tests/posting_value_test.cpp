// Posting books what the proof listing shows: every removal is valued by the costing service, one
// rule per costing letter, whether it is an adjustment or a pick ticket line, in both ticket file
// sets on both backends; stock received gets a layer dated with its ticket's own date.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plrin/domain/adjustments/adjustment_proof.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/costing/costing.h"
#include "plrin/domain/posting/posting.h"
#include "plrin/tests/posting_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/posting.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;

class PostingValueTest : public PostingSetTest {
 protected:
  // QuantityUsed of an item's layers, oldest first.
  static void SetUsed(const std::string& item, const std::vector<const char*>& used) {
    pd::INPURCHRecord row;
    data::FileManager file(pd::INPURCHSchema(), row);
    row.ItemID = item;
    ASSERT_EQ(file.SetPrefix("KeyItemDate", 1), Status::kOk);
    std::vector<std::uint32_t> ids;
    while (file.TryNext() == Status::kOk) ids.push_back(row.PurchaseID);
    ASSERT_EQ(ids.size(), used.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      row.PurchaseID = ids[i];
      ASSERT_EQ(file.TryFetch("KeyPurchaseID"), Status::kOk);
      row.QuantityUsed = D(used[i]);
      ASSERT_EQ(file.TryUpdate(), Status::kOk);
    }
  }
  std::vector<Decimal> UsedOf(const std::string& item) {
    std::vector<Decimal> out;
    for (const pd::INPURCHRecord& l : Layers(item)) out.push_back(l.QuantityUsed.value());
    return out;
  }

  // The item of one case, named with its prefix: BOLT 4 at 3.00 (January, none used) and 6 at 3.50
  // (February, 5 used); NUT no layer; SAW serialized, SN-1 at 100 (January) and SN-2 at 150
  // (February). All at MAIN/A1; each costs 2.50 standard, 1.40 average and 2.20 last.
  void AddCaseItem(const std::string& p, const std::string& name) {
    const std::string item = p + name;
    AddItem(item, name == "SAW");
    SetCosts(item, 2.5, 1.4, "2.2");
    AddStock(item, "MAIN", "A1", name == "SAW" ? "2" : "5");
    if (name == "BOLT") {
      AddLayer(item, "MAIN", "A1", "4", 3.0, "", core::MakeDate(1, 1, 2025));
      AddLayer(item, "MAIN", "A1", "6", 3.5, "", core::MakeDate(2, 1, 2025));
      SetUsed(item, {"0", "5"});
    } else if (name == "SAW") {
      sn1_ = AddLayer(item, "MAIN", "A1", "1", 100.0, p + "SN-1", core::MakeDate(1, 1, 2025));
      sn2_ = AddLayer(item, "MAIN", "A1", "1", 150.0, p + "SN-2", core::MakeDate(2, 1, 2025));
    }
  }

  // An adjustment of `qty` of `item` at MAIN/A1, saved as the adjustment form saves it: a removal (a
  // serialized one names SN-2), or with `unit` an addition at that value a unit. Answers the line id.
  std::uint32_t AddAdjustment(const std::string& item, const char* qty, bool serial = false,
                              std::optional<double> unit = std::nullopt,
                              core::Date date = core::Date(core::MakeDate(3, 10, 2025))) {
    domain::TicketFiles files(Set());
    std::uint32_t ticket = 0;
    EXPECT_TRUE(domain::CreateAdjustmentHeader(files, ticket).ok());
    domain::AdjustmentEdit e;
    e.ticketId = ticket;
    e.addition = unit.has_value();
    e.line.ItemID = item;
    // The form holds the place in the source fields; saving moves an addition's to its destination.
    e.line.LocationFrom = "MAIN";
    e.line.BinFrom = "A1";
    e.line.Quantity = D(qty);
    if (unit) {
      e.line.UnitCost = *unit;
      e.line.NetSalesPrice = (D(qty) * Decimal::FromDouble(*unit, 4)).Round(4);
    }
    e.line.ValueType = std::string(domain::kOffsetAccount);
    e.line.Account = "1200";
    if (serial) e.line.SerialID = sn2_;
    e.date = date;
    const domain::AdjustmentOutcome o = domain::SaveAdjustment(files, e, true);
    EXPECT_TRUE(o.ok()) << o.message;
    return e.line.DetailID;
  }

  std::uint32_t sn1_ = 0;
  std::uint32_t sn2_ = 0;
};

INSTANTIATE_TEST_SUITE_P(BothSets, PostingValueTest, testlib::SetsOnBackends(), testlib::SetOnBackendName);

struct ValueCase {
  char letter;
  const char* what;  // covered, partly, none, serial
  const char* unit;
  const char* value;
  std::vector<const char*> used;  // QuantityUsed of the item's layers afterwards, oldest first
};

TEST_P(PostingValueTest, PostedValueIsTheProofListingsAndUsesTheLayersTheLetterNames) {
  // covered: 3 BOLT; partly: 8 BOLT (5 open); none: 2 NUT; serial: SAW SN-2.
  const ValueCase cases[] = {
      {'F', "covered", "3", "9", {"3", "5"}},         // 3 at 3.00, oldest first
      {'L', "covered", "3.1667", "9.5", {"2", "6"}},  // 1 at 3.50 + 2 at 3.00, newest first
      {'S', "covered", "2.5", "7.5", {"3", "5"}},     // standard; layers oldest first
      {'A', "covered", "1.4", "4.2", {"3", "5"}},     // average
      {'C', "covered", "2.2", "6.6", {"3", "5"}},     // last cost
      {'F', "partly", "1.9375", "15.5", {"4", "6"}},  // 4 at 3.00 + 1 at 3.50, 3 uncovered at 0
      {'L', "partly", "1.9375", "15.5", {"4", "6"}},
      {'S', "partly", "2.5", "20", {"4", "6"}},
      {'A', "partly", "1.4", "11.2", {"4", "6"}},
      {'C', "partly", "2.2", "17.6", {"4", "6"}},
      {'F', "none", "0", "0", {}},
      {'L', "none", "0", "0", {}},
      {'S', "none", "2.5", "5", {}},
      {'A', "none", "1.4", "2.8", {}},
      {'C', "none", "2.2", "4.4", {}},
      {'F', "serial", "150", "150", {"0", "1"}},  // its serial's layer, not the oldest
      {'L', "serial", "150", "150", {"0", "1"}},
      {'S', "serial", "2.5", "2.5", {"0", "1"}},
      {'A', "serial", "1.4", "1.4", {"0", "1"}},
      {'C', "serial", "2.2", "2.2", {"0", "1"}},
  };
  AddBatch(1, "ADM", 0, "ADM");  // claimed, as tagging does
  int n = 0;
  for (const ValueCase& c : cases) {
    const std::string what = c.what;
    const char* qty = what == "covered" ? "3" : what == "partly" ? "8" : what == "none" ? "2" : "1";
    const bool serial = what == "serial";
    SetSystem(0, 0, 0, 0, std::string(1, c.letter));
    for (const bool pick : {false, true}) {
      SCOPED_TRACE(std::string(1, c.letter) + " " + what + (pick ? " pick ticket line" : " adjustment"));
      // Items of their own for each case: what earlier cases posted stays out of the way.
      const std::string p = std::to_string(++n) + "-";
      const std::string name = what == "none" ? "NUT" : serial ? "SAW" : "BOLT";
      AddCaseItem(p, name);
      const std::string item = p + name;
      std::uint32_t detail = 0;
      if (pick) {
        const std::uint32_t ticket = AddTicket(Set(), 1);
        detail = AddLine(Set(), ticket, item, "MAIN", "A1", qty, "Job", serial ? p + "SN-2" : "");
        ASSERT_NE(detail, 0u);
      } else {
        detail = AddAdjustment(item, qty, serial);
        const domain::ProofListing proof = domain::BuildAdjustmentProof(Set());
        ASSERT_EQ(proof.rows.size(), 1u);
        EXPECT_EQ(proof.rows[0].unitCost, D(c.unit));
        EXPECT_EQ(proof.rows[0].total, -D(c.value));
      }
      const siblings::PostingResult r = Post(pick ? pd::kPostPickTickets : pd::kPostAdjustments);
      ASSERT_TRUE(r.ok) << r.message;
      EXPECT_EQ(r.lines, 1);
      const domain::TicketLine line = Line(detail);
      EXPECT_EQ(line.NetSalesPrice, D(c.value));
      EXPECT_EQ(Decimal::FromDouble(line.UnitCost, 4), D(c.unit));
      std::vector<Decimal> used;
      for (const char* u : c.used) used.push_back(D(u));
      EXPECT_EQ(UsedOf(item), used);
      if (serial) {
        // The used-up layer of the serial keeps the line that used it; the other stays free.
        EXPECT_EQ(LayerHolder(sn2_).second, detail);
        EXPECT_EQ(LayerHolder(sn1_), (std::pair<std::string, std::uint32_t>{"", 0}));
      }
      ExpectInvariant();
    }
  }
}

// The figures of the defect report: what the proof listing shows is what is posted.
TEST_P(PostingValueTest, ReportedFiguresPostAsTheProofShowsThem) {
  struct Repro {
    char letter;
    bool pick;
    const char* qty;
    const char* value;
  };
  const Repro repros[] = {
      {'F', false, "8", "15.5"}, {'L', false, "8", "15.5"}, {'A', false, "6", "8.4"},
      {'C', false, "6", "13.2"}, {'A', true, "12", "16.8"},
  };
  AddBatch(1, "ADM", 0, "ADM");  // claimed, as tagging does
  int n = 0;
  for (const Repro& x : repros) {
    SCOPED_TRACE(std::string(1, x.letter) + " " + x.qty);
    SetSystem(0, 0, 0, 0, std::string(1, x.letter));
    const std::string item = "WIDGET" + std::to_string(++n);
    AddItem(item);
    if (x.letter == 'F' || x.letter == 'L') {
      AddStock(item, "MAIN", "A1", "5");
      AddLayer(item, "MAIN", "A1", "4", 3.0, "", core::MakeDate(1, 1, 2025));
      AddLayer(item, "MAIN", "A1", "6", 3.5, "", core::MakeDate(2, 1, 2025));
      SetUsed(item, {"0", "5"});
    } else {
      SetCosts(item, 2.5, 1.4, "2.2");
      AddStock(item, "MAIN", "A1", "30");
      AddLayer(item, "MAIN", "A1", "10", 1.0, "", core::MakeDate(1, 1, 2025));
      AddLayer(item, "MAIN", "A1", "10", 1.5, "", core::MakeDate(2, 1, 2025));
      AddLayer(item, "MAIN", "A1", "10", 2.0, "", core::MakeDate(3, 1, 2025));
    }
    std::uint32_t detail = 0;
    if (x.pick) {
      detail = AddLine(Set(), AddTicket(Set(), 1), item, "MAIN", "A1", x.qty);
    } else {
      detail = AddAdjustment(item, x.qty, false);
      EXPECT_EQ(domain::BuildAdjustmentProof(Set()).totalValue, -D(x.value));
    }
    const siblings::PostingResult r = Post(x.pick ? pd::kPostPickTickets : pd::kPostAdjustments);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Line(detail).NetSalesPrice, D(x.value));
    ExpectInvariant();
  }
}

// An addition, the destination of a transfer and a built assembly get a layer dated with their
// ticket's date, not the posting day, so first in, first out takes them in the order received.
TEST_P(PostingValueTest, StockReceivedIsDatedWithItsTicketsDate) {
  SetSystem(0, 0, 0, 0, "F");
  AddItem("BOLT");
  AddItem("KIT");
  AddStock("BOLT", "MAIN", "A1", "10");
  AddLayer("BOLT", "MAIN", "A1", "10", 2.0, "", core::MakeDate(1, 1, 2025));
  AddStock("BOLT", "EAST", "A1", "5");
  AddLayer("BOLT", "EAST", "A1", "5", 9.0, "", core::MakeDate(3, 10, 2025));  // received in between
  AddBatch(1, "ADM", 0, "ADM");                                               // claimed, as tagging does
  // The adjustment is dated March 5; posting runs on March 14 (the fixture's clock).
  AddAdjustment("BOLT", "2", false, 4.0, core::Date(core::MakeDate(3, 5, 2025)));
  ASSERT_TRUE(Post(pd::kPostAdjustments).ok);
  std::vector<domain::CostLayer> layers = domain::LoadCostLayers("BOLT");
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[1].date, core::Date(core::MakeDate(3, 5, 2025)));  // before the March 10 layer
  EXPECT_EQ(layers[1].unitCost, D("4"));

  // A ticket of March 1 moving 3 bolts to TRUCK and building one kit from 1 bolt.
  const std::uint32_t move = AddTicket(Set(), 1);
  AddLine(Set(), move, "BOLT", "MAIN", "A1", "3", "Location", "", 0, "TRUCK", "T1");
  const std::uint32_t build = AddTicket(Set(), 1, false, "A");
  const std::uint32_t kit = AddAssembly(Set(), build, "KIT", "1", "MAIN", "K1");
  AddLine(Set(), build, "BOLT", "MAIN", "A1", "1", "", "", kit);
  const siblings::PostingResult r = Post(pd::kPostPickTickets);
  ASSERT_TRUE(r.ok) << r.message;
  const core::Date march1(core::MakeDate(3, 1, 2025));
  std::string truck = "TRUCK";
  const std::vector<domain::CostLayer> moved = domain::LoadCostLayers("BOLT", &truck);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].date, march1);
  const std::vector<domain::CostLayer> kits = domain::LoadCostLayers("KIT");
  ASSERT_EQ(kits.size(), 1u);
  EXPECT_EQ(kits[0].date, march1);
  ExpectInvariant();
}

// Posting reads a run of tickets' lines without the destinations and values that only additions
// and transfers use, and reads a run again with them when it holds one (the next run then starts
// with them). Every kind of run posts what a posting of the lines read whole would: removals and
// transfers over four runs of pick tickets (the second and third each with a transfer, the first
// and last without), additions among the removals of two runs of adjustments.
TEST_P(PostingValueTest, RunsWithAndWithoutDestinationsPostEveryLineWhole) {
  SetSystem(0, 0, 0, 0, "F");
  AddItem("BOLT");
  AddStock("BOLT", "MAIN", "A1", "200");
  AddLayer("BOLT", "MAIN", "A1", "200", 2.0, "", core::MakeDate(1, 1, 2025));
  AddBatch(1, "ADM", 0, "ADM");  // claimed, as tagging does
  std::vector<std::uint32_t> tickets;
  std::uint32_t truck = 0, van = 0;
  for (int t = 1; t <= 100; ++t) {
    const std::uint32_t ticket = AddTicket(Set(), 1);
    tickets.push_back(ticket);
    AddLine(Set(), ticket, "BOLT", "MAIN", "A1", "1", "Job");
    if (t == 40) truck = AddLine(Set(), ticket, "BOLT", "MAIN", "A1", "2", "Location", "", 0, "TRUCK", "T1");
    if (t == 70) van = AddLine(Set(), ticket, "BOLT", "MAIN", "A1", "4", "Location", "", 0, "VAN", "V1");
  }
  // A ticket without a date takes the posting's.
  {
    pd::INTICKETRecord header;
    data::FileManager file(Set().headerSchema(), header);
    header.TicketID = tickets[9];
    ASSERT_EQ(file.TryFetch("KeyTicketID"), Status::kOk);
    header.Date = core::Date();
    ASSERT_EQ(file.TryUpdate(), Status::kOk);
  }
  siblings::PostingResult r = Post(pd::kPostPickTickets);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.tickets, 100);
  EXPECT_EQ(r.lines, 102);
  EXPECT_EQ(OnHand("BOLT", "MAIN", "A1"), D("94"));
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), D("0"));
  EXPECT_EQ(OnHand("BOLT", "TRUCK", "T1"), D("2"));
  EXPECT_EQ(OnHand("BOLT", "VAN", "V1"), D("4"));
  EXPECT_EQ(Line(truck).NetSalesPrice, D("4"));
  EXPECT_EQ(Line(van).NetSalesPrice, D("8"));
  const std::map<Place, Decimal> open = OpenLayers();
  EXPECT_EQ(open.at({"BOLT", "TRUCK", "T1"}), D("4"));
  EXPECT_EQ(open.at({"BOLT", "VAN", "V1"}), D("8"));
  for (const pd::INTICKETRecord& t : TicketsOf(Set(), 1)) {
    SCOPED_TRACE(t.TicketID);
    EXPECT_EQ(t.Posted, 1);
    EXPECT_EQ(t.PeriodText, core::Text<5>("03/25"));
    EXPECT_EQ(t.Date, core::Date(t.TicketID == tickets[9] ? core::MakeDate(3, 14, 2025)
                                                          : core::MakeDate(3, 1, 2025)));
    for (const domain::TicketLine& l : LinesOf(Set(), t.TicketID)) {
      EXPECT_EQ(l.Source, core::Text<3>("TIK"));
      EXPECT_EQ(l.NetSalesPrice, l.Quantity.value() * D("2"));
      EXPECT_NE(l.GLTransID, 0u);
    }
  }
  ExpectInvariant();

  // Adjustments (their lines saved without a source): an addition in the second run of 40.
  std::uint32_t added = 0;
  std::vector<std::uint32_t> removals;
  for (int a = 1; a <= 40; ++a) {
    if (a == 36) {
      added = AddAdjustment("BOLT", "5", false, 4.0);
    } else {
      removals.push_back(AddAdjustment("BOLT", "1"));
    }
  }
  r = Post(pd::kPostAdjustments);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.tickets, 40);
  EXPECT_EQ(r.lines, 40);
  EXPECT_EQ(OnHand("BOLT", "MAIN", "A1"), D("60"));  // 94 - 39 + 5
  const domain::TicketLine addition = Line(added);
  EXPECT_EQ(addition.LocationTo, core::Text<10>("MAIN"));
  EXPECT_EQ(addition.NetSalesPrice, D("20"));
  EXPECT_EQ(addition.Source, core::Text<3>("INV"));
  for (const std::uint32_t id : removals) {
    const domain::TicketLine l = Line(id);
    EXPECT_EQ(l.NetSalesPrice, D("2")) << id;
    EXPECT_EQ(l.Source, core::Text<3>("INV")) << id;
  }
  EXPECT_EQ(Item("BOLT").LastCost, D("4"));
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
