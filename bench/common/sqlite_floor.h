// The hand-written SQLite side of the benchmarks: the company's database opened read-only on a
// connection of its own, statements prepared; a failure ends the program with a message.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plr::bench {

// The page cache and file mapping the library's connections use (sqlite/connection.cpp), so that a
// hand-written side reads pages as the library does.
inline constexpr const char* kLibraryReadSettings = "PRAGMA cache_size=-32768; PRAGMA mmap_size=2147483648";

// Opens the database read-only with the library's read settings and, as the library's connections
// are opened, without the engine's locking of each call (a connection that locks pays two mutex
// calls for every column it reads).
sqlite3* OpenReadOnly(const std::filesystem::path& db);
sqlite3_stmt* Prepare(sqlite3* handle, const char* sql);
// Column `c` of the row as text ("" for NULL).
std::string Text(sqlite3_stmt* st, int c);

// Column `c` of the row as a view of the engine's own text ("" for NULL), valid until the next step.
std::string_view TextView(sqlite3_stmt* st, int c);

// n / d rounded half away from zero (d > 0), as the library's decimals round.
std::int64_t RoundedQuotient(__int128 n, __int128 d);

// The items a floor reads, kept in id order (`Item` has a string `id`), found by the ids of rows that
// mostly come in the same order: the item last found and the one after it are tried before a binary
// search.
template <class Item>
class ItemsById {
 public:
  std::vector<Item>& items() { return items_; }
  // Sorts the items (keeping the file order of equal ids) unless they were read in id order.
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

// The rows of a table (SELECT count(*)), to place the lines made from them once.
std::size_t RowCount(sqlite3* handle, const char* table);

// Opens the database, prepares `sql` (then `bind` sets its parameters, when given), hands every row
// to `row` and closes it all; answers the milliseconds taken by the whole.
double TimedQuery(const std::filesystem::path& db, const char* sql,
                  const std::function<void(sqlite3_stmt*)>& row,
                  const std::function<void(sqlite3_stmt*)>& bind = {});

}  // namespace plr::bench
