/*
 * Measures, cuts and wraps text from built-in tables of character widths, without asking a font
 * engine. Each public function picks a table by font name and style, and lengths come from sums in
 * font units, scaled to thousandths of an inch for the point size. TextWidth and LineHeight round
 * up, whereas FitText compares the exact product with the limit. StretchToFit builds on TextWidth,
 * and WrapText on TextWidth and FitText together. The only state kept between calls is the last
 * font name and its family, separately for each thread.
 */
#include "platform/report/text_width.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>

namespace plr::report {

namespace {

// All lengths are in font units, of which unitsPerEm make up the point size. The descent is stored
// as a positive number, so a line's height is the plain sum of ascent, descent and gap.
struct FontMetrics {
  int unitsPerEm;
  int ascent;
  int descent;
  int lineGap;
  // The index is the character code less 32: "A", code 65, is at 33.
  std::array<int, 224> advance;  // characters 32..255
};

// Liberation Sans Narrow, Sans, Serif and Mono, regular and bold (generated from the font files).
// clang-format off
constexpr FontMetrics kFonts[] = {
    {2048, 1916, 434, 0, {467, 467, 596, 934, 934, 1493, 1120, 322, 559, 559, 653, 981, 467, 559, 467, 467, 934, 934, 934, 934, 934, 934, 934, 934, 934, 934, 467, 467, 981, 981, 981, 934, 1704, 1120, 1120, 1212, 1212, 1120, 1026, 1307, 1212, 467, 840, 1120, 934, 1399, 1212, 1307, 1120, 1307, 1212, 1120, 1026, 1212, 1120, 1585, 1120, 1120, 1026, 467, 467, 467, 788, 934, 559, 934, 934, 840, 934, 934, 467, 934, 934, 373, 373, 840, 373, 1399, 934, 934, 934, 934, 559, 840, 467, 934, 840, 1212, 840, 840, 840, 561, 436, 561, 981, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 559, 934, 934, 934, 934, 436, 934, 559, 1237, 621, 934, 981, 559, 1237, 559, 819, 1124, 559, 559, 559, 934, 901, 557, 559, 559, 612, 934, 1401, 1401, 1401, 1026, 1120, 1120, 1120, 1120, 1120, 1120, 1679, 1212, 1120, 1120, 1120, 1120, 467, 467, 467, 467, 1212, 1212, 1307, 1307, 1307, 1307, 1307, 981, 1307, 1212, 1212, 1212, 1212, 1120, 1120, 1026, 934, 934, 934, 934, 934, 934, 1493, 840, 934, 934, 934, 934, 467, 467, 467, 467, 934, 934, 934, 934, 934, 934, 934, 1124, 1026, 934, 934, 934, 934, 840, 934, 840}},  // SansNarrow Regular
    {2048, 1916, 434, 0, {467, 559, 797, 934, 934, 1493, 1212, 399, 559, 559, 653, 981, 467, 559, 467, 467, 934, 934, 934, 934, 934, 934, 934, 934, 934, 934, 559, 559, 981, 981, 981, 1026, 1638, 1212, 1212, 1212, 1212, 1120, 1026, 1307, 1212, 467, 934, 1212, 1026, 1399, 1212, 1307, 1120, 1307, 1212, 1120, 1026, 1212, 1120, 1585, 1120, 1120, 1026, 559, 467, 559, 981, 934, 559, 934, 1026, 934, 1026, 934, 559, 1026, 1026, 467, 467, 934, 467, 1493, 1026, 1026, 1026, 1026, 653, 934, 559, 1026, 934, 1307, 934, 934, 840, 653, 471, 653, 981, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 467, 559, 934, 934, 934, 934, 471, 934, 559, 1237, 621, 934, 981, 559, 1237, 559, 819, 1124, 559, 559, 559, 1026, 934, 559, 559, 559, 612, 934, 1401, 1401, 1401, 1026, 1212, 1212, 1212, 1212, 1212, 1212, 1679, 1212, 1120, 1120, 1120, 1120, 467, 467, 467, 467, 1212, 1212, 1307, 1307, 1307, 1307, 1307, 981, 1307, 1212, 1212, 1212, 1212, 1120, 1120, 1026, 934, 934, 934, 934, 934, 934, 1493, 934, 934, 934, 934, 934, 467, 467, 467, 467, 1026, 1026, 1026, 1026, 1026, 1026, 1026, 1124, 1026, 1026, 1026, 1026, 1026, 934, 1026, 934}},  // SansNarrow Bold
    {2048, 1854, 434, 67, {569, 569, 727, 1139, 1139, 1821, 1366, 391, 682, 682, 797, 1196, 569, 682, 569, 569, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 569, 569, 1196, 1196, 1196, 1139, 2079, 1366, 1366, 1479, 1479, 1366, 1251, 1593, 1479, 569, 1024, 1366, 1139, 1706, 1479, 1593, 1366, 1593, 1479, 1366, 1251, 1479, 1366, 1933, 1366, 1366, 1251, 569, 569, 569, 961, 1139, 682, 1139, 1139, 1024, 1139, 1139, 569, 1139, 1139, 455, 455, 1024, 455, 1706, 1139, 1139, 1139, 1139, 682, 1024, 569, 1139, 1024, 1479, 1024, 1024, 1024, 684, 532, 684, 1196, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 569, 682, 1139, 1139, 1139, 1139, 532, 1139, 682, 1509, 758, 1139, 1196, 682, 1509, 1131, 819, 1124, 682, 682, 682, 1180, 1100, 569, 682, 682, 748, 1139, 1708, 1708, 1708, 1251, 1366, 1366, 1366, 1366, 1366, 1366, 2048, 1479, 1366, 1366, 1366, 1366, 569, 569, 569, 569, 1479, 1479, 1593, 1593, 1593, 1593, 1593, 1196, 1593, 1479, 1479, 1479, 1479, 1366, 1366, 1251, 1139, 1139, 1139, 1139, 1139, 1139, 1821, 1024, 1139, 1139, 1139, 1139, 569, 569, 569, 569, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1124, 1251, 1139, 1139, 1139, 1139, 1024, 1139, 1024}},  // Sans Regular
    {2048, 1854, 434, 67, {569, 682, 971, 1139, 1139, 1821, 1479, 487, 682, 682, 797, 1196, 569, 682, 569, 569, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 682, 682, 1196, 1196, 1196, 1251, 1997, 1479, 1479, 1479, 1479, 1366, 1251, 1593, 1479, 569, 1139, 1479, 1251, 1706, 1479, 1593, 1366, 1593, 1479, 1366, 1251, 1479, 1366, 1933, 1366, 1366, 1251, 682, 569, 682, 1196, 1139, 682, 1139, 1251, 1139, 1251, 1139, 682, 1251, 1251, 569, 569, 1139, 569, 1821, 1251, 1251, 1251, 1251, 797, 1139, 682, 1251, 1139, 1593, 1139, 1139, 1024, 797, 573, 797, 1196, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 569, 682, 1139, 1139, 1139, 1139, 573, 1139, 682, 1509, 758, 1139, 1196, 682, 1509, 1131, 819, 1124, 682, 682, 682, 1180, 1139, 569, 682, 682, 748, 1139, 1708, 1708, 1708, 1251, 1479, 1479, 1479, 1479, 1479, 1479, 2048, 1479, 1366, 1366, 1366, 1366, 569, 569, 569, 569, 1479, 1479, 1593, 1593, 1593, 1593, 1593, 1196, 1593, 1479, 1479, 1479, 1479, 1366, 1366, 1251, 1139, 1139, 1139, 1139, 1139, 1139, 1821, 1139, 1139, 1139, 1139, 1139, 569, 569, 569, 569, 1251, 1251, 1251, 1251, 1251, 1251, 1251, 1124, 1251, 1251, 1251, 1251, 1251, 1139, 1251, 1139}},  // Sans Bold
    {2048, 1825, 443, 87, {512, 682, 836, 1024, 1024, 1706, 1593, 369, 682, 682, 1024, 1155, 512, 682, 512, 569, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 569, 569, 1155, 1155, 1155, 909, 1886, 1479, 1366, 1366, 1479, 1251, 1139, 1479, 1479, 682, 797, 1479, 1251, 1821, 1479, 1479, 1139, 1479, 1366, 1139, 1251, 1479, 1479, 1933, 1479, 1479, 1251, 682, 569, 682, 961, 1024, 682, 909, 1024, 909, 1024, 909, 682, 1024, 1024, 569, 569, 1024, 569, 1593, 1024, 1024, 1024, 1024, 682, 797, 569, 1024, 1024, 1479, 1024, 1024, 909, 983, 410, 983, 1108, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 512, 682, 1024, 1024, 1024, 1024, 410, 1024, 682, 1556, 565, 1024, 1155, 682, 1556, 1024, 819, 1124, 614, 614, 682, 1180, 928, 512, 682, 614, 635, 1024, 1536, 1536, 1536, 909, 1479, 1479, 1479, 1479, 1479, 1479, 1821, 1366, 1251, 1251, 1251, 1251, 682, 682, 682, 682, 1479, 1479, 1479, 1479, 1479, 1479, 1479, 1155, 1479, 1479, 1479, 1479, 1479, 1479, 1139, 1024, 909, 909, 909, 909, 909, 909, 1366, 909, 909, 909, 909, 909, 569, 569, 569, 569, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1124, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024}},  // Serif Regular
    {2048, 1825, 443, 87, {512, 682, 1137, 1024, 1024, 2048, 1706, 569, 682, 682, 1024, 1167, 512, 682, 512, 569, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 682, 682, 1167, 1167, 1167, 1024, 1905, 1479, 1366, 1479, 1479, 1366, 1251, 1593, 1593, 797, 1024, 1593, 1366, 1933, 1479, 1593, 1251, 1593, 1479, 1139, 1366, 1479, 1479, 2048, 1479, 1479, 1366, 682, 569, 682, 1190, 1024, 682, 1024, 1139, 909, 1139, 909, 682, 1024, 1139, 569, 682, 1139, 569, 1706, 1139, 1024, 1139, 1139, 909, 797, 682, 1139, 1024, 1479, 1024, 1024, 909, 807, 451, 807, 1065, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 748, 512, 682, 1024, 1024, 1024, 1024, 451, 1024, 682, 1530, 614, 1024, 1167, 682, 1530, 1024, 819, 1124, 614, 614, 682, 1180, 1106, 512, 682, 614, 676, 1024, 1536, 1536, 1536, 1024, 1479, 1479, 1479, 1479, 1479, 1479, 2048, 1479, 1366, 1366, 1366, 1366, 797, 797, 797, 797, 1479, 1479, 1593, 1593, 1593, 1593, 1593, 1167, 1593, 1479, 1479, 1479, 1479, 1479, 1251, 1139, 1024, 1024, 1024, 1024, 1024, 1024, 1479, 909, 909, 909, 909, 909, 569, 569, 569, 569, 1024, 1139, 1024, 1024, 1024, 1024, 1024, 1124, 1024, 1139, 1139, 1139, 1139, 1024, 1139, 1024}},  // Serif Bold
    {2048, 1705, 615, 0, {1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229}},  // Mono Regular
    {2048, 1705, 615, 0, {1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229, 1229}},  // Mono Bold
};
// clang-format on

// Whether `s` holds `word` (lower-case letters), letter case aside, without a copy of `s`.
bool HasWordNoCase(std::string_view s, std::string_view word) {
  // Only the characters of `s` are lowered, which is why `word` must be lower-case already. The
  // casts matter because tolower is undefined for negative values, and bytes from 0x80 up are
  // negative where char is signed.
  const auto it = std::search(s.begin(), s.end(), word.begin(), word.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
  });
  return it != s.end();
}

// Returns the family's place in kFonts, where each family takes two rows, regular and then bold.
// The order of the tests decides names that hold several words: "Liberation Sans Narrow" is 0
// because "narrow" is looked for first.
int FamilyOf(std::string_view fontName) {
  if (HasWordNoCase(fontName, "narrow")) return 0;
  if (HasWordNoCase(fontName, "times") || HasWordNoCase(fontName, "serif")) {
    // "Sans Serif" contains "serif" too, so a name with "sans" in it goes to family 1 and not to
    // the serif family.
    return HasWordNoCase(fontName, "sans") ? 1 : 2;
  }
  if (HasWordNoCase(fontName, "courier") || HasWordNoCase(fontName, "mono")) return 3;
  return 1;  // Liberation Sans: Arial and every other name
}

const FontMetrics& MetricsFor(std::string_view fontName, int style) {
  // A report measures every text it places, nearly always in the font of the one before: the
  // family of the last name is kept (per thread).
  thread_local std::string lastName;
  // -1 marks that nothing has been looked up yet. An empty font name equals the initial lastName,
  // so without this mark it would pass for a hit and index the table with a negative number.
  thread_local int lastFamily = -1;
  if (lastFamily < 0 || fontName != lastName) {
    // The name is copied because the view's characters belong to the caller and may be gone by the
    // next call.
    lastName.assign(fontName);
    lastFamily = FamilyOf(fontName);
  }
  // The low 12 bits hold the weight, and 600 or more counts as bold. Higher bits must be masked
  // off first: 0x1000 + 400 is 4496, which would otherwise pass for bold.
  const bool bold = (style & 0x0FFF) >= 600;
  // Family 2 in bold gives 2 * 2 + 1 = 5, the row of Serif Bold.
  return kFonts[lastFamily * 2 + (bold ? 1 : 0)];
}

// Decodes one UTF-8 character at `at` (advancing it); a broken byte counts as one character.
char32_t NextChar(std::string_view s, std::size_t& at) {
  // The position moves on before anything else, so each call consumes at least one byte and loops
  // over a text come to an end. The caller must make sure that `at` is inside the text.
  const auto b = static_cast<unsigned char>(s[at++]);
  if (b < 0x80) return b;
  // The number of continuation bytes announced by the lead byte; a continuation byte found in lead
  // position announces none.
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  // Keeps the payload bits of the lead byte: five for one extra byte, four for two, three for
  // three. For C3 A9 this leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9, code 233.
  char32_t c = b & (0x3F >> extra);
  // Stops at the end of the text or at a byte that is no continuation, which is left for the next
  // call. A sequence cut short therefore neither reads past the end nor swallows the character
  // after it.
  while (extra-- > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) {
    c = (c << 6) | (static_cast<unsigned char>(s[at++]) & 0x3F);
  }
  return c;
}

int Advance(const FontMetrics& m, char32_t c) {
  if (c >= 32 && c < 256) return m.advance[c - 32];
  return m.advance['M' - 32];
}

// Font units to thousandths of an inch at `points` (72 points to the inch).
double Scale(const FontMetrics& m, int points) {
  // Sizes below 1 count as 1, so the factor is always positive and SureFitBytes can divide by it.
  // At 10 points and 2048 units to the em it is about 0.0678.
  return std::max(1, points) * 1000.0 / 72.0 / m.unitsPerEm;
}

// The sum stays in whole font units and is scaled once by the caller, so no rounding error builds
// up from character to character.
long long UnitsOf(const FontMetrics& m, std::string_view text) {
  long long units = 0;
  for (std::size_t at = 0; at < text.size();) units += Advance(m, NextChar(text, at));
  return units;
}

}  // namespace

