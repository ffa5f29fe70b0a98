/*
 * Gives record forms their request title and carries a window's stored position across one
 * opening: Read fills kept_ with one optional per key, and Kill on the same object writes those
 * values back by index, so both depend on the order of kPositionKeys.
 */
#include "plrin/frame/form_helpers.h"

#include <iterator>

#include "platform/core/ini.h"

namespace plr::in {
namespace {

constexpr const char* kPositionKeys[] = {"XPos", "YPos", "Width", "Height"};

}  // namespace

void SetRequestTitle(ui::Window& window, int request, const std::string& adding,
                     const std::string& changing) {
  switch (request) {
    case ui::request::kInsert:
      window.title = adding;
      break;
    case ui::request::kChange:
      window.title = changing;
      break;
    case ui::request::kView:
      window.title = "View Record";
      break;
    default:
      break;
  }
}

void KeptWindowPosition::Read(const ui::WindowManager& manager) {
  kept_.clear();
  if (core::IniFile* ini = manager.env().Settings()) {
    for (const char* key : kPositionKeys) kept_.push_back(ini->Get(manager.procedureName(), key));
  }
}

ui::Level KeptWindowPosition::Kill(ui::WindowManager& manager) const {
  const bool opened = manager.HasWindow() && manager.window().opened;
  // The qualified call bypasses virtual dispatch; a plain Kill() would enter the form's override
  // again, which calls this method, without end.
  const ui::Level l = manager.ui::WindowManager::Kill();
  core::IniFile* ini = manager.env().Settings();
  // kept_ is empty when Read never ran or found no settings, and then there is nothing to put
  // back.
  if (!ini || !opened || kept_.size() != std::size(kPositionKeys)) return l;
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    if (kept_[i]) {
      ini->Set(manager.procedureName(), kPositionKeys[i], *kept_[i]);
    } else {
      // A key that was absent at Read is removed, so a position stored during this opening does
      // not stay behind.
      ini->Remove(manager.procedureName(), kPositionKeys[i]);
    }
  }
  return l;
}

}  // namespace plr::in
