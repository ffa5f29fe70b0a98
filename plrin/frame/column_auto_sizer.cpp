/*
 * Fits a list column to its widest text when its header divider is double-clicked. AddListBox
 * registers a list and, through Init, puts the hook into the window manager; TakeEvent picks out
 * the matching event and passes the column to AutoSize. AutoSize measures the header and the rows,
 * then writes the new width into the list's live format. TakeEvent, AutoSize and Kill do nothing
 * while INITIALIZED is 0.
 */
#include "plrin/frame/column_auto_sizer.h"

#include <algorithm>

#include "platform/core/text.h"
#include "platform/ui/text_metrics.h"

namespace plr::in {
namespace {

// The font of a list: its own where it has one, the rest from the window.
ui::Font ListFont(const ui::Window& w, const ui::Control& list) {
  // An empty name or a 0 inherits the window's value: a window font of size 9 and a list font of
  // size 12 with style 0 give size 12 in the window's style.
  ui::Font f = w.font;
  if (!list.font.name.empty()) f.name = list.font.name;
  if (list.font.size > 0) f.size = list.font.size;
  if (list.font.style != 0) f.style = list.font.style;
  if (list.font.charset != 0) f.charset = list.font.charset;
  return f;
}

// A cell style's font over the list's font, where the style gives one.
ui::Font StyledFont(ui::Font f, const ui::Font& style) {
  if (!style.name.empty()) f.name = style.name;
  if (style.size > 0) f.size = style.size;
  if (style.style != 0) f.style = style.style;
  if (style.charset != 0) f.charset = style.charset;
  return f;
}

// All four margins count towards the width: left 2, right 2, top 1 and bottom 1 give 12.
int Twice(const ui::TextMargins& m) {
  return 2 * (m.left + m.right + m.top + m.bottom);
}

}  // namespace

ListColumnAutoSizer::ListColumnAutoSizer(ui::WindowManager& manager) : wm_(manager), hook_(*this) {}

ListColumnAutoSizer::~ListColumnAutoSizer() {
  // Kill leaves the hook registered, so it is taken out here, before hook_ is destroyed and the
  // manager is left with a dead reference.
  if (registered_) wm_.RemoveItem(hook_);
}

void ListColumnAutoSizer::Init() {
  if (INITIALIZED) return;
  INITIALIZED = 1;
  QUEUEAUTOSIZELISTBOX.clear();
  // Tested apart from INITIALIZED, which Kill resets: an Init after Kill must not add the hook
  // twice.
  if (!registered_) {
    wm_.AddItem(hook_);
    registered_ = true;
  }
}

const ListColumnAutoSizer::Registered* ListColumnAutoSizer::Find(int listControl) const {
  for (const auto& r : QUEUEAUTOSIZELISTBOX) {
    if (r.AUTOSIZELISTBOXCONTROL == listControl) return &r;
  }
  return nullptr;
}

void ListColumnAutoSizer::AddListBox(int listControl, const ui::ListData* rows) {
  Init();
  if (Find(listControl)) return;
  QUEUEAUTOSIZELISTBOX.push_back({listControl, rows});
  if (wm_.HasWindow()) wm_.window().Alert(listControl, ui::key::kMouseLeft2);
}

bool ListColumnAutoSizer::TakeEvent(const ui::Event& event) {
  if (!INITIALIZED) return false;
  // The window reports a double click on a header's resize zone as its own event, with the column
  // to the left of the divider.
  if (event.kind != ui::EventKind::kHeaderDivider || event.key != ui::key::kMouseLeft2) return false;
  if (!Find(event.control)) return false;
  AutoSize(event.control, event.column);
  return true;
}

void ListColumnAutoSizer::AutoSize(int listControl, int column) {
  if (!INITIALIZED || !wm_.HasWindow()) return;
  const Registered* reg = Find(listControl);
  if (!reg) return;
  ui::Window& w = wm_.window();
  ui::Control& list = w.Ctl(listControl);
  auto& columns = list.format.columns;
  if (column < 1 || column > static_cast<int>(columns.size())) return;
  ui::ListColumn& col = columns[static_cast<std::size_t>(column - 1)];
  if (!col.resizable || col.width <= 0) return;

  ui::TextMeasurer& measure = ui::CurrentTextMeasurer();
  const ui::Font listFont = ListFont(w, list);
  int width = 0;
  // A blank header adds nothing, not even its margins, so the cells alone decide the width.
  if (!core::ClipView(col.header).empty()) {
    width = measure.Width(w, listFont, col.header) + 2 + Twice(measure.HeaderMargins(w, listControl));
  }
  const int cellMargins = Twice(measure.CellMargins(w, listControl, column));
  // Rows given at registration win over the control's own; that pointer is not owned and must
  // outlive the registration.
  const ui::ListData* rows = reg->AUTOSIZELISTBOXQUEUE ? reg->AUTOSIZELISTBOXQUEUE : list.list;
  const int count = rows ? rows->RowCount() : 0;
  for (int r = 0; r < count; ++r) {
    const ui::ListRow& row = rows->Row(r);
    if (column > static_cast<int>(row.cells.size())) continue;
    const ui::ListCell& cell = row.cells[static_cast<std::size_t>(column - 1)];
    ui::Font font = listFont;
    // Style 0 means no style, and a number beyond the style table keeps the list's font.
    if (col.style && cell.style > 0 && cell.style < static_cast<int>(list.styles.size())) {
      font = StyledFont(font, list.styles[static_cast<std::size_t>(cell.style)].font);
    }
    const std::string text = core::Clip(core::LeftJustify(cell.text));
    int rowWidth = measure.Width(w, font, text) + cellMargins;
    if (col.icon || col.transparentIcon) {
      // Room for the icon: the line's height, taken at the size of the font the cell is shown in.
      const int listSize = listFont.size > 0 ? listFont.size : 9;
      const int fontSize = font.size > 0 ? font.size : listSize;
      // With a list font of 9 and a cell font of 12 this adds the line height plus 3.
      rowWidth += fontSize + ui::kListLineHeight - listSize;
    }
    if (rowWidth + 1 > width) width = rowWidth + 1;
  }
  col.width = width;
  // Group bounds are 0-based and inclusive, unlike `column`. The group's width is summed afresh
  // from its columns, so it must follow the store into col.width.
  if (col.group >= 0 && col.group < static_cast<int>(list.format.groups.size())) {
    ui::ListGroup& group = list.format.groups[static_cast<std::size_t>(col.group)];
    int sum = 0;
    for (int i = group.firstColumn; i <= group.lastColumn && i < static_cast<int>(columns.size()); ++i) {
      sum += columns[static_cast<std::size_t>(i)].width;
    }
    group.width = sum;
  }
  w.Touch();
}

void ListColumnAutoSizer::Kill() {
  if (!INITIALIZED) return;
  INITIALIZED = 0;
  QUEUEAUTOSIZELISTBOX.clear();
}

}  // namespace plr::in
