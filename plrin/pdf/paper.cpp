/*
 * Supplies page dimensions in points from three sources: a fixed table of paper codes, a
 * conversion of user lengths, and the header of a page file. The functions share no changing
 * state, so they can be called in any order. PageSizeFromFile takes the header bytes from a run's
 * page pack when there is one for the path and from the file itself otherwise, then checks both
 * through the same code. It reports failure in its result, while PaperTableRow throws and
 * FindPaper answers nullptr.
 */
#include "plrin/pdf/paper.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/report/run_folder.h"
#include "plrin/pdf/pdf_writer.h"

namespace plr::in::pdf {

namespace {

// Row i holds code i + 1 for i from 0 to 40, and the user row must stay last because FindPaper
// stops just before it. Metric sizes are millimetres * 72 / 25.4, so 210 mm is listed as 595.276.
constexpr PaperRow kPaper[kPaperRows] = {
    {1, 612, 792, "Letter 8 1/2 x 11 in"},
    {2, 612, 792, "Letter Small 8 1/2 x 11 in"},
    {3, 792, 1224, "Tabloid 11 x 17 in"},
    {4, 1224, 792, "Ledger 17 x 11 in"},
    {5, 612, 1008, "Legal 8 1/2 x 14 in"},
    {6, 396, 612, "Statement 5 1/2 x 8 1/2 in"},
    {7, 522, 756, "Executive 7 1/4 x 10 1/2 in"},
    {8, 841.89, 1190.551, "A3 297 x 420 mm"},
    {9, 595.276, 841.89, "A4 210 x 297 mm"},
    {10, 595.276, 841.89, "A4 Small 210 x 297 mm"},
    {11, 419.528, 595.276, "A5 148 x 210 mm"},
    {12, 708.661, 1003.465, "B4 250 x 354"},
    {13, 515.906, 728.504, "B5 182 x 257 mm"},
    {14, 612, 936, "Folio 8 1/2 x 13 in"},
    {15, 609.449, 779.528, "Quarto 215 x 275 mm"},
    {16, 720, 1008, "10x14 in"},
    {17, 792, 1224, "11x17 in"},
    {18, 612, 792, "Note 8 1/2 x 11 in"},
    {19, 279, 639, "Envelope #9 3 7/8 x 8 7/8"},
    {20, 297, 684, "Envelope #10 4 1/8 x 9 1/2"},
    {21, 324, 747, "Envelope #11 4 1/2 x 10 3/8"},
    {22, 342, 792, "Envelope #12 4 \276 x 11"},
    {23, 360, 828, "Envelope #14 5 x 11 1/2"},
    {24, 720, 720, "C size sheet"},
    {25, 720, 720, "D size sheet"},
    {26, 720, 720, "E size sheet"},
    {27, 311.811, 623.622, "Envelope DL 110 x 220mm"},
    {28, 459.213, 649.134, "Envelope C5 162 x 229 mm"},
    {29, 918.425, 1298.268, "Envelope C3  324 x 458 mm"},
    {30, 649.134, 918.425, "Envelope C4  229 x 324 mm"},
    {31, 323.15, 459.213, "Envelope C6  114 x 162 mm"},
    {32, 323.15, 649.134, "Envelope C65 114 x 229 mm"},
    {33, 708.661, 1000.63, "Envelope B4  250 x 353 mm"},
    {34, 498.898, 708.661, "Envelope B5  176 x 250 mm"},
    {35, 498.898, 354.331, "Envelope B6  176 x 125 mm"},
    {36, 311.811, 651.969, "Envelope 110 x 230 mm"},
    {37, 279, 540, "Envelope Monarch 3.875 x 7.5 in"},
    {38, 261, 468, "6 3/4 Envelope 3 5/8 x 6 1/2 in"},
    {39, 1071, 792, "US Std Fanfold 14 7/8 x 11 in"},
    {40, 612, 864, "German Std Fanfold 8 1/2 x 12 in"},
    {41, 612, 936, "German Legal Fanfold 8 1/2 x 13 in"},
    {0, 0, 0, "User-Defined Paper Size"},
};

// The page file header: key, version, units per inch, width, height (see page_picture.h).
constexpr char kPageKey[8] = {'P', 'L', 'R', 'P', 'A', 'G', 'E', '\x1A'};
// All 30 bytes must be present for a header to be accepted, although the fields read below end at
// byte 19.
constexpr std::size_t kHeaderBytes = 30;

// Reads a little-endian number by starting at the last byte: A0 05 gives 0x05A0, which is 1440. At
// most 4 bytes fit in the result.
std::uint32_t Le(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// The index is a row position and not a paper code: index 8 gives A4, whose code is 9.
const PaperRow& PaperTableRow(int index) {
  if (index < 0 || index >= kPaperRows) throw std::out_of_range("paper table row " + std::to_string(index));
  return kPaper[index];
}

const PaperRow* FindPaper(int code) {
  // The bound leaves out the user row, so code 0 gives nullptr and not a paper of size 0.
  for (int i = 0; i < kPaperRows - 1; ++i) {
    if (kPaper[i].code == code && kPaper[i].width > 0) return &kPaper[i];
  }
  return nullptr;
}

// Converts in place, so a second call on the same value would scale it again. 8500 thousandths
// become 612 points, and 25.4 mm become 72.
bool ToPoints(int units, double& value) {
  switch (units) {
    case kUnitsThousandths:
      value = value * 72.0 / 1000.0;
      return true;
    case kUnitsMillimetres:
      value = value * 72.0 / 25.4;
      return true;
    case kUnitsPoints:
      return true;
    default:
      return false;
  }
}

PageSizeResult PageSizeFromFile(const std::filesystem::path& pageFile, double& width, double& height) {
  PageSizeResult result;
  unsigned char h[kHeaderBytes];
  std::streamsize got = 0;
  std::optional<std::string> packed;
  try {
    // An exception here leaves the status at its default, kNotAPage, with the exception's text as
    // the message.
    packed = report::ReadPackedPageHead(pageFile, sizeof h);  // a page of a run's page pack: its head
  } catch (const std::exception& e) {
    result.message = e.what();
    return result;
  }
  if (packed) {
    got = static_cast<std::streamsize>(std::min(packed->size(), sizeof h));
    std::memcpy(h, packed->data(), static_cast<std::size_t>(got));
  } else {
    // The head alone (the page is read again whole when it is written).
    std::string head, error;
    if (!ReadFileHead(pageFile, sizeof h, head, error)) {
      result.message = "cannot read the page file " + pageFile.string();
      return result;
    }
    got = static_cast<std::streamsize>(head.size());
    std::memcpy(h, head.data(), head.size());
  }
  // The length is tested first, so a short read never compares bytes of h that were not filled.
  if (got != static_cast<std::streamsize>(sizeof h) || std::memcmp(h, kPageKey, sizeof kPageKey) != 0) {
    result.message = pageFile.string() + " is not a page file";
    return result;
  }
  const std::uint32_t unitsPerInch = Le(h + 10, 2);
  // Read as signed, so a size with its top bit set turns negative and is refused below.
  const auto w = static_cast<std::int32_t>(Le(h + 12, 4));
  const auto ht = static_cast<std::int32_t>(Le(h + 16, 4));
  if (unitsPerInch == 0 || w <= 0 || ht <= 0) {
    result.status = PageSizeStatus::kCorrupt;
    result.message = "the page file " + pageFile.string() +
                     (unitsPerInch == 0 ? " has 0 units per inch" : " has no page size");
    return result;
  }
  // Each side is filled on its own, so a caller may fix the width and take the height from the
  // page. At 1440 units per inch, a width of 12240 gives 612 points.
  if (width == 0) width = w * 72.0 / unitsPerInch;
  if (height == 0) height = ht * 72.0 / unitsPerInch;
  result.status = PageSizeStatus::kRead;
  return result;
}

}  // namespace plr::in::pdf
