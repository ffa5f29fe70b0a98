/*
 * Checks how a dynamically typed value is printed and how two of them are ordered. The ordering
 * test runs a table of pairs through CompareValues in both directions and looks only at the sign
 * of the result.
 */
#include "platform/core/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plr::core {
namespace {

// Folds a comparison result to -1, 0 or 1, so the table does not depend on how large a nonzero
// result is.
int Sign(int v) {
  return (v > 0) - (v < 0);
}

TEST(ValueTest, ToString) {
  EXPECT_EQ(ValueToString(Value{}), "");
  EXPECT_EQ(ValueToString(Value{std::int64_t{-42}}), "-42");
  EXPECT_EQ(ValueToString(Value{0.1}), "0.1");
  EXPECT_EQ(ValueToString(Value{Decimal::FromString("12.50")}), "12.50");
  EXPECT_EQ(ValueToString(Value{std::string("abc  ")}), "abc  ");
}

TEST(ValueTest, CompareAcrossKinds) {
  struct Case {
    Value a, b;
    int expected;
  };
  // 9007199254740993 is 2^53 + 1, which a double cannot hold: converted, it would round to
  // 9007199254740992 and the pair would tie. The 1e300 rows lie beyond the decimal range and are
  // compared as doubles.
  const Case cases[] = {
      {Value{}, Value{}, 0},
      {Value{}, Value{std::int64_t{0}}, -1},
      {Value{std::int64_t{5}}, Value{std::string("1")}, -1},  // numbers before texts
      {Value{std::int64_t{2}}, Value{Decimal::FromString("2.00")}, 0},
      {Value{std::int64_t{2}}, Value{Decimal::FromString("2.01")}, -1},
      {Value{0.1}, Value{Decimal::FromString("0.1")}, 0},
      {Value{0.3}, Value{Decimal::FromString("0.29999999")}, 1},
      {Value{1e300}, Value{Decimal::FromString("99999999999999999999999999999999999999")}, 1},
      {Value{-1e300}, Value{std::int64_t{0}}, -1},
      {Value{std::numeric_limits<double>::quiet_NaN()}, Value{-1e300}, -1},
      {Value{std::int64_t{9007199254740993}}, Value{9007199254740992.0}, 1},  // exact, not through double
      {Value{std::string("abc")}, Value{std::string("abc   ")}, 0},
      {Value{std::string("abc")}, Value{std::string("abd")}, -1},
      {Value{std::string("B")}, Value{std::string("a")}, -1},  // case matters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(CompareValues(c.a, c.b)), c.expected)
        << ValueToString(c.a) << " vs " << ValueToString(c.b);
    // Swapping the operands must flip the sign, or sorting by this order would be inconsistent.
    EXPECT_EQ(Sign(CompareValues(c.b, c.a)), -c.expected)
        << ValueToString(c.b) << " vs " << ValueToString(c.a);
  }
}

}  // namespace
}  // namespace plr::core
