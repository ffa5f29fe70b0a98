// UPDATELIMLIST and BROWSELIMLISTUD: the list editors of a saved limit set's LIMLIST rows, and the
// stage a limits form keeps those rows in until it writes its set.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "platform/ui/binding.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_manager.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/plrmisc.h"
#include "suite/siblings/resources.h"

namespace plr::siblings {

namespace pd = plr::plrdata;

namespace {

// The stage the editors on this thread work against; null means they read and write LIMLIST
// directly. Set only through ScopedLimitListStage.
thread_local LimitListStage* currentStage = nullptr;

// The text of a fixed-width field as the file keeps it, for comparing with a stored value.
std::string Stored(std::string_view text, std::size_t width) {
  // Cut to the width first and clipped after, as a cut can leave blanks at the end. With width 10,
  // "APVendorHistory" becomes "APVendorHi".
  return core::Clip(std::string(text.substr(0, std::min(text.size(), width))));
}

// Call it straight after the step that failed, since it takes the text of the last data error. It
// returns false so that callers can write return Fail(error).
bool Fail(std::string* error) {
  if (error) *error = data::LastError().Message();
  return false;
}

// The USERDEF file of a user-defined kind ("INMasterUD" -> "INMaster"); blank for any other kind.
std::string PromptFile(std::string_view kind) {
  if (kind == "INMasterUD") return "INMaster";
  if (kind == "APVendorUD") return "APVendor";
  if (kind == "ARCustUD") return "ARCust";
  return {};
}

// The prompt of user-defined field `field` (1..15) of a file; blank when none is on file.
std::string UserDefinedPrompt(const std::string& file, std::uint32_t field) {
  // The range check also protects the array index below, which is field - 1.
  if (file.empty() || field < 1 || field > 15) return {};
  pd::USERDEFRecord u;
  // A local buffer and file manager, so looking up a prompt does not move any USERDEF record in
  // use elsewhere.
  data::FileManager f(pd::USERDEFSchema(), u);
  u.File = file;
  if (f.TryFetch("KeyFile") != data::Status::kOk) return {};
  const std::array<const core::Text<40>*, 15> prompts = {&u.U1,  &u.U2,  &u.U3,  &u.U4,  &u.U5,
                                                         &u.U6,  &u.U7,  &u.U8,  &u.U9,  &u.U10,
                                                         &u.U11, &u.U12, &u.U13, &u.U14, &u.U15};
  return core::Clip(prompts[field - 1]->str());
}

// A whole number from 1 to 4294967295 written as its digits (blanks around it allowed); 0 otherwise.
std::uint32_t IdNumber(const std::string& text) {
  const std::string t = core::Clip(core::LeftJustify(text));
  // Ten digits are enough for the largest id and keep the sum far inside 64 bits. "4294967295"
  // passes, "4294967296" fails the last check and gives 0, and "007" gives 7.
  if (t.empty() || t.size() > 10) return 0;
  std::uint64_t n = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(n);
}

// One editor window over the rows of one kind of one set: the list, the entries of a row and
// Add / Change / Delete / OK / Cancel.
class LimitListEditor : public ui::WindowManager {
 public:
  // The base class is initialised first, so it still sees the window name before it is moved.
  // numeric_ and promptFile_ read the member kind_, because the parameter has been moved from by
  // then; both must stay declared after kind_.
  LimitListEditor(std::string window, std::string file, std::uint32_t id, std::string kind, bool userDefined)
      : WindowManager(window),
        window_(std::move(window)),
        file_(std::move(file)),
        id_(id),
        kind_(std::move(kind)),
        userDefined_(userDefined),
        numeric_(!userDefined_ && (kind_ == "VendorID" || kind_ == "CustomerID")),
        promptFile_(PromptFile(kind_)) {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    detail::RegisterSiblingWindows();
    // Without a stage the rows are written under the set's id, so a set that has none yet cannot
    // own any. With a stage, id 0 is fine: the id is supplied later, to LimitListStage::Write.
    if (currentStage == nullptr && id_ == 0) {
      ui::Message("The report limits must be saved before their lists can be edited.", Caption(),
                  ui::MessageIcon::kExclamation, "&OK");
      return ui::Level::kFatal;
    }
    // A working copy. Add, Change and Delete alter only rows_, and Cancel simply drops it; OK
    // hands it on through Keep.
    rows_ = currentStage ? currentStage->Rows(file_, id_, kind_) : ReadLimitList(file_, id_, kind_);
    if (OpenWindow(window_) != ui::Level::kBenign) return ui::Level::kFatal;
    AddCloseButton(Id("?Cancel"), ui::response::kCancelled);
    // The control only points at list_, a member of this editor; Kill takes the pointer back
    // before the window is closed.
    window().Ctl("?List").list = &list_;
    // The user-defined editor has no heading of its own to fill.
    if (!userDefined_) heading_ = Heading();
    Show(1);
    return ui::Level::kBenign;
  }

