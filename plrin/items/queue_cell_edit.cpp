// TestAdiQueueHandler: the queue cell-editing window.
#include "plrin/items/queue_cell_edit.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/procedures.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

extern const char* const k_queue_cell_edit_windows;

namespace {

constexpr const char* kProcedure = "TestAdiQueueHandler";

void RegisterWindows() {
  // Runs once per program run; later calls find `done` already set and add nothing.
  static const bool done = [] {
    ui::ResourceRegistry::Instance().AddText(k_queue_cell_edit_windows, "queue_cell_edit.win");
    return true;
  }();
  (void)done;
}

struct WorkRow {
  core::Text<25> IQItemID;
  core::Text<60> IQDescription;
  core::Dec<31, 0> IQUPC;
};

// kRequested means an edit was asked for, but the editor is not placed yet: that happens when the
// posted kNewSelection event reaches NewSelection, which copies the row and moves on to kEditing.
// EndEdit returns to kNone.
enum class EditState { kNone = 0, kRequested = 1, kEditing = 2 };

class WorkList : public ui::ListData {
 public:
  std::vector<WorkRow> rows;
  int RowCount() const override { return static_cast<int>(rows.size()); }
  // Returns a reference to the one shared row_, so the result is valid until the next call.
  // `index` counts from 0, while the list's selected row counts from 1.
  const ui::ListRow& Row(int index) const override {
    const WorkRow& r = rows[static_cast<std::size_t>(index)];
    row_.cells.assign(3, {});
    row_.cells[0].text = ui::FormatValue(r.IQItemID.str(), "@s25");
    row_.cells[1].text = ui::FormatValue(r.IQDescription.str(), "@s60");
    row_.cells[2].text = ui::FormatValue(r.IQUPC.value(), "@n_30b");
    return row_;
  }

 private:
  mutable ui::ListRow row_;
};

// Edits a list held in memory with a single entry control. Keys on the list or the editor set the
// wanted row and column and post kNewSelection; NewSelection then places the editor or ends the
// edit. Splitting it this way lets the list change its highlight before the editor is moved over
// the cell.
class QueueCellWindow : public ui::WindowManager {
 public:
  QueueCellWindow() : WindowManager(kProcedure) {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    // The rows are loaded before the window opens, so the list has its data when it is attached
    // below.
    Load();
    SetPlaceAtStart(false);
    if (OpenWindow(kProcedure) != ui::Level::kBenign) return ui::Level::kFatal;
    ui::Window& w = window();
    // The kept position is taken at every opening.
    if (core::IniFile* ini = env().Settings()) {
      w.at.x = static_cast<int>(ini->GetLong(kProcedure, "XPos", w.at.x));
      w.at.y = static_cast<int>(ini->GetLong(kProcedure, "YPos", w.at.y));
      w.at.width = static_cast<int>(ini->GetLong(kProcedure, "Width", w.at.width));
      w.at.height = static_cast<int>(ini->GetLong(kProcedure, "Height", w.at.height));
    }
    list_ = Id("?List");
    // The window keeps a pointer to the work_ member; Kill takes it away again before the rows are
    // cleared.
    w.Ctl(list_).list = &work_;
    if (!work_.rows.empty()) w.Ctl(list_).selected = 1;
    // Alerted keys arrive in TakeEvent as kAlertKey events and are handled by ListKey.
    for (ui::KeyCode k :
         {ui::key::kMouseLeft2, ui::key::kEnter, ui::key::kF5, ui::key::kDelete, ui::key::kInsert}) {
      w.Alert(list_, k);
    }
    // The cell editor, made once and kept hidden beside the list until a cell is edited.
    ui::Control editor;
    editor.kind = ui::ControlKind::kEntry;
    editor.equate = "?CellEditor";
    editor.hidden = true;
    editor.at = {w.Ctl(list_).at.x + w.Ctl(list_).at.width + 2, w.Ctl(list_).at.y, 60, 10};
    for (ui::KeyCode k : {ui::key::kUp, ui::key::kDown, ui::key::kLeft, ui::key::kRight, ui::key::kEnter,
                          ui::key::kTab, ui::kShiftMod | ui::key::kTab, ui::key::kEsc}) {
      editor.alerts.push_back(k);
    }
    editor_ = w.CreateControl(std::move(editor));
    // Both functions look up the row and column when they are called, so the same control serves
    // every row and both editable columns.
    w.Ctl(editor_).binding = std::make_shared<ui::FunctionBinding>(
        [this]() -> core::Value {
          WorkRow* r = Current();
          if (!r) return std::string();
          if (current_ == 3) return r->IQUPC.value();
          return r->IQDescription.str();
        },
        [this](const core::Value& v) {
          WorkRow* r = Current();
          if (!r) return;
          if (current_ == 3) {
            // A number too long for the UPC field raises DecimalOverflow, and the row keeps its
            // former UPC.
            try {
              r->IQUPC = ui::ValueDecimal(v);
            } catch (const core::DecimalOverflow&) {
            }
          } else if (current_ == 2) {
            r->IQDescription = ui::ValueText(v);
          }
        });
    w.SetFocus(list_);
    return ui::Level::kBenign;
  }

