#include "platform/data/company.h"

#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include <sys/stat.h>

#include "platform/core/ini.h"
#include "platform/data/db.h"
#include "platform/data/sqlite/ddl.h"

namespace plr::data {

namespace {

using db::Connection;
using db::Location;
using db::Where;

struct CompanyState {
  std::mutex mu;
  std::filesystem::path folder;
  Location location;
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

// Sets the error state for a connection that could not be opened.
Status OpenFailure(int rc, std::string message, const Location& location, Where where) {
  Status s = db::CodeFailure(rc, std::move(message), where);
  if ((rc & 0xFF) == db::kNotFound && location.Server()) {
    ErrorState e = LastError();
    e.code = static_cast<int>(Status::kFileNotFound);
    SetError(e);
    return Status::kFileNotFound;
  }
  if ((rc & 0xFF) == db::kCantOpen && !location.Server()) {
    std::error_code ec;
    ErrorState e = LastError();
    e.code = static_cast<int>(std::filesystem::exists(location.database, ec) ? Status::kAccessDenied
                                                                             : Status::kFileNotFound);
    e.text.clear();
    SetError(e);
    s = static_cast<Status>(e.code);
  }
  return s;
}

constexpr const char* kServerSection = "Server";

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

bool ConnectionWithoutPassword(std::string_view connection, std::string* error) {
  // A URI's user information ("postgresql://user:secret@host") or a "password" keyword.
  bool has = false;
  const auto scheme = connection.find("://");
  if (scheme != std::string_view::npos) {
    const std::string_view rest = connection.substr(scheme + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos)
      has = true;
    const auto query = rest.find('?');
    if (query != std::string_view::npos) {
      std::string q(rest.substr(query));
      for (auto& ch : q) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (q.find("password=") != std::string::npos) has = true;
    }
  } else {
    std::string lower(connection);
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (std::size_t at = lower.find("password"); at != std::string::npos;
         at = lower.find("password", at + 1)) {
      const bool start = at == 0 || lower[at - 1] == ' ' || lower[at - 1] == '\t';
      std::size_t after = at + 8;
      while (after < lower.size() && lower[after] == ' ') ++after;
      if (start && after < lower.size() && lower[after] == '=') has = true;
    }
  }
  if (has && error != nullptr) {
    *error = "The connection must not hold the password; give it in a password file of mode 0600.";
  }
  return !has;
}

std::optional<ServerSettings> ReadServerSettings(const std::filesystem::path& folder, std::string* error) {
  std::error_code ec;
  const std::filesystem::path path = folder / Company::kServerSettingsName;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  core::IniFile ini(path);
  ServerSettings s;
  s.connection = ini.Get(kServerSection, "Connection", "");
  s.schema = ini.Get(kServerSection, "Schema", "");
  s.passwordFile = ini.Get(kServerSection, "PasswordFile", "");
  std::string why;
  if (s.connection.empty()) {
    why = path.string() + " names no Connection in [Server].";
  } else if (s.schema.empty()) {
    why = path.string() + " names no Schema in [Server].";
  } else {
    ConnectionWithoutPassword(s.connection, &why);
  }
  if (!why.empty() && error != nullptr) *error = why;
  return s;
}

bool WriteServerSettings(const std::filesystem::path& folder, const ServerSettings& settings,
                         std::string* error) {
  if (!ConnectionWithoutPassword(settings.connection, error)) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  core::IniFile ini(folder / Company::kServerSettingsName);
  const bool ok = ini.Set(kServerSection, "Connection", settings.connection) &&
                  ini.Set(kServerSection, "Schema", settings.schema) &&
                  (settings.passwordFile.empty()
                       ? ini.Remove(kServerSection, "PasswordFile")
                       : ini.Set(kServerSection, "PasswordFile", settings.passwordFile.string()));
  if (!ok && error != nullptr) *error = "The settings file cannot be written in " + folder.string() + ".";
  return ok;
}

std::string SchemaNameOf(const std::filesystem::path& folder) {
  std::filesystem::path name = folder.filename();
  if (name.empty()) name = folder.parent_path().filename();
  std::string schema;
  for (const char ch : name.string()) {
    const auto c = static_cast<unsigned char>(ch);
    schema += std::isalnum(c) != 0 ? static_cast<char>(std::tolower(c)) : '_';
  }
  return schema.empty() ? std::string("company") : schema;
}

bool UseServer(const std::filesystem::path& folder, const std::string& connection, std::string schema,
               std::string* error) {
  if (schema.empty()) schema = SchemaNameOf(folder);
  ServerSettings settings;
  if (auto old = ReadServerSettings(folder, nullptr)) settings.passwordFile = old->passwordFile;
  settings.connection = connection;
  settings.schema = schema;
  return WriteServerSettings(folder, settings, error);
}

Status Company::Open(const std::filesystem::path& folder, CompanyOptions options) {
  CompanyState& st = State();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    ErrorState e;
    e.code = static_cast<int>(Status::kFileNotFound);
    e.file = folder.string();
    e.action = "Opening";
    SetError(e);
    return Status::kFileNotFound;
  }
  Location location;
  std::string settingsError;
  if (auto server = ReadServerSettings(folder, &settingsError)) {
    if (!settingsError.empty())
      return db::CodeFailure(db::kCantOpen, settingsError, {folder.string(), "Opening"});
    location.kind = Location::Kind::kServer;
    location.connection = server->connection;
    location.schema = server->schema;
    location.passwordFile = server->passwordFile;
  } else {
    location.database = folder / kDatabaseName;
    if (!options.create && !std::filesystem::exists(location.database, ec)) {
      return db::Failure(Status::kFileNotFound, {location.database.string(), "Opening"});
    }
  }
  const std::string name = location.Describe();
  // Damage found in the file being opened is its own; when it cannot be opened the current
  // company keeps what was known of it.
  const bool wasDamaged = db::Damaged();
  db::ForgetDamaged();
  struct KeepDamage {
    bool was;
    bool opened = false;
    ~KeepDamage() {
      if (!opened && was) db::NoteDamaged();
      if (!opened && !was) db::ForgetDamaged();
    }
  } keepDamage{wasDamaged};

