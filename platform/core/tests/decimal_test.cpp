/*
 * Checks decimal numbers of up to 38 digits, and the Dec fields that hold a fixed number of digits
 * and places. Values mostly go in and come out as text, because text shows the scale as well as
 * the value, while comparing two decimals ignores the scale. Arithmetic works on whole decimals,
 * and a field rounds and checks its range when a result is stored in it. The conversions to and
 * from double are also run on random values against the standard library's own text conversions,
 * with fixed seeds so that a failure can be repeated.
 */
#include "platform/core/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>

namespace plr::core {
namespace {

// Bad text throws here, so a mistyped number in a test fails loudly instead of being compared as
// some other value.
Decimal D(std::string_view s) {
  return Decimal::FromString(s);
}

TEST(DecimalTest, ParseAndPrint) {
  struct Case {
    std::string_view text, printed;
  };
  // The places written are kept, trailing zeros included, while leading zeros, a plus sign and the
  // sign of zero are dropped.
  const Case cases[] = {
      {"12.50", "12.50"},
      {"-0.5", "-0.5"},
      {" 7 ", "7"},
      {"+3", "3"},
      {".5", "0.5"},
      {"5.", "5"},
      {"-0", "0"},
      {"000123.0", "123.0"},
      {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999"},
      {"0.000000000000000000000000000001", "0.000000000000000000000000000001"},
      // more than 30 places are rounded to 30
      {"0.0000000000000000000000000000015", "0.000000000000000000000000000002"},
  };
  for (const auto& c : cases) {
    auto d = Decimal::Parse(c.text);
    ASSERT_TRUE(d.has_value()) << c.text;
    EXPECT_EQ(d->ToString(), c.printed) << c.text;
  }
  // Exponents and hexadecimal are refused, as are blanks inside the number. The last text is a
  // digit longer than the 38 nines accepted above.
  for (std::string_view bad : {"", " ", "-", ".", "1.2.3", "1e5", "abc", "1 2", "--1", "1-", "0x10",
                               "100000000000000000000000000000000000000"}) {
    EXPECT_FALSE(Decimal::Parse(bad).has_value()) << bad;
  }
  EXPECT_THROW(Decimal::FromString("x"), std::invalid_argument);
}

TEST(DecimalTest, RoundsHalfAwayFromZero) {
  struct Case {
    std::string_view value;
    int places;
    std::string_view expected;
  };
  // Rounding looks at the whole value once: 2.3449 gives 2.34, where going digit by digit would
  // pass through 2.345 and end at 2.35. A negative value that rounds to zero loses its sign, and
  // asking for more places than there are adds zeros.
  const Case cases[] = {
      {"2.345", 2, "2.35"},
      {"-2.345", 2, "-2.35"},
      {"2.3449", 2, "2.34"},
      {"-2.3449", 2, "-2.34"},
      {"0.5", 0, "1"},
      {"-0.5", 0, "-1"},
      {"1.4999", 0, "1"},
      {"-0.004", 2, "0.00"},
      {"0.00005", 4, "0.0001"},
      {"-0.00005", 4, "-0.0001"},
      {"1.5", 3, "1.500"},
      {"0.0000000000000005", 15, "0.000000000000001"},
      {"-0.0000000000000005", 15, "-0.000000000000001"},
      {"0.00000000000000049", 15, "0.000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(D(c.value).Round(c.places).ToString(), c.expected) << c.value << " to " << c.places;
  }
}

TEST(DecimalTest, AdditionAlignsScalesExactly) {
  EXPECT_EQ((D("0.1") + D("0.2")), D("0.3"));
  EXPECT_EQ((D("1.5") + D("2.25")).ToString(), "3.75");
  EXPECT_EQ((D("1.5") - D("2.25")).ToString(), "-0.75");
  EXPECT_EQ((D("-1") + 1).ToString(), "0");
  // The carry runs through all 31 digits and adds a 32nd, with the 15 places kept.
  Decimal sum = D("9999999999999999.999999999999999");
  sum += D("0.000000000000001");
  EXPECT_EQ(sum.ToString(), "10000000000000000.000000000000000");
  // Beyond 38 digits the sum gives up places (rounded) instead of wrapping...
  EXPECT_EQ((D("99999999999999999999999999999999999.99") + D("0.01")).ToString(),
            "100000000000000000000000000000000000.00");
  // 37 nines and .5 plus 0.6 is 10 to the 37th and 0.1. The whole part alone takes 38 digits, so
  // no place is left for the tenth.
  EXPECT_EQ((D("9999999999999999999999999999999999999.5") + D("0.6")).ToString(),
            "10000000000000000000000000000000000000");
  // ...and raises when even the integer digits do not fit.
  EXPECT_THROW(D("99999999999999999999999999999999999999") + 1, DecimalOverflow);
  EXPECT_THROW(D("-99999999999999999999999999999999999999") - 1, DecimalOverflow);
}

TEST(DecimalTest, PriceTimesQuantityRoundsCorrectly) {
  // DECIMAL(31,15) prices times DECIMAL(15,4) quantities, rounded to money or quantity places.
  struct Case {
    std::string_view price, quantity;
    int places;
    std::string_view expected;
  };
  // The factors have 15 and 4 places, so an exact product has 19. The largest row has 27 whole
  // digits besides, 46 in all, which is more than a decimal holds: the product must give up places
  // without spoiling the two or four asked for. In the row with 0.5000, the product
  // 0.0000000000000005 is exactly half of the last place and goes up.
  const Case cases[] = {
      {"12.345678901234567", "3.0000", 2, "37.04"},
      {"1.005000000000000", "1.0000", 2, "1.01"},  // 1.005 as a double is 1.00499...
      {"0.125000000000000", "1.0000", 2, "0.13"},
      {"0.125000000000000", "-1.0000", 2, "-0.13"},
      {"-0.125000000000000", "-1.0000", 2, "0.13"},
      {"0.333333333333333", "3.0000", 2, "1.00"},
      {"0.000000000000001", "0.5000", 15, "0.000000000000001"},
      {"2.500000000000000", "0.0001", 4, "0.0003"},
      {"9999999999999999.999999999999999", "99999999999.9999", 2, "999999999999999000000000000.00"},
      {"1234567890123456.123456789012345", "-98765432109.8765", 2, "-121932631137021676145405026.89"},
      {"1234567890123456.123456789012345", "-98765432109.8765", 4, "-121932631137021676145405026.8861"},
  };
  for (const auto& c : cases) {
    const Decimal product = D(c.price) * D(c.quantity);
    EXPECT_EQ(product.Round(c.places).ToString(), c.expected) << c.price << " * " << c.quantity;
  }
  // Storing in a field of two places rounds as Round(2) does, so no separate call is needed.
  Dec<15, 2> money = D("1.005000000000000") * D("1.0000");
  EXPECT_EQ(money.ToString(), "1.01");
}

TEST(DecimalTest, DivisionKeepsTwentyPlacesAndRounds) {
  struct Case {
    std::string_view a, b, expected;
  };
  // A quotient has 20 places as long as they fit. 123.45 divided by the smallest decimal has 33
  // whole digits, which leaves 5 of the 38 for places. A quotient too small for 20 places becomes
  // zero and does not raise.
  const Case cases[] = {
      {"1", "3", "0.33333333333333333333"},
      {"2", "3", "0.66666666666666666667"},
      {"-2", "3", "-0.66666666666666666667"},
      {"2", "-3", "-0.66666666666666666667"},
      {"10", "4", "2.50000000000000000000"},
      {"1", "0.0003", "3333.33333333333333333333"},
      {"0.000000000000001", "1000000000000000000000000000000", "0.00000000000000000000"},
      {"123.45", "0.000000000000000000000000000001", "123450000000000000000000000000000.00000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((D(c.a) / D(c.b)).ToString(), c.expected) << c.a << " / " << c.b;
  }
  // A zero with places is still a zero divisor.
  EXPECT_THROW(D("1") / D("0.00"), std::domain_error);
  // Dividing by 0.1 multiplies by ten, and the 38 nines would need a 39th digit.
  EXPECT_THROW(D("99999999999999999999999999999999999999") / D("0.1"), DecimalOverflow);
}

TEST(DecimalTest, ComparisonIgnoresScale) {
  EXPECT_EQ(D("1.50"), D("1.5"));
  EXPECT_LT(D("-1"), D("0.5"));
  EXPECT_GT(D("0.0000000000000000000000000001"), D("0"));
  // Bringing both sides to 30 places would take 68 digits, so the comparison must work without
  // simply widening one mantissa to the other's scale.
  EXPECT_LT(D("-99999999999999999999999999999999999999"), D("0.000000000000000000000000000001"));
  EXPECT_GT(D("99999999999999999999999999999999999999"), D("9999999999999999999999999999999.1234567"));
  EXPECT_EQ(D("1.5").Normalized().scale(), 1);
  EXPECT_EQ(D("1.500").Normalized().scale(), 1);
}

TEST(DecimalTest, ConversionsToAndFromDouble) {
  struct Case {
    double value;
    int places;
    std::string_view expected;
  };
  // The double written 2.675 lies slightly below that number, yet it must round to 2.68: the
  // shortest text that reads back as the double counts, not its exact binary value.
  // 9007199254740993 has no double of its own and has become its neighbour before the call.
  // Trailing zeros are not kept, so 0.0 at two places prints as 0.
  const Case cases[] = {
      {2.675, 2, "2.68"},
      {-2.675, 2, "-2.68"},
      {1.25, 1, "1.3"},
      {0.1, 15, "0.1"},
      {1.2345678, 30, "1.2345678"},
      {1e-20, 4, "0"},
      {1e-20, 30, "0.00000000000000000001"},
      {123456789.0, 0, "123456789"},
      {9007199254740993.0, 30, "9007199254740992"},
      {1.0e30, 0, "1000000000000000000000000000000"},
      {0.0, 2, "0"},
      {-0.0049, 2, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decimal::FromDouble(c.value, c.places).ToString(), c.expected) << c.value;
  }
  // Every double takes the value of its shortest text, rounded half away from zero to the places:
  // decimals of a few places, their binary neighbours, halves at the last place and beyond.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const int places = static_cast<int>(rng() % 9);
    const double whole =
        static_cast<double>(rng() % 2000000000) / std::pow(10.0, static_cast<double>(rng() % 12));
    double value = (i % 2 ? -whole : whole);
    // The next double up or down needs up to 17 digits in its text, and may lie just beside a half
    // that must not be rounded as one.
    if (i % 5 == 1) value = std::nextafter(value, 1e300);
    if (i % 5 == 2) value = std::nextafter(value, -1e300);
    // Puts the value on a half of the last place kept: with 2 places, 1.234 becomes 123, then
    // 123.5, then 1.235.
    if (i % 5 == 3) value = (std::round(value * std::pow(10.0, places)) + 0.5) / std::pow(10.0, places);
    char text[400];
    // Without a precision, to_chars writes the shortest digits that read back as the same double.
    // The fixed form is needed because an exponent is refused by the parser. No null is written at
    // the end, so the length comes from the returned pointer.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    const Decimal expected = Decimal::FromString(std::string_view(text, static_cast<std::size_t>(end - text)))
                                 .Round(places)
                                 .Normalized();
    const Decimal got = Decimal::FromDouble(value, places);
    // Mantissa and scale are compared one by one because == would accept 1.50 for 1.5 and hide
    // trailing zeros left in the result.
    EXPECT_TRUE(got.mantissa() == expected.mantissa() && got.scale() == expected.scale())
        << std::string_view(text, static_cast<std::size_t>(end - text)) << " at " << places
        << " places: " << got.ToString() << " / " << expected.ToString();
  }
  EXPECT_THROW(Decimal::FromDouble(1e40), DecimalOverflow);
  // NaN has no decimal value and is refused with the same exception as a number that is too large.
  EXPECT_THROW(Decimal::FromDouble(std::numeric_limits<double>::quiet_NaN()), DecimalOverflow);
  EXPECT_DOUBLE_EQ(D("0.1").ToDouble(), 0.1);
  EXPECT_DOUBLE_EQ(D("-1234.5678").ToDouble(), -1234.5678);
  // A decimal becomes the double nearest to it, as its text reads: mantissas on both sides of 53
  // bits, scales on both sides of 22, and random ones.
  const auto nearest = [](const Decimal& d) { return std::strtod(d.ToString().c_str(), nullptr); };
  // 9007199254740992 is 2 to the 53rd, after which doubles skip odd integers. Ten to the 22nd is
  // the largest power of ten that a double holds exactly. Past either limit, one plain division of
  // mantissa by power could round twice and miss the nearest double.
  for (const char* text :
       {"9007199254740992", "9007199254740993", "-9007199254740993", "0.9007199254740993",
        "0.0000000000000000000001", "0.00000000000000000000001", "0.0000000000000000000000123",
        "12.34560000000000000000", "-0.1000000000000000000000000000", "123456789012345678901234567890.5", "0",
        "-0.000", "0.3", "2.675", "1.0000000000000002220446049250313"}) {
    const Decimal d = Decimal::FromString(text);
    EXPECT_EQ(d.ToDouble(), nearest(d)) << text;
  }
  std::mt19937_64 digits(11);
  for (int i = 0; i < 20000; ++i) {
    // The shift of 0 to 19 bits varies the width of the mantissa. At most 2 to the 64th times 10
    // to the 12th is about 1.8e31, well within 38 digits, so FromParts cannot overflow here.
    auto m = static_cast<Decimal::Mantissa>(digits() >> (digits() % 20)) * (i % 2 ? -1 : 1);
    if (i % 3 == 0) m *= static_cast<Decimal::Mantissa>(std::pow(10.0, static_cast<double>(digits() % 13)));
    const Decimal d = Decimal::FromParts(m, static_cast<int>(digits() % 31));
    // Equality is exact on purpose: EXPECT_DOUBLE_EQ would let a result pass that is a few steps
    // off the nearest double.
    EXPECT_EQ(d.ToDouble(), nearest(d)) << d.ToString();
  }
  // The places are cut off, not rounded: -2.7 gives -2, not -3.
  EXPECT_EQ(D("-2.7").ToInt64(), -2);
  EXPECT_EQ(D("123.45").IntegerDigits(), 3);
  // A zero before the point is not counted as a digit.
  EXPECT_EQ(D("0.45").IntegerDigits(), 0);
  EXPECT_EQ(D("1.005").ToString(2), "1.01");
  // ToText drops trailing zeros after the point, and the point with them, but leaves those of a
  // whole number: 1200 stays 1200.
  EXPECT_EQ(D("2.5000").ToText(), "2.5");
  EXPECT_EQ(D("3.00").ToText(), "3");
  EXPECT_EQ(D("-0.2500").ToText(), "-0.25");
  EXPECT_EQ(D("1200").ToText(), "1200");
  std::ostringstream out;
  out << D("-12.50");
  EXPECT_EQ(out.str(), "-12.50");
}

// A mantissa within 64 bits at a kept scale is made inline, the rest (wider mantissas, scales below
// zero or past the most kept) out of line: both give the same decimals and refuse the same overflows.
TEST(DecimalTest, FromPartsAgreesInsideAndOutsideTheInlineRange) {
  using M = Decimal::Mantissa;
  // The limits are held in the wider mantissa type, so that one past either of them is a real
  // value and does not wrap.
  const M max64 = std::numeric_limits<std::int64_t>::max(), min64 = std::numeric_limits<std::int64_t>::min();
  struct Case {
    M mantissa;
    int scale;
    std::string_view text;
  };
  // A negative scale multiplies: 7 at scale -3 is 7000. At one place past the most kept, 15 stands
  // for 1.5 units of the last place and rounds to 2.
  for (const Case& c : std::initializer_list<Case>{
           {12345, 2, "123.45"},
           {-5, 0, "-5"},
           {max64, 4, "922337203685477.5807"},
           {max64 + 1, 4, "922337203685477.5808"},
           {min64, 0, "-9223372036854775808"},
           {min64 - 1, 0, "-9223372036854775809"},
           {7, -3, "7000"},
           {1, Decimal::kMaxScale, "0.000000000000000000000000000001"},
           {15, Decimal::kMaxScale + 1, "0.000000000000000000000000000002"},
       }) {
    const Decimal d = Decimal::FromParts(c.mantissa, c.scale);
    EXPECT_EQ(d, D(c.text)) << c.text;
    EXPECT_LE(d.scale(), Decimal::kMaxScale) << c.text;
  }
  // Ten to the 38th is the first mantissa with 39 digits.
  M limit = 1;
  for (int i = 0; i < 38; ++i) limit *= 10;
  EXPECT_THROW(Decimal::FromParts(limit, 0), DecimalOverflow);
  // Places do not help: the mantissa itself must fit in 38 digits, however small the value is.
  EXPECT_THROW(Decimal::FromParts(-limit, 5), DecimalOverflow);
  // One at scale -38 is ten to the 38th again, reached by scaling.
  EXPECT_THROW(Decimal::FromParts(1, -38), DecimalOverflow);
}

TEST(DecimalTest, FieldAssignmentRoundsAndRefusesOverflow) {
  struct Case {
    int digits, places;
    std::string_view value;
    std::string_view expected;  // empty: DecimalOverflow
  };
  // 15 digits with 2 places leave 13 for the whole part. The range is checked after rounding:
  // 9999999999999.994 rounds down and fits, while 9999999999999.995 rounds up to a 14th whole
  // digit and is refused.
  const Case cases[] = {
      {15, 2, "9999999999999.99", "9999999999999.99"},
      {15, 2, "-9999999999999.99", "-9999999999999.99"},
      {15, 2, "9999999999999.994", "9999999999999.99"},
      {15, 2, "9999999999999.995", ""},
      {15, 2, "-9999999999999.995", ""},
      {15, 2, "10000000000000", ""},
      {15, 2, "0.005", "0.01"},
      {15, 2, "-0.005", "-0.01"},
      {15, 4, "99999999999.9999", "99999999999.9999"},
      {15, 4, "99999999999.99995", ""},
      {15, 4, "-99999999999.99994", "-99999999999.9999"},
      {15, 4, "100000000000", ""},
      {31, 15, "9999999999999999.999999999999999", "9999999999999999.999999999999999"},
      {31, 15, "-9999999999999999.9999999999999994", "-9999999999999999.999999999999999"},
      {31, 15, "9999999999999999.9999999999999995", ""},
      {31, 15, "10000000000000000", ""},
      {11, 2, "123456789.125", "123456789.13"},
  };
  for (const auto& c : cases) {
    if (c.expected.empty()) {
      EXPECT_THROW(FitDecimal(D(c.value), c.digits, c.places), DecimalOverflow) << c.value;
    } else {
      EXPECT_EQ(FitDecimal(D(c.value), c.digits, c.places).ToString(), c.expected) << c.value;
    }
  }
  Dec<15, 2> money;
  EXPECT_EQ(money.ToString(), "0.00");
  money = 2.675;
  EXPECT_EQ(money.ToString(), "2.68");
  money = D("12.345");
  EXPECT_EQ(money.ToString(), "12.35");
  // 12.35 + 0.004 is 12.354, which is rounded back to 12.35 when stored. Small amounts added one
  // at a time to a field are lost this way.
  money += D("0.004");
  EXPECT_EQ(money.ToString(), "12.35");
  EXPECT_THROW(money = 1e14, DecimalOverflow);
  EXPECT_EQ(money.ToString(), "12.35");  // a refused assignment leaves the field as it was
  Dec<15, 4> quantity = money;
  EXPECT_EQ(quantity.ToString(), "12.3500");
  Dec<3, 0> small = 999;
  EXPECT_THROW(small += 1, DecimalOverflow);
  // Five digits with two places leave three for the whole part, and 1000 needs four.
  EXPECT_THROW((Dec<5, 2>(Dec<15, 4>(D("1000.0000")))), DecimalOverflow);
}

TEST(DecimalTest, FieldsCombineLikeNumbers) {
  Dec<31, 15> price = D("12.345678901234567");
  Dec<15, 4> quantity = D("3");
  // The product keeps its places until it is stored: 37.037036703703701 becomes 37.04 in the
  // field.
  Dec<15, 2> amount = price * quantity;
  EXPECT_EQ(amount.ToString(), "37.04");
  // The sum takes the larger scale of the two, so none of the 15 places of the price is lost.
  EXPECT_EQ((price + quantity).ToString(), "15.345678901234567");
  EXPECT_EQ((-quantity).ToString(), "-3.0000");
  EXPECT_TRUE(quantity == 3);
  EXPECT_TRUE(quantity > 2);
  EXPECT_TRUE(quantity == D("3.0"));
  EXPECT_TRUE(D("3.0") == quantity);
  EXPECT_TRUE(amount > quantity);
  EXPECT_TRUE(quantity != price);
  // Comparing with a value the field could not hold compares values; it does not overflow.
  Dec<3, 0> small = 999;
  // Turning 5000 into a field of three digits first would raise.
  EXPECT_TRUE(small < 5000);
  EXPECT_TRUE(small < D("1000000"));
  quantity *= 2;
  EXPECT_EQ(quantity.ToString(), "6.0000");
  quantity /= 4;
  EXPECT_EQ(quantity.ToString(), "1.5000");
}

}  // namespace
}  // namespace plr::core
