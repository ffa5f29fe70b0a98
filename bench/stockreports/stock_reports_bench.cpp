// Stock status and ranking over a large company against the SQL floor, in the same run,
// alternating which side runs first.
//
//   stock_reports_bench [folder] [items] [ticket lines] [rounds] [status|ranking]
//                        (default: a folder under the system's temporary folder, kept for reuse;
//                         100000 items, 1000000 ticket lines, 3 rounds)
//
// The company: items "ITEM0000001" ..., one inactive in twenty, each with three stock rows (WH, YARD,
// SHOP) and a price at level 1; tickets of 20 lines each, nine in ten posted; A/R ticket lines spread
// over the items, each with its net sales value. A company kept from before the lines had their
// values (no marker "stock-sales.ready") is made again.
//
// Stock status floor: plain reads of the items and the stock rows, merged by hand (RunStatusFloor)
// into the same line records the library answers (stock rows of the active items with their item's
// description, unit, on order and available, in item and location order). Ranking floor: a plain
// pass over each file by hand (RunRankingFloor) filling the same line records with the same figures,
// in the same order. Each round checks, for both reports, that both sides made the same lines.
//
// Both sides' lines are kept until the round's check. The allocator is told to keep what it got (no
// separate mapping for large blocks, nothing given back), as in valuation_bench, so that after the
// first round neither side pays for fresh pages the other side's lines gave back.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/report_floor.h"
#include "bench/common/sqlite_floor.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/transaction.h"
#include "plrin/reports/stock_reports.h"
#include "plrin/reports/valuation.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/schemas.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
using bench::Clock;
using bench::ItemId;
using bench::Ms;

