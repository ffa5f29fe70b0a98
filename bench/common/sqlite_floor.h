// The hand-written SQLite side of the benchmarks: the company's database opened read-only on a
// connection of its own, statements prepared; a failure ends the program with a message.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>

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

// Opens the database, prepares `sql` (then `bind` sets its parameters, when given), hands every row
// to `row` and closes it all; answers the milliseconds taken by the whole.
double TimedQuery(const std::filesystem::path& db, const char* sql,
                  const std::function<void(sqlite3_stmt*)>& row,
                  const std::function<void(sqlite3_stmt*)>& bind = {});

}  // namespace plr::bench
