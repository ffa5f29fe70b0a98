#include "platform/data/view.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <optional>
#include <set>
#include <unordered_map>

#include "platform/core/text.h"
#include "platform/data/company.h"
#include "platform/data/db.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/sqlite/keyset.h"
#include "platform/data/transaction.h"

namespace plr::data {

namespace {

using namespace db;      // NOLINT(google-build-using-namespace)
using namespace sqlite;  // NOLINT(google-build-using-namespace)

constexpr char kMarker = '\x01';  // stands for the next parameter until the SQL is numbered
constexpr std::size_t kStreamPage = 256;

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

struct View::Impl {
  // The unreadable values this view has reported (file, field and row, as the message names them):
  // each is told once, however often pages are read over it.
  std::set<std::string> reportedUnreadable;
  struct File {
    FileManager* manager;
    JoinKind kind;
    std::vector<JoinOn> on;
    bool single = true;  // at most one row per row of the earlier files
  };
  struct Term {
    int file, field;
    bool noCase, descending;
  };
  struct Range {
    int column;
    core::Value low, high;
    bool equal;
  };
  struct Filter {
    std::string sql;  // with kMarker for each parameter
    std::vector<core::Value> params;
  };
  // Where a row stands: its row ids and stored order values.
  struct Row {
    std::vector<std::int64_t> rowIds;
    std::vector<core::Value> order;
  };
  // The SQL of reading the view: straight from the files, or through the view's sorted copy of its
  // order (a temporary table with an index) when no index of the files serves the order.
  struct Shape {
    std::string select;  // "SELECT <row ids>, <order values>, <columns> FROM ..."
    std::string where;   // condition of the view (parameters ?1..), empty when none
    std::vector<OrderPart> parts;
    bool bindBase = true;
  };
  // A page of streamed rows, values kept flat: each row as the statement gives it, its row ids (one
  // per file), its order values (one per term), then the view's columns.
  struct StreamPage {
    std::vector<sqlite::Cell> cells;  // rows x (files + terms + columns)
    db::CellText text;                // bytes of the text cells
    std::size_t rows = 0;
    // The page holds the last rows of the view in its direction, read in a read transaction: the
    // state it reads does not change while that transaction lasts, so until it ends the end is known
    // without asking again. `lastRead` is that transaction (ReadTransaction::Current).
    bool last = false;
    std::uint64_t lastRead = 0;
    // The end is known: the page is the last one and the read that found it is still open.
    bool LastKnown() const { return last && lastRead == ReadTransaction::Current(); }
    // The cells keep their size (rows are written over), so that a page's cells are made once.
    void Clear() {
      text.clear();
      rows = 0;
      last = false;
      lastRead = 0;
    }
  };

  std::vector<File> files;
  std::vector<std::string> fieldNames;  // explicit view fields; empty = all
  std::string orderText;
  std::vector<Term> terms;
  std::vector<Range> ranges;
  std::vector<Filter> filters;
  std::vector<RowPredicate> predicates;
  std::unordered_map<std::string, int> columnIndex;  // upper-case "PRE:NAME" -> column

  // Built SQL.
  bool built = false;
  Shape plain, sorted;
  // The statements of a query, by way of reading (see Query); made again when the view is built again.
  std::unordered_map<int, std::vector<std::string>> queryTexts;
  std::string from;  // " FROM ... JOIN ..."
  std::vector<core::Value> baseParams;
  std::vector<std::size_t> rangeParams;  // where each range's values stand in baseParams
  std::vector<OrderPart> orderParts;     // terms, then the row ids that make a row's place unique
  std::vector<const FieldDef*> orderFields;
  std::vector<std::size_t> tieFiles;  // files whose row ids follow the terms in the order
  bool tieDescending = false;         // those row ids run downwards (terms whose first one descends)
  bool uniqueOrder = false;           // the order is a unique key of the primary file
  int served = -1;                    // 1: an index serves the order; 0: the sorted copy is used
  std::string sortTable, sortCreate, sortFill;
  bool sortBuilt = false;
  const void* sortConnection = nullptr;
  std::uint64_t sortGeneration = 0, sortWrites = 0;
  std::int64_t sortVersion = -1;

  // How a column of the stream goes into its buffer, worked out once per page (see DecodePlan).
  struct Decode : sqlite::CellDecode {
    std::size_t file = 0;
  };

  // Stream.
  enum class At { kClosed, kBoth, kStart, kEnd, kRow } at = At::kClosed;
  StreamPage page;
  std::vector<Decode> decode;               // per column of the view (pages of rows and the stream)
  bool decodeMade = false;                  // `decode` follows the view's columns (see DecodePlan)
  std::vector<db::ColumnValue> rowColumns;  // the values of one page row as read, texts in place
  std::vector<void*> records;               // the buffer of each file holding a row of the stream's row
  std::size_t pagePos = 0;
  std::size_t pageWidth = 0;  // values a row of the stream page holds (files + terms + columns)
  bool pageForward = true;
  bool streamSnapshot = false;  // the sorted copy was taken for this stream
  Row position;                 // last row handed out (or the position opened at)
  // The row of the page last handed out, when `position` has not yet been made from it (SettlePosition).
  std::size_t positionRow = 0;
  bool positionPending = false;
  bool currentDirty = false;

  // Makes `position` from the page row last handed out, when that is still to be done: a stream
  // hands out many rows whose position no one asks for.
  void SettlePosition() {
    if (!positionPending) return;
    positionPending = false;
    const std::size_t n = files.size(), t = terms.size();
    const sqlite::Cell* row = &page.cells[positionRow * (n + t + decode.size())];
    position.rowIds.resize(n);
    for (std::size_t f = 0; f < n; ++f)
      position.rowIds[f] = row[f].type == db::kTypeInteger ? row[f].Int() : 0;
    position.order.resize(t);
    for (std::size_t i = 0; i < t; ++i) sqlite::CellStored(row[n + i], page.text.bytes(), position.order[i]);
  }
  static Position PositionOf(const Row& row) {
    Position p;
    p.orderValues_ = row.order;
    p.rowIds_ = row.rowIds;
    return p;
  }
  static Position PositionOf(Row&& row) {
    Position p;
    p.orderValues_ = std::move(row.order);
    p.rowIds_ = std::move(row.rowIds);
    return p;
  }
  // Sets `p` (its storage kept) to the position whose row ids, then order values, are the values at
  // `values`; answers its row ids.
  static const std::vector<std::int64_t>& ReadPosition(const Impl& m, const db::ColumnValue* values,
                                                       Position& p) {
    const std::size_t files = m.files.size(), terms = m.terms.size();
    p.rowIds_.resize(files);
    for (std::size_t i = 0; i < files; ++i)
      p.rowIds_[i] = values[i].type == db::kTypeInteger ? static_cast<std::int64_t>(values[i].bits) : 0;
    p.orderValues_.resize(terms);
    for (std::size_t i = 0; i < terms; ++i) sqlite::ColumnStoredInto(values[files + i], p.orderValues_[i]);
    return p.rowIds_;
  }
  // The row a position stands for; ok = false when the position does not belong to this order.
  static Row RowOf(const Impl& m, const Position& p, bool& ok) {
    Row row;
    ok = !p.rowIds_.empty() && p.orderValues_.size() == m.terms.size() && p.rowIds_.size() == m.files.size();
    if (ok) {
      row.order = p.orderValues_;
      row.rowIds = p.rowIds_;
    }
    return row;
  }

