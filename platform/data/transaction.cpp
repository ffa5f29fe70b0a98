/*
 * Opens, nests and ends transactions on the calling thread's connection, whose depth counter
 * decides what each guard does. The outermost Transaction begins and ends the real database
 * transaction, while deeper ones work on savepoints. Guards must end innermost first, since each
 * sets the depth back to one below its own level. A ReadTransaction begins one only when none is
 * open, and marks the connection so that Start refuses a write transaction inside it.
 */
#include "platform/data/transaction.h"

#include <atomic>

#include "platform/data/company.h"
#include "platform/data/db.h"
#include "platform/data/fault_plan.h"

namespace plr::data {

namespace {

constexpr const char* kStarting = "Starting transaction";
constexpr const char* kCommitting = "Committing";

// Named by the depth found at the start: a guard opened at depth 1 sets plr_tx_1 and becomes level
// 2, so ending it uses level_ - 1.
std::string Savepoint(int level) {
  return "plr_tx_" + std::to_string(level);
}

// The read transaction the calling thread began and its number (ReadTransaction::Current).
thread_local ReadTransaction* threadRead = nullptr;
thread_local std::uint64_t threadReadNumber = 0;
std::atomic<std::uint64_t> readNumbers{0};

// The first number is 1, which leaves 0 to mean that no read is open. Relaxed order is enough, as
// the numbers need only differ.
std::uint64_t NextReadNumber() {
  return readNumbers.fetch_add(1, std::memory_order_relaxed) + 1;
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
    if (db::ThreadConnectionFor(f->Schema(), {f->Label(), kStarting}) == nullptr) {
      start_ = LastError().status();
      return;
    }
  }
  Start(timeout);
}

Transaction::Transaction(std::vector<FileManager*> files, std::chrono::milliseconds timeout) {
  for (FileManager* f : files) files_.push_back(f->Label());
  for (FileManager* f : files) {
    if (db::ThreadConnectionFor(f->Schema(), {f->Label(), kStarting}) == nullptr) {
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
  db::Connection* c = db::DamageKnown() ? nullptr : db::ThreadConnection({label, kStarting});
  if (c == nullptr && db::Damaged()) db::DamagedFailure({label, kStarting});
  if (c == nullptr) {
    start_ = LastError().status();
    return;
  }
  int& depth = c->transactionDepth();
  // Only the outermost level needs this test: reading() is set at depth 0 alone, and no level can
  // then start while it stands.
  if (depth == 0 && c->reading()) {
    start_ = db::ReadingFailure({label, kStarting});
    return;
  }
  int rc = db::kOk;
  if (depth == 0) {
    rc = c->BeginWrite(timeout);
  } else {
    rc = c->Exec("SAVEPOINT " + Savepoint(depth));
  }
  if (rc != db::kOk) {
    start_ = c->Fail(rc, {label, kStarting});
    return;
  }
  // Each started level pushes once, and Commit or Rollback must pop once in return.
  c->PushCounters();
  if (depth == 0) c->held().Begin();
  ++depth;
  level_ = depth;
  active_ = true;
  start_ = Status::kOk;
}

Status Transaction::Commit() {
  // After a guard has ended, kOk says only that it once started, not that its writes were stored.
  if (!active_) return start_ == Status::kOk ? Status::kOk : start_;
  db::Connection* c = db::ExistingThreadConnection();
  if (c == nullptr) {
    active_ = false;
    return db::Failure(Status::kNotOpen, {files_.empty() ? "" : files_.front(), kCommitting});
  }
  int& depth = c->transactionDepth();
  int rc = db::kOk;
  if (level_ == 1) {
    const std::optional<PlannedFault> fault = FaultPlan::TakeCommit(files_);
    // The auto numbers go in before COMMIT, so they stand or fall with the other writes. A planned
    // fault skips both.
    rc = fault ? db::kAbort : WriteAutoNumbers(*c);
    if (rc == db::kOk) rc = c->Exec("COMMIT");
    // Done whether or not the commit succeeded, so the failure path below rolls back by itself;
    // calling Rollback() would pop a second time.
    c->PopCounters(false);
    c->held().End();
    if (rc != db::kOk) {
      std::string label;
      for (const auto& f : files_) label += (label.empty() ? "" : ", ") + f;
      const Status s =
          fault ? FaultPlan::Fail(*fault, label, kCommitting) : c->Fail(rc, {label, kCommitting});
      // Kept because the ROLLBACK may replace the error that the caller has to see.
      const ErrorState kept = LastError();
      c->NoteWrite();
      c->Exec("ROLLBACK");
      SetError(kept);
      depth = 0;
      active_ = false;
      return s;
    }
  } else {
    rc = c->Exec("RELEASE " + Savepoint(level_ - 1));
    if (rc != db::kOk) {
      const Status s = c->Fail(rc, {files_.empty() ? "" : files_.front(), kCommitting});
      // active_ is still true here, so this does undo the level, pop its counters and lower the
      // depth.
      Rollback();
      return s;
    }
    c->PopCounters(true);
  }
  depth = level_ - 1;
  active_ = false;
  return Status::kOk;
}

void Transaction::Rollback() {
  if (!active_) return;
  // Cleared first, so a later call or the destructor does nothing, even when the connection is
  // gone.
  active_ = false;
  db::Connection* c = db::ExistingThreadConnection();
  if (c == nullptr) return;
  int& depth = c->transactionDepth();
  c->NoteWrite();
  c->PopCounters(false);
  if (level_ == 1) {
    c->held().End();
    c->Exec("ROLLBACK");
  } else {
    // The rows held may hold what the rolled back level wrote.
    c->held().Clear();
    const std::string sp = Savepoint(level_ - 1);
    // ROLLBACK TO undoes the writes but leaves the savepoint standing; RELEASE removes it.
    c->Exec("ROLLBACK TO " + sp + "; RELEASE " + sp);
  }
  depth = level_ - 1;
}

ReadTransaction::ReadTransaction(std::initializer_list<std::reference_wrapper<FileManager>> files) {
  // Tables are made ready before the database is taken for reading.
  db::Connection* c = nullptr;
  std::string label;
  for (auto& f : files) {
    c = db::ThreadConnectionFor(f.get().Schema(), {f.get().Label(), kStarting});
    if (c == nullptr) {
      start_ = LastError().status();
      return;
    }
    label += (label.empty() ? "" : ", ") + f.get().Label();
  }
  // Reached without a connection only when no files were given.
  if (c == nullptr) c = db::ThreadConnection({label, kStarting});
  if (c == nullptr) {
    start_ = LastError().status();
    return;
  }
  // An outer read leaves the depth at 0, so InTransaction() is asked too. own_ stays false, and
  // the destructor leaves the outer transaction alone.
  if (c->transactionDepth() > 0 || c->InTransaction()) {
    start_ = Status::kOk;
    return;
  }
  const int rc = c->BeginRead();
  if (rc != db::kOk) {
    start_ = c->Fail(rc, {label, kStarting});
    return;
  }
  own_ = true;
  c->reading() = true;
  threadRead = this;
  threadReadNumber = NextReadNumber();
  start_ = Status::kOk;
}

ReadTransaction::~ReadTransaction() {
  if (!own_) return;
  if (threadRead == this) {
    threadRead = nullptr;
    threadReadNumber = 0;
  }
  db::Connection* c = db::ExistingThreadConnection();
  if (c == nullptr) return;
  // Nothing was written: ending it keeps the thread's error state as the reads left it.
  const ErrorState kept = LastError();
  c->reading() = false;
  if (c->transactionDepth() == 0 && c->InTransaction()) c->Exec("ROLLBACK");
  SetError(kept);
}

std::uint64_t ReadTransaction::Current() {
  return threadReadNumber;
}

int Transaction::Depth() {
  db::Connection* c = db::ExistingThreadConnection();
  return c != nullptr ? c->transactionDepth() : 0;
}

LongReadCache::LongReadCache(int kib) {
  db::Connection* c = db::ThreadConnection({"", "Reading"});
  if (c == nullptr || !c->PageCacheSize(kept_)) return;
  // Negative because SQLite takes a negative cache size as KiB and a positive one as pages: 2048
  // is passed as -2048. c_ is set only on success, so the destructor restores only a size that was
  // changed.
  if (c->SetPageCacheSize(-kib)) c_ = c;
}

LongReadCache::~LongReadCache() {
  // The connection is the thread's still (the company was not closed meanwhile).
  if (c_ != nullptr && db::ExistingThreadConnection() == c_) c_->SetPageCacheSize(kept_);
}

}  // namespace plr::data
