// The embedded backend: a connection to company.db in the data folder, and its statements.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/db.h"

namespace plr::data::sqlite {

using db::BadValueFailure;
using db::Damaged;
using db::DamagedFailure;
using db::Failure;
using db::ForgetDamaged;
using db::NoteDamaged;
using db::Quote;
using db::Statement;
using db::StatementKey;
using db::Where;

static_assert(db::kBusy == SQLITE_BUSY && db::kCorrupt == SQLITE_CORRUPT && db::kFull == SQLITE_FULL &&
                  db::kConstraintUnique == SQLITE_CONSTRAINT_UNIQUE &&
                  db::kConstraintPrimaryKey == SQLITE_CONSTRAINT_PRIMARYKEY && db::kRow == SQLITE_ROW &&
                  db::kDone == SQLITE_DONE && db::kNotADb == SQLITE_NOTADB &&
                  db::kCantOpen == SQLITE_CANTOPEN && db::kMismatch == SQLITE_MISMATCH &&
                  db::kTypeInteger == SQLITE_INTEGER && db::kTypeFloat == SQLITE_FLOAT &&
                  db::kTypeText == SQLITE_TEXT && db::kTypeNull == SQLITE_NULL,
              "the data layer's result codes are the embedded engine's");

// A statement of the embedded engine (owning it or not).
class Cursor final : public db::Cursor {
 public:
  Cursor(sqlite3_stmt* stmt, bool owned) : stmt_(stmt), owned_(owned) {}
  ~Cursor() override {
    if (owned_) sqlite3_finalize(stmt_);
  }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

  void BindNull(int index) override { sqlite3_bind_null(stmt_, index); }
  void BindInt64(int index, std::int64_t v) override { sqlite3_bind_int64(stmt_, index, v); }
  void BindDouble(int index, double v) override { sqlite3_bind_double(stmt_, index, v); }
  // The engine copies a text it is handed (into a buffer of at least 32 bytes, freed when the
  // parameter is bound again); an empty one, the most common in a record's blank fields, is bound
  // from a constant instead, which it neither copies nor frees.
  void BindText(int index, std::string_view v) override {
    if (v.empty()) {
      sqlite3_bind_text(stmt_, index, "", 0, SQLITE_STATIC);
    } else {
      sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
  }
  // Read in place: the engine neither copies nor frees them, and a later bind replaces them.
  void BindTextInPlace(int index, std::string_view v) override {
    sqlite3_bind_text(stmt_, index, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  }
  int Step() override { return sqlite3_step(stmt_); }
  int ColumnType(int col) const override { return sqlite3_column_type(stmt_, col); }
  std::int64_t ColumnInt64(int col) const override { return sqlite3_column_int64(stmt_, col); }
  double ColumnDouble(int col) const override { return sqlite3_column_double(stmt_, col); }
  std::string_view ColumnText(int col) const override {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return {p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))};
  }
  void ReadCells(int first, int count, db::Cell* out, db::CellText& text) const override;
  void ReadColumns(int first, int count, db::ColumnValue* out) const override;
  void Reset() override { sqlite3_reset(stmt_); }
  bool Busy() const override { return sqlite3_stmt_busy(stmt_) != 0; }

 private:
  sqlite3_stmt* stmt_;
  bool owned_;
};

class OpenSession;
class PageSweep;

class Connection final : public db::Connection {
 public:
  Connection(sqlite3* db, std::uint64_t generation);
  ~Connection() override;

  sqlite3* db() const { return db_; }

  int Exec(const std::string& sql) override;
  int BeginRead() override { return Exec("BEGIN"); }
  int BeginWrite(std::chrono::milliseconds timeout) override;
  bool InTransaction() override { return sqlite3_get_autocommit(db_) == 0; }
  std::int64_t Changes() override { return sqlite3_changes(db_); }
  std::int64_t LastInsertRowId() override { return sqlite3_last_insert_rowid(db_); }
  std::string ErrorMessage(int rc) override;
  bool PlanSortsAll(const std::string& select) override;
  std::int64_t DataVersion() override;
  Status EnsureMeta(Where where) override;
  Status EnsureTable(const FileSchema& schema) override;
  bool QuickCheck() override;
  bool PageCacheSize(int& size) override;
  bool SetPageCacheSize(int size) override;
  void NotACompany() override;
  // The connection that opened the company keeps the process's mark of its use (see OpenSession).
  void KeepSession(std::unique_ptr<OpenSession> session);
  // Starts the sweep of every page of a file with page checksums (see PageSweep): sound, it lets the
  // session mark the company's clean end; damaged, it records the finding and notes the damage.
  // `held`: it begins only when asked (StartHeldSweeps) or waited for.
  void SweepPages(bool held);
  int Indexes(const std::string& table, std::vector<std::pair<std::string, std::string>>& out) override;
  int CreateTable(const std::string& table, const std::vector<FieldDef>& columns) override;
  int CreateIndex(const std::string&, const std::string&, const std::string& sql) override {
    return Exec(sql);
  }
  int RowsCopied(const std::string& table, std::int64_t lastRowId) override;
  int LastRowId(const std::string& table, std::int64_t& out) override;
  int HoldsCompany(bool& out) override;

