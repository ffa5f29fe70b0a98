// The server backend's connection, its statements (cursors) and what their source files share:
// the shape of a statement, how a session is made. Internal to platform/data/postgres; the rest of
// the data layer reaches the backend through connection.h.
//
// connection.cpp   statements, transactions and the data layer's calls
// pipeline.cpp     writes sent ahead and the pipeline that carries them
// sessions.cpp     connecting, kept idle sessions, a lost session and its replacement, the waits
// copy_stream.cpp  COPY in and out
// cursor.cpp       a statement's parameters and rows
// statement_shape.cpp  what a statement's text says of its table
#pragma once

#include <libpq-fe.h>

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

#include "platform/data/postgres/connection.h"
#include "platform/data/postgres/ddl.h"
#include "platform/data/postgres/dialect.h"

namespace plr::data::postgres {

// Type numbers of the server's built-in types.
inline constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kOidOid = 26,
                     kFloat4Oid = 700, kFloat8Oid = 701, kNumericOid = 1700, kTextOid = 25;

// The lock of a writing transaction (see Connection::LockValues), and the savepoint a write inside a
// transaction runs under.
inline const std::string kLockSql =
    "SELECT set_config('lock_timeout', $1, true), pg_advisory_xact_lock($2::bigint), "
    "set_config('lock_timeout', $3, true)";
inline const std::string kSavepointSql = "SAVEPOINT plr_write";
inline const std::string kReleaseSql = "RELEASE SAVEPOINT plr_write";

// Whether `sql` starts with the keyword `word` (upper case), after blanks.
bool StartsWithWord(std::string_view sql, std::string_view word);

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
Shape ShapeOf(std::string_view sql);

// The key of the company's advisory lock: FNV-1a of the schema's name as the server keeps it (names
// the server would cut are refused: kMaxSchemaBytes).
std::int64_t LockKey(std::string_view schema);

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
PGconn* Connect(const SessionParams& p, std::string& message);
// libpq's first line of a message (its messages about a lost connection go on with hints).
std::string FirstLine(std::string text);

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
  void SetShape(const Shape& shape, const std::vector<std::string>* unique);
  ~Cursor() override;

  void BindNull(int index) override {
    if (Param* p = At(index)) p->null = true;
  }
  void BindInt64(int index, std::int64_t v) override {
    char b[24];
    const auto end = std::to_chars(b, b + sizeof b, v).ptr;
    Set(index, std::string_view(b, static_cast<std::size_t>(end - b)));
  }
  void BindDouble(int index, double v) override;
  void BindText(int index, std::string_view v) override { Set(index, v); }
  int Step() override;
  int ColumnType(int col) const override;
  std::int64_t ColumnInt64(int col) const override;
  double ColumnDouble(int col) const override;
  void ReadCells(int first, int count, db::Cell* out, db::CellText& text) const override;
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
  void Choose();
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
  const std::vector<const char*>& Values();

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
  void Set(int index, std::string_view v);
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
  ~Connection() override;

  PGconn* pg() const { return pg_; }
  const std::string& schema() const { return schema_; }
  bool closing() const { return closing_; }
  std::uint64_t session() const { return session_; }

  // Runs a statement (preparing it on its first run on the session); a write inside a transaction
  // runs under a savepoint, a write outside one in a transaction of its own holding the company for
  // writing. Whatever the statement needs besides itself (the savepoint and its release, the
  // company's lock, its preparation, statements of cursors no longer used to forget) goes to the
  // server with it in one pipeline: one round trip.
  int Run(Cursor& cur, bool write, PGresult** out);

  // Notes that a prepared statement is no longer used: it is forgotten on the server with the next
  // statement sent.
  void Forget(const std::string& name) {
    if (!closing_ && !lost_) forget_.push_back("DEALLOCATE " + name);
  }

  // Runs SQL with parameters (not kept prepared).
  int Query(const std::string& sql, const std::vector<std::string>& params, PGresult** out);

