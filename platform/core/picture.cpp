/*
 * Turns numbers, dates, times and text into display strings as a picture text describes, and reads
 * typed text back into values. Picture::Parse breaks the picture text into a Picture; the Format
 * functions that take a text get theirs from a small cache of each thread, and FormatWith then
 * picks the formatter by kind. Numbers take a 64-bit route where they fit and a Decimal route
 * otherwise, and both end in LayOutNumber. Dates and times travel as whole numbers inside a
 * Decimal, so a value can be shown with a picture of another kind. The Deformat functions go the
 * other way: they answer nullopt for text they cannot read, while blank text reads as zero.
 */
#include "platform/core/picture.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/core/text.h"

namespace plr::core {

namespace {

constexpr std::array<const char*, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};
constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Strips blanks and tabs only. The result still points into the caller's text, so it must not
// outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads a run of digits at s[pos]; -1 when there is none.
int ReadNumber(std::string_view s, std::size_t& pos) {
  if (pos >= s.size() || !IsDigit(s[pos])) return -1;
  int v = 0;
  while (pos < s.size() && IsDigit(s[pos])) {
    // Stops growing once the value has six digits, so a long run of digits cannot overflow: 99999
    // may still become 999999, and further digits are skipped but consumed.
    if (v < 100000) v = v * 10 + (s[pos] - '0');
    ++pos;
  }
  return v;
}

// Maps the separator character of a date or time picture to the one shown: "_" stands for a blank
// and "`" for a comma. 0 means the character is no separator and is left for the caller to read.
char SeparatorFromPicture(char c) {
  switch (c) {
    case '.':
      return '.';
    case '-':
      return '-';
    case '_':
      return ' ';
    case '`':
      return ',';
    default:
      return 0;
  }
}

// Reads flags, then the width, then a point and places, then closing flags. "-10.2" gives a sign,
// width 10 and 2 places; a missing width becomes 0, which means no fixed width.
Picture ParseNumber(std::string_view s) {
  Picture p;
  p.kind = Picture::Kind::kNumber;
  std::size_t i = 0;
  bool sawFill = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '$') {
      p.currency = true;
    } else if (c == '-' && !p.sign && !p.parentheses) {
      // A leading sign and parentheses exclude each other: whichever comes first wins, and the
      // other then ends this loop and makes the picture invalid further down.
      p.sign = true;
    } else if (c == '(' && !p.sign && !p.parentheses) {
      p.parentheses = true;
    } else if (!sawFill && (c == '_' || c == '0' || c == '*')) {
      // Only the first fill character counts, so in "010" the first "0" is the fill and the width
      // is 10. Naming a fill, even a blank with "_", turns thousands separators off.
      sawFill = true;
      p.fill = c == '_' ? ' ' : c;
      p.grouping = false;
    } else {
      break;
    }
  }
  p.zeroFill = p.fill == '0';
  const int width = ReadNumber(s, i);
  p.width = width < 0 ? 0 : width;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const int places = ReadNumber(s, i);
    p.places = places < 0 ? 0 : places;
  }
  for (; i < s.size(); ++i) {
    const char c = LowerAscii(s[i]);
    if (c == '-' && !p.sign && !p.parentheses) {
      // A "-" after the digits counts only when no sign or parentheses came before them.
      p.trailingSign = true;
    } else if (c == ')' && p.parentheses) {
      // the closing parenthesis of "(12.2)"
    } else if (c == '$') {
      p.currency = true;
    } else if (c == 'b') {
      p.blankZero = true;
    } else {
      p.kind = Picture::Kind::kInvalid;
      return p;
    }
  }
  // ScaledMagnitude refuses more places than a Decimal can hold, and the digit buffer in
  // FormatNumber is sized by the same limit.
  if (p.places > Decimal::kMaxScale) p.kind = Picture::Kind::kInvalid;
  return p;
}

Picture ParseDateOrTime(std::string_view s, Picture::Kind kind) {
  Picture p;
  p.kind = kind;
  std::size_t i = 0;
  // A zero before another digit is a flag as well as part of the number: "06" is style 6 with a
  // leading zero, while a lone "0" is style 0 and fails the range check below.
  if (i + 1 < s.size() && s[i] == '0' && IsDigit(s[i + 1])) p.leadingZero = true;
  const int style = ReadNumber(s, i);
  const int last = kind == Picture::Kind::kDate ? 18 : 8;
  if (style < 1 || style > last) {
    p.kind = Picture::Kind::kInvalid;
    return p;
  }
  p.style = style;
  if (i < s.size() && SeparatorFromPicture(s[i]) != 0) p.separator = SeparatorFromPicture(s[i++]);
  // Entry direction and range ("<", ">" and a number) only matter for typing; skip them.
  if (i < s.size() && (s[i] == '<' || s[i] == '>')) {
    ++i;
    // The number's value is dropped, and it may be missing altogether.
    ReadNumber(s, i);
  }
  if (i < s.size() && LowerAscii(s[i]) == 'b') {
    p.blankZero = true;
    ++i;
  }
  // Whatever is left unread makes the whole picture invalid, so the parts above are accepted in
  // that order only.
  if (i != s.size()) p.kind = Picture::Kind::kInvalid;
  return p;
}

// --- numbers ---

std::string Hashes(int width) {
  // Without a width there is still one "#", so that an overflow never shows as empty text.
  return std::string(static_cast<std::size_t>(width > 0 ? width : 1), '#');
}

// What a number picture shows for a value it blanks ("b" and zero): blanks of its width, and of
// its suffix's width.
std::string BlankNumber(const Picture& p) {
  // A picture without a width blanks to its suffix's width alone. The suffix is counted in
  // characters, not bytes.
  return std::string(static_cast<std::size_t>(p.width > 0 ? p.width : 0) + Utf8Length(p.suffix), ' ');
}

// What a number picture shows for a value too wide for it.
std::string NumberHashes(const Picture& p) {
  return Hashes(p.width) + p.suffix;
}

