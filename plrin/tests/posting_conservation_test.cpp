// Posting never creates or destroys stock value: what the open cost layers are worth changes only by
// what leaves or enters the company's stock, by every costing letter and kind of movement, in both
// ticket file sets on both backends; no unit is rounded between the layers and the books; a
// serialized removal names its serial and never takes one another line holds; and a failed read or
// write of the posting's last steps rolls everything back and says which.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/value.h"
#include "platform/data/fault_plan.h"
#include "plrin/domain/adjustments/adjustment_proof.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/posting/posting.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/reports/valuation.h"
#include "plrin/tests/posting_fixture.h"
#include "plrin/tickets/batch_list.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/posting.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;

// Every row of a file, each field as text, in file order.
template <class R>
std::vector<std::string> Dump(const data::FileSchema& schema) {
  std::vector<std::string> out;
  R row{};
  data::FileManager file(schema, row);
  EXPECT_EQ(file.SetFileOrder(), Status::kOk);
  while (file.TryNext() == Status::kOk) {
    std::string text;
    for (const data::FieldDef& f : schema.fields) text += core::ValueToString(f.get(&row)) + "|";
    out.push_back(text);
  }
  return out;
}

class PostingConservationTest : public PostingSetTest {
 protected:
  static Decimal Total(const std::map<Place, Decimal>& values) {
    Decimal sum;
    for (const auto& [place, value] : values) sum += value;
    return sum;
  }

  // The history of the posted lines of this set, per item and place, as the inventory history
  // listing reads it: an addition's value enters its destination, every other line's value leaves
  // its source, and a transfer's enters its destination too.
  std::map<Place, Decimal> History() const {
    std::map<Place, Decimal> out;
    domain::TicketFiles files(Set());
    std::map<std::uint32_t, bool> posted;
    files.Headers().SetFileOrder();
    while (files.Headers().TryNext() == Status::kOk)
      posted[files.header().TicketID] = files.header().Posted != 0;
    for (const auto& [ticket, isPosted] : posted) {
      if (!isPosted) continue;
      for (const domain::TicketLine& l : files.LinesOfTicket(ticket)) {
        const std::string source = l.Source.str();
        if (source != "INV" && source != "TIK") continue;
        const std::string type = l.Type.str();
        const Decimal value = l.NetSalesPrice.value();
        if (type == "Add") {
          out[{l.ItemID.str(), l.LocationTo.str(), l.BinTo.str()}] += value;
          continue;
        }
        out[{l.ItemID.str(), l.LocationFrom.str(), l.BinFrom.str()}] -= value;
        if (type == "Location") out[{l.ItemID.str(), l.LocationTo.str(), l.BinTo.str()}] += value;
      }
    }
    return out;
  }

  // An adjustment saved as the adjustment form saves it: a removal, or with `unit` an addition whose
  // total is what the form makes of it (`total` when the user typed one).
  std::uint32_t Adjust(const std::string& item, const char* location, const char* bin, const char* qty,
                       std::optional<double> unit = std::nullopt, const char* total = nullptr) {
    domain::TicketFiles files(Set());
    std::uint32_t ticket = 0;
    EXPECT_TRUE(domain::CreateAdjustmentHeader(files, ticket).ok());
    domain::AdjustmentEdit e;
    e.ticketId = ticket;
    e.addition = unit.has_value();
    e.line.ItemID = item;
    e.line.LocationFrom = location;  // the form's one place, whatever the direction
    e.line.BinFrom = bin;
    e.line.Quantity = D(qty);
    if (unit) {
      e.line.UnitCost = *unit;
      if (total != nullptr) {
        e.line.NetSalesPrice = D(total);
      } else if (param() == 0) {
        e.line.NetSalesPrice = Decimal::FromDouble(D(qty).ToDouble() * *unit, 4);
      } else {
        e.line.NetSalesPrice = (D(qty) * Decimal::FromDouble(*unit, 4)).Round(4);
      }
    }
    e.line.ValueType = std::string(domain::kOffsetAccount);
    e.line.Account = "1200";
    e.date = core::Date(core::MakeDate(3, 10, 2025));
    const domain::AdjustmentOutcome o = domain::SaveAdjustment(files, e, true);
    EXPECT_TRUE(o.ok()) << o.message;
    return e.line.DetailID;
  }

