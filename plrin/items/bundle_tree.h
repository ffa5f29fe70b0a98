// The bundle tree of the item form: the rows of DisplayQ in a list, with the keys that expand and
// contract bundles (space bar, keypad plus and minus, and the pop-up menu of the right mouse button).
#pragma once

#include <string_view>

#include "platform/ui/control.h"
#include "platform/ui/event.h"
#include "platform/ui/window_manager.h"
#include "plrin/domain/items/bundle_queues.h"

namespace plr::in {

// The list format of the bundle tree.
inline constexpr const char* kBundleTreeFormat =
    "170L(2)|M~Component Item~@s70@50R(2)|M~Quantity~@n-21.2b@30L(2)|M~Unit~@s8@60R(2)|M~Unit Price~@n-20.4b@"
    "66R(2)|M~Extended Price~@n-21.2b@";

class BundleTree : public ui::ListData {
 public:
  static constexpr ui::KeyCode kKeypadPlus = 0x6B;
  static constexpr ui::KeyCode kKeypadMinus = 0x6D;

  BundleTree(ui::WindowManager& form, int listControl);
  ~BundleTree() override;
  BundleTree(const BundleTree&) = delete;
  BundleTree& operator=(const BundleTree&) = delete;

  // --- ListData over DisplayQ ---
  int RowCount() const override;
  const ui::ListRow& Row(int index) const override;

  // Shows the queues as they stand (after a build), keeping the highlighted position.
  void Refresh();
  // Highlights a row (1-based; clamped) or the first row whose description holds a text.
  void Highlight(int row);
  void HighlightText(std::string_view text);
  // The highlighted row's SourceQ row (nullptr when none).
  SourceQRow* Highlighted() const;
  int listControl() const { return list_; }

  // The tree's keys and menu; true when the event was one of them.
  bool TakeEvent(const ui::Event& e);

 private:
  void Changed();

  ui::WindowManager& form_;
  int list_;
  mutable ui::ListRow row_;
};

}  // namespace plr::in
