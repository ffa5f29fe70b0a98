#include "platform/data/postgres/connection.h"

#include <libpq-fe.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/data/postgres/ddl.h"
#include "platform/data/postgres/dialect.h"

namespace plr::data::postgres {

namespace {

// Type numbers of the server's built-in types.
constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kOidOid = 26, kFloat4Oid = 700,
              kFloat8Oid = 701, kNumericOid = 1700, kTextOid = 25;

bool StartsWithWord(std::string_view sql, std::string_view word) {
  std::size_t i = 0;
  while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\n')) ++i;
  if (sql.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
  }
  return sql.size() - i == word.size() || sql[i + word.size()] == ' ';
}

// The key of the company's advisory lock: FNV-1a of the schema's name.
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
  if (state == "55P03" || state == "57014" || state == "40001" || state == "40P01") return db::kBusy;
  if (state == "53100") return db::kFull;
  if (state == "53200") return db::kNoMem;
  if (state == "XX001" || state == "XX002") return db::kCorrupt;
  if (state == "58030") return db::kIoErr;
  if (state == "25006") return db::kReadOnly;
  if (state == "42501") return db::kPerm;
  if (state.substr(0, 2) == "28") return db::kAuth;
  if (state.substr(0, 2) == "08" || state == "57P01" || state == "57P02" || state == "57P03")
    return db::kIoErr;
  if (state == "25P02") return db::kAbort;
  if (state.substr(0, 2) == "22") return db::kMismatch;
  return db::kError;
}

class Connection;

class Cursor final : public db::Cursor {
 public:
  Cursor(Connection& c, std::string name, int params, bool write, bool returnsRowId)
      : c_(c),
        name_(std::move(name)),
        params_(static_cast<std::size_t>(params)),
        write_(write),
        returnsRowId_(returnsRowId) {}
  ~Cursor() override;

  void BindNull(int index) override { Set(index, std::nullopt); }
  void BindInt64(int index, std::int64_t v) override { Set(index, std::to_string(v)); }
  void BindDouble(int index, double v) override {
    if (std::isnan(v)) return Set(index, std::string("NaN"));
    if (std::isinf(v)) return Set(index, std::string(v > 0 ? "Infinity" : "-Infinity"));
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    Set(index, std::string(b));
  }
  void BindText(int index, std::string_view v) override { Set(index, std::string(v)); }
  int Step() override;
  int ColumnType(int col) const override;
  std::int64_t ColumnInt64(int col) const override;
  double ColumnDouble(int col) const override;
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

 private:
  void Set(int index, std::optional<std::string> v) {
    const auto i = static_cast<std::size_t>(index - 1);
    if (i < params_.size()) params_[i] = std::move(v);
  }
  Connection& c_;
  std::string name_;
  std::vector<std::optional<std::string>> params_;
  bool write_;
  bool returnsRowId_;
  bool started_ = false;
  PGresult* result_ = nullptr;
  int row_ = -1;
};

class Connection final : public db::Connection {
 public:
  Connection(PGconn* pg, std::string schema) : db::Connection(0), pg_(pg), schema_(std::move(schema)) {}
  ~Connection() override {
    closing_ = true;
    DropStatements();
    PQfinish(pg_);
  }

  PGconn* pg() const { return pg_; }
  const std::string& schema() const { return schema_; }
  bool closing() const { return closing_; }

  // Runs a prepared statement; a write inside a transaction runs under a savepoint.
  int Run(const std::string& name, const std::vector<std::optional<std::string>>& params, bool write,
          PGresult** out) {
    // A write outside a transaction takes the company for writing as a transaction of its own would.
    const bool own = write && !InTransaction();
    if (own) {
      if (const int rc = BeginWrite(std::chrono::milliseconds(busyTimeoutMs() < 0 ? 0 : busyTimeoutMs()));
          rc != db::kOk)
        return rc;
    }
    const bool guard = write && !own && guardWrites_;
    if (guard) {
      if (const int rc = Exec("SAVEPOINT plr_write"); rc != db::kOk) return rc;
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    PGresult* r = PQexecPrepared(pg_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                 nullptr, 0);
    const int rc = Check(r);
    if (rc != db::kOk) {
      PQclear(r);
      const std::string kept = message_;
      if (guard) Exec("ROLLBACK TO SAVEPOINT plr_write; RELEASE SAVEPOINT plr_write");
      if (own) Exec("ROLLBACK");
      message_ = kept;
      return rc;
    }
    const char* tuples = PQcmdTuples(r);
    if (tuples != nullptr && *tuples != '\0') changes_ = std::strtoll(tuples, nullptr, 10);
    if (guard) Exec("RELEASE SAVEPOINT plr_write");
    if (own) {
      if (const int crc = Exec("COMMIT"); crc != db::kOk) {
        PQclear(r);
        return crc;
      }
    }
    *out = r;
    return db::kOk;
  }

  // Runs SQL with parameters (not kept prepared).
  int Query(const std::string& sql, const std::vector<std::string>& params, PGresult** out) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    PGresult* r = PQexecParams(pg_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0);
    const int rc = Check(r);
    if (rc != db::kOk || out == nullptr) {
      PQclear(r);
      return rc;
    }
    *out = r;
    return db::kOk;
  }

