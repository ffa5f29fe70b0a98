// BrowseINMaster: the item list "Browse the Item File" and the item lookup of the library.
#include <memory>
#include <string>

#include "platform/core/text.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/prompter.h"
#include "plrin/domain/items/item_fills.h"
#include "plrin/items/frame_services.h"
#include "plrin/items/item_browse.h"
#include "plrin/items/items.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/plrmisc.h"
#include "suite/siblings/sendto.h"

namespace plr::in {
namespace {

using plrdata::Access;
using plrdata::INM;

constexpr const char* kListName = "BrowseINMaster";
constexpr ui::KeyCode kAltI = ui::kAltMod | 'I';
constexpr ui::KeyCode kCtrlAltD = ui::kCtrlMod | ui::kAltMod | 'D';
constexpr ui::KeyCode kCtrlAltF = ui::kCtrlMod | ui::kAltMod | 'F';
constexpr int kWideWidth = 700;

// The hidden fills' questions and closing messages.
constexpr const char* kFillCategoriesQuestion =
    "This process will make sure the Category value|for all the items in the Item Price File will|"
    "appear in the Category Drop-Down list.|Do you wish to proceed?";
constexpr const char* kFillLocationsQuestion =
    "This process will make sure the Default Location and |Default Area values for all the "
    "items in the Item Price |File are filled. |Do you wish to proceed?";

std::string CategoriesAddedText(long count) {
  return count != 0 ? "The procedure added " + std::to_string(count) + " entries |to the DropList table."
                    : std::string("The procedure did not add any entries |to the DropList table.");
}

std::string LocationsFilledText(long count) {
  return count != 0 ? "The procedure modified " + std::to_string(count) + " items |in the file."
                    : std::string("The procedure did not modify any items |in the file.");
}

class ItemListWindow;

// The rows: available quantity, level-1 price, inactive items in green, tips.
class ItemBrowse : public ItemRowBrowse {
 public:
  ItemBrowse(ItemListWindow& owner, int list, ui::RowSource& source);

  void SetQueueRecord(ui::ListRow& row) override;
  bool TakeSelect() override;
  int Ask(int request) override;
  void ResetFromFile() override {
    Browse::ResetFromFile();
    Count();
  }
  void ResetFromView() override {
    Browse::ResetFromView();
    Count();
  }
  void ResetFromBuffer() override {
    Browse::ResetFromBuffer();
    Count();
  }

 private:
  void Count();
  ItemListWindow& owner_;
};

class ItemListWindow : public ItemBrowseWindow {
 public:
  ItemListWindow() : ItemBrowseWindow({kListName, Access.INMASTER, INM, true, 0, kWideWidth}) {
    // A forced reset shows the highlighted item's photograph again when it had none on view.
    retryMissingPhoto_ = true;
  }

  void BindControls() override {
    ItemBrowseWindow::BindControls();
    ui::Window& w = window();
    w.Bind("DisplayImage", ui::BindVar(displayImage_));
    w.Bind("LOC:RecordCountDisplay", ui::BindVar(recordCount_));
  }

  ui::Level Kill() override {
    if (HasWindow() && !killed() && env().Options().preserveWindowLocations) {
      WriteUserListFormat(kListName, window().Ctl(list_).format.ToString());
    }
    return ItemBrowseWindow::Kill();
  }

  ui::Level TakeEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey) {
      if (e.key == kAltI) {
        Press(Id("?Insert"));
        return ui::Level::kBenign;
      }
      if (e.key == kCtrlAltD) {
        if (MayFill()) FillCategoryDropList();
        return ui::Level::kBenign;
      }
      if (e.key == kCtrlAltF) {
        if (MayFill()) FillDefaultLocations();
        return ui::Level::kBenign;
      }
    }
    return ItemBrowseWindow::TakeEvent();
  }

