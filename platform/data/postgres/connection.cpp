// The server connection: statements, transactions and the data layer's calls on them.
#include "platform/data/postgres/server_connection.h"

namespace plr::data::postgres {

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

int Connection::Run(Cursor& cur, bool write, PGresult** out) {
  if (refused_) return Refused();
  if (write && CanDefer() && Known(cur)) return Defer(cur, out);
  if (cur.kind() == Shape::kInsert && cur.HasRowForm()) return RunInsert(cur, out);
  const int rc = Guarded(write ? Effect::kWrite : Effect::kRead, [&] { return RunOnce(cur, write, out); });
  if (rc == db::kOk) Ran(cur, *out);
  return rc;
}

int Connection::Query(const std::string& sql, const std::vector<std::string>& params, PGresult** out) {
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

int Connection::Exec(const std::string& sql) {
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

int Connection::BeginWrite(std::chrono::milliseconds timeout) {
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

std::int64_t Connection::DataVersion() {
  PGresult* r = nullptr;
  if (Query("SELECT pg_current_snapshot()::text", {}, &r) != db::kOk) return -1;
  const std::string text = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
  PQclear(r);
  return static_cast<std::int64_t>(std::hash<std::string>()(text) >> 1);
}

int Connection::HoldsCompany(bool& out) {
  out = false;
  PGresult* r = nullptr;
  const int rc =
      Query("SELECT 1 FROM pg_tables WHERE schemaname = $1 AND tablename = 'plr_files'", {schema_}, &r);
  if (rc != db::kOk) return rc;
  out = PQntuples(r) > 0;
  PQclear(r);
  return db::kOk;
}

int Connection::Indexes(const std::string& table, std::vector<std::pair<std::string, std::string>>& out) {
  PGresult* r = nullptr;
  const int rc = Query("SELECT name, sql FROM plr_indexes WHERE tbl = $1 ORDER BY name", {table}, &r);
  if (rc != db::kOk) return rc;
  for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0), PQgetvalue(r, i, 1));
  PQclear(r);
  return db::kOk;
}

int Connection::CreateIndex(const std::string& table, const std::string& name, const std::string& sql) {
  int rc = Exec(ServerIndexSql(sql));
  if (rc == db::kOk)
    rc = Query("INSERT INTO plr_indexes(name, tbl, sql) VALUES ($1, $2, $3)", {name, table, sql}, nullptr);
  return rc;
}

int Connection::LastRowId(const std::string& table, std::int64_t& out) {
  out = 0;
  PGresult* r = nullptr;
  const int rc = Query("SELECT pg_sequence_last_value(pg_get_serial_sequence($1, 'rowid')::regclass)",
                       {db::Quote(table)}, &r);
  if (rc != db::kOk) return rc;
  if (PQntuples(r) > 0 && !PQgetisnull(r, 0, 0)) out = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
  PQclear(r);
  return db::kOk;
}

int Connection::Check(PGresult* r) {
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

int Connection::Start(std::chrono::milliseconds busy, bool& exists) {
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

int Connection::Compile(const std::string& sql, std::unique_ptr<db::Cursor>& out) {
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

void Connection::ApplyBusyTimeout(std::chrono::milliseconds timeout) {
  // A statement may wait this long for another user's transaction on top of its own time.
  Query("SELECT set_config('lock_timeout', $1, false), set_config('statement_timeout', $2, false)",
        {std::to_string(timeout.count()) + "ms", std::to_string(StatementLimit(timeout).count()) + "ms"},
        nullptr);
}

int Connection::Commit() {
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

int Connection::Rollback() {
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

}  // namespace plr::data::postgres
