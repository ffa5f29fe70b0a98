/*
 * Translates list format strings to ListFormat and back. Parse runs one Scanner from left to right
 * and decides at each turn by the next character: a bracket opens or closes a group, anything else
 * must be a column, which ParseColumn reads up to where ParseModifiers stops. The first problem
 * ends the parse with nullopt and, when the caller passed an error string, a message. ToString
 * writes the modifiers in a fixed order, so a parsed string can come back spelled differently:
 * "40M|" becomes "40L|M".
 */
#include "platform/ui/list_format.h"

#include <cctype>

namespace plr::ui {
namespace {

// A forward cursor over the format text. It holds only a view, so the text must outlive it; the
// strings it hands out are copies.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}
  bool AtEnd() const { return pos_ >= s_.size(); }
  // Gives '\0' at the end, so callers can compare the next character without testing for the end
  // first.
  char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }
  char Next() { return AtEnd() ? '\0' : s_[pos_++]; }
  // Valid only after a Next that really took a character, because Next does not move at the end of
  // the text.
  void Back() { --pos_; }
  std::size_t pos() const { return pos_; }
  // Reads an optional minus and digits, up to 100000 either way. On failure the cursor returns to
  // where it started and *out is untouched.
  bool TakeNumber(int* out) {
    std::size_t start = pos_;
    bool negative = false;
    if (Peek() == '-') {
      negative = true;
      ++pos_;
    }
    long v = 0;
    while (!AtEnd() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
      v = v * 10 + (s_[pos_] - '0');
      // Testing inside the loop keeps v small before each multiplication, so a long run of digits
      // cannot overflow.
      if (v > 100000) return Fail(start);
      ++pos_;
    }
    // No digit was read: the cursor stands at the start, or one past it after a lone minus.
    if (pos_ == start + (negative ? 1u : 0u)) return Fail(start);
    *out = static_cast<int>(negative ? -v : v);
    return true;
  }
  // "(n)" when present.
  bool TakeParenNumber(int* out, bool* present) {
    // A missing "(" counts as success with *present false and *out unchanged; false is returned
    // only when a parenthesis was opened and its content is malformed.
    if (Peek() != '(') {
      *present = false;
      return true;
    }
    ++pos_;
    if (!TakeNumber(out) || Next() != ')') return false;
    *present = true;
    return true;
  }
  // Copies the text before the next end character and steps past that character. There is no
  // escape, so a header cannot contain "~". When the end character is missing, neither the cursor
  // nor *out changes.
  bool TakeUntil(char end, std::string* out) {
    std::size_t close = s_.find(end, pos_);
    if (close == std::string_view::npos) return false;
    *out = std::string(s_.substr(pos_, close - pos_));
    pos_ = close + 1;
    return true;
  }

 private:
  bool Fail(std::size_t start) {
    pos_ = start;
    return false;
  }
  std::string_view s_;
  std::size_t pos_ = 0;
};

bool IsAlign(char c) {
  return c == 'L' || c == 'R' || c == 'C' || c == 'D';
}

// "#n#": n is digits only and at most 100000 (a record has far fewer fields).
bool ParseFieldNumber(std::string_view digits, int* out) {
  // Six digits are just enough for 100000 and keep n far from overflow; the exact limit is tested
  // after the loop.
  if (digits.empty() || digits.size() > 6) return false;
  int n = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    n = n * 10 + (c - '0');
  }
  if (n > 100000) return false;
  *out = n;
  return true;
}

// Positions are counted from 0 in the scanner and from 1 in messages.
std::string Describe(std::size_t pos, const std::string& what) {
  return what + " at position " + std::to_string(pos + 1);
}