  const FileSchema& Schema(int file) const { return files[static_cast<std::size_t>(file)].manager->Schema(); }
  const FieldDef& FieldOf(int file, int field) const {
    return Schema(file).fields[static_cast<std::size_t>(field)];
  }
  std::string Alias(int file) const { return "t" + std::to_string(file); }
  std::string ColumnSql(int file, int field) const {
    return Alias(file) + "." + Quote(FieldOf(file, field).name);
  }  // The column as its buffer reads it: a field of an outer-joined file is blank or zero where no row
  // joins (its cleared buffer), so that orders and filters treat such rows as the buffers show them.
  std::string ValueSql(int file, int field) const {
    const std::string col = ColumnSql(file, field);
    if (file == 0 || files[static_cast<std::size_t>(file)].kind == JoinKind::kInner) return col;
    const FieldDef& f = FieldOf(file, field);
    switch (sqlite::StorageOf(f)) {
      case sqlite::Storage::kText:
        return "COALESCE(" + col + ", '')";
      case sqlite::Storage::kWide:
        return "COALESCE(" + col + ", '" + sqlite::EncodeWide(core::Decimal(), f.size, f.places) + "')";
      default:
        return "COALESCE(" + col + ", 0)";
    }
  }
};

View::View(FileManager& primary) : impl_(std::make_unique<Impl>()) {
  impl_->files.push_back({&primary, JoinKind::kInner, {}, true});
  Fields({});
}

FileManager& View::File(int i) const {
  return *impl_->files.at(static_cast<std::size_t>(i)).manager;
}
int View::FileCount() const {
  return static_cast<int>(impl_->files.size());
}

namespace {

// Resolves "PRE:Name" to (file, field) among the files of a view; {-1,-1} when unknown.
std::pair<int, int> Resolve(const std::vector<View::Impl::File>& files, std::string_view name, int limit) {
  const auto colon = name.find(':');
  for (int i = 0; i < limit; ++i) {
    const FileSchema& s = files[static_cast<std::size_t>(i)].manager->Schema();
    if (colon == std::string_view::npos && i > 0) break;
    const int f = s.FieldIndex(name);
    if (f >= 0) return {i, f};
  }
  return {-1, -1};
}

}  // namespace

View& View::Join(FileManager& file, std::vector<JoinOn> on, JoinKind kind) {
  Impl& m = *impl_;
  const int index = static_cast<int>(m.files.size());
  m.files.push_back({&file, kind, std::move(on), true});
  Impl::File& joined = m.files.back();
  // Check the conditions and find out whether they pin a unique key of the joined file.
  std::vector<int> pinned;
  for (const auto& c : joined.on) {
    const int f = file.Schema().FieldIndex(c.field);
    if (f < 0) throw ViewError("join field " + c.field + " is not a field of " + file.Schema().name);
    if (!c.other.empty() && Resolve(m.files, c.other, index).first < 0) {
      throw ViewError("join field " + c.other + " is not a field of an earlier file of the view");
    }
    pinned.push_back(f);
  }
  joined.single = false;
  for (const auto& k : file.Schema().keys) {
    if (!k.unique()) continue;
    bool all = true;
    for (int f : k.fieldIndexes) all = all && std::find(pinned.begin(), pinned.end(), f) != pinned.end();
    if (all) joined.single = true;
  }
  Fields(m.fieldNames);
  return *this;
}

View& View::Fields(const std::vector<std::string>& names) {
  Impl& m = *impl_;
  Close();
  m.fieldNames = names;
  m.decodeMade = false;
  columns_.clear();
  m.columnIndex.clear();
  auto add = [&](int file, int field) {
    const FileSchema& s = m.Schema(file);
    std::string name = s.prefix + ":" + s.fields[static_cast<std::size_t>(field)].name;
    const std::string upper = UpperAscii(name);
    if (m.columnIndex.count(upper)) return;
    m.columnIndex[upper] = static_cast<int>(columns_.size());
    columns_.push_back({file, field, std::move(name)});
  };
  if (names.empty()) {
    for (int i = 0; i < static_cast<int>(m.files.size()); ++i) {
      for (int f = 0; f < static_cast<int>(m.Schema(i).fields.size()); ++f) add(i, f);
    }
  } else {
    for (const auto& n : names) {
      const auto [file, field] = Resolve(m.files, n, static_cast<int>(m.files.size()));
      if (file < 0) throw ViewError(n + " is not a field of the view's files");
      add(file, field);
    }
  }
  m.built = false;
  return *this;
}

int View::ColumnIndex(std::string_view field) const {
  std::string upper = UpperAscii(field);
  if (upper.find(':') == std::string::npos) upper = UpperAscii(impl_->Schema(0).prefix) + ":" + upper;
  auto it = impl_->columnIndex.find(upper);
  return it == impl_->columnIndex.end() ? -1 : it->second;
}

const core::Value& View::Value(const ViewRow& row, std::string_view field) const {
  const int c = ColumnIndex(field);
  if (c < 0 || static_cast<std::size_t>(c) >= row.values.size())
    throw ViewError(std::string(field) + " is not a field of the view");
  return row.values[static_cast<std::size_t>(c)];
}

View& View::Order(std::string_view keyOrTerms) {
  Impl& m = *impl_;
  Close();
  std::vector<Impl::Term> terms;
  int primaryKey = -1;
  std::string_view text = core::ClipView(keyOrTerms);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty()) {
    const FileSchema& primary = m.Schema(0);
    const int k = primary.KeyIndex(text);
    primaryKey = k;
    if (k >= 0) {
      const KeyDef& key = primary.keys[static_cast<std::size_t>(k)];
      for (std::size_t i = 0; i < key.parts.size(); ++i) {
        const int f = key.fieldIndexes[i];
        terms.push_back({0, f, key.noCase() && primary.fields[static_cast<std::size_t>(f)].IsText(),
                         key.parts[i].descending});
      }
    } else {
      std::size_t start = 0;
      const std::string all(text);
      while (start <= all.size()) {
        std::size_t comma = all.find(',', start);
        if (comma == std::string::npos) comma = all.size();
        std::string term = all.substr(start, comma - start);
        start = comma + 1;
        const auto b = term.find_first_not_of(' ');
        const auto e = term.find_last_not_of(' ');
        if (b == std::string::npos) throw ViewError("empty order term in \"" + all + "\"");
        term = term.substr(b, e - b + 1);
        bool descending = false;
        if (term[0] == '+' || term[0] == '-') {
          descending = term[0] == '-';
          term.erase(0, 1);
        }
        bool upper = false;
        const std::string head = UpperAscii(term.substr(0, std::min<std::size_t>(6, term.size())));
        if (head == "UPPER(" && term.back() == ')') {
          upper = true;
          term = term.substr(6, term.size() - 7);
        }
        const int c = ColumnIndex(term);
        if (c < 0) throw ViewError("order term " + term + " is not a field of the view");
        const ViewColumn& col = columns_[static_cast<std::size_t>(c)];
        terms.push_back({col.file, col.field, upper && m.FieldOf(col.file, col.field).IsText(), descending});
        if (comma == all.size()) break;
      }
    }
  }
  m.orderText = std::string(text);
  // Ties under terms follow the first term's direction: one index of a list order (first part
  // ascending, then the row id) then serves the order and its reverse. A key's ties keep file order,
  // as its index holds them.
  m.tieDescending = !terms.empty() && terms.front().descending && primaryKey < 0;
  m.uniqueOrder = primaryKey >= 0 && m.Schema(0).keys[static_cast<std::size_t>(primaryKey)].unique();
  m.terms = std::move(terms);
  m.built = false;
  return *this;
}

View& View::RangeEquals(std::string_view field, core::Value value) {
  Close();
  const int c = ColumnIndex(field);
  if (c < 0) throw ViewError(std::string(field) + " is not a field of the view");
  impl_->ranges.push_back({c, value, value, true});
  impl_->built = false;
  return *this;
}

View& View::RangeBetween(std::string_view field, core::Value low, core::Value high) {
  Close();
  const int c = ColumnIndex(field);
  if (c < 0) throw ViewError(std::string(field) + " is not a field of the view");
  impl_->ranges.push_back({c, std::move(low), std::move(high), false});
  impl_->built = false;
  return *this;
}

View& View::Rerange(std::size_t index, core::Value value) {
  core::Value high = value;
  return Rerange(index, std::move(value), std::move(high));
}

View& View::Rerange(std::size_t index, core::Value low, core::Value high) {
  Close();
  Impl& m = *impl_;
  if (index >= m.ranges.size()) throw ViewError("the view has no range " + std::to_string(index + 1));
  Impl::Range& r = m.ranges[index];
  r.low = std::move(low);
  // A range of one value stays one: its value is its low and its high.
  r.high = r.equal ? r.low : std::move(high);
  if (!m.built) return *this;
  const ViewColumn& col = columns_[static_cast<std::size_t>(r.column)];
  const FieldDef& def = m.FieldOf(col.file, col.field);
  const std::size_t at = m.rangeParams[index];
  m.baseParams[at] = EncodeConstant(def, r.low);
  if (!r.equal) m.baseParams[at + 1] = EncodeConstant(def, r.high);
  // A sorted copy holds the rows of the old range: it is made again on the next read.
  m.sortBuilt = false;
  return *this;
}

View& View::ClearRanges() {
  Close();
  impl_->ranges.clear();
  impl_->built = false;
  return *this;
}

View& View::ClearFilters() {
  Close();
  impl_->filters.clear();
  impl_->predicates.clear();
  impl_->built = false;
  return *this;
}

View& View::Filter(RowPredicate predicate) {
  Close();
  impl_->predicates.push_back(std::move(predicate));
  return *this;
}

// --- expression filters ---

namespace {

struct Token {
  enum Kind { kEnd, kName, kNumber, kText, kParam, kOp, kOpen, kClose, kComma } kind = kEnd;
  std::string text;
};

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}
  Token Next() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    Token t;
    if (i_ >= s_.size()) return t;
    const char c = s_[i_];
    if (c == '\'') {
      ++i_;
      t.kind = Token::kText;
      while (true) {
        if (i_ >= s_.size()) throw ViewError("unterminated text in filter");
        if (s_[i_] == '\'') {
          if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
            t.text += '\'';
            i_ += 2;
            continue;
          }
          ++i_;
          break;
        }
        t.text += s_[i_++];
      }
      return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
      t.kind = Token::kNumber;
      while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.'))
        t.text += s_[i_++];
      return t;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      t.kind = Token::kName;
      while (i_ < s_.size() &&
             (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' || s_[i_] == ':')) {
        t.text += s_[i_++];
      }
      return t;
    }
    ++i_;
    switch (c) {
      case '?':
        t.kind = Token::kParam;
        return t;
      case '(':
        t.kind = Token::kOpen;
        return t;
      case ')':
        t.kind = Token::kClose;
        return t;
      case ',':
        t.kind = Token::kComma;
        return t;
      case '=':
        t.kind = Token::kOp;
        t.text = "=";
        return t;
      case '<':
      case '>':
      case '~':
      case '!':
      case '&':
        t.kind = Token::kOp;
        t.text = c;
        if (i_ < s_.size() && (s_[i_] == '=' || (c == '<' && s_[i_] == '>'))) t.text += s_[i_++];
        return t;
      case '-':
        // A negative number.
        if (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) {
          t.kind = Token::kNumber;
          t.text = "-";
          while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.'))
            t.text += s_[i_++];
          return t;
        }
        break;
      default:
        break;
    }
    throw ViewError(std::string("unexpected character '") + c + "' in filter");
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// How deep parentheses and NOT may nest in a filter expression, and how many conditions it may
// have: within what the database's parser and expression tree take for any shape of filter.
constexpr int kMaxFilterDepth = 16;
constexpr int kMaxFilterConditions = 500;

// Whether SQL text is one parenthesised group: its first "(" closes at its last character (quoted
// names and texts skipped).
bool Balanced(std::string_view s) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0 && i + 1 != s.size()) {
      return false;
    }
  }
  return depth == 0;
}

