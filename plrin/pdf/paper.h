// Paper sizes and page sizes of the PDF report writer.
//
// Every size inside the PDF writer is in points, 72 to the inch. A page either gets the size of a
// paper chosen by the caller (a code of the paper table, or a user size in one of the report
// engine's unit codes) or the size recorded in the header of its page picture file
// (platform/report/page_picture.h).
#pragma once

#include <filesystem>
#include <string>

namespace plr::in::pdf {

// Unit codes of a user paper size (the report engine's own codes).
inline constexpr int kUnitsThousandths = 31773;  // thousandths of an inch
inline constexpr int kUnitsMillimetres = 31772;
inline constexpr int kUnitsPoints = 31774;

// Paper code of a user size and of "each page keeps its own size".
inline constexpr int kPaperUser = 256;
inline constexpr int kPaperFromPage = 0;

struct PaperRow {
  int code = 0;
  double width = 0;   // points, as the table lists it (portrait columns)
  double height = 0;  // points
  const char* name = "";
};

// The 42 rows of the paper table: codes 1 to 41 (the printer paper codes) and the row of a user
// size (code 0, size 0).
inline constexpr int kPaperRows = 42;
const PaperRow& PaperTableRow(int index);  // 0-based; throws std::out_of_range outside 0..41

// The row of a paper code among rows 1 to 41 whose width is above 0; nullptr when none.
const PaperRow* FindPaper(int code);

// A length in the given units converted to points; false for units that are not one of the three
// unit codes (the value is then left as it is).
bool ToPoints(int units, double& value);

// The page size read from a page file's header.
enum class PageSizeStatus {
  kRead,      // width and height filled where they were 0
  kNotAPage,  // the file is missing, short or has no page file key; nothing changed
  kCorrupt,   // the key is there but the header has 0 units per inch or no page size
};
struct PageSizeResult {
  PageSizeStatus status = PageSizeStatus::kNotAPage;
  std::string message;  // why, for kNotAPage and kCorrupt
};

// Reads the header of a page picture file. A width or height that is already above 0 (set from a
// paper) is kept; one that is 0 gets the page's own size in points. Nothing divides by zero: a
// header with 0 units per inch or a zero or negative size is reported as corrupt.
PageSizeResult PageSizeFromFile(const std::filesystem::path& pageFile, double& width, double& height);

}  // namespace plr::in::pdf
