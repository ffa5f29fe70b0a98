// File managers: keyed reads and writes of one data file through one record buffer.
//
// A FileManager binds a FileSchema to a record buffer (the struct the schema describes). There is
// one buffer and one manager per thread and per alias: INMASTER and INMASTERALIAS are two managers
// with two buffers over the same table. Constructing a manager is cheap and does no I/O; the thread's
// database connection is opened on first use (see company.h), so a thread_local struct can hold
// every manager of a library:
//
//   thread_local struct AccessFiles {
//     INMASTERRecord INMBuffer;
//     FileManager INMASTER{INMASTERSchema(), INMBuffer};
//   } Access;
//   Access.INMASTER.Fetch("KeyItemID");
//
// Operations come in two forms: TryX answers a Status quietly; X answers the same Status and, on a
// failure, also hands the thread's error state to the manager's error handler (SetErrors), or to the
// process default handler when none was given. Sequential reads do not report kEndOfFile (the normal
// end of a walk). Both forms set the thread's error state (status.h) on every failure.
//
// Text key components compare as the runtime compares fixed-width strings (trailing blanks
// ignored), case-sensitively unless the key is KeyNoCase. Numbers, decimals, dates and times compare
// numerically.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"
#include "platform/data/db.h"
#include "platform/data/schema.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/status.h"

namespace plr::data {

namespace db {
class Connection;
}

// The stored values of one record as it was read: taken by a form when it loads a record and handed
// back to UpdateIfUnchanged, which refuses the update when another user has changed the row since.
class RecordImage {
 public:
  bool Empty() const { return rowId_ == 0; }
  std::int64_t RowId() const { return rowId_; }
  friend bool operator==(const RecordImage&, const RecordImage&) = default;

 private:
  friend class FileManager;
  std::int64_t rowId_ = 0;
  std::vector<core::Value> values_;  // stored form of every field, in field order
};

class FileManager {
 public:
  static constexpr int kAllComponents = -1;

  // `label` names the file in messages ("INMaster"); empty = the schema's label. The schema must
  // outlive the manager (schemas are static objects).
  FileManager(const FileSchema& schema, void* buffer, std::string label = {});
  template <class R>
  FileManager(const FileSchema& schema, R& buffer, std::string label = {})
      : FileManager(schema, static_cast<void*>(&buffer), std::move(label)) {}
  FileManager(const FileManager&) = delete;
  FileManager& operator=(const FileManager&) = delete;

  const FileSchema& Schema() const { return *schema_; }
  void* Buffer() const { return buffer_; }
  const std::string& Label() const { return label_; }

  // --- error handler ---
  void SetErrors(ErrorHandler* handler) { handler_ = handler; }
  ErrorHandler* Errors() const { return handler_; }

  // --- the record buffer ---
  // Clears every field (blank texts, zero numbers, no date). The current record stays current.
  void Clear();
  // Generic field access by name ("ItemID" or "INM:ItemID"); throws std::out_of_range for a name
  // that is not a field of the file.
  core::Value Get(std::string_view field) const;
  void Set(std::string_view field, const core::Value& value);

  // --- keyed reads ---
  // Reads the row whose key components equal the values in the buffer (for a key with duplicates,
  // the first in key order). kNotFound leaves the buffer as it was. In a writing transaction a row
  // the connection holds is taken from there by a unique key (db::HeldRows), as by Reget.
  Status Fetch(std::string_view key);
  Status TryFetch(std::string_view key);
  // Reads by one composite value: the text of the key's components padded to their widths and
  // joined, as a caller holding a whole key value as one string has it. Every component must be a
  // text field; the last one may be cut short (its blanks are implied).
  Status FetchComposite(std::string_view key, std::string_view padded);
  Status TryFetchComposite(std::string_view key, std::string_view padded);

  // --- sequential reads ---
  // Positions at the start of `key` (Next reads its first row, Previous its last).
  Status SetOrder(std::string_view key);
  // Positions on `key` at the buffer's values of its first `components` key fields: Next reads the
  // first row at or after them, Previous the last row at or before them (with fewer components than
  // the key has, Next starts at the first and Previous at the last row of that prefix).
  // With `prefix` > 0, Next and Previous answer kEndOfFile at the first row whose first `prefix`
  // components differ from the buffer's values at the time of the call.
  Status SetPosition(std::string_view key, int components = kAllComponents, int prefix = 0);
  // Walks the rows whose first `prefix` key components equal the buffer's: SetPosition(key, prefix, prefix).
  Status SetPrefix(std::string_view key, int prefix) { return SetPosition(key, prefix, prefix); }
  // Walks the rows of `key` from the buffer's value of its first component to `last` (a value of the
  // same field), in key order: SetPosition(key, 1) with no row after `last` read, so that a walk
  // over a span of values costs no read beyond it.
  Status SetSpan(std::string_view key, const core::Value& last);
  // Positions at the start of the file in file order (the order rows were added).
  Status SetFileOrder();
  // The walk positioned last reads only the fields of `fields` (FieldBits) and those of its key
  // into the buffer; the buffer's other fields keep what they held. Rows read so are not held by
  // the connection (db::HeldRows): they are written back with UpdateFields (a plain Update of such
  // a row writes only the fields read, never the blanks of the others). The next positioning reads
  // every field again.
  void WalkFields(const std::vector<std::uint64_t>& fields);
  // Reads the next / previous row from the position into the buffer. At either end: kEndOfFile,
  // the buffer unchanged, and the position stays at that end (a Next after Previous ran past the
  // first row reads the first row again).
  // Rows are read ahead in growing batches (at first one row more than this manager's last walk
  // handed out, one row the first time; then four times as many, up to 256), so a walk costs one
  // statement per batch, not per row; no statement stays open between calls. The rows read ahead are dropped
  // when the position or direction changes and when this thread writes to any file; rows another
  // connection commits meanwhile are seen from the next batch on (as a view's stream sees them).
  Status Next();
  Status TryNext();
  Status Previous();
  Status TryPrevious();
  // The first / last row in key order (also positions there for Next / Previous).
  Status First(std::string_view key);
  Status TryFirst(std::string_view key);
  Status Last(std::string_view key);
  Status TryLast(std::string_view key);