  void SetNumber(std::uint32_t ticket, const char* number) {
    domain::TicketFiles files(Set());
    ASSERT_EQ(files.FetchHeader(ticket), Status::kOk);
    files.header().TicketNumber = number;
    ASSERT_EQ(files.Headers().TryUpdate(), Status::kOk);
  }

  // Every row posting may write, as text.
  std::vector<std::vector<std::string>> Snapshot() const {
    return {Dump<pd::INTICKETRecord>(Set().headerSchema()),
            param() == 0 ? Dump<pd::INTKDETRecord>(Set().lineSchema())
                         : Dump<pd::INTKDETBRecord>(Set().lineSchema()),
            Dump<pd::INASHDRecord>(Set().assemblySchema()),
            Dump<pd::INPURCHRecord>(pd::INPURCHSchema()),
            Dump<pd::INITEMRecord>(pd::INITEMSchema()),
            Dump<pd::INMASTERRecord>(pd::INMASTERSchema()),
            Dump<pd::INBATCHRecord>(pd::INBATCHSchema()),
            Dump<pd::GLTRANSRecord>(pd::GLTRANSSchema()),
            Dump<pd::INSERIALRecord>(pd::INSERIALSchema())};
  }
};

INSTANTIATE_TEST_SUITE_P(BothSets, PostingConservationTest, testlib::SetsOnBackends(),
                         testlib::SetOnBackendName);

enum class Kind { kTransfer, kJob, kAccount, kEquipment, kRemoval, kAddition, kBuild, kSerialTransfer };

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kTransfer:
      return "Location transfer";
    case Kind::kJob:
      return "Job";
    case Kind::kAccount:
      return "GL Account";
    case Kind::kEquipment:
      return "Equipment";
    case Kind::kRemoval:
      return "adjustment removal";
    case Kind::kAddition:
      return "adjustment addition";
    case Kind::kBuild:
      return "built assembly";
    case Kind::kSerialTransfer:
      return "serial transfer";
  }
  return "";
}

// BOLT's layers at MAIN/A1: 4 at 3.00 (January) and 6 at 10 / 3 (February, a REAL no 4 places hold);
// its costs 7 / 3 standard (a REAL again), 1.40 average and 2.20 last. Every movement but the serial
// transfer and the addition takes 6: F 4 at 3.00 + 2 at 10 / 3 = 18.6667, L 6 at 10 / 3 = 20.0000,
// S, A and C the layers F uses, booked at the item's cost.
struct LetterFigures {
  char letter;
  const char* booked;       // what a removal of 6 books
  const char* layersGiven;  // what its layers give up
};
constexpr LetterFigures kLetters[] = {
    {'F', "18.6667", "18.6667"}, {'L', "20", "20"},        {'S', "14", "18.6667"},
    {'A', "8.4", "18.6667"},     {'C', "13.2", "18.6667"},
};

