#include "suite/siblings/resources.h"

#include <mutex>

#include "platform/ui/window_def.h"

namespace plr::siblings::detail {

void RegisterSiblingWindows() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // Checked each time: a program may have cleared the registry since.
  if (ui::ResourceRegistry::Instance().Find("SendToWindow") == nullptr) {
    ui::ResourceRegistry::Instance().AddText(SiblingWindowsText(), "siblings.win");
  }
}

}  // namespace plr::siblings::detail
