// The widget of a list: its rows as a Qt item model, the cells' colours, grouped headings, paged scrolling.
#include "platform/ui/qt/qt_widgets.h"

namespace plr::ui::qt {

// The list is shown in two ways, and the model, delegate, header and view here all read the same
// control. The model keeps no copy of the rows, so each call sees the list as it is now, and
// Refresh tells the views that it changed. In paged mode ListView hands scrolling to the scroll
// callback and its bar shows a percentage; otherwise Qt scrolls the rows itself.
int ListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !ctl().list) return 0;
  return ctl().list->RowCount();
}

// At least one column is reported even for a format without columns, so the rows' first cells
// still show.
int ListModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return std::max<int>(1, static_cast<int>(ctl().format.columns.size()));
}

// A row may hold fewer cells than there are columns, and a cell may lie past the format's columns.
// The first gives an empty value; the second is shown aligned left.
QVariant ListModel::data(const QModelIndex& index, int role) const {
  const Control& c = ctl();
  if (!c.list || index.row() >= c.list->RowCount()) return {};
  const ListRow& row = c.list->Row(index.row());
  if (index.column() >= static_cast<int>(row.cells.size())) return {};
  const ListCell& cell = row.cells[static_cast<std::size_t>(index.column())];
  const ListColumn* col = index.column() < static_cast<int>(c.format.columns.size())
                              ? &c.format.columns[static_cast<std::size_t>(index.column())]
                              : nullptr;
  // The control counts rows from 1 and Qt from 0: selected 3 matches index row 2.
  const bool selected = c.selected == index.row() + 1;
  switch (role) {
    case Qt::DisplayRole:
      return Q(cell.text);
    case Qt::ToolTipRole:
      return cell.tip.empty() ? QVariant() : QVariant(Q(cell.tip));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(AlignOf(col ? col->align : 'L'));
    case Qt::ForegroundRole: {
      // A negative colour means none is set. The selected colour comes first on the selected row,
      // then the cell's own, then its style's: with selectedFg -1, fg -1 and style 2, the text
      // takes the colour of styles[2].
      core::Colour fg = selected && cell.colours.selectedFg >= 0 ? cell.colours.selectedFg : cell.colours.fg;
      if (cell.style > 0 && cell.style < static_cast<int>(c.styles.size()) && fg < 0) {
        fg = c.styles[static_cast<std::size_t>(cell.style)].colours.fg;
      }
      return fg >= 0 ? QVariant(ToQColor(fg)) : QVariant();
    }
    case Qt::BackgroundRole: {
      core::Colour bg = cell.colours.bg;
      // The column's background fills in only where the cell has none, and the list of backgrounds
      // may be shorter than the columns.
      if (bg < 0 && index.column() < static_cast<int>(c.columnBackground.size())) {
        bg = c.columnBackground[static_cast<std::size_t>(index.column())];
      }
      return bg >= 0 ? QVariant(ToQColor(bg)) : QVariant();
    }
    case Qt::DecorationRole:
      // Icon 0 means no icon, so entry 0 of the table is never shown.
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

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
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

// Nothing happens between the two calls because the data lives in the control. The reset makes
// attached views ask for everything again, and they lose their current index and selection.
void ListModel::Refresh() {
  beginResetModel();
  endResetModel();
}

void CellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  // The base call fills the option first; the selection colours set below would otherwise be
  // overwritten. They change this cell's palette only.
  QStyledItemDelegate::initStyleOption(option, index);
  const Control& c = w_.Ctl(id_);
  if (!c.list || index.row() >= c.list->RowCount()) return;
  const ListRow& row = c.list->Row(index.row());
  if (index.column() >= static_cast<int>(row.cells.size())) return;
  const Colours& col = row.cells[static_cast<std::size_t>(index.column())].colours;
  if (col.selectedBg >= 0) option->palette.setColor(QPalette::Highlight, ToQColor(col.selectedBg));
  if (col.selectedFg >= 0) option->palette.setColor(QPalette::HighlightedText, ToQColor(col.selectedFg));
}

bool GroupedHeader::TwoRows() const {
  const ListFormat& f = w_.Ctl(id_).format;
  for (const ListColumn& col : f.columns) {
    if (col.group >= 0 && col.hasHeader && !col.header.empty()) return true;
  }
  return false;
}

// Both bounds are inclusive, and the first matching group wins. The pointer leads into the
// control's format, so it must not be kept across a change to it.
const ListGroup* GroupedHeader::GroupOf(int column) const {
  const ListFormat& f = w_.Ctl(id_).format;
  for (const ListGroup& g : f.groups) {
    if (column >= g.firstColumn && column <= g.lastColumn) return &g;
  }
  return nullptr;
}

QRect GroupedHeader::GroupRect(const ListGroup& g) const {
  // A group may name columns past the last section. With sections 50, 70 and 60 pixels wide,
  // unscrolled, a group of columns 1 to 5 ends at column 2 and spans 50 to 180.
  const int last = std::min(g.lastColumn, count() - 1);
  const int left = sectionViewportPosition(g.firstColumn);
  const int right = sectionViewportPosition(last) + sectionSize(last);
  return QRect(left, 0, right - left, TwoRows() ? height() / 2 : height());
}

QSize GroupedHeader::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  // GroupRect gives the group's heading half of this height.
  if (TwoRows()) size.setHeight(size.height() * 2);
  return size;
}

void GroupedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  const ListGroup* g = GroupOf(logicalIndex);
  if (g == nullptr) {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    return;
  }
  // Each column of the group paints its share of the group's heading, so the heading spans them.
  const QRect band = GroupRect(*g).translated(0, rect.top());
  painter->save();
  // The style lays the text out over the whole band, and the clip keeps only this section's slice
  // of it.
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
  // The clip must be gone before the column's own heading is painted, as that lies below the band.
  painter->restore();
  if (TwoRows()) {
    const QRect below(rect.left(), rect.top() + band.height(), rect.width(), rect.height() - band.height());
    QHeaderView::paintSection(painter, below, logicalIndex);
  }
}

ListView::ListView(QWidget* parent) : QTableView(parent) {
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) { BarAction(action); });
  connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
    if (paged_ && scroll) scroll(EventKind::kScrollDrag, verticalScrollBar()->value());
  });
}

void ListView::SetRowHeight(int pixels) {
  rowHeight_ = pixels;
  verticalHeader()->setDefaultSectionSize(pixels);
}

// The height the list needs besides its rows. The horizontal bar counts unless its policy is
// always off, even when it isn't showing: frame 1, header 24 and bar 14 give 40.
int ListView::Chrome() const {
  int chrome = 2 * frameWidth();
  if (!horizontalHeader()->isHidden()) chrome += horizontalHeader()->sizeHint().height();
  if (horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
    chrome += horizontalScrollBar()->sizeHint().height();
  return chrome;
}

void ListView::ShowRows(bool paged, int percent, int selected) {
  paged_ = paged;
  percent_ = percent;
  if (paged_) {
    // A paged list holds its rows at the top, since the bar's value is a percentage and not a row.
    verticalHeader()->setOffset(0);
    ShowPercent();
  } else {
    QTableView::updateGeometries();  // the scroll bar's range is the rows' again
    // Paged mode may have left the offset at 0; the bar's value is taken as the top row's number.
    verticalHeader()->setOffsetToSectionPosition(verticalScrollBar()->value());
    viewport()->update();
    if (selected > 0 && model() != nullptr) scrollTo(model()->index(selected - 1, 0), EnsureVisible);
  }
}

void ListView::scrollContentsBy(int dx, int dy) {
  // Paged rows stay put when the bar's value changes.
  QTableView::scrollContentsBy(dx, paged_ ? 0 : dy);
  // The top row is a whole row at the end of the rows too (Qt would align the last row with the
  // bottom and cut the top one).
  if (!paged_ && dy != 0 &&
      verticalHeader()->offset() != verticalHeader()->sectionPosition(verticalScrollBar()->value())) {
    verticalHeader()->setOffsetToSectionPosition(verticalScrollBar()->value());
    viewport()->update();
  }
}

void ListView::updateGeometries() {
  QTableView::updateGeometries();
  // Qt has just set the bar's range from the rows, so the percentage must be put back.
  if (paged_) ShowPercent();
}

void ListView::wheelEvent(QWheelEvent* e) {
  if (!paged_ || !scroll) {
    QTableView::wheelEvent(e);
    return;
  }
  // Each notch scrolls the lines the desktop says, a row at a time.
  wheel_ += e->angleDelta().y();
  const int notches = wheel_ / QWheelEvent::DefaultDeltasPerStep;
  // The remainder is kept for fine-grained wheels: three deltas of 50 make one notch and leave 30.
  wheel_ -= notches * QWheelEvent::DefaultDeltasPerStep;
  const int rows = std::abs(notches) * std::max(1, QApplication::wheelScrollLines());
  for (int i = 0; i < rows; ++i) scroll(notches > 0 ? EventKind::kScrollUp : EventKind::kScrollDown, 0);
  e->accept();
}

void ListView::ShowPercent() {
  QScrollBar* bar = verticalScrollBar();
  // Without this, setting the bar would itself scroll the view.
  const QSignalBlocker block(bar);
  bar->setRange(0, 100);
  bar->setPageStep(10);
  bar->setValue(percent_);
}

void ListView::BarAction(int action) {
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
    // Slider moves end here; a drag is reported once, on release.
    default:
      break;
  }
}

}  // namespace plr::ui::qt
