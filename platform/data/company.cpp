#include "platform/data/company.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef PLR_DATA_POSTGRES
#include <libpq-fe.h>
#endif

#include "platform/core/ini.h"
#include "platform/core/regular_file.h"
#include "platform/data/db.h"
#include "platform/data/sqlite/ddl.h"
#include "platform/data/sqlite/page_checks.h"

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

// Sets the error state for a folder that holds no company: kFileNotFound saying why.
Status NoCompany(const std::filesystem::path& folder, const std::string& why, const std::string& name) {
  ErrorState e;
  e.code = static_cast<int>(Status::kFileNotFound);
  // The file or schema may well be there: what is missing is a company in it.
  e.text = "Company Not Found";
  e.driverMessage = "there is no company in " + folder.string() + ": " + why;
  e.driverCode = db::kNotFound;
  e.file = name;
  e.action = "Opening";
  SetError(std::move(e));
  return Status::kFileNotFound;
}

}  // namespace

db::Location db::ServerLocation(const ServerSettings& settings) {
  db::Location where;
  where.kind = db::Location::Kind::kServer;
  where.connection = settings.connection;
  where.schema = settings.schema;
  where.passwordFile = settings.passwordFile;
  where.timeout = settings.timeout;
  return where;
}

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

namespace {

constexpr const char* kPasswordRefused =
    "The connection must not hold the password; give it in a password file of mode 0600.";

#ifdef PLR_DATA_POSTGRES
// True when libpq reads a password from `connection`; false with `unreadable` set when it cannot
// read it at all. A database name that is itself a connection string (libpq expands only the first)
// is read as well: its password would otherwise sit in the settings unused.
bool GivesPassword(const std::string& connection, bool& unreadable, int depth = 0) {
  char* why = nullptr;
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), &why);
  if (options == nullptr) {
    // The reason may quote the text, password and all: it is not passed on.
    PQfreemem(why);
    unreadable = true;
    return false;
  }
  bool gives = false;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    const std::string_view keyword(o->keyword);
    if (keyword == "password") gives = true;
    const std::string_view value(o->val);
    if (keyword == "dbname" && depth == 0 &&
        (value.find('=') != std::string_view::npos || value.rfind("postgresql://", 0) == 0 ||
         value.rfind("postgres://", 0) == 0)) {
      gives = GivesPassword(std::string(value), unreadable, depth + 1) || gives;
    }
  }
  PQconninfoFree(options);
  return gives;
}
#endif

}  // namespace

