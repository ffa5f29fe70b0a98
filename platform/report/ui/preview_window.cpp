#include "platform/report/ui/preview_window.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/report/page_picture.h"
#include "platform/report/render/render.h"
#include "platform/report/run_folder.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "platform/ui/window_resizer.h"

namespace plr::report {
namespace {

constexpr const char* kPreviewWindows = R"win(
window ReportPreview "Preview" at(0,0,560,380) font("Segoe UI",9) resize alrt(UpKey,DownKey,LeftKey,RightKey)
  button ?First "|<" at(4,4,18,14) tip("First page") key(HomeKey)
  button ?Previous "<" at(24,4,18,14) tip("Previous page") key(PgUpKey)
  string ?PageText at(46,7,72,10)
  button ?Next ">" at(120,4,18,14) tip("Next page") key(PgDnKey)
  button ?Last ">|" at(140,4,18,14) tip("Last page") key(EndKey)
  button ?ZoomOut "-" at(166,4,16,14) tip("Zoom out")
  string ?ZoomText at(184,7,28,10)
  button ?ZoomIn "+" at(214,4,16,14) tip("Zoom in")
  button ?Print "&Print" at(236,4,34,14) tip("Print the report")
  button ?Email "Email Report (pdf)" at(274,4,74,14) icon(eml.ico) tip("Email Report (pdf)")
  button ?Pdf "Generate PDF File" at(352,4,72,14) icon(pdf.ico) tip("Generate PDF File")
  button ?Export "Export This Report" at(428,4,80,14) icon(export.ico) tip("Export This Report")
  button ?Close "Close" at(518,4,38,14) key(EscKey)
  image ?Page at(4,22,552,354) hscroll vscroll
end
)win";

void RegisterPreviewWindows() {
  auto& registry = ui::ResourceRegistry::Instance();
  // Under a lock: two threads opening their first report windows add the definitions once.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (registry.Find("ReportPreview") == nullptr) registry.AddText(kPreviewWindows, "report_preview.win");
}

constexpr int kZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};
// Dialog units an arrow key moves the view over the page.
constexpr int kScrollStep = 20;
// Dialog units of the view's width a vertical scroll bar and the view's frame take: a page as wide as
// the view leaves them room, so it needs no horizontal scroll bar.
constexpr int kScrollBarRoom = 14;

class PreviewWindow : public ui::WindowManager {
 public:
  explicit PreviewWindow(const PreviewRequest& request)
      : WindowManager("ReportPreview"), request_(request), zoom_(std::clamp(request.zoom, 10, 400)) {
    choice_.zoom = zoom_;
  }

  // The page's view fills the window below the button bar (the window's resizer grows it with the
  // window, Close keeps to the right edge). The page opens as wide as the view and follows its width
  // until a zoom is chosen.
  ui::Level TakeWindowEvent() override {
    const ui::Level rv = WindowManager::TakeWindowEvent();
    if (event().kind == ui::EventKind::kSized && fitWidth_) SetZoom(FitZoom(), true);
    return rv;
  }