  std::unique_ptr<Connection> conn;
  std::string message;
  const int rc = db::Open(location, options.create, true, options.busyTimeout, conn, message);
  if (rc != db::kOk) return OpenFailure(rc, std::move(message), location, {name, "Opening"});
  Status s = conn->EnsureMeta({name, "Opening"});
  if (s != Status::kOk) return s;

  // Bring the registered files up to date.
  std::vector<const FileSchema*> files = RegisteredFiles();
  std::unordered_map<std::string, std::string> ensured;
  for (const FileSchema* f : files) {
    const std::string& signature = SignatureOf(*f);
    if (ensured.count(f->table)) continue;
    s = conn->EnsureTable(*f);
    if (s != Status::kOk) return s;
    ensured[f->table] = signature;
  }

  const bool damaged = !conn->QuickCheck(options.damageCheck);

  std::uint64_t generation = 0;
  {
    std::lock_guard lock(st.mu);
    st.folder = folder;
    st.location = location;
    st.open = true;
    db::SetNoCaseOnBothSides(location.Server());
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
    db::NoteDamaged();
    db::DamagedFailure({name, "Opening"});
  }
  return Status::kOk;
}

void Company::Close() {
  CompanyState& st = State();
  {
    std::lock_guard lock(st.mu);
    st.open = false;
    st.folder.clear();
    st.location = Location();
    st.ensured.clear();
    ++st.generation;
  }
  ConnectionOwner::Reset();
  db::ForgetDamaged();
}

bool Company::Damaged() {
  return db::Damaged();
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
  return st.location.database;
}

bool Company::OnServer() {
  CompanyState& st = State();
  std::lock_guard lock(st.mu);
  return st.open && st.location.Server();
}

ServerSettings Company::Server() {
  CompanyState& st = State();
  std::lock_guard lock(st.mu);
  return {st.location.connection, st.location.schema, st.location.passwordFile};
}

std::chrono::milliseconds Company::BusyTimeout() {
  return std::chrono::milliseconds(State().busyMs.load());
}

void Company::SetBusyTimeout(std::chrono::milliseconds timeout) {
  State().busyMs = timeout.count();
  if (threadConnection) threadConnection->SetBusyTimeout(timeout);
}

Status Company::Ensure(const FileSchema& schema) {
  Connection* c = db::ThreadConnectionFor(schema, {schema.label, "Creating"});
  return c != nullptr ? Status::kOk : static_cast<Status>(LastError().code);
}

namespace db {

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
  Location location;
  {
    std::lock_guard lock(st.mu);
    if (!st.open) {
      Failure(Status::kNotOpen, where);
      return nullptr;
    }
    location = st.location;
  }
  std::unique_ptr<Connection> conn;
  std::string message;
  const int rc = db::Open(location, false, false, std::chrono::milliseconds(st.busyMs.load()), conn, message);
  if (rc != kOk) {
    OpenFailure(rc, std::move(message), location, where);
    return nullptr;
  }
  conn->SetGeneration(generation);
  Adopt(std::move(conn));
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
  // Bringing a table up to date may rewrite its rows.
  if (c->held().Active()) c->held().Clear();
  if (c->EnsureTable(schema) != Status::kOk) {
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

}  // namespace db

}  // namespace plr::data