// The number laid out in the picture's width, then the picture's suffix, written straight into the
// result: `intDigits` are the whole digits (at least one), `fraction` the p.places digits after the
// point. The plain picture groups thousands with ","; when the grouped number does not fit the
// width, the digits are shown without separators, and a row of "#" when they do not fit either.
std::string LayOutNumber(std::string_view intDigits, std::string_view fraction, bool negative,
                         const Picture& p) {
  // Sign characters: a leading "-", or a trailing "-" / parentheses (positive values keep a blank
  // in the closing position so that columns of numbers stay aligned).
  char lead = 0;
  // 0 means that no character is written and no room is counted for it, whereas ' ' takes up a
  // place.
  char trail = 0;
  if (p.parentheses) {
    // A positive number reserves room only for the closing parenthesis, not for the opening one.
    lead = negative ? '(' : 0;
    trail = negative ? ')' : ' ';
  } else if (p.trailingSign) {
    trail = negative ? '-' : ' ';
  } else if (negative) {
    // A negative number gets its "-" whether or not the picture asked for a sign, so p.sign plays
    // no part in the layout.
    lead = '-';
  }
  const std::size_t n = intDigits.size();
  // Length without separators. For -1234.50 it is 4 digits, 3 for the point and places and 1 for
  // the sign, so 8; grouping adds (4 - 1) / 3 = 1. Width 10 then shows " -1,234.50", width 8 shows
  // "-1234.50" and width 7 shows seven "#".
  const std::size_t plain = n + (fraction.empty() ? 0 : fraction.size() + 1) + (lead ? 1 : 0) +
                            (p.currency ? 1 : 0) + (trail ? 1 : 0);
  const std::size_t width = p.width > 0 ? static_cast<std::size_t>(p.width) : 0;
  bool grouped = p.grouping && n > 3;
  std::size_t length = grouped ? plain + (n - 1) / 3 : plain;
  if (width > 0 && length > width) {
    grouped = false;
    length = plain;
  }
  std::string out;  // the only string returned, so that it is built in place
  if (width > 0 && length > width) {
    out = NumberHashes(p);
    return out;
  }
  // The suffix is not part of `length`: it is added after the picture's width, not inside it.
  const std::size_t pad = width > 0 ? width - length : 0;
  // A blank fill goes before the sign, so sign and "$" stay next to the digits. "0" and "*" go
  // after them: -5 in "-08" gives "-0000005".
  const bool padInside = p.fill == '0' || p.fill == '*';
  out.assign(pad + length + p.suffix.size(), ' ');
  char* o = out.data();
  if (!padInside) o += pad;
  if (lead) *o++ = lead;
  if (p.currency) *o++ = '$';
  if (padInside) o = std::fill_n(o, pad, p.fill);
  // The digits before the first separator, then "," and three digits for each group after it.
  const std::size_t head = grouped ? (n - 1) % 3 + 1 : n;
  // `head` is 1 to 3 when grouped, so the text never starts with ",". Seven digits give (7 - 1) %
  // 3 + 1 = 1, as in "1,234,567".
  for (std::size_t i = 0; i < head; ++i) *o++ = intDigits[i];
  // What follows the head is a multiple of three digits, so reading i + 2 stays inside intDigits.
  // Without grouping the head is all of them and this loop does nothing.
  for (std::size_t i = head; i < n; i += 3) {
    *o++ = ',';
    *o++ = intDigits[i];
    *o++ = intDigits[i + 1];
    *o++ = intDigits[i + 2];
  }
  if (!fraction.empty()) {
    *o++ = '.';
    for (const char c : fraction) *o++ = c;
  }
  if (trail) *o++ = trail;
  for (const char c : p.suffix) *o++ = c;
  return out;
}

// 10^0 to 10^19, all the powers of ten that fit 64 bits. Its size also sets the number of
// DropPlaces functions and the limits tested in ScaledMagnitude.
constexpr std::array<std::uint64_t, 20> kPow10 = [] {
  std::array<std::uint64_t, 20> t{};
  t[0] = 1;
  for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
  return t;
}();

// a / 10^k rounded half away from zero, one function for each k so that the compiler divides by a
// constant (a multiplication) instead of with the slow division instruction.
template <std::size_t k>
std::uint64_t DropPlaces(std::uint64_t a) {
  constexpr std::uint64_t kDivisor = kPow10[k];
  const std::uint64_t r = a % kDivisor;
  // Compares r with what is left of the divisor instead of doubling r, because for 10^19 the
  // doubled remainder could overflow 64 bits. 125 with one place dropped has r = 5, and 5 >= 10 -
  // 5 rounds it to 13.
  return a / kDivisor + (r >= kDivisor - r ? 1 : 0);
}

template <std::size_t... k>
constexpr std::array<std::uint64_t (*)(std::uint64_t), sizeof...(k)> PlaceDroppers(
    std::index_sequence<k...>) {
  // Entry k drops k places, so the table is indexed directly by the number of places to lose.
  return {&DropPlaces<k>...};
}
constexpr auto kDropPlaces = PlaceDroppers(std::make_index_sequence<kPow10.size()>());

// |value| at `places` places, rounded half away from zero as Decimal::Round does, when that fits
// 64 bits; false otherwise (the caller takes the 128-bit route).
bool ScaledMagnitude(const Decimal& value, int places, std::uint64_t& units) {
  if (places < 0 || places > Decimal::kMaxScale) return false;
  const Decimal::Mantissa m = value.mantissa();
  // Negated as an unsigned number, since the lowest signed value has no positive counterpart and
  // negating it directly would overflow.
  const unsigned __int128 magnitude =
      m < 0 ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(m)
            : static_cast<unsigned __int128>(m);
  if (magnitude > std::numeric_limits<std::uint64_t>::max()) return false;
  const auto a = static_cast<std::uint64_t>(magnitude);
  const int scale = value.scale();
  if (scale == places) {
    units = a;
  } else if (scale < places) {
    const int k = places - scale;
    // Tested first, so that zero stays on the short route however many places have to be added.
    if (a == 0) {
      // With zero out of the way, 5 at scale 0 shown with 2 places becomes 500 units.
      units = 0;
    } else if (k >= static_cast<int>(kPow10.size()) ||
               __builtin_mul_overflow(a, kPow10[static_cast<std::size_t>(k)], &units)) {
      return false;
    }
  } else {
    const int k = scale - places;
    // Dropping 20 places or more divides by at least 10^20 > 2^65 > 2a: the value rounds to zero.
    if (k >= static_cast<int>(kPow10.size())) {
      units = 0;
    } else {
      // 1.255 is 1255 at scale 3; at 2 places one digit is dropped and 126 units come out.
      units = kDropPlaces[static_cast<std::size_t>(k)](a);
    }
  }
  return true;
}