  // The arrow keys move the view over the page (the page keys PgUp, PgDn, Home and End stay the
  // page buttons').
  ui::Level TakeEvent() override {
    if (event().kind == ui::EventKind::kAlertKey && ScrollByKey(event().key)) return ui::Level::kBenign;
    return WindowManager::TakeEvent();
  }

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    if (OpenWindow("ReportPreview") != ui::Level::kBenign) return ui::Level::kFatal;
    ui::Window& w = window();
    w.title = request_.title;
    if (!request_.offerEmail) w.Hide(Id("?Email"));
    if (!request_.offerPdf) w.Hide(Id("?Pdf"));
    if (!request_.offerExport) w.Hide(Id("?Export"));
    imageControl_ = Id("?Page");
    // Laid out for the size the window opens at (the size it was left at, when kept).
    if (ui::WindowResizer* resizer = this->resizer()) resizer->Resize();
    // Dialog units to the inch on this screen: ten digits of a 12-point monospaced font (0.6 em
    // each) are one inch wide; a hundred of them are measured, so the rounding of the measure to
    // whole units does not change the page's size.
    ui::Font inch;
    inch.name = "Liberation Mono";
    inch.size = 12;
    unitsPerInch_ = std::max(1.0, ui::CurrentTextMeasurer().Width(w, inch, std::string(100, '0')) / 10.0);
    zoom_ = FitZoom();
    choice_.zoom = zoom_;
    ShowPage(1);
    return ui::Level::kBenign;
  }

  ui::Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?First"))
      ShowPage(1);
    else if (c == Id("?Previous"))
      ShowPage(page_ - 1);
    else if (c == Id("?Next"))
      ShowPage(page_ + 1);
    else if (c == Id("?Last"))
      ShowPage(PageCount());
    else if (c == Id("?ZoomIn"))
      SetZoom(NextZoom(true), false);
    else if (c == Id("?ZoomOut"))
      SetZoom(NextZoom(false), false);
    else if (c == Id("?Print"))
      PrintPages();
    else if (c == Id("?Email"))
      Act(PreviewAction::kEmail, choice_.email);
    else if (c == Id("?Pdf"))
      Act(PreviewAction::kPdf, choice_.pdf);
    else if (c == Id("?Export"))
      Finish(choice_.exportRows);
    else if (c == Id("?Close")) {
      SetResponse(ui::response::kCancelled);
      PostClose();
    } else {
      return WindowManager::TakeAccepted();
    }
    return ui::Level::kBenign;
  }

  const PreviewChoice& choice() const { return choice_; }

 private:
  int PageCount() const { return static_cast<int>(request_.pages.size()); }

  // An output the report runs while the previewer stays open (closing it when the report says so),
  // else one marked for the report to run after the previewer has closed.
  void Act(PreviewAction action, bool& flag) {
    if (!request_.act) return Finish(flag);
    if (request_.act(action)) {
      SetResponse(ui::response::kCancelled);
      PostClose();
    }
  }

  // Print: the caller's print while the previewer is open, which closes it only once the pages were
  // printed; else the choice marked for the caller to print after the previewer has closed.
  void PrintPages() {
    if (!request_.print) return Finish(choice_.print);
    if (request_.print()) Finish(choice_.print);
  }

  void Finish(bool& flag) {
    flag = true;
    SetResponse(&flag == &choice_.print ? ui::response::kCompleted : ui::response::kCancelled);
    PostClose();
  }

  int NextZoom(bool up) const {
    if (up) {
      for (const int z : kZoomSteps) {
        if (z > zoom_) return z;
      }
      return 400;
    }
    int best = 10;
    for (const int z : kZoomSteps) {
      if (z < zoom_) best = z;
    }
    return best;
  }

  // Width of the first page in inches (letter when there is none).
  double PageInches() const {
    if (PageCount() > 0) {
      if (const auto h = ReadPageHeader(request_.pages.front()); h && h->width > 0 && h->unitsPerInch > 0) {
        return static_cast<double>(h->width) / h->unitsPerInch;
      }
    }
    return 8.5;
  }

  // The zoom at which the page fills the width of its view.
  int FitZoom() {
    const int room = std::max(40, window().Ctl(imageControl_).at.width - kScrollBarRoom);
    return std::clamp(static_cast<int>(room * 100.0 / (PageInches() * unitsPerInch_)), 10, 400);
  }

  // A zoom the user chooses keeps the point of the page at the middle of the view where it is; one
  // that follows the window's width keeps the point at the view's top left.
  void SetZoom(int zoom, bool fitWidth) {
    fitWidth_ = fitWidth;
    const int was = zoom_;
    zoom_ = std::clamp(zoom, 10, 400);
    choice_.zoom = zoom_;
    ui::Control& view = window().Ctl(imageControl_);
    const double scale = static_cast<double>(zoom_) / was;
    auto keep = [scale, fitWidth](int scroll, int size) {
      const double middle = fitWidth ? 0 : size / 2.0;
      return std::max(0, static_cast<int>(std::lround((scroll + middle) * scale - middle)));
    };
    view.scrollX = keep(view.scrollX, view.at.width);
    view.scrollY = keep(view.scrollY, view.at.height);
    ShowPage(page_);
  }

  // Up, Down, Left and Right move the view over the page by a step. The renderer keeps the view on
  // the page exactly and gives back where it is (only it knows the page's height in vertical
  // units); here the page's width and proportions bound it roughly.
  bool ScrollByKey(ui::KeyCode key) {
    int dx = 0, dy = 0;
    switch (key) {
      case ui::key::kUp:
        dy = -kScrollStep;
        break;
      case ui::key::kDown:
        dy = kScrollStep;
        break;
      case ui::key::kLeft:
        dx = -kScrollStep;
        break;
      case ui::key::kRight:
        dx = kScrollStep;
        break;
      default:
        return false;
    }
    ui::Control& view = window().Ctl(imageControl_);
    view.scrollX =
        std::clamp(view.scrollX + dx, 0, std::max(0, view.imageWidth - view.at.width + kScrollBarRoom));
    view.scrollY =
        std::clamp(view.scrollY + dy, 0, std::max(0, static_cast<int>(view.imageWidth * pageRatio_)));
    window().Touch();
    return true;
  }

  // Draws the page at the zoom into the private folder and points the image control at it. Another
  // page is shown from its top.
  void ShowPage(int page) {
    ui::Window& w = window();
    page = std::clamp(page, 1, std::max(1, PageCount()));
    if (page != page_) w.Ctl(imageControl_).scrollY = 0;
    page_ = page;
    w.SetText(Id("?PageText"), PreviewPageText(PageCount() == 0 ? 0 : page_, PageCount()));
    w.SetText(Id("?ZoomText"), std::to_string(zoom_) + "%");
    for (const char* b : {"?First", "?Previous"}) page_ > 1 ? w.Enable(Id(b)) : w.Disable(Id(b));
    for (const char* b : {"?Next", "?Last"}) page_ < PageCount() ? w.Enable(Id(b)) : w.Disable(Id(b));
    if (PageCount() == 0) return;
    const PagePicture picture = ReadPageFile(request_.pages[static_cast<std::size_t>(page_ - 1)]);
    ui::Control& image = w.Ctl(imageControl_);
    // At 100% the page has its real size on the screen; its height keeps the page's proportions.
    const double inches =
        static_cast<double>(picture.header.width) / std::max(1, picture.header.unitsPerInch);
    pageRatio_ =
        picture.header.width > 0 ? static_cast<double>(picture.header.height) / picture.header.width : 1.3;
    image.imageWidth = std::clamp(static_cast<int>(inches * unitsPerInch_ * zoom_ / 100.0 + 0.5), 40, 4000);
    image.imageHeight = 0;
    const auto key = std::make_pair(page_, zoom_);
    auto it = files_.find(key);
    if (it == files_.end()) {
      if (!folder_) folder_ = std::make_unique<RunFolder>(std::filesystem::path{}, "plr-preview-");
      const std::filesystem::path file =
          folder_->path() / ("page" + std::to_string(page_) + "-" + std::to_string(zoom_) + ".png");
      RenderPageImage(picture, 96.0 * zoom_ / 100.0).save(QString::fromStdString(file.string()), "PNG");
      it = files_.emplace(key, file).first;
    }
    image.icon = it->second.string();
    w.Touch();
    w.Display(imageControl_);
  }

  const PreviewRequest& request_;
  PreviewChoice choice_;
  int page_ = 1;
  int zoom_ = 100;
  int imageControl_ = 0;
  double unitsPerInch_ = 53;           // dialog units to the inch on the screen
  double pageRatio_ = 1.3;             // height of the page shown to its width
  bool fitWidth_ = true;               // the zoom follows the window's width
  std::unique_ptr<RunFolder> folder_;  // the drawn pages; removed when the previewer closes
  std::map<std::pair<int, int>, std::filesystem::path> files_;
};

}  // namespace

std::string PreviewPageText(int page, int pages) {
  return "Page " + std::to_string(page) + " of " + std::to_string(pages);
}

PreviewChoice PRINTPREVIEW(const PreviewRequest& request) {
  RegisterPreviewWindows();
  PreviewWindow window(request);
  window.Run();
  return window.choice();
}

}  // namespace plr::report
