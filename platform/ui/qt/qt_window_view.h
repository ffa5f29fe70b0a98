// The widgets of one open window and what keeps them and the window's model in step: building them
// (qt_window_build.cpp) and bringing either side up to date with the other (qt_window_sync.cpp).
#pragma once

#include "platform/ui/qt/qt_widgets.h"

namespace plr::ui::qt {

struct QtRenderer::View {
  Window& w;
  std::unique_ptr<FocusStyle> focusStyle = std::make_unique<FocusStyle>();  // outlives the widgets
  std::unique_ptr<TopWidget> top;
  std::map<int, QWidget*> widgets;
  std::map<int, ListModel*> lists;
  std::map<int, QTabBar*> tabBars;
  std::map<int, std::vector<int>> columnWidths;  // list column widths last applied to the widgets
  std::map<int, QAction*> actions;
  QMenuBar* menuBar = nullptr;
  double dux = 1.5, duy = 1.625;
  int menuHeight = 0;
  std::optional<Rect> placed;   // the window's position and size that model and widget last agreed on
  QSize agreedSize;             // the widget's size then
  QTimer* sizeTimer = nullptr;  // runs while the user resizes the window
  // Edit controls: the selection model and widget last agreed on.
  std::map<int, std::pair<int, int>> selections;
  // Scrolled images: the point of the picture at the view's top left that model and widget last
  // agreed on (dialog units).
  std::map<int, std::pair<int, int>> scrolls;
  // What an edit control the window's focus stays on showed when the keyboard left it without the
  // user (KeepEdit): its text and selection ([from, to), `backwards` when the caret is at `from`).
  struct KeptEdit {
    int id = 0;
    QString text;
    int from = 0, to = 0;
    bool backwards = false;
  } kept;
  // The model's count of the focus it gave (Window::focusGiven), as last shown.
  unsigned long focusGiven = 0;
  TypeAhead* typeAhead = nullptr;  // the renderer's keys typed ahead of its windows
  QPointer<QWidget> opener;        // the window active when this one was shown
  std::size_t eventsShown = 0;     // the window's events when the widgets last showed it
  bool closing = false;            // set when the window closes: widgets no longer talk to the model
  bool focusing = false;           // set while the widgets take the focus the model gave
  bool openingFocusShown = false;  // a widget of the window has had the focus (the first shows selected)
  bool scrolling = false;  // set while the widgets take the picture size and scroll position the model gave

  explicit View(Window& window) : w(window) {}
  ~View();

  bool Live(int id) const { return !closing && !w.closed && id > 0 && id <= w.ControlCount(); }
  // Whether the window has moved its focus on from an entry: another control has it, and the
  // entry is one it could have (the user types into an entry the focus skips, a browse's Locate
  // box, while the window's focus stays on the list).
  bool LeftEntry(int id) const { return !Live(id) || (id != w.focus() && w.CanFocus(id)); }
  EditText EditFor(int id) const;

  // The user changed the text of an edit control: the model shows it at once (what its edit menu
  // and the final accept pass work on); its value takes it when the user leaves the control (Tab
  // and Enter in the model, Commit when the focus goes elsewhere).
  void TextEdited(int id);

  // The widget's selection (or cursor) goes to the model: 1-based characters.
  void SelectionMoved(int id);

  // A selection the model changed goes to the widget; then the model takes the widget's (after a
  // new text the cursor is where the widget put it).
  void SyncSelection(const Control& c);

  // The focus goes to a Cancel button (the model's `cancels`): what was typed is left unchecked.
  bool ToCancel() const;

  // The user leaves an edit control: what was typed and not yet accepted goes to the model.
  void Commit(int id);

  // A right click on an entry, spin box or combo is the model's, not Qt's edit menu.
  void RightClick(int id);

  // The user scrolled a picture (its scroll bars, the wheel): the model takes where the view is.
  void ScrollMoved(int id);

  void TakeScroll(Control& c, const QScrollArea& area);

  // A scrolled image: the picture at the size the model gives (its own proportions where only the
  // width is given), and the view where the model put it unless the user has scrolled since. Once
  // the window is on screen the model takes where the view really is: the scroll bars keep it
  // inside the picture.
  void SyncScrolledImage(const Control& c, QScrollArea& area, QLabel& picture);

  // Types the keys the model left to the controls' own editing (a line break in a multi-line text).
  void TypeEditKeys();

