/*
 * Finds marker texts in page files and keeps three lists of decorations that are drawn into a PDF
 * later. Parse collects finds page by page; a find carries its marker's user number, which serves
 * as the index, from 1, that SetItemPage and the two PlaceOnPage methods take. Entries with page 0
 * can wait in their list for such a placement. The Apply methods come last, once the lists are
 * complete, and hand the entries to a PdfEditor; those for watermarks and annotations carry on
 * after a failed entry and report it at the end.
 */
#include "plrin/pdf/markers.h"

#include <variant>

#include "platform/report/page_picture.h"
#include "platform/report/run_folder.h"
#include "plrin/pdf/pdf_editor.h"
#include "plrin/pdf/pdf_writer.h"

namespace plr::in::pdf {

namespace {

constexpr std::size_t kMaxFindText = 511;
constexpr std::size_t kMaxFileNameText = 270;

// Blanks go first and the cut comes second, so a cut can leave a blank at the end: "ab cd  " with
// size 3 gives "ab ". A text of nothing but blanks becomes empty.
std::string ClipRight(std::string s, std::size_t size) {
  const auto last = s.find_last_not_of(' ');
  s.resize(last == std::string::npos ? 0 : last + 1);
  if (s.size() > size) s.resize(size);
  return s;
}

}  // namespace

// A file whose header cannot be used is answered before the margins are touched. After that, each
// text run is tested against the markers, and the changed picture is written once, after the loop.
// A height passed in above 0 is the one positions are measured against, so it must be the height
// the page will have in the PDF.
PageSizeResult MetafileMarkerParser::Parse(int page, double& width, double& height, double& tbMargin,
                                           double& lrMargin, const std::filesystem::path& pageFile) {
  PageSizeResult header = PageSizeFromFile(pageFile, width, height);
  if (header.status != PageSizeStatus::kRead) return header;
  tbMargin = 0;
  lrMargin = 0;
  if (!parseAll && markers.empty()) return header;

  std::string bytes, error;
  if (!ReadWholeFile(pageFile, bytes, error)) return {PageSizeStatus::kCorrupt, error};
  report::PagePicture picture;
  try {
    picture = report::DecodePage(bytes, pageFile.string());
  } catch (const report::PageFileError& e) {
    return {PageSizeStatus::kCorrupt, e.what()};
  }
  const double toPoints = 72.0 / picture.header.unitsPerInch;  // above 0: checked with the header
  bool changed = false;
  for (auto& element : picture.elements) {
    auto* run = std::get_if<report::TextRun>(&element);
    if (run == nullptr) continue;
    MarkerFind find;
    // parseAll takes precedence over registered markers: they are not looked for, the finds keep
    // the kind kText, and nothing is blanked, so the page file is not rewritten.
    if (parseAll) {
      find.text = ClipRight(run->text, kMaxFindText);
    } else {
      const Marker* hit = nullptr;
      for (const auto& m : markers) {
        // The first match in list order wins, so a longer marker must be registered ahead of its
        // own prefix: with "#B" before "#B1", the text "#B12" counts as "#B" followed by "12". An
        // empty marker is skipped because it would match every text.
        if (!m.marker.empty() && run->text.compare(0, m.marker.size(), m.marker) == 0) {
          hit = &m;
          break;
        }
      }
      if (hit == nullptr) continue;
      // Copied out before run->text is overwritten below; the find or the file name still needs
      // it.
      const std::string rest = run->text.substr(hit->marker.size());
      // The marker must not show in the PDF: a watermark marker keeps what follows it printed,
      // every other marker's text is blanked.
      run->text = hit->kind == MarkerKind::kWatermark ? rest : std::string(run->text.size(), ' ');
      changed = true;
      if (hit->kind == MarkerKind::kOutputName) {
        // An output name is kept here and not among the finds. A later one replaces it, and it
        // survives into the next Parse call until ClearLastFileName.
        lastFileName_ = ClipRight(rest, kMaxFileNameText);
        continue;
      }
      find.kind = hit->kind;
      find.marker = hit->marker;
      find.user = hit->user;
      find.text = ClipRight(rest, kMaxFindText);
    }
    find.page = page;
    // The page picture measures y downwards from the top and the PDF upwards from the bottom,
    // hence the subtraction. With 600 units per inch toPoints is 0.12, so a run at x 300, y 600 on
    // a page 792 points high is recorded at x 36, y 720.
    find.x = run->at.x * toPoints + lrMargin;
    find.y = height - run->at.y * toPoints - tbMargin;
    find.topMargin = tbMargin;
    find.leftMargin = lrMargin;
    find.pageWidth = width;
    find.pageHeight = height;
    finds_.push_back(std::move(find));
  }
  if (changed) {
    try {
      report::WritePageFile(pageFile, picture);
    } catch (const report::PageFileError& e) {
      return {PageSizeStatus::kCorrupt, e.what()};
    }
  }
  return header;
}

int MetafileMarkerParser::GetObject(int index, MarkerFind& out) {
  // An index out of range leaves both out and lastIndex_ as they were.
  if (index < 1 || index > ObjectCount()) return kFailed;
  out = finds_[static_cast<std::size_t>(index - 1)];
  lastIndex_ = index;
  return kOk;
}

// --- bookmarks ---

void PdfBookmarkList::SetDefaults(int fitType, double left, double top, double right, double bottom,
                                  double zoom) {
  items_.clear();
  // Resets the fields that have no parameter here, so nothing from earlier defaults reaches new
  // bookmarks.
  defaults_ = Bookmark();
  defaults_.fitType = fitType;
  defaults_.left = left;
  defaults_.top = top;
  defaults_.right = right;
  defaults_.bottom = bottom;
  defaults_.zoom = zoom;
}

void PdfBookmarkList::AddItem(const std::string& title, int page, int level) {
  Bookmark b = defaults_;
  b.title = ClipRight(title, 512);
  b.treeLevel = level;
  b.pageNumber = page;
  items_.push_back(std::move(b));
}

// Further places are appended at the end, so the numbers markers refer to stay valid. With three
// bookmarks, number 2 unplaced, page 5 fills entry 2 itself; a second call with page 9 adds entry
// 4, which takes over entry 2's level and, unless a title is given, its current title.
int PdfBookmarkList::SetItemPage(int index, int page, const std::string* title) {
  if (index < 1 || index > Count()) return kFailed;
  Bookmark b = items_[static_cast<std::size_t>(index - 1)];
  if (title != nullptr) b.title = ClipRight(*title, 512);
  const bool placed = b.pageNumber != 0;
  b.pageNumber = page;
  if (placed) {
    items_.push_back(std::move(b));  // the bookmark shows once more; the placed one stays as it was
  } else {
    items_[static_cast<std::size_t>(index - 1)] = std::move(b);
  }
  return kOk;
}

int PdfBookmarkList::Apply(PdfEditor& editor) const {
  // kFailed here means there was nothing to set. Callers that must tell this from a failure in the
  // editor can look at Count first.
  if (items_.empty()) return kFailed;
  return editor.SetBookmarks(items_);
}

// --- watermarks ---

void PdfWatermarkList::PlaceOnPage(int index, int page) {
  if (index < 1 || index > Count()) return;
  const Watermark& w = watermarks[static_cast<std::size_t>(index - 1)];
  if (w.placeType != kPlaceOnePage) return;
  // A copy is placed, so the original keeps its own page: one set to page 3 and placed on page 7
  // appears on both.
  Watermark copy = w;
  copy.pageNo = page;
  placed_.push_back(std::move(copy));
}

int PdfWatermarkList::Apply(PdfEditor& editor) const {
  int result = kOk;
  auto add = [&](const Watermark& w) {
    if (w.placeType == kPlaceOnePage && w.pageNo == 0) return;
    // A watermark that is not for one page goes to the editor with page 0, whatever its pageNo
    // holds.
    const int page = w.placeType == kPlaceOnePage ? w.pageNo : 0;
    const int r = w.type == 1 ? editor.AddImageWatermark(w, page) : editor.AddTextWatermark(w, page);
    if (r != kOk) result = kFailed;
  };
  for (const auto& w : watermarks) add(w);
  for (const auto& w : placed_) add(w);
  return result;
}

// --- annotations ---

void PdfAnnotationList::SetStyle(int opacity255, int colour, int flags, int borderWidth, int borderType,
                                 int dashCount, int dashArray) {
  // The values go through MakeAnnotationInfo first, so style_ holds its results and not the raw
  // arguments. Annotations already added keep the style they were given.
  const AnnotationInfo info =
      MakeAnnotationInfo(opacity255, colour, flags, borderWidth, borderType, dashCount, dashArray);
  style_.opacity = info.opacity;
  style_.colour = info.colour;
  style_.flags = info.flags;
  style_.borderWidth = info.borderWidth;
  style_.borderType = info.borderType;
  style_.dashCount = info.dashCount;
  style_.dashArray = info.dashArray;
}

// Stores the index and not a copy, unlike the watermark list. Apply looks the annotation up
// without another range check, so annotations must not be shortened or reordered before then. A
// negative left or top becomes 0, which selects the annotation's own position.
void PdfAnnotationList::PlaceOnPage(int index, int page, double left, double top) {
  if (index < 1 || index > Count() || page <= 0) return;
  placed_.push_back(Placed{index, page, left > 0 ? left : 0, top > 0 ? top : 0});
}

Annotation PdfAnnotationList::New(AnnotationType type, int page, double left, double top, double right,
                                  double bottom) const {
  Annotation a;
  a.type = type;
  a.pageNo = page;
  a.left = left;
  a.top = top;
  a.right = right;
  a.bottom = bottom;
  a.style = style_;
  return a;
}

// Only the 3D content comes from data; its page, rectangle and style are ignored in favour of the
// arguments and the list's current style.
int PdfAnnotationList::Add3D(int page, double left, double top, double right, double bottom,
                             const Annotation& data) {
  Annotation a = New(AnnotationType::k3D, page, left, top, right, bottom);
  a.title = data.title;
  a.option3D = data.option3D;
  a.file3D = data.file3D;
  a.extension3D = data.extension3D;
  a.cameraToWorld = data.cameraToWorld;
  a.centreOfOrbit = data.centreOfOrbit;
  a.fieldOfView = data.fieldOfView;
  a.background3D = data.background3D;
  a.altImage = data.altImage;
  annotations.push_back(std::move(a));
  return kOk;
}

int PdfAnnotationList::AddGoto(int page, double left, double top, double right, double bottom, int targetPage,
                               int mode, double v1, double v2, double v3, double v4) {
  Annotation a = New(AnnotationType::kGoto, page, left, top, right, bottom);
  a.targetPage = targetPage;
  a.mode = mode;
  a.v1 = v1;
  a.v2 = v2;
  a.v3 = v3;
  a.v4 = v4;
  annotations.push_back(std::move(a));
  return kOk;
}

int PdfAnnotationList::AddLaunch(int page, double left, double top, double right, double bottom,
                                 const std::string& file, const std::string& params, int operation) {
  Annotation a = New(AnnotationType::kLaunch, page, left, top, right, bottom);
  a.launchFile = file;
  a.launchParams = params;
  a.operation = operation;
  annotations.push_back(std::move(a));
  return kOk;
}

int PdfAnnotationList::AddLine(int page, double left, double top, double right, double bottom,
                               const std::string& title, const std::string& text, double startX,
                               double startY, double endX, double endY, int startStyle, int endStyle,
                               int interiorColour) {
  Annotation a = New(AnnotationType::kLine, page, left, top, right, bottom);
  a.title = title;
  a.text = text;
  a.startX = startX;
  a.startY = startY;
  a.endX = endX;
  a.endY = endY;
  a.startStyle = startStyle;
  a.endStyle = endStyle;
  a.interiorColour = interiorColour;
  annotations.push_back(std::move(a));
  return kOk;
}

int PdfAnnotationList::AddLink(int page, double left, double top, double right, double bottom,
                               const std::string& url) {
  Annotation a = New(AnnotationType::kLink, page, left, top, right, bottom);
  a.url = url;
  annotations.push_back(std::move(a));
  return kOk;
}

int PdfAnnotationList::AddText(int page, double left, double top, double right, double bottom,
                               const std::string& title, const std::string& text, int icon) {
  Annotation a = New(AnnotationType::kText, page, left, top, right, bottom);
  a.title = title;
  a.text = text;
  a.icon = icon;
  annotations.push_back(std::move(a));
  return kOk;
}

namespace {

// Page and rectangle are passed separately because a placed annotation differs there from what a
// holds; the editor calls must use these arguments and not a's own fields.
int AddOne(PdfEditor& editor, const Annotation& a, int page, double left, double top, double right,
           double bottom) {
  switch (a.type) {
    case AnnotationType::k3D:
      return editor.Add3DAnnotation(page, left, top, right, bottom, a.style, a);
    case AnnotationType::kGoto:
      return editor.AddGotoAction(page, left, top, right, bottom, a.style, a.targetPage, a.mode, a.v1, a.v2,
                                  a.v3, a.v4);
    case AnnotationType::kLaunch:
      return editor.AddLaunchAction(page, left, top, right, bottom, a.style, a.launchFile, a.launchParams,
                                    a.operation);
    case AnnotationType::kLine:
      return editor.AddLineAnnotation(page, left, top, right, bottom, a.style, a.title, a.text, a.startX,
                                      a.startY, a.endX, a.endY, a.startStyle, a.endStyle, a.interiorColour);
    case AnnotationType::kLink:
      return editor.AddLink(page, left, top, right, bottom, a.style, a.url);
    case AnnotationType::kText:
      return editor.AddTextAnnotation(page, left, top, right, bottom, a.style, a.title, a.text, a.icon);
  }
  return kFailed;
}

}  // namespace

int PdfAnnotationList::Apply(PdfEditor& editor) const {
  editor.SetAnnotationInfo(style_);
  int result = kOk;
  for (const auto& a : annotations) {
    if (a.pageNo == 0) continue;
    if (AddOne(editor, a, a.pageNo, a.left, a.top, a.right, a.bottom) != kOk) result = kFailed;
  }
  for (const auto& p : placed_) {
    const Annotation& a = annotations[static_cast<std::size_t>(p.index - 1)];
    const double left = p.left != 0 ? p.left : a.left;
    const double top = p.top != 0 ? p.top : a.top;
    // PDF y grows upwards, so the height is subtracted: right 100 and bottom 20 placed at left 72,
    // top 700 give the rectangle 72, 700, 172, 680.
    if (AddOne(editor, a, p.page, left, top, left + a.right, top - a.bottom) != kOk) result = kFailed;
  }
  return result;
}

}  // namespace plr::in::pdf
