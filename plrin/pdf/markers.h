// Page markers and the decoration lists of the PDF report writer.
//
// A report can mark places in its pages by printing a text that starts with a registered marker.
// While the PDF writer reads each page file, MetafileMarkerParser finds those texts, records
// where they stand (points, y from the page bottom), removes the marker from the page file (the
// text is blanked, or for a watermark marker replaced by what follows the marker) and hands the
// finds to the three lists: bookmarks, annotations and watermarks. A fourth marker kind names the
// output file the page belongs to. The lists can also be filled directly with decorations for
// fixed pages. Each list's Apply adds its decorations to a PdfEditor.
//
// The parser and the lists are plain objects owned by the generator and used on its thread.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "plrin/pdf/decorations.h"
#include "plrin/pdf/paper.h"

namespace plr::in::pdf {

class PdfEditor;

enum class MarkerKind { kText = 0, kBookmark = 1, kAnnotation = 2, kWatermark = 3, kOutputName = 4 };

struct Marker {
  MarkerKind kind = MarkerKind::kBookmark;
  int user = 0;        // the number of the bookmark, annotation or watermark it stands for
  std::string marker;  // the marker text (at most 20 characters)
};

struct MarkerFind {
  MarkerKind kind = MarkerKind::kText;  // kText: a plain text recorded with parseAll
  int page = 0;                         // within the batch, from 1
  double x = 0, y = 0;                  // points; y from the page bottom
  double topMargin = 0, leftMargin = 0, pageWidth = 0, pageHeight = 0;
  int user = 0;
  std::string marker;
  std::string text;  // the text after the marker (trailing blanks removed), or the whole text
};

class MetafileMarkerParser {
 public:
  // Registered markers (callers fill this directly). Empty and parseAll off: only the header of
  // a page file is read and the file is not changed.
  std::vector<Marker> markers;
  bool parseAll = false;

  void ClearMarkers() { markers.clear(); }
  void ClearFinds() { finds_.clear(); }
  // Hands the finds over and empties the list.
  std::vector<MarkerFind> TakeFinds() { return std::exchange(finds_, {}); }

  // Reads the page size of a page file (width and height that are 0 are filled; margins become
  // 0) and, when markers are registered or parseAll is on, scans its texts. kNotAPage and
  // kCorrupt record nothing. A page file changed by markers is written back in place.
  PageSizeResult Parse(int page, double& width, double& height, double& tbMargin, double& lrMargin,
                       const std::filesystem::path& pageFile);

  int ObjectCount() const { return static_cast<int>(finds_.size()); }
  // Find `index` (from 1); answers 0, or -1 outside 1..count.
  int GetObject(int index, MarkerFind& out);
  const std::vector<MarkerFind>& finds() const { return finds_; }
  // The text after the last output-name marker found.
  const std::string& LastFileName() const { return lastFileName_; }
  void ClearLastFileName() { lastFileName_.clear(); }
  int lastIndex() const { return lastIndex_; }

 private:
  std::vector<MarkerFind> finds_;
  std::string lastFileName_;
  int lastIndex_ = 0;
};

class PdfBookmarkList {
 public:
  // Empties the list; new bookmarks get this fit type and these positions.
  void SetDefaults(int fitType, double left, double top, double right, double bottom, double zoom);
  // Appends a bookmark (page 0: placed later by a marker).
  void AddItem(const std::string& title, int page, int level);
  // Places bookmark `index` (from 1) on `page`; a bookmark already placed is copied, so it shows
  // once per place. The title is replaced when one is given. Answers 0, or -1 for no such bookmark.
  int SetItemPage(int index, int page, const std::string* title = nullptr);
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }
  const std::vector<Bookmark>& items() const { return items_; }
  // Sets the editor's bookmarks; -1 when the list is empty.
  int Apply(PdfEditor& editor) const;

 private:
  std::vector<Bookmark> items_;
  Bookmark defaults_;
};

class PdfWatermarkList {
 public:
  std::vector<Watermark> watermarks;  // filled by callers
  int Count() const { return static_cast<int>(watermarks.size()); }
  // Puts watermark `index` (from 1, a one-page watermark) on `page` as well.
  void PlaceOnPage(int index, int page);
  void ClearPlaced() { placed_.clear(); }
  const std::vector<Watermark>& placed() const { return placed_; }
  // Adds every watermark (one-page watermarks without a page are left out) and every placed one.
  // Answers 0, or -1 when one of them could not be added.
  int Apply(PdfEditor& editor) const;

 private:
  std::vector<Watermark> placed_;
};

class PdfAnnotationList {
 public:
  virtual ~PdfAnnotationList() = default;
  std::vector<Annotation> annotations;  // filled by the Add... operations or directly

  // The style new annotations take (opacity 0-255).
  void SetStyle(int opacity255, int colour, int flags, int borderWidth, int borderType, int dashCount,
                int dashArray);
  const AnnotationStyle& style() const { return style_; }
  int Count() const { return static_cast<int>(annotations.size()); }
  // Places annotation `index` (from 1) on `page` (above 0) at left, top (0: its own position);
  // its own right and bottom then act as width and height.
  void PlaceOnPage(int index, int page, double left, double top);
  void ClearPlaced() { placed_.clear(); }
  // Adds every annotation with a page and every placed one. Answers 0, or -1 when one failed.
  int Apply(PdfEditor& editor) const;

  // Each appends one annotation in the rectangle left, top, right, bottom and answers 0.
  virtual int Add3D(int page, double left, double top, double right, double bottom, const Annotation& data);
  virtual int AddGoto(int page, double left, double top, double right, double bottom, int targetPage,
                      int mode, double v1, double v2, double v3, double v4);
  virtual int AddLaunch(int page, double left, double top, double right, double bottom,
                        const std::string& file, const std::string& params, int operation);
  virtual int AddLine(int page, double left, double top, double right, double bottom,
                      const std::string& title, const std::string& text, double startX, double startY,
                      double endX, double endY, int startStyle, int endStyle, int interiorColour);
  virtual int AddLink(int page, double left, double top, double right, double bottom, const std::string& url);
  virtual int AddText(int page, double left, double top, double right, double bottom,
                      const std::string& title, const std::string& text, int icon);

 private:
  struct Placed {
    int index = 0;
    int page = 0;
    double left = 0, top = 0;
  };
  Annotation New(AnnotationType type, int page, double left, double top, double right, double bottom) const;
  AnnotationStyle style_;
  std::vector<Placed> placed_;
};

}  // namespace plr::in::pdf
