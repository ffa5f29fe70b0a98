#include "plrin/pdf/generator.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/core/kept_threads.h"
#include "platform/env/env.h"
#include "platform/report/run_folder.h"
#include "platform/ui/environment.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/shell_open.h"
#include "plrin/pdf/file_name_parts.h"
#include "plrin/pdf/paper.h"
#include "plrin/pdf/pdf_writer.h"

namespace plr::in::pdf {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNameSize = 260;
constexpr std::size_t kKeywordsSize = 1023;
constexpr int kBatchEvent = 4065;
constexpr int kTickHundredths = 10;
// The status window is shown once the run has lasted half a second: a short document is written
// before a window could be read, and drawing one only for it to vanish costs more than its pages.
constexpr int kStatusShowAfterHundredths = 50;

constexpr const char* kStatusWindowText = R"(
window PdfStatusWindow "Please Wait..." at(0,0,180,64) font("MS Sans Serif",8) center
  string ?Message "Generating PDF" at(6,6,168,10)
  progress ?Progress at(6,20,168,10)
  string ?Status at(6,34,168,10)
  button ?Cancel "Cancel" at(65,46,50,14)
end
)";

const ui::WindowDef& StatusWindowDef() {
  static const ui::ResourceFile file = ui::ResourceFile::Parse(kStatusWindowText, "pdf_status.win");
  return file.Get(PdfReportGenerator::kStatusWindow);
}

// Left-justified, trailing blanks removed, cut to `size`.
std::string Clip(const std::string& text, std::size_t size) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  std::string out = text.substr(first, last - first + 1);
  if (out.size() > size) out.resize(size);
  return out;
}

// An output name from page content: a plain file name (no folder, no "..", not hidden as "." or
// ".."), so the file stays in the output folder.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

PdfSecrets::~PdfSecrets() {
  Wipe(ownerPassword);
  Wipe(userPassword);
  Wipe(signingPassword);
  Wipe(overlayPassword);
}

void OpenWithDesktop(const std::string& program, const fs::path& file) {
  if (program.empty()) {
    ActiveShellOpener().Open(file);
    return;
  }
  // Through the environment's launcher, as every program the library starts: an argument list, no
  // shell, and none of the process's secret variables.
  env::CurrentLauncher().Launch({program, file.string()}, nullptr);
}

// --- settings ---

int PdfReportGenerator::DefaultPageThreads() {
  // Every processor the process may use, the writing thread one of them: a long PDF is written
  // after its pages are made, when the report's own threads are done, and reading, drawing and
  // deflating its pages is nearly all of its work.
  const int processors = static_cast<int>(core::Processors());
  return std::clamp(processors - 1, 1, 15);
}

PdfReportGenerator::PdfReportGenerator() : opener_(OpenWithDesktop) {
  parser_.ClearMarkers();
}

PdfReportGenerator::~PdfReportGenerator() {
  Kill();
}

void PdfReportGenerator::ResetSettings() {
  PdfGeneratorSettings fresh;
  // Paper, orientation and folder outlive Kill.
  fresh.orientation = settings_.orientation;
  fresh.paperCode = settings_.paperCode;
  fresh.paperUnits = settings_.paperUnits;
  fresh.paperWidth = settings_.paperWidth;
  fresh.paperHeight = settings_.paperHeight;
  fresh.folder = settings_.folder;
  fresh.pdfaLevel = settings_.pdfaLevel;
  settings_ = fresh;
}

void PdfReportGenerator::ClearDocumentLists() {
  bookmarks_ = PdfBookmarkList();
  watermarks_ = PdfWatermarkList();
  annotations_ = PdfAnnotationList();
  outputFileNames.clear();
  generated_.clear();
  fontsToEmbed.clear();
}

void PdfReportGenerator::Init(bool reportLandscape, const std::string& fileName, const std::string& folder,
                              int pdfaLevel) {
  if (initialised_) return;
  settings_.orientation = reportLandscape ? 1 : 0;
  ResetSettings();
  ClearDocumentLists();
  std::string f = Clip(folder, kNameSize);
  if (f.empty()) {
    std::error_code ec;
    const std::string temp = fs::temp_directory_path(ec).string();
    f = temp.size() <= kNameSize + 1 ? temp : std::string();
  }
  settings_.folder = f;
  settings_.pdfaLevel = pdfaLevel;
  SetFileName(fileName);
  embedFonts = embedAllow = embedForce = false;
  embedFileNames = false;
  initialised_ = true;
}

void PdfReportGenerator::Kill() {
  ResetSettings();
  initialised_ = false;
  ClearDocumentLists();
  signature = SignatureRequest();
  overlay = OverlayRequest();
}

void PdfReportGenerator::SetPaper(int paperCode, int units, double width, double height, int orientation) {
  settings_.paperCode = paperCode;
  settings_.paperUnits = units;
  settings_.orientation = orientation;
  if (paperCode == kPaperUser) {
    double w = width, h = height;
    if (ToPoints(units, w) && ToPoints(units, h)) {
      settings_.paperWidth = w;
      settings_.paperHeight = h;
    } else {
      settings_.paperCode = kPaperFromPage;
    }
  } else if (paperCode == kPaperFromPage) {
    settings_.paperUnits = 0;
    settings_.paperWidth = settings_.paperHeight = 0;
    settings_.orientation = 0;
  } else if (const PaperRow* row = FindPaper(paperCode)) {
    settings_.paperWidth = row->width;
    settings_.paperHeight = row->height;
  }
}

