// The records of PDF page decorations: bookmarks, watermarks and annotations (with actions), as
// the decoration lists (markers.h) keep them and PdfEditor (pdf_editor.h) adds them to a file.
//
// Codes (the editor's own; callers pass them through unchanged):
//   fit types of a destination: 1 XYZ (left, top, zoom), 2 Fit, 3 FitH (top), 4 FitV (left),
//     5 FitR (left, bottom, right, top), 6 FitB, 7 FitBH (top), 8 FitBV (left); others Fit.
//   watermark placement: 0 every page, 1 odd pages, 2 even pages, 5 one page; others every page.
//   watermark order: 0 over the page content, 1 under it.
//   alignment: 0 centre, 1 top left, 2 top centre, 3 top right, 4 centre left, 5 centre right,
//     6 bottom left, 7 bottom centre, 8 bottom right (offsets move right and up from there).
//   text mode: 0 fill, 1 stroke, 2 fill and stroke.
//   text annotation icons: 0 Note, 1 Comment, 2 Key, 3 Help, 4 NewParagraph, 5 Paragraph, 6 Insert.
//   line ends: 0 None, 1 Square, 2 Circle, 3 Diamond, 4 OpenArrow, 5 ClosedArrow, 6 Butt,
//     7 ROpenArrow, 8 RClosedArrow, 9 Slash.
//   border types: 0 solid, 1 dashed, 2 beveled, 3 inset, 4 underline.
//   launch operation: 0 open, 1 print (kept in the action for viewers that read it).
// Colours are 0x00BBGGRR numbers. Positions are points with y measured from the page bottom.
#pragma once

#include <array>
#include <string>

namespace plr::in::pdf {

inline constexpr int kPlaceOnePage = 5;

struct Bookmark {
  std::string title;
  int treeLevel = 1;  // depth; its absolute value counts
  bool open = false;
  int style = 0;   // 1 italic, 2 bold
  int colour = 0;  // 0x00BBGGRR
  int fitType = 2;
  int pageNumber = 0;  // from 1; 0 = not placed yet
  double left = 0, top = 0, right = 0, bottom = 0, zoom = 0;
};

struct Watermark {
  std::string description;
  int type = 0;  // 0 text, 1 image
  int placeType = 0;
  int orderType = 0;
  int opacity = 255;  // 0-255
  int align = 0;
  double hOffset = 0, vOffset = 0;
  int pageNo = 0;        // with placeType 5: the page, -1 the last page, 0 not placed
  std::string fontName;  // a name, or "1".."13" for the standard fonts
  int fontSize = 48;
  int textMode = 0;
  double lineWidth = 1;
  int colour = 0xC0C0C0;
  int imagePage = 1;
  int imageWidth = 0, imageHeight = 0;  // points; 0 = the image's own size at 72 dots per inch
  bool keepAspect = true;
  int angle = 0;         // degrees, counter-clockwise
  std::string nameText;  // the text, or the image file
};

// The style an annotation is drawn with.
struct AnnotationStyle {
  double opacity = 1.0;  // 0.0-1.0
  int colour = 0xFF0000;
  int flags = 0;  // PDF annotation flags
  double borderWidth = 1;
  int borderType = 4;
  int dashCount = 0;
  int dashArray = 0;  // dash length in points when dashCount is above 0
};

enum class AnnotationType { k3D = 1, kGoto = 2, kLaunch = 3, kLine = 4, kLink = 5, kText = 6 };

struct Annotation {
  std::string id;
  AnnotationType type = AnnotationType::kText;
  std::string title;
  std::string text;
  int pageNo = 0;  // 0 = placed only by markers, -1 = the last page
  double left = 0, top = 0, right = 0, bottom = 0;
  AnnotationStyle style;
  // 3D
  int option3D = 0;  // 0 activate when the page opens, 1 when the annotation is clicked
  std::string file3D;
  std::string extension3D;  // "U3D" or "PRC" (taken from the file's extension when empty)
  std::array<double, 12> cameraToWorld{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double centreOfOrbit = 0;
  double fieldOfView = 30;
  int background3D = 0xFFFFFF;
  std::string altImage;
  // go-to
  int targetPage = 1;  // from 1
  int mode = 2;        // fit type
  double v1 = 0, v2 = 0, v3 = 0, v4 = 0;
  // launch
  std::string launchFile;
  std::string launchParams;
  int operation = 0;
  // line
  double startX = 0, startY = 0, endX = 0, endY = 0;
  int startStyle = 0, endStyle = 0;
  int interiorColour = -1;
  // link
  std::string url;
  // text
  int icon = 0;
};

}  // namespace plr::in::pdf
