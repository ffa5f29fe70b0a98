#include "platform/data/postgres/connection.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/data/postgres/ddl.h"
#include "platform/data/postgres/dialect.h"

namespace plr::data::postgres {

namespace {

// Type numbers of the server's built-in types.
constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kOidOid = 26, kFloat4Oid = 700,
              kFloat8Oid = 701, kNumericOid = 1700, kTextOid = 25;

// The lock of a writing transaction (see Connection::LockValues), and the savepoint a write inside a
// transaction runs under.
const std::string kLockSql =
    "SELECT set_config('lock_timeout', $1, true), pg_advisory_xact_lock($2::bigint), "
    "set_config('lock_timeout', $3, true)";
const std::string kSavepointSql = "SAVEPOINT plr_write";
const std::string kReleaseSql = "RELEASE SAVEPOINT plr_write";

bool StartsWithWord(std::string_view sql, std::string_view word) {
  std::size_t i = 0;
  while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\n')) ++i;
  if (sql.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
  }
  return sql.size() - i == word.size() || sql[i + word.size()] == ' ';
}

// What the server backend knows of a statement on a file's table from its text (in the data layer's
// dialect), for the writes it sends ahead (see Connection::Defer).
struct Shape {
  enum Kind : std::uint8_t {
    kOther,     // anything else (an INSERT, a read of any other form, a statement of several tables)
    kRowRead,   // SELECT rowid, "A", "B" ... FROM "T" [WHERE ...] [ORDER BY ...] [LIMIT ...]: a file's rows
    kRowWrite,  // UPDATE "T" SET "A" = ?1, ... WHERE rowid = ?N, or DELETE FROM "T" WHERE rowid = ?N
    kWrite,     // any other UPDATE or DELETE of "T"
    kInsert,    // INSERT INTO "T" ("A", "B" ...) VALUES (?1, ?2 ...): a file's new row
  } kind = kOther;
  std::string table;
  // kRowRead: the columns after the row id; kRowWrite: those it sets; kInsert: those it fills
  std::vector<std::string> columns;
  std::vector<int> params;  // kRowWrite, kInsert: the parameter each of `columns` takes
  int rowParam = 0;         // kRowWrite: the parameter of the row id
  bool deletes = false;     // kRowWrite: a DELETE
};

// Reads a name at the start of `sql` ("Quoted" or bare), moving past it; false when there is none.
bool TakeName(std::string_view& sql, std::string& name) {
  if (!sql.empty() && sql.front() == '"') {
    const std::size_t end = sql.find('"', 1);
    if (end == std::string_view::npos || end == 1) return false;
    name.assign(sql.substr(1, end - 1));
    sql.remove_prefix(end + 1);
    return true;
  }
  std::size_t end = 0;
  while (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) != 0 || sql[end] == '_'))
    ++end;
  if (end == 0) return false;
  name.assign(sql.substr(0, end));
  sql.remove_prefix(end);
  return true;
}

bool TakeText(std::string_view& sql, std::string_view text) {
  if (sql.substr(0, text.size()) != text) return false;
  sql.remove_prefix(text.size());
  return true;
}

// Reads "?N" at the start of `sql`; 0 when there is none.
int TakeParam(std::string_view& sql) {
  if (!TakeText(sql, "?")) return 0;
  std::size_t end = 0;
  while (end < sql.size() && end < 4 && std::isdigit(static_cast<unsigned char>(sql[end])) != 0) ++end;
  if (end == 0) return 0;
  const int n = std::stoi(std::string(sql.substr(0, end)));
  sql.remove_prefix(end);
  return n;
}

Shape ShapeOf(std::string_view sql) {
  Shape shape;
  std::string name;
  if (TakeText(sql, "SELECT rowid")) {
    while (TakeText(sql, ", ")) {
      if (!TakeName(sql, name)) return {};
      shape.columns.push_back(name);
    }
    if (!TakeText(sql, " FROM ") || !TakeName(sql, shape.table)) return {};
    // Nothing but a condition, an order and a limit on the one table.
    if (!(sql.empty() || sql.substr(0, 7) == " WHERE " || sql.substr(0, 10) == " ORDER BY ") ||
        sql.find(" FROM ") != std::string_view::npos || sql.find(" JOIN ") != std::string_view::npos)
      return {};
    shape.kind = Shape::kRowRead;
    return shape;
  }
  if (TakeText(sql, "INSERT INTO ")) {
    if (!TakeName(sql, shape.table) || !TakeText(sql, " (")) return {};
    do {
      if (!TakeName(sql, name)) return {};
      shape.columns.push_back(name);
    } while (TakeText(sql, ", "));
    if (!TakeText(sql, ") VALUES (")) return {};
    do {
      // "?N", or a bare "?": the one after the highest so far.
      if (sql.empty() || sql.front() != '?') return {};
      int param = TakeParam(sql);  // takes the "?" even when no number follows
      if (param == 0) {
        param = 1;
        for (const int p : shape.params) param = std::max(param, p + 1);
      }
      shape.params.push_back(param);
    } while (TakeText(sql, ", "));
    if (sql != ")" || shape.params.size() != shape.columns.size()) return {};
    shape.kind = Shape::kInsert;
    return shape;
  }
  const bool update = TakeText(sql, "UPDATE ");
  if (!update && !TakeText(sql, "DELETE FROM ")) return {};
  if (!TakeName(sql, shape.table)) return {};
  shape.kind = Shape::kWrite;
  shape.deletes = !update;
  if (update) {
    if (!TakeText(sql, " SET ")) return shape;
    do {
      int param = 0;
      if (!TakeName(sql, name) || !TakeText(sql, " = ") || (param = TakeParam(sql)) == 0) return shape;
      shape.columns.push_back(name);
      shape.params.push_back(param);
    } while (TakeText(sql, ", "));
  }
  if (!TakeText(sql, " WHERE rowid = ") || (shape.rowParam = TakeParam(sql)) == 0 || !sql.empty()) {
    shape.rowParam = 0;
    return shape;
  }
  shape.kind = Shape::kRowWrite;
  return shape;
}

// The key of the company's advisory lock: FNV-1a of the schema's name as the server keeps it (names
// the server would cut are refused: kMaxSchemaBytes).
std::int64_t LockKey(std::string_view schema) {
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : "plr/") {
    if (c == '\0') break;
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  for (const char c : schema) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<std::int64_t>(h);
}

}  // namespace

int CodeOfState(std::string_view state) {
  if (state.size() != 5) return db::kError;
  if (state == "23505") return db::kConstraintUnique;
  if (state == "23514") return db::kConstraintCheck;
  if (state.substr(0, 2) == "23") return db::kConstraint;
  if (state == "55P03" || state == "40001" || state == "40P01") return db::kBusy;
  // A statement past the statement timeout: the bound of every wait on the server.
  if (state == "57014") return db::kServerLost;
  if (state == "53100") return db::kFull;
  if (state == "53200") return db::kNoMem;
  if (state == "XX001" || state == "XX002") return db::kCorrupt;
  if (state == "58030") return db::kIoErr;
  if (state == "25006") return db::kReadOnly;
  if (state == "42501") return db::kPerm;
  if (state.substr(0, 2) == "28") return db::kAuth;
  // The session ended: terminated, the server shutting down, the connection failed.
  if (state.substr(0, 2) == "08" || state == "57P01" || state == "57P02" || state == "57P03")
    return db::kServerLost;
  if (state == "25P02") return db::kAbort;
  if (state.substr(0, 2) == "22") return db::kMismatch;
  return db::kError;
}

// Sessions of closed connections, kept for the next connection to the same server. A new session
// is a new server process whose caches are cold: its first statements on each table cost
// milliseconds (catalog reads, plans, the shared pages mapped again), which a company opened again
// or a thread's connection made again would pay each time. A session is kept only when it is idle
// outside a transaction, after DISCARD ALL has dropped its prepared statements, temporary tables,
// settings and session locks, so that nothing of its former user remains; at most kMax are kept,
// each for at most kMaxIdle.
class IdleSessions {
 public:
  static constexpr std::size_t kMax = 4;
  static constexpr std::chrono::seconds kMaxIdle{60};

