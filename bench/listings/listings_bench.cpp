// The item master listing (detail format with supplier lines) over 100,000 items with two vendors
// each, and the component bill of materials of 1,000 bundles, each against a hand-written floor: one
// SQL query reading the same rows, with the lines formatted as text in C++, in the same run,
// alternating which side runs first. The library side is the whole report run (pages made and
// printed to an output that keeps nothing).
//
//   listings_bench [folder] [items] [bundles] [rounds]
//                    (default: a folder under the system's temporary folder, kept for reuse;
//                     100000 items, 1000 bundles of 6 components, 3 rounds)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/sqlite_floor.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "platform/report/output.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/listings.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/limits.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/schemas.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
using bench::Clock;
using bench::ItemId;
using bench::Ms;
using bench::RssMiB;
using bench::Text;

namespace {

std::string BundleId(std::uint32_t n) {
  char id[32];
  std::snprintf(id, sizeof id, "KIT%05u", n);
  return id;
}

// Decimals of 31 digits are stored as sortable text: "P" and the digits scaled by 10^15 for a
// positive value (all values here are positive).

// Prices in cents-and-more: item n's vendor price, its default price.
core::Decimal VendorPrice(std::uint32_t n, int v) {
  return core::Decimal::FromParts(1250 + static_cast<long long>(n % 997) * 3 + v * 7, 4);
}

void Generate(std::uint32_t items, std::uint32_t bundles) {
  plrdata::INMASTERRecord item;
  plrdata::INVENDORRecord vendor;
  plrdata::APVENDORRecord ap;
  plrdata::INASMBLYRecord component;
  data::FileManager master(plrdata::INMASTERSchema(), item);
  data::FileManager vendors(plrdata::INVENDORSchema(), vendor);
  data::FileManager aps(plrdata::APVENDORSchema(), ap);
  data::FileManager components(plrdata::INASMBLYSchema(), component);
  {
    data::Transaction tx({aps});
    for (std::uint32_t v = 1; v <= 50; ++v) {
      ap = {};
      ap.VendorID = 1000 + v;
      ap.VendorName = "Vendor number " + std::to_string(v);
      aps.Insert();
    }
    tx.Commit();
  }
  bench::InBatches({&master, &vendors}, 1, items, 5000, "items", [&](std::uint32_t n) {
    bench::GeneratedItem(item, n);
    item.GLAccount = "1200";
    item.OnHand = static_cast<int>(n % 60);
    item.DefaultPurchasePrice = core::Decimal::FromParts(static_cast<long long>(1000 + n % 500), 4);
    master.Insert();
    for (int v = 0; v < 2; ++v) {
      vendor = {};
      vendors.PrimeRecord();
      vendor.ItemID = item.ItemID;
      vendor.VendorID = 1001 + (n + static_cast<std::uint32_t>(v) * 7) % 50;
      vendor.Priority = static_cast<std::uint8_t>(1 + v);
      vendor.Catalog = "CAT-" + std::to_string(n);
      vendor.PurchaseUnit = "BOX";
      vendor.Price = VendorPrice(n, v);
      vendors.Insert();
    }
  });
  {
    data::Transaction tx({master, components});
    for (std::uint32_t b = 1; b <= bundles; ++b) {
      item = {};
      item.ItemID = BundleId(b);
      item.Description = "Generated kit " + std::to_string(b);
      item.Unit = "KIT";
      item.Active = 1;
      item.AssemblyType = "B";
      item.DefaultPurchasePrice = core::Decimal::FromParts(static_cast<long long>(b % 3 == 0 ? 0 : 50000 + b), 4);
      master.Insert();
      for (std::uint32_t c = 0; c < 6; ++c) {
        component = {};
        components.PrimeRecord();
        component.ItemID = item.ItemID;
        component.MemberItemID = ItemId(1 + (b * 37 + c * 101) % items);
        component.Quantity = 0.5 + (b + c) % 7;
        component.UnitName = "EA";
        components.Insert();
      }
    }
    tx.Commit();
  }
}

// Keeps nothing: counts the pages printed.
class CountingOutput : public report::ReportOutput {
 public:
  report::PreviewChoice Preview(const report::PreviewRequest&) override { return {}; }
  report::OutputResult Print(const report::PrintJob& job) override {
    pages = static_cast<long long>(job.pages.size());
    return report::OutputResult::Ok();
  }
  report::OutputResult WritePdf(const std::vector<std::filesystem::path>&, const std::filesystem::path&,
                                const std::string&) override {
    return report::OutputResult::Ok();
  }
  report::OutputResult Email(const report::MailJob&) override { return report::OutputResult::Ok(); }
  report::OutputResult Export(const std::vector<std::string>&) override { return report::OutputResult::Ok(); }
  report::OutputResult Open(const std::filesystem::path&) override { return report::OutputResult::Ok(); }
  long long pages = 0;
};

struct Result {
  double ms = 0;
  long long lines = 0;  // export rows (library) or formatted lines (floor)
  double total = 0;     // the bill's grand total
  long long pages = 0;
  double rss = 0;
};

std::uint32_t AddSet(const std::function<void(plrdata::POLIMITSRecord&)>& fill) {
  plrdata::POLIMITSRecord set;
  data::FileManager sets(plrdata::POLIMITSSchema(), set);
  sets.PrimeRecord();
  set.ReportTitle = "Bench";
  set.Orientation = "P";
  set.Unreconciled = 1;
  fill(set);
  sets.Insert();
  return set.LimitID;
}

// `heading`: the export's heading rows, not counted as lines.
Result RunLibrary(in::reports::LimitReport& hooks, std::uint32_t set, bool bill, std::size_t heading) {
  Result r;
  CountingOutput out;
  report::ScopedReportOutput install(out);
  in::reports::RunContext ctx;
  ctx.limitId = set;
  ctx.previewing = false;
  ctx.showProgress = false;
  const auto t0 = Clock::now();
  in::reports::RunLimitReport(hooks, ctx);
  r.ms = Ms(t0, Clock::now());
  r.pages = out.pages;
  r.rss = RssMiB();
  for (std::size_t i = heading; i < ctx.exportRows.size(); ++i) {
    const std::string& row = ctx.exportRows[i];
    if (row.empty() || row.find('\t') == std::string::npos) continue;
    ++r.lines;
    if (bill && row.find("Grand Total:") != std::string::npos) {
      std::string t = row.substr(row.rfind('\t') + 1);
      t.erase(std::remove(t.begin(), t.end(), ','), t.end());
      r.total = std::stod(t);
    }
  }
  return r;
}

// Items with their vendors in priority order: one line per item and one per vendor.
constexpr const char* kMasterSql =
    "SELECT m.ItemID, m.Description, m.Unit, m.OnHand, v.VendorID, a.VendorName, v.Catalog, v.Priority,"
    " CAST(substr(v.Price, 2) AS REAL)"
    " FROM INMASTER m LEFT JOIN INVENDOR v ON v.ItemID = m.ItemID LEFT JOIN APVENDOR a ON a.VendorID = v.VendorID"
    " ORDER BY m.ItemID, v.Priority, v.RecordID";

Result RunMasterFloor(const std::filesystem::path& db) {
  Result r;
  const auto t0 = Clock::now();
  sqlite3* handle = bench::OpenReadOnly(db);
  sqlite3_stmt* st = bench::Prepare(handle, kMasterSql);
  std::string previous;
  char line[512];
  while (sqlite3_step(st) == SQLITE_ROW) {
    const std::string id = Text(st, 0);
    if (id != previous) {
      std::snprintf(line, sizeof line, "%s\t%s\t%s\t%.4f", id.c_str(), Text(st, 1).c_str(), Text(st, 2).c_str(),
                    sqlite3_column_double(st, 3) / 1e4);
      ++r.lines;
      previous = id;
    }
    if (sqlite3_column_type(st, 4) != SQLITE_NULL) {
      std::snprintf(line, sizeof line, "\tSupplier: \t(%lld) %s\t\tPart #:\t%s\tPriority:\t%d\tPrice:\t%.4f",
                    static_cast<long long>(sqlite3_column_int64(st, 4)), Text(st, 5).c_str(), Text(st, 6).c_str(),
                    sqlite3_column_int(st, 7), sqlite3_column_double(st, 8) / 1e15);
      ++r.lines;
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(handle);
  r.ms = Ms(t0, Clock::now());
  r.rss = RssMiB();
  return r;
}

// Bundles with their price row and their components priced by the preferred vendor (lowest
// priority, first row), else the default purchase price.
constexpr const char* kBillSql =
    "WITH pv AS (SELECT ItemID, VendorID, Price FROM (SELECT ItemID, VendorID, Price, ROW_NUMBER() OVER"
    "  (PARTITION BY ItemID ORDER BY Priority, RecordID) AS rn FROM INVENDOR) WHERE rn = 1 AND VendorID <> 0)"
    " SELECT b.ItemID, b.Description, 0 AS kind, NULL, 1.0, COALESCE(CAST(substr(pv.Price, 2) AS REAL) / 1e15, CAST(substr(b.DefaultPurchasePrice, 2) AS REAL) / 1e15),"
    "  pv.VendorID, b.RecordID AS seq, 0 AS row"
    " FROM INMASTER b LEFT JOIN pv ON pv.ItemID = b.ItemID WHERE b.AssemblyType = 'B'"
    " UNION ALL"
    " SELECT b.ItemID, m.Description, 1, a.MemberItemID, a.Quantity,"
    "  COALESCE(CAST(substr(pv.Price, 2) AS REAL) / 1e15, CAST(substr(m.DefaultPurchasePrice, 2) AS REAL) / 1e15), pv.VendorID, b.RecordID, a.RecordID"
    " FROM INMASTER b JOIN INASMBLY a ON a.ItemID = b.ItemID JOIN INMASTER m ON m.ItemID = a.MemberItemID"
    " LEFT JOIN pv ON pv.ItemID = a.MemberItemID WHERE b.AssemblyType = 'B'"
    " ORDER BY 1, 3, 9";

Result RunBillFloor(const std::filesystem::path& db) {
  Result r;
  const auto t0 = Clock::now();
  sqlite3* handle = bench::OpenReadOnly(db);
  sqlite3_stmt* st = bench::Prepare(handle, kBillSql);
  std::string previous;
  double subtotal = 0;
  long long groups = 0;
  char line[512];
  auto close = [&] {
    std::snprintf(line, sizeof line, "\t\t(%s) Total:\t\t\t\t\t\t%.2f", previous.c_str(), subtotal);
    ++r.lines;
    subtotal = 0;
  };
  while (sqlite3_step(st) == SQLITE_ROW) {
    const std::string bundle = Text(st, 0);
    if (bundle != previous) {
      if (groups++ > 0) close();
      previous = bundle;
    }
    const bool component = sqlite3_column_int(st, 2) == 1;
    const double price = sqlite3_column_double(st, 5);
    const bool vendor = sqlite3_column_type(st, 6) != SQLITE_NULL;
    if (!component && !vendor && price == 0) continue;  // no price row
    const double extended = component ? std::round(sqlite3_column_double(st, 4) * price * 100) / 100 : price;
    std::snprintf(line, sizeof line, "\t%s\t%s\t%.2f\t%.4f\t%.2f", Text(st, 1).c_str(), Text(st, 3).c_str(),
                  sqlite3_column_double(st, 4), price, extended);
    ++r.lines;
    subtotal += extended;
    r.total += extended;
  }
  if (groups > 0) close();
  if (groups > 1) ++r.lines;
  sqlite3_finalize(st);
  sqlite3_close(handle);
  r.ms = Ms(t0, Clock::now());
  r.rss = RssMiB();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::KeptCompanyArgs args = bench::ParseKeptCompanyArgs(argc, argv, "plr_listings_bench", 100000, 1000);
  const std::uint32_t items = args.first;
  const std::uint32_t bundles = args.second;
  const int rounds = args.rounds;
  bench::OpenKeptCompany(args, "listings.ready", [&] { Generate(items, bundles); });
  const std::uint32_t masterSet = AddSet([](plrdata::POLIMITSRecord& s) {
    s.Report = "IN Master";
    s.PartiallyReconciled = 1;
  });
  const std::uint32_t billSet = AddSet([](plrdata::POLIMITSRecord& s) {
    s.Report = in::reports::kBomFamilyKey;
    s.Sequence = "1";
    s.SortDetail = "B";
  });
  const std::filesystem::path db = args.company / data::Company::kDatabaseName;
  struct Case {
    const char* name;
    std::function<Result()> library;
    std::function<Result()> floor;
  };
  const Case cases[] = {
      {"master listing",
       [&] {
         in::reports::MasterListingReport hooks;
         return RunLibrary(hooks, masterSet, false, 5);
       },
       [&] { return RunMasterFloor(db); }},
      {"component bill",
       [&] {
         in::reports::BillOfMaterialsReport hooks(false);
         return RunLibrary(hooks, billSet, true, 4);
       },
       [&] { return RunBillFloor(db); }},
  };
  for (const Case& c : cases) {
    std::printf("%s: %u items, %u bundles\n", c.name, items, bundles);
    std::printf("%-6s %12s %12s %10s %10s %10s %14s %14s %8s %9s\n", "round", "library ms", "SQL ms", "ratio",
                "lib lines", "SQL lines", "lib total", "SQL total", "pages", "RSS MiB");
    const double median = bench::CompareRounds<Result>(
        rounds, c.library, c.floor, [](int round, const Result& lib, const Result& sql, double ratio) {
          std::printf("%-6d %12.1f %12.1f %9.2fx %10lld %10lld %14.2f %14.2f %8lld %9.1f\n", round, lib.ms, sql.ms,
                      ratio, lib.lines, sql.lines, lib.total, sql.total, lib.pages, lib.rss);
        });
    std::printf("median ratio %.2fx\n\n", median);
  }
  data::Company::Close();
  return 0;
}
