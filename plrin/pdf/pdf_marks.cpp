// The marks an editor puts on a document's pages: bookmarks, watermarks and annotations.
#include "plrin/pdf/pdf_document.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QUtil.hh>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace plr::in::pdf {

namespace fs = std::filesystem;
using namespace objects;

// --- bookmarks ---

int PdfEditor::SetBookmarks(const std::vector<Bookmark>& bookmarks) {
  if (NeedDocument() != kOk) return kFailed;
  // An empty list leaves the document's existing bookmarks as they are. A list in which each
  // bookmark is skipped does not: by then the old tree has been removed.
  if (bookmarks.empty()) return Ok();
  try {
    QPDF& q = *impl_->qpdf;
    auto pages = q.getAllPages();
    QOH root = q.getRoot();
    // The old tree is unhooked first. The new one is attached to the catalog only at the end, and
    // only when at least one bookmark was placed.
    root.removeKey("/Outlines");
    QOH outlines = q.makeIndirectObject(QOH::newDictionary());
    outlines.replaceKey("/Type", QOH::newName("/Outlines"));
    // One entry of the chain of bookmarks that may still receive children. The handle refers to an
    // indirect object, so keys set through any copy of it land in the same dictionary.
    struct Node {
      QOH item;
      int level;
      int children = 0;
      bool open = false;
    };
    std::vector<Node> stack;
    int topCount = 0;
    // Runs when a bookmark leaves the stack, because its number of children is final only then.
    // The sign of /Count tells the viewer whether the branch starts expanded (positive) or
    // collapsed (negative). A bookmark without children gets no /Count.
    auto closeNode = [](Node& n) {
      if (n.children > 0) n.item.replaceKey("/Count", QOH::newInteger(n.open ? n.children : -n.children));
    };
    for (const auto& bm : bookmarks) {
      // A skipped bookmark never enters the stack, so what follows attaches to the nearest earlier
      // one of lower level. With levels 1, 2, 3 and the middle one skipped, the third becomes a
      // child of the first.
      if (bm.pageNumber < 1 || bm.pageNumber > static_cast<int>(pages.size())) continue;
      // The sign of the level is ignored and 0 counts as 1, so -2 nests like 2 and no level falls
      // below the top.
      const int level = std::max(1, std::abs(bm.treeLevel));
      // After this loop the top of the stack is the nearest earlier bookmark with a smaller level,
      // or the stack is empty. Levels need not be contiguous: for 1, 3, 2 the 3 goes under the 1,
      // then the 2 pops the 3 and also goes under the 1, as the 3's next sibling.
      while (!stack.empty() && stack.back().level >= level) {
        closeNode(stack.back());
        stack.pop_back();
      }
      QOH parent = stack.empty() ? outlines : stack.back().item;
      QOH item = q.makeIndirectObject(QOH::newDictionary());
      item.replaceKey("/Title", QOH::newUnicodeString(bm.title));
      item.replaceKey("/Parent", parent);
      item.replaceKey("/Dest", Destination(pages[static_cast<std::size_t>(bm.pageNumber - 1)], bm.fitType,
                                           bm.left, bm.top, bm.right, bm.bottom, bm.zoom));
      // Only the two lowest bits are kept, which in PDF are italic (1) and bold (2).
      if (bm.style != 0) item.replaceKey("/F", QOH::newInteger(bm.style & 3));
      // Colour 0 is left out, and a bookmark without /C is shown in black by PDF's default.
      if (bm.colour != 0) item.replaceKey("/C", ColourArray(bm.colour));
      // The parent's /Last doubles as the end of the sibling chain. A new item is linked after it
      // in both directions, or becomes /First when there is none, and then takes over as /Last.
      // Viewers walk these links, so the steps must stay together.
      if (parent.hasKey("/Last")) {
        QOH prev = parent.getKey("/Last");
        prev.replaceKey("/Next", item);
        item.replaceKey("/Prev", prev);
      } else {
        parent.replaceKey("/First", item);
      }
      parent.replaceKey("/Last", item);
      if (stack.empty()) {
        ++topCount;
      } else {
        ++stack.back().children;
      }
      stack.push_back(Node{item, level, 0, bm.open});
    }
    // Bookmarks still on the stack after the last entry have not received their /Count yet.
    while (!stack.empty()) {
      closeNode(stack.back());
      stack.pop_back();
    }
    if (topCount == 0) return Ok();
    outlines.replaceKey("/Count", QOH::newInteger(topCount));
    root.replaceKey("/Outlines", outlines);
  } catch (const std::exception& e) {
    return Fail(std::string("cannot set the bookmarks: ") + e.what());
  }
  return Ok();
}

