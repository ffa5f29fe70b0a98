// Adjustments over a small company: the convention, the serial rules of a changed adjustment, the
// default value per unit, the proof valuation, count entry and import (each all-or-nothing), in
// both ticket file sets on both backends. Every scenario that moves stock ends with the stock
// invariant.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include "platform/data/fault_plan.h"
#include "platform/data/transaction.h"
#include "plrin/domain/adjustments/adjustment_proof.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/adjustments/count.h"
#include "plrin/domain/import/import_run.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/stock_fixture.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using namespace plr::in::domain;
using data::Status;
using testlib::StockTest;

core::Decimal D(const char* s) {
  return core::Decimal::FromString(s);
}

// A count row's item and place as "ITEM@LOCATION/AREA".
std::string PlaceOf(const CountList& list, const CountRow& r) {
  return std::string(list.Item(r)) + "@" + std::string(list.Location(r)) + "/" + std::string(list.Bin(r));
}

class AdjustmentTest : public testlib::OnBackendsWith<StockTest, int> {
 protected:
  const TicketFileSet& Set() const { return param() == 0 ? FirstTicketSet() : SecondTicketSet(); }

  void SetUp() override {
    StockTest::SetUp();
    SetSystem(0, 0, 0, 0, "F");
    AddItem("1001", false, "MAIN", "A1");
    AddItem("S100", true, "MAIN", "A1");
    AddStock("1001", "MAIN", "A1", "10");
    AddStock("S100", "MAIN", "A1", "2");
    x_ = AddLayer("S100", "MAIN", "A1", "1", 50, "SN-X");
    y_ = AddLayer("S100", "MAIN", "A1", "1", 60, "SN-Y");
    pd::GLO.LOGUSERACTIVITY = 2;
  }

  std::uint32_t NewHeader(TicketFiles& files) {
    std::uint32_t id = 0;
    EXPECT_TRUE(CreateAdjustmentHeader(files, id).ok());
    return id;
  }

  AdjustmentEdit Edit(std::uint32_t ticket, const std::string& item, bool addition, const char* quantity) {
    AdjustmentEdit e;
    e.ticketId = ticket;
    e.addition = addition;
    e.line.ItemID = item;
    e.line.LocationFrom = "MAIN";
    e.line.BinFrom = "A1";
    e.line.Quantity = D(quantity);
    e.line.ValueType = std::string(kOffsetAccount);
    e.line.Account = "1200";
    e.date = core::MakeDate(3, 10, 2025);
    return e;
  }

  std::string SerialTextOf(std::uint32_t id) {
    pd::INSERIALRecord s;
    data::FileManager f(pd::INSERIALSchema(), s);
    s.SerialID = id;
    return f.TryFetch("KeySerialID") == Status::kOk ? s.SerialNo.str() : "<none>";
  }

  // What an import line of 1001 at MAIN/A1 offset to account 1200 looks up.
  void AddImportPlaces() {
    testlib::AddLocation("MAIN");
    testlib::AddArea("MAIN", "A1");
    pd::GLMASTERRecord g;
    data::FileManager fg(pd::GLMASTERSchema(), g);
    g.Account = "1200";
    EXPECT_EQ(fg.Insert(), Status::kOk);
  }

  std::uint32_t x_ = 0, y_ = 0;
};

INSTANTIATE_TEST_SUITE_P(BothSets, AdjustmentTest, testlib::SetsOnBackends(), testlib::SetOnBackendName);

TEST_P(AdjustmentTest, ConventionForAddAndRemoveEachOffsetKindAndSerial) {
  for (bool addition : {true, false}) {
    for (bool serialized : {false, true}) {
      for (std::string_view offset : {kOffsetAccount, kOffsetJob, kOffsetEquipment}) {
        SCOPED_TRACE(std::string(addition ? "add " : "remove ") + (serialized ? "serial " : "") +
                     std::string(offset));
        TicketFiles files(Set());
        const std::uint32_t ticket = NewHeader(files);
        AdjustmentEdit e = Edit(ticket, serialized ? "S100" : "1001", addition, serialized ? "1" : "4");
        e.line.ValueType = std::string(offset);
        e.line.JobID = "J1";
        e.line.CostCode = "0100L";
        e.line.EquipmentID = "TRUCK";
        e.line.CostCategory = "FUEL";
        e.line.UnitCost = 2.5;
        e.line.NetSalesPrice = D("10");
        if (serialized && addition) e.serialNumber = "NEW-" + std::to_string(ticket);
        if (serialized && !addition) e.line.SerialID = x_;
        ASSERT_TRUE(SaveAdjustment(files, e, true).ok());
        TicketLine l = *files.FetchLine(e.line.DetailID);
        ASSERT_EQ(files.FetchHeader(ticket), Status::kOk);
        EXPECT_EQ(files.header().BatchID, pd::kAdjustmentBatchID);
        EXPECT_EQ(files.header().Posted, 0);
        EXPECT_EQ(files.header().Date, core::MakeDate(3, 10, 2025));
        EXPECT_EQ(files.header().Description.str(),
                  std::string("Adjustment - ") + (serialized ? "S100" : "1001") + " description");
        EXPECT_EQ(l.TicketID, ticket);
        EXPECT_EQ(l.Type.str(), addition ? "Add" : "Remove");
        EXPECT_EQ(static_cast<const core::Decimal&>(l.ExtQuantity),
                  static_cast<const core::Decimal&>(l.Quantity));
        EXPECT_TRUE(l.Source.IsBlank());
        EXPECT_EQ(l.AssemblyID, 0u);
        if (addition) {
          EXPECT_EQ(l.LocationTo.str(), "MAIN");
          EXPECT_EQ(l.BinTo.str(), "A1");
          EXPECT_TRUE(l.LocationFrom.IsBlank());
          EXPECT_EQ(l.ValueType.str(), std::string(offset));
        } else {
          EXPECT_EQ(l.LocationFrom.str(), "MAIN");
          EXPECT_TRUE(l.LocationTo.IsBlank());
          EXPECT_EQ(l.ValueType.str(), "GL Account");
        }
        // Only the offset fields of the stored kind stay.
        const std::string kind = l.ValueType.str();
        EXPECT_EQ(l.Account.IsBlank(), kind != "GL Account");
        EXPECT_EQ(l.JobID.IsBlank(), kind != "Job");
        EXPECT_EQ(l.CostCode.IsBlank(), kind != "Job");
        EXPECT_EQ(l.EquipmentID.IsBlank(), kind != "Equipment");
        EXPECT_EQ(l.CostCategory.IsBlank(), kind != "Equipment");
        if (serialized && addition) {
          EXPECT_EQ(SerialTextOf(l.SerialID), "NEW-" + std::to_string(ticket));
        }
        if (serialized && !addition) {
          EXPECT_EQ(LayerHolder(x_), std::make_pair(std::string("T"), l.DetailID));
        }
        if (!serialized) {
          EXPECT_EQ(l.SerialID, 0u);
        }
        // Adjustments commit nothing.
        EXPECT_EQ(Committed("1001", "MAIN", "A1"), core::Decimal(0));
        ExpectInvariant();
        ASSERT_TRUE(DeleteAdjustment(files, ticket).ok());
        EXPECT_FALSE(files.FetchLine(e.line.DetailID).has_value());
        EXPECT_EQ(LayerHolder(x_), std::make_pair(std::string(), 0u));
        ExpectInvariant();
      }
    }
  }
}

