#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/case_variants.h"

namespace plr::core {
namespace {

TEST(TextTest, AssignmentCutsToWidthInCodePoints) {
  Text<5> t = "abcdefg";
  EXPECT_EQ(t.str(), "abcde");
  Text<3> umlauts = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F";  // "äöüß"
  EXPECT_EQ(umlauts.str(), "\xC3\xA4\xC3\xB6\xC3\xBC");
  EXPECT_EQ(umlauts.Length(), 3u);
  Text<4> padded = std::string("ab    ");
  EXPECT_EQ(padded.str(), "ab");
  EXPECT_EQ(padded.Padded(), "ab  ");
  Text<2> narrow = Text<10>("wide text");
  EXPECT_EQ(narrow.str(), "wi");
  const char* none = nullptr;
  Text<3> empty = none;
  EXPECT_TRUE(empty.IsBlank());
  // Assigned in place over an earlier, longer value, and from a part of its own value.
  Text<40> reused = "a text longer than the small buffer";
  reused = "short";
  EXPECT_EQ(reused.str(), "short");
  reused = "another text longer than the buffer  ";
  reused = std::string_view(reused.str()).substr(8, 4);
  EXPECT_EQ(reused.str(), "text");
  CText<6> c = "abcdefgh";
  c = std::string_view(c.str()).substr(1);
  EXPECT_EQ(c.str(), "bcde");
}

TEST(TextTest, ComparisonIgnoresTrailingBlanks) {
  Text<10> a = "abc";
  EXPECT_TRUE(a == "abc   ");
  EXPECT_TRUE(a == Text<10>("abc "));
  EXPECT_TRUE(a < Text<10>("abd"));
  EXPECT_TRUE(Text<10>("ab") < a);
  EXPECT_TRUE(a > std::string_view("ab"));
}

TEST(TextTest, CompareTextPadsTheShorterWithBlanks) {
  struct Case {
    std::string_view a, b;
    int expected;
  };
  const Case cases[] = {
      {"abc", "abc   ", 0},   {"", "   ", 0},  {"abc", "abd", -1},
      {"ab", "abc", -1},      {"b", "abc", 1}, {"a", "a\t", 1},  // a blank sorts after a tab
      {"a\xC3\xA4", "az", 1},                                    // UTF-8 orders by code point
  };
  for (const auto& c : cases) {
    const int r = CompareText(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.expected) << "'" << c.a << "' vs '" << c.b << "'";
    const int back = CompareText(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.expected);
  }
  EXPECT_EQ(CompareTextNoCase("Hello ", "HELLO"), 0);
  EXPECT_LT(CompareTextNoCase("apple", "BANANA"), 0);
}

// Names, keywords and equates: the case of letters aside, the same text; blanks and length count.
TEST(TextTest, EqualNoCaseIgnoresOnlyTheCaseOfLetters) {
  EXPECT_TRUE(EqualNoCase("?INM:ItemID", "?inm:itemid"));
  EXPECT_TRUE(EqualNoCase("", ""));
  EXPECT_FALSE(EqualNoCase("Key", "Key "));
  EXPECT_FALSE(EqualNoCase("Key", "Kez"));
  EXPECT_FALSE(EqualNoCase("[", "{"));  // not letters: no case to ignore
}

// The least case variant of a pattern at or after a text, compared over the pattern's length.
TEST(TextTest, CaseVariantAtOrAfterTakesTheLeastVariantNotBelow) {
  struct Case {
    const char* pattern;
    const char* at;
    std::optional<std::string> variant;
  };
  const Case cases[] = {
      {"ab", "", "AB"},                                                // before every variant: the least
      {"ab", "AB", "AB"},                                              // at a variant: that one
      {"ab", "ABC", "AB"},                                             // a text that begins with a variant
      {"ab", "AC", "Ab"},                                              // between AB and Ab
      {"ab", "Ab", "Ab"},    {"ab", "B", "aB"},                        // past every A...: the a... variants
      {"ab", "aC", "ab"},    {"ab", "ac", std::nullopt},               // past every variant
      {"a-1", "A-2", "a-1"},                                           // the non-letters have one byte each
      {"a-1", "A-0", "A-1"}, {"audit-b01", "AUDIT-B02", "AUDIT-b01"},  // the deepest step up is the least
      {"x", "A", "X"},       {"", "anything", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaseVariantAtOrAfter(c.pattern, c.at), c.variant) << c.pattern << " at " << c.at;
  }
  // Variant after variant, in byte order.
  std::vector<std::string> all;
  for (std::optional<std::string> v = CaseVariantAtOrAfter("a-b", ""); v; v = CaseVariantAfter("a-b", *v))
    all.push_back(*v);
  EXPECT_EQ(all, (std::vector<std::string>{"A-B", "A-b", "a-B", "a-b"}));
}

TEST(TextTest, ClipAndLeftJustify) {
  EXPECT_EQ(Clip("  ab  "), "  ab");
  EXPECT_EQ(Clip("    "), "");
  EXPECT_EQ(LeftJustify("  ab  "), "ab  ");
  EXPECT_EQ(LeftJustify(""), "");
  EXPECT_EQ(Text<6>("ab").Clip(), "ab");
}

TEST(TextTest, UpperAndLowerCoverLatin1) {
  EXPECT_EQ(Upper("stra\xC3\x9F"
                  "e \xC3\xA4\xC3\xB6 x1"),
            "STRA\xC3\x9F"
            "E \xC3\x84\xC3\x96 X1");
  EXPECT_EQ(Lower("\xC3\x84\xC3\x96\xC3\x9C ABC"), "\xC3\xA4\xC3\xB6\xC3\xBC abc");
  EXPECT_EQ(Upper("\xC3\xB7"), "\xC3\xB7");          // the division sign has no case
  EXPECT_EQ(Upper("\xE2\x82\xAC"), "\xE2\x82\xAC");  // euro sign passes through
}

TEST(TextTest, SubIsOneBasedInCodePoints) {
  struct Case {
    std::string_view s;
    long start, length;
    std::string_view expected;
  };
  const Case cases[] = {
      {"Hello", 2, 3, "ell"}, {"Hello", 1, 5, "Hello"}, {"Hello", 5, 10, "o"},
      {"Hello", 6, 1, ""},    {"Hello", 0, 3, ""},      {"Hello", -1, 3, ""},
      {"Hello", 2, 0, ""},    {"Hello", 2, -1, ""},     {"\xC3\xA4\xC3\xB6\xC3\xBC", 2, 1, "\xC3\xB6"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sub(c.s, c.start, c.length), c.expected) << c.s << " " << c.start << "," << c.length;
  }
  EXPECT_EQ(Text<10>("abcdef").Sub(3, 2), "cd");
}

TEST(TextTest, InStringCountsCodePoints) {
  struct Case {
    std::string_view needle, haystack;
    long start, expected;
  };
  const Case cases[] = {
      {"l", "Hello", 1, 3}, {"l", "Hello", 4, 4},
      {"l", "Hello", 5, 0}, {"x", "Hello", 1, 0},
      {"", "Hello", 1, 0},  {"He", "Hello", 0, 1},
      {"o", "Hello", 9, 0}, {"\xC3\xBC", "\xC3\xA4\xC3\xB6\xC3\xBC", 1, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InString(c.needle, c.haystack, c.start), c.expected) << c.needle << " in " << c.haystack;
  }
}

TEST(TextTest, ConcatenationAndPadding) {
  Text<10> a = "ab  ";
  EXPECT_EQ(a + "cd", "abcd");
  EXPECT_EQ("x" + a, "xab");
  EXPECT_EQ(PadRight("\xC3\xA4"
                     "b",
                     4),
            "\xC3\xA4"
            "b  ");
  EXPECT_EQ(PadRight("abcdef", 3), "abc");
  EXPECT_EQ(Utf8Length("\xC3\xA4"
                       "b\xE2\x82\xAC"),
            3u);
  EXPECT_EQ(Utf8Prefix("\xC3\xA4"
                       "b\xE2\x82\xAC",
                       2),
            "\xC3\xA4"
            "b");
}

TEST(TextTest, MixedWidthsAndStringsCombine) {
  Text<10> wide = "abc";
  Text<5> narrow = "abc  ";
  const std::string plain = "def";
  EXPECT_TRUE(wide == narrow);
  EXPECT_TRUE(narrow == wide);
  EXPECT_TRUE(wide < Text<3>("abd"));
  EXPECT_TRUE(wide == std::string("abc "));
  EXPECT_EQ(wide + narrow, "abcabc");
  EXPECT_EQ(wide + wide, "abcabc");
  EXPECT_EQ(wide + plain, "abcdef");
  EXPECT_EQ(plain + wide, "defabc");
  EXPECT_EQ(wide + std::string_view("!"), "abc!");
}

TEST(TextTest, CTextKeepsTrailingBlanksAndLeavesRoomForTheTerminator) {
  CText<5> c = "ab  xyz";
  EXPECT_EQ(c.str(), "ab  ");
  EXPECT_EQ(c.Clip(), "ab");
  EXPECT_FALSE(c == "ab");
  EXPECT_TRUE(CText<5>("   ").IsBlank());
}

}  // namespace
}  // namespace plr::core