  // --- writes ---
  // Adds the buffer as a new row. An auto-numbered field of 0 gets a new number (used up even when
  // the insert is refused); a number primed by PrimeRecord or set by the caller is used as it is,
  // and the numbering moves past it.
  Status Insert();
  Status TryInsert();
  // Writes the buffer over the current row (the row last read, inserted or reloaded). kEndOfFile
  // when there is none, kNotFound when another user deleted it. In a writing transaction only the
  // columns that differ from the row as the connection holds it are written (db::HeldRows).
  Status Update();
  Status TryUpdate();
  // Like Update, but only when the stored row still equals `asRead` (taken with Snapshot() when the
  // record was read): otherwise kChanged (another user changed it) or kNotFound (deleted); nothing
  // is written then. The check and the write are one atomic statement, which sets the columns that
  // differ from `asRead`.
  Status UpdateIfUnchanged(const RecordImage& asRead);
  Status TryUpdateIfUnchanged(const RecordImage& asRead);
  // The fields named (without prefix), as the bits by field number that UpdateFields takes; throws
  // std::out_of_range for a field the file does not have.
  std::vector<std::uint64_t> FieldBits(std::initializer_list<std::string_view> names) const;
  // Like Update, but writes only the fields of `fields` (FieldBits): the row's other columns keep
  // their stored values whatever the buffer holds of them, so a caller that set a few fields of a
  // row it read need not read the rest. Of a row the connection holds, only those of the fields
  // that differ are written, and it stays held with them.
  Status UpdateFields(const std::vector<std::uint64_t>& fields);
  Status TryUpdateFields(const std::vector<std::uint64_t>& fields);
  // Deletes the current row. kEndOfFile when there is none.
  Status Delete();
  Status TryDelete();

  // --- priming ---
  // Prepares the buffer for a new record: clears it (unless suppressClear), sets each field's initial
  // value and reserves the next auto-number (never handed out again, even when withdrawn). No row is
  // written: the record is added by Insert, which keeps the reserved number. A number reserved
  // inside a transaction that is rolled back is released with it (no row can hold it).
  Status PrimeRecord(bool suppressClear = false);
  Status TryPrimeRecord(bool suppressClear = false);
  // Withdraws a primed record that will not be inserted (the form was cancelled). The reserved
  // number stays used. Harmless when nothing is primed.
  void CancelPrime();
  bool Primed() const { return primedNumber_ != 0; }

  // --- state ---
  // Number of rows in the file (0 with the error state set when it cannot be counted).
  std::int64_t Records();
  // The storage row id of the current row (0 = none) and its image (the stored values of the buffer
  // fields) for UpdateIfUnchanged.
  std::int64_t CurrentRowId() const { return currentRowId_; }
  RecordImage Snapshot() const;
  // Reloads the row with the given storage row id into the buffer and makes it current.
  Status Reget(std::int64_t rowId);
  // Makes `rowId` the current row without reading it (used by views that filled the buffer).
  void SetCurrentRowId(std::int64_t rowId) {
    currentRowId_ = rowId;
    partial_.row = 0;
  }

 private:
  enum class Mode : std::uint8_t { kNone, kKey, kFile };
  enum class At : std::uint8_t { kBoth, kStart, kEnd, kValue, kRow };

