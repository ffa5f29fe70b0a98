// Numbers in a PDF content stream: a value rounded to thousandths, written with as few digits as
// show it ("12.5", "-0.25", "3", "0"), a value within half a thousandth of zero written as "0".
//
// The page writer writes one or more numbers for every text and many glyphs, so this is on its
// hottest path. The value is rounded by an integer: below 2^33 the double product of the value and
// 1000 is within 2^-10 of the exact product, so when it lies farther than that from a half (all
// but about 0.4 % of values) the nearest whole number to it is the exact product's nearest, which
// is what the exact decimal rounding gives. The thousandths' text comes from a table, the whole part
// two digits at a time. Values near a half, larger values, not a number and infinities are written
// by the library's decimal conversion, so every value gives the same text as that conversion.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace plr::report {

// The reference: the exact decimal rounding to three places, then the trailing zeros and point cut.
// The buffer holds the longest such text (a finite double has at most 309 digits before the point).
// `Out` is a std::string or a buffer with append(pointer, size) and += of a char.
template <class Out>
void AppendPdfNumberByDecimal(Out& out, double v) {
  if (std::fabs(v) < 0.0005) v = 0;
  char buf[320];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  char* end = r.ptr;
  while (end > buf && end[-1] == '0') --end;
  if (end > buf && end[-1] == '.') --end;
  out.append(buf, static_cast<std::size_t>(end - buf));
}

namespace pdf_number_detail {

// ".5", ".25", ".125" ...: the text of each number of thousandths (empty for 0).
struct Fraction {
  char text[4];
  std::uint8_t size;
};
constexpr std::array<Fraction, 1000> MakeFractions() {
  std::array<Fraction, 1000> table{};
  for (unsigned f = 1; f < 1000; ++f) {
    const char digits[3] = {static_cast<char>('0' + f / 100), static_cast<char>('0' + f / 10 % 10),
                            static_cast<char>('0' + f % 10)};
    int n = 3;
    while (digits[n - 1] == '0') --n;
    table[f].text[0] = '.';
    for (int i = 0; i < n; ++i) table[f].text[i + 1] = digits[i];
    table[f].size = static_cast<std::uint8_t>(n + 1);
  }
  return table;
}
inline constexpr std::array<Fraction, 1000> kFractions = MakeFractions();
inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace pdf_number_detail

// Writes the text of `v` at `at` and returns its size (at most 16 bytes, `at` has room for 16),
// or returns 0 when the value is one the decimal conversion writes (near a half, large, not a number).
inline std::size_t WritePdfNumber(char* at, double v) {
  const double magnitude = std::fabs(v);
  if (magnitude < 0.0005) {
    *at = '0';
    return 1;
  }
  if (!(magnitude < 8589934592.0)) return 0;  // 2^33, not a number
  // Below 2^43 the product's last bit is at most 2^-9: it is within 2^-10 of the exact product.
  const double scaled = magnitude * 1000.0;
  // Adding 2^52 leaves whole numbers as the last bit: the nearest whole number (ties to even).
  const double nearest = (scaled + 4503599627370496.0) - 4503599627370496.0;
  if (!(std::fabs(scaled - nearest) < 0.498)) return 0;
  const auto thousandths = static_cast<std::uint64_t>(nearest);
  // Right to left from `end` (at most 12 bytes: a sign, 7 digits, the point and 3), then copied
  // as 16 bytes; the buffer has room beyond `end` for the fraction's four-byte copy.
  char buf[40];
  char* const end = buf + 24;
  const pdf_number_detail::Fraction& fraction = pdf_number_detail::kFractions[thousandths % 1000];
  char* p = end - fraction.size;
  std::memcpy(p, fraction.text, 4);
  std::uint64_t whole = thousandths / 1000;
  while (whole >= 100) {
    p -= 2;
    std::memcpy(p, pdf_number_detail::kPairs + 2 * (whole % 100), 2);
    whole /= 100;
  }
  if (whole >= 10) {
    p -= 2;
    std::memcpy(p, pdf_number_detail::kPairs + 2 * whole, 2);
  } else {
    *--p = static_cast<char>('0' + whole);
  }
  if (v < 0) *--p = '-';
  std::memcpy(at, p, 16);
  return static_cast<std::size_t>(end - p);
}

template <class Out>
void AppendPdfNumber(Out& out, double v) {
  char text[16];
  const std::size_t size = WritePdfNumber(text, v);
  if (size == 0) {
    AppendPdfNumberByDecimal(out, v);
    return;
  }
  out.append(text, size);
}

}  // namespace plr::report
