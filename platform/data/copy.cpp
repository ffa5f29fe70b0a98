#include "platform/data/copy.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/data/company.h"
#include "platform/data/damage.h"
#include "platform/data/db.h"
#include "platform/data/sqlite/page_checks.h"

namespace plr::data {

namespace {

constexpr std::int64_t kBatch = 2000;
constexpr std::chrono::milliseconds kWait{10000};

// Where the company of a data folder lives.
db::Location LocationOf(const std::filesystem::path& folder, std::string* error) {
  db::Location where;
  std::string why;
  if (auto server = ReadServerSettings(folder, &why)) {
    if (!why.empty() && error != nullptr) *error = why;
    where = db::ServerLocation(*server);
  } else {
    where.database = folder / Company::kDatabaseName;
  }
  return where;
}

// A field standing for a stored form (an encoding tag: "T", "C", "R", "I", "I4", "W31.15").
FieldDef FieldOfTag(const std::string& name, const std::string& tag) {
  FieldDef f;
  f.name = name;
  if (tag == "C") {
    f.type = FieldType::kCString;
  } else if (tag == "R") {
    f.type = FieldType::kReal;
  } else if (!tag.empty() && tag[0] == 'W') {
    f.type = FieldType::kDecimal;
    const auto dot = tag.find('.');
    f.size = std::stoi(tag.substr(1, dot - 1));
    f.places = dot == std::string::npos ? 0 : std::stoi(tag.substr(dot + 1));
  } else if (!tag.empty() && tag[0] == 'I') {
    f.type = tag.size() > 1 ? FieldType::kDecimal : FieldType::kLong;
    f.size = 18;
    f.places = tag.size() > 1 ? std::stoi(tag.substr(1)) : 0;
  } else {
    f.type = FieldType::kString;
  }
  return f;
}

// FNV-1a over the stored values of the rows, each value with its kind: "i<digits>;" for an integer,
// "r<%.17g>;" for a real, "n;" for null, "t<length>:<bytes>" for a text. The bytes are made on the
// stack (a copy reads millions of values on each side).
struct Checksum {
  std::uint64_t h = 1469598103934665603ull;
  void Add(std::string_view bytes) {
    std::uint64_t x = h;
    for (const char c : bytes) x = (x ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    h = x;
  }
  void Add(const db::Cell& cell, const std::string& text) {
    char b[48];
    char* end = b;
    switch (cell.type) {
      case db::kTypeInteger:
        *end++ = 'i';
        end = std::to_chars(end, b + sizeof b - 1, cell.Int()).ptr;
        *end++ = ';';
        break;
      case db::kTypeFloat:
        // As printf's "%.17g" writes it.
        *end++ = 'r';
        end = std::to_chars(end, b + sizeof b - 1, cell.Real(), std::chars_format::general, 17).ptr;
        *end++ = ';';
        break;
      case db::kTypeNull:
        *end++ = 'n';
        *end++ = ';';
        break;
      default: {
        const std::string_view t = cell.Text(text);
        *end++ = 't';
        end = std::to_chars(end, b + sizeof b - 1, t.size()).ptr;
        *end++ = ':';
        Add(std::string_view(b, static_cast<std::size_t>(end - b)));
        Add(t);
        return;
      }
    }
    Add(std::string_view(b, static_cast<std::size_t>(end - b)));
  }
};

struct Table {
  std::string name;
  std::vector<FieldDef> columns;
  std::int64_t rows = 0;
};

class Copier {
 public:
  Copier(db::Connection& from, db::Connection& to, const CopyOptions& options)
      : from_(from), to_(to), options_(options) {
    to_.KeepTransactionOnFailedWrite(false);
  }

  bool Run(std::vector<CopiedFile>* report, std::string* error);

