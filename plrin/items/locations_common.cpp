/*
 * Bindings tie controls and list columns to the shared record buffers, so windows, lists and
 * lookups work on the same current record. An AutoEntryHook joins its window's event handling and
 * passes accepted entries to the auto entry kit without consuming the event. In a
 * SendToListWindow, button and right click both end in the derived SendTo, while each Reset
 * matches the button to the row count.
 */
#include "plrin/items/locations_common.h"

#include "platform/ui/prompter.h"
#include "plrin/frame/library.h"
#include "plrin/items/item_common.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/plrmisc.h"

namespace plr::in {

namespace pd = plr::plrdata;

ui::BindingPtr LocationField(std::string_view field) {
  return ui::BindField(pd::INLOCSchema(), field, &pd::INL);
}
ui::BindingPtr AreaField(std::string_view field) {
  return ui::BindField(pd::INBINSchema(), field, &pd::INBN);
}
ui::BindingPtr NoteField(std::string_view field) {
  return ui::BindField(pd::NOTESSchema(), field, &pd::NOTE);
}
ui::BindingPtr LimitField(std::string_view field) {
  return ui::BindField(pd::POLIMITSSchema(), field, &pd::POL);
}

// --- auto entry ---

AutoEntryHook::AutoEntryHook(ui::WindowManager& manager, std::string_view section)
    : wm_(manager), entries_(LibraryAutoEntry(), std::string(section)) {
  wm_.AddItem(*this);
}

AutoEntryHook::~AutoEntryHook() {
  // A window that owns the hook as a member destroys it before its WindowManager base, so the
  // reference still holds here.
  if (wm_.HasWindow() && !wm_.killed()) wm_.RemoveItem(*this);
}

void AutoEntryHook::Register(std::string_view equate) {
  equates_.emplace_back(equate);
  entries_.Register(equate);
}

// The control is a function because an editor exists only while a row is edited; it may return 0
// otherwise.
void AutoEntryHook::RegisterEditor(std::function<int()> control, std::string_view name) {
  entries_.Register(name);
  editors_.emplace_back(std::move(control), std::string(name));
}

ui::Level AutoEntryHook::TakeEvent(const ui::Event& e) {
  // Dropping control 0 also keeps an idle editor's 0 from matching below.
  if (e.kind != ui::EventKind::kAccepted || e.control == 0 || !wm_.HasWindow()) return ui::Level::kBenign;
  ui::Window& w = wm_.window();
  for (const auto& equate : equates_) {
    if (w.Find(equate) == e.control) entries_.Remember(equate, w.Screen(e.control));
  }
  // An editor's entry is recorded after every edit step but a cancel (Esc is an alert key, not an
  // accepted value).
  for (const auto& [control, name] : editors_) {
    if (control() == e.control) entries_.Remember(name, w.Screen(e.control));
  }
  return ui::Level::kBenign;
}

// --- lists ---

void SendListContents(ui::Browse& browse, const std::string& header, const std::string& fileName,
                      const std::string& sortOrder) {
  browse.SetHoldAll(true);
  // The braces take the sort order before the file name, unlike this function's parameters.
  OpenListSendTo(browse.manager().window(), browse.listControl(), &browse, {header, sortOrder, fileName});
}

bool ListContextMenuWantsSendTo() {
  // The separator takes no number, so the only item answers 1.
  return ui::Popup("-|Send List Contents To...") == 1;
}

void PlayTrainingVideo(std::string_view topic) {
  (void)siblings::PLAYTRAINING(topic);
}

void EnableWhileRows(ui::Window& window, int button, const ui::Browse& browse) {
  if (button == 0) return;
  if (browse.RowCount() > 0) {
    window.Enable(button);
  } else {
    window.Disable(button);
  }
}

ui::Level SendToListWindow::TakeAccepted() {
  if (event().control == Id("?SendTo")) {
    SendTo();
    return ui::Level::kBenign;
  }
  return WindowManager::TakeAccepted();
}

ui::Level SendToListWindow::TakeFieldEvent() {
  const ui::Event& e = event();
  if (e.control == Id("?Browse:1") && e.kind == ui::EventKind::kAlertKey && e.key == ui::key::kMouseRight) {
    if (ListContextMenuWantsSendTo()) SendTo();
  }
  // The base still gets the right click after the menu closes.
  return WindowManager::TakeFieldEvent();
}

void SendToListWindow::Reset(bool force) {
  WindowManager::Reset(force);
  // Rows are counted after the base reset; SentBrowse() is null while Init has not built the list.
  if (HasWindow() && !killed() && SentBrowse()) EnableWhileRows(window(), Id("?SendTo"), *SentBrowse());
}

}  // namespace plr::in
