// The demo company's reports: every report foots to the item file, the pick ticket listing and the bill
// of materials foot as printed, the ranking's revenue is the receivables' sales, and every family
// prints its saved set.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/data/company.h"
#include "platform/report/output.h"
#include "platform/report/run_folder.h"
#include "platform/report/runtime/runtime_report.h"
#include "platform/ui/environment.h"
#include "platform/ui/script_driver.h"
#include "plrin/designer/print_item_list_fm.h"
#include "plrin/domain/stock/stock_invariant.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/count_worksheet.h"
#include "plrin/reports/history_store.h"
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

namespace rp = in::reports;

// The fields of an export row.
std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t tab = row.find('\t'); tab != std::string::npos; tab = row.find('\t', start)) {
    out.push_back(row.substr(start, tab - start));
    start = tab + 1;
  }
  out.push_back(row.substr(start));
  return out;
}

// A number as an export row writes it ("1,234.56").
core::Decimal Num(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ','), text.end());
  return text.empty() ? core::Decimal(0) : core::Decimal::FromString(text);
}

// A limit set of the test's own (its key counts for no family; the reports find a set by its id).
std::uint32_t AddSet(const std::function<void(POLIMITSRecord&)>& fill) {
  POLIMITSRecord set{};
  data::FileManager sets(POLIMITSSchema(), set);
  EXPECT_EQ(sets.PrimeRecord(), Status::kOk);
  set.Report = "Demo footing";
  set.ReportTitle = "Footing";
  set.UserID = "ADM";
  set.Orientation = "P";
  fill(set);
  EXPECT_EQ(sets.Insert(), Status::kOk) << data::LastError().Message();
  return set.LimitID;
}

// The export rows of a run of `hooks` over the set, printed into memory.
std::vector<std::string> Rows(rp::LimitReport& hooks, std::uint32_t set) {
  testlib::MemoryOutput out;
  report::ScopedReportOutput install(out);
  rp::RunContext ctx;
  ctx.limitId = set;
  ctx.previewing = false;
  ctx.showProgress = false;
  EXPECT_EQ(rp::RunLimitReport(hooks, ctx), 1);
  EXPECT_GT(out.pages, 0);
  return ctx.exportRows.Rows();
}

// The pick ticket listing foots as printed: each ticket's lines (assembly headers aside) to its
// ticket totals, the ticket totals to the grand totals.
TEST_F(DemoReportsTest, PickTicketListingFoots) {
  ASSERT_EQ(data::Company::Open(*folder_, {.create = false}), Status::kOk);
  rp::TicketListReport hooks;
  const std::vector<std::string> rows = Rows(hooks, AddSet([](POLIMITSRecord&) {}));
  core::Decimal quantity, amount, totalQuantity, totalAmount;
  int tickets = 0, lines = 0;
  bool grand = false;
  for (std::size_t i = 5; i < rows.size(); ++i) {
    const std::vector<std::string> f = Fields(rows[i]);
    if (f.size() != 9) continue;  // the blank row after each ticket
    if (f[6] == "Ticket Totals:") {
      ++tickets;
      EXPECT_EQ(Num(f[7]), quantity) << "ticket " << tickets << ": " << rows[i];
      EXPECT_EQ(Num(f[8]), amount) << "ticket " << tickets << ": " << rows[i];
      totalQuantity += Num(f[7]);
      totalAmount += Num(f[8]);
      quantity = amount = core::Decimal(0);
    } else if (f[6] == "Grand Totals:") {
      grand = true;
      EXPECT_EQ(Num(f[7]), totalQuantity) << rows[i];
      EXPECT_EQ(Num(f[8]), totalAmount) << rows[i];
    } else if (f[4] != "Components" || f[5] != "Below") {
      ++lines;
      quantity += Num(f[7]);
      amount += Num(f[8]);
    }
  }
  EXPECT_TRUE(grand);
  EXPECT_GT(tickets, 500);
  EXPECT_GT(lines, tickets);
}

