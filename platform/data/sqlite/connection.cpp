#include "platform/data/sqlite/connection.h"

#include <cstdlib>
#include <mutex>

#include "platform/data/sqlite/codec.h"
#include "platform/data/sqlite/ddl.h"

namespace plr::data::sqlite {

Status DriverFailure(sqlite3* db, int rc, Where where) {
  const char* message = nullptr;
  if (db != nullptr && sqlite3_errcode(db) != SQLITE_OK) message = sqlite3_errmsg(db);
  return db::CodeFailure(rc, message != nullptr ? message : sqlite3_errstr(rc), where);
}

Connection::~Connection() {
  DropStatements();
  if (transactionDepth() > 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db_);
}

// Each value is looked up once (sqlite3_column_value) and read from there, rather than once for its
// type and again for its value and its length. The connection is used by its own thread only.
void Cursor::AppendCells(int first, int count, std::vector<db::Cell>& cells, std::string& text) const {
  const std::size_t at = cells.size();
  cells.resize(at + static_cast<std::size_t>(count));
  db::Cell* out = cells.data() + at;
  for (int i = 0; i < count; ++i) {
    sqlite3_value* v = sqlite3_column_value(stmt_, first + i);
    db::Cell& cell = out[i];
    cell.type = sqlite3_value_type(v);
    switch (cell.type) {
      case SQLITE_INTEGER:
        cell.SetInt(sqlite3_value_int64(v));
        break;
      case SQLITE_FLOAT:
        cell.SetReal(sqlite3_value_double(v));
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB: {  // bytes read as a text, as a fetch reads them
        cell.type = SQLITE_TEXT;
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        cell.SetText(std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(v))), text);
        break;
      }
      default:
        break;
    }
  }
}

int Connection::Compile(const std::string& sql, std::unique_ptr<db::Cursor>& out) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return rc;
  }
  out = std::make_unique<Cursor>(stmt, true);
  return SQLITE_OK;
}

int Connection::Exec(const std::string& sql) {
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

int Connection::BeginWrite(std::chrono::milliseconds timeout) {
  const long long kept = busyTimeoutMs();
  sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
  const int rc = Exec("BEGIN IMMEDIATE");
  sqlite3_busy_timeout(db_, static_cast<int>(kept));
  return rc;
}

std::string Connection::ErrorMessage(int rc) {
  const char* message = nullptr;
  if (sqlite3_errcode(db_) != SQLITE_OK) message = sqlite3_errmsg(db_);
  return message != nullptr ? message : sqlite3_errstr(rc);
}

std::int64_t Connection::DataVersion() {
  Statement st;
  if (Prepare(std::string("PRAGMA data_version"), st) != SQLITE_OK || st->Step() != SQLITE_ROW) return -1;
  return st->ColumnInt64(0);
}

bool Connection::PlanSortsAll(const std::string& select) {
  Statement st;
  if (Prepare("EXPLAIN QUERY PLAN " + select, st) != SQLITE_OK) return false;
  bool sort = false;
  while (st->Step() == SQLITE_ROW) {
    if (st->ColumnText(3).find("B-TREE FOR ORDER BY") != std::string_view::npos) sort = true;
  }
  return sort;
}

void Connection::ApplyBusyTimeout(std::chrono::milliseconds timeout) {
  sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
}

Status Connection::EnsureMeta(Where where) {
  return sqlite::EnsureMeta(*this, where);
}

Status Connection::EnsureTable(const FileSchema& schema) {
  return sqlite::EnsureTable(*this, schema);
}

// Runs PRAGMA quick_check for at most `budget`. False when it found damage (or the driver reported
// it); true when the file is sound or the time ran out first.
bool Connection::QuickCheck(std::chrono::milliseconds budget) {
  if (budget.count() <= 0) return true;
  struct Clock {
    std::chrono::steady_clock::time_point end;
  } clock{std::chrono::steady_clock::now() + budget};
  sqlite3_progress_handler(
      db_, 1000,
      [](void* p) -> int { return std::chrono::steady_clock::now() > static_cast<Clock*>(p)->end ? 1 : 0; },
      &clock);
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &st, nullptr);
  bool sound = true;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sound = text != nullptr && std::string_view(text) == "ok";
    }
  }
  const int primary = rc & 0xFF;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) sound = false;
  sqlite3_finalize(st);
  sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  return sound;
}

