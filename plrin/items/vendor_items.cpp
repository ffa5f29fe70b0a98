// BrowseINVendor: the items of a vendor.
#include "plrin/items/vendor_items.h"

#include <memory>
#include <string>

#include "platform/core/ini.h"
#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/view.h"
#include "platform/ui/browse.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "platform/ui/window_resizer.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/items/frame_services.h"
#include "plrin/items/item_browse.h"
#include "plrin/items/items.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

// A const at namespace scope is local to its file unless it is declared extern, so this is needed
// to reach the window text defined elsewhere.
extern const char* const k_vendor_items_windows;

// Reads the vendor number from a filter such as "Vendor:7". Zero stands for every text that holds
// no valid number, so the caller cannot tell a bad filter from vendor 0.
std::uint32_t VendorOfFilter(std::string_view filter) {
  if (filter.substr(0, 6) != "Vendor") return 0;
  // Positions count from 1: the word takes 1 to 6, the separator is 7 and is skipped unread, and
  // the number starts at 8. Justifying and clipping allow blanks around the digits.
  const std::string number = core::Clip(core::LeftJustify(core::Sub(filter, 8, 10)));
  if (number.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so v stays far below the limit of 64 bits and the cast at the end
    // cannot lose anything.
    if (v > 0xFFFFFFFFu) return 0;
  }
  return static_cast<std::uint32_t>(v);
}

// Passes a list to the Send To window. The browse may be null for a list without one. The folder
// is joined to the data folder as it is, so it must begin with its own backslash.
void SendListContents(ui::WindowManager& manager, int listControl, ui::Browse* browse,
                      const std::string& header, const std::string& sortOrder, const std::string& folder) {
  if (browse) browse->SetHoldAll(true);
  ui::Window& w = manager.window();
  // Counted from the list's present format, which a stored format may have changed from the
  // designed one.
  const std::size_t columns = w.Ctl(listControl).format.columns.size();
  manager.Update();
  OpenListSendTo(w, listControl, w.Ctl(listControl).list,
                 {header, sortOrder, plrdata::APPDATAFOLDER.str() + folder, columns, true});
}

namespace {

using plrdata::Access;
using plrdata::APV;
using plrdata::INM;
using plrdata::INV;

constexpr const char* kProcedure = "BrowseINVendor";
constexpr int kNarrowWidth = 470;
constexpr int kWideWidth = 650;
constexpr const char* kFormatSection = "Preferences";
constexpr const char* kFormatKey = "Item Browse Format";

void RegisterWindows() {
  // The initializer of a local static runs once, so opening the list again does not register the
  // windows a second time.
  static const bool done = [] {
    ui::ResourceRegistry::Instance().AddText(k_vendor_items_windows, "vendor_items.win");
    return true;
  }();
  (void)done;
}

class VendorItemsBrowse : public ItemRowBrowse {
 public:
  VendorItemsBrowse(ui::WindowManager& manager, int list, ui::RowSource& source)
      : ItemRowBrowse(manager, list, source, INM) {}