TEST_P(AdjustmentTest, SerialCasesOfAChangedAdjustment) {
  TicketFiles files(Set());
  // A removal of X, changed to Y: X is freed, Y held.
  const std::uint32_t t1 = NewHeader(files);
  AdjustmentEdit r = Edit(t1, "S100", false, "1");
  r.line.SerialID = x_;
  ASSERT_TRUE(SaveAdjustment(files, r, true).ok());
  r.line.SerialID = y_;
  ASSERT_TRUE(SaveAdjustment(files, r, false).ok());
  EXPECT_EQ(LayerHolder(x_), std::make_pair(std::string(), 0u));
  EXPECT_EQ(LayerHolder(y_), std::make_pair(std::string("T"), r.line.DetailID));
  ExpectInvariant();

  // Another adjustment cannot take Y.
  const std::uint32_t t2 = NewHeader(files);
  AdjustmentEdit other = Edit(t2, "S100", false, "1");
  other.line.SerialID = y_;
  AdjustmentOutcome refused = SaveAdjustment(files, other, true);
  EXPECT_EQ(refused.kind, AdjustmentOutcome::kRefused);
  EXPECT_EQ(LayerHolder(y_), std::make_pair(std::string("T"), r.line.DetailID));
  ASSERT_TRUE(DiscardNewAdjustment(files, t2).ok());

  // The removal becomes an addition: its reservation goes; the stock serial keeps its text.
  r.addition = true;
  r.serialNumber = "SN-NEW";
  ASSERT_TRUE(SaveAdjustment(files, r, false).ok());
  EXPECT_EQ(LayerHolder(y_), std::make_pair(std::string(), 0u));
  EXPECT_EQ(SerialTextOf(y_), "SN-Y");
  EXPECT_EQ(SerialTextOf(x_), "SN-X");
  const std::uint32_t own = r.line.SerialID;
  EXPECT_NE(own, y_);
  EXPECT_EQ(SerialTextOf(own), "SN-NEW");
  ExpectInvariant();

  // Its own serial row follows the typed text (renamed, not a new row).
  r.serialNumber = "SN-NEWER";
  ASSERT_TRUE(SaveAdjustment(files, r, false).ok());
  EXPECT_EQ(r.line.SerialID, own);
  EXPECT_EQ(SerialTextOf(own), "SN-NEWER");

  // A serial text that an open layer carries is refused.
  r.serialNumber = "SN-X";
  AdjustmentOutcome inUse = SaveAdjustment(files, r, false);
  EXPECT_EQ(inUse.kind, AdjustmentOutcome::kRefused);
  EXPECT_NE(inUse.message.find("already in use"), std::string::npos);
  EXPECT_EQ(SerialTextOf(own), "SN-NEWER");

  // Back to a removal of X: its own row is removed, X is held.
  r.addition = false;
  r.line.SerialID = x_;
  ASSERT_TRUE(SaveAdjustment(files, r, false).ok());
  EXPECT_EQ(SerialTextOf(own), "<none>");
  EXPECT_EQ(LayerHolder(x_), std::make_pair(std::string("T"), r.line.DetailID));
  ExpectInvariant();

  // A stored addition naming a stock serial (data from elsewhere) never renames or deletes it.
  const std::uint32_t t3 = NewHeader(files);
  AdjustmentEdit a = Edit(t3, "1001", true, "1");
  ASSERT_TRUE(SaveAdjustment(files, a, true).ok());
  TicketLine stored = *files.FetchLine(a.line.DetailID);
  stored.SerialID = y_;
  ASSERT_EQ(files.StoreLine(stored), Status::kOk);
  a.line = stored;
  ASSERT_TRUE(SaveAdjustment(files, a, false).ok());  // not serialized: the id is dropped
  EXPECT_EQ(a.line.SerialID, 0u);
  EXPECT_EQ(SerialTextOf(y_), "SN-Y");

  // Deleting the removal frees X.
  ASSERT_TRUE(DeleteAdjustment(files, t1).ok());
  EXPECT_EQ(LayerHolder(x_), std::make_pair(std::string(), 0u));
  ExpectInvariant();
}

