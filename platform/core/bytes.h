// Copying and comparing short runs of bytes inline: most texts of a row (codes, ids, blank fields)
// are a few bytes long, for which a call to the library costs more than the work. And big-endian
// numbers read from bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace plr::core {

namespace bytes_detail {
// The first and the last word of n bytes (sizeof(Word) <= n <= 2 * sizeof(Word)), overlapping when n
// is less than two words.
template <class Word>
struct Ends {
  Word first, last;
  static Ends Of(const char* p, std::size_t n) {
    Ends e;
    std::memcpy(&e.first, p, sizeof(Word));
    std::memcpy(&e.last, p + n - sizeof(Word), sizeof(Word));
    return e;
  }
  void To(char* p, std::size_t n) const {
    std::memcpy(p, &first, sizeof(Word));
    std::memcpy(p + n - sizeof(Word), &last, sizeof(Word));
  }
  bool operator==(const Ends& o) const { return ((first ^ o.first) | (last ^ o.last)) == 0; }
};
}  // namespace bytes_detail

// Copies n bytes (up to 32 inline, as two overlapping words or two overlapping 16-byte runs; more by
// memcpy): most texts of a row are short codes, for which a call costs more than the copy.
inline void CopyBytes(char* to, const char* from, std::size_t n) {
  using bytes_detail::Ends;
  if (n >= 8) {
    if (n > 32) {
      std::memcpy(to, from, n);
    } else if (n > 16) {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else {
      Ends<std::uint64_t>::Of(from, n).To(to, n);
    }
  } else if (n >= 4) {
    Ends<std::uint32_t>::Of(from, n).To(to, n);
  } else {
    for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
  }
}
// Whether n bytes are the same, short ones inline as CopyBytes copies them.
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  using bytes_detail::Ends;
  if (n >= 8) {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    return Ends<std::uint64_t>::Of(a, n) == Ends<std::uint64_t>::Of(b, n);
  }
  if (n >= 4) return Ends<std::uint32_t>::Of(a, n) == Ends<std::uint32_t>::Of(b, n);
  for (std::size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// The big-endian 16- and 32-bit numbers at p (font tables, file headers): the caller has checked
// that the bytes are there.
inline std::uint16_t Be16(const char* p) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(p[0]) << 8) |
                                    static_cast<unsigned char>(p[1]));
}
inline std::uint32_t Be32(const char* p) {
  return (static_cast<std::uint32_t>(Be16(p)) << 16) | Be16(p + 2);
}

// Whether two texts are the same bytes, compared as SameBytes compares them.
inline bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

}  // namespace plr::core