void PdfReportGenerator::SetAuthor(const std::string& text) {
  settings_.author = Clip(text, kNameSize);
}
void PdfReportGenerator::SetTitle(const std::string& text) {
  settings_.title = Clip(text, kNameSize);
}
void PdfReportGenerator::SetSubject(const std::string& text) {
  settings_.subject = Clip(text, kNameSize);
}
void PdfReportGenerator::SetCreator(const std::string& text) {
  settings_.creator = Clip(text, kNameSize);
}
void PdfReportGenerator::SetKeywords(const std::string& text) {
  settings_.keywords = Clip(text, kKeywordsSize);
}

void PdfReportGenerator::SetRunAfter(bool doRun, const std::string& program) {
  settings_.runAfter = doRun;
  settings_.runProgram = doRun ? Clip(program, kNameSize) : std::string();
}

bool PdfReportGenerator::SetFileName(const std::string& fileName) {
  const std::string name = Clip(fileName, kNameSize);
  if (name.empty()) {
    settings_.fileName.clear();
    return true;
  }
  FileNameParts parts;
  parts.Split(name);
  fs::path path = name;
  if (path.is_relative()) {
    // A bare or relative name is completed from the generator's folder, never from the
    // process's current folder.
    fs::path base = settings_.folder;
    if (base.empty()) {
      std::error_code ec;
      base = fs::temp_directory_path(ec);
    }
    path = base / path;
  }
  if (!parts.HasExtension()) path += ".pdf";
  std::string full = path.lexically_normal().string();
  if (full.size() > kNameSize) full.resize(kNameSize);
  settings_.fileName = full;
  return true;
}

void PdfReportGenerator::SetCompression(int compress, int compressText, int asciiEncode, int colourMethod,
                                        int jpegQuality, int indexedMethod, int monoMethod) {
  settings_.compress = compress;
  settings_.compressText = compressText;
  settings_.asciiEncode = asciiEncode;
  settings_.colourMethod = colourMethod;
  settings_.jpegQuality = jpegQuality;
  settings_.indexedMethod = indexedMethod;
  settings_.monoMethod = monoMethod;
}

int PdfReportGenerator::SetAnnotationStyle(int opacity255, int colour, int flags, int borderWidth,
                                           int borderType, int dashCount, int dashArray) {
  annotations_.SetStyle(opacity255, colour, flags, borderWidth, borderType, dashCount, dashArray);
  return kOk;
}

std::string PdfReportGenerator::OutputFileName(int n) const {
  if (!initialised_ || n < 1 || n > static_cast<int>(outputFileNames.size())) return {};
  return outputFileNames[static_cast<std::size_t>(n - 1)];
}

// Pages of a batch read, decoded and made ahead of the writer by threads of their own: each thread
// takes the next page in the batch's order, reads it (from a page pack, inflated), decodes it and,
// once the batch's file is open (SetFile), makes its content stream and deflates it
// (PdfFile::MakePage); the writer takes the pages in their order and adds them, and reads the next
// page itself while the one it takes is not there yet. Changes nothing in
// the file: each page is the picture AddImage would read, and a page made ahead is what the writer
// would have made in its turn.
class PageReader {
 public:
  // A page to read: its file, and its size in points as drawn (0 when it is not drawn).
  struct Job {
    fs::path file;  // the page's name in the caller's list
    double width = 0, height = 0;
  };
  // What the writer takes: the page made (`made` set), or its picture, or neither when the file is
  // no page that can be read.
  struct Read {
    std::optional<report::PdfFile::MadePage> made;
    std::optional<report::PagePicture> page;
    std::exception_ptr failure;
  };

  PageReader() = default;
  ~PageReader() { Stop(); }
  // A reading thread's buffers: a page file's bytes, a packed page's (ReadPackedPageInto), the
  // page's name for its errors, and the picture pages are decoded into (DecodePageInto).
  struct Buffers {
    std::string bytes, error, name, room;
    report::PagePicture picture;
  };
  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;