TEST_P(AdjustmentTest, RefusalsWriteNothing) {
  TicketFiles files(Set());
  const std::uint32_t ticket = NewHeader(files);
  AdjustmentEdit add = Edit(ticket, "S100", true, "1");
  EXPECT_EQ(SaveAdjustment(files, add, true).message, "Please supply a serial number.");
  AdjustmentEdit rem = Edit(ticket, "S100", false, "1");
  EXPECT_EQ(SaveAdjustment(files, rem, true).message, "Please select a serial number.");
  EXPECT_TRUE(files.LinesOfTicket(ticket).empty());
  pd::INREADONLY = 1;
  AdjustmentEdit plain = Edit(ticket, "1001", true, "1");
  AdjustmentOutcome o = SaveAdjustment(files, plain, true);
  EXPECT_EQ(o.title, "Insufficient Access");
  EXPECT_EQ(DeleteAdjustment(files, ticket).title, "Insufficient Access");
  std::uint32_t id = 0;
  EXPECT_EQ(CreateAdjustmentHeader(files, id).title, "Insufficient Access");
  int created = 0;
  CountList rows;
  EXPECT_EQ(CreateCountAdjustments(Set(), rows, core::Today(), created).title, "Insufficient Access");
  EXPECT_EQ(WriteImportedAdjustments(Set(), {}).title, "Insufficient Access");
  pd::INREADONLY = 0;
  EXPECT_TRUE(files.LinesOfTicket(ticket).empty());
  ExpectInvariant();
}

TEST(DefaultUnitValue, PerCostingLetter) {
  std::vector<CostLayer> layers = {
      {1, core::MakeDate(1, 1, 2025), D("5"), D("5"), D("1.00")},  // used up: passed over
      {2, core::MakeDate(3, 1, 2025), D("5"), D("0"), D("2.00")},
      {3, core::MakeDate(6, 1, 2025), D("5"), D("1"), D("3.00")},
  };
  ItemCosts costs{D("4.50"), D("3.25"), D("2.75")};                    // standard, last, average
  EXPECT_EQ(DefaultUnitValue('F', layers, costs, D("9")), D("3.00"));  // newest open layer
  EXPECT_EQ(DefaultUnitValue('L', layers, costs, D("9")), D("2.00"));  // oldest open layer
  EXPECT_EQ(DefaultUnitValue('S', layers, costs, D("9")), D("4.50"));
  EXPECT_EQ(DefaultUnitValue('A', layers, costs, D("9")), D("2.75"));
  EXPECT_EQ(DefaultUnitValue('C', layers, costs, D("9")), D("3.25"));
  EXPECT_EQ(DefaultUnitValue('X', layers, costs, D("9")), D("9"));
  EXPECT_EQ(DefaultUnitValue('F', {}, costs, D("7")), D("7"));     // no open layer keeps the value
  EXPECT_EQ(DefaultUnitValue('F', {}, costs, D("0")), D("4.50"));  // ... and 0 becomes the standard cost
  EXPECT_EQ(DefaultUnitValue('S', {}, ItemCosts{}, D("7")), D("0"));
}

TEST(ProofValuation, PerCostingLetter) {
  std::vector<CostLayer> layers = {
      {1, core::MakeDate(1, 1, 2025), D("10"), D("0"), D("1.00")},
      {2, core::MakeDate(2, 1, 2025), D("10"), D("0"), D("2.00")},
  };
  ItemCosts costs{D("4.00"), D("5.00"), D("3.00")};  // standard, last, average
  struct Case {
    char letter;
    const char* quantity;
    const char* unit;
    const char* total;
  };
  const Case cases[] = {
      {'F', "15", "1.3333", "20"},  // oldest first: 10 at 1.00 + 5 at 2.00, no unit rounded on the way
      {'L', "15", "1.6667", "25"},  // newest first
      {'S', "15", "4.00", "60"},   {'A', "15", "3.00", "45"},
      {'C', "15", "5.00", "75"},   {'F', "30", "1.00", "30"},  // the uncovered 10 are valued at 0
      {'F', "0", "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + " " + c.quantity);
    const RemovalValue v = ValueRemoval(ProofCostingMethod(c.letter), layers, D(c.quantity), costs);
    EXPECT_EQ(v.unitCost.Round(4), D(c.unit));  // value / quantity, shown with 4 places
    EXPECT_EQ(v.cost, D(c.total));
  }
  // A used-up layer is passed over; a partly used one gives its remainder.
  layers[0].used = D("10");
  layers[1].used = D("5");
  EXPECT_EQ(ValueRemoval(ProofCostingMethod('F'), layers, D("5"), costs).unitCost, D("2.00"));
}

TEST_P(AdjustmentTest, ProofListingOfTheCallingSet) {
  SetSystem(0, 0, 0, 0, "F");
  AddItem("2001", false, "MAIN", "A1");
  AddLayer("2001", "MAIN", "A1", "10", 1.0, "", core::MakeDate(1, 1, 2025));
  AddLayer("2001", "MAIN", "A1", "10", 2.0, "", core::MakeDate(2, 1, 2025));
  TicketFiles files(Set());
  const std::uint32_t t1 = NewHeader(files);
  AdjustmentEdit rem = Edit(t1, "2001", false, "15");
  ASSERT_TRUE(SaveAdjustment(files, rem, true).ok());
  const std::uint32_t t2 = NewHeader(files);
  AdjustmentEdit add = Edit(t2, "2001", true, "2");
  add.line.LocationFrom = "EAST";
  add.line.BinFrom = "B2";
  add.line.UnitCost = 4.1;
  add.line.NetSalesPrice = D("8.2");
  ASSERT_TRUE(SaveAdjustment(files, add, true).ok());
  // A posted adjustment and an empty header are left out.
  AddTicket(Set(), pd::kAdjustmentBatchID, true);
  AddTicket(Set(), pd::kAdjustmentBatchID, false);

  ProofListing p = BuildAdjustmentProof(Set());
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[0].quantity, D("-15"));
  EXPECT_EQ(p.rows[0].unitCost, D("1.3333"));
  EXPECT_EQ(p.rows[0].total, D("-20"));
  EXPECT_EQ(p.rows[0].location, "MAIN");
  EXPECT_EQ(p.rows[1].location, "EAST");
  EXPECT_EQ(p.rows[1].bin, "B2");
  EXPECT_EQ(p.rows[1].unitCost, D("4.1"));
  EXPECT_EQ(p.totalQuantity, D("-13"));
  EXPECT_EQ(p.totalValue, D("-11.80"));
  std::vector<std::string> rows = ProofExportRows(p, "Pallaro Supply");
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_NE(rows[4].find("\t-15.0000\t1.3333\t-20.00"), std::string::npos) << rows[4];
  EXPECT_EQ(rows[6], "\t\t\t\t\t\tTotals:\t-13.0000\t\t-11.80");
  // The other set's listing does not see these.
  EXPECT_TRUE(BuildAdjustmentProof(param() == 0 ? SecondTicketSet() : FirstTicketSet()).rows.empty());
}

