/*
 * Fills drop lists and combos from a row source, copies the chosen row's value into a target, and
 * turns toolbar button presses into calls on a browse. The window's control reads its items
 * straight from the FileDrop, while events come through the window manager. Loading happens on the
 * first Reset or event, whichever comes first; later resets only follow the target unless forced.
 */
#include "platform/ui/file_drop.h"

#include <algorithm>

#include "platform/core/text.h"

namespace plr::ui {

// --- FileDrop ---

FileDrop::FileDrop(WindowManager& manager, int control, RowSource& source)
    : wm_(manager), control_(control), source_(source) {
  wm_.window().Ctl(control_).list = this;
  wm_.AddItem(*this);
}

FileDrop::~FileDrop() {
  if (wm_.HasWindow() && !wm_.killed()) {
    wm_.RemoveItem(*this);
    wm_.window().Ctl(control_).list = nullptr;
  }
}

void FileDrop::SetFilter(std::string expression, std::vector<BindingPtr> params) {
  filter_ = std::move(expression);
  params_ = std::move(params);
}

void FileDrop::SetTarget(BindingPtr target, BindingPtr value) {
  target_ = std::move(target);
  value_ = std::move(value);
}

// The bindings of ranges and filter are read here, so a change to their values shows only after
// the next reload.
void FileDrop::ResetQueue() {
  source_.SetOrder(order_);
  std::vector<RangeLimit> ranges;
  for (const auto& [field, value] : ranges_) ranges.push_back({field, value->Get(), core::Value(), true});
  source_.SetRanges(ranges);
  std::vector<core::Value> params;
  for (const auto& p : params_) params.push_back(p->Get());
  source_.SetFilter(filter_, params);
  source_rows_.clear();
  rows_.clear();
  std::vector<SourceRow> page;
  source_.FirstPage(1000, page);
  // The limit is tested between pages. Ten full pages of 1000 reach 10000 and end the loop; the
  // page fetched after them is dropped.
  while (!page.empty() && source_rows_.size() < kMaxItems) {
    for (auto& r : page) source_rows_.push_back(std::move(r));
    page.clear();
    source_.PageAfter(source_rows_.back(), 1000, page);
  }
  values_.clear();
  // Load comes before the bindings are read, because they give the fields of the row loaded last.
  // A value is stored even without a value binding, which keeps the three vectors in step by
  // index.
  for (const auto& r : source_rows_) {
    source_.Load(r);
    values_.push_back(value_ ? value_->Get() : core::Value());
    ListRow row;
    for (const auto& f : fields_) {
      ListCell cell;
      cell.text = core::Clip(ValueText(f->Get()));
      row.cells.push_back(std::move(cell));
    }
    rows_.push_back(std::move(row));
  }
  loaded_ = true;
  ShowTarget();
}

void FileDrop::ShowTarget() {
  // The item whose value is the target's shows as chosen; a drop list whose value is none of its
  // items shows the value as it stands (a stored value is never blanked by being read back).
  Control& c = wm_.window().Ctl(control_);
  c.selected = 0;
  if (!target_ || !value_) return;
  const core::Value current = target_->Get();
  // Remembered even when no item matches, since Reset compares the target with it to notice a
  // change.
  shown_ = current;
  for (std::size_t i = 0; i < rows_.size() && i < values_.size(); ++i) {
    if (core::CompareValues(values_[i], current) == 0) {
      c.selected = static_cast<int>(i) + 1;
      if (c.kind == ControlKind::kDropList && !rows_[i].cells.empty()) c.screen = rows_[i].cells[0].text;
      break;
    }
  }
  if (c.kind == ControlKind::kDropList && c.selected == 0) c.screen = core::Clip(ValueText(current));
  wm_.window().Touch();
}

void FileDrop::TakeNewSelection(int item) {
  // Items count from 1, so 0 (nothing chosen) is ignored and item 3 is source_rows_[2].
  if (item < 1 || item > RowCount()) return;
  source_.Load(source_rows_[static_cast<std::size_t>(item - 1)]);
  if (target_ && value_) target_->Set(value_->Get());
  wm_.window().Display();
}

Level FileDrop::TakeEvent(const Event& e) {
  if (!loaded_) ResetQueue();
  if (e.control == control_ && e.kind == EventKind::kNewSelection) {
    TakeNewSelection(wm_.window().Ctl(control_).selected);
  }
  return Level::kBenign;
}

void FileDrop::Reset(bool force) {
  if (!loaded_ || force) {
    ResetQueue();
  } else if (target_ && core::CompareValues(target_->Get(), shown_) != 0) {
    // The chosen item follows the target only when the target has changed (Load Defaults, the
    // history key, a record read): an item the user has just picked, whose selection event is still
    // to come, stays picked.
    ShowTarget();
  }
}

void FileDrop::Kill() {
  // The destructor leaves the window alone once the manager is killed, so the control's pointer to
  // this list is cleared here.
  if (wm_.HasWindow()) wm_.window().Ctl(control_).list = nullptr;
}

Level FileDropCombo::TakeEvent(const Event& e) {
  if (e.control == control_ && e.kind == EventKind::kAccepted) {
    if (!loaded_) ResetQueue();
    Window& w = wm_.window();
    const std::string typed = core::Clip(w.Screen(control_));
    // An emptied combo counts as known, so clearing it never starts the ask procedure.
    bool known = typed.empty();
    for (const auto& r : rows_) {
      if (!r.cells.empty() && core::CompareText(r.cells[0].text, typed) == 0) known = true;
    }
    if (!known && askProcedure_ != 0) {
      // Any answer but completed leaves both the items and the typed text as they are.
      if (wm_.Run(askProcedure_, request::kInsert) == response::kCompleted) ResetQueue();
    }
    return Level::kBenign;
  }
  return FileDrop::TakeEvent(e);
}

// --- Toolbar ---

Toolbar::Toolbar(WindowManager& manager) : wm_(manager) {
  wm_.AddItem(*this);
}

Toolbar::~Toolbar() {
  if (wm_.HasWindow() && !wm_.killed()) wm_.RemoveItem(*this);
}

void Toolbar::AddTarget(Browse& browse) {
  targets_.push_back(&browse);
}

Browse* Toolbar::target() const {
  if (last_) return last_;
  return targets_.empty() ? nullptr : targets_.front();
}

void Toolbar::SetAlerts() {}

Level Toolbar::TakeEvent(const Event& e) {
  if (e.kind == EventKind::kSelected || e.kind == EventKind::kNewSelection) {
    // Focus on a control that is no target's list, such as a toolbar button, leaves last_ alone,
    // so the press still reaches the list used before.
    for (Browse* b : targets_) {
      if (b->listControl() == e.control) last_ = b;
    }
  }
  if (e.kind != EventKind::kAccepted || e.control == 0) return Level::kBenign;
  const std::string& eq = wm_.window().Ctl(e.control).equate;
  if (eq.rfind("?Toolbar:", 0) != 0) return Level::kBenign;
  Browse* b = target();
  // The prefix has 9 characters: "?Toolbar:PageUp" gives "PageUp". The match is case-sensitive.
  const std::string action = eq.substr(9);
  // Help comes before the test for a list, so it works in a window without one.
  if (action == "Help") {
    wm_.env().ShowHelp(wm_, wm_.helpTopic());
    return Level::kNotify;
  }
  if (!b) return Level::kNotify;
  // The flags differ in sense: true means the bottom for ScrollEnd, but upwards for ScrollPage and
  // ScrollOne.
  if (action == "Top")
    b->ScrollEnd(false);
  else if (action == "Bottom")
    b->ScrollEnd(true);
  else if (action == "PageUp")
    b->ScrollPage(true);
  else if (action == "PageDown")
    b->ScrollPage(false);
  else if (action == "Up")
    b->ScrollOne(true);
  else if (action == "Down")
    b->ScrollOne(false);
  else if (action == "Insert")
    b->Ask(request::kInsert);
  else if (action == "Change")
    b->Ask(request::kChange);
  else if (action == "Delete")
    b->Ask(request::kDelete);
  else if (action == "Select" && b->selecting())
    b->TakeSelect();
  return Level::kNotify;
}

}  // namespace plr::ui
