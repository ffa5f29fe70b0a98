// The bytes of a PDF page's content stream: numbers, whole numbers, rectangles, colours and glyph
// strings, written into a buffer kept from one page to the next.
//
// The page writer appends one or more numbers for every text and many glyphs, so these are on its
// hottest path and are all here to be inlined where pages are drawn. Operators are written at a
// cursor into room made for a whole run of them (ContentBytes::Room) and kept at once
// (ContentBytes::CommitTo); numbers are written as pdf_number.h writes them.
#pragma once

#include <QString>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/core/bytes.h"
#include "platform/core/colour.h"
#include "platform/report/render/pdf_number.h"

namespace plr::report::pdf {

template <class Out>
void AppendNumber(Out& out, double v) {
  AppendPdfNumber(out, v);
}

// Writing at a cursor: the bytes of a run of operators go one after another into room made for all
// of them (ContentBytes::Room) and are kept at once (ContentBytes::CommitTo). A byte stored through
// the buffer's own end would make the compiler load the end again after every byte, as a char may be
// any object's.

// The room a number's text takes at most (a finite double has at most 309 digits before the point).
constexpr std::size_t kNumberRoom = 320;
// The room a whole number's text takes at most.
constexpr std::size_t kIntRoom = 12;

template <std::size_t N>
[[gnu::always_inline]] inline char* PutAt(char* at, const char (&literal)[N]) {
  std::memcpy(at, literal, N - 1);
  return at + (N - 1);
}
// A short string's bytes (a font operator's), copied inline.
[[gnu::always_inline]] inline char* PutAt(char* at, const std::string& s) {
  core::CopyBytes(at, s.data(), s.size());
  return at + s.size();
}
// A whole number; those below 100000 (every place and size on a page) by digit pairs.
[[gnu::always_inline]] inline char* IntAt(char* at, int v) {
  const char* const pairs = pdf_number_detail::kPairs;
  const auto u = static_cast<unsigned>(v);
  if (u < 100) {
    if (u < 10) {
      *at = static_cast<char>('0' + u);
      return at + 1;
    }
    std::memcpy(at, pairs + 2 * u, 2);
    return at + 2;
  }
  if (u < 10000) {
    if (u < 1000) {
      *at = static_cast<char>('0' + u / 100);
      std::memcpy(at + 1, pairs + 2 * (u % 100), 2);
      return at + 3;
    }
    std::memcpy(at, pairs + 2 * (u / 100), 2);
    std::memcpy(at + 2, pairs + 2 * (u % 100), 2);
    return at + 4;
  }
  if (u < 100000) {
    *at = static_cast<char>('0' + u / 10000);
    std::memcpy(at + 1, pairs + 2 * (u / 100 % 100), 2);
    std::memcpy(at + 3, pairs + 2 * (u % 100), 2);
    return at + 5;
  }
  return std::to_chars(at, at + kIntRoom, v).ptr;
}

// A page's content stream as it is made: bytes appended in place (a literal's or a number's copy is
// a few moves, where a string's append is a call), the buffer kept from one page to the next.
class ContentBytes {
 public:
  [[gnu::always_inline]] void append(const char* p, std::size_t n) {
    std::memcpy(Room(n), p, n);
    end_ += n;
  }
  [[gnu::always_inline]] ContentBytes& operator+=(char c) {
    *Room(1) = c;
    ++end_;
    return *this;
  }
  ContentBytes& operator+=(const std::string& s) {
    append(s.data(), s.size());
    return *this;
  }
  // Room for `n` more bytes: where they go, to be kept by Commit or CommitTo.
  [[gnu::always_inline]] char* Room(std::size_t n) {
    if (n > static_cast<std::size_t>(cap_ - end_)) Grow(n);
    return end_;
  }
  [[gnu::always_inline]] void Commit(std::size_t n) { end_ += n; }
  // Keeps the bytes written at a cursor in the room made last, up to `end`.
  [[gnu::always_inline]] void CommitTo(char* end) { end_ = end; }
  void clear() { end_ = bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return static_cast<std::size_t>(end_ - bytes_.get()); }

