#include <gtest/gtest.h>

#include "plrin/domain/costing/costing.h"
#include "plrin/domain/tests/stock_fixture.h"

namespace plr::in::testing {
namespace {

using core::Decimal;
using domain::CostingMethod;
using domain::CostLayer;

Decimal D(const char* s) { return Decimal::FromString(s); }

std::vector<CostLayer> Layers() {
  // Out of order on purpose; the second layer is partly used, the fourth closed.
  return {
      {3, core::Date(300), D("4"), D("0"), D("12.5")},
      {1, core::Date(100), D("5"), D("2"), D("10")},
      {2, core::Date(200), D("2"), D("0"), D("11")},
      {4, core::Date(400), D("1"), D("1"), D("99")},
  };
}

TEST(Costing, ValuesARemovalByEveryMethod) {
  struct Case {
    CostingMethod method;
    const char* quantity;
    const char* cost;
    const char* shortfall;
  };
  domain::ItemCosts costs{D("9.75"), D("13"), D("8")};
  // Open layers, oldest first: 3 at 10, 2 at 11, 4 at 12.5; the newest (99) is closed.
  const Case cases[] = {
      {CostingMethod::kFifo, "4", "41", "0"},         // 3 x 10 + 1 x 11
      {CostingMethod::kLifo, "5", "61", "0"},         // 4 x 12.5 + 1 x 11
      {CostingMethod::kFifo, "11", "127", "2"},       // 102 from the layers, 2 short at 12.5
      {CostingMethod::kLifo, "0", "0", "0"},
      {CostingMethod::kStandard, "3", "29.25", "0"},  // the item's standard cost
      {CostingMethod::kAverage, "2", "22.6666", "0"},  // 102 / 9 = 11.3333 per unit
      {CostingMethod::kLastCost, "2", "198", "0"},    // the newest layer, even when used up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.method)) + " " + c.quantity);
    domain::RemovalValue v = domain::ValueRemoval(c.method, Layers(), D(c.quantity), costs);
    EXPECT_EQ(v.cost, D(c.cost));
    EXPECT_EQ(v.shortfall, D(c.shortfall));
  }
  domain::RemovalValue fifo = domain::ValueRemoval(CostingMethod::kFifo, Layers(), D("4"), costs);
  ASSERT_EQ(fifo.takes.size(), 2u);
  EXPECT_EQ(fifo.takes[0].purchaseId, 1u);
  EXPECT_EQ(fifo.takes[0].quantity, D("3"));
  EXPECT_EQ(fifo.takes[1].purchaseId, 2u);
  EXPECT_EQ(fifo.UnitCost(), D("10.25"));
}

TEST(Costing, LettersAndFallbacks) {
  EXPECT_EQ(domain::CostingMethodFromLetter('F'), CostingMethod::kFifo);
  EXPECT_EQ(domain::CostingMethodFromLetter('c'), CostingMethod::kLastCost);
  EXPECT_FALSE(domain::CostingMethodFromLetter('X').has_value());
  domain::ItemCosts costs{D("1"), D("2"), D("3")};
  EXPECT_EQ(domain::ValueRemoval(CostingMethod::kAverage, {}, D("2"), costs).cost, D("6"));
  EXPECT_EQ(domain::ValueRemoval(CostingMethod::kLastCost, {}, D("2"), costs).cost, D("4"));
  domain::RemovalValue none = domain::ValueRemoval(CostingMethod::kFifo, {}, D("2"), costs);
  EXPECT_EQ(none.cost, D("4"));
  EXPECT_EQ(none.shortfall, D("2"));
  EXPECT_EQ(none.UnitCost(), D("2"));
}

TEST_F(StockTest, CostLayersComeFromTheStoredFile) {
  AddItem("BOLT");
  AddLayer("BOLT", "MAIN", "A1", "2", 4.25, "", core::MakeDate(2, 1, 2025));
  AddLayer("BOLT", "EAST", "A1", "3", 5.5, "", core::MakeDate(1, 1, 2025));
  std::vector<CostLayer> all = domain::LoadCostLayers("BOLT");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].unitCost, D("5.5"));
  std::string main = "MAIN";
  EXPECT_EQ(domain::LoadCostLayers("BOLT", &main).size(), 1u);
  domain::ItemCosts c = domain::LoadItemCosts("BOLT");
  EXPECT_EQ(c.standardCost, D("2.5"));
  EXPECT_EQ(c.lastCost, D("3.25"));
  EXPECT_EQ(domain::ValueRemoval(CostingMethod::kFifo, all, D("4"), c).cost, D("20.75"));
}

}  // namespace
}  // namespace plr::in::testing
