/*
 * Lets the user sort a list by clicking its column headers. TakeEvent notes the modifier key,
 * TakeHeaderClick updates the list of chosen columns in QUEUELISTSORT, and ApplySort turns that
 * list into header marks, colours and an order text. ApplyOrder then receives the text;
 * BrowseSortHeader passes it on to its browse. Init has to run while the window is open, because
 * it saves the plain header texts from which the marked ones are later built.
 */
#include "plrin/frame/sort_header.h"

#include <cctype>
#include <cstdlib>

#include "platform/core/text.h"
#include "platform/data/view.h"
#include "platform/ui/browse.h"

namespace plr::in {

SortHeader::SortHeader(ui::WindowManager& manager, int listControl)
    : LISTCONTROL(listControl), wm_(manager), hook_(*this) {}

SortHeader::~SortHeader() {
  // The manager must outlive this object, and the hook is a member, so it has to be taken off
  // before it is destroyed.
  if (registered_) wm_.RemoveItem(hook_);
}

ui::Control& SortHeader::List() {
  return wm_.window().Ctl(LISTCONTROL);
}

void SortHeader::Init(std::vector<std::string> rowFields, const data::View* view) {
  // A second call changes nothing until Kill has run.
  if (INITED) return;
  INITED = 1;
  rowFields_ = std::move(rowFields);
  VIEW = view;
  // Init overwrites these settings, so a caller that wants other values sets them after it.
  USESORTCOLORS = 1;
  HDRSORTBACKCOLORASC = HDRSORTBACKCOLORDEC = kHeaderSortColour;
  COLSORTBACKCOLORASC = COLSORTBACKCOLORDEC = kColumnSortColour;
  FORCECHANGESIGNORDER = 0;
  LASTKEYCODE = kPlainClick;
  // The data layer orders text by its own case rule only where a key says so; order terms of a
  // header choice compare text without regard to case.
  NOCASE = 1;
  USEPICTUREFORCASE = 0;
  DISABLENONVIEWCOLUMNS = 1;
  SORTORDER = 0;
  PREVSORTORDER = 0;
  QUEUELISTHEADER.clear();
  QUEUELISTSORT.clear();
  const auto& columns = List().format.columns;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // FIELDNO is the 1-based place in rowFields_, so list column i + 1 starts out with field i +
    // 1.
    QUEUELISTHEADER.push_back({columns[i].header, static_cast<std::int32_t>(i + 1)});
  }
  MULTIPLECOLUMNS = 1;
  // Kill leaves the hook registered, so a later Init must not add it again.
  if (!registered_) {
    wm_.AddItem(hook_);
    registered_ = true;
  }
  InitHook(rowFields_, view);
}

bool SortHeader::TakeEvent(const ui::Event& event) {
  if (!INITED) return false;
  if (event.kind != ui::EventKind::kHeaderPressed || event.control != LISTCONTROL) return false;
  // Ctrl is tested first, so Ctrl+Shift counts as a Ctrl click.
  if (ui::HasCtrl(event.key)) {
    LASTKEYCODE = kCtrlClick;
  } else if (ui::HasShift(event.key)) {
    LASTKEYCODE = kShiftClick;
  } else {
    LASTKEYCODE = kPlainClick;
  }
  TakeHeaderClick(event.column);
  return true;
}

// Goes from column to FIELDNO to field name. The result is empty when either number is out of
// range, and IsSortable refuses an empty name.
std::string SortHeader::FieldOf(int column) const {
  if (column < 1 || column > static_cast<int>(QUEUELISTHEADER.size())) return {};
  const int field = QUEUELISTHEADER[static_cast<std::size_t>(column - 1)].FIELDNO;
  if (field < 1 || field > static_cast<int>(rowFields_.size())) return {};
  return core::Upper(rowFields_[static_cast<std::size_t>(field - 1)]);
}

bool SortHeader::ColumnShown(int column) const {
  if (!wm_.HasWindow()) return false;
  const auto& columns = wm_.window().Ctl(LISTCONTROL).format.columns;
  return column >= 1 && column <= static_cast<int>(columns.size()) &&
         columns[static_cast<std::size_t>(column - 1)].width > 0;
}

