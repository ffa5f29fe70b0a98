// The data layer's backend interface: a connection to the company's database, statements with bound
// parameters, result codes, and the translation of failures into Status and error state.
//
// Two backends implement it: platform/data/sqlite (the embedded default: company.db in the data
// folder) and platform/data/postgres (a company's schema on a PostgreSQL server, see company.h).
// File managers, views and transactions are written against this interface only; their SQL is one
// dialect (the embedded engine's), which a backend translates where its server differs (parameter
// marks, the PLRNOCASE collation, temporary tables). No SQL text is ever built from values: every
// value is bound to a parameter.
//
// Result codes are the data layer's own and keep the embedded engine's numbers, so that a driver
// code shown in a message means the same whichever backend answered.
#pragma once

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/data/schema.h"
#include "platform/data/status.h"

namespace plr::data {
struct ServerSettings;
}  // namespace plr::data

namespace plr::data::db {

// Result codes (primary codes in the low byte; extended codes above it).
inline constexpr int kOk = 0;
inline constexpr int kError = 1;
inline constexpr int kPerm = 3;
inline constexpr int kAbort = 4;
inline constexpr int kBusy = 5;
inline constexpr int kLocked = 6;
inline constexpr int kNoMem = 7;
inline constexpr int kReadOnly = 8;
inline constexpr int kInterrupt = 9;
inline constexpr int kIoErr = 10;
inline constexpr int kCorrupt = 11;
inline constexpr int kNotFound = 12;
inline constexpr int kFull = 13;
inline constexpr int kCantOpen = 14;
inline constexpr int kConstraint = 19;
inline constexpr int kMismatch = 20;
inline constexpr int kAuth = 23;
inline constexpr int kNotADb = 26;
inline constexpr int kRow = 100;
inline constexpr int kDone = 101;
inline constexpr int kConstraintCheck = kConstraint | (1 << 8);
inline constexpr int kConstraintPrimaryKey = kConstraint | (6 << 8);
inline constexpr int kConstraintUnique = kConstraint | (8 << 8);
inline constexpr int kIoErrWrite = kIoErr | (3 << 8);
inline constexpr int kIoErrData = kIoErr | (32 << 8);  // a page that does not match its checksum
// The session with the database server ended (it was terminated, the server stopped, the network
// failed) or gave no answer within its bound: nothing of the open transaction was saved.
inline constexpr int kServerLost = kIoErr | (64 << 8);
// The same after a change was sent and before the server confirmed it (a commit, a single write
// outside a transaction): whether it was saved cannot be told.
inline constexpr int kServerLostUnsure = kIoErr | (65 << 8);
// A write a server transaction sent ahead without waiting for its answer (see the server backend)
// was refused, or found no row to write: the transaction can only be rolled back. The message names
// the row, its table and the server's reason.
inline constexpr int kWriteRefused = kAbort | (66 << 8);
// A file the engine opens by name beside the company (its log, shared memory or journal) is there as
// anything but a regular file: the company is not opened, and the message names the file.
inline constexpr int kCantOpenPlanted = kCantOpen | (67 << 8);
inline bool ServerLost(int rc) {
  return rc == kServerLost || rc == kServerLostUnsure;
}

// Column types of a result row.
inline constexpr int kTypeInteger = 1;
inline constexpr int kTypeFloat = 2;
inline constexpr int kTypeText = 3;
inline constexpr int kTypeNull = 5;

// What a failure is reported against.
struct Where {
  std::string_view file;
  std::string_view action;
};

// Sets the thread's error state for an outcome that is not a driver failure.
Status Failure(Status s, Where where, std::string key = {});
// Sets the thread's error state for a driver result code with the driver's message and answers its Status.
Status CodeFailure(int rc, std::string message, Where where);

// Damage of the company database: noted when the driver answers kCorrupt, kNotADb or kIoErrData or
// a check finds it; forgotten when a company is opened or closed. While noted, nothing is written:
// WriteConnectionFor and transactions answer kDriverError with kDamagedMessage.
inline constexpr const char* kDamagedMessage =
    "the company database is damaged; nothing more is written to it. Restore it from a backup";
void NoteDamaged();
void ForgetDamaged();
bool Damaged();
// The company database whose damage, once noted, is recorded beside it for every process that opens
// the company (sqlite::RecordFinding); empty: none (a server company, or none open).
void RecordDamageOf(const std::filesystem::path& database);
// Damaged(), or a finding recorded by another process since this one opened the company (then
// noted here too). Asked before each write that starts outside a transaction and at each
// transaction's start. It does not wait for the check of the file begun at its open: every page is
// verified as it is read, and a write changes only pages it has read, so a damaged page refuses the
// write that would change it; what the check finds later stops the writes after it.
bool DamageKnown();
// The check begun at the open (a sweep of the file's pages on a thread of its own) and its end.
void CheckBegun();
void CheckEnded();
// Waits for the verdict of every check of the process (beginning one held for later): a posting and
// a backup ask it first, so that neither runs on a file before its check has read every page.
void AwaitCheck();
Status DamagedFailure(Where where);

// Sets the thread's error state for a row holding a value its field cannot take (see StoredFits):
// a file system error naming the field and the row, as for a damaged page.
Status BadValueFailure(std::string_view field, std::int64_t rowId, Where where);

// core::CopyBytes and core::SameText with a text of one to three bytes (a kind, a source, a flag: a
// good part of a row's texts) taken as three overlapping bytes rather than byte by byte in a loop.
[[gnu::always_inline]] inline void CopyTextBytes(char* to, const char* from, std::size_t n) {
  if (n >= 4) {
    core::CopyBytes(to, from, n);
  } else if (n > 0) {
    to[0] = from[0];
    to[n >> 1] = from[n >> 1];
    to[n - 1] = from[n - 1];
  }
}
[[gnu::always_inline]] inline bool SameTextBytes(std::string_view a, std::string_view b) {
  using core::bytes_detail::Ends;
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n >= 8) {
    if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
    return Ends<std::uint64_t>::Of(a.data(), n) == Ends<std::uint64_t>::Of(b.data(), n);
  }
  if (n >= 4) return Ends<std::uint32_t>::Of(a.data(), n) == Ends<std::uint32_t>::Of(b.data(), n);
  return n == 0 || ((a[0] ^ b[0]) | (a[n >> 1] ^ b[n >> 1]) | (a[n - 1] ^ b[n - 1])) == 0;
}

