// The pick ticket listing over a company against a hand-written floor producing the same text (every
// posted ticket with its lines, an assembly ticket's assemblies with their components, each ticket's
// totals and the grand totals), in the same run, alternating which side runs first.
//
//   ticket_list_bench <company folder> [rounds] [library|floor]
//                     (default 3 rounds; with library or floor only that side runs, once, for an
//                      instruction count by perf stat)
//
// Both sides make each entry's text as the listing exports it (ticket number, description, date,
// item, from, area, destination, quantity, price; a ticket's totals; a blank line after each ticket)
// and keep only a digest of it, so neither holds the listing. The library's side is the listing's
// own reading (ComputeTicketList, as the report's body calls it, one entry at a time); the floor reads
// the same rows by hand from SQLite: the posted tickets in id order on one statement, and for each
// ticket its lines (or its assemblies, and for each its components) by one prepared statement each,
// rebound per ticket, all in one read transaction.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench/common/bench_common.h"
#include "bench/common/sqlite_floor.h"
#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/company.h"
#include "plrin/reports/movement_common.h"
#include "plrin/reports/movement_reports.h"
#include "suite/plrdata/files/limits.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
using bench::Clock;
using core::Decimal;
namespace rp = plr::in::reports;

namespace {

struct Result {
  double ms = 0;
  long long entries = 0;
  std::uint64_t digest = 1469598103934665603ull;
  std::uint64_t bytes = 0;
  Decimal totalQuantity, grandTotal;