  ui::Level Kill() override {
    if (HasWindow()) window().Ctl("?List").list = nullptr;
    return WindowManager::Kill();
  }

  void BindControls() override {
    window().Bind("LOC:Heading", ui::BindVar(heading_));
    window().Bind("LOC:Value", ui::BindVar(value_));
    if (userDefined_) {
      window().Bind("LOC:Field", ui::BindVar(field_));
      window().Bind("LOC:Prompt", ui::BindVar(prompt_));
    }
  }

  // The buttons work on the bound variables, so Update runs before Put or ShowPrompt to bring in
  // what the user has typed.
  ui::Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?Add") || c == Id("?Change")) {
      Update();
      // Change with nothing selected also passes 0, the value that means a new row; Put tells the
      // two apart by the control of the event.
      Put(c == Id("?Change") ? Selected() : 0);
      return ui::Level::kBenign;
    }
    if (c == Id("?Delete")) {
      Delete();
      return ui::Level::kBenign;
    }
    if (c == Id("?OK")) {
      // When the list cannot be saved the window stays open, so the user's edits are not lost.
      if (Keep()) {
        SetResponse(ui::response::kCompleted);
        PostClose();
      }
      return ui::Level::kBenign;
    }
    if (userDefined_ && c == Id("?Field")) {
      // A new field number changes the prompt shown beside it, before the row is added.
      Update();
      ShowPrompt();
    }
    return WindowManager::TakeAccepted();
  }

  // The selected row fills the entries, for Change.
  ui::Level TakeNewSelection() override {
    if (event().control == Id("?List")) Fill();
    return WindowManager::TakeNewSelection();
  }

 private:
  std::string Caption() const { return userDefined_ ? "Limit by User Defined Fields" : "Edit List"; }
  std::string Heading() const {
    if (kind_ == "ItemID") return "Items to include";
    if (kind_ == "VendorID") return "Vendors to include (vendor IDs)";
    if (kind_ == "CustomerID") return "Customers to include (customer IDs)";
    return "Values of " + kind_;
  }

  int Selected() {
    const int s = window().Ctl("?List").selected;
    // A selection outside the rows counts as none, so callers can index rows_ with the result less
    // one.
    return s >= 1 && s <= static_cast<int>(rows_.size()) ? s : 0;
  }

  std::string Text(const pd::LIMLISTRecord& r) const {
    return numeric_ ? std::to_string(r.NumericValue) : core::Clip(r.StringValue.str());
  }

  // Shows the rows with `select` (1-based) selected, and that row in the entries.
  void Show(int select) {
    // The list is rebuilt from rows_ each time, so its line n always stands for rows_[n - 1],
    // which Selected and Fill depend on.
    list_.rows.clear();
    for (const pd::LIMLISTRecord& r : rows_) {
      ui::ListRow row;
      if (userDefined_) {
        row.cells.resize(3);
        row.cells[0].text = std::to_string(r.NumericValue);
        row.cells[1].text = UserDefinedPrompt(promptFile_, r.NumericValue);
        row.cells[2].text = core::Clip(r.StringValue.str());
      } else {
        row.cells.resize(1);
        row.cells[0].text = Text(r);
      }
      list_.rows.push_back(std::move(row));
    }
    // The wanted row is clamped to those left: after deleting row 3 of 3, Show(3) selects row 2.
    // An empty list selects 0.
    window().Ctl("?List").selected =
        rows_.empty() ? 0 : std::clamp(select, 1, static_cast<int>(rows_.size()));
    Fill();
  }

  void Fill() {
    // With nothing selected the entries keep their contents, so a typed value survives the
    // deletion of the last row.
    if (const int s = Selected()) {
      const pd::LIMLISTRecord& r = rows_[static_cast<std::size_t>(s - 1)];
      value_ = Text(r);
      field_ = static_cast<std::int32_t>(r.NumericValue);
    }
    ShowPrompt();
    window().Display();
  }

  void ShowPrompt() {
    if (!userDefined_) return;
    // The range is checked while field_ is still signed; a negative number would otherwise become
    // a large unsigned one.
    prompt_ =
        field_ >= 1 && field_ <= 15 ? UserDefinedPrompt(promptFile_, static_cast<std::uint32_t>(field_)) : "";
    window().Display(Id("?Prompt"));
  }

  void Refuse(const std::string& text, const char* control) {
    ui::Message(text, Caption(), ui::MessageIcon::kExclamation, "&OK");
    window().Select(Id(control));
  }