  ~IdleSessions() {
    DropInherited();
    for (const Session& s : idle_) PQfinish(s.pg);
  }
  // A kept session for `key`, or nullptr.
  PGconn* Take(const std::string& key) {
    std::vector<PGconn*> stale;
    PGconn* found = nullptr;
    {
      std::lock_guard lock(mu_);
      DropInherited();
      const auto now = std::chrono::steady_clock::now();
      for (auto it = idle_.begin(); it != idle_.end();) {
        if (now - it->since > kMaxIdle) {
          stale.push_back(it->pg);
          it = idle_.erase(it);
        } else if (found == nullptr && it->key == key) {
          found = it->pg;
          it = idle_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (PGconn* pg : stale) PQfinish(pg);
    return found;
  }
  // Keeps an idle session (or closes it when kMax are kept).
  void Give(const std::string& key, PGconn* pg) {
    {
      std::lock_guard lock(mu_);
      DropInherited();
      if (idle_.size() < kMax) {
        idle_.push_back({key, pg, std::chrono::steady_clock::now()});
        return;
      }
    }
    PQfinish(pg);
  }

 private:
  struct Session {
    std::string key;
    PGconn* pg;
    std::chrono::steady_clock::time_point since;
  };
  // Sessions a forked process inherited are its parent's: each is let go without a word on its
  // socket (which now leads nowhere), so that the parent's session goes on.
  void DropInherited() {
    if (::getpid() == owner_) return;
    for (const Session& s : idle_) {
      const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (nowhere >= 0) {
        ::dup2(nowhere, PQsocket(s.pg));
        ::close(nowhere);
      }
      PQfinish(s.pg);
    }
    idle_.clear();
    owner_ = ::getpid();
  }
  std::mutex mu_;
  std::vector<Session> idle_;
  pid_t owner_ = ::getpid();
};

IdleSessions& Idle() {
  static IdleSessions sessions;
  return sessions;
}

// How a session is made, kept to make it again when it is lost.
struct SessionParams {
  // libpq's keywords and values: the bounds of the network first (the company's connection string,
  // expanded as dbname, may set them otherwise), then the connection string, then the program's name.
  std::vector<std::string> keys;
  std::vector<std::string> values;
  std::string schema;
  std::string key;  // the server and credentials of the session (see IdleSessions)
  std::chrono::milliseconds timeout{db::kDefaultServerTimeout};  // see db::Location::timeout
};

// A new session, in non-blocking mode (every wait of the connection is its own, bounded one); nullptr
// with `message` set when the server cannot be reached.
PGconn* Connect(const SessionParams& p, std::string& message) {
  std::vector<const char*> keys, values;
  for (std::size_t i = 0; i < p.keys.size(); ++i) {
    keys.push_back(p.keys[i].c_str());
    values.push_back(p.values[i].c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* pg = PQconnectdbParams(keys.data(), values.data(), 1);
  if (pg == nullptr || PQstatus(pg) != CONNECTION_OK || PQsetnonblocking(pg, 1) != 0) {
    message = pg != nullptr ? PQerrorMessage(pg) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    PQfinish(pg);
    return nullptr;
  }
  PQsetNoticeProcessor(
      pg, [](void*, const char*) {}, nullptr);
  return pg;
}

// libpq's first line of a message (its messages about a lost connection go on with hints).
std::string FirstLine(std::string text) {
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

class Connection;

class Cursor final : public db::Cursor {
 public:
  Cursor(Connection& c, std::string name, std::string text, std::vector<Oid> types, bool write,
         bool returnsRowId)
      : c_(c),
        main_{std::move(name), std::move(text), std::move(types)},
        params_(main_.types.size()),
        values_(main_.types.size(), nullptr),
        write_(write),
        returnsRowId_(returnsRowId) {
    // A statement that ends with its last parameter as its LIMIT (a page of a view, a batch read
    // ahead) runs as a statement of its own for each number of rows asked, with that number
    // written in: the server plans a statement with a parameter for its LIMIT as if it read a tenth
    // of the table, so it planned such a page again at every run (its custom plan always looked
    // cheaper than the generic one); with the number written in, the generic plan costs what the
    // custom one does and is kept after the server's first few runs.
    const std::string tail = " LIMIT $" + std::to_string(main_.types.size());
    if (!main_.types.empty() && main_.text.size() > tail.size() &&
        main_.text.compare(main_.text.size() - tail.size(), tail.size(), tail) == 0) {
      limitPrefix_ = main_.text.substr(0, main_.text.size() - tail.size()) + " LIMIT ";
    }
  }
  // What the statement is (see Shape), with the table's unique-key columns (`unique`, in their
  // order) found among its columns: for a read of rows, the result column of each (none unless all
  // are read); for a write of one row, the place in `unique` and the parameter of each it sets.
  void SetShape(const Shape& shape, const std::vector<std::string>* unique) {
    kind_ = shape.kind;
    table_ = shape.table;
    if (kind_ == Shape::kInsert) insertColumns_ = shape.columns, insertParams_ = shape.params;
    rowParam_ = shape.rowParam;
    deletes_ = shape.deletes;
    unique_ = unique;
    if (unique == nullptr) return;
    for (std::size_t u = 0; u < unique->size(); ++u) {
      const auto at = std::find(shape.columns.begin(), shape.columns.end(), (*unique)[u]);
      if (kind_ == Shape::kRowRead) {
        if (at == shape.columns.end()) {
          readColumns_.clear();
          unique_ = nullptr;
          return;
        }
        readColumns_.push_back(static_cast<int>(at - shape.columns.begin()) + 1);
      } else if (kind_ == Shape::kRowWrite && at != shape.columns.end()) {
        setUnique_.emplace_back(u, shape.params[static_cast<std::size_t>(at - shape.columns.begin())]);
      }
    }
  }
  ~Cursor() override;

  void BindNull(int index) override {
    if (Param* p = At(index)) p->null = true;
  }
  void BindInt64(int index, std::int64_t v) override {
    char b[24];
    const auto end = std::to_chars(b, b + sizeof b, v).ptr;
    Set(index, std::string_view(b, static_cast<std::size_t>(end - b)));
  }
  void BindDouble(int index, double v) override {
    if (std::isnan(v)) return Set(index, "NaN");
    if (std::isinf(v)) return Set(index, v > 0 ? "Infinity" : "-Infinity");
    char b[40];
    const auto end = std::to_chars(b, b + sizeof b, v).ptr;  // the shortest text that reads back as v
    Set(index, std::string_view(b, static_cast<std::size_t>(end - b)));
  }
  void BindText(int index, std::string_view v) override { Set(index, v); }
  int Step() override;
  int ColumnType(int col) const override;
  std::int64_t ColumnInt64(int col) const override;
  double ColumnDouble(int col) const override;
  void AppendCells(int first, int count, std::vector<db::Cell>& cells, std::string& text) const override;
  std::string_view ColumnText(int col) const override {
    if (!result_ || PQgetisnull(result_, row_, col)) return {};
    return {PQgetvalue(result_, row_, col), static_cast<std::size_t>(PQgetlength(result_, row_, col))};
  }
  void Reset() override {
    if (result_ != nullptr) PQclear(result_);
    result_ = nullptr;
    started_ = false;
  }
  bool Busy() const override { return started_; }

  // The form of the statement the current run sends (see Choose): its name on the server, its SQL
  // and its parameters' types.
  const std::string& name() const { return form_->name; }
  const std::string& text() const { return form_->text; }
  const std::vector<Oid>& types() const { return form_->types; }
  // Picks the form of the statement for the values bound: its own, or the one with the number of
  // rows its LIMIT asks written in (at most kMaxLimits of them; others take its own form).
  void Choose() {
    form_ = &main_;
    if (limitPrefix_.empty()) return;
    const Param& limit = params_.back();
    if (limit.null || limit.text.empty() || limit.text.size() > 6 ||
        limit.text.find_first_not_of("0123456789") != std::string::npos)
      return;
    for (auto& [rows, form] : limited_) {
      if (rows == limit.text) {
        form_ = &form;
        return;
      }
    }
    if (limited_.size() >= kMaxLimits) return;
    std::vector<Oid> types(main_.types.begin(), main_.types.end() - 1);
    limited_.emplace_back(limit.text,
                          Form{main_.name + "_" + limit.text, limitPrefix_ + limit.text, std::move(types)});
    form_ = &limited_.back().second;
  }
  // See SetShape. `unique()`: the table's unique-key columns (nullptr when they are not known).
  Shape::Kind kind() const { return kind_; }
  const std::string& table() const { return table_; }
  const std::vector<std::string>* unique() const { return unique_; }
  bool deletes() const { return deletes_; }
  const std::vector<int>& readColumns() const { return readColumns_; }
  const std::vector<std::pair<std::size_t, int>>& setUnique() const { return setUnique_; }
  // The text bound to parameter `index` (nullptr for null), and the row a write of one row writes.
  const char* Bound(int index) const {
    const auto i = static_cast<std::size_t>(index - 1);
    return i < params_.size() && !params_[i].null ? params_[i].text.c_str() : nullptr;
  }
  std::int64_t BoundRow() const {
    const char* row = Bound(rowParam_);
    return row != nullptr ? std::strtoll(row, nullptr, 10) : 0;
  }
  // Prepared on the connection's current session (a session made again knows none of the old one's).
  bool prepared() const;
  void SetPrepared();
  // An insert's second form, which gives the new row its row id (the connection's, see
  // Connection::Run) in a parameter after the others instead of taking one from the table's
  // sequence; and the run that takes it, with that row id.
  void SetRowForm(std::string text, std::vector<Oid> types) {
    rowForm_ = Form{main_.name + "_r", std::move(text), std::move(types)};
    params_.resize(rowForm_.types.size());
  }
  bool HasRowForm() const { return !rowForm_.text.empty(); }
  void UseRowForm(std::int64_t rowId) {
    BindInt64(static_cast<int>(rowForm_.types.size()), rowId);
    form_ = &rowForm_;
  }
  // An insert's columns and the parameter each takes.
  const std::vector<std::string>& insertColumns() const { return insertColumns_; }
  const std::vector<int>& insertParams() const { return insertParams_; }
  // The bound values the current form takes, as libpq takes them (nullptr for null).
  const std::vector<const char*>& Values() {
    values_.resize(form_->types.size());
    for (std::size_t i = 0; i < values_.size(); ++i)
      values_[i] = params_[i].null ? nullptr : params_[i].text.c_str();
    return values_;
  }

 private:
  // A parameter's text, kept between runs so that binding again reuses its storage.
  struct Param {
    std::string text;
    bool null = true;
  };
  Param* At(int index) {
    const auto i = static_cast<std::size_t>(index - 1);
    return i < params_.size() ? &params_[i] : nullptr;
  }
  void Set(int index, std::string_view v) {
    if (Param* p = At(index)) {
      p->text.assign(v);
      p->null = false;
    }
  }
  Connection& c_;
  // A form of the statement on the server, and the session (see Connection::session) it was
  // prepared on (0: none).
  struct Form {
    std::string name;
    std::string text;
    std::vector<Oid> types;
    std::uint64_t preparedOn = 0;
  };
  static constexpr std::size_t kMaxLimits = 8;
  Form main_;
  std::string limitPrefix_;                           // the SQL before the number of its LIMIT
  std::deque<std::pair<std::string, Form>> limited_;  // by the number of rows written in
  Form rowForm_;                                      // an insert naming its row id (none: no text)
  std::vector<std::string> insertColumns_;
  std::vector<int> insertParams_;
  Form* form_ = &main_;
  std::vector<Param> params_;
  std::vector<const char*> values_;
  bool write_;
  bool returnsRowId_;
  Shape::Kind kind_ = Shape::kOther;
  std::string table_;
  int rowParam_ = 0;
  bool deletes_ = false;
  const std::vector<std::string>* unique_ = nullptr;
  std::vector<int> readColumns_;
  std::vector<std::pair<std::size_t, int>> setUnique_;
  bool started_ = false;
  PGresult* result_ = nullptr;
  int row_ = -1;
  // The type of each column of result_ (db::kType..., or kNumeric: an integer or a real by its
  // text), worked out once a result rather than once a value.
  static constexpr int kNumeric = -1;
  mutable std::vector<int> kinds_;
  mutable const PGresult* kindsOf_ = nullptr;
  const std::vector<int>& Kinds() const;
};

// A connection's session, and what replaces it when it is lost.
//
// Every wait on the server is bounded: a statement by the server's statement timeout (the company's
// timeout, plus the wait for another user's transaction), every answer by this side's own bound a
// little past it, and the network by TCP keepalives and the user timeout. A session that ended or
// stopped answering is lost: outside a transaction the statement that found it so runs on a new
// session (a write that was already sent is not sent again: its fate is not known); inside one the
// transaction fails (the server undoes it with the session), every statement of it fails too, and
// the session is replaced once the transaction has been rolled back.
//
// Inside a transaction a write of one row by its row id (an UPDATE or DELETE "WHERE rowid = ?N", what
// a file manager's update and delete are) is sent ahead: it is not waited for, but goes to the server
// with the next statement that needs an answer (a read, an insert, any other command, the commit) in
// the same pipeline, and its answer is read there, before that statement's. A posting's writes thus
// ride with its reads instead of costing a round trip each. Such a write is taken to change its row
// (its caller goes on as if it had); when the server refuses it, or finds no such row, the transaction
// can only be rolled back: the statement that reads the answer fails with kWriteRefused and a message
// naming the row, its table and the server's reason, and so does every later statement and the
// commit until the transaction is rolled back. The commit itself waits for every write sent ahead
// before it is sent, so a connection lost while they run leaves nothing saved (kServerLost, never the
// commit's kServerLostUnsure). Writes sent ahead run without a savepoint: a refused one fails the
// whole transaction anyway. An insert no unique key can refuse is sent ahead too, with a row id the
// connection gives (see RunInsert). Other writes are answered at once, as before.
class Connection final : public db::Connection {
 public:
  Connection(PGconn* pg, SessionParams params)
      : db::Connection(0), pg_(pg), params_(std::move(params)), schema_(params_.schema) {}
  ~Connection() override {
    closing_ = true;
    DropStatements();
    if (pg_ != nullptr && !lost_ && PQstatus(pg_) == CONNECTION_OK &&
        PQtransactionStatus(pg_) == PQTRANS_IDLE && RawExec("DISCARD ALL") == db::kOk && !Gone()) {
      Idle().Give(params_.key, pg_);
    } else if (pg_ != nullptr) {
      PQfinish(pg_);
    }
  }

  PGconn* pg() const { return pg_; }
  const std::string& schema() const { return schema_; }
  bool closing() const { return closing_; }
  std::uint64_t session() const { return session_; }

  // Runs a statement (preparing it on its first run on the session); a write inside a transaction
  // runs under a savepoint, a write outside one in a transaction of its own holding the company for
  // writing. Whatever the statement needs besides itself (the savepoint and its release, the
  // company's lock, its preparation, statements of cursors no longer used to forget) goes to the
  // server with it in one pipeline: one round trip.
  int Run(Cursor& cur, bool write, PGresult** out) {
    if (refused_) return Refused();
    if (write && CanDefer() && Known(cur)) return Defer(cur, out);
    if (cur.kind() == Shape::kInsert && cur.HasRowForm()) return RunInsert(cur, out);
    const int rc = Guarded(write ? Effect::kWrite : Effect::kRead, [&] { return RunOnce(cur, write, out); });
    if (rc == db::kOk) Ran(cur, *out);
    return rc;
  }

  // Notes that a prepared statement is no longer used: it is forgotten on the server with the next
  // statement sent.
  void Forget(const std::string& name) {
    if (!closing_ && !lost_) forget_.push_back("DEALLOCATE " + name);
  }

  // Runs SQL with parameters (not kept prepared).
  int Query(const std::string& sql, const std::vector<std::string>& params, PGresult** out) {
    if (refused_) return Refused();
    // Anything run here may take or read a row id (see RunInsert).
    if (!rowIds_.empty()) {
      if (const int rc = GiveBackRowIds(); rc != db::kOk) return rc;
    }
    if (const int rc = FlushDeferred(); rc != db::kOk) return rc;
    if (!StartsWithWord(sql, "SELECT")) ForgetRows();
    return Guarded(StartsWithWord(sql, "SELECT") ? Effect::kRead : Effect::kWrite,
                   [&] { return RawQuery(sql, params, out); });
  }

  void NoteInsert(std::int64_t rowId) { lastInsert_ = rowId; }

  int Exec(const std::string& sql) override {
    if (sql == "ROLLBACK") return Rollback();
    if (sql == "COMMIT") return Commit();
    std::string text = Translate(sql);
    if (!rowIds_.empty() && !StartsWithWord(sql, "ROLLBACK") && !StartsWithWord(sql, "SAVEPOINT") &&
        !StartsWithWord(sql, "RELEASE")) {
      if (const int rc = GiveBackRowIds(); rc != db::kOk) return rc;
    }
    if (StartsWithWord(sql, "ROLLBACK")) {
      // Back to a savepoint. Every command but a write sent ahead sends those waiting first, the
      // savepoint's own included, so the writes still waiting were made after it: they are dropped
      // (and with them the statements they were to prepare: see DropDeferred).
      if (DropDeferred()) deallocateAll_ = true;
      if (deallocateAll_) text += "; DEALLOCATE ALL";
    } else {
      if (refused_) return Refused();
      if (const int rc = FlushDeferred(); rc != db::kOk) return rc;
    }
    // What the rows read hold is known no longer after anything but a savepoint's start or end.
    if (!StartsWithWord(sql, "SAVEPOINT") && !StartsWithWord(sql, "RELEASE")) ForgetRows();
    const Effect effect =
        StartsWithWord(sql, "BEGIN") || StartsWithWord(sql, "SELECT") ? Effect::kRead : Effect::kWrite;
    const bool deallocates = deallocateAll_ && StartsWithWord(sql, "ROLLBACK");
    const int rc = Guarded(effect, [&] { return RawExec(text); });
    if (deallocates && rc == db::kOk && !lost_) Deallocated();
    return rc;
  }

  void KeepTransactionOnFailedWrite(bool keep) override { guardWrites_ = keep; }
  int BeginRead() override {
    EndedOutside();
    return Exec("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
  }

  int BeginWrite(std::chrono::milliseconds timeout) override {
    // Writers of one company follow each other (the company's advisory lock, held to the end of
    // the transaction); the wait for it is bounded by the transaction's timeout. The transaction's
    // start and the lock go to the server together. Nothing is changed yet: a lost session is
    // replaced and the start tried again.
    static const std::string kBegin = "BEGIN";
    EndedOutside();
    rowIds_.clear();
    const std::vector<std::string> lock = LockValues(timeout);
    std::vector<const char*> values;
    for (const auto& v : lock) values.push_back(v.c_str());
    const std::vector<Command> commands{{Command::kQuery, &kBegin},
                                        {Command::kQuery, &kLockSql, nullptr, nullptr, &values}};
    return Guarded(Effect::kRead, [&] {
      std::size_t done = 0;
      const int rc = Pipeline(commands, commands.size(), nullptr, done, LockWait(timeout));
      if (rc != db::kOk && !Gone() && InTransaction()) {
        const std::string kept = message_;
        RawExec("ROLLBACK");
        message_ = kept;
      }
      writing_ = rc == db::kOk;
      return rc;
    });
  }

  bool InTransaction() override {
    if (lost_) return lostInTransaction_;
    const PGTransactionStatusType s = PQtransactionStatus(pg_);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
  }
  std::int64_t Changes() override { return changes_; }
  std::int64_t LastInsertRowId() override { return lastInsert_; }
  std::string ErrorMessage(int) override { return message_; }
  bool PlanSortsAll(const std::string&) override {
    // Pages are read with ORDER BY and LIMIT; the server keeps only the rows of the page when no
    // index serves the order.
    return false;
  }
  std::int64_t DataVersion() override {
    PGresult* r = nullptr;
    if (Query("SELECT pg_current_snapshot()::text", {}, &r) != db::kOk) return -1;
    const std::string text = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return static_cast<std::int64_t>(std::hash<std::string>()(text) >> 1);
  }
  Status EnsureMeta(db::Where where) override { return postgres::EnsureMeta(*this, where); }
  Status EnsureTable(const FileSchema& schema) override { return postgres::EnsureTable(*this, schema); }
  bool QuickCheck() override { return true; }
  int MakeSchema() override { return Exec("CREATE SCHEMA IF NOT EXISTS " + db::Quote(schema_)); }
  int HoldsCompany(bool& out) override {
    out = false;
    PGresult* r = nullptr;
    const int rc =
        Query("SELECT 1 FROM pg_tables WHERE schemaname = $1 AND tablename = 'plr_files'", {schema_}, &r);
    if (rc != db::kOk) return rc;
    out = PQntuples(r) > 0;
    PQclear(r);
    return db::kOk;
  }
  int Indexes(const std::string& table, std::vector<std::pair<std::string, std::string>>& out) override {
    PGresult* r = nullptr;
    const int rc = Query("SELECT name, sql FROM plr_indexes WHERE tbl = $1 ORDER BY name", {table}, &r);
    if (rc != db::kOk) return rc;
    for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0), PQgetvalue(r, i, 1));
    PQclear(r);
    return db::kOk;
  }
  int CreateTable(const std::string& table, const std::vector<FieldDef>& columns) override {
    std::string sql = "CREATE TABLE " + db::Quote(table) + " (rowid BIGSERIAL PRIMARY KEY";
    for (const auto& f : columns) sql += ", " + db::Quote(f.name) + " " + ColumnDeclaration(f);
    return Exec(sql + ")");
  }
  int CreateIndex(const std::string& table, const std::string& name, const std::string& sql) override {
    int rc = Exec(ServerIndexSql(sql));
    if (rc == db::kOk)
      rc = Query("INSERT INTO plr_indexes(name, tbl, sql) VALUES ($1, $2, $3)", {name, table, sql}, nullptr);
    return rc;
  }
  int LastRowId(const std::string& table, std::int64_t& out) override {
    out = 0;
    PGresult* r = nullptr;
    const int rc = Query("SELECT pg_sequence_last_value(pg_get_serial_sequence($1, 'rowid')::regclass)",
                         {db::Quote(table)}, &r);
    if (rc != db::kOk) return rc;
    if (PQntuples(r) > 0 && !PQgetisnull(r, 0, 0)) out = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
    PQclear(r);
    return db::kOk;
  }
  int StreamRows(const std::string& table, const std::vector<std::string>& columns,
                 std::unique_ptr<db::RowStream>& out) override;

  // COPY FROM STDIN (see CopyStream): starts it; sends a block of its data; ends it, given up with
  // `error` when that is not null. Every wait is bounded as a statement's answer is; a session lost
  // meanwhile loses the transaction the copy is in.
  int BeginCopy(const std::string& sql) {
    if (refused_) return Refused();
    if (const int rc = FlushDeferred(); rc != db::kOk) return rc;
    ForgetRows();
    return Guarded(Effect::kWrite, [&] {
      if (Gone()) return db::kServerLost;
      if (PQsendQuery(pg_, sql.c_str()) != 1) return Check(nullptr);
      PGresult* r = NextResult();
      if (r == nullptr) return Check(nullptr);
      if (PQresultStatus(r) == PGRES_COPY_IN) {
        PQclear(r);
        return db::kOk;
      }
      int rc = Check(r);
      PQclear(r);
      while ((r = NextResult()) != nullptr) PQclear(r);
      if (rc == db::kOk) {
        message_ = "the server did not take the copy's rows";
        rc = db::kError;
      }
      return rc;
    });
  }
  int CopyData(const char* data, std::size_t size) {
    if (Gone()) return CopyLost();
    const auto deadline = std::chrono::steady_clock::now() + AnswerBound();
    for (;;) {
      const int put = PQputCopyData(pg_, data, static_cast<int>(size));
      if (put == 1) break;
      // The server ended the copy (it refused a row) or the connection broke.
      if (put < 0) return CopyRefused();
      if (!WaitSocket(deadline)) return CopyLost();
    }
    for (;;) {
      const int flushed = PQflush(pg_);
      if (flushed == 0) return db::kOk;
      if (flushed < 0 || !WaitSocket(deadline)) return CopyLost();
    }
  }
  int EndCopy(const char* error) {
    if (Gone()) return CopyLost();
    const auto deadline = std::chrono::steady_clock::now() + AnswerBound();
    for (;;) {
      const int put = PQputCopyEnd(pg_, error);
      if (put == 1) break;
      if (put < 0) return CopyRefused();
      if (!WaitSocket(deadline)) return CopyLost();
    }
    return CopyRefused();
  }

  int RowsCopied(const std::string& table, std::int64_t lastRowId) override {
    // The row ids given next follow the highest copied and the highest the source had given.
    PGresult* r = nullptr;
    int rc = Query("SELECT COALESCE(MAX(rowid), 0) FROM " + db::Quote(table), {}, &r);
    if (rc != db::kOk) return rc;
    const std::int64_t highest =
        std::max<std::int64_t>(std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10), lastRowId);
    PQclear(r);
    // Marked as given, so that LastRowId reads it back (a sequence starts at 1: none given yet).
    rc = Query("SELECT setval(pg_get_serial_sequence($1, 'rowid'), GREATEST($2::bigint, 1), $2::bigint > 0)",
               {db::Quote(table), std::to_string(highest)}, nullptr);
    // A table filled in one go has no statistics until the server's own analysis comes round: until
    // then it plans every statement as if the table were empty (a key lookup by a full scan).
    if (rc == db::kOk) rc = Exec("ANALYZE " + db::Quote(table));
    return rc;
  }

  // The result code of a command's result (kOk when it succeeded); keeps the server's message.
  int Check(PGresult* r) {
    const ExecStatusType s = r != nullptr ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_EMPTY_QUERY) return db::kOk;
    if (r == nullptr && abandoned_) return db::kServerLost;  // the message says how long was waited
    const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r != nullptr ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    message_ = FirstLine(primary != nullptr ? primary : (pg_ != nullptr ? PQerrorMessage(pg_) : ""));
    if (state == nullptr) return Gone() ? db::kServerLost : db::kError;
    const std::string_view code(state);
    // The server ends the session after these (terminated, shutting down, out of the network).
    if (code.substr(0, 2) == "08" || code == "57P01" || code == "57P02" || code == "57P03") ended_ = true;
    return CodeOfState(state);
  }

  // Makes the session the connection starts with ready: its schema, its statement timeout and the
  // wait for another user's transaction (`busy`), in one round trip; `exists` tells whether the
  // schema is there. A kept session that was lost meanwhile is replaced on the way.
  int Start(std::chrono::milliseconds busy, bool& exists) {
    RememberBusyTimeout(busy);
    PGresult* r = nullptr;
    const int rc = Query(
        "SELECT set_config('search_path', $1, false), set_config('statement_timeout', $2, false), "
        "set_config('lock_timeout', $3, false), EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = $4)",
        SessionValues(), &r);
    if (rc != db::kOk) return rc;
    exists = PQntuples(r) > 0 && std::string_view(PQgetvalue(r, 0, 3)) == "t";
    PQclear(r);
    return db::kOk;
  }

 protected:
  int Compile(const std::string& sql, std::unique_ptr<db::Cursor>& out) override {
    int params = 0;
    std::vector<bool> used;
    std::string text = Translate(sql, &params, &used);
    // Parameters the statement does not name are sent as texts (their type cannot be inferred).
    std::vector<Oid> types(static_cast<std::size_t>(params), 0);
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (i >= used.size() || !used[i]) types[i] = kTextOid;
    }
    const bool insert = StartsWithWord(sql, "INSERT");
    const bool write = insert || StartsWithWord(sql, "UPDATE") || StartsWithWord(sql, "DELETE");
    // Inserts into the files answer the row id they gave (the data layer's own tables have none).
    const bool returnsRowId = insert && sql.find("INTO plr_") == std::string::npos &&
                              sql.find("INTO \"plr_") == std::string::npos &&
                              sql.find(" RETURNING ") == std::string::npos;
    if (returnsRowId) text += " RETURNING rowid";
    // Prepared on the server with its first run (one round trip for both).
    auto cursor = std::make_unique<Cursor>(*this, "plr_" + std::to_string(++statements_), std::move(text),
                                           std::move(types), write, returnsRowId);
    const Shape shape = ShapeOf(sql);
    if (shape.kind != Shape::kOther) cursor->SetShape(shape, UniqueColumns(shape.table));
    if (shape.kind == Shape::kInsert && returnsRowId &&
        std::find(shape.columns.begin(), shape.columns.end(), "rowid") == shape.columns.end()) {
      // The form that names the row id: "(..., rowid) VALUES (..., ?N+1)".
      std::string named = sql;
      const std::size_t values = named.find(") VALUES (");
      named.insert(values, ", rowid");
      named.insert(named.size() - 1, ", ?" + std::to_string(params + 1));
      std::vector<Oid> rowTypes = cursor->types();
      rowTypes.push_back(0);
      cursor->SetRowForm(Translate(named), std::move(rowTypes));
    }
    out = std::move(cursor);
    return db::kOk;
  }
  void ApplyBusyTimeout(std::chrono::milliseconds timeout) override {
    // A statement may wait this long for another user's transaction on top of its own time.
    Query("SELECT set_config('lock_timeout', $1, false), set_config('statement_timeout', $2, false)",
          {std::to_string(timeout.count()) + "ms", std::to_string(StatementLimit(timeout).count()) + "ms"},
          nullptr);
  }

 private:
  // What a command does, for what is done when its session is lost: a read (or the start of a
  // transaction) changed nothing and runs again on a new session; a write outside a transaction, or
  // a commit, may have been saved before the session ended.
  enum class Effect : std::uint8_t { kRead, kWrite, kCommit };

  // One command of a pipeline: a statement prepared under a name, a prepared statement run, or SQL
  // run with its parameters (not kept prepared).
  struct Command {
    enum Kind : std::uint8_t { kPrepare, kRun, kQuery } kind;
    const std::string* text;                           // SQL (kPrepare, kQuery), the name (kRun)
    const std::string* name = nullptr;                 // kPrepare
    const std::vector<Oid>* types = nullptr;           // kPrepare
    const std::vector<const char*>* values = nullptr;  // kRun, kQuery
    int deferred = -1;                                 // kRun of a write sent ahead: its place in deferred_
  };

  // A write sent ahead, as it waits to be sent: its statement (and the SQL to prepare it first when
  // the session lacks it), its parameters' texts one after another (`at`: where each starts, -1 for
  // null), and the row it writes, for messages.
  struct Deferred {
    std::string name;
    std::string prepare;
    std::vector<Oid> types;
    std::string values;
    std::vector<std::ptrdiff_t> at;
    std::vector<const char*> pointers;
    std::string table;
    std::int64_t row = 0;
  };
  // The most writes kept waiting: then they are sent on their own.
  static constexpr std::size_t kMaxDeferred = 1024;

  // Runs `attempt` (which sends its commands and reads their answers) on a live session: a session
  // found lost before it is replaced when no transaction is open on it, and a read that loses its
  // session runs once more on a new one. Answers kServerLost / kServerLostUnsure when the session was
  // lost (the message says how).
  template <class Attempt>
  int Guarded(Effect effect, Attempt&& attempt) {
    for (int round = 0;; ++round) {
      // Taken before anything is read: a session that broke no longer tells.
      const bool inTransaction = TransactionOpen();
      if (!lost_ && PeerEnded()) Lose(inTransaction);
      if (lost_) {
        if (lostInTransaction_ || transactionDepth() > 0) {
          message_ = lostMessage_;
          return db::kServerLost;
        }
        if (const int rc = Reconnect(); rc != db::kOk) return rc;
      }
      const int rc = attempt();
      if (!Gone()) return rc;
      Lose(inTransaction);
      if (effect == Effect::kRead && !inTransaction && round == 0) continue;
      return effect == Effect::kCommit || (effect == Effect::kWrite && !inTransaction) ? db::kServerLostUnsure
                                                                                       : db::kServerLost;
    }
  }

  // A transaction starts, so none is open for its caller: one lost earlier and never rolled back
  // here (its caller let the connection go on) holds nothing up.
  void EndedOutside() {
    if (lost_ && transactionDepth() == 0) lostInTransaction_ = false;
    if (transactionDepth() == 0) {
      // Writes left waiting by a transaction its caller never ended here: see Rollback.
      if ((DropDeferred() || deallocateAll_) && !lost_ && RawExec("DEALLOCATE ALL") == db::kOk) Deallocated();
      refused_ = false;
      writing_ = false;
      ForgetRows();
    }
  }

  bool TransactionOpen() {
    if (lost_) return lostInTransaction_ || transactionDepth() > 0;
    return transactionDepth() > 0 || InTransaction();
  }

  // True when the session can no longer be used: the connection broke, the server ended the
  // session, or it gave no answer within the bound (it is given up then).
  bool Gone() const { return pg_ == nullptr || abandoned_ || ended_ || PQstatus(pg_) != CONNECTION_OK; }

  // A session the server ended while it was idle (terminated, shut down) has said so on its socket:
  // read what is there before sending anything.
  bool PeerEnded() {
    if (Gone()) return true;
    for (int reads = 0; reads < 4; ++reads) {
      pollfd p{PQsocket(pg_), POLLIN, 0};
      if (p.fd < 0) return true;
      const int n = ::poll(&p, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      if (PQconsumeInput(pg_) == 0) return true;
      if (PQstatus(pg_) != CONNECTION_OK) return true;
    }
    return Gone();
  }

  // Marks the session lost and closes it; `inTransaction`: a transaction was open on it, which the
  // server undoes, so every statement fails until it is rolled back here too.
  void Lose(bool inTransaction) {
    if (!lost_) {
      lost_ = true;
      lostInTransaction_ = inTransaction;
      lostMessage_ = abandoned_ ? message_ : FirstLine(pg_ != nullptr ? PQerrorMessage(pg_) : "");
      if (ended_ && !message_.empty()) lostMessage_ = message_;
      if (lostMessage_.empty()) lostMessage_ = "the connection to the database server was lost";
      // Closed at once: a server that is still there (a frozen session that goes on later) finds
      // the connection gone and undoes the transaction instead of waiting for it.
      if (pg_ != nullptr) PQfinish(pg_);
      pg_ = nullptr;
      // The writes sent ahead went with the transaction; the loss is what is reported from here on.
      deferredCount_ = 0;
      refused_ = writing_ = false;
      ForgetRows();
    }
    message_ = lostMessage_;
  }

  // A new session in place of the lost one, set up as the old one was.
  int Reconnect() {
    std::string why;
    pg_ = Connect(params_, why);
    if (pg_ == nullptr) {
      message_ = "the database server cannot be reached: " + why;
      return db::kServerLost;
    }
    ++session_;
    lost_ = lostInTransaction_ = abandoned_ = ended_ = deallocateAll_ = false;
    forget_.clear();
    PGresult* r = nullptr;
    std::vector<std::string> values = SessionValues();
    values.pop_back();
    std::vector<const char*> v;
    for (const auto& s : values) v.push_back(s.c_str());
    int rc = db::kOk;
    if (PQsendQueryParams(pg_,
                          "SELECT set_config('search_path', $1, false), set_config('statement_timeout', $2, "
                          "false), set_config('lock_timeout', $3, false)",
                          static_cast<int>(v.size()), nullptr, v.data(), nullptr, nullptr, 0) != 1) {
      rc = Check(nullptr);
    } else {
      rc = Collect(&r);
    }
    PQclear(r);
    if (rc != db::kOk || Gone()) {
      Lose(false);
      return db::kServerLost;
    }
    return db::kOk;
  }

  // The values of a session's settings: its schema, statement timeout, wait for another user's
  // transaction, and the schema's name again (for the check that it is there).
  std::vector<std::string> SessionValues() const {
    const std::chrono::milliseconds busy(busyTimeoutMs() < 0 ? 0 : busyTimeoutMs());
    return {db::Quote(schema_), std::to_string(StatementLimit(busy).count()) + "ms",
            std::to_string(busy.count()) + "ms", schema_};
  }
  // The server's statement timeout: the company's timeout, plus the longest wait for another user.
  std::chrono::milliseconds StatementLimit(std::chrono::milliseconds busy) const {
    return params_.timeout + busy;
  }
  // How long this side waits for an answer: a little past the server's own bound.
  std::chrono::milliseconds AnswerBound() const {
    const std::chrono::milliseconds busy(busyTimeoutMs() < 0 ? 0 : busyTimeoutMs());
    return StatementLimit(busy) +
           std::min<std::chrono::milliseconds>(params_.timeout, std::chrono::seconds(5));
  }
  // The wait for the company's lock beyond the usual one, for a transaction with a longer timeout.
  std::chrono::milliseconds LockWait(std::chrono::milliseconds timeout) const {
    const std::chrono::milliseconds busy(busyTimeoutMs() < 0 ? 0 : busyTimeoutMs());
    return timeout > busy ? timeout - busy : std::chrono::milliseconds(0);
  }

  // Waits until the next result can be taken without waiting, sending what is still to be sent.
  // False when the connection broke, or no answer came within the bound (the session is given up:
  // it is in the middle of a command and is never used again).
  bool Await(std::chrono::milliseconds extra) {
    if (Gone()) return false;
    const auto deadline = std::chrono::steady_clock::now() + AnswerBound() + extra;
    for (;;) {
      const int flushed = PQflush(pg_);
      if (flushed < 0) return false;
      if (flushed == 0 && PQisBusy(pg_) == 0) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        abandoned_ = true;
        message_ = "the database server gave no answer within " +
                   std::to_string((AnswerBound() + extra).count() / 1000) + " s";
        return false;
      }
      pollfd p{PQsocket(pg_), static_cast<short>(POLLIN | (flushed == 1 ? POLLOUT : 0)), 0};
      if (p.fd < 0) return false;
      const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
      if (n < 0 && errno != EINTR) return false;
      if (n > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0 && PQconsumeInput(pg_) == 0) return false;
    }
  }
  // Waits until the socket takes more data or has some to read (read at once, so that the server's
  // refusal of a copy is seen); false when the connection broke or the deadline passed.
  bool WaitSocket(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        abandoned_ = true;
        message_ = "the database server gave no answer within " +
                   std::to_string(AnswerBound().count() / 1000) + " s";
        return false;
      }
      pollfd p{PQsocket(pg_), POLLIN | POLLOUT, 0};
      if (p.fd < 0) return false;
      const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
      if (n < 0 && errno != EINTR) return false;
      if (n <= 0) continue;
      if ((p.revents & (POLLIN | POLLERR | POLLHUP)) != 0 && PQconsumeInput(pg_) == 0) return false;
      return !Gone();
    }
  }
  // The outcome of a copy the server ended: the code of its answer (kOk when it took every row).
  int CopyRefused() {
    int rc = db::kOk;
    for (PGresult* r = NextResult(); r != nullptr; r = NextResult()) {
      const int crc = Check(r);
      if (crc != db::kOk && rc == db::kOk) {
        rc = crc;
        // The line and column of the refused value.
        if (const char* where = PQresultErrorField(r, PG_DIAG_CONTEXT); where != nullptr && *where != '\0')
          message_ += " (" + FirstLine(where) + ")";
      }
      PQclear(r);
    }
    if (Gone()) return CopyLost();
    return rc;
  }
  int CopyLost() {
    const std::string why = message_;
    Lose(true);
    if (abandoned_ || lostMessage_.empty()) lostMessage_ = why;
    message_ = lostMessage_;
    return db::kServerLost;
  }