  void NoteInsert(std::int64_t rowId) { lastInsert_ = rowId; }

  int Exec(const std::string& sql) override {
    if (sql == "COMMIT" && PQtransactionStatus(pg_) == PQTRANS_INERROR) {
      // The server ends a failed transaction's COMMIT as a rollback without an error.
      PQclear(PQexec(pg_, "ROLLBACK"));
      message_ = "the transaction was rolled back after a failed statement";
      return db::kAbort;
    }
    PGresult* r = PQexec(pg_, Translate(sql).c_str());
    const int rc = Check(r);
    PQclear(r);
    return rc;
  }

  void KeepTransactionOnFailedWrite(bool keep) override { guardWrites_ = keep; }
  int BeginRead() override { return Exec("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"); }

  int BeginWrite(std::chrono::milliseconds timeout) override {
    int rc = Exec("BEGIN");
    if (rc != db::kOk) return rc;
    // Writers of one company follow each other (the company's advisory lock, held to the end of
    // the transaction); the wait for it is bounded by the transaction's timeout.
    rc = Query(
        "SELECT set_config('lock_timeout', $1, true), pg_advisory_xact_lock($2::bigint), "
        "set_config('lock_timeout', $3, true)",
        {std::to_string(timeout.count()) + "ms", std::to_string(LockKey(schema_)),
         std::to_string(busyTimeoutMs() < 0 ? 0 : busyTimeoutMs()) + "ms"},
        nullptr);
    if (rc != db::kOk) {
      const std::string kept = message_;
      PQclear(PQexec(pg_, "ROLLBACK"));
      message_ = kept;
    }
    return rc;
  }

  bool InTransaction() override {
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
  bool QuickCheck(std::chrono::milliseconds) override { return true; }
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
  int RowsCopied(const std::string& table, std::int64_t lastRowId) override {
    // The row ids given next follow the highest copied and the highest the source had given.
    PGresult* r = nullptr;
    int rc = Query("SELECT COALESCE(MAX(rowid), 0) FROM " + db::Quote(table), {}, &r);
    if (rc != db::kOk) return rc;
    const std::int64_t highest =
        std::max<std::int64_t>(std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10), lastRowId);
    PQclear(r);
    // Marked as given, so that LastRowId reads it back (a sequence starts at 1: none given yet).
    return Query(
        "SELECT setval(pg_get_serial_sequence($1, 'rowid'), GREATEST($2::bigint, 1), $2::bigint > 0)",
        {db::Quote(table), std::to_string(highest)}, nullptr);
  }

  // The result code of a command's result (kOk when it succeeded); keeps the server's message.
  int Check(PGresult* r) {
    const ExecStatusType s = r != nullptr ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_EMPTY_QUERY) return db::kOk;
    const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r != nullptr ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    message_ = primary != nullptr ? primary : PQerrorMessage(pg_);
    while (!message_.empty() && (message_.back() == '\n' || message_.back() == ' ')) message_.pop_back();
    if (state == nullptr) return PQstatus(pg_) == CONNECTION_OK ? db::kError : db::kIoErr;
    return CodeOfState(state);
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
    const std::string name = "plr_" + std::to_string(++statements_);
    PGresult* r = PQprepare(pg_, name.c_str(), text.c_str(), params, types.data());
    const int rc = Check(r);
    PQclear(r);
    if (rc != db::kOk) return rc;
    out = std::make_unique<Cursor>(*this, name, params, write, returnsRowId);
    return db::kOk;
  }
  void ApplyBusyTimeout(std::chrono::milliseconds timeout) override {
    Query("SELECT set_config('lock_timeout', $1, false)", {std::to_string(timeout.count()) + "ms"}, nullptr);
  }