// The bytes of a batch's text cells, laid end to end (rows read ahead, a view's page). The string is
// grown ahead in steps, so that adding a text is a copy rather than a call; it may be longer than
// the bytes used, and the cells read from it by offset.
class CellText {
 public:
  void clear() { used_ = 0; }
  std::size_t size() const { return used_; }
  const std::string& bytes() const { return bytes_; }
  void Append(std::string_view v) {
    if (bytes_.size() - used_ < v.size()) Grow(v.size());
    CopyTextBytes(bytes_.data() + used_, v.data(), v.size());
    used_ += v.size();
  }

 private:
  void Grow(std::size_t more);
  std::string bytes_;
  std::size_t used_ = 0;
};

// A value of a result row kept flat (rows read ahead, a view's page), without a Value or a string per
// value: its type and its number, or where its bytes lie in one text kept beside the rows. 16 bytes,
// so that a batch of rows stays small in memory.
struct Cell {
  std::uint64_t bits = 0;  // the integer, the bits of the real, or the text's offset (low half) and length
  int type = kTypeNull;
  std::int64_t Int() const { return static_cast<std::int64_t>(bits); }
  double Real() const { return std::bit_cast<double>(bits); }
  // The cell's bytes in the text it was made with (SetText): they lie within it.
  std::string_view Text(const std::string& text) const {
    return std::string_view(text.data() + (bits & 0xFFFFFFFFu), bits >> 32);
  }
  std::string_view Text(const CellText& text) const { return Text(text.bytes()); }
  void SetInt(std::int64_t v) { bits = static_cast<std::uint64_t>(v); }
  void SetReal(double v) { bits = std::bit_cast<std::uint64_t>(v); }
  // The bytes of a text cell go to the end of `text`.
  void SetText(std::string_view v, std::string& text) {
    bits = static_cast<std::uint64_t>(text.size()) | (static_cast<std::uint64_t>(v.size()) << 32);
    text.append(v);
  }
  void SetText(std::string_view v, CellText& text) {
    bits = static_cast<std::uint64_t>(text.size()) | (static_cast<std::uint64_t>(v.size()) << 32);
    text.Append(v);
  }
};