// The number without its 64-bit shortcut: rounded as a Decimal and written by Decimal::ToString.
std::string FormatNumberWide(const Decimal& value, const Picture& p) {
  Decimal v;
  try {
    v = value.Round(p.places);
  } catch (const DecimalOverflow&) {
    // Rounding can overflow a Decimal; such a value is shown as one too wide for the picture.
    return NumberHashes(p);
  }
  if (v.IsZero() && p.blankZero) return BlankNumber(p);
  const std::string digits = v.Abs().ToString();
  const std::string_view all(digits);
  if (p.places <= 0) return LayOutNumber(all, {}, v.IsNegative(), p);
  const auto places = static_cast<std::size_t>(p.places);
  // Counts from the end, which needs ToString to write exactly p.places digits after the point:
  // "1234.50" with 2 places splits into "1234" and "50", leaving the point out.
  return LayOutNumber(all.substr(0, all.size() - places - 1), all.substr(all.size() - places), v.IsNegative(),
                      p);
}

// The number, then the picture's text after it ("@n-7.2~\"~b" shows 1.25"); a number shown blank
// shows no text either. A value whose places fit 64 bits (nearly every amount and quantity) is
// rounded and written on the stack; the rest go through Decimal. Both give the same text.
std::string FormatNumber(const Decimal& value, const Picture& p) {
  std::uint64_t units = 0;
  if (!ScaledMagnitude(value, p.places, units)) return FormatNumberWide(value, p);
  // Tests the rounded units, so 0.004 with 2 places counts as zero and is blanked too.
  if (units == 0 && p.blankZero) return BlankNumber(p);
  // Digits right-aligned in the buffer, with leading zeros up to one whole digit before the places.
  char buffer[64];
  // Starting in the middle leaves 32 characters above for the digits, of which 64 bits need at
  // most 20, and 32 below for leading zeros.
  char* const begin = buffer + 32;
  static_assert(Decimal::kMaxScale < 32, "room before the digits for every place as a leading zero");
  const char* const end = std::to_chars(begin, buffer + sizeof buffer, units).ptr;
  const auto places = static_cast<std::size_t>(p.places);
  // Moves down as zeros are put in front until one digit more than `places` is there: 5 units with
  // 2 places become "005", split into "0" and "05".
  char* first = begin;
  while (static_cast<std::size_t>(end - first) <= places) *--first = '0';
  const std::string_view all(first, static_cast<std::size_t>(end - first));
  const std::size_t whole = all.size() - places;
  // A negative value that rounds to zero loses its sign: -0.004 with 2 places shows 0.00, not
  // -0.00.
  return LayOutNumber(all.substr(0, whole), all.substr(whole), value.IsNegative() && units != 0, p);
}

// --- patterns ---

std::string FormatPattern(const Decimal& value, const Picture& p) {
  // Fills the "#" and "<" positions from the right with the digits of the whole number; its sign
  // is dropped. "<" shows a leading zero as a blank and "#" always shows its digit, so 5 in
  // "<#/##" gives " 0/05".
  std::string digits;
  try {
    digits = Decimal::FromParts(value.Abs().ToInt64(), 0).ToString();
  } catch (const DecimalOverflow&) {
    return Hashes(static_cast<int>(Utf8Length(p.pattern)));
  }
  std::size_t positions = 0;
  for (char c : p.pattern) {
    if (c == '#' || c == '<') ++positions;
  }
  // Too many digits turn the whole pattern into "#", separators included, rather than losing
  // digits.
  if (digits.size() > positions) return Hashes(static_cast<int>(Utf8Length(p.pattern)));
  if (value.IsZero() && p.blankZero) return std::string(Utf8Length(p.pattern), ' ');
  // From here there is exactly one digit for each position, which is what keeps `next` in range
  // below.
  digits.insert(0, positions - digits.size(), '0');
  std::string out;
  std::size_t next = 0;
  bool leading = true;
  for (char c : p.pattern) {
    if (c == '#' || c == '<') {
      const char d = digits[next++];
      // The last position keeps its digit even when it is zero, so 0 in "<<<" shows "  0" instead
      // of nothing.
      if (d != '0' || next == positions) leading = false;
      out.push_back(c == '<' && leading ? ' ' : d);
      // Cleared after the digit is written: every "<" to the right of a "#" shows its zero.
      if (c == '#') leading = false;
    } else {
      // Copied byte by byte; characters beyond ASCII survive because none of their UTF-8 bytes
      // equals "#" or "<".
      out.push_back(c);
    }
  }
  return out;
}

// --- dates and times ---

std::string TwoDigits(int v, char pad) {
  std::string s;
  // Keeps the last two digits only, so 123 gives "23".
  s.push_back(v < 10 ? pad : static_cast<char>('0' + v / 10 % 10));
  s.push_back(static_cast<char>('0' + v % 10));
  return s;
}

std::string FourDigits(int v) {
  std::string s = std::to_string(v);
  if (s.size() < 4) s.insert(0, 4 - s.size(), '0');
  return s;
}

