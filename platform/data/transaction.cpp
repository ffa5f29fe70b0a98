#include "platform/data/transaction.h"

#include "platform/data/company.h"
#include "platform/data/fault_plan.h"
#include "platform/data/sqlite/connection.h"

namespace plr::data {

namespace {

constexpr const char* kStarting = "Starting transaction";
constexpr const char* kCommitting = "Committing";

std::string Savepoint(int level) {
  return "plr_tx_" + std::to_string(level);
}

}  // namespace

Transaction::Transaction(std::initializer_list<std::reference_wrapper<FileManager>> files)
    : Transaction(files, Company::BusyTimeout()) {}

Transaction::Transaction(std::initializer_list<std::reference_wrapper<FileManager>> files,
                         std::chrono::milliseconds timeout) {
  std::vector<FileManager*> list;
  for (auto& f : files) list.push_back(&f.get());
  for (FileManager* f : list) files_.push_back(f->Label());
  // Tables are made ready before the database is taken.
  for (FileManager* f : list) {
    if (sqlite::ThreadConnectionFor(f->Schema(), {f->Label(), kStarting}) == nullptr) {
      start_ = LastError().status();
      return;
    }
  }
  Start(timeout);
}

Transaction::Transaction(std::vector<FileManager*> files, std::chrono::milliseconds timeout) {
  for (FileManager* f : files) files_.push_back(f->Label());
  for (FileManager* f : files) {
    if (sqlite::ThreadConnectionFor(f->Schema(), {f->Label(), kStarting}) == nullptr) {
      start_ = LastError().status();
      return;
    }
  }
  Start(timeout);
}

Transaction::~Transaction() {
  if (active_) Rollback();
}

void Transaction::Start(std::chrono::milliseconds timeout) {
  std::string label;
  for (const auto& f : files_) label += (label.empty() ? "" : ", ") + f;
  sqlite::Connection* c = sqlite::Damaged() ? nullptr : sqlite::ThreadConnection({label, kStarting});
  if (c == nullptr && sqlite::Damaged()) sqlite::DamagedFailure({label, kStarting});
  if (c == nullptr) {
    start_ = LastError().status();
    return;
  }
  int& depth = c->transactionDepth();
  int rc = SQLITE_OK;
  if (depth == 0) {
    c->SetBusyTimeout(timeout);
    rc = c->Exec("BEGIN IMMEDIATE");
    c->SetBusyTimeout(Company::BusyTimeout());
  } else {
    rc = c->Exec(("SAVEPOINT " + Savepoint(depth)).c_str());
  }
  if (rc != SQLITE_OK) {
    start_ = sqlite::DriverFailure(c->db(), rc, {label, kStarting});
    return;
  }
  ++depth;
  level_ = depth;
  active_ = true;
  start_ = Status::kOk;
}

Status Transaction::Commit() {
  if (!active_) return start_ == Status::kOk ? Status::kOk : start_;
  sqlite::Connection* c = sqlite::ExistingThreadConnection();
  if (c == nullptr) {
    active_ = false;
    return sqlite::Failure(Status::kNotOpen, {files_.empty() ? "" : files_.front(), kCommitting});
  }
  int& depth = c->transactionDepth();
  int rc = SQLITE_OK;
  if (level_ == 1) {
    const std::optional<PlannedFault> fault = FaultPlan::TakeCommit(files_);
    rc = fault ? SQLITE_ABORT : c->Exec("COMMIT");
    if (rc != SQLITE_OK) {
      std::string label;
      for (const auto& f : files_) label += (label.empty() ? "" : ", ") + f;
      const Status s = fault ? FaultPlan::Fail(*fault, label, kCommitting)
                             : sqlite::DriverFailure(c->db(), rc, {label, kCommitting});
      const ErrorState kept = LastError();
      c->NoteWrite();
      c->Exec("ROLLBACK");
      SetError(kept);
      depth = 0;
      active_ = false;
      return s;
    }
  } else {
    rc = c->Exec(("RELEASE " + Savepoint(level_ - 1)).c_str());
    if (rc != SQLITE_OK) {
      const Status s =
          sqlite::DriverFailure(c->db(), rc, {files_.empty() ? "" : files_.front(), kCommitting});
      Rollback();
      return s;
    }
  }
  depth = level_ - 1;
  active_ = false;
  return Status::kOk;
}

void Transaction::Rollback() {
  if (!active_) return;
  active_ = false;
  sqlite::Connection* c = sqlite::ExistingThreadConnection();
  if (c == nullptr) return;
  int& depth = c->transactionDepth();
  c->NoteWrite();
  if (level_ == 1) {
    c->Exec("ROLLBACK");
  } else {
    const std::string sp = Savepoint(level_ - 1);
    c->Exec(("ROLLBACK TO " + sp + "; RELEASE " + sp).c_str());
  }
  depth = level_ - 1;
}

int Transaction::Depth() {
  sqlite::Connection* c = sqlite::ExistingThreadConnection();
  return c != nullptr ? c->transactionDepth() : 0;
}

}  // namespace plr::data
