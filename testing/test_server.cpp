#include "testing/test_server.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>

#if defined(PLR_TESTING_LIBPQ)
#include <libpq-fe.h>
#endif

#include "platform/core/ini.h"

namespace plr::testlib {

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

std::optional<std::string> LoopbackTestServer() {
  const char* file = std::getenv("PLR_TEST_PG_FILE");
  if (file == nullptr || *file == '\0') return std::nullopt;
  std::ifstream in(std::string(file) + ".tcp");
  std::string line;
  if (!std::getline(in, line) || line.empty()) return std::nullopt;
  return line;
}

std::string UniqueSchemaName() {
  static std::atomic<int> count{0};
  return "plr_t" + std::to_string(::getpid()) + "_" + std::to_string(++count);
}

bool WriteServerSettings(const std::string& folder, const std::string& connection,
                         const std::string& schema) {
  core::IniFile settings(std::filesystem::path(folder) / "server.ini");
  return settings.Set("Server", "Connection", connection) && settings.Set("Server", "Schema", schema);
}

std::optional<std::string> ServerQuery(const std::string& connection, const std::string& sql,
                                       std::string* error) {
#if defined(PLR_TESTING_LIBPQ)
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

bool DropSchema(const std::string& connection, const std::string& schema, std::string* error) {
  // The name is quoted as an identifier (doubled quotes inside), never run as SQL text.
  std::string quoted = "\"";
  for (char c : schema) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  quoted += "\"";
  // A connection a test left open inside a transaction would hold the drop forever: it gives up
  // after a bounded wait and says why instead.
  return ServerQuery(connection, "SET lock_timeout = '15s'; DROP SCHEMA IF EXISTS " + quoted + " CASCADE",
                     error)
      .has_value();
}

}  // namespace plr::testlib