  // Starts reading pages 0 to count - 1 from the first with `threads` threads; with none, the
  // writer reads each page itself as it takes it, and draws it. `jobOf` tells each page's job, on
  // the reading threads.
  void Start(std::size_t count, std::function<Job(std::size_t)> jobOf, int threads) {
    Stop();
    count_ = count;
    jobOf_ = std::move(jobOf);
    stop_ = false;
    next_ = taken_ = 0;
    file_ = nullptr;
    // No more threads than pages: a short batch starts few.
    threads = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(std::max(0, threads))));
    // A batch of one page is read by the writer as it takes the page: a thread handed one page
    // costs more than the page.
    inline_ = threads == 0 || count <= 1;
    if (inline_) return;
    ahead_ = std::max<std::size_t>(8, 4 * static_cast<std::size_t>(threads));
    ready_.clear();
    ready_.resize(ahead_);
    for (int i = 0; i < threads; ++i) readers_.Run([this] { Run(); });
  }
  // Pages read from now on are made for `file` (which outlives the reading: Stop first).
  void SetFile(const report::PdfFile* file) {
    const std::lock_guard<std::mutex> lock(m_);
    file_ = file;
  }
  // The next page. What failed while reading it other than its being no page (memory, say) is
  // thrown here, on the writer's thread, as the writer's own reading would have thrown it.
  Read Take() {
    if (inline_) {
      Read read = ReadPage(taken_++, false, own_);
      if (read.failure) std::rethrow_exception(read.failure);
      return read;
    }
    std::unique_lock<std::mutex> lock(m_);
    std::optional<Read>& slot = ready_[taken_ % ahead_];
    // While its page is not there, the writer reads and makes the next page no thread has taken, as
    // a reading thread would: a writer that waited would be woken for nearly every page, a wake and
    // a switch each, while it has work it can do.
    while (!slot && !stop_ && next_ < count_ && next_ < taken_ + ahead_) {
      const std::size_t index = next_++;
      lock.unlock();
      Read read = ReadPage(index, true, own_);
      lock.lock();
      ready_[index % ahead_] = std::move(read);
    }
    if (!slot) {
      writerWaits_ = true;
      pageReady_.wait(lock, [&] { return slot.has_value(); });
      writerWaits_ = false;
    }
    Read read = std::move(*slot);
    slot.reset();
    ++taken_;
    // Room for one more page ahead: one waiting thread reads it.
    const bool wake = readersWaiting_ > 0;
    lock.unlock();
    if (wake) room_.notify_one();
    if (read.failure) std::rethrow_exception(read.failure);
    return read;
  }
  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    room_.notify_all();
    readers_.Wait();
    ready_.clear();
    file_ = nullptr;
  }

 private:
  void Run() {
    // The thread's buffers, kept from one page to the next.
    Buffers buffers;
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock<std::mutex> lock(m_);
        ++readersWaiting_;
        room_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < taken_ + ahead_; });
        --readersWaiting_;
        if (stop_ || next_ >= count_) return;
        index = next_++;
      }
      Read read = ReadPage(index, true, buffers);
      std::unique_lock<std::mutex> lock(m_);
      ready_[index % ahead_] = std::move(read);
      // Only the page the writer waits for wakes it.
      const bool wake = writerWaits_ && index == taken_;
      lock.unlock();
      if (wake) pageReady_.notify_one();
    }
  }
  // Reads page `index` and, with `make`, makes it for the file set by then; the buffers are the
  // caller's, kept from one page to the next.
  Read ReadPage(std::size_t index, bool make, Buffers& b) {
    const Job job = jobOf_(index);
    Read read;
    bool decoded = false;
    try {
      // A packed page is read into the thread's room; a page file as a whole file. A page that
      // cannot be read is no page (as ReadWholeFile answers it).
      std::optional<std::string_view> bytes;
      bool packed = true;
      try {
        bytes = report::ReadPackedPageInto(job.file, b.room);
        packed = bytes.has_value();
      } catch (const std::exception&) {
        bytes.reset();
      }
      if (!packed && ReadWholeFile(job.file, b.bytes, b.error)) bytes = b.bytes;
      if (bytes) {
        b.name.assign(job.file.native());
        // Into the thread's picture: its elements and their strings are used again.
        report::DecodePageInto(*bytes, b.picture, b.name);
        decoded = true;
      }
    } catch (const report::PageFileError&) {
      // Not a page that can be drawn (as AddImage answers): the writer leaves it out.
    } catch (...) {
      read.failure = std::current_exception();
    }
    if (!decoded) return read;
    const report::PdfFile* file = nullptr;
    if (make) {
      const std::lock_guard<std::mutex> lock(m_);
      file = file_;
    }
    if (file != nullptr && job.width > 0 && job.height > 0) {
      try {
        read.made = file->MakePage(b.picture, job.width, job.height);
      } catch (...) {
        read.failure = std::current_exception();
      }
    } else {
      read.page = std::move(b.picture);
      b.picture = {};
    }
    return read;
  }

  bool inline_ = false;  // the writer reads the batch's page itself
  Buffers own_;          // the writer's buffers, for such a page or one it reads while it waits
  std::size_t count_ = 0;
  std::function<Job(std::size_t)> jobOf_;
  std::mutex m_;
  std::condition_variable room_;       // a page may be read ahead: the reading threads wait
  std::condition_variable pageReady_;  // the page the writer waits for is there
  int readersWaiting_ = 0;
  bool writerWaits_ = false;
  std::vector<std::optional<Read>> ready_;  // a ring of the pages read ahead, by index % ahead_
  std::size_t ahead_ = 8;                   // pages read ahead of the writer at most
  std::size_t next_ = 0, taken_ = 0;        // the next page to read, to take
  const report::PdfFile* file_ = nullptr;
  bool stop_ = false;
  core::TaskGroup readers_;  // on the process's kept threads
};

// --- the run ---

// One GeneratePDF call: batches of pages (one per output file), chunks, merge, final settings.
class PdfGenerationRun {
 public:
  PdfGenerationRun(PdfReportGenerator& gen, const core::PageList& pages, int pagesPerChunk, int pagesPerFile,
                   const PdfSecrets* secrets)
      : gen_(gen), s_(gen.settings_), pages_(pages), secrets_(secrets), writer_() {
    pagesPerChunk_ = std::max(0, pagesPerChunk);
    pagesPerFile_ = std::max(0, pagesPerFile);
  }

