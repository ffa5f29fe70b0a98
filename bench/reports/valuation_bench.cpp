// Inventory valuation over a large company against a hand-written floor producing the same lines
// (each stock row of an active item with its item's data, its average cost over time from the open
// cost layers and its value) and their grand total, in the same run, alternating which side runs
// first.
//
//   valuation_bench [folder] [items] [layers per item] [rounds]
//                     (default: a folder under the system's temporary folder, kept for reuse;
//                      100000 items, 10 layers each, 3 rounds)
//
// The company is generated on the first run: items "ITEM0000001" ..., one inactive in twenty, each
// with its layers (quantity 10..19, part used, unit cost from the item number) and one stock row, a
// second one for every third item.
//
// Both sides hold about 45 MB of lines at the end of a run. The allocator is told to keep what it
// got (no separate mapping for large blocks, nothing given back), so that after the first round
// neither side pays for fresh pages and neither side's time depends on what the other left behind:
// with the allocator's own moving thresholds the floor ran in 0.6 s or in 1.0 s depending on the
// sizes the library's last run had freed. The first round is the cold one.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/sqlite_floor.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "plrin/reports/valuation.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/schemas.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
using bench::Clock;
using bench::ItemId;
using bench::Ms;

namespace {

// The same lines by hand: one query joins each stock row of an active item to its item and to the
// open value and quantity of the item's layers (summed in one pass over the layers), in item and
// location order; C++ fills the same line records the library answers and totals them. Decimals are
// stored scaled by 10^4.
constexpr const char* kFloorSql =
    "WITH c AS (SELECT ItemID, SUM((Quantity - QuantityUsed) * UnitCost) AS v, SUM(Quantity - QuantityUsed) "
    "AS q"
    "  FROM INPURCH WHERE PackingSlipQty = 0 AND Quantity <> QuantityUsed GROUP BY ItemID)"
    " SELECT i.ItemID, i.LocationID, i.BinID, i.Quantity, m.Description, m.Unit, m.GLAccount, m.AverageCost,"
    "  c.v, c.q"
    " FROM INITEM i JOIN INMASTER m ON m.ItemID = i.ItemID LEFT JOIN c ON c.ItemID = i.ItemID"
    " WHERE i.Quantity <> 0 AND m.Active <> 0 ORDER BY i.ItemID, i.LocationID";

struct Result {
  double ms = 0;
  double total = 0;
  long long lines = 0;
  double rss = 0;
};

Result RunLibrary() {
  Result r;
  const auto t0 = Clock::now();
  const in::reports::Valuation v = in::reports::ComputeValuation({});
  r.ms = Ms(t0, Clock::now());
  r.total = v.grandTotal.ToDouble();
  r.lines = static_cast<long long>(v.lines.size());
  r.rss = bench::RssMiB();
  return r;
}

Result RunFloor(const std::filesystem::path& db) {
  Result r;
  // Lines kept where they are made (the count is not known ahead).
  std::deque<in::reports::ValuationLine> lines;
  core::Decimal total;
  r.ms = bench::TimedQuery(db, kFloorSql, [&](sqlite3_stmt* st) {
    in::reports::ValuationLine l;
    l.item = bench::Text(st, 0);
    l.location = bench::Text(st, 1);
    l.area = bench::Text(st, 2);
    const std::int64_t quantity = sqlite3_column_int64(st, 3);
    l.quantity = core::Decimal::FromParts(quantity, 4);
    l.description = bench::Text(st, 4);
    l.unit = bench::Text(st, 5);
    l.account = bench::Text(st, 6);
    l.itemAverage = core::Decimal::FromDouble(sqlite3_column_double(st, 7), 4);
    const double layerValue = sqlite3_column_double(st, 8);
    const double layerQuantity = sqlite3_column_double(st, 9);
    if (layerQuantity != 0) {
      l.averageOverTime = core::Decimal::FromDouble(layerValue / layerQuantity, 4);
      l.value =
          core::Decimal::FromDouble(static_cast<double>(quantity) * layerValue / layerQuantity / 1e4, 4);
    }
    total += l.value;
    lines.push_back(std::move(l));
  });
  r.total = total.ToDouble();
  r.lines = static_cast<long long>(lines.size());
  r.rss = bench::RssMiB();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  const bench::KeptCompanyArgs args =
      bench::ParseKeptCompanyArgs(argc, argv, "plr_valuation_bench", 100000, 10);
  const std::uint32_t items = args.first;
  const std::uint32_t layersPerItem = args.second;
  const int rounds = args.rounds;
  bench::OpenKeptCompany(args, "valuation.ready",
                         [&] { bench::GenerateValuationCompany(items, layersPerItem); });
  const std::filesystem::path db = args.company / data::Company::kDatabaseName;
  std::printf("valuation: %u items, %u cost layers\n", items, items * layersPerItem);
  std::printf("%-6s %12s %12s %10s %16s %16s %10s\n", "round", "library ms", "SQL ms", "ratio",
              "library total", "SQL total", "RSS MiB");
  const double median = bench::CompareRounds<Result>(
      rounds, RunLibrary, [&] { return RunFloor(db); },
      [](int round, const Result& lib, const Result& sql, double ratio) {
        std::printf("%-6d %12.1f %12.1f %9.2fx %16.2f %16.2f %10.1f\n", round, lib.ms, sql.ms, ratio,
                    lib.total, sql.total, lib.rss);
        if (lib.lines != sql.lines) std::printf("  lines differ: %lld against %lld\n", lib.lines, sql.lines);
      });
  std::printf("median ratio %.2fx\n", median);
  data::Company::Close();
  return 0;
}
