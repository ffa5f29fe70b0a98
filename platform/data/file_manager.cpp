#include "platform/data/file_manager.h"

#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <variant>

#include "platform/core/text.h"
#include "platform/data/db.h"
#include "platform/data/fault_plan.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/sqlite/keyset.h"

namespace plr::data {

namespace {

using namespace db;      // NOLINT(google-build-using-namespace)
using namespace sqlite;  // NOLINT(google-build-using-namespace)

constexpr const char* kGetting = "Getting";
constexpr const char* kReading = "Reading";
constexpr const char* kInserting = "Inserting";
constexpr const char* kSaving = "Saving";
constexpr const char* kDeleting = "Deleting";
constexpr const char* kAutoincrementing = "Autoincrementing";

enum Op : std::uint64_t {
  kOpFetch = 1,
  kOpSeekKey,
  kOpSeekFile,
  kOpInsert,
  kOpUpdate,
  kOpUpdateIf,
  kOpDelete,
  kOpCount,
  kOpReget,
  kOpProbe,
  kOpReserve,
  kOpBump,
  kOpExists,
};

std::uint64_t Code(Op op, std::uint64_t key = 0, std::uint64_t a = 0, std::uint64_t b = 0,
                   std::uint64_t flags = 0) {
  return op | (key << 8) | (a << 20) | (b << 32) | (flags << 44);
}

// An address standing for one set of a file's columns (bits by field number), the same for the life
// of the process: the key of the cached statements of an update that sets those columns and of a
// walk that reads them. A file is updated and walked through few such sets.
const void* ColumnSetOwner(const FileSchema& s, const std::vector<std::uint64_t>& bits) {
  static std::mutex mu;
  static std::map<std::pair<const FileSchema*, std::vector<std::uint64_t>>, std::unique_ptr<char>> sets;
  std::lock_guard lock(mu);
  std::unique_ptr<char>& owner = sets[{&s, bits}];
  if (!owner) owner = std::make_unique<char>();
  return owner.get();
}

// The statement key of an insert writing the columns of `bits`, or nullptr once the file has
// kInsertSets such keys: an insert then writes every column. A connection keeps each statement it
// prepared (on a server, one prepared there too), so their number stays bounded whatever mix of
// blank fields the rows bring.
const void* InsertSetOwner(const FileSchema& s, const std::vector<std::uint64_t>& bits) {
  constexpr std::size_t kInsertSets = 16;
  static std::mutex mu;
  static std::map<const FileSchema*, std::map<std::vector<std::uint64_t>, std::unique_ptr<char>>> sets;
  std::lock_guard lock(mu);
  auto& mine = sets[&s];
  if (const auto it = mine.find(bits); it != mine.end()) return it->second.get();
  if (mine.size() >= kInsertSets) return nullptr;
  return mine.emplace(bits, std::make_unique<char>()).first->second.get();
}

// The row id and the columns of the fields with a bit set in `bits` (every field when none).
std::string SelectList(const FileSchema& s, const std::vector<std::uint64_t>& bits = {}) {
  std::string list = "rowid";
  for (std::size_t i = 0; i < s.fields.size(); ++i) {
    if (bits.empty() || (bits[i / 64] >> (i % 64) & 1) != 0) list += ", " + Quote(s.fields[i].name);
  }
  return list;
}

OrderPart PartOf(const FileSchema& s, const KeyDef& k, std::size_t i) {
  const FieldDef& f = s.fields[static_cast<std::size_t>(k.fieldIndexes[i])];
  return OrderPart{Quote(f.name), f.IsText() && k.noCase(), k.parts[i].descending};
}

std::vector<OrderPart> KeyParts(const FileSchema& s, const KeyDef& k, bool withRowId) {
  std::vector<OrderPart> parts;
  for (std::size_t i = 0; i < k.parts.size(); ++i) parts.push_back(PartOf(s, k, i));
  if (withRowId) parts.push_back(OrderPart{"rowid", false, false});
  return parts;
}

// After a write the engine refused: some failures end the whole transaction on the embedded engine,
// so nothing held is trusted any more.
void ForgetHeld(Connection& c) {
  if (c.held().Active()) c.held().Clear();
}

bool AutoNumberIndexed(const FileSchema& s) {
  for (const auto& k : s.keys) {
    if (!k.fieldIndexes.empty() && k.fieldIndexes[0] == s.autoNumberField && !k.parts[0].descending)
      return true;
  }
  return false;
}

}  // namespace

FileManager::FileManager(const FileSchema& schema, void* buffer, std::string label)
    : schema_(&schema), buffer_(buffer), label_(std::move(label)) {
  if (label_.empty()) label_ = schema.label.empty() ? schema.name : schema.label;
}

Status FileManager::Report(Status s) {
  if (s == Status::kOk) return s;
  ErrorHandler* handler = handler_ != nullptr ? handler_ : DefaultErrorHandler();
  if (handler != nullptr) handler->TakeFileError(LastError());
  return s;
}

int FileManager::KeyOf(std::string_view key) const {
  const int k = schema_->KeyIndex(key);
  if (k < 0) throw std::out_of_range(schema_->name + " has no key " + std::string(key));
  return k;
}

void FileManager::Clear() {
  for (const auto& f : schema_->fields) f.clear(buffer_);
}

core::Value FileManager::Get(std::string_view field) const {
  return schema_->Field(field).get(buffer_);
}

void FileManager::Set(std::string_view field, const core::Value& value) {
  schema_->Field(field).set(buffer_, value);
}

// --- keyed reads ---

Status FileManager::FetchImpl(int k, const std::vector<core::Value>* values, bool report) {
  const FileSchema& s = *schema_;
  const KeyDef& key = s.keys[static_cast<std::size_t>(k)];
  Connection* c = ThreadConnectionFor(s, {label_, kGetting});
  if (c == nullptr) return report ? Report(LastError().status()) : LastError().status();
  if (auto fault = FaultPlan::Take(WriteKind::kFetch, s, label_, buffer_)) {
    const Status r = FaultPlan::Fail(*fault, label_, kGetting);
    return report ? Report(r) : r;
  }
  // A row held in the writing transaction whose unique key holds the buffer's values is the row
  // the statement would read.
  if (values == nullptr && key.unique()) {
    if (HeldRows::Table* held = Held(c)) {
      // A real compares as a number (0 equals -0), not as its bits: such keys are read from the file.
      bool exact = true;
      for (const int f : key.fieldIndexes)
        exact = exact && StorageOf(s.fields[static_cast<std::size_t>(f)]) != Storage::kReal;
      if (exact) {
        HeldRows::KeyBytes(s, key.fieldIndexes, buffer_, keyBytes_, rowText_);
        if (const std::int64_t rowId = held->Find(key.fieldIndexes, keyBytes_); rowId != 0) {
          TakeHeld(*held, rowId);
          return Status::kOk;
        }
      }
    }
  }
  Statement st;
  int rc = c->Prepare(
      {&s, Code(kOpFetch, static_cast<std::uint64_t>(k))},
      [&] {
        const auto parts = KeyParts(s, key, false);
        std::string where;
        for (std::size_t i = 0; i < parts.size(); ++i)
          where += (i ? " AND " : "") + Equal(parts[i], static_cast<int>(i + 1));
        return "SELECT " + SelectList(s) + " FROM " + Quote(s.table) + " WHERE " + where + " ORDER BY " +
               OrderBy(KeyParts(s, key, true), true) + " LIMIT 1";
      },
      st);
  if (rc == kOk) {
    for (std::size_t i = 0; i < key.parts.size(); ++i) {
      if (values != nullptr) {
        BindStored(*st, static_cast<int>(i + 1), (*values)[i]);
      } else {
        BindField(*st, static_cast<int>(i + 1), s.fields[static_cast<std::size_t>(key.fieldIndexes[i])],
                  buffer_);
      }
    }
    rc = st->Step();
  }
  Status result;
  if (rc == kRow) {
    const Status read = TakeRow(c, *st, kGetting);
    return report ? Report(read) : read;
  }
  if (rc == kDone) {
    result = Failure(Status::kNotFound, {label_, kGetting});
  } else {
    result = c->Fail(rc, {label_, kGetting});
  }
  return report ? Report(result) : result;
}

Status FileManager::Fetch(std::string_view key) {
  return FetchImpl(KeyOf(key), nullptr, true);
}
Status FileManager::TryFetch(std::string_view key) {
  return FetchImpl(KeyOf(key), nullptr, false);
}

Status FileManager::FetchCompositeImpl(std::string_view keyName, std::string_view padded, bool report) {
  const int k = KeyOf(keyName);
  const KeyDef& key = schema_->keys[static_cast<std::size_t>(k)];
  std::vector<core::Value> values;
  std::string_view rest = padded;
  for (std::size_t i = 0; i < key.parts.size(); ++i) {
    const FieldDef& f = schema_->fields[static_cast<std::size_t>(key.fieldIndexes[i])];
    if (!f.IsText())
      throw std::invalid_argument(schema_->name + ": key " + key.name + " has a component that is not text");
    const std::string_view component = core::Utf8Prefix(rest, static_cast<std::size_t>(f.size));
    rest.remove_prefix(component.size());
    values.push_back(EncodeConstant(f, core::Value(std::string(component))));
  }
  return FetchImpl(k, &values, report);
}

Status FileManager::FetchComposite(std::string_view key, std::string_view padded) {
  return FetchCompositeImpl(key, padded, true);
}
Status FileManager::TryFetchComposite(std::string_view key, std::string_view padded) {
  return FetchCompositeImpl(key, padded, false);
}

// --- sequential reads ---

Status FileManager::SetOrder(std::string_view key) {
  NewWalk();
  key_ = KeyOf(key);
  mode_ = Mode::kKey;
  at_ = At::kBoth;
  components_ = 0;
  prefix_ = 0;
  position_.clear();
  prefixValues_.clear();
  return Status::kOk;
}

Status FileManager::SetPosition(std::string_view key, int components, int prefix) {
  key_ = KeyOf(key);
  NewWalk();
  const KeyDef& k = schema_->keys[static_cast<std::size_t>(key_)];
  const int n = static_cast<int>(k.parts.size());
  if (components < 0 || components > n) components = n;
  if (prefix < 0) prefix = 0;
  if (prefix > n) prefix = n;
  mode_ = Mode::kKey;
  prefix_ = prefix;
  prefixValues_.clear();
  position_.clear();
  for (int i = 0; i < std::max(components, prefix); ++i) {
    const core::Value v = EncodeField(
        schema_->fields[static_cast<std::size_t>(k.fieldIndexes[static_cast<std::size_t>(i)])], buffer_);
    if (i < prefix) prefixValues_.push_back(v);
    if (i < components) position_.push_back(v);
  }
  if (components > prefix) {
    at_ = At::kValue;
    components_ = components;
  } else {
    at_ = At::kBoth;
    components_ = 0;
  }
  return Status::kOk;
}

Status FileManager::SetSpan(std::string_view key, const core::Value& last) {
  const Status s = SetPosition(key, 1, 0);
  const KeyDef& k = schema_->keys[static_cast<std::size_t>(key_)];
  through_.push_back(EncodeConstant(schema_->fields[static_cast<std::size_t>(k.fieldIndexes[0])], last));
  return s;
}

Status FileManager::SetFileOrder() {
  NewWalk();
  mode_ = Mode::kFile;
  at_ = At::kBoth;
  key_ = -1;
  prefix_ = 0;
  components_ = 0;
  position_.clear();
  prefixValues_.clear();
  return Status::kOk;
}

void FileManager::WalkFields(const std::vector<std::uint64_t>& fields) {
  const FileSchema& s = *schema_;
  DropAhead();
  walkFields_.bits = fields;
  walkFields_.bits.resize((s.fields.size() + 63) / 64, 0);
  if (mode_ == Mode::kKey) {
    for (const int f : s.keys[static_cast<std::size_t>(key_)].fieldIndexes) {
      walkFields_.bits[static_cast<std::size_t>(f) / 64] |= std::uint64_t{1} << (f % 64);
    }
  }
  walkFields_.plan.clear();
  walkFields_.column.assign(s.fields.size(), 0);
  int column = 0;
  for (std::size_t i = 0; i < s.fields.size(); ++i) {
    if ((walkFields_.bits[i / 64] >> (i % 64) & 1) == 0) continue;
    walkFields_.plan.push_back(Plan()[i]);
    walkFields_.column[i] = ++column;
  }
  walkFields_.owner = ColumnSetOwner(s, walkFields_.bits);
}

void FileManager::DropAhead() {
  SettlePosition();
  ahead_.count = ahead_.next = 0;
  ahead_.batch = 0;
}

void FileManager::SettlePosition() {
  if (!ahead_.positionPending) return;
  ahead_.positionPending = false;
  const std::size_t n = ahead_.keyCells.size();
  const Cell* row = &ahead_.cells[ahead_.positionRow * ahead_.decode.size()];
  position_.resize(n);
  for (std::size_t i = 0; i < n; ++i) CellStored(row[ahead_.keyCells[i]], ahead_.text.bytes(), position_[i]);
}

void FileManager::NewWalk() {
  ahead_.positionPending = false;  // the walk gets a position of its own
  through_.clear();
  walkFields_.bits.clear();
  if (ahead_.taken > 0) ahead_.lastWalk = ahead_.taken;
  ahead_.taken = 0;
  DropAhead();
}

// Hands out the next row read ahead: into the buffer, and the position moves onto it. A row read in
// the connection's writing transaction is held (see HeldRows).
Status FileManager::TakeAhead(Connection* c) {
  const std::size_t r = ahead_.next++;
  ++ahead_.taken;
  const std::size_t fields = ahead_.decode.size();
  const FieldDef* bad =
      SetFromCells(ahead_.decode.data(), &ahead_.cells[r * fields], fields, ahead_.text.bytes(), buffer_);
  currentRowId_ = ahead_.rowIds[r];
  partial_.row = ahead_.decode.size() < schema_->fields.size() ? currentRowId_ : 0;
  if (ahead_.held != 0 && bad == nullptr) {
    if (HeldRows::Table* held = Held(c); held != nullptr && c->held().Epoch() == ahead_.held) {
      held->Put(currentRowId_, buffer_);
    }
  }
  positionRowId_ = currentRowId_;
  if (mode_ == Mode::kKey) {
    ahead_.positionRow = r;
    ahead_.positionPending = true;
  }
  at_ = At::kRow;
  // A row that cannot be read is still a position: it is reported here, and the walk goes on past it.
  if (bad != nullptr) {
    return BadValueFailure(schema_->prefix + ":" + bad->name, currentRowId_, {label_, kReading});
  }
  return Status::kOk;
}

Status FileManager::Seek(bool forward, bool report) {
  const FileSchema& s = *schema_;
  if (mode_ == Mode::kNone) {
    const Status e = Failure(Status::kEndOfFile, {label_, kReading});
    return report ? Report(e) : e;
  }
  if ((forward && at_ == At::kEnd) || (!forward && at_ == At::kStart)) {
    return Failure(Status::kEndOfFile, {label_, kReading});
  }
  Connection* c = ThreadConnectionFor(s, {label_, kReading});
  if (c == nullptr) return report ? Report(LastError().status()) : LastError().status();
  if (ahead_.count > 0 && ahead_.forward == forward && ahead_.connection == c &&
      ahead_.generation == c->generation() && ahead_.writes == c->writes()) {
    if (ahead_.next < ahead_.count) {
      const Status read = TakeAhead(c);
      return report ? Report(read) : read;
    }
    if (ahead_.ended) {
      // The last batch was short: it held the rest of the walk.
      DropAhead();
      at_ = forward ? At::kEnd : At::kStart;
      return Failure(Status::kEndOfFile, {label_, kReading});
    }
  }
  // The next batch: at first one row more than the manager's last walk handed out (one row when there
  // was none: a walk often stops there, and then nothing was read in vain), so that a walk as long
  // as the last one (the lines of one ticket after another's) is one statement; growing fourfold as
  // the walk goes on.
  SettlePosition();  // the batch's key values are read again below
  const bool continuing = ahead_.count > 0 && ahead_.forward == forward;
  ahead_.batch = continuing ? std::min<std::size_t>(ahead_.batch * 4, 256)
                            : std::min<std::size_t>(ahead_.lastWalk + 1, 256);
  ahead_.count = ahead_.next = 0;
  ahead_.forward = forward;

  // State of the statement: 0 = from the end, 1 = at or after a value, 2 = after a row.
  const std::uint64_t state = at_ == At::kValue ? 1 : (at_ == At::kRow ? 2 : 0);
  // Some fields only (WalkFields): the statements of that set of columns.
  const bool some = !walkFields_.bits.empty();
  const void* owner = some ? walkFields_.owner : &s;
  Statement st;
  int rc = kOk;
  int limitParam = 1;
  if (mode_ == Mode::kFile) {
    limitParam = state == 2 ? 2 : 1;
    rc = c->Prepare(
        {owner, Code(kOpSeekFile, 0, state, 0, forward ? 1 : 0)},
        [&] {
          std::string sql = "SELECT " + SelectList(s, walkFields_.bits) + " FROM " + Quote(s.table);
          if (state == 2) sql += forward ? " WHERE rowid > ?1" : " WHERE rowid < ?1";
          return sql + (forward ? " ORDER BY rowid ASC" : " ORDER BY rowid DESC") + " LIMIT ?" +
                 std::to_string(limitParam);
        },
        st);
    if (rc == kOk && state == 2) st->BindInt64(1, positionRowId_);
  } else {
    const KeyDef& key = s.keys[static_cast<std::size_t>(key_)];
    const int n = static_cast<int>(key.parts.size());
    const bool bounded = !through_.empty();
    const int boundParam =
        prefix_ + 1 + (state == 1 ? components_ - prefix_ : (state == 2 ? n - prefix_ + 1 : 0));
    limitParam = boundParam + (bounded ? 1 : 0);
    rc = c->Prepare(
        {owner,
         Code(kOpSeekKey, static_cast<std::uint64_t>(key_), static_cast<std::uint64_t>(components_),
              static_cast<std::uint64_t>(prefix_), (forward ? 1 : 0) | (state << 1) | (bounded ? 8 : 0))},
        [&] {
          const auto all = KeyParts(s, key, true);
          std::string where;
          for (int i = 0; i < prefix_; ++i) {
            where += (i ? " AND " : "") + Equal(all[static_cast<std::size_t>(i)], i + 1);
          }
          if (state != 0) {
            const std::size_t end = state == 1 ? static_cast<std::size_t>(components_) : all.size();
            std::vector<OrderPart> rest(all.begin() + prefix_,
                                        all.begin() + static_cast<std::ptrdiff_t>(end));
            where += (where.empty() ? "" : " AND ") + After(rest, forward, state == 1, prefix_ + 1);
          }
          // A span's end: rows at or before it in key order.
          if (bounded) where += (where.empty() ? "" : " AND ") + After({all[0]}, false, true, boundParam);
          std::string sql = "SELECT " + SelectList(s, walkFields_.bits) + " FROM " + Quote(s.table);
          if (!where.empty()) sql += " WHERE " + where;
          return sql + " ORDER BY " + OrderBy(all, forward) + " LIMIT ?" + std::to_string(limitParam);
        },
        st);
    if (rc == kOk) {
      int p = 1;
      for (const auto& v : prefixValues_) BindStored(*st, p++, v);
      if (state == 1) {
        for (int i = prefix_; i < components_; ++i)
          BindStored(*st, p++, position_[static_cast<std::size_t>(i)]);
      } else if (state == 2) {
        for (int i = prefix_; i < n; ++i) BindStored(*st, p++, position_[static_cast<std::size_t>(i)]);
        st->BindInt64(p, positionRowId_);
      }
      if (bounded) BindStored(*st, boundParam, through_[0]);
    }
  }
  if (rc == kOk) {
    st->BindInt64(limitParam, static_cast<std::int64_t>(ahead_.batch));
    const KeyDef* key = mode_ == Mode::kKey ? &s.keys[static_cast<std::size_t>(key_)] : nullptr;
    ahead_.decode = some ? walkFields_.plan : Plan();
    if (some) partial_.bits = walkFields_.bits;
    const int columns = static_cast<int>(ahead_.decode.size());
    ahead_.keyCells.clear();
    if (key != nullptr) {
      for (const int f : key->fieldIndexes) {  // result column 1 is a row's first cell
        ahead_.keyCells.push_back(
            static_cast<std::size_t>(some ? walkFields_.column[static_cast<std::size_t>(f)] : f + 1) - 1);
      }
    }
    ahead_.cells.clear();
    ahead_.text.clear();
    ahead_.rowIds.clear();
    while ((rc = st->Step()) == kRow) {
      ++ahead_.count;
      st->AppendCells(1, columns, ahead_.cells, ahead_.text);
      ahead_.rowIds.push_back(st->ColumnInt64(0));
    }
  }
  if (rc == kDone && ahead_.count > 0) {
    ahead_.ended = ahead_.count < ahead_.batch;
    ahead_.connection = c;
    ahead_.generation = c->generation();
    ahead_.writes = c->writes();
    ahead_.held = c->held().Active() && !some ? c->held().Epoch() : 0;
    const Status read = TakeAhead(c);
    return report ? Report(read) : read;
  }
  DropAhead();
  if (rc == kDone) {
    at_ = forward ? At::kEnd : At::kStart;
    return Failure(Status::kEndOfFile, {label_, kReading});
  }
  const Status e = c->Fail(rc, {label_, kReading});
  return report ? Report(e) : e;
}

Status FileManager::Next() {
  return Seek(true, true);
}
Status FileManager::TryNext() {
  return Seek(true, false);
}
Status FileManager::Previous() {
  return Seek(false, true);
}
Status FileManager::TryPrevious() {
  return Seek(false, false);
}

Status FileManager::First(std::string_view key) {
  SetOrder(key);
  return Seek(true, true);
}
Status FileManager::TryFirst(std::string_view key) {
  SetOrder(key);
  return Seek(true, false);
}
Status FileManager::Last(std::string_view key) {
  SetOrder(key);
  return Seek(false, true);
}
Status FileManager::TryLast(std::string_view key) {
  SetOrder(key);
  return Seek(false, false);
}

// --- auto-numbers ---
//
// Each numbered table has a counter row in plr_autonumber. Inside a transaction of the Transaction
// guard the counter is read on first use and then kept in memory by the connection (one set per
// transaction level, see Connection::Counters); the rows are written back once, when the outermost
// level commits (WriteAutoNumbers). Writers of a company follow each other (the embedded engine's
// write lock, the company's advisory lock on the server), so no other connection reads or moves a
// counter while a transaction keeps it. Updating the row at every numbered insert made the server
// keep a new version of it each time, which every later read inside the transaction walked: a long
// transaction slowed to a crawl.

namespace {

// Reads a table's counter into `next`: kOk, kDone when the table has no counter row, or a failure code.
int ReadCounter(Connection& c, const FileSchema& s, std::int64_t& next) {
  Statement st;
  int rc = c.Prepare(
      {&s, Code(kOpReserve)}, [] { return std::string("SELECT next FROM plr_autonumber WHERE tbl = ?1"); },
      st);
  if (rc != kOk) return rc;
  st->BindText(1, s.table);
  rc = st->Step();
  if (rc != kRow) return rc;
  next = st->ColumnInt64(0);
  return kOk;
}

// Moves a table's counter row up to `next` (never down).
int WriteCounter(Connection& c, const std::string& table, std::int64_t next) {
  Statement st;
  int rc = c.Prepare("UPDATE plr_autonumber SET next = ?2 WHERE tbl = ?1 AND next < ?2", st);
  if (rc == kOk) {
    st->BindText(1, table);
    st->BindInt64(2, next);
    rc = st->Step();
  }
  return rc == kDone ? kOk : rc;
}

// The counters kept by the connection's transaction (nullptr outside one: the row is then written at once).
AutoCounters* KeptCounters(Connection& c) {
  return c.transactionDepth() > 0 ? c.Counters() : nullptr;
}

}  // namespace

int WriteAutoNumbers(db::Connection& c) {
  AutoCounters* kept = c.Counters();
  if (kept == nullptr) return kOk;
  for (auto& [table, counter] : *kept) {
    if (!counter.changed) continue;
    if (const int rc = WriteCounter(c, table, counter.next); rc != kOk) return rc;
    counter.changed = false;
  }
  return kOk;
}

// A row of an indexed auto-numbered table was stored with the buffer's number: the kept highest
// number follows it (see AutoCounter::stored).
void FileManager::NoteStored(Connection& c) {
  const FileSchema& s = *schema_;
  if (s.autoNumberField < 0) return;
  AutoCounters* kept = KeptCounters(c);
  if (kept == nullptr) return;
  const auto it = kept->find(s.table);
  if (it == kept->end() || it->second.stored == 0) return;
  const std::int64_t number =
      detail::ValueAsInt(s.fields[static_cast<std::size_t>(s.autoNumberField)].get(buffer_));
  it->second.stored = std::max(it->second.stored, number + 1);
}

Status FileManager::Reserve(std::int64_t& number) {
  const FileSchema& s = *schema_;
  const Where where{label_, kAutoincrementing};
  Connection* c = WriteConnectionFor(s, where);
  if (c == nullptr) return LastError().status();
  // Outside a transaction the reservation runs in one of its own, so no other user takes a number
  // between the read and the write.
  const bool own = !c->InTransaction();
  int rc = own ? c->BeginWrite(std::chrono::milliseconds(c->busyTimeoutMs())) : kOk;
  if (rc != kOk) return c->Fail(rc, where);
  AutoCounters* kept = own ? nullptr : KeptCounters(*c);
  auto it = kept != nullptr ? kept->find(s.table) : AutoCounters::iterator{};
  const bool known = kept != nullptr && it != kept->end();
  AutoCounter counter = known ? it->second : AutoCounter{};
  if (!known) rc = ReadCounter(*c, s, counter.next);
  if (rc == kOk && counter.stored > 0) {
    counter.next = std::max(counter.next, counter.stored);
  } else if (rc == kOk && AutoNumberIndexed(s)) {
    // The highest number stored counts as used, so numbers given explicitly are never handed out.
    Statement stored;
    rc = c->Prepare(
        {&s, Code(kOpReserve, 0, 1)},
        [&] {
          const FieldDef& f = s.fields[static_cast<std::size_t>(s.autoNumberField)];
          return "SELECT COALESCE(MAX(" + Quote(f.name) + "), 0) + 1 FROM " + Quote(s.table);
        },
        stored);
    if (rc == kOk) rc = stored->Step();
    if (rc == kRow) {
      counter.stored = stored->ColumnInt64(0);
      counter.next = std::max(counter.next, counter.stored);
      rc = kOk;
    }
  }
  if (rc == kOk) {
    number = counter.next++;
    counter.changed = true;
    if (kept != nullptr) {
      (*kept)[s.table] = counter;
    } else {
      rc = WriteCounter(*c, s.table, counter.next);
    }
  }
  if (rc == kOk && own) rc = c->Exec("COMMIT");
  if (rc == kOk) {
    c->NoteWrite();
    return Status::kOk;
  }
  // kDone: the table has no counter row.
  const Status failed = rc == kDone ? Failure(Status::kDriverError, where) : c->Fail(rc, where);
  if (own && c->InTransaction()) {
    const ErrorState keptError = LastError();
    c->Exec("ROLLBACK");
    SetError(keptError);
  }
  return failed;
}

Status FileManager::Bump(std::int64_t number) {
  const FileSchema& s = *schema_;
  if (AutoNumberIndexed(s)) return Status::kOk;
  Connection* c = WriteConnectionFor(s, {label_, kInserting});
  if (c == nullptr) return LastError().status();
  int rc = kOk;
  if (AutoCounters* kept = KeptCounters(*c)) {
    auto it = kept->find(s.table);
    if (it == kept->end()) {
      AutoCounter counter;
      rc = ReadCounter(*c, s, counter.next);
      if (rc == kOk) it = kept->emplace(s.table, counter).first;
    }
    if (rc == kOk && it->second.next <= number) {
      it->second.next = number + 1;
      it->second.changed = true;
    }
    if (rc == kDone) rc = kOk;  // no counter row: nothing to move
  } else {
    rc = WriteCounter(*c, s.table, number + 1);
  }
  if (rc != kOk) return c->Fail(rc, {label_, kInserting});
  return Status::kOk;
}

Status FileManager::PrimeImpl(bool suppressClear, bool report) {
  const FileSchema& s = *schema_;
  if (!suppressClear) Clear();
  for (const auto& f : s.fields) {
    if (f.initial) f.set(buffer_, *f.initial);
  }
  currentRowId_ = 0;
  primedNumber_ = 0;
  if (s.autoNumberField < 0) return Status::kOk;
  std::int64_t number = 0;
  const Status r = Reserve(number);
  if (r != Status::kOk) return report ? Report(r) : r;
  s.fields[static_cast<std::size_t>(s.autoNumberField)].set(buffer_, core::Value(number));
  primedNumber_ = number;
  return Status::kOk;
}

Status FileManager::PrimeRecord(bool suppressClear) {
  return PrimeImpl(suppressClear, true);
}
Status FileManager::TryPrimeRecord(bool suppressClear) {
  return PrimeImpl(suppressClear, false);
}
void FileManager::CancelPrime() {
  primedNumber_ = 0;
}

// --- writes ---

Status FileManager::DuplicateKey(std::int64_t exceptRowId, const char* action) {
  const FileSchema& s = *schema_;
  const ErrorState driver = LastError();
  Connection* c = ThreadConnection({label_, action});
  for (std::size_t k = 0; c != nullptr && k < s.keys.size(); ++k) {
    const KeyDef& key = s.keys[k];
    if (!key.unique()) continue;
    Statement st;
    int rc = c->Prepare(
        {&s, Code(kOpProbe, k)},
        [&] {
          const auto parts = KeyParts(s, key, false);
          std::string where;
          for (std::size_t i = 0; i < parts.size(); ++i)
            where += Equal(parts[i], static_cast<int>(i + 1)) + " AND ";
          return "SELECT rowid FROM " + Quote(s.table) + " WHERE " + where + "rowid <> ?" +
                 std::to_string(parts.size() + 1) + " LIMIT 1";
        },
        st);
    if (rc != kOk) continue;
    for (std::size_t i = 0; i < key.parts.size(); ++i) {
      BindField(*st, static_cast<int>(i + 1), s.fields[static_cast<std::size_t>(key.fieldIndexes[i])],
                buffer_);
    }
    st->BindInt64(static_cast<int>(key.parts.size() + 1), exceptRowId);
    if (st->Step() == kRow) {
      ErrorState e = driver;
      e.code = static_cast<int>(Status::kDuplicateKey);
      e.text.clear();
      e.key = key.name;
      e.file = label_;
      e.action = action;
      SetError(e);
      return Status::kDuplicateKey;
    }
  }
  return Failure(Status::kDuplicateKey, {label_, action});
}

Status FileManager::InsertImpl(bool report) {
  const FileSchema& s = *schema_;
  Connection* c = WriteConnectionFor(s, {label_, kInserting});
  if (c == nullptr) return report ? Report(LastError().status()) : LastError().status();
  if (s.autoNumberField >= 0) {
    const FieldDef& af = s.fields[static_cast<std::size_t>(s.autoNumberField)];
    const std::int64_t current = detail::ValueAsInt(af.get(buffer_));
    Status r = Status::kOk;
    if (current == 0) {
      std::int64_t number = 0;
      r = Reserve(number);
      if (r == Status::kOk) af.set(buffer_, core::Value(number));
    } else if (current != primedNumber_) {
      r = Bump(current);
    }
    if (r != Status::kOk) return report ? Report(r) : r;
  }
  if (auto fault = FaultPlan::Take(WriteKind::kInsert, s, label_, buffer_)) {
    const Status r = FaultPlan::Fail(*fault, label_, kInserting);
    return report ? Report(r) : r;
  }
  // A column whose value is stored as its default is left to the default (the same stored value):
  // a record's many blank fields are not bound one by one. One statement per set of columns written.
  const std::size_t n = s.fields.size();
  inserted_.assign((n + 63) / 64, 0);
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (StoredAsDefault(s.fields[i], buffer_)) continue;
    inserted_[i / 64] |= std::uint64_t{1} << (i % 64);
    ++count;
  }
  bool all = count == n || count == 0;
  auto writes = [&](std::size_t i) { return all || (inserted_[i / 64] >> (i % 64) & 1) != 0; };
  const void* owner = &s;
  if (!all) {
    auto it = std::find_if(insertSets_.begin(), insertSets_.end(),
                           [&](const InsertSet& k) { return k.bits == inserted_; });
    if (it != insertSets_.end()) {
      owner = it->owner;
    } else if (const void* shared = InsertSetOwner(s, inserted_); shared == nullptr) {
      all = true;  // the file has its share of column sets: this row writes every column
    } else {
      constexpr std::size_t kKept = 4;
      if (insertSets_.size() < kKept) insertSets_.emplace_back();
      it = insertSets_.begin() + static_cast<std::ptrdiff_t>(nextInsertSet_++ % insertSets_.size());
      it->bits = inserted_;
      it->owner = owner = shared;
    }
  }
  Statement st;
  int rc = c->Prepare(
      {owner, Code(kOpInsert)},
      [&] {
        std::string cols, marks;
        for (std::size_t i = 0; i < n; ++i) {
          if (!writes(i)) continue;
          cols += (cols.empty() ? "" : ", ") + Quote(s.fields[i].name);
          marks += (marks.empty() ? "?" : ", ?");
        }
        return "INSERT INTO " + Quote(s.table) + " (" + cols + ") VALUES (" + marks + ")";
      },
      st);
  if (rc == kOk) {
    // The buffer stays as it is until the statement has run: its texts are read in place.
    int p = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (writes(i)) BindFieldInPlace(*st, ++p, s.fields[i], buffer_);
    }
    rc = st->Step();
  }
  if (rc == kDone) {
    c->NoteWrite();
    NoteStored(*c);
    currentRowId_ = c->LastInsertRowId();
    partial_.row = 0;
    primedNumber_ = 0;
    if (HeldRows::Table* held = Held(c)) held->Drop(currentRowId_);
    return Status::kOk;
  }
  Status r = c->Fail(rc, {label_, kInserting});
  ForgetHeld(*c);
  if (r == Status::kDuplicateKey) {
    st = Statement();
    r = DuplicateKey(0, kInserting);
  }
  return report ? Report(r) : r;
}