// The bill of materials foots in every scope, and a component costs the same in each: the component
// bill of every bundle, the item scope of every item, and the job scope of a job whose budget names
// every bundle and a plain item.
TEST_F(DemoReportsTest, BillOfMaterialsFootsAndPricesEachComponentAlike) {
  ASSERT_EQ(data::Company::Open(*folder_, {.create = false}), Status::kOk);
  std::set<std::string> bundles;  // items the bills explode
  std::vector<std::string> plain;
  ForEachRow(Access.INMASTER, [&] {
    if (INM.AssemblyType.str() == "B") {
      bundles.insert(INM.ItemID.str());
    } else {
      plain.push_back(INM.ItemID.str());
    }
  });
  ASSERT_FALSE(bundles.empty());
  ASSERT_EQ(Access.JCHEADER.SetFileOrder(), Status::kOk);
  ASSERT_EQ(Access.JCHEADER.TryNext(), Status::kOk);
  const std::string job = JCH.JobID.str();
  int code = 0;
  auto budget = [&](const std::string& item, const char* quantity) {
    JCC = JCCOSTRecord{};
    const std::string cc = "BOM-" + std::to_string(++code);
    JCC.RecordID = job + "/" + cc;
    JCC.JobID = job;
    JCC.CostCode = cc;
    JCC.Description = "Materials of " + item;
    JCC.ItemID = item;
    JCC.BudgetQuantity = core::Decimal::FromString(quantity);
    ASSERT_EQ(Access.JCCOST.Insert(), Status::kOk) << data::LastError().Message();
  };
  for (const std::string& b : bundles) budget(b, "1");
  budget(plain.front(), "150");

  // price text of each plain component -> the scopes that printed it
  std::map<std::string, std::map<std::string, std::set<std::string>>> prices;
  auto detail = [&](const std::string& scope, const std::vector<std::string>& f, const std::string& row) {
    // A line foots as printed: its quantity times its price, to cents.
    EXPECT_EQ(Num(f[8]), (Num(f[6]) * Num(f[7])).Round(2)) << scope << ": " << row;
    if (!f[2].empty() && !bundles.contains(f[2])) prices[f[2]][f[7]].insert(scope);
  };

  {  // The component bill, grouped by bundle: lines to subtotals, subtotals to the grand total.
    rp::BillOfMaterialsReport hooks(false);
    const std::vector<std::string> rows = Rows(hooks, AddSet([](POLIMITSRecord& s) {
                                                 s.Sequence = "1";
                                                 s.SortDetail = "B";
                                               }));
    core::Decimal sub, qty, grand;
    int groups = 0;
    bool closed = false;
    for (std::size_t i = 4; i < rows.size(); ++i) {
      const std::vector<std::string> f = Fields(rows[i]);
      if (f.size() != 9) continue;  // a bundle's header
      if (f[1].empty() && f[2].ends_with(" Total:")) {
        ++groups;
        EXPECT_EQ(Num(f[8]), sub) << rows[i];
        EXPECT_EQ(Num(f[6]), qty) << rows[i];
        grand += sub;
        sub = qty = core::Decimal(0);
      } else if (f[4] == "Grand Total:") {
        closed = true;
        EXPECT_EQ(Num(f[8]), grand) << rows[i];
      } else {
        detail("component bill", f, rows[i]);
        sub += Num(f[8]);
        qty += Num(f[6]);
      }
    }
    EXPECT_EQ(groups, static_cast<int>(bundles.size()));
    EXPECT_TRUE(closed);
  }
  {  // The item scope of every item, first level: its lines to its total.
    rp::BillOfMaterialsReport hooks(false);
    const std::vector<std::string> rows = Rows(hooks, AddSet([](POLIMITSRecord& s) { s.Sequence = "2"; }));
    core::Decimal total;
    int pages = 0;
    for (std::size_t i = 4; i < rows.size(); ++i) {
      const std::vector<std::string> f = Fields(rows[i]);
      if (f.size() != 9) {
        total = core::Decimal(0);  // an item's header
        continue;
      }
      if (f[1].empty()) {
        ++pages;
        EXPECT_EQ(Num(f[8]), total) << rows[i];
        continue;
      }
      // A bundle's price is the sum of its components': its line need not foot.
      if (bundles.contains(f[2])) {
        total += Num(f[8]);
        continue;
      }
      detail("item scope", f, rows[i]);
      total += Num(f[8]);
    }
    EXPECT_GT(pages, 200);
  }
  {  // The job scope, in detail by bundle: every line foots.
    rp::BillOfMaterialsReport hooks(false);
    const std::vector<std::string> rows = Rows(hooks, AddSet([&](POLIMITSRecord& s) {
                                                 s.Sequence = "3";
                                                 s.SortDetail = "B";
                                                 s.JobFrom = job;
                                                 s.FullyReconciled = 1;
                                               }));
    int printed = 0;
    for (std::size_t i = 4; i < rows.size(); ++i) {
      const std::vector<std::string> f = Fields(rows[i]);
      if (f.size() != 9 || f[1].empty()) continue;  // headers and totals
      ++printed;
      detail("job scope", f, rows[i]);
    }
    EXPECT_GT(printed, static_cast<int>(bundles.size()));
  }
  int inEveryScope = 0;
  for (const auto& [item, byPrice] : prices) {
    std::string seen;
    for (const auto& [price, scopes] : byPrice) {
      seen += price + " (";
      for (const std::string& scope : scopes) seen += scope + " ";
      seen += ") ";
    }
    EXPECT_EQ(byPrice.size(), 1u) << item << " is priced differently: " << seen;
    if (byPrice.size() == 1 && byPrice.begin()->second.size() == 3) ++inEveryScope;
  }
  EXPECT_GT(inEveryScope, 5);
}

