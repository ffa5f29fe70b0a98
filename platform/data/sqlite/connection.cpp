#include "platform/data/sqlite/connection.h"

#include <atomic>

#include "platform/data/sqlite/codec.h"

namespace plr::data::sqlite {

namespace {
std::atomic<bool> damaged{false};

// Compiles a statement to be kept and reused; on failure `stmt` is null.
int PrepareKept(sqlite3* db, const std::string& sql, sqlite3_stmt** stmt) {
  *stmt = nullptr;
  const int rc =
      sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  return rc;
}
}  // namespace

void NoteDamaged() {
  damaged.store(true);
}
void ForgetDamaged() {
  damaged.store(false);
}
bool Damaged() {
  return damaged.load();
}

Status DamagedFailure(Where where) {
  ErrorState e;
  e.code = static_cast<int>(Status::kDriverError);
  e.driverMessage = kDamagedMessage;
  e.driverCode = SQLITE_CORRUPT;
  e.file = std::string(where.file);
  e.action = std::string(where.action);
  SetError(std::move(e));
  return Status::kDriverError;
}

Connection* WriteConnectionFor(const FileSchema& schema, Where where) {
  if (Damaged()) {
    DamagedFailure(where);
    return nullptr;
  }
  return ThreadConnectionFor(schema, where);
}

Status DriverFailure(sqlite3* db, int rc, Where where) {
  ErrorState e;
  const int primary = rc & 0xFF;
  // The driver found the file damaged: nothing more is written to it.
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) NoteDamaged();
  switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      e.code = static_cast<int>(Status::kBusy);
      break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      e.code = static_cast<int>(Status::kAccessDenied);
      break;
    case SQLITE_CONSTRAINT:
      e.code = (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
                   ? static_cast<int>(Status::kDuplicateKey)
                   : static_cast<int>(Status::kDriverError);
      break;
    default:
      e.code = static_cast<int>(Status::kDriverError);
      break;
  }
  const char* message = nullptr;
  if (db != nullptr && sqlite3_errcode(db) != SQLITE_OK) message = sqlite3_errmsg(db);
  e.driverMessage = message != nullptr ? message : sqlite3_errstr(rc);
  e.driverCode = rc;
  e.file = std::string(where.file);
  e.action = std::string(where.action);
  SetError(std::move(e));
  return static_cast<Status>(LastError().code);
}

Status Failure(Status s, Where where, std::string key) {
  ErrorState e;
  e.code = static_cast<int>(s);
  e.file = std::string(where.file);
  e.action = std::string(where.action);
  e.key = std::move(key);
  SetError(std::move(e));
  return s;
}

Status BadValueFailure(std::string_view field, std::int64_t rowId, Where where) {
  ErrorState e;
  e.code = static_cast<int>(Status::kDriverError);
  e.driverMessage = "the value stored in " + std::string(field) + " of row " + std::to_string(rowId) +
                    " is out of range";
  e.driverCode = SQLITE_MISMATCH;
  e.file = std::string(where.file);
  e.action = std::string(where.action);
  SetError(std::move(e));
  return Status::kDriverError;
}

void Statement::Release() {
  if (stmt_ == nullptr) return;
  if (owned_) {
    sqlite3_finalize(stmt_);
  } else {
    sqlite3_reset(stmt_);
  }
  stmt_ = nullptr;
}

Connection::~Connection() {
  for (auto& [sql, stmt] : bySql_) sqlite3_finalize(stmt);
  for (auto& [key, stmt] : byKey_) sqlite3_finalize(stmt);
  if (transactionDepth_ > 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db_);
}

int Connection::Prepare(const std::string& sql, Statement& out) {
  auto it = bySql_.find(sql);
  if (it == bySql_.end() && bySql_.size() >= 256) {
    // Statements of views come and go with their definitions: keep the cache bounded.
    for (auto i = bySql_.begin(); i != bySql_.end();) {
      if (sqlite3_stmt_busy(i->second)) {
        ++i;
      } else {
        sqlite3_finalize(i->second);
        i = bySql_.erase(i);
      }
    }
    it = bySql_.end();
  }
  if (it != bySql_.end() && !sqlite3_stmt_busy(it->second)) {
    out = Statement(it->second, false);
    return SQLITE_OK;
  }
  sqlite3_stmt* stmt = nullptr;
  if (const int rc = PrepareKept(db_, sql, &stmt); rc != SQLITE_OK) return rc;
  if (it == bySql_.end()) {
    bySql_.emplace(sql, stmt);
    out = Statement(stmt, false);
  } else {
    out = Statement(stmt, true);
  }
  return SQLITE_OK;
}

int Connection::PrepareKeyed(const StatementKey& key, const std::string& sql, bool busy, Statement& out) {
  sqlite3_stmt* stmt = nullptr;
  if (const int rc = PrepareKept(db_, sql, &stmt); rc != SQLITE_OK) return rc;
  if (busy) {
    out = Statement(stmt, true);
  } else {
    byKey_.emplace(key, stmt);
    out = Statement(stmt, false);
  }
  return SQLITE_OK;
}

int Connection::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

void Connection::SetBusyTimeout(std::chrono::milliseconds timeout) {
  busyMs_ = timeout.count();
  sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
}

int OpenDatabase(const std::filesystem::path& path, bool create, std::chrono::milliseconds busyTimeout,
                 sqlite3** out) {
  *out = nullptr;
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
    rc = RegisterFunctions(db);
  }
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(db, "PRAGMA synchronous=FULL; PRAGMA cache_size=-32768; PRAGMA temp.cache_size=-16384",
                      nullptr, nullptr, nullptr);
  // Reading the schema tells a database from any other file.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  *out = db;
  return rc;
}

std::string Quote(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace plr::data::sqlite
