#include "platform/data/company.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "platform/data/sqlite/connection.h"
#include "platform/data/sqlite/ddl.h"

namespace plr::data {

namespace {

using sqlite::Connection;
using sqlite::Where;

struct CompanyState {
  std::mutex mu;
  std::filesystem::path folder;
  std::filesystem::path database;
  bool open = false;
  std::atomic<std::uint64_t> generation{0};
  std::atomic<long long> busyMs{5000};
  // Tables brought up to date in the current company: table -> signature.
  std::unordered_map<std::string, std::string> ensured;
  // Registry.
  std::vector<const FileSchema*> files;
  std::unordered_map<const FileSchema*, std::string> signatures;
};

CompanyState& State() {
  static CompanyState* state = new CompanyState;  // never destroyed: threads may end after exit starts
  return *state;
}

// The calling thread's connection. A plain pointer, so that objects destroyed after it at thread end
// (views kept in thread-local storage) still find it cleared rather than destroyed.
thread_local Connection* threadConnection = nullptr;

struct ConnectionOwner {
  ~ConnectionOwner() { Reset(); }
  static void Reset() {
    delete threadConnection;
    threadConnection = nullptr;
  }
};
thread_local ConnectionOwner connectionOwner;

void Adopt(std::unique_ptr<Connection> c) {
  (void)&connectionOwner;  // registers the owner's clean-up at thread end
  ConnectionOwner::Reset();
  threadConnection = c.release();
}

const std::string& SignatureOf(const FileSchema& schema) {
  CompanyState& st = State();
  std::lock_guard lock(st.mu);
  auto it = st.signatures.find(&schema);
  if (it == st.signatures.end()) it = st.signatures.emplace(&schema, sqlite::Signature(schema)).first;
  return it->second;
}

// Runs PRAGMA quick_check on a freshly opened database for at most `budget`. False when it found
// damage (or the driver reported it); true when the file is sound or the time ran out first.
bool PassesQuickCheck(sqlite3* db, std::chrono::milliseconds budget) {
  if (budget.count() <= 0) return true;
  struct Clock {
    std::chrono::steady_clock::time_point end;
  } clock{std::chrono::steady_clock::now() + budget};
  sqlite3_progress_handler(
      db, 1000,
      [](void* p) -> int { return std::chrono::steady_clock::now() > static_cast<Clock*>(p)->end ? 1 : 0; },
      &clock);
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr);
  bool sound = true;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sound = text != nullptr && std::string_view(text) == "ok";
    }
  }
  const int primary = rc & 0xFF;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) sound = false;
  sqlite3_finalize(st);
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  return sound;
}

Status OpenFailure(sqlite3* db, int rc, const std::filesystem::path& path) {
  const std::string file = path.string();
  Status s = sqlite::DriverFailure(db, rc, {file, "Opening"});
  if ((rc & 0xFF) == SQLITE_CANTOPEN) {
    std::error_code ec;
    ErrorState e = LastError();
    e.code =
        static_cast<int>(std::filesystem::exists(path, ec) ? Status::kAccessDenied : Status::kFileNotFound);
    e.text.clear();
    SetError(e);
    s = static_cast<Status>(e.code);
  }
  return s;
}

}  // namespace

void RegisterFile(const FileSchema& schema) {
  const std::string& signature = SignatureOf(schema);
  CompanyState& st = State();
  std::lock_guard lock(st.mu);
  for (const FileSchema* f : st.files) {
    if (f == &schema) return;
    if (f->table == schema.table && st.signatures[f] != signature) {
      throw std::logic_error("files " + f->name + " and " + schema.name + " share table " + schema.table +
                             " with different layouts");
    }
  }
  st.files.push_back(&schema);
}

std::vector<const FileSchema*> RegisteredFiles() {
  CompanyState& st = State();
  std::lock_guard lock(st.mu);
  return st.files;
}

Status Company::Open(const std::filesystem::path& folder, CompanyOptions options) {
  CompanyState& st = State();
  std::error_code ec;
  const std::filesystem::path path = folder / kDatabaseName;
  if (!std::filesystem::is_directory(folder, ec)) {
    ErrorState e;
    e.code = static_cast<int>(Status::kFileNotFound);
    e.file = folder.string();
    e.action = "Opening";
    SetError(e);
    return Status::kFileNotFound;
  }
  if (!options.create && !std::filesystem::exists(path, ec)) {
    return sqlite::Failure(Status::kFileNotFound, {path.string(), "Opening"});
  }
  // Damage found in the file being opened is its own; when it cannot be opened the current
  // company keeps what was known of it.
  const bool wasDamaged = sqlite::Damaged();
  sqlite::ForgetDamaged();
  struct KeepDamage {
    bool was;
    bool opened = false;
    ~KeepDamage() {
      if (!opened && was) sqlite::NoteDamaged();
      if (!opened && !was) sqlite::ForgetDamaged();
    }
  } keepDamage{wasDamaged};

  sqlite3* db = nullptr;
  int rc = sqlite::OpenDatabase(path, options.create, options.busyTimeout, &db);
  if (rc == SQLITE_OK) {
    // WAL lets readers go on while one user writes; the setting stays with the database.
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    const Status s = OpenFailure(db, rc, path);
    sqlite3_close_v2(db);
    return s;
  }
  auto conn = std::make_unique<Connection>(db, 0);
  Status s = sqlite::EnsureMeta(*conn, {path.string(), "Opening"});
  if (s != Status::kOk) return s;

  // Bring the registered files up to date.
  std::vector<const FileSchema*> files = RegisteredFiles();
  std::unordered_map<std::string, std::string> ensured;
  for (const FileSchema* f : files) {
    const std::string& signature = SignatureOf(*f);
    if (ensured.count(f->table)) continue;
    s = sqlite::EnsureTable(*conn, *f);
    if (s != Status::kOk) return s;
    ensured[f->table] = signature;
  }

  const bool damaged = !PassesQuickCheck(conn->db(), options.damageCheck);

  std::uint64_t generation = 0;
  {
    std::lock_guard lock(st.mu);
    st.folder = folder;
    st.database = path;
    st.open = true;
    st.ensured = std::move(ensured);
    st.busyMs = options.busyTimeout.count();
    generation = ++st.generation;
  }
  // The opening thread keeps this connection.
  conn->SetGeneration(generation);
  conn->SetBusyTimeout(options.busyTimeout);
  Adopt(std::move(conn));
  keepDamage.opened = true;
  ClearError();
  if (damaged) {
    sqlite::NoteDamaged();
    sqlite::DamagedFailure({path.string(), "Opening"});
  }
  return Status::kOk;
}

