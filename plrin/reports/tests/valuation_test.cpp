// The valuation arithmetic as a table over one small company, the packing-slip cases and the limit
// lines of open and closed ranges.
#include "plrin/reports/valuation.h"

#include "platform/data/file_manager.h"
#include "plrin/reports/tests/reports_fixture.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;

// Checks the figures ComputeValuation returns and the wording of ValuationLimitLines by comparing
// them with exact text. Each valuation test first stores items, cost layers and stock through the
// fixture's helpers, then runs the computation on a ValuationLimits and flattens lines or accounts
// into one string, so that a wrong value, a missing line and a wrong order all fail the same
// comparison. Expected amounts depend on rounding to four places and on lines sorted by item, then
// location. The limit-line test needs no stock, as it reads just a POLIMITSRecord.
std::string Text(const Decimal& d) {
  return d.Round(4).ToString(4);
}

// item:location=value for every line, in print order.
std::string Lines(const Valuation& v) {
  std::string out;
  for (const ValuationLine& l : v.lines) {
    out += l.item + ":" + l.location + "=" + Text(l.value) + " ";
  }
  return out;
}

// BOLT shows how the two bases differ: 12 pieces at WH and 3 at YARD are worth 36 and 9 at the
// item's own average of 3, but 32 and 8 at 8/3 over time. valueOf divides last; 12 times the
// printed 2.6667 would give 32.0004.
TEST_F(ReportsTest, ValuationArithmetic) {
  StandardStock();
  struct Case {
    const char* name;
    std::function<void(ValuationLimits&)> limits;
    const char* lines;
    const char* grandTotal;
  };
  // Ids sort by byte value, which puts the lower-case washer after the Z item. GHOST has stock but
  // no item record, so it is listed at 0 and drops out once a category is selected.
  const std::vector<Case> cases = {
      {"average cost over time",
       {},
       "BOLT:WH=32.0000 BOLT:YARD=8.0000 GHOST:WH=0.0000 NUT:WH=0.0000 PIPE:WH=16.0000 "
       "ZZZZZZZZZZZZZZZZZZZZZZZZ:WH=5.0000 washer:WH=5.0000 ",
       "66.0000"},
      {"item average cost", [](ValuationLimits& l) { l.basis = 1; },
       "BOLT:WH=36.0000 BOLT:YARD=9.0000 GHOST:WH=0.0000 NUT:WH=-1.0000 PIPE:WH=20.0000 "
       "ZZZZZZZZZZZZZZZZZZZZZZZZ:WH=5.0000 washer:WH=5.0000 ",
       "74.0000"},
      {"inactive included", [](ValuationLimits& l) { l.includeInactive = true; },
       "BOLT:WH=32.0000 BOLT:YARD=8.0000 GHOST:WH=0.0000 NUT:WH=0.0000 PIPE:WH=16.0000 VALVE:WH=25.0000 "
       "ZZZZZZZZZZZZZZZZZZZZZZZZ:WH=5.0000 washer:WH=5.0000 ",
       "91.0000"},
      {"items from BOLT, blank To is open",
       [](ValuationLimits& l) {
         l.itemsSelected = true;
         l.itemFrom = "BOLT";
       },
       "BOLT:WH=32.0000 BOLT:YARD=8.0000 GHOST:WH=0.0000 NUT:WH=0.0000 PIPE:WH=16.0000 "
       "ZZZZZZZZZZZZZZZZZZZZZZZZ:WH=5.0000 washer:WH=5.0000 ",
       "66.0000"},
      {"closed item range",
       [](ValuationLimits& l) {
         l.itemsSelected = true;
         l.itemFrom = "A";
         // Both bounds are inclusive, so NUT itself stays in and PIPE is the first item left out.
         l.itemTo = "NUT";
       },
       "BOLT:WH=32.0000 BOLT:YARD=8.0000 GHOST:WH=0.0000 NUT:WH=0.0000 ", "40.0000"},
      {"one location",
       [](ValuationLimits& l) {
         // The location limit applies to stock rows, not to cost layers, so BOLT at WH keeps its
         // 32.0000 and the total falls just by YARD's share: 66 - 8 = 58.
         l.locationsSelected = true;
         l.locationFrom = "WH";
         l.locationTo = "WH";
       },
       "BOLT:WH=32.0000 GHOST:WH=0.0000 NUT:WH=0.0000 PIPE:WH=16.0000 ZZZZZZZZZZZZZZZZZZZZZZZZ:WH=5.0000 "
       "washer:WH=5.0000 ",
       "58.0000"},
      {"one category",
       [](ValuationLimits& l) {
         l.categoriesSelected = true;
         l.categoryFrom = "VALVES";
         l.categoryTo = "VALVES";
         // VALVE is inactive; without this the category would leave no line at all.
         l.includeInactive = true;
       },
       "VALVE:WH=25.0000 ", "25.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValuationLimits limits;
    // The first case holds an empty std::function, and calling one throws std::bad_function_call.
    if (c.limits) c.limits(limits);
    const Valuation v = ComputeValuation(limits);
    EXPECT_EQ(Lines(v), c.lines);
    EXPECT_EQ(Text(v.grandTotal), c.grandTotal);
  }
  // The averages of one line: the item's own and the one over time.
  const Valuation v = ComputeValuation({});
  EXPECT_EQ(Text(v.lines[0].averageOverTime), "2.6667");
  EXPECT_EQ(Text(v.lines[0].itemAverage), "3.0000");
  EXPECT_EQ(v.lines[2].description, kNoMasterRecord);
}

// "Average Cost for Stock On Hand" multiplies by the item's average cost as stored: 300 at 80/3 are
// worth 8,000.00, not 300 x 26.6667 = 8,000.01. The line still shows the average with 4 places.
TEST_F(ReportsTest, StockOnHandIsValuedAtTheStoredAverageCost) {
  AddItem("CABLE", "Cable", 80.0 / 3.0);
  AddLayer("CABLE", "300", "0", 80.0 / 3.0);
  AddStock("CABLE", "WH", "A1", "300");
  ValuationLimits limits;
  limits.basis = 1;
  // The account layout sums an item's stock before valuing it, the other layout values each stock
  // row; with a single row both must reach the same amount.
  for (const bool byAccount : {false, true}) {
    limits.subtotalByAccount = byAccount;
    const Valuation v = ComputeValuation(limits);
    ASSERT_EQ(v.lines.size(), 1u);
    EXPECT_EQ(Text(v.lines[0].value), "8000.0000") << byAccount;
    EXPECT_EQ(Text(v.lines[0].itemAverage), "26.6667");
    EXPECT_EQ(Text(v.grandTotal), "8000.0000");
  }
}

TEST_F(ReportsTest, SubtotalsByAccountCountItemsWithoutAccount) {
  StandardStock();
  ValuationLimits limits;
  limits.subtotalByAccount = true;
  const Valuation v = ComputeValuation(limits);
  std::string accounts;
  // Accounts come in the order in which the sorted lines first name them. GHOST has no account and
  // follows BOLT, so the blank account stands between 1200 and 1300, and PIPE's 16 falls into it.
  // Its double parentheses arise because the title already carries a pair.
  for (const ValuationAccount& a : v.accounts)
    accounts += a.account + "(" + a.description + ")=" + Text(a.value) + " ";
  EXPECT_EQ(accounts,
            "1200(Inventory - Pipe)=40.0000 ((no inventory account))=16.0000 "
            "1300(Inventory - Valves)=10.0000 ");
  EXPECT_EQ(Text(v.grandTotal), "66.0000");
  // One line per item, its quantities summed over locations.
  EXPECT_EQ(v.lines[0].item, "BOLT");
  EXPECT_EQ(Text(v.lines[0].quantity), "15.0000");
}

TEST_F(ReportsTest, PackingSlipQuantitiesAreRepairedOrExcluded) {
  pd::PODETAILRecord line;
  data::FileManager lines(pd::PODETAILSchema(), line);
  line.DetailID = 5;
  // A nonzero amount keeps packing-slip quantities that point at this order line live; at zero
  // they would count as stale and be cleared.
  line.ReceivedNotInvoiced = 3;
  ASSERT_EQ(lines.Insert(), data::Status::kOk);
  // A stale packing-slip quantity (order line 77 is gone) is cleared and the layer counts as open.
  AddItem("CLAMP", "Clamp", 1.0);
  // Once cleared, the layer has 10 - 2 = 8 open at 1.5, hence 12.0000.
  AddLayer("CLAMP", "10", "2", 1.5, "4", 77);
  AddStock("CLAMP", "WH", "A1", "8");
  // A live one (order line 5) counts its packing-slip quantity, or is left out with the option.
  AddItem("HOSE", "Hose", 1.0);
  AddLayer("HOSE", "10", "0", 2.0);
  // With this layer HOSE is worth 10 x 2 + 3 x 9 = 47 for 13 pieces. With the option, the 3 pieces
  // leave both the layers and the stock, so 10 remain at 2, worth 20.
  AddLayer("HOSE", "3", "0", 9.0, "3", 5);
  AddStock("HOSE", "WH", "A1", "13");

  // This run also writes: the repair is committed, so the later run finds CLAMP's quantity already
  // cleared.
  const Valuation plain = ComputeValuation({});
  EXPECT_EQ(plain.repairedLayers, 1);
  EXPECT_EQ(Lines(plain), "CLAMP:WH=12.0000 HOSE:WH=47.0000 ");
  pd::INPURCHRecord layer;
  data::FileManager layers(pd::INPURCHSchema(), layer);
  layer.ItemID = "CLAMP";
  // Reads the layer back from the file, to show that the repair was stored and not just used in
  // the sum.
  ASSERT_EQ(layers.Fetch("KeyItemID"), data::Status::kOk);
  EXPECT_TRUE(layer.PackingSlipQty.value().IsZero());

  ValuationLimits exclude;
  exclude.excludePackingSlip = true;
  const Valuation excluded = ComputeValuation(exclude);
  EXPECT_EQ(Lines(excluded), "CLAMP:WH=12.0000 HOSE:WH=20.0000 ");
  EXPECT_EQ(Text(excluded.lines[1].quantity), "10.0000");
}

TEST_F(ReportsTest, LimitLinesForOpenAndClosedRanges) {
  struct Case {
    std::function<void(pd::POLIMITSRecord&)> fill;
    std::vector<std::string> lines;
  };
  // The record's fields serve other meanings here: the PO range holds items, the cost code range
  // locations, Unreconciled includes inactive items and FullyReconciled excludes packing-slip
  // quantities.
  const std::vector<Case> cases = {
      {{}, {"Items: All", "Locations: All", "Inactive Items Excluded"}},
      {[](pd::POLIMITSRecord& s) {
         s.SelectedPONumbers = 1;
         s.POFrom = "BOLT";
         s.POTo = "";  // stays blank in the line: what was stored
         s.SelectedCostCodes = 1;
         s.CostCodeFrom = "WH";
         s.CostCodeTo = "YARD";
         s.Unreconciled = 1;
       },
       {"Selected Items: BOLT TO ", "Selected Locations: WH TO YARD"}},
      {[](pd::POLIMITSRecord& s) {
         s.SelectedCat = 1;
         s.CatFrom = "PIPE";
         // Equal bounds give the singular wording with one name.
         s.CatTo = "PIPE";
         s.FullyReconciled = 1;
       },
       {"Items: All", "Locations: All", "Selected Category: PIPE", "Inactive Items Excluded",
        "Quantites from POs Reconciled by Packing Slip are Excluded"}},
      {[](pd::POLIMITSRecord& s) {
         s.SelectedCat = 1;
         s.CatFrom = "PIPE";
         s.CatTo = "VALVES";
         s.Unreconciled = 1;
       },
       {"Items: All", "Locations: All", "Selected Categories: PIPE TO VALVES"}},
  };
  for (const Case& c : cases) {
    pd::POLIMITSRecord set;
    if (c.fill) c.fill(set);
    EXPECT_EQ(ValuationLimitLines(set), c.lines);
  }
}

}  // namespace
}  // namespace plr::in::reports::testing
