#include "platform/ui/qt/qt_renderer.h"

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
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "platform/core/text.h"
#include "platform/ui/qt/dialog_units.h"

namespace plr::ui::qt {
namespace {

QColor ToQColor(core::Colour c) {
  const core::Rgb rgb = core::ToRgb(c);
  return QColor(rgb.r, rgb.g, rgb.b);
}

QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// "&Add" keeps its access key; "&&" is a literal ampersand in both.
QString Caption(const std::string& s) {
  return Q(s);
}

QFont MakeFont(const Font& f, const QFont& base) {
  QFont font = base;
  if (!f.name.empty()) font.setFamily(Q(f.name));
  if (f.size > 0) font.setPointSize(f.size);
  const int weight = f.style & 0xFFF;
  if (weight >= 600) font.setBold(true);
  if (f.style & kFontItalic) font.setItalic(true);
  if (f.style & kFontUnderline) font.setUnderline(true);
  if (f.style & kFontStrikeout) font.setStrikeOut(true);
  return font;
}

Qt::Alignment AlignOf(char a) {
  switch (a) {
    case 'R':
    case 'D':
      return Qt::AlignRight | Qt::AlignVCenter;
    case 'C':
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

KeyCode ModifiersFromQt(Qt::KeyboardModifiers m) {
  KeyCode k = 0;
  if (m & Qt::ShiftModifier) k |= kShiftMod;
  if (m & Qt::ControlModifier) k |= kCtrlMod;
  if (m & Qt::AltModifier) k |= kAltMod;
  return k;
}

// The freedesktop theme name of an icon a window definition names by file ("Lookup.ico" ->
// "edit-find"); "" for a name that has none.
std::string ThemeIconName(std::string_view name) {
  if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  if (!name.empty() && name[0] == '~') name.remove_prefix(1);  // the library's own resource
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  std::string key(name);
  for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  static const std::map<std::string, std::string, std::less<>> kThemeNames = {
      {"lookup", "edit-find"},
      {"sendto", "send-to"},
      {"map", "mark-location"},
      {"refresh", "view-refresh"},
      {"restore", "view-refresh"},
      {"training", "video-x-generic"},
      {"vsmoveup", "go-up"},
      {"vsmovebg", "go-top"},
      {"vsmovedn", "go-down"},
      {"vsmovend", "go-bottom"},
      {"resetlist", "view-sort-ascending"},
      {"fave", "starred"},
      {"copy", "edit-copy"},
      {"checkoff", "checkbox"},
      {"checkon", "checkbox-checked"},
      {"full", "checkbox-checked"},
      {"partial", "checkbox-mixed"},
      {"print", "document-print"},
  };
  const auto it = kThemeNames.find(key);
  return it == kThemeNames.end() ? std::string() : it->second;
}

// The copy of a theme icon shipped with the renderer (icons/README.md), in both its sizes.
QIcon ShippedIcon(const std::string& theme) {
  QIcon shipped;
  for (int size : {16, 24}) {
    shipped.addFile(QStringLiteral(":/plr/icons/%1-%2.png").arg(Q(theme)).arg(size), QSize(size, size));
  }
  return shipped;
}

// The icon of a button: the desktop theme's icon of the name, else the copy shipped with the renderer
// (icons/README.md), else a picture file of that name; none when there is nothing to show.
QIcon ButtonIcon(const std::string& name) {
  if (name.empty()) return {};
  const std::string theme = ThemeIconName(name);
  if (!theme.empty()) return QIcon::fromTheme(Q(theme), ShippedIcon(theme));
  if (name[0] != '~') {
    QPixmap file(Q(name));
    if (!file.isNull()) return QIcon(file);
  }
  return {};
}

// A small picture for a list icon: the check boxes of tags and fill states are the shipped copies
// (the same on every desktop), others come from files; a built-in name without a copy is drawn.
QIcon IconFor(const std::string& name) {
  if (name.empty()) return {};
  if (const std::string theme = ThemeIconName(name); !theme.empty()) return ShippedIcon(theme);
  QPixmap pm(12, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(80, 80, 80));
  p.drawRect(1, 1, 10, 10);
  if (name.find("on") != std::string::npos || name.find("full") != std::string::npos) {
    p.setPen(QPen(QColor(0, 128, 0), 2));
    p.drawLine(3, 6, 5, 9);
    p.drawLine(5, 9, 9, 3);
  } else if (name.find("partial") != std::string::npos) {
    p.fillRect(3, 3, 6, 6, QColor(0, 128, 0));
  }
  p.end();
  if (name[0] != '~') {
    QPixmap file(Q(name));
    if (!file.isNull()) return QIcon(file);
  }
  return QIcon(pm);
}

// The picture of an image control: a picture the renderer ships under that name (the fill-state
// legend's "FULL.ICO" and "partial.ICO"), the style's own message box icon for the built-in
// "~question.ico", "~exclamation.ico", "~information.ico" and "~hand.ico" (as the message boxes show
// them), else the picture file; none when there is nothing to show.
QPixmap ImagePixmap(const std::string& name) {
  if (name.empty()) return {};
  if (const std::string theme = ThemeIconName(name); !theme.empty()) {
    return QPixmap(QStringLiteral(":/plr/icons/%1-24.png").arg(Q(theme)));
  }
  if (name[0] == '~') {
    static const std::map<std::string, QStyle::StandardPixmap, std::less<>> kMessageIcons = {
        {"~question.ico", QStyle::SP_MessageBoxQuestion},
        {"~exclamation.ico", QStyle::SP_MessageBoxWarning},
        {"~information.ico", QStyle::SP_MessageBoxInformation},
        {"~hand.ico", QStyle::SP_MessageBoxCritical},
    };
    std::string key = name;
    for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (const auto it = kMessageIcons.find(key); it != kMessageIcons.end()) {
      return QApplication::style()->standardIcon(it->second).pixmap(32, 32);
    }
  }
  return QPixmap(Q(name));
}

// The rows of a list (the page of a browse) as a Qt item model.
class ListModel : public QAbstractTableModel {
 public:
  ListModel(Window& w, int id) : w_(w), id_(id) {}
  const Control& ctl() const { return w_.Ctl(id_); }
  int rowCount(const QModelIndex& parent = {}) const override {
    if (parent.isValid() || !ctl().list) return 0;
    return ctl().list->RowCount();
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    if (parent.isValid()) return 0;
    return std::max<int>(1, static_cast<int>(ctl().format.columns.size()));
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const Control& c = ctl();
    if (!c.list || index.row() >= c.list->RowCount()) return {};
    const ListRow& row = c.list->Row(index.row());
    if (index.column() >= static_cast<int>(row.cells.size())) return {};
    const ListCell& cell = row.cells[static_cast<std::size_t>(index.column())];
    const ListColumn* col = index.column() < static_cast<int>(c.format.columns.size())
                                ? &c.format.columns[static_cast<std::size_t>(index.column())]
                                : nullptr;
    const bool selected = c.selected == index.row() + 1;
    switch (role) {
      case Qt::DisplayRole:
        return Q(cell.text);
      case Qt::ToolTipRole:
        return cell.tip.empty() ? QVariant() : QVariant(Q(cell.tip));
      case Qt::TextAlignmentRole:
        return QVariant::fromValue(AlignOf(col ? col->align : 'L'));
      case Qt::ForegroundRole: {
        core::Colour fg =
            selected && cell.colours.selectedFg >= 0 ? cell.colours.selectedFg : cell.colours.fg;
        if (cell.style > 0 && cell.style < static_cast<int>(c.styles.size()) && fg < 0) {
          fg = c.styles[static_cast<std::size_t>(cell.style)].colours.fg;
        }
        return fg >= 0 ? QVariant(ToQColor(fg)) : QVariant();
      }
      case Qt::BackgroundRole: {
        core::Colour bg = cell.colours.bg;
        if (bg < 0 && index.column() < static_cast<int>(c.columnBackground.size())) {
          bg = c.columnBackground[static_cast<std::size_t>(index.column())];
        }
        return bg >= 0 ? QVariant(ToQColor(bg)) : QVariant();
      }
      case Qt::DecorationRole:
        if (cell.icon > 0 && cell.icon < static_cast<int>(c.iconTable.size())) {
          return IconFor(c.iconTable[static_cast<std::size_t>(cell.icon)]);
        }
        return {};
      case Qt::FontRole:
        if (cell.style > 0 && cell.style < static_cast<int>(c.styles.size())) {
          return MakeFont(c.styles[static_cast<std::size_t>(cell.style)].font, QApplication::font());
        }
        return {};
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal) return {};
    const Control& c = ctl();
    if (section >= static_cast<int>(c.format.columns.size())) return {};
    const ListColumn& col = c.format.columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) return Q(col.header);
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(AlignOf(col.headerAlign ? col.headerAlign : col.align));
    if (role == Qt::BackgroundRole && section < static_cast<int>(c.headerBackground.size()) &&
        c.headerBackground[static_cast<std::size_t>(section)] >= 0) {
      return ToQColor(c.headerBackground[static_cast<std::size_t>(section)]);
    }
    return {};
  }
  void Refresh() {
    beginResetModel();
    endResetModel();
  }

 private:
  Window& w_;
  int id_;
};

// Paints a selected cell with the cell's own selected colours when it has them.
class CellDelegate : public QStyledItemDelegate {
 public:
  CellDelegate(Window& w, int id, QObject* parent) : QStyledItemDelegate(parent), w_(w), id_(id) {}
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const Control& c = w_.Ctl(id_);
    if (!c.list || index.row() >= c.list->RowCount()) return;
    const ListRow& row = c.list->Row(index.row());
    if (index.column() >= static_cast<int>(row.cells.size())) return;
    const Colours& col = row.cells[static_cast<std::size_t>(index.column())].colours;
    if (col.selectedBg >= 0) option->palette.setColor(QPalette::Highlight, ToQColor(col.selectedBg));
    if (col.selectedFg >= 0) option->palette.setColor(QPalette::HighlightedText, ToQColor(col.selectedFg));
  }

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
  bool TwoRows() const {
    const ListFormat& f = w_.Ctl(id_).format;
    for (const ListColumn& col : f.columns) {
      if (col.group >= 0 && col.hasHeader && !col.header.empty()) return true;
    }
    return false;
  }
  // The group of a column (nullptr when none).
  const ListGroup* GroupOf(int column) const {
    const ListFormat& f = w_.Ctl(id_).format;
    for (const ListGroup& g : f.groups) {
      if (column >= g.firstColumn && column <= g.lastColumn) return &g;
    }
    return nullptr;
  }
  // Where a group's heading is drawn (viewport coordinates; the whole height in a one-row header).
  QRect GroupRect(const ListGroup& g) const {
    const int last = std::min(g.lastColumn, count() - 1);
    const int left = sectionViewportPosition(g.firstColumn);
    const int right = sectionViewportPosition(last) + sectionSize(last);
    return QRect(left, 0, right - left, TwoRows() ? height() / 2 : height());
  }

 protected:
  QSize sizeHint() const override {
    QSize size = QHeaderView::sizeHint();
    if (TwoRows()) size.setHeight(size.height() * 2);
    return size;
  }

  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    const ListGroup* g = GroupOf(logicalIndex);
    if (g == nullptr) {
      QHeaderView::paintSection(painter, rect, logicalIndex);
      return;
    }
    // Each column of the group paints its share of the group's heading, so the heading spans them.
    const QRect band = GroupRect(*g).translated(0, rect.top());
    painter->save();
    painter->setClipRect(rect.intersected(band));
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = band;
    opt.section = g->firstColumn;
    opt.text = Q(g->header);
    opt.textAlignment = AlignOf(g->headerAlign ? g->headerAlign : 'L');
    opt.position = QStyleOptionHeader::OnlyOneSection;
    opt.state |= QStyle::State_Raised;
    if (isEnabled()) opt.state |= QStyle::State_Enabled;
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
    if (TwoRows()) {
      const QRect below(rect.left(), rect.top() + band.height(), rect.width(), rect.height() - band.height());
      QHeaderView::paintSection(painter, below, logicalIndex);
    }
  }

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
  explicit ListView(QWidget* parent) : QTableView(parent) {
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { BarAction(action); });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
      if (paged_ && scroll) scroll(EventKind::kScrollDrag, verticalScrollBar()->value());
    });
  }
  // Asks the model to scroll the page (kScrollUp, kPageDown, kScrollDrag with a percent...).
  std::function<void(EventKind, int)> scroll;

  // The height of a row as the window's units give it.
  void SetRowHeight(int pixels) {
    rowHeight_ = pixels;
    verticalHeader()->setDefaultSectionSize(pixels);
  }
  // Rows that show whole in the widget at its present size.
  int RowsThatFit() const { return RowsHeight() / std::max(1, rowHeight_); }
  // What the frame, the heading and a horizontal scroll bar (whenever the list may show one) take
  // of the widget's height.
  int Chrome() const {
    int chrome = 2 * frameWidth();
    if (!horizontalHeader()->isHidden()) chrome += horizontalHeader()->sizeHint().height();
    if (horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
      chrome += horizontalScrollBar()->sizeHint().height();
    return chrome;
  }
  // Shows the model's rows: a page of a longer list (`paged`, all its rows fit) at the percent of
  // the whole list; rows the list holds all of scroll within the widget.
  void ShowRows(bool paged, int percent, int selected) {
    paged_ = paged;
    percent_ = percent;
    if (paged_) {
      verticalHeader()->setOffset(0);
      ShowPercent();
    } else {
      QTableView::updateGeometries();  // the scroll bar's range is the rows' again
      verticalHeader()->setOffsetToSectionPosition(verticalScrollBar()->value());
      viewport()->update();
      if (selected > 0 && model() != nullptr) scrollTo(model()->index(selected - 1, 0), EnsureVisible);
    }
  }

 protected:
  void scrollContentsBy(int dx, int dy) override {
    QTableView::scrollContentsBy(dx, paged_ ? 0 : dy);
    // The top row is a whole row at the end of the rows too (Qt would align the last row with the
    // bottom and cut the top one).
    if (!paged_ && dy != 0 &&
        verticalHeader()->offset() != verticalHeader()->sectionPosition(verticalScrollBar()->value())) {
      verticalHeader()->setOffsetToSectionPosition(verticalScrollBar()->value());
      viewport()->update();
    }
  }
  void updateGeometries() override {
    QTableView::updateGeometries();
    if (paged_) ShowPercent();
  }
  void wheelEvent(QWheelEvent* e) override {
    if (!paged_ || !scroll) {
      QTableView::wheelEvent(e);
      return;
    }
    // Each notch scrolls the lines the desktop says, a row at a time.
    wheel_ += e->angleDelta().y();
    const int notches = wheel_ / QWheelEvent::DefaultDeltasPerStep;
    wheel_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    const int rows = std::abs(notches) * std::max(1, QApplication::wheelScrollLines());
    for (int i = 0; i < rows; ++i) scroll(notches > 0 ? EventKind::kScrollUp : EventKind::kScrollDown, 0);
    e->accept();
  }

 private:
  // The height the rows have in the widget at its present size.
  int RowsHeight() const { return std::max(0, height() - Chrome()); }
  void ShowPercent() {
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker block(bar);
    bar->setRange(0, 100);
    bar->setPageStep(10);
    bar->setValue(percent_);
  }
  void BarAction(int action) {
    if (!paged_ || !scroll) return;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
        scroll(EventKind::kScrollUp, 0);
        break;
      case QAbstractSlider::SliderSingleStepAdd:
        scroll(EventKind::kScrollDown, 0);
        break;
      case QAbstractSlider::SliderPageStepSub:
        scroll(EventKind::kPageUp, 0);
        break;
      case QAbstractSlider::SliderPageStepAdd:
        scroll(EventKind::kPageDown, 0);
        break;
      case QAbstractSlider::SliderToMinimum:
        scroll(EventKind::kScrollTop, 0);
        break;
      case QAbstractSlider::SliderToMaximum:
        scroll(EventKind::kScrollBottom, 0);
        break;
      default:
        break;
    }
  }
  bool paged_ = false;
  int rowHeight_ = 16;
  int percent_ = 0;
  int wheel_ = 0;  // wheel turning not yet a whole notch
};

