// Display pictures: the runtime's FORMAT and DEFORMAT.
//
// Pictures used by the system:
//   @s<n>            text of n characters (cut, left aligned)
//   @n[$][-|(][_|0|*]<w>[.<d>][-|)][~text~][b]   numbers: width w (everything included), d places,
//                    "-" leading minus (or "-"/"()" around the places: trailing minus or
//                    parentheses), "_" blank-filled without thousands separators, "0" zero-filled
//                    ("@n03" gives "007"), "b" blank when zero, "$" currency sign. The plain
//                    picture groups thousands with ","; when the grouped number does not fit the
//                    width but the plain digits do, the digits are shown without separators. A
//                    negative value under a picture without a sign still shows its "-".
//                    "~text~" is shown after the number (not counted in w; blank when the number is).
//   @d1 .. @d18 [b]  dates (d1 mm/dd/yy, d2 mm/dd/yyyy, ...; b blank when zero)
//   @t1 .. @t8 [b]   times (t1 hh:mm, t3 hh:mmXM, t4 hh:mm:ss, ...)
//   @p...p           patterns: "#" a digit, "<" a digit shown blank while leading zeros last,
//                    anything else as written ("@pPage: <<<#p" gives "Page:    7")
// The leading "@" is optional and letters are case-insensitive. A value too wide for its picture
// is shown as a row of "#" of the picture's width, as the runtime does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"

namespace plr::core {

// A picture parsed once; cheap to keep next to a list column or report control.
struct Picture {
  enum class Kind { kString, kNumber, kDate, kTime, kPattern, kInvalid };
  Kind kind = Kind::kInvalid;
  int width = 0;              // total width (string and number pictures)
  int places = 0;             // number pictures
  bool sign = false;          // "-"
  bool zeroFill = false;      // "0" fill (fill == '0')
  bool blankZero = false;     // "b"
  bool currency = false;      // "$"
  bool grouping = true;       // thousands separators
  int style = 0;              // date and time picture number
  std::string pattern;        // pattern pictures such as "pPage: <<<#p"
  char fill = ' ';            // number pictures: ' ' (default and "_"), '0' ("0") or '*' ("*")
  bool trailingSign = false;  // number pictures: "-" after the places ("@n12.2-")
  bool parentheses = false;   // number pictures: negative values in parentheses ("@n(12.2)")
  bool leadingZero = false;   // dates and times: "@d01", "@t01" keep a leading zero in the first part
  char separator = 0;         // dates and times: separator other than the default ('.', '-', ' ', ',')
  std::string suffix;         // number pictures: the text shown after the number ("@n-7.2~\"~b": '"')

  static Picture Parse(std::string_view picture);
};

std::string Format(const Decimal& value, const Picture& picture);
std::string Format(const Decimal& value, std::string_view picture);
std::string Format(double value, std::string_view picture);
std::string Format(long long value, std::string_view picture);
std::string Format(std::string_view text, std::string_view picture);
std::string FormatDate(Date value, std::string_view picture);
std::string FormatTime(Time value, std::string_view picture);
// The same with a picture parsed once (a list column's), for values formatted again and again. A
// date or a time is formatted as its number (Format of a Decimal).
std::string FormatDouble(double value, const Picture& picture);
std::string FormatText(std::string_view text, const Picture& picture);

// Reads what a person typed into a number entry: blanks, thousands separators, a currency sign,
// a leading or trailing minus or parentheses. nullopt when the text is not a number.
std::optional<Decimal> DeformatNumber(std::string_view text);
// Reads a typed date in the picture's form (and the common variants of it); nullopt when the text
// is not a date. An empty text reads as date 0.
std::optional<Date> DeformatDate(std::string_view text, std::string_view picture = "@d1");
std::optional<Time> DeformatTime(std::string_view text, std::string_view picture = "@t1");
// A text shown in the picture's form without the text the picture shows after its number.
std::string_view WithoutSuffix(std::string_view text, const Picture& picture);
// DEFORMAT for any picture: the number, day number or time number that a text shown or typed in
// the picture's form stands for (a pattern picture gives the number its digits make); nullopt when
// the text does not read as one. String pictures read the text as a number.
std::optional<Decimal> Deformat(std::string_view text, std::string_view picture);

namespace detail {
// A number picture's text made through Decimal::Round and Decimal::ToString alone: the route Format
// takes for values whose places do not fit 64 bits. Tests check that both routes give the same text.
std::string FormatNumberWide(const Decimal& value, const Picture& picture);
}  // namespace detail

}  // namespace plr::core
