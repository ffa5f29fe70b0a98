/*
 * Keeps typed values in a SQLite table and hands them back by prefix, latest use first.
 * AutoEntryWindow lets only registered controls through and passes the call on to a shared
 * AutoEntry, which does the storage work under mutex_. InitGlobals has to name a data file before
 * Offer or Remember has any effect. A null db_ has two meanings: with error_ empty the file is
 * simply not open yet, with error_ set it is treated as unusable until the next InitGlobals.
 */
#include "platform/kits/auto_entry.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "platform/core/text.h"

namespace plr::kits {
namespace {

// Runs on every open, hence IF NOT EXISTS. The primary key is also the conflict target of the
// upsert in Remember, so the two must name the same columns.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS AutoEntry("
    " section TEXT NOT NULL COLLATE NOCASE,"
    " control TEXT NOT NULL COLLATE NOCASE,"
    " value TEXT NOT NULL,"
    " used INTEGER NOT NULL,"
    " PRIMARY KEY(section, control, value));"
    "CREATE INDEX IF NOT EXISTS AutoEntryByUse ON AutoEntry(section, control, used);";

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Null means the SQL could not be compiled; the reason can then be read from the connection with
// sqlite3_errmsg.
Stmt Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return nullptr;
  }
  return Stmt(s);
}

// The length is passed because a string_view need not end in a zero, and SQLITE_TRANSIENT makes
// SQLite copy the text, so the view may die before the statement runs.
void Bind(sqlite3_stmt* s, int index, std::string_view text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Opens the data file (creating it with `create`) and makes its table ready; nullptr with `error`
// set when it cannot be opened or is not an auto-entry file (which is left as it was).
sqlite3* OpenDataFile(const std::filesystem::path& file, bool create, std::string& error) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    error = "Auto entry file " + file.string() +
            " cannot be opened: " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // SQLite can hand out a connection even when opening fails; it must be closed, but only after
    // its message was read.
    sqlite3_close_v2(db);
    return nullptr;
  }
  // Set before the schema runs, so that step also waits for another process's lock.
  sqlite3_busy_timeout(db, 5000);
  char* msg = nullptr;
  // SQLite reads a file only when first needed, so one that is not a database passes the open
  // above and fails here.
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, &msg) != SQLITE_OK) {
    error = "Auto entry file " + file.string() + ": " + (msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    sqlite3_close_v2(db);
    return nullptr;
  }
  return db;
}

// Gives a control name the single form used for registering, lookup and storage. Register sends a
// name through here twice, so applying it again must change nothing.
std::string Name(std::string_view s) {
  return core::Upper(core::LeftJustify(core::ClipView(s)));
}

}  // namespace

AutoEntry::AutoEntry() = default;

AutoEntry::~AutoEntry() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

// The caller holds mutex_. Clearing db_ makes a second close harmless.
void AutoEntry::CloseLocked() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// The caller holds mutex_ and has db_ open. Success leaves error_ as it was; failure overwrites
// it.
bool AutoEntry::Exec(const char* sql) {
  char* msg = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    error_ = "Auto entry file " + dataFile_.string() + ": " + (msg ? msg : sqlite3_errstr(rc));
  }
  sqlite3_free(msg);
  return rc == SQLITE_OK;
}

bool AutoEntry::InitGlobals(const std::filesystem::path& dataFile) {
  std::lock_guard lock(mutex_);
  CloseLocked();
  dataFile_ = dataFile;
  // An old error must go, or Remember and Offer would take the new file for an unusable one.
  error_.clear();
  std::error_code ec;
  if (std::filesystem::exists(dataFile, ec)) {
    db_ = OpenDataFile(dataFile, false, error_);
    return db_ != nullptr;
  }
  // A missing file is made when the first value is remembered, not before: using the library
  // leaves no file behind until auto entry is used.
  const std::filesystem::path folder = dataFile.parent_path().empty() ? "." : dataFile.parent_path();
  // Checked now so that a wrong path is reported here and not at the first Remember. A bare file
  // name has an empty parent and is looked for in the current folder.
  if (!std::filesystem::is_directory(folder, ec)) {
    error_ = "Auto entry file " + dataFile.string() + " cannot be opened: its folder does not exist";
    return false;
  }
  return true;
}

void AutoEntry::SetStatus(bool on) {
  std::lock_guard lock(mutex_);
  on_ = on;
}

bool AutoEntry::Status() const {
  std::lock_guard lock(mutex_);
  return on_;
}

void AutoEntry::CloseWindow() {
  std::lock_guard lock(mutex_);
  CloseLocked();
  dataFile_.clear();  // nothing is offered or remembered until a later InitGlobals
}

std::filesystem::path AutoEntry::DataFile() const {
  std::lock_guard lock(mutex_);
  return dataFile_;
}

