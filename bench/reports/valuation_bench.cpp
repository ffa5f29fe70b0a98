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
// Both sides hold about 45 MB of lines at the end of a run, kept until the round's check. The
// allocator is told to keep what it got (no separate mapping for large blocks, nothing given back),
// so that after the first round neither side pays for fresh pages and neither side's time depends on
// what the other left behind: with the allocator's own moving thresholds the floor ran in 0.6 s or
// in 1.0 s depending on the sizes the library's last run had freed. The first round is the cold
// one.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/report_floor.h"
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

struct Result {
  double ms = 0;
  double total = 0;
  long long lines = 0;
  double rss = 0;
  core::Decimal grandTotal;
  std::vector<in::reports::ValuationLine> made;  // kept for the check, freed after it
};

[[gnu::noinline]] Result RunLibrary() {
  Result r;
  const auto t0 = Clock::now();
  in::reports::Valuation v = in::reports::ComputeValuation({});
  r.ms = Ms(t0, Clock::now());
  r.grandTotal = v.grandTotal;
  r.total = v.grandTotal.ToDouble();
  r.lines = static_cast<long long>(v.lines.size());
  r.made = std::move(v.lines);
  r.rss = bench::RssMiB();
  return r;
}

// An item as the floor keeps it: its texts, its average cost and what its open layers add up to.
struct FloorItem {
  std::string id, description, unit, account;
  core::Decimal itemAverage;
  bool active = false;
  std::int64_t open4 = 0;   // open layer quantity, in ten-thousandths as stored
  double cost4 = 0;         // the open quantities (ten-thousandths) times their unit costs
  std::int64_t value8 = 0;  // the layers' value to 8 places
  core::Decimal averageOverTime;
};

// The valuation's order: item, location.
bool ValuationBefore(const in::reports::ValuationLine& a, const in::reports::ValuationLine& b) {
  const int c = a.item.compare(b.item);
  return c != 0 ? c < 0 : a.location < b.location;
}

// The same lines by hand: three plain reads in file order, each of the columns it needs, merged in
// C++. The items (kept in id order); the open layers without a packing-slip quantity, summed per
// item (quantities are stored as integers in ten-thousandths, unit costs as REAL); then each stock
// row of an active item, in item and location order (placed among its item's lines as it comes; all
// sorted only when the file did not give item order), with its item's texts, its average cost over
// time (the layers' value to 8 places over their quantity) and its value (its quantity times the
// layers' value over their quantity), each rounded half away from zero to 4 places in integers. A
// stock row whose item is missing is listed without item data and valued at 0.
[[gnu::noinline]] Result RunFloor(sqlite3* handle) {
  Result r;
  const auto t0 = Clock::now();
  bench::ItemsById<FloorItem> items;
  items.Read(handle, "SELECT ItemID, Description, Unit, GLAccount, AverageCost, Active FROM INMASTER",
             [](FloorItem& item, sqlite3_stmt* st) {
               item.id = bench::TextView(st, 0);
               item.description = bench::TextView(st, 1);
               item.unit = bench::TextView(st, 2);
               item.account = bench::TextView(st, 3);
               item.itemAverage = core::Decimal::FromDouble(sqlite3_column_double(st, 4), 4);
               item.active = sqlite3_column_int64(st, 5) != 0;
             });
  FloorItem* layerItem = nullptr;
  bench::EachRow(handle, "SELECT ItemID, Quantity, QuantityUsed, UnitCost, PackingSlipQty FROM INPURCH",
                 [&](sqlite3_stmt* st) {
                   if (sqlite3_column_int64(st, 4) != 0) return;
                   const std::int64_t open = sqlite3_column_int64(st, 1) - sqlite3_column_int64(st, 2);
                   if (open == 0) return;
                   const std::string_view id = bench::TextView(st, 0);
                   if (layerItem == nullptr || layerItem->id != id) layerItem = items.Find(id);
                   if (layerItem == nullptr) return;
                   layerItem->open4 += open;
                   layerItem->cost4 += static_cast<double>(open) * sqlite3_column_double(st, 3);
                 });
  for (FloorItem& item : items.items()) {
    item.value8 = std::llround(item.cost4 * 1e4);
    if (item.open4 != 0)
      item.averageOverTime = core::Decimal::FromParts(bench::RoundedQuotient(item.value8, item.open4), 4);
  }
  std::int64_t total4 = 0;
  bench::StockLines(
      handle, "SELECT ItemID, LocationID, BinID, Quantity FROM INITEM WHERE Quantity <> 0", items, r.made,
      ValuationBefore, [&](in::reports::ValuationLine& l, const FloorItem* item, std::int64_t quantity) {
        l.quantity = core::Decimal::FromParts(quantity, 4);
        if (item == nullptr) return;
        l.account = item->account;
        l.itemAverage = item->itemAverage;
        l.averageOverTime = item->averageOverTime;
        if (item->open4 == 0) return;
        // quantity x value / layer quantity: ten-thousandths x 10^-8 over ten-thousandths, to 4 places.
        const std::int64_t value4 = bench::RoundedQuotient(static_cast<__int128>(quantity) * item->value8,
                                                           static_cast<__int128>(item->open4) * 10000);
        l.value = core::Decimal::FromParts(value4, 4);
        total4 += value4;
      });
  r.grandTotal = core::Decimal::FromParts(total4, 4);
  r.ms = Ms(t0, Clock::now());
  r.total = r.grandTotal.ToDouble();
  r.lines = static_cast<long long>(r.made.size());
  r.rss = bench::RssMiB();
  return r;
}

