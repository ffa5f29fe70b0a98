// BrowseINMasterAlias: the item selection list "Select From the Item File" over the second item
// buffer, so that a form holding an item in INMASTER can pick another item without disturbing it.
#include <memory>
#include <string>

#include "platform/core/text.h"
#include "platform/data/view.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/sendto.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/column_auto_sizer.h"
#include "plrin/frame/sort_header.h"
#include "plrin/items/item_common.h"
#include "plrin/items/items.h"
#include "plrin/domain/items/item_rules.h"

namespace plr::in {
namespace {

using plrdata::Access;
using plrdata::INM1;

constexpr int kFormProcedure = 1;
constexpr ui::KeyCode kAltI = ui::kAltMod | 'I';
constexpr int kNarrowWidth = 470;
constexpr int kWideWidth = 650;

class LookupWindow;

class LookupBrowse : public ui::Browse {
 public:
  LookupBrowse(LookupWindow& owner, int list, ui::RowSource& source);
  void SetQueueRecord(ui::ListRow& row) override {
    onHand = ItemAvailable(INM1);
    level1Price = prices_.Level1Price(INM1.ItemID.str());
    Browse::SetQueueRecord(row);
    if (INM1.Active == 0) {
      for (auto& cell : row.cells) {
        cell.colours.fg = 32768;
        cell.colours.selectedFg = 65280;
      }
    }
  }
  int Ask(int request) override;

  core::Dec<15, 4> onHand;
  core::Dec<15, 2> level1Price;

 private:
  LookupWindow& owner_;
  PriceReader prices_;
};

class LookupWindow : public ui::WindowManager {
 public:
  LookupWindow() : WindowManager("BrowseINMasterAlias") {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    displayImage_ = ReadDisplayImage();
    includeInactive_ = ReadIncludeInactive();
    if (OpenWindow("BrowseINMasterAlias") != ui::Level::kBenign) return ui::Level::kFatal;
    rights_ = ReadItemRights(true);
    AddListClose(Id("?Close"));
    list_ = Id("?Browse:1");
    const auto& schema = plrdata::INMASTERALIASSchema();
    browse_ = std::make_unique<LookupBrowse>(*this, list_, source_);
    for (const char* f : {"ItemID", "Description", "Category", "UPC"})
      browse_->AddField(Bind(schema, f, &INM1));
    browse_->AddField(ui::BindVar(browse_->onHand));
    browse_->AddField(Bind(schema, "OnOrder", &INM1));
    browse_->AddField(Bind(schema, "Unit", &INM1));
    browse_->AddField(ui::BindVar(browse_->level1Price));
    locator_.control = Id("?ItemLocator");
    browse_->AddSortOrder("KeyItemID", &locator_);
    browse_->SetFilter([this] { return std::string(includeInactive_ ? "" : "INM1:Active = 1"); });
    browse_->AddResetField(ui::BindVar(includeInactive_));
    // Add, Change and Delete are hidden: Insert and Alt+I reach Add through the window.
    browse_->SetButtons(0, 0, 0, Id("?Select"));
    browse_->SetAskProcedure(kFormProcedure);
    SetProcedure(kFormProcedure, UpdateINMaster);
    photo_ = std::make_unique<PhotoPanel>(*this, Id("?Image1"), Id("?ImageRegion"));
    sizer_ = std::make_unique<ListColumnAutoSizer>(*this);
    sizer_->Init();
    sizer_->AddListBox(list_);
    sortHeader_ = std::make_unique<BrowseSortHeader>(*this, *browse_);
    sortHeader_->Init(
        {"INM1:ItemID", "INM1:Description", "INM1:Category", "INM1:UPC", "", "INM1:OnOrder", "INM1:Unit", ""},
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
    // The photograph panel widens the window before it is shown.
    window().at.width = displayImage_ ? kWideWidth : kNarrowWidth;
    window().Bind("IncludeInactive", ui::BindVar(includeInactive_));
    window().Bind("LOC:DisplayImage", ui::BindVar(displayImage_));
    window().Bind("LOC:ItemLocator", LocatorText());
  }

  ui::Level Kill() override {
    if (HasWindow() && !killed()) {
      if (photo_) photo_->Hide();
      WriteListSettings(displayImage_, includeInactive_);
    }
    return WindowManager::Kill();
  }

  ui::Level TakeEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey && (e.key == kAltI || e.key == ui::key::kInsert)) {
      browse_->Ask(ui::request::kInsert);
      return ui::Level::kBenign;
    }
    return WindowManager::TakeEvent();
  }