int Connection::Indexes(const std::string& table, std::vector<std::pair<std::string, std::string>>& out) {
  Statement st;
  int rc = Prepare(
      std::string("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql "
                  "IS NOT NULL ORDER BY name"),
      st);
  if (rc != SQLITE_OK) return rc;
  st->BindText(1, table);
  while ((rc = st->Step()) == SQLITE_ROW) out.emplace_back(st->ColumnText(0), st->ColumnText(1));
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Connection::CreateTable(const std::string& table, const std::vector<FieldDef>& columns) {
  std::string sql = "CREATE TABLE " + Quote(table) + " (\"plr_row\" INTEGER PRIMARY KEY AUTOINCREMENT";
  for (const auto& f : columns) sql += ", " + Quote(f.name) + " " + ColumnDeclaration(f);
  return Exec(sql + ")");
}

int Connection::LastRowId(const std::string& table, std::int64_t& out) {
  out = 0;
  Statement st;
  int rc = Prepare(std::string("SELECT seq FROM sqlite_sequence WHERE name = ?1"), st);
  if (rc != SQLITE_OK) return rc;
  st->BindText(1, table);
  rc = st->Step();
  if (rc == SQLITE_ROW) out = st->ColumnInt64(0);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Connection::HoldsCompany(bool& out) {
  out = false;
  Statement st;
  int rc =
      Prepare(std::string("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'plr_files'"), st);
  if (rc != SQLITE_OK) return rc;
  rc = st->Step();
  out = rc == SQLITE_ROW;
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Connection::RowsCopied(const std::string& table, std::int64_t lastRowId) {
  // AUTOINCREMENT keeps the highest row id given in sqlite_sequence.
  Statement st;
  int rc = Prepare(
      "INSERT OR REPLACE INTO sqlite_sequence(rowid, name, seq) SELECT (SELECT rowid FROM "
      "sqlite_sequence WHERE name = ?1), ?1, max(?2, (SELECT COALESCE(MAX(rowid), 0) FROM " +
          Quote(table) + "))",
      st);
  if (rc != SQLITE_OK) return rc;
  st->BindText(1, table);
  st->BindInt64(2, lastRowId);
  rc = st->Step();
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

namespace {

// The engine's page caches take their page buffers from one block set aside at its start, room for
// as many pages as a writing transaction keeps before it spills (64 MiB of 4 KiB pages; larger pages
// and pages beyond it come from the heap). A transaction that changes pages all over the order indexes
// holds thousands of them, each a heap block of a page and a bit that went back to the heap at its
// end: the next one's page reads then spent most of their time in the heap's search for a block
// (inserts 2 to 3 times slower from the second transaction on). The block is virtual memory until
// pages are read into it. It can only be given before the engine starts; if something in the process
// started it already, the caches keep taking pages from the heap.
void SetUpPageMemory() {
  static std::once_flag once;
  std::call_once(once, [] {
    int header = 0;
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK) return;
    constexpr int kPages = 16384;
    const int slot = (4096 + header + 7) / 8 * 8;
    static void* block = std::malloc(static_cast<std::size_t>(slot) * kPages);
    if (block != nullptr) sqlite3_config(SQLITE_CONFIG_PAGECACHE, block, slot, kPages);
  });
}

}  // namespace

int OpenDatabase(const std::filesystem::path& path, bool create, std::chrono::milliseconds busyTimeout,
                 sqlite3** out) {
  *out = nullptr;
  SetUpPageMemory();
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
    rc = RegisterFunctions(db);
  }
  // A writing transaction keeps up to 64 MiB of changed pages before it writes any of them out
  // ahead of its commit (the cache itself is 32 MiB): a run of inserts changes pages all over the
  // list order indexes, and spilling them mid-transaction costs about a third of its time. The cache
  // returns to its size once the pages are written.
  // Pages the cache does not hold are read through a mapping of the file (up to 2 GiB, the most the
  // engine maps) instead of one read call each: an insert reads a leaf page in each order index whose
  // new entry lands at a random place, and those calls were about a quarter of its time. Writes go
  // through the journal and the file's write calls, synced as before.
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(db,
                      "PRAGMA synchronous=FULL; PRAGMA cache_size=-32768; PRAGMA cache_spill=16384; "
                      "PRAGMA temp.cache_size=-16384; PRAGMA mmap_size=2147483648",
                      nullptr, nullptr, nullptr);
  // Reading the schema tells a database from any other file.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  *out = db;
  return rc;
}

int OpenConnection(const std::filesystem::path& path, bool create, bool opening,
                   std::chrono::milliseconds busyTimeout, std::unique_ptr<db::Connection>& out,
                   std::string& message) {
  sqlite3* raw = nullptr;
  int rc = OpenDatabase(path, create, busyTimeout, &raw);
  // WAL lets readers go on while one user writes; the setting stays with the database.
  if (rc == SQLITE_OK && opening)
    rc = sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    const char* m =
        raw != nullptr && sqlite3_errcode(raw) != SQLITE_OK ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    message = m != nullptr ? m : "";
    sqlite3_close_v2(raw);
    return rc;
  }
  auto c = std::make_unique<Connection>(raw, 0);
  c->SetBusyTimeout(busyTimeout);
  out = std::move(c);
  return SQLITE_OK;
}

}  // namespace plr::data::sqlite
