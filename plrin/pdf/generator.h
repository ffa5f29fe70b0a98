// PdfReportGenerator: turns a report's page files into a PDF file (or several numbered files).
//
// One generator per report run, used in this order:
//
//   pdf::PdfReportGenerator gen;                          // construct
//   gen.Init(report.landscape, pdfFileName);              // output name; folder: the temp folder
//   gen.SetPaper(0, 0, 0, 0);                             // pages keep their own size
//   gen.SetAuthor(); gen.SetTitle(); gen.SetSubject(); gen.SetCreator(); gen.SetKeywords();
//   gen.SetRunAfter(false);
//   if (view) gen.SetRunAfter(true);                      // open the PDF when it is written
//   pdf::PdfRunResult r = gen.GeneratePDF(pageFiles, /*showStatus*/ true, 0, 0);
//   if (!r.ok()) ... r.message says why; r.files lists what was written
//   gen.Kill();
//
// GeneratePDF reads each page file's header (or uses the paper) and writes the pages, each as it
// comes (PdfWriter), into chunk files in a private temporary folder of the run, with the document
// information and viewer settings. An output file of one chunk (pagesPerChunk 0: every page of it
// in one) that needs no decoration, overlay, encryption or signature is moved into place as it is;
// otherwise its chunks are merged with libqpdf (the run's own chunks are read without the limits
// put on documents from outside, so no report is refused for its length), the decorations,
// overlay, encryption and signature are applied, and the file is written complete or not at all. With
// showStatus a status window ("Please Wait...", a progress bar, "Page n of m" and Cancel) runs modal on the
// caller's thread, one page per timer tick; without it the same steps run at once.
//
// Outcome: success only when every page was processed and every output file was written in this
// run; one failed page header, chunk, merge or final write, or a confirmed Cancel, makes the run
// fail (it stops there; files of earlier output files of a split run stay and are listed). The
// run's temporary folder and everything in it is removed on every path. The PDF is opened (run
// after) only when the run succeeded, was not split, and the file is a regular file this run
// wrote; it is handed to the program as one argument, never through a shell.
//
// Secrets (encryption passwords, the password of a PKCS#12 file or key, an overlay's password)
// are not settings: they are passed to GeneratePDF in a PdfSecrets the caller owns and wipes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/page_list.h"
#include "plrin/pdf/decorations.h"
#include "plrin/pdf/markers.h"
#include "plrin/pdf/pdf_editor.h"

