// EventHook: the window component through which a frame helper (sort header, column sizer, field
// navigator, form keys, text-case menu) sees the window's events before the procedure does. The
// owner's `bool TakeEvent(const ui::Event&)` answers whether it took the event (which then goes no
// further); an owner with a `Kill()` is ended with the window.
#pragma once

#include "platform/ui/window_manager.h"

namespace plr::in {

template <class Owner>
class EventHook : public ui::WindowComponent {
 public:
  explicit EventHook(Owner& owner) : owner_(owner) {}
  ui::Level TakeEvent(const ui::Event& e) override {
    return owner_.TakeEvent(e) ? ui::Level::kNotify : ui::Level::kBenign;
  }
  void Kill() override {
    if constexpr (requires(Owner & o) { o.Kill(); }) owner_.Kill();
  }

 private:
  Owner& owner_;
};

}  // namespace plr::in