// Header text, header justification, picture and modifiers after the width and justification.
bool ParseModifiers(Scanner& sc, ListColumn& col, std::string* error) {
  while (!sc.AtEnd()) {
    const char c = sc.Peek();
    // A digit is the width of the next column and a bracket belongs to Parse, so both are left
    // unread.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '[' || c == ']') return true;
    sc.Next();
    // A sign before digits starts the next column (a negative width), wherever it follows.
    if (c == '-' && std::isdigit(static_cast<unsigned char>(sc.Peek()))) {
      // In "20L|-5R" the minus has been taken already; stepping back lets TakeNumber read -5 as
      // the next width.
      sc.Back();
      return true;
    }
    switch (c) {
      case '|':
        col.rightBorder = true;
        break;
      case 'M':
        col.resizable = true;
        break;
      case '_':
        col.underline = true;
        break;
      case '/':
        col.lastOnLine = true;
        break;
      case '?':
        col.locator = true;
        break;
      case '*':
        col.colours = true;
        break;
      case 'Y':
        col.style = true;
        break;
      case 'I':
        col.icon = true;
        break;
      case 'J':
        col.transparentIcon = true;
        break;
      case 'P':
        col.tip = true;
        break;
      case 'F':
        col.fixed = true;
        break;
      case 'T':
        col.tree = true;
        if (sc.Peek() == '(') {
          sc.Next();
          if (!sc.TakeUntil(')', &col.treeFlags)) {
            if (error) *error = Describe(sc.pos(), "unclosed tree flags");
            return false;
          }
        }
        break;
      case 'Z':
      case 'S': {
        int n = 0;
        bool present = false;
        // Unlike an indent, the number is required here: a bare Z or S is an error.
        if (!sc.TakeParenNumber(&n, &present) || !present) {
          if (error) *error = Describe(sc.pos(), std::string("bad ") + c + "(n)");
          return false;
        }
        (c == 'Z' ? col.columnStyle : col.scroll) = n;
        break;
      }
      case '#': {
        std::string n;
        // Kept because TakeUntil moves the cursor past the closing "#". For "40L#1x#" the message
        // then names position 5, where the number begins.
        const std::size_t at = sc.pos();
        int number = 0;
        if (!sc.TakeUntil('#', &n) || !ParseFieldNumber(n, &number)) {
          if (error) *error = Describe(at, "bad field number");
          return false;
        }
        col.fieldNumber = number;
        break;
      }
      case 'Q': {
        if (sc.Next() != '\'' || !sc.TakeUntil('\'', &col.defaultTip)) {
          if (error) *error = Describe(sc.pos(), "bad default tip");
          return false;
        }
        break;
      }
      case '~': {
        if (!sc.TakeUntil('~', &col.header)) {
          if (error) *error = Describe(sc.pos(), "unclosed header text");
          return false;
        }
        // Set even for "~~", so that an empty heading is told apart from none and ToString writes
        // it again.
        col.hasHeader = true;
        // L, R, C and D are not modifiers, so such a letter right after the closing "~" can only
        // be the header's justification.
        if (IsAlign(sc.Peek())) {
          col.headerAlign = sc.Next();
          if (!sc.TakeParenNumber(&col.headerIndent, &col.hasHeaderIndent)) {
            if (error) *error = Describe(sc.pos(), "bad header indent");
            return false;
          }
        }
        break;
      }
      case '@': {
        if (!sc.TakeUntil('@', &col.picture)) {
          if (error) *error = Describe(sc.pos(), "unclosed picture");
          return false;
        }
        return true;  // the picture ends the column
      }
      default:
        // The character has already been taken, hence the step back to name its own position.
        if (error) *error = Describe(sc.pos() - 1, std::string("unknown list format modifier '") + c + "'");
        return false;
    }
  }
  return true;
}

bool ParseColumn(Scanner& sc, ListColumn& col, std::string* error) {
  if (!sc.TakeNumber(&col.width)) {
    if (error) *error = Describe(sc.pos(), "column width expected");
    return false;
  }
  // The justification may be left out; the column then keeps 'L', and ToString writes that letter.
  if (IsAlign(sc.Peek())) {
    col.align = sc.Next();
    if (!sc.TakeParenNumber(&col.indent, &col.hasIndent)) {
      if (error) *error = Describe(sc.pos(), "bad column indent");
      return false;
    }
  }
  return ParseModifiers(sc, col, error);
}

// Writes only what differs from the defaults of ListColumn. Column style and scroll use -1 for
// "not given", so 0 is written; a field number of 0 means none.
void AppendModifiers(std::string& out, const ListColumn& c) {
  if (c.rightBorder) out += '|';
  if (c.resizable) out += 'M';
  if (c.underline) out += '_';
  if (c.lastOnLine) out += '/';
  if (c.locator) out += '?';
  if (c.colours) out += '*';
  if (c.style) out += 'Y';
  if (c.icon) out += 'I';
  if (c.transparentIcon) out += 'J';
  if (c.tree) {
    out += 'T';
    if (!c.treeFlags.empty()) out += "(" + c.treeFlags + ")";
  }
  if (c.tip) out += 'P';
  if (c.fixed) out += 'F';
  if (c.columnStyle >= 0) out += "Z(" + std::to_string(c.columnStyle) + ")";
  if (c.scroll >= 0) out += "S(" + std::to_string(c.scroll) + ")";
  if (c.fieldNumber > 0) out += "#" + std::to_string(c.fieldNumber) + "#";
  if (!c.defaultTip.empty()) out += "Q'" + c.defaultTip + "'";
}

}  // namespace

