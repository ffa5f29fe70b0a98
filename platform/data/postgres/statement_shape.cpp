// What the server backend knows of a statement from its text, and the key of a company's lock.
#include "platform/data/postgres/server_connection.h"

namespace plr::data::postgres {

bool StartsWithWord(std::string_view sql, std::string_view word) {
  std::size_t i = 0;
  while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\n')) ++i;
  if (sql.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
  }
  return sql.size() - i == word.size() || sql[i + word.size()] == ' ';
}

namespace {

// Reads a name at the start of `sql` ("Quoted" or bare), moving past it; false when there is none.
bool TakeName(std::string_view& sql, std::string& name) {
  if (!sql.empty() && sql.front() == '"') {
    const std::size_t end = sql.find('"', 1);
    if (end == std::string_view::npos || end == 1) return false;
    name.assign(sql.substr(1, end - 1));
    sql.remove_prefix(end + 1);
    return true;
  }
  std::size_t end = 0;
  while (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) != 0 || sql[end] == '_'))
    ++end;
  if (end == 0) return false;
  name.assign(sql.substr(0, end));
  sql.remove_prefix(end);
  return true;
}

bool TakeText(std::string_view& sql, std::string_view text) {
  if (sql.substr(0, text.size()) != text) return false;
  sql.remove_prefix(text.size());
  return true;
}

// Reads "?N" at the start of `sql`; 0 when there is none.
int TakeParam(std::string_view& sql) {
  if (!TakeText(sql, "?")) return 0;
  std::size_t end = 0;
  while (end < sql.size() && end < 4 && std::isdigit(static_cast<unsigned char>(sql[end])) != 0) ++end;
  if (end == 0) return 0;
  const int n = std::stoi(std::string(sql.substr(0, end)));
  sql.remove_prefix(end);
  return n;
}

}  // namespace

Shape ShapeOf(std::string_view sql) {
  Shape shape;
  std::string name;
  if (TakeText(sql, "SELECT rowid")) {
    while (TakeText(sql, ", ")) {
      if (!TakeName(sql, name)) return {};
      shape.columns.push_back(name);
    }
    if (!TakeText(sql, " FROM ") || !TakeName(sql, shape.table)) return {};
    // Nothing but a condition, an order and a limit on the one table.
    if (!(sql.empty() || sql.substr(0, 7) == " WHERE " || sql.substr(0, 10) == " ORDER BY ") ||
        sql.find(" FROM ") != std::string_view::npos || sql.find(" JOIN ") != std::string_view::npos)
      return {};
    shape.kind = Shape::kRowRead;
    return shape;
  }
  if (TakeText(sql, "INSERT INTO ")) {
    if (!TakeName(sql, shape.table) || !TakeText(sql, " (")) return {};
    do {
      if (!TakeName(sql, name)) return {};
      shape.columns.push_back(name);
    } while (TakeText(sql, ", "));
    if (!TakeText(sql, ") VALUES (")) return {};
    do {
      // "?N", or a bare "?": the one after the highest so far.
      if (sql.empty() || sql.front() != '?') return {};
      int param = TakeParam(sql);  // takes the "?" even when no number follows
      if (param == 0) {
        param = 1;
        for (const int p : shape.params) param = std::max(param, p + 1);
      }
      shape.params.push_back(param);
    } while (TakeText(sql, ", "));
    if (sql != ")" || shape.params.size() != shape.columns.size()) return {};
    shape.kind = Shape::kInsert;
    return shape;
  }
  const bool update = TakeText(sql, "UPDATE ");
  if (!update && !TakeText(sql, "DELETE FROM ")) return {};
  if (!TakeName(sql, shape.table)) return {};
  shape.kind = Shape::kWrite;
  shape.deletes = !update;
  if (update) {
    if (!TakeText(sql, " SET ")) return shape;
    do {
      int param = 0;
      if (!TakeName(sql, name) || !TakeText(sql, " = ") || (param = TakeParam(sql)) == 0) return shape;
      shape.columns.push_back(name);
      shape.params.push_back(param);
    } while (TakeText(sql, ", "));
  }
  if (!TakeText(sql, " WHERE rowid = ") || (shape.rowParam = TakeParam(sql)) == 0 || !sql.empty()) {
    shape.rowParam = 0;
    return shape;
  }
  shape.kind = Shape::kRowWrite;
  return shape;
}

// The key of the company's advisory lock: FNV-1a of the schema's name as the server keeps it (names
// the server would cut are refused: kMaxSchemaBytes).
std::int64_t LockKey(std::string_view schema) {
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : "plr/") {
    if (c == '\0') break;
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  for (const char c : schema) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<std::int64_t>(h);
}

}  // namespace plr::data::postgres
