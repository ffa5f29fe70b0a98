// The definition language on its own: tokens, positions, errors, the writer's round trip, and
// hostile input that must give an error or statements, never a crash.
#include "platform/deflang/language.h"

#include <gtest/gtest.h>

#include <random>

namespace plr::deflang {
namespace {

// The ASSERT lines stop the test when a count is wrong, so the indexing after them cannot run past
// a vector's end.
TEST(DefinitionLanguage, ReadsTokensArgumentsAndContinuations) {
  const auto statements = Parse(
      "# a comment\n"
      "window W \"Title # not a comment\" at(0, 0,400 ,240) font(\"Segoe UI\",9) resize\n"
      "  list ?Browse:1 format(\"40L(2)|M~A~@s10@\") \\\n"
      "       from(a(b),,c)   # trailing comment\n"
      "\f\v\n"
      "end\r\n",
      "t.win");
  // Five of the six lines after the comment count toward three statements: the list line and the
  // from line are joined by the backslash, and the line holding just a form feed and a vertical
  // tab yields none.
  ASSERT_EQ(statements.size(), 3u);
  const auto& w = statements[0].tokens;
  ASSERT_EQ(w.size(), 6u);
  EXPECT_EQ(w[1].text, "W");
  EXPECT_EQ(w[2].type, Token::kString);
  EXPECT_EQ(w[2].text, "Title # not a comment");
  EXPECT_EQ(w[3].type, Token::kAttribute);
  // The third argument is typed as "400 " and has to come back without its blank.
  EXPECT_EQ(w[3].args, (std::vector<std::string>{"0", "0", "400", "240"}));
  EXPECT_EQ(w[4].argQuoted, (std::vector<bool>{true, false}));
  const auto& list = statements[1];
  EXPECT_EQ(list.line, 3);
  ASSERT_EQ(list.tokens.size(), 4u);
  EXPECT_EQ(list.tokens[1].type, Token::kEquate);
  // The comma splits only outside the inner parentheses, and two commas in a row keep an empty
  // argument between them, so later arguments hold their index.
  EXPECT_EQ(list.tokens[3].args, (std::vector<std::string>{"a(b)", "", "c"}));
  EXPECT_EQ(list.tokens[3].line, 4);
  EXPECT_EQ(list.tokens[3].column, 8);
  EXPECT_EQ(statements[2].line, 6);
}

TEST(DefinitionLanguage, ErrorsNameFileLineAndColumn) {
  struct Case {
    const char* text;
    int line, column;
    const char* says;
  } cases[] = {
      {"a \"open\n", 1, 3, "unterminated string"},
      {"a\nb \"x\\n\"\n", 2, 5, "unknown escape \\n"},
      {"a f(1,2\n", 1, 7, "missing \")\""},
      {"a ?e(1)\n", 1, 5, "unexpected \"(\""},
      {"a b\"x\"\n", 1, 4, "missing blank before string"},
      {"a f(\"x\" y)\n", 1, 9, "expected \",\" or \")\""},
      {"a \\\n", 1, 0, "continues past the end"},
      {"a \\\n  f(1,\n", 2, 6, "missing \")\""},
  };
  for (const auto& c : cases) {
    // Adds the row's text to a failure message, which would otherwise not tell which case broke.
    SCOPED_TRACE(c.text);
    try {
      Parse(c.text, "t.def");
      ADD_FAILURE() << "accepted";
    } catch (const DefinitionError& e) {
      EXPECT_EQ(e.file(), "t.def");
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.column(), c.column);
      EXPECT_NE(e.message().find(c.says), std::string::npos) << e.what();
      const std::string where =
          "t.def:" + std::to_string(c.line) + (c.column ? ":" + std::to_string(c.column) : "");
      // Searching backwards from position 0 can match at the very start only, so this checks a
      // prefix: "t.def:1:3: " for the first row, "t.def:1: " where the column is 0.
      EXPECT_EQ(std::string(e.what()).rfind(where + ": ", 0), 0u) << e.what();
    }
  }
}

TEST(DefinitionLanguage, WritingBackGivesAnEquivalentText) {
  const std::string text =
      "report R \"Say \\\"hi\\\" \\\\ there\" at(500,1400,7500,8600) font(\"Arial Narrow\",8)\n"
      "  break B use(ITEM)\n"
      "    detail D at(,,7500,167) pageafter\n"
      "      string ?S use(SQ:Qty) picture(\"@pPage: <<<#p\") at(5000,0,1000,167) right\n"
      "      string f(a\"#\",x) g((1),(2)) h(\"\") "
      "this-is-a-long-word-to-make-the-statement-wrap-over-the-width "
      "and-another-one-after-it\n"
      "    end\n"
      "  end\n"
      "end\n"
      "ends-in-a-backslash\\\\\n"  // the word "ends-in-a-backslash\", continued onto an empty line
      "\n";
  const auto first = Parse(text, "r.rpt");
  // The line ends in two backslashes: the last one continues the statement and the one before it
  // stays in the word.
  ASSERT_EQ(first.back().tokens.back().text, "ends-in-a-backslash\\");
  WriteOptions options;
  options.blockWords = {"report", "break", "detail"};
  const std::string written = Write(first, options);
  EXPECT_TRUE(Equivalent(first, Parse(written, "again.rpt"))) << written;
  // The detail statement sits inside report and break, two open blocks of two blanks each, hence
  // four blanks.
  EXPECT_NE(written.find("\n    detail D"), std::string::npos) << written;
  EXPECT_NE(written.find(" \\\n"), std::string::npos) << written;  // the long statement continues
  // Arguments built by a program that would not read back bare are quoted.
  Statement built;
  Token attr;
  attr.type = Token::kAttribute;
  attr.text = "tip";
  // Written bare, the comma would split this argument and the "#" would start a comment, so the
  // writer has to quote it although argQuoted says false. Only args is compared below, because the
  // flag reads back as true.
  attr.args = {"a, b # c"};
  attr.argQuoted = {false};
  built.tokens = {Token{Token::kWord, "entry", {}, {}, 0, 0}, attr};
  const auto reread = Parse(Write({built}), "built");
  ASSERT_EQ(reread.size(), 1u);
  EXPECT_EQ(reread[0].tokens[1].args, attr.args);
}

// Random bytes drawn from the language's own punctuation: every input gives statements or a
// DefinitionError, and what parses writes back to an equivalent text.
TEST(DefinitionLanguage, NoInputCrashesIt) {
  const std::string alphabet = "ab?\"\\#(),\n\r\f\v\t end@|~0";
  // The fixed seed, with plain remainders instead of a library distribution, draws the same texts
  // on every run and platform, so a failure can be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 39, which includes the empty text.
    std::string text(random() % 40, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    try {
      const auto statements = Parse(text, "fuzz");
      EXPECT_TRUE(Equivalent(statements, Parse(Write(statements), "written")))
          << testing::PrintToString(text);
    } catch (const DefinitionError&) {
    }
  }
}

}  // namespace
}  // namespace plr::deflang