  // Sets up what the run needs before the first batch: the base name, the number of split files
  // and the digits of their numbers.
  void Start() {
    if (gen_.embedFileNames) {
      pagesPerFile_ = 0;
      runAfter_ = false;
    } else {
      runAfter_ = s_.runAfter;
      if (gen_.OutputFileNameCount() == 0) {
        outputParts_.Split(s_.fileName);
        baseName_ = outputParts_.GetName();
      }
      if (pagesPerFile_ > 0) {
        const int pages = static_cast<int>(pages_.size());
        fileCount_ = pages / pagesPerFile_ + (pages % pagesPerFile_ != 0 ? 1 : 0);
        digits_ = static_cast<int>(std::floor(std::log10(std::max(1, fileCount_)))) + 1;
        runAfter_ = false;  // split output is never opened
      }
    }
    pagesPerBatch_ = pagesPerFile_ > 0 ? pagesPerFile_ : static_cast<int>(pages_.size());
    // A page without an output-name marker stays in the file of the page before it.
    gen_.parser_.ClearLastFileName();
    chunks_.Start(false);
  }

  // Fills the next batch. False when no pages are left or the run failed.
  bool NextBatch() {
    reader_.Stop();
    batch_.Clear();
    batchPage_ = 0;
    chunks_.Start(false);
    batchOutputName_.clear();
    if (pending_) {
      // The page that named another output file starts this batch.
      batchOutputName_ = pendingName_;
      if (pending_->finds) {
        for (auto& f : *pending_->finds) f.page = 1;
      }
      batch_.Add(std::move(*pending_));
      pending_.reset();
    }
    while (static_cast<int>(batch_.size()) < pagesPerBatch_ && taken_ < static_cast<int>(pages_.size())) {
      const int pageIndex = taken_++;
      PageEntry page;
      page.file = pages_[static_cast<std::size_t>(pageIndex)];
      page.number = pageIndex + 1;
      if (s_.paperCode != kPaperFromPage) {
        page.width = s_.paperWidth;
        page.height = s_.paperHeight;
        page.landscape = s_.orientation == 1;
      }
      double tb = 0, lr = 0;
      gen_.parser_.ClearFinds();
      const PageSizeResult r =
          gen_.parser_.Parse(static_cast<int>(batch_.size()) + 1, page.width, page.height, tb, lr, page.file);
      if (r.status == PageSizeStatus::kCorrupt) {
        return Failed("page " + std::to_string(page.number) + ": " + r.message);
      }
      if (std::vector<MarkerFind> finds = gen_.parser_.TakeFinds(); !finds.empty()) {
        page.finds = std::make_unique<std::vector<MarkerFind>>(std::move(finds));
      }
      if (gen_.embedFileNames) {
        std::optional<std::string> name = MarkerOutputName(gen_.parser_.LastFileName());
        if (!name) return false;
        if (batch_.empty()) {
          batchOutputName_ = *name;
        } else if (*name != batchOutputName_) {
          pendingName_ = *name;
          pending_ = std::move(page);
          break;
        }
      }
      batch_.Add(std::move(page));
    }
    if (batch_.empty()) {
      complete_ = !failed_;
      return false;
    }
    if (pagesPerChunk_ > static_cast<int>(batch_.size())) pagesPerChunk_ = static_cast<int>(batch_.size());
    if (gen_.embedFileNames) {
      if (batchOutputName_.empty())
        return Failed("page " + std::to_string(batch_.FirstNumber()) + " has no output file name marker");
      outputPath_ = fs::path(OutputFolder()) / batchOutputName_;
    } else if (pagesPerFile_ > 0) {
      ++fileNumber_;
      if (gen_.OutputFileNameCount() > 0) {
        outputParts_.Split(gen_.OutputFileName(fileNumber_));
      } else {
        char number[32];
        std::snprintf(number, sizeof number, "%0*d", digits_, fileNumber_);
        outputParts_.SetName(baseName_ + "_" + number);
      }
      outputPath_ = outputParts_.Merge();
    } else {
      if (gen_.OutputFileNameCount() > 0) outputParts_.Split(gen_.OutputFileName(1));
      outputPath_ = outputParts_.Merge();
    }
    if (outputPath_.empty()) return Failed("no output file name");
    // The batch stays as it is until the reader is stopped: its threads read its entries.
    reader_.Start(
        batch_.size(),
        [this](std::size_t i) {
          const BatchPages::Page entry = batch_.At(i);
          PageReader::Job job;
          job.file = pages_[static_cast<std::size_t>(entry.number - 1)];
          if (entry.width > 0 && entry.height > 0) {
            job.width = entry.landscape ? entry.height : entry.width;
            job.height = entry.landscape ? entry.width : entry.height;
          }
          return job;
        },
        ThreadsFor(batch_.size()));
    return true;
  }

  // A short batch has no page thread: the writer reads, draws and deflates it (shortBatchPages).
  int ThreadsFor(std::size_t pages) const {
    return pages <= static_cast<std::size_t>(std::max(0, gen_.shortBatchPages))
               ? 0
               : std::max(1, gen_.pageThreads);
  }