std::string AutoEntry::ErrorText() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::vector<std::string> AutoEntry::Offer(std::string_view section, std::string_view control,
                                          std::string_view prefix, std::size_t limit) const {
  std::vector<std::string> out;
  std::lock_guard lock(mutex_);
  if (!on_ || limit == 0) return out;
  // A data file another process made since InitGlobals is read without being kept open.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> made(nullptr, sqlite3_close_v2);
  sqlite3* db = db_;
  std::error_code ec;
  if (db == nullptr && error_.empty() && !dataFile_.empty() && std::filesystem::exists(dataFile_, ec)) {
    std::string ignored;
    made.reset(OpenDataFile(dataFile_, false, ignored));
    db = made.get();
  }
  if (db == nullptr) return out;
  // SQL only picks the control and the order; the prefix is compared below, so both sides go
  // through the same core::Upper.
  Stmt s = Prepare(db, "SELECT value FROM AutoEntry WHERE section = ?1 AND control = ?2 ORDER BY used DESC");
  if (!s) return out;
  Bind(s.get(), 1, core::ClipView(section));
  Bind(s.get(), 2, core::ClipView(control));
  // The prefix is not clipped, so a typed trailing blank counts: "New " finds "New York" but not
  // "Newark". An empty prefix matches every value.
  const std::string wanted = core::Upper(prefix);
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    const std::string value(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 0)));
    if (core::Upper(value).starts_with(wanted)) {
      out.push_back(value);
      if (out.size() >= limit) break;
    }
  }
  // Stopping at the limit leaves rc at SQLITE_ROW, which is no error.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) error_ = sqlite3_errmsg(db);
  s.reset();
  return out;
}

// Stores the value and trims the control's list in one transaction, so a failure in either step
// undoes both.
bool AutoEntry::Remember(std::string_view section, std::string_view control, std::string_view value) {
  const std::string_view v = core::ClipView(value);
  std::lock_guard lock(mutex_);
  if (!on_ || v.empty() || dataFile_.empty()) return false;
  if (!db_) {
    // The data file is made now, unless InitGlobals found it unusable.
    if (!error_.empty()) return false;
    db_ = OpenDataFile(dataFile_, true, error_);
    if (!db_) return false;
  }
  // IMMEDIATE takes the write lock at once, so no other process can write between reading
  // max(used) and storing the next number.
  if (!Exec("BEGIN IMMEDIATE")) return false;
  // The number counts over the whole table: with 41 as the highest, this use gets 42, and an empty
  // table starts at 1. A value already stored keeps its row and only takes the new number.
  Stmt upsert = Prepare(db_,
                        "INSERT INTO AutoEntry(section, control, value, used)"
                        " VALUES(?1, ?2, ?3, (SELECT coalesce(max(used), 0) + 1 FROM AutoEntry))"
                        " ON CONFLICT(section, control, value) DO UPDATE SET used = excluded.used");
  // Keeps the rows with the highest numbers: with a limit of 100, the 101st value pushes out the
  // one unused for longest.
  Stmt prune = Prepare(db_,
                       "DELETE FROM AutoEntry WHERE section = ?1 AND control = ?2 AND used NOT IN"
                       " (SELECT used FROM AutoEntry WHERE section = ?1 AND control = ?2"
                       "  ORDER BY used DESC LIMIT ?3)");
  bool ok = upsert && prune;
  if (ok) {
    Bind(upsert.get(), 1, core::ClipView(section));
    Bind(upsert.get(), 2, core::ClipView(control));
    Bind(upsert.get(), 3, v);
    ok = sqlite3_step(upsert.get()) == SQLITE_DONE;
  }
  if (ok) {
    Bind(prune.get(), 1, core::ClipView(section));
    Bind(prune.get(), 2, core::ClipView(control));
    sqlite3_bind_int(prune.get(), 3, kKeptPerControl);
    ok = sqlite3_step(prune.get()) == SQLITE_DONE;
  }
  if (!ok) {
    // The message is read before the statements are finalised and the rollback runs, as later
    // calls on the connection can replace it.
    error_ = "Auto entry file " + dataFile_.string() + ": " + sqlite3_errmsg(db_);
    upsert.reset();
    prune.reset();
    Exec("ROLLBACK");
    return false;
  }
  upsert.reset();
  prune.reset();
  if (Exec("COMMIT")) return true;
  // A failed COMMIT can leave the transaction open, which would make the next BEGIN fail. The
  // reason is saved because a failing ROLLBACK would overwrite it.
  const std::string why = error_;
  Exec("ROLLBACK");
  error_ = why;
  return false;
}

// Only a reference to the kit is held, so the kit must outlive the window.
AutoEntryWindow::AutoEntryWindow(AutoEntry& kit, std::string section)
    : kit_(kit), section_(std::move(section)) {}

void AutoEntryWindow::Register(std::string_view control) {
  const std::string name = Name(control);
  // Blank names and repeats are dropped, so each control is listed once.
  if (name.empty() || IsRegistered(name)) return;
  controls_.push_back(name);
}

bool AutoEntryWindow::IsRegistered(std::string_view control) const {
  return std::find(controls_.begin(), controls_.end(), Name(control)) != controls_.end();
}

std::vector<std::string> AutoEntryWindow::Offer(std::string_view control, std::string_view prefix,
                                                std::size_t limit) const {
  if (!IsRegistered(control)) return {};
  return kit_.Offer(section_, Name(control), prefix, limit);
}

bool AutoEntryWindow::Remember(std::string_view control, std::string_view value) {
  if (!IsRegistered(control)) return false;
  return kit_.Remember(section_, Name(control), value);
}

}  // namespace plr::kits