  ui::Level TakeFieldEvent() override {
    const ui::Event& e = event();
    if (e.control == list_ && e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kMouseRight &&
        window().IsEnabled(Id("?SendTo")) && ui::Popup("&Send List Contents To...") == 1) {
      SendTo();
    }
    return WindowManager::TakeFieldEvent();
  }

  // "Send List Contents To...": from the first export on, the list holds every filtered item.
  void SendTo() {
    SendItemListContents(*browse_, list_, 8, sortHeader_ ? sortHeader_->GetSortString() : std::string());
  }

  ui::Level TakeSelected() override {
    if (event().control == Id("?ItemLocator")) window().Select(list_);
    return WindowManager::TakeSelected();
  }

  ui::Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?DisplayImage")) {
      window().at.width = displayImage_ ? kWideWidth : kNarrowWidth;
      if (!displayImage_) photo_->Hide();
      window().Post(ui::EventKind::kSized);
      window().Select(list_);
    } else if (c == Id("?ImageRegion")) {
      photo_->Open();
    } else if (c == Id("?SendTo")) {
      SendTo();
    }
    return WindowManager::TakeAccepted();
  }

  void Reset(bool force) override {
    WindowManager::Reset(force);
    if (!HasWindow() || window().closed || !photo_) return;
    if (browse_->RowCount() > 0) {
      window().Enable(Id("?SendTo"));
    } else {
      window().Disable(Id("?SendTo"));
    }
    if (!displayImage_) return;
    const int s = browse_->selected();
    std::string id;
    if (s >= 1) {
      const int column = view_.ColumnIndex("INM1:ItemID");
      const auto& values = browse_->Source(s - 1).values;
      if (column >= 0 && static_cast<std::size_t>(column) < values.size()) {
        id = ui::ValueText(values[static_cast<std::size_t>(column)]);
      }
    }
    if (id != photo_->shownItem()) photo_->Show(id);
  }

  const ItemRights& rights() const { return rights_; }

 private:
  data::View view_{Access.INMASTERALIAS};
  ui::ViewRowSource source_{view_};
  ui::IncrementalLocator locator_;
  std::unique_ptr<LookupBrowse> browse_;
  std::unique_ptr<PhotoPanel> photo_;
  std::unique_ptr<ListColumnAutoSizer> sizer_;
  std::unique_ptr<BrowseSortHeader> sortHeader_;
  ItemRights rights_;
  int list_ = 0;
  std::uint8_t includeInactive_ = 0;
  std::uint8_t displayImage_ = 0;
};

LookupBrowse::LookupBrowse(LookupWindow& owner, int list, ui::RowSource& source)
    : Browse(owner, list, source), owner_(owner) {}

int LookupBrowse::Ask(int request) {
  if (manager().request() == ui::request::kView) return ui::response::kCancelled;
  if (!owner_.rights().MayChange()) return ui::response::kCancelled;
  if (request != ui::request::kInsert && selected() == 0) return 0;
  // The item form works on the INMASTER buffer, where the caller may hold its own item: it is kept
  // and given back, and the item the form saved is shown through this list's buffer.
  const plrdata::INMASTERRecord callers = plrdata::INM;
  if (request == ui::request::kInsert) {
    plrdata::INM = {};
    ui::SetCallerPrimed(false);
    const int response = manager().Run(kFormProcedure, request);
    if (response == ui::response::kCompleted) {
      INM1 = plrdata::INM;
      ResetFromBuffer();
    }
    plrdata::INM = callers;
    return response;
  }
  UpdateViewRecord();
  if (request == ui::request::kDelete &&
      ui::Message("Are you sure you want to delete the highlighted record?", "Confirm Delete",
                  ui::MessageIcon::kQuestion, "&Yes|&No", 2) != 1) {
    return ui::response::kCancelled;
  }
  plrdata::INM = INM1;
  const int response = manager().Run(kFormProcedure, request);
  if (response == ui::response::kCompleted && request == ui::request::kChange) {
    INM1 = plrdata::INM;
    ResetFromBuffer();
  } else {
    ResetFromView();
  }
  plrdata::INM = callers;
  return response;
}

}  // namespace

void BrowseINMasterAlias() {
  RegisterItemWindows();
  LookupWindow().Run();
}

}  // namespace plr::in
