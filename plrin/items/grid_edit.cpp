// EditINMasterInPlace: item grid editing.
#include "plrin/items/grid_edit.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/edit_in_place.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/frame/sort_header.h"
#include "plrin/items/item_common.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

// Declared outside the unnamed namespace below, where the name would get internal linkage and not
// match a definition in another source file.
extern const char* const k_grid_edit_windows;

namespace {

using plrdata::Access;
using plrdata::INM;

constexpr const char* kProcedure = "EditINMasterInPlace";
constexpr int kItemForm = 1;

void RegisterWindows() {
  // The initialiser of a function static runs once per process, so opening the grid again does not
  // add the window text a second time.
  static const bool done = [] {
    ui::ResourceRegistry::Instance().AddText(k_grid_edit_windows, "grid_edit.win");
    return true;
  }();
  (void)done;
}

// The item list of the grid: Add, Change and Delete are refused to a user who may not change items.
class GridBrowse : public ui::Browse {
 public:
  using ui::Browse::Browse;
  int Ask(int request) override {
    // A window opened for viewing refuses each request here, before any rights are read. Init
    // makes no editor in that mode either.
    if (wm_.request() == ui::request::kView) return ui::response::kCancelled;
    if (request == ui::request::kInsert || request == ui::request::kChange ||
        request == ui::request::kDelete) {
      // Change and Delete need a highlighted row; Add works on an empty list too. The test comes
      // before the rights are read, so without a row the answer is 0 whatever the user's rights.
      if (request != ui::request::kInsert && selected() == 0) return 0;
      if (!ReadItemRights(false).MayChange()) return ui::response::kCancelled;
      // Cleared for Add and Delete as well, so that SaveRow does not compare a new row with the id
      // left over from an earlier Change.
      editedId.clear();
      if (request == ui::request::kChange) {
        // INM is a shared buffer, so the highlighted row is loaded into it before its id is
        // copied. The copy has to be taken before the base class starts the edit, since typing in
        // column 1 ends up in INM.ItemID.
        UpdateViewRecord();
        editedId = INM.ItemID.str();
      }
    }
    return Browse::Ask(request);
  }
  // The id of the item being changed (empty while adding).
  std::string editedId;
};

// The row editors: the rights are checked again at every write, and an existing item keeps its id.
class GridEditor : public ui::EditInPlace {
 public:
  GridEditor(ui::WindowManager& manager, GridBrowse& browse, ui::FormFile& file,
             kits::AutoEntryWindow& autoEntry)
      : EditInPlace(manager, browse, file), grid_(browse), autoEntry_(autoEntry) {}

  // The auto-entry name of each editor column ("" for the columns that take no part).
  std::vector<std::string> names;

  // Hands the text of one cell to the auto-entry list. Columns count from 1 and names from 0:
  // column 5 reads names[4], "EIP:INM:GLAccount". A column without an editor control, outside the
  // list or with a blank name is passed over.
  void TakeCellLeft(int column) override {
    const int id = EditorControl(column);
    if (!id || column < 1 || column > static_cast<int>(names.size())) return;
    const std::string& name = names[static_cast<std::size_t>(column - 1)];
    if (!name.empty()) autoEntry_.Remember(name, core::Clip(wm_.window().Screen(id)));
  }

 protected:
  // Runs the checks before the base class writes: first the rights, then the unchanged id. A false
  // answer from either means that EditInPlace::SaveRow is not reached and nothing is stored.
  bool SaveRow() override {
    if (!ReadItemRights(false).MayChange()) return false;
    ui::Window& w = wm_.window();
    if (request_ == ui::request::kChange && !grid_.editedId.empty()) {
      // Brings the text still standing in the id cell into INM; without this the comparison could
      // see the old id and let a rename through.
      if (const int id = EditorControl(1)) w.Update(id);
      if (core::CompareText(INM.ItemID.str(), grid_.editedId) != 0) {
        ui::Message(
            "The Item ID of an existing item cannot be changed here: its prices, vendor prices, "
            "components and stock are kept under it.",
            "Item ID", ui::MessageIcon::kExclamation);
        // Puts the old id back in the buffer and on screen, then returns to column 1. The other
        // cells keep what was typed, so the user can save again without retyping them.
        INM.ItemID = grid_.editedId;
        if (const int id = EditorControl(1)) w.Display(id);
        FocusColumn(1);
        return false;
      }
    }
    if (!EditInPlace::SaveRow()) return false;
    // Done only after a successful save, so this pass remembers no values from a refused row. It
    // covers each open editor, including one the user never left.
    for (const auto& [column, id] : controls_) TakeCellLeft(column);
    return true;
  }

