/*
 * Shows a report's design as bands and objects and lets the user edit it by mouse, tool bar and
 * property lines. RunDesigner builds a DesignerModel on the report and a DesignerWindow on that
 * model, then blocks in a local event loop. The model holds the design, the selection and the
 * error text, and the widgets turn user actions into model calls. The window registers Refresh as
 * the model's listener; it lays the canvas out again and reloads the property lines. The model
 * measures in thousandths of an inch and the canvas in pixels, with Px and Units converting
 * between them.
 */
#include "platform/report/designer/designer_window.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "platform/core/picture.h"
#include "platform/report/render/render.h"

namespace plr::report::designer {

using runtime::BandType;
using runtime::DesignBand;
using runtime::DesignObject;
using runtime::ObjectKind;

namespace {

constexpr double kScale = 0.096;  // pixels per thousandth of an inch (96 dpi)
constexpr int kStrip = 18;        // band title strip, pixels
// FieldList stores a dragged field under this type, and the canvas accepts a drag only when the
// type is present, so other dragged text or files are turned away.
const char* kFieldMime = "application/x-plr-report-field";

// Adding 0.5 before the cast rounds a positive value to the nearest pixel: 55 units give 5.28 +
// 0.5, so 5.
int Px(int units) {
  return static_cast<int>(units * kScale + 0.5);
}
// One pixel is about 10.4 units, so going through pixels loses detail: 5 pixels give 52.08 + 0.5,
// so 52, even if they came from 55 units. That is why a move adds a difference to the stored
// position and does not convert a painted rectangle back.
int Units(int px) {
  return static_cast<int>(px / kScale + 0.5);
}

// Red sits in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue. A negative value means
// that no colour is set and gives the fallback.
QColor FromBgr(core::Colour c, QColor fallback) {
  if (c < 0) return fallback;
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QString BandTitle(const runtime::Design& d, const DesignBand& b) {
  // The group number is used as an index only for the two group bands and must then be a valid
  // position in d.groups. Without a default case a compiler can warn when a BandType is added; the
  // empty title after the switch covers a value outside the enum.
  switch (b.type) {
    case BandType::kPageHeader:
      return "Page Header";
    case BandType::kPageFooter:
      return "Page Footer";
    case BandType::kGroupHeader:
      return "Group Header: " +
             QString::fromStdString(d.groups[static_cast<std::size_t>(b.group)].expression);
    case BandType::kGroupFooter:
      return "Group Footer: " +
             QString::fromStdString(d.groups[static_cast<std::size_t>(b.group)].expression);
    case BandType::kDetail:
      return "Detail";
    case BandType::kSummary:
      return "Summary";
  }
  return {};
}

}  // namespace

// Draws the bands one below the other and turns mouse actions into model calls. Painting, hit
// tests and drops all read tops_, so Relayout has to run after the bands or their heights change
// and before any of these.
class DesignerCanvas : public QWidget {
 public:
  explicit DesignerCanvas(runtime::DesignerModel& model) : model_(model) {
    setAcceptDrops(true);
    setMouseTracking(false);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xE8, 0xE8, 0xE8));
    setPalette(p);
    Relayout();
  }

  // Stacks the bands from pixel 8 downwards, each taking its title strip, its height and a gap of
  // 4. After a first band of 1000 units the next one starts at 8 + 18 + 96 + 4 = 126. A band lower
  // than 6 pixels still gets 6, so it can be seen and hit; BandAt and paintEvent use the same
  // minimum and have to change with this one.
  void Relayout() {
    const runtime::Design& d = model_.design();
    tops_.clear();
    int y = 8;
    for (const DesignBand& b : d.bands) {
      tops_.push_back(y);
      y += kStrip + std::max(Px(b.height), 6) + 4;
    }
    // The scroll area does not resize the canvas, so this minimum is what makes it large enough to
    // scroll. The 16 is a border of 8 on both sides: 7500 units between the margins give 720 + 16
    // = 736 pixels.
    setMinimumSize(Px(d.PageWidth() - d.margins.x - d.margins.width) + 16, y + 8);
    update();
  }