Status FileManager::Insert() {
  return InsertImpl(true);
}
Status FileManager::TryInsert() {
  return InsertImpl(false);
}

namespace {

// Whether a cell holds the stored value `v` (as EncodeField makes it), bit for bit.
bool CellHolds(const Cell& cell, const std::string& text, const core::Value& v) {
  switch (cell.type) {
    case kTypeInteger:
      return std::holds_alternative<std::int64_t>(v) && std::get<std::int64_t>(v) == cell.Int();
    case kTypeFloat:
      return std::holds_alternative<double>(v) &&
             std::bit_cast<std::uint64_t>(std::get<double>(v)) == cell.bits;
    case kTypeText:
      return std::holds_alternative<std::string>(v) && std::get<std::string>(v) == cell.Text(text);
    default:
      return std::holds_alternative<std::monostate>(v);
  }
}

}  // namespace

// Writes the columns whose values differ from the row as stored: as held by the connection in its
// writing transaction, or as `asRead` holds it (whose check then makes sure the row is still so).
// Other columns keep their values, and so do their index entries. Without either, every column is
// written. A held row that nothing changed is not written at all.
Status FileManager::UpdateImpl(const RecordImage* asRead, const std::vector<std::uint64_t>* only,
                               bool report) {
  const FileSchema& s = *schema_;
  const std::int64_t rowId = asRead != nullptr ? asRead->rowId_ : currentRowId_;
  if (rowId == 0) {
    const Status r = Failure(Status::kEndOfFile, {label_, kSaving});
    return report ? Report(r) : r;
  }
  Connection* c = WriteConnectionFor(s, {label_, kSaving});
  if (c == nullptr) return report ? Report(LastError().status()) : LastError().status();
  if (auto fault = FaultPlan::Take(WriteKind::kUpdate, s, label_, buffer_)) {
    const Status r = FaultPlan::Fail(*fault, label_, kSaving);
    return report ? Report(r) : r;
  }
  const std::size_t n = s.fields.size();
  // A row a walk read some fields of: only those.
  if (only == nullptr && asRead == nullptr && rowId == partial_.row) only = &partial_.bits;
  HeldRows::Table* held = Held(c);
  const void* stored = held != nullptr && asRead == nullptr ? held->Row(rowId) : nullptr;
  const bool image = asRead != nullptr && asRead->values_.size() == n;
  row_.resize(n);
  rowText_.clear();
  changed_.assign((n + 63) / 64, 0);
  std::size_t count = 0;
  // The fields of a set of bits, visited by its bits (an update of a few fields of a wide file).
  auto eachOf = [n](const std::vector<std::uint64_t>& bits, auto&& visit) {
    for (std::size_t w = 0; w < bits.size(); ++w) {
      for (std::uint64_t b = bits[w]; b != 0; b &= b - 1) {
        const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(b));
        if (i < n) visit(i);
      }
    }
  };
  auto compare = [&](std::size_t i) {
    const FieldDef& f = s.fields[i];
    bool same = false;
    if (stored != nullptr && f.same) {
      same = f.same(buffer_, stored);
    } else if (stored != nullptr) {
      Cell was;
      FieldCell(f, stored, was, keyBytes_);
      FieldCell(f, buffer_, row_[i], rowText_);
      same = SameCell(row_[i], rowText_, was, keyBytes_);
    } else if (image) {
      FieldCell(f, buffer_, row_[i], rowText_);
      same = CellHolds(row_[i], rowText_, asRead->values_[i]);
    }
    if (!same) {
      changed_[i / 64] |= std::uint64_t{1} << (i % 64);
      ++count;
    }
  };
  if (only != nullptr) {
    eachOf(*only, compare);
  } else {
    for (std::size_t i = 0; i < n; ++i) compare(i);
  }
  if (count == 0 && (stored != nullptr || only != nullptr)) {
    currentRowId_ = rowId;
    return Status::kOk;
  }
  // Every column when nothing is known of the row as stored, or when nothing changed since it was
  // read (the check still runs).
  const bool all = count == 0 || count == n;
  const void* owner = &s;
  if (!all) {
    if (changed_ != lastSet_) {
      lastSet_ = changed_;
      lastSetOwner_ = ColumnSetOwner(s, changed_);
    }
    owner = lastSetOwner_;
  }
  auto sets = [&](std::size_t i) { return all || (changed_[i / 64] >> (i % 64) & 1) != 0; };
  Statement st;
  int rc = c->Prepare(
      {owner, Code(asRead != nullptr ? kOpUpdateIf : kOpUpdate)},
      [&] {
        std::string sql = "UPDATE " + Quote(s.table) + " SET ";
        int p = 0;
        for (std::size_t i = 0; i < n; ++i) {
          if (!sets(i)) continue;
          sql += p > 0 ? ", " : "";
          sql += Quote(s.fields[i].name) + " = ?" + std::to_string(++p);
        }
        ++p;
        sql += " WHERE rowid = ?" + std::to_string(p);
        if (asRead != nullptr) {
          for (std::size_t i = 0; i < n; ++i) {
            ++p;
            sql += " AND " + Quote(s.fields[i].name) + " IS ?" + std::to_string(p);
          }
        }
        return sql;
      },
      st);
  if (rc == kOk) {
    int p = 0;
    auto bind = [&](std::size_t i) { BindFieldInPlace(*st, ++p, s.fields[i], buffer_); };
    if (all) {
      for (std::size_t i = 0; i < n; ++i) bind(i);
    } else {
      eachOf(changed_, bind);
    }
    st->BindInt64(++p, rowId);
    if (asRead != nullptr) {
      for (std::size_t i = 0; i < n && i < asRead->values_.size(); ++i)
        BindStored(*st, ++p, asRead->values_[i]);
    }
    rc = st->Step();
  }
  Status r = Status::kOk;
  if (rc == kDone) {
    c->NoteWrite();
    if (c->Changes() > 0) {
      if (s.autoNumberField >= 0 && sets(static_cast<std::size_t>(s.autoNumberField))) NoteStored(*c);
      currentRowId_ = rowId;
      // The row now reads as the buffer.
      if (held != nullptr && only != nullptr) {
        held->PutFields(rowId, buffer_, changed_);
      } else if (held != nullptr) {
        held->Put(rowId, buffer_, stored != nullptr ? &changed_ : nullptr);
      }
      return Status::kOk;
    }
    if (held != nullptr) held->Drop(rowId);
    // Nothing matched: the row is gone, or (with a check) another user changed it.
    Statement probe;
    bool exists = false;
    if (asRead != nullptr &&
        c->Prepare(
            {&s, Code(kOpExists)}, [&] { return "SELECT 1 FROM " + Quote(s.table) + " WHERE rowid = ?1"; },
            probe) == kOk) {
      probe->BindInt64(1, rowId);
      exists = probe->Step() == kRow;
    }
    r = Failure(exists ? Status::kChanged : Status::kNotFound, {label_, kSaving});
  } else {
    r = c->Fail(rc, {label_, kSaving});
    ForgetHeld(*c);
    if (r == Status::kDuplicateKey) {
      st = Statement();
      r = DuplicateKey(rowId, kSaving);
    }
  }
  return report ? Report(r) : r;
}

