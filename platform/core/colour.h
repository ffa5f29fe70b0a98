// Colours as the runtime numbers them: 0x00BBGGRR, -1 = none.
#pragma once

#include <cstdint>

namespace plr::core {

using Colour = std::int32_t;
inline constexpr Colour kNoColour = -1;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// Every negative value counts as no colour, not just kNoColour.
constexpr bool IsColour(Colour c) {
  return c >= 0;
}
// The parts are not masked: each must lie in 0..255 or it spills into its neighbour's bits.
// MakeColour(255, 128, 0) gives 0x0080FF.
constexpr Colour MakeColour(int r, int g, int b) {
  return (b << 16) | (g << 8) | r;
}
// Bits above the low 24 are dropped, so kNoColour would come out as white; ask IsColour first.
constexpr Rgb ToRgb(Colour c) {
  return Rgb{c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
}

// Named colours the window and report definitions use.
inline constexpr Colour kColourBlack = 0x000000;
inline constexpr Colour kColourWhite = 0xFFFFFF;
inline constexpr Colour kColourRed = 0x0000FF;
inline constexpr Colour kColourGreen = 0x008000;
inline constexpr Colour kColourBlue = 0xFF0000;
inline constexpr Colour kColourYellow = 0x00FFFF;
inline constexpr Colour kColourNavy = 0x800000;
inline constexpr Colour kColourMaroon = 0x000080;
inline constexpr Colour kColourGray = 0x808080;
inline constexpr Colour kColourSilver = 0xC0C0C0;

}  // namespace plr::core