// A value of a statement's current row as the backend holds it: its type and number as a Cell holds
// them; a text's bytes where the statement keeps them (valid until it steps again or is reset).
struct ColumnValue {
  std::uint64_t bits = 0;
  int type = kTypeNull;
  std::string_view text;
};

// A compiled statement of a backend: parameters are numbered from 1, result columns from 0.
class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual void BindNull(int index) = 0;
  virtual void BindInt64(int index, std::int64_t v) = 0;
  virtual void BindDouble(int index, double v) = 0;
  virtual void BindText(int index, std::string_view v) = 0;
  // Binds a text whose bytes stay where they are, unchanged, until the statement has run (its last
  // Step): a field of a record buffer bound for one write. A backend may read them in place instead
  // of copying them; by default they are copied as BindText copies them.
  virtual void BindTextInPlace(int index, std::string_view v) { BindText(index, v); }
  // kRow (a result row is available), kDone, or a failure code.
  virtual int Step() = 0;
  virtual int ColumnType(int col) const = 0;
  virtual std::int64_t ColumnInt64(int col) const = 0;
  virtual double ColumnDouble(int col) const = 0;
  virtual std::string_view ColumnText(int col) const = 0;
  // Reads columns [first, first + count) of the current row into out[0, count) (every cell set), the
  // bytes of texts to `text`.
  virtual void ReadCells(int first, int count, Cell* out, CellText& text) const;
  // The same, appended to `cells`.
  void AppendCells(int first, int count, std::vector<Cell>& cells, CellText& text) const {
    const std::size_t at = cells.size();
    cells.resize(at + static_cast<std::size_t>(count));
    ReadCells(first, count, cells.data() + at, text);
  }
  // Reads columns [first, first + count) of the current row into `out`, texts in place: for a row
  // decoded at once into a record.
  virtual void ReadColumns(int first, int count, ColumnValue* out) const;
  // Ends the statement's run; its bindings are kept.
  virtual void Reset() = 0;
  // A run is in progress (stepped and not yet reset).
  virtual bool Busy() const = 0;
};

// The rows of a table sent to the database in one stream (a copy of a company onto a server, with
// COPY): each row's values as cells (the bytes of its texts in `text`), its row id first, in the
// columns the stream was opened with. Nothing is in the table until End answers kOk; a stream given
// up (destroyed before End) leaves the transaction to be rolled back.
class RowStream {
 public:
  virtual ~RowStream() = default;
  // Sends one row of `count` values; a failure code when the database has refused the stream (its
  // message from the connection's ErrorMessage).
  virtual int Add(const Cell* cells, int count, const std::string& text) = 0;
  // Ends the stream; kOk when the database took every row.
  virtual int End() = 0;
};

// A statement in use: reset (and destroyed when it was not cached) when it goes out of scope, so
// no read stays open between operations.
class Statement {
 public:
  Statement() = default;
  Statement(Cursor* cursor, bool owned) : cursor_(cursor), owned_(owned) {}
  Statement(Statement&& o) noexcept : cursor_(o.cursor_), owned_(o.owned_) { o.cursor_ = nullptr; }
  Statement& operator=(Statement&& o) noexcept {
    if (this != &o) {
      Release();
      cursor_ = o.cursor_;
      owned_ = o.owned_;
      o.cursor_ = nullptr;
    }
    return *this;
  }
  ~Statement() { Release(); }
  Cursor* get() const { return cursor_; }
  Cursor* operator->() const { return cursor_; }
  Cursor& operator*() const { return *cursor_; }
  explicit operator bool() const { return cursor_ != nullptr; }