Status FileManager::Update() {
  return UpdateImpl(nullptr, nullptr, true);
}
Status FileManager::TryUpdate() {
  return UpdateImpl(nullptr, nullptr, false);
}
Status FileManager::UpdateIfUnchanged(const RecordImage& asRead) {
  return UpdateImpl(&asRead, nullptr, true);
}
Status FileManager::TryUpdateIfUnchanged(const RecordImage& asRead) {
  return UpdateImpl(&asRead, nullptr, false);
}

std::vector<std::uint64_t> FileManager::FieldBits(std::initializer_list<std::string_view> names) const {
  std::vector<std::uint64_t> bits((schema_->fields.size() + 63) / 64, 0);
  for (const std::string_view name : names) {
    const int i = schema_->FieldIndex(name);
    if (i < 0) throw std::out_of_range(schema_->name + " has no field " + std::string(name));
    bits[static_cast<std::size_t>(i) / 64] |= std::uint64_t{1} << (i % 64);
  }
  return bits;
}
Status FileManager::UpdateFields(const std::vector<std::uint64_t>& fields) {
  return UpdateImpl(nullptr, &fields, true);
}
Status FileManager::TryUpdateFields(const std::vector<std::uint64_t>& fields) {
  return UpdateImpl(nullptr, &fields, false);
}

