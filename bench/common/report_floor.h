// What the report floors share: the items they read kept in id order and found by the ids of rows
// that mostly come in that order, lines placed in their report's order as they are made, and the
// lines of the stock rows (one a stock row of an active item, or of an item not on file).
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bench/common/sqlite_floor.h"
#include "plrin/reports/valuation.h"

namespace plr::bench {

// The items a floor reads, kept in id order (`Item` has a string `id`), found by the ids of rows that
// mostly come in the same order: the item last found and the one after it are tried before a binary
// search.
template <class Item>
class ItemsById {
 public:
  std::vector<Item>& items() { return items_; }
  // Reads the items of `sql` (`fill` sets an item from its row), then sorts them (keeping the file
  // order of equal ids) unless they were read in id order.
  template <class Fill>
  void Read(sqlite3* handle, const char* sql, const Fill& fill) {
    EachRow(handle, sql, [&](sqlite3_stmt* st) { fill(items_.emplace_back(), st); });
    Sort();
  }
  // Sorts items added by hand to items() (keeping the file order of equal ids) unless they are in id
  // order.
  void Sort() {
    const auto byId = [](const Item& a, const Item& b) { return a.id < b.id; };
    if (!std::is_sorted(items_.begin(), items_.end(), byId))
      std::stable_sort(items_.begin(), items_.end(), byId);
  }
  Item* Find(std::string_view id) {
    for (std::size_t i = cursor_; i < items_.size() && i < cursor_ + 2; ++i) {
      if (items_[i].id == id) return &items_[cursor_ = i];
    }
    const auto it = std::lower_bound(items_.begin(), items_.end(), id,
                                     [](const Item& item, std::string_view v) { return item.id < v; });
    if (it == items_.end() || it->id != id) return nullptr;
    cursor_ = static_cast<std::size_t>(it - items_.begin());
    return &*it;
  }

 private:
  std::vector<Item> items_;
  std::size_t cursor_ = 0;
};

// Places the line just added at the end of `lines` (made from rows that mostly come grouped by item,
// in item order) among the lines of its own item, in the order `before` (item first; equal lines keep
// the order they came in). Answers false when its item comes before the previous line's: the lines
// are then not in item order, and the caller sorts them all at the end (stably).
template <class Line, class Before>
bool PlaceLast(std::vector<Line>& lines, const Before& before) {
  const std::size_t last = lines.size() - 1;
  std::size_t at = last;
  while (at > 0 && lines[at - 1].item == lines[last].item && before(lines[last], lines[at - 1])) --at;
  if (at != last) {
    Line moved = std::move(lines[last]);
    for (std::size_t i = last; i > at; --i) lines[i] = std::move(lines[i - 1]);
    lines[at] = std::move(moved);
  }
  return at == 0 || !before(lines[at], lines[at - 1]);
}

// The lines of the stock rows of `sql` (item id, location, area, quantity as stored), in the order
// `before`: a row of an inactive item is passed over; a row of an item not on file is listed with
// its id, "No Master Record Found" and no item data; otherwise the line has its item's id,
// description and unit, and `fill(line, item, quantity)` sets the rest. `item` is null for an item
// not on file.
template <class Line, class Item, class Before, class Fill>
void StockLines(sqlite3* handle, const char* sql, ItemsById<Item>& items, std::vector<Line>& lines,
                const Before& before, const Fill& fill) {
  lines.reserve(RowCount(handle, "INITEM"));  // a line a stock row at most
  bool ordered = true;
  EachRow(handle, sql, [&](sqlite3_stmt* st) {
    const std::string_view id = TextView(st, 0);
    const Item* item = items.Find(id);
    if (item != nullptr && !item->active) return;
    Line& l = lines.emplace_back();
    l.location = TextView(st, 1);
    l.area = TextView(st, 2);
    if (item == nullptr) {
      l.item = id;
      l.description = in::reports::kNoMasterRecord;
      l.missingItem = true;
    } else {
      l.item = item->id;
      l.description = item->description;
      l.unit = item->unit;
    }
    fill(l, item, sqlite3_column_int64(st, 3));
    if (ordered) ordered = PlaceLast(lines, before);
  });
  if (!ordered) std::stable_sort(lines.begin(), lines.end(), before);
}

}  // namespace plr::bench
