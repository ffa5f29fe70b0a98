// Pieces the location, area and price level windows share: field bindings on the thread's record
// buffers, the auto entry of a window's registered entries, the list export and the list helpers
// every list of these windows carries (sort header, column auto-size).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kits/auto_entry.h"
#include "platform/ui/browse.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/sort_header.h"

namespace plr::in {

ui::BindingPtr LocationField(std::string_view field);  // INL on the thread's INLOC buffer
ui::BindingPtr AreaField(std::string_view field);      // INBN
ui::BindingPtr NoteField(std::string_view field);      // NOTE
ui::BindingPtr LimitField(std::string_view field);     // POL

// The auto entry of a window: remembers what is accepted in its registered entry controls and in
// the editors of its lists ("EIP:INBN:BinID"), under the procedure's section.
class AutoEntryHook : public ui::WindowComponent {
 public:
  AutoEntryHook(ui::WindowManager& manager, std::string_view section);
  ~AutoEntryHook() override;
  // An entry control of the window by equate ("?INL:Description").
  void Register(std::string_view equate);
  // The editor of a list column, known while a row is edited: `name` is what the kit records it as.
  void RegisterEditor(std::function<int()> control, std::string_view name);
  ui::Level TakeEvent(const ui::Event& e) override;
  const kits::AutoEntryWindow& entries() const { return entries_; }

 private:
  ui::WindowManager& wm_;
  kits::AutoEntryWindow entries_;
  std::vector<std::string> equates_;
  std::vector<std::pair<std::function<int()>, std::string>> editors_;
};

// A list's sort header that sorts the browse by the column clicked (without sort colours).
class ListSortHeader : public BrowseSortHeader {
 public:
  using BrowseSortHeader::BrowseSortHeader;
};

// "Send List Contents To...": makes the browse hold every row, then opens the list export with the
// header, default file name (backslashes are folder separators) and order text.
void SendListContents(ui::Browse& browse, const std::string& header, const std::string& fileName,
                      const std::string& sortOrder);

// The context menu of a list: the Send To item after a separator. True when it was chosen.
bool ListContextMenuWantsSendTo();

// The training video of a topic; a message tells when it cannot be played.
void PlayTrainingVideo(std::string_view topic);

// Enables a Send To button only while its list has rows.
void EnableWhileRows(ui::Window& window, int button, const ui::Browse& browse);

// A list window whose one list ("?Browse:1") is sent with "Send List Contents To...": from the
// "?SendTo" button, enabled only while the list has rows, and from the list's context menu.
class SendToListWindow : public ui::WindowManager {
 public:
  using WindowManager::WindowManager;
  ui::Level TakeAccepted() override;
  ui::Level TakeFieldEvent() override;
  void Reset(bool force) override;

 protected:
  virtual void SendTo() = 0;
  // The list's browse (nullptr until it is set up).
  virtual const ui::Browse* SentBrowse() const = 0;
};

}  // namespace plr::in
