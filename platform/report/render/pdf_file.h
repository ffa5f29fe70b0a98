// A PDF file written straight from page pictures, page by page, as the pages come.
//
// Each page's display list becomes the page's content stream (texts as glyph runs of the report
// fonts, lines, boxes, images), compressed and written to the file at once, so memory does not
// grow with the page count and a report of any length makes one file. The pages look as the
// renderer draws them (render.h): the same fonts resolved the same way (Qt's font matching, the
// Liberation twins), each text at the place Qt's layout gives it (top of its box plus the font's
// ascent; left, right or centred by the width of its glyphs; wrapped lines at blanks), clipped to
// its box, with the same lines, boxes and images. Fonts are embedded as subsets of the glyphs used
// (glyph numbers kept), with the text of each glyph for searching and copying.
//
// Layout of the file: one resource dictionary shared by every page (fonts and images), pages in
// a tree of groups of 128, document information and viewer settings in the trailer and the
// catalog. Needs a QGuiApplication in the process (fonts). Errors throw RenderError; a file left
// unfinished by an error is the caller's to remove.
//
// Streams (the pages' contents, fonts, images) may be deflated by worker threads while the next
// page is made, and pages may be made and deflated ahead on other threads (MakePage) and added in
// their order (AddPage); every object still goes to the file in the order it was made, so the file
// is the same bytes whatever the number of threads.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/report/page_picture.h"
#include "platform/report/render/render.h"

namespace plr::report {

// What the document information and the catalog say. Empty texts and 0 settings write nothing.
struct PdfFileSettings {
  std::string title, author, subject, keywords, creator;
  int pageLayout = 0;  // 1 SinglePage, 2 OneColumn, 3 TwoColumnLeft, 4 TwoColumnRight, 5/6 TwoPage...
  int pageMode = 0;    // 1 UseNone, 2 UseOutlines, 3 UseThumbs, 4 FullScreen, 5 UseOC, 6 UseAttachments
  int viewerPreferences = 0;  // 1 HideToolbar, 2 HideMenubar, 4 HideWindowUI, 8 FitWindow, 16 CenterWindow,
                              // 32 DisplayDocTitle
  int version = 0x14;         // the lowest version written: major x 16 + minor (at least 1.4)
};

class PdfFile {
 public:
  // Deflate level of the content streams: 1 (fastest) to 9. Measured on listing pages (bench/
  // README.md): level 1 takes about 60 % of the default level 6's time for files about 20 % larger,
  // still about half the size of QPdfWriter's.
  static constexpr int kDefaultLevel = 1;

  // Creates (or truncates) `file`. Throws RenderError when it cannot be written.
  explicit PdfFile(const std::filesystem::path& file, int deflateLevel = kDefaultLevel);
  // Writes into `fd`, an empty file open for writing that the file takes over (closed with it,
  // or at once when this throws); `file` is its name, for messages.
  PdfFile(int fd, const std::filesystem::path& file, int deflateLevel = kDefaultLevel);
  ~PdfFile();
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;

  // Worker threads that deflate the streams: 0 deflates them on the calling thread. Before the
  // first page (later calls change nothing). The default is DefaultDeflateThreads().
  void SetDeflateThreads(int threads);
  // 2 where the machine has more than two processors, else 0.
  static int DefaultDeflateThreads();

  // The version the file's first line names (major x 16 + minor, at least 1.4); before the first page.
  void SetVersion(int version);
  // Starts a page of width x height points (as it is seen: a landscape page is wider than high).
  void BeginPage(double widthPoints, double heightPoints);
  // Draws a page picture scaled into the rectangle x, y, width, height (points from the top left of
  // the current page).
  void Draw(const PagePicture& page, double x, double y, double width, double height);
  // Ends the current page: its content is compressed and written.
  void EndPage();

  // A page made ahead of the file (MakePage), to be added in its place (AddPage).
  class MadePage {
   public:
    MadePage();
    ~MadePage();
    MadePage(MadePage&&) noexcept;
    MadePage& operator=(MadePage&&) noexcept;
    // Whether its content stream is made; otherwise AddPage draws the page on the writing thread.
    bool made() const;

   private:
    friend class PdfFile;
    struct Data;
    std::unique_ptr<Data> d_;
  };
  // Makes a page of width x height points with `page` drawn over all of it, as BeginPage, Draw and
  // EndPage make it: its content stream, deflated. Safe on any number of threads at once, while the
  // writing thread adds pages. A page that needs what no page added before it brought into the
  // file (a font size, a glyph, an image, a text laid out by Qt), or whose making failed, is kept
  // as it came and drawn by AddPage. Each page is made before it is added, so its content is what
  // the writing thread would have made in its turn: the file is the same bytes.
  MadePage MakePage(const PagePicture& page, double widthPoints, double heightPoints) const;
  // Adds a page this file made (MakePage) as the next page; the writing thread, pages in order.
  // Throws RenderError as BeginPage, Draw and EndPage do.
  void AddPage(MadePage page);
  // Writes the fonts, the page tree, the settings and the cross-reference table, and closes the file.
  void Finish(const PdfFileSettings& settings = {});

  int pageCount() const;
  bool pageOpen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace plr::report