TEST_P(PostingConservationTest, LayersChangeOnlyByWhatLeavesOrEntersTheCompany) {
  AddBatch(1, "ADM", 0, "ADM");  // claimed, as tagging does
  int n = 0;
  for (const LetterFigures& f : kLetters) {
    SetSystem(0, 0, 0, 0, std::string(1, f.letter));
    for (Kind kind : {Kind::kTransfer, Kind::kJob, Kind::kAccount, Kind::kEquipment, Kind::kRemoval,
                      Kind::kAddition, Kind::kBuild, Kind::kSerialTransfer}) {
      SCOPED_TRACE(std::string(1, f.letter) + " " + KindName(kind));
      // Items of their own for each case: what earlier cases posted stays out of the way.
      const std::string p = std::to_string(++n) + "-";
      const std::string bolt = p + "BOLT";
      const std::string saw = p + "SAW";
      const std::string kit = p + "KIT";
      AddItem(bolt);
      SetCosts(bolt, 7.0 / 3.0, 1.4, "2.2");
      AddStock(bolt, "MAIN", "A1", "10");
      AddLayer(bolt, "MAIN", "A1", "4", 3.0, "", core::MakeDate(1, 1, 2025));
      AddLayer(bolt, "MAIN", "A1", "6", 10.0 / 3.0, "", core::MakeDate(2, 1, 2025));
      AddItem(saw, true);
      AddStock(saw, "MAIN", "A1", "2");
      AddLayer(saw, "MAIN", "A1", "1", 100.0, p + "SN-1", core::MakeDate(1, 1, 2025));
      AddLayer(saw, "MAIN", "A1", "1", 150.25, p + "SN-2", core::MakeDate(2, 1, 2025));
      AddItem(kit);

      const std::map<Place, Decimal> before = OpenLayers();
      const std::map<Place, Decimal> historyBefore = History();
      std::uint32_t detail = 0;  // the line whose value is checked
      std::uint32_t buildTicket = 0;
      std::optional<Decimal> proof;
      Decimal booked = D(f.booked);
      Decimal entered = -D(f.layersGiven);  // what enters (+) or leaves (-) the company's layers
      switch (kind) {
        case Kind::kTransfer:
        case Kind::kJob:
        case Kind::kAccount:
        case Kind::kEquipment: {
          const char* type = kind == Kind::kTransfer  ? "Location"
                             : kind == Kind::kJob     ? "Job"
                             : kind == Kind::kAccount ? "GL Account"
                                                      : "Equipment";
          detail = AddLine(Set(), AddTicket(Set(), 1), bolt, "MAIN", "A1", "6", type, "", 0,
                           kind == Kind::kTransfer ? "TRUCK" : "", kind == Kind::kTransfer ? "T1" : "");
          if (kind == Kind::kTransfer) entered = 0;
          break;
        }
        case Kind::kRemoval:
          detail = Adjust(bolt, "MAIN", "A1", "6");
          break;
        case Kind::kAddition:
          detail = Adjust(bolt, "MAIN", "A1", "3", 7.0 / 3.0);
          booked = Line(detail).NetSalesPrice.value();  // 7.0000, or 6.9999 at the second set's 2.3333
          entered = booked;
          break;
        case Kind::kBuild: {
          buildTicket = AddTicket(Set(), 1, false, "A");
          const std::uint32_t assembly = AddAssembly(Set(), buildTicket, kit, "2", "MAIN", "K1");
          AddLine(Set(), buildTicket, bolt, "MAIN", "A1", "6", "", "", assembly);
          entered = 0;
          break;
        }
        case Kind::kSerialTransfer:
          detail = AddLine(Set(), AddTicket(Set(), 1), saw, "MAIN", "A1", "1", "Location", p + "SN-2", 0,
                           "TRUCK", "T1");
          booked = D("150.25");  // the serial's layer moves with its own cost
          entered = 0;
          break;
      }
      const bool adjustment = kind == Kind::kRemoval || kind == Kind::kAddition;
      if (adjustment) {
        const domain::ProofListing listing = domain::BuildAdjustmentProof(Set());
        EXPECT_EQ(listing.rows.size(), 1u);
        if (!listing.rows.empty()) proof = listing.rows[0].total;
      }
      const siblings::PostingResult r = Post(adjustment ? pd::kPostAdjustments : pd::kPostPickTickets);
      ASSERT_TRUE(r.ok) << r.message;

      // The line books what the letter decides, and the proof listing showed the same.
      if (kind == Kind::kBuild) {
        const std::vector<domain::TicketLine> history = LinesOf(Set(), buildTicket);
        ASSERT_EQ(history.size(), 2u);
        EXPECT_EQ(history[0].NetSalesPrice, booked);  // the component's removal
        EXPECT_EQ(history[1].NetSalesPrice, booked);  // the kit, booked at what its components booked
        const std::vector<pd::INPURCHRecord> kits = Layers(kit);
        ASSERT_EQ(kits.size(), 1u);  // ... and holding what their layers gave up
        EXPECT_EQ((Decimal(2) * Decimal::FromDouble(kits[0].UnitCost)).Round(4), D(f.layersGiven));
      } else {
        EXPECT_EQ(Line(detail).NetSalesPrice, booked);
      }
      if (proof) {
        EXPECT_EQ(*proof, kind == Kind::kAddition ? booked : -booked);
      }

      // The layers changed by what left or entered the company only, and the valuation reads them.
      const std::map<Place, Decimal> after = OpenLayers();
      EXPECT_EQ(Total(after), Total(before) + entered);
      EXPECT_EQ(reports::ComputeValuation({}).grandTotal.Round(2), Total(after).Round(2));
      if (kind == Kind::kTransfer || kind == Kind::kSerialTransfer) {
        // Moved, not revalued: the destination holds what the source gave up.
        const Decimal moved = kind == Kind::kTransfer ? D(f.layersGiven) : D("150.25");
        const std::string item = kind == Kind::kTransfer ? bolt : saw;
        EXPECT_EQ(after.at({item, "TRUCK", "T1"}), moved);
        EXPECT_EQ(after.count({item, "MAIN", "A1"}) ? after.at({item, "MAIN", "A1"}) : Decimal(0),
                  before.at({item, "MAIN", "A1"}) - moved);
      }
      // First in first out and last in first out book what the layers give up, so the history of
      // every item and place ends at what its open layers are worth.
      if (f.letter == 'F' || f.letter == 'L') {
        const std::map<Place, Decimal> history = History();
        for (const std::string& item : {bolt, saw, kit}) {
          for (const auto& [location, bin] : std::vector<std::pair<std::string, std::string>>{
                   {"MAIN", "A1"}, {"MAIN", "K1"}, {"TRUCK", "T1"}}) {
            const Place place{item, location, bin};
            auto at = [&place](const std::map<Place, Decimal>& m) {
              return m.count(place) != 0 ? m.at(place) : Decimal(0);
            };
            EXPECT_EQ(at(before) + at(history) - at(historyBefore), at(after))
                << item << " at " << location << "/" << bin;
          }
        }
      }
      ExpectInvariant();
    }
  }
}