namespace {

void Generate(std::uint32_t items, std::uint32_t lines) {
  plrdata::INMASTERRecord item;
  plrdata::INITEMRecord stock;
  plrdata::INPRICERecord price;
  data::FileManager master(plrdata::INMASTERSchema(), item);
  data::FileManager stocks(plrdata::INITEMSchema(), stock);
  data::FileManager prices(plrdata::INPRICESchema(), price);
  bench::InBatches({&master, &stocks, &prices}, 1, items, 5000, "items", [&](std::uint32_t n) {
    bench::GeneratedItem(item, n);
    item.Active = n % 20 == 0 ? 0 : 1;
    item.Category = "CAT" + std::to_string(n % 30);
    item.OnHand = static_cast<int>(n % 90);
    item.OnOrder = static_cast<int>(n % 7);
    item.Committed = static_cast<int>(n % 5);
    item.StandardCost = 1.0 + n % 40;
    master.Insert();
    for (const char* location : {"WH", "YARD", "SHOP"}) {
      stock = {};
      stocks.PrimeRecord();
      stock.ItemID = item.ItemID;
      stock.LocationID = location;
      stock.BinID = "A1";
      stock.Quantity = static_cast<int>(n % 30);
      stocks.Insert();
    }
    price = {};
    prices.PrimeRecord();
    price.ItemID = item.ItemID;
    price.Level = 1;
    price.Price = static_cast<int>(5 + n % 60);
    prices.Insert();
  });
  plrdata::INTICKETRecord ticket;
  plrdata::INTKDETRecord line;
  data::FileManager tickets(plrdata::INTICKETSchema(), ticket);
  data::FileManager details(plrdata::INTKDETSchema(), line);
  const std::uint32_t perTicket = 20;
  // The batches count lines from 1, l from 0.
  bench::InBatches({&tickets, &details}, 1, lines, 50000, "ticket lines", [&](std::uint32_t nth) {
    const std::uint32_t l = nth - 1;
    const std::uint32_t t = l / perTicket + 1;
    if (l % perTicket == 0) {
      ticket = {};
      ticket.TicketID = t;
      ticket.Posted = t % 10 == 0 ? 0 : 1;
      ticket.Date = 80000 + static_cast<std::int32_t>(t % 365);
      ticket.FiscalPeriod = static_cast<std::uint16_t>(1 + t % 12);
      tickets.Insert();
    }
    line = {};
    line.DetailID = l + 1;
    line.TicketID = t;
    line.ItemID = ItemId(1 + (l * 7919u) % items);
    line.Source = "A/R";
    line.Quantity = static_cast<int>(1 + l % 4);
    line.ExtQuantity = static_cast<int>(1 + l % 4);
    line.UnitCost = 2.5 + l % 50;
    // What the sale came to, to 4 places (the revenue is summed at 2).
    line.NetSalesPrice =
        core::Decimal::FromParts((1 + l % 4) * (50000 + static_cast<std::int64_t>(l % 9973)), 4);
    details.Insert();
  });
}

struct Result {
  double ms = 0;
  double total = 0;
  long long rows = 0;
  std::vector<in::reports::RankingLine> lines;       // the ranking's
  std::vector<in::reports::StockStatusLine> status;  // the stock status's
};

using core::Decimal;

// Item ids looked up by the text of a column without a copy of it.
struct IdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

Decimal Margin(const Decimal& profit, const Decimal& base) {
  if (base.IsZero()) return Decimal(0);
  return (profit * Decimal(100) / base).Round(2);
}

// The ranking by hand (all items, price level 1, ranked by units sold): one plain pass over each file
// in file order (items, the level's prices, tickets, then the A/R ticket lines), the same line
// records filled with the same figures, sorted as the report sorts them (units sold descending,
// ties in item order). The benchmark's company has no costing method, so a unit cost is the
// standard cost; a company valued by cost layers, or a posted ticket without a period (which the
// report repairs), is not what this floor is for and ends the program.
Result RunRankingFloor(sqlite3* handle) {
  Result r;
  const auto t0 = Clock::now();
  char letter = ' ';
  {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT CostingMethod FROM SYSTEMS ORDER BY rowid LIMIT 1", -1, &st,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && !bench::TextView(st, 0).empty()) {
      letter = bench::TextView(st, 0)[0];
    }
    sqlite3_finalize(st);
  }
  if (letter == 'F' || letter == 'L') {
    std::fprintf(stderr, "ranking floor: costing by layers is not what the floor is for\n");
    std::exit(1);
  }
  std::vector<in::reports::RankingLine>& lines = r.lines;
  std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>> index;
  {
    sqlite3_stmt* st = bench::Prepare(
        handle,
        "SELECT ItemID, Description, Category, StandardCost, AverageCost, LastCost FROM INMASTER NOT INDEXED"
        " WHERE Active <> 0");
    while (sqlite3_step(st) == SQLITE_ROW) {
      in::reports::RankingLine& l = lines.emplace_back();
      l.item = bench::TextView(st, 0);
      l.description = bench::TextView(st, 1);
      l.category = bench::TextView(st, 2);
      const Decimal standard = Decimal::FromDouble(sqlite3_column_double(st, 3), 4);
      Decimal cost = letter == 'S'   ? standard
                     : letter == 'A' ? Decimal::FromDouble(sqlite3_column_double(st, 4), 4)
                     : letter == 'C' ? Decimal::FromParts(sqlite3_column_int64(st, 5), 4)
                                     : Decimal(0);
      if (cost.IsZero()) cost = standard;
      l.unitCost = cost.Round(4);
      index.emplace(l.item, lines.size() - 1);
    }
    sqlite3_finalize(st);
  }
  {
    sqlite3_stmt* st =
        bench::Prepare(handle, "SELECT ItemID, Price FROM INPRICE NOT INDEXED WHERE Level = 1");
    while (sqlite3_step(st) == SQLITE_ROW) {
      auto it = index.find(bench::TextView(st, 0));
      if (it != index.end())
        lines[it->second].unitPrice = data::sqlite::DecodeWide(bench::TextView(st, 1), 15).Round(4);
    }
    sqlite3_finalize(st);
  }
  struct Ticket {
    bool posted = false;
    int period = 0;
  };
  std::unordered_map<std::int64_t, Ticket> tickets;
  {
    sqlite3_stmt* st =
        bench::Prepare(handle, "SELECT TicketID, Posted, FiscalPeriod FROM INTICKET NOT INDEXED");
    while (sqlite3_step(st) == SQLITE_ROW) {
      tickets[sqlite3_column_int64(st, 0)] = {sqlite3_column_int64(st, 1) != 0,
                                              static_cast<int>(sqlite3_column_int64(st, 2))};
    }
    sqlite3_finalize(st);
  }
  // Quantities and values as stored, scaled by 10^4; the revenue is kept at 2 places (rounded half
  // away from zero at each line, as the report adds it).
  struct Sales {
    std::int64_t units = 0, revenue = 0;
  };
  std::vector<Sales> sold(lines.size());
  {
    sqlite3_stmt* st = bench::Prepare(
        handle,
        "SELECT TicketID, ItemID, Quantity, ExtQuantity, NetSalesPrice FROM INTKDET NOT INDEXED"
        " WHERE Source = 'A/R'");
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto row = index.find(bench::TextView(st, 1));
      if (row == index.end()) continue;
      const auto t = tickets.find(sqlite3_column_int64(st, 0));
      if (t == tickets.end() || !t->second.posted) continue;
      if (t->second.period == 0) {
        std::fprintf(stderr,
                     "ranking floor: a posted ticket without a period is not what the floor is for\n");
        std::exit(1);
      }
      const std::int64_t ext = sqlite3_column_int64(st, 3);
      Sales& s = sold[row->second];
      s.units += ext != 0 ? ext : sqlite3_column_int64(st, 2);
      const std::int64_t sum = s.revenue + sqlite3_column_int64(st, 4);
      s.revenue = (sum >= 0 ? (sum + 50) / 100 : -((50 - sum) / 100)) * 100;
    }
    sqlite3_finalize(st);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    in::reports::RankingLine& l = lines[i];
    l.targetProfit = l.unitPrice - l.unitCost;
    l.targetMargin = l.unitPrice > Decimal(0) ? Margin(l.targetProfit, l.unitPrice) : Decimal(0);
    l.unitsSold = Decimal::FromParts(sold[i].units, 4);
    l.grossRevenue = Decimal::FromParts(sold[i].revenue / 100, 2);
    l.costOfGoodsSold = (l.unitsSold * l.unitCost).Round(2);
    l.grossProfit = l.grossRevenue - l.costOfGoodsSold;
    l.grossMargin = Margin(l.grossProfit, l.grossRevenue);
    l.marginVariance = l.grossMargin - l.targetMargin;
  }
  std::sort(lines.begin(), lines.end(),
            [](const in::reports::RankingLine& a, const in::reports::RankingLine& b) {
              if (a.unitsSold != b.unitsSold) return a.unitsSold > b.unitsSold;
              return a.item < b.item;
            });
  r.ms = Ms(t0, Clock::now());
  for (const auto& l : lines) {
    r.total += l.unitsSold.ToDouble();
    if (!l.unitsSold.IsZero()) ++r.rows;
  }
  return r;
}

