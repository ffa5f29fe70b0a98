// Writes sent ahead and the pipeline of commands that carries them with the next answer asked for.
#include "platform/data/postgres/server_connection.h"

namespace plr::data::postgres {

// A waiting write whose prepare text is not empty belongs to a cursor that Defer has already
// marked as prepared, though the server never got the statement. That is why the slots are looked
// at before the count is reset. Only the count goes to zero: the slots stay in deferred_ so that
// their strings and vectors can be reused.
bool Connection::DropDeferred() {
  bool prepares = false;
  for (std::size_t i = 0; i < deferredCount_; ++i) prepares = prepares || !deferred_[i].prepare.empty();
  deferredCount_ = 0;
  return prepares;
}

// Compares texts, not values. With "A7" kept for row 12, an UPDATE that sets that column to "A7"
// passes, while "A8", or a null, makes the answer false and the write is answered at once. A write
// that sets no unique-key column needs only its row to be kept.
bool Connection::Known(const Cursor& cur) const {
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

void Connection::Ran(const Cursor& cur, PGresult* r) {
  if (!writing_) return;
  switch (cur.kind()) {
    case Shape::kRowRead: {
      if (r == nullptr || cur.unique() == nullptr) return;
      auto& rows = known_[cur.table()];
      const int n = PQntuples(r);
      for (int i = 0; i < n; ++i) {
        std::vector<std::string> values;
        for (const int col : cur.readColumns()) {
          // A null ends the recording here: this row and those after it gain no entry from this
          // result.
          if (PQgetisnull(r, i, col)) return;
          values.emplace_back(PQgetvalue(r, i, col), static_cast<std::size_t>(PQgetlength(r, i, col)));
        }
        // Only a row id not kept before counts towards kMaxKnownRows; a row read again just has
        // its values replaced. After ForgetRows the reference `rows` points into a cleared map, so
        // the method must return at once.
        if (rows.insert_or_assign(std::strtoll(PQgetvalue(r, i, 0), nullptr, 10), std::move(values)).second &&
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
      // The kept values have to follow the write, or a later Known would compare with what the row
      // held before. When a value cannot be followed (a null, or a place beyond those kept), the
      // whole row is forgotten.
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
      // Which rows such a write touched cannot be told from its text, so nothing kept of the table
      // holds any longer.
      known_.erase(cur.table());
      return;
    case Shape::kInsert:
    case Shape::kOther:
      return;
  }
}

// The pointer handed out stays valid while the map grows, because the map owns each list through a
// unique_ptr. A table without a schema is not entered, so a later call looks for it again.
const std::vector<std::string>* Connection::UniqueColumns(const std::string& table) {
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
  // Sorting brings equal names together, which std::unique needs to remove them: keys on (B, A)
  // and on (A) give A, B.
  std::sort(columns->begin(), columns->end());
  columns->erase(std::unique(columns->begin(), columns->end()), columns->end());
  return uniqueColumns_.emplace(table, std::move(columns)).first->second.get();
}

// For example, a first fresh insert answered with row id 41 leaves 42 in rowIds_; the next fresh
// one is sent ahead with 42 and leaves 43.
int Connection::RunInsert(Cursor& cur, PGresult** out) {
  const bool fresh = CanDefer() && Fresh(cur);
  const auto kept = rowIds_.find(cur.table());
  if (fresh && kept != rowIds_.end()) {
    const std::int64_t row = kept->second++;
    // This has to come before Defer, which copies the name, SQL, types and values of the form the
    // cursor has at that moment.
    cur.UseRowForm(row);
    lastInsert_ = row;
    return Defer(cur, out, row);
  }
  // This insert takes its row id from the sequence, which still stands before the ids given here;
  // without moving it first, the server could hand out one of those again.
  if (kept != rowIds_.end()) {
    if (const int rc = GiveBackRowIds(); rc != db::kOk) return rc;
  }
  const int rc = Guarded(Effect::kWrite, [&] { return RunOnce(cur, true, out); });
  if (rc == db::kOk && fresh && writing_ && *out != nullptr && PQntuples(*out) > 0) {
    rowIds_[cur.table()] = std::strtoll(PQgetvalue(*out, 0, 0), nullptr, 10) + 1;
  }
  return rc;
}

bool Connection::Fresh(const Cursor& cur) {
  const FileSchema* s = SchemaOf(cur.table());
  if (s == nullptr || s->autoNumberField < 0) return false;
  for (const KeyDef& k : s->keys) {
    // Lets through a unique key only when it consists of the auto-number field alone; any other
    // could clash with a stored row.
    if (k.unique() && !(k.fieldIndexes.size() == 1 && k.fieldIndexes[0] == s->autoNumberField)) return false;
  }
  const db::AutoCounters* counters = Counters();
  if (counters == nullptr) return false;
  const auto counter = counters->find(s->table);
  if (counter == counters->end() || counter->second.stored == 0) return false;
  const std::string& field = s->fields[static_cast<std::size_t>(s->autoNumberField)].name;
  const auto& columns = cur.insertColumns();
  const auto at = std::find(columns.begin(), columns.end(), field);
  if (at == columns.end()) return false;
  // insertColumns and insertParams run in parallel, so the place of the auto-number's column also
  // finds its parameter.
  const char* number = cur.Bound(cur.insertParams()[static_cast<std::size_t>(at - columns.begin())]);
  return number != nullptr && std::strtoll(number, nullptr, 10) >= counter->second.stored;
}

const FileSchema* Connection::SchemaOf(const std::string& table) {
  for (const FileSchema* s : ensured()) {
    if (s->table == table) return s;
  }
  return nullptr;
}

int Connection::GiveBackRowIds() {
  std::unordered_map<std::string, std::int64_t> given;
  // The map is emptied before the first Query, so a call that came back here meanwhile would find
  // nothing left to move.
  given.swap(rowIds_);
  for (const auto& [table, next] : given) {
    // setval takes the last id used, not the next one: with 43 next it is given 42, and the
    // sequence then answers 43. pg_get_serial_sequence reads its first argument as an identifier
    // and folds it to lower case unless quoted, hence db::Quote.
    const int rc = Query("SELECT setval(pg_get_serial_sequence($1, 'rowid'), $2::bigint)",
                         {db::Quote(table), std::to_string(next - 1)}, nullptr);
    if (rc != db::kOk) return rc;
  }
  return db::kOk;
}

int Connection::Defer(Cursor& cur, PGresult** out, std::int64_t row) {
  *out = nullptr;
  if (deferredCount_ == deferred_.size()) deferred_.emplace_back();
  Deferred& d = deferred_[deferredCount_++];
  d.name = cur.name();
  d.prepare.clear();
  if (!cur.prepared()) {
    // Prepared in the same pipeline, before anything else can run it.
    d.prepare = cur.text();
    d.types = cur.types();
    // Marked before the server has seen it, so that a second write of the same cursor does not
    // prepare the same name twice in one pipeline. DropDeferred and deallocateAll_ cover the case
    // where the preparation never runs.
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
    // Offsets are kept rather than pointers, since appending can move the string's storage. The
    // values "7", null and "ab" are stored as 7, a zero byte, ab, a zero byte, with `at` holding
    // 0, -1 and 2.
    d.at.push_back(static_cast<std::ptrdiff_t>(d.values.size()));
    d.values.append(v);
    d.values.push_back('\0');
  }
  d.table = cur.table();
  d.row = row != 0 ? row : cur.BoundRow();
  changes_ = 1;
  // Later checks must already see this write: a deleted row is no longer known, and changed key
  // values are the ones compared.
  Ran(cur, nullptr);
  // The write that fills the last place sends them all, so its caller may receive the refusal of
  // an earlier one.
  if (deferredCount_ >= kMaxDeferred) return FlushDeferred();
  return db::kOk;
}

// The commands point into deferred_ and its strings, so no write may be deferred until the
// pipeline has run. Each preparation goes directly before the first run that needs it.
std::size_t Connection::AppendDeferred(std::vector<Command>& commands) {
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

int Connection::FlushDeferred() {
  if (deferredCount_ == 0) return db::kOk;
  return Guarded(Effect::kWrite, [&] {
    std::vector<Command> commands;
    AppendDeferred(commands);
    std::size_t done = 0;
    // `keep` is one past the last command, so no result is kept and each is cleared.
    const int rc = Pipeline(commands, commands.size(), nullptr, done);
    // Reset only after Pipeline, which looks up the waiting writes by their place to word their
    // answers.
    deferredCount_ = 0;
    return rc;
  });
}

int Connection::DeferredAnswer(const Deferred& d, PGresult* r, int rc) {
  // A lost session is no refusal by the server, so refused_ stays unset and Guarded deals with the
  // loss.
  if (db::ServerLost(rc)) return rc;
  const std::string row = "row " + std::to_string(d.row) + " of " + d.table;
  if (rc == db::kOk) {
    const char* tuples = PQcmdTuples(r);
    // An UPDATE or DELETE that finds no row succeeds for the server with a count of "0"; here it
    // has to count as a failure, because the caller was already told that the row changed.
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
  // Preparations behind the failed command were skipped, though their cursors count as prepared.
  deallocateAll_ = true;
  return rc;
}

int Connection::RunOnce(Cursor& cur, bool write, PGresult** out) {
  // A write outside a transaction takes the company for writing as a transaction of its own would:
  // the pipeline's commands run in one implicit transaction, committed at its end.
  const bool own = write && !InTransaction();
  const bool guard = write && !own && guardWrites_;
  const std::vector<const char*>& values = cur.Values();
  // With nothing to send besides the statement itself, it goes without a pipeline.
  if (cur.prepared() && !own && !guard && forget_.empty() && deferredCount_ == 0) {
    if (PQsendQueryPrepared(pg_, cur.name().c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                            nullptr, 0) != 1)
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
  // `done` counts successes from the head of the pipeline, so the writes sent ahead are taken off
  // first. With 2 of those, 3 statements to forget and 4 done, two are erased and the third is
  // sent again next time.
  forget_.erase(forget_.begin(), forget_.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(done > ahead ? done - ahead : 0, forgotten)));
  // A preparation outlives the failure of the run after it. With savepoint 0, prepare 1 and run 2,
  // a failing run leaves `done` at 2, so the cursor is marked as prepared.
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

int Connection::Pipeline(const std::vector<Command>& commands, std::size_t keep, PGresult** out,
                         std::size_t& done, std::chrono::milliseconds extra) {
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
  // Sent even when a command could not be, since the server's answers to those already sent are
  // read below.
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
    // The server skips what follows an error up to the synchronisation point; the failure itself
    // has been noted already.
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
  // The kept result can be there although the whole failed, as when the run succeeded but the
  // RELEASE after it did not; it is freed here and `out` is left untouched. On success the caller
  // owns it.
  if (rc != db::kOk || out == nullptr) {
    PQclear(kept);
  } else {
    *out = kept;
  }
  return rc;
}

int Connection::Finished(PGresult* r, PGresult** out) {
  const char* tuples = PQcmdTuples(r);
  // libpq gives an empty string for a command that has no row count; changes_ then keeps its
  // earlier value.
  if (tuples != nullptr && *tuples != '\0') changes_ = std::strtoll(tuples, nullptr, 10);
  *out = r;
  return db::kOk;
}

}  // namespace plr::data::postgres