bool ConnectionWithoutPassword(std::string_view connection, std::string* error) {
  bool has = false;
  bool unreadable = false;
  const bool uri = connection.rfind("postgresql://", 0) == 0 || connection.rfind("postgres://", 0) == 0;
  if (!uri && connection.find('=') == std::string_view::npos) {
    // A database name alone (libpq takes it as one).
  } else {
#ifdef PLR_DATA_POSTGRES
    has = GivesPassword(std::string(connection), unreadable);
#else
    // Without the client library nothing connects; a password is still never written.
    std::string lower(connection);
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string_view rest(lower);
    if (uri) rest.remove_prefix(lower.find("://") + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    const std::size_t at = authority.rfind('@');
    has =
        lower.find("password") != std::string::npos ||
        (uri && at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos);
#endif
  }
  if (error != nullptr) {
    if (has) {
      *error = kPasswordRefused;
    } else if (unreadable) {
      *error = "The connection is not a connection string or URI the database client can read.";
    }
  }
  return !has && !unreadable;
}

bool CheckServerSettings(const ServerSettings& s, std::string* error) {
  std::string why;
  if (s.connection.empty()) {
    why = "The server settings name no Connection.";
  } else if (s.schema.empty()) {
    why = "The server settings name no Schema.";
  } else if (s.schema.size() > db::kMaxSchemaBytes) {
    why = "The schema name \"" + s.schema + "\" is longer than " + std::to_string(db::kMaxSchemaBytes) +
          " bytes, which the server would cut; give a shorter one.";
  } else if (s.timeout.count() < 0) {
    why = "The server's Timeout must be a number of seconds.";
  } else {
    ConnectionWithoutPassword(s.connection, &why);
  }
  if (!why.empty() && error != nullptr) *error = why;
  return why.empty();
}

std::optional<ServerSettings> ReadServerSettings(const std::filesystem::path& folder, std::string* error) {
  std::error_code ec;
  const std::filesystem::path path = folder / Company::kServerSettingsName;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  core::IniFile ini(path);
  ServerSettings s;
  // A pipe, a device or a huge file in its place is refused at once, naming it.
  if (std::string refused = ini.Refusal(); !refused.empty()) {
    if (error != nullptr) *error = refused;
    return s;
  }
  s.connection = ini.Get(kServerSection, "Connection", "");
  s.schema = ini.Get(kServerSection, "Schema", "");
  s.passwordFile = ini.Get(kServerSection, "PasswordFile", "");
  std::string why;
  const std::string timeout = ini.Get(kServerSection, "Timeout", "");
  if (!timeout.empty()) {
    long long seconds = -1;
    const auto [end, ec2] = std::from_chars(timeout.data(), timeout.data() + timeout.size(), seconds);
    if (ec2 != std::errc() || end != timeout.data() + timeout.size() || seconds < 1 || seconds > 86400) {
      why = path.string() + ": Timeout must be a number of seconds from 1 to 86400.";
    } else {
      s.timeout = std::chrono::seconds(seconds);
    }
  }
  if (why.empty() && s.connection.empty()) {
    why = path.string() + " names no Connection in [Server].";
  } else if (why.empty() && s.schema.empty()) {
    why = path.string() + " names no Schema in [Server].";
  } else if (why.empty() && !CheckServerSettings(s, &why)) {
    why = path.string() + ": " + why;
  }
  if (!why.empty() && error != nullptr) *error = why;
  return s;
}

bool WriteServerSettings(const std::filesystem::path& folder, const ServerSettings& settings,
                         std::string* error) {
  if (!CheckServerSettings(settings, error)) return false;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = "The settings file cannot be written in " + folder.string() + ": " + why;
    return false;
  };
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Written whole into a private file beside it (readable by its owner only, as the file keeps),
  // then put in place in one step: a reader sees the old file or the new one.
  const std::filesystem::path target = folder / Company::kServerSettingsName;
  std::string old, refused;
  if (core::ReadRegularFile(target, old, refused, core::IniFile::kMaxBytes) == core::FileRead::kRefused) {
    if (error != nullptr) *error = refused;
    return false;
  }
  std::string staged = (folder / ".server.ini.XXXXXX").string();
  const int fd = ::mkstemp(staged.data());
  if (fd < 0) return fail(std::strerror(errno));
  ::fchmod(fd, 0600);
  bool ok = true;
  {
    for (std::size_t done = 0; ok && done < old.size();) {
      const ssize_t n = ::write(fd, old.data() + done, old.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
  }
  ok = ::close(fd) == 0 && ok;
  const std::filesystem::path stagedPath(staged);
  auto removeStaged = [&] {
    std::filesystem::remove(stagedPath, ec);
    std::filesystem::remove(stagedPath.string() + ".lock", ec);
  };
  if (ok) {
    core::IniFile ini(stagedPath);
    ok = ini.Set(kServerSection, "Connection", settings.connection) &&
         ini.Set(kServerSection, "Schema", settings.schema) &&
         (settings.passwordFile.empty()
              ? ini.Remove(kServerSection, "PasswordFile")
              : ini.Set(kServerSection, "PasswordFile", settings.passwordFile.string())) &&
         (settings.timeout.count() == 0
              ? ini.Remove(kServerSection, "Timeout")
              : ini.Set(kServerSection, "Timeout", std::to_string(settings.timeout.count())));
  }
  if (ok) ok = ::chmod(staged.c_str(), 0600) == 0;
  if (ok) {
    std::filesystem::rename(stagedPath, target, ec);
    ok = !ec;
  }
  const std::string why = ec ? ec.message() : std::string("the file cannot be written");
  removeStaged();
  if (!ok) return fail(why);
  return true;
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

bool ServerSettingsFor(const std::filesystem::path& folder, const std::string& connection, std::string schema,
                       ServerSettings& out, std::string* error) {
  if (schema.empty()) schema = SchemaNameOf(folder);
  ServerSettings settings;
  if (auto old = ReadServerSettings(folder, nullptr)) {
    settings.passwordFile = old->passwordFile;
    settings.timeout = old->timeout;
  }
  settings.connection = connection;
  settings.schema = schema;
  if (!CheckServerSettings(settings, error)) return false;
  out = std::move(settings);
  return true;
}

bool UseServer(const std::filesystem::path& folder, const std::string& connection, std::string schema,
               std::string* error) {
  ServerSettings settings;
  return ServerSettingsFor(folder, connection, std::move(schema), settings, error) &&
         WriteServerSettings(folder, settings, error);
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
  std::optional<ServerSettings> server = options.server;
  if (server) {
    CheckServerSettings(*server, &settingsError);
  } else {
    server = ReadServerSettings(folder, &settingsError);
  }
  bool existed = false;
  if (server) {
    // Settings that cannot be used are told as they are: the message names the file and what is
    // wrong with it (a pipe or a device in its place included), never a database that cannot open.
    if (!settingsError.empty())
      return db::CodeFailure(db::kCantOpenPlanted, settingsError, {folder.string(), "Opening"});
    location = db::ServerLocation(*server);
  } else {
    location.database = folder / kDatabaseName;
    existed = std::filesystem::exists(location.database, ec);
    if (!options.create && !existed) {
      return db::Failure(Status::kFileNotFound, {location.database.string(), "Opening"});
    }
    // An empty file is no company (a copy that was stopped before it wrote anything): it is never
    // made one behind the user's back.
    std::error_code walError;
    const std::uintmax_t log = std::filesystem::file_size(location.database.string() + "-wal", walError);
    if (existed && std::filesystem::file_size(location.database, ec) == 0 && !ec && (walError || log == 0)) {
      return NoCompany(folder, std::string(kDatabaseName) + " is empty", location.database.string());
    }
  }
  const std::string name = location.Describe();
  // Damage found in the file being opened is its own; when it cannot be opened the current
  // company keeps what was known of it.
  const bool wasDamaged = db::Damaged();
  db::ForgetDamaged();
  std::filesystem::path wasRecorded;
  {
    std::lock_guard lock(st.mu);
    if (st.open && !st.location.Server()) wasRecorded = st.location.database;
  }
  db::RecordDamageOf({});
  struct KeepDamage {
    bool was;
    std::filesystem::path recorded;
    bool opened = false;
    ~KeepDamage() {
      if (opened) return;
      if (was) db::NoteDamaged();
      if (!was) db::ForgetDamaged();
      db::RecordDamageOf(recorded);
    }
  } keepDamage{wasDamaged, wasRecorded};

  std::unique_ptr<Connection> conn;
  std::string message;
  const int rc = db::Open(location, options.create ? db::OpenMode::kCreate : db::OpenMode::kExisting, true,
                          options.busyTimeout, conn, message, options.checkLater);
  if ((rc & 0xFF) == db::kNotFound && location.Server()) return NoCompany(folder, message, name);
  if (rc != db::kOk) return OpenFailure(rc, std::move(message), location, {name, "Opening"});
  // Opening an existing company: the database or schema must hold one (a stopped copy may leave
  // one that holds none), which is never made an empty company behind the user's back.
  if (!options.create) {
    bool holds = false;
    if (const int hrc = conn->HoldsCompany(holds); hrc != db::kOk) return conn->Fail(hrc, {name, "Opening"});
    if (!holds) {
      conn->NotACompany();
      return NoCompany(folder,
                       location.Server() ? "the schema \"" + location.schema + "\" on the server holds none"
                                         : std::string(kDatabaseName) +
                                               " holds none (a copy stopped before it finished leaves such a "
                                               "file; copy the company again)",
                       name);
    }
  }
  // Damage found from here on is recorded beside the company for every process that opens it.
  if (!location.Server()) db::RecordDamageOf(location.database);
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

  const bool damaged = options.damageCheck && !conn->QuickCheck();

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
  db::RecordDamageOf({});
  db::ForgetDamaged();
}

bool Company::Damaged() {
  return db::Damaged();
}

void Company::StartCheck(std::function<void()> judged) {
  sqlite::StartHeldSweeps(judged);
}

void Company::WaitForCheck() {
  db::AwaitCheck();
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
  return {st.location.connection, st.location.schema, st.location.passwordFile,
          std::chrono::duration_cast<std::chrono::seconds>(st.location.timeout)};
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
  const int rc = db::Open(location, db::OpenMode::kExisting, false,
                          std::chrono::milliseconds(st.busyMs.load()), conn, message);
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
