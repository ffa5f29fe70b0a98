// UpdateINMaster: the item form with its commands (lookups, Send To, prints, note tags, the bundle
// tree's menu, help per tab) attached.
#include <memory>

#include "platform/ui/keys.h"
#include "plrin/items/item_form.h"
#include "plrin/items/item_form_commands.h"
#include "plrin/items/items.h"

namespace plr::in {
namespace {

class ItemFormWithCommands : public detail::ItemFormWindow {
 public:
  ui::Level Init() override {
    const ui::Level l = detail::ItemFormWindow::Init();
    if (l != ui::Level::kBenign) return l;
    commands_ = std::make_unique<ItemFormCommands>(*this);
    commands_->Opened();
    return l;
  }

  ui::Level TakeEvent() override {
    const ui::Event& e = event();
    // A right click on the bundle tree opens its Expand/Contract menu, not the edit menu.
    if (commands_ && e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kMouseRight &&
        e.control == Id("?LISTBUNDLEITEMS")) {
      commands_->TakeEvent(e);
      return ui::Level::kBenign;
    }
    return detail::ItemFormWindow::TakeEvent();
  }

 private:
  std::unique_ptr<ItemFormCommands> commands_;
};

}  // namespace

void UpdateINMaster() {
  RegisterItemWindows();
  ItemFormWithCommands().Run();
}

}  // namespace plr::in