struct Operand {
  enum Kind { kField, kConstant } kind = kConstant;
  int file = -1, field = -1;
  bool upper = false;
  core::Value value;  // constant (field value form)
};

class FilterCompiler {
 public:
  FilterCompiler(const View& view, const View::Impl& impl, std::string_view text,
                 std::vector<core::Value> params)
      : view_(view), impl_(impl), lexer_(text), params_(std::move(params)) {
    Advance();
  }

  View::Impl::Filter Compile() {
    std::string sql = Or();
    if (tok_.kind != Token::kEnd) throw ViewError("unexpected \"" + tok_.text + "\" in filter");
    if (nextParam_ != params_.size())
      throw ViewError("filter has " + std::to_string(nextParam_) + " ? marks but " +
                      std::to_string(params_.size()) + " values");
    return {sql, std::move(out_)};
  }

 private:
  void Advance() { tok_ = lexer_.Next(); }
  bool IsWord(const char* w) const { return tok_.kind == Token::kName && UpperAscii(tok_.text) == w; }

  // A chain of conditions joined by one operator is one flat SQL term ("(a AND b AND c)"): nesting
  // it per condition would make SQL the database's parser refuses after about a hundred of them.
  std::string Or() { return Chain("OR", &FilterCompiler::And); }
  std::string And() { return Chain("AND", &FilterCompiler::Not); }
  // Terms of `term` joined by the operator `word`: one term as it is, several in one parenthesis.
  std::string Chain(const char* word, std::string (FilterCompiler::*term)()) {
    std::string s = (this->*term)();
    if (!IsWord(word)) return s;
    s = "(" + s;
    while (IsWord(word)) {
      Advance();
      s += std::string(" ") + word + " " + (this->*term)();
    }
    return s + ")";
  }
  // Parentheses and NOT nest; each level is counted, and a filter nested deeper than
  // kMaxFilterDepth is refused before it can exhaust the stack or the database's parser.
  struct Level {
    explicit Level(int& depth) : depth_(depth) {
      if (++depth_ > kMaxFilterDepth)
        throw ViewError("filter is nested more than " + std::to_string(kMaxFilterDepth) +
                        " levels deep (parentheses and NOT)");
    }
    ~Level() { --depth_; }
    int& depth_;
  };
  std::string Not() {
    if (IsWord("NOT") || (tok_.kind == Token::kOp && tok_.text == "~")) {
      const Level level(depth_);
      Advance();
      return "(NOT " + Not() + ")";
    }
    return Comparison();
  }
  std::string Comparison() {
    if (++conditions_ > kMaxFilterConditions)
      throw ViewError("filter has more than " + std::to_string(kMaxFilterConditions) + " conditions");
    if (tok_.kind == Token::kOpen) {
      const Level level(depth_);
      Advance();
      std::string s = Or();
      Expect(Token::kClose, ")");
      return s.front() == '(' && s.back() == ')' && Balanced(s) ? s : "(" + s + ")";
    }
    const Operand left = Term();
    if (tok_.kind != Token::kOp) return Truth(left);
    std::string op = tok_.text;
    if (op == "<>" || op == "~=" || op == "!=") {
      op = "<>";
    } else if (op != "=" && op != "<" && op != "<=" && op != ">" && op != ">=") {
      throw ViewError("unknown operator " + op + " in filter");
    }
    Advance();
    const Operand right = Term();
    return Compare(left, op, right);
  }

  void Expect(Token::Kind kind, const char* what) {
    if (tok_.kind != kind) throw ViewError(std::string("expected ") + what + " in filter");
    Advance();
  }