  // The next result of the commands sent; nullptr when there is none left (or the session is gone).
  PGresult* NextResult(std::chrono::milliseconds extra = {}) {
    if (!Await(extra)) return nullptr;
    return PQgetResult(pg_);
  }

  // Reads the results of what was sent outside a pipeline: the code of the first that failed (its
  // message kept), else kOk with the last one handed to `out` when it is given.
  int Collect(PGresult** out) {
    int rc = db::kOk;
    PGresult* last = nullptr;
    for (PGresult* r = NextResult(); r != nullptr; r = NextResult()) {
      const int crc = Check(r);
      if (crc != db::kOk && rc == db::kOk) rc = crc;
      if (crc == db::kOk && rc == db::kOk && out != nullptr) {
        PQclear(last);
        last = r;
      } else {
        PQclear(r);
      }
    }
    if (rc == db::kOk && Gone()) {
      if (!abandoned_ && pg_ != nullptr) message_ = FirstLine(PQerrorMessage(pg_));
      rc = db::kServerLost;
    }
    if (rc != db::kOk || out == nullptr) {
      PQclear(last);
    } else {
      *out = last;
    }
    return rc;
  }

  int RawExec(const std::string& text) {
    if (Gone()) return db::kServerLost;
    if (PQsendQuery(pg_, text.c_str()) != 1) return Check(nullptr);
    return Collect(nullptr);
  }
  int RawQuery(const std::string& sql, const std::vector<std::string>& params, PGresult** out) {
    if (Gone()) return db::kServerLost;
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    if (PQsendQueryParams(pg_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                          nullptr, 0) != 1)
      return Check(nullptr);
    return Collect(out);
  }

