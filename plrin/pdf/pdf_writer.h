// PdfDocumentBase and PdfWriter: new PDF documents built page by page from page pictures.
//
// PdfWriter writes each page picture (platform/report/page_picture.h) as a PDF page of its own
// (report::PdfFile: vector text in the report fonts, lines, boxes, images, as the renderer draws
// them). One document is open at a time; each page is written into a private work file in the
// writer's work folder as it ends (so memory does not grow with the page count) and the file is
// moved to its name by Write. A document released without Write leaves nothing behind.
//
// Result convention of every operation: 0 success, -1 failure; LastError() keeps the code and
// LastMessage() says why. An operation that needs an open document fails when there is none.
// Nothing here shows a message. The fonts need a QGuiApplication in the process.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/page_picture.h"
#include "platform/report/render/pdf_file.h"

namespace plr::in::pdf {

inline constexpr int kOk = 0;
inline constexpr int kFailed = -1;

// Largest file the PDF writer reads whole into memory (page files, images, 3D streams,
// certificate files). Larger files are refused with a message.
inline constexpr std::uintmax_t kMaxReadBytes = 64u * 1024u * 1024u;

// Reads a whole file into `out` when it is a regular file of at most `limit` bytes; otherwise sets
// `error` and answers false.
bool ReadWholeFile(const std::filesystem::path& file, std::string& out, std::string& error,
                   std::uintmax_t limit = kMaxReadBytes);
// Reads the first `size` bytes of a regular file into `out` (fewer when the file is shorter); otherwise
// sets `error` and answers false.
bool ReadFileHead(const std::filesystem::path& file, std::size_t size, std::string& out, std::string& error);

// The annotation style a document starts from: opacity 0.0-1.0, colour 0x00BBGGRR, flags, border.
struct AnnotationInfo {
  double opacity = 1.0;
  int colour = 0xFF0000;  // 0x00BBGGRR: blue
  int flags = 0;
  double borderWidth = 1;
  int borderType = 4;  // underline
  int dashCount = 0;
  int dashArray = 0;
};
AnnotationInfo MakeAnnotationInfo(int opacity255, int colour, int flags, int borderWidth, int borderType,
                                  int dashCount, int dashArray);

class PdfDocumentBase {
 public:
  virtual ~PdfDocumentBase() = default;
  int LastError() const { return lastError_; }
  const std::string& LastMessage() const { return lastMessage_; }
  const std::string& FileName() const { return fileName_; }
  virtual bool HasDocument() const = 0;

 protected:
  int Ok() {
    lastError_ = kOk;
    lastMessage_.clear();
    return kOk;
  }
  int Fail(std::string message, int code = kFailed) {
    lastError_ = code;
    lastMessage_ = std::move(message);
    return kFailed;
  }
  void KillBase() {
    fileName_.clear();
    lastError_ = kOk;
  }
  int lastError_ = kOk;
  std::string lastMessage_;
  std::string fileName_;
};

class PdfWriter : public PdfDocumentBase {
 public:
  // Work files are made in `workFolder` (a private folder, such as a report run's); empty: the
  // system's temporary folder.
  explicit PdfWriter(std::filesystem::path workFolder = {});
  ~PdfWriter() override;
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  bool HasDocument() const override { return doc_ != nullptr; }
  // The folder of the next document's work file (empty: the system's temporary folder).
  void SetWorkFolder(std::filesystem::path folder) { workFolder_ = std::move(folder); }
  const std::filesystem::path& workFolder() const { return workFolder_; }
  // The open document's work file (empty when none is open or it was written).
  std::filesystem::path workFile() const;

  // Starts a new document (refused while one is open). `name` is where Write(true) puts it.
  int NewDocument(const std::string& name = {});
  // Drops the open document and its work file.
  void ReleaseDocument();
  // Document information and viewer settings written with the document (none by default).
  int SetDocumentSettings(const report::PdfFileSettings& settings);
  // Finishes the document and moves it to `name` (or its own name with useOwnName). The target is
  // replaced only by a complete file. The document is finished either way: release it next.
  int Write(bool useOwnName, const std::string& name);

  // Page size for the next pages: landscape 0 or 1, sizes in `units` (kUnitsThousandths,
  // kUnitsMillimetres, kUnitsPoints; other units take the numbers as points), width and height
  // above 0, margins 0 or more. A landscape page is `height` wide and `width` high.
  int SetPageSize(int landscape, int units, double width, double height, double lrMargin, double tbMargin);
  int NewPage();
  int AddPage(int landscape, int units, double width, double height, double lrMargin, double tbMargin);
  int EndPage();

  // Loads a page picture file as the images to place (one per file). Answers 0 and sets
  // ImageCount, or -1 for a file that is missing, too large or not a page file.
  int AddImage(const std::filesystem::path& pageFile);
  int ImageCount() const { return doc_ ? static_cast<int>(images_.size()) : -1; }
  // Draws image `index` (1-based) with its top left corner at x, y (points from the top left of
  // the page), scaled to width x height points.
  int PlaceImage(int index, double x, double y, double width, double height);
  // Draws a page picture directly (what AddImage + PlaceImage do, without reading a file).
  int PlacePicture(const report::PagePicture& picture, double x, double y, double width, double height);
  // The open document's file, for pages made ahead of it on other threads (PdfFile::MakePage);
  // null without a document.
  const report::PdfFile* file() const;
  // Adds a page the open document's file made (PdfFile::MakePage) as the next page, of the size it
  // was made for.
  int AddMadePage(report::PdfFile::MadePage page);
  // Threads that deflate the open document's streams beside the writing thread (0: the writing
  // thread deflates them); set before its first page (PdfFile::SetDeflateThreads).
  int SetDeflateThreads(int threads);

  // Settings kept for the document. The pages' streams are always compressed and the subsets of
  // the fonts drawn embedded, so these change nothing in the output; their arguments are checked as
  // the callers expect.
  int SetCompression(int compress, int compressText, int asciiEncode, int colorMethod, int jpegQuality,
                     int indexedMethod, int monoMethod);
  int EnableLinkAnalyzer(int on);
  int SetEmbeddingOptions(int allow, int force, int third);
  int ClearNoEmbedList();
  int SetFontEmbedding(const std::string& fontName, int type);
  int SetAnnotationInfo(int opacity255, int colour, int flags, int borderWidth, int borderType, int dashCount,
                        int dashArray);
  const AnnotationInfo& annotationInfo() const { return annotationInfo_; }

  int pageCount() const { return pages_; }

 private:
  struct Doc;
  std::filesystem::path workFolder_;
  std::unique_ptr<Doc> doc_;
  std::vector<report::PagePicture> images_;
  bool pageInit_ = false;
  bool pageLandscape_ = false;
  double pageWidth_ = 0, pageHeight_ = 0;  // portrait terms, points
  double lrMargin_ = 0, tbMargin_ = 0;
  bool pageOpen_ = false;
  int pages_ = 0;
  AnnotationInfo annotationInfo_;
};

}  // namespace plr::in::pdf
