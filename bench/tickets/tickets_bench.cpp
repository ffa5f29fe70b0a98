// Pick ticket speed.
//
//   tickets_bench [runs]     (default 3; the company is made in a temporary folder and removed)
//
// 1. The stock invariant check over 1,000,000 unposted and posted ticket lines (both file sets,
//    with assemblies and reserved serial layers), beside one hand-written SQLite statement that
//    computes the same sums and counts the same disagreements, in the same run, alternating which
//    side runs first.
// 2. The ticket form opened on a ticket of 2,000 lines (opened and cancelled under the scripted
//    driver), beside reading the same lines and their items through file managers.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/sqlite_floor.h"
#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "platform/ui/script_driver.h"
#include "plrin/domain/stock/stock_invariant.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "plrin/frame/library.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
namespace pd = plr::plrdata;
namespace domain = plr::in::domain;

namespace {

// Item numbers wrap at this count. The second part also gives each of these items one INMASTER
// row, so its 2,000 lines each name a different item that can be found.
constexpr int kItems = 2000;
// Multiplied by kTickets this gives the 1,000,000 lines that the report below states as fixed
// text; changing either number makes that text wrong.
constexpr int kLinesPerTicket = 10;
constexpr int kTickets = 100000;  // 1,000,000 lines
const char* kLocations[] = {"MAIN", "EAST", "WEST"};
const char* kBins[] = {"A1", "A2", "B1"};

// Any number is accepted and wrapped, so Item(2007) is ITEM7.
std::string Item(int n) {
  return "ITEM" + std::to_string(n % kItems);
}

// Fills the company so that stock agrees with the tickets by construction: while lines are
// written, the quantities of the unposted ones are summed per item, location and bin, and the
// INITEM rows are made from those sums at the end.
struct Builder {
  std::map<std::tuple<std::string, std::string, std::string>, core::Decimal> committed;
  std::int64_t lines = 0;