void SortHeader::TakeHeaderClick(int c) {
  if (c != 0) {
    if (!IsSortable(FieldOf(c))) return;
    // A click on the current column would turn its direction round, so the column must allow that.
    if (std::abs(PREVSORTORDER) == c && !CanReverse(FieldOf(c))) return;
  }
  // A column that is hidden (no width) or not in the list is left alone before anything changes, so
  // that a later click never finds it in the chosen order.
  if (!ColumnShown(c)) return;
  SORTORDER = static_cast<std::int16_t>(c);
  FORCECHANGESIGNORDER = 1;
  if (LASTKEYCODE == kShiftClick) {
    // Empties QUEUELISTSORT, so the ApplySort below finds no terms and marks no header.
    ClearSort();
    ApplyOrder({});
    LASTKEYCODE = kPlainClick;
  } else if (LASTKEYCODE == kCtrlClick && MULTIPLECOLUMNS) {
    bool found = false;
    for (auto& row : QUEUELISTSORT) {
      if (row.LISTSORTCOLUMN == c) {
        // Only the sign changes. The row keeps its place, and with it the column's rank among the
        // sort terms.
        row.PREVLISTSORTCOLUMN = -row.PREVLISTSORTCOLUMN;
        found = true;
        break;
      }
    }
    // A new column goes last and ascending: a plain click on 2 and a Ctrl click on 4 give the rows
    // {2, 2} and {4, 4}.
    if (!found) QUEUELISTSORT.push_back({c, c});
  } else {
    // The sign of PREVSORTORDER is the direction: clicks on column 3 take it from 0 to 3, then -3,
    // then 3 again.
    if (std::abs(PREVSORTORDER) == c) {
      PREVSORTORDER = static_cast<std::int16_t>(-PREVSORTORDER);
    } else {
      PREVSORTORDER = static_cast<std::int16_t>(c);
    }
    QUEUELISTSORT.clear();
    QUEUELISTSORT.push_back({c, PREVSORTORDER});
  }
  ApplySort();
  // Runs after ApplySort, which may still need the earlier column. The sign survives when the same
  // column was clicked.
  if (std::abs(PREVSORTORDER) != SORTORDER) PREVSORTORDER = SORTORDER;
  wm_.window().Post(ui::EventKind::kNewSelection, LISTCONTROL);
}

void SortHeader::RestoreHeaders() {
  if (!wm_.HasWindow()) return;
  auto& columns = List().format.columns;
  // Bounded by both sizes, as the list may no longer have as many columns as Init saved.
  for (std::size_t i = 0; i < columns.size() && i < QUEUELISTHEADER.size(); ++i) {
    columns[i].header = QUEUELISTHEADER[i].LISTHEADERTEXT;
  }
  wm_.window().Touch();
}

void SortHeader::ApplySort() {
  if (!ColumnShown(SORTORDER)) {
    // Falls back to the earlier column and leaves marks and order as they were.
    SORTORDER = static_cast<std::int16_t>(std::abs(PREVSORTORDER));
    return;
  }
  // Removes the marks of columns that are no longer chosen; the loop only rewrites the chosen
  // ones.
  RestoreHeaders();
  auto& columns = List().format.columns;
  std::string expression;
  const std::size_t count = QUEUELISTSORT.size();
  for (std::size_t p = 0; p < count; ++p) {
    const SortRow& row = QUEUELISTSORT[p];
    const std::string sign = row.PREVLISTSORTCOLUMN < 0 ? "-" : "+";
    const int column = row.LISTSORTCOLUMN;
    if (column < 1 || column > static_cast<int>(columns.size())) continue;
    ui::ListColumn& col = columns[static_cast<std::size_t>(column - 1)];
    // Built from the saved text, so marks never pile up. "Batch" becomes "Batch[+]" as the only
    // term and "Batch[-2]" as the second of several, descending.
    col.header = core::Clip(QUEUELISTHEADER[static_cast<std::size_t>(column - 1)].LISTHEADERTEXT) + "[" +
                 sign + (count > 1 ? std::to_string(p + 1) : std::string()) + "]";
    const std::string term = OrderTerm(sign, FieldOf(column), col.picture);
    if (!expression.empty()) expression += ",";
    expression += term;
  }
  // Only the column chosen last is coloured, by the sign of its direction.
  SetHeaderColors(count > 0 ? QUEUELISTSORT.back().PREVLISTSORTCOLUMN : 0);
  wm_.window().Touch();
  ApplyOrder(expression);
  FORCECHANGESIGNORDER = 0;
}

