// Copying and comparing short runs of bytes inline: most texts of a row (codes, ids, blank fields)
// are a few bytes long, for which a call to the library costs more than the work.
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

// Whether two texts are the same bytes, compared as SameBytes compares them.
inline bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

}  // namespace plr::core
