// The expression language of run-time report designs.
//
// Expressions read bound names only: a design may name the fields and values its program bound
// (Bindings) and nothing else. The language has no assignment, no calls that reach files, processes,
// settings or the clock, and every evaluation runs under a budget of steps, so a design file can
// neither change anything nor run for ever.
//
// Syntax (words and names are case-insensitive):
//   expr    := or
//   or      := and { OR and }            and := not { AND not }         not := [NOT | ~] cmp
//   cmp     := sum [ (= | <> | ~= | != | < | <= | > | >=) sum ]
//   sum     := product { (+ | - | &) product }                           & joins texts
//   product := unary { (* | / | %) unary }                              unary := [-] primary
//   primary := number | 'text' | "text" | name | function '(' [expr {, expr}] ')' | '(' expr ')'
// A name is letters, digits, '_' and ':' starting with a letter ("INM:ItemID", "CompanyName").
// A quote inside a text is doubled. Functions: UPPER(t) LOWER(t) CLIP(t) LEN(t) LEFT(t,n)
// SUB(t,start,len) (start from 1) ABS(n) INT(n) ROUND(n,places) FORMAT(v,picture)
// IIF(condition,a,b) PAGE() (as the whole expression of an object: the number of the page it prints on).
//
// Numbers are exact decimals; "+" adds numbers and joins texts; comparing a text with a number is an
// error. A value is true when it is a number other than 0 or a text that is not blank.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

namespace plr::report::runtime {

// A faulty expression (syntax, unknown name or function) or a failed evaluation (a text compared
// with a number, division by zero, the budget spent). position: 1-based character of the text
// where the fault is, 0 when not known.
class ExpressionError : public std::runtime_error {
 public:
  ExpressionError(const std::string& what, int position) : std::runtime_error(what), position_(position) {}
  int position() const { return position_; }

 private:
  int position_;
};

// The names a design may read, each with the function that reads its current value.
class Bindings {
 public:
  using Getter = std::function<core::Value()>;
  // Adds or replaces a name.
  void Bind(std::string name, Getter getter);
  // Adds or replaces a name read where its value is held: (*row)[column], empty while *row is null.
  // `row` is never null; the caller keeps it and the values it points at in place while the name
  // may be read.
  void BindInPlace(std::string name, const core::Value* const* row, std::size_t column);
  // Index of a name (any case), -1 when not bound.
  int Find(std::string_view name) const;
  core::Value Get(int index) const {
    const core::Value* held = Peek(index);
    return held != nullptr ? *held : entries_[static_cast<std::size_t>(index)].get();
  }
  // The current value of a name bound in place, read where it is; nullptr for a name with a getter.
  const core::Value* Peek(int index) const {
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    if (e.row == nullptr) return nullptr;
    return *e.row != nullptr ? *e.row + e.column : &kNoValue;
  }
  const std::string& Name(int index) const { return entries_[static_cast<std::size_t>(index)].name; }
  int size() const { return static_cast<int>(entries_.size()); }

 private:
  struct Entry {
    std::string name;
    std::string key;  // upper case
    Getter get;
    const core::Value* const* row = nullptr;  // bound in place: the current row's first value
    std::size_t column = 0;
  };
  Entry& Named(std::string name);
  static inline const core::Value kNoValue{};
  std::vector<Entry> entries_;
};

inline constexpr int kDefaultEvaluationBudget = 10000;  // nodes visited by one evaluation
inline constexpr std::size_t kMaxExpressionLength = 4096;

class Expression {
 public:
  Expression();
  ~Expression();
  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;

  // Compiles `text` over the names of `bindings`; throws ExpressionError. An empty text compiles
  // to an expression without a value (empty()).
  static Expression Compile(std::string_view text, const Bindings& bindings);
  bool empty() const { return root_ == nullptr; }
  // Whether the expression is exactly PAGE().
  bool IsPageNumber() const;

  // Evaluates over the current values of the bindings it was compiled with. Throws ExpressionError.
  core::Value Evaluate(const Bindings& bindings, int budget = kDefaultEvaluationBudget, int page = 0) const;
  // The index in the bindings of an expression that is one name, -1 for any other expression.
  int BoundName() const;
  bool Test(const Bindings& bindings, int budget = kDefaultEvaluationBudget) const;

  struct Node;

 private:
  std::unique_ptr<Node> root_;
};

// Truth of a value as the language sees it.
bool IsTrue(const core::Value& v);

}  // namespace plr::report::runtime
