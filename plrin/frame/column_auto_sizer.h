// ListColumnAutoSizer: a double click on the divider at the right of a list column's header fits the
// column to its widest cell (and its header), as spreadsheet programs do.
//
//   in::ListColumnAutoSizer sizer(*this);   // one per window
//   sizer.Init();
//   sizer.AddListBox(Id("?Browse:1"));      // every list of the window that fits its columns
//
// Texts are measured with the list's font (and a cell style's font where the column uses styles)
// through the window layer's text measurer (ui::CurrentTextMeasurer): the renderer's real font
// metrics on screen, an estimate without one. Only the rows the list holds are measured (the page of
// a page-loaded list). The sizer is handed every event before the procedure's own handling.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/window_manager.h"
#include "plrin/frame/event_hook.h"

namespace plr::in {

class ListColumnAutoSizer {
 public:
  explicit ListColumnAutoSizer(ui::WindowManager& manager);
  ~ListColumnAutoSizer();
  ListColumnAutoSizer(const ListColumnAutoSizer&) = delete;
  ListColumnAutoSizer& operator=(const ListColumnAutoSizer&) = delete;

  // Sets the sizer up once (later calls do nothing).
  void Init();
  // Registers a list (setting the sizer up first when needed); a list registered before stays as it
  // is. `rows` are the rows to measure; nullptr: the rows the list control shows at each fit.
  void AddListBox(int listControl, const ui::ListData* rows = nullptr);
  // True when the event was a double click on a header divider of a registered list and the column
  // has been fitted.
  bool TakeEvent(const ui::Event& event);
  // Fits one column (1-based) of a registered list: only a column that exists, is resizable and is
  // shown (width above 0).
  void AutoSize(int listControl, int column);
  void Kill();

  struct Registered {
    std::int32_t AUTOSIZELISTBOXCONTROL = 0;
    const ui::ListData* AUTOSIZELISTBOXQUEUE = nullptr;
  };
  std::uint8_t INITIALIZED = 0;
  std::vector<Registered> QUEUEAUTOSIZELISTBOX;

 private:
  const Registered* Find(int listControl) const;

  ui::WindowManager& wm_;
  EventHook<ListColumnAutoSizer> hook_;
  bool registered_ = false;
};

}  // namespace plr::in