 private:
  bool Fail(db::Connection& c, int rc, const std::string& what) {
    error_ = what + ": " + c.ErrorMessage(rc);
    return false;
  }
  bool Query(db::Connection& c, const std::string& sql, const std::function<void(const db::Cursor&)>& row,
             const std::vector<std::string>& params = {}) {
    db::Statement st;
    int rc = c.Prepare(sql, st);
    if (rc != db::kOk) return Fail(c, rc, "Reading the company");
    for (std::size_t i = 0; i < params.size(); ++i) st->BindText(static_cast<int>(i + 1), params[i]);
    while ((rc = st->Step()) == db::kRow) row(*st);
    if (rc != db::kDone) return Fail(c, rc, "Reading the company");
    return true;
  }
  bool Tables();
  bool CopyRows(const Table& t, CopiedFile& file);
  bool Sum(db::Connection& c, const Table& t, CopiedFile& file);
  bool Meta();

  db::Connection& from_;
  db::Connection& to_;
  const CopyOptions& options_;
  std::vector<Table> tables_;
  std::int64_t total_ = 0, done_ = 0;
  int percent_ = -1;
  std::string error_;
};

bool Copier::Tables() {
  std::map<std::string, Table> byName;
  if (!Query(from_, "SELECT tbl FROM plr_files", [&](const db::Cursor& st) {
        const std::string name(st.ColumnText(0));
        byName[name].name = name;
      }))
    return false;
  if (!Query(from_, "SELECT tbl, col, encoding FROM plr_columns", [&](const db::Cursor& st) {
        auto it = byName.find(std::string(st.ColumnText(0)));
        if (it != byName.end())
          it->second.columns.push_back(
              FieldOfTag(std::string(st.ColumnText(1)), std::string(st.ColumnText(2))));
      }))
    return false;
  for (auto& entry : byName) {
    Table& t = entry.second;
    if (!Query(from_, "SELECT count(*) FROM " + db::Quote(entry.first),
               [&](const db::Cursor& st) { t.rows = st.ColumnInt64(0); }))
      return false;
    total_ += t.rows;
    tables_.push_back(std::move(t));
  }
  return true;
}

std::string SelectOf(const Table& t) {
  std::string sql = "SELECT rowid";
  for (const auto& f : t.columns) sql += ", " + db::Quote(f.name);
  return sql + " FROM " + db::Quote(t.name) + " WHERE rowid > ?1 ORDER BY rowid LIMIT " +
         std::to_string(kBatch);
}

bool Copier::CopyRows(const Table& t, CopiedFile& file) {
  // The rows go in one stream where the target has one (a server's COPY), else one insert each.
  std::vector<std::string> names{"rowid"};
  for (const auto& f : t.columns) names.push_back(f.name);
  std::unique_ptr<db::RowStream> stream;
  int rc = to_.StreamRows(t.name, names, stream);
  if (rc != db::kOk) return Fail(to_, rc, "Copying " + t.name);
  db::Statement insert;
  if (!stream) {
    std::string cols = "rowid", marks = "?1";
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      cols += ", " + db::Quote(t.columns[i].name);
      marks += ", ?" + std::to_string(i + 2);
    }
    rc = to_.Prepare("INSERT INTO " + db::Quote(t.name) + " (" + cols + ") VALUES (" + marks + ")", insert);
    if (rc != db::kOk) return Fail(to_, rc, "Copying " + t.name);
  }
  const int width = static_cast<int>(t.columns.size()) + 1;
  std::vector<db::Cell> cells;
  db::CellText text;
  Checksum sum;
  std::int64_t last = 0;
  for (;;) {
    db::Statement select;
    rc = from_.Prepare(SelectOf(t), select);
    if (rc != db::kOk) return Fail(from_, rc, "Reading " + t.name);
    select->BindInt64(1, last);
    std::int64_t n = 0;
    while ((rc = select->Step()) == db::kRow) {
      ++n;
      // Each value read once, for the sum and the target.
      cells.clear();
      text.clear();
      select->AppendCells(0, width, cells, text);
      last = cells[0].Int();
      for (const db::Cell& cell : cells) sum.Add(cell, text.bytes());
      if (stream) {
        const int src = stream->Add(cells.data(), width, text.bytes());
        if (src != db::kOk) return Fail(to_, src, "Copying " + t.name);
      } else {
        for (int c = 0; c < width; ++c) {
          const db::Cell& cell = cells[static_cast<std::size_t>(c)];
          switch (cell.type) {
            case db::kTypeInteger:
              insert->BindInt64(c + 1, cell.Int());
              break;
            case db::kTypeFloat:
              insert->BindDouble(c + 1, cell.Real());
              break;
            case db::kTypeNull:
              insert->BindNull(c + 1);
              break;
            default:
              insert->BindText(c + 1, cell.Text(text));
              break;
          }
        }
        const int irc = insert->Step();
        insert->Reset();
        if (irc != db::kDone) return Fail(to_, irc, "Copying " + t.name);
      }
      ++file.rows;
      if (options_.progress && total_ > 0) {
        const int percent = static_cast<int>(++done_ * 100 / total_);
        if (percent != percent_) {
          percent_ = percent;
          if (!options_.progress(percent)) {
            error_ = "The copy was cancelled.";
            return false;
          }
        }
      }
    }
    if (rc != db::kDone) return Fail(from_, rc, "Reading " + t.name);
    if (n < kBatch) break;
  }
  if (stream) {
    rc = stream->End();
    stream.reset();
    if (rc != db::kOk) return Fail(to_, rc, "Copying " + t.name);
  }
  file.checksum = sum.h;
  std::int64_t lastRowId = 0;
  rc = from_.LastRowId(t.name, lastRowId);
  if (rc != db::kOk) return Fail(from_, rc, "Reading " + t.name);
  rc = to_.RowsCopied(t.name, lastRowId);
  if (rc != db::kOk) return Fail(to_, rc, "Copying " + t.name);
  std::vector<std::pair<std::string, std::string>> indexes;
  rc = from_.Indexes(t.name, indexes);
  if (rc != db::kOk) return Fail(from_, rc, "Reading the indexes of " + t.name);
  for (const auto& [name, sql] : indexes) {
    rc = to_.CreateIndex(t.name, name, sql);
    if (rc != db::kOk) return Fail(to_, rc, "Indexing " + t.name);
  }
  return true;
}

// Counts and sums the rows of a table as `c` holds them.
bool Copier::Sum(db::Connection& c, const Table& t, CopiedFile& file) {
  const int width = static_cast<int>(t.columns.size()) + 1;
  std::vector<db::Cell> cells;
  db::CellText text;
  Checksum sum;
  std::int64_t last = 0, rows = 0;
  for (;;) {
    std::int64_t n = 0;
    db::Statement select;
    int rc = c.Prepare(SelectOf(t), select);
    if (rc != db::kOk) return Fail(c, rc, "Checking " + t.name);
    select->BindInt64(1, last);
    while ((rc = select->Step()) == db::kRow) {
      ++n;
      cells.clear();
      text.clear();
      select->AppendCells(0, width, cells, text);
      last = cells[0].Int();
      for (const db::Cell& cell : cells) sum.Add(cell, text.bytes());
    }
    if (rc != db::kDone) return Fail(c, rc, "Checking " + t.name);
    rows += n;
    if (n < kBatch) break;
  }
  file.rows = rows;
  file.checksum = sum.h;
  return true;
}

bool Copier::Meta() {
  struct Row {
    std::vector<std::pair<int, std::string>> texts;
    std::vector<std::pair<int, std::int64_t>> numbers;
  };
  auto copy = [&](const std::string& select, const std::string& insert, int columns,
                  std::vector<bool> numeric) {
    db::Statement st;
    int rc = to_.Prepare(insert, st);
    if (rc != db::kOk) return Fail(to_, rc, "Copying the file list");
    bool ok = true;
    const bool read = Query(from_, select, [&](const db::Cursor& row) {
      if (!ok) return;
      for (int c = 0; c < columns; ++c) {
        if (numeric[static_cast<std::size_t>(c)]) {
          st->BindInt64(c + 1, row.ColumnInt64(c));
        } else {
          st->BindText(c + 1, row.ColumnText(c));
        }
      }
      const int irc = st->Step();
      st->Reset();
      if (irc != db::kDone) ok = Fail(to_, irc, "Copying the file list");
    });
    return read && ok;
  };
  return copy("SELECT tbl, signature, version FROM plr_files",
              "INSERT INTO plr_files(tbl, signature, version) VALUES (?1, ?2, ?3)", 3,
              {false, false, true}) &&
         copy("SELECT tbl, col, encoding FROM plr_columns",
              "INSERT INTO plr_columns(tbl, col, encoding) VALUES (?1, ?2, ?3)", 3, {false, false, false}) &&
         copy("SELECT tbl, next FROM plr_autonumber", "INSERT INTO plr_autonumber(tbl, next) VALUES (?1, ?2)",
              2, {false, true});
}

bool Copier::Run(std::vector<CopiedFile>* report, std::string* error) {
  auto finish = [&](bool ok) {
    if (!ok && error != nullptr) *error = error_;
    return ok;
  };
  // One consistent state of the source; one transaction on the target, which also makes its schema
  // (on a server) and the data layer's own tables: a copy that fails leaves none of them.
  int rc = from_.BeginRead();
  if (rc != db::kOk) return finish(Fail(from_, rc, "Reading the company"));
  rc = to_.BeginWrite(kWait);
  if (rc != db::kOk) {
    from_.Exec("ROLLBACK");
    return finish(Fail(to_, rc, "Writing the target"));
  }
  bool ok = true;
  rc = to_.MakeSchema();
  if (rc != db::kOk) ok = Fail(to_, rc, "Making the company's schema");
  if (ok && to_.EnsureMeta({"", "Creating"}) != Status::kOk) {
    error_ = "The target cannot be prepared: " + LastError().Message();
    ok = false;
  }
  std::int64_t files = 0;
  if (ok)
    ok = Query(to_, "SELECT count(*) FROM plr_files",
               [&](const db::Cursor& st) { files = st.ColumnInt64(0); });
  if (ok && files > 0) {
    error_ = "The target already holds a company; it is not overwritten.";
    ok = false;
  }
  std::vector<CopiedFile> copied;
  ok = ok && Tables() && Meta();
  for (std::size_t i = 0; ok && i < tables_.size(); ++i) {
    const Table& t = tables_[i];
    CopiedFile file{t.name};
    ok = to_.CreateTable(t.name, t.columns) == db::kOk || Fail(to_, db::kError, "Creating " + t.name);
    if (ok) ok = CopyRows(t, file);
    if (ok) {
      CopiedFile check{t.name};
      ok = Sum(to_, t, check);
      if (ok && (check.rows != t.rows || file.rows != t.rows || check.checksum != file.checksum)) {
        error_ = "The copy of " + t.name + " does not match its source (" + std::to_string(check.rows) +
                 " of " + std::to_string(t.rows) + " rows); nothing was copied.";
        ok = false;
      }
    }
    copied.push_back(file);
  }
  from_.Exec("ROLLBACK");
  if (ok) {
    rc = to_.Exec("COMMIT");
    if (rc != db::kOk) ok = Fail(to_, rc, "Committing the copy");
  } else {
    to_.Exec("ROLLBACK");
  }
  if (ok && report != nullptr) *report = std::move(copied);
  return finish(ok);
}

bool OpenLocation(const db::Location& where, db::OpenMode mode, std::unique_ptr<db::Connection>& out,
                  std::string* error) {
  std::string message;
  const int rc = db::Open(where, mode, true, kWait, out, message);
  if (rc == db::kOk) return true;
  if (error != nullptr) *error = where.Describe() + " cannot be opened: " + message;
  return false;
}

void RemoveDatabaseFile(const std::filesystem::path& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm", "-clean", "-damaged", "-frames"})
    std::filesystem::remove(file.string() + suffix, ec);
}

// Gives the empty database `dest` the page size, reserved bytes and application id (the mark of a
// checked company, when it has it) of `source` and writes its page 1, so that the checked layer knows
// the file's layout before any other page goes in.
bool PrepareBackupTarget(sqlite3* source, sqlite3* dest) {
  // Read with the schema (page 1 read); the reserved bytes after it.
  auto number = [source](const char* pragma) -> std::optional<std::int64_t> {
    sqlite3_stmt* st = nullptr;
    std::optional<std::int64_t> value;
    if (sqlite3_prepare_v2(source, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return value;
  };
  const std::optional<std::int64_t> pageSize = number("PRAGMA main.page_size");
  const std::optional<std::int64_t> id = number("PRAGMA main.application_id");
  int reserved = -1;  // asked, not set
  if (!pageSize || !id ||
      sqlite3_file_control(source, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved) != SQLITE_OK)
    return false;
  const std::string setup = "PRAGMA page_size=" + std::to_string(*pageSize);
  if (sqlite3_exec(dest, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_file_control(dest, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserved) != SQLITE_OK)
    return false;
  const std::string mark = "PRAGMA application_id=" + std::to_string(*id);
  return sqlite3_exec(dest, mark.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The embedded engine's online backup of the current company into `target` (created here).
bool BackupEmbedded(const std::filesystem::path& target, const std::function<bool(int percent)>& progress,
                    std::string* error) {
  auto fail = [&](std::string m) {
    if (error != nullptr) *error = std::move(m);
    return false;
  };
  // The check of the file begun at its open has its verdict first: a damaged company is not backed
  // up as if it were sound.
  db::AwaitCheck();
  if (db::DamageKnown()) return fail(db::DamageMessage());
  sqlite3* source = nullptr;
  sqlite3* dest = nullptr;
  auto closeAll = [&] {
    if (dest != nullptr) sqlite3_close(dest);
    if (source != nullptr) sqlite3_close(source);
    dest = source = nullptr;
  };
  const std::string sourcePath = Company::DatabasePath().string();
  if (sqlite3_open_v2(sourcePath.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::string m = source != nullptr ? sqlite3_errmsg(source) : "cannot open the company database";
    closeAll();
    return fail(m);
  }
  // The file is created here, exclusively, readable only by the user.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    closeAll();
    return fail("The backup file cannot be created: " + target.string());
  }
  ::close(fd);
  if (sqlite3_open_v2(target.c_str(), &dest, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string m = dest != nullptr ? sqlite3_errmsg(dest) : "cannot open the backup file";
    closeAll();
    RemoveDatabaseFile(target);
    return fail(m);
  }
  // The checked file layer stamps a page it writes only once it knows the file's page layout, which it
  // reads from page 1; the engine's backup writes page 1 last, and a page it takes from the company's
  // log carries no stamp of its own. The empty backup is given the company's page size and reserved
  // bytes and its page 1 first, so that every page the backup writes goes in stamped.
  if (!PrepareBackupTarget(source, dest)) {
    std::string m = sqlite3_errmsg(dest);
    closeAll();
    RemoveDatabaseFile(target);
    return fail("The backup file cannot be written: " + m);
  }
  sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source, "main");
  if (backup == nullptr) {
    std::string m = sqlite3_errmsg(dest);
    closeAll();
    RemoveDatabaseFile(target);
    return fail(m);
  }
  int rc = SQLITE_OK;
  bool stopped = false;
  do {
    rc = sqlite3_backup_step(backup, 256);
    const int total = sqlite3_backup_pagecount(backup);
    const int left = sqlite3_backup_remaining(backup);
    const int percent = total > 0 ? (total - left) * 100 / total : 100;
    if (progress && !progress(percent)) {
      stopped = true;
      break;
    }
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
  } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  sqlite3_backup_finish(backup);
  const int finalCode = sqlite3_errcode(dest);
  std::string message = sqlite3_errmsg(dest);
  // A page of the company that fails its checksum is damage, told as such (not as a disk error).
  if (rc == SQLITE_IOERR_DATA || (rc & 0xFF) == SQLITE_CORRUPT) {
    db::NoteDamagedAt(rc == SQLITE_IOERR_DATA ? sqlite::TakeLastFailedRead() : std::string());
    message = db::DamageMessage();
  }
  closeAll();
  if (stopped || rc != SQLITE_DONE || finalCode != SQLITE_OK) {
    RemoveDatabaseFile(target);
    return fail(stopped ? std::string("The backup was cancelled.") : message);
  }
  return true;
}

// Whether `name` (a file of a data folder's top level) is part of the company's database or its
// settings, which the copy itself makes: these never go with the other files.
bool DatabaseFile(const std::string& name) {
  return name.rfind(Company::kDatabaseName, 0) == 0 || name == Company::kServerSettingsName ||
         name.rfind(".server.ini.", 0) == 0 || (name.size() > 5 && name.substr(name.size() - 5) == ".lock");
}

// Copies the files of `from` the target lacks into `to`, sub-folders included; `left` receives a line
// for each file left behind.
void CopyOtherFiles(const std::filesystem::path& from, const std::filesystem::path& to,
                    std::vector<std::string>& left) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::recursive_directory_iterator it(from, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path relative = it->path().lexically_relative(from);
    const std::string name = relative.string();
    if (it.depth() == 0 && DatabaseFile(it->path().filename().string())) continue;
    std::error_code fec;
    const fs::file_status status = it->symlink_status(fec);
    const fs::path target = to / relative;
    if (fs::is_directory(status)) {
      // Made as the source's (a private folder of backups stays private).
      if (!fs::exists(target, fec) && !fs::create_directory(target, it->path(), fec))
        left.push_back(name + ": the folder cannot be made (" + fec.message() + ")");
    } else if (!fs::is_regular_file(status)) {
      left.push_back(name + ": not a plain file");
    } else if (fs::exists(fs::symlink_status(target, fec))) {
      left.push_back(name + ": the target already has a file of that name");
    } else if (!fs::copy_file(it->path(), target, fec)) {
      left.push_back(name + ": " + fec.message());
      fs::remove(target, fec);
    }
  }
  if (ec) left.push_back(from.string() + ": " + ec.message());
}

}  // namespace

bool CopyCompany(const std::filesystem::path& from, const std::filesystem::path& to,
                 const CopyOptions& options, std::vector<CopiedFile>* report, std::string* error,
                 std::vector<std::string>* left) {
  namespace fs = std::filesystem;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  std::string why;
  const db::Location source = LocationOf(from, &why);
  std::error_code ec;
  if (!why.empty()) return fail(why);
  if (!fs::is_directory(from, ec) || (!source.Server() && !fs::exists(source.database, ec)))
    return fail("There is no company in " + from.string() + ".");
  db::Location target;
  if (options.toServer) {
    // A company of the folder's own is never hidden behind server settings, nor is another
    // server company the folder names.
    if (fs::exists(to / Company::kDatabaseName, ec)) {
      return fail(to.string() + " holds a company of its own (" + Company::kDatabaseName +
                  "); a company on the server there would hide it. Copy to another folder.");
    }
    if (!CheckServerSettings(*options.toServer, &why)) return fail(why);
    if (auto named = ReadServerSettings(to, nullptr);
        named &&
        (named->connection != options.toServer->connection || named->schema != options.toServer->schema)) {
      return fail(to.string() + " names the company " + named->schema +
                  " on a server already; its server.ini is not replaced.");
    }
    target = db::ServerLocation(*options.toServer);
  } else {
    target = LocationOf(to, &why);
    if (!why.empty()) return fail(why);
  }
  if (source.Server() == target.Server() &&
      (source.Server() ? source.connection == target.connection && source.schema == target.schema
                       : fs::equivalent(from, to, ec))) {
    return fail("The source and the target are the same company.");
  }
  // What the copy makes is removed again when it fails: the target folder when it made it, the
  // database file it made, the schema with the transaction. A database file is made under a name of
  // its own beside the target's (company.db-copying) and takes the target's name only once it holds
  // the whole company, so that a copy that is killed leaves no company.db behind.
  const bool madeFolder = !fs::exists(to, ec);
  const fs::path building =
      target.Server() ? fs::path() : fs::path(target.database.string() + kCopyingSuffix);
  auto undo = [&](bool database) {
    if (database && !target.Server()) RemoveDatabaseFile(building);
    if (madeFolder) fs::remove_all(to, ec);
  };
  if (!target.Server()) fs::create_directories(to, ec);
  std::unique_ptr<db::Connection> src, dst;
  if (!OpenLocation(source, db::OpenMode::kExisting, src, error)) {
    undo(false);
    return false;
  }
  if (!target.Server() && fs::exists(target.database, ec)) {
    // A database file already there is replaced only when it holds no company (a copy stopped
    // before it finished, made by an older version).
    std::unique_ptr<db::Connection> there;
    std::string message;
    bool holds = true;
    int rc = db::Open(target, db::OpenMode::kExisting, false, kWait, there, message);
    if (rc == db::kOk) rc = there->HoldsCompany(holds);
    there.reset();
    if (rc != db::kOk || holds) {
      undo(false);
      return fail(rc != db::kOk ? target.Describe() + " cannot be read: " + message
                                : "The target already holds a company; it is not overwritten.");
    }
  }
  db::Location made = target;
  if (!target.Server()) {
    made.database = building;
    RemoveDatabaseFile(building);  // what a killed copy left
  }
  // The file being made is no company anyone opens: it is made without a session of its own.
  std::string message;
  if (db::Open(made, target.Server() ? db::OpenMode::kDeferred : db::OpenMode::kCreate, target.Server(),
               kWait, dst, message) != db::kOk) {
    if (error != nullptr) *error = target.Describe() + " cannot be opened: " + message;
    undo(true);
    return false;
  }
  Copier copier(*src, *dst, options);
  bool ok = copier.Run(report, error);
  // The check of the source begun at its open has its verdict before the copy takes its name: a
  // damaged company is not copied as if it were sound, and a copy a damaged page stopped says so.
  db::AwaitCheck();
  if (db::Damaged()) ok = fail(db::DamageMessage());
  src.reset();
  if (ok && options.toServer && !WriteServerSettings(to, *options.toServer, &why)) {
    // The folder cannot name the copy: the copy goes again, so no company is left unnamed.
    if (dst->BeginWrite(kWait) == db::kOk &&
        dst->Exec("DROP SCHEMA " + db::Quote(target.schema) + " CASCADE") == db::kOk)
      dst->Exec("COMMIT");
    ok = fail(why);
  }
  dst.reset();
  if (ok && !target.Server()) {
    // The whole copy takes the target's name (the file it replaces, with its log, goes first).
    RemoveDatabaseFile(target.database);
    std::error_code rec;
    fs::rename(building, target.database, rec);
    if (rec) ok = fail("The copy cannot be named " + target.database.string() + ": " + rec.message());
  }
  if (!ok) {
    undo(true);
    return false;
  }
  // The company's other files go with it.
  std::vector<std::string> notCopied;
  CopyOtherFiles(from, to, notCopied);
  if (left != nullptr) *left = std::move(notCopied);
  return true;
}

bool BackupCurrentCompany(const std::filesystem::path& target,
                          const std::function<bool(int percent)>& progress, std::string* error) {
  if (!Company::OnServer()) return BackupEmbedded(target, progress, error);
  std::error_code ec;
  if (std::filesystem::exists(target, ec)) {
    if (error != nullptr) *error = "The backup file cannot be created: " + target.string();
    return false;
  }
  const db::Location source = db::ServerLocation(Company::Server());
  db::Location copy;
  copy.database = target;
  // The file is created here, exclusively, readable only by the user.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    if (error != nullptr) *error = "The backup file cannot be created: " + target.string();
    return false;
  }
  ::close(fd);
  std::unique_ptr<db::Connection> src, dst;
  bool ok = OpenLocation(source, db::OpenMode::kExisting, src, error) &&
            OpenLocation(copy, db::OpenMode::kCreate, dst, error);
  if (ok) {
    CopyOptions options;
    options.progress = progress;
    Copier copier(*src, *dst, options);
    ok = copier.Run(nullptr, error);
  }
  dst.reset();
  src.reset();
  if (!ok) RemoveDatabaseFile(target);
  return ok;
}

}  // namespace plr::data
