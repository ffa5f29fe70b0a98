// The rectangle and font of every definition (windows, reports and report designs): what at(...) and
// font(...) give. Units are the definition's own (dialog units for windows, thousandths of an inch
// for reports).
#pragma once

#include <string>

#include "platform/core/colour.h"

namespace plr::deflang {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr int kFontNormal = 400;
inline constexpr int kFontBold = 700;
inline constexpr int kFontItalic = 0x1000;
inline constexpr int kFontUnderline = 0x2000;
inline constexpr int kFontStrikeout = 0x4000;

struct Font {
  std::string name;                       // empty: inherited
  int size = 0;                           // points; 0 inherited
  core::Colour colour = core::kNoColour;  // -1 inherited
  int style =
      0;  // weight (400 normal, 700 bold) plus kFontItalic, kFontUnderline, kFontStrikeout; 0 inherited
  int charset = 0;  // windows only; reports ignore it
  bool IsSet() const { return !name.empty() || size > 0 || colour != core::kNoColour || style != 0; }
  friend bool operator==(const Font&, const Font&) = default;
};

}  // namespace plr::deflang
