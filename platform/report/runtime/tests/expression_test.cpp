#include "platform/report/runtime/expression.h"

#include <gtest/gtest.h>

#include "platform/core/decimal.h"

namespace plr::report::runtime {
namespace {

struct Row {
  Bindings b;
  core::Value item = std::string("Bolt  ");
  core::Value qty = core::Decimal::FromString("2.5");
  core::Value count = std::int64_t{4};
  Row() {
    b.Bind("INM:ItemID", [this] { return item; });
    b.Bind("INM:OnHand", [this] { return qty; });
    b.Bind("Count", [this] { return count; });
  }
  std::string Eval(const std::string& text) {
    return core::ValueToString(Expression::Compile(text, b).Evaluate(b));
  }
};

TEST(RuntimeExpression, EvaluatesOverBoundNames) {
  Row r;
  const std::pair<const char*, const char*> cases[] = {
      {"INM:OnHand * 2", "5.0"},
      {"inm:onhand + count", "6.5"},
      {"UPPER(CLIP(INM:ItemID)) & '-' & LEN(CLIP(INM:ItemID))", "BOLT-4"},
      {"INM:ItemID = 'Bolt'", "1"},  // trailing blanks are ignored
      {"INM:OnHand > 2 AND NOT Count = 3", "1"},
      {"IIF(Count >= 4, 'many', 'few')", "many"},
      {"ROUND(10 / 3, 2)", "3.33"},
      {"SUB('abcdef', 2, 3)", "bcd"},
      {"FORMAT(INM:OnHand, '@n-8.2')", "    2.50"},
      {"'it''s'", "it's"},
      {"-Count % 3", "-1"},
  };
  for (const auto& [text, want] : cases) {
    const std::string got = r.Eval(text);
    EXPECT_EQ(core::Decimal::Parse(got) && core::Decimal::Parse(want)
                  ? core::Decimal::FromString(got).ToText()
                  : got,
              core::Decimal::Parse(want) ? core::Decimal::FromString(want).ToText() : std::string(want))
        << text;
  }
}

TEST(RuntimeExpression, RefusesWhatItCannotCompileWithPosition) {
  Row r;
  const std::tuple<const char*, const char*, int> cases[] = {
      {"INM:Price > 1", "unknown name \"INM:Price\"", 1},
      {"SYSTEM('rm -rf /')", "unknown function \"SYSTEM\"", 1},
      {"Count +", "the expression ends too early", 8},
      {"'open", "a text is not closed", 1},
      {"Count ; 1", "unexpected character \";\"", 7},
      {"LEFT(Count)", "LEFT takes 2 argument(s)", 1},
  };
  for (const auto& [text, want, pos] : cases) {
    try {
      Expression::Compile(text, r.b);
      ADD_FAILURE() << text << " compiled";
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.what(), std::string(want)) << text;
      EXPECT_EQ(e.position(), pos) << text;
    }
  }
}

TEST(RuntimeExpression, FailsAtRunTimeSafely) {
  Row r;
  EXPECT_THROW(r.Eval("INM:ItemID > 3"), ExpressionError);  // text against number
  EXPECT_THROW(r.Eval("Count / 0"), ExpressionError);
  // A long expression runs out of its budget instead of running on.
  std::string big = "Count";
  for (int i = 0; i < 200; ++i) big += " + Count";
  const Expression e = Expression::Compile(big, r.b);
  EXPECT_THROW(e.Evaluate(r.b, 200), ExpressionError);
  EXPECT_NO_THROW(e.Evaluate(r.b, 10000));
  // Reasonable nesting compiles; nesting deep enough to exhaust the stack is refused.
  EXPECT_NO_THROW(Expression::Compile(std::string(30, '(') + "1" + std::string(30, ')'), r.b));
  EXPECT_THROW(Expression::Compile(std::string(500, '(') + "1" + std::string(500, ')'), r.b),
               ExpressionError);
  EXPECT_THROW(Expression::Compile(std::string(5000, ' ') + "1", r.b), ExpressionError);
}

// A number beyond what a decimal holds is an expression error, as every failure of an evaluation
// is; a chain of operators counts toward the nesting limit like parentheses do, so a long one is
// refused when it is compiled instead of exhausting the stack when it is evaluated or freed.
TEST(RuntimeExpression, OverflowAndLongOperatorChainsAreExpressionErrors) {
  Row r;
  r.qty = 1e300;
  const std::pair<std::string, const char*> failing[] = {
      {"9999999999999999999999 * 99999999999999999999999999", "the number is too large"},
      {"INM:OnHand + 1", "the number is too large"},
  };
  for (const auto& [text, want] : failing) {
    const Expression e = Expression::Compile(text, r.b);
    try {
      e.Evaluate(r.b);
      ADD_FAILURE() << text << " evaluated";
    } catch (const ExpressionError& error) {
      EXPECT_EQ(error.what(), std::string(want)) << text;
    } catch (const std::exception& other) {
      ADD_FAILURE() << text << " threw " << other.what();
    }
    EXPECT_THROW(e.Test(r.b), ExpressionError) << text;
  }
  for (const char* op : {"+", "*", "&", " AND ", " OR ", "-"}) {
    // 2,000 terms, or as many as the longest expression holds.
    std::string chain = "1";
    while (chain.size() + std::string(op).size() + 1 <= kMaxExpressionLength && chain.size() < 3999) {
      chain += std::string(op) + "1";
    }
    try {
      Expression::Compile(chain, r.b);
      ADD_FAILURE() << "a long chain of " << op << " compiled";
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.what(), std::string("the expression is nested too deeply")) << op;
    }
  }
  std::string negations;
  for (int i = 0; i < 1000; ++i) negations += "-";
  EXPECT_THROW(Expression::Compile(negations + "1", r.b), ExpressionError);
}

}  // namespace
}  // namespace plr::report::runtime
