// Small helpers the movement and sales reports share: export number texts, fiscal period texts,
// customer ids held as digits, and the registration of the families' definitions.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/decimal.h"
#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/status.h"
#include "plrin/report_frame/report_run.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports::movement {

inline std::string Clip(std::string_view s) {
  return core::Clip(s);
}

inline std::string DateText(core::Date d, const char* picture = "@d1") {
  return core::LeftJustify(core::Clip(core::FormatDate(d, picture)));
}

// The leading digits of a text as a number (blanks around them allowed); 0 when there are none.
inline std::uint64_t Digits(std::string_view text) {
  const std::string clipped = core::LeftJustify(core::Clip(text));
  std::uint64_t v = 0;
  std::from_chars(clipped.data(), clipped.data() + clipped.size(), v);
  return v;
}

// The period text of a fiscal period (blank when it is not on file).
inline std::string PeriodText(std::uint32_t period) {
  plrdata::GLFISCALRecord f;
  data::FileManager file(plrdata::GLFISCALSchema(), f);
  f.FiscalPeriod = static_cast<std::uint16_t>(period);
  return file.TryFetch("KeyFiscalPeriodDown") == data::Status::kOk ? Clip(f.PeriodText.str()) : std::string();
}

// "Fiscal Periods: (3)P3 to (7)P7" or "Fiscal Period (3)P3".
inline std::string PeriodLine(std::uint32_t from, std::uint32_t to) {
  const std::string f = "(" + std::to_string(from) + ")" + PeriodText(from);
  if (from == to) return "Fiscal Period " + f;
  return "Fiscal Periods: " + f + " to (" + std::to_string(to) + ")" + PeriodText(to);
}

}  // namespace plr::in::reports::movement