// --- watermarks ---

namespace {

// The anchor point of a box of w x h on a page by alignment, with offsets (lower left corner).
std::pair<double, double> Anchor(const QPDFObjectHandle::Rectangle& page, int align, double w, double h,
                                 double dx, double dy) {
  // Work is done in page-relative coordinates with y upwards, so the top edge is ph - h. The
  // initial x and y centre the box, and each case overrides only the axis it moves. On a 595 x 842
  // page, a 100 x 50 box with align 3 gets x = 495 and y = 792.
  const double pw = page.urx - page.llx, ph = page.ury - page.lly;
  double x = (pw - w) / 2, y = (ph - h) / 2;
  switch (align) {
    case 1:
      x = 0;
      y = ph - h;
      break;
    case 2:
      y = ph - h;
      break;
    case 3:
      x = pw - w;
      y = ph - h;
      break;
    case 4:
      x = 0;
      break;
    case 5:
      x = pw - w;
      break;
    case 6:
      x = 0;
      y = 0;
      break;
    case 7:
      y = 0;
      break;
    case 8:
      x = pw - w;
      y = 0;
      break;
    default:
      break;
  }
  // The media box need not start at 0,0, so its lower left corner is added back. A positive dy
  // moves the box up.
  return {page.llx + x + dx, page.lly + y + dy};
}

// An explicit page wins over the watermark's own placement, where 1 means odd pages, 2 even pages
// and anything else all pages. The callers turn -1 into the last page's number before asking. A
// number beyond the document matches no page, and the call still succeeds.
bool OnPlacedPage(const Watermark& wm, int pageNo, int page) {
  if (page > 0) return pageNo == page;
  switch (wm.placeType) {
    case 1:
      return pageNo % 2 == 1;
    case 2:
      return pageNo % 2 == 0;
    default:
      return true;
  }
}

// Puts a watermark's object (a font or an image) and its graphics state into a page's resources
// under names the page does not use yet; answers the object's name and the state's.
std::pair<std::string, std::string> AddWatermarkResources(QPDFPageObjectHelper& ph, const char* kind,
                                                          const char* prefix, QOH object, QOH gs) {
  // The true asks qpdf to give the page its own dictionary when the resources are inherited or
  // shared. A page without any gets a new one, set on the page so that it is written.
  QOH resources = ph.getAttribute("/Resources", true);
  if (!resources.isDictionary()) {
    resources = QOH::newDictionary();
    ph.getObjectHandle().replaceKey("/Resources", resources);
  }
  // Both subdictionaries must exist before the entries below are put into them. Existing ones are
  // kept, since the page's content refers to their names.
  for (const char* k : {kind, "/ExtGState"}) {
    if (!resources.getKey(k).isDictionary()) resources.replaceKey(k, QOH::newDictionary());
  }
  // qpdf appends the first free number from suffix upwards and stores it back in suffix, which is
  // why it is reset before the second lookup. A first text watermark gets /PlrWmF1 and /PlrWmG1, a
  // second one on the same page /PlrWmF2 and /PlrWmG2.
  int suffix = 1;
  const std::string objectName = resources.getUniqueResourceName(prefix, suffix);
  resources.getKey(kind).replaceKey(objectName, object);
  suffix = 1;
  const std::string gsName = resources.getUniqueResourceName("/PlrWmG", suffix);
  resources.getKey("/ExtGState").replaceKey(gsName, gs);
  return {objectName, gsName};
}

// The matrix that turns by `radians` about (cx, cy).
std::string RotationAbout(double radians, double cx, double cy) {
  // The matrix also moves the origin to (cx, cy), so whatever is drawn after it must use
  // coordinates centred on 0,0, as both callers do. Positive angles turn counterclockwise: 90
  // degrees gives roughly 0 1 -1 0 cx cy.
  return Num(std::cos(radians)) + " " + Num(std::sin(radians)) + " " + Num(-std::sin(radians)) + " " +
         Num(std::cos(radians)) + " " + Num(cx) + " " + Num(cy) + " cm ";
}

// Draws a watermark over the page's content (order type 1) or under it.
void AddWatermarkContent(QPDF& q, QPDFPageObjectHelper& ph, const std::string& drawing, int orderType) {
  // The second argument of addPageContents chooses the side: true puts the stream before the
  // page's existing content, so it is painted first and later marks can cover it. The drawing
  // brings its own q and Q, so its colours and matrix do not leak into the page.
  if (orderType == 1) {
    ph.addPageContents(q.newStream(drawing), true);
  } else {
    // The page's content is enclosed in q and Q so that a matrix or colour it leaves behind does
    // not shift or tint the drawing appended after it. The newline before Q keeps it apart from
    // the content's last token.
    ph.addPageContents(q.newStream("q\n"), true);
    ph.addPageContents(q.newStream("\nQ\n" + drawing), false);
  }
}

}  // namespace

