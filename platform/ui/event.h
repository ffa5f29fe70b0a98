// Events of the window model and the levels that event handlers answer.
#pragma once

#include <string>

#include "platform/ui/keys.h"

namespace plr::ui {

enum class EventKind {
  kNone,
  // Field events (Event::control names the control).
  kAccepted,       // a value was entered, a button pressed, a check or radio clicked
  kSelected,       // the control received the focus
  kNewSelection,   // a list row, drop-list item, spin value or tab was chosen
  kRejected,       // a value was refused by the control (bad number or date)
  kAlertKey,       // an alerted key was pressed on the control (Event::key)
  kDrag,           // a drag left this control (Event::dragId)
  kDrop,           // something was dropped on this control (Event::dragId, row, key modifiers)
  kHeaderPressed,  // a list column header was clicked (Event::column, Event::key modifiers)
  kHeaderDivider,  // a double click on a list header divider (Event::column: the column to its left)
  kMouseIn,        // the mouse entered a region
  kMouseOut,       // the mouse left a region
  kScrollUp,       // list navigation keys and scroll bar actions
  kScrollDown,
  kPageUp,
  kPageDown,
  kScrollTop,
  kScrollBottom,
  kScrollDrag,   // the scroll thumb was dragged to Event::row percent (0..100)
  kTabChanging,  // a sheet is about to show another tab
  // Window events (Event::control is 0).
  kOpenWindow,
  kCloseWindow,
  kCloseDown,  // the program is shutting down and asks every window to close
  kGainFocus,
  kLoseFocus,
  kTimer,
  kSized,
  kMoved,
  kCompleted,  // every field was accepted after OK (final accept pass)
  kUser,       // posted by procedures for their own purposes (Event::key carries the code)
};

struct Event {
  EventKind kind = EventKind::kNone;
  int control = 0;        // 0 for window events
  KeyCode key = 0;        // alert key, or the modifier bits (and mouse button) of a click or drop
  int row = 0;            // list row (1-based within the page) of a click or drop; scroll percent
  int column = 0;         // list column (1-based) of a row click, header click or divider double click;
                          // 0 for a row chosen by key
  int sourceControl = 0;  // the control a drop came from
  std::string dragId;     // the drag id of a drag or drop
  // The text as typed: of an Accepted control the user typed into, or of a Rejected one (what it refused).
  std::string text;
  // Posted by a key or click that leaves a field after its typed value was accepted (the focus
  // move, the default button's press): dropped when the handling of that value selects a control.
  bool leaving = false;

  bool IsField() const { return control != 0; }
  // A left click on a list row that landed in the given column (1-based).
  bool IsClickInColumn(int listColumn) const {
    return kind == EventKind::kNewSelection && BaseKey(key) == key::kMouseLeft && column == listColumn;
  }
};

const char* EventName(EventKind kind);
// The list navigation key a scroll event stands for (kScrollUp: Up, kPageDown: PgDn, kScrollTop:
// Home, ...); 0 for any other event.
KeyCode ScrollKey(EventKind kind);

// What an event handler tells the event loop: go on, stop handling this event, or leave the loop.
enum class Level { kBenign = 0, kNotify = 1, kFatal = 3 };

// Values of the request and response hand-off between procedures.
namespace request {
inline constexpr int kNone = 0;
inline constexpr int kInsert = 1;
inline constexpr int kChange = 2;
inline constexpr int kDelete = 3;
inline constexpr int kSelect = 4;
inline constexpr int kView = 6;
}  // namespace request
namespace response {
inline constexpr int kNone = 0;
inline constexpr int kCompleted = 1;
inline constexpr int kCancelled = 2;
}  // namespace response

}  // namespace plr::ui