  // The band under a point and the point in the band's units; -1 when none.
  int BandAt(QPoint p, int& x, int& y) const {
    const runtime::Design& d = model_.design();
    for (std::size_t i = 0; i < d.bands.size(); ++i) {
      const int top = tops_[i] + kStrip;
      // The title strip belongs to its band but the gap below the band does not, so a point in the
      // gap gives -1. The horizontal position is not tested.
      if (p.y() >= tops_[i] && p.y() < top + std::max(Px(d.bands[i].height), 6)) {
        // Left of the border x comes out negative, and the caller has to deal with that. A point
        // on the title strip lies above the band's area, so y is held at 0.
        x = Units(p.x() - 8);
        y = std::max(0, Units(p.y() - top));
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  // Object positions are relative to their band, so the band's top is added. The minimum of 3
  // pixels keeps an object without height, such as a level line, large enough to hit.
  QRect ObjectRect(int band, const DesignObject& o) const {
    return QRect(8 + Px(o.at.x), tops_[static_cast<std::size_t>(band)] + kStrip + Px(o.at.y),
                 std::max(Px(o.at.width), 3), std::max(Px(o.at.height), 3));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const runtime::Design& d = model_.design();
    const int width = Px(d.PageWidth() - d.margins.x - d.margins.width);
    for (std::size_t i = 0; i < d.bands.size(); ++i) {
      const DesignBand& b = d.bands[i];
      const int top = tops_[i];
      // The strip is highlighted only when the band itself is selected; a selected object gets a
      // frame of its own below.
      const bool selectedBand =
          model_.selection().band == static_cast<int>(i) && model_.selection().object < 0;
      p.fillRect(QRect(8, top, width, kStrip),
                 selectedBand ? QColor(0x9D, 0xC3, 0xE6) : QColor(0xC8, 0xD0, 0xDC));
      p.setPen(Qt::black);
      QFont f("Liberation Sans", 8);
      p.setFont(f);
      p.drawText(QRect(12, top, width - 8, kStrip), Qt::AlignVCenter | Qt::AlignLeft, BandTitle(d, b));
      const QRect area(8, top + kStrip, width, std::max(Px(b.height), 6));
      p.fillRect(area, Qt::white);
      p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1, Qt::DotLine));
      p.drawRect(area.adjusted(0, 0, -1, -1));
      for (std::size_t j = 0; j < b.objects.size(); ++j) {
        const DesignObject& o = b.objects[j];
        const QRect r = ObjectRect(static_cast<int>(i), o);
        const bool selected =
            model_.selection() == runtime::Selection{static_cast<int>(i), static_cast<int>(j)};
        // A blank name or a size of 0 takes the report's font value, and 9 points is used when the
        // report has no size either. The style falls back as a whole: an object with any style of
        // its own takes neither weight nor italics from the report.
        QFont of(QString::fromStdString(FontFamilyFor(o.font.name.empty() ? d.font.name : o.font.name)),
                 o.font.size > 0 ? o.font.size : (d.font.size > 0 ? d.font.size : 9));
        const int style = o.font.style != 0 ? o.font.style : d.font.style;
        // The weight is in the low 12 bits with flags above it, so it has to be masked before the
        // comparison. A style of 0x1000 + 400 is above 700 as a number, but its weight is only
        // 400.
        of.setBold((style & 0xFFF) >= 700);
        of.setItalic((style & kFontItalic) != 0);
        p.setFont(of);
        switch (o.kind) {
          case ObjectKind::kLine:
            p.setPen(QPen(FromBgr(o.colour, Qt::black), std::max(1, Px(o.lineWidth))));
            // The end point comes from the object's own size, not from the rectangle, whose 3
            // pixel minimum would make a level line slope.
            p.drawLine(r.topLeft(), QPoint(r.left() + Px(o.at.width), r.top() + Px(o.at.height)));
            break;
          case ObjectKind::kBox:
            p.setPen(QPen(FromBgr(o.colour, Qt::black), std::max(1, Px(o.lineWidth))));
            p.setBrush(o.background >= 0 ? QBrush(FromBgr(o.background, Qt::white)) : QBrush(Qt::NoBrush));
            p.drawRect(r);
            p.setBrush(Qt::NoBrush);
            break;
          case ObjectKind::kImage:
            p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DashLine));
            p.drawRect(r);
            p.drawText(r, Qt::AlignCenter, "Image");
            break;
          default: {
            // Whatever is not a line, box or image is shown as text with marks for its kind: a
            // summed field named Qty reads "SUM [Qty]".
            if (o.background >= 0) p.fillRect(r, FromBgr(o.background, Qt::white));
            QString text = QString::fromStdString(o.text);
            if (o.kind == ObjectKind::kField) text = "[" + text + "]";
            if (o.kind == ObjectKind::kExpression) text = "=" + text;
            if (o.total == runtime::TotalKind::kSum) text = "SUM " + text;
            if (o.total == runtime::TotalKind::kCount) text = "COUNT " + text;
            p.setPen(FromBgr(o.colour, o.kind == ObjectKind::kText ? Qt::black : QColor(0x00, 0x30, 0x90)));
            const int align = o.align == Align::kRight
                                  ? Qt::AlignRight
                                  : (o.align == Align::kCenter ? Qt::AlignHCenter : Qt::AlignLeft);
            // Text that is too long is cut at the object's edge. Save and restore confine the clip
            // to this object; without them it would also cut what is painted next.
            p.save();
            p.setClipRect(r);
            p.drawText(r.adjusted(1, 0, -1, 0), align | Qt::AlignVCenter | Qt::TextSingleLine, text);
            p.restore();
            p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine));
            p.drawRect(r.adjusted(0, 0, -1, -1));
          }
        }
        if (selected) {
          p.setPen(QPen(QColor(0x20, 0x60, 0xD0), 1));
          p.setBrush(Qt::NoBrush);
          p.drawRect(r.adjusted(-1, -1, 0, 0));
          // Marks the corner where a press starts a resize. mousePressEvent tests its own square
          // around the same corner, so the two have to move together.
          p.fillRect(QRect(r.right() - 3, r.bottom() - 3, 6, 6), QColor(0x20, 0x60, 0xD0));
        }
      }
    }
  }

  void mousePressEvent(QMouseEvent* e) override {
    const QPoint pos = e->position().toPoint();
    const runtime::Design& d = model_.design();
    // Searches backwards because objects are painted in ascending order: where two overlap, the
    // later one is on top and has to win.
    for (std::size_t i = d.bands.size(); i-- > 0;) {
      for (std::size_t j = d.bands[i].objects.size(); j-- > 0;) {
        const QRect r = ObjectRect(static_cast<int>(i), d.bands[i].objects[j]);
        // The 3 extra pixels make thin objects easier to hit and let a press on the part of the
        // resize square outside the object count.
        if (r.adjusted(-3, -3, 3, 3).contains(pos)) {
          model_.Select(static_cast<int>(i), static_cast<int>(j));
          dragStart_ = pos;
          // Keeps the rectangle as it was at the press; the release adds the whole movement to it
          // in one step, so nothing in the model moves during the drag.
          startAt_ = d.bands[i].objects[j].at;
          resizing_ = QRect(r.right() - 4, r.bottom() - 4, 9, 9).contains(pos);
          dragging_ = true;
          return;
        }
      }
    }
    int x = 0, y = 0;
    // A press on no object selects the band under it. BandAt gives -1 on the bare canvas, so both
    // indexes are then -1.
    model_.Select(BandAt(pos, x, y), -1);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!dragging_) return;
    dragging_ = false;
    const QPoint delta = e->position().toPoint() - dragStart_;
    // A movement of one pixel counts as a click, since it would otherwise shift the object by 10
    // units. A real drag of 48 pixels to the right takes an object from x 500 to 500 + 500 = 1000.
    if (delta.manhattanLength() < 2) return;
    if (resizing_) {
      model_.Resize(startAt_.width + Units(delta.x()), startAt_.height + Units(delta.y()));
    } else {
      model_.MoveTo(startAt_.x + Units(delta.x()), startAt_.y + Units(delta.y()));
    }
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasFormat(kFieldMime)) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (e->mimeData()->hasFormat(kFieldMime)) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    int x = 0, y = 0;
    const int band = BandAt(e->position().toPoint(), x, y);
    // Only x needs holding at 0 here, as BandAt has already done so for y.
    model_.DropField(e->mimeData()->data(kFieldMime).toStdString(), band, std::max(0, x), y);
    e->acceptProposedAction();
  }

 private:
  // Not owned; the model has to outlive the canvas.
  runtime::DesignerModel& model_;
  // Top pixel of each band's title strip, one entry per band in the design's order. BandAt and
  // ObjectRect index it by band number without a check.
  std::vector<int> tops_;
  QPoint dragStart_;
  Rect startAt_;
  bool dragging_ = false;
  bool resizing_ = false;
};