  int Commit() {
    // The server ended the transaction with its session: nothing was saved.
    if (lost_ && lostInTransaction_) {
      message_ = lostMessage_;
      return db::kServerLost;
    }
    // A write sent ahead was refused: the caller rolls back. The writes still waiting are answered
    // before the commit is sent, so that a session lost meanwhile is known to have saved nothing.
    if (refused_) return Refused();
    if (const int rc = GiveBackRowIds(); rc != db::kOk) return rc;
    if (const int rc = FlushDeferred(); rc != db::kOk) return rc;
    writing_ = false;
    ForgetRows();
    if (!lost_ && PQtransactionStatus(pg_) == PQTRANS_INERROR) {
      // The server ends a failed transaction's COMMIT as a rollback without an error.
      RawExec("ROLLBACK");
      message_ = "the transaction was rolled back after a failed statement";
      return db::kAbort;
    }
    return Guarded(Effect::kCommit, [&] { return RawExec("COMMIT"); });
  }
  int Rollback() {
    rowIds_.clear();
    if (DropDeferred()) deallocateAll_ = true;
    refused_ = writing_ = false;
    ForgetRows();
    // A lost session's transaction was undone by the server when the session ended; from here on
    // the connection is outside a transaction again and its next statement makes a new session.
    if (lost_) {
      lostInTransaction_ = false;
      return db::kOk;
    }
    // After a refused write sent ahead, which statements the server prepared is not known (those
    // after the refusal were skipped), nor after writes dropped unsent: all are dropped and prepared
    // again on their next run.
    const int rc = RawExec(deallocateAll_ ? "ROLLBACK; DEALLOCATE ALL" : "ROLLBACK");
    if (Gone()) {
      Lose(false);
      return db::kOk;
    }
    if (deallocateAll_ && rc == db::kOk) Deallocated();
    return rc;
  }