Status FileManager::DeleteImpl(bool report) {
  const FileSchema& s = *schema_;
  if (currentRowId_ == 0) {
    const Status r = Failure(Status::kEndOfFile, {label_, kDeleting});
    return report ? Report(r) : r;
  }
  Connection* c = WriteConnectionFor(s, {label_, kDeleting});
  if (c == nullptr) return report ? Report(LastError().status()) : LastError().status();
  if (auto fault = FaultPlan::Take(WriteKind::kDelete, s, label_, buffer_)) {
    const Status r = FaultPlan::Fail(*fault, label_, kDeleting);
    return report ? Report(r) : r;
  }
  Statement st;
  int rc = c->Prepare(
      {&s, Code(kOpDelete)}, [&] { return "DELETE FROM " + Quote(s.table) + " WHERE rowid = ?1"; }, st);
  if (rc == kOk) {
    st->BindInt64(1, currentRowId_);
    rc = st->Step();
  }
  Status r;
  if (rc == kDone) {
    c->NoteWrite();
    const bool deleted = c->Changes() > 0;
    if (HeldRows::Table* held = Held(c)) held->Drop(currentRowId_);
    currentRowId_ = 0;
    if (deleted) return Status::kOk;
    r = Failure(Status::kNotFound, {label_, kDeleting});
  } else {
    r = c->Fail(rc, {label_, kDeleting});
    ForgetHeld(*c);
  }
  return report ? Report(r) : r;
}