// Draws a plain frame in the highlight colour round the button, check box or radio button that has
// the focus, so the user sees where a key goes (the desktop's own marks are faint or, on check
// boxes, missing).
class FocusStyle : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (!(option->state & State_HasFocus)) return;
    QRect frame;
    switch (element) {
      case CE_PushButton:
        frame = option->rect.adjusted(1, 1, -2, -2);
        break;
      case CE_CheckBox:
        frame = subElementRect(SE_CheckBoxFocusRect, option, widget).adjusted(-1, -1, 0, 0);
        break;
      case CE_RadioButton:
        frame = subElementRect(SE_RadioButtonFocusRect, option, widget).adjusted(-1, -1, 0, 0);
        break;
      default:
        return;
    }
    painter->save();
    painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame.intersected(option->rect.adjusted(1, 1, -1, -1)));
    painter->restore();
  }
};

// Characters (code points) in the first `units` UTF-16 units of a text.
int CharsIn(const QString& s, int units) {
  units = std::clamp(units, 0, static_cast<int>(s.size()));
  return static_cast<int>(QStringView(s).left(units).toUcs4().size());
}

// UTF-16 units of the first `chars` characters of a text (all of it when it is shorter).
int UnitsOf(const QString& s, int chars) {
  const int size = static_cast<int>(s.size());
  int units = 0;
  for (int n = 0; n < chars && units < size; ++n) {
    units += s.at(units).isHighSurrogate() && units + 1 < size ? 2 : 1;
  }
  return units;
}

