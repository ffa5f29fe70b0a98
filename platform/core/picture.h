// Display pictures: the runtime's FORMAT and DEFORMAT.
//
// Pictures used by the system:
//   @s<n>            text of n characters (cut, left aligned)
//   @n[$][-|_]<w>[.<d>][b]   numbers: width w, d places, "-" signed with leading minus,
//                    "_" zero-filled, "b" blank when zero, "$" currency sign; thousands
//                    separators are included as the plain n picture gives them (a picture
//                    that starts with "@n_" or gives a width with no room for them has none)
//   @d1 .. @d18 [b]  dates (d1 mm/dd/yy, d2 mm/dd/yyyy, ...; b blank when zero)
//   @t1 .. @t8 [b]   times (t1 hh:mm, t3 hh:mmXM, t4 hh:mm:ss, ...)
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
  int width = 0;       // total width (string and number pictures)
  int places = 0;      // number pictures
  bool sign = false;   // "-"
  bool zeroFill = false;  // "_"
  bool blankZero = false; // "b"
  bool currency = false;  // "$"
  bool grouping = true;   // thousands separators
  int style = 0;          // date and time picture number
  std::string pattern;    // pattern pictures such as "pPage: <<<#p"

  static Picture Parse(std::string_view picture);
};

std::string Format(const Decimal& value, const Picture& picture);
std::string Format(const Decimal& value, std::string_view picture);
std::string Format(double value, std::string_view picture);
std::string Format(long long value, std::string_view picture);
std::string Format(std::string_view text, std::string_view picture);
std::string FormatDate(Date value, std::string_view picture);
std::string FormatTime(Time value, std::string_view picture);

// Reads what a person typed into a number entry: blanks, thousands separators, a currency sign,
// a leading or trailing minus or parentheses. nullopt when the text is not a number.
std::optional<Decimal> DeformatNumber(std::string_view text);
// Reads a typed date in the picture's form (and the common variants of it); nullopt when the text
// is not a date. An empty text reads as date 0.
std::optional<Date> DeformatDate(std::string_view text, std::string_view picture = "@d1");
std::optional<Time> DeformatTime(std::string_view text, std::string_view picture = "@t1");

}  // namespace plr::core