// Needs a month from 1 to 12, since it indexes kMonthNames before the style is looked at.
// FormatDateWith checks the value's range before it gets here.
std::string DateText(const Ymd& d, const Picture& p) {
  // Applies only to a day or month that opens the text; later ones always have two digits. March
  // 1, 2024 in style 1 is " 3/01/24", or "03/01/24" with the leading zero.
  const char first = p.leadingZero ? '0' : ' ';
  // Styles 7 and 8 are separated by blanks unless the picture names a separator; the other
  // separated styles use "/". Styles 3, 4, 17 and 18 have fixed punctuation and ignore it.
  const auto sepOr = [&](char def) { return std::string(1, p.separator != 0 ? p.separator : def); };
  const std::string s = sepOr('/');
  const std::string yy = TwoDigits(d.year % 100, '0');
  const std::string yyyy = FourDigits(d.year);
  const std::string mm = TwoDigits(d.month, '0');
  const std::string dd = TwoDigits(d.day, '0');
  const std::string monthName = kMonthNames[static_cast<std::size_t>(d.month - 1)];
  const std::string mon = monthName.substr(0, 3);
  switch (p.style) {
    case 1:
      return TwoDigits(d.month, first) + s + dd + s + yy;
    case 2:
      return TwoDigits(d.month, first) + s + dd + s + yyyy;
    case 3:
      return mon + " " + std::to_string(d.day) + ", " + yyyy;
    case 4:
      return monthName + " " + std::to_string(d.day) + ", " + yyyy;
    case 5:
      return TwoDigits(d.day, first) + s + mm + s + yy;
    case 6:
      return TwoDigits(d.day, first) + s + mm + s + yyyy;
    case 7:
      return TwoDigits(d.day, first) + sepOr(' ') + Upper(mon) + sepOr(' ') + yy;
    case 8:
      return TwoDigits(d.day, first) + sepOr(' ') + Upper(mon) + sepOr(' ') + yyyy;
    case 9:
      return yy + s + mm + s + dd;
    case 10:
      return yyyy + s + mm + s + dd;
    case 11:
      return yy + mm + dd;
    case 12:
      return yyyy + mm + dd;
    case 13:
      return TwoDigits(d.month, first) + s + yy;
    case 14:
      return TwoDigits(d.month, first) + s + yyyy;
    case 15:
      return yy + s + mm;
    case 16:
      return yyyy + s + mm;
    case 17:
      return std::to_string(d.month) + "/" + std::to_string(d.day) + "/" + yyyy;
    case 18: {
      const Date date = MakeDate(d.month, d.day, d.year);
      // Indexes by DayOfWeek, which has to count from Sunday as 0 to agree with kDayNames.
      return std::string(kDayNames[static_cast<std::size_t>(DayOfWeek(date))]) + ", " + monthName + " " +
             std::to_string(d.day) + ", " + yyyy;
    }
    default:
      return {};
  }
}

std::string TimeText(const Hms& t, const Picture& p) {
  const char first = p.leadingZero ? '0' : ' ';
  const std::string s(1, p.separator != 0 ? p.separator : ':');
  // Hour 0 shows as 12 and hour 13 as 1; `xm` is taken from the 24-hour value, so noon is 12 PM.
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  const std::string xm = t.hour < 12 ? "AM" : "PM";
  const std::string mm = TwoDigits(t.minute, '0');
  const std::string ss = TwoDigits(t.second, '0');
  switch (p.style) {
    case 1:
      return TwoDigits(t.hour, first) + s + mm;
    case 2:
      return TwoDigits(t.hour, '0') + mm;
    case 3:
      return TwoDigits(hour12, first) + s + mm + xm;
    case 4:
      return TwoDigits(t.hour, first) + s + mm + s + ss;
    case 5:
      return TwoDigits(t.hour, '0') + mm + ss;
    case 6:
      return TwoDigits(hour12, first) + s + mm + s + ss + xm;
    case 7:
      // Styles 7 and 8 are fixed in form: neither the picture's separator nor its leading zero has
      // an effect on them.
      return std::to_string(hour12) + ":" + mm + " " + xm;
    case 8:
      return std::to_string(hour12) + ":" + mm + ":" + ss + " " + xm;
    default:
      return {};
  }
}

// Width of a date or time picture, for the blanks shown in place of "no date" or "no time".
std::size_t NaturalWidth(const Picture& p) {
  if (p.kind == Picture::Kind::kDate) {
    if (p.style == 4 || p.style == 18) return 0;  // varies with the month; blank is just empty
    // Formats a sample with a two-digit month and day, so the result is the widest the style
    // produces.
    return DateText(Ymd{2000, 12, 31}, p).size();
  }
  if (p.style == 7 || p.style == 8) return 0;
  return TimeText(Hms{12, 0, 0, 0}, p).size();
}

std::string FormatDateWith(std::int64_t value, const Picture& p) {
  // Zero is blank with or without "b" in the picture. The range is checked before the value is
  // narrowed to 32 bits, so the cast loses nothing.
  if (value <= 0 || value > 2994626) return std::string(NaturalWidth(p), ' ');
  return DateText(SplitDate(Date(static_cast<std::int32_t>(value))), p);
}

std::string FormatTimeWith(std::int64_t value, const Picture& p) {
  // As for dates, anything outside the range, including the -1 that WholePart gives, becomes
  // blanks.
  if (value <= 0 || value > 8640000) return std::string(NaturalWidth(p), ' ');
  return TimeText(SplitTime(Time(static_cast<std::int32_t>(value))), p);
}

std::int64_t WholePart(const Decimal& v) {
  try {
    return v.ToInt64();
  } catch (const DecimalOverflow&) {
    // A value too large for 64 bits becomes -1, which both callers treat as out of range and show
    // as blank.
    return -1;
  }
}