  // The server has dropped every prepared statement of the session (DEALLOCATE ALL): each is
  // prepared again on its next run.
  void Deallocated() {
    deallocateAll_ = false;
    forget_.clear();
    ++session_;
  }

  // Drops the writes waiting to be sent (the transaction, or the part of it they were made in, is
  // rolled back). True when one of them was to prepare its statement: its cursor takes it for
  // prepared (see Defer), so every statement is dropped on the server and prepared again.
  bool DropDeferred() {
    bool prepares = false;
    for (std::size_t i = 0; i < deferredCount_; ++i) prepares = prepares || !deferred_[i].prepare.empty();
    deferredCount_ = 0;
    return prepares;
  }

  // --- writes sent ahead (see the class comment) ---

  // Whether a write can be sent ahead now: inside a writing transaction of the data layer, on a live
  // session, with refused writes leaving the transaction usable asked for (not a bulk copy).
  bool CanDefer() {
    return writing_ && guardWrites_ && !lost_ && transactionDepth() > 0 && pg_ != nullptr &&
           PQtransactionStatus(pg_) == PQTRANS_INTRANS;
  }

  // Whether `cur` writes a row read in this transaction (so it is there: writers of the company
  // follow each other) without changing any of its unique-key columns (so no key can refuse it).
  // Only such writes are sent ahead: a write refused for a duplicate key leaves the transaction
  // usable, as on the embedded engine, and a row another user deleted answers kNotFound; both are
  // answered at once. What remains to refuse a write sent ahead is out of the ordinary (a full disk,
  // a lock of another program past the timeout, a value the server does not take).
  bool Known(const Cursor& cur) const {
    if (cur.kind() != Shape::kRowWrite || cur.unique() == nullptr) return false;
    const auto table = known_.find(cur.table());
    if (table == known_.end()) return false;
    const auto row = table->second.find(cur.BoundRow());
    if (row == table->second.end()) return false;
    for (const auto& [u, param] : cur.setUnique()) {
      const char* v = cur.Bound(param);
      if (v == nullptr || u >= row->second.size() || row->second[u] != v) return false;
    }
    return true;
  }

