// Inventory history listing over a large ticket-line file against the SQL floor, in the same run,
// alternating which side runs first:
//
//   1. the history of one item (an item range of one id) over all the lines;
//   2. the history of all items (every line read, balances per item and location).
//
// The floor is one hand-written query per case computing the same ending balances (posted pick
// ticket and adjustment lines joined to their tickets).
//
//   movement_bench [folder] [lines] [lines per item] [rounds]
//     (default: a folder under the system's temporary folder, kept for reuse; 1000000 lines,
//      100 lines per item, 3 rounds)
//
// The company is generated on the first run: items "ITEM0000001" ..., tickets of 50 lines each
// (one in ten unposted), lines alternating "Job" tickets out of WH and "Add" adjustments into YARD.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/sqlite_floor.h"
#include "platform/core/datetime.h"
#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "plrin/reports/movement_reports.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/schemas.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
using bench::Clock;
using bench::ItemId;
using bench::Ms;

namespace {

constexpr std::uint32_t kLinesPerTicket = 50;

void Generate(std::uint32_t lines, std::uint32_t perItem) {
  plrdata::INMASTERRecord item;
  plrdata::INTICKETRecord ticket;
  plrdata::INTKDETRecord line;
  data::FileManager master(plrdata::INMASTERSchema(), item);
  data::FileManager tickets(plrdata::INTICKETSchema(), ticket);
  data::FileManager details(plrdata::INTKDETSchema(), line);
  const std::uint32_t items = std::max<std::uint32_t>(1, lines / perItem);
  bench::InBatches({&master}, 1, items, items, "items", [&](std::uint32_t n) {
    bench::GeneratedItem(item, n);
    item.AverageCost = 1.5 + n % 40;
    master.Insert();
  });
  // The batches count lines from 1, i from 0.
  bench::InBatches({&tickets, &details}, 1, lines, 50000, "lines", [&](std::uint32_t nth) {
    const std::uint32_t i = nth - 1;
    const std::uint32_t t = i / kLinesPerTicket + 1;
    if (i % kLinesPerTicket == 0) {
      ticket = {};
      ticket.TicketID = t;
      char number[16];
      std::snprintf(number, sizeof number, "T%u", t);
      ticket.TicketNumber = number;
      ticket.Description = "Generated ticket";
      ticket.Posted = t % 10 == 0 ? 0 : 1;
      ticket.Date = core::MakeDate(1, 1, 2024) + static_cast<std::int32_t>(t % 700);
      ticket.FiscalPeriod = static_cast<std::uint16_t>(1 + t % 24);
      tickets.Insert();
    }
    line = {};
    line.DetailID = i + 1;
    line.TicketID = t;
    // Items are spread over the file, as real postings are.
    line.ItemID = ItemId(1 + (i / 2 * 7919u) % items);
    const bool add = i % 2 == 0;
    line.Type = add ? "Add" : "Job";
    line.Source = add ? "INV" : "TIK";
    line.Quantity = static_cast<int>(1 + i % 5);
    line.ExtQuantity = static_cast<int>(1 + i % 5);
    line.UnitCost = 2.5;
    line.NetSalesPrice = static_cast<int>(2 * (1 + i % 5));
    line.LocationFrom = "WH";
    line.BinFrom = "A1";
    line.LocationTo = "YARD";
    line.BinTo = "B1";
    line.JobID = "J1";
    details.Insert();
  });
}

// Ending quantity per item and location of the posted ticket and adjustment lines (quantities are
// stored scaled by 10^4): "Add" lines into their destination, every other line out of its source.
#define PLR_FLOOR_SQL(WHERE)                                                                    \
  "SELECT d.ItemID, CASE WHEN d.Type = 'Add' THEN d.LocationTo ELSE d.LocationFrom END AS loc," \
  "  SUM(CASE WHEN d.Type = 'Add' THEN d.ExtQuantity ELSE -d.ExtQuantity END) / 10000.0"        \
  " FROM INTKDET d JOIN INTICKET t ON t.TicketID = d.TicketID"                                  \
  " WHERE t.Posted <> 0 AND d.Source IN ('TIK', 'INV')" WHERE                                   \
  " GROUP BY d.ItemID, loc ORDER BY d.ItemID, loc"
// One item reads through the item index; all items scan the lines.
constexpr const char* kFloorOneSql = PLR_FLOOR_SQL(" AND d.ItemID = ?1");
constexpr const char* kFloorAllSql = PLR_FLOOR_SQL("");
#undef PLR_FLOOR_SQL

struct Result {
  double ms = 0;
  double total = 0;
  long long balances = 0;
};

Result RunLibrary(const std::string& item) {
  plrdata::POLIMITSRecord set;
  set.JobFrom = in::reports::kHistoryLayoutMarker;
  set.Sequence = "1";
  set.SortDetail = "1";
  set.Unreconciled = 1;
  if (!item.empty()) {
    set.SelectedPONumbers = 1;
    set.POFrom = item;
    set.POTo = item;
  }
  Result r;
  const auto t0 = Clock::now();
  const in::reports::History h = in::reports::ComputeHistory(set);
  r.ms = Ms(t0, Clock::now());
  for (const auto& b : h.locations) r.total += b.endQuantity.ToDouble();
  r.balances = static_cast<long long>(h.locations.size());
  return r;
}

Result RunFloor(const std::filesystem::path& db, const std::string& item) {
  Result r;
  r.ms = bench::TimedQuery(
      db, item.empty() ? kFloorAllSql : kFloorOneSql,
      [&](sqlite3_stmt* st) {
        r.total += sqlite3_column_double(st, 2);
        ++r.balances;
      },
      [&](sqlite3_stmt* st) {
        if (!item.empty()) sqlite3_bind_text(st, 1, item.c_str(), -1, SQLITE_TRANSIENT);
      });
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::KeptCompanyArgs args =
      bench::ParseKeptCompanyArgs(argc, argv, "plr_movement_bench", 1000000, 100);
  const std::uint32_t lines = args.first;
  const std::uint32_t perItem = args.second;
  const int rounds = args.rounds;
  bench::OpenKeptCompany(args, "movement.ready", [&] { Generate(lines, perItem); });
  const std::filesystem::path db = args.company / data::Company::kDatabaseName;
  const std::string one = ItemId(std::max<std::uint32_t>(1, lines / perItem / 2));
  std::printf("history: %u ticket lines, %u per item\n", lines, perItem);
  std::printf("%-10s %-6s %12s %12s %8s %14s %14s %9s\n", "case", "round", "library ms", "SQL ms", "ratio",
              "library qty", "SQL qty", "balances");
  for (const std::string& item : {one, std::string()}) {
    const char* name = item.empty() ? "all items" : "one item";
    const double median = bench::CompareRounds<Result>(
        rounds, [&] { return RunLibrary(item); }, [&] { return RunFloor(db, item); },
        [&](int round, const Result& lib, const Result& sql, double ratio) {
          std::printf("%-10s %-6d %12.1f %12.1f %8.2f %14.1f %14.1f %9lld%s\n", name, round, lib.ms, sql.ms,
                      ratio, lib.total, sql.total, lib.balances,
                      lib.total == sql.total && lib.balances == sql.balances ? "" : "  MISMATCH");
        });
    std::printf("%-10s median ratio %.2f\n", name, median);
  }
  data::Company::Close();
  return 0;
}
