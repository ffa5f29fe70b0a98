// Widths of texts as the renderer draws them, for the engine's layout (clipping, overflow marks,
// wrapping), without a display.
//
// Reports name the Windows fonts they were designed with and are drawn with their metric twins of
// fonts-liberation (render.h: FontFamilyFor), without kerning and without hinting, so a text's width
// is the sum of its characters' advance widths at the font size. The advance widths below are those
// of the Liberation fonts (Latin-1), read from their metric tables; a character outside that range
// counts as wide as an "M", a safe over-estimate for the few such texts reports hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plr::report {

// Width of `text` (UTF-8) in thousandths of an inch, in the font named by a definition (its
// Liberation twin) at `points`, bold when the style's weight is 600 or more.
int TextWidth(std::string_view text, std::string_view fontName, int points, int style);
// The most bytes a text (UTF-8) may have and be no wider than `width` whatever its characters: a
// layout that places a shorter text needs not measure it.
std::size_t SureFitBytes(std::string_view fontName, int points, int style, int width);
// Distance from one line of text to the next in thousandths of an inch.
int LineHeight(std::string_view fontName, int points, int style);

// The room, in thousandths of an inch (about a point), a value leaves free at the side of its box,
// so that a value filling its box never touches the one in the box beside it.
inline constexpr int kValueGap = 14;
// The width a value may take in a box `width` wide: all of a box too narrow to spare the gap.
inline int ValueRoom(int width) {
  return width > 4 * kValueGap ? width - kValueGap : width;
}

// The narrowest a text is drawn condensed to keep it whole in its box, in per cent of its width.
inline constexpr int kMinStretch = 50;
// The per cent of its natural width (kMinStretch to 100) at which one line of `text` is no wider than
// `width` (blanks at its end take no room); 0 when it is wider than that even at kMinStretch.
int StretchToFit(std::string_view text, std::string_view fontName, int points, int style, int width);

// The longest start of `text` (whole UTF-8 characters) no wider than `width`.
std::string FitText(std::string_view text, std::string_view fontName, int points, int style, int width);

// `text` broken into lines no wider than `width`: at blanks where it can, inside a word longer than
// a line; line breaks in the text are kept. Never returns no line.
std::vector<std::string> WrapText(std::string_view text, std::string_view fontName, int points, int style,
                                  int width);

}  // namespace plr::report