TEST_P(AdjustmentTest, CountListOmissionRuleAndOneAdjustmentPerDifference) {
  AddItem("3001", false, "NORTH", "N1");  // no stock row: listed at its default place
  {
    pd::INMASTERRecord row;
    data::FileManager f(pd::INMASTERSchema(), row);
    row.ItemID = "EX";
    row.Exempt = 1;
    ASSERT_EQ(f.Insert(), Status::kOk);
  }
  AddStock("1001", "MAIN", "A2", "3");
  AddStock("1001", "EAST", "E1", "7");
  TicketFiles files(Set());
  // An unposted removal at 1001 MAIN/A2 omits that row; a posted one omits nothing.
  const std::uint32_t t = NewHeader(files);
  AdjustmentEdit rem = Edit(t, "1001", false, "1");
  rem.line.BinFrom = "A2";
  ASSERT_TRUE(SaveAdjustment(files, rem, true).ok());

  CountList list = BuildCountList(Set());
  EXPECT_TRUE(list.omitted);
  std::vector<std::string> places;
  for (const CountRow& r : list.rows) places.push_back(PlaceOf(list, r));
  EXPECT_EQ(places,
            (std::vector<std::string>{"1001@EAST/E1", "1001@MAIN/A1", "3001@NORTH/N1", "S100@MAIN/A1"}));
  EXPECT_FALSE(BuildCountList(param() == 0 ? SecondTicketSet() : FirstTicketSet()).omitted);

  // Counts typed: 1001 EAST 7 -> 5 (remove 2), MAIN 10 -> 12.5 at 4.1 (add 2.5), 3001 stays,
  // S100 2 -> 1 (serialized: named, not created).
  EnterCount(list.Edit(list.rows[0]), D("5"));
  EnterCount(list.Edit(list.rows[1]), D("12.5"));
  list.Edit(list.rows[1]).unitCost = D("4.1");
  EnterCount(list.Edit(list.rows[2]), D("0"));
  EnterCount(list.Edit(list.rows[3]), D("1"));
  CountReview review = ReviewCount(list);
  EXPECT_TRUE(review.anyAdjustment);
  ASSERT_EQ(review.serialized.size(), 1u);
  EXPECT_NE(CountNotice(list, review).find("Serialized item"), std::string::npos);
  EXPECT_NE(CountNotice(list, review).find("|(S100) MAIN / A1"), std::string::npos);

  // Someone changes the on hand at MAIN/A1 meanwhile: warned, and the difference is taken against it.
  {
    pd::INITEMRecord row;
    data::FileManager f(pd::INITEMSchema(), row);
    row.ItemID = "1001";
    row.LocationID = "MAIN";
    row.BinID = "A1";
    ASSERT_EQ(f.Fetch("KeyItemLocBin"), Status::kOk);
    row.Quantity = D("11");
    ASSERT_EQ(f.Update(), Status::kOk);
  }
  review = ReviewCount(list);
  ASSERT_EQ(review.changed.size(), 1u);
  EXPECT_EQ(PlaceOf(list, *review.changed[0]), "1001@MAIN/A1");

  int created = 0;
  ASSERT_TRUE(CreateCountAdjustments(Set(), list, core::MakeDate(3, 20, 2025), created).ok());
  EXPECT_EQ(created, 2);
  std::vector<AdjustmentRow> adj = UnpostedAdjustments(files);
  ASSERT_EQ(adj.size(), 3u);
  const TicketLine& r1 = *adj[1].line;
  EXPECT_EQ(r1.Type.str(), "Remove");
  EXPECT_EQ(static_cast<const core::Decimal&>(r1.Quantity), D("2"));
  EXPECT_EQ(r1.LocationFrom.str(), "EAST");
  const TicketLine& r2 = *adj[2].line;
  EXPECT_EQ(r2.Type.str(), "Add");
  EXPECT_EQ(static_cast<const core::Decimal&>(r2.Quantity), D("1.5"));  // 12.5 - 11 now on hand
  EXPECT_EQ(static_cast<const core::Decimal&>(r2.NetSalesPrice), D("6.15"));
  EXPECT_EQ(adj[2].header.Date, core::MakeDate(3, 20, 2025));
  EXPECT_EQ(adj[2].header.Description.str(), "Physical Count - 1001 description");
  EXPECT_TRUE(list.Figures(list.rows[0]).adjustment.IsZero());
  EXPECT_FALSE(list.Figures(list.rows[3]).adjustment.IsZero());  // the serialized row was not created
  ExpectInvariant();
}

