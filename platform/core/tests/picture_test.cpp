/*
 * Checks that numbers, dates, times and strings become text through short picture strings such as
 * "@n-15.2", and that typed or shown text reads back as a value. Tests of the first kind call
 * Format, FormatDate or FormatTime and compare the whole text, blanks included. Tests of the
 * second kind call the Deformat functions, which return an empty optional for text they cannot
 * read. The two meet in the read-back tests, which feed shown text to the reader under the same
 * picture. The reading of dates depends on the current date, so those tests run with a fixed
 * clock.
 */
#include "platform/core/picture.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/core/text.h"

namespace plr::core {
namespace {

// Builds the value from decimal text, so a case means exactly what it says. 0.005 is then a true
// half-way value at two places and must round to 0.01; as a double it would lie slightly off the
// half.
Decimal D(std::string_view s) {
  return Decimal::FromString(s);
}

// One row of the number table. The value stays text until D parses it, and the expected text
// carries its leading and trailing blanks, because the width is part of what is tested.
struct NumberCase {
  std::string_view picture;
  std::string_view value;
  std::string_view expected;
};

// The width decides between three outcomes. 123456.78 takes 10 characters with its separator, so
// "@n-10.2" shows "123,456.78"; "@n-9.2" drops the separator and shows "123456.78"; "@n-8.2" has
// no room for either and shows hashes across the whole width. A sign counts too: -123456.78 no
// longer fits in 9.
TEST(PictureTest, NumberPictures) {
  // Rounding comes before the choice of sign and of blanks. -0.004 at two places becomes 0.00
  // without a minus, and under "b" 0.004 is blank while 0.005 shows as 0.01. Pictures with a
  // trailing sign or parentheses end a positive number with a blank, so its digits line up with
  // those of negative ones.
  const NumberCase cases[] = {
      // signed money and quantities as the reports use them
      {"@n-15.2", "1234.5", "       1,234.50"},
      {"@n-15.2", "-1234.5", "      -1,234.50"},
      {"@n-15.2", "0", "           0.00"},
      {"@n-15.2", "0.005", "           0.01"},
      {"@n-15.2", "-0.005", "          -0.01"},
      {"@n-15.2", "-0.004", "           0.00"},
      {"@n-15.2", "1234567890123.45", "###############"},
      {"n-19.2", "-1234567.891", "      -1,234,567.89"},
      {"@n-20.4", "1234567.12345", "      1,234,567.1235"},
      {"@n-20.4", "-0.00005", "             -0.0001"},
      {"n-15.4", "12", "        12.0000"},
      {"@n-38.15", "-1234.123456789012345", "                -1,234.123456789012345"},
      {"@n-21.2", "-9999999999999.99", "-9,999,999,999,999.99"},
      {"@n16.6", "3.1415926", "        3.141593"},
      {"@n18.4", "1000", "        1,000.0000"},
      {"@n6.2", "12.345", " 12.35"},
      // blank when zero
      {"@n-15.2b", "0", "               "},
      {"@n-15.2b", "0.004", "               "},
      {"@n-15.2b", "0.005", "           0.01"},
      {"@n-14.4b", "-2.5", "       -2.5000"},
      {"@n12.4b", "0", "            "},
      {"@n13.5b", "1.000005", "      1.00001"},
      {"@n3b", "0", "   "},
      {"n-15b", "1234", "          1,234"},
      {"n-19b", "-42.5", "                -43"},
      // whole numbers and widths
      {"@n3", "7", "  7"},
      {"@n3", "999", "999"},
      {"@n3", "1000", "###"},
      {"@n3", "-5", " -5"},
      {"N4", "2024", "2024"},  // no room for the separator: plain digits
      {"@n20", "1234", "               1,234"},
      {"@n13", "-1234567", "   -1,234,567"},
      // blank fill without separators
      {"@n_6b", "123456", "123456"},
      {"@n_6b", "0", "      "},
      {"@n_6b", "1234567", "######"},
      {"n_6", "0", "     0"},
      {"n_10b", "4711", "      4711"},
      {"@n_30b", "12345678901234", "                12345678901234"},
      {"@n_20", "-1234567", "            -1234567"},
      // zero fill
      {"N03", "7", "007"},
      {"N01", "5", "5"},
      {"N02", "12", "12"},
      {"N02", "123", "##"},
      {"@n-05", "-42", "-0042"},
      {"@n07.2", "1.5", "0001.50"},
      // currency
      {"n$9.4", "12.5", " $12.5000"},
      {"n$9.4", "0.1234", "  $0.1234"},
      {"n$9.4", "999.9999", "$999.9999"},
      {"n$9.4", "1000", "#########"},
      {"@n$-10.2", "-5", "    -$5.00"},
      // trailing sign and parentheses
      {"@n12.2-", "-5", "       5.00-"},
      {"@n12.2-", "5", "       5.00 "},
      {"@n(12.2)", "-1234", "  (1,234.00)"},
      {"@n(12.2)", "1234", "   1,234.00 "},
      // too wide even without separators
      {"@n-8.2", "123456.78", "########"},
      {"@n-9.2", "123456.78", "123456.78"},
      {"@n-10.2", "123456.78", "123,456.78"},
      {"@n-9.2", "-123456.78", "#########"},
      // letters in either case, no "@"
      {"N-15.2B", "0", "               "},
      // star fill, inside the sign and currency sign
      {"@n*10.2", "12.5", "*****12.50"},
      {"@n$*10.2", "-1.5", "-$****1.50"},
      {"@n*(10.2)", "-1.5", "(****1.50)"},
      // no width: as wide as the number
      {"@n.2", "-1234.5", "-1,234.50"},
      {"@n(.2)", "5", "5.00 "},
      {"@n-.2b", "0", ""},
      {"@n0", "-7", "-7"},
      // beyond 64 bits at the picture's places, and rounding at the 64-bit edge
      {"@n-45.2", "-123456789012345678901234.5", "          -123,456,789,012,345,678,901,234.50"},
      {"@n_30", "18446744073709551615.5", "          18446744073709551616"},
      {"@n_30", "18446744073709551614.4", "          18446744073709551614"},
      {"@n-40.19", "1.5", "                   1.5000000000000000000"},
      {"@n-40.20", "-1.5", "                 -1.50000000000000000000"},
      {"@n-10.2", "0.00000000000000000000000000005", "      0.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format(D(c.value), c.picture), c.expected) << c.picture << " " << c.value;
  }
}

TEST(PictureTest, NumberPicturesFromOtherTypes) {
  EXPECT_EQ(Format(3.14159, "@n-20.4"), "              3.1416");
  // The double nearest 2.675 lies just below it, so rounding its exact binary value would give
  // 2.67. The expected 2.68 holds the conversion to rounding the decimal number a reader sees, and
  // the next line asks the same of the negative.
  EXPECT_EQ(Format(2.675, "@n-10.2"), "      2.68");
  EXPECT_EQ(Format(-2.675, "@n-10.2"), "     -2.68");
  // 1e40 needs 41 digits before the point, so a double far beyond the width must end in hashes as
  // any other number does.
  EXPECT_EQ(Format(1e40, "@n-10.2"), "##########");
  EXPECT_EQ(Format(1234LL, "@n20"), "               1,234");
  EXPECT_EQ(Format(std::string_view("1234.5"), "@n-10.2"), "  1,234.50");
  // Formatting treats text that is no number as zero. Reading is stricter: DeformatNumber returns
  // no value for the same "abc".
  EXPECT_EQ(Format(std::string_view("abc"), "@n-5"), "    0");
  // Export rows: n-19.2 left-justified and clipped.
  EXPECT_EQ(LeftJustify(Clip(Format(D("-1234.5"), "n-19.2"))), "-1,234.50");
}

// A text between tildes follows the number (the photograph height "1.25\""); a number shown blank
// shows no text either, and the text reads back as the number.
TEST(PictureTest, NumberPicturesWithATextAfterTheNumber) {
  // The width counts the number alone, and the text is added after it: 7 characters and the quote
  // mark make 8. The blank zero two lines down is therefore 8 blanks, so a column keeps its width.
  EXPECT_EQ(Format(D("1.25"), "@n-7.2~\"~b"), "   1.25\"");
  EXPECT_EQ(Format(D("-2"), "@n-7.2~\"~b"), "  -2.00\"");
  EXPECT_EQ(Format(D("0"), "@n-7.2~\"~b"), "        ");
  EXPECT_EQ(Format(D("0"), "@n-7.2~ in~"), "   0.00 in");
  EXPECT_EQ(Picture::Parse("@n-7.2~\"~b").suffix, "\"");
  EXPECT_EQ(Picture::Parse("@n-7.2~\"b").kind, Picture::Kind::kInvalid);  // no closing tilde
  EXPECT_EQ(Deformat("   1.25\"", "@n-7.2~\"~b"), D("1.25"));
  // The text after the number is optional when reading, so a value typed without it is accepted.
  EXPECT_EQ(Deformat("2.5", "@n-7.2~\"~b"), D("2.5"));
  EXPECT_FALSE(Deformat("two\"", "@n-7.2~\"~b"));
}

TEST(PictureTest, NumberPicturesWithATextAfterTheNumberShowHashesBeforeIt) {
  EXPECT_EQ(Format(D("123456"), "@n-5~ kg~"), "##### kg");
  // With no width a blank zero takes no characters itself; the one blank left stands in the place
  // of the quote mark.
  EXPECT_EQ(Format(D("0"), "@n.2~\"~b"), " ");
  EXPECT_EQ(FormatDouble(0.0, Picture::Parse("@n-7.2~\"~b")), "        ");
}

// Values whose places fit 64 bits are rounded and written without Decimal; every other value goes
// through Decimal::Round and Decimal::ToString. Both routes must give the same text for every
// picture: random mantissas of every size and scale, the 64-bit edges and half-way values.
TEST(PictureTest, NumberPicturesGiveTheSameTextOnBothRoutes) {
  const char* const pictures[] = {
      "@n-12.2",   "@n-15.2b", "@n-20.4",  "@n12.2-",  "@n(12.2)",    "@n$-10.2",        "@n_6b",
      "@n07.2",    "@n*10.2",  "@n-.2",    "@n.0",     "@n3",         "@n-45.10",        "@n-40.19",
      "@n-45.20",  "@n-60.30", "@n_40.30", "@n-9.2",   "@n-7.2~\"~b", "@n$(25.5)~ kg~b", "@n0",
      "@n$*-30.3", "@n-21.2",  "@n_30",    "@n-12.1b", "@n(40.15)",
  };
  using Mantissa = Decimal::Mantissa;
  std::vector<Decimal> values;
  // Adds a value with both signs, as sign, parentheses and half-way rounding have to agree on
  // either side of zero.
  const auto both = [&](Mantissa m, int scale) {
    values.push_back(Decimal::FromParts(m, scale));
    values.push_back(Decimal::FromParts(-m, scale));
  };
  // The complement is taken in 64 bits and widened afterwards. Taken on a signed Mantissa it would
  // give -1 and not the largest unsigned 64-bit value.
  const Mantissa u64Max = ~static_cast<unsigned long long>(0);
  for (int scale = 0; scale <= Decimal::kMaxScale; ++scale) {
    // Each mantissa is tried at every scale. 49 and 50 lie on either side of a half when two
    // digits are dropped, and 999 makes a rounding carry run through all digits. u64Max / 10 can
    // still be multiplied by ten within 64 bits, while one more than that cannot, which matters
    // when a picture has more places than the value.
    for (const Mantissa m :
         {Mantissa(0), Mantissa(1), Mantissa(5), Mantissa(49), Mantissa(50), Mantissa(999), u64Max - 1,
          u64Max, u64Max + 1, u64Max / 10, u64Max / 10 + 1, u64Max / 100 * 100 + 50,
          Mantissa(std::numeric_limits<long long>::max()), u64Max * 10 + 5}) {
      both(m, scale);
    }
  }
  // The seed is fixed and the numbers are taken with %, not through a library distribution, whose
  // results may differ between standard libraries. A failure therefore comes back on every run.
  std::mt19937_64 random(33);
  for (int i = 0; i < 1500; ++i) {
    // A mantissa of 1 to 38 digits; every third one ends in a 5 so that rounding meets half-way values.
    const int digits = 1 + static_cast<int>(random() % 38);
    Mantissa m = 0;
    for (int d = 0; d < digits; ++d) m = m * 10 + static_cast<Mantissa>(random() % 10);
    // Replaces the last digit by 5 (1237 becomes 1235), so the mantissa gets no longer than the 38
    // digits drawn.
    if (i % 3 == 0) m = m - m % 10 + 5;
    both(m, static_cast<int>(random() % (Decimal::kMaxScale + 1)));
  }
  for (const char* text : pictures) {
    const Picture picture = Picture::Parse(text);
    // FormatNumberWide is the number route, so a picture in the list that parses as another kind
    // must stop the test before the two texts are compared.
    ASSERT_EQ(picture.kind, Picture::Kind::kNumber) << text;
    for (const Decimal& value : values) {
      // Format chooses the route by the value, while FormatNumberWide goes straight to the Decimal
      // one. ASSERT ends the test at the first difference; with thousands of values for each
      // picture, one fault would otherwise flood the output.
      ASSERT_EQ(Format(value, picture), detail::FormatNumberWide(value, picture)) << text << " " << value;
    }
    for (int i = 0; i < 200; ++i) {
      // The dividend runs from -1000000 to 1000000 and the divisor is a power of two from 1 to
      // 2048, so each double is exact and some fall on a half, such as 0.125 at two places. The
      // cast to long long comes before the subtraction because the random number is unsigned and
      // would wrap instead of going below zero.
      const double d = static_cast<double>(static_cast<long long>(random() % 2000001) - 1000000) /
                       static_cast<double>(1LL << (random() % 12));
      ASSERT_EQ(FormatDouble(d, picture),
                detail::FormatNumberWide(Decimal::FromDouble(d, picture.places), picture))
          << text << " " << d;
    }
  }
}

TEST(PictureTest, PriceTextOfTheItemForm) {
  // "n$9.4", leading blanks removed, then up to two trailing zeros dropped.
  const auto price = [](std::string_view v) {
    std::string s = LeftJustify(Format(D(v), "n$9.4"));
    // 12.5 formats as "$12.5000" and two passes leave "$12.50". 0.1234 ends in a 4, so no pass
    // removes anything. The limit of two passes keeps two of the four places, as in "$7.00", and
    // the test for empty text comes first because back() needs a character.
    for (int i = 0; i < 2 && !Clip(s).empty() && Clip(s).back() == '0'; ++i)
      s = Clip(s).substr(0, Clip(s).size() - 1);
    return Clip(s);
  };
  EXPECT_EQ(price("12.5"), "$12.50");
  EXPECT_EQ(price("7"), "$7.00");
  EXPECT_EQ(price("0.1234"), "$0.1234");
}

TEST(PictureTest, StringPictures) {
  EXPECT_EQ(Format(std::string_view("abc"), "@s5"), "abc  ");
  EXPECT_EQ(Format(std::string_view("abcdefg"), "@s5"), "abcde");
  // The width of a string picture counts characters, not bytes. Here the first three letters are
  // six bytes; a cut after three bytes would split the second letter.
  EXPECT_EQ(Format(std::string_view("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9Fx"), "s3"), "\xC3\xA4\xC3\xB6\xC3\xBC");
  EXPECT_EQ(Format(std::string_view("Item"), "@S15"), "Item           ");
  // A Decimal shown by a string picture keeps the places it was given, so the final zero of 12.50
  // stays.
  EXPECT_EQ(Format(D("12.50"), "@s8"), "12.50   ");
  EXPECT_EQ(Format(42LL, "@s4"), "42  ");
}

// A picture and its whole expected text. The value is not in the row, as each table formats a
// single date or time; the time test uses this type too.
struct DateCase {
  std::string_view picture;
  std::string_view expected;
};

TEST(PictureTest, DatePictures) {
  const Date d = MakeDate(1, 5, 2000);  // a Wednesday
  // A leading zero of the first number shows as a blank unless a 0 stands before the style, as
  // "@d1" and "@d01" show. A character after the style replaces the separator, with "_" giving a
  // blank: "@d2_" shows " 1 05 2000".
  const DateCase cases[] = {
      {"@d1", " 1/05/00"},
      {"@d01", "01/05/00"},
      {"@d2", " 1/05/2000"},
      {"@D3", "Jan 5, 2000"},
      {"@d4", "January 5, 2000"},
      {"@d5", " 5/01/00"},
      {"@d6", " 5/01/2000"},
      {"@d7", " 5 JAN 00"},
      {"@d8", " 5 JAN 2000"},
      {"@d9", "00/01/05"},
      {"@d10", "2000/01/05"},
      {"@d11", "000105"},
      {"@d12", "20000105"},
      {"@d13", " 1/00"},
      {"@d14", " 1/2000"},
      {"@d15", "00/01"},
      {"@d16", "2000/01"},
      {"@d17", "1/5/2000"},
      {"@d18", "Wednesday, January 5, 2000"},
      {"@d6.", " 5.01.2000"},
      {"@d10-", "2000-01-05"},
      {"@d2_", " 1 05 2000"},
      {"d1b", " 1/05/00"},
      {"D1", " 1/05/00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDate(d, c.picture), c.expected) << c.picture;
  EXPECT_EQ(FormatDate(MakeDate(10, 31, 1959), "@d1"), "10/31/59");
  EXPECT_EQ(FormatDate(MakeDate(12, 25, 2074), "@d2"), "12/25/2074");
  // No date is blank in every date picture, "b" or not.
  EXPECT_EQ(FormatDate(Date(0), "@d1b"), "        ");
  EXPECT_EQ(FormatDate(Date(0), "@d1"), "        ");
  EXPECT_EQ(FormatDate(Date(0), "@d2"), "          ");
  // Negative day numbers count as no date too, and still fill the picture's 8 characters.
  EXPECT_EQ(FormatDate(Date(-3), "@d12"), "        ");
  // A plain integer under a date picture is taken as a day number, so it shows the same as the
  // Date it came from.
  EXPECT_EQ(Format(static_cast<long long>(MakeDate(1, 5, 2000).value), "@d10"), "2000/01/05");
}

TEST(PictureTest, TimePictures) {
  // The 99 hundredths must not round the seconds up: "@t4" shows 17:30:15, not 17:30:16.
  const Time afternoon = MakeTime(17, 30, 15, 99);
  const DateCase cases[] = {
      {"@t1", "17:30"},     {"@t2", "1730"},       {"@T3", " 5:30PM"}, {"@t4", "17:30:15"},
      {"@t5", "173015"},    {"@t6", " 5:30:15PM"}, {"@t7", "5:30 PM"}, {"@t8", "5:30:15 PM"},
      {"@t4.", "17.30.15"}, {"T3", " 5:30PM"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTime(afternoon, c.picture), c.expected) << c.picture;
  const Time morning = MakeTime(5, 5);
  EXPECT_EQ(FormatTime(morning, "@t1"), " 5:05");
  EXPECT_EQ(FormatTime(morning, "@t01"), "05:05");
  EXPECT_EQ(FormatTime(morning, "@t2"), "0505");
  // Midnight is a time of its own and shows as 12:00AM. Time(0) means no time and shows blank,
  // below, so the two must not share a value.
  EXPECT_EQ(FormatTime(MakeTime(0, 0), "@t3"), "12:00AM");
  EXPECT_EQ(FormatTime(MakeTime(12, 0), "@t3"), "12:00PM");
  EXPECT_EQ(FormatTime(MakeTime(23, 59, 59, 99), "@t6"), "11:59:59PM");
  EXPECT_EQ(FormatTime(Time(0), "@t1b"), "     ");
  EXPECT_EQ(FormatTime(Time(0), "@t3"), "       ");
}

TEST(PictureTest, PatternPictures) {
  struct Case {
    std::string_view picture;
    long long value;
    std::string_view expected;
  };
  // "<" shows a blank for a leading zero and "#" always shows a digit: 7 in "<<<#" gives three
  // blanks and the 7, and 12345678 in nine "#" places starts with 0. A number with more digits
  // than places turns the whole text into hashes, fixed letters included, so 12345 gives 10 of
  // them.
  const Case cases[] = {
      {"pPage: <<<#p", 7, "Page:    7"},
      {"@pPage: <<<#p", 1234, "Page: 1234"},
      {"pPage: <<<#p", 12345, "##########"},
      {"@p<<<#p", 0, "   0"},
      {"@p###-##-####p", 12345678, "012-34-5678"},
      {"@p<<#p", 105, "105"},
      {"@p<<#pb", 0, "   "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Format(c.value, c.picture), c.expected) << c.picture << " " << c.value;
}

TEST(PictureTest, EveryPictureOfTheSystemKeepsItsWidth) {
  // The pictures the windows, lists, reports and exports use.
  const std::string_view pictures[] = {
      "@D1",     "@T3",     "@d1",      "@d1b",    "@n-13.2b", "@n-14.4b", "@n-15.2", "@n-15.4b", "@n-20.3",
      "@n-20.4", "@n-21.2", "@n-38.15", "@n12.4b", "@n13",     "@n13.5b",  "@n16.6",  "@n18.4",   "@n22.4",
      "@n3",     "@n3b",    "@n6.2",    "@n_20",   "@n_30b",   "@n_6b",    "@s10",    "@s100",    "@s12",
      "@s14",    "@s15",    "@s2",      "@s20",    "@s25",     "@s3",      "@s30",    "@s40",     "@s5",
      "@s50",    "@s60",    "@s70",     "@s8",     "D1",       "N3",       "N4",      "T3",       "d1",
      "d1B",     "d1b",     "n$9.4",    "n-10.2",  "n-11.2b",  "n-11.4",   "n-14.2",  "n-14.2b",  "n-15.2",
      "n-15.2b", "n-15.4",  "n-15.4b",  "n-15b",   "n-16.4",   "n-17.2",   "n-17.2b", "n-17.4",   "n-19.2",
      "n-19.2b", "n-19.4",  "n-19.4b",  "n-19b",   "n-20.2",   "n-20.4",   "n-21.2",  "n-21.2b",  "n10.2",
      "n11.4",   "n20",     "n3",       "n_10b",   "n_4b",     "n_5b",     "n_6",     "n_6b",     "s10",
      "s100",    "s12",     "s15",      "s150",    "s20",      "s25",      "s30",     "s40",      "s5",
      "s50",     "s60",     "s8",
  };
  for (std::string_view picture : pictures) {
    const Picture p = Picture::Parse(picture);
    // An invalid picture would pass through both kind checks below without being measured, so it
    // has to fail here.
    ASSERT_NE(p.kind, Picture::Kind::kInvalid) << picture;
    for (std::string_view value : {"0", "1", "-1", "12.5"}) {
      const std::string text = Format(D(value), p);
      if (p.kind == Picture::Kind::kNumber || p.kind == Picture::Kind::kString) {
        // Counted in characters and not bytes, the way the width itself counts. Dates, times and
        // patterns are only formatted, not measured.
        EXPECT_EQ(Utf8Length(text), static_cast<std::size_t>(p.width)) << picture << " " << value;
      }
    }
    if (p.kind == Picture::Kind::kNumber) {
      // The number is too long for every number picture in the list, even "@n-38.15", whose point
      // and places use up 16 of its 38 characters. Hashes must fill exactly the width.
      EXPECT_EQ(Format(D("-99999999999999999999999999999999"), p),
                std::string(static_cast<std::size_t>(p.width), '#'))
          << picture;
    }
  }
}

TEST(PictureTest, PictureTextsInTurnEachFormatWithTheirOwn) {
  // More picture texts than a thread keeps parsed, of every family, taken in turn and again in
  // another order: each value shows in its own picture, as that picture parsed on its own shows it.
  const std::string_view pictures[] = {"@n-19.4", "@n-19.2", "@d1b", "@n$9.4", "@t3",          "@s5",
                                       "@n_6b",   "@d2",     "@n3",  "n-19.4", "@pPage: <<<#p"};
  const Decimal values[] = {D("1234.5678"), D("-7"), D("0"), D("80000"), D("12.5")};
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < std::size(pictures); ++i) {
      // Rounds 0 and 2 step by 7 through the 11 pictures (0, 7, 3, 10, 6 and so on), and round 1
      // goes backwards. The step reaches each picture once only while their number is not a
      // multiple of 7; keep that in mind when adding some.
      const std::string_view picture =
          pictures[round == 1 ? std::size(pictures) - 1 - i : (i * 7) % std::size(pictures)];
      const Picture parsed = Picture::Parse(picture);
      for (const Decimal& v : values) {
        EXPECT_EQ(Format(v, picture), Format(v, parsed)) << picture << " " << v.ToString();
        EXPECT_EQ(Format(static_cast<long long>(v.ToInt64()), picture), Format(Decimal(v.ToInt64()), parsed))
            << picture;
        // FormatDate also accepts pictures that are not for dates and then shows the day number as
        // an ordinary number. The values are small enough for the 32-bit cast.
        EXPECT_EQ(FormatDate(Date(static_cast<std::int32_t>(v.ToInt64())), picture),
                  Format(Decimal(v.ToInt64()), parsed))
            << picture;
      }
      EXPECT_EQ(Format(std::string_view("12.5"), picture), FormatText("12.5", parsed)) << picture;
      EXPECT_EQ(Format(2.25, picture), FormatDouble(2.25, parsed)) << picture;
    }
  }
}

TEST(PictureTest, ParseRecognisesEveryFamily) {
  const Picture n = Picture::Parse("@n$-15.4b");
  EXPECT_EQ(n.kind, Picture::Kind::kNumber);
  EXPECT_EQ(n.width, 15);
  EXPECT_EQ(n.places, 4);
  EXPECT_TRUE(n.sign && n.currency && n.blankZero && n.grouping);
  const Picture u = Picture::Parse("n_6b");
  EXPECT_FALSE(u.grouping);
  EXPECT_EQ(u.fill, ' ');
  EXPECT_TRUE(Picture::Parse("N03").zeroFill);
  EXPECT_EQ(Picture::Parse("@s25").width, 25);
  EXPECT_EQ(Picture::Parse("@d1b").style, 1);
  EXPECT_TRUE(Picture::Parse("@d1b").blankZero);
  EXPECT_EQ(Picture::Parse("@T3").kind, Picture::Kind::kTime);
  // The stored pattern leaves out the p at either end, which only marks where it starts and stops.
  EXPECT_EQ(Picture::Parse("pPage: <<<#p").pattern, "Page: <<<#");
  // Date styles run from 1 to 18 and time styles from 1 to 8. A letter left over after a complete
  // picture, or a pattern without its closing p, makes the whole picture invalid instead of being
  // ignored.
  for (std::string_view bad : {"", "@", "@x5", "@s5x", "@d19", "@d0", "@t9", "@n5.2q", "@pabc"}) {
    EXPECT_EQ(Picture::Parse(bad).kind, Picture::Kind::kInvalid) << bad;
  }
}

TEST(DeformatTest, NumbersAsPeopleTypeThem) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"1,234.50", "1234.50"},
      {" -12 ", "-12"},
      {"12-", "-12"},
      {"12 -", "-12"},
      {"(12.5)", "-12.5"},
      {"( 1,000.00 )", "-1000.00"},
      {"$1,000", "1000"},
      {"-$5", "-5"},
      {"$-5", "-5"},
      {"$ 5.25", "5.25"},
      {"+7", "7"},
      {".5", "0.5"},
      {"-.5", "-0.5"},
      {"5.", "5"},
      {"", "0"},
      {"   ", "0"},
      {"1 234 567", "1234567"},
      {"0012", "12"},
      {"- 12", "-12"},
      {"12$", "12"},
      {"123,456,789.123456", "123456789.123456"},
  };
  for (const auto& c : cases) {
    const auto v = DeformatNumber(c.text);
    ASSERT_TRUE(v.has_value()) << "'" << c.text << "'";
    EXPECT_EQ(*v, D(c.expected)) << "'" << c.text << "'";
    // The text is compared as well as the value, to hold the places that were typed: "1,234.50"
    // reads as 1234.50, and "5." as 5 with no places.
    EXPECT_EQ(v->ToString(), D(c.expected).ToString()) << "'" << c.text << "'";
  }
  // Separators must leave groups of three, so "1,23" and "1 23" fail while "1 234 567" reads. Only
  // one sign form may be used, which rules out "(-5)", and exponents are not read. Empty text is
  // zero, but a lone "-" or "$" is no number.
  for (std::string_view bad :
       {"abc",   "1.2.3", "1,23",  "12,3456", "1,,000", ",123", "123,", "--5",
        "5-5",   "1e5",   "-",     "$",       "(5",     "5)",   "-(5)", "(-5)",
        "- 5 -", "12a",   "1.2,3", "$$5",     "1 23",   "+-1",  "0x1F", "12,345.6,7"}) {
    EXPECT_FALSE(DeformatNumber(bad).has_value()) << "'" << bad << "'";
  }
}

TEST(DeformatTest, FormattedNumbersReadBack) {
  for (std::string_view picture : {"@n-15.2", "@n-20.4", "@n12.2-", "@n(12.2)", "n$9.4", "@n_10", "N06"}) {
    for (std::string_view value : {"1234.5", "-99.99", "0.25", "0", "7"}) {
      const Picture p = Picture::Parse(picture);
      // Pictures without a sign form, here "n$9.4", "@n_10" and "N06", are tried with the other
      // values only.
      if (D(value).IsNegative() && !(p.sign || p.trailingSign || p.parentheses)) continue;
      const std::string text = Format(D(value), picture);
      if (text.front() == '#') continue;  // too wide for the picture
      const auto back = DeformatNumber(text);
      ASSERT_TRUE(back.has_value()) << picture << " '" << text << "'";
      // What comes back is the value as shown, rounded to the picture's places: 1234.5 under
      // "@n_10" shows and reads as 1235.
      EXPECT_EQ(*back, D(value).Round(p.places)) << picture << " '" << text << "'";
    }
  }
}

TEST(DeformatTest, AnyPicture) {
  struct Case {
    std::string_view text, picture;
    std::optional<std::string_view> expected;
  };
  // The result is a Decimal for every kind of picture: a date gives its day number, and a time
  // gives hundredths of a second since midnight plus one, so 17:30 is 17.5 * 360000 + 1 = 6300001.
  // Blank text is the value 0, which is different from the empty result for text that cannot be
  // read.
  const Case cases[] = {
      {"  1,234.50-", "@n12.2-", "-1234.50"},
      {" 1/05/00", "@d1", "72691"},
      {"", "@d1b", "0"},
      {" 5:30PM", "@t3", "6300001"},
      {"Page:   12", "pPage: <<<#p", "12"},
      {"123-45-6789", "@p###-##-####p", "123456789"},
      {"12x", "@p<<#p", std::nullopt},
      {"42", "@s10", "42"},
      {"1/32/2000", "@d2", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto v = Deformat(c.text, c.picture);
    if (!c.expected) {
      EXPECT_FALSE(v.has_value()) << c.text;
      // Moves on before the lines below, which read the value and the expected text; neither
      // exists in this case.
      continue;
    }
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, D(*c.expected)) << c.text;
  }
}

// Holds the current date at June 15, 2025 for each test, since a missing year or one of two digits
// is worked out from today. With the real clock the expected years would go wrong as time passes.
class DeformatDateTest : public ::testing::Test {
 protected:
  void SetUp() override { SetFixedNow(Now{MakeDate(6, 15, 2025), MakeTime(9, 0)}); }
  // Gives the clock back for later tests. GoogleTest also calls this when an ASSERT has ended the
  // test body early.
  void TearDown() override { SetFixedNow(std::nullopt); }
};

TEST_F(DeformatDateTest, TypedDates) {
  struct Case {
    std::string_view text, picture;
    Ymd expected;
  };
  // With 2025 as the current year, 45 means 1945, exactly 80 years back, and 44 means 2044, 19
  // years ahead. The picture settles the order of day and month, but a four-digit year in front is
  // read as the year even under "@d1". Month pictures give the first of the month.
  const Case cases[] = {
      {"10/31/59", "@d1", {1959, 10, 31}},
      {"1/5/2000", "@d1", {2000, 1, 5}},
      {" 1/05/00", "@d1", {2000, 1, 5}},
      {"01052000", "@d2", {2000, 1, 5}},
      {"010500", "@d1", {2000, 1, 5}},
      {"2000-01-05", "@d1", {2000, 1, 5}},
      {"Jan 5, 2000", "@d1", {2000, 1, 5}},
      {"5 JAN 00", "@d8", {2000, 1, 5}},
      {"january 5 2000", "@d4", {2000, 1, 5}},
      {"31/10/1959", "@d6", {1959, 10, 31}},
      {"31.10.59", "@d5", {1959, 10, 31}},
      {"59/10/31", "@d9", {1959, 10, 31}},
      {"19591031", "@d12", {1959, 10, 31}},
      {"10/59", "@d13", {1959, 10, 1}},
      {"1959/10", "@d16", {1959, 10, 1}},
      {"2/29/2000", "@d2", {2000, 2, 29}},
      {"12/31/9999", "@d2", {9999, 12, 31}},
      {"3/1", "@d1", {2025, 3, 1}},
      // two-digit years: 80 years back, less than 20 ahead
      {"1/1/45", "@d1", {1945, 1, 1}},
      {"1/1/44", "@d1", {2044, 1, 1}},
      {"Wednesday, January 5, 2000", "@d18", {2000, 1, 5}},
  };
  for (const auto& c : cases) {
    const auto d = DeformatDate(c.text, c.picture);
    ASSERT_TRUE(d.has_value()) << c.text << " " << c.picture;
    EXPECT_EQ(SplitDate(*d), c.expected) << c.text << " " << c.picture;
  }
  EXPECT_EQ(DeformatDate("", "@d1"), Date(0));
  EXPECT_EQ(DeformatDate("   ", "@d2"), Date(0));
  // 1900 was no leap year, so its February 29 fails although that of 2000 reads. "12345" has
  // neither the six nor the eight digits that a date without separators needs.
  for (std::string_view bad : {"2/30/2000", "13/1/2000", "0/1/2000", "2/29/1900", "1/1/1800", "abc",
                               "1/2/3/4", "12345", "1/5/200", "Foo 5, 2000", "1/5/2000x", "1;5;2000"}) {
    EXPECT_FALSE(DeformatDate(bad, "@d2").has_value()) << bad;
  }
}

TEST_F(DeformatDateTest, EveryDatePictureReadsBackWhatItShows) {
  // Several styles show only two digits of the year, so the dates must lie in the range the fixed
  // clock gives, 1945 to 2044. 1946 is close to its lower end.
  const Date dates[] = {MakeDate(1, 5, 2000), MakeDate(12, 31, 1999), MakeDate(2, 29, 2024),
                        MakeDate(10, 1, 1946)};
  for (int style = 1; style <= 18; ++style) {
    const std::string picture = "@d" + std::to_string(style);
    for (const Date d : dates) {
      const std::string text = FormatDate(d, picture);
      const auto back = DeformatDate(text, picture);
      ASSERT_TRUE(back.has_value()) << picture << " '" << text << "'";
      Ymd expected = SplitDate(d);
      // Styles 13 to 16 show no day, and reading them gives the first of the month.
      if (style >= 13 && style <= 16) expected.day = 1;
      EXPECT_EQ(SplitDate(*back), expected) << picture << " '" << text << "'";
    }
  }
}

TEST(DeformatTimeTest, TypedTimes) {
  struct Case {
    std::string_view text;
    Hms expected;
  };
  // Digits without colons are split from the right, so "930" is 9:30, while a lone "9" is an hour.
  // The part after the point is a fraction of a second: ".5" is 50 hundredths, not 5.
  const Case cases[] = {
      {"17:30", {17, 30, 0, 0}},
      {"5:30PM", {17, 30, 0, 0}},
      {"5:30 pm", {17, 30, 0, 0}},
      {"5:30 p.m.", {17, 30, 0, 0}},
      {"12:00AM", {0, 0, 0, 0}},
      {"12:15 PM", {12, 15, 0, 0}},
      {"1730", {17, 30, 0, 0}},
      {"930", {9, 30, 0, 0}},
      {"173015", {17, 30, 15, 0}},
      {"17:30:15.25", {17, 30, 15, 25}},
      {"17:30:15.5", {17, 30, 15, 50}},
      {"9", {9, 0, 0, 0}},
      {"5p", {17, 0, 0, 0}},
      {"0:00", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto t = DeformatTime(c.text);
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(SplitTime(*t), c.expected) << c.text;
  }
  // Blank text reads as no time, unlike "0:00" above, which is midnight.
  EXPECT_EQ(DeformatTime(""), Time(0));
  // With AM or PM the hour must be from 1 to 12, so both "13:00PM" and "0:30AM" fail.
  for (std::string_view bad :
       {"25:00", "13:00PM", "0:30AM", "12:60", "abc", "1:2:3:4:5", "17::30", "1234567", "5:30XM"}) {
    EXPECT_FALSE(DeformatTime(bad).has_value()) << bad;
  }
  for (int style = 1; style <= 8; ++style) {
    const std::string picture = "@t" + std::to_string(style);
    // Only styles 4, 5, 6 and 8 show seconds. The others get a time with none, as it could not
    // come back equal otherwise.
    const Time t = MakeTime(17, 30, (style == 4 || style == 5 || style == 6 || style == 8) ? 15 : 0);
    const auto back = DeformatTime(FormatTime(t, picture), picture);
    ASSERT_TRUE(back.has_value()) << picture;
    EXPECT_EQ(*back, t) << picture;
  }
}

// What any time picture shows reads back through the same picture as the time it showed (to the
// minute for the pictures without seconds): every style, separator, leading zero and blank form.
TEST(DeformatTimeTest, EveryTimePictureReadsBackWhatItShows) {
  // Covers both sides of noon and midnight, where the 12-hour styles change between AM and PM.
  // Hundredths stay 0 because the pictures do not show them.
  const Hms times[] = {{0, 0, 0, 0},  {0, 5, 9, 0},   {9, 5, 7, 0},    {11, 59, 59, 0},
                       {12, 0, 0, 0}, {12, 30, 1, 0}, {17, 30, 15, 0}, {23, 59, 59, 0}};
  for (int style = 1; style <= 8; ++style) {
    const bool seconds = style == 4 || style == 5 || style == 6 || style == 8;
    for (const char* separator : {"", ".", "-", "_", "`"}) {
      for (const char* zero : {"", "0"}) {
        for (const char* blank : {"", "b"}) {
          // Puts the parts in the order a picture needs them: leading zero, style, separator,
          // blank flag, as in "@t04.b". Midnight must still show under "b", since it is not
          // Time(0).
          const std::string picture = std::string("@t") + zero + std::to_string(style) + separator + blank;
          ASSERT_EQ(Picture::Parse(picture).kind, Picture::Kind::kTime) << picture;
          for (const Hms& hms : times) {
            const Time t = MakeTime(hms.hour, hms.minute, hms.second);
            const Time shown = MakeTime(hms.hour, hms.minute, seconds ? hms.second : 0);
            const std::string text = FormatTime(t, picture);
            const auto back = DeformatTime(text, picture);
            ASSERT_TRUE(back.has_value()) << picture << " \"" << text << "\"";
            EXPECT_EQ(*back, shown) << picture << " \"" << text << "\"";
            // Deformat has to choose the time reader from the picture and return the same time as
            // a plain number.
            EXPECT_EQ(Deformat(text, picture), std::optional<Decimal>(Decimal(shown.value))) << picture;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace plr::core
