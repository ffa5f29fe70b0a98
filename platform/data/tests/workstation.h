// A workstation of the data layer's tests: a process of its own (forked) that has the company open
// as a workstation does and runs the commands it is sent.
#pragma once

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/data/damage.h"
#include "platform/data/sqlite/frame_record.h"
#include "platform/data/sqlite/log_writes.h"
#include "platform/data/sqlite/page_checks.h"
#include "platform/data/tests/test_schemas.h"
#include "platform/data/transaction.h"
#include "testing/command_process.h"

namespace plr::data::testing {

// The process ends itself at the given write of the layer's record (before or after it).
inline std::atomic<int> appendsLeft{-1};
inline std::atomic<bool> killAfterWrite{false};
inline void KillAtAppend(bool written) {
  if (written != killAfterWrite.load()) return;
  if (appendsLeft.fetch_sub(1) == 0) ::kill(::getpid(), SIGKILL);
}
// The same at the given sync of the log (before it, or once it returned).
inline std::atomic<int> syncsLeft{-1};
inline std::atomic<bool> killAfterSync{false};
inline void KillAtSync(bool synced) {
  if (synced != killAfterSync.load()) return;
  if (syncsLeft.fetch_sub(1) == 0) ::kill(::getpid(), SIGKILL);
}

// Runs the commands, one line each, each answered with one line: "open" (once the open's check of
// the file is done), "close", "save <id>" (one
// item), "post <prefix> <n>" (n items in one transaction), "count" (the items read), "damaged" (what
// it was told), "checkpoint" (a checkpoint through the checked layer on a connection of its own),
// "sql <statement>" (through the checked layer on a connection of its own: what it writes is entered
// in the layer's record as any workstation's save), "begin <statements>" (the same on a connection
// left open with its transaction), "kill-at <n> <before|after>" (ends itself with
// SIGKILL at the n-th later write of the layer's record), "kill-at-sync <n> <before|after>" (the same at
// the n-th later sync of the log).
class Workstation : public testlib::CommandProcess {
 public:
  explicit Workstation(const std::filesystem::path& folder)
      : CommandProcess([folder](const std::string& command) { return Run(folder, command); },
                       [] { Company::Close(); }) {}

 private:
  // A statement through the checked layer on a connection of its own.
  static std::string OnConnectionOfItsOwn(const std::filesystem::path& folder, const char* sql) {
    sqlite3* raw = nullptr;
    std::string said = "not opened";
    if (sqlite3_open_v2((folder / Company::kDatabaseName).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
      sqlite3_busy_timeout(raw, 5000);
      said = sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? "ok" : sqlite3_errmsg(raw);
    }
    sqlite3_close(raw);
    return said;
  }

  // Statements through the checked layer on a connection of its own that stays open, its transaction
  // with it (until the process ends).
  static std::string LeftOpen(const std::filesystem::path& folder, const char* sql) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2((folder / Company::kDatabaseName).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
      return "not opened";
    sqlite3_busy_timeout(raw, 5000);
    return sqlite3_exec(raw, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? "ok" : sqlite3_errmsg(raw);
  }

  static std::string Run(const std::filesystem::path& folder, const std::string& command) {
    if (command == "open") {
      if (Company::Open(folder) != Status::kOk) return "refused: " + LastError().Message();
      // Opened as a workstation is once its check of the file is done: no sweep of the open reads
      // on while the test goes on (a checkpoint of the test's could then stop short of it).
      Company::WaitForCheck();
      sqlite::WaitForSweeps();
      return Company::Damaged() ? "damaged: " + db::DamageMessage() : "ok";
    }
    if (command == "close") {
      Company::Close();
      return "ok";
    }
    if (command == "count") return std::to_string(ItemIds().size());
    if (command == "damaged") return Company::Damaged() ? "damaged: " + db::DamageMessage() : "sound";
    if (command == "checkpoint") return OnConnectionOfItsOwn(folder, "PRAGMA wal_checkpoint(PASSIVE)");
    if (command.rfind("sql ", 0) == 0) return OnConnectionOfItsOwn(folder, command.c_str() + 4);
    if (command.rfind("begin ", 0) == 0) return LeftOpen(folder, command.c_str() + 6);
    if (command.rfind("kill-at-sync ", 0) == 0) {
      killAfterSync = command.find("after") != std::string::npos;
      syncsLeft = std::atoi(command.c_str() + 13);
      sqlite::OnLogSync(KillAtSync);
      return "ok";
    }
    if (command.rfind("kill-at ", 0) == 0) {
      killAfterWrite = command.find("after") != std::string::npos;
      appendsLeft = std::atoi(command.c_str() + 8);
      sqlite::FrameRecord::OnAppend(KillAtAppend);
      return "ok";
    }
    ItemRecord r;
    FileManager items(ItemSchema(), r);
    auto add = [&](const std::string& id) {
      items.Clear();
      r.ItemID = id;
      r.OnHand = core::Decimal::FromString("1");
      return items.TryInsert() == Status::kOk;
    };
    if (command.rfind("save ", 0) == 0)
      return add(command.substr(5)) ? "ok" : "refused: " + LastError().Message();
    if (command.rfind("post ", 0) == 0) {
      const std::string prefix = command.substr(5, command.find(' ', 5) - 5);
      const int n = std::stoi(command.substr(command.find(' ', 5) + 1));
      Transaction tx({items});
      for (int i = 0; i < n; ++i)
        if (!add(prefix + std::to_string(i))) return "refused: " + LastError().Message();
      return tx.Commit() == Status::kOk ? "ok" : "refused: " + LastError().Message();
    }
    return "unknown command";
  }
};

}  // namespace plr::data::testing