// The figures of the defect report: 3,000 units worth 5,000.00 (5,000 / 3,000 a unit, which no 4
// places hold) are booked, proofed, moved and removed as 5,000.00.
TEST_P(PostingConservationTest, ThreeThousandUnitsWorthFiveThousandStayFiveThousand) {
  AddBatch(1, "ADM", 0, "ADM");
  AddItem("ROD");
  SetSystem(0, 0, 0, 0, "F");
  // The value per unit as each set's form holds it, the total typed as 5,000.00.
  const std::uint32_t add = Adjust("ROD", "MAIN", "A1", "3000", 5000.0 / 3000.0, "5000");
  EXPECT_EQ(domain::BuildAdjustmentProof(Set()).totalValue, D("5000"));
  ASSERT_TRUE(Post(pd::kPostAdjustments).ok);
  EXPECT_EQ(Line(add).NetSalesPrice, D("5000"));
  EXPECT_EQ(Total(OpenLayers()), D("5000"));
  EXPECT_EQ(reports::ComputeValuation({}).grandTotal.Round(2), D("5000"));
  // The line's unit as its field holds it: a REAL in the first set, 4 places in the second.
  EXPECT_EQ(Decimal::FromDouble(Line(add).UnitCost, 4), D("1.6667"));

  // Moved under standard and last cost (1.50 and 2.00), the rods keep their 5,000.00.
  SetCosts("ROD", 1.5, 1.5, "2");
  for (const char* letter : {"S", "C"}) {
    SCOPED_TRACE(letter);
    SetSystem(0, 0, 0, 0, letter);
    const bool there = std::string(letter) == "S";
    AddLine(Set(), AddTicket(Set(), 1), "ROD", there ? "MAIN" : "TRUCK", there ? "A1" : "T1", "3000",
            "Location", "", 0, there ? "TRUCK" : "MAIN", there ? "T1" : "A1");
    const siblings::PostingResult r = Post(pd::kPostPickTickets);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Total(OpenLayers()), D("5000"));
  }

  SetSystem(0, 0, 0, 0, "F");
  const std::uint32_t remove = Adjust("ROD", "MAIN", "A1", "3000");
  const domain::ProofListing proof = domain::BuildAdjustmentProof(Set());
  EXPECT_EQ(proof.totalValue, D("-5000"));
  EXPECT_EQ(proof.rows[0].unitCost, D("1.6667"));
  ASSERT_TRUE(Post(pd::kPostAdjustments).ok);
  EXPECT_EQ(Line(remove).NetSalesPrice, D("5000"));
  EXPECT_TRUE(OpenLayers().empty());
  ExpectInvariant();
}

