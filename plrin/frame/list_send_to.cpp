/*
 * Packs a list's rows, heading and colour choices into the sibling library's parameter record and
 * opens its export window with it.
 */
#include "plrin/frame/list_send_to.h"

#include "suite/siblings/sendto.h"

namespace plr::in {

void OpenListSendTo(ui::Window& window, int listControl, const ui::ListData* rows, const ListSendTo& what) {
  siblings::SENDTOWINDOWPARAMETERSTYPE p;
  p.HEADER = what.header;
  p.SORTORDER = what.sortOrder;
  p.LISTWINDOW = &window;
  p.LISTCONTROL = listControl;
  p.Q = rows;
  // The second bound keeps a count larger than the record's column arrays from writing past their
  // end.
  for (std::size_t i = 0; i < what.untintedColumns && i < siblings::kSendToColumns; ++i) {
    p.COLUMNTOTALFONTFGCOLOR[i] = p.COLUMNTOTALFONTBGCOLOR[i] = -1;
    p.COLUMNSUBTOTALFONTFGCOLOR[i] = p.COLUMNSUBTOTALFONTBGCOLOR[i] = -1;
  }
  // Without this flag the overall total and subtotal colours keep the record's own defaults.
  if (what.itemTotalColours) {
    p.TOTALFONTFGCOLOR = 0x800000;
    p.TOTALFONTBGCOLOR = 0xF0F0F0;
    p.SUBTOTALFONTFGCOLOR = 0x800000;
    p.SUBTOTALFONTBGCOLOR = 0xC0FFFF;
  }
  p.FILENAME = what.fileName;
  siblings::SENDTO_WINDOW(p);
}

}  // namespace plr::in
