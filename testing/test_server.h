// The PostgreSQL server of the tests and what the fixtures do on it directly (through libpq, never
// through the data layer under test).
//
// The server: the libpq connection string in the environment's PLR_TEST_PG, else the first line of
// the file PLR_TEST_PG_FILE names. The test run's own cluster (scripts/pg-test-cluster, started by
// the CTest fixture pg_cluster) writes that file; without a cluster it is missing and there is no
// test server.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace plr::testlib {

std::optional<std::string> TestServer();
// The run's cluster over TCP to the loopback address (the file conninfo.tcp beside PLR_TEST_PG_FILE),
// for workstations run as processes of their own; nullopt without it.
std::optional<std::string> LoopbackTestServer();
// A schema name no other test of the run takes ("plr_t<process id>_<count>").
std::string UniqueSchemaName();
// Writes the server settings that make `folder` a server company: server.ini, section [Server],
// Connection= and Schema=. False when the file cannot be written.
bool WriteServerSettings(const std::string& folder, const std::string& connection, const std::string& schema);

// Runs one statement on the server and answers the first column of its first row ("" when it
// answers no rows); nullopt with `error` set when it fails, or when the test library is built
// without libpq.
std::optional<std::string> ServerQuery(const std::string& connection, const std::string& sql,
                                       std::string* error);
// Drops a schema and everything in it (nothing when there is no such schema).
bool DropSchema(const std::string& connection, const std::string& schema, std::string* error);

// A session of a test's own on a server (through libpq, beside the data layer under test): for
// holding a lock in an open transaction while the code under test runs, and for watching it.
class ServerSession {
 public:
  explicit ServerSession(const std::string& connection);
  ~ServerSession();
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;
  bool connected() const;
  // Runs SQL (several statements separated by ';') and answers the first column of the first row
  // of its last result ("" when none); nullopt with `error` set when it fails.
  std::optional<std::string> Query(const std::string& sql, std::string* error = nullptr);

 private:
  void* pg_ = nullptr;  // PGconn
};

// A PostgreSQL cluster of a test program's own (scripts/pg-test-cluster in a private folder), for
// cases that stop the server and start it again, which the run's shared cluster must never see.
// Removed when destroyed.
class PrivateTestCluster {
 public:
  // Starts one; nullptr with `error` set when it cannot (no server programs, initdb failed).
  static std::unique_ptr<PrivateTestCluster> Start(std::string* error);
  ~PrivateTestCluster();
  PrivateTestCluster(const PrivateTestCluster&) = delete;
  PrivateTestCluster& operator=(const PrivateTestCluster&) = delete;
  // Its connection string (over its Unix socket).
  const std::string& connection() const { return connection_; }
  // Stops the server ("fast": sessions are ended; "immediate": the server quits at once); starts it
  // again on the same port. False when the script fails.
  bool Halt(const std::string& mode);
  bool Resume();

 private:
  PrivateTestCluster() = default;
  std::string state_;
  std::string connection_;
};

}  // namespace plr::testlib
