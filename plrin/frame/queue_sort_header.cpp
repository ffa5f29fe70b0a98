/*
 * Turns a header's order text into terms that a window's own rows can be sorted by. ApplyOrder
 * parses the text into order_ and asks the window to refill; the refill is expected to pass its
 * rows through SortRows, which compares them term by term with CompareForOrder.
 */
#include "plrin/frame/queue_sort_header.h"

#include "platform/core/text.h"

namespace plr::in {

std::vector<SortTerm> ParseSortTerms(std::string_view expression) {
  std::vector<SortTerm> terms;
  std::size_t start = 0;
  while (start <= expression.size()) {
    std::size_t end = expression.find(',', start);
    if (end == std::string_view::npos) end = expression.size();
    std::string_view part = core::ClipView(expression.substr(start, end - start));
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    SortTerm t;
    if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
      t.descending = part.front() == '-';
      part.remove_prefix(1);
    }
    // Seven characters are the bare "UPPER()", so a longer part has a name inside: "UPPER(AB)" has
    // 9, and substr(6, 2) leaves "AB".
    if (part.size() > 7 && core::Upper(part.substr(0, 6)) == "UPPER(" && part.back() == ')') {
      t.noCase = true;
      part = part.substr(6, part.size() - 7);
    }
    t.field = core::Upper(part);
    if (!t.field.empty()) terms.push_back(std::move(t));
    start = end + 1;
  }
  return terms;
}

int CompareForOrder(const SortTerm& term, const core::Value& a, const core::Value& b) {
  if (term.noCase) {
    return core::Upper(core::ValueToString(a)).compare(core::Upper(core::ValueToString(b)));
  }
  return core::CompareValues(a, b);
}

QueueSortHeader::QueueSortHeader(ui::WindowManager& manager, int listControl, std::function<void()> refill)
    : SortHeader(manager, listControl), refill_(std::move(refill)) {}

void QueueSortHeader::ApplyOrder(const std::string& expression) {
  // Stored before the refill, because SortRows reads order_ during it.
  order_ = ParseSortTerms(expression);
  if (refill_) refill_();
}

void QueueSortHeader::Reset() {
  ClearSort();
  order_.clear();
}

}  // namespace plr::in