// A spin box that shows its value through the control's picture ("12/14/25" for a date, blanks for
// date 0) and reads what is typed by it; the model checks and takes the typed text.
class PictureSpin : public QSpinBox {
 public:
  PictureSpin(Window& w, int id, QWidget* parent) : QSpinBox(parent), w_(w), id_(id) {
    setKeyboardTracking(false);
  }
  QLineEdit* Line() const { return lineEdit(); }
  // Shows the text the model gives, with the value it stands for (signals of the text blocked).
  void Show(const QString& screen) {
    const QSignalBlocker block(lineEdit());
    const auto v = Read(screen);
    setValue(v ? *v : minimum());
    lineEdit()->setText(screen);
  }

 protected:
  QString textFromValue(int value) const override {
    const std::string& picture = w_.Ctl(id_).picture;
    if (picture.empty()) return QSpinBox::textFromValue(value);
    return Q(core::Clip(FormatValue(core::Value(static_cast<std::int64_t>(value)), picture)));
  }
  int valueFromText(const QString& text) const override {
    const auto v = Read(text);
    return v ? *v : value();
  }
  QValidator::State validate(QString& text, int&) const override {
    return Read(text) ? QValidator::Acceptable : QValidator::Intermediate;
  }

 private:
  std::optional<int> Read(const QString& text) const {
    const std::string& picture = w_.Ctl(id_).picture;
    const std::string typed = text.toStdString();
    if (core::Clip(typed).empty()) return minimum();
    if (picture.empty()) {
      bool ok = false;
      const int v = text.trimmed().toInt(&ok);
      return ok ? std::optional<int>(v) : std::nullopt;
    }
    const auto v = DeformatValue(typed, picture);
    if (!v) return std::nullopt;
    if (const auto* i = std::get_if<std::int64_t>(&*v)) return static_cast<int>(*i);
    if (const auto* d = std::get_if<double>(&*v)) return static_cast<int>(std::lround(*d));
    if (std::holds_alternative<core::Decimal>(*v)) {
      return static_cast<int>(std::lround(std::strtod(core::ValueToString(*v).c_str(), nullptr)));
    }
    return std::nullopt;
  }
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
  std::pair<int, int> Selection() const {
    if (line) {
      if (line->hasSelectedText()) return {line->selectionStart(), line->selectionEnd()};
      return {line->cursorPosition(), line->cursorPosition()};
    }
    const QTextCursor cursor = plain->textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
  }
  void Select(int from, int to) const {
    if (line) {
      if (to > from) {
        line->setSelection(from, to - from);
      } else {
        line->setCursorPosition(from);
      }
    } else if (plain) {
      QTextCursor cursor = plain->textCursor();
      cursor.setPosition(from);
      cursor.setPosition(to, QTextCursor::KeepAnchor);
      plain->setTextCursor(cursor);
    }
  }
};

EditText EditOf(QWidget* widget) {
  if (auto* l = qobject_cast<QLineEdit*>(widget)) return {l, nullptr};
  if (auto* t = qobject_cast<QPlainTextEdit*>(widget)) return {nullptr, t};
  if (auto* cb = qobject_cast<QComboBox*>(widget)) return {cb->lineEdit(), nullptr};
  if (auto* sb = qobject_cast<QSpinBox*>(widget)) return {sb->findChild<QLineEdit*>(), nullptr};
  return {};
}

// Runs a model action for a widget; a refused action (the model's checks) changes nothing.
template <class F>
void Act(F&& f) {
  try {
    f();
  } catch (const UserActionError&) {
  } catch (const std::out_of_range&) {
  }
}

}  // namespace

KeyCode KeyFromQt(int qtKey, int qtModifiers) {
  const KeyCode mods = ModifiersFromQt(Qt::KeyboardModifiers(qtModifiers));
  const bool keypad = Qt::KeyboardModifiers(qtModifiers).testFlag(Qt::KeypadModifier);
  KeyCode base = 0;
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
    base = 'A' + (qtKey - Qt::Key_A);
  else if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
    base = (keypad ? key::kPad0 : '0') + (qtKey - Qt::Key_0);
  else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
    base = key::kF1 + (qtKey - Qt::Key_F1);
  else {
    switch (qtKey) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        base = key::kEnter;
        break;
      case Qt::Key_Tab:
        base = key::kTab;
        break;
      case Qt::Key_Backtab:
        return kShiftMod | key::kTab;
      case Qt::Key_Escape:
        base = key::kEsc;
        break;
      case Qt::Key_Backspace:
        base = key::kBackspace;
        break;
      case Qt::Key_Space:
        base = key::kSpace;
        break;
      case Qt::Key_Up:
        base = key::kUp;
        break;
      case Qt::Key_Down:
        base = key::kDown;
        break;
      case Qt::Key_Left:
        base = key::kLeft;
        break;
      case Qt::Key_Right:
        base = key::kRight;
        break;
      case Qt::Key_PageUp:
        base = key::kPgUp;
        break;
      case Qt::Key_PageDown:
        base = key::kPgDn;
        break;
      case Qt::Key_Home:
        base = key::kHome;
        break;
      case Qt::Key_End:
        base = key::kEnd;
        break;
      case Qt::Key_Insert:
        base = key::kInsert;
        break;
      case Qt::Key_Delete:
        base = key::kDelete;
        break;
      case Qt::Key_Apostrophe:
      case Qt::Key_QuoteDbl:
        base = key::kQuote;
        break;
      // Punctuation by the key that types it (the shifted character names the same key).
      case Qt::Key_Semicolon:
      case Qt::Key_Colon:
        base = key::kSemicolon;
        break;
      case Qt::Key_Equal:
        base = key::kEquals;
        break;
      case Qt::Key_Plus:
        base = keypad ? key::kPadPlus : key::kEquals;
        break;
      case Qt::Key_Minus:
        base = keypad ? key::kPadMinus : key::kMinus;
        break;
      // The number pad's decimal point (a comma on some layouts); elsewhere these keys name none.
      case Qt::Key_Period:
      case Qt::Key_Comma:
        if (!keypad) return 0;
        base = key::kPadPoint;
        break;
      case Qt::Key_Underscore:
        base = key::kMinus;
        break;
      case Qt::Key_BracketLeft:
      case Qt::Key_BraceLeft:
        base = key::kOpenBracket;
        break;
      case Qt::Key_BracketRight:
      case Qt::Key_BraceRight:
        base = key::kCloseBracket;
        break;
      default:
        return 0;
    }
  }
  return base | mods;
}

KeyCode KeyFromQt(int qtKey, int qtModifiers, std::string_view typed) {
  if (const KeyCode k = KeyFromQt(qtKey, qtModifiers)) return k;
  if ((ModifiersFromQt(Qt::KeyboardModifiers(qtModifiers)) & (kCtrlMod | kAltMod)) != 0) return 0;
  const QString text = QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size()));
  const QList<uint> chars = text.toUcs4();
  if (chars.size() != 1 || !QChar::isPrint(chars[0])) return 0;
  const auto c = static_cast<char32_t>(chars[0]);
  return c < 0x80 ? CharKey(static_cast<char>(c)) : CharacterKey(c);
}

