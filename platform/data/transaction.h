// Transactions: a guard that makes the writes of a block one unit.
//
//   Transaction tx({Access.INTICKB, Access.INTKDETB, Access.NOTES});   // waits up to 5 s
//   if (!tx.Started()) { ... show tx.Status() / LastError(); write nothing ... }
//   ... inserts and updates through the managers ...
//   tx.Commit();               // or let it go out of scope: rolled back
//
// A transaction takes the company database for writing (other users keep reading the last committed
// state) and waits up to its timeout for another user's transaction to end. When it cannot start in
// time it answers kBusy and nothing may be written under it: the work is refused, never done record
// by record. A transaction started while another is open on the same thread nests inside it: its
// rollback undoes only its own writes, its commit makes them part of the outer transaction.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/data/file_manager.h"
#include "platform/data/status.h"

namespace plr::data {

namespace db {
class Connection;
}

class Transaction {
 public:
  // Starts a transaction over the given files with the company's default timeout (5 s) or `timeout`.
  // The files name the transaction in messages; the whole database is held.
  explicit Transaction(std::initializer_list<std::reference_wrapper<FileManager>> files);
  Transaction(std::initializer_list<std::reference_wrapper<FileManager>> files,
              std::chrono::milliseconds timeout);
  Transaction(std::vector<FileManager*> files, std::chrono::milliseconds timeout);
  ~Transaction();  // rolls back when neither committed nor rolled back
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // kOk when the transaction started; kBusy when another user held the database past the timeout
  // (the thread's error state names the files), kNotOpen / kDriverError otherwise.
  Status StartStatus() const { return start_; }
  bool Started() const { return start_ == Status::kOk; }

  // Makes every write since the start permanent. kBusy / kDriverError when the commit fails; the
  // transaction is then rolled back.
  Status Commit();
  // Undoes every write since the start.
  void Rollback();
  bool Active() const { return active_; }

  // Transactions open on the calling thread.
  static int Depth();

 private:
  void Start(std::chrono::milliseconds timeout);
  std::vector<std::string> files_;
  Status start_ = Status::kNotOpen;
  bool active_ = false;
  int level_ = 0;
};

// A read transaction: the reads of a block see one state of the company, and the database is
// taken for reading once for the block rather than once for each statement (a report that reads
// many small ranges). Other users keep writing meanwhile; nothing is written under it on its thread
// (a write or a Transaction asked for inside it is refused: db::kReadingMessage). Inside a
// Transaction, or another read transaction, it does nothing: their reads already see one state.
//
//   ReadTransaction read({tickets, lines});
//   if (!read.Started()) { ... show read.StartStatus() / LastError() ... }
//   ... views and fetches ...
//                              // it ends when it goes out of scope
//
// A question asked in the middle of the read (a report's Cancel question) keeps it: the reads after
// the answer see the same state. Other users' saves go on meanwhile; on the embedded engine they
// wait in the log, which is folded into the company's file past the read's state once it ends.
class ReadTransaction {
 public:
  explicit ReadTransaction(std::initializer_list<std::reference_wrapper<FileManager>> files);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

  Status StartStatus() const { return start_; }
  bool Started() const { return start_ == Status::kOk; }

  // The read transaction open on the calling thread as a number no other one of the process had;
  // 0 while none is open. What a read learnt of the rows (that a view has no more) holds only while
  // the number stays the same.
  static std::uint64_t Current();

 private:
  Status start_ = Status::kNotOpen;
  bool own_ = false;  // this guard began the transaction (and ends it)
};

// While it lives, the calling thread's connection keeps `kib` KiB of pages in its page cache at
// most; after, the size it had (what the cache held past `kib` is given back at once). For a long
// read that passes over each page once, such as a report's: past the embedded engine's memory
// mapping (2 GiB of the file) pages come through the cache, and a large cache only holds pages the
// read has left. Nothing on a backend without a page cache of its own (the server).
class LongReadCache {
 public:
  explicit LongReadCache(int kib);
  ~LongReadCache();
  LongReadCache(const LongReadCache&) = delete;
  LongReadCache& operator=(const LongReadCache&) = delete;

 private:
  db::Connection* c_ = nullptr;
  int kept_ = 0;  // the cache size as the backend gives it
};

}  // namespace plr::data