void Company::Close() {
  CompanyState& st = State();
  {
    std::lock_guard lock(st.mu);
    st.open = false;
    st.folder.clear();
    st.database.clear();
    st.ensured.clear();
    ++st.generation;
  }
  ConnectionOwner::Reset();
  sqlite::ForgetDamaged();
}

bool Company::Damaged() {
  return sqlite::Damaged();
}

bool Company::IsOpen() {
  CompanyState& st = State();
  std::lock_guard lock(st.mu);
  return st.open;
}

std::filesystem::path Company::Folder() {
  CompanyState& st = State();
  std::lock_guard lock(st.mu);
  return st.folder;
}

std::filesystem::path Company::DatabasePath() {
  CompanyState& st = State();
  std::lock_guard lock(st.mu);
  return st.database;
}

std::chrono::milliseconds Company::BusyTimeout() {
  return std::chrono::milliseconds(State().busyMs.load());
}

void Company::SetBusyTimeout(std::chrono::milliseconds timeout) {
  State().busyMs = timeout.count();
  if (threadConnection) threadConnection->SetBusyTimeout(timeout);
}

Status Company::Ensure(const FileSchema& schema) {
  Connection* c = sqlite::ThreadConnectionFor(schema, {schema.label, "Creating"});
  return c != nullptr ? Status::kOk : static_cast<Status>(LastError().code);
}

namespace sqlite {

Connection* ThreadConnection(Where where) {
  CompanyState& st = State();
  const std::uint64_t generation = st.generation.load();
  if (threadConnection && threadConnection->generation() == generation) {
    // The timeout may have been changed by another thread (Company::SetBusyTimeout).
    const long long busy = st.busyMs.load();
    if (threadConnection->busyTimeoutMs() != busy && threadConnection->transactionDepth() == 0) {
      threadConnection->SetBusyTimeout(std::chrono::milliseconds(busy));
    }
    return threadConnection;
  }
  if (threadConnection && threadConnection->transactionDepth() > 0) {
    // The company changed under an open transaction: keep its connection until it ends.
    return threadConnection;
  }
  ConnectionOwner::Reset();
  std::filesystem::path path;
  {
    std::lock_guard lock(st.mu);
    if (!st.open) {
      Failure(Status::kNotOpen, where);
      return nullptr;
    }
    path = st.database;
  }
  sqlite3* db = nullptr;
  const int rc = OpenDatabase(path, false, std::chrono::milliseconds(st.busyMs.load()), &db);
  if (rc != SQLITE_OK) {
    const Status s = OpenFailure(db, rc, path);
    ErrorState e = LastError();
    e.file = std::string(where.file);
    e.action = std::string(where.action);
    SetError(e);
    (void)s;
    sqlite3_close_v2(db);
    return nullptr;
  }
  Adopt(std::make_unique<Connection>(db, generation));
  threadConnection->SetBusyTimeout(std::chrono::milliseconds(st.busyMs.load()));
  return threadConnection;
}

Connection* ExistingThreadConnection() {
  return threadConnection;
}

Connection* ThreadConnectionFor(const FileSchema& schema, Where where) {
  Connection* c = ThreadConnection(where);
  if (c == nullptr) return nullptr;
  if (c->ensured().count(&schema)) return c;
  const std::string& signature = SignatureOf(schema);
  CompanyState& st = State();
  {
    std::lock_guard lock(st.mu);
    auto it = st.ensured.find(schema.table);
    if (it != st.ensured.end() && it->second == signature) {
      c->ensured().insert(&schema);
      return c;
    }
  }
  // Making a table is a write: not on a damaged database.
  if (Damaged()) {
    DamagedFailure(where);
    return nullptr;
  }
  if (EnsureTable(*c, schema) != Status::kOk) {
    ErrorState e = LastError();
    e.action = std::string(where.action);
    SetError(e);
    return nullptr;
  }
  {
    std::lock_guard lock(st.mu);
    if (st.generation.load() == c->generation()) st.ensured[schema.table] = signature;
  }
  c->ensured().insert(&schema);
  return c;
}

}  // namespace sqlite

}  // namespace plr::data
