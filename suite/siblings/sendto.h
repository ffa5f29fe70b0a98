// The list export of the suite's data library: "Send List Contents To..." of every list.
//
// SENDTO_WINDOW belongs to the suite's data library, but it opens a window, so it lives here with
// the other calls that need windows. A list fills the parameter group and calls it; the window lets
// the user send every row of the list (the caller first makes its list hold all of them) to a
// TAB-separated or comma-separated file, to the clipboard or to the printer, with the heading and
// the sort order text given.
//
// Output:
//   - File and clipboard: with "Include the heading and sort order" checked (the default), the
//     HEADER line and, when SORTORDER is not blank, a line "Sort Order: " + SORTORDER come first;
//     then a line of column headings; then one line per row. TAB format: fields joined with TABs,
//     a TAB or line break inside a field becomes a blank. Comma format: fields joined with commas,
//     a field holding a comma, a quote or a line break is quoted with its quotes doubled. A file is
//     UTF-8, one line per row ending in a line feed, written beside the target and moved into place
//     when complete.
//   - Printer: the rows as a report with the heading, the sort order and the column headings on
//     every page (landscape when the columns are wide).
// Cell texts are sent as the list shows them, without leading and trailing blanks. Columns listed in
// COLUMNEXCLUDED and columns of width 0 are left out. With TOTALS set, a last row holds the sum of
// each column marked in COLUMNTOTAL (its COLUMNTOTALTEXT in the first column).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace plr::ui {
class Window;
}

namespace plr::siblings {

inline constexpr std::size_t kSendToColumns = 300;

// Members as the suite names them. Column arrays are indexed by column number - 1.
struct SENDTOWINDOWPARAMETERSTYPE {
  std::int32_t VERSION = 3;
  std::int32_t FORCECOLORFG = -1;
  std::string HEADER;                   // heading of the output ("Inventory Items")
  const void* CALLINGMODULE = nullptr;  // the calling library (kept for the caller's sake)
  std::int32_t NOCOMINIT = 0;
  std::int32_t FORCENOGREENBAR = 0;
  std::int32_t TOTALS = 0;      // non-zero: add a totals row
  std::int32_t SENDTOWHAT = 0;  // destination chosen first: 0 file, 1 clipboard, 2 printer
  std::int32_t FILEFORMAT = 0;  // format chosen first: 0 TAB-separated, 1 comma-separated
  std::string SORTORDER;        // text describing the list's order
  // The list: the window and list control the rows are read from (its format gives the columns and
  // their headings), and the rows (the list's own rows when null).
  ui::Window* LISTWINDOW = nullptr;
  int LISTCONTROL = 0;
  const ui::ListData* Q = nullptr;
  std::array<std::int32_t, kSendToColumns> COLUMNTYPE{};
  std::array<std::int32_t, kSendToColumns> COLUMNEXCLUDED{};  // non-zero: the column is not sent
  std::array<std::int32_t, kSendToColumns> COLUMNTOTAL{};     // non-zero: the column is totalled
  std::array<std::int32_t, kSendToColumns> SUBTOTALS{};
  std::array<std::string, kSendToColumns> COLUMNHEADER;  // replaces the list's heading when set
  std::array<std::string, kSendToColumns> COLUMNTOTALTEXT;
  std::array<std::string, kSendToColumns> COLUMNSUBTOTALTEXT;
  std::array<std::int32_t, kSendToColumns> COLUMNTOTALFONTFGCOLOR{};
  std::array<std::int32_t, kSendToColumns> COLUMNTOTALFONTBGCOLOR{};
  std::array<std::int32_t, kSendToColumns> COLUMNSUBTOTALFONTFGCOLOR{};
  std::array<std::int32_t, kSendToColumns> COLUMNSUBTOTALFONTBGCOLOR{};
  // Default file name, without extension: CLIP(APPDATAFOLDER) + "\Brookfax\" + a list name.
  // Backslashes are taken as folder separators; ".txt" (TAB) or ".csv" (comma) is added when the
  // name has no extension.
  std::string FILENAME;
  std::int32_t TOTALFONTSTYLE = 400;
  std::int32_t TOTALFONTSIZE = 10;
  std::int32_t TOTALLINES = 1;
  std::int32_t TOTALFONTFGCOLOR = -1;
  std::int32_t TOTALFONTBGCOLOR = -1;
  std::int32_t SUBTOTALFONTSTYLE = 400;
  std::int32_t SUBTOTALFONTSIZE = 10;
  std::int32_t SUBTOTALLINES = 1;
  std::int32_t SUBTOTALFONTFGCOLOR = -1;
  std::int32_t SUBTOTALFONTBGCOLOR = -1;
};

// Opens the Send To window for the list; answers GLOBALRESPONSE 1 when the rows were sent, 2 when
// the window was cancelled or sending failed (the user was told why).
void SENDTO_WINDOW(const SENDTOWINDOWPARAMETERSTYPE& params);

// --- the parts the window is made of (also used by tests) ---

enum class SendFormat { kTab, kComma };

// The columns and rows a parameter group stands for.
struct SendTable {
  std::vector<std::string> headings;
  std::vector<char> align;  // 'L', 'R', 'C' per column
  std::vector<int> widths;  // the list's column widths
  std::vector<std::vector<std::string>> rows;
};
SendTable CollectRows(const SENDTOWINDOWPARAMETERSTYPE& params);

// The text a file or the clipboard receives (each line ends in a line feed).
std::string FormatTable(const SendTable& table, SendFormat format, const std::string& header,
                        const std::string& sortOrder, bool includeHeading);
// The default file name of a parameter group for a format: FILENAME with "/" separators and the
// format's extension when it has none.
std::string DefaultSendFileName(const std::string& fileName, SendFormat format);

}  // namespace plr::siblings
