// UTF-8 decoding shared by the kits' word scanners (not part of the kits' interface).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plr::kits::internal {

// Decodes one code point at s[i] and advances i. A byte that does not start a valid sequence
// decodes as itself (Latin-1), so a stray byte never stops a scan.
inline char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int need = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3;
    cp = b0 & 0x07;
  } else {
    ++i;
    return b0;
  }
  for (int k = 1; k <= need; ++k) {
    const std::size_t at = i + static_cast<std::size_t>(k);
    if (at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80) {
      ++i;
      return b0;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(s[at]) & 0x3F);
  }
  i += static_cast<std::size_t>(need) + 1;
  return cp;
}

inline std::u32string Decode(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) out += NextCodePoint(s, i);
  return out;
}

}  // namespace plr::kits::internal
