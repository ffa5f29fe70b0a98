// The calling thread's connection to the company database, its prepared statements, and the
// translation of driver results into Status and error state.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/data/schema.h"
#include "platform/data/status.h"

namespace plr::data::sqlite {

// What a failure is reported against.
struct Where {
  std::string_view file;
  std::string_view action;
};

// Sets the thread's error state for a driver result and answers its Status.
Status DriverFailure(sqlite3* db, int rc, Where where);
// Sets the thread's error state for an outcome that is not a driver failure.
Status Failure(Status s, Where where, std::string key = {});
// Damage of the company database: noted when the driver answers SQLITE_CORRUPT or SQLITE_NOTADB
// (DriverFailure) or the check at open finds it; forgotten when a company is opened or closed.
// While noted, nothing is written: WriteConnectionFor and transactions answer kDriverError with
// kDamagedMessage.
inline constexpr const char* kDamagedMessage =
    "the company database is damaged; nothing more is written to it. Restore it from a backup";
void NoteDamaged();
void ForgetDamaged();
bool Damaged();
Status DamagedFailure(Where where);

// Sets the thread's error state for a row holding a value its field cannot take (see StoredFits):
// a file system error naming the field and the row, as for a damaged page.
Status BadValueFailure(std::string_view field, std::int64_t rowId, Where where);

// Key of a statement prepared for one file: the schema and an operation code.
struct StatementKey {
  const void* owner;
  std::uint64_t code;
  friend bool operator==(const StatementKey&, const StatementKey&) = default;
};
struct StatementKeyHash {
  std::size_t operator()(const StatementKey& k) const noexcept {
    return std::hash<const void*>()(k.owner) ^ (std::hash<std::uint64_t>()(k.code) * 0x9E3779B97F4A7C15ull);
  }
};

class Connection;

// A prepared statement in use: reset (and finalized when it was not cached) when it goes out of scope,
// so no read stays open between operations.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3_stmt* stmt, bool owned) : stmt_(stmt), owned_(owned) {}
  Statement(Statement&& o) noexcept : stmt_(o.stmt_), owned_(o.owned_) { o.stmt_ = nullptr; }
  Statement& operator=(Statement&& o) noexcept {
    if (this != &o) {
      Release();
      stmt_ = o.stmt_;
      owned_ = o.owned_;
      o.stmt_ = nullptr;
    }
    return *this;
  }
  ~Statement() { Release(); }
  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

 private:
  void Release();
  sqlite3_stmt* stmt_ = nullptr;
  bool owned_ = false;
};

class Connection {
 public:
  Connection(sqlite3* db, std::uint64_t generation) : db_(db), generation_(generation) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return db_; }
  std::uint64_t generation() const { return generation_; }
  void SetGeneration(std::uint64_t generation) { generation_ = generation; }

  // A cached statement for `sql`; a fresh one when the cached one is in use.
  int Prepare(const std::string& sql, Statement& out);
  // A cached statement found by key; `build` makes its SQL on first use.
  template <class Build>
  int Prepare(const StatementKey& key, Build&& build, Statement& out) {
    auto it = byKey_.find(key);
    if (it != byKey_.end() && !sqlite3_stmt_busy(it->second)) {
      out = Statement(it->second, false);
      return SQLITE_OK;
    }
    return PrepareKeyed(key, build(), it != byKey_.end(), out);
  }
  // Runs SQL without results.
  int Exec(const char* sql);

  // Files whose tables are known to be up to date on this connection.
  std::unordered_set<const FileSchema*>& ensured() { return ensured_; }
  int& transactionDepth() { return transactionDepth_; }
  // Counts the writes this connection made to the files (and rollbacks), so that work derived from
  // the data (a view's sorted order) knows when to be redone.
  std::uint64_t writes() const { return writes_; }
  void NoteWrite() { ++writes_; }
  void SetBusyTimeout(std::chrono::milliseconds timeout);
  long long busyTimeoutMs() const { return busyMs_; }

 private:
  int PrepareKeyed(const StatementKey& key, const std::string& sql, bool busy, Statement& out);
  sqlite3* db_;
  std::uint64_t generation_;
  std::unordered_map<std::string, sqlite3_stmt*> bySql_;
  std::unordered_map<StatementKey, sqlite3_stmt*, StatementKeyHash> byKey_;
  std::unordered_set<const FileSchema*> ensured_;
  int transactionDepth_ = 0;
  std::uint64_t writes_ = 0;
  long long busyMs_ = -1;
};

// The calling thread's connection to the current company, opened on first use; its tables for
// `schema` are made up to date on first use of the file. nullptr with the error state set when
// there is no company or the database cannot be opened.
Connection* ThreadConnection(Where where);
Connection* ThreadConnectionFor(const FileSchema& schema, Where where);
// ThreadConnectionFor for a write: nullptr (and the error state set) when the database is damaged.
Connection* WriteConnectionFor(const FileSchema& schema, Where where);
// The calling thread's connection when it has one (never opens one).
Connection* ExistingThreadConnection();

// Opens a connection to a database file with the house settings (WAL, collation, busy timeout).
int OpenDatabase(const std::filesystem::path& path, bool create, std::chrono::milliseconds busyTimeout,
                 sqlite3** out);

// Quoted SQL identifier.
std::string Quote(std::string_view name);

}  // namespace plr::data::sqlite