int TextWidth(std::string_view text, std::string_view fontName, int points, int style) {
  const FontMetrics& m = MetricsFor(fontName, style);
  // Adding 0.999 before the cut rounds up, except for a fraction under a thousandth. "A" in Arial
  // at 10 points has 1366 units, about 92.64, and gives 93; an empty text gives 0.
  return static_cast<int>(static_cast<double>(UnitsOf(m, text)) * Scale(m, points) + 0.999);
}

// Gives a byte count up to which a text fits `width` whatever its characters are. It is a lower
// bound and not the limit: a longer text may fit as well and has to be measured.
std::size_t SureFitBytes(std::string_view fontName, int points, int style, int width) {
  const FontMetrics& m = MetricsFor(fontName, style);
  // Every character is at least one byte and no wider than the widest advance (those outside the
  // table count as an "M", which is in it); widths grow with the units, as TextWidth works them out.
  const long long widest = *std::max_element(m.advance.begin(), m.advance.end());
  const double scale = Scale(m, points);
  // Repeats the formula of TextWidth for a text made of the widest character. The two must change
  // together, or a text within the bound could measure wider than `width`.
  auto widthOf = [&](long long bytes) { return static_cast<double>(bytes * widest) * scale + 0.999; };
  if (width < 0) return 0;
  // Starts one above the truncated quotient and steps down until the rounded width fits. In Sans
  // Regular at 10 points the widest advance is 2079 units, about 141, so a width of 1000 starts at
  // 8, which needs 1128, and ends at 7, which needs 987.
  auto bytes = static_cast<long long>(width / (static_cast<double>(widest) * scale)) + 1;
  while (bytes > 0 && static_cast<int>(widthOf(bytes)) > width) --bytes;
  return static_cast<std::size_t>(bytes);
}