 protected:
  int Compile(const std::string& sql, std::unique_ptr<db::Cursor>& out) override;
  void ApplyBusyTimeout(std::chrono::milliseconds timeout) override;

 private:
  sqlite3* db_;
  std::unique_ptr<OpenSession> session_;
  std::unique_ptr<PageSweep> sweep_;
};

// Sets the thread's error state for a driver result and answers its Status.
Status DriverFailure(sqlite3* db, int rc, Where where);

// Opens a connection to a database file with the house settings (WAL, collation, busy timeout).
int OpenDatabase(const std::filesystem::path& path, bool create, std::chrono::milliseconds busyTimeout,
                 sqlite3** out, bool readOnly = false);
// Whether the company database `path` is to be checked for damage when it is opened now: when no
// other process has it open and its last session did not end cleanly (no mark of a clean end in
// `path` + kCleanEndSuffix, or the file changed since by another program: its size, times or
// identity differ from the mark's). A company in use by another process is not checked.
bool DamageCheckDue(const std::filesystem::path& path);
inline constexpr const char* kCleanEndSuffix = "-clean";

// The finding of damage in the company database `database`, kept beside it (`database` +
// kFindingSuffix) for every process that opens the company: `what` failed ("page N", "header",
// "size", "log frame N", joined by "; "; empty when the engine found the structure broken), and
// `message` is what the user is told. It stands while what it names still fails (one naming nothing:
// while the database file is the one it was made for); FindingStands removes one that no longer does.
void RecordFinding(const std::filesystem::path& database, const std::string& what,
                   const std::string& message);
bool FindingStands(const std::filesystem::path& database);
// The message of the finding beside `database` (empty: none).
std::string FindingMessage(const std::filesystem::path& database);
inline constexpr const char* kFindingSuffix = "-damaged";
// The newest backup in the company's Backups folder beside `database` (the files PREPOSTBACKUP makes,
// company-YYYYMMDD-HHMMSS.db), by modification time; empty when there is none.
std::filesystem::path NewestBackup(const std::filesystem::path& database);
// What the user is told of damage in `database` (`description`: what failed, may be empty): that it
// is damaged, what to do and how to put a restored file in place, and where the finding is kept.
std::string DamagedMessage(const std::filesystem::path& database, const std::string& description);
// Writes the page checksums of the company database `database` again after an administrator has
// said another program changed it (plr_company restamp): only while no workstation of any user has
// the company open (the engine's own lock on the file, held until the end), only when the file's
// structure is sound read without the checks, and only once `confirm` accepted the pages that fail
// their checksums ("page 12 (table ITEM)"; each as the engine reads it, the log included). Before
// that nothing is written (its connection folds nothing in as it closes); then the log is folded in
// (only one the engine's recovery keeps whole; `folded` says what it held: "3 committed transactions
// (17 pages) from .../company.db-wal", empty without a log), the pages are stamped and the finding goes.
enum class RestampOutcome { kStamped, kNothingToStamp, kDeclined, kRefused };
RestampOutcome RestampCompany(const std::filesystem::path& database,
                              const std::function<bool(const std::vector<std::string>& pages)>& confirm,
                              std::string* error, std::string* folded = nullptr);

// Whether a file beside the company database `database` that the engine opens by name (its log,
// shared memory or journal) is there as anything but a regular file (a pipe, a device, a folder, a
// link): `message` then names it. Looked at without opening it.
bool PlantedBeside(const std::filesystem::path& database, std::string& message);

// Whether the layer's record beside the company database `database` (company.db-frames) cannot serve
// as this company's: a file linked to another (a hard link), one larger than the record of any
// company's log could need, or one that cannot be written while the company can. `message` then names
// it. A record that is not a regular file is PlantedBeside's.
bool RecordRefused(const std::filesystem::path& database, std::string& message);

// Whether the layer's record beside the company database `database` serves this company as it opens
// (`alone`: no other process has it open), told by the company's identity (kept in company.db's header
// and in the record). Not when it holds another company's identity (copied from another company), nor
// when it is missing while another process has the company open (removed under it) or beside a log
// holding saves (only it tells them from another program's writes). `message` then names it. A
// company or a record without an identity is taken as before.
bool RecordServes(const std::filesystem::path& database, bool alone, std::string& message);

// Opens the company database `path` as a connection of the data layer (WAL mode).
// `opening`: the company is being opened (the journal is switched to WAL); the connection then
// holds the process's mark of the company's use, and its QuickCheck checks the file when
// DamageCheckDue said so. The sweep of a file with page checksums begins at once, or with
// `sweepLater` only when asked (StartHeldSweeps) or waited for.
int OpenConnection(const std::filesystem::path& path, bool create, bool opening,
                   std::chrono::milliseconds busyTimeout, std::unique_ptr<db::Connection>& out,
                   std::string& message, bool sweepLater = false);

}  // namespace plr::data::sqlite
