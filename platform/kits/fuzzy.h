// Fuzzy text matcher of the application classes.
//
// Match(text, query) scores from 0 (nothing alike) to 100 (every query word found). The query is
// cut into words at blanks; each word scores 100 when it occurs in the text, otherwise its best
// likeness to a word of the text (100 less the share of characters to change, by edit distance);
// the score is the rounded mean of the words' scores. An empty query scores 0.
//
// Options: kIgnoreCase (1) compares without regard to case when set to non-zero; kWordOnly (2)
// when non-zero counts a query word as found only when it is a whole word of the text, not part of
// a longer one. Both start at 0.
#pragma once

#include <string_view>

namespace plr::kits {

class FuzzyClass {
 public:
  static constexpr int kIgnoreCase = 1;
  static constexpr int kWordOnly = 2;

  void Init();
  void Kill();
  // Sets option 1 or 2; other option numbers are ignored.
  void SetOption(int option, long value);
  long GetOption(int option) const;

  int Match(std::string_view text, std::string_view query) const;

 private:
  bool ignoreCase_ = false;
  bool wordOnly_ = false;
};

}  // namespace plr::kits