 private:
  void Release();
  Cursor* cursor_ = nullptr;
  bool owned_ = false;
};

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

// The next auto-number of a table as a write transaction keeps it (see FileManager::Reserve).
struct AutoCounter {
  std::int64_t next = 0;
  bool changed = false;  // differs from the counter row
  // One more than the highest number stored in the table, once read in the transaction (0 before):
  // the file managers' inserts and updates keep it up to date from then on, so it is read once.
  std::int64_t stored = 0;
};
using AutoCounters = std::unordered_map<std::string, AutoCounter>;

// The longest a statement on a database server may take by default (see Location::timeout).
inline constexpr std::chrono::seconds kDefaultServerTimeout{120};
// The longest schema name a database server keeps (longer names are cut by the server).
inline constexpr std::size_t kMaxSchemaBytes = 63;

// Rows of the files as this connection last read or wrote them in its writing transaction (a
// Transaction's outermost level). While that transaction lasts no other connection writes to the
// company (writers follow each other: the embedded engine's write lock, the company's lock on the
// server), so a row held here is the row as stored until this connection writes it; every write of a
// file manager puts the row it leaves here or drops it. File managers answer a reget, or a fetch by a
// unique key, from here rather than reading the row again, and write only the columns whose values
// differ from it. A row is held as a record of its file (what reading it gives). Nothing is held
// outside a writing transaction; everything is dropped when it ends and when any level of it rolls
// back, and a table that holds many drops the older half of its rows.
class HeldRows {
 public:
  struct Table {
    const FileSchema* schema = nullptr;
    std::vector<std::shared_ptr<void>> records;              // a record per slot (more are kept for reuse)
    std::vector<std::int64_t> rowIds;                        // the row of each slot in use
    std::unordered_map<std::int64_t, std::uint32_t> slotOf;  // row id -> slot
    // Unique keys fetched by so far in the transaction (by the fields they are made of): their stored
    // values, as AppendKeyBytes makes them, to the row id. Made on first use from the rows held, then
    // kept up to date.
    struct KeyIndex {
      std::vector<int> fields;
      std::unordered_map<std::string, std::int64_t> rows;
    };
    std::vector<KeyIndex> keys;

    // The record of a held row; nullptr when the row is not held.
    const void* Row(std::int64_t rowId) const {
      auto it = slotOf.find(rowId);
      return it == slotOf.end() ? nullptr : records[it->second].get();
    }
    // Holds a copy of `record` as row `rowId`. `changed`, when given, has a bit set for each field
    // (by number) in which the record may differ from the row held.
    void Put(std::int64_t rowId, const void* record, const std::vector<std::uint64_t>* changed = nullptr);
    // Copies the fields with a bit set in `fields` (by number) of `record` into the held row `rowId`,
    // keeping its others; nothing when the row is not held.
    void PutFields(std::int64_t rowId, const void* record, const std::vector<std::uint64_t>& fields);
    void Drop(std::int64_t rowId);
    // The row id of the held row whose unique key of `fields` holds `bytes`; 0 when none is held.
    std::int64_t Find(const std::vector<int>& fields, const std::string& bytes);
    void Clear();

   private:
    void DropOlder(std::size_t count);
    const std::string& BytesOf(const KeyIndex& key, std::size_t slot);
    void Unkey(std::size_t slot, const std::vector<std::uint64_t>* changed);
    void Key(std::size_t slot, const std::vector<std::uint64_t>* changed);
    std::string bytes_, text_;  // key bytes being made
  };

  // Most rows held of one table: beyond it the older half of them (held first) are dropped, so that
  // the rows a caller has just read stay held for its writes.
  static constexpr std::size_t kMaxRows = 4096;

  bool Active() const { return active_; }
  // A number, unique in the process, that changes whenever held rows may have been dropped wholesale
  // (transaction start, end, rollback), so that a file manager may keep a pointer to its table
  // between calls.
  std::uint64_t Epoch() const { return epoch_; }
  void Begin();
  void End();
  // Drops every row held (a level of the transaction rolled back, a table's layout changed).
  void Clear();
  // The rows held of the table of `schema`; nullptr outside a writing transaction.
  Table* Of(const FileSchema& schema);