  Operand Term() {
    Operand o;
    switch (tok_.kind) {
      case Token::kNumber: {
        auto d = core::Decimal::Parse(tok_.text);
        if (!d) throw ViewError("bad number " + tok_.text + " in filter");
        o.value = core::Value(*d);
        Advance();
        return o;
      }
      case Token::kText:
        o.value = core::Value(tok_.text);
        Advance();
        return o;
      case Token::kParam:
        if (nextParam_ >= params_.size()) throw ViewError("filter has more ? marks than values");
        o.value = params_[nextParam_++];
        Advance();
        return o;
      case Token::kName: {
        const std::string word = UpperAscii(tok_.text);
        if (word == "UPPER" || word == "CLIP") {
          Advance();
          Expect(Token::kOpen, "(");
          Operand inner = Term();
          Expect(Token::kClose, ")");
          if (word == "UPPER") {
            inner.upper = true;
            if (inner.kind == Operand::kConstant)
              inner.value = core::Value(core::Upper(detail::ValueAsString(inner.value)));
          } else if (inner.kind == Operand::kConstant) {
            inner.value = core::Value(core::Clip(detail::ValueAsString(inner.value)));
          }
          return inner;
        }
        const int c = view_.ColumnIndex(tok_.text);
        if (c < 0) throw ViewError(tok_.text + " is not a field of the view");
        const ViewColumn& col = view_.Columns()[static_cast<std::size_t>(c)];
        o.kind = Operand::kField;
        o.file = col.file;
        o.field = col.field;
        Advance();
        return o;
      }
      default:
        throw ViewError("expected a field, a value or ? in filter");
    }
  }

  const FieldDef& Def(const Operand& o) const { return impl_.FieldOf(o.file, o.field); }

  std::string FieldSql(const Operand& o) const {
    std::string s = impl_.ValueSql(o.file, o.field);
    return o.upper && Def(o).IsText() ? "plr_upper(" + s + ")" : s;
  }

  std::string ConstantSql(const Operand& constant, const FieldDef& like) {
    out_.push_back(EncodeConstant(like, constant.value));
    return std::string(1, kMarker);
  }

  std::string Truth(const Operand& o) {
    if (o.kind != Operand::kField) throw ViewError("a filter condition needs a field");
    const FieldDef& f = Def(o);
    switch (StorageOf(f)) {
      case Storage::kText:
        return FieldSql(o) + " <> ''";
      case Storage::kWide:
        out_.push_back(core::Value(EncodeWide(core::Decimal(), f.size, f.places)));
        return FieldSql(o) + " <> " + std::string(1, kMarker);
      default:
        return FieldSql(o) + " <> 0";
    }
  }

  // The SQL of a numeric field scaled to `places` places (integers and narrow decimals), or as a real.
  std::string Numeric(const Operand& o, int places, bool real) const {
    const FieldDef& f = Def(o);
    const std::string s = FieldSql(o);
    const int own = f.type == FieldType::kDecimal ? f.places : 0;
    if (StorageOf(f) == Storage::kReal) return s;
    if (real) return own == 0 ? s : "(" + s + " / " + std::to_string(std::pow(10.0, own)) + ")";
    if (own == places) return s;
    std::string factor = "1";
    for (int i = own; i < places; ++i) factor += "0";
    return "(" + s + " * " + factor + ")";
  }

  std::string Compare(const Operand& a, const std::string& op, const Operand& b) {
    if (a.kind == Operand::kField && b.kind == Operand::kField) {
      const FieldDef& fa = Def(a);
      const FieldDef& fb = Def(b);
      const Storage sa = StorageOf(fa), sb = StorageOf(fb);
      if (sa == Storage::kText && sb == Storage::kText) return FieldSql(a) + " " + op + " " + FieldSql(b);
      if (sa == Storage::kWide || sb == Storage::kWide) {
        if (sa == sb && fa.size == fb.size && fa.places == fb.places)
          return FieldSql(a) + " " + op + " " + FieldSql(b);
        throw ViewError("cannot compare " + fa.name + " with " + fb.name + " in filter");
      }
      if (sa == Storage::kText || sb == Storage::kText) {
        throw ViewError("cannot compare text with a number in filter (" + fa.name + ", " + fb.name + ")");
      }
      const bool real = sa == Storage::kReal || sb == Storage::kReal;
      const int places = std::max(fa.type == FieldType::kDecimal ? fa.places : 0,
                                  fb.type == FieldType::kDecimal ? fb.places : 0);
      return Numeric(a, places, real) + " " + op + " " + Numeric(b, places, real);
    }
    if (a.kind == Operand::kField) {
      const FieldDef& f = Def(a);
      Operand c = b;
      if (a.upper && f.IsText()) c.value = core::Value(core::Upper(detail::ValueAsString(c.value)));
      return FieldSql(a) + " " + op + " " + ConstantSql(c, f);
    }
    if (b.kind == Operand::kField) {
      const FieldDef& f = Def(b);
      Operand c = a;
      if (b.upper && f.IsText()) c.value = core::Value(core::Upper(detail::ValueAsString(c.value)));
      return ConstantSql(c, f) + " " + op + " " + FieldSql(b);
    }
    throw ViewError("a filter comparison needs a field");
  }

  const View& view_;
  const View::Impl& impl_;
  Lexer lexer_;
  Token tok_;
  std::vector<core::Value> params_;
  std::size_t nextParam_ = 0;
  int depth_ = 0;
  int conditions_ = 0;
  std::vector<core::Value> out_;
};

}  // namespace

View& View::Filter(std::string_view expression, std::vector<core::Value> params) {
  Close();
  FilterCompiler compiler(*this, *impl_, expression, std::move(params));
  impl_->filters.push_back(compiler.Compile());
  impl_->built = false;
  return *this;
}

// --- building and running the query ---

