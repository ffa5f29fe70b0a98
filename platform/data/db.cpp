#include "platform/data/db.h"

#include <atomic>

#include "platform/data/sqlite/connection.h"
#ifdef PLR_DATA_POSTGRES
#include "platform/data/postgres/connection.h"
#endif

namespace plr::data::db {

namespace {
std::atomic<bool> damaged{false};
std::atomic<bool> noCaseBothSides{false};
}  // namespace

void NoteDamaged() {
  damaged.store(true);
}
void ForgetDamaged() {
  damaged.store(false);
}
bool Damaged() {
  return damaged.load();
}

Status DamagedFailure(Where where) {
  ErrorState e;
  e.code = static_cast<int>(Status::kDriverError);
  e.driverMessage = kDamagedMessage;
  e.driverCode = kCorrupt;
  e.file = std::string(where.file);
  e.action = std::string(where.action);
  SetError(std::move(e));
  return Status::kDriverError;
}

Connection* WriteConnectionFor(const FileSchema& schema, Where where) {
  if (Damaged()) {
    DamagedFailure(where);
    return nullptr;
  }
  return ThreadConnectionFor(schema, where);
}

Status CodeFailure(int rc, std::string message, Where where) {
  ErrorState e;
  const int primary = rc & 0xFF;
  // The driver found the database damaged: nothing more is written to it.
  if (primary == kCorrupt || primary == kNotADb) NoteDamaged();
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

void Cursor::AppendCells(int first, int count, std::vector<Cell>& cells, std::string& text) const {
  for (int col = first; col < first + count; ++col) {
    Cell& cell = cells.emplace_back();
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

void Connection::DropStatements() {
  bySql_.clear();
  byKey_.clear();
}

Status Connection::Fail(int rc, Where where) {
  return CodeFailure(rc, ErrorMessage(rc), where);
}

int Connection::Prepare(const std::string& sql, Statement& out) {
  auto it = bySql_.find(sql);
  if (it == bySql_.end() && bySql_.size() >= 256) {
    // Statements of views come and go with their definitions: keep the cache bounded.
    for (auto i = bySql_.begin(); i != bySql_.end();) {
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

void Connection::PushCounters() {
  if (transactionDepth_ == 0) counters_.clear();
  counters_.push_back(counters_.empty() ? AutoCounters{} : counters_.back());
}

void Connection::PopCounters(bool keep) {
  if (counters_.empty()) return;
  if (keep && counters_.size() > 1) counters_[counters_.size() - 2] = std::move(counters_.back());
  counters_.pop_back();
}

std::string Location::Describe() const {
  if (!Server()) return database.string();
  return schema + " on the server";
}

int Open(const Location& where, OpenMode mode, bool opening, std::chrono::milliseconds busyTimeout,
         std::unique_ptr<Connection>& out, std::string& message) {
  if (where.Server()) {
#ifdef PLR_DATA_POSTGRES
    return postgres::OpenConnection(where, mode, opening, busyTimeout, out, message);
#else
    message = "this program was built without the database server's client";
    return kCantOpen;
#endif
  }
  return sqlite::OpenConnection(where.database, mode != OpenMode::kExisting, opening, busyTimeout, out,
                                message);
}

bool NoCaseOnBothSides() {
  return noCaseBothSides.load();
}
void SetNoCaseOnBothSides(bool both) {
  noCaseBothSides.store(both);
}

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
