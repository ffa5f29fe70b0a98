// Texts of a long report's lines kept once each and named by number: the lines of a stock report
// refer to few locations and areas, so a line held until it prints keeps their numbers, not copies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/decimal.h"

namespace plr::in::reports {

class LineTexts {
 public:
  // The number of `text`, kept once.
  std::uint32_t Add(std::string_view text) {
    if (auto it = index_.find(text); it != index_.end()) return it->second;
    const auto n = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(&index_.emplace(std::string(text), n).first->first);
    return n;
  }
  const std::string& operator[](std::uint32_t n) const { return *texts_[n]; }

 private:
  struct Hash {
    using is_transparent = void;  // NOLINT(readability-identifier-naming): the standard library's name
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> index_;
  std::vector<const std::string*> texts_;  // the map's keys, which never move
};

// A stock row's line as a report keeps it until it prints: its item's place among the report's items
// (for an item not on file, the number of its id among the texts), the numbers of its location and
// area, and its quantity on hand. The line's texts are made only when it is handed on.
struct KeptStockLine {
  core::Decimal onHand;
  std::uint32_t item = 0, location = 0, area = 0;
  bool missing = false;
};

}  // namespace plr::in::reports
