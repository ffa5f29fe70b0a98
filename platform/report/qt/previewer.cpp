/*
 * Shows a report's page files one at a time in a modal dialog and tells the caller which button
 * closed it. Paging and zooming change only current_, zoom_ or fitWidth_ and then call Refresh,
 * which gets the page through the cache, hands it to the view and brings label, buttons and zoom
 * box in line. Print and the extra buttons do no work here: they record the choice in result_ and
 * close the dialog, leaving the action to the caller of RunPreview.
 */
#include "platform/report/qt/previewer.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "platform/report/render/render.h"

namespace plr::report {

namespace {

constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 400;
constexpr int kZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};
constexpr int kPaperMargin = 12;

// An existing file wins over a theme icon of the same name; an empty name gives a button without
// an icon.
QIcon IconFor(const std::string& icon) {
  if (icon.empty()) return {};
  const QString name = QString::fromStdString(icon);
  if (QFile::exists(name)) return QIcon(name);
  return QIcon::fromTheme(name);
}

}  // namespace

// The paper of the current page on a grey desk.
class PageView : public QWidget {
 public:
  // The desk around the paper is the scroll area's own background.
  explicit PageView(QWidget* parent) : QWidget(parent) { setAutoFillBackground(false); }

  // The view keeps the pointer without owning the page, so it must be replaced before the cache
  // drops that entry. The explicit update() is needed because two pages of equal size cause no
  // resize, and so no repaint.
  void SetPage(const PagePicture* page, int zoom) {
    page_ = page;
    zoom_ = zoom;
    const QSize size = PaperSize();
    setFixedSize(size.width() + 2 * kPaperMargin, size.height() + 2 * kPaperMargin);
    update();
  }

  QSize PaperSize() const {
    if (!page_) return {0, 0};
    // Pixels per page unit before the screen's resolution: at 100 percent and 96 dpi a width of
    // 8500 becomes 816 pixels.
    const double scale = zoom_ / 100.0 / page_->header.unitsPerInch;
    return QSize(static_cast<int>(page_->header.width * logicalDpiX() * scale + 0.5),
                 static_cast<int>(page_->header.height * logicalDpiY() * scale + 0.5));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!page_) return;
    QPainter painter(this);
    const QSize size = PaperSize();
    const QRectF paper(kPaperMargin, kPaperMargin, size.width(), size.height());
    // The shadow goes first, so the paper covers all of it but a 3 pixel strip at the right and
    // bottom, which fits inside the margin.
    painter.fillRect(paper.translated(3, 3), QColor(64, 64, 64));
    painter.fillRect(paper, Qt::white);
    RenderPage(painter, *page_, paper);
  }

 private:
  const PagePicture* page_ = nullptr;
  int zoom_ = 100;
};

// The order matters when these are passed as extraButtons: the result names a button by its index,
// so 1 is the PDF file.
std::vector<PreviewButton> StandardReportButtons() {
  return {{"Email Report (pdf)", "mail-send"},
          {"Generate PDF File", "application-pdf"},
          {"Export This Report", "document-save-as"}};
}