  // Keeps what a statement that ran tells of the rows of its table (see Known): the rows a read of
  // rows answered, with their unique-key values; the values a write of one row set; a row deleted.
  // A write of any other form forgets the rows of its table.
  void Ran(const Cursor& cur, PGresult* r) {
    if (!writing_) return;
    switch (cur.kind()) {
      case Shape::kRowRead: {
        if (r == nullptr || cur.unique() == nullptr) return;
        auto& rows = known_[cur.table()];
        const int n = PQntuples(r);
        for (int i = 0; i < n; ++i) {
          std::vector<std::string> values;
          for (const int col : cur.readColumns()) {
            if (PQgetisnull(r, i, col)) return;
            values.emplace_back(PQgetvalue(r, i, col), static_cast<std::size_t>(PQgetlength(r, i, col)));
          }
          if (rows.insert_or_assign(std::strtoll(PQgetvalue(r, i, 0), nullptr, 10), std::move(values))
                  .second &&
              ++knownRows_ > kMaxKnownRows) {
            ForgetRows();
            return;
          }
        }
        return;
      }
      case Shape::kRowWrite: {
        const auto table = known_.find(cur.table());
        if (table == known_.end()) return;
        const auto row = table->second.find(cur.BoundRow());
        if (row == table->second.end()) return;
        if (cur.deletes()) {
          table->second.erase(row);
          return;
        }
        for (const auto& [u, param] : cur.setUnique()) {
          const char* v = cur.Bound(param);
          if (v == nullptr || u >= row->second.size()) {
            table->second.erase(row);
            return;
          }
          row->second[u] = v;
        }
        return;
      }
      case Shape::kWrite:
        known_.erase(cur.table());
        return;
      case Shape::kInsert:
      case Shape::kOther:
        return;
    }
  }

  void ForgetRows() {
    known_.clear();
    knownRows_ = 0;
  }

  // The unique-key columns of a file's table (each once, in name order), as the file's schema made
  // ready on this connection declares them; nullptr when no such schema is known here.
  const std::vector<std::string>* UniqueColumns(const std::string& table) {
    const auto found = uniqueColumns_.find(table);
    if (found != uniqueColumns_.end()) return found->second.get();
    const FileSchema* schema = nullptr;
    for (const FileSchema* s : ensured()) {
      if (s->table == table) schema = s;
    }
    if (schema == nullptr) return nullptr;
    auto columns = std::make_unique<std::vector<std::string>>();
    for (const KeyDef& k : schema->keys) {
      if (!k.unique()) continue;
      for (const int f : k.fieldIndexes) columns->push_back(schema->fields[static_cast<std::size_t>(f)].name);
    }
    std::sort(columns->begin(), columns->end());
    columns->erase(std::unique(columns->begin(), columns->end()), columns->end());
    return uniqueColumns_.emplace(table, std::move(columns)).first->second.get();
  }

  // An insert into a file's table. Inside a writing transaction an insert no unique key can refuse
  // (Fresh) is sent ahead like a write of a known row: after the first such insert into its table,
  // which takes its row id from the table's sequence and answers it, the connection gives the row
  // ids that follow itself (writers of the company follow each other, so no other session takes
  // one meanwhile) and sets the sequence past them before the commit, or before any other insert or
  // command could take one from it. Every other insert is answered at once, as before.
  int RunInsert(Cursor& cur, PGresult** out) {
    const bool fresh = CanDefer() && Fresh(cur);
    const auto kept = rowIds_.find(cur.table());
    if (fresh && kept != rowIds_.end()) {
      const std::int64_t row = kept->second++;
      cur.UseRowForm(row);
      lastInsert_ = row;
      return Defer(cur, out, row);
    }
    if (kept != rowIds_.end()) {
      if (const int rc = GiveBackRowIds(); rc != db::kOk) return rc;
    }
    const int rc = Guarded(Effect::kWrite, [&] { return RunOnce(cur, true, out); });
    if (rc == db::kOk && fresh && writing_ && *out != nullptr && PQntuples(*out) > 0) {
      rowIds_[cur.table()] = std::strtoll(PQgetvalue(*out, 0, 0), nullptr, 10) + 1;
    }
    return rc;
  }

  // Whether no unique key can refuse an insert: the file's only unique key is its auto-number, and
  // the number the insert gives is above every number stored (the transaction's counter knows the
  // highest once it read it: see FileManager::Reserve).
  bool Fresh(const Cursor& cur) {
    const FileSchema* s = SchemaOf(cur.table());
    if (s == nullptr || s->autoNumberField < 0) return false;
    for (const KeyDef& k : s->keys) {
      if (k.unique() && !(k.fieldIndexes.size() == 1 && k.fieldIndexes[0] == s->autoNumberField))
        return false;
    }
    const db::AutoCounters* counters = Counters();
    if (counters == nullptr) return false;
    const auto counter = counters->find(s->table);
    if (counter == counters->end() || counter->second.stored == 0) return false;
    const std::string& field = s->fields[static_cast<std::size_t>(s->autoNumberField)].name;
    const auto& columns = cur.insertColumns();
    const auto at = std::find(columns.begin(), columns.end(), field);
    if (at == columns.end()) return false;
    const char* number = cur.Bound(cur.insertParams()[static_cast<std::size_t>(at - columns.begin())]);
    return number != nullptr && std::strtoll(number, nullptr, 10) >= counter->second.stored;
  }

  const FileSchema* SchemaOf(const std::string& table) {
    for (const FileSchema* s : ensured()) {
      if (s->table == table) return s;
    }
    return nullptr;
  }

  // Moves the sequences of the tables whose row ids the connection gave past the last one given.
  int GiveBackRowIds() {
    std::unordered_map<std::string, std::int64_t> given;
    given.swap(rowIds_);
    for (const auto& [table, next] : given) {
      const int rc = Query("SELECT setval(pg_get_serial_sequence($1, 'rowid'), $2::bigint)",
                           {db::Quote(table), std::to_string(next - 1)}, nullptr);
      if (rc != db::kOk) return rc;
    }
    return db::kOk;
  }

  // Keeps the write of `cur` (its statement, its preparation when the session lacks it, its bound
  // values) to be sent with the next command; it is taken to change its row.
  int Defer(Cursor& cur, PGresult** out, std::int64_t row = 0) {
    *out = nullptr;
    if (deferredCount_ == deferred_.size()) deferred_.emplace_back();
    Deferred& d = deferred_[deferredCount_++];
    d.name = cur.name();
    d.prepare.clear();
    if (!cur.prepared()) {
      // Prepared in the same pipeline, before anything else can run it.
      d.prepare = cur.text();
      d.types = cur.types();
      cur.SetPrepared();
    }
    const std::vector<const char*>& values = cur.Values();
    d.values.clear();
    d.at.clear();
    for (const char* v : values) {
      if (v == nullptr) {
        d.at.push_back(-1);
        continue;
      }
      d.at.push_back(static_cast<std::ptrdiff_t>(d.values.size()));
      d.values.append(v);
      d.values.push_back('\0');
    }
    d.table = cur.table();
    d.row = row != 0 ? row : cur.BoundRow();
    changes_ = 1;
    Ran(cur, nullptr);
    if (deferredCount_ >= kMaxDeferred) return FlushDeferred();
    return db::kOk;
  }

  // Puts the writes waiting to be sent at the head of `commands`; answers how many commands they are.
  std::size_t AppendDeferred(std::vector<Command>& commands) {
    const std::size_t before = commands.size();
    for (std::size_t i = 0; i < deferredCount_; ++i) {
      Deferred& d = deferred_[i];
      d.pointers.clear();
      for (const std::ptrdiff_t at : d.at) d.pointers.push_back(at < 0 ? nullptr : d.values.data() + at);
      if (!d.prepare.empty()) commands.push_back({Command::kPrepare, &d.prepare, &d.name, &d.types});
      commands.push_back({Command::kRun, &d.name, nullptr, nullptr, &d.pointers, static_cast<int>(i)});
    }
    return commands.size() - before;
  }

  // Sends the writes waiting and reads their answers: one round trip.
  int FlushDeferred() {
    if (deferredCount_ == 0) return db::kOk;
    return Guarded(Effect::kWrite, [&] {
      std::vector<Command> commands;
      AppendDeferred(commands);
      std::size_t done = 0;
      const int rc = Pipeline(commands, commands.size(), nullptr, done);
      deferredCount_ = 0;
      return rc;
    });
  }