  void Add(const std::string& text) {
    for (const char c : text) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    digest = (digest ^ '\n') * 1099511628211ull;
    bytes += text.size() + 1;
    ++entries;
  }
};

std::string Number(const Decimal& d) {
  return core::Clip(core::Format(d, "@n-15.2"));
}

// An entry's text as the listing exports it.
std::string LineText(bool first, std::string_view number, std::string_view description, core::Date date,
                     std::string_view item, std::string_view from, std::string_view bin,
                     std::string_view destination, const Decimal& quantity, const Decimal& price) {
  std::string out;
  if (first) {
    out.append(number)
        .append("\t")
        .append(description)
        .append("\t")
        .append(rp::movement::DateText(date, "@d1b"));
  } else {
    out.append("\t\t");
  }
  out.append("\t").append(core::ClipView(item)).append("\t").append(from).append("\t").append(bin);
  out.append("\t")
      .append(destination)
      .append("\t")
      .append(Number(quantity))
      .append("\t")
      .append(Number(price));
  return out;
}
std::string TotalsText(const Decimal& quantity, const Decimal& price) {
  return "\t\t\t\t\t\tTicket Totals:\t" + Number(quantity) + "\t" + Number(price);
}

[[gnu::noinline]] Result RunLibrary() {
  Result r;
  const auto t0 = Clock::now();
  const rp::TicketListing t = rp::ComputeTicketList({}, {}, [&](const rp::TicketListEntry& e) {
    switch (e.kind) {
      case rp::TicketListEntry::kLine:
        r.Add(LineText(e.first, e.ticketNumber, e.ticketDescription, e.date, e.item, e.locationFrom,
                       e.binFrom, e.destination, e.quantity, e.price));
        break;
      case rp::TicketListEntry::kTotals:
        r.Add(TotalsText(e.quantity, e.price));
        break;
      case rp::TicketListEntry::kSpace:
        r.Add("");
        break;
    }
  });
  r.totalQuantity = t.totalQuantity;
  r.grandTotal = t.grandTotal;
  r.ms = bench::Ms(t0, Clock::now());
  return r;
}

std::string Clipped(sqlite3_stmt* st, int c) {
  return core::Clip(bench::TextView(st, c));
}

// Where a line's stock goes, by its type.
std::string Destination(sqlite3_stmt* st) {
  const std::string type = Clipped(st, 3);
  if (type == "Location") return "Location: " + Clipped(st, 4) + " " + Clipped(st, 5);
  if (type == "Job") return "Job: " + Clipped(st, 6) + " " + Clipped(st, 7);
  if (type == "Equipment") return "Equipment: " + Clipped(st, 8) + " " + Clipped(st, 9);
  if (type == "GL Account") return "Account: " + Clipped(st, 10);
  if (type == "Add") return "Added to: " + Clipped(st, 4) + " " + Clipped(st, 5);
  if (type == "Remove") return "Removed from Stock";
  return {};
}

[[gnu::noinline]] Result RunFloor(sqlite3* handle) {
  Result r;
  const auto t0 = Clock::now();
  sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* tickets = bench::Prepare(handle,
                                         "SELECT TicketID, TicketNumber, Description, Date, Type FROM "
                                         "INTICKET WHERE Posted <> 0 ORDER BY TicketID");
  const char* kLine =
      "SELECT ItemID, LocationFrom, BinFrom, Type, LocationTo, BinTo, JobID, CostCode, EquipmentID, "
      "CostCategory, "
      "Account, Quantity, ExtQuantity, NetSalesPrice FROM INTKDET ";
  sqlite3_stmt* lines =
      bench::Prepare(handle, (std::string(kLine) + "WHERE TicketID = ?1 ORDER BY rowid").c_str());
  sqlite3_stmt* components =
      bench::Prepare(handle, (std::string(kLine) + "WHERE AssemblyID = ?1 ORDER BY rowid").c_str());
  sqlite3_stmt* assemblies = bench::Prepare(
      handle,
      "SELECT RecordID, ItemID, Quantity, Location, Bin FROM INASHD WHERE TicketID = ?1 ORDER BY rowid");
  Decimal ticketQty, ticketTotal;
  while (sqlite3_step(tickets) == SQLITE_ROW) {
    const std::string number = Clipped(tickets, 1), description = Clipped(tickets, 2);
    const core::Date date(static_cast<std::int32_t>(sqlite3_column_int64(tickets, 3)));
    bool first = true, counted = false;
    const auto add = [&](const std::string& item, const std::string& from, const std::string& bin,
                         const std::string& destination, const Decimal& quantity, const Decimal& price,
                         bool counts) {
      r.Add(LineText(first, number, description, date, item, from, bin, destination, quantity, price));
      first = false;
      if (!counts) return;
      const Decimal q = quantity.Round(2), p = price.Round(2);
      ticketQty += q;
      ticketTotal += p;
      r.totalQuantity += q;
      r.grandTotal += p;
      counted = true;
    };
    const auto line = [&](sqlite3_stmt* st, bool component, const std::string& at) {
      const Decimal quantity = rp::RepairedExtQuantity(Decimal::FromParts(sqlite3_column_int64(st, 11), 4),
                                                       Decimal::FromParts(sqlite3_column_int64(st, 12), 4));
      const Decimal price = Decimal::FromParts(sqlite3_column_int64(st, 13), 4);
      std::string item = Clipped(st, 0);
      if (component) item = ("   " + item).substr(0, 25);
      add(item, Clipped(st, 1), Clipped(st, 2), component ? "Asmbly at Loc: " + at : Destination(st),
          quantity, price, true);
    };
    const std::int64_t id = sqlite3_column_int64(tickets, 0);
    if (Clipped(tickets, 4) != "A") {
      sqlite3_bind_int64(lines, 1, id);
      while (sqlite3_step(lines) == SQLITE_ROW) line(lines, false, {});
      sqlite3_reset(lines);
    } else {
      sqlite3_bind_int64(assemblies, 1, id);
      while (sqlite3_step(assemblies) == SQLITE_ROW) {
        const std::string at = Clipped(assemblies, 3) + " " + Clipped(assemblies, 4);
        add(Clipped(assemblies, 1), "Components", "Below", "Location: " + at,
            Decimal::FromParts(sqlite3_column_int64(assemblies, 2), 2), Decimal(), false);
        sqlite3_bind_int64(components, 1, sqlite3_column_int64(assemblies, 0));
        while (sqlite3_step(components) == SQLITE_ROW) line(components, true, at);
        sqlite3_reset(components);
      }
      sqlite3_reset(assemblies);
    }
    if (counted) {
      r.Add(TotalsText(ticketQty, ticketTotal));
      r.Add("");
      ticketQty = Decimal(0);
      ticketTotal = Decimal(0);
    }
  }
  for (sqlite3_stmt* st : {tickets, lines, components, assemblies}) sqlite3_finalize(st);
  sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
  r.ms = bench::Ms(t0, Clock::now());
  return r;
}

bool Same(const Result& lib, const Result& floor) {
  if (lib.digest == floor.digest && lib.entries == floor.entries && lib.bytes == floor.bytes &&
      lib.totalQuantity == floor.totalQuantity && lib.grandTotal == floor.grandTotal) {
    return true;
  }
  std::printf(
      "  the sides differ: %lld entries, %llu bytes, digest %016llx, totals %s %s / floor %lld, %llu, "
      "%016llx, %s %s\n",
      lib.entries, static_cast<unsigned long long>(lib.bytes), static_cast<unsigned long long>(lib.digest),
      lib.totalQuantity.ToString().c_str(), lib.grandTotal.ToString().c_str(), floor.entries,
      static_cast<unsigned long long>(floor.bytes), static_cast<unsigned long long>(floor.digest),
      floor.totalQuantity.ToString().c_str(), floor.grandTotal.ToString().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ticket_list_bench <company folder> [rounds] [library|floor]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int rounds = bench::IntArg(argc, argv, 2, 3);
  const std::string only = argc > 3 ? argv[3] : "";
  bench::OpenCompany(folder);
  sqlite3* handle = bench::OpenReadOnly(folder / data::Company::kDatabaseName);
  if (!only.empty()) {
    const Result r = only == "floor" ? RunFloor(handle) : RunLibrary();
    std::printf("%s: %lld entries, %llu bytes, digest %016llx in %.1f ms\n", only.c_str(), r.entries,
                static_cast<unsigned long long>(r.bytes), static_cast<unsigned long long>(r.digest), r.ms);
  } else {
    std::printf("%-6s %12s %12s %10s %12s\n", "round", "library ms", "SQL ms", "ratio", "entries");
    bool allSame = true;
    const double median = bench::CompareRounds<Result>(
        rounds, RunLibrary, [&] { return RunFloor(handle); },
        [&](int round, const Result& lib, const Result& sql, double ratio) {
          std::printf("%-6d %12.1f %12.1f %9.2fx %12lld\n", round, lib.ms, sql.ms, ratio, lib.entries);
          allSame = Same(lib, sql) && allSame;
        });
    std::printf("median ratio %.2fx\n", median);
    if (allSame) std::printf("both sides made the same text, entry by entry, in every round\n");
    if (!allSame) return 1;
  }
  sqlite3_close(handle);
  data::Company::Close();
  return 0;
}