int LineHeight(std::string_view fontName, int points, int style) {
  const FontMetrics& m = MetricsFor(fontName, style);
  // Rounded up in the same way as a width: Sans Regular at 10 points has 1854 + 434 + 67 = 2355
  // units, about 159.7, and gives 160.
  return static_cast<int>((m.ascent + m.descent + m.lineGap) * Scale(m, points) + 0.999);
}

// Returns the percentage to which the text must be narrowed to fit: 100 when it fits as it is, and
// 0 when it would have to go below kMinStretch. Trailing blanks are dropped before measuring, so
// padding alone does not cause narrowing.
int StretchToFit(std::string_view text, std::string_view fontName, int points, int style, int width) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const int natural = TextWidth(text, fontName, points, style);
  if (natural <= width) return 100;
  // An empty text has a natural width of 0 and gets this far only with a negative `width`;
  // returning here also keeps the division below from dividing by zero.
  if (width <= 0) return 0;
  // The product is formed in 64 bits so that a large width cannot overflow. The quotient is cut
  // down, never up, so the narrowed text stays within the limit: 1000 of 1200 gives 83, and 83% of
  // 1200 is 996.
  const int stretch = static_cast<int>(static_cast<long long>(width) * 100 / natural);
  return stretch >= kMinStretch ? stretch : 0;
}