  // A number's text at a cursor (kNumberRoom bytes of room): a whole number below 100000 by its
  // digits (the same text). The other numbers of a page repeat (the baseline of a row's texts, the
  // clip height of a font's texts, a column's right edge), so the text of each is kept by its value's
  // bits, and a value met again is a copy.
  [[gnu::always_inline]] char* NumberAt(char* at, double v) {
    if (v >= 0 && v < 100000) {
      const int whole = static_cast<int>(v);
      if (whole == v) return IntAt(at, whole);
    }
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const KeptNumber& k = kept_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kKeptBits)];
    if (k.bits != bits || k.size == 0) [[unlikely]]
      return NewNumberAt(at, v);
    std::memcpy(at, k.text, sizeof k.text);
    return at + k.size;
  }

 private:
  struct KeptNumber {
    std::uint64_t bits = 0;
    std::uint8_t size = 0;  // 0: nothing kept
    char text[16];
  };
  static constexpr int kKeptBits = 8;
  // A number not kept: its text made, kept when it fits.
  [[gnu::noinline]] char* NewNumberAt(char* at, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    KeptNumber& k = kept_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kKeptBits)];
    char text[16];
    std::size_t size = WritePdfNumber(text, v);
    if (size > 0) {
      std::memcpy(at, text, size);
    } else {
      struct Cursor {
        char* at;
        void append(const char* p, std::size_t n) {
          std::memcpy(at, p, n);
          at += n;
        }
      } cursor{at};
      AppendPdfNumberByDecimal(cursor, v);
      size = static_cast<std::size_t>(cursor.at - at);
      if (size > sizeof k.text) return cursor.at;
      std::memcpy(text, at, size);
    }
    k.bits = bits;
    k.size = static_cast<std::uint8_t>(size);
    std::memcpy(k.text, text, sizeof k.text);
    return at + size;
  }
  [[gnu::noinline]] void Grow(std::size_t n) {
    const std::size_t size = this->size();
    const std::size_t capacity = std::max<std::size_t>({size + n, 2 * size, 1 << 16});
    // Not filled first: a page's stream uses a few of its pages, and the rest are never touched.
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
    if (size > 0) std::memcpy(bigger.get(), bytes_.get(), size);
    bytes_ = std::move(bigger);
    end_ = bytes_.get() + size;
    cap_ = bytes_.get() + capacity;
  }
  std::unique_ptr<char[]> bytes_;
  char* end_ = nullptr;
  char* cap_ = nullptr;
  std::array<KeptNumber, 1 << kKeptBits> kept_{};

 public:
  // The text of the last colour set by each operator (AppendColour): stroke (RG), fill (rg).
  struct KeptColour {
    core::Colour colour = core::kNoColour;
    std::string text;
  };
  KeptColour keptColour[2];
};

// A literal's bytes appended without measuring it.
template <class Out, std::size_t N>
[[gnu::always_inline]] inline void Put(Out& out, const char (&literal)[N]) {
  out.append(literal, N - 1);
}

// A glyph number as four hexadecimal digits.
template <class Out>
void AppendGlyphHex(Out& out, std::uint32_t g) {
  static const char* const kHex = "0123456789ABCDEF";
  const char digits[4] = {kHex[(g >> 12) & 0xF], kHex[(g >> 8) & 0xF], kHex[(g >> 4) & 0xF], kHex[g & 0xF]};
  out.append(digits, 4);
}

template <class Out>
void AppendInt(Out& out, long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}
[[gnu::always_inline]] inline void AppendInt(ContentBytes& out, int v) {
  out.CommitTo(IntAt(out.Room(kIntRoom), v));
}

// A number written in place, without the copy and the call of an append.
[[gnu::always_inline]] inline void AppendNumber(ContentBytes& out, double v) {
  out.CommitTo(out.NumberAt(out.Room(kNumberRoom), v));
}

// A rectangle's "x y width height re" at a cursor, ready for the painting operator that follows it.
constexpr std::size_t kRectangleRoom = 3 * (kIntRoom + 1) + kNumberRoom + 3;
[[gnu::always_inline]] inline char* RectangleAt(ContentBytes& out, char* at, int x, int y, int width,
                                                double height) {
  at = IntAt(at, x);
  *at++ = ' ';
  at = IntAt(at, y);
  *at++ = ' ';
  at = IntAt(at, width);
  *at++ = ' ';
  at = out.NumberAt(at, height);
  return PutAt(at, " re");
}
inline void AppendRectangle(ContentBytes& out, int x, int y, int width, double height) {
  out.CommitTo(RectangleAt(out, out.Room(kRectangleRoom), x, y, width, height));
}
template <class Out>
void AppendRectangle(Out& out, double x, double y, double width, double height) {
  AppendNumber(out, x);
  out += ' ';
  AppendNumber(out, y);
  out += ' ';
  AppendNumber(out, width);
  out += ' ';
  AppendNumber(out, height);
  Put(out, " re");
}

// "r g b op\n". The text of the last colour is kept for each operator (most texts, lines and boxes
// of a page are one colour).
inline void AppendColour(ContentBytes& out, core::Colour c, const char* op) {
  ContentBytes::KeptColour& k = out.keptColour[op[0] == 'r' ? 1 : 0];
  if (k.colour == c && !k.text.empty()) {
    out += k.text;
    return;
  }
  k.colour = c;
  k.text.clear();
  const core::Rgb rgb = core::ToRgb(c);
  std::string& t = k.text;
  AppendNumber(t, rgb.r / 255.0);
  t += ' ';
  AppendNumber(t, rgb.g / 255.0);
  t += ' ';
  AppendNumber(t, rgb.b / 255.0);
  t += ' ';
  t += op;
  t += '\n';
  out += t;
}

// A PDF string of UTF-16BE in hexadecimal, without its mark.
template <class Out>
void AppendUtf16Hex(Out& out, const QString& s) {
  static const char* const kHex = "0123456789ABCDEF";
  for (const QChar c : s) {
    const unsigned u = c.unicode();
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
  }
}

}  // namespace plr::report::pdf