  // The bytes a stored value makes (its type, and its number or its length and text), by which held
  // rows are found by key: equal bytes are equal stored values.
  static void AppendKeyBytes(const Cell& cell, std::string_view text, std::string& out);
  // The key bytes of the fields `fields` of a record (`text` is scratch room).
  static void KeyBytes(const FileSchema& schema, const std::vector<int>& fields, const void* record,
                       std::string& out, std::string& text);

 private:
  bool active_ = false;
  std::uint64_t epoch_ = 0;
  std::unordered_map<std::string, Table> tables_;
};

// Where a company's files live.
struct Location {
  enum class Kind : std::uint8_t { kEmbedded, kServer };
  Kind kind = Kind::kEmbedded;
  std::filesystem::path database;      // kEmbedded: the database file
  std::string connection;              // kServer: libpq connection string (never holds the password)
  std::string schema;                  // kServer: the company's schema
  std::filesystem::path passwordFile;  // kServer: optional password file (mode 0600)
  // kServer: the longest a statement may take (the server's statement timeout; a wait for another
  // user's transaction comes on top); a server that gives no answer a little after it is taken as
  // lost. 0: kDefaultServerTimeout.
  std::chrono::milliseconds timeout{0};
  bool Server() const { return kind == Kind::kServer; }
  // The database file, or "<schema> on <host/database>" for messages.
  std::string Describe() const;
};

// A connection of the calling thread to the company's database.
class Connection {
 public:
  explicit Connection(std::uint64_t generation) : generation_(generation) {}
  virtual ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::uint64_t generation() const { return generation_; }
  void SetGeneration(std::uint64_t generation) { generation_ = generation; }

  // A cached statement for `sql`; a fresh one when the cached one is in use.
  int Prepare(const std::string& sql, Statement& out);
  // A cached statement found by key; `build` makes its SQL on first use.
  template <class Build>
  int Prepare(const StatementKey& key, Build&& build, Statement& out) {
    auto it = byKey_.find(key);
    if (it != byKey_.end() && !it->second->Busy()) {
      out = Statement(it->second.get(), false);
      return kOk;
    }
    return PrepareKeyed(key, build(), it != byKey_.end(), out);
  }
  // Runs SQL without results (several statements separated by ';').
  virtual int Exec(const std::string& sql) = 0;
  // Starts a transaction that reads one consistent state of the company.
  virtual int BeginRead() = 0;
  // Starts the outermost transaction holding the company for writing, waiting up to `timeout` for
  // another user's writing transaction to end (kBusy after it).
  virtual int BeginWrite(std::chrono::milliseconds timeout) = 0;
  // True while a transaction is open on the connection.
  virtual bool InTransaction() = 0;
  // Rows changed by the last INSERT, UPDATE or DELETE, and the row id the last INSERT gave.
  virtual std::int64_t Changes() = 0;
  virtual std::int64_t LastInsertRowId() = 0;
  // The driver's message for the last failure.
  virtual std::string ErrorMessage(int rc) = 0;
  // True when the server would sort every row the query selects to answer it (no index serves its order).
  virtual bool PlanSortsAll(const std::string& select) = 0;
  // A number that changes whenever another connection commits a change to the database.
  virtual std::int64_t DataVersion() = 0;

  // Creates the data layer's own tables when they are missing, and brings the table of a file up
  // to date: creates it, adds missing columns, rebuilds it when a field's stored form changed,
  // creates, replaces and drops its indexes, and records the new schema version.
  virtual Status EnsureMeta(Where where) = 0;
  virtual Status EnsureTable(const FileSchema& schema) = 0;
  // Looks for damage in the company when its last use did not end cleanly (or it was changed since
  // by another program): false when some was found.
  virtual bool QuickCheck() = 0;
  // The opened database holds no company and was refused: what opening it made beside it goes.
  virtual void NotACompany() {}
  // The page cache of this connection, in the backend's own units (the embedded engine's cache_size:
  // negative for KiB), read and set for a long one-pass read (LongReadCache); false where there is none.
  virtual bool PageCacheSize(int& size) {
    (void)size;
    return false;
  }
  virtual bool SetPageCacheSize(int size) {
    (void)size;
    return false;
  }