namespace {

// The model's key code of a key press, with the character it types.
KeyCode KeyOf(const QKeyEvent& e) {
  return KeyFromQt(e.key(), static_cast<int>(e.modifiers()), e.text().toStdString());
}

}  // namespace

// --- the widgets of one window ---

namespace {

// The user's resizing of a window reaches the model once it pauses this long: a drag of the
// window's edge is one resize, not one for every pixel (each lays the window out and re-reads its
// lists).
constexpr int kUserSizeDelayMs = 100;

// The top-level widget: a close box asks the model, it does not close the widget itself.
class TopWidget : public QDialog {
 public:
  explicit TopWidget(Window& w) : w_(w) { setModal(true); }
  void closeEvent(QCloseEvent* e) override {
    if (!w_.closed) {
      e->ignore();
      Act([&] { w_.UserClose(); });
    }
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (KeyCode k = KeyOf(*e)) {
      Act([&] { w_.UserPressKey(k); });
    }
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ShortcutOverride) {
      const KeyCode k = KeyOf(*static_cast<QKeyEvent*>(e));
      if (k != 0 && w_.IsAlerted(0, k)) {
        e->accept();
        return true;
      }
    }
    return QDialog::event(e);
  }

 private:
  Window& w_;
};

// Sends the keys of a widget to the model: alerted keys, button keys, and every key of a browse list.
class KeyFilter : public QObject {
 public:
  KeyFilter(Window& w, int id, std::function<void()> afterKey, QObject* parent)
      : QObject(parent), w_(w), id_(id), afterKey_(std::move(afterKey)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // A key the procedure alerted comes to it as a key, before an access key of the same letter
    // ("&Import" does not take Alt+I when the window gives Alt+I to Add).
    if (e->type() == QEvent::ShortcutOverride) {
      const KeyCode k = KeyOf(*static_cast<QKeyEvent*>(e));
      if (k != 0 && w_.IsAlerted(id_, k)) {
        e->accept();
        return true;
      }
      return false;
    }
    if (e->type() != QEvent::KeyPress) return false;
    const KeyCode k = KeyOf(*static_cast<QKeyEvent*>(e));
    if (k == 0) return false;
    const Control& c = w_.Ctl(id_);
    bool ownKey = false;
    for (const auto& other : w_.controls()) {
      if (other.key == k && !other.equate.empty()) ownKey = true;
    }
    const bool listKey = c.kind == ControlKind::kList;
    const bool navigation = BaseKey(k) == key::kTab || BaseKey(k) == key::kEnter || BaseKey(k) == key::kEsc ||
                            BaseKey(k) == key::kF1;
    if (listKey || ownKey || w_.IsAlerted(id_, k) || navigation) {
      Act([&] {
        if (w_.focus() != id_) w_.SetFocus(id_);
        w_.UserPressKey(k);
      });
      afterKey_();
      return true;
    }
    return false;
  }

 private:
  Window& w_;
  int id_;
  std::function<void()> afterKey_;
};

// Calls a function for the events of a widget (it answers true for events it has dealt with).
class EventHook : public QObject {
 public:
  EventHook(std::function<bool(QEvent*)> f, QObject* parent) : QObject(parent), f_(std::move(f)) {}
  bool eventFilter(QObject*, QEvent* e) override { return f_(e); }

