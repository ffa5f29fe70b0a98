/*
 * Finds the PostgreSQL server that tests may use, runs SQL on it and manages private clusters.
 * Connection strings come from the environment or from a file a cluster script wrote; ServerQuery
 * connects anew for a call, while ServerSession holds one connection. Both depend on
 * PLR_TESTING_LIBPQ, and without it queries answer nullopt with a message. PrivateTestCluster
 * drives scripts/pg-test-cluster as a child process and ties the cluster's life to the object.
 */
#include "testing/test_server.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#if defined(PLR_TESTING_LIBPQ)
#include <libpq-fe.h>
#endif

#include "platform/core/ini.h"

namespace plr::testlib {

// PLR_TEST_PG wins over the file named by PLR_TEST_PG_FILE, of which only the first line counts.
// An empty variable is treated as unset, and an unreadable file or empty line as no server.
std::optional<std::string> TestServer() {
  if (const char* direct = std::getenv("PLR_TEST_PG"); direct != nullptr && *direct != '\0') {
    return std::string(direct);
  }
  const char* file = std::getenv("PLR_TEST_PG_FILE");
  if (file == nullptr || *file == '\0') return std::nullopt;
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line) || line.empty()) return std::nullopt;
  return line;
}

// PLR_TEST_PG is not consulted, so a server given only that way has no loopback answer. For a file
// /tmp/pg the line is read from /tmp/pg.tcp.
std::optional<std::string> LoopbackTestServer() {
  const char* file = std::getenv("PLR_TEST_PG_FILE");
  if (file == nullptr || *file == '\0') return std::nullopt;
  std::ifstream in(std::string(file) + ".tcp");
  std::string line;
  if (!std::getline(in, line) || line.empty()) return std::nullopt;
  return line;
}

// The process id separates test programs running side by side, the atomic counter calls and
// threads within one: process 4321 gets plr_t4321_1, then plr_t4321_2.
std::string UniqueSchemaName() {
  static std::atomic<int> count{0};
  return "plr_t" + std::to_string(::getpid()) + "_" + std::to_string(++count);
}

// The schema is written only if the connection was, so true means both values were set.
bool WriteServerSettings(const std::string& folder, const std::string& connection,
                         const std::string& schema) {
  core::IniFile settings(std::filesystem::path(folder) / "server.ini");
  return settings.Set("Server", "Connection", connection) && settings.Set("Server", "Schema", schema);
}

std::optional<std::string> ServerQuery(const std::string& connection, const std::string& sql,
                                       std::string* error) {
#if defined(PLR_TESTING_LIBPQ)
  // A failed connect still yields an object that must be freed, hence the owner before the status
  // check. The result is declared later and so is cleared before the connection closes.
  const std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(connection.c_str()), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    if (error) *error = PQerrorMessage(conn.get());
    return std::nullopt;
  }
  const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), sql.c_str()), &PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    if (error) *error = PQresultErrorMessage(result.get());
    return std::nullopt;
  }
  // Only the first column of the first row is answered. No rows, a command without rows and an SQL
  // NULL all give an empty string; nullopt is kept for failure.
  if (status == PGRES_TUPLES_OK && PQntuples(result.get()) > 0 && PQnfields(result.get()) > 0) {
    return std::string(PQgetvalue(result.get(), 0, 0));
  }
  return std::string();
#else
  (void)connection;
  (void)sql;
  if (error) *error = "the test library is built without libpq";
  return std::nullopt;
#endif
}

// Both statements go in one call because ServerQuery closes its connection afterwards, and the
// timeout would be lost with it.
bool DropSchema(const std::string& connection, const std::string& schema, std::string* error) {
  // The name is quoted as an identifier (doubled quotes inside), never run as SQL text.
  std::string quoted = "\"";
  // A schema named a"b becomes "a""b".
  for (char c : schema) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  quoted += "\"";
  // A connection a test left open inside a transaction would hold the drop forever: it gives up
  // after a bounded wait and says why instead.
  return ServerQuery(connection, "SET lock_timeout = '15s'; DROP SCHEMA IF EXISTS " + quoted + " CASCADE",
                     error)
      .has_value();
}