// The library's ranking and the floor's, line by line: the same items in the same order with the
// same figures. Prints the first difference.
bool SameRanking(const std::vector<in::reports::RankingLine>& a,
                 const std::vector<in::reports::RankingLine>& b) {
  if (a.size() != b.size()) {
    std::printf("ranking: %zu lines against the floor's %zu\n", a.size(), b.size());
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& x = a[i];
    const auto& y = b[i];
    const Decimal xs[] = {x.unitPrice,   x.unitCost,      x.targetProfit,    x.targetMargin,
                          x.unitsSold,   x.grossRevenue,  x.costOfGoodsSold, x.grossProfit,
                          x.grossMargin, x.marginVariance};
    const Decimal ys[] = {y.unitPrice,   y.unitCost,      y.targetProfit,    y.targetMargin,
                          y.unitsSold,   y.grossRevenue,  y.costOfGoodsSold, y.grossProfit,
                          y.grossMargin, y.marginVariance};
    bool same = x.item == y.item && x.description == y.description && x.category == y.category;
    for (std::size_t f = 0; same && f < std::size(xs); ++f) same = xs[f] == ys[f];
    if (!same) {
      std::printf("ranking: line %zu differs: %s units %s revenue %s / floor %s units %s revenue %s\n", i + 1,
                  x.item.c_str(), x.unitsSold.ToString().c_str(), x.grossRevenue.ToString().c_str(),
                  y.item.c_str(), y.unitsSold.ToString().c_str(), y.grossRevenue.ToString().c_str());
      return false;
    }
  }
  return true;
}