// The omission rule by the kind of line: an unposted adjustment's line omits its receiving place
// (addition) or its giving place (removal), whatever else the line names; a posted adjustment, a
// line of another batch and a component line omit nothing.
TEST_P(AdjustmentTest, CountListOmitsOnlyThePlacesOfUnpostedAdjustmentLines) {
  struct Case {
    const char* what;
    std::uint16_t batch;
    bool posted;
    const char* type;
    std::uint32_t assembly;
    const char* from;  // "LOC/BIN" or ""
    const char* to;
    const char* omitted;  // the place left out, or ""
  };
  const Case cases[] = {
      {"unposted addition", pd::kAdjustmentBatchID, false, "Add", 0, "WEST/W1", "EAST/E1", "EAST/E1"},
      {"unposted removal", pd::kAdjustmentBatchID, false, "Remove", 0, "MAIN/A2", "WEST/W2", "MAIN/A2"},
      {"posted removal", pd::kAdjustmentBatchID, true, "Remove", 0, "NORTH/N1", "", ""},
      {"removal in another batch", 1, false, "Remove", 0, "NORTH/N2", "", ""},
      {"component line of an adjustment", pd::kAdjustmentBatchID, false, "Remove", 7, "NORTH/N3", "", ""},
  };
  auto split = [](const std::string& place) {
    const std::size_t slash = place.find('/');
    return std::pair(place.substr(0, slash), slash == std::string::npos ? "" : place.substr(slash + 1));
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    for (const char* place : {c.from, c.to}) {
      if (*place == 0) continue;
      auto [loc, bin] = split(place);
      AddStock("1001", loc, bin, "1");
      if (std::string(place) != c.omitted) expected.push_back("1001@" + std::string(place));
    }
  }
  expected.push_back("1001@MAIN/A1");
  expected.push_back("S100@MAIN/A1");
  std::sort(expected.begin(), expected.end());

  TicketFiles files(Set());
  {
    data::Transaction tx({files.Headers(), files.Lines()}, std::chrono::milliseconds(5000));
    ASSERT_TRUE(tx.Started());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      TicketHeader h;
      h.Date = core::MakeDate(3, 10, 2025);
      TicketLine l;
      l.ItemID = "1001";
      l.Type = c.type;
      l.AssemblyID = c.assembly;
      l.Quantity = D("1");
      std::tie(l.LocationFrom, l.BinFrom) = split(c.from);
      std::tie(l.LocationTo, l.BinTo) = split(c.to);
      ASSERT_EQ(InsertAdjustmentIn(files, h, l), Status::kOk);
      ASSERT_EQ(files.FetchHeader(files.header().TicketID), Status::kOk);
      files.header().BatchID = c.batch;
      files.header().Posted = c.posted ? 1 : 0;
      ASSERT_EQ(files.Headers().Update(), Status::kOk);
    }
    ASSERT_EQ(tx.Commit(), Status::kOk);
  }

  CountList list = BuildCountList(Set());
  EXPECT_TRUE(list.omitted);
  std::vector<std::string> places;
  for (const CountRow& r : list.rows) places.push_back(PlaceOf(list, r));
  EXPECT_EQ(places, expected);
  EXPECT_FALSE(BuildCountList(param() == 0 ? SecondTicketSet() : FirstTicketSet()).omitted);
}

// The list is in the byte order of item ids, locations and areas whatever order the rows are on file
// in: ids alike in their first 16 bytes or one the start of another, small letters after capitals,
// texts used as a location by one row and as an area by another, a blank area. Each row shows its
// item's texts; a stock row of an item not on file is not listed.
TEST_P(AdjustmentTest, CountListIsInByteOrderWithEachItemsTexts) {
  SetSystem(0, 0, 0, 0, "S");  // additions valued at the standard cost (2.5)
  AddItem("ITEM-0000000000-B");
  AddItem("item-lower");
  AddItem("ITEM-0000000000-A");
  AddItem("ITEM-Z", false, "A1", "MAIN");  // no stock row: at its default place
  AddItem("ITEM-0000000000");
  AddStock("ITEM-0000000000-B", "MAIN", "B2", "1");
  AddStock("ITEM-0000000000-B", "Main", "A1", "2");
  AddStock("ITEM-0000000000-B", "MAIN", "", "3");
  AddStock("ITEM-0000000000-B", "EAST", "B2", "4");
  AddStock("ITEM-0000000000-A", "A1", "MAIN", "5");
  AddStock("GONE", "MAIN", "A1", "6");
  AddStock("ITEM-0000000000", "MAIN", "A1", "7.5");
  AddStock("item-lower", "MAIN", "A1", "8");

  const CountList list = BuildCountList(Set());
  EXPECT_FALSE(list.omitted);
  std::vector<std::string> rows;
  for (const CountRow& r : list.rows) {
    const CountFigures f = list.Figures(r);
    EXPECT_EQ(f.current, r.current);
    EXPECT_EQ(f.counted, r.current);
    EXPECT_TRUE(f.adjustment.IsZero());
    EXPECT_EQ(f.unitCost, D("2.5"));
    EXPECT_EQ(list.Description(r), std::string(list.Item(r)) + " description");
    EXPECT_EQ(list.Unit(r), "EA");
    EXPECT_EQ(list.Category(r), "");
    rows.push_back(PlaceOf(list, r) + " " + r.current.ToString(1) +
                   (list.Serialized(r) ? " serialized" : ""));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "1001@MAIN/A1 10.0",
                      "ITEM-0000000000@MAIN/A1 7.5",
                      "ITEM-0000000000-A@A1/MAIN 5.0",
                      "ITEM-0000000000-B@EAST/B2 4.0",
                      "ITEM-0000000000-B@MAIN/ 3.0",
                      "ITEM-0000000000-B@MAIN/B2 1.0",
                      "ITEM-0000000000-B@Main/A1 2.0",
                      "ITEM-Z@A1/MAIN 0.0",
                      "S100@MAIN/A1 2.0 serialized",
                      "item-lower@MAIN/A1 8.0",
                  }));
}

