// BrowseINMaster: the item list "Browse the Item File" and the item lookup of the library.
#include <memory>
#include <string>

#include "platform/core/text.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/plrmisc.h"
#include "suite/siblings/sendto.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/sort_header.h"
#include "plrin/domain/items/item_fills.h"
#include "plrin/items/frame_services.h"
#include "plrin/items/item_common.h"
#include "plrin/items/items.h"
#include "plrin/domain/items/item_rules.h"

namespace plr::in {
namespace {

using plrdata::Access;
using plrdata::INM;

constexpr int kFormProcedure = 1;
constexpr const char* kListName = "BrowseINMaster";
constexpr ui::KeyCode kAltI = ui::kAltMod | 'I';
constexpr ui::KeyCode kCtrlAltD = ui::kCtrlMod | ui::kAltMod | 'D';
constexpr ui::KeyCode kCtrlAltF = ui::kCtrlMod | ui::kAltMod | 'F';
constexpr int kNarrowWidth = 520;
constexpr int kWideWidth = 700;

class ItemListWindow;

// The rows: available quantity, level-1 price, inactive items in green, tips.
class ItemBrowse : public ui::Browse {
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

  core::Dec<15, 4> available;
  core::Dec<15, 2> level1Price;

 private:
  void Count();
  ItemListWindow& owner_;
  PriceReader prices_;
};

class ItemListWindow : public ui::WindowManager {
 public:
  ItemListWindow() : WindowManager("BrowseINMaster") {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    displayImage_ = ReadDisplayImage();
    includeInactive_ = ReadIncludeInactive();
    if (OpenWindow("BrowseINMaster") != ui::Level::kBenign) return ui::Level::kFatal;
    ui::Window& w = window();
    rights_ = ReadItemRights(true);
    AddListClose(Id("?Close"));
    list_ = Id("?Browse:1");
    browse_ = std::make_unique<ItemBrowse>(*this, list_, source_);
    for (const char* f : {"ItemID", "Description", "Category", "UPC"}) {
      browse_->AddField(Bind(plrdata::INMASTERSchema(), f, &INM));
    }
    browse_->AddField(ui::BindVar(browse_->available));
    browse_->AddField(Bind(plrdata::INMASTERSchema(), "OnOrder", &INM));
    browse_->AddField(Bind(plrdata::INMASTERSchema(), "Unit", &INM));
    browse_->AddField(ui::BindVar(browse_->level1Price));
    browse_->AddField(Bind(plrdata::INMASTERSchema(), "StandardCost", &INM));
    locator_.control = Id("?ItemLocator");
    browse_->AddSortOrder("KeyItemID", &locator_);
    browse_->SetFilter([this] { return std::string(includeInactive_ ? "" : "INM:Active = 1"); });
    browse_->AddResetField(ui::BindVar(includeInactive_));
    browse_->SetButtons(Id("?Insert"), Id("?Change"), Id("?Delete"), Id("?Select:2"));
    browse_->SetAskProcedure(kFormProcedure);
    SetProcedure(kFormProcedure, UpdateINMaster);
    if (!env().Options().recordCounts) w.Hide(Id("?LOC:RecordCountDisplay"));

    ui::Control& list = w.Ctl(list_);
    designFormat_ = list.format;
    if (env().Options().preserveWindowLocations) {
      ApplyStoredListFormat(list, ReadUserListFormat(kListName));
    } else {
      w.Hide(Id("?ResetList"));
    }
    photo_ = std::make_unique<PhotoPanel>(*this, Id("?Image1"), Id("?ImageRegion"));
    sizer_ = std::make_unique<ListColumnAutoSizer>(*this);
    sizer_->Init();
    sizer_->AddListBox(list_);
    // Header clicks sort the list; the order terms go to the view's order, never into SQL text.
    sortHeader_ = std::make_unique<BrowseSortHeader>(*this, *browse_);
    sortHeader_->Init({"INM:ItemID", "INM:Description", "INM:Category", "INM:UPC", "", "INM:OnOrder",
                       "INM:Unit", "", "INM:StandardCost"},
                      &view_);
    sortHeader_->USESORTCOLORS = 0;
    // The list opens with the focus, so its keys (Insert, arrows, typing for the locator) work at once.
    window().SetFocus(list_);
    return ui::Level::kBenign;
  }

  // The locator entry shows what has been typed for the locator.
  ui::BindingPtr LocatorText() {
    return std::make_shared<ui::FunctionBinding>([this] { return core::Value(locator_.text()); }, nullptr);
  }

  void BindControls() override {
    ui::Window& w = window();
    // The photograph panel widens the window before it is shown.
    designWidth_ = w.at.width;
    if (displayImage_) w.at.width = std::max(w.at.width, kWideWidth);
    w.Bind("IncludeInactive", ui::BindVar(includeInactive_));
    w.Bind("DisplayImage", ui::BindVar(displayImage_));
    w.Bind("LOC:RecordCountDisplay", ui::BindVar(recordCount_));
    w.Bind("LOC:ItemLocator", LocatorText());
  }

  ui::Level Kill() override {
    if (HasWindow() && !killed()) {
      if (photo_) photo_->Hide();
      WriteListSettings(displayImage_, includeInactive_);
      if (env().Options().preserveWindowLocations) {
        WriteUserListFormat(kListName, window().Ctl(list_).format.ToString());
      }
    }
    return WindowManager::Kill();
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
    return WindowManager::TakeEvent();
  }

  ui::Level TakeFieldEvent() override {
    const ui::Event& e = event();
    // The list's context menu offers the export.
    if (e.control == list_ && e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kMouseRight &&
        window().IsEnabled(Id("?SendTo")) && ui::Popup("&Send List Contents To...") == 1) {
      SendTo();
    }
    return WindowManager::TakeFieldEvent();
  }