namespace {

// The list that fields are dragged from. QListWidget asks mimeData for the content when a drag
// starts, and the override supplies the plain field name in place of Qt's encoded item.
class FieldList : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
    auto* m = new QMimeData;
    // The row shows the caption, but the drag carries the name that the window's constructor
    // stored under UserRole. The list allows a single selection, so the first item is the only
    // one.
    if (!items.isEmpty()) m->setData(kFieldMime, items.first()->data(Qt::UserRole).toString().toUtf8());
    return m;
  }
  QStringList mimeTypes() const override { return {kFieldMime}; }
};

}  // namespace

// Builds the widgets first, then connects them, and sets the listener only when everything that
// Refresh touches exists. The final Refresh fills the property lines and the title for the first
// time. The model is kept by reference and has to outlive the window.
DesignerWindow::DesignerWindow(runtime::DesignerModel& model, QWidget* parent)
    : QMainWindow(parent), model_(model) {
  setWindowTitle("Report Designer");
  auto* split = new QSplitter(this);
  auto* list = new FieldList(split);
  list->setDragEnabled(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  for (const runtime::DictionaryEntry& f : model.fields()) {
    auto* item = new QListWidgetItem(QString::fromStdString(f.caption), list);
    item->setData(Qt::UserRole, QString::fromStdString(f.name));
    item->setToolTip(QString::fromStdString(f.name + "  " + f.picture));
  }
  fields_ = list;
  auto* right = new QWidget(split);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(right);
  canvas_ = new DesignerCanvas(model);
  scroll->setWidget(canvas_);
  scroll->setWidgetResizable(false);
  rightLayout->addWidget(scroll, 1);
  auto* props = new QWidget(right);
  auto* form = new QFormLayout(props);
  filter_ = new QLineEdit(props);
  order_ = new QLineEdit(props);
  picture_ = new QLineEdit(props);
  form->addRow("&Filter:", filter_);
  form->addRow("&Order:", order_);
  form->addRow("&Picture:", picture_);
  rightLayout->addWidget(props);
  split->addWidget(list);
  split->addWidget(right);
  // Index 1 is the right side, which takes the extra width when the window grows.
  split->setStretchFactor(1, 1);
  split->setSizes({200, 800});
  setCentralWidget(split);
  status_ = new QLabel(this);
  statusBar()->addWidget(status_, 1);

  auto* tools = addToolBar("Design");
  auto* addBand = new QToolButton(tools);
  addBand->setText("Add Band");
  addBand->setPopupMode(QToolButton::InstantPopup);
  // The button does not take ownership in setMenu, so the menu is freed through the parent given
  // here.
  auto* bandMenu = new QMenu(addBand);
  const std::pair<const char*, BandType> types[] = {{"Page Header", BandType::kPageHeader},
                                                    {"Detail", BandType::kDetail},
                                                    {"Summary", BandType::kSummary},
                                                    {"Page Footer", BandType::kPageFooter}};
  for (const auto& [name, type] : types) {
    // A structured binding cannot be captured by a lambda before C++20, so a plain copy is taken.
    const BandType t = type;
    bandMenu->addAction(name, this, [this, t] { Report(model_.AddBand(t) >= 0); });
  }
  addBand->setMenu(bandMenu);
  tools->addWidget(addBand);
  tools->addAction("Add Group", this, [this] {
    bool ok = false;
    const QString e =
        QInputDialog::getText(this, "Add Group", "Group on (expression):", QLineEdit::Normal, {}, &ok);
    // The entered text serves as both arguments. As with the other calls that add something, a
    // result of 0 or more counts as success.
    if (ok) Report(model_.AddGroup(e.toStdString(), e.toStdString()) >= 0);
  });
  tools->addAction("Add Text", this, [this] {
    // With nothing selected the band is -1, so the text goes to the first band.
    const int band = std::max(model_.selection().band, 0);
    bool ok = false;
    const QString t = QInputDialog::getText(this, "Add Text", "Text:", QLineEdit::Normal, {}, &ok);
    if (ok) Report(model_.AddTextWhereFree(band, t.toStdString()) >= 0);
  });
  tools->addAction("Font...", this, [this] {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, QFont("Arial", 9), this, "Font");
    if (!ok) return;
    // Weight and decoration flags are joined into one number, which paintEvent takes apart again
    // with its 0xFFF mask.
    runtime::DesignFont f{font.family().toStdString(), font.pointSize(),
                          (font.bold() ? kFontBold : kFontNormal) | (font.italic() ? kFontItalic : 0) |
                              (font.underline() ? kFontUnderline : 0),
                          core::kNoColour};
    Report(model_.SetFont(f));
  });
  tools->addAction("Colour...", this, [this] {
    const QColor c = QColorDialog::getColor(Qt::black, this, "Colour");
    if (!c.isValid()) return;
    // Packs the colour with red lowest, the reverse of FromBgr: red 255, green 128 and blue 0 give
    // 0x0080FF.
    Report(model_.SetColours(c.red() | (c.green() << 8) | (c.blue() << 16), core::kNoColour));
  });
  tools->addAction("Sum", this, [this] { Report(model_.SetTotal(runtime::TotalKind::kSum)); });
  tools->addAction("Delete", this, [this] { Report(model_.DeleteSelected()); });
  tools->addSeparator();
  tools->addAction("Undo", this, [this] { model_.Undo(); });
  tools->addAction("Redo", this, [this] { model_.Redo(); });
  tools->addSeparator();
  tools->addAction("Save", this, [this] { Report(model_.Save()); });
  tools->addAction("Preview", this, [this] { Report(!model_.Preview().empty()); });

  connect(filter_, &QLineEdit::editingFinished, this, [this] {
    // editingFinished also fires when the line merely loses the focus, so the text is compared
    // first and an unchanged filter is not set again.
    if (filter_->text().toStdString() != model_.design().filter)
      Report(model_.SetFilter(filter_->text().toStdString()));
  });
  connect(order_, &QLineEdit::editingFinished, this, [this] {
    if (order_->text().toStdString() != model_.design().order)
      Report(model_.SetOrder(order_->text().toStdString()));
  });
  connect(picture_, &QLineEdit::editingFinished, this,
          [this] { Report(model_.SetPicture(picture_->text().toStdString())); });
  model_.SetListener([this] { Refresh(); });
  // Esc closes the designer wherever the focus is (a changed design asks to be saved first).
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  resize(1100, 700);
  Refresh();
}