  ui::Level Kill() override {
    if (HasWindow()) window().Ctl(list_).list = nullptr;
    work_.rows.clear();
    copy_.reset();
    return WindowManager::Kill();
  }

  ui::Level TakeEvent() override {
    const ui::Event& e = event();
    // Leaving the edit: any other control, or the list itself accepted, undoes the row's changes.
    if (state_ != EditState::kNone && e.control != 0 && e.control != editor_ &&
        (e.control != list_ || e.kind == ui::EventKind::kAccepted)) {
      Escape();
    }
    if (e.control == list_) {
      if (e.kind == ui::EventKind::kAlertKey) {
        ListKey(e.key);
        return ui::Level::kBenign;
      }
      if (e.kind == ui::EventKind::kNewSelection) {
        NewSelection();
        return ui::Level::kBenign;
      }
    }
    if (e.control == editor_ && e.kind == ui::EventKind::kAlertKey) {
      EditorKey(e.key);
      return ui::Level::kBenign;
    }
    return WindowManager::TakeEvent();
  }

  const std::vector<WorkRow>& rows() const { return work_.rows; }

 private:
  void Load() {
    // Reads through its own record, so the item in the shared INM buffer is left alone.
    plrdata::INMASTERRecord item;
    data::FileManager items(plrdata::INMASTERSchema(), item);
    items.SetFileOrder();
    while (items.TryNext() == data::Status::kOk)
      work_.rows.push_back({item.ItemID, item.Description, item.UPC});
    // The items are read in file order and sorted here by id.
    std::stable_sort(work_.rows.begin(), work_.rows.end(),
                     [](const WorkRow& a, const WorkRow& b) { return a.IQItemID < b.IQItemID; });
  }

  int Selected() const { return window_->Ctl(list_).selected; }
  // Gives the highlighted row, or null when none is selected. The pointer goes into the vector, so
  // it must not be kept across an insert or erase.
  WorkRow* Current() {
    const int s = Selected();
    if (s < 1 || s > static_cast<int>(work_.rows.size())) return nullptr;
    return &work_.rows[static_cast<std::size_t>(s - 1)];
  }
  void Highlight(int row) {
    ui::Window& w = window();
    // Keeps the row within 1 and the row count, or at 0 for an empty list. After the last of 5
    // rows is deleted, Highlight(5) selects row 4.
    w.Ctl(list_).selected = std::clamp(row, work_.rows.empty() ? 0 : 1, static_cast<int>(work_.rows.size()));
    w.Touch();
    w.Post(ui::EventKind::kNewSelection, list_);
  }

  // Only asks for the edit. Column 1 is not editable, so an edit that starts there opens in column
  // 2.
  void Start() {
    if (work_.rows.empty()) return;
    state_ = EditState::kRequested;
    working_ = chosenColumn_ > 0 ? chosenColumn_ : 1;
    window().Post(ui::EventKind::kNewSelection, list_);
  }

  void ListKey(ui::KeyCode key) {
    if (key == ui::key::kMouseLeft2 || key == ui::key::kEnter) {
      Start();
    } else if (key == ui::key::kInsert) {
      chosenColumn_ = 0;
      // The selected number counts from 1, so used as an index it points just behind the selected
      // row: with row 3 selected, the new row goes to index 3 and becomes row 4. In an empty list
      // it becomes row 1.
      const int at = std::min(Selected(), static_cast<int>(work_.rows.size()));
      work_.rows.insert(work_.rows.begin() + at, WorkRow{});
      window().Ctl(list_).selected = at + 1;
      window().Touch();
      Start();
    } else if (key == ui::key::kDelete) {
      const int s = Selected();
      if (s >= 1 && s <= static_cast<int>(work_.rows.size())) {
        work_.rows.erase(work_.rows.begin() + (s - 1));
        // The same number now names the row that followed the deleted one.
        Highlight(s);
      }
    }
    // F5 does nothing.
  }