// A serialized item's removal names its serial. SAW's parts-list line in the kit of ticket 7002 has
// none picked, while ticket 7001 holds SN-001: the proof listing shows the line as an error, posting
// refuses it and posts nothing, SN-001 stays reserved for 7001, which still posts; once a serial is
// picked for the kit's SAW, it posts too.
TEST_P(PostingConservationTest, ASerializedRemovalWithoutASerialIsRefusedAndTakesNoOtherLinesSerial) {
  SetSystem(0, 0, 0, 0, "F");
  AddItem("SAW", true);
  AddItem("KIT");
  AddComponent("KIT", "SAW", 1);
  AddStock("SAW", "MAIN", "A1", "2");
  const std::uint32_t sn1 = AddLayer("SAW", "MAIN", "A1", "1", 100.0, "SN-001", core::MakeDate(1, 1, 2025));
  const std::uint32_t sn2 = AddLayer("SAW", "MAIN", "A1", "1", 110.0, "SN-002", core::MakeDate(1, 2, 2025));
  AddBatch(10, "ADM", 0, "ADM");
  AddBatch(11, "ADM", 0, "ADM");
  const std::uint32_t t7001 = AddTicket(Set(), 11);
  SetNumber(t7001, "7001");
  const std::uint32_t held = AddLine(Set(), t7001, "SAW", "MAIN", "A1", "1", "Job", "SN-001");
  const std::uint32_t t7002 = AddTicket(Set(), 10, false, "A");
  SetNumber(t7002, "7002");
  const std::uint32_t kit = AddAssembly(Set(), t7002, "KIT", "1", "MAIN", "K1");
  const std::uint32_t component = AddLine(Set(), t7002, "SAW", "MAIN", "A1", "1", "", "", kit);
  // A direct line without a serial is refused the same way.
  const std::uint32_t t7003 = AddTicket(Set(), 10);
  SetNumber(t7003, "7003");
  const std::uint32_t direct = AddLine(Set(), t7003, "SAW", "MAIN", "A1", "1", "GL Account");

  const std::string kitMessage = "Pick a serial number for SAW on ticket 7002 before posting.";
  const std::vector<ProofRow> proof = BuildTicketProof(Set(), {10});
  std::vector<std::string> errors;
  for (const ProofRow& row : proof) {
    if (!row.error.empty()) errors.push_back(row.error);
  }
  EXPECT_EQ(errors, (std::vector<std::string>{
                        kitMessage, "Pick a serial number for SAW on ticket 7003 before posting."}));
  ASSERT_GE(proof.size(), 3u);
  EXPECT_EQ(proof[1].item, "   SAW");  // the error row follows its line and counts nothing
  EXPECT_EQ(proof[2].error, kitMessage);
  EXPECT_TRUE(proof[2].quantity.empty());

  const auto snapshot = Snapshot();
  siblings::PostingResult r = Post(pd::kPostPickTickets, {10});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, kitMessage);
  EXPECT_EQ(Snapshot(), snapshot);  // nothing posted
  EXPECT_EQ(LayerHolder(sn1), (std::pair<std::string, std::uint32_t>{"T", held}));

  r = Post(pd::kPostPickTickets, {11});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Line(held).NetSalesPrice, D("100"));
  EXPECT_EQ(Total(OpenLayers()), D("110"));  // SN-002 is still in stock
  EXPECT_EQ(reports::ComputeValuation({}).grandTotal.Round(2), D("110"));

  // The serial picked (as the component line form saves it), and the direct line dropped: batch 10
  // posts, the kit holding SN-002's value.
  {
    domain::TicketFiles files(Set());
    ASSERT_EQ(files.FetchAssembly(kit), Status::kOk);
    const domain::AssemblyHeader assembly = files.assembly();
    domain::TicketLine line = *files.FetchLine(component);
    domain::LineContext context;
    context.serialText = "SN-002";
    context.assembly = &assembly;
    ASSERT_TRUE(domain::SaveLine(files, line, context).ok());
    EXPECT_EQ(line.SerialID, sn2);
    ASSERT_TRUE(domain::DeleteLine(files, direct).ok());
  }
  const std::vector<ProofRow> picked = BuildTicketProof(Set(), {10});
  EXPECT_TRUE(
      std::none_of(picked.begin(), picked.end(), [](const ProofRow& row) { return !row.error.empty(); }));
  r = Post(pd::kPostPickTickets, {10});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(OpenLayers(), (std::map<Place, Decimal>{{{"KIT", "MAIN", "K1"}, D("110")}}));
  ExpectInvariant();
}