QWidget* DesignerWindow::canvas() const {
  return canvas_;
}

// Shows the model's error after a failure and clears the line after a success, so an old message
// does not linger. The model call has to come directly before it, since the text is read from the
// model only now.
void DesignerWindow::Report(bool ok) {
  status_->setText(ok ? QString() : QString::fromStdString(model_.error()));
}

// Copies the model's state into the widgets. QLineEdit::setText does not emit editingFinished, so
// filling the lines here does not start another edit.
void DesignerWindow::Refresh() {
  canvas_->Relayout();
  filter_->setText(QString::fromStdString(model_.design().filter));
  order_->setText(QString::fromStdString(model_.design().order));
  const auto& s = model_.selection();
  const auto& d = model_.design();
  QString picture;
  // Both indexes are checked against the design before use. When only a band or nothing is
  // selected, the picture line is emptied.
  if (s.band >= 0 && s.object >= 0 && s.band < static_cast<int>(d.bands.size()) &&
      s.object < static_cast<int>(d.bands[static_cast<std::size_t>(s.band)].objects.size())) {
    picture = QString::fromStdString(
        d.bands[static_cast<std::size_t>(s.band)].objects[static_cast<std::size_t>(s.object)].picture);
  }
  picture_->setText(picture);
  setWindowTitle("Report Designer - " + QString::fromStdString(d.name) + (model_.dirty() ? " *" : ""));
}