PreviewWindow::PreviewWindow(std::vector<std::filesystem::path> pages, PreviewOptions options,
                             QWidget* parent)
    : QDialog(parent), pages_(std::move(pages)), options_(std::move(options)) {
  setWindowTitle(QString::fromStdString(options_.title));
  setObjectName("PreviewWindow");
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  auto addButton = [this, bar](const QString& text, const char* name, const QIcon& icon = {}) {
    auto* b = new QPushButton(icon, text, this);
    b->setObjectName(name);
    // Buttons in a QDialog are auto-default otherwise, and Enter could then press one of them,
    // such as Print.
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
  };
  auto* printButton = addButton("&Print", "Print", QIcon::fromTheme("document-print"));
  connect(printButton, &QPushButton::clicked, this, [this] { PressPrint(); });
  for (std::size_t i = 0; i < options_.extraButtons.size(); ++i) {
    const auto& extra = options_.extraButtons[i];
    auto* b = addButton(QString::fromStdString(extra.text), "Extra", IconFor(extra.icon));
    b->setObjectName(QString("Extra%1").arg(i));
    connect(b, &QPushButton::clicked, this, [this, i] { PressExtra(static_cast<int>(i)); });
  }
  bar->addSpacing(12);
  firstButton_ = addButton("|<", "First");
  previousButton_ = addButton("<", "Previous");
  pageLabel_ = new QLabel(this);
  pageLabel_->setObjectName("PageText");
  bar->addWidget(pageLabel_);
  nextButton_ = addButton(">", "Next");
  lastButton_ = addButton(">|", "Last");
  connect(firstButton_, &QPushButton::clicked, this, [this] { FirstPage(); });
  connect(previousButton_, &QPushButton::clicked, this, [this] { PreviousPage(); });
  connect(nextButton_, &QPushButton::clicked, this, [this] { NextPage(); });
  connect(lastButton_, &QPushButton::clicked, this, [this] { LastPage(); });
  bar->addSpacing(12);
  zoomBox_ = new QComboBox(this);
  zoomBox_->setObjectName("Zoom");
  for (const int z : kZoomSteps) zoomBox_->addItem(QString("%1%").arg(z), z);
  // 0 can stand for fit to width because real zooms are clamped to at least kMinZoom.
  zoomBox_->addItem("Page Width", 0);
  bar->addWidget(zoomBox_);
  // activated fires only for a user's choice, so Refresh can set the current index without coming
  // back here.
  connect(zoomBox_, &QComboBox::activated, this, [this](int index) {
    const int z = zoomBox_->itemData(index).toInt();
    if (z == 0) {
      FitWidth();
    } else {
      SetZoom(z);
    }
  });
  bar->addStretch();
  auto* closeButton = addButton("&Close", "Close");
  connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
  layout->addLayout(bar);

  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  scroll_->setBackgroundRole(QPalette::Dark);
  view_ = new PageView(scroll_);
  scroll_->setWidget(view_);
  layout->addWidget(scroll_, 1);
  resize(900, 700);

  zoom_ = std::clamp(options_.zoom, kMinZoom, kMaxZoom);
  fitWidth_ = options_.fitWidth;
  current_ = 1;
  Refresh();
}

PreviewWindow::~PreviewWindow() = default;

// Takes a page number from 1 that must be in range. The reference points into cache_ and holds
// only until a later call evicts that page, which may be the one on show; Refresh therefore passes
// the new page to the view straight away.
const PagePicture& PreviewWindow::Page(int page) {
  auto it = cache_.find(page);
  if (it == cache_.end()) {
    // Pages are read as they are shown; only a few stay in memory.
    if (cache_.size() >= 8) cache_.erase(cache_.begin());
    PagePicture picture;
    try {
      // Page numbers start at 1, the vector at 0. A failed read is cached like a good one, so the
      // file is not tried again while its entry lasts.
      picture = ReadPageFile(pages_[static_cast<std::size_t>(page - 1)]);
    } catch (const PageFileError& e) {
      // A page that cannot be read shows as a page holding the reason.
      picture = PagePicture{};
      TextRun t;
      t.at = Rect{500, 500, 7500, 400};
      t.fontName = "Arial";
      t.fontSize = 10;
      t.colour = core::kColourRed;
      t.wrap = true;
      t.text = e.what();
      picture.elements.emplace_back(t);
    }
    it = cache_.emplace(page, std::move(picture)).first;
  }
  return it->second;
}

void PreviewWindow::ShowPage(int page) {
  // Without this, std::clamp could be given an upper bound below its lower one.
  if (pages_.empty()) return;
  current_ = std::clamp(page, 1, pageCount());
  Refresh();
}

void PreviewWindow::SetZoom(int percent) {
  fitWidth_ = false;
  zoom_ = std::clamp(percent, kMinZoom, kMaxZoom);
  Refresh();
}

// Goes to the next step above the current zoom, which need not be a step itself: from 104 percent
// to 125, while ZoomOut goes to 100. SetZoom also ends fit to width.
void PreviewWindow::ZoomIn() {
  for (const int z : kZoomSteps) {
    if (z > zoom_) return SetZoom(z);
  }
  SetZoom(kMaxZoom);
}