  // Adds the entries as a new row (at 0) or puts them into row `at` (1-based).
  void Put(int at) {
    if (at == 0 && event().control == Id("?Change")) {
      Refuse("Select the row to change.", "?List");
      return;
    }
    pd::LIMLISTRecord row;
    const std::string value = core::Clip(core::LeftJustify(value_));
    if (userDefined_ && (field_ < 1 || field_ > 15)) {
      Refuse("The user defined field number must be from 1 to 15.", "?Field");
      return;
    }
    if (value.empty()) {
      Refuse(
          userDefined_ ? "Enter the value the user defined field must hold." : "Enter a value for the list.",
          "?Value");
      return;
    }
    // An ID list keeps its value in NumericValue and leaves StringValue blank. Other lists use
    // StringValue, and the user-defined ones put the field number in NumericValue beside it.
    if (numeric_) {
      row.NumericValue = IdNumber(value);
      if (row.NumericValue == 0) {
        Refuse("The ID must be a whole number from 1 to 4294967295.", "?Value");
        return;
      }
    } else {
      // Refused rather than cut, so the list never holds a different value from the one typed.
      if (value.size() > 30) {
        Refuse("The value can hold at most 30 characters.", "?Value");
        return;
      }
      row.StringValue = value;
      if (userDefined_) row.NumericValue = static_cast<std::uint32_t>(field_);
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      // The row being changed is not compared with itself, so putting it back unaltered is
      // accepted.
      if (static_cast<int>(i) + 1 == at) continue;
      // Both parts must match. In a user-defined list "Red" for field 1 and "Red" for field 2 are
      // different rows; in an ID list the strings are blank and the number decides.
      if (rows_[i].NumericValue == row.NumericValue &&
          core::Clip(rows_[i].StringValue.str()) == row.StringValue.str()) {
        Refuse("This value is already in the list.", "?Value");
        return;
      }
    }
    if (at == 0) {
      rows_.push_back(row);
      at = static_cast<int>(rows_.size());
    } else {
      rows_[static_cast<std::size_t>(at - 1)] = row;
    }
    Show(at);
  }

  void Delete() {
    const int s = Selected();
    if (s == 0) return;
    // The answer is the number of the button pressed, so 1 is Yes.
    if (ui::Message("Are you sure you want to delete|the highlighted record?", "Confirm Delete",
                    ui::MessageIcon::kQuestion, "&Yes|&No") != 1) {
      return;
    }
    rows_.erase(rows_.begin() + (s - 1));
    // The row after the deleted one has moved up into place s, and is selected next.
    Show(s);
  }

  bool Keep() {
    // With a stage nothing reaches the file yet, so this cannot fail for a data error; such errors
    // appear when the form calls Write.
    if (currentStage) {
      currentStage->Keep(file_, kind_, rows_);
      return true;
    }
    std::string error;
    if (WriteLimitList(file_, id_, kind_, rows_, &error)) return true;
    ui::Message("The list could not be saved.|" + error, Caption(), ui::MessageIcon::kExclamation, "&OK");
    return false;
  }

  std::string window_;
  std::string file_;
  std::uint32_t id_;
  std::string kind_;
  bool userDefined_;
  bool numeric_;
  std::string promptFile_;
  std::vector<pd::LIMLISTRecord> rows_;
  ui::RowList list_;
  std::string heading_;
  std::string value_;
  std::int32_t field_ = 0;
  std::string prompt_;
};

}  // namespace

std::vector<pd::LIMLISTRecord> ReadLimitList(std::string_view file, std::uint32_t id, std::string_view kind) {
  std::vector<pd::LIMLISTRecord> out;
  pd::LIMLISTRecord row;
  data::FileManager rows(pd::LIMLISTSchema(), row, "LimList");
  // The three fields of the KeyLimit prefix must be in the buffer before SetPrefix, which takes
  // its limits from them.
  row.LimitFile = std::string(file);
  row.LimitID = id;
  row.LimitType = std::string(kind);
  if (rows.SetPrefix("KeyLimit", 3) != data::Status::kOk) return out;
  while (rows.TryNext() == data::Status::kOk) out.push_back(row);
  return out;
}

