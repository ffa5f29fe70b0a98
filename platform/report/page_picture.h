// Page pictures: what one printed page of a report holds, as a display list, and its page file.
//
// A page picture has a header (page size in thousandths of an inch as the page is seen, portrait or
// landscape, the page number) and elements in drawing order: text runs, lines, boxes and images.
// Coordinates are thousandths of an inch from the top left corner of the page.
//
// PAGE FILE FORMAT (version 1, all integers little-endian)
//   offset 0   8 bytes  "PLRPAGE\x1A"
//          8   u16      format version (1)
//         10   u16      units per inch (1000)
//         12   i32      page width   (units, as the page is seen: a landscape letter page is 11000)
//         16   i32      page height
//         20   u8       orientation: 0 portrait, 1 landscape
//         21   u8       reserved (0)
//         22   i32      page number (from 1)
//         26   u32      number of elements
//         30   elements, each: u8 kind, u32 byte length of the body that follows, body
// A string is a u32 byte length and UTF-8 bytes. Element bodies:
//   1 text   i32 x, y, w, h; u8 align (0 left, 1 right, 2 center, 3 decimal); u8 flags (1 wrap, 2 cut: the
//            text was cut to fit its box);
//            string font name; i32 size (points); i32 style; i32 colour; i32 background; string text;
//            then, when present, i32 stretch (per cent of the font's width the letters are drawn at:
//            below 100 a text drawn condensed to fit its box; 100 when absent)
//   2 line   i32 x1, y1, x2, y2; i32 width; i32 colour
//   3 box    i32 x, y, w, h; i32 width; i32 border colour; i32 fill colour; u8 flags (1 round)
//   4 image  i32 x, y, w, h; string data (the PNG or JPEG file's bytes)
// Colours are 0x00BBGGRR numbers, -1 none. A reader skips element kinds it does not know by their
// byte length, so later versions may add kinds; a body longer than its kind needs is read as far
// as the kind goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/colour.h"
#include "platform/report/report_def.h"

namespace plr::report {

class PageFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kUnitsPerInch = 1000;

struct TextRun {
  Rect at;
  Align align = Align::kLeft;
  bool wrap = false;
  bool cut = false;  // the text (or its number) did not fit its box and was cut (or shown as "#")
  std::string fontName;
  int fontSize = 8;
  int fontStyle = kFontNormal;
  core::Colour colour = core::kColourBlack;
  core::Colour background = core::kNoColour;
  std::string text;
  // Per cent of the font's natural width the letters are drawn at (100 as designed; less when the
  // engine condensed a value to keep it whole inside its box). Heights and line spacing do not change.
  int stretch = 100;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct LineElement {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int width = 10;
  core::Colour colour = core::kColourBlack;
  friend bool operator==(const LineElement&, const LineElement&) = default;
};

struct BoxElement {
  Rect at;
  int width = 10;
  core::Colour colour = core::kColourBlack;  // border, -1 none
  core::Colour fill = core::kNoColour;
  bool round = false;
  friend bool operator==(const BoxElement&, const BoxElement&) = default;
};

struct ImageElement {
  Rect at;
  std::string data;  // encoded image file bytes
  friend bool operator==(const ImageElement&, const ImageElement&) = default;
};

using PageElement = std::variant<TextRun, LineElement, BoxElement, ImageElement>;

struct PageHeader {
  int unitsPerInch = kUnitsPerInch;
  int width = 8500;
  int height = 11000;
  bool landscape = false;
  int pageNumber = 1;
  friend bool operator==(const PageHeader&, const PageHeader&) = default;
  // Size in points (72 to the inch), as a PDF writer wants it.
  double WidthPoints() const { return width * 72.0 / unitsPerInch; }
  double HeightPoints() const { return height * 72.0 / unitsPerInch; }
};

struct PagePicture {
  PageHeader header;
  std::vector<PageElement> elements;
  friend bool operator==(const PagePicture&, const PagePicture&) = default;
};

// Encodes and decodes a page file's bytes. Decode throws PageFileError naming what is wrong.
std::string EncodePage(const PagePicture& page);
PagePicture DecodePage(const std::string& bytes, const std::string& what = "page file");
// Decodes into `page`, whose elements and their strings are used again where the page has an
// element of the same kind in the same place: a thread decoding page after page allocates little.
// Throws as DecodePage does, leaving `page` part decoded.
void DecodePageInto(std::string_view bytes, PagePicture& page, const std::string& what = "page file");

// The header of a page's first bytes (kPageHeaderSize of them or more); nullopt when they are not a
// page's (wrong key, short). Page files are written and read by run_folder.h.
inline constexpr std::size_t kPageHeaderSize = 30;
std::optional<PageHeader> DecodePageHeader(const std::string& bytes, const std::string& what = "page file");

// Text dump, one line per element, for tests and diagnostics:
//   page 1 size 8500x11000 portrait
//   text 500,600 2000x167 left "Arial Narrow" 8 400 0x000000 "Inventory Valuation Report"
//   text 500,800 1000x167 right "Arial Narrow" 8 700 0x000000 bg=0xC0C0C0 wrap cut "Total"
//   text 500,900 1000x167 left "Arial Narrow" 8 400 0x000000 stretch=80 "A long item id"
//   line 500,1000 8000,1000 width=10 0x000000
//   box 500,500 7500x450 width=10 0xC0C0C0 fill=0xC0C0C0 round
//   image 0,0 1000x500 bytes=1234 hash=1f2e3d4c
// Texts are quoted with \" \\ \n \r \t escaped; colours print as 0xBBGGRR hexadecimal or "none".
std::string DumpPage(const PagePicture& page);

}  // namespace plr::report