  void Build() {
    pd::INTICKETRecord header;
    pd::INASHDRecord assembly;
    pd::INTKDETRecord lineA;
    pd::INTKDETBRecord lineB;
    // Both file sets share one record for headers and one for assemblies, so the same filling code
    // serves either set. Lines have a record type per set and need a buffer each.
    data::FileManager headersA(pd::INTICKETSchema(), header), headersB(pd::INTICKBSchema(), header);
    data::FileManager assembliesA(pd::INASHDSchema(), assembly), assembliesB(pd::INASHDBSchema(), assembly);
    data::FileManager linesA(pd::INTKDETSchema(), lineA), linesB(pd::INTKDETBSchema(), lineB);
    pd::INPURCHRecord layer;
    data::FileManager layers(pd::INPURCHSchema(), layer);
    pd::INITEMRecord stock;
    data::FileManager stocks(pd::INITEMSchema(), stock);
    data::Transaction tx({headersA, linesA}, std::chrono::milliseconds(60000));
    std::uint32_t serial = 0;
    for (int t = 0; t < kTickets; ++t) {
      // Tickets 4, 9, 14 and so on go to the second set; tickets 3, 13, 23 and so on are posted
      // and must not count towards committed stock.
      const bool second = t % 5 == 4;
      const bool posted = t % 10 == 3;
      data::FileManager& headers = second ? headersB : headersA;
      data::FileManager& assemblies = second ? assembliesB : assembliesA;
      header = {};
      header.BatchID = static_cast<std::uint16_t>(1 + t % 40);
      header.Posted = posted ? 1 : 0;
      header.Type = t % 50 == 7 ? "A" : "T";
      header.TicketNumber = std::to_string(t);
      // The insert has to come before the assembly and the lines, which take the TicketID it
      // leaves in the record.
      headers.Insert();
      std::uint32_t assemblyId = 0;
      if (header.Type == "A") {
        assembly = {};
        assembly.TicketID = header.TicketID;
        assembly.ItemID = Item(t);
        assembly.Quantity = 2;
        assemblies.Insert();
        assemblyId = assembly.RecordID;
      }
      for (int k = 0; k < kLinesPerTicket; ++k) {
        const int n = t * kLinesPerTicket + k;
        pd::INTKDETRecord l;
        // A line of an assembly carries TicketID 0 and reaches its ticket only through the
        // assembly's header. SqlCheck relies on this split when it picks the lines of open
        // tickets.
        l.TicketID = assemblyId != 0 ? 0 : header.TicketID;
        l.AssemblyID = assemblyId;
        l.Type = "Location";
        l.ItemID = Item(n * 7);
        l.LocationFrom = kLocations[n % 3];
        l.BinFrom = kBins[(n / 3) % 3];
        l.Quantity = 1 + n % 9;
        l.ExtQuantity = assemblyId != 0 ? core::Decimal(2 * (1 + n % 9)) : core::Decimal(1 + n % 9);
        l.Source = "TIK";
        if (n % 200 == 5) l.SerialID = ++serial;
        if (second) {
          lineB = domain::ToSecondSet(l);
          linesB.Insert();
          // The DetailID given by the insert is copied back into l, whichever set took the line,
          // because the reserved layer below must name its line.
          l.DetailID = lineB.DetailID;
        } else {
          lineA = l;
          linesA.Insert();
          l.DetailID = lineA.DetailID;
        }
        ++lines;
        if (!posted) {
          committed[{l.ItemID.str(), l.LocationFrom.str(), l.BinFrom.str()}] += l.ExtQuantity;
          // The layer repeats the line's item, DetailID and serial; the check matches a reserved
          // layer to its line by these three together.
          if (l.SerialID != 0) {
            layer = {};
            layer.ItemID = l.ItemID;
            layer.Quantity = 1;
            layer.UnitCost = 10;
            layer.SerialNo = l.SerialID;
            layer.LocationID = l.LocationFrom;
            layer.BinID = l.BinFrom;
            layer.QuantityReserved = 1;
            layer.Status = assemblyId != 0 ? "A" : "T";
            layer.DetailID = l.DetailID;
            layers.Insert();
          }
        }
      }
    }
    // One row per place, written only after all lines are summed. Each place is unique in the map,
    // so no stock row is inserted twice.
    for (const auto& [key, amount] : committed) {
      stock = {};
      stock.ItemID = std::get<0>(key);
      stock.LocationID = std::get<1>(key);
      stock.BinID = std::get<2>(key);
      stock.Quantity = 1000;
      stock.Committed = amount;
      stocks.Insert();
    }
    tx.Commit();
  }
};

// The same check as one statement on a connection of its own: the sums of the unposted lines per
// place against INITEM, places without a row, and reserved layers no unposted line holds.
std::int64_t SqlCheck(sqlite3* db) {
  // The counts added are: stock rows whose Committed differs from the open lines (a row without
  // lines must hold 0), non-zero sums without a stock row, reserved serial layers without a
  // matching open line, and serials on more than one open line. UNION ALL matters: UNION would
  // merge identical rows from the two sets and lose their quantity.
  static const char* kSql = R"SQL(
WITH open_a AS (SELECT TicketID FROM INTICKET WHERE Posted = 0 AND BatchID <> 65534),
     open_b AS (SELECT TicketID FROM INTICKB WHERE Posted = 0 AND BatchID <> 65534),
     asm_a AS (SELECT RecordID FROM INASHD WHERE TicketID IN open_a),
     asm_b AS (SELECT RecordID FROM INASHDB WHERE TicketID IN open_b),
     lines AS (
       SELECT ItemID, LocationFrom, BinFrom, ExtQuantity, DetailID, SerialID FROM INTKDET
        WHERE (AssemblyID = 0 AND TicketID IN open_a) OR (AssemblyID <> 0 AND AssemblyID IN asm_a)
       UNION ALL
       SELECT ItemID, LocationFrom, BinFrom, ExtQuantity, DetailID, SerialID FROM INTKDETB
        WHERE (AssemblyID = 0 AND TicketID IN open_b) OR (AssemblyID <> 0 AND AssemblyID IN asm_b)),
     sums AS (SELECT ItemID, LocationFrom, BinFrom, SUM(ExtQuantity) AS q FROM lines GROUP BY 1, 2, 3)
SELECT
  (SELECT COUNT(*) FROM INITEM i LEFT JOIN sums s
     ON s.ItemID = i.ItemID AND s.LocationFrom = i.LocationID AND s.BinFrom = i.BinID
   WHERE i.Committed <> COALESCE(s.q, 0))
+ (SELECT COUNT(*) FROM sums s WHERE s.q <> 0 AND NOT EXISTS
     (SELECT 1 FROM INITEM i WHERE i.ItemID = s.ItemID AND i.LocationID = s.LocationFrom AND i.BinID = s.BinFrom))
+ (SELECT COUNT(*) FROM INPURCH p WHERE p.SerialNo <> 0 AND (p.Status <> '' OR p.QuantityReserved <> 0)
     AND NOT EXISTS (SELECT 1 FROM lines l WHERE l.ItemID = p.ItemID AND l.DetailID = p.DetailID
                                              AND l.SerialID = p.SerialNo))
+ (SELECT COUNT(*) FROM (SELECT SerialID FROM lines WHERE SerialID <> 0 GROUP BY SerialID HAVING COUNT(*) > 1))
)SQL";
  sqlite3_stmt* st = nullptr;
  // Failure gives -1, which no real count can be, so it stands out in the printed result.
  if (sqlite3_prepare_v2(db, kSql, -1, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
    return -1;
  }
  std::int64_t problems = -1;
  if (sqlite3_step(st) == SQLITE_ROW) problems = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return problems;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number becomes 0 in atoi and is raised to 1, so the medians always have a
  // sample.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const bench::ScratchCompany company("plr_tickets_bench_");
  const std::filesystem::path& dir = company.path();
  auto t0 = bench::Clock::now();
  Builder b;
  b.Build();
  std::printf("built %lld lines, %zu stock rows in %.0f ms\n", static_cast<long long>(b.lines),
              b.committed.size(), bench::MsSince(t0));

  // Opened after Build has committed, since a separate connection sees only committed rows.
  sqlite3* db = bench::OpenReadOnly(data::Company::DatabasePath());
  std::vector<double> ours, sql;
  // Each run overwrites both counts, so the report shows those of the last run; they are printed
  // side by side to show whether the two checks agree.
  std::size_t problems = 0;
  std::int64_t sqlProblems = 0;
  for (int r = 0; r < runs; ++r) {
    auto library = [&] {
      auto s = bench::Clock::now();
      domain::StockInvariantReport report = domain::CheckStockInvariant();
      ours.push_back(bench::MsSince(s));
      problems = report.problems.size();
    };
    // Preparing and finalizing the statement happen inside SqlCheck and are timed with it in each
    // run.
    auto statement = [&] {
      auto s = bench::Clock::now();
      sqlProblems = SqlCheck(db);
      sql.push_back(bench::MsSince(s));
    };
    bench::Alternate(r, library, statement);
  }
  sqlite3_close(db);
  std::printf(
      "invariant check, 1,000,000 lines: library median %.0f ms (%zu problems), one SQL statement "
      "median %.0f ms (%lld problems), ratio %.2f (%d runs)\n",
      bench::Median(ours), problems, bench::Median(sql), static_cast<long long>(sqlProblems),
      bench::Median(ours) / bench::Median(sql), runs);

  // 2. The ticket form on a ticket of 2,000 lines.
  in::LibraryIni().Init(dir / "plrin.INI");
  pd::INIPATH = dir.string();
  pd::APPDATAFOLDER = dir.string();
  pd::USERID = "ADM";
  // Set inside the block and used after it; the block ends the transaction and its file managers
  // before the form is timed.
  std::uint32_t big = 0;
  {
    pd::INTICKETRecord header;
    data::FileManager headers(pd::INTICKETSchema(), header);
    pd::INTKDETRecord line;
    data::FileManager lines(pd::INTKDETSchema(), line);
    pd::INMASTERRecord item;
    data::FileManager items(pd::INMASTERSchema(), item);
    data::Transaction tx({headers, lines, items});
    for (int i = 0; i < kItems; ++i) {
      item = {};
      item.ItemID = Item(i);
      item.Description = "Item number " + std::to_string(i);
      item.Unit = "EA";
      items.Insert();
    }
    header = {};
    header.BatchID = 99;
    header.Type = "T";
    header.TicketNumber = "BIG";
    headers.Insert();
    big = header.TicketID;
    // These lines commit stock without updating INITEM, so this ticket must be made after the
    // invariant check has run, or it would add disagreements.
    for (int i = 0; i < 2000; ++i) {
      line = {};
      line.TicketID = big;
      line.Type = "Job";
      line.JobID = "J100";
      line.ItemID = Item(i);
      line.LocationFrom = "MAIN";
      line.BinFrom = "A1";
      line.Quantity = 1;
      line.ExtQuantity = 1;
      lines.Insert();
    }
    tx.Commit();
  }
  std::vector<double> form, reads;
  std::size_t rows = 0;
  // At least five rounds, even when fewer runs were asked for the slower check.
  for (int r = 0; r < std::max(runs, 5); ++r) {
    auto open = [&] {
      ui::ScriptDriver driver;
      ui::ScopedServices use({nullptr, &driver, &driver});
      // The script is laid down before the window opens: it notes the row count of the list, then
      // cancels, which lets UpdateINTicket return.
      driver.In("UpdateINTicket")
          .Do([&](ui::Window& w) { rows = static_cast<std::size_t>(w.Ctl(w.Id("?LIST")).list->RowCount()); })
          .Press("?CANCEL");
      // UpdateINTicket takes no arguments, so the ticket and the request are handed over in
      // globals, set anew each round. Fetching the header stays outside the timed part.
      domain::TicketFiles files(domain::FirstTicketSet());
      files.FetchHeader(big);
      pd::INT = files.header();
      pd::GLOBALREQUEST = 2;
      auto s = bench::Clock::now();
      in::UpdateINTicket();
      form.push_back(bench::MsSince(s));
    };
    // Opening the file managers is part of the time here. Each item is fetched by key through the
    // shared record, one fetch per line, and a count other than 2,000 is reported without stopping
    // the run.
    auto read = [&] {
      auto s = bench::Clock::now();
      domain::TicketFiles files(domain::FirstTicketSet());
      pd::INMASTERRecord item;
      data::FileManager items(pd::INMASTERSchema(), item);
      std::size_t n = 0;
      for (const domain::TicketLine& l : files.LinesOfTicket(big)) {
        item.ItemID = l.ItemID;
        if (items.TryFetch("KeyItemID") == data::Status::kOk) ++n;
      }
      reads.push_back(bench::MsSince(s));
      if (n != 2000) std::fprintf(stderr, "read %zu lines\n", n);
    };
    bench::Alternate(r, open, read);
  }
  std::printf(
      "ticket form on 2,000 lines (%zu rows shown): open and cancel median %.1f ms; reading the lines "
      "and their items median %.1f ms; ratio %.2f\n",
      rows, bench::Median(form), bench::Median(reads), bench::Median(form) / bench::Median(reads));
  return 0;
}
