// The state of a PDF file as it is written (PdfFile's own), shared by the files that write it:
// pdf_file.cpp writes the file's objects, its page tree, fonts and cross-reference; pdf_page.cpp
// draws a page picture into a page's content stream (the Maker); pdf_pages_ahead.cpp makes pages
// ahead on other threads and adds them in their turn.
//
// What the pages' making shares (the fonts' faces and sizes, their glyphs, the fonts' names, the
// images) is changed only by the writing thread, holding `state` alone; pages made ahead read it
// holding `state` shared, and a page that needs what is not there yet is left for the writing thread.
#pragma once

#include <QGlyphRun>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/colour.h"
#include "platform/report/page_picture.h"
#include "platform/report/render/pdf_content.h"
#include "platform/report/render/pdf_deflate.h"
#include "platform/report/render/pdf_file.h"
#include "platform/report/render/pdf_font.h"
#include "platform/report/render/pdf_offsets.h"

namespace plr::report {

struct PdfFile::Impl {
  std::FILE* out = nullptr;
  // The file's buffer: stdio given no buffer of its own writes 4 KiB at a time, a system call each.
  std::unique_ptr<char[]> outBuffer;
  std::filesystem::path path;
  std::uint64_t written = 0;
  pdf::ObjectOffsets offsets;  // object id -> file offset
  int level = kDefaultLevel;
  // Streams deflated by worker threads: every object goes to the file in the order it was made,
  // each stream when its bytes are deflated, so the file is the same whatever the threads.
  static constexpr int kInlinePages = 4;  // a document this short deflates on the writing thread
  pdf::DeflateWorkers workers;            // none: streams deflated on the writing thread
  std::deque<std::unique_ptr<pdf::PendingObject>> pending;  // in file order, not yet written
  std::vector<std::unique_ptr<pdf::PendingObject>> spare;   // written streams, their buffers kept
  int resourcesId = 0, pagesRootId = 0;
  std::vector<int> groupIds;    // page tree nodes, one per group of pages
  std::vector<int> groupPages;  // the current group's page objects
  int pages = 0;
  bool pageOpen = false;
  double pageWidth = 0, pageHeight = 0;
  bool finished = false;

  pdf::Fonts fonts;
  int fontCount = 0;                                          // fonts named in the resources
  std::vector<std::pair<std::string, int>> fontResources;     // name, object, as FinishFonts wrote them
  std::map<std::string, std::pair<int, std::string>> images;  // image bytes -> object id, name
  // What the pages' making shares (faces, sizes, their glyphs, fonts' names, images): changed only
  // by the writing thread, holding it alone; pages made ahead (MakePage) read it shared.
  mutable std::shared_mutex state;
  // Buffers of deflated pages made ahead, kept for the next ones: the threads that make pages
  // allocate them, and the writing thread does not free them page after page (pdf_pages_ahead.cpp).
  std::mutex spareMutex;
  std::vector<std::string> spareDeflated;

  // The making of one page's content stream: the writing thread's own, and one per thread that
  // makes pages ahead. Ahead of the writer (`ahead`) it changes nothing shared: a page that needs
  // what no page before it brought into the file (a face, a size, a glyph not looked up or not
  // marked used, a font not yet named, an image not yet written, a text Qt lays out) stops with
  // NeedsWriter and is drawn by the writing thread in its turn.
  struct Maker {
    // Thrown by a page made ahead that needs the writing thread: the writer draws it in its turn.
    struct NeedsWriter {};
    // A line of a text: its characters from .. to and its width.
    struct TextLine {
      std::size_t from, to;
      double width;
    };

    Impl* d = nullptr;
    bool ahead = false;
    pdf::ContentBytes content;
    double unitScale = 1;  // page units per thousandth of an inch
    // The last text's font and size, and what it resolved to (texts of a page mostly share one).
    std::string lastFontName;
    int lastFontStyle = -1, lastFontSize = -1;
    pdf::Sized* lastSized = nullptr;
    // Work space of a text, kept from one text to the next.
    std::vector<char32_t> chars;
    std::vector<std::uint32_t> glyphs;
    std::vector<double> advances;
    std::vector<TextLine> textLines;
    std::vector<std::pair<double, double>> lineSpans;  // x, width of each line, for under/strike lines
    // The fill colour of the page's drawing outside the texts' saved states: set only when it
    // changes (each text's colour is set before its state is saved, and so stays for the next text).
    core::Colour pageFill = core::kNoColour;

    void Fill(core::Colour colour) {
      if (colour == pageFill) return;
      pdf::AppendColour(content, colour, "rg");
      pageFill = colour;
    }
    // Ahead of the writer, a page that needs the writer's thread stops here.
    void NeedWriter() const {
      if (ahead) throw NeedsWriter{};
    }
    // Draws `page` into the rectangle x, y, width, height of a page `pointsHigh` points high
    // (pdf_page.cpp).
    void Picture(const PagePicture& page, double x, double y, double width, double height, double pointsHigh);
    pdf::Sized& SizedFor(const TextRun& t);
    const std::string& FontOperator(pdf::Sized& s, std::string& own);
    void Text(const TextRun& t);
    bool TextGlyphs(const TextRun& t, pdf::Sized& s, double& factor);
    void TextLines(const TextRun& t, pdf::Sized& s, double factor, bool fromBytes);
    void LaidOutText(const TextRun& t, pdf::Sized& s);
    void Decorate(const TextRun& t, const pdf::Sized& s, const std::vector<std::pair<double, double>>& lines,
                  const std::vector<double>& baselines);
    void GlyphPicture(const QGlyphRun& run, core::Colour colour, double x, double y, double factor);
    void Element(const PageElement& e);
  };
  Maker writer;  // the writing thread's

  int version = 0x14;  // the version the file's first line names

  // The file's objects, each written in the order it was made (pdf_file.cpp).
  void WriteHeader();
  int NewId();
  void Write(const char* p, std::size_t n);
  void Write(std::string_view s) { Write(s.data(), s.size()); }
  void BeginObject(int id);
  void Object(int id, const std::string& body);
  void WriteObject(int id, const std::string& body);
  std::unique_ptr<pdf::PendingObject> TakePendingStream(int id);
  void StreamObject(int id, const std::string& dict, const char* data, std::size_t size);
  void DeflatedStreamObject(int id, std::string&& compressed);
  void WriteStream(int id, const std::string& dict, std::string_view compressed);
  void WritePending(std::size_t atLeast);
  // What the pages use: fonts' names and images, each made or written on first use (pdf_file.cpp).
  const std::string& FontName(pdf::Sized& s);
  const std::string& FontName(pdf::Face& f);
  void ImageOf(const ImageElement& img, int& id, std::string& name);
  void WriteImage(const QImage& image, const std::string& key, int& id, std::string& name);
  // The page tree and the fonts' objects (pdf_file.cpp).
  void CloseGroup();
  void PageObjects(double width, double height, std::string* deflated);
  void FinishFonts();
};

}  // namespace plr::report