Status FileManager::Delete() {
  return DeleteImpl(true);
}
Status FileManager::TryDelete() {
  return DeleteImpl(false);
}

// --- state ---

std::int64_t FileManager::Records() {
  const FileSchema& s = *schema_;
  Connection* c = ThreadConnectionFor(s, {label_, kReading});
  if (c == nullptr) return 0;
  Statement st;
  int rc = c->Prepare(
      {&s, Code(kOpCount)}, [&] { return "SELECT count(*) FROM " + Quote(s.table); }, st);
  if (rc == kOk) rc = st->Step();
  if (rc == kRow) return st->ColumnInt64(0);
  c->Fail(rc, {label_, kReading});
  return 0;
}

RecordImage FileManager::Snapshot() const {
  RecordImage image;
  image.rowId_ = currentRowId_;
  image.values_.reserve(schema_->fields.size());
  for (const auto& f : schema_->fields) image.values_.push_back(EncodeField(f, buffer_));
  return image;
}

Status FileManager::Reget(std::int64_t rowId) {
  const FileSchema& s = *schema_;
  Connection* c = ThreadConnectionFor(s, {label_, kGetting});
  if (c == nullptr) return LastError().status();
  if (HeldRows::Table* held = Held(c); held != nullptr && held->Row(rowId) != nullptr) {
    TakeHeld(*held, rowId);
    return Status::kOk;
  }
  Statement st;
  int rc = c->Prepare(
      {&s, Code(kOpReget)},
      [&] { return "SELECT " + SelectList(s) + " FROM " + Quote(s.table) + " WHERE rowid = ?1"; }, st);
  if (rc == kOk) {
    st->BindInt64(1, rowId);
    rc = st->Step();
  }
  if (rc == kRow) return TakeRow(c, *st, kGetting);
  if (rc == kDone) return Failure(Status::kNotFound, {label_, kGetting});
  return c->Fail(rc, {label_, kGetting});
}