void PreviewWindow::ZoomOut() {
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it) {
    if (*it < zoom_) return SetZoom(*it);
  }
  SetZoom(kMinZoom);
}

void PreviewWindow::FitWidth() {
  fitWidth_ = true;
  Refresh();
}

void PreviewWindow::PressPrint() {
  result_.print = true;
  accept();
}

void PreviewWindow::PressExtra(int index) {
  // An index without a button is ignored and the dialog stays open.
  if (index < 0 || index >= static_cast<int>(options_.extraButtons.size())) return;
  result_.extraButton = index;
  accept();
}

std::string PreviewWindow::PageText() const {
  return "Page " + std::to_string(pages_.empty() ? 0 : current_) + " of " + std::to_string(pageCount());
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageDown:
      NextPage();
      return;
    case Qt::Key_PageUp:
      PreviousPage();
      return;
    // Home and End without Ctrl go on to QDialog, as do unhandled keys such as Esc, which closes
    // the dialog.
    case Qt::Key_Home:
      if (event->modifiers() & Qt::ControlModifier) return FirstPage();
      break;
    case Qt::Key_End:
      if (event->modifiers() & Qt::ControlModifier) return LastPage();
      break;
    case Qt::Key_Plus:
      return ZoomIn();
    case Qt::Key_Minus:
      return ZoomOut();
    default:
      break;
  }
  QDialog::keyPressEvent(event);
}

// The fitted zoom depends on the viewport's width, so it is worked out again; a fixed zoom needs
// nothing.
void PreviewWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (fitWidth_) Refresh();
}

void PreviewWindow::Refresh() {
  if (pages_.empty()) {
    view_->SetPage(nullptr, zoom_);
  } else {
    const PagePicture& page = Page(current_);
    // Room for the vertical scroll bar is set aside even while it is hidden, so its appearing does
    // not make the paper too wide. With the bar visible and a viewport of 880 pixels, 856 are
    // available; a page of 8.5 inches at 96 dpi takes 816 at 100 percent, giving 104 after
    // truncation.
    if (fitWidth_) {
      const int available =
          scroll_->viewport()->width() - 2 * kPaperMargin -
          (scroll_->verticalScrollBar()->isVisible() ? 0 : scroll_->verticalScrollBar()->sizeHint().width());
      const double inches = static_cast<double>(page.header.width) / page.header.unitsPerInch;
      zoom_ = std::clamp(static_cast<int>(available * 100.0 / (inches * view_->logicalDpiX())), kMinZoom,
                         kMaxZoom);
    }
    view_->SetPage(&page, zoom_);
  }
  pageLabel_->setText(QString::fromStdString(PageText()));
  const bool notFirst = current_ > 1;
  const bool notLast = current_ < pageCount();
  firstButton_->setEnabled(notFirst);
  previousButton_->setEnabled(notFirst);
  nextButton_->setEnabled(notLast);
  lastButton_->setEnabled(notLast);
  // At first entry 0 holds 25, a step, so a zoom of 104 inserts a new entry above it. A later 110
  // finds 104 there, not a step, and overwrites it, so the list grows by one entry at most.
  int index = zoomBox_->findData(fitWidth_ ? 0 : zoom_);
  if (index < 0) {
    // A zoom that is not one of the steps gets an entry of its own at the top, reused next time.
    const bool custom = std::find(std::begin(kZoomSteps), std::end(kZoomSteps),
                                  zoomBox_->itemData(0).toInt()) == std::end(kZoomSteps);
    if (!custom) zoomBox_->insertItem(0, QString(), 0);
    zoomBox_->setItemText(0, QString("%1%").arg(zoom_));
    zoomBox_->setItemData(0, zoom_);
    index = 0;
  }
  zoomBox_->setCurrentIndex(index);
}

// Blocks until the dialog closes. Pages are read as they are shown, so the files must stay in
// place until this returns.
PreviewResult RunPreview(const std::vector<std::filesystem::path>& pages, const PreviewOptions& options,
                         QWidget* parent) {
  PreviewWindow window(pages, options, parent);
  window.exec();
  return window.result();
}

}  // namespace plr::report