  // Adds the next page of the batch to the current chunk. False when the run stops.
  bool AddPage() {
    const int n = ++batchPage_;
    const BatchPages::Page page = batch_.At(static_cast<std::size_t>(n - 1));
    const int count = static_cast<int>(batch_.size());
    const bool newChunk = n == 1 || pagesPerChunk_ == 1 || (pagesPerChunk_ > 1 && n % pagesPerChunk_ == 1);
    if (newChunk) {
      if (writer_.HasDocument()) writer_.ReleaseDocument();
      // A batch written as one file that the editor does not touch is made in its output file's
      // folder and moved into place there: the temporary folder never holds a copy of the output
      // (a long report's PDF is gigabytes). Elsewhere, or where no file can be made there, the
      // chunks go to the run's own folder.
      const bool beside = (pagesPerChunk_ == 0 || pagesPerChunk_ >= count) && !NeedsEditor() &&
                          !outputPath_.parent_path().empty();
      chunkBeside_ = beside;
      if (beside) {
        writer_.SetWorkFolder(outputPath_.parent_path());
        chunkBeside_ = writer_.NewDocument() == kOk;
      }
      if (!chunkBeside_) {
        if (!MakeFolder()) return false;
        writer_.SetWorkFolder(folder_->path());
        if (writer_.NewDocument() != kOk) return Failed(writer_.LastMessage());
      }
      writer_.SetAnnotationInfo(255, 0, 0, 0, 0, 0, 0);
      writer_.SetDocumentSettings(ChunkSettings());
      writer_.SetCompression(s_.compress, s_.compressText, s_.asciiEncode, s_.colourMethod, s_.jpegQuality,
                             s_.indexedMethod, s_.monoMethod);
      writer_.EnableLinkAnalyzer(s_.linkAnalyzer);
      if (gen_.embedFonts) {
        writer_.SetEmbeddingOptions(gen_.embedAllow ? 1 : 0, gen_.embedForce ? 1 : 0, 0);
        if (gen_.emptyEmbedList) writer_.ClearNoEmbedList();
        for (const auto& f : gen_.fontsToEmbed) writer_.SetFontEmbedding(f.name, f.type);
      }
      // A batch in one file has its pages made ahead for it; a short one is drawn and deflated by
      // this thread alone.
      if (ThreadsFor(batch_.size()) == 0) {
        writer_.SetDeflateThreads(0);
      } else if (pagesPerChunk_ == 0 || pagesPerChunk_ >= count) {
        reader_.SetFile(writer_.file());
      }
    }
    PageReader::Read read = reader_.Take();
    const std::optional<report::PagePicture>& picture = read.page;
    if (read.made) {
      if (writer_.AddMadePage(std::move(*read.made)) != kOk)
        return Failed("page " + std::to_string(page.number) + ": " + writer_.LastMessage());
    } else if (picture && page.width > 0 && page.height > 0) {
      const double w = page.landscape ? page.height : page.width;
      const double h = page.landscape ? page.width : page.height;
      if (writer_.AddPage(page.landscape ? 1 : 0, kUnitsPoints, page.width, page.height, 0, 0) != kOk ||
          writer_.PlacePicture(*picture, 0, 0, w, h) != kOk) {
        return Failed("page " + std::to_string(page.number) + ": " + writer_.LastMessage());
      }
      writer_.EndPage();
    } else {
      // Not a page file: the page is left out, as the report's other pages still make a PDF.
      skipped_.push_back(page.number);
    }
    const bool last = n == count;
    const bool chunkEnds =
        (pagesPerChunk_ == 0 && last) || (pagesPerChunk_ > 0 && (n % pagesPerChunk_ == 0 || last));
    if (chunkEnds) {
      // No page is made for the file any more once it is written.
      if (last) reader_.Stop();
      if (writer_.pageCount() == 0) {
        writer_.ReleaseDocument();
        return Failed("pages " + std::to_string(batch_.FirstNumber()) + " to " + std::to_string(page.number) +
                      " hold no page that can be written");
      }
      // Beside the output, the document's own work file there (0600) is the chunk, moved into
      // place as it is; in the run's folder, a chunk file of its own.
      if (!chunkBeside_ && !MakeFolder()) return false;
      const fs::path chunk = chunkBeside_
                                 ? writer_.workFile()
                                 : folder_->path() / ("chunk" + std::to_string(++chunkCounter_) + ".pdf");
      const int chunkPages = writer_.pageCount();
      if (writer_.Write(false, chunk.string()) != kOk) {
        const std::string why = writer_.LastMessage();
        writer_.ReleaseDocument();
        std::error_code ec;
        fs::remove(chunk, ec);
        return Failed(why);
      }
      writer_.ReleaseDocument();
      if (chunks_.AddWritten(chunk, chunkPages) != kOk) return Failed(chunks_.LastMessage());
    }
    return true;
  }

  bool BatchDone() const { return batchPage_ >= static_cast<int>(batch_.size()); }
  int BatchPage() const { return batchPage_; }
  int BatchSize() const { return static_cast<int>(batch_.size()); }
  std::string OutputName() const { return outputPath_.stem().string(); }

