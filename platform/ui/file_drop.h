// Drop lists and combos over a file (the class library's FileDropClass and FileDropComboClass) and
// a toolbar that drives the list in view. (The window resizer is window_resizer.h.)
#pragma once

#include <map>
#include <vector>

#include "platform/ui/browse.h"
#include "platform/ui/window_resizer.h"

namespace plr::ui {

// A drop list whose items are the rows of a (small) file: the first field is the text shown, and
// choosing an item copies a field of its row into the target value.
class FileDrop : public WindowComponent, public ListData {
 public:
  FileDrop(WindowManager& manager, int control, RowSource& source);
  ~FileDrop() override;
  void SetOrder(std::string keyOrTerms) { order_ = std::move(keyOrTerms); }
  void AddRange(std::string field, BindingPtr value) {
    ranges_.push_back({std::move(field), std::move(value)});
  }
  void SetFilter(std::string expression, std::vector<BindingPtr> params = {});
  // The fields shown (the first is the item's text; more fields for multi-column drop lists).
  void AddField(BindingPtr display) { fields_.push_back(std::move(display)); }
  // Choosing an item: target := value (a field of the chosen row).
  void SetTarget(BindingPtr target, BindingPtr value);
  // Reloads the items from the file.
  virtual void ResetQueue();
  // An item was chosen (the row is in the buffers).
  virtual void TakeNewSelection(int item);

  int RowCount() const override { return static_cast<int>(rows_.size()); }
  const ListRow& Row(int index) const override { return rows_[static_cast<std::size_t>(index)]; }

  Level TakeEvent(const Event& e) override;
  void Reset(bool force) override;
  void Kill() override;

 protected:
  void ShowTarget();
  WindowManager& wm_;
  int control_;
  RowSource& source_;
  std::string order_;
  std::vector<std::pair<std::string, BindingPtr>> ranges_;
  std::string filter_;
  std::vector<BindingPtr> params_;
  std::vector<BindingPtr> fields_;
  BindingPtr target_, value_;
  std::vector<SourceRow> source_rows_;
  std::vector<ListRow> rows_;
  std::vector<core::Value> values_;  // the value field of each item
  bool loaded_ = false;
  core::Value shown_;  // the target's value when it was last shown
  // Drop lists hold at most this many items.
  static constexpr std::size_t kMaxItems = 10000;
};

// A combo over a file: the user may pick an item or type a value. A typed value that is not among
// the items is kept as typed, or, when an ask procedure is set, offered to that procedure (request
// 1) to be added; the items are reloaded when it answers 1.
class FileDropCombo : public FileDrop {
 public:
  using FileDrop::FileDrop;
  void SetAskProcedure(int number) { askProcedure_ = number; }
  Level TakeEvent(const Event& e) override;

 private:
  int askProcedure_ = 0;
};

// Standard toolbar buttons act on the list in view: ?Toolbar:Top, ?Toolbar:PageUp, ?Toolbar:Up,
// ?Toolbar:Down, ?Toolbar:PageDown, ?Toolbar:Bottom, ?Toolbar:Insert, ?Toolbar:Change,
// ?Toolbar:Delete, ?Toolbar:Select and ?Toolbar:Help (whichever the window defines).
class Toolbar : public WindowComponent {
 public:
  explicit Toolbar(WindowManager& manager);
  ~Toolbar() override;
  // Lists the toolbar drives; the one whose list had the focus last is in view (else the first).
  void AddTarget(Browse& browse);
  Browse* target() const;
  Level TakeEvent(const Event& e) override;
  void SetAlerts() override;

 private:
  WindowManager& wm_;
  std::vector<Browse*> targets_;
  Browse* last_ = nullptr;
};

}  // namespace plr::ui
