/*
 * Scores how well a text answers a query, one query word at a time. Match decodes both strings to
 * code points, folds them if asked, cuts them into words and averages the best score of each query
 * word. A word that is not simply found is rated by Likeness, which rests on EditDistance.
 */
#include "platform/kits/fuzzy.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/kits/utf8_internal.h"

namespace plr::kits {
namespace {

char32_t Fold(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  // U+00E9 becomes U+00C9, for example. U+00F7 is the division sign, not a letter, and letters
  // beyond Latin-1 stay as they are.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // Latin-1 small letters
  return c;
}

bool IsSeparator(char32_t c) {
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0) return true;
  // ASCII punctuation splits words too, so "O'Brien" gives "O" and "Brien".
  return c < 0x80 && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

std::vector<std::u32string> Words(const std::u32string& s) {
  std::vector<std::u32string> words;
  std::u32string cur;
  for (const char32_t c : s) {
    if (IsSeparator(c)) {
      if (!cur.empty()) words.push_back(std::move(cur));
      // A moved-from string has no guaranteed content, so it is cleared before reuse.
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  return words;
}

std::size_t EditDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // One row serves the whole table; diag keeps the upper-left value that the row has already
    // overwritten.
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// 100 for equal words, 0 when every character would have to change.
double Likeness(const std::u32string& a, const std::u32string& b) {
  const std::size_t longest = std::max(a.size(), b.size());
  if (longest == 0) return 100.0;
  // "CAT" and "CART" differ by one edit over four characters, which gives 75.
  return 100.0 * (1.0 - static_cast<double>(EditDistance(a, b)) / static_cast<double>(longest));
}

}  // namespace

void FuzzyClass::Init() {
  ignoreCase_ = false;
  wordOnly_ = false;
}

void FuzzyClass::Kill() {}

void FuzzyClass::SetOption(int option, long value) {
  if (option == kIgnoreCase) ignoreCase_ = value != 0;
  if (option == kWordOnly) wordOnly_ = value != 0;
}

long FuzzyClass::GetOption(int option) const {
  if (option == kIgnoreCase) return ignoreCase_ ? 1 : 0;
  if (option == kWordOnly) return wordOnly_ ? 1 : 0;
  return 0;
}

int FuzzyClass::Match(std::string_view text, std::string_view query) const {
  std::u32string t = internal::Decode(text);
  std::u32string q = internal::Decode(query);
  if (ignoreCase_) {
    std::transform(t.begin(), t.end(), t.begin(), Fold);
    std::transform(q.begin(), q.end(), q.begin(), Fold);
  }
  const auto queryWords = Words(q);
  // This also keeps the division at the end from being by zero.
  if (queryWords.empty()) return 0;
  const auto textWords = Words(t);
  double total = 0;
  for (const auto& qw : queryWords) {
    double best = 0;
    // The search covers the whole text, so "art" scores 100 in "cart"; with kWordOnly set it gets
    // 75 by likeness instead.
    if (!wordOnly_ && t.find(qw) != std::u32string::npos) {
      best = 100;
    } else {
      for (const auto& tw : textWords) {
        best = std::max(best, Likeness(qw, tw));
        if (best >= 100) break;
      }
    }
    total += best;
  }
  // Scores of 100 and 75 average 87.5 and are returned as 88.
  return static_cast<int>(std::lround(total / static_cast<double>(queryWords.size())));
}

}  // namespace plr::kits