int PdfEditor::AddTextWatermark(const Watermark& wm, int page) {
  if (NeedDocument() != kOk) return kFailed;
  if (wm.nameText.empty()) return Fail("a text watermark needs a text");
  try {
    QPDF& q = *impl_->qpdf;
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    if (page == -1) page = static_cast<int>(pages.size());
    // The font is one of PDF's standard ones, named but not embedded, so no font file is attached.
    // The dictionary is indirect, and the marked pages share one object.
    const std::string baseFont = StandardFont(wm.fontName);
    QOH font = q.makeIndirectObject(QOH::newDictionary());
    font.replaceKey("/Type", QOH::newName("/Font"));
    font.replaceKey("/Subtype", QOH::newName("/Type1"));
    font.replaceKey("/BaseFont", QOH::newName("/" + baseFont));
    // Symbol and ZapfDingbats have their own built-in encodings, and a Latin encoding would map
    // their codes to the wrong glyphs.
    if (baseFont != "Symbol" && baseFont != "ZapfDingbats")
      font.replaceKey("/Encoding", QOH::newName("/WinAnsiEncoding"));
    QOH gs = QOH::newDictionary();
    gs.replaceKey("/Type", QOH::newName("/ExtGState"));
    // /ca applies to fills and /CA to strokes. Both are set because the text mode may use either.
    // Opacity runs from 0 to 255 here, so 128 becomes 0.502.
    gs.replaceKey("/ca", QOH::newReal(std::clamp(wm.opacity, 0, 255) / 255.0, 3));
    gs.replaceKey("/CA", QOH::newReal(std::clamp(wm.opacity, 0, 255) / 255.0, 3));
    const double size = wm.fontSize > 0 ? wm.fontSize : 48;
    // No font metrics are read, so the width is an estimate. Courier glyphs are all 0.6 of the
    // font size wide; 0.5 is a rough average for the others. "DRAFT" at 48 points counts as 5 x 48
    // x 0.5 = 120 points wide, or 144 in Courier. Length is counted in bytes.
    const double factor = baseFont.rfind("Courier", 0) == 0 ? 0.6 : 0.5;
    const double textWidth = size * factor * static_cast<double>(wm.nameText.size());
    const auto rgb = Rgb(wm.colour);
    const std::string colour = Num(rgb[0]) + " " + Num(rgb[1]) + " " + Num(rgb[2]);
    const double radians = wm.angle * 3.14159265358979323846 / 180.0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const int pageNo = static_cast<int>(i) + 1;
      if (!OnPlacedPage(wm, pageNo, page)) continue;
      QPDFPageObjectHelper ph = pages[i];
      const auto [fontName, gsName] = AddWatermarkResources(ph, "/Font", "/PlrWmF", font, gs);
      const auto box = ph.getMediaBox().getArrayAsRectangle();
      // Centre of the text's box, then the text rotated about it.
      auto [x, y] = Anchor(box, wm.align, textWidth, size, wm.hOffset, wm.vOffset);
      const double cx = x + textWidth / 2, cy = y + size / 2;
      // Fill and stroke get the same colour, so the text looks alike in whichever mode is chosen
      // below. The line width matters only when outlines are drawn.
      std::string s = "q " + gsName + " gs " + colour + " rg " + colour + " RG " + Num(wm.lineWidth) + " w ";
      s += RotationAbout(radians, cx, cy);
      // Modes are limited to 0 fill, 1 stroke and 2 both, which keeps out PDF's invisible and
      // clipping modes. The start point is relative to the centre set by the rotation: half the
      // width to the left, and the baseline a third of the size below, which puts the letters
      // about mid-height. At 48 points and width 120 that is -60, -16.
      s += "BT " + fontName + " " + Num(size) + " Tf " + std::to_string(std::clamp(wm.textMode, 0, 2)) +
           " Tr " + Num(-textWidth / 2) + " " + Num(-size / 3) + " Td " + PdfLiteral(wm.nameText) +
           " Tj ET Q\n";
      AddWatermarkContent(q, ph, s, wm.orderType);
    }
  } catch (const std::exception& e) {
    return Fail(std::string("cannot add the watermark: ") + e.what());
  }
  return Ok();
}