// A failed connection is not reported here; callers ask connected() or see Query fail.
ServerSession::ServerSession(const std::string& connection) {
#if defined(PLR_TESTING_LIBPQ)
  pg_ = PQconnectdb(connection.c_str());
#else
  (void)connection;
#endif
}

ServerSession::~ServerSession() {
#if defined(PLR_TESTING_LIBPQ)
  PQfinish(static_cast<PGconn*>(pg_));
#endif
}

bool ServerSession::connected() const {
#if defined(PLR_TESTING_LIBPQ)
  return pg_ != nullptr && PQstatus(static_cast<PGconn*>(pg_)) == CONNECTION_OK;
#else
  return false;
#endif
}

// Settings and open transactions last from one call to the next, unlike with ServerQuery.
std::optional<std::string> ServerSession::Query(const std::string& sql, std::string* error) {
#if defined(PLR_TESTING_LIBPQ)
  auto* pg = static_cast<PGconn*>(pg_);
  const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(pg, sql.c_str()), &PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    if (error) *error = PQerrorMessage(pg);
    return std::nullopt;
  }
  if (status == PGRES_TUPLES_OK && PQntuples(result.get()) > 0 && PQnfields(result.get()) > 0)
    return std::string(PQgetvalue(result.get(), 0, 0));
  return std::string();
#else
  (void)sql;
  if (error) *error = "the test library is built without libpq";
  return std::nullopt;
#endif
}

namespace {

// Runs scripts/pg-test-cluster with `args`; true when it succeeds.
bool RunClusterScript(const std::vector<std::string>& args) {
  const std::string script = std::string(PLR_TESTING_SOURCE_DIR) + "/scripts/pg-test-cluster";
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(script.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(script.c_str(), argv.data());
    ::_exit(127);
  }
  if (pid < 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  // A script killed by a signal counts as failed, as does one that could not be executed, which
  // exits with 127.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::unique_ptr<PrivateTestCluster> PrivateTestCluster::Start(std::string* error) {
  std::string folder = (std::filesystem::temp_directory_path() / "plr_pg_private_XXXXXX").string();
  // mkdtemp replaces the X's in place, so `folder` holds the real name from here on.
  if (::mkdtemp(folder.data()) == nullptr) {
    if (error) *error = "no folder for the cluster's state";
    return nullptr;
  }
  std::unique_ptr<PrivateTestCluster> cluster(new PrivateTestCluster);
  // Set before the script runs, so that every early return below lets the destructor stop the
  // cluster and remove the folder.
  cluster->state_ = folder;
  if (!RunClusterScript({"start", folder, "--required"})) {
    if (error) *error = "scripts/pg-test-cluster could not start a cluster";
    return nullptr;
  }
  std::ifstream in(folder + "/conninfo");
  std::getline(in, cluster->connection_);
  if (cluster->connection_.empty()) {
    if (error) *error = "the cluster wrote no connection string";
    return nullptr;
  }
  // A commit is written before it is confirmed, so that an immediate stop keeps what was committed
  // (the shared cluster trades that for speed).
  ServerSession session(cluster->connection_);
  // Two calls, because ALTER SYSTEM is refused inside a transaction block and PQexec runs several
  // statements as one transaction. The setting takes effect only with the reload.
  if (!session.Query("ALTER SYSTEM SET synchronous_commit = on", error) ||
      !session.Query("SELECT pg_reload_conf()", error)) {
    return nullptr;
  }
  return cluster;
}

PrivateTestCluster::~PrivateTestCluster() {
  if (state_.empty()) return;
  RunClusterScript({"stop", state_});
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(state_, ec);
}

// The state folder stays, which is what Resume starts from.
bool PrivateTestCluster::Halt(const std::string& mode) {
  return RunClusterScript({"halt", state_, mode});
}

bool PrivateTestCluster::Resume() {
  return RunClusterScript({"resume", state_});
}

}  // namespace plr::testlib
