#include "platform/kits/fuzzy.h"

#include <gtest/gtest.h>

namespace plr::kits {
namespace {

TEST(Fuzzy, MatchScores) {
  struct Case {
    long ignoreCase;
    long wordOnly;
    std::string text;
    std::string query;
    int score;
  };
  const Case cases[] = {
      {1, 0, "Deadbolt lock, brass", "bolt", 100},  // found inside a longer word
      {1, 1, "Deadbolt lock, brass", "bolt", 50},   // whole words only: 4 of 8 letters differ
      {1, 1, "Deadbolt lock, brass", "LOCK", 100},
      {1, 0, "Deadbolt lock, brass", "brass lock", 100},
      {1, 0, "Claw hammer", "hamer", 83},       // one letter missing of six
      {1, 0, "Claw hammer", "hamer claw", 92},  // mean of 83 and 100
      {0, 0, "BOLT", "bolt", 0},                // case counts unless ignored
      {1, 0, "BOLT", "bolt", 100},
      {1, 0, "\xC3\x89TAU", "\xC3\xA9tau", 100},  // Latin-1 letters fold too
      {1, 0, "Claw hammer", "zzzzzz", 0},
      {1, 0, "Claw hammer", "", 0},
      {1, 0, "", "bolt", 0},
      {1, 0, "Claw hammer", "   ", 0},
  };
  FuzzyClass fuzzy;
  fuzzy.Init();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.query + " case " + std::to_string(c.ignoreCase) + " word " +
                 std::to_string(c.wordOnly));
    fuzzy.SetOption(FuzzyClass::kIgnoreCase, c.ignoreCase);
    fuzzy.SetOption(FuzzyClass::kWordOnly, c.wordOnly);
    EXPECT_EQ(fuzzy.Match(c.text, c.query), c.score);
  }
  fuzzy.Kill();
}

TEST(Fuzzy, OptionsAsTheLibrarySetsThem) {
  FuzzyClass fuzzy;
  fuzzy.Init();
  EXPECT_EQ(fuzzy.GetOption(1), 0);
  fuzzy.SetOption(1, 1);
  fuzzy.SetOption(2, 0);
  fuzzy.SetOption(3, 1);  // no such option: ignored
  EXPECT_EQ(fuzzy.GetOption(1), 1);
  EXPECT_EQ(fuzzy.GetOption(2), 0);
  EXPECT_EQ(fuzzy.GetOption(3), 0);
  EXPECT_EQ(fuzzy.Match("Hex Bolt", "hex"), 100);
}

}  // namespace
}  // namespace plr::kits
