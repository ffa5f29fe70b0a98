/*
 * Moves a list's highlight to the row that matches typed characters. Arm registers the hook and
 * asks the window for the typing keys, TakeEvent collects their text, and Locate searches the rows
 * through the caller's value function. Aim must follow each change of the shown order, since
 * Locate takes the first match and relies on the rows being sorted by term_.
 */
#include "plrin/frame/row_locator.h"

#include <algorithm>

#include "platform/core/decimal.h"
#include "platform/ui/keys.h"

namespace plr::in {

RowLocator::RowLocator(ui::WindowManager& manager, Kind kind, std::string ownField, ValueOf value)
    : wm_(manager), hook_(*this), kind_(kind), ownField_(std::move(ownField)), value_(std::move(value)) {
  term_.field = ownField_;
  term_.noCase = true;
}

RowLocator::~RowLocator() {
  if (registered_) wm_.RemoveItem(hook_);
}

void RowLocator::Arm(int listControl, std::vector<ui::KeyCode> keep) {
  // Until an Arm succeeds list_ stays 0, and TakeEvent then refuses every event.
  if (!wm_.HasWindow() || listControl == 0) return;
  // Arming again changes the list and the kept keys but must not add the hook twice.
  if (!registered_) {
    wm_.AddItem(hook_);
    registered_ = true;
  }
  list_ = listControl;
  keep_ = std::move(keep);
  ui::Window& w = wm_.window();
  auto alert = [&](ui::KeyCode k) {
    if (std::find(keep_.begin(), keep_.end(), k) == keep_.end()) w.Alert(list_, k);
  };
  for (ui::KeyCode c = '0'; c <= '9'; ++c) alert(c);
  for (ui::KeyCode c = 'A'; c <= 'Z'; ++c) {
    alert(c);
    alert(ui::kShiftMod | c);
  }
  alert(ui::key::kSpace);
  // Every other key that types a character ("-", "/", "." ...).
  alert(ui::key::kAnySymbol);
  if (kind_ == Kind::kIncremental) alert(ui::key::kBackspace);
}

void RowLocator::Aim(const std::vector<SortTerm>& order) {
  SortTerm next;
  if (order.empty()) {
    next.field = ownField_;
  } else {
    next = order.front();
  }
  // Forced here so that only field and direction decide whether the typed text is dropped; Locate
  // lifts it for numbers.
  next.noCase = true;
  if (next.field != term_.field || next.descending != term_.descending) text_.clear();
  term_ = std::move(next);
}

bool RowLocator::TakeEvent(const ui::Event& event) {
  if (list_ == 0 || event.kind != ui::EventKind::kAlertKey || event.control != list_) return false;
  // The window may alert a kept key itself, so it can still arrive here and has to be passed on.
  if (std::find(keep_.begin(), keep_.end(), event.key) != keep_.end()) return false;
  if (kind_ == Kind::kIncremental && event.key == ui::key::kBackspace) {
    // One character back (all the bytes of a character beyond ASCII).
    if (!text_.empty()) {
      // Bytes of the form 10xxxxxx continue a UTF-8 character. For "é" (C3 A9) the loop steps from
      // A9 back to C3, and both are erased.
      std::size_t last = text_.size() - 1;
      while (last > 0 && (static_cast<unsigned char>(text_[last]) & 0xC0) == 0x80) --last;
      text_.erase(last);
    }
    if (!text_.empty()) Locate();
    return true;
  }
  const std::string typed = ui::KeyText(event.key);
  if (typed.empty()) return false;
  if (kind_ == Kind::kStep) text_.clear();
  text_ += typed;
  Locate();
  return true;
}

void RowLocator::Locate() {
  ui::Window& w = wm_.window();
  ui::Control& list = w.Ctl(list_);
  const std::size_t rows = list.list != nullptr ? static_cast<std::size_t>(list.list->RowCount()) : 0;
  if (rows == 0 || text_.empty()) return;
  // A number field is compared as a number when the text is one; else every field as text.
  core::Value typed(text_);
  SortTerm term = term_;
  // The first row's value stands for the whole column, which is why an empty list has to return
  // earlier.
  const core::Value sample = value_(0, term.field);
  const bool numeric =
      !std::holds_alternative<std::string>(sample) && !std::holds_alternative<std::monostate>(sample);
  if (numeric) {
    if (const auto number = core::Decimal::Parse(text_)) {
      typed = core::Value(*number);
      // With noCase set, CompareForOrder would compare texts, where "10" comes before "9".
      term.noCase = false;
    }
  }
  std::size_t found = rows - 1;  // nothing at or after it: the last row
  // With ADAMS, BAKER, CLARK ascending and "b" typed, ADAMS is below "B" and BAKER is not, so r =
  // 1 and row 2 is selected.
  for (std::size_t r = 0; r < rows; ++r) {
    const int c = CompareForOrder(term, value_(r, term.field), typed);
    if (term.descending ? c <= 0 : c >= 0) {
      found = r;
      break;
    }
  }
  const int row = static_cast<int>(found) + 1;
  if (list.selected == row) return;
  list.selected = row;
  ui::Event e;
  e.kind = ui::EventKind::kNewSelection;
  e.control = list_;
  e.row = row;
  w.Post(e);
  w.Touch();
}

}  // namespace plr::in