// The library's lines and the floor's, field by field, and their grand totals. Prints the first
// difference.
bool SameLines(const Result& lib, const Result& floor) {
  if (lib.made.size() != floor.made.size()) {
    std::printf("  lines differ: %zu against the floor's %zu\n", lib.made.size(), floor.made.size());
    return false;
  }
  for (std::size_t i = 0; i < lib.made.size(); ++i) {
    const in::reports::ValuationLine& a = lib.made[i];
    const in::reports::ValuationLine& b = floor.made[i];
    if (a.item != b.item || a.location != b.location || a.area != b.area || a.description != b.description ||
        a.unit != b.unit || a.account != b.account || a.quantity != b.quantity ||
        a.itemAverage != b.itemAverage || a.averageOverTime != b.averageOverTime || a.value != b.value ||
        a.missingItem != b.missingItem) {
      std::printf("  line %zu differs: %s %s average %s value %s / floor %s %s average %s value %s\n", i + 1,
                  a.item.c_str(), a.location.c_str(), a.averageOverTime.ToString().c_str(),
                  a.value.ToString().c_str(), b.item.c_str(), b.location.c_str(),
                  b.averageOverTime.ToString().c_str(), b.value.ToString().c_str());
      return false;
    }
  }
  if (lib.grandTotal != floor.grandTotal) {
    std::printf("  grand totals differ: %s against %s\n", lib.grandTotal.ToString().c_str(),
                floor.grandTotal.ToString().c_str());
    return false;
  }
  return true;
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
  // The floor's connection is opened once, as the library's company is: the rounds time the report,
  // not the opening of the file and the mapping of its pages.
  sqlite3* handle = bench::OpenReadOnly(db);
  bool allSame = true;
  const double median = bench::CompareRounds<Result>(
      rounds, RunLibrary, [&] { return RunFloor(handle); },
      [&](int round, const Result& lib, const Result& sql, double ratio) {
        std::printf("%-6d %12.1f %12.1f %9.2fx %16.2f %16.2f %10.1f\n", round, lib.ms, sql.ms, ratio,
                    lib.total, sql.total, lib.rss);
        allSame = SameLines(lib, sql) && allSame;
      });
  std::printf("median ratio %.2fx\n", median);
  if (allSame) std::printf("both sides made the same lines, field by field, in every round\n");
  sqlite3_close(handle);
  data::Company::Close();
  return allSame ? 0 : 1;
}
