#include "platform/core/case_variants.h"

#include <cctype>
#include <utility>

namespace plr::core {

std::optional<std::string> CaseVariantAtOrAfter(std::string_view pattern, std::string_view at) {
  // The one or two bytes a position of the pattern may hold, the lower in byte order first.
  const auto choices = [&](std::size_t i) {
    const auto c = static_cast<unsigned char>(pattern[i]);
    const auto up = static_cast<unsigned char>(std::toupper(c)),
               low = static_cast<unsigned char>(std::tolower(c));
    return std::pair<unsigned char, unsigned char>{up, low};  // up <= low for ASCII letters
  };
  // The least variant of the pattern from position i on.
  const auto least = [&](std::string v, std::size_t i) {
    for (; i < pattern.size(); ++i) v += static_cast<char>(choices(i).first);
    return v;
  };
  std::optional<std::string> above;  // the least variant above `at` found so far (a longer match is less)
  std::string v;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // `at` ended: every variant going on from here lies at or after it.
    if (i >= at.size()) return least(std::move(v), i);
    const auto a = static_cast<unsigned char>(at[i]);
    const auto [first, second] = choices(i);
    if (first > a) {
      above = least(v + static_cast<char>(first), i + 1);
    } else if (second > a) {
      above = least(v + static_cast<char>(second), i + 1);
    }
    if (a != first && a != second) return above;
    v += static_cast<char>(a);
  }
  return v;  // `at` begins with this variant
}

std::optional<std::string> CaseVariantAfter(std::string_view pattern, std::string_view variant) {
  // Every text above the variant and of its length is at or after the variant with its last byte
  // one up (a last byte of 0xFF carried into the byte before).
  std::string next(variant);
  while (!next.empty() && static_cast<unsigned char>(next.back()) == 0xFF) next.pop_back();
  if (next.empty()) return std::nullopt;
  next.back() = static_cast<char>(static_cast<unsigned char>(next.back()) + 1);
  return CaseVariantAtOrAfter(pattern, next);
}

}  // namespace plr::core
