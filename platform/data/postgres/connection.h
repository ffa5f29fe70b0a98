// The server backend: a company's schema in a PostgreSQL database, reached through libpq.
//
// Every thread has its own session. Statements are prepared once per session and run with their
// parameters sent apart from the SQL. A writing transaction takes the company's advisory lock, so
// writers follow each other as on the embedded engine while readers go on; every lock wait is
// bounded by lock_timeout (the busy timeout), and a wait that runs out is kBusy. Inside a
// transaction each write runs under a savepoint, so a refused write (a duplicate key) leaves the
// transaction usable, as on the embedded engine.
//
// Every wait is bounded (the company's timeout, see db::Location::timeout) and a session that ends
// or stops answering is replaced: see the Connection class in connection.cpp.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/data/db.h"

namespace plr::data::postgres {

int OpenConnection(const db::Location& where, db::OpenMode mode, bool opening,
                   std::chrono::milliseconds busyTimeout, std::unique_ptr<db::Connection>& out,
                   std::string& message);

// The data layer's result code for a server error (its SQLSTATE).
int CodeOfState(std::string_view sqlstate);

}  // namespace plr::data::postgres