  // The base fills the row first; the tips and the cleared styles then go on top, so a style set
  // by the base does not last.
  void SetQueueRecord(ui::ListRow& row) override {
    ItemRowBrowse::SetQueueRecord(row);
    SetItemTips(row);
    for (ui::ListCell& cell : row.cells) cell.style = 0;
  }
};

// Lists price rows of one vendor joined to their items. Init reads the filter and the settings,
// opens the window and builds the browse; Reset then keeps the count, the Send To button and the
// photograph in step with the list, and Kill stores the settings.
class VendorItemsWindow : public ui::WindowManager {
 public:
  VendorItemsWindow() : WindowManager(kProcedure) {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    // Taken once into a member: the browse filter is bound to it, so a later change of the global
    // filter does not affect an open list.
    filterVendor_ = VendorOfFilter(plrdata::REPORTFILTER.str());
    displayImage_ = ReadDisplayImage();
    // Both switches are read before the window opens, so that its controls and the first fill
    // start from the stored values.
    includeInactive_ = ReadIncludeInactive();
    if (OpenWindow(kProcedure) != ui::Level::kBenign) return ui::Level::kFatal;
    ui::Window& w = window();
    (void)ReadItemRights(true);  // the user's record is read; its rights are not used here
    AddListClose(Id("?Close"));
    list_ = Id("?Browse:1");
    // Outer joins keep a price row whose item or vendor is gone. Without a joined item the active
    // test fails, though, so such a row can show only when inactive items are included.
    view_.Join(Access.INMASTER, {{"INM:ItemID", "INV:ItemID"}}, data::JoinKind::kOuter);
    view_.Join(Access.APVENDOR, {{"APV:VendorID", "INV:VendorID"}}, data::JoinKind::kOuter);
    browse_ = std::make_unique<VendorItemsBrowse>(*this, list_, source_);
    std::vector<std::string> sortFields = browse_->AddItemColumns(plrdata::INMASTERSchema(), false);
    locator_.control = Id("?ItemLocator");
    browse_->AddSortOrder("KeyItemVendor", &locator_);
    // The filter text comes from a function so that it can follow the switch; the question mark
    // takes the vendor from filterVendor_.
    browse_->SetFilter(
        [this] {
          return std::string(includeInactive_ ? "INV:VendorID = ?" : "INV:VendorID = ? AND INM:Active = 1");
        },
        {ui::BindVar(filterVendor_)});
    // Makes a change of the switch refill the list; the filter text alone would not be asked for
    // again.
    browse_->AddResetField(ui::BindVar(includeInactive_));
    browse_->SetButtons(0, 0, 0, Id("?Select"));
    // The title names the vendor; one that cannot be read leaves no other vendor's name behind.
    APV = {};
    APV.VendorID = filterVendor_;
    std::string name;
    if (Access.APVENDOR.TryFetch("KeyVendorID") == data::Status::kOk) {
      name = APV.VendorName.str();
    } else {
      // A failed read still leaves the vendor number in the record, so it is cleared too.
      Access.APVENDOR.Clear();
      name = "(not found)";
    }
    w.title = "Browse the Item File: Vendor (" + std::to_string(filterVendor_) + ") " + name;
    // sortFields is moved away here and must not be used after this line.
    panels_.SetUp(*this, *browse_, std::move(sortFields), view_, "INM:ItemID");
    // The list keeps its width while its height follows the window; the rest keeps its size.
    if (ui::WindowResizer* resizer = this->resizer())
      resizer->SetStrategy(list_, ui::WindowResizer::kGrowHeight);
    if (!plrdata::GLO.RECORDCOUNTS) w.Hide(Id("?RecordCount"));
    w.at.width = displayImage_ ? kWideWidth : kNarrowWidth;
    // The designed column format, and the one kept in the settings.
    defaultFormat_ = w.Ctl(list_).formatText;
    // The designed format is saved just before, because applying the stored one overwrites it and
    // ?RestoreFormat needs it back.
    if (const auto file = bridge::SuiteSettingsFile("PLSetup.ini"); !file.empty()) {
      const std::string stored = core::IniFile(file).Get(kFormatSection, kFormatKey, "");
      ApplyStoredListFormat(w.Ctl(list_), stored);
    }
    w.Alert(ui::key::kF2);
    return ui::Level::kBenign;
  }

  void BindControls() override {
    ui::Window& w = window();
    w.Bind("IncludeInactive", ui::BindVar(includeInactive_));
    w.Bind("LOC:DisplayImage", ui::BindVar(displayImage_));
    w.Bind("LOC:RecordCountDisplay", ui::BindVar(recordCount_));
    // There is no setter, so the control only displays what the locator holds.
    w.Bind("LOC:ItemLocator",
           std::make_shared<ui::FunctionBinding>([this] { return core::Value(locator_.text()); }, nullptr));
  }

  ui::Level Kill() override {
    // Kill may come without an open window or a second time; the settings are written only once,
    // and before the base call, while the list's format can still be read.
    if (HasWindow() && !killed()) {
      if (panels_.ready()) panels_.photo().Hide();
      WriteListSettings(displayImage_, includeInactive_);
      if (const auto file = bridge::SuiteSettingsFile("PLSetup.ini"); !file.empty()) {
        core::IniFile(file).Set(kFormatSection, kFormatKey, window().Ctl(list_).format.ToString());
      }
    }
    return WindowManager::Kill();
  }

  ui::Level TakeEvent() override {
    const ui::Event& e = event();
    // F2 does the same as the Search button and is not passed on to the base.
    if (e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kF2) {
      Search();
      return ui::Level::kBenign;
    }
    return WindowManager::TakeEvent();
  }

