// COPY: the rows of a table sent to the server, and their count checked afterwards.
#include "platform/data/postgres/server_connection.h"

namespace plr::data::postgres {

// The rows of a table sent with COPY FROM STDIN in its text form: values separated by tabs, rows by
// newlines, a null as \N, backslashes and control characters of texts escaped. The rows go in blocks
// of about a megabyte, so the server reads them while the next block is made.
class CopyStream final : public db::RowStream {
 public:
  explicit CopyStream(Connection& c) : c_(c) {}
  ~CopyStream() override {
    if (!ended_) c_.EndCopy("the copy was stopped");
  }
  int Add(const db::Cell* cells, int count, const std::string& text) override {
    for (int col = 0; col < count; ++col) {
      if (col > 0) buffer_ += '\t';
      const db::Cell& cell = cells[col];
      switch (cell.type) {
        case db::kTypeInteger: {
          char b[24];
          const auto end = std::to_chars(b, b + sizeof b, cell.Int()).ptr;
          buffer_.append(b, static_cast<std::size_t>(end - b));
          break;
        }
        case db::kTypeFloat: {
          const double v = cell.Real();
          if (std::isnan(v)) {
            buffer_ += "NaN";
          } else if (std::isinf(v)) {
            buffer_ += v > 0 ? "Infinity" : "-Infinity";
          } else {
            char b[40];
            const auto end = std::to_chars(b, b + sizeof b, v).ptr;  // the shortest text that reads back as v
            buffer_.append(b, static_cast<std::size_t>(end - b));
          }
          break;
        }
        case db::kTypeNull:
          buffer_ += "\\N";
          break;
        default:
          Escape(cell.Text(text));
          break;
      }
    }
    buffer_ += '\n';
    return buffer_.size() >= kBlock ? Send() : db::kOk;
  }
  int End() override {
    int rc = Send();
    ended_ = true;
    const int end = c_.EndCopy(rc == db::kOk ? nullptr : "the copy was stopped");
    return rc != db::kOk ? rc : end;
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  int Send() {
    if (buffer_.empty()) return db::kOk;
    const int rc = c_.CopyData(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (rc != db::kOk) ended_ = true;  // the copy is over (refused, or its session lost)
    return rc;
  }
  void Escape(std::string_view text) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char ch = static_cast<unsigned char>(text[i]);
      if (ch != '\\' && ch >= 0x20 && ch != 0x7F) continue;
      buffer_.append(text.substr(from, i - from));
      switch (ch) {
        case '\\':
          buffer_ += "\\\\";
          break;
        case '\n':
          buffer_ += "\\n";
          break;
        case '\r':
          buffer_ += "\\r";
          break;
        case '\t':
          buffer_ += "\\t";
          break;
        default: {
          // Any other control character as its octal escape.
          const char octal[5] = {'\\', static_cast<char>('0' + ((ch >> 6) & 7)),
                                 static_cast<char>('0' + ((ch >> 3) & 7)), static_cast<char>('0' + (ch & 7)),
                                 0};
          buffer_ += octal;
          break;
        }
      }
      from = i + 1;
    }
    buffer_.append(text.substr(from));
  }
  Connection& c_;
  std::string buffer_;
  bool ended_ = false;
};

int Connection::StreamRows(const std::string& table, const std::vector<std::string>& columns,
                           std::unique_ptr<db::RowStream>& out) {
  out.reset();
  std::string sql = "COPY " + db::Quote(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + db::Quote(columns[i]);
  const int rc = BeginCopy(sql + ") FROM STDIN");
  if (rc == db::kOk) out = std::make_unique<CopyStream>(*this);
  return rc;
}

int Connection::BeginCopy(const std::string& sql) {
  if (refused_) return Refused();
  if (const int rc = FlushDeferred(); rc != db::kOk) return rc;
  ForgetRows();
  return Guarded(Effect::kWrite, [&] {
    if (Gone()) return db::kServerLost;
    if (PQsendQuery(pg_, sql.c_str()) != 1) return Check(nullptr);
    PGresult* r = NextResult();
    if (r == nullptr) return Check(nullptr);
    if (PQresultStatus(r) == PGRES_COPY_IN) {
      PQclear(r);
      return db::kOk;
    }
    int rc = Check(r);
    PQclear(r);
    while ((r = NextResult()) != nullptr) PQclear(r);
    if (rc == db::kOk) {
      message_ = "the server did not take the copy's rows";
      rc = db::kError;
    }
    return rc;
  });
}

int Connection::CopyData(const char* data, std::size_t size) {
  if (Gone()) return CopyLost();
  const auto deadline = std::chrono::steady_clock::now() + AnswerBound();
  for (;;) {
    const int put = PQputCopyData(pg_, data, static_cast<int>(size));
    if (put == 1) break;
    // The server ended the copy (it refused a row) or the connection broke.
    if (put < 0) return CopyRefused();
    if (!WaitSocket(deadline)) return CopyLost();
  }
  for (;;) {
    const int flushed = PQflush(pg_);
    if (flushed == 0) return db::kOk;
    if (flushed < 0 || !WaitSocket(deadline)) return CopyLost();
  }
}

int Connection::EndCopy(const char* error) {
  if (Gone()) return CopyLost();
  const auto deadline = std::chrono::steady_clock::now() + AnswerBound();
  for (;;) {
    const int put = PQputCopyEnd(pg_, error);
    if (put == 1) break;
    if (put < 0) return CopyRefused();
    if (!WaitSocket(deadline)) return CopyLost();
  }
  return CopyRefused();
}

int Connection::RowsCopied(const std::string& table, std::int64_t lastRowId) {
  // The row ids given next follow the highest copied and the highest the source had given.
  PGresult* r = nullptr;
  int rc = Query("SELECT COALESCE(MAX(rowid), 0) FROM " + db::Quote(table), {}, &r);
  if (rc != db::kOk) return rc;
  const std::int64_t highest =
      std::max<std::int64_t>(std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10), lastRowId);
  PQclear(r);
  // Marked as given, so that LastRowId reads it back (a sequence starts at 1: none given yet).
  rc = Query("SELECT setval(pg_get_serial_sequence($1, 'rowid'), GREATEST($2::bigint, 1), $2::bigint > 0)",
             {db::Quote(table), std::to_string(highest)}, nullptr);
  // A table filled in one go has no statistics until the server's own analysis comes round: until
  // then it plans every statement as if the table were empty (a key lookup by a full scan).
  if (rc == db::kOk) rc = Exec("ANALYZE " + db::Quote(table));
  return rc;
}

int Connection::CopyRefused() {
  int rc = db::kOk;
  for (PGresult* r = NextResult(); r != nullptr; r = NextResult()) {
    const int crc = Check(r);
    if (crc != db::kOk && rc == db::kOk) {
      rc = crc;
      // The line and column of the refused value.
      if (const char* where = PQresultErrorField(r, PG_DIAG_CONTEXT); where != nullptr && *where != '\0')
        message_ += " (" + FirstLine(where) + ")";
    }
    PQclear(r);
  }
  if (Gone()) return CopyLost();
  return rc;
}

int Connection::CopyLost() {
  const std::string why = message_;
  Lose(true);
  if (abandoned_ || lostMessage_.empty()) lostMessage_ = why;
  message_ = lostMessage_;
  return db::kServerLost;
}

}  // namespace plr::data::postgres
