/*
 * Turns definition text into statements made of tokens, and writes such statements back as text.
 * Reading goes line by line: comments and continuation marks are taken off, the pieces of one
 * statement are joined, and the joined text is split into tokens that keep their source line and
 * column. The first error throws, so a caller gets either the whole list or none of it. Writing
 * relies on the reader's rules: when quoting, escaping or continuation changes on one side, the
 * other side has to change with it.
 */
#include "platform/deflang/language.h"

#include <algorithm>
#include <cctype>

namespace plr::deflang {

namespace {

std::string Where(const std::string& file, int line, int column) {
  std::string out = file;
  if (line > 0) {
    out += ":" + std::to_string(line);
    if (column > 0) out += ":" + std::to_string(column);
  }
  return out;
}

// The cast is needed because isspace is undefined for negative values, which bytes above 127 have
// where char is signed.
bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// One statement as the tokeniser reads it: the kept text of its lines joined with a blank, and for
// each line where its text starts in the joined text, so every byte maps back to a line and column.
class StatementText {
 public:
  void Add(std::string_view part, int line) {
    // An empty part is recorded too, so firstLine() is the line where the statement began even if
    // that line held only a backslash.
    pieces_.push_back({text_.size(), line});
    text_.append(part);
  }
  // The blank keeps the last word of one line apart from the first word of the next, so a word
  // cannot be split by a continuation.
  void Join() { text_ += ' '; }
  const std::string& text() const { return text_; }
  bool empty() const { return pieces_.empty(); }
  int firstLine() const { return pieces_.empty() ? 0 : pieces_.front().line; }
  void Clear() {
    text_.clear();
    pieces_.clear();
  }
  void Locate(std::size_t pos, int* line, int* column) const {
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), pos,
                               [](std::size_t p, const Piece& piece) { return p < piece.offset; });
    // Happens only without pieces, since the first one starts at offset 0; the line is then 0,
    // meaning not known.
    if (it == pieces_.begin()) {
      *line = firstLine();
      *column = 1;
      return;
    }
    --it;
    *line = it->line;
    *column = static_cast<int>(pos - it->offset) + 1;
  }

 private:
  struct Piece {
    std::size_t offset;
    int line;
  };
  std::string text_;
  std::vector<Piece> pieces_;
};

class Lexer {
 public:
  Lexer(std::string_view text, const std::string& file) : text_(text), file_(file) {}

  std::vector<Statement> Run() {
    std::vector<Statement> out;
    StatementText statement;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < text_.size()) {
      std::size_t eol = text_.find('\n', pos);
      if (eol == std::string_view::npos) eol = text_.size();
      std::string_view line = text_.substr(pos, eol - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++lineNo;
      // After a last line without a newline this is one past the size, which the loop condition
      // allows for.
      pos = eol + 1;
      bool continues = false;
      statement.Add(KeptPart(line, lineNo, &continues), lineNo);
      if (continues) {
        // A newline after the backslash does not help here: at least one more line, even an empty
        // one, has to follow.
        if (pos >= text_.size()) Fail(lineNo, 0, "line continues past the end of the file");
        statement.Join();
        continue;
      }
      // Empty and comment-only lines come here as well; Tokenise adds no statement for them.
      Tokenise(statement, out);
      statement.Clear();
    }
    return out;
  }

 private:
  [[noreturn]] void Fail(int line, int column, const std::string& message) const {
    throw DefinitionError(file_, line, column, message);
  }
  [[noreturn]] void Fail(const StatementText& s, std::size_t pos, const std::string& message) const {
    int line = 0, column = 0;
    s.Locate(pos, &line, &column);
    Fail(line, column, message);
  }