namespace {

std::atomic<std::uint64_t> sortTables{0};

// Replaces each parameter marker with ?n, n counting from `next`.
std::string Number(const std::string& sql, int& next) {
  std::string out;
  for (char c : sql) {
    if (c == kMarker) {
      out += "?" + std::to_string(next++);
    } else {
      out += c;
    }
  }
  return out;
}

std::string TermSql(const View::Impl& m, const View::Impl::Term& t) {
  return m.ValueSql(t.file, t.field);
}

void Build(View& view, View::Impl& m) {
  if (m.built) return;
  m.queryTexts.clear();
  const auto& columns = view.Columns();
  int next = 1;
  m.baseParams.clear();
  // Order: the terms, then the row ids that make every row's place unique.
  m.orderParts.clear();
  m.orderFields.clear();
  for (const auto& t : m.terms) {
    m.orderParts.push_back({TermSql(m, t), t.noCase, t.descending});
    m.orderFields.push_back(&m.FieldOf(t.file, t.field));
  }
  m.orderParts.push_back({"t0.rowid", false, m.tieDescending});
  m.tieFiles = {0};
  for (std::size_t i = 1; i < m.files.size(); ++i) {
    if (m.files[i].single) continue;
    m.orderParts.push_back(
        {"COALESCE(" + m.Alias(static_cast<int>(i)) + ".rowid, 0)", false, m.tieDescending});
    m.tieFiles.push_back(i);
  }

  std::string rowIds, orderValues, values;
  for (std::size_t i = 0; i < m.files.size(); ++i)
    rowIds += (i ? ", " : "") + m.Alias(static_cast<int>(i)) + ".rowid";
  for (const auto& t : m.terms) orderValues += ", " + TermSql(m, t);
  for (const auto& c : columns) values += ", " + m.ColumnSql(c.file, c.field);

  std::string from = " FROM " + Quote(m.Schema(0).table) + " AS t0";
  for (std::size_t i = 1; i < m.files.size(); ++i) {
    const auto& f = m.files[i];
    const int fi = static_cast<int>(i);
    from += (f.kind == JoinKind::kInner ? " JOIN " : " LEFT JOIN ") + Quote(f.manager->Schema().table) +
            " AS " + m.Alias(fi);
    std::string on;
    for (const auto& c : f.on) {
      const int field = f.manager->Schema().FieldIndex(c.field);
      const FieldDef& def = m.FieldOf(fi, field);
      on += (on.empty() ? "" : " AND ") + m.ColumnSql(fi, field) + " = ";
      if (!c.other.empty()) {
        const auto [of, ofield] = Resolve(m.files, c.other, fi);
        on += m.ColumnSql(of, ofield);
      } else {
        on += "?" + std::to_string(next++);
        m.baseParams.push_back(EncodeConstant(def, c.value));
      }
    }
    from += " ON " + (on.empty() ? std::string("1") : on);
  }
  m.from = from;

  std::string where;
  m.rangeParams.clear();
  for (const auto& r : m.ranges) {
    m.rangeParams.push_back(m.baseParams.size());
    const ViewColumn& col = columns[static_cast<std::size_t>(r.column)];
    const FieldDef& def = m.FieldOf(col.file, col.field);
    // A range on a field the order compares without case follows the order's rule, so its index serves.
    bool noCase = false;
    for (const auto& t : m.terms) noCase = noCase || (t.file == col.file && t.field == col.field && t.noCase);
    const std::string collate = noCase ? " COLLATE PLRNOCASE" : "";
    const std::string sql = m.ColumnSql(col.file, col.field) + (NoCaseOnBothSides() ? collate : "");
    where += where.empty() ? "" : " AND ";
    if (r.equal) {
      where += sql + " = ?" + std::to_string(next++) + collate;
      m.baseParams.push_back(EncodeConstant(def, r.low));
    } else {
      where += sql + " >= ?" + std::to_string(next++) + collate;
      m.baseParams.push_back(EncodeConstant(def, r.low));
      where += " AND " + sql + " <= ?" + std::to_string(next++) + collate;
      m.baseParams.push_back(EncodeConstant(def, r.high));
    }
  }
  for (const auto& f : m.filters) {
    where += (where.empty() ? "" : " AND ") + Number(f.sql, next);
    for (const auto& p : f.params) m.baseParams.push_back(p);
  }

  m.plain = {"SELECT " + rowIds + orderValues + values + from, where, m.orderParts, true};

  // The sorted copy: one row per view row in order, with the order values and the row ids, and an
  // index in the order; the view's rows are then read through it.
  if (m.sortTable.empty()) m.sortTable = "plr_sort_" + std::to_string(++sortTables);
  const std::string table = Quote(m.sortTable);
  std::string cols, sortedIds, sortedOrder, tie;
  std::vector<OrderPart> parts;
  for (std::size_t i = 0; i < m.terms.size(); ++i) {
    const std::string o = "o" + std::to_string(i);
    cols += o + ", ";
    sortedOrder += ", s." + o;
    parts.push_back({"s." + o, m.terms[i].noCase, m.terms[i].descending});
  }
  std::string fill = "INSERT INTO temp." + table + " (";
  std::string fillValues;
  for (std::size_t i = 0; i < m.terms.size(); ++i) fillValues += TermSql(m, m.terms[i]) + ", ";
  std::string sortedFrom =
      " FROM temp." + table + " AS s JOIN " + Quote(m.Schema(0).table) + " AS t0 ON t0.rowid = s.r0";
  for (std::size_t i = 0; i < m.files.size(); ++i) {
    const std::string r = "r" + std::to_string(i);
    cols += r + (i + 1 < m.files.size() ? ", " : "");
    sortedIds += (i ? ", s." : "s.") + r;
    fillValues += (i ? ", COALESCE(" + m.Alias(static_cast<int>(i)) + ".rowid, 0)" : std::string("t0.rowid"));
    if (i > 0) {
      sortedFrom += " LEFT JOIN " + Quote(m.files[i].manager->Schema().table) + " AS " +
                    m.Alias(static_cast<int>(i)) + " ON " + m.Alias(static_cast<int>(i)) + ".rowid = s." + r;
    }
  }
  for (std::size_t f : m.tieFiles) parts.push_back({"s.r" + std::to_string(f), false, m.tieDescending});
  // The key of the copy is the order itself: rows go in already sorted, and seeks use it directly.
  std::string key;
  for (const auto& p : parts) {
    key += (key.empty() ? "" : ", ") + p.expr.substr(2) + (p.noCase ? " COLLATE PLRNOCASE" : "") +
           (p.descending ? " DESC" : "");
  }
  m.sortCreate = "CREATE TEMP TABLE " + table + " (" + cols + ", PRIMARY KEY (" + key + ")) WITHOUT ROWID";
  m.sortFill = fill + cols + ") SELECT " + fillValues + from + (where.empty() ? "" : " WHERE " + where) +
               " ORDER BY " + OrderBy(m.orderParts, true);
  m.sorted = {"SELECT " + sortedIds + sortedOrder + values + sortedFrom, "", parts, false};
  m.served = m.terms.empty() ? 1 : -1;
  m.sortBuilt = false;
  m.built = true;
}

void DropSorted(View::Impl& m) {
  if (!m.sortBuilt) return;
  m.sortBuilt = false;
  Connection* c = ExistingThreadConnection();
  if (c != nullptr && c == m.sortConnection && c->generation() == m.sortGeneration) {
    c->Exec("DROP TABLE IF EXISTS temp." + Quote(m.sortTable));
  }
}

// Makes sure the sorted copy exists; with `refresh`, also that it reflects every change since it was taken.
Status EnsureSorted(View::Impl& m, Connection* c, bool refresh) {
  const bool same = m.sortBuilt && m.sortConnection == c && m.sortGeneration == c->generation();
  const std::int64_t version = c->DataVersion();
  if (same && (!refresh || (m.sortWrites == c->writes() && m.sortVersion == version))) return Status::kOk;
  const std::string& label = m.files[0].manager->Label();
  int rc = c->Exec("DROP TABLE IF EXISTS temp." + Quote(m.sortTable));
  if (rc == kOk) rc = c->Exec(m.sortCreate);
  if (rc == kOk) {
    Statement st;
    rc = c->Prepare(m.sortFill, st);
    if (rc == kOk) {
      int p = 1;
      for (const auto& v : m.baseParams) BindStored(*st, p++, v);
      rc = st->Step();
      if (rc == kDone) rc = kOk;
    }
  }
  if (rc != kOk) {
    const Status s = c->Fail(rc, {label, "Reading"});
    c->Exec("DROP TABLE IF EXISTS temp." + Quote(m.sortTable));
    m.sortBuilt = false;
    return s;
  }
  m.sortBuilt = true;
  m.sortConnection = c;
  m.sortGeneration = c->generation();
  m.sortWrites = c->writes();
  m.sortVersion = version;
  return Status::kOk;
}

// The connection for reading the view, with every file's table ready.
Connection* ReadConnection(View::Impl& m) {
  Connection* c = nullptr;
  for (const auto& f : m.files) {
    c = ThreadConnectionFor(f.manager->Schema(), {f.manager->Label(), "Reading"});
    if (c == nullptr) return nullptr;
  }
  return c;
}

// Whether the order needs a sort of every row (no index serves it).
bool NeedsSort(View::Impl& m, Connection* c) {
  std::string sql = m.plain.select;
  if (!m.plain.where.empty()) sql += " WHERE " + m.plain.where;
  sql += " ORDER BY " + OrderBy(m.plain.parts, true) + " LIMIT 30";
  return c->PlanSortsAll(sql);
}

// One query of the view: up to `count` rows after the position `from` (from the start or end when
// null; at or after it when inclusive; after leading order values when `locator`), in the direction
// of reading. `row` is called with the statement on each row.
template <class OnRow>
Status Query(View& view, View::Impl& m, const View::Impl::Row* from, bool inclusive, bool forward,
             std::size_t count, const std::vector<core::Value>* locator, bool refresh, OnRow&& row) {
  Build(view, m);
  const std::string& label = m.files[0].manager->Label();
  Connection* c = ReadConnection(m);
  if (c == nullptr) return LastError().status();
  if (m.served < 0) m.served = NeedsSort(m, c) ? 0 : 1;
  if (m.served == 0) {
    const Status s = EnsureSorted(m, c, refresh);
    if (s != Status::kOk) return s;
  }
  const View::Impl::Shape& shape = m.served == 0 ? m.sorted : m.plain;
  const int base = shape.bindBase ? static_cast<int>(m.baseParams.size()) : 0;
  std::size_t partCount = 0;
  std::vector<core::Value> positionValues;
  if (locator != nullptr) {
    partCount = std::min(locator->size(), m.terms.size());
    for (std::size_t i = 0; i < partCount; ++i)
      positionValues.push_back(EncodeConstant(*m.orderFields[i], (*locator)[i]));
  } else if (from != nullptr) {
    positionValues = from->order;
    // Under a unique key of a view whose other files join one row each, no two rows have the same
    // order values (the key's index compares them as the order does): the rows after a position are
    // those after its values, one statement. Otherwise the row ids place rows of equal values.
    if (!m.uniqueOrder || m.tieFiles.size() > 1) {
      for (std::size_t file : m.tieFiles) positionValues.push_back(core::Value(from->rowIds[file]));
    }
    partCount = positionValues.size();
  }
  // Rows after a position: one statement per part of the keyset condition (see AfterParts), read in
  // turn until the page is full. Their texts are made once for each way of reading.
  const int way = ((static_cast<int>(partCount) * 2 + (forward ? 1 : 0)) * 2 + (inclusive ? 1 : 0)) * 2 +
                  (m.served == 0 ? 1 : 0);
  std::vector<std::string>& statements = m.queryTexts[way];
  if (statements.empty()) {
    std::vector<std::string> conditions{std::string()};
    if (partCount > 0) {
      std::vector<OrderPart> parts(shape.parts.begin(),
                                   shape.parts.begin() + static_cast<std::ptrdiff_t>(partCount));
      // A server seeks its index with a comparison of row values, so an order of one file whose
      // terms all run one way (a key, a header order and its row id) is read in one statement there,
      // where the embedded engine would scan the rows that share the leading values. (Over joined
      // files the comparison would name two tables, which no index serves.)
      const bool oneWay = std::all_of(parts.begin(), parts.end(), [&](const OrderPart& p) {
        return p.descending == parts[0].descending;
      });
      conditions = Company::OnServer() && oneWay && m.files.size() == 1
                       ? std::vector<std::string>{After(parts, forward, inclusive, base + 1)}
                       : AfterParts(parts, forward, inclusive, base + 1);
    }
    // Under a unique key no row ties with another (see above): a server's unique index holds no row
    // id, and ordering by it too made the server sort each page again.
    std::vector<OrderPart> orderParts = shape.parts;
    if (Company::OnServer() && m.uniqueOrder && m.tieFiles.size() <= 1 && orderParts.size() > m.terms.size())
      orderParts.resize(m.terms.size());
    const std::string tail = " ORDER BY " + OrderBy(orderParts, forward) + " LIMIT ?" +
                             std::to_string(base + static_cast<int>(partCount) + 1);
    for (const std::string& condition : conditions) {
      std::string sql = shape.select;
      std::string where = shape.where;
      if (!condition.empty()) where += (where.empty() ? "" : " AND ") + condition;
      if (!where.empty()) sql += " WHERE " + where;
      statements.push_back(sql + tail);
    }
  }
  std::size_t read = 0;
  for (const std::string& sql : statements) {
    Statement st;
    int rc = c->Prepare(sql, st);
    if (rc != kOk) return c->Fail(rc, {label, "Reading"});
    int p = 1;
    if (shape.bindBase) {
      for (const auto& v : m.baseParams) BindStored(*st, p++, v);
    }
    for (std::size_t i = 0; i < partCount; ++i) BindStored(*st, p++, positionValues[i]);
    st->BindInt64(p, static_cast<std::int64_t>(count - read));
    while ((rc = st->Step()) == kRow) {
      ++read;
      row(*st);
    }
    if (rc != kDone) return c->Fail(rc, {label, "Reading"});
    if (read >= count) break;
  }
  return Status::kOk;
}

// `fits`: whether a stored value fits its field (see StoredFits); sets the file error naming it
// otherwise.
bool CheckStored(const View::Impl& m, const ViewColumn& c, std::int64_t rowId, bool fits) {
  if (fits) return true;
  const FieldDef& f = m.FieldOf(c.file, c.field);
  const FileManager& fm = *m.files[static_cast<std::size_t>(c.file)].manager;
  BadValueFailure(fm.Schema().prefix + ":" + f.name, rowId, {fm.Label(), "Reading"});
  return false;
}

// The decoding of each column, taken from its field once for the view's columns rather than once
// per value (a view read again for each row of another keeps it).
void DecodePlan(const View& view, View::Impl& m) {
  if (m.decodeMade) return;
  m.decodeMade = true;
  const auto& columns = view.Columns();
  m.decode.resize(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    View::Impl::Decode& d = m.decode[i];
    static_cast<CellDecode&>(d) = CellDecodeOf(m.FieldOf(columns[i].file, columns[i].field));
    d.file = static_cast<std::size_t>(columns[i].file);
  }
}

// Reads the statement's current row into the page row `out` (its storage kept): its position (row
// ids, then order values) and its values. `readable` is false (and the thread's error state names the
// value) when a value does not fit its field. The whole row is read in one call, its texts in place, and the
// values are decoded by the plan of the page (DecodePlan).
void PageRow(const View& view, View::Impl& m, const db::Cursor& st, ViewRow& out, bool* readable = nullptr) {
  const auto& columns = view.Columns();
  const std::size_t files = m.files.size(), terms = m.terms.size();
  const std::size_t width = files + terms + columns.size();
  if (m.rowColumns.size() < width) m.rowColumns.resize(width);
  st.ReadColumns(0, static_cast<int>(width), m.rowColumns.data());
  const db::ColumnValue* values = m.rowColumns.data();
  const std::vector<std::int64_t>& rowIds = View::Impl::ReadPosition(m, values, out.position);
  values += files + terms;
  out.values.resize(columns.size());
  if (readable) *readable = true;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const View::Impl::Decode& d = m.decode[i];
    const std::int64_t rowId = rowIds[d.file];
    core::Value& v = out.values[i];
    if (rowId == 0) {
      v = core::Value();  // no joined row
    } else if (!ColumnValueOf(d, values[i], v)) {
      CheckStored(m, columns[i], rowId, false);
      if (readable) *readable = false;
      v = core::Value();
    }
  }
}