int PdfEditor::AddImageWatermark(const Watermark& wm, int page) {
  if (NeedDocument() != kOk) return kFailed;
  std::string data, error;
  // For an image watermark nameText is the image's path, not a text to draw. The file is read and
  // decoded before the document is touched, so an unreadable image changes nothing.
  if (!ReadWholeFile(wm.nameText, data, error)) return Fail(error);
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()))) {
    return Fail("cannot read the image " + wm.nameText);
  }
  data.clear();
  // Three bytes per pixel in red, green, blue order match the /DeviceRGB, 8-bit stream built
  // below. Any alpha channel is dropped, so transparency comes from the watermark's opacity alone.
  image = image.convertToFormat(QImage::Format_RGB888);
  try {
    QPDF& q = *impl_->qpdf;
    auto pages = QPDFPageDocumentHelper(q).getAllPages();
    if (page == -1) page = static_cast<int>(pages.size());
    std::string raw;
    raw.reserve(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) * 3);
    // Rows are copied one at a time because QImage pads each scan line to a multiple of 4 bytes,
    // while PDF expects them packed. A row 5 pixels wide holds 15 bytes of data but occupies 16.
    for (int y = 0; y < image.height(); ++y) {
      raw.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                 static_cast<std::size_t>(image.width()) * 3);
    }
    // The stream is one indirect object, so the pixels are stored once however many pages show it.
    QOH img = q.newStream(raw);
    QOH d = img.getDict();
    d.replaceKey("/Type", QOH::newName("/XObject"));
    d.replaceKey("/Subtype", QOH::newName("/Image"));
    d.replaceKey("/Width", QOH::newInteger(image.width()));
    d.replaceKey("/Height", QOH::newInteger(image.height()));
    d.replaceKey("/ColorSpace", QOH::newName("/DeviceRGB"));
    d.replaceKey("/BitsPerComponent", QOH::newInteger(8));
    QOH gs = QOH::newDictionary();
    gs.replaceKey("/Type", QOH::newName("/ExtGState"));
    // Images are painted with the fill opacity, so /CA is not needed here.
    gs.replaceKey("/ca", QOH::newReal(std::clamp(wm.opacity, 0, 255) / 255.0, 3));
    // A missing size falls back to the pixel count taken as points.
    double w = wm.imageWidth > 0 ? wm.imageWidth : image.width();
    double h = wm.imageHeight > 0 ? wm.imageHeight : image.height();
    if (wm.keepAspect && image.width() > 0 && image.height() > 0) {
      // The smaller ratio fits the image inside the requested box. A 400 x 200 image asked to fit
      // 100 x 100 is scaled by 0.25 to 100 x 50. With only a width of 100 given, the height starts
      // at 200 and the result is the same. This must come before Anchor, which places the final
      // size.
      const double scale = std::min(w / image.width(), h / image.height());
      w = image.width() * scale;
      h = image.height() * scale;
    }
    const double radians = wm.angle * 3.14159265358979323846 / 180.0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const int pageNo = static_cast<int>(i) + 1;
      if (!OnPlacedPage(wm, pageNo, page)) continue;
      QPDFPageObjectHelper ph = pages[i];
      const auto [imgName, gsName] = AddWatermarkResources(ph, "/XObject", "/PlrWmI", img, gs);
      auto [x, y] = Anchor(ph.getMediaBox().getArrayAsRectangle(), wm.align, w, h, wm.hOffset, wm.vOffset);
      const double cx = x + w / 2, cy = y + h / 2;
      // PDF draws an image into a unit square. The second matrix enlarges that square to w x h and
      // moves it back by half of each, so its middle sits on the rotation centre. Operators apply
      // to what follows them, so the rotation has to come first.
      const std::string s = "q " + gsName + " gs " + RotationAbout(radians, cx, cy) + Num(w) + " 0 0 " +
                            Num(h) + " " + Num(-w / 2) + " " + Num(-h / 2) + " cm " + imgName + " Do Q\n";
      AddWatermarkContent(q, ph, s, wm.orderType);
    }
  } catch (const std::exception& e) {
    return Fail(std::string("cannot add the watermark: ") + e.what());
  }
  return Ok();
}

