// The user's font: the values the host sets from the user's preferences and every window applies
// as it opens (windows and reports keep their tool bar and menu fonts).
//
// A value left at its default keeps what the window was designed with: a blank name keeps the
// typeface, size 0 the size, colour -1 the text colour, charset 0 the character set and style 0 the
// weight and decoration. Applying the values to widgets is the window side's work.
#pragma once

#include <cstdint>

#include "platform/core/colour.h"
#include "platform/core/text.h"

namespace plr::kits {

struct UserFont {
  // Font style: weight in the low 12 bits (400 regular, 700 bold), plus the decoration flags.
  static constexpr std::int32_t kWeightMask = 0x0FFF;
  static constexpr std::int32_t kWeightRegular = 400;
  static constexpr std::int32_t kWeightBold = 700;
  static constexpr std::int32_t kItalic = 0x1000;
  static constexpr std::int32_t kUnderline = 0x2000;
  static constexpr std::int32_t kStrikeout = 0x4000;

  std::int32_t Disable = 0;   // 0: windows apply the user font
  core::Text<31> Fontname;    // typeface; blank keeps the window's own
  std::int32_t FontSize = 0;  // points; 0 keeps the window's own
  core::Colour FontColor = core::kNoColour;
  std::int32_t FontCharset = 0;
  std::int32_t FontStyle = 0;

  // True when windows are to apply these values.
  bool Applies() const { return Disable == 0; }
  // Weight 1..1000, or 0 when the style leaves the weight alone.
  std::int32_t Weight() const { return FontStyle & kWeightMask; }
  bool Italic() const { return (FontStyle & kItalic) != 0; }
  bool Underline() const { return (FontStyle & kUnderline) != 0; }
  bool Strikeout() const { return (FontStyle & kStrikeout) != 0; }
};

}  // namespace plr::kits