std::string FormatWith(const Decimal& value, const Picture& p) {
  switch (p.kind) {
    case Picture::Kind::kNumber:
      return FormatNumber(value, p);
    case Picture::Kind::kDate:
      return FormatDateWith(WholePart(value), p);
    case Picture::Kind::kTime:
      return FormatTimeWith(WholePart(value), p);
    case Picture::Kind::kString:
      return p.width > 0 ? PadRight(value.ToString(), static_cast<std::size_t>(p.width)) : value.ToString();
    case Picture::Kind::kPattern:
      return FormatPattern(value, p);
    case Picture::Kind::kInvalid:
      break;
  }
  // An invalid picture still shows the value, as plain Decimal text.
  return value.ToString();
}

// --- reading typed dates ---

enum class Order { kMdy, kDmy, kYmd };

// The order in which DateText writes each style, so that a date shown with a picture can be typed
// back the same way. Styles not listed are month first.
Order OrderOf(int style) {
  if (style >= 5 && style <= 8) return Order::kDmy;
  if (style >= 9 && style <= 12) return Order::kYmd;
  if (style == 15 || style == 16) return Order::kYmd;
  return Order::kMdy;
}

bool MonthYearOnly(int style) {
  return style >= 13 && style <= 16;
}

// A two-digit year lies within the 80 years before and 20 years after today's year.
int ExpandYear(int year, int digits) {
  // A year typed with three or more digits is taken as it stands, so `digits` must be the length
  // typed and not that of the number.
  if (digits > 2) return year;
  int thisYear = Year(Today());
  if (thisYear == 0) thisYear = 2000;
  const int base = thisYear - 80;
  // Puts the two digits in the century of `base` and moves them on by 100 when they fall before
  // it. With 2024 as this year, base is 1944: 59 gives 1959, while 30 gives 1930 and so 2030. The
  // results run from 1944 to 2043.
  int full = base - base % 100 + year;
  if (full < base) full += 100;
  return full;
}

// Accepts any beginning of a month's name from three letters up, in either case: "Oct", "SEPT" and
// "october" match, "Octx" does not. Three letters already tell all twelve apart. 0 means no month.
int MonthFromName(std::string_view word) {
  if (word.size() < 3) return 0;
  const std::string upper = Upper(word);
  for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
    const std::string name = Upper(kMonthNames[i]);
    if (upper.size() <= name.size() && name.compare(0, upper.size(), upper) == 0)
      return static_cast<int>(i) + 1;
  }
  return 0;
}

// Same rule as MonthFromName: three letters or more that begin a day's name.
bool IsDayName(std::string_view word) {
  if (word.size() < 3) return false;
  const std::string upper = Upper(word);
  for (const char* day : kDayNames) {
    const std::string name = Upper(day);
    if (upper.size() <= name.size() && name.compare(0, upper.size(), upper) == 0) return true;
  }
  return false;
}

// A run of letters when `word` is set, otherwise a run of digits.
struct Token {
  bool word = false;
  std::string text;
};

// Splits typed text into runs of digits and runs of letters, dropping separators however many
// stand together. A change from digit to letter also splits, so "31OCT59" gives three tokens. Any
// other character refuses the whole text.
std::optional<std::vector<Token>> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (IsDigit(c)) {
      Token t;
      while (i < s.size() && IsDigit(s[i])) t.text.push_back(s[i++]);
      tokens.push_back(t);
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      Token t;
      t.word = true;
      while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) t.text.push_back(s[i++]);
      tokens.push_back(t);
    } else if (c == '/' || c == '-' || c == '.' || c == ',' || c == ' ' || c == '\t' || c == ':') {
      ++i;
    } else {
      return std::nullopt;
    }
  }
  return tokens;
}

std::optional<Date> CheckedDate(int month, int day, int year) {
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1801 || year > 9999) return std::nullopt;
  const Date d = MakeDate(month, day, year);
  // Converting back and comparing catches days the month does not have, such as February 30,
  // should MakeDate carry them over into the next month.
  if (d.IsNone() || SplitDate(d) != Ymd{year, month, day}) return std::nullopt;
  return d;
}

}  // namespace

Picture Picture::Parse(std::string_view picture) {
  std::string_view s = Trim(picture);
  // The "@" is optional, so "n7.2" and "@n7.2" mean the same.
  if (!s.empty() && s.front() == '@') s.remove_prefix(1);
  Picture p;
  if (s.empty()) return p;
  const char kind = LowerAscii(s.front());
  s.remove_prefix(1);
  switch (kind) {
    case 's': {
      std::size_t i = 0;
      const int width = ReadNumber(s, i);
      // A string picture needs its width: "@s" alone is not accepted, while "@s0" is and pads
      // nothing.
      if (width < 0 || i != s.size()) return p;
      p.kind = Kind::kString;
      p.width = width;
      return p;
    }
    case 'n': {
      // A text between two tildes is shown after the number ("@n-7.2~\"~b").
      std::string suffix;
      std::string rest(s);
      // The text is cut out before ParseNumber sees the rest, because it may hold characters that
      // mean something there. In "-7.2~\"~b" the suffix is the quote and "-7.2b" is parsed. An
      // opening tilde without a closing one spoils the picture.
      if (const auto open = rest.find('~'); open != std::string::npos) {
        const auto close = rest.find('~', open + 1);
        if (close == std::string::npos) return p;
        suffix = rest.substr(open + 1, close - open - 1);
        rest.erase(open, close - open + 1);
      }
      Picture n = ParseNumber(rest);
      if (n.kind == Kind::kNumber) n.suffix = std::move(suffix);
      return n;
    }
    case 'd':
      return ParseDateOrTime(s, Kind::kDate);
    case 't':
      return ParseDateOrTime(s, Kind::kTime);
    case 'p': {
      std::size_t end = s.size();
      // A "b" is the blank-zero flag only when it follows the closing "p"; otherwise it would be
      // part of the pattern. "###-##pb" has the pattern "###-##" and blanks zero.
      if (end > 0 && LowerAscii(s[end - 1]) == 'b' && end > 1 && LowerAscii(s[end - 2]) == 'p') {
        p.blankZero = true;
        --end;
      }
      if (end == 0 || LowerAscii(s[end - 1]) != 'p') return p;
      p.kind = Kind::kPattern;
      // Only the last "p" closes the pattern, so the pattern may contain that letter itself.
      p.pattern = std::string(s.substr(0, end - 1));
      p.width = static_cast<int>(Utf8Length(p.pattern));
      return p;
    }
    default:
      return p;
  }
}