  // The answer of a write sent ahead, whose command's own code is `rc`: kOk when it changed its row;
  // otherwise the transaction is refused from here on (see Refused) with a message naming the row.
  int DeferredAnswer(const Deferred& d, PGresult* r, int rc) {
    if (db::ServerLost(rc)) return rc;
    const std::string row = "row " + std::to_string(d.row) + " of " + d.table;
    if (rc == db::kOk) {
      const char* tuples = PQcmdTuples(r);
      if (tuples != nullptr && std::string_view(tuples) == "1") return db::kOk;
      message_ = row + " was not there to be written; nothing was saved";
      rc = db::kWriteRefused;
    } else {
      // A duplicate's detail names the key and its values (others repeat the whole row).
      const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
      const char* detail = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL);
      const bool key = state != nullptr && std::string_view(state) == "23505" && detail != nullptr;
      message_ = row + " could not be written: " + message_ + (key ? " (" + FirstLine(detail) + ")" : "") +
                 "; nothing was saved";
      // A wait for another user's lock that ran out stays kBusy (its caller may try again later).
      if ((rc & 0xFF) != db::kBusy) rc = db::kWriteRefused;
    }
    refused_ = true;
    refusedCode_ = rc;
    refusedMessage_ = message_;
    deallocateAll_ = true;
    return rc;
  }

  // The answer of every statement after a write sent ahead was refused, until the rollback.
  int Refused() {
    message_ = refusedMessage_;
    return refusedCode_;
  }

  int RunOnce(Cursor& cur, bool write, PGresult** out) {
    // A write outside a transaction takes the company for writing as a transaction of its own would:
    // the pipeline's commands run in one implicit transaction, committed at its end.
    const bool own = write && !InTransaction();
    const bool guard = write && !own && guardWrites_;
    const std::vector<const char*>& values = cur.Values();
    if (cur.prepared() && !own && !guard && forget_.empty() && deferredCount_ == 0) {
      if (PQsendQueryPrepared(pg_, cur.name().c_str(), static_cast<int>(values.size()), values.data(),
                              nullptr, nullptr, 0) != 1)
        return Check(nullptr);
      PGresult* r = nullptr;
      const int rc = Collect(&r);
      if (rc != db::kOk) return rc;
      return Finished(r, out);
    }
    std::vector<Command> commands;
    // The writes sent ahead go first: the statement sees what they changed.
    const std::size_t ahead = AppendDeferred(commands);
    for (const std::string& sql : forget_) commands.push_back({Command::kQuery, &sql});
    const std::size_t forgotten = commands.size() - ahead;
    std::vector<std::string> lock;
    std::vector<const char*> lockValues;
    if (own) {
      lock = LockValues(std::chrono::milliseconds(busyTimeoutMs() < 0 ? 0 : busyTimeoutMs()));
      for (const auto& v : lock) lockValues.push_back(v.c_str());
      commands.push_back({Command::kQuery, &kLockSql, nullptr, nullptr, &lockValues});
    }
    const std::size_t savepoint = commands.size();
    if (guard) commands.push_back({Command::kQuery, &kSavepointSql});
    const std::size_t prepare = commands.size();
    if (!cur.prepared()) commands.push_back({Command::kPrepare, &cur.text(), &cur.name(), &cur.types()});
    const std::size_t run = commands.size();
    commands.push_back({Command::kRun, &cur.name(), nullptr, nullptr, &values});
    if (guard) commands.push_back({Command::kQuery, &kReleaseSql});
    PGresult* r = nullptr;
    std::size_t done = 0;
    const int rc = Pipeline(commands, run, &r, done);
    deferredCount_ = 0;
    forget_.erase(forget_.begin(), forget_.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                         done > ahead ? done - ahead : 0, forgotten)));
    if (!cur.prepared() && done > prepare) cur.SetPrepared();
    if (rc != db::kOk) {
      // The implicit transaction of a write of its own ended with the pipeline; a write under a
      // savepoint is undone to it, leaving the transaction as it was.
      if (guard && done > savepoint && !Gone()) {
        const std::string kept = message_;
        RawExec("ROLLBACK TO SAVEPOINT plr_write; RELEASE SAVEPOINT plr_write");
        message_ = kept;
      }
      return rc;
    }
    return Finished(r, out);
  }

  // Sends the commands with one synchronisation point and reads their results: one round trip.
  // Answers the code of the first failure (its message kept); `done` receives how many commands
  // succeeded before it (the ones after a failure are skipped by the server). The result of command
  // `keep` goes to `out` when every command succeeded. `extra`: a longer wait the commands may make
  // for the company's lock.
  int Pipeline(const std::vector<Command>& commands, std::size_t keep, PGresult** out, std::size_t& done,
               std::chrono::milliseconds extra = {}) {
    done = 0;
    if (Gone()) return db::kServerLost;
    if (PQenterPipelineMode(pg_) != 1) return Check(nullptr);
    std::size_t sent = 0;
    for (const Command& c : commands) {
      const int n = c.values != nullptr ? static_cast<int>(c.values->size()) : 0;
      const char* const* v = c.values != nullptr ? c.values->data() : nullptr;
      int ok = 0;
      switch (c.kind) {
        case Command::kPrepare:
          ok = PQsendPrepare(pg_, c.name->c_str(), c.text->c_str(), static_cast<int>(c.types->size()),
                             c.types->data());
          break;
        case Command::kRun:
          ok = PQsendQueryPrepared(pg_, c.text->c_str(), n, v, nullptr, nullptr, 0);
          break;
        case Command::kQuery:
          ok = PQsendQueryParams(pg_, c.text->c_str(), n, nullptr, v, nullptr, nullptr, 0);
          break;
      }
      if (ok != 1) break;
      ++sent;
    }
    int rc = db::kOk;
    if (sent < commands.size()) rc = Check(nullptr);
    bool synced = PQpipelineSync(pg_) == 1;
    if (!synced && rc == db::kOk) rc = Check(nullptr);
    PGresult* kept = nullptr;
    bool failed = rc != db::kOk;
    std::string firstMessage;  // of the first command that failed (a later one may fail too)
    for (std::size_t i = 0; i < sent; ++i) {
      PGresult* r = NextResult(extra);
      if (r == nullptr) {
        if (rc == db::kOk) rc = Check(nullptr);
        synced = false;
        break;
      }
      // A command's results end with a null one.
      for (PGresult* more = NextResult(); more != nullptr; more = NextResult()) PQclear(more);
      if (PQresultStatus(r) == PGRES_PIPELINE_ABORTED) {
        PQclear(r);
        continue;
      }
      int crc = Check(r);
      if (commands[i].deferred >= 0)
        crc = DeferredAnswer(deferred_[static_cast<std::size_t>(commands[i].deferred)], r, crc);
      if (crc != db::kOk) {
        if (rc == db::kOk) {
          rc = crc;
          firstMessage = message_;
        }
        failed = true;
      } else if (!failed) {
        ++done;
      }
      if (i == keep && crc == db::kOk) {
        kept = r;
      } else {
        PQclear(r);
      }
    }
    // The synchronisation point ends the pipeline.
    for (int guard = 0; synced && guard < 16; ++guard) {
      PGresult* r = NextResult();
      if (r == nullptr && Gone()) break;
      const bool sync = r != nullptr && PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (sync) break;
    }
    if (!firstMessage.empty()) message_ = firstMessage;
    if (!Gone() && PQexitPipelineMode(pg_) != 1 && rc == db::kOk) rc = Check(nullptr);
    if (rc == db::kOk && Gone()) rc = Check(nullptr);
    if (rc != db::kOk || out == nullptr) {
      PQclear(kept);
    } else {
      *out = kept;
    }
    return rc;
  }

  // Keeps the rows changed by a statement that succeeded and hands over its result.
  int Finished(PGresult* r, PGresult** out) {
    const char* tuples = PQcmdTuples(r);
    if (tuples != nullptr && *tuples != '\0') changes_ = std::strtoll(tuples, nullptr, 10);
    *out = r;
    return db::kOk;
  }

  // The parameters of kLockSql: the wait for the company's lock bounded by `timeout`, then the busy
  // timeout again for the rest of the transaction.
  std::vector<std::string> LockValues(std::chrono::milliseconds timeout) const {
    return {std::to_string(timeout.count()) + "ms", std::to_string(LockKey(schema_)),
            std::to_string(busyTimeoutMs() < 0 ? 0 : busyTimeoutMs()) + "ms"};
  }

  PGconn* pg_;
  SessionParams params_;
  std::string schema_;
  std::string message_;
  std::string lostMessage_;  // why the session was lost
  std::int64_t changes_ = 0;
  std::int64_t lastInsert_ = 0;
  std::uint64_t statements_ = 0;
  // Counts the sessions the connection has had, and the times its statements were all dropped: a
  // statement is prepared on the server when it was prepared under the current count.
  std::uint64_t session_ = 1;
  std::vector<std::string> forget_;  // DEALLOCATE statements to send with the next pipeline
  std::vector<Deferred> deferred_;   // writes sent ahead (the first deferredCount_), storage reused
  std::size_t deferredCount_ = 0;
  bool refused_ = false;  // a write sent ahead was refused: every statement fails until the rollback
  int refusedCode_ = db::kOk;
  std::string refusedMessage_;
  bool deallocateAll_ = false;  // the rollback drops every prepared statement (see Rollback)
  bool writing_ = false;        // a writing transaction (BeginWrite) is open
  // The rows read in the open writing transaction, by table and row id: their unique-key values as
  // stored (see Known); at most kMaxKnownRows, then they are forgotten.
  std::unordered_map<std::string, std::unordered_map<std::int64_t, std::vector<std::string>>> known_;
  std::size_t knownRows_ = 0;
  static constexpr std::size_t kMaxKnownRows = 200000;
  std::unordered_map<std::string, std::unique_ptr<std::vector<std::string>>> uniqueColumns_;
  // The row id the next insert into a table is given, by table, in the writing transaction (see
  // RunInsert); their sequences are moved past them before anything else takes one.
  std::unordered_map<std::string, std::int64_t> rowIds_;
  bool closing_ = false;
  bool guardWrites_ = true;
  bool lost_ = false;               // the session can no longer be used (see Guarded)
  bool lostInTransaction_ = false;  // ... and a transaction was open on it, not yet rolled back here
  bool abandoned_ = false;          // no answer came within the bound
  bool ended_ = false;              // the server said it ends the session
};