  // The line without its comment and trailing blanks; a trailing backslash (outside strings) is
  // taken off and reported as a continuation.
  std::string_view KeptPart(std::string_view line, int lineNo, bool* continues) const {
    bool inString = false;
    std::size_t opened = 0;
    std::size_t end = line.size();
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (inString) {
        // Steps over the escaped character, so that \" does not end the string and a # after it is
        // still text.
        if (c == '\\' && i + 1 < line.size()) {
          ++i;
        } else if (c == '"') {
          inString = false;
        }
      } else if (c == '"') {
        inString = true;
        opened = i;
      } else if (c == '#') {
        end = i;
        break;
      }
    }
    // A string has to close on the line where it opens, hence no continuation inside one.
    if (inString) Fail(lineNo, static_cast<int>(opened) + 1, "unterminated string");
    std::string_view kept = line.substr(0, end);
    while (!kept.empty() && IsBlank(kept.back())) kept.remove_suffix(1);
    *continues = !kept.empty() && kept.back() == '\\';
    // Only one backslash goes, so a line ending in two continues and keeps the other as text. As
    // the comment was cut first, a backslash followed by blanks and a comment still continues the
    // line.
    if (*continues) kept.remove_suffix(1);
    return kept;
  }

  // Expects i on the opening quote and leaves it just past the closing one; returns the text with
  // its escapes resolved.
  std::string ReadString(const StatementText& st, std::size_t& i) const {
    const std::string& s = st.text();
    const std::size_t open = i;
    std::string out;
    ++i;  // opening quote
    while (i < s.size() && s[i] != '"') {
      if (s[i] == '\\' && i + 1 < s.size()) {
        const char n = s[i + 1];
        if (n != '"' && n != '\\') Fail(st, i, std::string("unknown escape \\") + n);
        out += n;
        i += 2;
      } else {
        out += s[i++];
      }
    }
    if (i >= s.size()) Fail(st, open, "unterminated string");
    ++i;  // closing quote
    return out;
  }

  void Tokenise(const StatementText& st, std::vector<Statement>& out) const {
    const std::string& s = st.text();
    Statement statement;
    statement.line = st.firstLine();
    std::size_t i = 0;
    while (i < s.size()) {
      if (IsBlank(s[i])) {
        ++i;
        continue;
      }
      Token t;
      // Taken before reading, because ReadString and ReadArgs move i past the token.
      st.Locate(i, &t.line, &t.column);
      if (s[i] == '"') {
        t.type = Token::kString;
        t.text = ReadString(st, i);
      } else {
        const std::size_t start = i;
        while (i < s.size() && !IsBlank(s[i]) && s[i] != '(' && s[i] != '"') ++i;
        t.text = s.substr(start, i - start);
        // The text is empty when the token starts with "(", which then becomes an attribute
        // without a name.
        t.type = !t.text.empty() && t.text[0] == '?' ? Token::kEquate : Token::kWord;
        if (i < s.size() && s[i] == '(') {
          if (t.type != Token::kWord) Fail(st, i, "unexpected \"(\" after " + t.text);
          t.type = Token::kAttribute;
          ++i;
          ReadArgs(st, i, t);
        } else if (i < s.size() && s[i] == '"') {
          Fail(st, i, "missing blank before string after " + t.text);
        }
      }
      statement.tokens.push_back(std::move(t));
    }
    if (!statement.tokens.empty()) out.push_back(std::move(statement));
  }

  // Starts just past the "(" and leaves i just past the matching ")". f() has no arguments, while
  // f(a,) has two, the second one empty: the early return applies only before the first argument
  // is stored.
  void ReadArgs(const StatementText& st, std::size_t& i, Token& t) const {
    const std::string& s = st.text();
    // Arguments up to the matching ")"; bare arguments may hold balanced parentheses.
    while (true) {
      while (i < s.size() && IsBlank(s[i])) ++i;
      if (i >= s.size()) Fail(st, s.size() - 1, "missing \")\" after " + t.text + "(");
      if (s[i] == ')' && t.args.empty()) {
        ++i;
        return;
      }
      std::string arg;
      bool quoted = false;
      if (s[i] == '"') {
        arg = ReadString(st, i);
        quoted = true;
        while (i < s.size() && IsBlank(s[i])) ++i;
      } else {
        int depth = 0;
        const std::size_t start = i;
        // Commas inside nested parentheses belong to the argument: f(a(1,2),b) gives "a(1,2)" and
        // "b". Quotes have no special meaning once a bare argument has begun.
        while (i < s.size() && (depth > 0 || (s[i] != ',' && s[i] != ')'))) {
          if (s[i] == '(') ++depth;
          if (s[i] == ')') --depth;
          ++i;
        }
        arg = s.substr(start, i - start);
        while (!arg.empty() && IsBlank(arg.back())) arg.pop_back();
      }
      t.args.push_back(std::move(arg));
      t.argQuoted.push_back(quoted);
      if (i >= s.size()) Fail(st, s.size() - 1, "missing \")\" after " + t.text + "(");
      if (s[i] == ',') {
        ++i;
        continue;
      }
      if (s[i] == ')') {
        ++i;
        return;
      }
      // Reached after a quoted argument with more text behind it, as in f("a" b); a bare argument
      // stops only at a comma, a ")" or the end.
      Fail(st, i, "expected \",\" or \")\" in " + t.text + "(");
    }
  }

  std::string_view text_;
  const std::string& file_;
};

