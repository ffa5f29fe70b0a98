/*
 * Measures, cuts, compares, re-cases and encodes UTF-8 text held in plain strings. Positions and
 * widths are counted in code points by skipping continuation bytes, and ByteOffset turns such a
 * count into a byte position for cutting and searching. Both ordering comparisons end in
 * ComparePadded, and both case functions in ChangeCase. The input is not validated as UTF-8.
 */
#include "platform/core/text.h"

#include <algorithm>

namespace plr::core {

namespace {

// Continuation bytes have the form 10xxxxxx; a byte of any other form counts as the start of a
// code point.
bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Byte offset of code point `index` (0-based) in s; s.size() when s has fewer code points.
std::size_t ByteOffset(std::string_view s, std::size_t index) {
  std::size_t pos = 0;
  std::size_t count = 0;
  while (pos < s.size()) {
    if (!IsContinuation(static_cast<unsigned char>(s[pos]))) {
      // Tested before counting, so the result is the lead byte itself: in "äb", index 1 gives
      // offset 2.
      if (count == index) return pos;
      ++count;
    }
    ++pos;
  }
  return s.size();
}

// Case mapping of one code point for the ranges we support: ASCII and Latin-1 letters.
char32_t MapCase(char32_t c, bool toUpper) {
  if (toUpper) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    // U+00F7 is the division sign. U+00DF and U+00FF stay outside the range because their capitals
    // are not in Latin-1.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  } else {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  }
  return c;
}

std::string ChangeCase(std::string_view s, bool toUpper) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(MapCase(c, toUpper)));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < s.size() &&
               IsContinuation(static_cast<unsigned char>(s[i + 1]))) {
      // Two-byte sequences U+0080..U+00FF: the Latin-1 range.
      const char32_t cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      const char32_t mapped = MapCase(cp, toUpper);
      // The mapped code point stays within U+0080..U+00FF, so two bytes are enough: ä (C3 A4) is
      // U+00E4, maps to U+00C4 and is written as C3 84.
      out.push_back(static_cast<char>(0xC0 | (mapped >> 6)));
      out.push_back(static_cast<char>(0x80 | (mapped & 0x3F)));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Three-way comparison of two texts as if both were padded with blanks to the same width.
int ComparePadded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII, which keeps code point order.
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  const bool aLonger = a.size() > b.size();
  const std::string_view rest = aLonger ? a.substr(common) : b.substr(common);
  for (char ch : rest) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != ' ') {
      // The longer text's next byte meets a padding blank. For "a" against "a\t" the tab is below
      // the blank, so sign is -1, and since b is the longer one the result is 1.
      const int sign = c < ' ' ? -1 : 1;
      return aLonger ? sign : -sign;
    }
  }
  return 0;
}

}  // namespace

std::size_t Utf8Length(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) {
    if (!IsContinuation(static_cast<unsigned char>(c))) ++n;
  }
  return n;
}

// The result is a view into s and is valid only while the caller's storage is.
std::string_view Utf8Prefix(std::string_view s, std::size_t n) {
  if (s.size() <= n) return s;  // no more code points than bytes
  return s.substr(0, ByteOffset(s, n));
}

std::string_view ClipView(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return s.substr(0, end);
}

std::string Clip(std::string_view s) {
  return std::string(ClipView(s));
}

std::string LeftJustify(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size() && s[start] == ' ') ++start;
  return std::string(s.substr(start));
}

std::string Upper(std::string_view s) {
  return ChangeCase(s, true);
}
std::string Lower(std::string_view s) {
  return ChangeCase(s, false);
}

std::string Sub(std::string_view s, long start, long length) {
  if (start < 1 || length < 1) return {};
  const std::size_t from = ByteOffset(s, static_cast<std::size_t>(start - 1));
  if (from >= s.size()) return {};
  const std::string_view rest = s.substr(from);
  return std::string(Utf8Prefix(rest, static_cast<std::size_t>(length)));
}

long InString(std::string_view needle, std::string_view haystack, long start) {
  if (needle.empty()) return 0;
  if (start < 1) start = 1;
  const std::size_t from = ByteOffset(haystack, static_cast<std::size_t>(start - 1));
  if (from >= haystack.size()) return 0;
  const std::size_t found = haystack.find(needle, from);
  if (found == std::string_view::npos) return 0;
  // find gives a byte offset, so the code points before it are counted: ü in "äöü" is found at
  // byte 4, after 2 code points, giving position 3.
  return static_cast<long>(Utf8Length(haystack.substr(0, found))) + 1;
}

int CompareText(std::string_view a, std::string_view b) {
  return ComparePadded(a, b);
}

int CompareTextNoCase(std::string_view a, std::string_view b) {
  // The upper-cased temporaries live until the call has returned, so the views into them stay
  // valid.
  return ComparePadded(Upper(a), Upper(b));
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower is defined only for unsigned char values and EOF, hence the casts.
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y && std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

std::string PadRight(std::string_view s, std::size_t width) {
  std::string out(Utf8Prefix(s, width));
  // Counted in code points, not bytes: "äb" at width 4 gets two blanks and ends up 5 bytes long.
  const std::size_t length = Utf8Length(out);
  if (length < width) out.append(width - length, ' ');
  return out;
}

std::string PercentEncode(std::string_view s, std::string_view kept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       kept.find(ch) != std::string_view::npos;
    if (plain) {
      out += ch;
    } else {
      out += '%';
      // High half first, then low: a blank (0x20) becomes %20. The unsigned c keeps both indexes
      // within 0..15.
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace plr::core
