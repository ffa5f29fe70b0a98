// Fixed-width texts of the runtime: STRING(n) and CSTRING(n).
//
// A STRING(n) holds at most n characters (UTF-8 code points) and is conceptually padded with
// blanks to its width: trailing blanks carry no meaning, so the value is kept right-trimmed and
// comparisons ignore them. A CSTRING(n) holds at most n-1 characters and keeps what it is given.
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

namespace plr::core {

// --- UTF-8 aware helpers used by the text types and by procedures working on plain strings ---

// Number of code points in s.
std::size_t Utf8Length(std::string_view s);
// The first n code points of s (all of s when it is shorter).
std::string_view Utf8Prefix(std::string_view s, std::size_t n);
// s without trailing blanks (the runtime's CLIP).
std::string_view ClipView(std::string_view s);
std::string Clip(std::string_view s);
// s without leading blanks (the runtime's LEFT: left-justify; width is not kept).
std::string LeftJustify(std::string_view s);
// Upper and lower case (ASCII letters and the Latin-1 range of UTF-8).
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
// Sub(s, start, length): code points start..start+length-1, 1-based as the runtime counts.
// A start below 1 or past the end yields an empty string; a length that runs past the end is cut.
std::string Sub(std::string_view s, long start, long length);
// Position (1-based, in code points) of needle in haystack at or after start; 0 when not found.
long InString(std::string_view needle, std::string_view haystack, long start = 1);
// Compares two texts as the runtime compares fixed-width strings: trailing blanks ignored.
int CompareText(std::string_view a, std::string_view b);
// The same, ignoring case.
int CompareTextNoCase(std::string_view a, std::string_view b);
// True when a and b are the same text but for the case of ASCII letters (names, keywords, equates;
// blanks count).
bool EqualNoCase(std::string_view a, std::string_view b);
// Text of s padded with blanks (or cut) to exactly width code points.
std::string PadRight(std::string_view s, std::size_t width);
// s percent-encoded byte by byte: ASCII letters and digits and the characters in `kept` stay, every
// other byte becomes %XX (upper-case hex). Addresses, file names and headers each keep their own set.
std::string PercentEncode(std::string_view s, std::string_view kept);

// STRING(N): at most N code points, right-trimmed, compared ignoring trailing blanks.
template <std::size_t N>
class Text {
 public:
  static constexpr std::size_t kWidth = N;

  Text() = default;
  Text(std::string_view s) { Assign(s); }  // NOLINT(google-explicit-constructor)
  Text(const char* s) { Assign(s ? std::string_view(s) : std::string_view()); }  // NOLINT
  Text(const std::string& s) { Assign(s); }                                      // NOLINT
  template <std::size_t M>
  Text(const Text<M>& other) {
    Assign(other.str());
  }  // NOLINT

  Text& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  Text& operator=(const char* s) {
    Assign(s ? std::string_view(s) : std::string_view());
    return *this;
  }
  Text& operator=(const std::string& s) {
    Assign(s);
    return *this;
  }
  template <std::size_t M>
  Text& operator=(const Text<M>& other) {
    Assign(other.str());
    return *this;
  }

  // The value without trailing blanks.
  const std::string& str() const { return value_; }
  const std::string& Clip() const { return value_; }
  const char* c_str() const { return value_.c_str(); }
  operator std::string_view() const { return value_; }  // NOLINT
  // The value padded with blanks to the full width, as the runtime would hold it.
  std::string Padded() const { return PadRight(value_, N); }
  bool IsBlank() const { return value_.empty(); }
  void Clear() { value_.clear(); }
  std::string Upper() const { return ::plr::core::Upper(value_); }
  std::string Sub(long start, long length) const { return ::plr::core::Sub(value_, start, length); }
  std::size_t Length() const { return Utf8Length(value_); }

  friend bool operator==(const Text& a, const Text& b) { return a.value_ == b.value_; }
  friend bool operator==(const Text& a, std::string_view b) { return CompareText(a.value_, b) == 0; }
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) {
    return CompareText(a.value_, b.value_) <=> 0;
  }
  friend std::strong_ordering operator<=>(const Text& a, std::string_view b) {
    return CompareText(a.value_, b) <=> 0;
  }
  // Exact overloads so that comparing with a literal or std::string is not ambiguous between the
  // string_view overload and the converting constructor.
  friend bool operator==(const Text& a, const char* b) { return a == std::string_view(b ? b : ""); }
  friend bool operator==(const Text& a, const std::string& b) { return a == std::string_view(b); }
  friend std::strong_ordering operator<=>(const Text& a, const char* b) {
    return a <=> std::string_view(b ? b : "");
  }
  friend std::strong_ordering operator<=>(const Text& a, const std::string& b) {
    return a <=> std::string_view(b);
  }
  template <std::size_t M>
  friend bool operator==(const Text& a, const Text<M>& b) {
    return CompareText(a.value_, b.str()) == 0;
  }
  template <std::size_t M>
  friend std::strong_ordering operator<=>(const Text& a, const Text<M>& b) {
    return CompareText(a.value_, b.str()) <=> 0;
  }

  // Concatenation gives a plain std::string (its width is the sum of both).
  friend std::string operator+(const Text& a, const char* b) { return a + std::string_view(b ? b : ""); }
  friend std::string operator+(const Text& a, const std::string& b) { return a + std::string_view(b); }
  friend std::string operator+(const char* a, const Text& b) { return std::string_view(a ? a : "") + b; }
  friend std::string operator+(const std::string& a, const Text& b) { return std::string_view(a) + b; }
  template <std::size_t M>
  friend std::string operator+(const Text& a, const Text<M>& b) {
    return a.value_ + b.str();
  }
  friend std::string operator+(const Text& a, std::string_view b) { return a.value_ + std::string(b); }
  friend std::string operator+(std::string_view a, const Text& b) { return std::string(a) + b.value_; }

 private:
  void Assign(std::string_view s) { value_.assign(ClipView(Utf8Prefix(s, N))); }
  std::string value_;
};

// CSTRING(N): at most N-1 code points, kept as given (trailing blanks are significant).
template <std::size_t N>
class CText {
 public:
  static constexpr std::size_t kWidth = N;
  CText() = default;
  CText(std::string_view s) { Assign(s); }                                        // NOLINT
  CText(const char* s) { Assign(s ? std::string_view(s) : std::string_view()); }  // NOLINT
  CText(const std::string& s) { Assign(s); }                                      // NOLINT
  CText& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  CText& operator=(const char* s) {
    Assign(s ? std::string_view(s) : std::string_view());
    return *this;
  }
  CText& operator=(const std::string& s) {
    Assign(s);
    return *this;
  }
  const std::string& str() const { return value_; }
  std::string Clip() const { return ::plr::core::Clip(value_); }
  const char* c_str() const { return value_.c_str(); }
  operator std::string_view() const { return value_; }  // NOLINT
  bool IsBlank() const { return ClipView(value_).empty(); }
  void Clear() { value_.clear(); }
  friend bool operator==(const CText& a, const CText& b) { return a.value_ == b.value_; }
  friend bool operator==(const CText& a, std::string_view b) { return a.value_ == b; }
  friend bool operator==(const CText& a, const char* b) { return a.value_ == std::string_view(b ? b : ""); }
  friend bool operator==(const CText& a, const std::string& b) { return a.value_ == b; }

 private:
  void Assign(std::string_view s) { value_.assign(Utf8Prefix(s, N > 0 ? N - 1 : 0)); }
  std::string value_;
};

// A CSTRING declared without a size (HELPNAME): unbounded.
using CString = std::string;

}  // namespace plr::core
