#include <gtest/gtest.h>

#include "plrin/domain/costing/costing.h"
#include "testing/stock_fixture.h"

namespace plr::in::testing {
namespace {

using core::Decimal;
using domain::CostingMethod;
using domain::CostLayer;
using testlib::StockTest;

Decimal D(const char* s) {
  return Decimal::FromString(s);
}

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
    const char* unit;
    const char* cost;
    const char* shortfall;
    std::vector<std::pair<std::uint32_t, const char*>> takes;  // layer, quantity used
  };
  domain::ItemCosts costs{D("9.75"), D("13"), D("8")};
  // Open layers, oldest first: 3 at 10 (layer 1), 2 at 11 (2), 4 at 12.5 (3); layer 4 is closed.
  const Case cases[] = {
      {CostingMethod::kFifo, "4", "10.25", "41", "0", {{1, "3"}, {2, "1"}}},
      {CostingMethod::kLifo, "5", "12.2", "61", "0", {{3, "4"}, {2, "1"}}},
      // 102 from the layers; the 2 no layer covers are valued at 0 and use nothing. The value is the
      // layers' (no unit rounded and multiplied again), the unit 102 / 11.
      {CostingMethod::kFifo, "11", "9.2727", "102", "2", {{1, "3"}, {2, "2"}, {3, "4"}}},
      {CostingMethod::kLifo, "11", "9.2727", "102", "2", {{3, "4"}, {2, "2"}, {1, "3"}}},
      {CostingMethod::kLifo, "0", "0", "0", "0", {}},
      // S, A and C: the item's cost; layers used oldest first only to mark use.
      {CostingMethod::kStandard, "3", "9.75", "29.25", "0", {{1, "3"}}},
      {CostingMethod::kAverage, "4", "8", "32", "0", {{1, "3"}, {2, "1"}}},
      {CostingMethod::kLastCost, "2", "13", "26", "0", {{1, "2"}}},
      {CostingMethod::kAverage, "10", "8", "80", "1", {{1, "3"}, {2, "2"}, {3, "4"}}},
  };
  // Posting keeps the layers' age order as layers come (the second one here came last and is put
  // in its place) and values over it: the same figures.
  const std::vector<CostLayer> layers = Layers();
  std::vector<CostLayer> first3 = {layers[0], layers[2], layers[3]};
  std::vector<std::uint32_t> kept = domain::AgeOrder(first3);
  first3.push_back(layers[1]);
  domain::AddToAgeOrder(first3, 3, kept);
  EXPECT_EQ(kept, (std::vector<std::uint32_t>{3, 1, 0, 2}));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.method)) + " " + c.quantity);
    for (const domain::RemovalValue& v :
         {domain::ValueRemoval(c.method, layers, D(c.quantity), costs),
          domain::ValueRemoval(c.method, first3, kept, D(c.quantity), costs, 0, 0)}) {
      EXPECT_EQ(v.unitCost.Round(4), D(c.unit));
      EXPECT_EQ(v.cost, D(c.cost));
      EXPECT_EQ(v.shortfall, D(c.shortfall));
      ASSERT_EQ(v.takes.size(), c.takes.size());
      for (std::size_t i = 0; i < c.takes.size(); ++i) {
        EXPECT_EQ(v.takes[i].purchaseId, c.takes[i].first);
        EXPECT_EQ(v.takes[i].quantity, D(c.takes[i].second));
      }
    }
  }
}

TEST(Costing, ASerializedRemovalUsesItsSerialsLayer) {
  std::vector<CostLayer> layers = Layers();
  layers[0].serialNo = 7;  // layer 3, the newest open one
  layers[1].serialNo = 8;
  domain::ItemCosts costs{D("9.75"), D("13"), D("8")};
  for (CostingMethod m : {CostingMethod::kFifo, CostingMethod::kLifo}) {
    domain::RemovalValue v = domain::ValueRemoval(m, layers, D("1"), costs, 7);
    ASSERT_EQ(v.takes.size(), 1u);
    EXPECT_EQ(v.takes[0].purchaseId, 3u);
    EXPECT_EQ(v.cost, D("12.5"));
  }
  domain::RemovalValue standard = domain::ValueRemoval(CostingMethod::kStandard, layers, D("1"), costs, 7);
  ASSERT_EQ(standard.takes.size(), 1u);
  EXPECT_EQ(standard.takes[0].purchaseId, 3u);
  EXPECT_EQ(standard.cost, D("9.75"));
  // A serial no open layer carries uses nothing and, by F, is valued at 0.
  domain::RemovalValue gone = domain::ValueRemoval(CostingMethod::kFifo, layers, D("1"), costs, 9);
  EXPECT_TRUE(gone.takes.empty());
  EXPECT_EQ(gone.cost, D("0"));
  EXPECT_EQ(gone.shortfall, D("1"));
}

