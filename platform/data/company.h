// The company database and the registry of file schemas.
//
// All files of a company live in one SQLite database, "company.db" in the company's data folder
// (the DATAPATH of the suite). Company::Open makes a folder the process's current company; every
// thread then opens its own connection to it on first use (WAL mode, so readers never wait for a
// writer). Tables, columns and indexes of the registered files are created when missing; a
// schema version per table lets later versions of a file add fields and keys.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/schema.h"
#include "platform/data/status.h"

namespace plr::data {

// Adds a file to the registry (process-wide). Registered files get their tables when a company is
// opened; a file used without being registered gets its table on first use. The schema must be a
// static object. Registering the same schema twice does nothing; two schemas over one table must
// have the same fields and keys.
void RegisterFile(const FileSchema& schema);
std::vector<const FileSchema*> RegisteredFiles();

struct CompanyOptions {
  // Create the folder's database when it does not exist (otherwise kFileNotFound).
  bool create = true;
  // How long a write waits for another user's transaction, and the default transaction timeout.
  std::chrono::milliseconds busyTimeout{5000};
  // How long the check for damage at open may take (PRAGMA quick_check, stopped when the time is
  // up; 0: no check). Damage the check does not reach is noticed when the driver reports it.
  std::chrono::milliseconds damageCheck{300};
};

class Company {
 public:
  static constexpr const char* kDatabaseName = "company.db";

  // Makes `folder` the current company: opens (or creates) its database, checks it is a database
  // of ours, switches it to WAL mode and brings the tables of the registered files up to date.
  // On failure the previous company stays current and the thread's error state says why
  // (kFileNotFound: no such folder or database; kAccessDenied; kBusy: locked past the timeout;
  // kDriverError with the driver's message for a corrupt or foreign file).
  static Status Open(const std::filesystem::path& folder, CompanyOptions options = {});
  // Forgets the current company; the connections of every thread close at their next use or when
  // their thread ends. The calling thread's connection closes at once.
  static void Close();
  static bool IsOpen();
  // True when the current company's database is damaged: the check at open or the driver since
  // found it so. Nothing more is written to it then (writes and transactions answer kDriverError
  // telling the user to restore a backup); reading goes on as far as the file allows.
  static bool Damaged();
  // Data folder of the current company (empty when none) and the database file in it.
  static std::filesystem::path Folder();
  static std::filesystem::path DatabasePath();

  // Default timeout of transactions and of writes waiting for another user.
  static std::chrono::milliseconds BusyTimeout();
  static void SetBusyTimeout(std::chrono::milliseconds timeout);

  // Creates the table of a file that was registered after the company was opened.
  static Status Ensure(const FileSchema& schema);
};

}  // namespace plr::data