// --- annotations ---

namespace {

struct AnnotTarget {
  QOH page;
  QOH annot;
};

// Types outside 0 to 4 are clamped, so 7 gives /U. Only the dashed type writes a dash length, with
// 3 points when none is set.
QOH BorderStyle(const AnnotationStyle& style) {
  static const char* const kStyles[] = {"/S", "/D", "/B", "/I", "/U"};
  QOH bs = QOH::newDictionary();
  bs.replaceKey("/W", QOH::newReal(style.borderWidth, 2));
  bs.replaceKey("/S", QOH::newName(kStyles[std::clamp(style.borderType, 0, 4)]));
  if (style.borderType == 1) {
    const double dash = style.dashArray > 0 ? style.dashArray : 3;
    bs.replaceKey("/D", QOH::newArray(std::vector<QOH>{QOH::newReal(dash, 2)}));
  }
  return bs;
}

}  // namespace

namespace {

// Makes an annotation dictionary on a page: subtype, rectangle and style. Answers an empty handle
// (and sets error) when the page does not exist.
QOH NewAnnotation(QPDF& q, int page, const char* subtype, double left, double top, double right,
                  double bottom, const AnnotationStyle& style, std::string& error) {
  auto pages = q.getAllPages();
  if (page == -1) page = static_cast<int>(pages.size());
  // The page is checked before anything is created, so a failed call leaves the document
  // unchanged. Callers detect this by the uninitialised handle.
  if (page < 1 || page > static_cast<int>(pages.size())) {
    error = "no page " + std::to_string(page) + " for the annotation";
    return QOH();
  }
  QOH pageObj = pages[static_cast<std::size_t>(page - 1)];
  QOH a = q.makeIndirectObject(QOH::newDictionary());
  a.replaceKey("/Type", QOH::newName("/Annot"));
  a.replaceKey("/Subtype", QOH::newName(subtype));
  // PDF wants the lower left corner first, so the corners are sorted and callers may pass them
  // either way round. Left 100, top 700, right 300, bottom 650 becomes 100 650 300 700.
  a.replaceKey("/Rect", QOH::newArray(QOH::Rectangle(std::min(left, right), std::min(top, bottom),
                                                     std::max(left, right), std::max(top, bottom))));
  a.replaceKey("/P", pageObj);
  a.replaceKey("/C", ColourArray(style.colour));
  // Opacity here is a fraction from 0 to 1, unlike the 0 to 255 of watermarks.
  a.replaceKey("/CA", QOH::newReal(std::clamp(style.opacity, 0.0, 1.0), 3));
  if (style.flags != 0) a.replaceKey("/F", QOH::newInteger(style.flags));
  a.replaceKey("/BS", BorderStyle(style));
  QOH annots = pageObj.getKey("/Annots");
  if (!annots.isArray()) {
    annots = QOH::newArray();
    pageObj.replaceKey("/Annots", annots);
  }
  // The annotation is on the page from here on, before the caller has added its own keys. Those
  // still arrive, because the returned handle names the same indirect object. Callers therefore
  // check their other arguments before calling this.
  annots.appendItem(a);
  return a;
}

}  // namespace