  // Merges the batch's chunks, applies the final settings and writes the output file.
  bool FinishBatch() {
    for (const auto& finds : batch_.Finds()) {
      for (const auto& find : finds) {
        switch (find.kind) {
          case MarkerKind::kBookmark:
            gen_.bookmarks_.SetItemPage(find.user, find.page, &find.text);
            break;
          case MarkerKind::kAnnotation:
            gen_.annotations_.PlaceOnPage(find.user, find.page, find.x, find.y);
            break;
          case MarkerKind::kWatermark:
            gen_.watermarks_.PlaceOnPage(find.user, find.page);
            break;
          default:
            break;
        }
      }
    }
    bool ok = false;
    std::string why;
    if (chunks_.Count() == 1 && !NeedsEditor()) {
      // One chunk and no final settings: the chunk already is the output file.
      const fs::path chunk = chunks_.File(1);
      chunks_.Finish(false);
      ok = MoveInto(chunk, outputPath_, why);
    } else {
      PdfEditor editor;
      ok = chunks_.MergeInto(editor) == kOk;
      if (!ok) {
        why = "cannot merge the pages: " + chunks_.LastMessage();
      } else {
        ok = ApplyFinalSettings(editor);
        why = editor.LastMessage();
      }
      editor.ReleaseDocument();
      chunks_.Finish(true);  // the chunks are read until the editor has written its document
    }
    // The placed decorations belong to this batch's pages.
    gen_.watermarks_.ClearPlaced();
    gen_.annotations_.ClearPlaced();
    if (!ok) return Failed("cannot write " + outputPath_.string() + ": " + why);
    written_.push_back(outputPath_);
    gen_.generated_.push_back(outputPath_);
    return true;
  }

  // Document information, viewer settings, decorations, overlay, encryption and signature, then
  // the write. Settings the editor refuses (an unknown layout code) are passed over; overlay,
  // encryption and signature failures fail the file, so it is never written weaker than asked.
  bool ApplyFinalSettings(PdfEditor& editor) {
    editor.SetAuthor(s_.author);
    editor.SetCreator(s_.creator);
    editor.SetSubject(s_.subject);
    editor.SetTitle(s_.title);
    editor.SetKeywords(s_.keywords);
    editor.SetSpecVersion(s_.version, s_.compat);
    editor.SetPageLayout(s_.layout);
    editor.SetPageMode(s_.pageMode);
    editor.SetViewerPreferences(s_.viewerPreferences);
    if (gen_.bookmarks_.Count() > 0) gen_.bookmarks_.Apply(editor);
    if (gen_.watermarks_.Count() > 0) gen_.watermarks_.Apply(editor);
    if (gen_.annotations_.Count() > 0) gen_.annotations_.Apply(editor);
    const std::string none;
    if (gen_.overlay.enabled && editor.Overlay(gen_.overlay.file, secrets_ ? secrets_->overlayPassword : none,
                                               gen_.overlay.pattern, gen_.overlay.alignment) != kOk) {
      return false;
    }
    if (s_.security != kNoEncryption &&
        editor.Encrypt(s_.security, s_.keyLength, s_.permissions, secrets_ ? secrets_->ownerPassword : none,
                       secrets_ ? secrets_->userPassword : none) != kOk) {
      return false;
    }
    if (gen_.signature.source == 1 &&
        editor.SignWithCertificate(gen_.signature.certificateFile, gen_.signature.keyFile,
                                   secrets_ ? secrets_->signingPassword : none,
                                   gen_.signature.placement) != kOk) {
      return false;
    }
    if (gen_.signature.source == 2 &&
        editor.SignWithPfx(gen_.signature.pfxFile, secrets_ ? secrets_->signingPassword : none,
                           gen_.signature.placement) != kOk) {
      return false;
    }
    editor.Optimize(true, true, true);
    return editor.Write(false, outputPath_.string(), true) == kOk;
  }

  void Cancel() {
    cancelled_ = true;
    if (message_.empty()) message_ = "PDF generation was cancelled";
  }

  PdfRunResult Result() {
    reader_.Stop();
    if (writer_.HasDocument()) writer_.ReleaseDocument();
    chunks_.Finish(true);
    PdfRunResult r;
    r.files = written_;
    r.skippedPages = skipped_;
    if (failed_) {
      r.status = PdfRunStatus::kError;
    } else if (cancelled_) {
      r.status = PdfRunStatus::kCancelled;
    } else if (!complete_) {
      // The window went away before the last page: never reported as written.
      r.status = PdfRunStatus::kCancelled;
      message_ = "PDF generation stopped before every page was written";
    } else {
      r.status = PdfRunStatus::kWritten;
    }
    r.message = r.status == PdfRunStatus::kWritten ? std::string() : message_;
    return r;
  }

  bool runAfter() const { return runAfter_; }
  bool failed() const { return failed_; }

 private:
  // A page as its header is read, before it joins its batch.
  struct PageEntry {
    fs::path file;  // the page's name in the caller's list
    double width = 0, height = 0;
    int number = 0;  // in the page list, from 1
    bool landscape = false;
    std::unique_ptr<std::vector<MarkerFind>> finds;  // markers found on the page, when there are any
  };