// A serial number is one unit. Lines stored with more under one serial (three kits built on one
// saw, as an older build stored them, and a transfer of two) are shown as errors by the proof
// listing and refused by posting, which moves nothing; once each is one unit, the batch posts.
TEST_P(PostingConservationTest, AnySerialMovingMoreThanOneUnitIsRefused) {
  SetSystem(0, 0, 0, 0, "F");
  AddItem("SAW", true);
  AddItem("KIT");
  AddComponent("KIT", "SAW", 1);
  AddStock("SAW", "MAIN", "A1", "2");
  AddLayer("SAW", "MAIN", "A1", "1", 100.0, "SN-001", core::MakeDate(1, 1, 2025));
  AddLayer("SAW", "MAIN", "A1", "1", 110.0, "SN-002", core::MakeDate(1, 2, 2025));
  AddBatch(10, "ADM", 0, "ADM");
  const std::uint32_t t7002 = AddTicket(Set(), 10, false, "A");
  SetNumber(t7002, "7002");
  const std::uint32_t kit = AddAssembly(Set(), t7002, "KIT", "3", "MAIN", "K1");
  const std::uint32_t component = AddLine(Set(), t7002, "SAW", "MAIN", "A1", "1", "", "SN-001", kit);
  const std::uint32_t t7003 = AddTicket(Set(), 10);
  SetNumber(t7003, "7003");
  const std::uint32_t transfer =
      AddLine(Set(), t7003, "SAW", "MAIN", "A1", "1", "Location", "SN-002", 0, "MAIN", "B2");
  // Stored as more than one unit, past the forms' checks.
  auto storeQuantity = [&](std::uint32_t detail, const char* qty) {
    domain::TicketFiles files(Set());
    domain::TicketLine line = *files.FetchLine(detail);
    line.Quantity = D(qty);
    line.ExtQuantity = line.AssemblyID != 0 ? D(qty) * D("3") : D(qty);
    ASSERT_EQ(files.StoreLine(line), Status::kOk);
  };
  storeQuantity(component, "1");
  storeQuantity(transfer, "2");

  const std::string kitMessage =
      "A serial number is one unit: SAW on ticket 7002 moves 3. Enter one line per unit.";
  const std::string transferMessage =
      "A serial number is one unit: SAW on ticket 7003 moves 2. Enter one line per unit.";
  std::vector<std::string> errors;
  for (const ProofRow& row : BuildTicketProof(Set(), {10})) {
    if (!row.error.empty()) errors.push_back(row.error);
  }
  EXPECT_EQ(errors, (std::vector<std::string>{kitMessage, transferMessage}));

  const auto snapshot = Snapshot();
  siblings::PostingResult r = Post(pd::kPostPickTickets, {10});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, kitMessage);
  EXPECT_EQ(Snapshot(), snapshot);  // nothing posted
  {
    domain::TicketFiles files(Set());
    ASSERT_EQ(files.FetchAssembly(kit), Status::kOk);
    files.assembly().Quantity = D("1");
    ASSERT_EQ(files.Assemblies().TryUpdate(), Status::kOk);
  }
  storeQuantity(component, "1");
  {
    domain::TicketFiles files(Set());
    domain::TicketLine line = *files.FetchLine(component);
    line.ExtQuantity = D("1");
    ASSERT_EQ(files.StoreLine(line), Status::kOk);
  }
  r = Post(pd::kPostPickTickets, {10});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, transferMessage);
  EXPECT_EQ(Snapshot().at(3), snapshot.at(3));  // no layer moved
  storeQuantity(transfer, "1");
  r = Post(pd::kPostPickTickets, {10});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(OnHand("SAW", "MAIN", "A1"), D("0"));
  EXPECT_EQ(OnHand("SAW", "MAIN", "B2"), D("1"));
  ExpectInvariant();
}