// A count is held to 4 places: a count that differs from the on hand only below them is no
// difference, and creates no adjustment even when the row was set without EnterCount.
TEST_P(AdjustmentTest, ACountDifferenceBelowFourPlacesCreatesNoAdjustment) {
  CountList list = BuildCountList(Set());
  ASSERT_EQ(list.Item(list.rows[0]), "1001");
  EnterCount(list.Edit(list.rows[0]), D("10.00004"));
  EXPECT_EQ(list.Figures(list.rows[0]).counted, D("10"));
  EXPECT_TRUE(list.Figures(list.rows[0]).adjustment.IsZero());
  EXPECT_FALSE(ReviewCount(list).anyAdjustment);
  list.Edit(list.rows[0]).counted = D("9.99996");
  list.Edit(list.rows[0]).adjustment = D("-0.00004");
  int created = -1;
  ASSERT_TRUE(CreateCountAdjustments(Set(), list, core::MakeDate(3, 20, 2025), created).ok());
  EXPECT_EQ(created, 0);
  TicketFiles files(Set());
  EXPECT_TRUE(UnpostedAdjustments(files).empty());
  ExpectInvariant();
}

TEST_P(AdjustmentTest, CountAndImportAreAllOrNothing) {
  CountList list = BuildCountList(Set());
  EnterCount(list.Edit(list.rows[0]), D("20"));  // 1001 MAIN/A1 10 -> 20
  list.Edit(list.rows[0]).unitCost = D("1");
  AddItem("1003", false, "MAIN", "A1");
  AddStock("1003", "MAIN", "A1", "4");
  list = BuildCountList(Set());
  for (CountRow& r : list.rows) {
    if (!list.Serialized(r)) {
      EnterCount(list.Edit(r), r.current + core::Decimal(1));
      list.Edit(r).unitCost = D("1");
    }
  }
  // The second line insert fails: nothing of the creation stays.
  auto failSecondLine = [this] {
    data::PlannedFault f;
    f.kind = data::WriteKind::kInsert;
    f.file = std::string(Set().lineFile);
    f.after = 1;
    data::FaultPlan::Add(f);
  };
  // Activity rows are written with the adjustments, in the creation's transaction: a failed creation
  // leaves none of them either.
  pd::GLO.LOGUSERACTIVITY = 2;
  failSecondLine();
  int created = 0;
  AdjustmentOutcome o = CreateCountAdjustments(Set(), list, core::Today(), created);
  EXPECT_EQ(o.kind, AdjustmentOutcome::kFailed);
  EXPECT_NE(o.message.find("No adjustments were created"), std::string::npos);
  EXPECT_EQ(created, 0);
  EXPECT_EQ((Rows<pd::INTICKETRecord>(Set().headerSchema())), 0);
  EXPECT_EQ(Rows<pd::USERLOGRecord>(pd::USERLOGSchema()), 0);
  EXPECT_FALSE(list.Figures(list.rows[0]).adjustment.IsZero());  // the counts stay for another try
  // A commit that fails takes the activity rows with it.
  {
    data::PlannedFault commit;
    commit.kind = data::WriteKind::kCommit;
    commit.file = std::string(Set().lineFile);
    data::FaultPlan::Add(commit);
  }
  o = CreateCountAdjustments(Set(), list, core::Today(), created);
  EXPECT_EQ(o.kind, AdjustmentOutcome::kFailed);
  EXPECT_EQ((Rows<pd::INTICKETRecord>(Set().headerSchema())), 0);
  EXPECT_EQ(Rows<pd::USERLOGRecord>(pd::USERLOGSchema()), 0);
  // Created: one activity row per adjustment.
  CountList again = list;
  ASSERT_TRUE(CreateCountAdjustments(Set(), again, core::Today(), created).ok());
  EXPECT_GT(created, 1);
  EXPECT_EQ(Rows<pd::USERLOGRecord>(pd::USERLOGSchema()), created);
  {
    TicketFiles files(Set());
    for (const AdjustmentRow& a : UnpostedAdjustments(files))
      ASSERT_TRUE(DeleteAdjustment(files, a.header.TicketID).ok());
  }
  pd::GLO.LOGUSERACTIVITY = 0;

  std::vector<ImportLine> lines(3);
  for (ImportLine& l : lines) {
    l.item = "1001";
    l.location = "MAIN";
    l.area = "A1";
    l.quantity = D("2");
    l.unitValue = D("1.5");
    l.account = "1200";
  }
  lines[2].quantity = D("-4");
  failSecondLine();
  o = WriteImportedAdjustments(Set(), lines);
  EXPECT_EQ(o.kind, AdjustmentOutcome::kFailed);
  EXPECT_EQ((Rows<pd::INTICKETRecord>(Set().headerSchema())), 0);
  ASSERT_TRUE(WriteImportedAdjustments(Set(), lines).ok());
  TicketFiles files(Set());
  std::vector<AdjustmentRow> adj = UnpostedAdjustments(files);
  ASSERT_EQ(adj.size(), 3u);
  EXPECT_EQ(static_cast<const core::Decimal&>(adj[0].line->NetSalesPrice), D("3"));
  EXPECT_EQ(adj[0].header.Date, core::Today());
  EXPECT_EQ(adj[2].line->Type.str(), "Remove");
  EXPECT_EQ(static_cast<const core::Decimal&>(adj[2].line->Quantity), D("4"));
  // The import wrote the calling set only.
  EXPECT_EQ((Rows<pd::INTICKETRecord>((param() == 0 ? SecondTicketSet() : FirstTicketSet()).headerSchema())),
            0);
  ExpectInvariant();
}