// Returns the longest beginning of the text that fits, which is empty when the first character is
// already too wide. At a width of 100, "AAA" in Arial at 10 points gives "A", since one takes
// about 92.6 and two about 185.3.
std::string FitText(std::string_view text, std::string_view fontName, int points, int style, int width) {
  const FontMetrics& m = MetricsFor(fontName, style);
  const double scale = Scale(m, points);
  long long units = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Decoding runs on a copy of the position, and `at` follows only once the character is known
    // to fit. The cut therefore falls between characters and not inside a UTF-8 sequence.
    std::size_t next = at;
    units += Advance(m, NextChar(text, next));
    if (static_cast<double>(units) * scale > width) break;
    at = next;
  }
  return std::string(text.substr(0, at));
}

// Splits at line feeds first and then breaks each part at blanks to fit `width`. Empty parts are
// kept as empty lines, so "a\n" gives "a" and "", and an empty text gives one empty line.
std::vector<std::string> WrapText(std::string_view text, std::string_view fontName, int points, int style,
                                  int width) {
  std::vector<std::string> lines;
  auto fits = [&](std::string_view s) { return TextWidth(s, fontName, points, style) <= width; };
  std::size_t start = 0;
  // The comparison includes the end position, so a text ending in a line feed still gets its last,
  // empty line.
  while (start <= text.size()) {
    // Without a further line feed, find returns npos, the largest size, and min turns that into
    // the end of the text; start then lands one past it and the loop ends.
    const std::size_t newline = std::min(text.find('\n', start), text.size());
    std::string_view rest = text.substr(start, newline - start);
    // Takes off the carriage return of a CR LF line end, which would otherwise be measured as an
    // "M".
    if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
    // The body runs before the test because an empty part must still add its line.
    do {
      if (fits(rest)) {
        lines.emplace_back(rest);
        break;
      }
      // The last blank before the text stops fitting; inside the word when there is none.
      std::string head = FitText(rest, fontName, points, style, width);
      std::size_t cut = head.size();
      // The search takes in the character just after the fitting part, so a word that ends exactly
      // at the limit stays on its line. With "to be it" and a fitting part "to be", the blank at 5
      // is found; without the extra character the line would be cut at 2.
      const std::size_t blank = rest.substr(0, cut + 1).find_last_of(' ');
      // A blank at position 0 is no use as a break, as it would give an empty line and take
      // nothing off the rest.
      if (blank != std::string_view::npos && blank > 0) cut = blank;
      if (cut == 0) {  // not even one character fits: one per line
        // Steps over one whole character, however many bytes it has, so the loop moves forward
        // even when the column is narrower than a single character.
        std::size_t one = 0;
        NextChar(rest, one);
        cut = one;
      }
      std::string_view line = rest.substr(0, cut);
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      lines.emplace_back(line);
      // The blanks at the break belong to neither line: they are trimmed from the end of the one
      // above and from the start of the rest. If nothing but blanks remains, the rest becomes
      // empty and no further line is added.
      rest = rest.substr(cut);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    } while (!rest.empty());
    start = newline + 1;
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace plr::report