  // The pages of a batch: consecutive pages of the page list, their sizes kept as runs of pages of
  // one size and their markers only where a page has any. A long report's batch is hundreds of
  // thousands of pages, nearly all of one size and without markers: it takes a few bytes, not tens a
  // page.
  class BatchPages {
   public:
    struct Page {
      int number = 0;  // in the page list, from 1
      double width = 0, height = 0;
      bool landscape = false;
    };
    void Clear() {
      count_ = 0;
      sizes_.clear();
      finds_.clear();
    }
    // Adds the page after the last (the first page sets where the batch starts).
    void Add(PageEntry&& page) {
      if (count_ == 0) first_ = page.number;
      if (sizes_.empty() || sizes_.back().width != page.width || sizes_.back().height != page.height ||
          sizes_.back().landscape != page.landscape) {
        sizes_.push_back({count_, page.width, page.height, page.landscape});
      }
      if (page.finds) finds_.push_back(std::move(*page.finds));
      ++count_;
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    int FirstNumber() const { return first_; }
    // Page `i` of the batch, from 0 (read by the reading threads too: nothing here changes it).
    Page At(std::size_t i) const {
      const auto run = std::upper_bound(sizes_.begin(), sizes_.end(), i,
                                        [](std::size_t at, const SizeRun& r) { return at < r.start; }) -
                       1;
      return {first_ + static_cast<int>(i), run->width, run->height, run->landscape};
    }
    // The markers found on the batch's pages, a list for each page that has any, in page order.
    const std::vector<std::vector<MarkerFind>>& Finds() const { return finds_; }

   private:
    struct SizeRun {
      std::size_t start = 0;  // the run's first page in the batch, from 0
      double width = 0, height = 0;
      bool landscape = false;
    };
    int first_ = 0;
    std::size_t count_ = 0;
    std::vector<SizeRun> sizes_;
    std::vector<std::vector<MarkerFind>> finds_;
  };

  bool Failed(std::string message) {
    if (!failed_) message_ = std::move(message);
    failed_ = true;
    return false;
  }

  // Whether the output needs the editor: a decoration, an overlay, encryption or a signature. The
  // document information and viewer settings are written with the chunk itself.
  bool NeedsEditor() const {
    return gen_.bookmarks_.Count() > 0 || gen_.watermarks_.Count() > 0 || gen_.annotations_.Count() > 0 ||
           gen_.overlay.enabled || s_.security != kNoEncryption || gen_.signature.source != 0;
  }

  // What a chunk says of itself: the run's document information and viewer settings.
  report::PdfFileSettings ChunkSettings() const {
    report::PdfFileSettings c;
    c.title = s_.title;
    c.author = s_.author;
    c.subject = s_.subject;
    c.keywords = s_.keywords;
    c.creator = s_.creator;
    c.pageLayout = s_.layout;
    c.pageMode = s_.pageMode;
    c.viewerPreferences = s_.viewerPreferences;
    c.version = s_.version;
    return c;
  }

  // Moves a finished file to its target: renamed when on the same file system, else copied
  // beside the target first, so the target is replaced only by a complete file.
  static bool MoveInto(const fs::path& from, const fs::path& to, std::string& error) {
    std::error_code ec;
    // The work file is private (0600); the output file gets the permissions of every other PDF
    // the editor writes (0644).
    fs::permissions(
        from, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
        ec);
    fs::rename(from, to, ec);
    if (!ec) return true;
    fs::path temp = to;
    temp += ".part";
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temp, to, ec);
    if (ec) {
      std::error_code ignore;
      fs::remove(temp, ignore);
      error = ec.message();
      return false;
    }
    fs::remove(from, ec);
    return true;
  }

  std::string OutputFolder() const {
    FileNameParts parts;
    parts.Split(s_.fileName);
    std::string folder = parts.GetDirectory();
    return folder.empty() ? s_.folder : folder;
  }

  // The output name of a page's name marker: "I<n>" the caller's name n, "F<name>" a file in the
  // output folder. Names that would leave the output folder are refused and fail the run.
  std::optional<std::string> MarkerOutputName(const std::string& marker) {
    std::string name;
    if (!marker.empty() && marker[0] == 'I') {
      int n = 0;
      try {
        n = std::stoi(marker.substr(1));
      } catch (const std::exception&) {
        n = 0;
      }
      const std::string chosen = gen_.OutputFileName(n);
      name = fs::path(chosen).filename().string();
    } else if (!marker.empty() && marker[0] == 'F') {
      name = Clip(marker.substr(1), kNameSize);
    } else if (marker.empty()) {
      return std::string();
    }
    if (!IsPlainFileName(name)) {
      Failed("the output file name \"" + marker +
             "\" in a page is not a plain file name in the output folder");
      return std::nullopt;
    }
    if (fs::path(name).extension().empty()) name += ".pdf";
    return name;
  }

  PdfReportGenerator& gen_;
  const PdfGeneratorSettings& s_;
  const core::PageList& pages_;
  const PdfSecrets* secrets_;
  // Makes the run's own folder when a chunk or work file first needs it (a file written beside its
  // output never does); false, the run failed, when it cannot be made.
  bool MakeFolder() {
    if (folder_) return true;
    try {
      folder_.emplace(fs::path{}, "plr-pdf-");
      return true;
    } catch (const std::exception& e) {
      return Failed(e.what());
    }
  }
  std::optional<report::RunFolder> folder_;
  bool chunkBeside_ = false;  // the current chunk is written beside the output
  PdfWriter writer_;
  PageReader reader_;  // the batch's pages, read ahead of the writer
  PdfMergeList chunks_;
  int pagesPerChunk_ = 0;
  int pagesPerFile_ = 0;
  int pagesPerBatch_ = 0;
  int fileCount_ = 0;
  int fileNumber_ = 0;
  int digits_ = 1;
  int taken_ = 0;
  int batchPage_ = 0;
  int chunkCounter_ = 0;
  std::string baseName_;
  FileNameParts outputParts_;
  std::string batchOutputName_;
  fs::path outputPath_;
  BatchPages batch_;
  std::optional<PageEntry> pending_;
  std::string pendingName_;
  std::vector<fs::path> written_;
  std::vector<int> skipped_;
  bool runAfter_ = false;
  bool failed_ = false;
  bool cancelled_ = false;
  bool complete_ = false;
  std::string message_;
};