// The stock status order: item, location, area.
bool StatusBefore(const in::reports::StockStatusLine& a, const in::reports::StockStatusLine& b) {
  int c = a.item.compare(b.item);
  if (c == 0) c = a.location.compare(b.location);
  return c != 0 ? c < 0 : a.area < b.area;
}

// An item as the status floor keeps it: its texts and its quantities on order and available.
struct StatusItem {
  std::string id, description, unit;
  Decimal onOrder, available;
  bool active = false;
};

// The same lines by hand: two plain reads in file order, of the columns they need, merged in C++:
// the items (kept in id order), then every stock row of an active item with its item's texts and
// quantities, in item, location and area order (placed among its item's lines as it comes, all
// sorted only when the file did not give item order);
// a stock row whose item is missing is listed without item data.
[[gnu::noinline]] Result RunStatusFloor(sqlite3* handle) {
  Result r;
  const auto t0 = Clock::now();
  bench::ItemsById<StatusItem> items;
  items.Read(handle, "SELECT ItemID, Description, Unit, OnOrder, OnHand - Committed, Active FROM INMASTER",
             [](StatusItem& item, sqlite3_stmt* st) {
               item.id = bench::TextView(st, 0);
               item.description = bench::TextView(st, 1);
               item.unit = bench::TextView(st, 2);
               item.onOrder = Decimal::FromParts(sqlite3_column_int64(st, 3), 4);
               item.available = Decimal::FromParts(sqlite3_column_int64(st, 4), 4);
               item.active = sqlite3_column_int64(st, 5) != 0;
             });
  bench::StockLines(handle, "SELECT ItemID, LocationID, BinID, Quantity FROM INITEM", items, r.status,
                    StatusBefore,
                    [](in::reports::StockStatusLine& l, const StatusItem* item, std::int64_t quantity) {
                      l.onHand = Decimal::FromParts(quantity, 4);
                      if (item == nullptr) return;
                      l.onOrder = item->onOrder;
                      l.available = item->available;
                    });
  r.ms = Ms(t0, Clock::now());
  return r;
}

[[gnu::noinline]] Result RunStatus() {
  Result r;
  const auto t0 = Clock::now();
  r.status = in::reports::ComputeStockStatus({});
  r.ms = Ms(t0, Clock::now());
  return r;
}

// The quantity on hand of a side's stock status lines, and their count (for the rounds' lines, outside
// what is measured).
Result Tallied(Result r) {
  for (const auto& l : r.status) r.total += l.onHand.ToDouble();
  r.rows = static_cast<long long>(r.status.size());
  return r;
}