TEST_P(AdjustmentTest, ImportReadsTheChosenFileInPlace) {
  AddImportPlaces();
  const std::filesystem::path file = folder() / "counts.csv";
  std::ofstream(file) << "item,loc,area,qty,value,account\n1001,MAIN,A1,5,2.50,1200\n1001,,,-3,,1200\n"
                         "S100,MAIN,A1,1,1,1200\nNOPE,MAIN,A1,1,1,1200\n";
  pd::JCLIMITSRecord rec;
  PrimeImportSource(rec);
  rec.ReportTitle = "Counts";
  rec.Skip = 1;
  rec.NameFrom = file.string();
  rec.FieldMap = "I00L00A00Q00U00a00";
  data::FileManager limits(pd::JCLIMITSSchema(), rec);
  ASSERT_EQ(limits.Insert(), Status::kOk);
  std::vector<ImportSource> sources = ImportSources();
  ASSERT_EQ(sources.size(), 1u);
  bool opened = false;
  ImportPreview p = PreviewImportFile(file, sources[0], opened);
  ASSERT_TRUE(opened);
  ASSERT_EQ(p.good.size(), 2u);
  ASSERT_EQ(p.errors.size(), 2u);
  EXPECT_EQ(p.errors[0].line, 4u);
  EXPECT_EQ(p.errors[0].reason, "Serialized item: enter its adjustment in the adjustment form");
  EXPECT_EQ(p.errors[1].reason, "Item ID (NOPE) does not exist in item price file.");
  // Nothing is copied next to the company's data.
  for (const auto& entry : std::filesystem::directory_iterator(folder())) {
    EXPECT_NE(entry.path().filename().string(), "Import.txt");
  }
  PreviewImportFile(folder() / "missing.csv", sources[0], opened);
  EXPECT_FALSE(opened);
}

// An import reads no more than its limits: a line longer than the limit is an error line (the lines
// after it are read), a file larger than the limit is refused unread with the reason.
TEST_P(AdjustmentTest, ImportFilesAndLinesHaveSizeLimits) {
  ImportLayout layout;
  layout.entries = ParseFieldMap("I00L00A00Q00U00a00", true);
  std::istringstream in("1001," + std::string(200000, 'x') + "\nNOPE,MAIN,A1,1,1,1200\n");
  std::unique_ptr<ImportLookups> lookups = MakeCompanyLookups();
  const ImportPreview p = PreviewImport(in, layout, false, *lookups);
  ASSERT_EQ(p.errors.size(), 2u);
  EXPECT_EQ(p.errors[0].line, 1u);
  EXPECT_EQ(p.errors[0].reason, "Line too long (more than 8192 characters)");
  EXPECT_EQ(p.errors[1].line, 2u);

  const std::filesystem::path big = folder() / "big.csv";
  std::ofstream(big) << "1001,MAIN,A1,1,1,1200\n";
  std::filesystem::resize_file(big, kMaxImportFileBytes + 1);  // sparse: nothing is written
  ImportSource source;
  source.fieldMap = "I00L00A00Q00U00a00";
  bool opened = true;
  const ImportPreview refused = PreviewImportFile(big, source, opened);
  EXPECT_FALSE(opened);
  EXPECT_EQ(refused.refused,
            "The import file " + big.string() + " is larger than 64 MB: it is not imported.");
  EXPECT_TRUE(refused.good.empty() && refused.errors.empty());

  // Only a regular file is read: a FIFO (which would wait for a writer for ever), a device and a
  // folder are refused unread.
  const std::filesystem::path fifo = folder() / "fifo.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& odd : {fifo, std::filesystem::path("/dev/zero"), folder()}) {
    opened = true;
    const ImportPreview none = PreviewImportFile(odd, source, opened);
    EXPECT_FALSE(opened) << odd;
    EXPECT_EQ(none.refused, "The import file " + odd.string() + " is not a file: it is not imported.");
  }
}

// A UTF-8 byte-order mark before the first line is not part of the first item id (with or without
// a header line).
TEST_P(AdjustmentTest, AByteOrderMarkIsNotPartOfTheFirstItem) {
  AddImportPlaces();
  ImportLayout layout;
  layout.entries = ParseFieldMap("I00L00A00Q00U00a00", true);
  std::unique_ptr<ImportLookups> lookups = MakeCompanyLookups();
  std::istringstream in(
      "\xEF\xBB\xBF"
      "1001,MAIN,A1,5,2.50,1200\n");
  const ImportPreview p = PreviewImport(in, layout, false, *lookups);
  ASSERT_EQ(p.good.size(), 1u) << (p.errors.empty() ? "" : p.errors[0].reason);
  EXPECT_EQ(p.good[0].item, "1001");
  std::istringstream withHeader(
      "\xEF\xBB\xBF"
      "item,loc\n1001,MAIN,A1,5,2.50,1200\n");
  EXPECT_EQ(PreviewImport(withHeader, layout, true, *lookups).good.size(), 1u);
}

