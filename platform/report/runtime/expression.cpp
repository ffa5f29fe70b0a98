/*
 * Turns the text of an expression into a tree of nodes and works that tree out over bound names.
 * Compile gives the text to Parser, which takes one token at a time, replaces each name by its
 * index in the Bindings and limits how deep the tree may grow. Evaluate and Test then walk the
 * tree with an Evaluator, which reads the bound values afresh on each run, so one compiled
 * expression can be used again after the values change. Because the tree holds indexes and not
 * names, it has meaning only with the Bindings it was compiled against.
 */
#include "platform/report/runtime/expression.h"

#include <algorithm>
#include <cctype>

#include "platform/core/decimal.h"
#include "platform/core/picture.h"
#include "platform/core/text.h"

namespace plr::report::runtime {

namespace {

// Works byte by byte; the cast to unsigned char is needed because toupper is undefined for the
// negative values a plain char can have.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The conversions behind ToDecimal: an empty value counts as 0, while a text is refused even when
// it holds digits, so '5' - 1 is an error and not 4.
core::Decimal OtherToDecimal(const core::Value& v, int pos) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return core::Decimal(static_cast<long long>(*i));
  if (const auto* r = std::get_if<double>(&v)) return core::Decimal::FromDouble(*r);
  if (std::holds_alternative<std::monostate>(v)) return core::Decimal(0);
  throw ExpressionError("a text is used where a number is needed", pos);
}

inline core::Decimal ToDecimal(const core::Value& v, int pos) {
  if (const auto* d = std::get_if<core::Decimal>(&v)) return *d;
  return OtherToDecimal(v, pos);
}

// An empty value counts as a number here. "+" and Compare rely on that: an empty value plus 5 is
// 5, and an empty value equals 0.
bool IsNumber(const core::Value& v) {
  return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v) ||
         std::holds_alternative<core::Decimal>(v) || std::holds_alternative<std::monostate>(v);
}

std::string ToText(const core::Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  // Must come before the IsNumber test, which accepts an empty value too and would turn it into
  // the text of 0.
  if (std::holds_alternative<std::monostate>(v)) return {};
  if (IsNumber(v)) return ToDecimal(v, 0).ToText();
  return core::ValueToString(v);
}

// Rounds and does not cut off, so LEFT(t, 2.6) takes 3 characters. The limit of 15 digits keeps
// the result well inside a long long, so stoll cannot overflow.
long long ToInt(const core::Value& v, int pos) {
  const core::Decimal d = ToDecimal(v, pos).Round(0);
  if (d.IntegerDigits() > 15) throw ExpressionError("a number is too large here", pos);
  return std::stoll(d.ToString(0));
}

}  // namespace

// A text is true by not being blank, whatever it says: '0' is true while the number 0 is false. An
// empty value is false.
bool IsTrue(const core::Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return !core::Clip(*s).empty();
  if (std::holds_alternative<std::monostate>(v)) return false;
  return !ToDecimal(v, 0).IsZero();
}

// ---------------------------------------------------------------------------------------------
Bindings::Entry& Bindings::Named(std::string name) {
  // The key is made before `name` is moved from. An existing name keeps its place in the list, so
  // expressions already compiled to that index stay valid and read the new binding. The reference
  // handed back lasts only until another name is added, since push_back may move the entries.
  std::string key = Upper(name);
  for (Entry& e : entries_) {
    if (e.key == key) {
      e.name = std::move(name);
      return e;
    }
  }
  entries_.push_back({std::move(name), std::move(key), {}, nullptr, 0});
  return entries_.back();
}

void Bindings::Bind(std::string name, Getter getter) {
  Entry& e = Named(std::move(name));
  e.get = std::move(getter);
  // Peek tells the two kinds of binding apart by `row` alone; left set from an earlier
  // BindInPlace, it would hide the new getter.
  e.row = nullptr;
}

void Bindings::BindInPlace(std::string name, const core::Value* const* row, std::size_t column) {
  Entry& e = Named(std::move(name));
  e.get = nullptr;
  e.row = row;
  e.column = column;
}