// The library's stock status lines and the floor's, field by field. Prints the first difference.
bool SameStatus(const std::vector<in::reports::StockStatusLine>& a,
                const std::vector<in::reports::StockStatusLine>& b) {
  if (a.size() != b.size()) {
    std::printf("stock status: %zu lines against the floor's %zu\n", a.size(), b.size());
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& x = a[i];
    const auto& y = b[i];
    if (x.item != y.item || x.location != y.location || x.area != y.area || x.description != y.description ||
        x.unit != y.unit || x.onHand != y.onHand || x.onOrder != y.onOrder || x.available != y.available ||
        x.missingItem != y.missingItem) {
      std::printf("stock status: line %zu differs: %s %s %s on hand %s / floor %s %s %s on hand %s\n", i + 1,
                  x.item.c_str(), x.location.c_str(), x.area.c_str(), x.onHand.ToString().c_str(),
                  y.item.c_str(), y.location.c_str(), y.area.c_str(), y.onHand.ToString().c_str());
      return false;
    }
  }
  return true;
}

Result RunRanking() {
  Result r;
  const auto t0 = Clock::now();
  in::reports::RankingLimits limits;
  limits.measure = 'E';
  in::reports::Ranking ranking = in::reports::ComputeRanking(limits);
  r.ms = Ms(t0, Clock::now());
  for (const auto& l : ranking.lines) {
    r.total += l.unitsSold.ToDouble();
    if (!l.unitsSold.IsZero()) ++r.rows;
  }
  r.lines = std::move(ranking.lines);
  return r;
}

// Runs the rounds; `same`, when given, checks each round that both sides made the same lines.
bool Compare(const char* name, int rounds, const std::function<Result()>& library,
             const std::function<Result()>& floor, double scale,
             const std::function<bool(const Result&, const Result&)>& same = {}) {
  bool allSame = true;
  std::printf("%s\n%-6s %12s %12s %10s %16s %16s %10s %10s\n", name, "round", "library ms", "SQL ms", "ratio",
              "library total", "SQL total", "lib rows", "SQL rows");
  const double median = bench::CompareRounds<Result>(
      rounds, library, floor, [&](int round, const Result& lib, const Result& sql, double ratio) {
        std::printf("%-6d %12.1f %12.1f %9.2fx %16.2f %16.2f %10lld %10lld\n", round, lib.ms, sql.ms, ratio,
                    lib.total, sql.total / scale, lib.rows, sql.rows);
        if (same) allSame = same(lib, sql) && allSame;
      });
  std::printf("median ratio %.2fx\n", median);
  if (same && allSame) std::printf("both sides made the same lines, line by line, in every round\n");
  std::printf("\n");
  return allSame;
}

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  const bench::KeptCompanyArgs args =
      bench::ParseKeptCompanyArgs(argc, argv, "plr_stock_reports_bench", 100000, 1000000);
  const std::uint32_t items = args.first;
  const std::uint32_t lines = args.second;
  const int rounds = args.rounds;
  const std::string only = argc > 5 ? argv[5] : "";
  if (!std::filesystem::exists(args.company / "stock-sales.ready")) std::filesystem::remove_all(args.company);
  bench::OpenKeptCompany(args, "stock-sales.ready", [&] { Generate(items, lines); });
  const std::filesystem::path db = args.company / data::Company::kDatabaseName;
  char title[160];
  std::snprintf(title, sizeof title, "stock status: %u items, %u stock rows", items, items * 3);
  // The floors' connection is opened once, as the library's company is: the rounds time the reports,
  // not the opening of the file and the mapping of its pages.
  sqlite3* floorHandle = bench::OpenReadOnly(db);
  bool same = true;
  if (only != "ranking") {
    same = Compare(
        title, rounds, [] { return Tallied(RunStatus()); },
        [&] { return Tallied(RunStatusFloor(floorHandle)); }, 1.0,
        [](const Result& lib, const Result& hand) { return SameStatus(lib.status, hand.status); });
  }
  std::snprintf(title, sizeof title, "ranking: %u items, %u ticket lines", items, lines);
  if (same && only != "status") {
    same = Compare(
        title, rounds, RunRanking, [&] { return RunRankingFloor(floorHandle); }, 1.0,
        [](const Result& lib, const Result& hand) { return SameRanking(lib.lines, hand.lines); });
  }
  sqlite3_close(floorHandle);
  if (!same) return 1;
  data::Company::Close();
  return 0;
}
