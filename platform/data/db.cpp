/*
 * Holds what the embedded and the server backend share: the choice between them, cached
 * statements, error reporting, the process-wide damage state and the rows held during a writing
 * transaction. A write asks WriteConnectionFor for its connection, which is refused once damage is
 * known. Driver codes go through CodeFailure, which turns them into a Status and also sets the
 * damage flag, so one failed read stops later writes in the whole process. HeldRows keeps records
 * in slots with key indexes beside them, and a new epoch marks every point where the tables are
 * thrown away.
 */
#include "platform/data/db.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/data/damage.h"
#include "platform/data/running_count.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/sqlite/connection.h"
#include "platform/data/sqlite/page_checks.h"
#ifdef PLR_DATA_POSTGRES
#include "platform/data/postgres/connection.h"
#endif

namespace plr::data::db {

namespace {
// Once set it stays set until ForgetDamaged. It is atomic so that the write path can test it
// without taking findingMu.
std::atomic<bool> damaged{false};
std::atomic<bool> noCaseBothSides{false};
std::mutex findingMu;
// Guarded by findingMu. It is empty until RecordDamageOf names a database; while empty, damage is
// flagged but no finding is written.
std::filesystem::path findingDatabase;
RunningCount checks;  // the checks begun at the opens, until their verdicts
}  // namespace

// Needs one CheckEnded for each call, on the failing paths too, since AwaitCheck waits for the
// count to fall to none.
void CheckBegun() {
  checks.Begin();
}

void CheckEnded() {
  checks.End();
}

void AwaitCheck() {
  // The held sweeps are started before the wait, because this thread can start nothing while it is
  // blocked in AwaitNone.
  sqlite::StartHeldSweeps();
  checks.AwaitNone();
}

void NoteDamaged() {
  NoteDamagedAt({});
}

void NoteDamagedAt(const std::string& what) {
  // exchange lets just the first caller through, so the first failure is the one described and
  // later ones cost a single atomic operation.
  if (damaged.exchange(true)) return;
  std::lock_guard lock(findingMu);
  // A finding that already stands is kept. DamageKnown relies on this: it comes here because of a
  // finding, without a description of its own.
  if (!findingDatabase.empty() && !sqlite::FindingStands(findingDatabase))
    sqlite::RecordFinding(
        findingDatabase, what,
        sqlite::DamagedMessage(findingDatabase, sqlite::FailedCheckDescription(findingDatabase, what)));
}

std::string DamageMessage() {
  std::lock_guard lock(findingMu);
  std::string message;
  if (!findingDatabase.empty()) message = sqlite::FindingMessage(findingDatabase);
  if (!message.empty()) return message;
  // RestoreAdvice runs with findingMu held here, so it must not take that mutex itself.
  return findingDatabase.empty() ? std::string(kRestoreAdvice) : RestoreAdvice(findingDatabase);
}

std::string RestoreAdvice(const std::filesystem::path& database) {
  const std::string name = database.filename().string();
  const std::filesystem::path backup = sqlite::NewestBackup(database);
  return "the company database is damaged; nothing more is written to it. Restore it from a backup: "
         "close every workstation that has the company open, copy the backup" +
         (backup.empty() ? std::string() : " (the newest is " + backup.string() + ")") + " over " + name +
         ", and remove " + name + "-wal and " + name +
         "-shm if they are there (they belong to the damaged file and would be applied to the restored one)";
}

void RecordDamageOf(const std::filesystem::path& database) {
  std::lock_guard lock(findingMu);
  findingDatabase = database;
}

bool DamageKnown() {
  if (Damaged()) return true;
  {
    // This inner block ends the lock before NoteDamaged is called. NoteDamagedAt takes the same
    // mutex, which is not recursive, so holding it across the call would deadlock.
    std::lock_guard lock(findingMu);
    if (findingDatabase.empty() || !sqlite::FindingStands(findingDatabase)) return false;
  }
  NoteDamaged();
  return true;
}
// Clears the flag alone. The database named by RecordDamageOf and its finding remain, so
// DamageKnown sets the flag again for as long as that finding stands.
void ForgetDamaged() {
  damaged.store(false);
}
bool Damaged() {
  return damaged.load();
}

Status DamagedFailure(Where where) {
  ErrorState e;
  e.code = static_cast<int>(Status::kDriverError);
  e.driverMessage = DamageMessage();
  e.driverCode = kCorrupt;
  e.file = std::string(where.file);
  e.action = std::string(where.action);
  SetError(std::move(e));
  return Status::kDriverError;
}

// Inside a transaction just the flag is tested. The test for an open read and the look for a
// recorded finding are made at depth 0, where the write would stand alone. The refusals made here
// set the error before null is returned.
Connection* WriteConnectionFor(const FileSchema& schema, Where where) {
  if (Damaged()) {
    DamagedFailure(where);
    return nullptr;
  }
  Connection* c = ThreadConnectionFor(schema, where);
  if (c != nullptr && c->transactionDepth() == 0 && c->reading()) {
    ReadingFailure(where);
    return nullptr;
  }
  // A write of its own: damage another process found since is looked for first.
  if (c != nullptr && c->transactionDepth() == 0 && DamageKnown()) {
    DamagedFailure(where);
    return nullptr;
  }
  return c;
}

Status ReadingFailure(Where where) {
  return CodeFailure(kError, kReadingMessage, where);
}

Status CodeFailure(int rc, std::string message, Where where) {
  ErrorState e;
  // An extended code carries its primary code in the low byte: SQLite's unique violation 2067 &
  // 0xFF gives 19, the plain constraint code. The switch below goes by the primary code, while rc
  // itself is still needed to tell a duplicate key from other constraints.
  const int primary = rc & 0xFF;
  // The driver found the database damaged: nothing more is written to it. A page that failed its
  // checksum is told as the damage it is, not as an error of the disk.
  // The finding names the page that failed, whether the engine passes the failed check on as it is or
  // as a plain I/O error.
  const std::string failedCheck =
      rc == kIoErr || rc == kIoErrData ? sqlite::TakeLastFailedRead() : std::string();
  if (rc == kIoErrData || !failedCheck.empty()) {
    rc = kIoErrData;
    NoteDamagedAt(failedCheck);
    // The data layer's own notice (the finding's message an open was refused with) is kept over the
    // general advice.
    if (std::string told = DamageMessage();
        told.rfind(kRestoreAdvicePrefix, 0) != 0 || message.rfind("the company database is damaged", 0) != 0)
      message = std::move(told);
  } else if (primary == kCorrupt || primary == kNotADb) {
    NoteDamaged();
  }
  switch (primary) {
    case kBusy:
    case kLocked:
      e.code = static_cast<int>(Status::kBusy);
      break;
    case kReadOnly:
    case kPerm:
    case kAuth:
      e.code = static_cast<int>(Status::kAccessDenied);
      break;
    case kConstraint:
      e.code = (rc == kConstraintUnique || rc == kConstraintPrimaryKey)
                   ? static_cast<int>(Status::kDuplicateKey)
                   : static_cast<int>(Status::kDriverError);
      break;
    default:
      e.code = static_cast<int>(Status::kDriverError);
      break;
  }
  e.driverMessage = std::move(message);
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
  e.driverMessage =
      "the value stored in " + std::string(field) + " of row " + std::to_string(rowId) + " is out of range";
  e.driverCode = kMismatch;
  e.file = std::string(where.file);
  e.action = std::string(where.action);
  SetError(std::move(e));
  return Status::kDriverError;
}

// The type says which member was filled. A null or any other type leaves bits and text as they
// were, so an element used again may still hold the previous row's value there.
void Cursor::ReadColumns(int first, int count, ColumnValue* out) const {
  for (int i = 0; i < count; ++i) {
    const int col = first + i;
    ColumnValue& v = out[i];
    v.type = ColumnType(col);
    switch (v.type) {
      case kTypeInteger:
        v.bits = static_cast<std::uint64_t>(ColumnInt64(col));
        break;
      case kTypeFloat:
        // The real's bit pattern is kept, not a rounded integer: 1.0 becomes 0x3FF0000000000000.
        v.bits = std::bit_cast<std::uint64_t>(ColumnDouble(col));
        break;
      case kTypeText:
        v.text = ColumnText(col);
        break;
      default:
        break;
    }
  }
}

// With 4096 bytes, 4000 of them used and 5000 more needed, the size becomes 9000, since doubling
// would give just 8192. Resizing may move the buffer, so pointers into it do not outlive this
// call.
void CellText::Grow(std::size_t more) {
  // Twice the bytes (4 KiB at first), or what the text needs when that is more.
  bytes_.resize(std::max({bytes_.size() * 2, used_ + more, std::size_t{4096}}));
}

void Cursor::ReadCells(int first, int count, Cell* out, CellText& text) const {
  for (int col = first; col < first + count; ++col) {
    Cell& cell = out[col - first];
    // Zeroed first so that a null cell has the same bits each time, whatever the cell held for the
    // row before.
    cell.bits = 0;
    cell.type = ColumnType(col);
    switch (cell.type) {
      case kTypeInteger:
        cell.SetInt(ColumnInt64(col));
        break;
      case kTypeFloat:
        cell.SetReal(ColumnDouble(col));
        break;
      case kTypeText:
        cell.SetText(ColumnText(col), text);
        break;
      default:
        break;
    }
  }
}

// An owned cursor is deleted; a cached one belongs to the connection and is just reset for its
// next user. Clearing the pointer makes a second call do nothing.
void Statement::Release() {
  if (cursor_ == nullptr) return;
  if (owned_) {
    delete cursor_;
  } else {
    cursor_->Reset();
  }
  cursor_ = nullptr;
}

Connection::~Connection() = default;

// Destroys the cached cursors. A Statement that does not own its cursor points at one of these, so
// it must be released before this call.
void Connection::DropStatements() {
  bySql_.clear();
  byKey_.clear();
}

Status Connection::Fail(int rc, Where where) {
  return CodeFailure(rc, ErrorMessage(rc), where);
}

// Gives out the cached cursor when it is free. When it is busy, as when a loop runs the same SQL
// inside itself, a second cursor is compiled that belongs to the Statement and never enters the
// cache.
int Connection::Prepare(const std::string& sql, Statement& out) {
  auto it = bySql_.find(sql);
  if (it == bySql_.end() && bySql_.size() >= 256) {
    // Statements of views come and go with their definitions: keep the cache bounded.
    for (auto i = bySql_.begin(); i != bySql_.end();) {
      // A busy cursor is still used by a Statement and must not be destroyed, so the cache can
      // stay above its bound while many are in use.
      if (i->second->Busy()) {
        ++i;
      } else {
        i = bySql_.erase(i);
      }
    }
    it = bySql_.end();
  }
  if (it != bySql_.end() && !it->second->Busy()) {
    out = Statement(it->second.get(), false);
    return kOk;
  }
  std::unique_ptr<Cursor> cursor;
  if (const int rc = Compile(sql, cursor); rc != kOk) return rc;
  if (it == bySql_.end()) {
    out = Statement(cursor.get(), false);
    bySql_.emplace(sql, std::move(cursor));
  } else {
    out = Statement(cursor.release(), true);
  }
  return kOk;
}

// Compiles without looking in byKey_, so the caller does the lookup and passes `busy` when the
// key's cursor is in use. With `busy` false the key must not be cached yet: emplace would keep the
// old entry, and `out` would point at a cursor that is destroyed on return.
int Connection::PrepareKeyed(const StatementKey& key, const std::string& sql, bool busy, Statement& out) {
  std::unique_ptr<Cursor> cursor;
  if (const int rc = Compile(sql, cursor); rc != kOk) return rc;
  if (busy) {
    out = Statement(cursor.release(), true);
  } else {
    out = Statement(cursor.get(), false);
    byKey_.emplace(key, std::move(cursor));
  }
  return kOk;
}

void Connection::SetBusyTimeout(std::chrono::milliseconds timeout) {
  if (busyMs_ == timeout.count()) return;
  busyMs_ = timeout.count();
  ApplyBusyTimeout(timeout);
}

// Must run before the depth is raised, since depth 0 is what marks a new outermost transaction and
// drops leftovers. A nested level starts from a copy of the level around it.
void Connection::PushCounters() {
  if (transactionDepth_ == 0) counters_.clear();
  counters_.push_back(counters_.empty() ? AutoCounters{} : counters_.back());
}

void Connection::PopCounters(bool keep) {
  if (counters_.empty()) return;
  // Keeping an inner level moves its counters over those of the level outside it; otherwise the
  // outer copy, untouched since the push, is current again. The outermost level has nothing to
  // hand over to and is simply dropped.
  if (keep && counters_.size() > 1) counters_[counters_.size() - 2] = std::move(counters_.back());
  counters_.pop_back();
}

// --- rows held in a writing transaction ---

void HeldRows::AppendKeyBytes(const Cell& cell, std::string_view text, std::string& out) {
  // The type byte and the text's length keep neighbouring fields apart: "ab" then "c" must not
  // give the same bytes as "a" then "bc". The text "ab" takes 1 + 4 + 2 = 7 bytes, a null just
  // one.
  out.push_back(static_cast<char>(cell.type));
  if (cell.type == kTypeText) {
    const auto n = static_cast<std::uint32_t>(text.size());
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out.append(text);
  } else if (cell.type != kTypeNull) {
    out.append(reinterpret_cast<const char*>(&cell.bits), sizeof cell.bits);
  }
}

void HeldRows::KeyBytes(const FileSchema& schema, const std::vector<int>& fields, const void* record,
                        std::string& out, std::string& text) {
  out.clear();
  text.clear();
  for (const int f : fields) {
    Cell cell;
    sqlite::FieldCell(schema.fields[static_cast<std::size_t>(f)], record, cell, text);
    AppendKeyBytes(cell, cell.type == kTypeText ? cell.Text(text) : std::string_view(), out);
  }
}

// The answer refers to a buffer of the table that the next call overwrites, so it is used up
// before another key is built.
const std::string& HeldRows::Table::BytesOf(const KeyIndex& key, std::size_t slot) {
  KeyBytes(*schema, key.fields, records[slot].get(), bytes_, text_);
  return bytes_;
}

namespace {

// Whether the key is made of none of the fields whose bits are set.
bool Untouched(const HeldRows::Table::KeyIndex& key, const std::vector<std::uint64_t>* changed) {
  // Null means that it is not known what changed, so each key counts as touched.
  if (changed == nullptr) return false;
  for (const int f : key.fields) {
    const auto i = static_cast<std::size_t>(f);
    // One bit for each field, 64 to a word: field 70 is bit 6 of word 1.
    if (((*changed)[i / 64] >> (i % 64) & 1) != 0) return false;
  }
  return true;
}

}  // namespace

void HeldRows::Table::Unkey(std::size_t slot, const std::vector<std::uint64_t>* changed) {
  for (KeyIndex& k : keys) {
    if (Untouched(k, changed)) continue;
    auto it = k.rows.find(BytesOf(k, slot));
    // Rows with equal key bytes share one entry, which names the row keyed last. An entry that
    // names another row by now is left to that row.
    if (it != k.rows.end() && it->second == rowIds[slot]) k.rows.erase(it);
  }
}

void HeldRows::Table::Key(std::size_t slot, const std::vector<std::uint64_t>* changed) {
  for (KeyIndex& k : keys) {
    if (!Untouched(k, changed)) k.rows.insert_or_assign(BytesOf(k, slot), rowIds[slot]);
  }
}

void HeldRows::Table::Put(std::int64_t rowId, const void* record, const std::vector<std::uint64_t>* changed) {
  auto it = slotOf.find(rowId);
  std::size_t slot = 0;
  if (it != slotOf.end()) {
    slot = it->second;
    // The old entries are found from the record still held, so this has to come before copyRecord.
    // `changed` must cover each key field that differs, or the index keeps the old key.
    Unkey(slot, changed);
  } else {
    // A new row has no entries yet, so it is entered under every key whatever the caller says has
    // changed.
    changed = nullptr;
    // Makes room before the slot is chosen, because DropOlder moves the remaining rows down.
    if (rowIds.size() >= kMaxRows) DropOlder(kMaxRows / 2);
    slot = rowIds.size();
    rowIds.push_back(rowId);
    // There can be more records than rows: those left over from dropped rows are filled again
    // instead of making new ones.
    if (records.size() <= slot) records.push_back(schema->makeRecord());
    slotOf.emplace(rowId, static_cast<std::uint32_t>(slot));
  }
  schema->copyRecord(records[slot].get(), record);
  Key(slot, changed);
}

// Does nothing for a row that is not held, as some of the fields would not make a whole record.
// `fields` needs a bit for each field of the schema, so 70 fields take two words.
void HeldRows::Table::PutFields(std::int64_t rowId, const void* record,
                                const std::vector<std::uint64_t>& fields) {
  auto it = slotOf.find(rowId);
  if (it == slotOf.end()) return;
  const std::size_t slot = it->second;
  Unkey(slot, &fields);
  void* held = records[slot].get();
  for (std::size_t i = 0; i < schema->fields.size(); ++i) {
    if ((fields[i / 64] >> (i % 64) & 1) == 0) continue;
    const FieldDef& f = schema->fields[i];
    if (f.copy) {
      f.copy(held, record);
    } else {
      f.set(held, f.get(record));
    }
  }
  Key(slot, &fields);
}

void HeldRows::Table::Drop(std::int64_t rowId) {
  auto it = slotOf.find(rowId);
  if (it == slotOf.end()) return;
  const std::size_t slot = it->second;
  Unkey(slot, nullptr);
  slotOf.erase(it);
  const std::size_t last = rowIds.size() - 1;
  // Dropping A from slots A, B, C leaves C, B, with A's record third, where the next new row takes
  // it. The key indexes hold row ids, not slots, so for C just slotOf changes.
  if (slot != last) {
    // The last row takes the slot; the dropped row's record is kept for reuse.
    std::swap(records[slot], records[last]);
    rowIds[slot] = rowIds[last];
    slotOf[rowIds[slot]] = static_cast<std::uint32_t>(slot);
  }
  rowIds.pop_back();
}

// An index is built from the rows held when its fields are first asked for; Put, PutFields and
// Drop keep it up from then on. The order of the fields counts, as it decides the key bytes.
// Answers 0 when no held row has the key.
std::int64_t HeldRows::Table::Find(const std::vector<int>& fields, const std::string& bytes) {
  auto k = std::find_if(keys.begin(), keys.end(), [&](const KeyIndex& i) { return i.fields == fields; });
  if (k == keys.end()) {
    keys.push_back({fields, {}});
    k = keys.end() - 1;
    for (std::size_t slot = 0; slot < rowIds.size(); ++slot)
      k->rows.insert_or_assign(BytesOf(*k, slot), rowIds[slot]);
  }
  auto it = k->rows.find(bytes);
  return it == k->rows.end() ? 0 : it->second;
}

// Drops the rows of the first `count` slots (rows take the next slot as they come, and a dropped
// row's slot the last one's, so the first slots hold about the oldest rows); the others move down.
void HeldRows::Table::DropOlder(std::size_t count) {
  for (std::size_t slot = 0; slot < count; ++slot) {
    Unkey(slot, nullptr);
    slotOf.erase(rowIds[slot]);
  }
  // With five rows and a count of 2, slots 2, 3 and 4 become 0, 1 and 2. Swapping rather than
  // moving keeps the dropped rows' records behind them for reuse.
  for (std::size_t slot = count; slot < rowIds.size(); ++slot) {
    std::swap(records[slot - count], records[slot]);
    rowIds[slot - count] = rowIds[slot];
    slotOf[rowIds[slot - count]] = static_cast<std::uint32_t>(slot - count);
  }
  rowIds.resize(rowIds.size() - count);
}

// The key definitions and the records stay, so rows put later are indexed at once and reuse the
// records.
void HeldRows::Table::Clear() {
  rowIds.clear();
  slotOf.clear();
  for (KeyIndex& k : keys) k.rows.clear();
}

namespace {
// Epochs are unique in the process, so that a file manager never takes another connection's rows
// (made later at the same address) for those it kept a pointer to.
std::atomic<std::uint64_t> heldEpochs{1};
}  // namespace

// Destroys the tables, so a pointer obtained from Of is void once the epoch differs from the one
// it was taken under.
void HeldRows::Begin() {
  tables_.clear();
  active_ = true;
  epoch_ = ++heldEpochs;
}

void HeldRows::End() {
  tables_.clear();
  active_ = false;
  epoch_ = ++heldEpochs;
}

// Unlike End, this leaves holding active: Of goes on giving out tables, empty at first.
void HeldRows::Clear() {
  tables_.clear();
  epoch_ = ++heldEpochs;
}

HeldRows::Table* HeldRows::Of(const FileSchema& schema) {
  if (!active_) return nullptr;
  Table& t = tables_[schema.table];
  // Rows are held as records of one schema: another one of the same table (an alias) takes the
  // table over, and what was held goes.
  if (t.schema != nullptr && t.schema != &schema) {
    t.Clear();
    // The keys are field numbers of the other schema and the records were made by its makeRecord,
    // so neither can serve the new one.
    t.keys.clear();
    t.records.clear();
    t.schema = nullptr;
  }
  if (t.schema == nullptr) t.schema = &schema;
  return &t;
}

std::string Location::Describe() const {
  if (!Server()) return database.string();
  return schema + " on the server";
}

int Open(const Location& where, OpenMode mode, bool opening, std::chrono::milliseconds busyTimeout,
         std::unique_ptr<Connection>& out, std::string& message, bool checkLater) {
  if (where.Server()) {
#ifdef PLR_DATA_POSTGRES
    return postgres::OpenConnection(where, mode, opening, busyTimeout, out, message);
#else
    message = "this program was built without the database server's client";
    return kCantOpen;
#endif
  }
  // `checkLater` is handed on for an embedded database alone; the server branch does not use it.
  return sqlite::OpenConnection(where.database, mode != OpenMode::kExisting, opening, busyTimeout, out,
                                message, checkLater);
}

bool NoCaseOnBothSides() {
  return noCaseBothSides.load();
}
void SetNoCaseOnBothSides(bool both) {
  noCaseBothSides.store(both);
}

// A quote inside the name is doubled, as SQL requires of a quoted identifier: a"b becomes "a""b".
std::string Quote(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace plr::data::db