namespace plr::in::pdf {

enum class PdfRunStatus {
  kWritten,    // every output file written
  kNothing,    // no pages, or no output file name: nothing done, no window
  kCancelled,  // the user confirmed Cancel
  kError,      // a page, chunk, merge or final write failed (message says which)
};

struct PdfRunResult {
  PdfRunStatus status = PdfRunStatus::kNothing;
  std::string message;                       // why the run did not succeed; empty on success
  std::vector<std::filesystem::path> files;  // output files this run wrote, in order
  std::vector<int> skippedPages;             // pages (1-based in the page list) that were not page files
  bool opened = false;                       // the result was handed to the viewer
  bool ok() const { return status == PdfRunStatus::kWritten; }
};

// Passwords of one run. Wiped when the object goes away.
struct PdfSecrets {
  std::string ownerPassword;    // encryption
  std::string userPassword;     // encryption
  std::string signingPassword;  // the PKCS#12 file, or the private key file
  std::string overlayPassword;  // the overlay file
  PdfSecrets() = default;
  PdfSecrets(const PdfSecrets&) = delete;
  PdfSecrets& operator=(const PdfSecrets&) = delete;
  ~PdfSecrets();
};

// Signature request: 0 none, 1 a certificate and key (PEM files), 2 a PKCS#12 file.
struct SignatureRequest {
  int source = 0;
  std::filesystem::path certificateFile;
  std::filesystem::path keyFile;
  std::filesystem::path pfxFile;
  SignaturePlacement placement;
};

struct OverlayRequest {
  bool enabled = false;
  std::string file;
  int pattern = 0;
  int alignment = 0;
};

struct FontToEmbed {
  std::string name;
  int type = 1;  // 1 or 2
};

// Opens a written PDF: `program` empty means the desktop's viewer for the file.
using PdfOpener = std::function<void(const std::string& program, const std::filesystem::path& file)>;
// The default opener: the desktop opener of the frame (xdg-open with the file as its argument),
// or the named program started with the file as its one argument.
void OpenWithDesktop(const std::string& program, const std::filesystem::path& file);

// All settings of a generator, with the values Init and Kill give them.
struct PdfGeneratorSettings {
  int pdfaLevel = 0;    // kept for the caller; generation does not read it
  int orientation = 0;  // 0 portrait, 1 landscape; turns every page when a paper is set
  int compress = 0, compressText = 0, asciiEncode = 0;
  int colourMethod = 65535, jpegQuality = 50, indexedMethod = 65535, monoMethod = 65535;
  int linkAnalyzer = 0;
  int security = kNoEncryption;  // kAes128 or kAes256 (passwords: PdfSecrets)
  int permissions = 0;           // kAllow... bits; 0 allows everything
  int keyLength = 0;
  int version = 20;  // 0x14: PDF 1.4
  int compat = 1;
  int layout = 0, pageMode = 0, viewerPreferences = 0;
  std::string fileName;  // the output PDF, complete path
  std::string author, creator, subject, title, keywords;
  int paperCode = 0;  // 0 each page's own size, 1-41 a paper of the table, 256 a user size
  int paperUnits = 0;
  double paperWidth = 0, paperHeight = 0;  // points
  bool runAfter = false;
  std::string runProgram;  // empty: the desktop's viewer
  std::string folder;      // completes a file name given without a folder
};

class PdfReportGenerator {
 public:
  PdfReportGenerator();
  virtual ~PdfReportGenerator();
  PdfReportGenerator(const PdfReportGenerator&) = delete;
  PdfReportGenerator& operator=(const PdfReportGenerator&) = delete;

  // Does nothing when already initialised (call Kill first). Sets every setting to its default,
  // makes new empty lists, the folder (empty: the system's temporary folder) and the file name.
  void Init(bool reportLandscape, const std::string& fileName, const std::string& folder = {},
            int pdfaLevel = 0);
  // Back to the defaults; the lists are emptied. Paper, orientation and folder stay.
  void Kill();
  bool initialised() const { return initialised_; }

  // Paper: 0 each page keeps its own size; 1-41 a paper code of the table (an unknown code keeps
  // the previous size); 256 a user size in kUnitsThousandths, kUnitsMillimetres or kUnitsPoints
  // (other units fall back to each page's own size).
  void SetPaper(int paperCode, int units, double width, double height, int orientation = 0);
  void SetAuthor(const std::string& text = {});
  void SetTitle(const std::string& text = {});
  void SetSubject(const std::string& text = {});
  void SetCreator(const std::string& text = {});
  void SetKeywords(const std::string& text = {});
  // Open the PDF when it is written; `program` only counts with doRun.
  void SetRunAfter(bool doRun, const std::string& program = {});
  // Completes a name without a folder from the generator's folder; a missing extension becomes
  // ".pdf"; a directory starting with "." resolves against the folder (never the process's
  // current folder). An empty name empties the file name.
  bool SetFileName(const std::string& fileName);
  void SetCompression(int compress, int compressText, int asciiEncode, int colourMethod, int jpegQuality,
                      int indexedMethod, int monoMethod);
  void SetViewerPreferences(int flags) { settings_.viewerPreferences = flags; }
  void SetPageMode(int mode) { settings_.pageMode = mode; }
  void SetPageLayout(int layout) { settings_.layout = layout; }
  void SetVersion(int version, int compat) {
    settings_.version = version;
    settings_.compat = compat;
  }
  void SetLinkAnalyzer(int on) { settings_.linkAnalyzer = on; }
  // Encryption of the output (passwords come with GeneratePDF): kAes256 (recommended), kAes128,
  // or kNoEncryption.
  void SetSecurity(int kind, int permissions) {
    settings_.security = kind;
    settings_.permissions = permissions;
  }
  // The style every annotation starts from (opacity 0-255). Answers 0.
  virtual int SetAnnotationStyle(int opacity255, int colour, int flags, int borderWidth, int borderType,
                                 int dashCount, int dashArray);
  virtual bool Hook() { return false; }