std::optional<ListFormat> ListFormat::Parse(std::string_view text, std::string* error) {
  ListFormat fmt;
  Scanner sc(text);
  int openGroup = -1;
  // Each turn takes at least one character or returns, so the loop ends.
  while (!sc.AtEnd()) {
    const char c = sc.Peek();
    if (c == '[') {
      if (openGroup >= 0) {
        if (error) *error = Describe(sc.pos(), "nested column group");
        return std::nullopt;
      }
      sc.Next();
      openGroup = static_cast<int>(fmt.groups.size());
      ListGroup g;
      // The group starts at the column about to be added. In "10L[20L30L]" one column exists at
      // the "[", so the first is 1, and at the "]" three exist, so the last is 2.
      g.firstColumn = static_cast<int>(fmt.columns.size());
      fmt.groups.push_back(g);
      continue;
    }
    if (c == ']') {
      if (openGroup < 0) {
        if (error) *error = Describe(sc.pos(), "']' without '['");
        return std::nullopt;
      }
      sc.Next();
      ListGroup& g = fmt.groups[static_cast<std::size_t>(openGroup)];
      g.lastColumn = static_cast<int>(fmt.columns.size()) - 1;
      // "[]" adds no column, which leaves the last index one below the first.
      if (g.lastColumn < g.firstColumn) {
        if (error) *error = Describe(sc.pos(), "empty column group");
        return std::nullopt;
      }
      bool present = false;
      if (!sc.TakeParenNumber(&g.width, &present)) {
        if (error) *error = Describe(sc.pos(), "bad group width");
        return std::nullopt;
      }
      if (!present) g.width = -1;
      // Group modifiers and heading: reuse the column scanner on a scratch column.
      ListColumn scratch;
      if (!ParseModifiers(sc, scratch, error)) return std::nullopt;
      // Only the heading with its justification and indent, the border and the resizable flag are
      // carried over to the group.
      g.header = scratch.header;
      g.rightBorder = scratch.rightBorder;
      g.resizable = scratch.resizable;
      g.headerAlign = scratch.headerAlign;
      g.headerIndent = scratch.headerIndent;
      g.hasHeaderIndent = scratch.hasHeaderIndent;
      openGroup = -1;
      continue;
    }
    ListColumn col;
    if (!ParseColumn(sc, col, error)) return std::nullopt;
    // Stays -1 for a column outside any group.
    col.group = openGroup;
    fmt.columns.push_back(std::move(col));
  }
  if (openGroup >= 0) {
    if (error) *error = "unclosed column group";
    return std::nullopt;
  }
  return fmt;
}

// Brackets are placed by the column indices in groups, not by ListColumn::group. Code that
// inserts, removes or moves columns must adjust firstColumn and lastColumn first.
std::string ListFormat::ToString() const {
  std::string out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ListColumn& c = columns[i];
    for (const auto& g : groups) {
      if (g.firstColumn == static_cast<int>(i)) out += '[';
    }
    out += std::to_string(c.width);
    out += c.align;
    if (c.hasIndent) out += "(" + std::to_string(c.indent) + ")";
    AppendModifiers(out, c);
    if (c.hasHeader) {
      out += "~" + c.header + "~";
      // The indent is written only behind a justification letter, since the parser looks for it
      // only there.
      if (c.headerAlign) {
        out += c.headerAlign;
        if (c.hasHeaderIndent) out += "(" + std::to_string(c.headerIndent) + ")";
      }
    }
    // The picture has to come last, because ParseModifiers ends the column after it.
    if (!c.picture.empty()) out += "@" + c.picture + "@";
    for (const auto& g : groups) {
      if (g.lastColumn != static_cast<int>(i)) continue;
      out += ']';
      if (g.width >= 0) out += "(" + std::to_string(g.width) + ")";
      if (g.rightBorder) out += '|';
      if (g.resizable) out += 'M';
      if (!g.header.empty()) {
        out += "~" + g.header + "~";
        if (g.headerAlign) {
          out += g.headerAlign;
          if (g.hasHeaderIndent) out += "(" + std::to_string(g.headerIndent) + ")";
        }
      }
    }
  }
  return out;
}

}  // namespace plr::ui
