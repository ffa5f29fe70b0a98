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
  for (int i = 0; i < 500; ++i) big += " + Count";
  const Expression e = Expression::Compile(big, r.b);
  EXPECT_THROW(e.Evaluate(r.b, 500), ExpressionError);
  EXPECT_NO_THROW(e.Evaluate(r.b, 10000));
  // Reasonable nesting compiles; nesting deep enough to exhaust the stack is refused.
  EXPECT_NO_THROW(Expression::Compile(std::string(30, '(') + "1" + std::string(30, ')'), r.b));
  EXPECT_THROW(Expression::Compile(std::string(500, '(') + "1" + std::string(500, ')'), r.b),
               ExpressionError);
  EXPECT_THROW(Expression::Compile(std::string(5000, ' ') + "1", r.b), ExpressionError);
}

}  // namespace
}  // namespace plr::report::runtime
