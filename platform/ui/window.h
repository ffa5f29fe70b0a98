// The window model: an open window's controls, their properties and values, the focus, the
// alerted keys and the event queue, and what each user action does to them.
//
// Windows are made from definitions (window_def.h). Procedures address controls by equate
// ("?INM:ItemID") or number, bind their values (Bind), change properties and read events through
// their window manager. The renderer and the scripted driver report what the user does through the
// User... operations, which behave the same for both: they check that the user could do it (the
// control exists, is shown and enabled), change the model and post the events the runtime would.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/picture.h"
#include "platform/ui/control.h"
#include "platform/ui/event.h"
#include "platform/ui/window_def.h"

namespace plr::ui {

// A user action that the window refuses (a hidden or disabled control, an unknown row ...).
class UserActionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Dialog units of a list line, used to work out how many rows a list shows.
inline constexpr int kListLineHeight = 10;
inline constexpr int kListHeaderHeight = 10;

class Window {
 public:
  explicit Window(const WindowDef& def);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& name() const { return name_; }
  const WindowDef& definition() const { return *def_; }

  // --- window properties ---
  std::string title;
  Rect at;
  Font font;
  std::string icon;
  bool maximized = false;  // the user maximised the window
  int timer = 0;           // hundredths of a second; 0 none
  // Hundredths of a second the open window waits before it is shown (0: shown as it opens). The
  // status window of work that is usually over sooner is then never drawn just to vanish again.
  int showAfter = 0;
  std::string helpTopic;
  bool opened = false;
  bool closed = false;
  // Set while the final accept pass of OK runs.
  bool acceptAll = false;
  // Completion values of an entry control for the typed prefix (set by the window manager while
  // the window is open; empty: none offered).
  std::function<std::vector<std::string>(int control, std::string_view prefix)> completions;

  // --- controls ---
  int ControlCount() const { return static_cast<int>(controls_.size()); }
  // Number of the control with this equate (case-insensitive); 0 when there is none.
  int Find(std::string_view equate) const;
  // Number of the control with this equate; throws std::out_of_range naming window and equate.
  int Id(std::string_view equate) const;
  Control& Ctl(int id);
  const Control& Ctl(int id) const;
  Control& Ctl(std::string_view equate) { return Ctl(Id(equate)); }
  const std::vector<Control>& controls() const { return controls_; }
  // Adds a control at run time (edit-in-place editors); answers its number.
  int CreateControl(Control control);
  // Removes a control created at run time (it keeps its number slot, hidden and without equate).
  void DestroyControl(int id);
  // Children of a container in number order.
  std::vector<int> Children(int id) const;

  // --- values ---
  // Binds every control whose use name is `use` (case-insensitive); answers how many.
  int Bind(std::string_view use, BindingPtr binding);
  void BindControl(int id, BindingPtr binding);
  // Gives controls with a use name but no binding a value of their own (called when the window opens).
  void BindRemaining();
  // Shows the bound values in the controls (all controls when id is 0): DISPLAY.
  void Display(int id = 0);
  // Stores what a control shows into its bound value: UPDATE. Answers false (and posts nothing)
  // when the text is not valid for the control's picture. Typed text takes the control's case
  // rule; a text the user did not edit that shows the bound value leaves that value as it is.
  bool Update(int id);
  void UpdateAll();
  // The value a control stands for (its binding, else its screen text).
  core::Value Value(int id) const;
  void SetValue(int id, const core::Value& value);  // sets the binding and displays it
  // The text a control shows, formatted as the user sees it.
  const std::string& Screen(int id) const { return Ctl(id).screen; }