 private:
  PGconn* pg_;
  std::string schema_;
  std::string message_;
  std::int64_t changes_ = 0;
  std::int64_t lastInsert_ = 0;
  std::uint64_t statements_ = 0;
  bool closing_ = false;
  bool guardWrites_ = true;
};

Cursor::~Cursor() {
  Reset();
  if (!c_.closing() && PQstatus(c_.pg()) == CONNECTION_OK &&
      PQtransactionStatus(c_.pg()) != PQTRANS_INERROR) {
    PQclear(PQexec(c_.pg(), ("DEALLOCATE " + name_).c_str()));
  }
}

int Cursor::Step() {
  if (!started_) {
    started_ = true;
    row_ = -1;
    const int rc = c_.Run(name_, params_, write_, &result_);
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

int Cursor::ColumnType(int col) const {
  if (!result_ || row_ < 0 || row_ >= PQntuples(result_) || PQgetisnull(result_, row_, col))
    return db::kTypeNull;
  switch (PQftype(result_, col)) {
    case kBoolOid:
    case kInt8Oid:
    case kInt2Oid:
    case kInt4Oid:
    case kOidOid:
      return db::kTypeInteger;
    case kFloat4Oid:
    case kFloat8Oid:
      return db::kTypeFloat;
    case kNumericOid: {
      const std::string_view v = ColumnText(col);
      return v.find_first_of(".eEN") == std::string_view::npos ? db::kTypeInteger : db::kTypeFloat;
    }
    default:
      return db::kTypeText;
  }
}

std::int64_t Cursor::ColumnInt64(int col) const {
  const std::string_view v = ColumnText(col);
  if (v.empty()) return 0;
  if (v == "t") return 1;
  if (v == "f") return 0;
  const std::string s(v);
  if (s.find_first_of(".eE") != std::string::npos)
    return static_cast<std::int64_t>(std::strtod(s.c_str(), nullptr));
  return std::strtoll(s.c_str(), nullptr, 10);
}

double Cursor::ColumnDouble(int col) const {
  const std::string s(ColumnText(col));
  return s.empty() ? 0.0 : std::strtod(s.c_str(), nullptr);
}

int OpenConnection(const db::Location& where, bool create, bool, std::chrono::milliseconds busyTimeout,
                   std::unique_ptr<db::Connection>& out, std::string& message) {
  std::vector<const char*> keys{"dbname", "application_name", "connect_timeout"};
  std::vector<const char*> values{where.connection.c_str(), "plrin", "10"};
  const std::string passfile = where.passwordFile.string();
  if (!where.passwordFile.empty()) {
    struct stat st {};
    if (::stat(passfile.c_str(), &st) != 0) {
      message = "the password file " + passfile + " cannot be read";
      return db::kCantOpen;
    }
    if ((st.st_mode & 077) != 0) {
      message = "the password file " + passfile + " must be readable by its owner only (mode 0600)";
      return db::kPerm;
    }
    keys.push_back("passfile");
    values.push_back(passfile.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* pg = PQconnectdbParams(keys.data(), values.data(), 1);
  if (pg == nullptr || PQstatus(pg) != CONNECTION_OK) {
    message = pg != nullptr ? PQerrorMessage(pg) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    PQfinish(pg);
    return db::kCantOpen;
  }
  PQsetNoticeProcessor(
      pg, [](void*, const char*) {}, nullptr);
  auto c = std::make_unique<Connection>(pg, where.schema);
  PGresult* r = nullptr;
  int rc = c->Query("SELECT 1 FROM pg_namespace WHERE nspname = $1", {where.schema}, &r);
  if (rc == db::kOk) {
    const bool exists = PQntuples(r) > 0;
    PQclear(r);
    if (!exists && !create) {
      message = "the company " + where.schema + " does not exist on the server";
      return db::kNotFound;
    }
    if (!exists) rc = c->Exec("CREATE SCHEMA IF NOT EXISTS " + db::Quote(where.schema));
  }
  if (rc == db::kOk)
    rc = c->Query("SELECT set_config('search_path', $1, false)", {db::Quote(where.schema)}, nullptr);
  if (rc != db::kOk) {
    message = c->ErrorMessage(rc);
    return rc;
  }
  c->SetBusyTimeout(busyTimeout);
  out = std::move(c);
  return db::kOk;
}

}  // namespace plr::data::postgres
