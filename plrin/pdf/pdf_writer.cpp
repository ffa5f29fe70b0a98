/*
 * Writes a PDF page by page into a locked work file and moves it to its final name when done.
 * NewDocument opens the work file, SetPageSize must come before NewPage, and pictures are drawn on
 * the open page until it is ended; finished pages can also be added whole. Write completes the
 * file and takes it to the target, after which the document accepts no more pages but stays open
 * until ReleaseDocument. Methods answer kOk or a failure with a message, and exceptions from the
 * PDF file are turned into such failures while pages are made and written.
 */
#include "plrin/pdf/pdf_writer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/core/regular_file.h"
#include "platform/env/temporary.h"
#include "platform/report/render/pdf_file.h"
#include "platform/report/run_folder.h"
#include "plrin/pdf/paper.h"

namespace plr::in::pdf {

namespace fs = std::filesystem;

namespace {

// A document's work file: "pdfdoc-<pid>-XXXXXX" (env::OwnedName).
constexpr std::string_view kWorkFilePrefix = "pdfdoc-";

}  // namespace

// Tries the page pack first and falls back to an ordinary file. `limit` applies to the ordinary
// file; a packed page is returned whole. An exception from the pack becomes the error text, so a
// damaged pack does not fall through to the file.
bool ReadWholeFile(const fs::path& file, std::string& out, std::string& error, std::uintmax_t limit) {
  try {
    // A page of a run's page pack.
    if (std::optional<std::string> packed = report::ReadPackedPage(file)) {
      out = std::move(*packed);
      return true;
    }
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return core::ReadRegularFile(file, out, error, limit) == core::FileRead::kRead;
}

bool ReadFileHead(const fs::path& file, std::size_t size, std::string& out, std::string& error) {
  // Opened without blocking and read only when it is a file: a page is read for every page of a PDF,
  // and a pipe named by mistake must not hold the run up.
  return core::ReadRegularFile(file, out, error, size, false) == core::FileRead::kRead;
}

AnnotationInfo MakeAnnotationInfo(int opacity255, int colour, int flags, int borderWidth, int borderType,
                                  int dashCount, int dashArray) {
  AnnotationInfo info;
  // Clamped before scaling: 128 gives about 0.502, 300 gives 1 and -5 gives 0.
  info.opacity = std::clamp(opacity255, 0, 255) / 255.0;
  info.colour = colour;
  info.flags = flags;
  info.borderWidth = borderWidth;
  info.borderType = borderType;
  info.dashCount = dashCount;
  info.dashArray = dashArray;
  return info;
}

// The open document: its work file and the PDF file written into it page by page.
struct PdfWriter::Doc {
  // Empty once Write has handed the file over, which tells ReleaseDocument that there is nothing
  // to delete.
  fs::path workFile;
  env::InUseLock inUse;  // on the work file while it is written
  // Declared after the lock, so it is destroyed before it: the file is closed while the lock is
  // still held.
  std::unique_ptr<report::PdfFile> file;
  report::PdfFileSettings settings;
  // Set by Write and not reset for this document; it blocks further pages and a second Write.
  bool finished = false;
};

PdfWriter::PdfWriter(fs::path workFolder) : workFolder_(std::move(workFolder)) {}

// A document that was not written loses its work file here.
PdfWriter::~PdfWriter() {
  ReleaseDocument();
}

// Opens a document on a fresh work file. doc_ is set after both the work file and the PDF file
// exist, so a failure on the way leaves the writer without a document and ready for another try.
int PdfWriter::NewDocument(const std::string& name) {
  if (doc_) return Fail("a document is already open");
  if (QGuiApplication::instance() == nullptr)
    return Fail("PDF pages need the application's display services");
  fs::path folder = workFolder_.empty() ? fs::temp_directory_path() : workFolder_;
  // The work files of runs that were killed while they wrote go first; this one's name carries the
  // process id, so that a later run can tell it from a running one's.
  env::RemoveLeftBehind(folder, kWorkFilePrefix);
  // The work file is locked through the descriptor that made it before its name appears, so that no
  // other run's clean-up can take it for a killed run's leftover.
  auto doc = std::make_unique<Doc>();
  int writeFd = -1;
  try {
    doc->workFile = env::MakeOwnedFile(folder, kWorkFilePrefix, doc->inUse, writeFd);
  } catch (const fs::filesystem_error& e) {
    return Fail("cannot make a work file in " + folder.string() + ": " + e.code().message());
  }
  try {
    doc->file = std::make_unique<report::PdfFile>(writeFd, doc->workFile);
  } catch (const std::exception& e) {
    std::error_code ec;
    // The Doc is still local here and does not delete its file when destroyed, so the work file is
    // removed by hand.
    fs::remove(doc->workFile, ec);
    return Fail(e.what());
  }
  doc_ = std::move(doc);
  fileName_ = name;
  images_.clear();
  // The page size of an earlier document does not carry over; it has to be set again before
  // NewPage.
  pageInit_ = false;
  pageOpen_ = false;
  pages_ = 0;
  annotationInfo_ = MakeAnnotationInfo(255, 16711680, 0, 1, 4, 0, 0);
  return Ok();
}

// Closes the PDF file first, then deletes the work file, and drops the lock last with the Doc, so
// the file is locked for as long as its name exists. Harmless without an open document, and a file
// already delivered by Write stays in place.
void PdfWriter::ReleaseDocument() {
  if (doc_) {
    doc_->file.reset();
    std::error_code ec;
    if (!doc_->workFile.empty()) fs::remove(doc_->workFile, ec);
    doc_.reset();
  }
  images_.clear();
  pageOpen_ = false;
  pages_ = 0;
  KillBase();
}

// The settings are kept for Finish at the end of Write, while the version is passed on at once. A
// later call replaces all of them.
int PdfWriter::SetDocumentSettings(const report::PdfFileSettings& settings) {
  if (!doc_) return Fail("no document is open");
  doc_->settings = settings;
  doc_->file->SetVersion(settings.version);
  return Ok();
}

// Finishes the PDF in the work file, closes it and then moves it, so the target name does not show
// a half-made document. The checks before `finished` is set leave the document usable: after a
// missing name or an empty document the caller can correct that and call again.
int PdfWriter::Write(bool useOwnName, const std::string& name) {
  if (!doc_) return Fail("no document is open");
  const std::string target = useOwnName ? fileName_ : name;
  if (target.empty()) return Fail("no file name to write the document to");
  if (doc_->finished) return Fail("the document was already written");
  if (pages_ == 0) return Fail("the document has no pages");
  if (pageOpen_) EndPage();
  // Set before Finish, so an attempt that throws cannot be repeated on a partly finished file.
  doc_->finished = true;
  try {
    doc_->file->Finish(doc_->settings);
  } catch (const std::exception& e) {
    return Fail("cannot finish the PDF document " + target + ": " + e.what());
  }
  doc_->file.reset();  // closes the work file
  std::error_code ec;
  // The work file itself may be the target, which it then already is.
  if (doc_->workFile != fs::path(target)) fs::rename(doc_->workFile, target, ec);
  if (!ec) {
    doc_->workFile.clear();  // it is the target's now: releasing the document leaves it
    return Ok();
  }
  // Another file system: copy beside the target, then move it in place.
  const fs::path temp = fs::path(target).concat(".part");
  fs::copy_file(doc_->workFile, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temp, target, ec);
  // Only the partial copy is removed; the work file stays until ReleaseDocument.
  if (ec) {
    std::error_code ignore;
    fs::remove(temp, ignore);
    return Fail("cannot write the PDF file " + target + ": " + ec.message());
  }
  fs::remove(doc_->workFile, ec);
  doc_->workFile.clear();
  return Ok();
}

std::filesystem::path PdfWriter::workFile() const {
  return doc_ ? doc_->workFile : std::filesystem::path();
}

int PdfWriter::SetPageSize(int landscape, int units, double width, double height, double lrMargin,
                           double tbMargin) {
  if (landscape != 0 && landscape != 1) return Fail("page orientation must be 0 or 1");
  // Written as a negated comparison so that NaN is refused as well as zero and negative sizes.
  if (!(width > 0) || !(height > 0)) return Fail("page size must be above 0");
  if (lrMargin < 0 || tbMargin < 0) return Fail("page margins must be 0 or more");
  // Converted in the local copies after all the checks, so a refused call leaves the previous page
  // size in force. The new size counts from the next NewPage; a page already open keeps its own.
  ToPoints(units, width);
  ToPoints(units, height);
  ToPoints(units, lrMargin);
  ToPoints(units, tbMargin);
  pageWidth_ = width;
  pageHeight_ = height;
  lrMargin_ = lrMargin;
  tbMargin_ = tbMargin;
  pageLandscape_ = landscape == 1;
  pageInit_ = true;
  return Ok();
}

int PdfWriter::NewPage() {
  if (!doc_) return Fail("no document is open");
  if (!pageInit_) return Fail("no page size was set");
  if (doc_->finished) return Fail("the document was already written");
  if (pageOpen_) EndPage();
  // Landscape swaps the two sides whatever their order: 595 by 842 points becomes a page 842 wide
  // and 595 high.
  const double w = pageLandscape_ ? pageHeight_ : pageWidth_;
  const double h = pageLandscape_ ? pageWidth_ : pageHeight_;
  try {
    doc_->file->BeginPage(w, h);
  } catch (const std::exception& e) {
    return Fail(std::string("cannot start a new PDF page: ") + e.what());
  }
  // Reached after BeginPage has succeeded, so a page that could not be started is not counted.
  pageOpen_ = true;
  ++pages_;
  return Ok();
}

int PdfWriter::AddPage(int landscape, int units, double width, double height, double lrMargin,
                       double tbMargin) {
  if (SetPageSize(landscape, units, width, height, lrMargin, tbMargin) != kOk) return kFailed;
  return NewPage();
}

// Ends the open page and succeeds quietly when none is open, so callers need not keep track.
int PdfWriter::EndPage() {
  if (!doc_) return Fail("no document is open");
  if (!pageInit_) return Fail("no page size was set");
  if (pageOpen_) {
    // Cleared before the call that can throw, so a page that failed to end is not ended a second
    // time by NewPage or Write.
    pageOpen_ = false;
    try {
      doc_->file->EndPage();
    } catch (const std::exception& e) {
      return Fail(std::string("cannot write the PDF page: ") + e.what());
    }
  }
  return Ok();
}

// Replaces the image held before, even when the new one cannot be read, so a failed call leaves
// nothing that PlaceImage could draw by mistake.
int PdfWriter::AddImage(const fs::path& pageFile) {
  images_.clear();
  if (!doc_) return Fail("no document is open");
  std::string bytes, error;
  if (!ReadWholeFile(pageFile, bytes, error)) return Fail(error);
  try {
    images_.push_back(report::DecodePage(bytes, pageFile.string()));
  } catch (const report::PageFileError& e) {
    return Fail(e.what());
  }
  return Ok();
}

int PdfWriter::PlaceImage(int index, double x, double y, double width, double height) {
  if (!doc_) return Fail("no document is open");
  // Images count from 1. AddImage keeps one at a time, so after it index 1 is the valid one.
  if (index < 1 || index > static_cast<int>(images_.size())) return Fail("no image " + std::to_string(index));
  return PlacePicture(images_[static_cast<std::size_t>(index - 1)], x, y, width, height);
}

// Draws a decoded picture directly, without going through images_. Position and size are passed on
// as given, with no unit conversion like the one in SetPageSize.
int PdfWriter::PlacePicture(const report::PagePicture& picture, double x, double y, double width,
                            double height) {
  if (!doc_) return Fail("no document is open");
  if (!pageOpen_) return Fail("no page is open");
  if (x < 0 || y < 0) return Fail("an image is placed at 0 or more");
  if (!(width > 0) || !(height > 0)) return Fail("an image needs a size above 0");
  try {
    doc_->file->Draw(picture, x, y, width, height);
  } catch (const std::exception& e) {
    return Fail(std::string("cannot draw the PDF page: ") + e.what());
  }
  return Ok();
}

// Null without a document, and also after a successful Write, which closes the PDF file before the
// document is released.
const report::PdfFile* PdfWriter::file() const {
  return doc_ ? doc_->file.get() : nullptr;
}

// Adds a page prepared elsewhere, so it needs no page size of its own. An open page is ended
// first, which keeps the pages in call order; if that fails, the made page is not added.
int PdfWriter::AddMadePage(report::PdfFile::MadePage page) {
  if (!doc_) return Fail("no document is open");
  if (doc_->finished) return Fail("the document was already written");
  if (pageOpen_ && EndPage() != kOk) return kFailed;
  try {
    doc_->file->AddPage(std::move(page));
  } catch (const std::exception& e) {
    return Fail(std::string("cannot write the PDF page: ") + e.what());
  }
  ++pages_;
  return Ok();
}

int PdfWriter::SetDeflateThreads(int threads) {
  if (!doc_) return Fail("no document is open");
  doc_->file->SetDeflateThreads(threads);
  return Ok();
}

int PdfWriter::SetCompression(int compress, int, int, int, int, int, int) {
  if (compress != 0 && !doc_) return Fail("no document is open");
  return Ok();
}

int PdfWriter::EnableLinkAnalyzer(int) {
  return Ok();
}

int PdfWriter::SetEmbeddingOptions(int allow, int force, int third) {
  if (!doc_) return Fail("no document is open");
  for (int v : {allow, force, third}) {
    if (v != 0 && v != 1) return Fail("font embedding options are 0 or 1");
  }
  return Ok();
}

int PdfWriter::ClearNoEmbedList() {
  if (!doc_) return Fail("no document is open");
  return Ok();
}

int PdfWriter::SetFontEmbedding(const std::string& fontName, int type) {
  if (!doc_) return Fail("no document is open");
  // An empty name and one of spaces alone both give npos here, so one test refuses both.
  if (fontName.find_first_not_of(' ') == std::string::npos || (type != 1 && type != 2)) {
    return Fail("a font to embed needs a name and the type 1 or 2");
  }
  return Ok();
}

// Replaces all the annotation values at once, with the opacity clamped to 0 to 255. NewDocument
// sets them back to its defaults, so this has to be called again for each document.
int PdfWriter::SetAnnotationInfo(int opacity255, int colour, int flags, int borderWidth, int borderType,
                                 int dashCount, int dashArray) {
  if (!doc_) return Fail("no document is open");
  annotationInfo_ =
      MakeAnnotationInfo(opacity255, colour, flags, borderWidth, borderType, dashCount, dashArray);
  return Ok();
}

}  // namespace plr::in::pdf