  void NewSelection() {
    const int s = Selected();
    // Moving to another row accepts the edits of the row left behind: its copy is dropped and the
    // state goes back to kRequested, so the new row is copied next.
    if (state_ == EditState::kEditing && s != editRow_) {
      state_ = EditState::kRequested;
      copy_.reset();
    }
    WorkRow* r = Current();
    if (state_ == EditState::kRequested && r) {
      // Copied once on entering the row, not for each cell, so Esc undoes the changes to both the
      // description and the UPC.
      copy_ = *r;
      editRow_ = s;
      state_ = EditState::kEditing;
    }
    if (state_ == EditState::kNone) return;
    direction_ = direction_ == 0 ? 1 : (working_ > current_ ? -1 : 1);
    int column = working_;
    while (true) {
      // Going past the last column ends the edit: Right from column 3 asks for 4. A missing row
      // ends it too.
      if (column <= 0 || column > 3 || !r) {
        EndEdit();
        break;
      }
      if (column == 1) {  // the item id is never edited
        column += direction_;
        continue;
      }
      PlaceEditor(column);
      break;
    }
    direction_ = 0;
  }

  void PlaceEditor(int column) {
    ui::Window& w = window();
    ui::Control& list = w.Ctl(list_);
    // Must be set before the Display below, because the editor's binding uses current_ to choose
    // between description and UPC.
    current_ = column;
    working_ = column;
    ui::Control& ed = w.Ctl(editor_);
    ed.picture = column == 3 ? "@n_30b" : "@s60";
    ed.align = column == 3 ? 'R' : 'L';
    int x = list.at.x;
    // Adds up the widths of the columns to the left: for column 3 these are columns 1 and 2.
    for (int c = 1; c < column && c <= static_cast<int>(list.format.columns.size()); ++c) {
      x += list.format.columns[static_cast<std::size_t>(c - 1)].width;
    }
    const int width = column <= static_cast<int>(list.format.columns.size())
                          ? list.format.columns[static_cast<std::size_t>(column - 1)].width
                          : 60;
    ed.at = {x, list.at.y + ui::kListHeaderHeight + (Selected() - 1) * ui::kListLineHeight, width,
             ui::kListLineHeight};
    w.Unhide(editor_);
    w.Display(editor_);
    w.SetFocus(editor_);
  }

  // Closes the editor and leaves the row as it stands. Undoing is done by Escape, which restores
  // the row before it calls this.
  void EndEdit() {
    ui::Window& w = window();
    w.Hide(editor_);
    working_ = 0;
    current_ = 0;
    state_ = EditState::kNone;
    copy_.reset();
    w.SetFocus(list_);
  }

  void Escape() {
    if (state_ == EditState::kNone) return;
    // Restores the copy only while its own row is still selected, so it cannot overwrite another
    // one. A row just inserted goes back to blank cells but stays in the list.
    if (WorkRow* r = Current(); r && copy_ && Selected() == editRow_) *r = *copy_;
    EndEdit();
    window().Touch();
  }

  void EditorKey(ui::KeyCode key) {
    ui::Window& w = window();
    // Esc is handled before the Update below, so the text still in the editor does not reach the
    // row.
    if (key == ui::key::kEsc) {
      Escape();
      return;
    }
    w.Update(editor_);  // the editor's text into the row
    const int last = static_cast<int>(work_.rows.size());
    const int s = Selected();
    auto move = [&](int delta) {
      direction_ = current_;
      working_ = current_ + delta;
      w.Post(ui::EventKind::kNewSelection, list_);
    };
    switch (key) {
      case ui::key::kTab:
        // Tab goes from the description to the UPC, and from the UPC to the next row, where
        // starting at column 1 leads to the description. On the last row it ends the edit.
        if (current_ == 2) {
          move(+1);
        } else if (s < last) {
          working_ = 1;
          Highlight(s + 1);
        } else {
          EndEdit();
        }
        break;
      case ui::kShiftMod | ui::key::kTab:
      case ui::key::kLeft:
        move(-1);
        break;
      case ui::key::kRight:
        move(+1);
        break;
      // Up and Down leave working_ alone, so the edit stays in the same column. On the first row,
      // Highlight turns row 0 back into 1 and the edit goes on there.
      case ui::key::kUp:
        Highlight(s - 1);
        break;
      case ui::key::kDown:
        Highlight(s + 1);
        break;
      case ui::key::kEnter:
        // Enter moves down within the column and ends the edit on the last row.
        if (s >= last) {
          EndEdit();
        } else {
          Highlight(s + 1);
        }
        break;
      default:
        break;
    }
    w.Touch();
    if (state_ == EditState::kNone) w.SetFocus(list_);
  }

  WorkList work_;
  std::optional<WorkRow> copy_;
  EditState state_ = EditState::kNone;
  int list_ = 0;
  int editor_ = 0;
  int editRow_ = 0;
  // working_ is the column wanted next and current_ the one the editor is on. Both are 0 when no
  // cell is being edited.
  int working_ = 0;
  int current_ = 0;
  int direction_ = 0;
  int chosenColumn_ = 0;
};

}  // namespace

void TestAdiQueueHandler() {
  RegisterWindows();
  QueueCellWindow().Run();
}

PLRIN_PROCEDURE(TestAdiQueueHandler);

}  // namespace plr::in