// The rows of a table sent with COPY FROM STDIN in its text form: values separated by tabs, rows by
// newlines, a null as \N, backslashes and control characters of texts escaped. The rows go in blocks
// of about a megabyte, so the server reads them while the next block is made.
class CopyStream final : public db::RowStream {
 public:
  explicit CopyStream(Connection& c) : c_(c) {}
  ~CopyStream() override {
    if (!ended_) c_.EndCopy("the copy was stopped");
  }
  int Add(const db::Cell* cells, int count, const std::string& text) override {
    for (int col = 0; col < count; ++col) {
      if (col > 0) buffer_ += '\t';
      const db::Cell& cell = cells[col];
      switch (cell.type) {
        case db::kTypeInteger: {
          char b[24];
          const auto end = std::to_chars(b, b + sizeof b, cell.Int()).ptr;
          buffer_.append(b, static_cast<std::size_t>(end - b));
          break;
        }
        case db::kTypeFloat: {
          const double v = cell.Real();
          if (std::isnan(v)) {
            buffer_ += "NaN";
          } else if (std::isinf(v)) {
            buffer_ += v > 0 ? "Infinity" : "-Infinity";
          } else {
            char b[40];
            const auto end = std::to_chars(b, b + sizeof b, v).ptr;  // the shortest text that reads back as v
            buffer_.append(b, static_cast<std::size_t>(end - b));
          }
          break;
        }
        case db::kTypeNull:
          buffer_ += "\\N";
          break;
        default:
          Escape(cell.Text(text));
          break;
      }
    }
    buffer_ += '\n';
    return buffer_.size() >= kBlock ? Send() : db::kOk;
  }
  int End() override {
    int rc = Send();
    ended_ = true;
    const int end = c_.EndCopy(rc == db::kOk ? nullptr : "the copy was stopped");
    return rc != db::kOk ? rc : end;
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  int Send() {
    if (buffer_.empty()) return db::kOk;
    const int rc = c_.CopyData(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (rc != db::kOk) ended_ = true;  // the copy is over (refused, or its session lost)
    return rc;
  }
  void Escape(std::string_view text) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char ch = static_cast<unsigned char>(text[i]);
      if (ch != '\\' && ch >= 0x20 && ch != 0x7F) continue;
      buffer_.append(text.substr(from, i - from));
      switch (ch) {
        case '\\':
          buffer_ += "\\\\";
          break;
        case '\n':
          buffer_ += "\\n";
          break;
        case '\r':
          buffer_ += "\\r";
          break;
        case '\t':
          buffer_ += "\\t";
          break;
        default: {
          // Any other control character as its octal escape.
          const char octal[5] = {'\\', static_cast<char>('0' + ((ch >> 6) & 7)),
                                 static_cast<char>('0' + ((ch >> 3) & 7)), static_cast<char>('0' + (ch & 7)),
                                 0};
          buffer_ += octal;
          break;
        }
      }
      from = i + 1;
    }
    buffer_.append(text.substr(from));
  }
  Connection& c_;
  std::string buffer_;
  bool ended_ = false;
};

int Connection::StreamRows(const std::string& table, const std::vector<std::string>& columns,
                           std::unique_ptr<db::RowStream>& out) {
  out.reset();
  std::string sql = "COPY " + db::Quote(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + db::Quote(columns[i]);
  const int rc = BeginCopy(sql + ") FROM STDIN");
  if (rc == db::kOk) out = std::make_unique<CopyStream>(*this);
  return rc;
}

bool Cursor::prepared() const {
  return form_->preparedOn == c_.session();
}

void Cursor::SetPrepared() {
  form_->preparedOn = c_.session();
}

Cursor::~Cursor() {
  Reset();
  if (main_.preparedOn == c_.session()) c_.Forget(main_.name);
  if (HasRowForm() && rowForm_.preparedOn == c_.session()) c_.Forget(rowForm_.name);
  for (const auto& [rows, form] : limited_) {
    if (form.preparedOn == c_.session()) c_.Forget(form.name);
  }
}

int Cursor::Step() {
  if (!started_) {
    started_ = true;
    row_ = -1;
    Choose();
    const int rc = c_.Run(*this, write_, &result_);
    if (rc != db::kOk) {
      result_ = nullptr;
      return rc;
    }
    if (returnsRowId_) {
      if (PQntuples(result_) > 0) c_.NoteInsert(std::strtoll(PQgetvalue(result_, 0, 0), nullptr, 10));
      return db::kDone;
    }
  }
  if (result_ == nullptr) return db::kDone;
  if (row_ + 1 < PQntuples(result_)) {
    ++row_;
    return db::kRow;
  }
  row_ = PQntuples(result_);
  return db::kDone;
}

const std::vector<int>& Cursor::Kinds() const {
  if (kindsOf_ == result_) return kinds_;
  kindsOf_ = result_;
  kinds_.assign(static_cast<std::size_t>(PQnfields(result_)), db::kTypeText);
  for (std::size_t col = 0; col < kinds_.size(); ++col) {
    switch (PQftype(result_, static_cast<int>(col))) {
      case kBoolOid:
      case kInt8Oid:
      case kInt2Oid:
      case kInt4Oid:
      case kOidOid:
        kinds_[col] = db::kTypeInteger;
        break;
      case kFloat4Oid:
      case kFloat8Oid:
        kinds_[col] = db::kTypeFloat;
        break;
      case kNumericOid:
        kinds_[col] = kNumeric;
        break;
      default:
        break;
    }
  }
  return kinds_;
}

namespace {

int NumericType(std::string_view v) {
  return v.find_first_of(".eEN") == std::string_view::npos ? db::kTypeInteger : db::kTypeFloat;
}

// A server's integer (or boolean) as text.
std::int64_t IntOf(std::string_view v) {
  if (v.empty()) return 0;
  if (v == "t") return 1;
  if (v == "f") return 0;
  std::int64_t out = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec == std::errc() && end == v.data() + v.size()) return out;
  if (v.find_first_of(".eE") != std::string_view::npos)
    return static_cast<std::int64_t>(std::strtod(v.data(), nullptr));
  return std::strtoll(v.data(), nullptr, 10);
}

}  // namespace

int Cursor::ColumnType(int col) const {
  if (!result_ || row_ < 0 || row_ >= PQntuples(result_) || PQgetisnull(result_, row_, col))
    return db::kTypeNull;
  const int kind = Kinds()[static_cast<std::size_t>(col)];
  return kind == kNumeric ? NumericType(ColumnText(col)) : kind;
}

void Cursor::AppendCells(int first, int count, std::vector<db::Cell>& cells, std::string& text) const {
  if (!result_ || row_ < 0 || row_ >= PQntuples(result_)) {
    cells.resize(cells.size() + static_cast<std::size_t>(count));
    return;
  }
  const std::vector<int>& kinds = Kinds();
  for (int col = first; col < first + count; ++col) {
    db::Cell& cell = cells.emplace_back();
    if (PQgetisnull(result_, row_, col)) continue;
    // The server's texts end with a NUL (libpq's values), so they are read in place.
    const std::string_view v(PQgetvalue(result_, row_, col),
                             static_cast<std::size_t>(PQgetlength(result_, row_, col)));
    int kind = kinds[static_cast<std::size_t>(col)];
    if (kind == kNumeric) kind = NumericType(v);
    cell.type = kind;
    switch (kind) {
      case db::kTypeInteger:
        cell.SetInt(IntOf(v));
        break;
      case db::kTypeFloat:
        cell.SetReal(v.empty() ? 0.0 : std::strtod(v.data(), nullptr));
        break;
      default:
        cell.SetText(v, text);
        break;
    }
  }
}

// The server's texts end with a NUL (libpq's values), so they are read in place.
std::int64_t Cursor::ColumnInt64(int col) const {
  return IntOf(ColumnText(col));
}

double Cursor::ColumnDouble(int col) const {
  const std::string_view v = ColumnText(col);
  return v.empty() ? 0.0 : std::strtod(v.data(), nullptr);
}

int OpenConnection(const db::Location& where, db::OpenMode mode, bool opening,
                   std::chrono::milliseconds busyTimeout, std::unique_ptr<db::Connection>& out,
                   std::string& message) {
  if (where.schema.empty() || where.schema.size() > db::kMaxSchemaBytes) {
    message = "the schema name \"" + where.schema + "\" is not from 1 to " +
              std::to_string(db::kMaxSchemaBytes) + " bytes long";
    return db::kCantOpen;
  }
  SessionParams params;
  params.schema = where.schema;
  if (where.timeout.count() > 0) params.timeout = where.timeout;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(params.timeout).count();
  // Bounds of the network, which the company's connection string may set otherwise: a connection
  // attempt gives up after connect_timeout; a peer that is gone is noticed by keepalives when the
  // connection is idle and by the user timeout when sent data stays unacknowledged.
  params.keys = {"connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
                 "keepalives_count", "tcp_user_timeout", "dbname",          "application_name"};
  params.values = {std::to_string(std::clamp<long long>(seconds, 2, 10)),
                   "1",
                   "15",
                   "5",
                   "3",
                   "30000",
                   where.connection,
                   "plrin"};
  const std::string passfile = where.passwordFile.string();
  if (!where.passwordFile.empty()) {
    struct stat st {};
    if (::stat(passfile.c_str(), &st) != 0) {
      message = "the password file " + passfile + " cannot be read";
      return db::kCantOpen;
    }
    if ((st.st_mode & 077) != 0) {
      message = "the password file " + passfile + " must be readable by its owner only (mode 0600)";
      return db::kCantOpen;
    }
    params.keys.emplace_back("passfile");
    params.values.push_back(passfile);
  }
  params.key = where.connection + '\n' + passfile;
  // A kept session first (one that no longer answers is replaced by a new one on its first use).
  PGconn* pg = Idle().Take(params.key);
  if (pg == nullptr) pg = Connect(params, message);
  if (pg == nullptr) return opening ? db::kCantOpen : db::kServerLost;
  auto c = std::make_unique<Connection>(pg, std::move(params));
  bool exists = false;
  int rc = c->Start(busyTimeout, exists);
  if (rc == db::kOk && !exists && mode == db::OpenMode::kExisting) {
    message = "the schema \"" + where.schema + "\" does not exist on the server";
    return db::kNotFound;
  }
  if (rc == db::kOk && !exists && mode == db::OpenMode::kCreate) rc = c->MakeSchema();
  if (rc != db::kOk) {
    message = c->ErrorMessage(rc);
    return rc;
  }
  out = std::move(c);
  return db::kOk;
}

}  // namespace plr::data::postgres
