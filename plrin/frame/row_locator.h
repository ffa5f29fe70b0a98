// RowLocator: the locator of a list that its window fills from its own rows (not a browse over a
// view). While the list has the focus, a typed character moves the highlight to the first row,
// in the order shown, whose locator field is at or after what was typed (at or before it when that
// field's order is descending). A step locator takes each character on its own; an incremental
// locator adds them up and Backspace takes one back. Texts compare without regard to case; a
// number field compares numerically when what was typed is a number.
//
// The field is the list's own (its key's field) until a column order is chosen in the list's sort
// header; then it is the first term of that order, and what was typed is forgotten (Aim).
//
//   in::RowLocator locator_{*this, in::RowLocator::Kind::kIncremental, "INB:SORTID",
//                           [this](std::size_t row, std::string_view field) { return ...; }};
//   locator_.Arm(batchList_, {ui::key::kSpace});   // when the window has opened; Space stays the list's
//   locator_.Aim(sort_.order());                   // whenever the list is filled again
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/event_hook.h"
#include "plrin/frame/queue_sort_header.h"

namespace plr::in {

class RowLocator {
 public:
  enum class Kind { kStep, kIncremental };
  // The value of a field of the row shown at `row` (0-based, in the order shown).
  using ValueOf = std::function<core::Value(std::size_t row, std::string_view field)>;

  RowLocator(ui::WindowManager& manager, Kind kind, std::string ownField, ValueOf value);
  ~RowLocator();
  RowLocator(const RowLocator&) = delete;
  RowLocator& operator=(const RowLocator&) = delete;

  // Puts the locator on a list of the open window: alerts every key that types a character
  // (letters with and without Shift, digits, the space, key::kAnySymbol for the others) and
  // Backspace on it, except the keys in `keep`, which stay the window's own.
  void Arm(int listControl, std::vector<ui::KeyCode> keep = {});
  // Locates on the first term of `order`, or on the list's own field when it is empty; forgets
  // what was typed when the field or its direction changes.
  void Aim(const std::vector<SortTerm>& order);
  // Forgets what was typed.
  void Reset() { text_.clear(); }

  // True when the event was a locator key on the list (the highlight has moved).
  bool TakeEvent(const ui::Event& event);

  const std::string& text() const { return text_; }
  const std::string& field() const { return term_.field; }

 private:
  void Locate();

  ui::WindowManager& wm_;
  EventHook<RowLocator> hook_;
  bool registered_ = false;
  Kind kind_;
  std::string ownField_;
  SortTerm term_;
  ValueOf value_;
  int list_ = 0;
  std::vector<ui::KeyCode> keep_;
  std::string text_;
};

}  // namespace plr::in
