// A plain printed listing: company name, title and subtitle, column headings and a page number on
// every page, one line per row. Used by the list export's printer output and the notes print.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/page_list.h"
#include "suite/siblings/desktop.h"

namespace plr::report {
class RunFolder;
}

namespace plr::siblings::detail {

struct PrintColumn {
  std::string heading;
  int width = 1;     // relative width (the list's column width)
  char align = 'L';  // 'L', 'R' or 'C'
};

struct TextListing {
  std::string title;
  std::string subtitle;  // printed under the title when not blank
  std::vector<PrintColumn> columns;
  std::vector<std::vector<std::string>> rows;
};

// Lays the listing out on pages in the run folder (landscape when the columns are wide) and answers
// the page files in order. Throws report errors when a page cannot be written.
core::PageList LayOutListing(const TextListing& listing, report::RunFolder& folder);

// Lays the listing out in a private run folder and hands the pages to the desktop's printer.
PrintOutcome PrintListing(const TextListing& listing, const PrintRequest& request, std::string* error);

}  // namespace plr::siblings::detail
