// Price level names: one POLIMITS row per level under the report key "PriceLevels", the level
// number as plain digits in POL:ReportTitle and the name in POL:CatFrom.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/decimal.h"

namespace plr::in {

inline constexpr std::string_view kPriceLevelsReport = "PriceLevels";
// Levels are numbered as the item prices number them (INP:Level is one byte).
inline constexpr int kFirstPriceLevel = 1;
inline constexpr int kLastPriceLevel = 255;

// The level a title stands for (plain digits); nullopt for anything else.
std::optional<int> PriceLevelOfTitle(std::string_view title);

// Why a level number cannot be stored for the row with `limitId` (0 for a new row): empty when it
// can. Levels are whole numbers from 1 to 255, each named once.
std::string PriceLevelProblem(const core::Decimal& level, std::uint32_t limitId);

// The list "Price Level Descriptions", names edited in place: request 6 views only; closing answers
// 2 with request 4 and 1 otherwise.
void BrowsePriceLevels();

}  // namespace plr::in
