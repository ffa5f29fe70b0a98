#include "plrin/items/item_browse.h"

#include <algorithm>

#include "platform/ui/data_adapter.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_resizer.h"
#include "plrin/domain/items/item_rules.h"
#include "plrin/items/items.h"

namespace plr::in {

// --- the rows ---

ItemRowBrowse::ItemRowBrowse(ui::WindowManager& manager, int list, ui::RowSource& source,
                             plrdata::INMASTERRecord& item)
    : Browse(manager, list, source), item_(item) {}

std::vector<std::string> ItemRowBrowse::AddItemColumns(const data::FileSchema& schema, bool withCost) {
  const std::string p = schema.prefix + ":";
  for (const char* f : {"ItemID", "Description", "Category", "UPC"}) AddField(Bind(schema, f, &item_));
  AddField(ui::BindVar(available));
  AddField(Bind(schema, "OnOrder", &item_));
  AddField(Bind(schema, "Unit", &item_));
  AddField(ui::BindVar(level1Price));
  std::vector<std::string> fields{p + "ItemID", p + "Description", p + "Category", p + "UPC",
                                  "",           p + "OnOrder",     p + "Unit",     ""};
  if (withCost) {
    AddField(Bind(schema, "StandardCost", &item_));
    fields.push_back(p + "StandardCost");
  }
  return fields;
}

void ItemRowBrowse::SetQueueRecord(ui::ListRow& row) {
  available = ItemAvailable(item_);
  level1Price = prices_.Level1Price(item_.ItemID.str());
  Browse::SetQueueRecord(row);
  if (item_.Active == 0) {
    for (auto& cell : row.cells) {
      cell.colours.fg = 32768;          // green
      cell.colours.selectedFg = 65280;  // bright green
    }
  }
}

void ItemRowBrowse::SetItemTips(ui::ListRow& row) const {
  const std::string tips[] = {item_.ItemID.str(),      item_.Description.str(), item_.Category.str(), "", "",
                              item_.Description.str(), item_.Description.str()};
  for (std::size_t i = 0; i < row.cells.size() && i < std::size(tips); ++i) row.cells[i].tip = tips[i];
}

// --- the panels ---

void ItemListPanels::SetUp(ui::WindowManager& manager, ui::Browse& browse,
                           std::vector<std::string> sortFields, const data::View& view,
                           std::string itemColumn) {
  wm_ = &manager;
  browse_ = &browse;
  view_ = &view;
  itemColumn_ = std::move(itemColumn);
  photo_ = std::make_unique<PhotoPanel>(manager, manager.Id("?Image1"), manager.Id("?ImageRegion"));
  sizer_ = std::make_unique<ListColumnAutoSizer>(manager);
  sizer_->Init();
  sizer_->AddListBox(browse.listControl());
  // Header clicks sort the list; the order terms go to the view's order, never into SQL text.
  sortHeader_ = std::make_unique<BrowseSortHeader>(manager, browse);
  sortHeader_->Init(std::move(sortFields), &view);
  sortHeader_->USESORTCOLORS = 0;
}

std::string ItemListPanels::SortText() const {
  return sortHeader_ ? sortHeader_->GetSortString() : std::string();
}

std::string ItemListPanels::HighlightedItem() const {
  const int s = browse_->selected();
  if (s < 1) return {};
  const int column = view_->ColumnIndex(itemColumn_);
  const auto& values = browse_->Source(s - 1).values;
  if (column < 0 || static_cast<std::size_t>(column) >= values.size()) return {};
  return ui::ValueText(values[static_cast<std::size_t>(column)]);
}

bool ItemListPanels::ShowHighlightedPhoto(bool retryMissing) {
  const std::string id = HighlightedItem();
  if (id == photo_->shownItem() && !(retryMissing && !photo_->Visible() && !id.empty())) return false;
  photo_->Show(id);
  return true;
}

void ItemListPanels::DisplayImageChanged(bool display, int narrow, int wide) {
  ui::Window& w = wm_->window();
  // The window gains or loses the photograph's room and the list keeps its width: as designed the
  // window goes from `narrow` to `wide` and back; one the user made larger stays larger by as much.
  const int room = std::max(0, wide - narrow);
  int width =
      display ? std::max(w.at.width + room, std::max(narrow, wide)) : std::max(w.at.width - room, narrow);
  if (w.definition().maxWidth > 0) width = std::min(width, w.definition().maxWidth);
  w.at.width = width;
  // The width at which the list stands as designed, the photograph beside it or beyond the edge.
  if (ui::WindowResizer* resizer = wm_->resizer()) {
    resizer->SetDesignSize(display ? std::max(narrow, wide) : narrow, w.definition().at.height);
  }
  if (!display) photo_->Hide();
  w.Post(ui::EventKind::kSized);
  w.Select(browse_->listControl());
}

// --- the twins ---

ItemBrowseWindow::ItemBrowseWindow(const Twin& twin)
    : WindowManager(twin.name), twin_(twin), view_(twin.file) {}

ui::Level ItemBrowseWindow::Init() {
  if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
  displayImage_ = ReadDisplayImage();
  includeInactive_ = ReadIncludeInactive();
  if (OpenWindow(twin_.name) != ui::Level::kBenign) return ui::Level::kFatal;
  rights_ = ReadItemRights(true);
  AddListClose(Id("?Close"));
  list_ = Id("?Browse:1");
  browse_ = MakeBrowse(list_);
  const data::FileSchema& schema = twin_.file.Schema();
  std::vector<std::string> sortFields = browse_->AddItemColumns(schema, twin_.withCost);
  columns_ = sortFields.size();
  itemColumn_ = schema.prefix + ":ItemID";
  locator_.control = Id("?ItemLocator");
  // The locator ignores case: an id stored in small letters (a duplicate keeps the id as typed) is
  // reached whatever the case typed.
  locator_.ignoreCase = true;
  browse_->AddSortOrder("KeyItemID", &locator_);
  const std::string activeOnly = schema.prefix + ":Active = 1";
  browse_->SetFilter([this, activeOnly] { return includeInactive_ ? std::string() : activeOnly; });
  browse_->AddResetField(ui::BindVar(includeInactive_));
  browse_->SetAskProcedure(kFormProcedure);
  SetProcedure(kFormProcedure, UpdateINMaster);
  SetUpOwn();
  panels_.SetUp(*this, *browse_, std::move(sortFields), view_, itemColumn_);
  // A lookup opens at the item the caller left in the buffer (when there is one), as every lookup
  // positions on the key it was primed with.
  if (request() == ui::request::kSelect && !twin_.item.ItemID.IsBlank() &&
      twin_.file.TryFetch("KeyItemID") == data::Status::kOk) {
    browse_->ResetFromBuffer();
  }
  // The list opens with the focus, so its keys (Insert, arrows, typing for the locator) work at once.
  window().SetFocus(list_);
  return ui::Level::kBenign;
}

ui::BindingPtr ItemBrowseWindow::LocatorText() {
  return std::make_shared<ui::FunctionBinding>([this] { return core::Value(locator_.text()); }, nullptr);
}

void ItemBrowseWindow::BindControls() {
  ui::Window& w = window();
  // The photograph panel widens the window before it is shown.
  narrowWidth_ = twin_.narrowWidth != 0 ? twin_.narrowWidth : w.at.width;
  w.at.width = displayImage_ ? std::max(narrowWidth_, twin_.wideWidth) : narrowWidth_;
  if (ui::WindowResizer* resizer = this->resizer())
    resizer->SetDesignSize(w.at.width, w.definition().at.height);
  w.Bind("IncludeInactive", ui::BindVar(includeInactive_));
  w.Bind("LOC:ItemLocator", LocatorText());
}

ui::Level ItemBrowseWindow::Kill() {
  if (HasWindow() && !killed()) {
    if (panels_.ready()) panels_.photo().Hide();
    WriteListSettings(displayImage_, includeInactive_);
  }
  return WindowManager::Kill();
}

ui::Level ItemBrowseWindow::TakeFieldEvent() {
  const ui::Event& e = event();
  // The list's context menu offers the export.
  if (e.control == list_ && e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kMouseRight &&
      window().IsEnabled(Id("?SendTo")) && ui::Popup("&Send List Contents To...") == 1) {
    SendTo();
  }
  return WindowManager::TakeFieldEvent();
}

ui::Level ItemBrowseWindow::TakeWindowEvent() {
  const ui::Level level = WindowManager::TakeWindowEvent();
  // The photograph stays in the middle of its box when the window is laid out anew.
  const ui::EventKind kind = event().kind;
  if ((kind == ui::EventKind::kSized || kind == ui::EventKind::kOpenWindow) && panels_.ready()) {
    panels_.photo().Place();
  }
  return level;
}

ui::Level ItemBrowseWindow::TakeSelected() {
  // The locator entry only shows what is typed: the typing goes to the list.
  if (event().control == Id("?ItemLocator")) window().Select(list_);
  return WindowManager::TakeSelected();
}

ui::Level ItemBrowseWindow::TakeAccepted() {
  const int c = event().control;
  if (c == Id("?DisplayImage")) {
    panels_.DisplayImageChanged(displayImage_ != 0, narrowWidth_, twin_.wideWidth);
  } else if (c == Id("?ImageRegion")) {
    panels_.photo().Open();
  } else if (c == Id("?SendTo")) {
    SendTo();
  }
  return WindowManager::TakeAccepted();
}

void ItemBrowseWindow::Reset(bool force) {
  WindowManager::Reset(force);
  if (!HasWindow() || window().closed || !panels_.ready()) return;
  // Send To works only while the list has rows.
  if (browse_->RowCount() > 0) {
    window().Enable(Id("?SendTo"));
  } else {
    window().Disable(Id("?SendTo"));
  }
  if (displayImage_) panels_.ShowHighlightedPhoto(retryMissingPhoto_ && force);
}

void ItemBrowseWindow::SendTo() {
  SendItemListContents(*browse_, list_, columns_, panels_.SortText());
}

}  // namespace plr::in
