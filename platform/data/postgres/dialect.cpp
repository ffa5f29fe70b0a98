/*
 * Rewrites SQL of the embedded engine's dialect for PostgreSQL in one pass from left to right,
 * without parsing it. Translate copies quoted parts whole, renumbers parameters and replaces a few
 * words. Most replacements look only at the words ahead, but the case-free collation comes after
 * its operand, so OperandStart searches back through the output already written. The plr_nocase
 * calls this produces need the functions that FunctionsSql creates.
 */
#include "platform/data/postgres/dialect.h"

#include <cctype>

namespace plr::data::postgres {

namespace {

bool IsWordChar(char c) {
  // Bytes from 0x80 up count as letters, so a name with UTF-8 characters is not split.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Only the first argument is folded, so the second must be given in upper case.
bool WordIs(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(word[i])) != upper[i]) return false;
  }
  return true;
}

// Start (in `out`) of the operand that ends at the end of `out`: a parenthesised expression with
// the name of the function before it, a quoted or bare name with the names it is qualified by, or a
// parameter.
std::size_t OperandStart(const std::string& out) {
  std::size_t end = out.size();
  while (end > 0 && out[end - 1] == ' ') --end;
  std::size_t i = end;
  auto name = [&](std::size_t at) {  // start of the name ending at `at`
    if (at > 0 && out[at - 1] == '"') {
      std::size_t j = at - 1;
      while (j > 0) {
        --j;
        // Going backwards, a doubled quote is part of the name: "a""b" is passed over as one name,
        // up to its first quote.
        if (out[j] == '"') {
          if (j > 0 && out[j - 1] == '"') {
            --j;
            continue;
          }
          return j;
        }
      }
      return std::size_t{0};
    }
    std::size_t j = at;
    while (j > 0 && (IsWordChar(out[j - 1]) || out[j - 1] == '$')) --j;
    return j;
  };
  if (i > 0 && out[i - 1] == ')') {
    // Counts brackets backwards: in f(a, g(b)) the depth reaches 2 and falls to 0 at the bracket
    // after f, whose name is then taken in too.
    int depth = 0;
    std::size_t j = i;
    while (j > 0) {
      --j;
      if (out[j] == ')') ++depth;
      if (out[j] == '(' && --depth == 0) break;
    }
    i = j;
    const std::size_t fn = name(i);
    return fn;
  }
  // Each point leads on to the name before it, so "t"."name" starts at "t".
  i = name(i);
  while (i > 0 && out[i - 1] == '.') i = name(i - 1);
  return i;
}

}  // namespace

std::string Translate(std::string_view sql, int* params, std::vector<bool>* used) {
  std::string out;
  out.reserve(sql.size() + 32);
  int highest = 0;
  std::size_t i = 0;
  const std::size_t n = sql.size();
  auto nextWord = [&](std::size_t from, std::size_t* end) {
    std::size_t a = from;
    while (a < n && sql[a] == ' ') ++a;
    std::size_t b = a;
    while (b < n && IsWordChar(sql[b])) ++b;
    if (end != nullptr) *end = b;
    return sql.substr(a, b - a);
  };
  while (i < n) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      std::size_t j = i + 1;
      while (j < n) {
        if (sql[j] == c) {
          // A doubled quote does not end the text, so a question mark in 'it''s ?' is not taken
          // for a parameter.
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      out.append(sql.substr(i, j + 1 - i));
      i = j + 1;
      continue;
    }
    if (c == '?') {
      std::size_t j = i + 1;
      while (j < n && std::isdigit(static_cast<unsigned char>(sql[j])) != 0) ++j;
      // A bare ? takes the number after the highest so far: "?3, ?" becomes "$3, $4".
      const int number = j > i + 1 ? std::stoi(std::string(sql.substr(i + 1, j - i - 1))) : highest + 1;
      if (number > highest) highest = number;
      if (used != nullptr) {
        // Numbers that the statement skips stay false.
        if (used->size() < static_cast<std::size_t>(number)) used->resize(static_cast<std::size_t>(number));
        (*used)[static_cast<std::size_t>(number - 1)] = true;
      }
      out += "$" + std::to_string(number);
      i = j;
      continue;
    }
    if (IsWordChar(c) && (i == 0 || !IsWordChar(sql[i - 1]))) {
      std::size_t j = i;
      while (j < n && IsWordChar(sql[j])) ++j;
      const std::string_view word = sql.substr(i, j - i);
      std::size_t after = 0;
      if (WordIs(word, "COLLATE") && WordIs(nextWord(j, &after), "PLRNOCASE")) {
        // The operand is already in the output, so it is cut off there and put back inside the
        // call: "name" COLLATE PLRNOCASE becomes plr_nocase("name") COLLATE "C".
        const std::size_t start = OperandStart(out);
        std::string operand = out.substr(start);
        while (!operand.empty() && operand.back() == ' ') operand.pop_back();
        out.resize(start);
        out += "plr_nocase(" + operand + ") COLLATE \"C\"";
        i = after;
        continue;
      }
      if (WordIs(word, "IS")) {
        const std::string_view next = nextWord(j, nullptr);
        // IS NULL and IS NOT are left as they stand; x IS ?1 becomes x IS NOT DISTINCT FROM $1,
        // which also holds when both sides are null.
        if (!WordIs(next, "NULL") && !WordIs(next, "NOT")) {
          out += "IS NOT DISTINCT FROM";
          i = j;
          continue;
        }
      }
      if (WordIs(word, "WITHOUT") && WordIs(nextWord(j, &after), "ROWID")) {
        i = after;
        continue;
      }
      // Only with a point after it, so the word in CREATE TEMP TABLE is kept.
      if (WordIs(word, "TEMP") && j < n && sql[j] == '.') {
        out += "pg_temp";
        i = j;
        continue;
      }
      out.append(word);
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  if (params != nullptr) *params = highest;
  return out;
}

std::string FunctionsSql() {
  // The lower-case letters and their upper-case forms, as PLRNOCASE maps them.
  std::string lower = "abcdefghijklmnopqrstuvwxyz";
  std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // U+00E0 to U+00FE without the division sign at 0xF7. Each capital lies 0x20 lower, and both are
  // written as two UTF-8 bytes: 0xE0 gives C3 A0 and its capital C3 80. translate pairs characters
  // by position, so both texts must grow in step.
  for (unsigned cp = 0xE0; cp <= 0xFE; ++cp) {
    if (cp == 0xF7) continue;
    lower += static_cast<char>(0xC3);
    lower += static_cast<char>(0x80 | (cp & 0x3F));
    const unsigned up = cp - 0x20;
    upper += static_cast<char>(0xC3);
    upper += static_cast<char>(0x80 | (up & 0x3F));
  }
  return "CREATE OR REPLACE FUNCTION plr_upper(x text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL "
         "SAFE "
         "AS $f$ SELECT translate(x, '" +
         lower + "', '" + upper +
         "') $f$;"
         "CREATE OR REPLACE FUNCTION plr_nocase(x text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL "
         "SAFE "
         "AS $f$ SELECT rtrim(translate(x, '" +
         lower + "', '" + upper + "'), ' ') $f$;";
}

}  // namespace plr::data::postgres