// The ticket being posted is read only to name a line posting refuses. A read of it that fails then
// fails the posting with its own cause and posts nothing; a posting that refuses nothing (pick
// tickets with a removal, a transfer and a serial's removal, or an adjustment) never reads it, so a
// failure planned for that read is left unused.
TEST_P(PostingConservationTest, TheTicketIsReadOnlyToNameARefusalAndAFailedReadOfItFailsThePosting) {
  SetSystem(0, 0, 0, 0, "F");
  AddItem("SAW", true);
  AddItem("BOLT");
  AddStock("SAW", "MAIN", "A1", "1");
  AddLayer("SAW", "MAIN", "A1", "1", 100.0, "SN-001", core::MakeDate(1, 1, 2025));
  AddStock("BOLT", "MAIN", "A1", "10");
  AddLayer("BOLT", "MAIN", "A1", "10", 2.0);
  AddBatch(10, "ADM", 0, "ADM");
  AddBatch(11, "ADM", 0, "ADM");
  const std::uint32_t refused = AddTicket(Set(), 10);
  SetNumber(refused, "7001");
  AddLine(Set(), refused, "SAW", "MAIN", "A1", "1", "GL Account");  // no serial picked
  const std::uint32_t ticket = AddTicket(Set(), 11);
  AddLine(Set(), ticket, "BOLT", "MAIN", "A1", "2", "Job");
  AddLine(Set(), ticket, "BOLT", "MAIN", "A1", "3", "Location", "", 0, "TRUCK", "T1");
  AddLine(Set(), ticket, "SAW", "MAIN", "A1", "1", "Job", "SN-001");
  Adjust("BOLT", "MAIN", "A1", "1");
  const std::string header(Set().headerFile);
  auto failTicketRead = [&] {
    data::FaultPlan::Add({.kind = data::WriteKind::kFetch,
                          .file = header,
                          .status = Status::kDriverError,
                          .driverMessage = "disk I/O error"});
  };

  const auto snapshot = Snapshot();
  {
    data::ScopedFaultPlan plan;
    failTicketRead();
    const siblings::PostingResult r = Post(pd::kPostPickTickets, {10});
    EXPECT_EQ(data::FaultPlan::Pending(), 0);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("Getting " + header), std::string::npos) << r.message;
    EXPECT_EQ(Snapshot(), snapshot);
  }
  siblings::PostingResult r = Post(pd::kPostPickTickets, {10});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Pick a serial number for SAW on ticket 7001 before posting.");
  EXPECT_EQ(Snapshot(), snapshot);

  for (const std::uint8_t type : {pd::kPostPickTickets, pd::kPostAdjustments}) {
    SCOPED_TRACE(type == pd::kPostPickTickets ? "pick tickets" : "adjustments");
    data::ScopedFaultPlan plan;
    failTicketRead();
    r = Post(type, {11});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(data::FaultPlan::Pending(), 1);
  }
  EXPECT_EQ(OnHand("BOLT", "MAIN", "A1"), D("4"));
  EXPECT_EQ(OnHand("BOLT", "TRUCK", "T1"), D("3"));
  EXPECT_EQ(OnHand("SAW", "MAIN", "A1"), D("0"));
  ExpectInvariant();
}

