// The demo company's reports: every report foots to the item file, every family prints its saved set.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QGuiApplication>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/data/company.h"
#include "platform/report/output.h"
#include "platform/report/runtime/runtime_report.h"
#include "platform/ui/environment.h"
#include "platform/ui/script_driver.h"
#include "plrin/designer/print_item_list_fm.h"
#include "plrin/domain/stock/stock_invariant.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/count_worksheet.h"
#include "plrin/reports/listings.h"
#include "plrin/reports/movement_reports.h"
#include "plrin/reports/stock_reports.h"
#include "plrin/reports/valuation.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "testing/memory_output.h"
#include "tools/demo/demo.h"
#include "tools/tests/demo_test_util.h"

namespace plr::demo {
namespace {

namespace fs = std::filesystem;
using data::Status;
using testutil::ForEachRow;
using testutil::Place;
using namespace plr::plrdata;  // NOLINT(google-build-using-namespace): record buffers and Access

class DemoReportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new fs::path(testutil::FreshFolder("company"));
    GenerateCompany(*folder_, DemoOptions{});
  }
  static void TearDownTestSuite() {
    data::Company::Close();
    std::error_code ec;
    fs::remove_all(folder_->parent_path(), ec);
    delete folder_;
  }
  void TearDown() override { data::Company::Close(); }

  static fs::path* folder_;
};
fs::path* DemoReportsTest::folder_ = nullptr;

// Every report foots to the item file: the stock is what the posted history made it. For every item
// and location the history listing ends at the quantity on hand, and its value at the open cost
// layers' (within the cents each printed row rounds away); the valuation values exactly the open
// layers; the commitments are the unposted lines (the stock invariant).
TEST_F(DemoReportsTest, ReportsFootToTheItemFile) {
  ASSERT_EQ(data::Company::Open(*folder_, {.create = false}), Status::kOk);
  const in::domain::StockInvariantReport invariant = in::domain::CheckStockInvariant();
  EXPECT_TRUE(invariant.ok()) << invariant.Text();

  using ItemLocation = std::pair<std::string, std::string>;
  std::map<ItemLocation, core::Decimal> onHand;
  std::map<Place, core::Decimal> stockRows;
  ForEachRow(Access.INITEM, [&] {
    onHand[{INI.ItemID.str(), INI.LocationID.str()}] += INI.Quantity;
    stockRows[{INI.ItemID.str(), INI.LocationID.str(), INI.BinID.str()}] += INI.Quantity;
  });
  std::map<std::string, core::Decimal> layerValue;  // item -> open quantity x unit cost
  ForEachRow(Access.INPURCH, [&] {
    const core::Decimal open = core::Decimal(INPU.Quantity) - core::Decimal(INPU.QuantityUsed);
    if (!open.IsZero()) layerValue[INPU.ItemID.str()] += open * core::Decimal::FromDouble(INPU.UnitCost, 4);
  });

  // The history listing over everything, inactive items too.
  plrdata::POLIMITSRecord set{};
  in::reports::HistoryFamily().defaults(set);
  set.Unreconciled = 1;
  const in::reports::History history = in::reports::ComputeHistory(set);
  std::map<ItemLocation, core::Decimal> ending;
  for (const auto& b : history.locations) ending[{b.item, b.location}] = b.endQuantity;
  for (const auto& [place, qty] : onHand) {
    EXPECT_EQ(ending[place], qty) << place.first << " at " << place.second;
  }
  for (const auto& [place, qty] : ending) {
    EXPECT_TRUE(qty.IsZero() || onHand.count(place)) << place.first << " at " << place.second;
  }
  std::map<std::string, std::size_t> rowsOfItem;
  for (const auto& row : history.rows) ++rowsOfItem[row.item];
  int itemsWithHistory = 0;
  for (const auto& b : history.items) {
    ++itemsWithHistory;
    // Each row's amount is rounded to cents; a transfer's two sides may differ by a rounding more.
    const core::Decimal slack =
        core::Decimal::FromString("0.01") * core::Decimal(static_cast<long long>(rowsOfItem[b.item]));
    EXPECT_LE((b.endAmount - layerValue[b.item]).Abs(), slack)
        << b.item << ": history ends at " << b.endAmount.ToString() << ", layers hold "
        << layerValue[b.item].ToString();
  }
  for (const auto& b : history.locations) {
    EXPECT_FALSE(b.endQuantity > core::Decimal(0) && b.endAmount.IsNegative())
        << b.item << " at " << b.location;
  }
  EXPECT_GT(itemsWithHistory, 200);

  // The valuation: every stock row at its quantity, the item's lines together worth its open layers.
  in::reports::ValuationLimits all;
  all.includeInactive = true;
  const in::reports::Valuation valuation = in::reports::ComputeValuation(all);
  std::map<Place, core::Decimal> valued;
  std::map<std::string, core::Decimal> itemValue;
  std::map<std::string, int> itemLines;
  for (const auto& line : valuation.lines) {
    valued[{line.item, line.location, line.area}] += line.quantity;
    itemValue[line.item] += line.value;
    ++itemLines[line.item];
  }
  for (const auto& [place, qty] : stockRows) {
    if (qty.IsZero()) continue;
    EXPECT_EQ(valued[place], qty) << std::get<0>(place) << " at " << std::get<1>(place);
  }
  for (const auto& [item, value] : layerValue) {
    // Each line's value is rounded on its own.
    const core::Decimal slack = core::Decimal::FromString("0.01") * core::Decimal(itemLines[item]);
    EXPECT_LE((itemValue[item] - value).Abs(), slack) << item;
  }
}