  // For copying a company between backends: the indexes of a table (name and the CREATE statement
  // in the data layer's dialect), a table of the given columns (fields standing for the stored forms)
  // with its row id, an index, and the end of a copy of a table's rows with their row ids (the next
  // row id follows `lastRowId` and every copied one).
  virtual int Indexes(const std::string& table, std::vector<std::pair<std::string, std::string>>& out) = 0;
  virtual int CreateTable(const std::string& table, const std::vector<FieldDef>& columns) = 0;
  virtual int CreateIndex(const std::string& table, const std::string& name, const std::string& sql) = 0;
  virtual int RowsCopied(const std::string& table, std::int64_t lastRowId) = 0;
  // The highest row id the table has given (rows since deleted included): row ids are never reused.
  virtual int LastRowId(const std::string& table, std::int64_t& out) = 0;

  // A stream of rows into `table` (columns `columns`, the row id first) for a copy inside the open
  // transaction, when the backend has one (a server's COPY); `out` empty when it has none, and the
  // rows are inserted one by one.
  virtual int StreamRows(const std::string& table, const std::vector<std::string>& columns,
                         std::unique_ptr<RowStream>& out) {
    (void)table;
    (void)columns;
    out.reset();
    return kOk;
  }

  // With false, a failed write inside a transaction may leave the transaction unusable (for bulk
  // copies, which undo everything on any failure); by default it leaves it as it was.
  virtual void KeepTransactionOnFailedWrite(bool keep) { (void)keep; }

  // Makes the company's schema when it is missing (a server opened with OpenMode::kDeferred), inside
  // the open transaction so that a rollback removes it again; nothing on the embedded engine.
  virtual int MakeSchema() { return kOk; }
  // Whether the database holds a company: the data layer's own tables are there.
  virtual int HoldsCompany(bool& out) = 0;

  // Sets the thread's error state for a result code of this connection and answers its Status.
  Status Fail(int rc, Where where);

  // Files whose tables are known to be up to date on this connection.
  std::unordered_set<const FileSchema*>& ensured() { return ensured_; }
  int& transactionDepth() { return transactionDepth_; }
  // A read transaction (ReadTransaction) is open on the connection.
  bool& reading() { return reading_; }
  // Counts the writes this connection made to the files (and rollbacks), so that work derived from
  // the data (a view's sorted order) knows when to be redone.
  std::uint64_t writes() const { return writes_; }
  void NoteWrite() { ++writes_; }
  void SetBusyTimeout(std::chrono::milliseconds timeout);
  long long busyTimeoutMs() const { return busyMs_; }

  // The auto-number counters of the open write transaction, by table: one set per transaction level
  // (the outermost first), so that rolling back a nested level restores the counters it found. The
  // counter rows themselves are written once, when the outermost level commits.
  AutoCounters* Counters() { return counters_.empty() ? nullptr : &counters_.back(); }
  // A transaction level starts (a copy of the enclosing level's counters), ends keeping its counters
  // (`keep`: committed into the enclosing level) or ends undone; the outermost ends with none kept.
  void PushCounters();
  void PopCounters(bool keep);

  // Rows held in the writing transaction (see HeldRows).
  HeldRows& held() { return held_; }

 protected:
  // Compiles `sql` into a cursor kept for reuse; on failure `out` is empty.
  virtual int Compile(const std::string& sql, std::unique_ptr<Cursor>& out) = 0;
  virtual void ApplyBusyTimeout(std::chrono::milliseconds timeout) = 0;
  // Frees every cached statement (before the backend closes its connection).
  void DropStatements();
  // Takes `timeout` as the busy timeout the backend has already applied.
  void RememberBusyTimeout(std::chrono::milliseconds timeout) { busyMs_ = timeout.count(); }