namespace {

// The pictures a thread formatted with last, parsed: a report's column or an export row's field
// formats each of its values with one picture, so each picture text is parsed once, not once a
// value. The answer stays valid until the thread parses a picture text again here.
const Picture& Parsed(std::string_view picture) {
  struct Kept {
    std::string text;
    Picture parsed;
  };
  constexpr std::size_t kKept = 8;
  // Kept by each thread for itself, so no lock is needed.
  thread_local std::array<Kept, kKept> kept;
  thread_local std::size_t used = 0, next = 0;
  for (std::size_t i = 0; i < used; ++i) {
    // A hit does not move the entry: the slot replaced next is the one filled longest ago, even if
    // it is in constant use. Nine pictures used in turn would miss every time.
    if (kept[i].text == picture) return kept[i].parsed;
  }
  Kept& k = kept[next];
  next = (next + 1) % kKept;
  // Grows with `next` until the eighth entry wraps it to 0, and stays at 8 from then on, so the
  // search never looks at unfilled slots.
  used = std::max(used, next == 0 ? kKept : next);
  k.text.assign(picture);
  k.parsed = Picture::Parse(picture);
  return k.parsed;
}

}  // namespace

std::string Format(const Decimal& value, const Picture& picture) {
  return FormatWith(value, picture);
}

std::string Format(const Decimal& value, std::string_view picture) {
  return FormatWith(value, Parsed(picture));
}

std::string Format(double value, std::string_view picture) {
  return FormatDouble(value, Parsed(picture));
}

std::string FormatDouble(double value, const Picture& p) {
  // Infinity and not-a-number have no Decimal: number pictures show "#" for them, the others
  // nothing.
  if (!std::isfinite(value)) return p.kind == Picture::Kind::kNumber ? Hashes(p.width) : std::string();
  Decimal d;
  try {
    // A number picture's places are applied during the conversion, so FormatWith receives a value
    // already cut to size.
    d = Decimal::FromDouble(value, p.kind == Picture::Kind::kNumber ? p.places : Decimal::kMaxScale);
  } catch (const DecimalOverflow&) {
    return p.kind == Picture::Kind::kNumber ? Hashes(p.width) : std::string();
  }
  // Writes the double's own shortest text instead of the Decimal made above, so 0.1 shows as
  // "0.1". The conversion still comes first: a value beyond Decimal's range gives empty text here
  // too.
  if (p.kind == Picture::Kind::kString || p.kind == Picture::Kind::kInvalid) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    const std::string text(buf, res.ptr);
    return p.width > 0 ? PadRight(text, static_cast<std::size_t>(p.width)) : text;
  }
  return FormatWith(d, p);
}

std::string Format(long long value, std::string_view picture) {
  return FormatWith(Decimal(value), Parsed(picture));
}

std::string Format(std::string_view text, std::string_view picture) {
  return FormatText(text, Parsed(picture));
}

std::string FormatText(std::string_view text, const Picture& p) {
  switch (p.kind) {
    case Picture::Kind::kString:
      return p.width > 0 ? PadRight(text, static_cast<std::size_t>(p.width)) : std::string(text);
    case Picture::Kind::kInvalid:
      return std::string(text);
    default: {
      // Text given to a number, date or time picture is read as the number it holds, as the
      // runtime does; text that holds no number counts as 0.
      const auto number = Decimal::Parse(text);
      // Text without a number therefore shows as 0 in a number picture and as blanks in a date or
      // time picture.
      return FormatWith(number ? *number : Decimal(0), p);
    }
  }
}

std::string FormatDate(Date value, std::string_view picture) {
  // Going through Decimal lets any picture be used: a number picture shows the date's underlying
  // value.
  return FormatWith(Decimal(value.value), Parsed(picture));
}

std::string FormatTime(Time value, std::string_view picture) {
  return FormatWith(Decimal(value.value), Parsed(picture));
}