  // --- properties ---
  void Hide(int id);
  void Unhide(int id);
  void Enable(int id);
  void Disable(int id);
  void SetText(int id, std::string text);
  // Shown: neither it nor a container is hidden, and a tab it lies on is the sheet's chosen tab.
  // With ignoreTabs, controls on tabs that are not showing count as visible (the final accept pass
  // and required fields look at every tab).
  bool IsVisible(int id, bool ignoreTabs = false) const;
  // Enabled: neither it nor a container is disabled.
  bool IsEnabled(int id) const;
  // The tab a control lies on (0 when none) and the sheet's chosen tab.
  int TabOf(int id) const;
  void ChooseTab(int sheet, int tabNumber);  // 1-based among the sheet's tabs (hidden ones count)
  int TabNumber(int tab) const;              // 1-based number of a tab in its sheet
  // Number of rows a list shows, from its height.
  int ListRows(int id) const;
  // The default button (0 when none).
  int DefaultButton() const;

  // --- focus ---
  int focus() const { return focus_; }
  // SELECT: gives the control the focus (choosing its tab) and posts Selected. During the final
  // accept pass it also stops the pass: the control is where the user must correct something.
  void Select(int id);
  // Moves the focus without events (used when the window opens).
  void SetFocus(int id) { focus_ = id; }
  // Counts the times the program (Select) or a key (Tab, Enter: MoveFocus) gave a control the
  // focus, even the control that had it: such a control shows its text selected, as when tabbed into.
  unsigned long focusGiven() const { return focusGiven_; }
  // First control in the tab order (0 when none).
  int FirstField() const;
  bool CanFocus(int id) const;
  // A lookup button beside an entry (the "..." button): its key (F2) or the mouse presses it; Tab
  // passes it by, so what the user types after Tab goes into the next entry.
  bool IsLookupButton(int id) const;
  // Tab stops: controls that can take the focus but lookup buttons; of an option's radios one.
  bool InTabOrder(int id) const;
  // Next or previous control in tab order after `from`.
  int NextField(int from, bool backwards) const;
  // Tab and Shift+Tab: what the user typed into the focused control is accepted first (Accepted,
  // or Rejected when its picture refuses it: then the focus stays), then the focus moves to the
  // next or previous control. The move is dropped when the handling of the accepted value selects
  // a control (a refused code, a lookup that sets the focus).
  void MoveFocus(bool backwards);

  // --- alerts ---
  void Alert(KeyCode key);          // for the whole window
  void Alert(int id, KeyCode key);  // for one control
  void Unalert(KeyCode key);
  void Unalert(int id, KeyCode key);
  bool IsAlerted(int id, KeyCode key) const;
  // Lists whose every key goes to the procedure as an alert key (page-loaded browses).
  void SetTakesKeys(int id, bool takes);
  bool TakesKeys(int id) const;

  // --- events ---
  void Post(const Event& e);
  void Post(EventKind kind, int control = 0);
  bool HasEvents() const { return !queue_.empty(); }
  Event Take();
  const std::deque<Event>& pending() const { return queue_; }
  // Removes the queued events of the final accept pass (and its Completed).
  void CancelAcceptAll();
  // Posts Accepted for every editable control the user can reach, then Completed.
  void StartAcceptAll();