// A serial's layer belongs to the line that names it: a removal without a serial never uses a layer
// that carries one (reserved or not), and a removal of a serial uses its layer only when no other
// line holds it.
TEST(Costing, SerialLayersAreUsedOnlyByTheLineNamingTheirSerial) {
  std::vector<CostLayer> layers = Layers();
  layers[1].serialNo = 8;  // layer 1, the oldest open one: free
  layers[0].serialNo = 7;  // layer 3: held by line 40
  layers[0].reserved = true;
  layers[0].heldBy = 40;
  const domain::ItemCosts costs{D("9.75"), D("13"), D("8")};
  for (CostingMethod m : {CostingMethod::kFifo, CostingMethod::kLifo, CostingMethod::kStandard}) {
    SCOPED_TRACE(static_cast<char>(m));
    // Without a serial only layer 2 (2 at 11) may be used; the rest is not covered.
    const domain::RemovalValue plain = domain::ValueRemoval(m, layers, D("3"), costs, 0, 41);
    ASSERT_EQ(plain.takes.size(), 1u);
    EXPECT_EQ(plain.takes[0].purchaseId, 2u);
    EXPECT_EQ(plain.layerValue, D("22"));
    EXPECT_EQ(plain.shortfall, D("1"));
    EXPECT_TRUE(domain::ValueRemoval(m, layers, D("1"), costs, 7, 41).takes.empty());  // another line's
    const domain::RemovalValue own = domain::ValueRemoval(m, layers, D("1"), costs, 7, 40);
    ASSERT_EQ(own.takes.size(), 1u);
    EXPECT_EQ(own.takes[0].purchaseId, 3u);
    const domain::RemovalValue free = domain::ValueRemoval(m, layers, D("1"), costs, 8, 41);
    ASSERT_EQ(free.takes.size(), 1u);
    EXPECT_EQ(free.takes[0].purchaseId, 1u);
  }
}

// No rounding between the layers and the books: 3,000 units whose REAL unit cost is 5,000 / 3,000
// are worth 5,000.00 taken from their layer, at a REAL standard or average cost of that much, and
// averaged over the open layers.
TEST(Costing, ValuesKeepThePrecisionOfTheStoredCosts) {
  plrdata::INPURCHRecord stored;
  stored.PurchaseID = 1;
  stored.Quantity = D("3000");
  stored.UnitCost = 5000.0 / 3000.0;
  const std::vector<CostLayer> layers = {domain::CostLayerOf(stored)};
  const Decimal real = Decimal::FromDouble(5000.0 / 3000.0);
  const domain::ItemCosts costs{real, D("1.6667"), real};
  for (CostingMethod m :
       {CostingMethod::kFifo, CostingMethod::kLifo, CostingMethod::kStandard, CostingMethod::kAverage}) {
    SCOPED_TRACE(static_cast<char>(m));
    const domain::RemovalValue v = domain::ValueRemoval(m, layers, D("3000"), costs);
    EXPECT_EQ(v.cost, D("5000"));
    EXPECT_EQ(v.layerValue, D("5000"));
    EXPECT_EQ(v.unitCost.Round(10), D("1.6666666667"));
  }
  // The last cost is a DECIMAL(15,4): 3,000 at 1.6667.
  EXPECT_EQ(domain::ValueRemoval(CostingMethod::kLastCost, layers, D("3000"), costs).cost, D("5000.1"));
  std::vector<CostLayer> two = layers;
  two.push_back({2, core::Date(10), D("1"), D("0"), D("1")});
  EXPECT_EQ(domain::OpenLayersAverage(two, domain::kExactPlaces)->Round(10),
            D("1.6664445185"));  // 5001 / 3001
  EXPECT_EQ(domain::OpenLayersAverage(two), D("1.6664"));
}

TEST(Costing, LettersAndFallbacks) {
  EXPECT_EQ(domain::CostingMethodFromLetter('F'), CostingMethod::kFifo);
  EXPECT_EQ(domain::CostingMethodFromLetter('c'), CostingMethod::kLastCost);
  EXPECT_FALSE(domain::CostingMethodFromLetter('X').has_value());
  EXPECT_EQ(domain::CompanyCostingMethod(' '), CostingMethod::kFifo);
  EXPECT_FALSE(domain::CompanyCostingMethod('X').has_value());
  domain::ItemCosts costs{D("1"), D("2"), D("3")};
  EXPECT_EQ(domain::ValueRemoval(CostingMethod::kAverage, {}, D("2"), costs).cost, D("6"));
  EXPECT_EQ(domain::ValueRemoval(CostingMethod::kLastCost, {}, D("2"), costs).cost, D("4"));
  domain::RemovalValue none = domain::ValueRemoval(CostingMethod::kFifo, {}, D("2"), costs);
  EXPECT_EQ(none.cost, D("0"));
  EXPECT_EQ(none.shortfall, D("2"));
  EXPECT_EQ(none.UnitCost(), D("0"));
  // The cost stock added now gets: the layer the method uses last, or the item's cost.
  EXPECT_EQ(domain::AddedUnitCost(CostingMethod::kFifo, Layers(), costs), D("12.5"));
  EXPECT_EQ(domain::AddedUnitCost(CostingMethod::kLifo, Layers(), costs), D("10"));
  EXPECT_EQ(domain::AddedUnitCost(CostingMethod::kAverage, Layers(), costs), D("3"));
  EXPECT_FALSE(domain::AddedUnitCost(CostingMethod::kFifo, {}, costs).has_value());
  EXPECT_EQ(domain::OpenLayersAverage(Layers()), D("11.3333"));  // 102 / 9
  EXPECT_FALSE(domain::OpenLayersAverage({}).has_value());
}

// The stock company on both backends.
class StoredLayersTest : public testlib::OnBackends<StockTest> {};
PLR_INSTANTIATE_ON_BACKENDS(StoredLayersTest);

TEST_P(StoredLayersTest, CostLayersComeFromTheStoredFile) {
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
