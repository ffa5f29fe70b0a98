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

double TimedQuery(const std::filesystem::path& db, const char* sql,
                  const std::function<void(sqlite3_stmt*)>& row,
                  const std::function<void(sqlite3_stmt*)>& bind) {
  const auto start = Clock::now();
  sqlite3* handle = OpenReadOnly(db);
  sqlite3_stmt* st = Prepare(handle, sql);
  if (bind) bind(st);
  while (sqlite3_step(st) == SQLITE_ROW) row(st);
  sqlite3_finalize(st);
  sqlite3_close(handle);
  return MsSince(start);
}

}  // namespace plr::bench