  ui::Level TakeWindowEvent() override {
    // The base goes first so that the box has its new size before the photograph is placed in it.
    const ui::Level level = WindowManager::TakeWindowEvent();
    // The photograph stays in the middle of its box when the window is laid out anew.
    const ui::EventKind kind = event().kind;
    if ((kind == ui::EventKind::kSized || kind == ui::EventKind::kOpenWindow) && panels_.ready()) {
      panels_.photo().Place();
    }
    return level;
  }

  ui::Level TakeSelected() override {
    // The locator field only shows the text, so the focus goes straight on to the list.
    if (event().control == Id("?ItemLocator")) window().Select(list_);
    return WindowManager::TakeSelected();
  }

  ui::Level TakeAccepted() override {
    const int c = event().control;
    ui::Window& w = window();
    if (c == Id("?Search")) {
      Search();
    } else if (c == Id("?SendTo")) {
      if (browse_->RowCount() > 0) {
        SendListContents(*this, list_, browse_.get(), "Inventory Items", panels_.SortText(),
                         "\\Brookfax\\Item Price File");
      }
    } else if (c == Id("?RestoreFormat")) {
      Update();
      ApplyStoredListFormat(w.Ctl(list_), defaultFormat_);
      w.Touch();
    } else if (c == Id("?DisplayImage")) {
      // The bound switch already holds the new value here, so it is only passed on to show or hide
      // the panel and set the width.
      panels_.DisplayImageChanged(displayImage_ != 0, kNarrowWidth, kWideWidth);
    }
    return WindowManager::TakeAccepted();
  }

  void Reset(bool force) override {
    WindowManager::Reset(force);
    if (!HasWindow() || window().closed) return;
    ui::Window& w = window();
    // The count follows the filter: made again when the list is filled under another filter.
    if (plrdata::GLO.RECORDCOUNTS == 1 && countedFor_ != includeInactive_) {
      countedFor_ = includeInactive_;
      CountRows();
      w.Display(Id("?RecordCount"));
    }
    // Send To is offered only while the list has rows.
    browse_->RowCount() > 0 ? w.Enable(Id("?SendTo")) : w.Disable(Id("?SendTo"));
    if (!panels_.ready() || !displayImage_) return;
    if (panels_.ShowHighlightedPhoto(false)) {
      // This window opens no viewer: the picture has no tip and no hand cursor.
      w.Ctl(Id("?ImageRegion")).tip.clear();
      w.Ctl(Id("?ImageRegion")).cursor.clear();
    }
  }

 private:
  // A negative count leaves the former text in place. The number is formatted with separators and
  // padding, then justified: 1 gives "1 Record", 0 and 2 give "0 Records" and "2 Records".
  void CountRows() {
    const std::int64_t n = browse_->RecordCount();
    if (n < 0) return;
    const std::string text = core::LeftJustify(core::Format(static_cast<long long>(n), "@n13"));
    recordCount_ = text + (n == 1 ? " Record" : " Records");
  }

  void Search() {
    // Cleared before the call, so that a blank afterwards can only mean that nothing was chosen.
    MOD.SearchItemID.Clear();
    Update();
    CallProcedure("SearchINMaster");
    if (MOD.SearchItemID.IsBlank()) return;
    INM.ItemID = MOD.SearchItemID;
    (void)Access.INMASTER.TryFetch("KeyItemID");
    // The values follow the parts of KeyItemVendor, item first and then vendor.
    browse_->Locate({core::Value(MOD.SearchItemID.str()), core::Value(std::int64_t{filterVendor_})});
    window().Select(list_);
  }

  // The order of these members matters: source_ is built on view_, and browse_ uses source_ and
  // locator_. Members are destroyed in reverse, so the browse goes before what it refers to.
  data::View view_{Access.INVENDOR};
  ui::ViewRowSource source_{view_};
  ui::IncrementalLocator locator_;
  std::unique_ptr<VendorItemsBrowse> browse_;
  ItemListPanels panels_;
  std::string defaultFormat_;
  std::string recordCount_;
  int list_ = 0;
  std::uint32_t filterVendor_ = 0;
  std::uint8_t includeInactive_ = 0;
  std::uint8_t displayImage_ = 0;
  int countedFor_ = -1;  // the filter the row count was made for
};

}  // namespace

void BrowseINVendor() {
  // The window text must be registered before Run, since Init opens the window by name.
  RegisterWindows();
  VendorItemsWindow().Run();
}

PLRIN_PROCEDURE(BrowseINVendor);

}  // namespace plr::in