  ui::Level TakeSelected() override {
    // The locator entry only shows what is typed: the typing goes to the list.
    if (event().control == Id("?ItemLocator")) window().Select(list_);
    return WindowManager::TakeSelected();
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
    } else if (c == Id("?DisplayImage")) {
      window().at.width = displayImage_ ? std::max(designWidth_, kWideWidth) : designWidth_;
      if (!displayImage_) photo_->Hide();
      window().Post(ui::EventKind::kSized);
      window().Select(list_);
    } else if (c == Id("?ImageRegion")) {
      photo_->Open();
    } else if (c == Id("?Duplicate")) {
      Duplicate();
    } else if (c == Id("?SendTo")) {
      SendTo();
    } else if (c == Id("?Training")) {
      siblings::PLAYTRAINING("INItem");
      window().UserPressKey(ui::key::kTab);
    }
    return WindowManager::TakeAccepted();
  }

  void Reset(bool force) override {
    WindowManager::Reset(force);
    if (!HasWindow() || window().closed || !photo_) return;
    // Send To works only while the list has rows.
    if (browse_->RowCount() > 0) {
      window().Enable(Id("?SendTo"));
    } else {
      window().Disable(Id("?SendTo"));
    }
    if (displayImage_) {
      const std::string id = HighlightedItem();
      if (id != photo_->shownItem() || (!photo_->Visible() && !id.empty() && force)) {
        photo_->Show(id);
      }
    }
  }

  const ItemRights& rights() const { return rights_; }
  std::string& recordCount() { return recordCount_; }
  data::View& view() { return view_; }

 private:
  void Press(int control) {
    ui::Window& w = window();
    if (w.IsVisible(control) && w.IsEnabled(control)) w.Post(ui::EventKind::kAccepted, control);
  }

  std::string HighlightedItem() {
    const int s = browse_->selected();
    if (s < 1) return {};
    const int column = view_.ColumnIndex("INM:ItemID");
    const auto& values = browse_->Source(s - 1).values;
    if (column < 0 || static_cast<std::size_t>(column) >= values.size()) return {};
    return ui::ValueText(values[static_cast<std::size_t>(column)]);
  }

  // "Send List Contents To...": from the first export on, the list holds every row of its view.
  void SendTo() {
    SendItemListContents(*browse_, list_, 9, sortHeader_ ? sortHeader_->GetSortString() : std::string());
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

  // Ctrl+Alt+D: every category in use becomes a value of the "INM Category" drop list.
  void FillCategoryDropList() {
    if (ui::Message(
            "This process will make sure the Category value|for all the items in the Item Price File will|"
            "appear in the Category Drop-Down list.|Do you wish to proceed?",
            "Confirm Adding DropList Values", ui::MessageIcon::kQuestion, "&Proceed|&Cancel") != 1) {
      return;
    }
    const domain::FillOutcome r = domain::FillCategoryDropList();
    if (!r.ok) {
      bridge::ShowLastFileError(r.action);
      return;
    }
    const long count = r.count;
    ui::Message(count != 0
                    ? "The procedure added " + std::to_string(count) + " entries |" + "to the DropList table."
                    : std::string("The procedure did not add any entries |to the DropList table."),
                "Process Complete", ui::MessageIcon::kInformation);
  }

  // Ctrl+Alt+F: blank default locations and areas are filled and all made upper case (the domain's
  // fill: one transaction, rolled back whole on a failed write).
  void FillDefaultLocations() {
    if (ui::Message("This process will make sure the Default Location and |Default Area values for all the "
                    "items in the Item Price |File are filled. |Do you wish to proceed?",
                    "Confirm Filling Default Values", ui::MessageIcon::kQuestion, "&Proceed|&Cancel") != 1) {
      return;
    }
    const domain::FillOutcome r = domain::FillDefaultLocations();
    if (!r.ok) {
      bridge::ShowLastFileError(r.action);
      return;
    }
    const long count = r.count;
    browse_->ResetFromView();
    ui::Message(count != 0 ? "The procedure modified " + std::to_string(count) + " items |" + "in the file."
                           : std::string("The procedure did not modify any items |in the file."),
                "Process Complete", ui::MessageIcon::kInformation);
  }

  data::View view_{Access.INMASTER};
  ui::ViewRowSource source_{view_};
  ui::IncrementalLocator locator_;
  std::unique_ptr<ItemBrowse> browse_;
  std::unique_ptr<PhotoPanel> photo_;
  std::unique_ptr<ListColumnAutoSizer> sizer_;
  std::unique_ptr<BrowseSortHeader> sortHeader_;
  ui::ListFormat designFormat_;
  ItemRights rights_;
  int list_ = 0;
  int designWidth_ = kNarrowWidth;
  std::uint8_t includeInactive_ = 0;
  std::uint8_t displayImage_ = 0;
  std::string recordCount_;
};

ItemBrowse::ItemBrowse(ItemListWindow& owner, int list, ui::RowSource& source)
    : Browse(owner, list, source), owner_(owner) {}

void ItemBrowse::SetQueueRecord(ui::ListRow& row) {
  available = ItemAvailable(INM);
  level1Price = prices_.Level1Price(INM.ItemID.str());
  Browse::SetQueueRecord(row);
  if (INM.Active == 0) {
    for (auto& cell : row.cells) {
      cell.colours.fg = 32768;
      cell.colours.selectedFg = 65280;
    }
  }
  if (row.cells.size() >= 7) {
    row.cells[0].tip = INM.ItemID.str();
    row.cells[1].tip = INM.Description.str();
    row.cells[2].tip = INM.Category.str();
    row.cells[5].tip = INM.Description.str();
    row.cells[6].tip = INM.Description.str();
  }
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