bool Accepted(const View& view, const View::Impl& m, const ViewRow& row) {
  for (const auto& p : m.predicates) {
    if (!p(view, row)) return false;
  }
  return true;
}

// Loads up to `count` page rows that pass the predicates, reading on past rejected rows.
Status LoadRows(View& view, View::Impl& m, const View::Impl::Row* from, bool inclusive, bool forward,
                std::size_t count, const std::vector<core::Value>* locator, std::vector<ViewRow>& out) {
  DecodePlan(view, m);
  // The rows of `out` are filled in place, their storage reused; those past `used` are dropped at the end.
  std::size_t used = 0;
  const std::size_t step = m.predicates.empty() ? count : std::max<std::size_t>(count, 32);
  View::Impl::Row last;
  bool continuing = false;
  // A row holding a value its field cannot take is left out of the page and reported once as a
  // file error; the page goes on with the other rows.
  std::optional<ErrorState> unreadable;
  while (used < count) {
    std::size_t read = 0;
    std::size_t kept = 0;
    const Status s = Query(view, m, continuing ? &last : from, continuing ? false : inclusive, forward, step,
                           continuing ? nullptr : locator, true, [&](const db::Cursor& st) {
                             ++read;
                             bool readable = true;
                             if (used == out.size()) out.emplace_back();
                             ViewRow& row = out[used];
                             PageRow(view, m, st, row, &readable);
                             if (read == step) {
                               bool ok = false;
                               last = View::Impl::RowOf(m, row.position, ok);
                             }
                             if (!readable) {
                               if (!unreadable) unreadable = LastError();
                               return;
                             }
                             ++kept;
                             if (used < count && Accepted(view, m, row)) ++used;
                           });
    if (s != Status::kOk) {
      out.resize(used);
      return s;
    }
    if (read < step || (m.predicates.empty() && kept == read)) break;
    continuing = true;
  }
  if (unreadable) {
    SetError(*unreadable);
    if (m.reportedUnreadable.insert(unreadable->file + '\n' + unreadable->driverMessage).second) {
      ErrorHandler* handler = m.files[0].manager->Errors();
      if (handler == nullptr) handler = DefaultErrorHandler();
      if (handler != nullptr) handler->TakeFileError(LastError());
    }
  }
  out.resize(used);
  return Status::kOk;
}

}  // namespace