  void NoteInsert(std::int64_t rowId) { lastInsert_ = rowId; }

  int Exec(const std::string& sql) override;

  void KeepTransactionOnFailedWrite(bool keep) override { guardWrites_ = keep; }
  int BeginRead() override {
    EndedOutside();
    return Exec("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
  }

  int BeginWrite(std::chrono::milliseconds timeout) override;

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
  std::int64_t DataVersion() override;
  Status EnsureMeta(db::Where where) override { return postgres::EnsureMeta(*this, where); }
  Status EnsureTable(const FileSchema& schema) override { return postgres::EnsureTable(*this, schema); }
  bool QuickCheck() override { return true; }
  int MakeSchema() override { return Exec("CREATE SCHEMA IF NOT EXISTS " + db::Quote(schema_)); }
  int HoldsCompany(bool& out) override;
  int Indexes(const std::string& table, std::vector<std::pair<std::string, std::string>>& out) override;
  int CreateTable(const std::string& table, const std::vector<FieldDef>& columns) override {
    std::string sql = "CREATE TABLE " + db::Quote(table) + " (rowid BIGSERIAL PRIMARY KEY";
    for (const auto& f : columns) sql += ", " + db::Quote(f.name) + " " + ColumnDeclaration(f);
    return Exec(sql + ")");
  }
  int CreateIndex(const std::string& table, const std::string& name, const std::string& sql) override;
  int LastRowId(const std::string& table, std::int64_t& out) override;
  int StreamRows(const std::string& table, const std::vector<std::string>& columns,
                 std::unique_ptr<db::RowStream>& out) override;

  // COPY FROM STDIN (see CopyStream): starts it; sends a block of its data; ends it, given up with
  // `error` when that is not null. Every wait is bounded as a statement's answer is; a session lost
  // meanwhile loses the transaction the copy is in.
  int BeginCopy(const std::string& sql);
  int CopyData(const char* data, std::size_t size);
  int EndCopy(const char* error);

  int RowsCopied(const std::string& table, std::int64_t lastRowId) override;

  // The result code of a command's result (kOk when it succeeded); keeps the server's message.
  int Check(PGresult* r);

  // Makes the session the connection starts with ready: its schema, its statement timeout and the
  // wait for another user's transaction (`busy`), in one round trip; `exists` tells whether the
  // schema is there. A kept session that was lost meanwhile is replaced on the way.
  int Start(std::chrono::milliseconds busy, bool& exists);

 protected:
  int Compile(const std::string& sql, std::unique_ptr<db::Cursor>& out) override;
  void ApplyBusyTimeout(std::chrono::milliseconds timeout) override;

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
  void EndedOutside();

  bool TransactionOpen() {
    if (lost_) return lostInTransaction_ || transactionDepth() > 0;
    return transactionDepth() > 0 || InTransaction();
  }

  // True when the session can no longer be used: the connection broke, the server ended the
  // session, or it gave no answer within the bound (it is given up then).
  bool Gone() const { return pg_ == nullptr || abandoned_ || ended_ || PQstatus(pg_) != CONNECTION_OK; }

  // A session the server ended while it was idle (terminated, shut down) has said so on its socket:
  // read what is there before sending anything.
  bool PeerEnded();

  // Marks the session lost and closes it; `inTransaction`: a transaction was open on it, which the
  // server undoes, so every statement fails until it is rolled back here too.
  void Lose(bool inTransaction);

  // A new session in place of the lost one, set up as the old one was.
  int Reconnect();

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
  bool Await(std::chrono::milliseconds extra);
  // Waits until the socket takes more data or has some to read (read at once, so that the server's
  // refusal of a copy is seen); false when the connection broke or the deadline passed.
  bool WaitSocket(std::chrono::steady_clock::time_point deadline);
  // The outcome of a copy the server ended: the code of its answer (kOk when it took every row).
  int CopyRefused();
  int CopyLost();

  // The next result of the commands sent; nullptr when there is none left (or the session is gone).
  PGresult* NextResult(std::chrono::milliseconds extra = {}) {
    if (!Await(extra)) return nullptr;
    return PQgetResult(pg_);
  }

  // Reads the results of what was sent outside a pipeline: the code of the first that failed (its
  // message kept), else kOk with the last one handed to `out` when it is given.
  int Collect(PGresult** out);

  int RawExec(const std::string& text) {
    if (Gone()) return db::kServerLost;
    if (PQsendQuery(pg_, text.c_str()) != 1) return Check(nullptr);
    return Collect(nullptr);
  }
  int RawQuery(const std::string& sql, const std::vector<std::string>& params, PGresult** out);

  int Commit();
  int Rollback();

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
  bool DropDeferred();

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
  bool Known(const Cursor& cur) const;

  // Keeps what a statement that ran tells of the rows of its table (see Known): the rows a read of
  // rows answered, with their unique-key values; the values a write of one row set; a row deleted.
  // A write of any other form forgets the rows of its table.
  void Ran(const Cursor& cur, PGresult* r);

  void ForgetRows() {
    known_.clear();
    knownRows_ = 0;
  }

  // The unique-key columns of a file's table (each once, in name order), as the file's schema made
  // ready on this connection declares them; nullptr when no such schema is known here.
  const std::vector<std::string>* UniqueColumns(const std::string& table);

  // An insert into a file's table. Inside a writing transaction an insert no unique key can refuse
  // (Fresh) is sent ahead like a write of a known row: after the first such insert into its table,
  // which takes its row id from the table's sequence and answers it, the connection gives the row
  // ids that follow itself (writers of the company follow each other, so no other session takes
  // one meanwhile) and sets the sequence past them before the commit, or before any other insert or
  // command could take one from it. Every other insert is answered at once, as before.
  int RunInsert(Cursor& cur, PGresult** out);

  // Whether no unique key can refuse an insert: the file's only unique key is its auto-number, and
  // the number the insert gives is above every number stored (the transaction's counter knows the
  // highest once it read it: see FileManager::Reserve).
  bool Fresh(const Cursor& cur);

  const FileSchema* SchemaOf(const std::string& table);

  // Moves the sequences of the tables whose row ids the connection gave past the last one given.
  int GiveBackRowIds();

  // Keeps the write of `cur` (its statement, its preparation when the session lacks it, its bound
  // values) to be sent with the next command; it is taken to change its row.
  int Defer(Cursor& cur, PGresult** out, std::int64_t row = 0);

  // Puts the writes waiting to be sent at the head of `commands`; answers how many commands they are.
  std::size_t AppendDeferred(std::vector<Command>& commands);

  // Sends the writes waiting and reads their answers: one round trip.
  int FlushDeferred();

  // The answer of a write sent ahead, whose command's own code is `rc`: kOk when it changed its row;
  // otherwise the transaction is refused from here on (see Refused) with a message naming the row.
  int DeferredAnswer(const Deferred& d, PGresult* r, int rc);

  // The answer of every statement after a write sent ahead was refused, until the rollback.
  int Refused() {
    message_ = refusedMessage_;
    return refusedCode_;
  }

  int RunOnce(Cursor& cur, bool write, PGresult** out);

  // Sends the commands with one synchronisation point and reads their results: one round trip.
  // Answers the code of the first failure (its message kept); `done` receives how many commands
  // succeeded before it (the ones after a failure are skipped by the server). The result of command
  // `keep` goes to `out` when every command succeeded. `extra`: a longer wait the commands may make
  // for the company's lock.
  int Pipeline(const std::vector<Command>& commands, std::size_t keep, PGresult** out, std::size_t& done,
               std::chrono::milliseconds extra = {});

  // Keeps the rows changed by a statement that succeeded and hands over its result.
  int Finished(PGresult* r, PGresult** out);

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

}  // namespace plr::data::postgres
