// Purchase orders from a ticket: bundles broken down, one order per vendor, numbers and quantities on
// order in one transaction.
#include "plrin/domain/tickets/purchase_orders.h"
#include "suite/plrdata/schemas.h"
#include "testing/stock_fixture.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using testlib::StockTest;

// Adds vendors, vendor price rows and a reader of the on-order quantity to the stock company. A
// failed ASSERT in a helper returns from that helper only, so the test body goes on after it.
class PurchaseOrdersTest : public testlib::OnBackends<StockTest> {
 protected:
  void Vendor(std::uint32_t id) {
    pd::APVENDORRecord r;
    data::FileManager f(pd::APVENDORSchema(), r);
    r.VendorID = id;
    r.VendorName = "Vendor " + std::to_string(id);
    ASSERT_EQ(f.Insert(), data::Status::kOk);
  }
  // The factor is the number of stock units in one purchase unit: "BOX" with 12 means boxes of 12.
  // The price is for one purchase unit and is parsed from text, so no binary rounding gets into
  // the totals.
  void VendorPrice(const std::string& item, std::uint32_t vendor, std::uint8_t priority,
                   const std::string& unit, double factor, const char* price) {
    pd::INVENDORRecord r;
    data::FileManager f(pd::INVENDORSchema(), r);
    r.ItemID = item;
    r.VendorID = vendor;
    r.Priority = priority;
    r.PurchaseUnit = unit;
    r.ConversionFactor = factor;
    r.Price = Decimal::FromString(price);
    r.Catalog = "C-" + item;
    ASSERT_EQ(f.Insert(), data::Status::kOk);
  }
  // Only the key field is set before the fetch. EXPECT is used because a function that returns a
  // value cannot hold an ASSERT.
  Decimal OnOrder(const std::string& item) {
    pd::INMASTERRecord r;
    data::FileManager f(pd::INMASTERSchema(), r);
    r.ItemID = item;
    EXPECT_EQ(f.TryFetch("KeyItemID"), data::Status::kOk);
    return r.OnOrder;
  }
};

PLR_INSTANTIATE_ON_BACKENDS(PurchaseOrdersTest);

TEST_P(PurchaseOrdersTest, ThreeLevelBundleWithAZeroFactorOrdersTheRestInOneTransaction) {
  SetSystem(1, 1, 1, 500);
  Vendor(10);
  Vendor(20);
  // TOP = 2 x MID + 1 x PIPE; MID = 3 x BOLT + 1 x GLUE; BOLT also on a plain line.
  AddBundle("TOP");
  AddBundle("MID");
  AddItem("BOLT");
  AddItem("PIPE");
  AddItem("GLUE");
  // Quantities multiply down the levels: 3 TOP need 3 x 2 = 6 MID, and these need 18 BOLT and 6
  // GLUE.
  AddComponent("TOP", "MID", 2);
  AddComponent("TOP", "PIPE", 1);
  AddComponent("MID", "BOLT", 3);
  AddComponent("MID", "GLUE", 1);
  VendorPrice("BOLT", 10, 1, "BOX", 12, "6");  // boxes of 12
  VendorPrice("BOLT", 20, 1, "EA", 1, "1");    // same priority, later row: not chosen
  VendorPrice("PIPE", 20, 1, "EA", 0, "2.5");  // same unit: the factor does not matter
  VendorPrice("GLUE", 20, 1, "CASE", 0, "9");  // cannot be converted: skipped
  AddStock("BOLT", "MAIN", "A1", "100");
  domain::TicketFiles files(domain::FirstTicketSet());
  std::uint32_t ticket = AddTicket(domain::FirstTicketSet());
  // The lines belong to no assembly, so the extended quantity equals the quantity.
  for (auto [item, qty] : {std::pair<const char*, const char*>{"TOP", "3"}, {"BOLT", "4"}}) {
    domain::TicketLine l;
    l.TicketID = ticket;
    l.ItemID = item;
    l.LocationFrom = "MAIN";
    l.BinFrom = "A1";
    l.Quantity = Decimal::FromString(qty);
    l.ExtQuantity = l.Quantity;
    ASSERT_TRUE(domain::SaveLine(files, l).ok());
  }

  domain::OrderPlan plan = domain::PlanPurchaseOrders(files, ticket);
  EXPECT_EQ(plan.skipped, (std::vector<std::string>{"GLUE"}));
  ASSERT_EQ(plan.needs.size(), 2u);
  // BOLT goes to vendor 10 and PIPE to vendor 20. GLUE would also come from 20, but it is skipped
  // and adds nothing.
  EXPECT_EQ(plan.VendorCount(), 2);
  EXPECT_EQ(plan.needs[0].itemId, "BOLT");
  EXPECT_EQ(plan.needs[0].quantity, Decimal(22));  // 3 x 2 x 3 = 18, plus the plain line's 4
  EXPECT_EQ(plan.needs[1].itemId, "PIPE");
  EXPECT_EQ(plan.needs[1].quantity, Decimal(3));

  // The order ids follow the order of the plan's needs here: vendor 10's order comes first and
  // takes 500, the next number set above, and vendor 20's takes 501.
  domain::OrdersOutcome made = domain::CreatePurchaseOrders(plan);
  ASSERT_TRUE(made.outcome.ok()) << made.outcome.message;
  ASSERT_EQ(made.orderIds.size(), 2u);
  pd::POMASTERRecord pom;
  data::FileManager orders(pd::POMASTERSchema(), pom);
  pom.POID = made.orderIds[0];
  ASSERT_EQ(orders.TryFetch("KeyPOID"), data::Status::kOk);
  EXPECT_EQ(pom.PONumber.str(), "500");
  EXPECT_EQ(pom.Total, Decimal(12));  // 2 boxes (22 / 12 rounded up) x 6
  pom.POID = made.orderIds[1];
  ASSERT_EQ(orders.TryFetch("KeyPOID"), data::Status::kOk);
  EXPECT_EQ(pom.PONumber.str(), "501");
  // On order is kept in stock units and holds the 22 needed, neither the 2 boxes ordered nor the
  // 24 bolts in them.
  EXPECT_EQ(OnOrder("BOLT"), Decimal(22));
  EXPECT_EQ(OnOrder("GLUE"), Decimal(0));
  ExpectInvariant();
}

TEST(PurchaseQuantity, ConvertsToPurchaseUnits) {
  struct Case {
    const char* stock;
    bool same;
    double factor;
    const char* want;
  };
  // Part units are rounded up: 10 / 12 gives 1 and 10 / 4 = 2.5 gives 3, while 12 / 4 stays 3. A
  // factor below one raises the count, 10 / 0.5 = 20. Factor 0 is ignored when the units are the
  // same and gives 0 when they differ.
  for (const Case& c : {Case{"10", false, 12, "1"}, Case{"10", false, 4, "3"}, Case{"12", false, 4, "3"},
                        Case{"10", false, 0.5, "20"}, Case{"10", false, 1, "10"}, Case{"10", true, 0, "10"},
                        Case{"10", false, 0, "0"}}) {
    EXPECT_EQ(domain::PurchaseQuantity(Decimal::FromString(c.stock), c.same, c.factor),
              Decimal::FromString(c.want))
        << c.stock << " / " << c.factor;
  }
}

}  // namespace
}  // namespace plr::in::testing
