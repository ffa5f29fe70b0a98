// SearchINMaster: the window "Search the Item File". The items are read once when it opens; each
// search filters them in memory: an item is listed when every word of the search text occurs in its
// id or description.
#include "plrin/items/item_search.h"

#include <memory>

#include "platform/core/text.h"
#include "platform/data/view.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/field_navigator.h"
#include "plrin/items/items.h"
#include "suite/plrdata/access.h"

namespace plr::in {

std::vector<std::string> SearchWords(std::string_view text) {
  std::vector<std::string> words;
  const std::string_view clipped = core::ClipView(text);
  if (clipped.empty()) return words;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = clipped.find(' ', start);
    if (blank == std::string_view::npos) break;
    words.push_back(core::Upper(clipped.substr(start, blank - start)));
    start = blank + 1;
  }
  words.push_back(core::Upper(clipped.substr(start)));
  return words;
}

bool MatchesWords(const std::vector<std::string>& words, std::string_view itemId,
                  std::string_view description) {
  if (words.empty()) return true;
  const std::string haystack = core::Upper(core::Clip(itemId) + " " + core::Clip(description));
  for (const auto& word : words) {
    if (haystack.find(core::ClipView(word)) == std::string::npos) return false;
  }
  return true;
}

namespace {

using plrdata::Access;

struct CachedItem {
  std::string id;
  std::string description;
  bool active = true;
};

// The rows the list shows: the items found, each with its colours.
class ResultList : public ui::ListData {
 public:
  int RowCount() const override { return static_cast<int>(rows_.size()); }
  const ui::ListRow& Row(int index) const override { return rows_[static_cast<std::size_t>(index)]; }
  void Clear() {
    rows_.clear();
    ids_.clear();
  }
  void Add(const CachedItem& item) {
    ui::ListRow row;
    row.cells.resize(2);
    row.cells[0].text = item.id;
    row.cells[1].text = item.description;
    if (!item.active) {
      for (auto& cell : row.cells) cell.colours.fg = 32768;
    }
    rows_.push_back(std::move(row));
    ids_.push_back(item.id);
  }
  void GreenBar(core::Colour colour) {
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      for (auto& cell : rows_[r].cells) cell.colours.bg = r % 2 == 0 ? colour : core::kNoColour;
    }
  }
  const std::string& Id(int row) const { return ids_[static_cast<std::size_t>(row - 1)]; }

 private:
  std::vector<ui::ListRow> rows_;
  std::vector<std::string> ids_;
};

class SearchWindow : public ui::WindowManager {
 public:
  SearchWindow() : WindowManager("SearchINMaster") {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    includeInactive_ = MOD.SearchIncludeInactive;
    navigator_.Init();
    if (OpenWindow("SearchINMaster") != ui::Level::kBenign) return ui::Level::kFatal;
    list_ = Id("?List");
    window().Ctl(list_).list = &results_;
    LoadCache();
    Show();
    navigator_.ExcludeControl(Id("?OK"));
    navigator_.SetAlerts(0);
    return ui::Level::kBenign;
  }

  void BindControls() override {
    window().Bind("LOC:SearchText", ui::BindVar(searchText_));
    window().Bind("LOC:IncludeInactive", ui::BindVar(includeInactive_));
  }

  ui::Level Kill() override {
    if (HasWindow()) window().Ctl(list_).list = nullptr;
    return WindowManager::Kill();
  }

  ui::Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?SearchText") || c == Id("?Go") || c == Id("?IncludeInactive")) {
      Search();
    } else if (c == Id("?OK")) {
      Choose();
    } else if (c == Id("?Cancel")) {
      SetResponse(ui::response::kCancelled);
      PostClose();
    }
    return WindowManager::TakeAccepted();
  }

  ui::Level TakeSelected() override {
    // Reaching OK with Tab (or Enter from the list) chooses the highlighted item.
    if (event().control == Id("?OK")) window().Post(ui::EventKind::kAccepted, Id("?OK"));
    return WindowManager::TakeSelected();
  }

  ui::Level TakeFieldEvent() override {
    const ui::Event& e = event();
    if (e.control == list_ && e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kMouseLeft2) Choose();
    return WindowManager::TakeFieldEvent();
  }

 private:
  void LoadCache() {
    cache_.clear();
    // The caller's item in the INMASTER buffer is given back after the reading.
    const plrdata::INMASTERRecord callers = plrdata::INM;
    data::View items(Access.INMASTER);
    items.Fields({"INM:ItemID", "INM:Description", "INM:Active"}).Order("KeyItemID");
    if (items.Open() != data::Status::kOk) return;
    while (items.TryNext() == data::Status::kOk) {
      const auto& item = plrdata::INM;
      if (item.ItemID.IsBlank()) continue;
      cache_.push_back({item.ItemID.str(), item.Description.str(), item.Active != 0});
    }
    items.Close();
    plrdata::INM = callers;
  }

  // Lists the cached items that match the search text, in item id order.
  void Show() {
    const std::vector<std::string> words = SearchWords(searchText_);
    results_.Clear();
    for (const auto& item : cache_) {
      if (!includeInactive_ && !item.active) continue;
      if (MatchesWords(words, item.id, item.description)) results_.Add(item);
    }
    results_.GreenBar(env().Options().listGreenBar);
    ui::Window& w = window();
    w.Ctl(list_).selected = results_.RowCount() > 0 ? 1 : 0;
    w.Touch();
  }

  void Search() {
    Show();
    window().Select(list_);
  }

  void Choose() {
    const int row = window().Ctl(list_).selected;
    if (row >= 1 && row <= results_.RowCount()) MOD.SearchItemID = results_.Id(row);
    SetResponse(ui::response::kCompleted);
    PostClose();
  }

  FieldNavigator navigator_{*this};
  std::vector<CachedItem> cache_;
  ResultList results_;
  std::string searchText_;
  std::uint8_t includeInactive_ = 0;
  int list_ = 0;
};

}  // namespace

void SearchINMaster() {
  RegisterItemWindows();
  SearchWindow().Run();
}

}  // namespace plr::in