// Peels off parentheses, signs and "$" from the outside in, then checks the digits and grouping,
// and hands Decimal::Parse a plain number. Blank text is 0, but a sign or "$" with no digits is
// refused.
std::optional<Decimal> DeformatNumber(std::string_view text) {
  std::string_view s = Trim(text);
  if (s.empty()) return Decimal(0);
  bool negative = false;
  bool signSeen = false;
  // Parentheses around the whole number mean negative.
  if (s.front() == '(') {
    // Also refuses a lone "(", so the substr below always has two characters to remove.
    if (s.back() != ')') return std::nullopt;
    // Parentheses count as the sign, so "(-5)" is refused for having two.
    negative = signSeen = true;
    s = Trim(s.substr(1, s.size() - 2));
  }
  const auto takeSign = [&](char c) {
    // One sign in all, leading or trailing: "-5-" is refused.
    if (signSeen) return false;
    signSeen = true;
    negative = c == '-';
    return true;
  };
  bool currencySeen = false;
  // Leading signs and currency sign, in either order, with blanks between.
  while (!s.empty()) {
    const char c = s.front();
    if (c == '-' || c == '+') {
      if (!takeSign(c)) return std::nullopt;
    } else if (c == '$') {
      if (currencySeen) return std::nullopt;
      currencySeen = true;
    } else if (c != ' ' && c != '\t') {
      break;
    }
    s.remove_prefix(1);
  }
  // A trailing minus (or plus) sign.
  if (!s.empty() && (s.back() == '-' || s.back() == '+')) {
    if (!takeSign(s.back())) return std::nullopt;
    s = Trim(s.substr(0, s.size() - 1));
  }
  // Comes after the trailing sign, so "5$-" is read and "5-$" is not. When a "$" already stood in
  // front, this one stays and is refused as a digit.
  if (!s.empty() && s.back() == '$' && !currencySeen) s = Trim(s.substr(0, s.size() - 1));
  // Digits with thousands separators ("," or a blank) in groups of three, a point and places.
  std::string plain;
  std::size_t i = 0;
  std::size_t groupLength = 0;
  bool grouped = false;
  bool firstGroup = true;
  while (i < s.size() && s[i] != '.') {
    const char c = s[i];
    if (IsDigit(c)) {
      plain.push_back(c);
      ++groupLength;
    } else if (c == ',' || c == ' ') {
      // The first group has 1 to 3 digits and each later one exactly 3: "1,234" passes, "1234,567"
      // and ",123" fail.
      if (groupLength == 0 || (firstGroup && groupLength > 3) || (!firstGroup && groupLength != 3)) {
        return std::nullopt;
      }
      grouped = true;
      firstGroup = false;
      groupLength = 0;
    } else {
      return std::nullopt;
    }
    ++i;
  }
  // The last group has no separator after it to trigger the check above, so "12,34" is caught
  // here.
  if (grouped && groupLength != 3) return std::nullopt;
  if (i < s.size()) {
    plain.push_back('.');
    for (++i; i < s.size(); ++i) {
      if (!IsDigit(s[i])) return std::nullopt;
      plain.push_back(s[i]);
    }
  }
  if (plain.empty() || plain == ".") return std::nullopt;
  auto value = Decimal::Parse(plain);
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

std::optional<Date> DeformatDate(std::string_view text, std::string_view picture) {
  const std::string_view s = Trim(text);
  if (s.empty()) return Date(0);
  Picture p = Picture::Parse(picture);
  // Pictures that are not date pictures read as style 1, month first.
  const int style = p.kind == Picture::Kind::kDate ? p.style : 1;
  Order order = OrderOf(style);
  auto tokens = Tokenize(s);
  if (!tokens || tokens->empty()) return std::nullopt;
  std::vector<Token>& t = *tokens;
  // A day name in front is dropped without comparing it with the date: "Saturday, October 31,
  // 1959" leaves three tokens.
  if (t.size() == 4 && t[0].word && IsDayName(t[0].text)) t.erase(t.begin());

  // A month written as a name ("Oct 31, 1959", "31 OCT 59").
  std::size_t wordCount = 0;
  std::size_t wordAt = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].word) {
      ++wordCount;
      wordAt = i;
    }
  }
  if (wordCount > 1) return std::nullopt;
  if (wordCount == 1) {
    const int month = MonthFromName(t[wordAt].text);
    if (month == 0 || t.size() != 3) return std::nullopt;
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (i != wordAt) numbers.push_back(t[i].text);
    }
    std::string dayText = numbers[0];
    std::string yearText = numbers[1];
    // The first number is the day unless its length shows it to be the year, as in "1959 Oct 31".
    if (dayText.size() > 2 && yearText.size() <= 2) std::swap(dayText, yearText);
    // The length limits also keep std::stoi in range. A year of three digits is refused as
    // ambiguous.
    if (dayText.size() > 2 || yearText.size() == 3 || yearText.size() > 4) return std::nullopt;
    const int year = ExpandYear(std::stoi(yearText), static_cast<int>(yearText.size()));
    return CheckedDate(month, std::stoi(dayText), year);
  }

  std::vector<std::string> parts;
  if (t.size() == 1) {
    // Digits typed without separators: split them by the picture's order.
    const std::string& d = t[0].text;
    const std::size_t n = d.size();
    if (MonthYearOnly(style)) {
      if (n != 4 && n != 6) return std::nullopt;
      // The year takes whatever the month's two digits leave: "195910" and "5910" both have month
      // 10.
      if (order == Order::kYmd) {
        parts = {d.substr(0, n - 2), d.substr(n - 2)};
      } else {
        parts = {d.substr(0, 2), d.substr(2)};
      }
    } else {
      if (n != 6 && n != 8) return std::nullopt;
      if (order == Order::kYmd) {
        // The year has 2 digits out of 6 or 4 out of 8; month and day always take two each.
        const std::size_t y = n - 4;
        parts = {d.substr(0, y), d.substr(y, 2), d.substr(y + 2)};
      } else {
        parts = {d.substr(0, 2), d.substr(2, 2), d.substr(4)};
      }
    }
  } else {
    for (const Token& token : t) parts.push_back(token.text);
  }
  for (const std::string& part : parts) {
    // Every part goes through std::stoi later, and four digits cannot overflow it.
    if (part.size() > 4) return std::nullopt;
  }

  int month = 0;
  // Stays 1 for month-and-year pictures, which give the first of the month.
  int day = 1;
  std::string yearText;
  if (MonthYearOnly(style)) {
    if (parts.size() != 2) return std::nullopt;
    if (order == Order::kYmd) {
      yearText = parts[0];
      month = std::stoi(parts[1]);
    } else {
      month = std::stoi(parts[0]);
      yearText = parts[1];
    }
  } else if (parts.size() == 3) {
    // An ISO date "2000-01-31" reads as year, month, day whatever the picture.
    if (parts[0].size() == 4) order = Order::kYmd;
    switch (order) {
      case Order::kMdy:
        month = std::stoi(parts[0]);
        day = std::stoi(parts[1]);
        yearText = parts[2];
        break;
      case Order::kDmy:
        day = std::stoi(parts[0]);
        month = std::stoi(parts[1]);
        yearText = parts[2];
        break;
      case Order::kYmd:
        yearText = parts[0];
        month = std::stoi(parts[1]);
        day = std::stoi(parts[2]);
        break;
    }
  } else if (parts.size() == 2) {
    // Month and day of the current year.
    if (parts[0].size() > 2 || parts[1].size() > 2) return std::nullopt;
    // Without a year, a year-first picture reads month then day, just like a month-first one.
    if (order == Order::kDmy) {
      day = std::stoi(parts[0]);
      month = std::stoi(parts[1]);
    } else {
      month = std::stoi(parts[0]);
      day = std::stoi(parts[1]);
    }
    int year = Year(Today());
    // Written with all its digits, so ExpandYear leaves it alone.
    yearText = std::to_string(year == 0 ? 2000 : year);
  } else {
    return std::nullopt;
  }
  if (yearText.empty() || yearText.size() == 3) return std::nullopt;
  const int year = ExpandYear(std::stoi(yearText), static_cast<int>(yearText.size()));
  return CheckedDate(month, day, year);
}