Status View::Report(Status s, const char* /*action*/) {
  if (s == Status::kOk || s == Status::kEndOfFile) return s;
  ErrorHandler* handler = impl_->files[0].manager->Errors();
  if (handler == nullptr) handler = DefaultErrorHandler();
  if (handler != nullptr) handler->TakeFileError(LastError());
  return s;
}

View::~View() {
  if (impl_) DropSorted(*impl_);
}

Status View::Open() {
  Build(*this, *impl_);
  Impl& m = *impl_;
  m.at = Impl::At::kBoth;
  m.positionPending = false;
  m.page.Clear();
  m.pagePos = 0;
  m.streamSnapshot = false;
  m.currentDirty = false;
  current_ = Position();
  return Status::kOk;
}

Status View::OpenAt(const Position& position) {
  Build(*this, *impl_);
  Impl& m = *impl_;
  bool ok = false;
  Impl::Row row = Impl::RowOf(m, position, ok);
  if (!ok) return Open();
  m.positionPending = false;
  m.page.Clear();
  m.pagePos = 0;
  m.streamSnapshot = false;
  m.position = std::move(row);
  m.at = Impl::At::kRow;
  m.currentDirty = false;
  current_ = position;
  return Status::kOk;
}

void View::Close() {
  if (!impl_) return;
  impl_->at = Impl::At::kClosed;
  impl_->SettlePosition();
  impl_->page.Clear();
  impl_->pagePos = 0;
}

const Position& View::CurrentPosition() const {
  Impl& m = *impl_;
  if (m.currentDirty) {
    m.SettlePosition();
    current_ = Impl::PositionOf(m.position);
    m.currentDirty = false;
  }
  return current_;
}

namespace {

// Fills the stream page from the position in the direction of reading.
Status FillPage(View& view, View::Impl& m, bool forward) {
  using At = View::Impl::At;
  View::Impl::StreamPage& page = m.page;
  m.SettlePosition();
  DecodePlan(view, m);
  page.Clear();
  m.pagePos = 0;
  m.pageForward = forward;
  const int width = static_cast<int>(m.files.size() + m.terms.size() + view.Columns().size());
  const auto rowWidth = static_cast<std::size_t>(width);
  if (page.cells.size() < kStreamPage * rowWidth) page.cells.resize(kStreamPage * rowWidth);
  m.pageWidth = rowWidth;
  m.records.resize(m.files.size());
  View::Impl::Row from = m.position;
  bool fromRow = m.at == At::kRow;
  while (page.rows == 0) {
    std::size_t read = 0;
    View::Impl::Row last;
    const bool refresh = !m.streamSnapshot;
    const Status s = Query(view, m, fromRow ? &from : nullptr, false, forward, kStreamPage, nullptr, refresh,
                           [&](const db::Cursor& st) {
                             ++read;
                             if (!m.predicates.empty()) {
                               ViewRow row;
                               PageRow(view, m, st, row);
                               if (read == kStreamPage) {
                                 bool ok = false;
                                 last = View::Impl::RowOf(m, row.position, ok);
                               }
                               if (!Accepted(view, m, row)) return;
                             }
                             st.ReadCells(0, width, &page.cells[page.rows * rowWidth], page.text);
                             ++page.rows;
                           });
    m.streamSnapshot = true;
    if (s != Status::kOk) return s;
    if (read < kStreamPage) {
      Connection* c = ExistingThreadConnection();
      page.lastRead = ReadTransaction::Current();
      page.last = page.lastRead != 0 && c != nullptr && c->transactionDepth() == 0 && c->InTransaction();
      break;
    }
    if (page.rows == 0) {
      // Every row of a full read was rejected: go on after the last one.
      from = last;
      fromRow = true;
    }
  }
  return Status::kOk;
}

// What a read does before it hands out a row of the stream page when that row is not simply the
// next one of the page in the page's direction: opens a closed stream, answers the end, fills the
// page. kOk when the page holds the row to hand out at `pagePos`.
[[gnu::noinline]] Status StepTurn(View& view, View::Impl& m, bool forward) {
  using At = View::Impl::At;
  if (m.at == At::kClosed) {
    m.at = At::kBoth;
    m.SettlePosition();
    m.page.Clear();
    m.streamSnapshot = false;
  }
  if ((forward && m.at == At::kEnd) || (!forward && m.at == At::kStart)) {
    return Failure(Status::kEndOfFile, {m.files[0].manager->Label(), "Reading"});
  }
  if (m.pagePos >= m.page.rows && m.pageForward == forward && m.page.LastKnown()) {
    m.at = forward ? At::kEnd : At::kStart;
    return Failure(Status::kEndOfFile, {m.files[0].manager->Label(), "Reading"});
  }
  if (m.pagePos >= m.page.rows || m.pageForward != forward) {
    const Status s = FillPage(view, m, forward);
    if (s != Status::kOk) return s;
    if (m.page.rows == 0) {
      m.at = forward ? At::kEnd : At::kStart;
      return Failure(Status::kEndOfFile, {m.files[0].manager->Label(), "Reading"});
    }
  }
  return Status::kOk;
}

// A row holding a value that does not fit its field: the row is decoded again value by value (the
// same fields set, the same ones cleared) to name each such value as a file error.
[[gnu::noinline]] Status Unreadable(View& view, View::Impl& m, const Cell* row, const Cell* cells) {
  const auto& columns = view.Columns();
  const std::string& text = m.page.text.bytes();
  void* const* records = m.records.data();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const View::Impl::Decode& d = m.decode[i];
    void* record = records[d.file];
    if (record == nullptr) continue;
    if (!DecodeInto(d, cells[i], text, record)) CheckStored(m, columns[i], row[d.file].Int(), false);
  }
  return LastError().status();
}