 private:
  int PrepareKeyed(const StatementKey& key, const std::string& sql, bool busy, Statement& out);
  std::uint64_t generation_;
  std::unordered_map<std::string, std::unique_ptr<Cursor>> bySql_;
  std::unordered_map<StatementKey, std::unique_ptr<Cursor>, StatementKeyHash> byKey_;
  std::unordered_set<const FileSchema*> ensured_;
  int transactionDepth_ = 0;
  bool reading_ = false;
  std::vector<AutoCounters> counters_;
  HeldRows held_;
  std::uint64_t writes_ = 0;
  long long busyMs_ = -1;
};

// What opening does when the company's database (embedded) or schema (server) is missing.
enum class OpenMode : std::uint8_t {
  kExisting,  // it must be there (kNotFound otherwise)
  kCreate,    // it is made
  kDeferred,  // a server schema is left to MakeSchema in the caller's transaction; an embedded
              // database file is made
};

// Opens a connection to the company's database. `opening`: the company is being opened (rather than
// a further connection of a thread); its check begins at once, or with `checkLater` when asked
// (sqlite::StartHeldSweeps) or waited for (AwaitCheck). On failure `message` holds the driver's
// message.
int Open(const Location& where, OpenMode mode, bool opening, std::chrono::milliseconds busyTimeout,
         std::unique_ptr<Connection>& out, std::string& message, bool checkLater = false);
// The same with `create`: kCreate when true, kExisting when false.
inline int Open(const Location& where, bool create, bool opening, std::chrono::milliseconds busyTimeout,
                std::unique_ptr<Connection>& out, std::string& message) {
  return Open(where, create ? OpenMode::kCreate : OpenMode::kExisting, opening, busyTimeout, out, message);
}

// The location of a company on a server (company.h's settings of its server.ini).
Location ServerLocation(const ServerSettings& settings);

// The calling thread's connection to the current company, opened on first use; its tables for
// `schema` are made up to date on first use of the file. nullptr with the error state set when
// there is no company or the database cannot be opened.
Connection* ThreadConnection(Where where);
Connection* ThreadConnectionFor(const FileSchema& schema, Where where);
// ThreadConnectionFor for a write: nullptr (and the error state set) when the database is damaged
// or a read transaction is open on the thread outside a writing one.
Connection* WriteConnectionFor(const FileSchema& schema, Where where);
// A write, or a writing transaction, asked for under a read transaction of the thread (see
// ReadTransaction): refused with this message, nothing written.
inline constexpr const char* kReadingMessage =
    "a read transaction is open on this thread; nothing is written under it";
Status ReadingFailure(Where where);
// The calling thread's connection when it has one (never opens one).
Connection* ExistingThreadConnection();

// True when the current company's backend compares case-free texts through a key of the text rather
// than a collation: a comparison then names PLRNOCASE on both of its operands (the embedded engine
// takes it from either, and its planner seeks row values only when the column is left bare).
bool NoCaseOnBothSides();
void SetNoCaseOnBothSides(bool both);

// Quoted SQL identifier.
std::string Quote(std::string_view name);

// Ends a change of a table's layout made inside the savepoint plr_migrate (`nested`) or a write
// transaction of its own: commits when `result` is kOk, and otherwise, or when the commit fails
// (reported through `fail(rc)`), rolls back keeping the error state of the failure.
template <class FailFn>
Status EndMigration(Connection& c, bool nested, Status result, FailFn&& fail) {
  if (result == Status::kOk) {
    const int rc = c.Exec(nested ? "RELEASE SAVEPOINT plr_migrate" : "COMMIT");
    if (rc != kOk) result = fail(rc);
  }
  if (result != Status::kOk) {
    const ErrorState kept = LastError();
    c.Exec(nested ? "ROLLBACK TO SAVEPOINT plr_migrate; RELEASE SAVEPOINT plr_migrate" : "ROLLBACK");
    SetError(kept);
  }
  return result;
}

}  // namespace plr::data::db