 private:
  std::function<bool(QEvent*)> f_;
};

}  // namespace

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
  // The model's count of the focus it gave (Window::focusGiven), as last shown.
  unsigned long focusGiven = 0;
  bool closing = false;    // set when the window closes: widgets no longer talk to the model
  bool focusing = false;   // set while the widgets take the focus the model gave
  bool scrolling = false;  // set while the widgets take the picture size and scroll position the model gave

  explicit View(Window& window) : w(window) {}
  ~View() {
    closing = true;
    top.reset();  // the widgets go while the maps their signals use are still there
  }

  bool Live(int id) const { return !closing && !w.closed && id > 0 && id <= w.ControlCount(); }
  EditText EditFor(int id) const {
    auto it = widgets.find(id);
    return it == widgets.end() ? EditText{} : EditOf(it->second);
  }

  // The user changed the text of an edit control: the model shows it at once (what its edit menu
  // and the final accept pass work on); its value takes it when the user leaves the control (Tab
  // and Enter in the model, Commit when the focus goes elsewhere).
  void TextEdited(int id) {
    const EditText e = EditFor(id);
    if (!Live(id) || !e) return;
    Act([&] { w.UserEdit(id, e.Text().toStdString()); });
    SelectionMoved(id);
  }

  // The widget's selection (or cursor) goes to the model: 1-based characters.
  void SelectionMoved(int id) {
    const EditText e = EditFor(id);
    if (!Live(id) || !e) return;
    const QString text = e.Text();
    const auto [from, to] = e.Selection();
    Control& c = w.Ctl(id);
    c.selStart = CharsIn(text, from) + 1;
    c.selEnd = to > from ? CharsIn(text, to) : 0;
    selections[id] = {c.selStart, c.selEnd};
  }

  // A selection the model changed goes to the widget; then the model takes the widget's (after a
  // new text the cursor is where the widget put it).
  void SyncSelection(const Control& c) {
    const EditText e = EditFor(c.id);
    if (!e) return;
    auto seen = selections.find(c.id);
    if (seen != selections.end() && seen->second != std::pair(c.selStart, c.selEnd)) {
      const QString text = e.Text();
      const int start = std::max(1, c.selStart);
      const int from = UnitsOf(text, start - 1);
      e.Select(from, c.selEnd >= start ? UnitsOf(text, c.selEnd) : from);
    }
    SelectionMoved(c.id);
  }

  // The focus goes to a Cancel button (the model's `cancels`): what was typed is left unchecked.
  bool ToCancel() const {
    QWidget* to = QApplication::focusWidget();
    for (const auto& [id, widget] : widgets) {
      if (widget == to) return Live(id) && w.Ctl(id).cancels;
    }
    return false;
  }

  // The user leaves an edit control: what was typed and not yet accepted goes to the model.
  void Commit(int id) {
    if (!Live(id) || !w.Ctl(id).edited) return;
    const EditText e = EditFor(id);
    if (!e) return;
    Act([&] { w.UserType(id, e.Text().toStdString()); });
  }

  // A right click on an entry, spin box or combo is the model's, not Qt's edit menu.
  void RightClick(int id) {
    if (!Live(id)) return;
    Act([&] {
      if (w.focus() != id && w.CanFocus(id)) w.SetFocus(id);
      w.UserRightClick(id);
    });
  }

  // The user scrolled a picture (its scroll bars, the wheel): the model takes where the view is.
  void ScrollMoved(int id) {
    if (scrolling || !Live(id)) return;
    auto it = widgets.find(id);
    if (it == widgets.end()) return;
    TakeScroll(w.Ctl(id), *static_cast<QScrollArea*>(it->second));
  }

  void TakeScroll(Control& c, const QScrollArea& area) {
    c.scrollX = static_cast<int>(std::lround(area.horizontalScrollBar()->value() / dux));
    c.scrollY = static_cast<int>(std::lround(area.verticalScrollBar()->value() / duy));
    scrolls[c.id] = {c.scrollX, c.scrollY};
  }

  // A scrolled image: the picture at the size the model gives (its own proportions where only the
  // width is given), and the view where the model put it unless the user has scrolled since. Once
  // the window is on screen the model takes where the view really is: the scroll bars keep it
  // inside the picture.
  void SyncScrolledImage(const Control& c, QScrollArea& area, QLabel& picture) {
    const QSize own = picture.pixmap().size();
    int width = c.imageWidth > 0 ? static_cast<int>(std::lround(c.imageWidth * dux)) : own.width();
    int height = own.height();
    if (c.imageHeight > 0) {
      height = static_cast<int>(std::lround(c.imageHeight * duy));
    } else if (c.imageWidth > 0 && own.width() > 0) {
      height = static_cast<int>(std::lround(static_cast<double>(own.height()) * width / own.width()));
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
    scrolling = true;
    if (picture.size() != QSize(width, height)) picture.resize(width, height);
    const auto agreed = scrolls.find(c.id);
    if (agreed == scrolls.end() || agreed->second != std::pair(c.scrollX, c.scrollY)) {
      area.horizontalScrollBar()->setValue(static_cast<int>(std::lround(c.scrollX * dux)));
      area.verticalScrollBar()->setValue(static_cast<int>(std::lround(c.scrollY * duy)));
    }
    scrolling = false;
    // Until the window is shown its scroll bars have no range: the model's position stays.
    if (area.isVisible()) TakeScroll(w.Ctl(c.id), area);
  }

  // Types the keys the model left to the controls' own editing (a line break in a multi-line text).
  void TypeEditKeys() {
    for (const Window::EditKey& k : w.TakeEditKeys()) {
      auto it = widgets.find(k.control);
      if (it == widgets.end()) continue;
      auto* t = qobject_cast<QPlainTextEdit*>(it->second);
      if (t && !t->isReadOnly() && BaseKey(k.key) == key::kEnter) t->insertPlainText(QStringLiteral("\n"));
    }
  }

  // Keeps the model in step with an edit control's text and selection as the user works in it.
  void HookEdit(const Control& c, QWidget* widget) {
    const EditText e = EditOf(widget);
    if (!e) return;
    const int id = c.id;
    selections[id] = {c.selStart, c.selEnd};
    if (e.line) {
      QObject::connect(e.line, &QLineEdit::textChanged, widget, [this, id] { TextEdited(id); });
      QObject::connect(e.line, &QLineEdit::selectionChanged, widget, [this, id] { SelectionMoved(id); });
      QObject::connect(e.line, &QLineEdit::cursorPositionChanged, widget, [this, id] { SelectionMoved(id); });
    } else {
      QObject::connect(e.plain, &QPlainTextEdit::textChanged, widget, [this, id] { TextEdited(id); });
      QObject::connect(e.plain, &QPlainTextEdit::selectionChanged, widget,
                       [this, id] { SelectionMoved(id); });
      QObject::connect(e.plain, &QPlainTextEdit::cursorPositionChanged, widget,
                       [this, id] { SelectionMoved(id); });
    }
    if (c.kind == ControlKind::kText) return;
    // The inner line edit of a spin box or combo gets the clicks over the text.
    std::vector<QWidget*> targets{widget};
    if (e.line != widget) targets.push_back(e.line);
    for (QWidget* target : targets) {
      target->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(target, &QWidget::customContextMenuRequested, widget, [this, id] { RightClick(id); });
    }
  }

  // Offers the window's completion values for what the user has typed in a popup under the entry.
  void HookCompletion(int id, QLineEdit* e) {
    auto* model = new QStringListModel(e);
    auto* completer = new QCompleter(model, e);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    e->setCompleter(completer);
    QObject::connect(e, &QLineEdit::textEdited, e, [this, id, model, completer](const QString& text) {
      QStringList values;
      if (w.completions && !text.isEmpty()) {
        for (const std::string& v : w.completions(id, text.toStdString())) values << Q(v);
      }
      model->setStringList(values);
      completer->setCompletionPrefix(text);
      if (!values.isEmpty()) completer->complete();
    });
  }

  QRect ToPixels(const Rect& r, int defaultW, int defaultH) const {
    const int width = r.width > 0 ? r.width : defaultW;
    const int height = r.height > 0 ? r.height : defaultH;
    return QRect(static_cast<int>(std::lround(r.x * dux)),
                 static_cast<int>(std::lround(r.y * duy)) + menuHeight,
                 static_cast<int>(std::lround(width * dux)), static_cast<int>(std::lround(height * duy)));
  }

  void Build(bool show) {
    top = std::make_unique<TopWidget>(w);
    QFont base = MakeFont(w.font, QApplication::font());
    if (w.font.size <= 0) base.setPointSize(9);
    top->setFont(base);
    const DialogUnits units = DialogUnitsOf(base);
    dux = units.x;
    duy = units.y;
    for (const auto& c : w.controls()) BuildControl(c);
    SizeWindow();
    HookUserSize();
    Sync();
    if (show) top->show();
  }

  QSize Pixels(int width, int height) const {
    return QSize(static_cast<int>(std::lround(width * dux)),
                 static_cast<int>(std::lround(height * duy)) + menuHeight);
  }

  // Sizes the window as the model gives it; later changes of the model's position or size (a window
  // widened by a procedure, moved by it) are applied as they come. A window of fixed size keeps it;
  // the user may size a resizable one from its design size (or the least size its definition
  // allows) to the largest it allows, and never below what the model gave it.
  void SizeWindow() {
    // The model's position (the start position, or the one kept from the last time) places the
    // window when it opens and whenever a procedure moves it; a centred window is left to the
    // window system.
    if (!placed ? !w.definition().centered : (w.at.x != placed->x || w.at.y != placed->y)) {
      top->move(static_cast<int>(std::lround(w.at.x * dux)), static_cast<int>(std::lround(w.at.y * duy)));
    }
    placed = w.at;
    int width = w.at.width, height = w.at.height;
    if (width <= 0 || height <= 0) {
      for (const auto& c : w.controls()) {
        width = std::max(width, c.at.x + std::max(c.at.width, 40) + 4);
        height = std::max(height, c.at.y + std::max(c.at.height, 12) + 4);
      }
    }
    const QSize size = Pixels(width, height);
    const WindowDef& def = w.definition();
    if (!def.resizable) {
      top->setFixedSize(size);
    } else {
      const int leastWidth = std::min(def.minWidth > 0   ? def.minWidth
                                      : def.at.width > 0 ? def.at.width
                                                         : width,
                                      width);
      const int leastHeight = std::min(def.minHeight > 0   ? def.minHeight
                                       : def.at.height > 0 ? def.at.height
                                                           : height,
                                       height);
      const QSize most = Pixels(std::max(def.maxWidth, width), std::max(def.maxHeight, height));
      top->setMinimumSize(Pixels(leastWidth, leastHeight));
      top->setMaximumSize(def.maxWidth > 0 ? most.width() : QWIDGETSIZE_MAX,
                          def.maxHeight > 0 ? most.height() : QWIDGETSIZE_MAX);
      top->resize(size);
    }
    agreedSize = size;
  }

  // The user resizes the window (an edge dragged, maximised, restored) or moves it: once the change
  // pauses, the model takes the new size and lays the window out, and takes the new position (stored
  // when the window closes). The window's own changes, applied by SizeWindow, are not reported back:
  // the widget then has the size and position agreed on.
  void HookUserSize() {
    sizeTimer = new QTimer(top.get());
    sizeTimer->setSingleShot(true);
    sizeTimer->setInterval(kUserSizeDelayMs);
    QObject::connect(sizeTimer, &QTimer::timeout, top.get(), [this] { TakeUserSize(); });
    top->installEventFilter(new EventHook(
        [this](QEvent* e) {
          if ((e->type() == QEvent::Resize || e->type() == QEvent::WindowStateChange ||
               e->type() == QEvent::Move) &&
              !closing) {
            sizeTimer->start();
          }
          return false;
        },
        top.get()));
  }

  void TakeUserSize() {
    if (closing || w.closed) return;
    if (!top->isMaximized() && top->isVisible()) {
      const int x = static_cast<int>(std::lround(top->x() / dux));
      const int y = static_cast<int>(std::lround(top->y() / duy));
      if (x != w.at.x || y != w.at.y) {
        Act([&] { w.UserMove(x, y); });
        if (placed) {
          placed->x = x;
          placed->y = y;
        }
      }
    }
    const QSize size = top->size();
    const bool isMaximized = top->isMaximized();
    if (size == agreedSize && isMaximized == w.maximized) return;
    agreedSize = size;
    const int width = std::max(1, static_cast<int>(std::lround(size.width() / dux)));
    const int height = std::max(1, static_cast<int>(std::lround((size.height() - menuHeight) / duy)));
    Act([&] { w.UserResize(width, height, isMaximized); });
    placed = w.at;  // the widget has this size already
  }

  void BuildControl(const Control& c) {
    const int id = c.id;
    QWidget* widget = nullptr;
    Window& win = w;
    switch (c.kind) {
      case ControlKind::kEntry: {
        auto* e = new QLineEdit(top.get());
        if (c.password) e->setEchoMode(QLineEdit::Password);
        e->setAlignment(AlignOf(c.align));
        if (!c.password) HookCompletion(id, e);
        widget = e;
        break;
      }
      case ControlKind::kText: {
        auto* t = new QPlainTextEdit(top.get());
        widget = t;
        break;
      }
      case ControlKind::kPrompt:
      case ControlKind::kString: {
        auto* l = new QLabel(top.get());
        l->setAlignment(AlignOf(c.align));
        widget = l;
        break;
      }
      case ControlKind::kButton: {
        auto* b = new QPushButton(top.get());
        b->setAutoDefault(false);
        b->setStyle(focusStyle.get());
        // A lookup button is pressed by its key or the mouse; the keyboard's focus stays in the entries.
        if (w.IsLookupButton(id)) b->setFocusPolicy(Qt::ClickFocus);
        QObject::connect(b, &QPushButton::clicked, b, [&win, id] { Act([&] { win.UserClick(id); }); });
        widget = b;
        break;
      }
      case ControlKind::kCheck: {
        auto* b = new QCheckBox(top.get());
        b->setStyle(focusStyle.get());
        QObject::connect(b, &QCheckBox::clicked, b, [&win, id] { Act([&] { win.UserClick(id); }); });
        widget = b;
        break;
      }
      case ControlKind::kRadio: {
        auto* b = new QRadioButton(top.get());
        b->setAutoExclusive(false);
        b->setStyle(focusStyle.get());
        QObject::connect(b, &QRadioButton::clicked, b, [&win, id] { Act([&] { win.UserClick(id); }); });
        // Its access key chooses it (Qt's own would only give it the focus when another control
        // has the same letter).
        b->installEventFilter(new EventHook(
            [&win, id](QEvent* e) {
              if (e->type() != QEvent::Shortcut) return false;
              Act([&] { win.UserClick(id); });
              return true;
            },
            b));
        widget = b;
        break;
      }
      case ControlKind::kOption:
      case ControlKind::kGroup: {
        auto* g = new QGroupBox(top.get());
        widget = g;
        break;
      }
      case ControlKind::kDropList:
      case ControlKind::kCombo: {
        auto* cb = new QComboBox(top.get());
        cb->setEditable(c.kind == ControlKind::kCombo);
        QObject::connect(cb, QOverload<int>::of(&QComboBox::activated), cb,
                         [&win, id](int index) { Act([&] { win.UserChoose(id, index + 1); }); });
        widget = cb;
        break;
      }
      case ControlKind::kSpin: {
        // The typed text goes to the model as typed: the model reads it by the picture and checks it.
        auto* s = new PictureSpin(w, id, top.get());
        QObject::connect(s, &QSpinBox::valueChanged, s, [this, id] { TextEdited(id); });
        widget = s;
        break;
      }
      case ControlKind::kList: {
        auto* view = new ListView(top.get());
        view->scroll = [&win, id](EventKind kind, int percent) {
          Act([&] { win.UserScroll(id, kind, percent); });
        };
        auto* model = new ListModel(w, id);
        model->setParent(view);
        view->setModel(model);
        view->setItemDelegate(new CellDelegate(w, id, view));
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->verticalHeader()->hide();
        view->SetRowHeight(static_cast<int>(std::lround(kListLineHeight * duy)));
        view->setShowGrid(false);
        view->setHorizontalScrollBarPolicy(c.hscroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        if (!c.format.groups.empty()) {
          auto* header = new GroupedHeader(w, id, view);
          header->setSectionsClickable(true);
          view->setHorizontalHeader(header);
        }
        view->horizontalHeader()->setStretchLastSection(true);
        view->horizontalHeader()->setHighlightSections(false);
        view->horizontalHeader()->setVisible(
            std::any_of(c.format.columns.begin(), c.format.columns.end(),
                        [](const ListColumn& col) { return col.hasHeader; }) ||
            std::any_of(c.format.groups.begin(), c.format.groups.end(),
                        [](const ListGroup& g) { return !g.header.empty(); }));
        for (std::size_t i = 0; i < c.format.columns.size(); ++i) {
          view->setColumnWidth(static_cast<int>(i),
                               static_cast<int>(std::lround(c.format.columns[i].width * dux)));
          columnWidths[id].push_back(c.format.columns[i].width);
        }
        QObject::connect(view, &QTableView::clicked, view, [&win, id](const QModelIndex& index) {
          Act([&] {
            win.UserSelectRow(id, index.row() + 1, ModifiersFromQt(QApplication::keyboardModifiers()),
                              index.column() + 1);
          });
        });
        // A double click on a row acts as the row's Enter. Taken from the viewport's own event: the
        // first click's selection resets the model, after which the view no longer reports the
        // double click of the row it pressed (QAbstractItemView::doubleClicked stays silent).
        view->viewport()->installEventFilter(new EventHook(
            [&win, id, view](QEvent* e) {
              if (e->type() != QEvent::MouseButtonDblClick) return false;
              auto* me = static_cast<QMouseEvent*>(e);
              if (me->button() != Qt::LeftButton) return false;
              const QModelIndex index = view->indexAt(me->position().toPoint());
              if (!index.isValid()) return false;
              Act([&] { win.UserDoubleClickRow(id, index.row() + 1); });
              return true;
            },
            view));
        QObject::connect(
            view->horizontalHeader(), &QHeaderView::sectionClicked, view, [&win, id](int section) {
              Act([&] {
                win.UserHeaderClick(id, section + 1, ModifiersFromQt(QApplication::keyboardModifiers()));
              });
            });
        QObject::connect(
            view->horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, view,
            [&win, id](int section) { Act([&] { win.UserHeaderDividerDoubleClick(id, section + 1); }); });
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(view, &QTableView::customContextMenuRequested, view,
                         [&win, id, view](const QPoint& p) {
                           const QModelIndex index = view->indexAt(p);
                           Act([&] { win.UserRightClick(id, index.isValid() ? index.row() + 1 : 0); });
                         });
        // The model reckons a browse's page by the rows as drawn here.
        w.Ctl(id).rowHeight = view->verticalHeader()->defaultSectionSize() / duy;
        w.Ctl(id).listChrome = view->Chrome() / duy;
        lists[id] = model;
        widget = view;
        break;
      }
      case ControlKind::kSheet: {
        auto* frame = new QFrame(top.get());
        frame->setFrameShape(QFrame::StyledPanel);
        auto* bar = new QTabBar(top.get());
        bar->setDrawBase(false);
        for (const auto& t : w.controls()) {
          if (t.parent == id && t.kind == ControlKind::kTab) bar->addTab(Caption(t.text));
        }
        QObject::connect(bar, &QTabBar::tabBarClicked, bar, [&win, id](int index) {
          int n = 0;
          for (const auto& t : win.controls()) {
            if (t.parent == id && t.kind == ControlKind::kTab && n++ == index) {
              Act([&] { win.UserClick(t.id); });
              return;
            }
          }
        });
        tabBars[id] = bar;
        widget = frame;
        break;
      }
      case ControlKind::kPanel:
      case ControlKind::kBox: {
        auto* f = new QFrame(top.get());
        f->setFrameShape(c.kind == ControlKind::kBox ? QFrame::Box : QFrame::StyledPanel);
        f->setAutoFillBackground(c.fill >= 0);
        if (c.fill >= 0) {
          QPalette p = f->palette();
          p.setColor(QPalette::Window, ToQColor(c.fill));
          f->setPalette(p);
        }
        widget = f;
        break;
      }
      case ControlKind::kImage: {
        auto* l = new QLabel(top.get());
        l->setScaledContents(true);
        widget = l;
        if (c.hscroll || c.vscroll) {
          // The view stays at the control's place and size; the picture keeps its own size in it.
          auto* area = new QScrollArea(top.get());
          area->setHorizontalScrollBarPolicy(c.hscroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
          area->setVerticalScrollBarPolicy(c.vscroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
          area->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
          area->setBackgroundRole(QPalette::Mid);
          // The keys stay with the window's controls; the model decides which of them scroll.
          area->setFocusPolicy(Qt::NoFocus);
          area->setWidget(l);
          for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            QObject::connect(bar, &QScrollBar::valueChanged, area, [this, id] { ScrollMoved(id); });
          }
          widget = area;
        }
        break;
      }
      case ControlKind::kRegion: {
        auto* r = new QWidget(top.get());
        r->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        widget = r;
        break;
      }
      case ControlKind::kProgress: {
        auto* p = new QProgressBar(top.get());
        p->setRange(static_cast<int>(c.rangeLow), static_cast<int>(c.rangeHigh));
        widget = p;
        break;
      }
      case ControlKind::kMenuBar: {
        menuBar = new QMenuBar(top.get());
        menuHeight = menuBar->sizeHint().height();
        widget = menuBar;
        break;
      }
      case ControlKind::kMenu: {
        QMenu* menu = nullptr;
        auto parentMenu = actions.find(c.parent);
        if (parentMenu != actions.end() && parentMenu->second->menu()) {
          menu = parentMenu->second->menu()->addMenu(Caption(c.text));
        } else if (menuBar) {
          menu = menuBar->addMenu(Caption(c.text));
        }
        if (menu) actions[id] = menu->menuAction();
        return;
      }
      case ControlKind::kItem:
      case ControlKind::kSeparator: {
        auto parentMenu = actions.find(c.parent);
        if (parentMenu == actions.end() || !parentMenu->second->menu()) return;
        QMenu* menu = parentMenu->second->menu();
        if (c.kind == ControlKind::kSeparator) {
          actions[id] = menu->addSeparator();
        } else {
          QAction* a = menu->addAction(Caption(c.text));
          QObject::connect(a, &QAction::triggered, a, [&win, id] { Act([&] { win.UserClick(id); }); });
          actions[id] = a;
        }
        return;
      }
      case ControlKind::kTab:
      case ControlKind::kToolbar:
        return;
    }
    if (!widget) return;
    if (c.kind != ControlKind::kMenuBar) {
      auto afterKey = [this] { TypeEditKeys(); };
      widget->installEventFilter(new KeyFilter(w, id, afterKey, widget));
      if (auto* cb = qobject_cast<QComboBox*>(widget); cb && cb->lineEdit()) {
        cb->lineEdit()->installEventFilter(new KeyFilter(w, id, afterKey, cb));
      }
      HookFocus(id, widget);
    }
    widgets[id] = widget;
    HookEdit(c, widget);
  }

  // The user moves the focus with the mouse (or a prompt's access key) from one control to another:
  // what was typed into the control left is accepted, and the model's focus follows. Focus that
  // goes to another window (a message, a lookup) or that the model itself set leaves both alone.
  void HookFocus(int id, QWidget* widget) {
    auto byUser = [](QEvent* e) {
      switch (static_cast<QFocusEvent*>(e)->reason()) {
        case Qt::MouseFocusReason:
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
          return true;
        default:
          return false;
      }
    };
    auto hook = [this, id, byUser](QEvent* e) {
      if (focusing) return false;
      if (e->type() == QEvent::FocusOut && byUser(e) && !ToCancel()) Commit(id);
      if (e->type() == QEvent::FocusIn && byUser(e) && Live(id) && w.focus() != id && w.CanFocus(id)) {
        Act([&] { w.UserFocus(id); });
      }
      return false;
    };
    widget->installEventFilter(new EventHook(hook, widget));
    // The line edit inside a spin box or combo has the focus while the user types there.
    if (const EditText e = EditOf(widget); e.line && e.line != widget) {
      e.line->installEventFilter(new EventHook(hook, e.line));
    }
  }

  void Place(const Control& c, QWidget* widget) {
    if (c.kind == ControlKind::kMenuBar) {
      widget->setGeometry(0, 0, top->width(), menuHeight);
      return;
    }
    int dw = 60, dh = 12;
    switch (c.kind) {
      case ControlKind::kPrompt:
      case ControlKind::kString:
        dw = static_cast<int>(std::max<std::size_t>(8, c.text.size() + c.screen.size()) * 4 + 4);
        dh = 10;
        break;
      case ControlKind::kButton:
        dw = 45;
        dh = 14;
        break;
      case ControlKind::kCheck:
      case ControlKind::kRadio:
        dw = static_cast<int>(c.text.size() * 4 + 16);
        dh = 10;
        break;
      default:
        break;
    }
    QRect r = ToPixels(c.at, dw, dh);
    if (c.kind == ControlKind::kSheet) {
      QTabBar* bar = tabBars[c.id];
      const int barHeight = bar->sizeHint().height();
      bar->setGeometry(r.x() + 2, r.y(), r.width() - 4, barHeight);
      r.setTop(r.top() + barHeight - 1);
    }
    widget->setGeometry(r);
  }

  void SyncControl(const Control& c) {
    auto it = widgets.find(c.id);
    if (it == widgets.end()) {
      if (auto a = actions.find(c.id); a != actions.end()) {
        a->second->setVisible(!c.hidden);
        a->second->setEnabled(w.IsEnabled(c.id));
        if (c.kind == ControlKind::kItem) a->second->setText(Caption(c.text));
      }
      return;
    }
    QWidget* widget = it->second;
    const QSignalBlocker block(widget);
    const QSignalBlocker blockEdit(EditOf(widget).object());
    const bool visible = !c.equate.empty() && w.IsVisible(c.id);
    Place(c, widget);
    widget->setVisible(visible);
    if (c.kind == ControlKind::kSheet) {
      QTabBar* bar = tabBars[c.id];
      const QSignalBlocker blockBar(bar);
      bar->setVisible(visible && !c.wizard);
      int n = 0;
      for (const auto& t : w.controls()) {
        if (t.parent == c.id && t.kind == ControlKind::kTab) {
          bar->setTabVisible(n, !t.hidden);
          bar->setTabText(n, Caption(t.text));
          ++n;
        }
      }
      bar->setCurrentIndex(c.selected - 1);
    }
    widget->setEnabled(w.IsEnabled(c.id));
    if (!c.tip.empty()) widget->setToolTip(Q(c.tip));
    if (c.font.IsSet()) widget->setFont(MakeFont(c.font, top->font()));
    if (c.colours.fg >= 0 || c.colours.bg >= 0) {
      QPalette p = widget->palette();
      if (c.colours.fg >= 0) {
        p.setColor(QPalette::WindowText, ToQColor(c.colours.fg));
        p.setColor(QPalette::Text, ToQColor(c.colours.fg));
      }
      if (c.colours.bg >= 0) {
        p.setColor(QPalette::Window, ToQColor(c.colours.bg));
        p.setColor(QPalette::Base, ToQColor(c.colours.bg));
        widget->setAutoFillBackground(true);
      }
      widget->setPalette(p);
    }
    switch (c.kind) {
      case ControlKind::kEntry: {
        auto* e = static_cast<QLineEdit*>(widget);
        if (e->text() != Q(c.screen)) e->setText(Q(c.screen));
        e->setReadOnly(c.readOnly);
        SyncSelection(c);
        break;
      }
      case ControlKind::kText: {
        auto* t = static_cast<QPlainTextEdit*>(widget);
        if (t->toPlainText() != Q(c.screen)) t->setPlainText(Q(c.screen));
        t->setReadOnly(c.readOnly);
        SyncSelection(c);
        break;
      }
      case ControlKind::kPrompt: {
        // A prompt's access key selects the control after it.
        auto* label = static_cast<QLabel*>(widget);
        auto next = widgets.find(c.id + 1);
        if (next != widgets.end()) label->setBuddy(next->second);
        label->setText(next != widgets.end() ? Caption(c.text) : Q(StripAccessKey(c.text)));
        break;
      }
      case ControlKind::kString:
        static_cast<QLabel*>(widget)->setText(c.binding || c.text.empty() ? Q(c.screen) : Q(c.text));
        break;
      case ControlKind::kButton: {
        auto* b = static_cast<QPushButton*>(widget);
        // A button with an icon shows its text beside the icon only when it fits; the text is always
        // its tip.
        const QIcon icon = ButtonIcon(c.icon);
        QString text = Caption(c.text);
        if (!icon.isNull()) {
          const QString shown = Q(StripAccessKey(c.text));
          if (c.tip.empty()) b->setToolTip(shown);
          const int room = b->width() - b->iconSize().width() - 14;
          if (b->fontMetrics().horizontalAdvance(shown) > room) text.clear();
        }
        b->setIcon(icon);
        b->setText(text);
        b->setDefault(c.isDefault);
        break;
      }
      case ControlKind::kCheck: {
        auto* b = static_cast<QCheckBox*>(widget);
        b->setText(Caption(c.text));
        b->setChecked(!c.screen.empty());
        break;
      }
      case ControlKind::kRadio: {
        auto* b = static_cast<QRadioButton*>(widget);
        b->setText(Caption(c.text));
        b->setChecked(w.Ctl(c.parent).screen == c.radioValue);
        break;
      }
      case ControlKind::kOption:
      case ControlKind::kGroup:
        static_cast<QGroupBox*>(widget)->setTitle(Caption(c.text));
        widget->lower();
        break;
      case ControlKind::kDropList:
      case ControlKind::kCombo: {
        auto* cb = static_cast<QComboBox*>(widget);
        QStringList items;
        if (c.list) {
          for (int i = 0; i < c.list->RowCount(); ++i) {
            const ListRow& row = c.list->Row(i);
            items << (row.cells.empty() ? QString() : Q(row.cells[0].text));
          }
        } else {
          for (const auto& item : c.from) items << Q(item.text);
        }
        QStringList current;
        for (int i = 0; i < cb->count(); ++i) current << cb->itemText(i);
        if (current != items) {
          cb->clear();
          cb->addItems(items);
        }
        if (cb->currentIndex() != c.selected - 1) cb->setCurrentIndex(c.selected - 1);
        if (c.kind == ControlKind::kCombo && cb->lineEdit()) {
          if (cb->lineEdit()->text() != Q(c.screen)) cb->setEditText(Q(c.screen));
          SyncSelection(c);
        }
        break;
      }
      case ControlKind::kSpin: {
        auto* s = static_cast<PictureSpin*>(widget);
        s->setRange(static_cast<int>(c.rangeLow), static_cast<int>(c.rangeHigh));
        s->setSingleStep(static_cast<int>(c.step));
        // What the user is typing stays (the model holds it as the control's text); a value the model
        // shows replaces it, as the model formatted it with the picture.
        if (s->Line()->text() != Q(c.screen)) s->Show(Q(c.screen));
        SyncSelection(c);
        break;
      }
      case ControlKind::kList: {
        auto* view = static_cast<ListView*>(widget);
        lists[c.id]->Refresh();
        // A column width the procedure changed (a fitted column) is applied; widths the user dragged
        // stay as they are until the model changes that column.
        std::vector<int>& applied = columnWidths[c.id];
        applied.resize(c.format.columns.size(), -1);
        for (std::size_t i = 0; i < c.format.columns.size(); ++i) {
          const int width = c.format.columns[i].width;
          view->setColumnHidden(static_cast<int>(i), width == 0);
          if (width > 0 && width != applied[i]) {
            view->setColumnWidth(static_cast<int>(i), static_cast<int>(std::lround(width * dux)));
          }
          applied[i] = width;
        }
        if (c.selected > 0) {
          view->selectRow(c.selected - 1);
        } else {
          view->clearSelection();
        }
        const int rows = c.list ? c.list->RowCount() : 0;
        const bool paged = c.list && c.list->Paged();
        view->ShowRows(paged && rows <= view->RowsThatFit(), c.list ? c.list->ScrollPercent() : 0,
                       c.selected);
        break;
      }
      case ControlKind::kImage: {
        auto* area = qobject_cast<QScrollArea*>(widget);
        auto* l = static_cast<QLabel*>(area ? area->widget() : widget);
        // Loaded again only when the picture named changes.
        const QString name = Q(c.icon);
        if (l->property("plrImage").toString() != name) {
          l->setProperty("plrImage", name);
          l->setPixmap(ImagePixmap(c.icon));
        }
        if (area) SyncScrolledImage(c, *area, *l);
        break;
      }
      case ControlKind::kProgress:
        static_cast<QProgressBar*>(widget)->setValue(c.selected);
        break;
      default:
        break;
    }
  }

  void Sync() {
    top->setWindowTitle(Q(w.title));
    // The model moves the focus for the keys, not Qt: the focus is shown as after a Tab.
    top->setAttribute(Qt::WA_KeyboardFocusChange);
    if (placed != w.at) SizeWindow();
    for (const auto& c : w.controls()) {
      if (widgets.find(c.id) == widgets.end() && actions.find(c.id) == actions.end() && !c.equate.empty()) {
        BuildControl(c);  // created at run time (edit in place)
        if (auto it = widgets.find(c.id); it != widgets.end()) it->second->show();
      }
    }
    TypeEditKeys();
    for (const auto& c : w.controls()) SyncControl(c);
    PlaceEditors();
    if (w.focus()) {
      auto it = widgets.find(w.focus());
      if (it != widgets.end() && it->second->isVisible() && top->isVisible() && !it->second->hasFocus()) {
        // As when the user tabs into it: an entry's text is selected, so typing replaces it. The
        // model moved the focus itself, so the focus hooks have nothing to tell it.
        focusing = true;
        it->second->setFocus(Qt::TabFocusReason);
        focusing = false;
      } else if (it != widgets.end() && it->second->hasFocus() && w.focusGiven() != focusGiven) {
        // Given the focus again where it already was (Enter that brings a count entry back to
        // itself for the next row, a value sent back to be corrected): selected the same way.
        if (QLineEdit* line = EditOf(it->second).line) {
          line->selectAll();
          SelectionMoved(w.focus());
        }
      }
    }
    focusGiven = w.focusGiven();
  }

  // Editors of edit in place sit over the cells of the row being edited.
  void PlaceEditors() {
    for (const auto& c : w.controls()) {
      const auto pos = c.equate.find(":EIP:");
      if (pos == std::string::npos) continue;
      const int list = w.Find(c.equate.substr(0, pos));
      const int column = std::atoi(c.equate.c_str() + pos + 5);
      auto lv = widgets.find(list);
      auto ed = widgets.find(c.id);
      if (lv == widgets.end() || ed == widgets.end()) continue;
      auto* view = static_cast<ListView*>(lv->second);
      const int row = w.Ctl(list).selected - 1;
      const QRect cell = view->visualRect(view->model()->index(row, column - 1));
      const QPoint topLeft = view->viewport()->mapTo(top.get(), cell.topLeft());
      ed->second->setGeometry(QRect(topLeft, cell.size()));
      ed->second->raise();
    }
  }
};

QtRenderer::QtRenderer() = default;
QtRenderer::~QtRenderer() = default;

void QtRenderer::Opened(Window& window) {
  auto view = std::make_unique<View>(window);
  view->Build(show_);
  views_[&window] = std::move(view);
}

void QtRenderer::Changed(Window& window) {
  auto it = views_.find(&window);
  if (it != views_.end()) it->second->Sync();
}

void QtRenderer::Closed(Window& window, int) {
  auto it = views_.find(&window);
  if (it == views_.end()) return;
  it->second->closing = true;
  it->second->top->hide();
  views_.erase(it);
}

QWidget* QtRenderer::WindowWidget(const Window& window) const {
  auto it = views_.find(&window);
  return it == views_.end() ? nullptr : it->second->top.get();
}

QWidget* QtRenderer::ControlWidget(const Window& window, int control) const {
  auto it = views_.find(&window);
  if (it == views_.end()) return nullptr;
  auto w = it->second->widgets.find(control);
  return w == it->second->widgets.end() ? nullptr : w->second;
}

bool QtRenderer::Grab(Window& window, const std::string& path) {
  auto it = views_.find(&window);
  if (it == views_.end()) return false;
  it->second->Sync();
  QWidget* top = it->second->top.get();
  if (!top->isVisible()) {
    top->setAttribute(Qt::WA_DontShowOnScreen, true);
    top->show();
    it->second->Sync();  // what only a shown window can take (the position of a scrolled picture)
  }
  QApplication::processEvents();
  return top->grab().save(Q(path), "PNG");
}

void QtHost::Abandoned(Window& window) noexcept {
  try {
    renderer_.Closed(window, 0);
  } catch (...) {
  }
}

void QtHost::WaitForInput(Window& window) {
  renderer_.Changed(window);
  QTimer timer;
  if (window.timer > 0) {
    QObject::connect(&timer, &QTimer::timeout, &timer, [&window] { window.TimerTick(); });
    timer.start(window.timer * 10);
  }
  // Qt's event loop sleeps until something happens (input, a timer, the window system) and handles
  // it; the wait ends once that gave the window an event. (The overload with a time limit never
  // sleeps: it would keep a core busy for as long as the window waits.)
  while (!window.HasEvents() && !window.closed) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  }
}

}  // namespace plr::ui::qt