namespace {

// The status window: a batch begins on the user event, one page is added per timer tick, the
// batch is finished when its pages are done; Cancel asks before it stops the run.
class PdfStatusWindow : public ui::WindowManager {
 public:
  PdfStatusWindow(PdfGenerationRun& run, std::chrono::milliseconds slice)
      : WindowManager(PdfReportGenerator::kStatusWindow), run_(run), slice_(slice) {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    ShowAfter(kStatusShowAfterHundredths);
    if (OpenWindow(StatusWindowDef()) != ui::Level::kBenign) return ui::Level::kFatal;
    window().timer = 0;
    ui::Event e;
    e.kind = ui::EventKind::kUser;
    e.key = kBatchEvent;
    window().Post(e);
    return ui::Level::kBenign;
  }

  ui::Level TakeEvent() override {
    const ui::Event& e = event();
    Window& w = window();
    if (e.kind == ui::EventKind::kUser && e.key == kBatchEvent) {
      w.timer = 0;
      if (!run_.NextBatch()) return Done();
      w.SetText(w.Id("?Message"), "Generating PDF: " + run_.OutputName());
      w.timer = slice_.count() > 0 ? 1 : kTickHundredths;
      return ui::Level::kBenign;
    }
    if (e.kind == ui::EventKind::kTimer) {
      if (!run_.BatchDone()) {
        w.timer = 0;
        // Pages are added for a slice of time, then the window's events are looked at.
        const auto sliceEnd = std::chrono::steady_clock::now() + slice_;
        do {
          if (!run_.AddPage()) return Done();
        } while (slice_.count() > 0 && !run_.BatchDone() && std::chrono::steady_clock::now() < sliceEnd);
        const int percent = run_.BatchPage() * 100 / std::max(1, run_.BatchSize());
        w.SetText(w.Id("?Status"),
                  "Page " + std::to_string(run_.BatchPage()) + " of " + std::to_string(run_.BatchSize()));
        w.SetValue(w.Id("?Progress"), core::Value(static_cast<std::int64_t>(percent)));
        w.timer = slice_.count() > 0 ? 1 : kTickHundredths;
        return ui::Level::kBenign;
      }
      if (!run_.FinishBatch()) return Done();
      ui::Event next;
      next.kind = ui::EventKind::kUser;
      next.key = kBatchEvent;
      w.Post(next);
      return ui::Level::kBenign;
    }
    if (e.kind == ui::EventKind::kAccepted && e.control == w.Id("?Cancel")) {
      const int answer = ui::Message("Do you wish to Cancel the PDF Generation?", "Cancel PDF?",
                                     ui::MessageIcon::kExclamation, "&Yes|&No", 2);
      if (answer == 1) {
        run_.Cancel();
        SetResponse(ui::response::kCancelled);
        return ui::Level::kFatal;
      }
      return ui::Level::kBenign;
    }
    if (e.kind == ui::EventKind::kCloseWindow) return ui::Level::kBenign;  // only Cancel stops the run
    if (e.kind == ui::EventKind::kCloseDown) {
      // The program is closing: the run stops as if cancelled.
      run_.Cancel();
      SetResponse(ui::response::kCancelled);
      return ui::Level::kFatal;
    }
    return WindowManager::TakeEvent();
  }

 private:
  using Window = ui::Window;
  ui::Level Done() {
    SetResponse(run_.failed() ? ui::response::kCancelled : ui::response::kCompleted);
    return ui::Level::kFatal;
  }
  PdfGenerationRun& run_;
  std::chrono::milliseconds slice_;
};

}  // namespace

PdfRunResult PdfReportGenerator::GeneratePDF(const core::PageList& pageFiles, bool showStatus,
                                             int pagesPerChunk, int pagesPerFile, const PdfSecrets* secrets) {
  PdfRunResult none;
  if (pageFiles.empty()) {
    none.message = "there are no pages to write";
    return none;
  }
  if (!embedFileNames && OutputFileNameCount() == 0 && settings_.fileName.empty()) {
    none.message = "there is no output file name";
    return none;
  }
  std::optional<PdfGenerationRun> run;
  try {
    run.emplace(*this, pageFiles, pagesPerChunk, pagesPerFile, secrets);
  } catch (const std::exception& e) {
    PdfRunResult r;
    r.status = PdfRunStatus::kError;
    r.message = e.what();
    return r;
  }
  run->Start();
  if (showStatus) {
    ui::Environment& env = ui::CurrentEnvironment();
    const int request = env.Request();
    const int response = env.Response();
    PdfStatusWindow window(*run, statusSlice);
    window.Run();
    env.SetRequest(request);
    env.SetResponse(response);
  } else {
    while (run->NextBatch()) {
      bool ok = true;
      while (ok && !run->BatchDone()) ok = run->AddPage();
      if (!ok || !run->FinishBatch()) break;
    }
  }
  const bool runAfter = run->runAfter();
  PdfRunResult result = run->Result();
  run.reset();  // the run's temporary folder goes here
  if (runAfter && result.ok() && result.files.size() == 1) {
    std::error_code ec;
    const fs::path& file = result.files.front();
    if (fs::is_regular_file(fs::symlink_status(file, ec)) && opener_) {
      opener_(settings_.runProgram, file);
      result.opened = true;
    }
  }
  return result;
}

}  // namespace plr::in::pdf
