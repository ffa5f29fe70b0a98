// What the files of the Qt renderer share: value conversions, icons, and the widgets it builds a
// window from (lists, picture spin boxes, the top-level widget, key filters).
#pragma once

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTextCursor>
#include <QTimer>
#include <QWheelEvent>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/text.h"
#include "platform/ui/qt/dialog_units.h"
#include "platform/ui/qt/qt_renderer.h"

namespace plr::ui::qt {

// --- values (qt_values.cpp) ---

QColor ToQColor(core::Colour c);
QString Q(const std::string& s);
// "&Add" keeps its access key; "&&" is a literal ampersand in both.
QString Caption(const std::string& s);
QFont MakeFont(const Font& f, const QFont& base);
Qt::Alignment AlignOf(char a);
KeyCode ModifiersFromQt(Qt::KeyboardModifiers m);
// Characters (code points) in the first `units` UTF-16 units of a text.
int CharsIn(const QString& s, int units);
// UTF-16 units of the first `chars` characters of a text (all of it when it is shorter).
int UnitsOf(const QString& s, int chars);
// The model's key code of a key press, with the character it types.
KeyCode KeyOf(const QKeyEvent& e);

// --- icons (qt_icons.cpp) ---

// The icon of a button: the desktop theme's icon of the name, else the copy shipped with the renderer
// (icons/README.md), else a picture file of that name; none when there is nothing to show.
QIcon ButtonIcon(const std::string& name);
// A small picture for a list icon: the check boxes of tags and fill states are the shipped copies
// (the same on every desktop), others come from files; a built-in name without a copy is drawn.
QIcon IconFor(const std::string& name);
// The picture of an image control: a picture the renderer ships under that name (the fill-state
// legend's "FULL.ICO" and "partial.ICO"), the style's own message box icon for the built-in
// "~question.ico", "~exclamation.ico", "~information.ico" and "~hand.ico" (as the message boxes show
// them), else the picture file; none when there is nothing to show.
QPixmap ImagePixmap(const std::string& name);

// --- lists (qt_list_view.cpp) ---

// The rows of a list (the page of a browse) as a Qt item model.
class ListModel : public QAbstractTableModel {
 public:
  ListModel(Window& w, int id) : w_(w), id_(id) {}
  const Control& ctl() const { return w_.Ctl(id_); }
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Refresh();

 private:
  Window& w_;
  int id_;
};

// Paints a selected cell with the cell's own selected colours when it has them.
class CellDelegate : public QStyledItemDelegate {
 public:
  CellDelegate(Window& w, int id, QObject* parent) : QStyledItemDelegate(parent), w_(w), id_(id) {}
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  Window& w_;
  int id_;
};

// The column headings of a list whose format groups columns under one heading ([...](w)|~Heading~):
// the group's heading spans its columns. When columns of a group have headings of their own, the
// header has two rows (the group's heading above theirs; a column outside any group takes both);
// otherwise the group's heading takes the one row.
class GroupedHeader : public QHeaderView {
 public:
  GroupedHeader(Window& w, int id, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), w_(w), id_(id) {}

  // Whether the columns of some group have headings of their own (two rows).
  bool TwoRows() const;
  // The group of a column (nullptr when none).
  const ListGroup* GroupOf(int column) const;
  // Where a group's heading is drawn (viewport coordinates; the whole height in a one-row header).
  QRect GroupRect(const ListGroup& g) const;

 protected:
  QSize sizeHint() const override;

  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  Window& w_;
  int id_;
};

// The widget of a list. Rows are whole rows of one height, and the widget scrolls by whole rows.
// When its rows are one page of a longer list (a browse reads a page at a time) and they all fit,
// the rows never move: the wheel and the scroll bar ask the model to scroll (it reads other rows),
// and the scroll bar shows where the page lies in the whole list. Otherwise (the list holds all its
// rows, or more than fit) the widget scrolls itself, within its rows, and keeps the highlighted row
// in view.
class ListView : public QTableView {
 public:
  explicit ListView(QWidget* parent);
  // Asks the model to scroll the page (kScrollUp, kPageDown, kScrollDrag with a percent...).
  std::function<void(EventKind, int)> scroll;

  // The height of a row as the window's units give it.
  void SetRowHeight(int pixels);
  // Rows that show whole in the widget at its present size.
  int RowsThatFit() const { return RowsHeight() / std::max(1, rowHeight_); }
  // What the frame, the heading and a horizontal scroll bar (whenever the list may show one) take
  // of the widget's height.
  int Chrome() const;
  // Shows the model's rows: a page of a longer list (`paged`, all its rows fit) at the percent of
  // the whole list; rows the list holds all of scroll within the widget.
  void ShowRows(bool paged, int percent, int selected);

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  // The height the rows have in the widget at its present size.
  int RowsHeight() const { return std::max(0, height() - Chrome()); }
  void ShowPercent();
  void BarAction(int action);
  bool paged_ = false;
  int rowHeight_ = 16;
  int percent_ = 0;
  int wheel_ = 0;  // wheel turning not yet a whole notch
};

// --- other widgets (qt_widgets.cpp) ---

// Draws a plain frame in the highlight colour round the button, check box or radio button that has
// the focus, so the user sees where a key goes (the desktop's own marks are faint or, on check
// boxes, missing).
class FocusStyle : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
};

