#include "plrin/items/item_row_form.h"

#include "plrin/frame/edit_context_menu.h"
#include "plrin/frame/form_helpers.h"
#include "plrin/frame/frame.h"
#include "plrin/items/item_common.h"

namespace plr::in {

ItemRowForm::ItemRowForm(const char* name, data::FileManager& file)
    : WindowManager(name), file_(file), navigator_(*this), autoEntry_(WindowAutoEntry(name)) {}

bool ItemRowForm::MayWrite() {
  return ReadItemRights(false).MayChange();
}

ui::Level ItemRowForm::OpenForm(const std::string& adding, const std::string& changing) {
  SetPrimary(file_);
  if (OpenWindow(procedureName()) != ui::Level::kBenign) return ui::Level::kFatal;
  SetRequestTitle(window(), request(), adding, changing);
  return ui::Level::kBenign;
}

void ItemRowForm::FinishOpening(std::initializer_list<const char*> entries) {
  ui::Window& w = window();
  w.Alert(ui::key::kMouseRight);
  navigator_.Init();
  navigator_.ExcludeControl(Id("?OK"));
  navigator_.SetAlerts(0);
  for (const char* e : entries) autoEntry_.Register(e);
  w.Display();
}

ui::Level ItemRowForm::TakeEvent() {
  const ui::Event& e = event();
  if (e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kMouseRight && EditContextMenu(*this) >= 0) {
    return ui::Level::kBenign;
  }
  return WindowManager::TakeEvent();
}

ui::Level ItemRowForm::TakeAccepted() {
  if (event().control == Id("?OK") && !window().acceptAll &&
      (okChecksWhenViewing_ || request() != ui::request::kView)) {
    Update();
    if (!MayWrite() || !OkChecks()) return ui::Level::kNotify;
  }
  return WindowManager::TakeAccepted();
}

bool ItemRowForm::SaveRecord() {
  if (request() != ui::request::kView && !MayWrite()) return false;
  if (!RowSavable()) return false;
  if (!WindowManager::SaveRecord()) return false;
  if (request() != ui::request::kDelete) RememberEntries();
  return true;
}

}  // namespace plr::in