Status Step(View& view, View::Impl& m, bool forward) {
  using At = View::Impl::At;
  // The next row of the page in the direction it was read needs no more than its decoding.
  if (m.at != At::kRow || m.pagePos >= m.page.rows || m.pageForward != forward) [[unlikely]] {
    const Status s = StepTurn(view, m, forward);
    if (s != Status::kOk) return s;
  }
  const std::size_t r = m.pagePos++;
  const std::size_t files = m.records.size();
  const Cell* row = &m.page.cells[r * m.pageWidth];
  // Each value goes straight into its field's slot of its file's buffer (DecodeInto); a file without
  // a row here keeps its cleared buffer.
  void** records = m.records.data();
  bool joined = true;  // every file has a row
  for (std::size_t f = 0; f < files; ++f) {
    FileManager& fm = *m.files[f].manager;
    const std::int64_t id = row[f].type == db::kTypeInteger ? row[f].Int() : 0;
    if (id == 0) {
      fm.Clear();
      joined = false;
    }
    fm.SetCurrentRowId(id);
    records[f] = id == 0 ? nullptr : fm.Buffer();
  }
  const Cell* cells = row + m.pageWidth - m.decode.size();
  const std::string& text = m.page.text.bytes();
  const View::Impl::Decode* plan = m.decode.data();
  const View::Impl::Decode* const end = plan + m.decode.size();
  bool readable = true;
  if (joined) {
    // A row of every file: no buffer to skip. A view of one file writes one buffer.
    if (files == 1) {
      void* record = records[0];
      for (; plan != end; ++plan, ++cells) readable &= DecodeInto(*plan, *cells, text, record);
    } else {
      for (; plan != end; ++plan, ++cells) readable &= DecodeInto(*plan, *cells, text, records[plan->file]);
    }
  } else {
    for (; plan != end; ++plan, ++cells) {
      void* record = records[plan->file];
      if (record != nullptr) readable &= DecodeInto(*plan, *cells, text, record);
    }
  }
  // A row that cannot be read is still the position: the next read goes on past it.
  m.positionRow = r;
  m.positionPending = true;
  m.at = At::kRow;
  m.currentDirty = true;
  if (!readable) [[unlikely]]
    return Unreadable(view, m, row, row + m.pageWidth - m.decode.size());
  return Status::kOk;
}

}  // namespace

Status View::Next() {
  return Report(Step(*this, *impl_, true), "Reading");
}
Status View::TryNext() {
  return Step(*this, *impl_, true);
}
Status View::Previous() {
  return Report(Step(*this, *impl_, false), "Reading");
}
Status View::TryPrevious() {
  return Step(*this, *impl_, false);
}

// --- pages ---

Status View::FirstPage(std::size_t count, std::vector<ViewRow>& rows) {
  return Report(LoadRows(*this, *impl_, nullptr, false, true, count, nullptr, rows), "Reading");
}

Status View::LastPage(std::size_t count, std::vector<ViewRow>& rows) {
  const Status s = LoadRows(*this, *impl_, nullptr, false, false, count, nullptr, rows);
  std::reverse(rows.begin(), rows.end());
  return Report(s, "Reading");
}

Status View::PageAfter(const Position& position, std::size_t count, std::vector<ViewRow>& rows) {
  Build(*this, *impl_);
  bool ok = false;
  const Impl::Row from = Impl::RowOf(*impl_, position, ok);
  if (!ok) return FirstPage(count, rows);
  return Report(LoadRows(*this, *impl_, &from, false, true, count, nullptr, rows), "Reading");
}

Status View::PageBefore(const Position& position, std::size_t count, std::vector<ViewRow>& rows) {
  Build(*this, *impl_);
  bool ok = false;
  const Impl::Row from = Impl::RowOf(*impl_, position, ok);
  if (!ok) return LastPage(count, rows);
  const Status s = LoadRows(*this, *impl_, &from, false, false, count, nullptr, rows);
  std::reverse(rows.begin(), rows.end());
  return Report(s, "Reading");
}

Status View::Locate(const std::vector<core::Value>& values, std::size_t count, std::vector<ViewRow>& rows) {
  Build(*this, *impl_);
  if (values.empty() || impl_->terms.empty()) return FirstPage(count, rows);
  const Status s = LoadRows(*this, *impl_, nullptr, true, true, count, &values, rows);
  if (s != Status::kOk) return Report(s, "Reading");
  if (rows.empty()) return LastPage(count, rows);
  return Status::kOk;
}

Status View::Count(std::int64_t& count) {
  Impl& m = *impl_;
  Build(*this, m);
  count = 0;
  Connection* c = ReadConnection(m);
  if (c == nullptr) return Report(LastError().status(), "Reading");
  std::string sql = "SELECT count(*)" + m.from;
  if (!m.plain.where.empty()) sql += " WHERE " + m.plain.where;
  Statement st;
  int rc = c->Prepare(sql, st);
  if (rc == kOk) {
    int p = 1;
    for (const auto& v : m.baseParams) BindStored(*st, p++, v);
    rc = st->Step();
  }
  if (rc == kRow) {
    count = st->ColumnInt64(0);
    return Status::kOk;
  }
  return Report(c->Fail(rc, {m.files[0].manager->Label(), "Reading"}), "Reading");
}

std::function<Status(std::int64_t&)> View::CountTask() {
  Impl& m = *impl_;
  Build(*this, m);
  std::string sql = "SELECT count(*)" + m.from;
  if (!m.plain.where.empty()) sql += " WHERE " + m.plain.where;
  std::vector<const FileSchema*> schemas;
  for (const auto& f : m.files) schemas.push_back(&f.manager->Schema());
  return [sql = std::move(sql), params = m.baseParams, schemas = std::move(schemas),
          label = m.files[0].manager->Label()](std::int64_t& count) -> Status {
    count = 0;
    Connection* c = nullptr;
    for (const FileSchema* s : schemas) {
      c = ThreadConnectionFor(*s, {label, "Reading"});
      if (c == nullptr) return LastError().status();
    }
    Statement st;
    int rc = c->Prepare(sql, st);
    if (rc == kOk) {
      int p = 1;
      for (const auto& v : params) BindStored(*st, p++, v);
      rc = st->Step();
    }
    if (rc == kRow) {
      count = st->ColumnInt64(0);
      return Status::kOk;
    }
    return c->Fail(rc, {label, "Reading"});
  };
}

void View::Load(const ViewRow& row) {
  Load(row.position, row.values);
}

void View::Load(const Position& position, const std::vector<core::Value>& values) {
  Impl& m = *impl_;
  const auto& ids = position.rowIds_;
  for (std::size_t f = 0; f < m.files.size(); ++f) {
    FileManager& fm = *m.files[f].manager;
    const std::int64_t id = f < ids.size() ? ids[f] : 0;
    if (id == 0) fm.Clear();
    fm.SetCurrentRowId(id);
  }
  for (std::size_t i = 0; i < columns_.size() && i < values.size(); ++i) {
    const ViewColumn& c = columns_[i];
    const std::size_t f = static_cast<std::size_t>(c.file);
    if (f >= ids.size() || ids[f] == 0) continue;
    const FieldDef& field = m.FieldOf(c.file, c.field);
    void* record = m.files[f].manager->Buffer();
    // A text goes into a text field as it stands, not through a copy of it.
    if (const auto* text = std::get_if<std::string>(&values[i]); text != nullptr && field.setText) {
      field.setText(record, *text);
    } else {
      field.set(record, values[i]);
    }
  }
}

Status View::Reget(const Position& position) {
  Impl& m = *impl_;
  if (position.rowIds_.empty() || position.rowIds_[0] == 0) {
    return Report(Failure(Status::kNotFound, {m.files[0].manager->Label(), "Getting"}), "Getting");
  }
  for (std::size_t f = 0; f < m.files.size(); ++f) {
    FileManager& fm = *m.files[f].manager;
    const std::int64_t id = f < position.rowIds_.size() ? position.rowIds_[f] : 0;
    if (id == 0) {
      fm.Clear();
      fm.SetCurrentRowId(0);
      continue;
    }
    const Status s = fm.Reget(id);
    if (s != Status::kOk) return Report(s, "Getting");
  }
  current_ = position;
  return Status::kOk;
}

}  // namespace plr::data