  Status Report(Status s);
  Status Seek(bool forward, bool report);
  Status FetchImpl(int key, const std::vector<core::Value>* values, bool report);
  Status FetchCompositeImpl(std::string_view key, std::string_view padded, bool report);
  Status InsertImpl(bool report);
  // `only`, when given: the fields written, the others left as stored (UpdateFields).
  Status UpdateImpl(const RecordImage* asRead, const std::vector<std::uint64_t>* only, bool report);
  Status DeleteImpl(bool report);
  Status PrimeImpl(bool suppressClear, bool report);
  Status Reserve(std::int64_t& number);
  Status Bump(std::int64_t number);
  void NoteStored(db::Connection& c);
  Status DuplicateKey(std::int64_t exceptRowId, const char* action);
  int KeyOf(std::string_view key) const;
  void DropAhead();
  void NewWalk();  // a walk is positioned: drops what was read ahead, remembers how long the last one was
  // The next row read ahead becomes the current one (a file error when it could not be read).
  Status TakeAhead(db::Connection* c);
  // The stored key values of the row last taken from a batch become the position (position_).
  void SettlePosition();
  // How each field is read from a cell (worked out once).
  const std::vector<sqlite::CellDecode>& Plan();
  // The rows the connection holds of this file in its writing transaction; nullptr outside one.
  db::HeldRows::Table* Held(db::Connection* c);
  // Copies a held row into the buffer and makes it current.
  void TakeHeld(const db::HeldRows::Table& held, std::int64_t rowId);
  // Reads the fields of the statement's row (row id in column 0) into the buffer, makes it current
  // and holds it when the connection holds rows.
  Status TakeRow(db::Connection* c, const db::Cursor& st, const char* action);

  const FileSchema* schema_;
  void* buffer_;
  std::string label_;
  ErrorHandler* handler_ = nullptr;

  // Cursor of the sequential reads.
  Mode mode_ = Mode::kNone;
  At at_ = At::kBoth;
  int key_ = -1;
  int components_ = 0;                 // key components held in position_ (At::kValue)
  int prefix_ = 0;                     // components that must equal prefixValues_
  std::vector<core::Value> position_;  // stored values of the key components
  std::vector<core::Value> prefixValues_;
  std::int64_t positionRowId_ = 0;    // tie-break of At::kRow
  std::vector<core::Value> through_;  // the stored end of a span (SetSpan): none, or its first component
  // The fields the walk reads (WalkFields): none = every field; then how each is read, the result
  // column of each field read (by field number, 0 = not read) and the statements' owner.
  struct {
    std::vector<std::uint64_t> bits;
    std::vector<sqlite::CellDecode> plan;
    std::vector<int> column;
    const void* owner = nullptr;
  } walkFields_;
  // The current row when a walk of some fields read it (else 0), and the fields it read.
  struct {
    std::int64_t row = 0;
    std::vector<std::uint64_t> bits;
  } partial_;

  // Rows read ahead by Next / Previous: their values kept flat (rows x fields, see db::Cell) and
  // put into the buffer as each row is taken (no whole record decoded and then copied per row), and
  // row ids. The position (the stored key values of the row last taken) is made from the row's cells
  // only when a statement needs it (SettlePosition), not for every row.
  struct Ahead {
    std::vector<sqlite::Cell> cells;
    db::CellText text;
    std::vector<sqlite::CellDecode> decode;  // per field, worked out once per batch
    std::vector<std::int64_t> rowIds;
    std::vector<std::size_t> keyCells;  // the cell of each key part in a row
    std::size_t positionRow = 0;        // the row last taken
    bool positionPending = false;
    std::size_t count = 0, next = 0, batch = 0;
    std::size_t taken = 0;     // rows handed out since the walk was positioned
    std::size_t lastWalk = 0;  // rows the last walk handed out (its first batch follows it)
    bool forward = true;
    bool ended = false;  // the batch was short: no row follows it
    const void* connection = nullptr;
    std::uint64_t generation = 0, writes = 0;
    std::uint64_t held = 0;  // the held rows' epoch when the batch was read in a writing transaction
  } ahead_;

  std::vector<sqlite::CellDecode> plan_;
  // The held rows of the file last used (see Held).
  struct {
    std::uint64_t epoch = 0;
    db::HeldRows::Table* table = nullptr;
    const FileSchema* layout = nullptr;
  } held_;
  // A row being read (in place) or written (as cells); the key bytes of a fetch; the columns an
  // update sets.
  std::vector<db::ColumnValue> columns_;
  std::vector<sqlite::Cell> row_;
  std::string rowText_;
  std::string keyBytes_;
  std::vector<std::uint64_t> changed_;
  // The statement key of the last set of columns an update set.
  std::vector<std::uint64_t> lastSet_;
  const void* lastSetOwner_ = nullptr;
  // The columns an insert writes (those not stored as their default), and the statement keys of the
  // last few such sets (a file's inserts take turns between few).
  std::vector<std::uint64_t> inserted_;
  struct InsertSet {
    std::vector<std::uint64_t> bits;
    const void* owner = nullptr;
  };
  std::vector<InsertSet> insertSets_;
  std::size_t nextInsertSet_ = 0;

  std::int64_t currentRowId_ = 0;
  std::int64_t primedNumber_ = 0;
};

// Writes back the auto-number counters that the connection's transaction moved (FileManager keeps
// them in memory inside a transaction): done by the outermost transaction just before it commits.
// Answers the driver's result code.
int WriteAutoNumbers(db::Connection& c);

}  // namespace plr::data
