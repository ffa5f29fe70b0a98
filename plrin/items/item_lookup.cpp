// BrowseINMasterAlias: the item selection list "Select From the Item File" over the second item
// buffer, so that a form holding an item in INMASTER can pick another item without disturbing it.
#include <memory>
#include <string>

#include "platform/ui/data_adapter.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_resizer.h"
#include "plrin/items/item_browse.h"
#include "plrin/items/items.h"
#include "suite/plrdata/access.h"

namespace plr::in {
namespace {

using plrdata::Access;
using plrdata::INM1;

constexpr ui::KeyCode kAltI = ui::kAltMod | 'I';
constexpr int kNarrowWidth = 470;
constexpr int kWideWidth = 650;

class LookupWindow;

class LookupBrowse : public ItemRowBrowse {
 public:
  LookupBrowse(LookupWindow& owner, int list, ui::RowSource& source);
  int Ask(int request) override;

 private:
  LookupWindow& owner_;
};

class LookupWindow : public ItemBrowseWindow {
 public:
  LookupWindow()
      : ItemBrowseWindow(
            {"BrowseINMasterAlias", Access.INMASTERALIAS, INM1, false, kNarrowWidth, kWideWidth}) {}

  void BindControls() override {
    ItemBrowseWindow::BindControls();
    window().Bind("LOC:DisplayImage", ui::BindVar(displayImage_));
  }

  ui::Level TakeEvent() override {
    const ui::Event& e = event();
    if (e.kind == ui::EventKind::kAlertKey && (e.key == kAltI || e.key == ui::key::kInsert)) {
      browse_->Ask(ui::request::kInsert);
      return ui::Level::kBenign;
    }
    return ItemBrowseWindow::TakeEvent();
  }

 protected:
  std::unique_ptr<ItemRowBrowse> MakeBrowse(int list) override {
    return std::make_unique<LookupBrowse>(*this, list, source_);
  }

  // Add, Change and Delete are hidden: Insert and Alt+I reach Add through the window.
  void SetUpOwn() override {
    browse_->SetButtons(0, 0, 0, Id("?Select"));
    // The list keeps its width while its height follows the window; the rest keeps its size.
    if (ui::WindowResizer* resizer = this->resizer())
      resizer->SetStrategy(list_, ui::WindowResizer::kGrowHeight);
  }
};

LookupBrowse::LookupBrowse(LookupWindow& owner, int list, ui::RowSource& source)
    : ItemRowBrowse(owner, list, source, INM1), owner_(owner) {}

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
    const int response = manager().Run(ItemBrowseWindow::kFormProcedure, request);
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
  const int response = manager().Run(ItemBrowseWindow::kFormProcedure, request);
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