// Escapes exactly the two characters that ReadString accepts after a backslash.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// A bare argument is written as it stands unless it would not read back as the same bare text.
// (Bare text that holds quotes is written as it stands: where it came from a parsed definition, the
// quotes pair up across the statement as they did when it was read.)
bool NeedsQuotes(std::string_view arg, bool alone) {
  // A single empty argument written bare would give f(), which reads back as no arguments; beside
  // others, as in f(,b), it survives.
  if (arg.empty()) return alone;
  // The reader trims outer blanks and takes a leading quote as the start of a string.
  if (IsBlank(arg.front()) || IsBlank(arg.back()) || arg.front() == '"') return true;
  const bool hasQuote = arg.find('"') != std::string_view::npos;
  int depth = 0;
  for (char c : arg) {
    if (c == '\n' || (c == '#' && !hasQuote)) return true;
    if (c == '(') ++depth;
    // An unmatched ")" would end the argument list early, and a comma outside parentheses would
    // split the argument: a(1,2) can stay bare, a,b cannot.
    if (c == ')' && --depth < 0) return true;
    if (c == ',' && depth == 0) return true;
  }
  return depth != 0;
}

std::string TokenText(const Token& t) {
  switch (t.type) {
    case Token::kString:
      return Quote(t.text);
    case Token::kWord:
    case Token::kEquate:
      return t.text;
    case Token::kAttribute: {
      std::string out = t.text + "(";
      for (std::size_t k = 0; k < t.args.size(); ++k) {
        if (k) out += ',';
        // argQuoted may be shorter than args in tokens built by hand; a missing flag counts as
        // bare.
        const bool quoted = k < t.argQuoted.size() && t.argQuoted[k];
        out += quoted || NeedsQuotes(t.args[k], t.args.size() == 1) ? Quote(t.args[k]) : t.args[k];
      }
      return out + ")";
    }
  }
  return t.text;
}

}  // namespace

DefinitionError::DefinitionError(const std::string& file, int line, const std::string& message)
    : DefinitionError(file, line, 0, message) {}

DefinitionError::DefinitionError(const std::string& file, int line, int column, const std::string& message)
    : std::runtime_error(Where(file, line, column) + ": " + message),
      file_(file),
      line_(line),
      column_(column),
      message_(message) {}

std::vector<Statement> Parse(std::string_view text, const std::string& fileName) {
  return Lexer(text, fileName).Run();
}

std::string Write(const std::vector<Statement>& statements, const WriteOptions& options) {
  std::string out;
  int depth = 0;
  for (const Statement& st : statements) {
    if (st.tokens.empty()) continue;
    const std::string first = Lower(st.tokens[0].text);
    const bool closes = st.tokens[0].type == Token::kWord && first == "end";
    // An "end" stands at the level of the line that opened its block; a surplus one stays at the
    // left edge.
    if (closes && depth > 0) --depth;
    const std::string indent(static_cast<std::size_t>(depth * options.indent), ' ');
    std::string line = indent;
    std::size_t lineStart = 0;
    for (std::size_t k = 0; k < st.tokens.size(); ++k) {
      const std::string piece = TokenText(st.tokens[k]);
      if (k > 0) {
        // Counts the joining blank but not the " \" added when wrapping, so a wrapped line may
        // pass the width by two. With width 20, 14 characters and a piece of 6 make 21 and wrap.
        // Tokens are not split, so a long one may exceed the width.
        if (static_cast<int>(line.size() - lineStart + 1 + piece.size()) > options.width) {
          line += " \\\n";
          lineStart = line.size();
          line += indent + std::string(static_cast<std::size_t>(2 * options.indent), ' ');
        } else {
          line += ' ';
        }
      }
      line += piece;
    }
    out += line;
    // A last word ending in a backslash would read as a continuation: continue onto an empty line,
    // which gives the word back as it stands.
    const Token& last = st.tokens.back();
    if (last.type != Token::kString && last.type != Token::kAttribute && !last.text.empty() &&
        last.text.back() == '\\') {
      // The newline that follows ends the empty line; without it the text could stop right after
      // the backslash, which Run refuses.
      out += "\\\n";
    }
    out += '\n';
    // Raised after the line is written, so only what follows is indented. The words in blockWords
    // must be lower-case, as they are compared with the lowered first word.
    if (st.tokens[0].type == Token::kWord &&
        std::find(options.blockWords.begin(), options.blockWords.end(), first) != options.blockWords.end()) {
      ++depth;
    }
  }
  return out;
}

// Ignores lines and columns, so the same tokens wrapped or indented differently are equal. Case
// matters, and so does whether an argument was quoted.
bool Equivalent(const std::vector<Statement>& a, const std::vector<Statement>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& x = a[i].tokens;
    const auto& y = b[i].tokens;
    if (x.size() != y.size()) return false;
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (x[k].type != y[k].type || x[k].text != y[k].text || x[k].args != y[k].args ||
          x[k].argQuoted != y[k].argQuoted) {
        return false;
      }
    }
  }
  return true;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace plr::deflang