// The ranking's gross revenue of each item is what its posted receivables lines sold it for (not
// the cost of what left, which its cost of goods sold measures).
TEST_F(DemoReportsTest, RankingRevenueIsTheReceivablesSales) {
  ASSERT_EQ(data::Company::Open(*folder_, {.create = false}), Status::kOk);
  std::set<std::uint32_t> posted;
  ForEachRow(Access.ARINV, [&] {
    if (ARI.Posted != 0) posted.insert(ARI.InvoiceID);
  });
  std::map<std::string, core::Decimal> sold;
  ForEachRow(Access.ARDETAIL, [&] {
    if (posted.contains(ARD.InvoiceID)) sold[ARD.ItemID.str()] += ARD.ExtPrice.value();
  });
  rp::RankingLimits limits;
  limits.includeInactive = true;
  const rp::Ranking ranking = rp::ComputeRanking(limits);
  int withSales = 0, atAProfit = 0;
  for (const rp::RankingLine& line : ranking.lines) {
    EXPECT_EQ(line.grossRevenue, sold[line.item]) << line.item;
    if (line.grossRevenue.IsZero()) continue;
    ++withSales;
    if (line.grossProfit > core::Decimal(0)) ++atAProfit;
  }
  EXPECT_GT(withSales, 50);
  EXPECT_GT(atAProfit, withSales / 2);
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

// The history of a long run keeps its rows in scratch files and its pages in the run's page pack:
// the same rows and balances, and the same printed pages, as a history held in memory (the demo's
// history's first 4,096 rows spilled and its list in windows of 256 rows, its tables past 4 KiB in
// mapped scratch files, its pages packed after the third). The pages are the same drawn on one
// thread in batches of the whole listing and on three in batches of seven lines.
TEST_F(DemoReportsTest, HistoryOnDiskIsTheHistoryInMemory) {
  ASSERT_EQ(data::Company::Open(*folder_, {.create = false}), Status::kOk);
  namespace rp = in::reports;
  plrdata::POLIMITSRecord set{};
  rp::HistoryFamily().defaults(set);
  set.Unreconciled = 1;
  const auto rowsOf = [](const rp::History& h) {
    std::vector<std::string> out;
    for (const rp::HistoryRow& r : h.rows) {
      out.push_back(r.item + "|" + r.location + "|" + r.area + "|" + std::string(r.description) + "|" +
                    r.vendorJob + "|" + r.type + "|" + std::to_string(r.date.value) + "|" +
                    r.quantity.ToString() + "|" + r.amount.ToString() + "|" + std::to_string(r.journal) +
                    "|" + std::to_string(r.fiscalPeriod));
    }
    for (const auto* list : {&h.items, &h.locations}) {
      for (const rp::HistoryBalance& b : *list) {
        out.push_back(b.item + "|" + b.location + "|" + b.description + "|" + b.unit + "|" +
                      b.startQuantity.ToString() + "|" + b.startAmount.ToString() + "|" +
                      b.endQuantity.ToString() + "|" + b.endAmount.ToString() + "|" + b.committed.ToString());
      }
    }
    return out;
  };
  // The printed pages without the run's time (the heading's last word).
  const auto print = [&] {
    testlib::MemoryOutput out;
    report::ScopedReportOutput install(out);
    rp::HistoryReport report;
    rp::RunContext ctx;
    ctx.limitId = [] {
      std::uint32_t id = 0;
      ForEachRow(Access.POLIMITS, [&] {
        if (POL.Report.str() == rp::kHistoryKey) id = POL.LimitID;
      });
      return id;
    }();
    ctx.previewing = false;
    ctx.showProgress = false;
    EXPECT_EQ(rp::RunLimitReport(report, ctx), 1);
    const std::string pages = std::regex_replace(out.printed, std::regex("[0-9]{1,2}:[0-9]{2}[AP]M"), "T");
    EXPECT_GT(out.pages, 100);
    return pages;
  };
  const std::size_t printBatch = rp::history_detail::PrintBatch();
  const rp::History inMemory = rp::ComputeHistory(set);
  const std::vector<std::string> rows = rowsOf(inMemory);
  rp::history_detail::SetPrintThreads(1);
  rp::history_detail::SetPrintBatch(std::size_t{1} << 30);
  const std::string pages = print();
  rp::history_detail::SetPrintThreads(3);
  rp::history_detail::SetPrintBatch(7);
  const std::size_t spillRows = rp::history_detail::StoredRows::SpillRows();
  const int filePages = report::RunFolder::FilePages();
  const std::size_t mappedBytes = rp::history_detail::MappedBytes();
  rp::history_detail::StoredRows::SetSpillRows(256);
  // The tables past a page go to mapped scratch files.
  rp::history_detail::SetMappedBytes(4096);
  report::RunFolder::SetFilePages(3);
  const rp::History onDisk = rp::ComputeHistory(set);
  ASSERT_GT(inMemory.rows.size(), 4096u);
  EXPECT_EQ(rowsOf(onDisk), rows);
  EXPECT_EQ(print(), pages);
  rp::history_detail::StoredRows::SetSpillRows(spillRows);
  rp::history_detail::SetMappedBytes(mappedBytes);
  report::RunFolder::SetFilePages(filePages);
  rp::history_detail::SetPrintThreads(0);
  rp::history_detail::SetPrintBatch(printBatch);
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
