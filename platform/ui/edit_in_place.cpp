/*
 * Edits a browse row through one control for each column that has an editor, and writes the row
 * through a form file. Begin readies the record and creates the controls; TakeEvent then moves
 * between columns or closes the row with SaveRow and End. Going on to another row takes a fixed
 * order: save, End, scroll the browse, Begin. The controls and the current column belong to one
 * row and are dropped at its end, while the editors stay for the next.
 */
#include "platform/ui/edit_in_place.h"

#include <algorithm>

namespace plr::ui {

Control EditClass::ControlOf(ControlKind kind) const {
  Control c;
  c.kind = kind;
  c.picture = picture;
  c.required = required;
  return c;
}

Control EditEntry::MakeControl() const {
  Control c = ControlOf(ControlKind::kEntry);
  c.upper = upper;
  c.capitalise = capitalise;
  c.align = align;
  return c;
}

Control EditDropList::MakeControl() const {
  Control c = ControlOf(ControlKind::kDropList);
  c.from = items;
  c.vscroll = true;
  return c;
}

EditInPlace::EditInPlace(WindowManager& manager, Browse& browse, FormFile& file)
    : wm_(manager), browse_(browse), file_(file) {
  browse_.SetEditInPlace(this);
  wm_.AddItem(*this);
}

EditInPlace::~EditInPlace() {
  if (wm_.HasWindow() && !wm_.killed()) wm_.RemoveItem(*this);
}

void EditInPlace::AddEditor(int column, std::unique_ptr<EditClass> editor) {
  editors_.emplace_back(column, std::move(editor));
  // NextColumn and the uses of front() and back() rely on this order: editors added for columns 3
  // and 1 are kept as 1, 3.
  std::sort(editors_.begin(), editors_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

int EditInPlace::EditorControl(int column) const {
  for (const auto& [col, id] : controls_) {
    if (col == column) return id;
  }
  // Control numbers start at 1, so 0 can stand for no control.
  return 0;
}

int EditInPlace::Run(int request) {
  // A row still open is closed first: saved if SaveRow accepts it, otherwise ended as cancelled.
  if (active_) End(SaveRow());
  if (editors_.empty()) return response::kCancelled;
  Begin(request);
  return 0;
}

void EditInPlace::Begin(int request) {
  Window& w = wm_.window();
  request_ = request;
  if (request == request::kInsert) {
    // The browse primes the buffer first, and the file is then primed with suppressClear set so
    // that those values are kept.
    browse_.PrimeRecord();
    std::string error;
    if (!file_.Prime(true, &error)) {
      Message(error, "", MessageIcon::kNone);
      return;
    }
    row_ = browse_.InsertEditRow();
  } else {
    row_ = browse_.selected();
    // The highlighted record must be in the buffer before the snapshot is taken, because Update
    // later compares the stored row with that snapshot.
    browse_.UpdateViewRecord();
    file_.TakeSnapshot();
  }
  // Copies: creating controls moves the window's controls.
  const std::string listEquate = w.Ctl(browse_.listControl()).equate;
  const int listParent = w.Ctl(browse_.listControl()).parent;
  const Rect listAt = w.Ctl(browse_.listControl()).at;
  for (const auto& [column, editor] : editors_) {
    Control c = editor->MakeControl();
    // For a list "?Browse:1" the editor of column 2 is named "?Browse:1:EIP:2".
    c.equate = listEquate + ":EIP:" + std::to_string(column);
    c.parent = listParent;
    c.at = listAt;
    c.binding = editor->field;
    // As alert keys these reach TakeEvent as kAlertKey events, where they move between cells and
    // rows.
    for (KeyCode k : {key::kEnter, key::kTab, kShiftMod | key::kTab, key::kUp, key::kDown, key::kEsc}) {
      c.alerts.push_back(k);
    }
    const int id = w.CreateControl(std::move(c));
    controls_.emplace_back(column, id);
    w.Display(id);
  }
  // TakeEvent passes over everything until this is set, and FocusColumn posts an event meant for
  // it.
  active_ = true;
  FocusColumn(editors_.front().first);
}

void EditInPlace::End(bool saved) {
  Window& w = wm_.window();
  for (const auto& [column, id] : controls_) w.DestroyControl(id);
  // The row counts as closed before the browse is reset, so an event arriving from here on is not
  // taken as one of its own.
  controls_.clear();
  active_ = false;
  column_ = 0;
  lastResponse_ = saved ? response::kCompleted : response::kCancelled;
  // A new row that was not saved gives up what Prime set up for it.
  if (!saved && request_ == request::kInsert) file_.CancelPrime();
  if (saved && request_ != request::kDelete) {
    browse_.ResetFromBuffer();
  } else {
    browse_.ResetFromView();
  }
  if (w.CanFocus(browse_.listControl())) w.SetFocus(browse_.listControl());
}

void EditInPlace::FocusColumn(int column) {
  column_ = column;
  Window& w = wm_.window();
  const int id = EditorControl(column);
  if (id) {
    w.SetFocus(id);
    w.Post(EventKind::kSelected, id);
  }
}

// Answers 0 when the row has no further editor that way. With editors in columns 1, 3 and 4, from
// 3 the next is 4 and backwards 1; from 4 there is no next.
int EditInPlace::NextColumn(int from, bool backwards) const {
  if (backwards) {
    for (auto it = editors_.rbegin(); it != editors_.rend(); ++it) {
      if (it->first < from) return it->first;
    }
  } else {
    for (const auto& [column, editor] : editors_) {
      if (column > from) return column;
    }
  }
  return 0;
}

// Accepts every editor's text first, then checks required columns, then writes. The first column
// that fails gets the focus, and nothing is written.
bool EditInPlace::SaveRow() {
  Window& w = wm_.window();
  // A column is named by its heading.
  auto header = [&](int column) {
    const auto& cols = w.Ctl(browse_.listControl()).format.columns;
    // A column number beyond the list's format has no heading, so the number itself is used.
    return column <= static_cast<int>(cols.size()) ? cols[static_cast<std::size_t>(column - 1)].header
                                                   : std::to_string(column);
  };
  for (const auto& [column, id] : controls_) {
    if (!w.Update(id)) {
      Message(InvalidEntryText(w.Ctl(id), w.Screen(id), header(column)), "Invalid Entry",
              MessageIcon::kExclamation);
      FocusColumn(column);
      return false;
    }
  }
  for (const auto& [column, editor] : editors_) {
    // The check reads the bound field and not the screen, so it has to follow the loop that
    // accepts the controls.
    if (editor->required && ValueIsBlank(editor->field->Get())) {
      Message("A value is required for " + header(column) + ".", "Required Field", MessageIcon::kExclamation);
      FocusColumn(column);
      return false;
    }
  }
  std::string error;
  const FormFile::Result r = request_ == request::kInsert ? file_.Insert(&error) : file_.Update(&error);
  switch (r) {
    case FormFile::Result::kOk:
      return true;
    case FormFile::Result::kChanged:
      Message(
          "This record was changed by another user after you started editing it.|"
          "Your changes have not been saved.",
          "Record Changed", MessageIcon::kExclamation);
      // The editors now show the stored row in place of what was typed. With FileManagerRecord the
      // reload also renews the snapshot, so a later save is compared with this row.
      file_.Reload();
      w.Display();
      return false;
    case FormFile::Result::kDuplicate:
      Message(error, "Duplicate Key", MessageIcon::kExclamation);
      return false;
    default:
      Message(error, "", MessageIcon::kNone);
      return false;
  }
}

int EditInPlace::DeleteRow() {
  // Loaded and snapshotted as for a change, so that the file can refuse to delete a row that
  // differs from the one read here.
  browse_.UpdateViewRecord();
  file_.TakeSnapshot();
  std::string error;
  const FormFile::Result r = file_.Delete(&error);
  if (r == FormFile::Result::kOk) return response::kCompleted;
  Message(error, "", MessageIcon::kNone);
  return response::kCancelled;
}

void EditInPlace::MoveRow(bool up) {
  // Kept aside because End sets column_ to 0.
  const int column = column_;
  if (!SaveRow()) return;
  End(true);
  // After a save the saved row is highlighted; edit its neighbour.
  browse_.ScrollOne(up);
  Begin(request::kChange);
  FocusColumn(column);
}

Level EditInPlace::TakeEvent(const Event& e) {
  if (!active_) return Level::kBenign;
  int column = 0;
  for (const auto& [col, id] : controls_) {
    if (id == e.control) column = col;
  }
  if (column == 0) {
    // The focus moved to a control that is not an editor of this row.
    if (e.kind == EventKind::kSelected && e.control != 0 && e.control != browse_.listControl()) {
      // Moving to the list itself does not count as leaving. With kNone neither branch applies,
      // and the row stays open while the focus is elsewhere.
      if (focusLossAction == Action::kSave) {
        End(SaveRow() || !active_);
      } else if (focusLossAction == Action::kIgnore) {
        End(false);
      }
    }
    return Level::kBenign;
  }
  Window& w = wm_.window();
  if (e.kind == EventKind::kAccepted) {
    // The text goes into the field before the hook runs, so the hook sees the new value, and the
    // row is redrawn after it to show what the hook changed.
    w.Update(e.control);
    TakeColumnAccepted(column);
    browse_.RefreshRow(row_);
    return Level::kNotify;
  }
  if (e.kind == EventKind::kSelected) {
    column_ = column;
    return Level::kNotify;
  }
  if (e.kind != EventKind::kAlertKey) return Level::kBenign;
  // Also done ahead of the keys, so that TakeCellLeft finds the typed value in the field.
  w.Update(e.control);
  switch (e.key) {
    case key::kEsc:
      End(false);
      return Level::kNotify;
    case key::kEnter:
      TakeCellLeft(column);
      // When the save is refused the row stays open with its editors.
      if (SaveRow()) End(true);
      return Level::kNotify;
    case key::kTab:
    case kShiftMod | key::kTab: {
      TakeCellLeft(column);
      const bool back = e.key != key::kTab;
      // With editors in columns 1 and 3, Tab in 3 finds no next column, so the row is saved and
      // the one below opens at 1. Shift+Tab in 1 opens the one above at 3.
      const int next = NextColumn(column, back);
      if (next) {
        FocusColumn(next);
        return Level::kNotify;
      }
      if (!SaveRow()) return Level::kNotify;
      // The order matters: End highlights the saved row, the scroll moves on from it, and Begin
      // edits whichever row is then selected.
      End(true);
      if (back) {
        browse_.ScrollOne(true);
      } else {
        browse_.ScrollOne(false);
      }
      Begin(request::kChange);
      FocusColumn(back ? editors_.back().first : editors_.front().first);
      return Level::kNotify;
    }
    case key::kUp:
    case key::kDown:
      TakeCellLeft(column);
      MoveRow(e.key == key::kUp);
      return Level::kNotify;
    default:
      return Level::kBenign;
  }
}

// Closes an open row without saving. Unlike End it leaves the browse and the focus alone, but a
// new row is still withdrawn.
void EditInPlace::Kill() {
  if (active_ && wm_.HasWindow()) {
    for (const auto& [column, id] : controls_) wm_.window().DestroyControl(id);
    controls_.clear();
    if (request_ == request::kInsert) file_.CancelPrime();
    active_ = false;
  }
}

}  // namespace plr::ui