// Every read and write of the posting's last steps failing in turn: the posting rolls back
// everything and names the file and what failed.
TEST_P(PostingConservationTest, AFailedReadOrWriteOfTheLastStepsRollsBackAndNamesIt) {
  SetSystem(0, 0, 0, 0, "F");
  AddItem("BOLT");
  AddItem("KIT");
  AddStock("BOLT", "MAIN", "A1", "10");
  AddLayer("BOLT", "MAIN", "A1", "10", 2.0);
  AddBatch(1, "ADM", 0, "ADM");
  // A job line, a transfer to a place without a stock row, and an assembly build (history lines).
  const std::uint32_t ticket = AddTicket(Set(), 1);
  AddLine(Set(), ticket, "BOLT", "MAIN", "A1", "2", "Job");
  AddLine(Set(), ticket, "BOLT", "MAIN", "A1", "3", "Location", "", 0, "TRUCK", "T1");
  const std::uint32_t build = AddTicket(Set(), 1, false, "A");
  AddLine(Set(), build, "BOLT", "MAIN", "A1", "1", "", "",
          AddAssembly(Set(), build, "KIT", "1", "MAIN", "K1"));
  const std::string header(Set().headerFile);
  const std::string lines(Set().lineFile);
  struct Fault {
    data::WriteKind kind;
    std::string file;
    int after;
    std::string named;  // in the message
  };
  const std::vector<Fault> faults = {
      {data::WriteKind::kFetch, lines, 0, "Getting " + lines},  // the line store's read of a line
      {data::WriteKind::kUpdate, lines, 0, "Saving " + lines},
      {data::WriteKind::kInsert, lines, 0, "Inserting " + lines},  // a build's history line
      {data::WriteKind::kUpdate, header, 0, "Saving " + header},  // marked over the row its batch's walk read
      {data::WriteKind::kInsert, "GLTRANS", 0, "Inserting GLTrans"},
      {data::WriteKind::kFetch, "INMASTER", 0, "Getting INMaster"},
      {data::WriteKind::kUpdate, "INMASTER", 0, "Saving INMaster"},
      {data::WriteKind::kInsert, "INPURCH", 0, "Inserting INPurch"},  // the transfer's and the kit's layers
      {data::WriteKind::kUpdate, "INPURCH", 0, "Saving INPurch"},     // the used quantities
      {data::WriteKind::kFetch, "INITEM", 0, "Getting INItem"},
      {data::WriteKind::kUpdate, "INITEM", 0, "Saving INItem"},
      {data::WriteKind::kInsert, "INITEM", 0, "Inserting INItem"},  // TRUCK/T1 and the kit's place
      {data::WriteKind::kFetch, "INBATCH", 1, "Getting INBatch"},   // read again for its posting date
      {data::WriteKind::kUpdate, "INBATCH", 0, "Saving INBatch"},
      {data::WriteKind::kCommit, header, 0, "Committing"},
  };
  const auto snapshot = Snapshot();
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.named);
    data::ScopedFaultPlan plan;
    data::FaultPlan::Add({.kind = f.kind,
                          .file = f.file,
                          .status = Status::kDriverError,
                          .driverMessage = "disk I/O error",
                          .field = {},
                          .value = {},
                          .after = f.after});
    const siblings::PostingResult r = Post(pd::kPostPickTickets);
    EXPECT_EQ(data::FaultPlan::Pending(), 0);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(f.named), std::string::npos) << r.message;
    EXPECT_EQ(Snapshot(), snapshot);
    ExpectInvariant();
  }
  const siblings::PostingResult r = Post(pd::kPostPickTickets);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Batch(1).DateLastPosting, core::Today());
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
