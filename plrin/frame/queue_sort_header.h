// QueueSortHeader: the column sort header of a list that its window fills from its own rows (a
// working queue, not a browse over a view).
//
// A header choice does not reach a view: the window keeps its rows in its own order and, whenever it
// fills the list, puts them through SortRows with the chosen order; ApplyOrder only records the
// order and asks the window to fill the list again. An empty order (Shift+click) gives the rows back
// in the window's own order.
//
//   in::QueueSortHeader header(*this, Id("?List"), [this] { FillRows(); });
//   header.Init({"", "INB:BatchID", "", "INB:Description"}, nullptr);   // "" = not sortable
//   header.USESORTCOLORS = 0;
//   ...
//   header.SortRows(rows, [](const Row& r, std::string_view field) -> core::Value { ... });
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"
#include "plrin/frame/sort_header.h"

namespace plr::in {

// One term of an order text: "-UPPER(INB:DESCRIPTION)" is field "INB:DESCRIPTION", descending, no case.
struct SortTerm {
  std::string field;  // as the header names it (upper case)
  bool descending = false;
  bool noCase = false;
};
// The terms of an order text ("+UPPER(A),-B"); empty for an empty text.
std::vector<SortTerm> ParseSortTerms(std::string_view expression);
// Compares two values of one term (texts of a no-case term without regard to case); <0, 0, >0.
int CompareForOrder(const SortTerm& term, const core::Value& a, const core::Value& b);

class QueueSortHeader : public SortHeader {
 public:
  QueueSortHeader(ui::WindowManager& manager, int listControl, std::function<void()> refill);

  // Records the order and has the window fill its list again.
  void ApplyOrder(const std::string& expression) override;
  const std::vector<SortTerm>& order() const { return order_; }
  // Forgets the chosen order and the header marks (the caller refills when it wants its own order).
  void Reset();

  // Orders rows by the chosen order (stable: rows of equal values keep the window's own order);
  // nothing changes while no order is chosen. `value(row, field)` answers a row's value of a field.
  template <class Row, class ValueOf>
  void SortRows(std::vector<Row>& rows, ValueOf value) const {
    if (order_.empty()) return;
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
      for (const SortTerm& t : order_) {
        const int c = CompareForOrder(t, value(a, t.field), value(b, t.field));
        if (c != 0) return t.descending ? c > 0 : c < 0;
      }
      return false;
    });
  }

 private:
  std::function<void()> refill_;
  std::vector<SortTerm> order_;
};

}  // namespace plr::in