// Replaces the whole list: the old rows are deleted and the given ones inserted in one
// transaction. Each failure returns before Commit. An empty `rows` just removes the list.
bool WriteLimitList(std::string_view file, std::uint32_t id, std::string_view kind,
                    const std::vector<pd::LIMLISTRecord>& rows, std::string* error) {
  pd::LIMLISTRecord row;
  data::FileManager lists(pd::LIMLISTSchema(), row, "LimList");
  data::Transaction tx({lists});
  if (!tx.Started()) return Fail(error);
  // Row ids are collected first, so the deletes do not disturb the walk that finds them.
  std::vector<std::int64_t> old;
  row.LimitFile = std::string(file);
  row.LimitID = id;
  row.LimitType = std::string(kind);
  if (lists.SetPrefix("KeyLimit", 3) == data::Status::kOk) {
    while (lists.TryNext() == data::Status::kOk) old.push_back(lists.CurrentRowId());
  }
  for (const std::int64_t r : old) {
    if (lists.Reget(r) != data::Status::kOk || lists.TryDelete() != data::Status::kOk) return Fail(error);
  }
  for (const pd::LIMLISTRecord& value : rows) {
    // The buffer is emptied and primed for each row before its fields are set, so nothing carries
    // over from the row before.
    row = {};
    if (lists.TryPrimeRecord() != data::Status::kOk) return Fail(error);
    // The file, id and kind come from the arguments and not from the given row. Rows read from set
    // 5 can therefore be written under set 9, and rows fresh from the editor, which lack all
    // three, need no preparation.
    row.LimitFile = std::string(file);
    row.LimitID = id;
    row.LimitType = std::string(kind);
    row.StringValue = value.StringValue;
    row.NumericValue = value.NumericValue;
    if (lists.TryInsert() != data::Status::kOk) return Fail(error);
  }
  return tx.Commit() == data::Status::kOk || Fail(error);
}

std::vector<pd::LIMLISTRecord> LimitListStage::Rows(std::string_view file, std::uint32_t id,
                                                    std::string_view kind) {
  // A kept list wins over the file even when it is empty, so a list the user has cleared does not
  // come back on reopening. The id plays no part in the match: one stage serves one set.
  for (const Kind& k : kinds_) {
    if (k.file == file && k.kind == kind) return k.rows;
  }
  return id == 0 ? std::vector<pd::LIMLISTRecord>{} : ReadLimitList(file, id, kind);
}

void LimitListStage::Keep(std::string_view file, std::string_view kind, std::vector<pd::LIMLISTRecord> rows) {
  // Keeping a list again replaces the earlier one, so there is one entry for each file and kind
  // and Write stores just the latest.
  for (Kind& k : kinds_) {
    if (k.file == file && k.kind == kind) {
      k.rows = std::move(rows);
      return;
    }
  }
  kinds_.push_back({std::string(file), std::string(kind), std::move(rows)});
}

bool LimitListStage::Write(std::uint32_t id, std::string* error) {
  // Only lists kept with OK are written; those the user never confirmed are left as they are on
  // file.
  if (kinds_.empty()) return true;
  pd::LIMLISTRecord row;
  data::FileManager lists(pd::LIMLISTSchema(), row, "LimList");
  // An outer transaction around those that WriteLimitList opens, so the kinds are saved together.
  // If the second of three fails, the function returns without the outer Commit.
  data::Transaction tx({lists});
  if (!tx.Started()) return Fail(error);
  for (const Kind& k : kinds_) {
    if (!WriteLimitList(k.file, id, k.kind, k.rows, error)) return false;
  }
  return tx.Commit() == data::Status::kOk || Fail(error);
}

// Installs the stage for this thread and remembers the one before, so scopes can nest. The stage
// must outlive the scope, and scopes must end in reverse order on the thread that made them.
ScopedLimitListStage::ScopedLimitListStage(LimitListStage& stage) : previous_(currentStage) {
  currentStage = &stage;
}
ScopedLimitListStage::~ScopedLimitListStage() {
  currentStage = previous_;
}

void UPDATELIMLIST() {
  // The caller passes its arguments in shared globals: the file in JOBFIELD, the set in
  // POL.LimitID and the kind in REPORTFILTER. They are copied here, cut to the field widths, so
  // later changes to the globals do not affect the open editor.
  LimitListEditor editor("UpdateLimList", Stored(pd::JOBFIELD.str(), 10), pd::POL.LimitID,
                         Stored(pd::REPORTFILTER.str(), 20), false);
  editor.Run();
}

void BROWSELIMLISTUD() {
  const core::Decimal id = pd::DECIMALVARIABLE.value();
  const long long whole = id.ToInt64();
  // Anything but a set id (a negative number, or one past the ids' width) names no set.
  const std::uint32_t limitId = whole > 0 && whole <= 0xFFFFFFFFLL ? static_cast<std::uint32_t>(whole) : 0;
  // A limitId of 0, as from -1 or 4294967296, is refused by the editor's Init unless a stage is in
  // place.
  LimitListEditor editor("BrowseLimListUD", Stored(pd::JOBFIELD.str(), 10), limitId,
                         Stored(pd::REPORTFILTER.str(), 20), true);
  editor.Run();
}

}  // namespace plr::siblings