  // Keeps the model in step with an edit control's text and selection as the user works in it.
  void HookEdit(const Control& c, QWidget* widget);

  // Offers the window's completion values for what the user has typed in a popup under the entry.
  void HookCompletion(int id, QLineEdit* e);
  // Tab, Shift+Tab, Enter and the other keys the window handles (WindowKey), pressed while the
  // completion popup shows, close it and go to the entry's own keys. Keys typed ahead of the window
  // wait in the popup as in the controls, and a key the popup gets once it has closed or its entry
  // was left goes to the control with the focus.
  void HookCompletionKeys(int id, QLineEdit* e, QAbstractItemView* popup);
  // Whether a key pressed in a control is one the window handles rather than the control's editing:
  // Tab, Shift+Tab, Enter, F1, a key alerted for the window or the control, a control's own key.
  bool WindowKey(int id, const QKeyEvent& e) const;

  QRect ToPixels(const Rect& r, int defaultW, int defaultH) const;

  void Build(bool show, int userSizeDelayMs);

  QSize Pixels(int width, int height) const;

  // Sizes the window as the model gives it; later changes of the model's position or size (a window
  // widened by a procedure, moved by it) are applied as they come. A window of fixed size keeps it;
  // the user may size a resizable one from its design size (or the least size its definition
  // allows) to the largest it allows, and never below what the model gave it.
  void SizeWindow();

  // The user resizes the window (an edge dragged, maximised, restored) or moves it: once the change
  // pauses, the model takes the new size and lays the window out, and takes the new position (stored
  // when the window closes). The window's own changes, applied by SizeWindow, are not reported back:
  // the widget then has the size and position agreed on.
  void HookUserSize(int delayMs);

  void TakeUserSize();

  void BuildControl(const Control& c);

  // The user moves the focus with the mouse (or a prompt's access key) from one control to another:
  // what was typed into the control left is accepted, and the model's focus follows. Focus that
  // goes to another window (a message, a lookup) or that the model itself set leaves both alone.
  void HookFocus(int id, QWidget* widget);
  // The keyboard taken from an edit control the window's focus stays on, by a focus change the
  // user did not cause (the window system activating a window late, Qt handing the focus on to
  // another entry), and given back: the control shows again the text and selection it had, so the
  // keys typed next land where the keys before them left the caret. Qt drops the selection
  // meanwhile (an editable combo's inline completion taken, the rest of a word typed mid-text).
  void KeepEdit(int id, const QFocusEvent& e);

  // The left button on a list's rows (qt_list_mouse.cpp): a press selects the row under it, a
  // double click acts as the row's Enter, and a list with drag ids starts a drag of the row pressed
  // once the mouse moves past the desktop's start distance with the button held.
  void HookListMouse(int id, ListView* view);
  void StartDrag(int id, ListView* view, int row, QPoint at);
  // A control with drop ids (`target` is a list's viewport, with the list) takes the drags of this
  // window's controls that carry one of its ids: a drop reaches the model as the user's drag and
  // drop, on the row under the mouse, with the keys held then (Ctrl: a copy).
  void HookDrop(int id, QWidget* target, ListView* list);
  // What names this window in the drags it starts.
  QByteArray DragWindow() const;

  // Closes the completion popup of an entry the focus has left (the model moved it on: a Tab typed
  // ahead and given to the entry). The window system gives every key to an open popup, which hands
  // it to its entry, so the keys typed next would go there instead of where the focus is.
  void CloseLeftCompletions();
  // Whether the user has the keyboard in an entry the window's focus skips (clicked into a browse's
  // Locate box): the window's focus stays elsewhere, and the keyboard is left there until the window
  // gives its focus anew.
  bool TypingInSkippedEntry() const;

  // Keys pressed in a control while the window has events to handle wait for it (TypeAhead); a key
  // that reaches a control other than the one the window has the focus on goes to that one.
  void HookTypeAhead(int id, QWidget* widget);
  // Gives the keys typed ahead to the keyboard focus (the model's focused control when the focus is
  // in no widget of this window) once the window has handled its events.
  void ReleaseKeys();

  void Place(const Control& c, QWidget* widget);

  void SyncControl(const Control& c);

  void Sync();

  // Editors of edit in place sit over the cells of the row being edited.
  void PlaceEditors();
};

}  // namespace plr::ui::qt