// Every report family has its saved set in the demo company, and the set prints pages at once.
TEST_F(DemoReportsTest, EveryReportFamilyHasASetThatPrints) {
  ASSERT_EQ(data::Company::Open(*folder_, {.create = false}), Status::kOk);
  std::map<std::string, std::vector<std::uint32_t>> sets;  // family key -> set ids
  ForEachRow(Access.POLIMITS, [&] {
    sets[POL.Report.str()].push_back(POL.LimitID);
    EXPECT_FALSE(POL.ReportTitle.str().empty()) << POL.LimitID;
  });
  namespace rp = in::reports;
  struct Family {
    const rp::ReportFamily& (*family)();
    std::unique_ptr<rp::LimitReport> report;
  };
  Family families[] = {{rp::LocationListingFamily, std::make_unique<rp::LocationListingReport>()},
                       {rp::MasterListingFamily, std::make_unique<rp::MasterListingReport>()},
                       {rp::SalesListFamily, std::make_unique<rp::SalesListReport>()},
                       {rp::PriceListFamily, std::make_unique<rp::PriceListReport>()},
                       {rp::PurchaseListFamily, std::make_unique<rp::PurchaseListReport>()},
                       {rp::BomFamily, std::make_unique<rp::BillOfMaterialsReport>(false)},
                       {rp::StockStatusFamily, std::make_unique<rp::StockStatusReport>()},
                       {rp::ReorderFamily, std::make_unique<rp::ReorderReport>()},
                       {rp::SerialFamily, std::make_unique<rp::SerialTrackingReport>()},
                       {rp::RankingFamily, std::make_unique<rp::RankingReport>()},
                       {rp::CountFamily, std::make_unique<rp::CountWorksheetReport>()},
                       {rp::ValuationFamily, std::make_unique<rp::ValuationReport>()},
                       {rp::HistoryFamily, std::make_unique<rp::HistoryReport>()},
                       {rp::ProfitFamily, std::make_unique<rp::ProfitReport>()},
                       {rp::TicketListFamily, std::make_unique<rp::TicketListReport>()}};
  for (Family& family : families) {
    const rp::ReportFamily& f = family.family();
    SCOPED_TRACE(f.key);
    ASSERT_EQ(sets[f.key].size(), 1u);
    testlib::MemoryOutput out;
    report::ScopedReportOutput install(out);
    rp::RunContext ctx;
    ctx.limitId = sets[f.key].front();
    ctx.previewing = false;
    ctx.showProgress = false;
    EXPECT_EQ(rp::RunLimitReport(*family.report, ctx), 1);
    EXPECT_GT(out.pages, 0);
  }
}

// The demo's design of the user-designed item list prints the items under their categories; it is a
// company file, readable as the company's database is.
TEST_F(DemoReportsTest, TheItemListDesignPrints) {
  struct stat design {
  }, database{};
  ASSERT_EQ(::stat((*folder_ / kReportDesignFolder / kItemListDesign).c_str(), &design), 0);
  ASSERT_EQ(::stat((*folder_ / "company.db").c_str(), &database), 0);
  EXPECT_EQ(design.st_mode & 0777, database.st_mode & 0666);
  if (QGuiApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "demo_report_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
  }
  ASSERT_EQ(data::Company::Open(*folder_, {.create = false}), Status::kOk);
  namespace rt = report::runtime;
  rt::FRB.REPORTEDITACTION = 0;
  rt::FRB.REPORTSEARCHPATH = (*folder_ / kReportDesignFolder).string();
  rt::FRB.REPORTFILENAME = kItemListDesign;
  USERID = "ADM";
  PDFPATH = folder_->parent_path().string();
  testlib::MemoryOutput out;
  report::ScopedReportOutput install(out);
  ui::ScriptDriver driver;  // the progress window runs unattended
  ui::ScopedServices use({nullptr, &driver, &driver});
  driver.Ticking("ReportProgress");
  in::designer::PrintItemListFM();
  EXPECT_EQ(GLOBALRESPONSE, 1);
  EXPECT_NE(out.previewed.find("Items with Vendor Prices"), std::string::npos);
  ASSERT_EQ(Access.INMASTER.SetFileOrder(), Status::kOk);
  ASSERT_EQ(Access.INMASTER.TryNext(), Status::kOk);
  EXPECT_NE(out.previewed.find("\"" + INM.ItemID.str() + "\""), std::string::npos) << INM.ItemID.str();
  rt::FRB.REPORTSEARCHPATH.clear();
  rt::FRB.REPORTFILENAME.clear();
}

}  // namespace
}  // namespace plr::demo
