// The hand-written SQLite side of the benchmarks: the company's database opened read-only on a
// connection of its own, statements prepared; a failure ends the program with a message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace plr::bench {

// The page cache and file mapping the library's connections use (sqlite/connection.cpp), so that a
// hand-written side reads pages as the library does.
inline constexpr const char* kLibraryReadSettings = "PRAGMA cache_size=-32768; PRAGMA mmap_size=2147483648";

// Opens the database read-only with the library's read settings and, as the library's connections
// are opened, without the engine's locking of each call (a connection that locks pays two mutex
// calls for every column it reads).
sqlite3* OpenReadOnly(const std::filesystem::path& db);
sqlite3_stmt* Prepare(sqlite3* handle, const char* sql);
// Column `c` of the row as text ("" for NULL).
std::string Text(sqlite3_stmt* st, int c);

// Column `c` of the row as a view of the engine's own text ("" for NULL), valid until the next step.
std::string_view TextView(sqlite3_stmt* st, int c);

// n / d rounded half away from zero (d > 0), as the library's decimals round.
std::int64_t RoundedQuotient(__int128 n, __int128 d);

// The rows of a table (SELECT count(*)), to place the lines made from them once.
std::size_t RowCount(sqlite3* handle, const char* table);

// Prepares `sql`, hands every row to `row` and finalizes it.
template <class Row>
void EachRow(sqlite3* handle, const char* sql, const Row& row) {
  sqlite3_stmt* st = Prepare(handle, sql);
  while (sqlite3_step(st) == SQLITE_ROW) row(st);
  sqlite3_finalize(st);
}

// Opens the database, prepares `sql` (then `bind` sets its parameters, when given), hands every row
// to `row` and closes it all; answers the milliseconds taken by the whole.
double TimedQuery(const std::filesystem::path& db, const char* sql,
                  const std::function<void(sqlite3_stmt*)>& row,
                  const std::function<void(sqlite3_stmt*)>& bind = {});

}  // namespace plr::bench