std::optional<Time> DeformatTime(std::string_view text, std::string_view picture) {
  // Every time picture reads the same typed forms, and its own separator ("@t4-" shows 17-30-15).
  const Picture p = Picture::Parse(picture);
  const char own = p.kind == Picture::Kind::kTime ? p.separator : 0;
  std::string s = Upper(Trim(text));
  if (s.empty()) return Time(0);
  // AM / PM suffix ("5:30PM", "5:30 pm", "5:30 p.m.", "5p").
  int half = 0;  // 0 none, 1 AM, 2 PM
  {
    // Dots are dropped only to find the suffix. Without one, `s` keeps them as separators, so
    // "17.30" splits in two; with one, "5.30 pm" goes on as "530" and is split by its length
    // below.
    std::string compact;
    for (char c : s) {
      if (c != '.') compact.push_back(c);
    }
    std::string_view v = Trim(compact);
    std::size_t cut = 0;
    if (v.size() >= 2 && (v.substr(v.size() - 2) == "AM" || v.substr(v.size() - 2) == "PM")) {
      half = v[v.size() - 2] == 'A' ? 1 : 2;
      cut = 2;
    } else if (!v.empty() && (v.back() == 'A' || v.back() == 'P')) {
      half = v.back() == 'A' ? 1 : 2;
      cut = 1;
    }
    if (half != 0) s = std::string(Trim(v.substr(0, v.size() - cut)));
  }
  std::vector<std::string> parts;
  std::string current;
  for (char c : s) {
    if (IsDigit(c)) {
      current.push_back(c);
    } else if (c == ':' || c == '.' || c == ' ' || c == ',' || (own != 0 && c == own)) {
      // Refuses a separator at the start or two in a row, and the check after the loop refuses one
      // at the end.
      if (current.empty()) return std::nullopt;
      parts.push_back(current);
      current.clear();
    } else {
      return std::nullopt;
    }
  }
  if (current.empty()) return std::nullopt;
  parts.push_back(current);
  if (parts.size() == 1 && parts[0].size() > 2) {
    // "1730" or "173015"
    const std::string d = parts[0];
    // The hour takes what is left over: "530" is 5 and 30, "1730" is 17 and 30.
    if (d.size() == 3 || d.size() == 4) {
      parts = {d.substr(0, d.size() - 2), d.substr(d.size() - 2)};
    } else if (d.size() == 5 || d.size() == 6) {
      parts = {d.substr(0, d.size() - 4), d.substr(d.size() - 4, 2), d.substr(d.size() - 2)};
    } else {
      return std::nullopt;
    }
  }
  if (parts.size() > 4) return std::nullopt;
  // Hour, minute, second and hundredths; parts not typed stay 0.
  int values[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].size() > 2) return std::nullopt;
    values[i] = std::stoi(parts[i]);
  }
  if (parts.size() == 4 && parts[3].size() == 1) values[3] *= 10;  // ".5" is 50 hundredths
  int hour = values[0];
  if (half != 0) {
    // With AM or PM the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12 and 5 PM becomes 17.
    if (hour < 1 || hour > 12) return std::nullopt;
    if (half == 1 && hour == 12) hour = 0;
    if (half == 2 && hour != 12) hour += 12;
  }
  const Time t = MakeTime(hour, values[1], values[2], values[3]);
  // Apart from the hour next to AM or PM, no value has been compared with a range so far; a none
  // from MakeTime is what refuses the text.
  if (t.IsNone()) return std::nullopt;
  return t;
}

// Takes the picture's suffix off the end when it is there. Text typed without it passes through,
// so the suffix is optional on entry.
std::string_view WithoutSuffix(std::string_view text, const Picture& picture) {
  std::string_view t = ClipView(text);
  // The length is compared first, since the subtraction would wrap around for a text shorter than
  // the suffix.
  if (!picture.suffix.empty() && t.size() >= picture.suffix.size() &&
      t.substr(t.size() - picture.suffix.size()) == picture.suffix) {
    t.remove_suffix(picture.suffix.size());
  }
  return t;
}

// Reads text by the picture's kind and gives every result as a Decimal, a date or time as its
// underlying value.
std::optional<Decimal> Deformat(std::string_view text, std::string_view picture) {
  const Picture p = Picture::Parse(picture);
  switch (p.kind) {
    case Picture::Kind::kDate: {
      const auto d = DeformatDate(text, picture);
      if (!d) return std::nullopt;
      return Decimal(d->value);
    }
    case Picture::Kind::kTime: {
      const auto t = DeformatTime(text, picture);
      if (!t) return std::nullopt;
      return Decimal(t->value);
    }
    case Picture::Kind::kPattern: {
      // The digits in the text make the number; blanks and the pattern's own characters are skipped.
      long long value = 0;
      int digits = 0;
      for (char c : text) {
        if (IsDigit(c)) {
          // Eighteen digits always fit a long long. Leading zeros count towards the limit.
          if (++digits > 18) return std::nullopt;
          value = value * 10 + (c - '0');
        } else if (c != ' ' && p.pattern.find(c) == std::string::npos) {
          return std::nullopt;
        }
      }
      return Decimal(value);
    }
    default:
      // String and invalid pictures land here as well, so their text must hold a number.
      return DeformatNumber(WithoutSuffix(text, p));
  }
}

namespace detail {

std::string FormatNumberWide(const Decimal& value, const Picture& picture) {
  // Needs the core:: in front: without it the name would find this function itself and call it
  // without end.
  return core::FormatNumberWide(value, picture);
}

}  // namespace detail

}  // namespace plr::core