// A spin box that shows its value through the control's picture ("12/14/25" for a date, blanks for
// date 0) and reads what is typed by it; the model checks and takes the typed text.
class PictureSpin : public QSpinBox {
 public:
  PictureSpin(Window& w, int id, QWidget* parent);
  QLineEdit* Line() const { return lineEdit(); }
  // Shows the text the model gives, with the value it stands for (signals of the text blocked).
  void Show(const QString& screen);

 protected:
  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int&) const override;

 private:
  std::optional<int> Read(const QString& text) const;
  Window& w_;
  int id_;
};

// The editable text of an entry, text, spin box or combo, whichever Qt widget holds it.
struct EditText {
  QLineEdit* line = nullptr;
  QPlainTextEdit* plain = nullptr;

  explicit operator bool() const { return line || plain; }
  QObject* object() const { return line ? static_cast<QObject*>(line) : plain; }
  QString Text() const { return line ? line->text() : plain ? plain->toPlainText() : QString(); }
  // The selection in UTF-16 units, [from, to); from == to is the cursor.
  std::pair<int, int> Selection() const;
  void Select(int from, int to) const;
};

EditText EditOf(QWidget* widget);

// Runs a model action for a widget; a refused action (the model's checks) changes nothing.
template <class F>
void Act(F&& f) {
  try {
    f();
  } catch (const UserActionError&) {
  } catch (const std::out_of_range&) {
  }
}

// The top-level widget: a close box asks the model, it does not close the widget itself.
class TopWidget : public QDialog {
 public:
  explicit TopWidget(Window& w) : w_(w) { setModal(true); }
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;

 private:
  Window& w_;
};

// Sends the keys of a widget to the model: alerted keys, button keys, and every key of a browse list.
class KeyFilter : public QObject {
 public:
  KeyFilter(Window& w, int id, std::function<void()> afterKey, QObject* parent)
      : QObject(parent), w_(w), id_(id), afterKey_(std::move(afterKey)) {}
  bool eventFilter(QObject*, QEvent* e) override;

 private:
  Window& w_;
  int id_;
  std::function<void()> afterKey_;
};

// Keys typed ahead of a window. A key that reaches a window while the window has events it has not
// handled yet (the Tab before it left a field whose value the procedure is still taking, filling in
// the next field's default) waits, with every key after it, until the window has handled them and
// shows the result (the focus moved, the next entry's text selected); then the keys go one by one to
// the widget with the keyboard focus, as they would have gone had the typist paused. However fast
// the user types, each key finds the window as the keys before it left it. Keys with Alt go at
// once: they are access keys, which Qt's shortcuts take as they come.
class TypeAhead {
 public:
  // Whether a key pressed in this window waits: `shown` is the number of events the window had when
  // its widgets last showed it (none, as it waits for the user); more are the keys' before this one.
  // A key the window system gives while a held key is being handed on (its handling looked at the
  // window system's events: an entry reading the completions it offers) was typed after the keys
  // held, and waits for them; the key handed on itself, and the copies the renderer sends on its
  // way, go.
  bool MustWait(const Window& w, std::size_t shown, const QKeyEvent& e) const {
    if (e.modifiers() & Qt::AltModifier) return false;
    if (releasing_) return e.spontaneous();
    return !keys_.empty() || w.pending().size() > shown;
  }
  void Hold(const QKeyEvent& e) { keys_.emplace_back(e.clone()); }
  // Gives the held keys, in order, to the widget `to` answers for each (the keyboard focus), until
  // one gives the window events to handle.
  void Release(const Window& w, std::size_t shown, const std::function<QWidget*()>& to);
  bool empty() const { return keys_.empty(); }

  // The keys typed ahead of the windows of the renderer made last of those alive (nullptr when there
  // is none): a message box answered by a key holds there the keys that came after the answer, for
  // the window that comes next.
  static TypeAhead* Current() { return live_.empty() ? nullptr : live_.back(); }
  // A renderer's keys are current from its making (Live) to its end (Ended).
  void Live() { live_.push_back(this); }
  void Ended() { std::erase(live_, this); }

 private:
  std::deque<std::unique_ptr<QKeyEvent>> keys_;
  bool releasing_ = false;
  static inline std::vector<TypeAhead*> live_;
};

// Calls a function for the events of a widget (it answers true for events it has dealt with).
class EventHook : public QObject {
 public:
  EventHook(std::function<bool(QEvent*)> f, QObject* parent) : QObject(parent), f_(std::move(f)) {}
  bool eventFilter(QObject*, QEvent* e) override { return f_(e); }

 private:
  std::function<bool(QEvent*)> f_;
};

}  // namespace plr::ui::qt
