// Stock status and ranking over a large company against the SQL floor, in the same run,
// alternating which side runs first.
//
//   stock_reports_bench [folder] [items] [ticket lines] [rounds] [status|ranking]
//                        (default: a folder under the system's temporary folder, kept for reuse;
//                         100000 items, 1000000 ticket lines, 3 rounds)
//
// The company: items "ITEM0000001" ..., one inactive in twenty, each with three stock rows (WH, YARD,
// SHOP); tickets of 20 lines each, nine in ten posted; A/R ticket lines spread over the items.
//
// Stock status floor: one query reading the same rows (stock rows of the active items with their
// item's description, unit, on order and available, in item and location order) into the same
// line records the library answers. Ranking floor: one query summing units sold and revenue of posted A/R
// lines per item of the active items (lines read in file order, posted tickets as a set), plus one reading
// their prices; the library also computes unit costs and margins and sorts, so the floor is a lower bound.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/sqlite_floor.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "plrin/reports/stock_reports.h"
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
    details.Insert();
  });
}

constexpr const char* kStatusFloorSql =
    "SELECT i.ItemID, i.LocationID, i.BinID, i.Quantity, m.Description, m.Unit, m.OnOrder, m.OnHand - "
    "m.Committed"
    " FROM INITEM i JOIN INMASTER m ON m.ItemID = i.ItemID WHERE m.Active <> 0"
    " ORDER BY i.ItemID, i.LocationID, i.BinID";

// The good plan: ticket lines in file order (no walk of the item index with a table seek per line),
// posted tickets and active items as sets, one sort for the grouping.
constexpr const char* kRankingSalesSql =
    "SELECT d.ItemID, SUM(CASE WHEN d.ExtQuantity = 0 THEN d.Quantity ELSE d.ExtQuantity END),"
    " SUM(d.UnitCost * CASE WHEN d.ExtQuantity = 0 THEN d.Quantity ELSE d.ExtQuantity END)"
    " FROM INTKDET d NOT INDEXED WHERE d.Source = 'A/R'"
    " AND d.TicketID IN (SELECT TicketID FROM INTICKET WHERE Posted <> 0)"
    " AND d.ItemID IN (SELECT ItemID FROM INMASTER WHERE Active <> 0) GROUP BY d.ItemID";
constexpr const char* kRankingPriceSql =
    "SELECT m.ItemID, m.Description, m.Category, m.StandardCost, p.Price FROM INMASTER m"
    " LEFT JOIN INPRICE p ON p.ItemID = m.ItemID AND p.Level = 1 WHERE m.Active <> 0 ORDER BY m.ItemID";

struct Result {
  double ms = 0;
  double total = 0;
  long long rows = 0;
};

// Runs the queries and reads every row; total: the sum of column `sumColumn` of the first query.
Result RunFloor(const std::filesystem::path& db, std::vector<const char*> queries, int sumColumn) {
  Result r;
  const auto t0 = Clock::now();
  sqlite3* handle = bench::OpenReadOnly(db);
  bool first = true;
  for (const char* sql : queries) {
    sqlite3_stmt* st = bench::Prepare(handle, sql);
    std::string previous;
    while (sqlite3_step(st) == SQLITE_ROW) {
      if (!first) continue;
      ++r.rows;
      r.total += sqlite3_column_double(st, sumColumn);
      // Read the texts as a report would.
      previous.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    first = false;
  }
  sqlite3_close(handle);
  r.ms = Ms(t0, Clock::now());
  return r;
}

Result RunStatusFloor(const std::filesystem::path& db) {
  Result r;
  // Lines kept where they are made (the count is not known ahead).
  std::deque<in::reports::StockStatusLine> lines;
  r.ms = bench::TimedQuery(db, kStatusFloorSql, [&](sqlite3_stmt* st) {
    in::reports::StockStatusLine l;
    l.item = bench::Text(st, 0);
    l.location = bench::Text(st, 1);
    l.area = bench::Text(st, 2);
    l.onHand = core::Decimal::FromParts(sqlite3_column_int64(st, 3), 4);
    l.description = bench::Text(st, 4);
    l.unit = bench::Text(st, 5);
    l.onOrder = core::Decimal::FromParts(sqlite3_column_int64(st, 6), 4);
    l.available = core::Decimal::FromParts(sqlite3_column_int64(st, 7), 4);
    r.total += l.onHand.ToDouble();
    lines.push_back(std::move(l));
  });
  r.rows = static_cast<long long>(lines.size());
  r.total *= 10000.0;  // as the other floors' totals, in stored units
  return r;
}

Result RunStatus() {
  Result r;
  const auto t0 = Clock::now();
  const auto lines = in::reports::ComputeStockStatus({});
  r.ms = Ms(t0, Clock::now());
  for (const auto& l : lines) r.total += l.onHand.ToDouble();
  r.rows = static_cast<long long>(lines.size());
  return r;
}

Result RunRanking() {
  Result r;
  const auto t0 = Clock::now();
  in::reports::RankingLimits limits;
  limits.measure = 'E';
  const in::reports::Ranking ranking = in::reports::ComputeRanking(limits);
  r.ms = Ms(t0, Clock::now());
  for (const auto& l : ranking.lines) {
    r.total += l.unitsSold.ToDouble();
    if (!l.unitsSold.IsZero()) ++r.rows;
  }
  return r;
}

void Compare(const char* name, int rounds, const std::function<Result()>& library,
             const std::function<Result()>& floor, double scale) {
  std::printf("%s\n%-6s %12s %12s %10s %16s %16s %10s %10s\n", name, "round", "library ms", "SQL ms", "ratio",
              "library total", "SQL total", "lib rows", "SQL rows");
  const double median = bench::CompareRounds<Result>(
      rounds, library, floor, [&](int round, const Result& lib, const Result& sql, double ratio) {
        std::printf("%-6d %12.1f %12.1f %9.2fx %16.2f %16.2f %10lld %10lld\n", round, lib.ms, sql.ms, ratio,
                    lib.total, sql.total / scale, lib.rows, sql.rows);
      });
  std::printf("median ratio %.2fx\n\n", median);
}

}  // namespace

int main(int argc, char** argv) {
  const bench::KeptCompanyArgs args =
      bench::ParseKeptCompanyArgs(argc, argv, "plr_stock_reports_bench", 100000, 1000000);
  const std::uint32_t items = args.first;
  const std::uint32_t lines = args.second;
  const int rounds = args.rounds;
  const std::string only = argc > 5 ? argv[5] : "";
  bench::OpenKeptCompany(args, "stock.ready", [&] { Generate(items, lines); });
  const std::filesystem::path db = args.company / data::Company::kDatabaseName;
  char title[160];
  std::snprintf(title, sizeof title, "stock status: %u items, %u stock rows", items, items * 3);
  // Decimals are stored scaled by 10^4.
  if (only != "ranking")
    Compare(
        title, rounds, RunStatus, [&] { return RunStatusFloor(db); }, 10000.0);
  std::snprintf(title, sizeof title, "ranking: %u items, %u ticket lines", items, lines);
  if (only != "status")
    Compare(
        title, rounds, RunRanking,
        [&] {
          return RunFloor(db, {kRankingSalesSql, kRankingPriceSql}, 1);
        },
        10000.0);
  data::Company::Close();
  return 0;
}