  // --- what the user does ---
  void UserType(int id, std::string_view text);  // types a value into a field and leaves it
  // The user changes the text of an entry, text, spin box or combo while staying in it: the control
  // shows it (what the edit menu and the final accept pass work on); its value takes it when the
  // user leaves the control or presses Tab or Enter. Posts nothing.
  void UserEdit(int id, std::string_view text);
  void UserClick(int id);             // button, check, radio, tab, region, menu item
  void UserChoose(int id, int item);  // drop list or combo item (1-based)
  void UserChooseText(int id, std::string_view itemText);
  // Clicks a list row of the page (1-based), in a column (1-based; 0: not known, as from a key).
  void UserSelectRow(int id, int row, KeyCode modifiers = 0, int column = 0);
  void UserDoubleClickRow(int id, int row);
  void UserPressKey(KeyCode key);  // on the control with the focus
  // Clicks into a control: what was typed into the control left is accepted first (as with Tab).
  void UserFocus(int id);
  void UserHeaderClick(int id, int column, KeyCode modifiers = 0);
  void UserHeaderDividerDoubleClick(int id, int column);
  void UserRightClick(int id, int row = 0);
  void UserDragDrop(int source, int sourceRow, int target, int targetRow, KeyCode modifiers = 0);
  void UserMouseIn(int id);
  void UserMouseOut(int id);
  void UserScroll(int id, EventKind kind, int percent = 0);
  void UserClose();  // the window's close box
  void CloseDown();  // the program asks every window to close
  void TimerTick();
  // The user resized the window (dragged an edge, maximised or restored it): its size in dialog
  // units and whether it is maximised now. Posts Sized; the resizer and the procedure lay out.
  void UserResize(int width, int height, bool isMaximized = false);
  // The user moved the window: its new position in dialog units, which the window manager stores
  // when the window closes. Posts nothing: no procedure acts on a move.
  void UserMove(int x, int y);

  // Keys the window leaves to the focused control's own editing (Shift+Enter in a multi-line text:
  // a line break). A renderer takes them and types them into the control's widget.
  struct EditKey {
    int control = 0;
    KeyCode key = 0;
  };
  std::vector<EditKey> TakeEditKeys() { return std::exchange(editKeys_, {}); }

  // What a control is called for the user: the text of the prompt just before it (without its
  // access key and closing colon), else its tip, else its equate without the "?".
  std::string FieldLabel(int id) const;

  // Changes counter: increases whenever the model changes through this class.
  unsigned long revision() const { return revision_; }
  void Touch() { ++revision_; }

 private:
  void CheckReachable(int id, const char* action) const;
  void ApplyCase(Control& c, std::string& text) const;
  std::string FormatFor(const Control& c, const core::Value& v) const;
  void DefaultListKey(int id, KeyCode key);
  // Accepts what the user typed into a control (case rules, the picture, Accepted); false when the
  // picture refuses it (Rejected posted).
  bool AcceptTyped(int id);
  // Accepts the focused control's typed text when it has any; false when it was refused.
  bool AcceptFocused();

  std::string name_;
  const WindowDef* def_;
  std::vector<Control> controls_;
  std::vector<KeyCode> alerts_;
  std::vector<bool> takesKeys_;
  std::deque<Event> queue_;
  std::vector<EditKey> editKeys_;
  int focus_ = 0;
  unsigned long focusGiven_ = 0;
  unsigned long revision_ = 0;
  bool leaving_ = false;  // events posted now are the `leaving` ones of a key that left a field
};

// Formats a value with a picture as a control shows it ("@s20", "@n-14.2", "@d1"); an empty
// picture shows the value as plain text.
std::string FormatValue(const core::Value& v, std::string_view picture);
// The same with the picture parsed once (no picture: a default Picture, shown as plain text).
std::string FormatValue(const core::Value& v, const core::Picture& picture);
// The same into `out`, keeping its storage (a list's cells are formatted again on every page).
void FormatValueInto(const core::Value& v, const core::Picture& picture, std::string& out);
// Reads typed text by a picture into a value: numbers give Decimal, dates and times their numbers,
// strings the text. nullopt when the text is not valid for the picture.
std::optional<core::Value> DeformatValue(std::string_view text, std::string_view picture);
// The message for a text a control refused, naming the field by `label` and quoting the text as typed,
// with what the field takes: "\"13/45/25\" is not a valid date for Transaction Date.|Type a date such
// as 3/14/25." (an example made with the control's picture), "\"abc\" is not a number: Quantity takes
// a number.", a number outside a spin's range or too large for the field.
std::string InvalidEntryText(const Control& c, std::string_view typed, std::string_view label);
// Capitalises the first letter of each word.
std::string CapitaliseWords(std::string_view text);

}  // namespace plr::ui