// The picture's first letter after "@" decides the form: "@n8" gives "+INB:QTY", while "@s20" with
// NOCASE set gives "+UPPER(INB:NAME)". ParseSortTerms reads both forms back.
std::string SortHeader::OrderTerm(std::string_view sign, std::string_view field, std::string_view picture) {
  const std::string_view pic = core::ClipView(picture);
  std::size_t start = 0;
  while (start < pic.size() && pic[start] == '@') ++start;
  // A column without a picture is treated as text.
  const char type = start < pic.size() ? pic[start] : 'S';
  switch (std::toupper(static_cast<unsigned char>(type))) {
    case 'N':
    case 'T':
    case 'D':
    case 'E':
      return std::string(sign) + std::string(field);
    default:
      break;
  }
  if (NOCASE || (USEPICTUREFORCASE && type == 'S')) {
    return std::string(sign) + "UPPER(" + std::string(field) + ")";
  }
  return std::string(sign) + std::string(field);
}

bool SortHeader::IsSortable(std::string_view field) {
  if (core::ClipView(field).empty()) return false;
  // Without a view, any named field can be sorted.
  if (VIEW && DISABLENONVIEWCOLUMNS) return VIEW->ColumnIndex(field) >= 0;
  return true;
}

void SortHeader::SetHeaderColors(int signedColumn) {
  if (!USESORTCOLORS || !wm_.HasWindow()) return;
  ui::Control& list = List();
  const std::size_t columns = list.format.columns.size();
  const int column = std::abs(signedColumn);
  // A column beyond the list's end counts as none, which keeps the index below in range.
  list.sortedColumn = column <= static_cast<int>(columns) ? column : 0;
  list.headerBackground.assign(columns, core::kNoColour);
  list.columnBackground.assign(columns, core::kNoColour);
  if (list.sortedColumn > 0) {
    const std::size_t i = static_cast<std::size_t>(list.sortedColumn - 1);
    list.headerBackground[i] = signedColumn > 0 ? HDRSORTBACKCOLORASC : HDRSORTBACKCOLORDEC;
    list.columnBackground[i] = signedColumn > 0 ? COLSORTBACKCOLORASC : COLSORTBACKCOLORDEC;
  }
  wm_.window().Touch();
}

// Leaves the rows alone: ApplyOrder is not called, so a caller that wants them reordered does that
// itself.
void SortHeader::ClearSort() {
  RestoreHeaders();
  PREVSORTORDER = 0;
  SetHeaderColors(0);
  QUEUELISTSORT.clear();
}

// Unlike the text built by ApplySort, this one has no "+" and no UPPER():
// "INB:BATCHID,-INB:DESCRIPTION".
std::string SortHeader::GetSortString() const {
  std::string s;
  for (const SortRow& row : QUEUELISTSORT) {
    if (!s.empty()) s += ",";
    if (row.PREVLISTSORTCOLUMN < 0) s += "-";
    s += FieldOf(row.LISTSORTCOLUMN);
  }
  return s;
}

void SortHeader::Kill() {
  if (!INITED) return;
  // Has to come before QUEUELISTHEADER is cleared, since the plain header texts are restored from
  // there.
  ClearSort();
  RestoreHeaders();
  QUEUELISTHEADER.clear();
  QUEUELISTSORT.clear();
  INITED = 0;
}

BrowseSortHeader::BrowseSortHeader(ui::WindowManager& manager, ui::Browse& browse)
    : SortHeader(manager, browse.listControl()), browse_(browse) {}

void BrowseSortHeader::ApplyOrder(const std::string& expression) {
  browse_.SetOrder(expression);
}

}  // namespace plr::in