 private:
  GridBrowse& grid_;
  kits::AutoEntryWindow& autoEntry_;
};

// Ties the grid together: the view reads INMASTER, the row source feeds the list from it, and the
// editor writes the row through record_. These parts work on the one buffer INM, which the columns
// and the cell editors are bound to.
class GridWindow : public ui::WindowManager {
 public:
  GridWindow() : WindowManager(kProcedure), record_(Access.INMASTER), sizer_(*this) {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    // The window must be open before the Id lookups and the list set-up below; a failure ends Init
    // before any of the parts exist.
    if (OpenWindow(kProcedure) != ui::Level::kBenign) return ui::Level::kFatal;
    ui::Window& w = window();
    const int list = Id("?Browse:1");
    AddListClose(Id("?Close"));
    view_ = std::make_unique<data::View>(Access.INMASTER);
    source_ = std::make_unique<ui::ViewRowSource>(*view_);
    browse_ = std::make_unique<GridBrowse>(*this, list, *source_);
    const auto& s = plrdata::INMASTERSchema();
    // This order fixes the column numbers. AddEditors counts 1 to 9 along it and the sort header
    // takes its fields from it, so moving a field here means renumbering the editors and their
    // auto-entry names too.
    const char* fields[] = {"ItemID",        "Description", "UPC",          "Category",    "GLAccount",
                            "IncomeAccount", "Unit",        "ReOrderLevel", "StandardCost"};
    for (const char* f : fields) browse_->AddField(ui::BindField(s, f, &INM));
    browse_->AddSortOrder("KeyItemID", &locator_);
    browse_->SetButtons(Id("?Insert"), Id("?Change"), Id("?Delete"));
    browse_->SetAskProcedure(kItemForm);
    SetProcedure(kItemForm, [] {
      // When the item form cannot be called, the request is cleared and the answer set to
      // cancelled, so that the caller does not take the form for completed.
      if (!CallProcedure("UpdateINMaster")) {
        ui::CurrentEnvironment().SetRequest(ui::request::kNone);
        ui::CurrentEnvironment().SetResponse(ui::response::kCancelled);
      }
    });
    // In view mode editor_ stays null, and with no editors added the account file is not read.
    if (request() != ui::request::kView) {
      editor_ = std::make_unique<GridEditor>(*this, *browse_, record_, autoEntry_);
      AddEditors();
    }
    sortHeader_ = std::make_unique<BrowseSortHeader>(*this, *browse_);
    std::vector<std::string> columns;
    for (const char* f : fields) columns.push_back(std::string("INM:") + f);
    sortHeader_->Init(columns, view_.get());
    sortHeader_->USESORTCOLORS = 0;
    sizer_.Init();
    sizer_.AddListBox(list);
    w.Display();
    return ui::Level::kBenign;
  }

  ui::Level Kill() override {
    const ui::Level l = WindowManager::Kill();
    return l;
  }

  ui::Level TakeNewSelection() override {
    // Another sort order of the list clears the header's marks.
    if (browse_ && event().control == browse_->listControl() && browse_->sortOrder() != lastSort_) {
      lastSort_ = browse_->sortOrder();
      if (sortHeader_) sortHeader_->ClearSort();
    }
    return WindowManager::TakeNewSelection();
  }

 private:
  // Binds one editor to each of the nine list columns. Each works on a field of INM, so a typed
  // value reaches the record that SaveRow stores.
  void AddEditors() {
    auto entry = [&](int column, const char* field, const char* picture, bool upper, bool cap, char align,
                     bool required) {
      auto e = std::make_unique<ui::EditEntry>();
      e->field = ui::BindField(plrdata::INMASTERSchema(), field, &INM);
      e->picture = picture;
      e->upper = upper;
      e->capitalise = cap;
      e->align = align;
      e->required = required;
      editor_->AddEditor(column, std::move(e));
    };
    // The item id editor holds the whole id (the column shows its first 15 characters).
    entry(1, "ItemID", "@s25", true, false, 'L', true);
    entry(2, "Description", "@s60", false, true, 'L', true);
    entry(3, "UPC", "@n_20", false, false, 'R', false);
    entry(4, "Category", "@s30", false, true, 'L', false);
    // Column 5 offers a list of accounts in place of a plain entry. The list is filled once, as
    // the window opens; an account added later shows when the grid is opened again.
    auto accounts = std::make_unique<ui::EditDropList>();
    accounts->field = ui::BindField(plrdata::INMASTERSchema(), "GLAccount", &INM);
    accounts->picture = "@s12";
    {
      // A record and file manager of its own let this loop walk the accounts in KeyAccount order
      // without disturbing a shared account buffer.
      plrdata::GLMASTERRecord account;
      data::FileManager file(plrdata::GLMASTERSchema(), account);
      file.SetOrder("KeyAccount");
      while (file.TryNext() == data::Status::kOk)
        accounts->items.push_back({account.Account.str(), account.Account.str()});
    }
    editor_->AddEditor(5, std::move(accounts));
    entry(6, "IncomeAccount", "@s12", false, false, 0, false);
    entry(7, "Unit", "@s8", false, false, 0, false);
    entry(8, "ReOrderLevel", "@n-21.2", false, false, 0, false);
    entry(9, "StandardCost", "@n-20.4", false, false, 0, false);
    // One name per column, in column order. UPC, ReOrderLevel and StandardCost are blank and so
    // take no part in auto-entry, but their places must stay: without the blank third entry,
    // Category's text would be remembered under the account's name.
    editor_->names = {"EIP:INM:ItemID",
                      "EIP:INM:Description",
                      "",
                      "EIP:INM:Category",
                      "EIP:INM:GLAccount",
                      "EIP:INM:IncomeAccount",
                      "EIP:INM:Unit",
                      "",
                      ""};
    for (const auto& n : editor_->names) {
      if (!n.empty()) autoEntry_.Register(n);
    }
  }

  ui::FileManagerRecord record_;
  // The order of these members matters: each of view_, source_, browse_ and editor_ refers to the
  // one before it. Members are destroyed in reverse, so none of the four outlives what it refers
  // to.
  std::unique_ptr<data::View> view_;
  std::unique_ptr<ui::ViewRowSource> source_;
  std::unique_ptr<GridBrowse> browse_;
  std::unique_ptr<GridEditor> editor_;
  std::unique_ptr<BrowseSortHeader> sortHeader_;
  ListColumnAutoSizer sizer_;
  ui::StepLocator locator_;
  kits::AutoEntryWindow autoEntry_ = WindowAutoEntry(kProcedure);
  int lastSort_ = 1;
};

}  // namespace

void EditINMasterInPlace() {
  // Must come before Run, because Init opens the window by its name from the registered text.
  RegisterWindows();
  GridWindow().Run();
}

PLRIN_PROCEDURE(EditINMasterInPlace);

}  // namespace plr::in