// The index found here is what a compiled name node stores as its slot. Entries are only appended
// or changed in place, so it does not shift later.
int Bindings::Find(std::string_view name) const {
  const std::string key = Upper(name);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
enum class Op {
  // A new operator needs a place in the parser and a case in EvalNode or, when its result is a
  // truth, an entry in IsLogical and a case in TruthOf. Forgotten in EvalNode it gives an empty
  // value; forgotten in TruthOf's last switch it acts as >=.
  kConst,
  kName,
  kNeg,
  kNot,
  kAnd,
  kOr,
  kEq,
  kNe,
  kLt,
  kLe,
  kGt,
  kGe,
  kAdd,
  kSub,
  kJoin,
  kMul,
  kDiv,
  kMod,
  kUpper,
  kLower,
  kClip,
  kLen,
  kLeft,
  kSub3,
  kAbs,
  kInt,
  kRound,
  kFormat,
  kIif,
  kPage
};

// `value` has meaning for kConst only and `slot` for kName only. A node owns its arguments, so
// destroying a tree recurses through them, which the height limit keeps bounded.
struct Expression::Node {
  Op op = Op::kConst;
  int pos = 0;
  core::Value value;
  int slot = -1;
  int height = 1;  // nodes on the longest path down from this one
  std::vector<std::unique_ptr<Node>> args;
};

namespace {

using NodeP = std::unique_ptr<Expression::Node>;

// `pos` is the 1-based position of the token's first character; a text token holds its content
// without the outer quotes and with doubled quotes made single.
struct Token {
  enum Kind { kEnd, kNumber, kText, kName, kSym } kind = kEnd;
  std::string text;
  int pos = 0;
};

// A recursive descent parser with one method for each level of precedence, from Or (loosest) to
// Primary (tightest). Each method starts with tok_ on its first token and leaves it on the first
// token it did not use; the constructor reads the first token to set this up.
class Parser {
 public:
  Parser(std::string_view src, const Bindings& b) : src_(src), b_(b) { Advance(); }

  NodeP Parse() {
    NodeP n = Or(0);
    // Input left over after a complete expression is a fault: in "1 2" the second number is
    // reported here.
    if (tok_.kind != Token::kEnd) Fail("unexpected \"" + tok_.text + "\"");
    return n;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { throw ExpressionError(what, tok_.pos); }

  void Advance() {
    while (i_ < src_.size() && std::isspace(static_cast<unsigned char>(src_[i_]))) ++i_;
    tok_ = {};
    // Set before anything is recognised, so the errors thrown further down already point at the
    // token being read.
    tok_.pos = static_cast<int>(i_) + 1;
    if (i_ >= src_.size()) return;
    const char c = src_[i_];
    // A sign is not part of a number; "-5" becomes a kNeg node over 5. The scan takes any run of
    // digits and points, and Primary leaves it to Decimal::Parse whether that run is a number.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i_ + 1 < src_.size() && std::isdigit(static_cast<unsigned char>(src_[i_ + 1])))) {
      std::size_t j = i_;
      while (j < src_.size() && (std::isdigit(static_cast<unsigned char>(src_[j])) || src_[j] == '.')) ++j;
      tok_.kind = Token::kNumber;
      tok_.text = std::string(src_.substr(i_, j - i_));
      i_ = j;
      return;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i_;
      while (j < src_.size() &&
             (std::isalnum(static_cast<unsigned char>(src_[j])) || src_[j] == '_' || src_[j] == ':'))
        ++j;
      tok_.kind = Token::kName;
      tok_.text = std::string(src_.substr(i_, j - i_));
      i_ = j;
      return;
    }
    if (c == '\'' || c == '"') {
      std::string out;
      std::size_t j = i_ + 1;
      for (;;) {
        if (j >= src_.size()) throw ExpressionError("a text is not closed", tok_.pos);
        // Only the quote that opened the text can close it, and doubled it stands for itself:
        // 'it''s' gives it's, while "it's" needs no doubling. The error for a text left open
        // points at its opening quote.
        if (src_[j] == c) {
          if (j + 1 < src_.size() && src_[j + 1] == c) {
            out += c;
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        out += src_[j++];
      }
      tok_.kind = Token::kText;
      tok_.text = std::move(out);
      i_ = j;
      return;
    }
    // Tried before the single characters, or "<=" would be read as "<" followed by "=" and "~=" as
    // a NOT. A "!" on its own is no symbol and is refused below.
    static const char* const kTwo[] = {"<>", "~=", "!=", "<=", ">="};
    for (const char* t : kTwo) {
      if (src_.substr(i_, 2) == t) {
        tok_.kind = Token::kSym;
        tok_.text = t;
        i_ += 2;
        return;
      }
    }
    if (std::string_view("=<>+-&*/%(),~").find(c) != std::string_view::npos) {
      tok_.kind = Token::kSym;
      tok_.text = std::string(1, c);
      ++i_;
      return;
    }
    Fail(std::string("unexpected character \"") + c + "\"");
  }

  bool IsSym(std::string_view s) const { return tok_.kind == Token::kSym && tok_.text == s; }
  // `w` must be given in upper case, since only the token is converted.
  bool IsWord(std::string_view w) const { return tok_.kind == Token::kName && Upper(tok_.text) == w; }

  static NodeP Make(Op op, int pos) {
    auto n = std::make_unique<Expression::Node>();
    n->op = op;
    n->pos = pos;
    return n;
  }
  NodeP Binary(Op op, int pos, NodeP a, NodeP b) const {
    NodeP n = Make(op, pos);
    n->args.push_back(std::move(a));
    n->args.push_back(std::move(b));
    return Grown(std::move(n));
  }

  // Parsing recurses and evaluation walks the tree: both are bounded, a chain of operators
  // (1+1+...) counting like nested parentheses.
  static constexpr int kMaxNesting = 256;
  // One pass from Or down to Primary uses eight levels, so each pair of parentheses or function
  // call costs eight: 31 nested pairs compile, and with 32 Not is entered at 258 and refuses. A
  // repeated NOT or minus costs one level.
  void Enter(int depth) const {
    if (depth > kMaxNesting) Fail("the expression is nested too deeply");
  }
  // `n` with its height taken from its arguments.
  NodeP Grown(NodeP n) const {
    // Catches what Enter cannot see: the loops for chained operators do not recurse, yet each turn
    // puts the tree so far under a new node. A sum of 256 ones has height 256 and compiles; one
    // more is refused.
    for (const NodeP& a : n->args) n->height = std::max(n->height, a->height + 1);
    if (n->height > kMaxNesting) Fail("the expression is nested too deeply");
    return n;
  }

  NodeP Or(int d) {
    Enter(d);
    NodeP n = And(d + 1);
    while (IsWord("OR")) {
      const int p = tok_.pos;
      Advance();
      // Putting the tree so far on the left makes chains group from the left, here and in the
      // loops below: 10-4-3 is (10-4)-3 = 3.
      n = Binary(Op::kOr, p, std::move(n), And(d + 1));
    }
    return n;
  }
  NodeP And(int d) {
    NodeP n = Not(d + 1);
    while (IsWord("AND")) {
      const int p = tok_.pos;
      Advance();
      n = Binary(Op::kAnd, p, std::move(n), Not(d + 1));
    }
    return n;
  }
  NodeP Not(int d) {
    Enter(d);
    // NOT takes the whole comparison after it, so NOT a = b means NOT (a = b).
    if (IsWord("NOT") || IsSym("~")) {
      const int p = tok_.pos;
      Advance();
      NodeP n = Make(Op::kNot, p);
      n->args.push_back(Not(d + 1));
      return Grown(std::move(n));
    }
    return Cmp(d + 1);
  }
  NodeP Cmp(int d) {
    NodeP n = Sum(d + 1);
    static const std::pair<const char*, Op> kOps[] = {{"=", Op::kEq},  {"<>", Op::kNe}, {"~=", Op::kNe},
                                                      {"!=", Op::kNe}, {"<", Op::kLt},  {"<=", Op::kLe},
                                                      {">", Op::kGt},  {">=", Op::kGe}};
    // IsSym compares the whole token, so the order of the table does not matter. There is no loop:
    // after one comparison the method returns, and the second "<" of a<b<c is reported as a fault
    // by the caller.
    for (const auto& [s, op] : kOps) {
      if (IsSym(s)) {
        const int p = tok_.pos;
        Advance();
        return Binary(op, p, std::move(n), Sum(d + 1));
      }
    }
    return n;
  }
  NodeP Sum(int d) {
    NodeP n = Product(d + 1);
    for (;;) {
      Op op;
      if (IsSym("+"))
        op = Op::kAdd;
      else if (IsSym("-"))
        op = Op::kSub;
      else if (IsSym("&"))
        op = Op::kJoin;
      else
        return n;
      const int p = tok_.pos;
      Advance();
      n = Binary(op, p, std::move(n), Product(d + 1));
    }
  }
  NodeP Product(int d) {
    NodeP n = Unary(d + 1);
    for (;;) {
      Op op;
      if (IsSym("*"))
        op = Op::kMul;
      else if (IsSym("/"))
        op = Op::kDiv;
      else if (IsSym("%"))
        op = Op::kMod;
      else
        return n;
      const int p = tok_.pos;
      Advance();
      n = Binary(op, p, std::move(n), Unary(d + 1));
    }
  }
  NodeP Unary(int d) {
    Enter(d);
    // Minus binds tighter than "*", and since it calls itself, "--5" is 5 and "2*-3" is allowed.
    if (IsSym("-")) {
      const int p = tok_.pos;
      Advance();
      NodeP n = Make(Op::kNeg, p);
      n->args.push_back(Unary(d + 1));
      return Grown(std::move(n));
    }
    return Primary(d + 1);
  }
  NodeP Primary(int d) {
    // A copy, because Advance overwrites tok_ while the text and position are still needed.
    const Token t = tok_;
    if (t.kind == Token::kNumber) {
      auto v = core::Decimal::Parse(t.text);
      if (!v) Fail("\"" + t.text + "\" is not a number");
      Advance();
      NodeP n = Make(Op::kConst, t.pos);
      n->value = *v;
      return n;
    }
    if (t.kind == Token::kText) {
      Advance();
      NodeP n = Make(Op::kConst, t.pos);
      n->value = t.text;
      return n;
    }
    if (IsSym("(")) {
      Advance();
      // Parentheses make no node of their own, so (Name) compiles to the same tree as Name.
      NodeP n = Or(d + 1);
      if (!IsSym(")")) Fail("\")\" expected");
      Advance();
      return n;
    }
    if (t.kind == Token::kName) {
      Advance();
      // Only a following "(" makes a name a function, so a bound name may be spelled like one:
      // LEFT alone is looked up in the bindings.
      if (IsSym("(")) return Call(t, d);
      const int slot = b_.Find(t.text);
      // Thrown with the name's own position; Fail would point at the token after it.
      if (slot < 0) throw ExpressionError("unknown name \"" + t.text + "\"", t.pos);
      NodeP n = Make(Op::kName, t.pos);
      n->slot = slot;
      return n;
    }
    if (t.kind == Token::kEnd) Fail("the expression ends too early");
    Fail("unexpected \"" + t.text + "\"");
  }
  NodeP Call(const Token& name, int d) {
    struct Fn {
      const char* name;
      Op op;
      int args;
    };
    static const Fn kFns[] = {{"UPPER", Op::kUpper, 1},   {"LOWER", Op::kLower, 1}, {"CLIP", Op::kClip, 1},
                              {"LEN", Op::kLen, 1},       {"LEFT", Op::kLeft, 2},   {"SUB", Op::kSub3, 3},
                              {"ABS", Op::kAbs, 1},       {"INT", Op::kInt, 1},     {"ROUND", Op::kRound, 2},
                              {"FORMAT", Op::kFormat, 2}, {"IIF", Op::kIif, 3},     {"PAGE", Op::kPage, 0}};
    const std::string key = Upper(name.text);
    const Fn* fn = nullptr;
    for (const Fn& f : kFns) {
      if (key == f.name) fn = &f;
    }
    if (fn == nullptr) throw ExpressionError("unknown function \"" + name.text + "\"", name.pos);
    Advance();  // (
    NodeP n = Make(fn->op, name.pos);
    if (!IsSym(")")) {
      for (;;) {
        n->args.push_back(Or(d + 1));
        if (IsSym(",")) {
          Advance();
          continue;
        }
        break;
      }
    }
    if (!IsSym(")")) Fail("\")\" expected");
    Advance();
    // EvalNode indexes the arguments without checking, so this count is what keeps it within the
    // vector.
    if (static_cast<int>(n->args.size()) != fn->args) {
      throw ExpressionError(std::string(fn->name) + " takes " + std::to_string(fn->args) + " argument(s)",
                            name.pos);
    }
    return Grown(std::move(n));
  }

  std::string_view src_;
  const Bindings& b_;
  std::size_t i_ = 0;
  Token tok_;
};

// Runs `work` with every failure turned into an expression error at `pos`: a number beyond what a
// decimal holds ("the number is too large") as much as a text compared with a number.
template <typename Work>
auto Guarded(int pos, Work&& work) -> decltype(work()) {
  // ExpressionError is a runtime_error, which none of the standard handlers below catches. It
  // therefore passes through the Guarded calls of the outer nodes unchanged and keeps the position
  // of the innermost fault.
  try {
    return work();
  } catch (const core::DecimalOverflow&) {
    throw ExpressionError("the number is too large", pos);
  } catch (const std::domain_error& e) {
    throw ExpressionError(e.what(), pos);
  } catch (const std::invalid_argument& e) {
    throw ExpressionError(e.what(), pos);
  } catch (const std::out_of_range& e) {
    throw ExpressionError(e.what(), pos);
  }
}

bool IsRelation(Op op) {
  return op == Op::kEq || op == Op::kNe || op == Op::kLt || op == Op::kLe || op == Op::kGt || op == Op::kGe;
}
bool IsLogical(Op op) {
  return IsRelation(op) || op == Op::kAnd || op == Op::kOr || op == Op::kNot;
}

// Serves one evaluation: `budget` is counted down across the whole walk, whichever of Eval, Truth
// and Read visits a node.
struct Evaluator {
  const Bindings& b;
  int budget;
  int page;

  int Compare(const Expression::Node& n, const core::Value& a, const core::Value& c) const {
    const bool an = IsNumber(a), cn = IsNumber(c);
    // An empty value may meet either kind: against a number it is 0, and against a text it falls
    // through to the last line as ''. Two numbers of different types are compared as decimals.
    if (an != cn && !std::holds_alternative<std::monostate>(a) &&
        !std::holds_alternative<std::monostate>(c)) {
      throw ExpressionError("a text is compared with a number", n.pos);
    }
    if (an && cn) {
      const auto r = ToDecimal(a, n.pos) <=> ToDecimal(c, n.pos);
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    const auto* ta = std::get_if<std::string>(&a);
    const auto* tc = std::get_if<std::string>(&c);
    if (ta != nullptr && tc != nullptr) {
      const int r = core::CompareText(*ta, *tc);
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    return core::CompareValues(core::Value(ToText(a)), core::Value(ToText(c)));
  }

  void Spend(const Expression::Node& n) {
    // A budget of 1 pays for exactly one node; the visit after the last one paid for throws.
    if (--budget < 0) throw ExpressionError("the expression takes too long to evaluate", n.pos);
  }

  // The value of `n` to read: a constant, or a name bound in place, where it is; anything else
  // worked out into `scratch`. Each node visited counts against the budget as in Eval.
  const core::Value& Read(const Expression::Node& n, core::Value& scratch) {
    if (n.op == Op::kConst) {
      Spend(n);
      return n.value;
    }
    if (n.op == Op::kName) {
      // Peek answers nullptr for a name with a getter; that name goes on to Eval, which calls the
      // getter and keeps the result in `scratch`.
      if (const core::Value* held = b.Peek(n.slot)) {
        Spend(n);
        return *held;
      }
    }
    scratch = Eval(n);
    return scratch;
  }

  // Every failure of an evaluation is an expression error at its node.
  core::Value Eval(const Expression::Node& n) {
    return Guarded(n.pos, [&] { return EvalNode(n); });
  }

  // The truth of a relation, NOT, AND or OR node (spends its budget; failures as in Eval).
  bool Truth(const Expression::Node& n) {
    return Guarded(n.pos, [&] { return TruthOf(n); });
  }
  // The truth of an argument of a logical node, worked out without making a value where it can.
  bool ArgTruth(const Expression::Node& n) {
    if (IsLogical(n.op)) return Truth(n);
    core::Value scratch;
    return IsTrue(Read(n, scratch));
  }
  bool TruthOf(const Expression::Node& n) {
    Spend(n);
    switch (n.op) {
      case Op::kNot:
        return !ArgTruth(*n.args[0]);
      case Op::kAnd:
        // The right side is worked out only when the left leaves the answer open, so Q <> 0 AND
        // A/Q > 2 does not divide when Q is 0. A skipped side costs no budget.
        return ArgTruth(*n.args[0]) && ArgTruth(*n.args[1]);
      case Op::kOr:
        return ArgTruth(*n.args[0]) || ArgTruth(*n.args[1]);
      default:
        break;
    }
    // Each operand needs its own scratch, because Read may return a reference into it and the
    // second read would overwrite the first.
    core::Value sa, sc;
    const core::Value& a = Read(*n.args[0], sa);
    const core::Value& c = Read(*n.args[1], sc);
    const int r = Compare(n, a, c);
    switch (n.op) {
      case Op::kEq:
        return r == 0;
      case Op::kNe:
        return r != 0;
      case Op::kLt:
        return r < 0;
      case Op::kLe:
        return r <= 0;
      case Op::kGt:
        return r > 0;
      default:
        return r >= 0;
    }
  }

  core::Value EvalNode(const Expression::Node& n) {
    // Comes before Spend because TruthOf spends for the node itself; the other order would charge
    // it twice.
    if (IsLogical(n.op)) return core::Decimal(TruthOf(n) ? 1 : 0);
    Spend(n);
    auto arg = [&](std::size_t i) { return Eval(*n.args[i]); };
    core::Value sa, sc;
    auto read = [&](std::size_t i) -> const core::Value& { return Read(*n.args[i], i == 0 ? sa : sc); };
    switch (n.op) {
      case Op::kConst:
        return n.value;
      case Op::kName:
        return b.Get(n.slot);
      case Op::kNeg:
        return -ToDecimal(read(0), n.pos);
      case Op::kAdd: {
        const core::Value& a = read(0);
        const core::Value& c = read(1);
        // Adds only when both sides count as numbers, otherwise joins: 1 + 2 is 3, 1 + 'a' is "1a"
        // and '1' + '2' is "12". "&" joins in every case, so 1 & 2 is "12".
        if (IsNumber(a) && IsNumber(c)) return ToDecimal(a, n.pos) + ToDecimal(c, n.pos);
        return ToText(a) + ToText(c);
      }
      case Op::kJoin: {
        std::string a = ToText(read(0));
        return a + ToText(read(1));
      }
      case Op::kSub: {
        const core::Decimal a = ToDecimal(read(0), n.pos);
        return a - ToDecimal(read(1), n.pos);
      }
      case Op::kMul: {
        const core::Decimal a = ToDecimal(read(0), n.pos);
        return a * ToDecimal(read(1), n.pos);
      }
      case Op::kDiv:
      case Op::kMod: {
        const core::Decimal a = ToDecimal(read(0), n.pos), c = ToDecimal(read(1), n.pos);
        if (c.IsZero()) throw ExpressionError("division by zero", n.pos);
        if (n.op == Op::kDiv) return a / c;
        // Round may go one step too far from zero, and the next lines take that step back. For 7 %
        // 4, 1.75 rounds to 2, and 2*4 exceeds 7, so whole is 1 and the rest 3. For -7 % 4 the
        // rest is -3: the sign follows the left operand.
        const core::Decimal q = (a / c).Round(0);
        core::Decimal whole = q;
        if ((q * c).Abs() > a.Abs()) whole = q - core::Decimal(q.IsNegative() ? -1 : 1);
        return a - whole * c;
      }
      case Op::kUpper:
        return Upper(ToText(arg(0)));
      case Op::kLower: {
        std::string s = ToText(arg(0));
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
      }
      case Op::kClip:
        return core::Clip(ToText(arg(0)));
      case Op::kLen:
        // Counts bytes, trailing spaces included.
        return core::Decimal(static_cast<long long>(ToText(arg(0)).size()));
      case Op::kLeft: {
        const std::string s = ToText(arg(0));
        // Clamping keeps the count within the text: LEFT('abc',5) is 'abc' and LEFT('abc',-1) is
        // ''.
        const long long k = std::clamp(ToInt(arg(1), n.pos), 0LL, static_cast<long long>(s.size()));
        return s.substr(0, static_cast<std::size_t>(k));
      }
      case Op::kSub3: {
        const std::string s = ToText(arg(0));
        const long long start = std::max(1LL, ToInt(arg(1), n.pos));
        const long long len = std::max(0LL, ToInt(arg(2), n.pos));
        // substr throws when it starts beyond the end, so this case is answered first. A length
        // reaching past the end is simply cut: SUB('ABCDE',2,3) is 'BCD' and SUB('ABC',3,10) is
        // 'C'.
        if (static_cast<std::size_t>(start) > s.size()) return std::string();
        return s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(len));
      }
      case Op::kAbs:
        return ToDecimal(arg(0), n.pos).Abs();
      case Op::kInt: {
        const core::Decimal d = ToDecimal(arg(0), n.pos);
        const core::Decimal r = d.Round(0);
        // Cuts toward zero by undoing a rounding that went away from it: 2.7 rounds to 3 and
        // becomes 2, -2.7 rounds to -3 and becomes -2, and 2.3 rounds to 2 and stays.
        if ((r - d).Abs() == core::Decimal::FromString("0.5") || r.Abs() > d.Abs()) {
          return r - core::Decimal(d.IsNegative() ? -1 : 1);
        }
        return r;
      }
      case Op::kRound: {
        // A negative number of places counts as 0 and anything above 15 as 15.
        const long long places = std::clamp(ToInt(arg(1), n.pos), 0LL, 15LL);
        return ToDecimal(arg(0), n.pos).Round(static_cast<int>(places));
      }
      case Op::kFormat: {
        const core::Value v = arg(0);
        const std::string pic = ToText(arg(1));
        // The arguments are worked out before the try, so their own errors keep their message and
        // position and are not reported as a bad picture.
        try {
          if (IsNumber(v)) return core::Format(ToDecimal(v, n.pos), pic);
          return core::Format(ToText(v), pic);
        } catch (const std::exception& e) {
          throw ExpressionError(std::string("bad picture: ") + e.what(), n.pos);
        }
      }
      case Op::kIif:
        // Works out only the branch chosen, so IIF(Q=0,0,A/Q) does not divide when Q is 0.
        return IsTrue(arg(0)) ? arg(1) : arg(2);
      case Op::kPage:
        return core::Decimal(page);
      case Op::kNot:
      case Op::kAnd:
      case Op::kOr:
      case Op::kEq:
      case Op::kNe:
      case Op::kLt:
      case Op::kLe:
      case Op::kGt:
      case Op::kGe:
        break;  // worked out by TruthOf
    }
    return {};
  }
};

}  // namespace

// These are defaulted here and not in the header because unique_ptr can delete a Node only where
// the type is complete.
Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

Expression Expression::Compile(std::string_view text, const Bindings& bindings) {
  // Checked before any parsing, so an overlong text costs nothing more; position 0 because no
  // single character is at fault.
  if (text.size() > kMaxExpressionLength) {
    throw ExpressionError(
        "the expression is longer than " + std::to_string(kMaxExpressionLength) + " characters", 0);
  }
  Expression e;
  bool blank = std::all_of(text.begin(), text.end(),
                           [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  // A text of nothing but white space is treated like an empty one, where the parser would report
  // that the expression ends too early.
  if (blank) return e;
  Parser p(text, bindings);
  e.root_ = p.Parse();
  return e;
}

bool Expression::IsPageNumber() const {
  // Looks at the root only: "(PAGE())" counts too, as parentheses leave no node, but PAGE()+1 does
  // not.
  return root_ && root_->op == Op::kPage;
}

core::Value Expression::Evaluate(const Bindings& bindings, int budget, int page) const {
  if (!root_) return {};
  // A bare name (most fields of a design) is its bound value.
  if (root_->op == Op::kName && budget >= 1)
    return Guarded(root_->pos, [&] { return bindings.Get(root_->slot); });
  // Also reached by a bare name when the budget is below 1, so that Spend throws the usual error.
  Evaluator ev{bindings, budget, page};
  return ev.Eval(*root_);
}

int Expression::BoundName() const {
  return root_ && root_->op == Op::kName ? root_->slot : -1;
}

bool Expression::Test(const Bindings& bindings, int budget) const {
  // An expression without a value passes the test. Evaluate would give an empty value, which
  // IsTrue takes as false, so this must be answered first.
  if (!root_) return true;
  // A logical root gives its truth directly, without first being made into the decimal 1 or 0 that
  // IsTrue would convert back.
  if (IsLogical(root_->op)) {
    Evaluator ev{bindings, budget, 0};
    return ev.Truth(*root_);
  }
  return IsTrue(Evaluate(bindings, budget));
}

}  // namespace plr::report::runtime