// Amounts one digit wider than the ticket line's fields (DECIMAL(15,4): 11 integer digits) never
// throw out of a write path: the import preview lists the line as an error, the import write and
// the count creation refuse with the reason and write nothing.
TEST_P(AdjustmentTest, AmountsTooWideForTheLineAreRefusedOnEveryWritePath) {
  AddImportPlaces();
  const struct {
    const char* quantity;
    const char* unitValue;
    const char* reason;  // empty: the amounts fit
  } cases[] = {
      {"100000000000", "1", "quantity too large"},
      {"-100000000000", "1", "quantity too large"},
      {"1000000", "1000000", "quantity too large for its value"},
      {"1", "100000000000", "unit value too large"},
      {"99999999999", "1", ""},
  };
  ImportLayout layout;
  layout.entries = ParseFieldMap("I00L00A00Q00U00a00", true);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.quantity) + " x " + c.unitValue);
    std::istringstream file(std::string("1001,MAIN,A1,") + c.quantity + "," + c.unitValue + ",1200\n");
    std::unique_ptr<ImportLookups> lookups = MakeCompanyLookups();
    const ImportPreview preview = PreviewImport(file, layout, false, *lookups);
    if (*c.reason == '\0') {
      EXPECT_EQ(preview.good.size(), 1u);
      EXPECT_TRUE(preview.errors.empty());
      continue;
    }
    ASSERT_EQ(preview.errors.size(), 1u);
    EXPECT_EQ(preview.errors[0].reason, std::string("Item ID (1001) ") + c.reason);
    EXPECT_TRUE(preview.good.empty());

    ImportLine line;
    line.item = "1001";
    line.location = "MAIN";
    line.area = "A1";
    line.quantity = D(c.quantity);
    line.unitValue = D(c.unitValue);
    line.account = "1200";
    AdjustmentOutcome o;
    ASSERT_NO_THROW(o = WriteImportedAdjustments(Set(), {line}));
    EXPECT_FALSE(o.ok());
    EXPECT_NE(o.message.find(c.reason), std::string::npos) << o.message;

    CountList list = BuildCountList(Set());
    CountRow& row = list.rows.front();
    ASSERT_EQ(PlaceOf(list, row), "1001@MAIN/A1");
    EnterCount(list.Edit(row), row.current + D(c.quantity));
    list.Edit(row).unitCost = D(c.unitValue);
    int created = -1;
    ASSERT_NO_THROW(o = CreateCountAdjustments(Set(), list, core::Today(), created));
    EXPECT_FALSE(o.ok());
    EXPECT_EQ(created, 0);
    EXPECT_NE(o.message.find(c.reason), std::string::npos) << o.message;
    EXPECT_EQ((Rows<pd::INTICKETRecord>(Set().headerSchema())), 0);
  }
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing

namespace plr::in::domain {
namespace {

TEST(JobNameSearch, NamesContainingTheTextAndIdsFirstInTheSecondSet) {
  const std::vector<JobRow> jobs = {{"J200", "Riverside Clinic"},
                                    {"J100", "Oak Street School"},
                                    {"RIV1", "Harbour Works"},
                                    {"J300", "Riverbank Homes"}};
  EXPECT_EQ(JobNameSearch(jobs, "river", false),
            (std::vector<std::string>{"J200 - Riverside Clinic", "J300 - Riverbank Homes"}));
  EXPECT_EQ(JobNameSearch(jobs, "SCHOOL  ", false), (std::vector<std::string>{"J100 - Oak Street School"}));
  EXPECT_TRUE(JobNameSearch(jobs, "nowhere", false).empty());
  // Ids beginning with the text come first; names only when no id matches (then in name order).
  EXPECT_EQ(JobNameSearch(jobs, "RIV", true), (std::vector<std::string>{"RIV1 - Harbour Works"}));
  EXPECT_EQ(JobNameSearch(jobs, "river", true),
            (std::vector<std::string>{"J300 - Riverbank Homes", "J200 - Riverside Clinic"}));
}

TEST(CostCodeCompletion, ByLengthAndLastCharacter) {
  struct Case {
    const char* typed;
    const char* completed;
  };
  const Case cases[] = {{"0100", "0100L"},
                        {"01002", "0100M"},
                        {"01001", "0100L"},
                        {"01003", "0100S"},
                        {"0100.", "0100E"},
                        {"01006", "0100G"},
                        {"01009", "0100B"},
                        {"01007", "01007"},
                        {"010077", "010077"},
                        {"010", "010"},
                        {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(CompleteCostCode(c.typed, 4), c.completed) << c.typed;
}

TEST(ValuationPromptText, PerCostingLetter) {
  EXPECT_NE(ValuationPrompt('F')->find("First In First Out (FIFO)"), std::string::npos);
  EXPECT_NE(ValuationPrompt('L')->find("Last In First Out (LIFO)"), std::string::npos);
  EXPECT_NE(ValuationPrompt('S')->find("a Standard Cost basis"), std::string::npos);
  EXPECT_NE(ValuationPrompt('A')->find("an Average Cost basis"), std::string::npos);
  EXPECT_NE(ValuationPrompt('C')->find("a Last Cost basis"), std::string::npos);
  EXPECT_FALSE(ValuationPrompt('X').has_value());
}

}  // namespace
}  // namespace plr::in::domain
