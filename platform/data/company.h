// The company database and the registry of file schemas.
//
// All files of a company live in one database. By default it is the embedded SQLite database
// "company.db" in the company's data folder (the DATAPATH of the suite). A data folder holding the
// settings file "server.ini" keeps its files on a PostgreSQL server instead, in one schema of a
// database there:
//
//   [Server]
//   Connection=host=db.office port=5432 dbname=plr user=clerk   (libpq string or URI; no password)
//   Schema=acme                                                 (one schema per company)
//   PasswordFile=/home/clerk/.plr-acme.pass                     (optional; must be mode 0600)
//   Timeout=120                                                 (optional; seconds)
//
// Without PasswordFile the client library's own means apply (PGPASSFILE, ~/.pgpass). The password
// is never written in the settings, on a command line or in a message; the file is written readable
// by its owner only. Timeout bounds every wait on the server: a statement may take that long (plus
// the wait for another user's transaction, the busy timeout) before the server stops it, and a
// server that gives no answer a little after that is taken as lost (default 120 seconds).
//
// Company::Open makes a folder the process's current company; every thread then opens its own
// connection to it on first use (WAL mode on SQLite, so readers never wait for a writer). Tables,
// columns and indexes of the registered files are created when missing; a schema version per
// table lets later versions of a file add fields and keys.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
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

// Where a server company lives: the [Server] section of the data folder's server.ini.
struct ServerSettings {
  std::string connection;              // libpq connection string or URI, without the password
  std::string schema;                  // the company's schema in that database
  std::filesystem::path passwordFile;  // optional: a file of mode 0600 holding the password
  std::chrono::seconds timeout{0};     // optional: the bound of every wait (0: the default)
};

struct CompanyOptions {
  // Create the folder's database when it does not exist (otherwise kFileNotFound).
  bool create = true;
  // How long a write waits for another user's transaction, and the default transaction timeout.
  std::chrono::milliseconds busyTimeout{5000};
  // Check the database for damage at open (PRAGMA quick_check) when its last session did not end
  // cleanly or the file was changed since by another program; a cleanly closed company is opened
  // without reading it whole. Damage found later is noticed when the driver reports it.
  bool damageCheck = true;
  // Begin the sweep of a file with page checksums (a read of every page on a thread of its own) only
  // when StartCheck is called or its verdict is waited for (WaitForCheck: a posting, a backup), not at
  // the open: the host begins it once its first window is shown, so that the window's reads do not
  // queue behind a read of the whole file. Writes never wait for it (see db::DamageKnown).
  bool checkLater = false;
  // The company on this server instead of the one the folder names (the programs' --server: the
  // folder's server.ini is written only once the company was found there).
  std::optional<ServerSettings> server{};
};

// Reads the folder's server.ini: nullopt when the folder has none; `error` says why a present file
// cannot be used (no connection or schema, a password in the connection string, a schema name the
// server would cut, a timeout that is no number of seconds).
std::optional<ServerSettings> ReadServerSettings(const std::filesystem::path& folder, std::string* error);
// Checks settings before they are used or written: false with `error` set (see ReadServerSettings).
bool CheckServerSettings(const ServerSettings& settings, std::string* error);
// Writes the folder's server.ini (creating the folder), in one piece and readable by its owner only;
// other entries of a file already there are kept. False with `error` set when it cannot.
bool WriteServerSettings(const std::filesystem::path& folder, const ServerSettings& settings,
                         std::string* error);
// The settings that make `folder` a server company on `connection` (the --server option of the
// programs): `schema` (empty: the folder's name in lower case, other characters than letters, digits
// and '_' as '_'), the password file and timeout of the folder's server.ini when it has one. False
// with `error` set when they cannot be used (see CheckServerSettings).
bool ServerSettingsFor(const std::filesystem::path& folder, const std::string& connection, std::string schema,
                       ServerSettings& out, std::string* error);
// Makes `folder` a server company: writes the settings of ServerSettingsFor. False with `error` set
// when they cannot be used or written.
bool UseServer(const std::filesystem::path& folder, const std::string& connection, std::string schema,
               std::string* error);
// The schema a folder's company gets by default: the folder's name as UseServer makes it.
std::string SchemaNameOf(const std::filesystem::path& folder);
// Checks a connection string or URI as the client library reads it: false with `error` set when it
// cannot be read or gives a password (in any form: a keyword, a URI's user information, a
// connection string nested as the database name).
bool ConnectionWithoutPassword(std::string_view connection, std::string* error);

class Company {
 public:
  static constexpr const char* kDatabaseName = "company.db";
  static constexpr const char* kServerSettingsName = "server.ini";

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
  // Begins the check held by CompanyOptions::checkLater (nothing when it has begun, or when there is
  // none: on a server, for a file without page checksums or one already found damaged). `judged`,
  // when given, is called once its verdict is known, on the check's thread (at once on this one when
  // it is known already); Damaged() then tells what it found. It is not called for a check stopped
  // by the company's close.
  static void StartCheck(std::function<void()> judged = {});
  // Waits until the check of the file begun when the company was opened (or held for later: it
  // begins now) has read every page, from any thread; at once on a server and for a file without
  // page checksums. Damaged() then tells what it found. A posting and a backup wait for it first.
  static void WaitForCheck();
  // Data folder of the current company (empty when none) and the database file in it (empty for
  // a server company).
  static std::filesystem::path Folder();
  static std::filesystem::path DatabasePath();
  // True when the current company's files are on a server; its settings then.
  static bool OnServer();
  static ServerSettings Server();

  // Default timeout of transactions and of writes waiting for another user.
  static std::chrono::milliseconds BusyTimeout();
  static void SetBusyTimeout(std::chrono::milliseconds timeout);

  // Creates the table of a file that was registered after the company was opened.
  static Status Ensure(const FileSchema& schema);
};

}  // namespace plr::data
