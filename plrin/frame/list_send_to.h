// "Send List Contents To..." of the library's lists (items, batches, adjustments): the list export of
// the sibling library opened over a list's rows.
#pragma once

#include <cstddef>
#include <string>

#include "platform/ui/window.h"

namespace plr::in {

// What a list's "Send List Contents To..." sends besides its rows: the heading, the order text, the
// default file name (backslashes are folder separators), how many leading columns get no total and
// subtotal colours (-1), and whether the item lists' total colours are used.
struct ListSendTo {
  std::string header;
  std::string sortOrder;
  std::string fileName;
  std::size_t untintedColumns = 0;
  bool itemTotalColours = false;
};

// Opens the list export for control `listControl` of `window` with `rows` (the control's own rows
// when null). Every list's Send To goes through here; the caller makes its browse hold all rows first.
void OpenListSendTo(ui::Window& window, int listControl, const ui::ListData* rows, const ListSendTo& what);

}  // namespace plr::in
