// Connecting to the server, the sessions kept idle, and a lost session and its replacement.
#include "platform/data/postgres/server_connection.h"

namespace plr::data::postgres {

namespace {

// Sessions of closed connections, kept for the next connection to the same server. A new session
// is a new server process whose caches are cold: its first statements on each table cost
// milliseconds (catalog reads, plans, the shared pages mapped again), which a company opened again
// or a thread's connection made again would pay each time. A session is kept only when it is idle
// outside a transaction, after DISCARD ALL has dropped its prepared statements, temporary tables,
// settings and session locks, so that nothing of its former user remains; at most kMax are kept,
// each for at most kMaxIdle.
class IdleSessions {
 public:
  static constexpr std::size_t kMax = 4;
  static constexpr std::chrono::seconds kMaxIdle{60};

  ~IdleSessions() {
    DropInherited();
    for (const Session& s : idle_) PQfinish(s.pg);
  }
  // A kept session for `key`, or nullptr.
  PGconn* Take(const std::string& key) {
    std::vector<PGconn*> stale;
    PGconn* found = nullptr;
    {
      std::lock_guard lock(mu_);
      DropInherited();
      const auto now = std::chrono::steady_clock::now();
      for (auto it = idle_.begin(); it != idle_.end();) {
        if (now - it->since > kMaxIdle) {
          stale.push_back(it->pg);
          it = idle_.erase(it);
        } else if (found == nullptr && it->key == key) {
          found = it->pg;
          it = idle_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (PGconn* pg : stale) PQfinish(pg);
    return found;
  }
  // Keeps an idle session (or closes it when kMax are kept).
  void Give(const std::string& key, PGconn* pg) {
    {
      std::lock_guard lock(mu_);
      DropInherited();
      if (idle_.size() < kMax) {
        idle_.push_back({key, pg, std::chrono::steady_clock::now()});
        return;
      }
    }
    PQfinish(pg);
  }

 private:
  struct Session {
    std::string key;
    PGconn* pg;
    std::chrono::steady_clock::time_point since;
  };
  // Sessions a forked process inherited are its parent's: each is let go without a word on its
  // socket (which now leads nowhere), so that the parent's session goes on.
  void DropInherited() {
    if (::getpid() == owner_) return;
    for (const Session& s : idle_) {
      const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (nowhere >= 0) {
        ::dup2(nowhere, PQsocket(s.pg));
        ::close(nowhere);
      }
      PQfinish(s.pg);
    }
    idle_.clear();
    owner_ = ::getpid();
  }
  std::mutex mu_;
  std::vector<Session> idle_;
  pid_t owner_ = ::getpid();
};

IdleSessions& Idle() {
  static IdleSessions sessions;
  return sessions;
}

}  // namespace

// A new session, in non-blocking mode (every wait of the connection is its own, bounded one); nullptr
// with `message` set when the server cannot be reached.
PGconn* Connect(const SessionParams& p, std::string& message) {
  std::vector<const char*> keys, values;
  for (std::size_t i = 0; i < p.keys.size(); ++i) {
    keys.push_back(p.keys[i].c_str());
    values.push_back(p.values[i].c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* pg = PQconnectdbParams(keys.data(), values.data(), 1);
  if (pg == nullptr || PQstatus(pg) != CONNECTION_OK || PQsetnonblocking(pg, 1) != 0) {
    message = pg != nullptr ? PQerrorMessage(pg) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    PQfinish(pg);
    return nullptr;
  }
  PQsetNoticeProcessor(
      pg, [](void*, const char*) {}, nullptr);
  return pg;
}

std::string FirstLine(std::string text) {
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

Connection::~Connection() {
  closing_ = true;
  DropStatements();
  if (pg_ != nullptr && !lost_ && PQstatus(pg_) == CONNECTION_OK &&
      PQtransactionStatus(pg_) == PQTRANS_IDLE && RawExec("DISCARD ALL") == db::kOk && !Gone()) {
    Idle().Give(params_.key, pg_);
  } else if (pg_ != nullptr) {
    PQfinish(pg_);
  }
}

void Connection::EndedOutside() {
  if (lost_ && transactionDepth() == 0) lostInTransaction_ = false;
  if (transactionDepth() == 0) {
    // Writes left waiting by a transaction its caller never ended here: see Rollback.
    if ((DropDeferred() || deallocateAll_) && !lost_ && RawExec("DEALLOCATE ALL") == db::kOk) Deallocated();
    refused_ = false;
    writing_ = false;
    ForgetRows();
  }
}

bool Connection::PeerEnded() {
  if (Gone()) return true;
  for (int reads = 0; reads < 4; ++reads) {
    pollfd p{PQsocket(pg_), POLLIN, 0};
    if (p.fd < 0) return true;
    const int n = ::poll(&p, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (PQconsumeInput(pg_) == 0) return true;
    if (PQstatus(pg_) != CONNECTION_OK) return true;
  }
  return Gone();
}

void Connection::Lose(bool inTransaction) {
  if (!lost_) {
    lost_ = true;
    lostInTransaction_ = inTransaction;
    lostMessage_ = abandoned_ ? message_ : FirstLine(pg_ != nullptr ? PQerrorMessage(pg_) : "");
    if (ended_ && !message_.empty()) lostMessage_ = message_;
    if (lostMessage_.empty()) lostMessage_ = "the connection to the database server was lost";
    // Closed at once: a server that is still there (a frozen session that goes on later) finds
    // the connection gone and undoes the transaction instead of waiting for it.
    if (pg_ != nullptr) PQfinish(pg_);
    pg_ = nullptr;
    // The writes sent ahead went with the transaction; the loss is what is reported from here on.
    deferredCount_ = 0;
    refused_ = writing_ = false;
    ForgetRows();
  }
  message_ = lostMessage_;
}

int Connection::Reconnect() {
  std::string why;
  pg_ = Connect(params_, why);
  if (pg_ == nullptr) {
    message_ = "the database server cannot be reached: " + why;
    return db::kServerLost;
  }
  ++session_;
  lost_ = lostInTransaction_ = abandoned_ = ended_ = deallocateAll_ = false;
  forget_.clear();
  PGresult* r = nullptr;
  std::vector<std::string> values = SessionValues();
  values.pop_back();
  std::vector<const char*> v;
  for (const auto& s : values) v.push_back(s.c_str());
  int rc = db::kOk;
  if (PQsendQueryParams(pg_,
                        "SELECT set_config('search_path', $1, false), set_config('statement_timeout', $2, "
                        "false), set_config('lock_timeout', $3, false)",
                        static_cast<int>(v.size()), nullptr, v.data(), nullptr, nullptr, 0) != 1) {
    rc = Check(nullptr);
  } else {
    rc = Collect(&r);
  }
  PQclear(r);
  if (rc != db::kOk || Gone()) {
    Lose(false);
    return db::kServerLost;
  }
  return db::kOk;
}

bool Connection::Await(std::chrono::milliseconds extra) {
  if (Gone()) return false;
  const auto deadline = std::chrono::steady_clock::now() + AnswerBound() + extra;
  for (;;) {
    const int flushed = PQflush(pg_);
    if (flushed < 0) return false;
    if (flushed == 0 && PQisBusy(pg_) == 0) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      abandoned_ = true;
      message_ = "the database server gave no answer within " +
                 std::to_string((AnswerBound() + extra).count() / 1000) + " s";
      return false;
    }
    pollfd p{PQsocket(pg_), static_cast<short>(POLLIN | (flushed == 1 ? POLLOUT : 0)), 0};
    if (p.fd < 0) return false;
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    if (n < 0 && errno != EINTR) return false;
    if (n > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0 && PQconsumeInput(pg_) == 0) return false;
  }
}

bool Connection::WaitSocket(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      abandoned_ = true;
      message_ =
          "the database server gave no answer within " + std::to_string(AnswerBound().count() / 1000) + " s";
      return false;
    }
    pollfd p{PQsocket(pg_), POLLIN | POLLOUT, 0};
    if (p.fd < 0) return false;
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    if (n < 0 && errno != EINTR) return false;
    if (n <= 0) continue;
    if ((p.revents & (POLLIN | POLLERR | POLLHUP)) != 0 && PQconsumeInput(pg_) == 0) return false;
    return !Gone();
  }
}

int Connection::Collect(PGresult** out) {
  int rc = db::kOk;
  PGresult* last = nullptr;
  for (PGresult* r = NextResult(); r != nullptr; r = NextResult()) {
    const int crc = Check(r);
    if (crc != db::kOk && rc == db::kOk) rc = crc;
    if (crc == db::kOk && rc == db::kOk && out != nullptr) {
      PQclear(last);
      last = r;
    } else {
      PQclear(r);
    }
  }
  if (rc == db::kOk && Gone()) {
    if (!abandoned_ && pg_ != nullptr) message_ = FirstLine(PQerrorMessage(pg_));
    rc = db::kServerLost;
  }
  if (rc != db::kOk || out == nullptr) {
    PQclear(last);
  } else {
    *out = last;
  }
  return rc;
}

int Connection::RawQuery(const std::string& sql, const std::vector<std::string>& params, PGresult** out) {
  if (Gone()) return db::kServerLost;
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  if (PQsendQueryParams(pg_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                        nullptr, 0) != 1)
    return Check(nullptr);
  return Collect(out);
}

int OpenConnection(const db::Location& where, db::OpenMode mode, bool opening,
                   std::chrono::milliseconds busyTimeout, std::unique_ptr<db::Connection>& out,
                   std::string& message) {
  if (where.schema.empty() || where.schema.size() > db::kMaxSchemaBytes) {
    message = "the schema name \"" + where.schema + "\" is not from 1 to " +
              std::to_string(db::kMaxSchemaBytes) + " bytes long";
    return db::kCantOpen;
  }
  SessionParams params;
  params.schema = where.schema;
  if (where.timeout.count() > 0) params.timeout = where.timeout;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(params.timeout).count();
  // Bounds of the network, which the company's connection string may set otherwise: a connection
  // attempt gives up after connect_timeout; a peer that is gone is noticed by keepalives when the
  // connection is idle and by the user timeout when sent data stays unacknowledged.
  params.keys = {"connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
                 "keepalives_count", "tcp_user_timeout", "dbname",          "application_name"};
  params.values = {std::to_string(std::clamp<long long>(seconds, 2, 10)),
                   "1",
                   "15",
                   "5",
                   "3",
                   "30000",
                   where.connection,
                   "plrin"};
  const std::string passfile = where.passwordFile.string();
  if (!where.passwordFile.empty()) {
    struct stat st {};
    if (::stat(passfile.c_str(), &st) != 0) {
      message = "the password file " + passfile + " cannot be read";
      return db::kCantOpen;
    }
    if ((st.st_mode & 077) != 0) {
      message = "the password file " + passfile + " must be readable by its owner only (mode 0600)";
      return db::kCantOpen;
    }
    params.keys.emplace_back("passfile");
    params.values.push_back(passfile);
  }
  params.key = where.connection + '\n' + passfile;
  // A kept session first (one that no longer answers is replaced by a new one on its first use).
  PGconn* pg = Idle().Take(params.key);
  if (pg == nullptr) pg = Connect(params, message);
  if (pg == nullptr) return opening ? db::kCantOpen : db::kServerLost;
  auto c = std::make_unique<Connection>(pg, std::move(params));
  bool exists = false;
  int rc = c->Start(busyTimeout, exists);
  if (rc == db::kOk && !exists && mode == db::OpenMode::kExisting) {
    message = "the schema \"" + where.schema + "\" does not exist on the server";
    return db::kNotFound;
  }
  if (rc == db::kOk && !exists && mode == db::OpenMode::kCreate) rc = c->MakeSchema();
  if (rc != db::kOk) {
    message = c->ErrorMessage(rc);
    return rc;
  }
  out = std::move(c);
  return db::kOk;
}

}  // namespace plr::data::postgres
