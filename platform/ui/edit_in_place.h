// Edit in place: the cells of a browse row are edited directly in the list, one editor per column.
//
// Add opens a new row after the highlighted one, Change edits the highlighted row. Keys while
// editing (the defaults; each can be changed):
//   Enter        saves the row and ends editing
//   Tab          next column; after the last column the row is saved and editing goes on in the
//                first column of the next row (Shift+Tab goes back the same way)
//   Up / Down    save the row and edit the same column of the neighbouring row
//   Esc          ends editing without saving (a new row is withdrawn)
//   focus moving out of the list's editors: saves the row and ends editing
// A row whose required column is blank is not saved: the user is told and the editor keeps the focus.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/browse.h"

namespace plr::ui {

// The editor of one column (the class library's EditClass and its variants).
class EditClass {
 public:
  virtual ~EditClass() = default;
  // The control the editor puts over the cell (kind, picture, case, required, items).
  virtual Control MakeControl() const = 0;
  BindingPtr field;  // the record field the column edits
  std::string picture;
  bool required = false;

 protected:
  // A control of the kind with what every editor sets (picture, required).
  Control ControlOf(ControlKind kind) const;
};

// A text or number entry.
class EditEntry : public EditClass {
 public:
  Control MakeControl() const override;
  bool upper = false;
  bool capitalise = false;
  char align = 0;
};

// A drop-down list of values (items fixed or filled by the procedure before editing starts).
class EditDropList : public EditClass {
 public:
  Control MakeControl() const override;
  std::vector<DropItem> items;
};

class EditInPlace : public WindowComponent {
 public:
  enum class Action { kNone, kSave, kIgnore };
  EditInPlace(WindowManager& manager, Browse& browse, FormFile& file);
  ~EditInPlace() override;

  // Editor of a list column (1-based); columns without an editor are skipped.
  void AddEditor(int column, std::unique_ptr<EditClass> editor);

  // Starts editing (request 1 insert, 2 change); answers 1 when the row was saved, 2 when cancelled,
  // or 0 while editing goes on (the answer comes with the events that end it).
  int Run(int request);
  // Deletes the highlighted record (the browse asked for confirmation); answers the response.
  int DeleteRow();
  bool active() const { return active_; }
  int editRow() const { return row_; }
  int editColumn() const { return column_; }
  // The control editing a column while a row is edited (0 when none).
  int EditorControl(int column) const;

  Action focusLossAction = Action::kSave;

  // Hooks: a cell's value was accepted (look up dependent values here), a cell is left.
  virtual void TakeColumnAccepted(int /*column*/) {}
  virtual void TakeCellLeft(int /*column*/) {}

  Level TakeEvent(const Event& e) override;
  void Kill() override;

 protected:
  // Saves the row: required columns, then insert or update through the file. True when saved.
  virtual bool SaveRow();
  void Begin(int request);
  void End(bool saved);
  void FocusColumn(int column);
  int NextColumn(int from, bool backwards) const;
  void MoveRow(bool up);

  WindowManager& wm_;
  Browse& browse_;
  FormFile& file_;
  std::vector<std::pair<int, std::unique_ptr<EditClass>>> editors_;
  std::vector<std::pair<int, int>> controls_;  // column -> control
  bool active_ = false;
  int request_ = 0;
  int row_ = 0;
  int column_ = 0;
  int lastResponse_ = 0;
};

}  // namespace plr::ui
