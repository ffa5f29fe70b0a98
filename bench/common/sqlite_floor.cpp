/*
 * Runs hand-written SQL for the benchmarks through the SQLite C API. A connection from
 * OpenReadOnly goes to Prepare, and the statement is then stepped row by row, its columns read
 * with Text or TextView. RowCount and TimedQuery finalize the statements they prepare; other
 * callers of Prepare must do so themselves before closing the connection.
 */
#include "bench/common/sqlite_floor.h"

#include <cstdio>
#include <cstdlib>

#include "bench/common/bench_common.h"

namespace plr::bench {

sqlite3* OpenReadOnly(const std::filesystem::path& db) {
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s\n", db.c_str());
    std::exit(1);
  }
  sqlite3_exec(handle, kLibraryReadSettings, nullptr, nullptr, nullptr);
  return handle;
}

sqlite3_stmt* Prepare(sqlite3* handle, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(handle, sql, -1, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "floor query: %s\n", sqlite3_errmsg(handle));
    std::exit(1);
  }
  return st;
}

std::string Text(sqlite3_stmt* st, int c) {
  const unsigned char* t = sqlite3_column_text(st, c);
  return t != nullptr ? reinterpret_cast<const char*>(t) : "";
}

std::string_view TextView(sqlite3_stmt* st, int c) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
  // The text is fetched before its length because sqlite3_column_text may convert the value, and
  // the byte count must be that of the converted text.
  return t != nullptr ? std::string_view(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c)))
                      : std::string_view();
}

std::int64_t RoundedQuotient(__int128 n, __int128 d) {
  const bool negative = n < 0;
  const __int128 magnitude = negative ? -n : n;
  __int128 q = magnitude / d;
  const __int128 r = magnitude % d;
  // Comparing r with d - r avoids doubling r, which could overflow. For -7 / 2, q is 3 and r is 1;
  // 1 >= 1 lifts q to 4, giving -4.
  if (r >= d - r) ++q;
  return static_cast<std::int64_t>(negative ? -q : q);
}

std::size_t RowCount(sqlite3* handle, const char* table) {
  // SQLite cannot bind a table name as a parameter, so it is spliced in as a quoted identifier.
  sqlite3_stmt* st = Prepare(handle, (std::string("SELECT count(*) FROM \"") + table + "\"").c_str());
  const std::int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
  sqlite3_finalize(st);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

double TimedQuery(const std::filesystem::path& db, const char* sql,
                  const std::function<void(sqlite3_stmt*)>& row,
                  const std::function<void(sqlite3_stmt*)>& bind) {
  const auto start = Clock::now();
  sqlite3* handle = OpenReadOnly(db);
  sqlite3_stmt* st = Prepare(handle, sql);
  // Calling an empty std::function throws, so the default bind is skipped.
  if (bind) bind(st);
  while (sqlite3_step(st) == SQLITE_ROW) row(st);
  sqlite3_finalize(st);
  sqlite3_close(handle);
  return MsSince(start);
}

}  // namespace plr::bench