// --- rows as cells, and the rows held in a writing transaction ---

const std::vector<CellDecode>& FileManager::Plan() {
  if (plan_.empty()) {
    plan_.reserve(schema_->fields.size());
    for (const FieldDef& f : schema_->fields) plan_.push_back(CellDecodeOf(f));
  }
  return plan_;
}

HeldRows::Table* FileManager::Held(Connection* c) {
  HeldRows& rows = c->held();
  if (!rows.Active()) return nullptr;
  if (held_.epoch == rows.Epoch() && held_.table->schema == held_.layout) return held_.table;
  HeldRows::Table* t = rows.Of(*schema_);
  held_.epoch = rows.Epoch();
  held_.table = t;
  held_.layout = t->schema;
  return t;
}

void FileManager::TakeHeld(const HeldRows::Table& held, std::int64_t rowId) {
  schema_->copyRecord(buffer_, held.Row(rowId));
  currentRowId_ = rowId;
  partial_.row = 0;
}

// A value that does not fit its field (another program's or a damaged page's) leaves the field
// cleared and makes the read a file error naming the field and the row; the other fields are read.
Status FileManager::TakeRow(Connection* c, const Cursor& st, const char* action) {
  const std::size_t n = schema_->fields.size();
  columns_.resize(n);
  st.ReadColumns(1, static_cast<int>(n), columns_.data());
  currentRowId_ = st.ColumnInt64(0);
  partial_.row = 0;
  const FieldDef* bad = SetFromColumns(Plan().data(), columns_.data(), n, buffer_);
  if (bad != nullptr) {
    return BadValueFailure(schema_->prefix + ":" + bad->name, currentRowId_, {label_, action});
  }
  if (HeldRows::Table* held = Held(c)) held->Put(currentRowId_, buffer_);
  return Status::kOk;
}

}  // namespace plr::data