  // Output names chosen by the caller for the files of a split run (1..n), and the names an
  // output-name marker refers to with "I<n>".
  std::vector<std::string> outputFileNames;
  int OutputFileNameCount() const { return initialised_ ? static_cast<int>(outputFileNames.size()) : 0; }
  std::string OutputFileName(int n) const;

  // Writes the PDF. pageFiles: the report's page files in page order. showStatus: show the
  // status window with Cancel. pagesPerChunk: pages per temporary chunk (0 all pages of an
  // output file in one). pagesPerFile: split into numbered files of that many pages (0 one file).
  virtual PdfRunResult GeneratePDF(const core::PageList& pageFiles, bool showStatus, int pagesPerChunk = 0,
                                   int pagesPerFile = 0, const PdfSecrets* secrets = nullptr);

  // Every file written by the runs since Init, in order.
  const std::vector<std::filesystem::path>& generatedFiles() const { return generated_; }

  const PdfGeneratorSettings& settings() const { return settings_; }

  // Public parts a caller fills between Init and GeneratePDF.
  MetafileMarkerParser& markerParser() { return parser_; }
  PdfBookmarkList& bookmarks() { return bookmarks_; }
  PdfWatermarkList& watermarks() { return watermarks_; }
  PdfAnnotationList& annotations() { return annotations_; }
  SignatureRequest signature;
  OverlayRequest overlay;
  bool embedFonts = false, embedAllow = false, embedForce = false, emptyEmbedList = false;
  std::vector<FontToEmbed> fontsToEmbed;
  // Each page's output file is named by an output-name marker inside the page: "F<name>" a file
  // name in the output folder, "I<n>" the caller's output name n. Names with a folder, "..", or
  // an absolute path are refused (the run fails).
  bool embedFileNames = false;

  // How long the status window adds pages before it looks at its events again (Cancel, repainting)
  // and shows the progress: at least one page each time, and the next turn 10 ms later. Zero adds
  // one page a tick of 100 ms, which made a report of 60,000 pages wait 100 minutes between its pages.
  std::chrono::milliseconds statusSlice{100};
  // Threads that read, make and deflate the pages ahead of the writing thread; the file is the
  // same bytes whatever their number.
  int pageThreads = DefaultPageThreads();
  // A batch of up to this many pages is read, drawn and deflated by the writing thread alone,
  // whatever pageThreads says: threads cost more processor time in waking, handing pages over and
  // filling their caches than they save on a batch that takes a fraction of a second.
  int shortBatchPages = 1000;
  // The processors the process may use less one (the writing thread has one), at least 1, at most 15.
  static int DefaultPageThreads();

  // Opens the result (default: OpenWithDesktop). Tests install a recorder.
  void SetOpener(PdfOpener opener) { opener_ = std::move(opener); }
  // The name of the status window's definition.
  static constexpr const char* kStatusWindow = "PdfStatusWindow";

 private:
  friend class PdfGenerationRun;
  void ResetSettings();
  // Empties what one document collects: bookmarks, watermarks, annotations, file names, fonts.
  void ClearDocumentLists();

  bool initialised_ = false;
  PdfGeneratorSettings settings_;
  MetafileMarkerParser parser_;
  PdfBookmarkList bookmarks_;
  PdfWatermarkList watermarks_;
  PdfAnnotationList annotations_;
  std::vector<std::filesystem::path> generated_;
  PdfOpener opener_;
};

}  // namespace plr::in::pdf