int PdfEditor::AddTextAnnotation(int page, double left, double top, double right, double bottom,
                                 const AnnotationStyle& style, const std::string& title,
                                 const std::string& text, int icon) {
  if (NeedDocument() != kOk) return kFailed;
  static const char* const kIcons[] = {"/Note",         "/Comment",   "/Key",   "/Help",
                                       "/NewParagraph", "/Paragraph", "/Insert"};
  std::string error;
  try {
    QOH a = NewAnnotation(*impl_->qpdf, page, "/Text", left, top, right, bottom, style, error);
    if (!a.isInitialized()) return Fail(error);
    a.replaceKey("/T", QOH::newUnicodeString(title));
    a.replaceKey("/Contents", QOH::newUnicodeString(text));
    // An icon number outside the table is clamped to its nearest end: -1 gives /Note and 9 gives
    // /Insert.
    a.replaceKey("/Name", QOH::newName(kIcons[std::clamp(icon, 0, 6)]));
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Ok();
}

int PdfEditor::AddLink(int page, double left, double top, double right, double bottom,
                       const AnnotationStyle& style, const std::string& url) {
  if (NeedDocument() != kOk) return kFailed;
  if (url.empty()) return Fail("a link needs an address");
  std::string error;
  try {
    QOH a = NewAnnotation(*impl_->qpdf, page, "/Link", left, top, right, bottom, style, error);
    if (!a.isInitialized()) return Fail(error);
    QOH action = QOH::newDictionary();
    action.replaceKey("/S", QOH::newName("/URI"));
    // A URI is a plain byte string in PDF, so it is not converted to Unicode as titles and texts
    // are.
    action.replaceKey("/URI", QOH::newString(url));
    a.replaceKey("/A", action);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Ok();
}

int PdfEditor::AddLineAnnotation(int page, double left, double top, double right, double bottom,
                                 const AnnotationStyle& style, const std::string& title,
                                 const std::string& text, double startX, double startY, double endX,
                                 double endY, int startStyle, int endStyle, int interiorColour) {
  if (NeedDocument() != kOk) return kFailed;
  static const char* const kEnds[] = {"/None",        "/Square", "/Circle",     "/Diamond",      "/OpenArrow",
                                      "/ClosedArrow", "/Butt",   "/ROpenArrow", "/RClosedArrow", "/Slash"};
  std::string error;
  try {
    QOH a = NewAnnotation(*impl_->qpdf, page, "/Line", left, top, right, bottom, style, error);
    if (!a.isInitialized()) return Fail(error);
    a.replaceKey("/T", QOH::newUnicodeString(title));
    a.replaceKey("/Contents", QOH::newUnicodeString(text));
    // The end points are page coordinates, not offsets within the rectangle. The rectangle is not
    // enlarged to hold them, so the caller has to pass one that encloses the line.
    a.replaceKey("/L", QOH::newArray(std::vector<QOH>{QOH::newReal(startX, 2), QOH::newReal(startY, 2),
                                                      QOH::newReal(endX, 2), QOH::newReal(endY, 2)}));
    a.replaceKey("/LE", QOH::newArray(std::vector<QOH>{QOH::newName(kEnds[std::clamp(startStyle, 0, 9)]),
                                                       QOH::newName(kEnds[std::clamp(endStyle, 0, 9)])}));
    // A negative colour means no interior colour at all, while 0 is a real colour and is written.
    if (interiorColour >= 0) a.replaceKey("/IC", ColourArray(interiorColour));
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Ok();
}

int PdfEditor::AddLaunchAction(int page, double left, double top, double right, double bottom,
                               const AnnotationStyle& style, const std::string& file,
                               const std::string& params, int operation) {
  if (NeedDocument() != kOk) return kFailed;
  if (file.empty()) return Fail("a launch action needs a file");
  std::string error;
  try {
    QOH a = NewAnnotation(*impl_->qpdf, page, "/Link", left, top, right, bottom, style, error);
    if (!a.isInitialized()) return Fail(error);
    QOH action = QOH::newDictionary();
    action.replaceKey("/S", QOH::newName("/Launch"));
    action.replaceKey("/F", QOH::newUnicodeString(file));
    // The Windows-specific dictionary is added only when there are parameters or a non-default
    // operation. It repeats the file name because it carries its own /F. Operation 1 prints, and
    // any other value opens.
    if (!params.empty() || operation != 0) {
      QOH win = QOH::newDictionary();
      win.replaceKey("/F", QOH::newString(file));
      if (!params.empty()) win.replaceKey("/P", QOH::newString(params));
      win.replaceKey("/O", QOH::newString(operation == 1 ? "print" : "open"));
      action.replaceKey("/Win", win);
    }
    a.replaceKey("/A", action);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Ok();
}

int PdfEditor::AddGotoAction(int page, double left, double top, double right, double bottom,
                             const AnnotationStyle& style, int targetPage, int mode, double v1, double v2,
                             double v3, double v4) {
  if (NeedDocument() != kOk) return kFailed;
  std::string error;
  try {
    // The target is resolved before the annotation is made, so a bad target page leaves no link
    // without an action behind.
    auto pages = impl_->qpdf->getAllPages();
    if (targetPage == -1) targetPage = static_cast<int>(pages.size());
    if (targetPage < 1 || targetPage > static_cast<int>(pages.size())) {
      return Fail("no page " + std::to_string(targetPage) + " to go to");
    }
    QOH a = NewAnnotation(*impl_->qpdf, page, "/Link", left, top, right, bottom, style, error);
    if (!a.isInitialized()) return Fail(error);
    QOH action = QOH::newDictionary();
    action.replaceKey("/S", QOH::newName("/GoTo"));
    // v1..v4 are left, top, right, bottom; zoom is v3 for the XYZ kind.
    action.replaceKey("/D",
                      Destination(pages[static_cast<std::size_t>(targetPage - 1)], mode, v1, v2, v3, v4, v3));
    a.replaceKey("/A", action);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Ok();
}

int PdfEditor::Add3DAnnotation(int page, double left, double top, double right, double bottom,
                               const AnnotationStyle& style, const Annotation& data) {
  if (NeedDocument() != kOk) return kFailed;
  std::string stream, error;
  if (!ReadWholeFile(data.file3D, stream, error)) return Fail(error);
  // The given kind wins over the file's extension. A leading dot is dropped and letters are
  // raised, so ".u3d" and "U3D" are both accepted. The result also becomes the stream's /Subtype,
  // so it must match PDF's spelling.
  std::string kind = data.extension3D;
  if (kind.empty()) kind = fs::path(data.file3D).extension().string();
  if (!kind.empty() && kind.front() == '.') kind.erase(0, 1);
  for (auto& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (kind != "U3D" && kind != "PRC")
    return Fail("a 3D stream is U3D or PRC, not " + (kind.empty() ? "unnamed" : kind));
  try {
    QPDF& q = *impl_->qpdf;
    QOH a = NewAnnotation(q, page, "/3D", left, top, right, bottom, style, error);
    if (!a.isInitialized()) return Fail(error);
    a.replaceKey("/Contents", QOH::newUnicodeString(data.title));
    QOH s = q.newStream(stream);  // embedded as it is
    s.getDict().replaceKey("/Type", QOH::newName("/3D"));
    s.getDict().replaceKey("/Subtype", QOH::newName("/" + kind));
    a.replaceKey("/3DD", s);
    QOH view = QOH::newDictionary();
    view.replaceKey("/Type", QOH::newName("/3DView"));
    view.replaceKey("/XN", QOH::newUnicodeString("Default"));
    // /M tells the viewer to take the camera position from the /C2W matrix in this view. /CO is
    // the distance from the camera to the point it orbits.
    view.replaceKey("/MS", QOH::newName("/M"));
    std::vector<QOH> c2w;
    for (double v : data.cameraToWorld) c2w.push_back(QOH::newReal(v, 4));
    view.replaceKey("/C2W", QOH::newArray(c2w));
    view.replaceKey("/CO", QOH::newReal(data.centreOfOrbit, 4));
    QOH projection = QOH::newDictionary();
    // /P selects a perspective projection, for which /FOV is the angle of view in degrees.
    projection.replaceKey("/Subtype", QOH::newName("/P"));
    projection.replaceKey("/FOV", QOH::newReal(data.fieldOfView, 3));
    view.replaceKey("/P", projection);
    QOH bg = QOH::newDictionary();
    bg.replaceKey("/Type", QOH::newName("/3DBG"));
    bg.replaceKey("/C", ColourArray(data.background3D));
    view.replaceKey("/BG", bg);
    a.replaceKey("/3DV", view);
    QOH activation = QOH::newDictionary();
    // With /XA the model stays inactive until the user activates it; with /PO, used for any option
    // other than 1, it starts when the page is opened.
    activation.replaceKey("/A", QOH::newName(data.option3D == 1 ? "/XA" : "/PO"));
    a.replaceKey("/3DA", activation);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return Ok();
}

}  // namespace plr::in::pdf