void DesignerWindow::closeEvent(QCloseEvent* event) {
  if (model_.dirty()) {
    const auto answer = QMessageBox::question(this, "Report Designer", "Save the changes to this report?",
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Save runs only after a Yes, because the conditions are tested from left to right.
    if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !model_.Save())) {
      event->ignore();
      return;
    }
  }
  event->accept();
}

// The Qt window is the engine's designer wherever this library is loaded.
const bool kDesignerInstalled = [] {
  // Runs during static initialisation, when there may be no QApplication yet, so it only hands
  // over the function and creates no widget.
  runtime::SetDesignerHost(RunDesigner);
  return true;
}();

// Blocks the caller while the designer runs and returns 1 when the model reports a save, otherwise
// 2. Widgets are created here, so a QApplication has to exist.
int RunDesigner(runtime::RuntimeReport& report) {
  // Declared before the window so that it is destroyed after it; the window and its canvas hold
  // references to it.
  runtime::DesignerModel model(report);
  bool saved = false;
  {
    DesignerWindow window(model);
    // The window lives on the stack, so Qt must not delete it on closing: the end of the block
    // already destroys it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    QEventLoop loop;
    struct Closer : QObject {
      QEventLoop* loop;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close && e->isAccepted()) loop->quit();
        return false;
      }
    } closer;
    closer.loop = &loop;
    window.installEventFilter(&closer);
    window.show();
    QObject::connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    saved = model.saved();
  }
  return saved ? 1 : 2;
}

}  // namespace plr::report::designer