  ui::Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?Search")) {
      Search();
    } else if (c == Id("?ResetList")) {
      ui::Control& list = window().Ctl(list_);
      list.format = designFormat_;
      list.formatText = designFormat_.ToString();
      window().Touch();
    } else if (c == Id("?Duplicate")) {
      Duplicate();
    } else if (c == Id("?Training")) {
      siblings::PLAYTRAINING("INItem");
      window().UserPressKey(ui::key::kTab);
    }
    return ItemBrowseWindow::TakeAccepted();
  }

  std::string& recordCount() { return recordCount_; }

 protected:
  std::unique_ptr<ItemRowBrowse> MakeBrowse(int list) override {
    return std::make_unique<ItemBrowse>(*this, list, source_);
  }

  void SetUpOwn() override {
    ui::Window& w = window();
    browse_->SetButtons(Id("?Insert"), Id("?Change"), Id("?Delete"), Id("?Select:2"));
    if (!env().Options().recordCounts) w.Hide(Id("?LOC:RecordCountDisplay"));
    ui::Control& list = w.Ctl(list_);
    designFormat_ = list.format;
    if (env().Options().preserveWindowLocations) {
      ApplyStoredListFormat(list, ReadUserListFormat(kListName));
    } else {
      w.Hide(Id("?ResetList"));
    }
  }

 private:
  void Press(int control) {
    ui::Window& w = window();
    if (w.IsVisible(control) && w.IsEnabled(control)) w.Post(ui::EventKind::kAccepted, control);
  }

  // Duplicates the highlighted item through the item duplication window.
  void Duplicate() {
    if (!rights_.MayChange()) return;
    if (browse_->selected() == 0) return;
    const auto duplicate = bridge::FindProcedure("DuplicateItem");
    if (!duplicate) return;
    browse_->UpdateViewRecord();
    MOD.SourceItemID = INM.ItemID;
    MOD.SourceItemDescription = INM.Description;
    MOD.TargetItemID.Clear();
    MOD.TargetItemDescription = "Copy of " + INM.Description.str();
    Update();
    duplicate();
    if (MOD.TargetItemID.IsBlank()) return;
    INM.ItemID = MOD.TargetItemID;
    if (Access.INMASTER.TryFetch("KeyItemID") == data::Status::kOk) browse_->ResetFromBuffer();
  }

  void Search() {
    Update();
    MOD.SearchItemID.Clear();
    MOD.SearchIncludeInactive = includeInactive_;
    SearchINMaster();
    if (MOD.SearchItemID.IsBlank()) return;
    INM.ItemID = MOD.SearchItemID;
    if (Access.INMASTER.TryFetch("KeyItemID") != data::Status::kOk) return;
    if (!includeInactive_ && INM.Active == 0) includeInactive_ = 1;
    browse_->ResetFromBuffer();
    window().Select(list_);
  }

  // The hidden fills write like the list's other changes: not in a list opened to view or to select,
  // and only for a user who may change items (refused with the read-only or the access message).
  bool MayFill() const {
    const int req = request();
    if (req == ui::request::kView || req == ui::request::kSelect) return false;
    return rights_.MayChange();
  }

  // Asks before a fill; on Proceed runs it (a failed fill shows its file error), reloads the list
  // when the fill changed items, and tells the count in the words of `done`.
  void RunFill(const char* question, const char* title, domain::FillOutcome (*fill)(), bool changesItems,
               std::string (*done)(long count)) {
    if (ui::Message(question, title, ui::MessageIcon::kQuestion, "&Proceed|&Cancel") != 1) return;
    const domain::FillOutcome r = fill();
    if (!r.ok) {
      bridge::ShowLastFileError(r.action);
      return;
    }
    if (changesItems) browse_->ResetFromView();
    ui::Message(done(r.count), "Process Complete", ui::MessageIcon::kInformation);
  }

  // Ctrl+Alt+D: every category in use becomes a value of the "INM Category" drop list.
  void FillCategoryDropList() {
    RunFill(kFillCategoriesQuestion, "Confirm Adding DropList Values", domain::FillCategoryDropList, false,
            CategoriesAddedText);
  }

  // Ctrl+Alt+F: blank default locations and areas are filled and all made upper case (the domain's
  // fill: one transaction, rolled back whole on a failed write).
  void FillDefaultLocations() {
    RunFill(kFillLocationsQuestion, "Confirm Filling Default Values", domain::FillDefaultLocations, true,
            LocationsFilledText);
  }

  ui::ListFormat designFormat_;
  std::string recordCount_;
};

ItemBrowse::ItemBrowse(ItemListWindow& owner, int list, ui::RowSource& source)
    : ItemRowBrowse(owner, list, source, INM), owner_(owner) {}

void ItemBrowse::SetQueueRecord(ui::ListRow& row) {
  ItemRowBrowse::SetQueueRecord(row);
  SetItemTips(row);
}

bool ItemBrowse::TakeSelect() {
  if (selected() == 0) return false;
  UpdateViewRecord();
  if (INM.Active == 0 &&
      ui::Message("Item " + INM.ItemID.str() + " is an INACTIVE item. Are you sure|" +
                      "you want to select this item?",
                  "Confirm Selecting Inactive Item", ui::MessageIcon::kQuestion, "&Yes|&No", 2) != 1) {
    return false;
  }
  return Browse::TakeSelect();
}

int ItemBrowse::Ask(int request) {
  const bool changes =
      request == ui::request::kInsert || request == ui::request::kChange || request == ui::request::kDelete;
  if (changes && manager().request() != ui::request::kView && !owner_.rights().MayChange()) {
    return ui::response::kCancelled;
  }
  std::string id, description;
  if (request == ui::request::kDelete && selected() > 0) {
    UpdateViewRecord();
    id = INM.ItemID.str();
    description = INM.Description.str();
  }
  const int response = Browse::Ask(request);
  // The deletion is logged once it has been done, never before.
  if (request == ui::request::kDelete && response == ui::response::kCompleted) {
    bridge::WriteUserActivity("IN Maintain Item Price file", "Deleted item (" + id + ") " + description);
  }
  return response;
}

void ItemBrowse::Count() {
  if (!manager().env().Options().recordCounts) return;
  // Counted on a thread of its own: the page shows at once and the count follows.
  RequestRecordCount([this](std::int64_t n) {
    if (n < 0) return;
    owner_.recordCount() = std::to_string(n) + (n == 1 ? " Record" : " Records");
    if (manager().HasWindow()) manager().window().Touch();
  });
}

}  // namespace

void BrowseINMaster() {
  RegisterItemWindows();
  ItemListWindow().Run();
}

}  // namespace plr::in
