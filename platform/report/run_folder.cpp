#include "platform/report/run_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/kept_threads.h"
#include "platform/env/env.h"
#include "platform/env/temporary.h"

namespace plr::report {

// A run's page pack: the pages handed in wait in `queue` for the compressing threads, which encode
// (when handed as pictures) and compress any of them; the writer thread appends them to the file in
// the order they were handed in as [u32 size of the page][u32 size stored][the page's first
// kRawHead bytes as they are][the rest compressed], a
// run of pages in one write. A page is readable once its place is kept (AddSpot); a page written
// again (WritePageFile on its name) is appended and its spot moved.
struct RunFolder::Pack {
  struct Spot {
    std::uint64_t at = 0;
    std::uint32_t size = 0;  // with its 8 bytes of sizes
  };
  struct Queued {
    std::size_t n = 0;  // its number in the pack, from 1
    std::string bytes;
    std::optional<PagePicture> picture;  // to be encoded, when given
  };
  struct Compressed {
    std::string bytes;  // with its sizes; empty when it could not be compressed
  };
  int id = 0;
  int fd = -1;      // written by the writer thread and WritePackedPage
  int readFd = -1;  // read by any thread (pread), open while the pack is
  std::filesystem::path file;
  std::mutex m;
  // One condition a kind of waiter, so that a page handed on wakes only the thread that takes it
  // (one condition for all woke every thread at every step: most of a long report's futex calls).
  std::condition_variable work;     // compressors: a batch queued, a reader waiting, or the pack stopped
  std::condition_variable ready;    // the writer: the page next in turn compressed, or the pack stopped
  std::condition_variable room;     // AddPage: room in the queue, or a failure
  std::condition_variable written;  // readers: pages written to the file, or a failure
  std::deque<Queued> queue;
  // Pictures encoded, handed back to the thread that drew them (HandToPack), which frees their
  // strings itself: freed here, every string of a page went back to the drawing thread's heap
  // under its lock, while that thread allocated the next page's.
  std::vector<PagePicture> used;
  std::map<std::size_t, Compressed> compressed;  // compressed, waiting for their turn to be written
  // Where the pages written are, in 4 bytes a page (a report of hundreds of thousands of pages keeps
  // a MiB or two): each page's stored size, and where each stretch of pages written one after the
  // other begins, a stretch at most kStretchPages long; a page's place is its stretch's plus the
  // sizes before it there. A page written again has its new place in `moved`.
  struct Stretch {
    std::size_t first = 0;  // its first page's number in the pack, from 0
    std::uint64_t at = 0;
  };
  static constexpr std::size_t kStretchPages = 64;
  std::deque<std::uint32_t> sizes;  // grown without a copy
  std::vector<Stretch> stretches;
  std::unordered_map<std::size_t, Spot> moved;  // by page number, from 0
  std::uint64_t following = 0;                  // where a page right after the last one written is
  std::uint64_t end = 0;                        // the file's length, with what is being written
  std::size_t given = 0;                        // pages handed in
  std::size_t taken = 0;                        // pages taken by the writer
  int waiting = 0;                              // readers waiting for a page to be written
  std::string error;                            // the first failure to write
  bool stop = false;
  core::TaskGroup threads;  // the writer and the compressors, on the process's kept threads

  // Pages written; keeps the place of the next page written (at `at`, `size` bytes stored); the
  // place of page `n` (from 1, written).
  std::size_t Written() const { return sizes.size(); }
  void AddSpot(std::uint64_t at, std::uint32_t size);
  Spot SpotOf(std::size_t n) const;

  void Write();
  void Compress();
  // Whether the compressors take pages now: a batch of them is queued, or fewer and a reader
  // waits for one (or the pack stops). Called with `m` held.
  bool Due() const;
  // Waits (`lock` holds `m`) until page `n` is written or the pack failed; the queued pages are
  // compressed meanwhile, however few.
  void AwaitWritten(std::unique_lock<std::mutex>& lock, std::size_t n);
  // Writes `bytes` at a place taken at the file's end and answers it; "" or the failure.
  std::string Append(const std::string& bytes, std::uint64_t& at);
};

namespace {

// The bytes at the start of a page that its pack keeps as they are: its header.
constexpr std::size_t kRawHead = 32;

// Pages handed in and not yet taken by the writer at most (a few MiB).
constexpr std::size_t kQueuedPages = 64;

// Pages a compressing thread takes at once. A report makes pages more slowly than the threads pack
// them, so a thread woken for every page slept again after it: waking a thread for a batch instead
// costs a sixteenth of the wakes (each a system call or two on both sides, and the writer's wake
// when the batch is packed), at the cost of up to a batch of pages held a little longer (the large
// demo's pick ticket listing: 58,600 futex calls with batches of 8, 30,500 with 16).
constexpr std::size_t kBatchPages = 16;
static_assert(kBatchPages < kQueuedPages, "a batch must fit in the queue, or the report would wait for room");

// The compressing threads of a pack: half the machine's cores, at most four.
int CompressingThreads() {
  return std::clamp(static_cast<int>(core::Processors()) / 2, 1, 4);
}

std::atomic<int> filePages{200};

std::mutex packsMutex;
int lastPack = 0;
// The packs of the process by number; a pack leaves when its folder is removed.
std::unordered_map<int, std::shared_ptr<RunFolder::Pack>>& Packs() {
  static std::unordered_map<int, std::shared_ptr<RunFolder::Pack>> packs;
  return packs;
}

void PutLittle32(char* out, std::uint32_t v) {
  out[0] = static_cast<char>(v);
  out[1] = static_cast<char>(v >> 8);
  out[2] = static_cast<char>(v >> 16);
  out[3] = static_cast<char>(v >> 24);
}

std::uint32_t Little32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// zstd's level for the pack: its first fast level (-1) against level 1 takes about a quarter fewer
// instructions to compress a page and to read it back, for a pack about a tenth larger (the pick
// ticket listing's pages: 161k and 73k instructions a page against 219k and 102k, 8.5% larger).
constexpr int kPackLevel = -1;

// A thread's compressing context (zstd kPackLevel, each frame with its checksum), made once: a context
// made for each page would allocate and free its tables every time. zstd rather than zlib: a pack is
// read back page by page while the PDF is written, and zstd reads a page back several times faster
// than inflate, for files of the same size or smaller.
class PageStream {
 public:
  PageStream() : c_(ZSTD_createCCtx()) {
    ready_ = c_ != nullptr &&
             !ZSTD_isError(ZSTD_CCtx_setParameter(c_, ZSTD_c_compressionLevel, kPackLevel)) &&
             !ZSTD_isError(ZSTD_CCtx_setParameter(c_, ZSTD_c_checksumFlag, 1));
  }
  ~PageStream() { ZSTD_freeCCtx(c_); }
  PageStream(const PageStream&) = delete;
  PageStream& operator=(const PageStream&) = delete;
  // Compresses `size` bytes into the stream's own room, which only grows and is never cleared: the
  // compressed bytes, valid until the next call; nullopt when they cannot be compressed.
  std::optional<std::string_view> Compress(const char* data, std::size_t size) {
    if (!ready_) return std::nullopt;
    const std::size_t bound = ZSTD_compressBound(size);
    if (bound > room_) {
      room_ = std::max(bound, 2 * room_);
      out_ = std::make_unique_for_overwrite<char[]>(room_);
    }
    const std::size_t n = ZSTD_compress2(c_, out_.get(), room_, data, size);
    if (ZSTD_isError(n)) return std::nullopt;
    return std::string_view(out_.get(), n);
  }

 private:
  ZSTD_CCtx* c_;
  bool ready_ = false;
  std::unique_ptr<char[]> out_;
  std::size_t room_ = 0;
};

// A thread's decompressing context, made once.
ZSTD_DCtx* ReadingContext() {
  struct Owned {
    ZSTD_DCtx* d = ZSTD_createDCtx();
    ~Owned() { ZSTD_freeDCtx(d); }
  };
  thread_local Owned context;
  return context.d;
}

// Appends a page to `out` as the pack stores it: its sizes, its head as it is (the PDF reads every
// page's size from it before the pages, and a head read needs no decompressing), the rest
// compressed. False when it cannot be compressed.
bool CompressPage(const std::string& page, std::string& out) {
  thread_local PageStream stream;
  const std::size_t head = std::min(kRawHead, page.size());
  // Compressed in the stream's room and copied: room for the bound made in `out` would be cleared
  // first, several times what the page compresses to.
  const std::optional<std::string_view> rest = stream.Compress(page.data() + head, page.size() - head);
  if (!rest) return false;
  const std::size_t stored = head + rest->size();
  char sizes[8];
  PutLittle32(sizes, static_cast<std::uint32_t>(page.size()));
  PutLittle32(sizes + 4, static_cast<std::uint32_t>(stored));
  out.reserve(out.size() + 8 + stored);
  out.append(sizes, 8);
  out.append(page.data(), head);
  out.append(*rest);
  return true;
}

// The pack and page a packed page's name gives; nullopt when it is no such name.
std::optional<std::pair<int, std::size_t>> PackedName(const std::filesystem::path& name) {
  return PackedPageNumber(name.native());
}

// The pack of a packed page, which holds the page; throws RunFolderError when it is gone.
std::shared_ptr<RunFolder::Pack> PackOf(const std::filesystem::path& name, int id, std::size_t n) {
  std::shared_ptr<RunFolder::Pack> pack;
  {
    std::lock_guard<std::mutex> lock(packsMutex);
    auto it = Packs().find(id);
    if (it != Packs().end()) pack = it->second;
  }
  if (!pack) throw RunFolderError("the page " + name.string() + " is gone: its report run has ended");
  std::lock_guard<std::mutex> lock(pack->m);
  if (n > pack->given) throw RunFolderError("no page " + name.string() + " in its run");
  return pack;
}

}  // namespace

void RunFolder::Pack::AddSpot(std::uint64_t at, std::uint32_t size) {
  const std::size_t n = sizes.size();
  if (stretches.empty() || at != following || n - stretches.back().first >= kStretchPages) {
    stretches.push_back({n, at});
  }
  sizes.push_back(size);
  following = at + size;
}

RunFolder::Pack::Spot RunFolder::Pack::SpotOf(std::size_t n) const {
  const std::size_t page = n - 1;
  if (!moved.empty()) {
    if (const auto it = moved.find(page); it != moved.end()) return it->second;
  }
  const auto stretch = std::upper_bound(stretches.begin(), stretches.end(), page,
                                        [](std::size_t p, const Stretch& s) { return p < s.first; }) -
                       1;
  Spot spot{stretch->at, sizes[page]};
  const auto to = sizes.begin() + static_cast<std::ptrdiff_t>(page);
  for (auto it = sizes.begin() + static_cast<std::ptrdiff_t>(stretch->first); it != to; ++it) spot.at += *it;
  return spot;
}

std::string RunFolder::Pack::Append(const std::string& bytes, std::uint64_t& at) {
  {
    std::lock_guard<std::mutex> lock(m);
    at = end;
    end += bytes.size();
  }
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  std::uint64_t to = at;
  while (left > 0) {
    const ssize_t n = ::pwrite(fd, p, left, static_cast<off_t>(to));
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
      to += static_cast<std::uint64_t>(n);
    } else if (n == 0 || errno != EINTR) {
      return "cannot write the page file " + file.string() + ": " + std::strerror(n == 0 ? ENOSPC : errno);
    }
  }
  return {};
}

bool RunFolder::Pack::Due() const {
  return queue.size() >= kBatchPages || (!queue.empty() && (waiting > 0 || stop));
}

void RunFolder::Pack::AwaitWritten(std::unique_lock<std::mutex>& lock, std::size_t n) {
  const auto done = [&] { return Written() >= n || !error.empty(); };
  if (done()) return;
  // The page may be in a batch not yet full: the compressors take what is queued while a reader waits.
  ++waiting;
  work.notify_all();
  written.wait(lock, done);
  --waiting;
}

void RunFolder::Pack::Compress() {
  std::vector<Queued> pages;
  std::vector<std::pair<std::size_t, Compressed>> done;
  for (;;) {
    pages.clear();
    {
      std::unique_lock<std::mutex> lock(m);
      work.wait(lock, [&] { return stop || Due(); });
      if (queue.empty()) return;
      // A batch of consecutive pages, which the writer takes one after the other.
      const std::size_t n = std::min(queue.size(), kBatchPages);
      for (std::size_t i = 0; i < n; ++i) {
        pages.push_back(std::move(queue.front()));
        queue.pop_front();
      }
    }
    done.clear();
    for (Queued& page : pages) {
      Compressed out;
      try {
        if (page.picture) page.bytes = EncodePage(*page.picture);
        if (!CompressPage(page.bytes, out.bytes)) out.bytes.clear();
      } catch (const std::exception&) {
        out.bytes.clear();
      }
      done.emplace_back(page.n, std::move(out));
    }
    {
      std::lock_guard<std::mutex> lock(m);
      for (auto& [n, out] : done) compressed.emplace(n, std::move(out));
      // Only the page next in turn lets the writer go on: the batch's first, when it is.
      if (done.front().first == taken + 1) ready.notify_one();
      for (Queued& page : pages) {
        if (page.picture && used.size() < kQueuedPages) used.push_back(std::move(*page.picture));
      }
    }
    // The pictures not handed back (the drawing thread took none for a while) go here.
    pages.clear();
  }
}

void RunFolder::Pack::Write() {
  std::string out;                  // compressed pages not yet written
  std::vector<std::uint32_t> done;  // their sizes
  std::string failed;
  const auto flush = [&] {
    std::uint64_t at = 0;
    if (failed.empty()) failed = Append(out, at);
    out.clear();
    std::lock_guard<std::mutex> lock(m);
    if (failed.empty()) {
      for (const std::uint32_t size : done) {
        AddSpot(at, size);
        at += size;
      }
    } else if (error.empty()) {
      error = failed;
      room.notify_all();
    }
    done.clear();
    written.notify_all();
  };
  for (;;) {
    Compressed page;
    {
      std::unique_lock<std::mutex> lock(m);
      const auto next = [&] { return compressed.find(taken + 1); };
      if (next() == compressed.end() && !out.empty()) {
        // The next page is not ready: what is compressed goes to the file, where a reader may want it.
        lock.unlock();
        flush();
        continue;
      }
      ready.wait(lock, [&] { return next() != compressed.end() || (stop && taken == given); });
      const auto it = next();
      if (it == compressed.end()) break;
      page = std::move(it->second);
      compressed.erase(it);
      ++taken;
      room.notify_all();
    }
    if (!failed.empty()) continue;
    if (page.bytes.empty()) {
      failed = "cannot compress a page for " + file.string();
      continue;
    }
    done.push_back(static_cast<std::uint32_t>(page.bytes.size()));
    out += page.bytes;
    if (out.size() >= (std::size_t{1} << 20)) flush();
  }
  if (!out.empty() || !failed.empty()) flush();
}

RunFolder::RunFolder(const std::filesystem::path& base, std::string_view prefix) {
  // Without a base, the environment's temporary folder (platform/env/env.h).
  const std::filesystem::path dir = base.empty() ? env::TemporaryRoot() : base;
  // The folders of runs that were killed go first; this run's name carries its process id, so that
  // a later run can tell it from a running one's.
  env::RemoveLeftBehind(dir, prefix);
  // Made with mode 0700 under a name no other process can have taken, and held (inUse_) before that
  // name appears: no other run ever sees it unheld.
  try {
    path_ = env::MakeOwnedFolder(dir, prefix, inUse_);
  } catch (const std::filesystem::filesystem_error& e) {
    throw RunFolderError("cannot create a temporary folder in " + dir.string() + ": " + e.code().message());
  }
  owned_ = true;
}

RunFolder::~RunFolder() {
  Remove();
}

RunFolder::RunFolder(RunFolder&& other) noexcept
    : path_(std::move(other.path_)),
      owned_(other.owned_),
      pack_(std::move(other.pack_)),
      inUse_(std::move(other.inUse_)) {
  other.owned_ = false;
  other.path_.clear();
}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    owned_ = other.owned_;
    pack_ = std::move(other.pack_);
    inUse_ = std::move(other.inUse_);
    other.owned_ = false;
    other.path_.clear();
  }
  return *this;
}

std::filesystem::path RunFolder::CreatePageFile(int page, int& fd) {
  if (path_.empty()) throw RunFolderError("the run folder has been removed or handed over");
  char number[16];
  std::snprintf(number, sizeof number, "%04d", page);
  for (int attempt = 1; attempt < 1000; ++attempt) {
    std::string name = std::string("page") + number;
    if (attempt > 1) name += "-" + std::to_string(attempt);
    name += ".plp";
    std::filesystem::path file = path_ / name;
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return file;
    if (errno != EEXIST) {
      throw RunFolderError("cannot create the page file " + file.string() + ": " + std::strerror(errno));
    }
  }
  throw RunFolderError("no free page file name in " + path_.string());
}

std::filesystem::path RunFolder::NextPageFileName(int page) {
  int fd = -1;
  std::filesystem::path file = CreatePageFile(page, fd);
  ::close(fd);
  return file;
}

std::filesystem::path RunFolder::WriteNextPage(int page, std::string_view bytes) {
  int fd = -1;
  std::filesystem::path file = CreatePageFile(page, fd);
  // Written once through the descriptor that created the file: reopening it truncating would make
  // some file systems (ext4's replace-by-truncate heuristic) push every page to disk on close.
  int error = 0;
  while (error == 0 && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      error = n == 0 ? ENOSPC : errno;
    }
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    throw RunFolderError("cannot write the page file " + file.string() + ": " + std::strerror(error));
  }
  return file;
}

int RunFolder::FilePages() {
  return filePages.load(std::memory_order_relaxed);
}

void RunFolder::SetFilePages(int pages) {
  filePages.store(pages, std::memory_order_relaxed);
}

std::filesystem::path RunFolder::KeepPage(int page, std::string bytes) {
  if (page <= FilePages() && !pack_) return WriteNextPage(page, bytes);
  return PackPage(std::move(bytes));
}

std::filesystem::path RunFolder::KeepPage(int page, PagePicture picture, PagePicture* used) {
  if (page <= FilePages() && !pack_) {
    std::filesystem::path file = WriteNextPage(page, EncodePage(picture));
    if (used != nullptr) *used = std::move(picture);
    return file;
  }
  return PackPage(std::move(picture), used);
}

std::filesystem::path RunFolder::PackPage(std::string bytes) {
  return HandToPack(std::move(bytes), std::nullopt, nullptr);
}

std::filesystem::path RunFolder::PackPage(PagePicture picture, PagePicture* used) {
  return HandToPack({}, std::move(picture), used);
}

std::filesystem::path RunFolder::HandToPack(std::string bytes, std::optional<PagePicture> picture,
                                            PagePicture* used) {
  if (path_.empty()) throw RunFolderError("the run folder has been removed or handed over");
  if (bytes.size() > UINT32_MAX) throw RunFolderError("a page is too large for the page pack");
  if (!pack_) {
    auto pack = std::make_shared<RunFolder::Pack>();
    pack->file = path_ / "pages.plpk";
    pack->fd = ::open(pack->file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (pack->fd < 0) {
      throw RunFolderError("cannot create the page file " + pack->file.string() + ": " +
                           std::strerror(errno));
    }
    pack->readFd = ::open(pack->file.c_str(), O_RDONLY | O_CLOEXEC);
    if (pack->readFd < 0) {
      const int error = errno;
      ::close(pack->fd);
      throw RunFolderError("cannot read the page file " + pack->file.string() + ": " + std::strerror(error));
    }
    {
      std::lock_guard<std::mutex> lock(packsMutex);
      pack->id = ++lastPack;
      Packs().emplace(pack->id, pack);
    }
    pack_ = std::move(pack);
    RunFolder::Pack* p = pack_.get();
    p->threads.Run([p] { p->Write(); });
    for (int i = CompressingThreads(); i > 0; --i) p->threads.Run([p] { p->Compress(); });
  }
  RunFolder::Pack& p = *pack_;
  std::unique_lock<std::mutex> lock(p.m);
  p.room.wait(lock, [&] { return p.given - p.taken < kQueuedPages || !p.error.empty(); });
  if (!p.error.empty()) throw RunFolderError(p.error);
  const std::size_t n = ++p.given;
  p.queue.push_back({n, std::move(bytes), std::move(picture)});
  if (p.Due()) p.work.notify_one();
  if (used != nullptr && !p.used.empty()) {
    *used = std::move(p.used.back());
    p.used.pop_back();
  }
  lock.unlock();
  return PackedPageName(p.id, n);
}

namespace {

// Waits for a stopped pack's threads: every page handed in is written.
void JoinPack(RunFolder::Pack& pack) {
  pack.threads.Wait();
}

}  // namespace

void RunFolder::ClosePack() noexcept {
  if (!pack_) return;
  {
    std::lock_guard<std::mutex> lock(pack_->m);
    pack_->stop = true;
    pack_->work.notify_all();
    pack_->ready.notify_all();
  }
  JoinPack(*pack_);
  {
    std::lock_guard<std::mutex> lock(packsMutex);
    Packs().erase(pack_->id);
  }
  ::close(pack_->fd);
  ::close(pack_->readFd);
  pack_.reset();
}

namespace {

RunFolderError CannotReadBack(const std::filesystem::path& name, const RunFolder::Pack& pack) {
  return RunFolderError("the page " + name.string() + " cannot be read back from " + pack.file.string());
}

// Room for `n` bytes at the start of `buffer`, which only grows: a buffer read into page after
// page is neither allocated nor cleared again.
char* RoomFor(std::string& buffer, std::size_t n) {
  if (buffer.size() < n) buffer.resize(n);
  return buffer.data();
}

// Reads a packed page as its pack stores it, with its 8 bytes of sizes, or only its first `limit`
// bytes, into the start of `buffer` (RoomFor) and answers how many; the pack is kept in `pack`.
std::size_t ReadStored(const std::filesystem::path& name, std::shared_ptr<RunFolder::Pack>& pack,
                       std::string& buffer, std::size_t limit = SIZE_MAX) {
  const auto packed = PackedName(name);
  // Named apart, not bound as a pair: a lambda below reads n (clang 14 captures no binding).
  const auto id = packed->first;
  const auto n = packed->second;
  pack = PackOf(name, id, n);
  RunFolder::Pack::Spot spot;
  {
    std::unique_lock<std::mutex> lock(pack->m);
    pack->AwaitWritten(lock, n);
    if (pack->Written() < n) throw RunFolderError(pack->error);
    spot = pack->SpotOf(n);
  }
  const std::size_t size = std::min<std::size_t>(spot.size, limit);
  char* const bytes = RoomFor(buffer, size);
  std::size_t got = 0;
  // The pack's own read descriptor: a page costs one read, no open.
  while (got < size) {
    const ssize_t k = ::pread(pack->readFd, bytes + got, size - got, static_cast<off_t>(spot.at + got));
    if (k > 0) {
      got += static_cast<std::size_t>(k);
    } else if (k == 0 || errno != EINTR) {
      break;
    }
  }
  const auto* head = reinterpret_cast<const unsigned char*>(bytes);
  if (got != size || got < 8 || Little32(head + 4) != spot.size - 8 ||
      std::min<std::size_t>(Little32(head), kRawHead) > spot.size - 8) {
    throw CannotReadBack(name, *pack);
  }
  return size;
}

// The page of `stored` (a whole page as its pack stores it, `size` bytes) into the start of `out`
// (RoomFor); answers the page's size.
std::size_t Unpack(const std::filesystem::path& name, const RunFolder::Pack& pack, const std::string& stored,
                   std::size_t size, std::string& out) {
  const auto* at = reinterpret_cast<const unsigned char*>(stored.data());
  const std::size_t page = Little32(at);
  char* const bytes = RoomFor(out, page);
  const std::size_t head = std::min(kRawHead, page);
  std::memcpy(bytes, at + 8, head);
  // The frame's checksum is checked as it is read.
  const std::size_t rest =
      ZSTD_decompressDCtx(ReadingContext(), bytes + head, page - head, at + 8 + head, size - 8 - head);
  if (ZSTD_isError(rest) || head + rest != page) throw CannotReadBack(name, pack);
  return page;
}

}  // namespace

std::optional<std::string> ReadPackedPage(const std::filesystem::path& name) {
  if (!PackedName(name)) return std::nullopt;
  std::shared_ptr<RunFolder::Pack> pack;
  std::string stored;
  const std::size_t size = ReadStored(name, pack, stored);
  std::string bytes;
  bytes.resize(Unpack(name, *pack, stored, size, bytes));
  return bytes;
}

std::optional<std::string_view> ReadPackedPageInto(const std::filesystem::path& name, std::string& room) {
  if (!PackedName(name)) return std::nullopt;
  std::shared_ptr<RunFolder::Pack> pack;
  // The thread's own buffer for the stored bytes, kept from one page to the next.
  thread_local std::string stored;
  const std::size_t size = ReadStored(name, pack, stored);
  // The room is taken after Unpack, which may have grown it.
  const std::size_t page = Unpack(name, *pack, stored, size, room);
  return std::string_view(room.data(), page);
}

std::optional<std::string> ReadPackedPageHead(const std::filesystem::path& name, std::size_t size) {
  if (!PackedName(name)) return std::nullopt;
  if (size > kRawHead) {
    std::optional<std::string> whole = ReadPackedPage(name);
    if (whole->size() > size) whole->resize(size);
    return whole;
  }
  // The head is stored as it is: only it is read.
  std::shared_ptr<RunFolder::Pack> pack;
  std::string stored;
  ReadStored(name, pack, stored, 8 + kRawHead);
  const auto* at = reinterpret_cast<const unsigned char*>(stored.data());
  return stored.substr(8, std::min<std::size_t>(size, Little32(at)));
}

bool WritePackedPage(const std::filesystem::path& name, const std::string& bytes) {
  const auto packed = PackedName(name);
  if (!packed) return false;
  // Named apart, not bound as a pair: a lambda below reads n (clang 14 captures no binding).
  const auto id = packed->first;
  const auto n = packed->second;
  const std::shared_ptr<RunFolder::Pack> pack = PackOf(name, id, n);
  std::string out;
  if (!CompressPage(bytes, out)) throw RunFolderError("cannot compress the page " + name.string());
  {
    // Its first writing stays behind: a reader never sees it after this one.
    std::unique_lock<std::mutex> lock(pack->m);
    pack->AwaitWritten(lock, n);
    if (pack->Written() < n) throw RunFolderError(pack->error);
  }
  std::uint64_t at = 0;
  if (std::string failed = pack->Append(out, at); !failed.empty()) throw RunFolderError(failed);
  std::lock_guard<std::mutex> lock(pack->m);
  pack->moved[n - 1] = {at, static_cast<std::uint32_t>(out.size())};
  return true;
}

std::filesystem::path RunFolder::Release() {
  if (pack_) {
    // The pages are all written and the pack stays with the process.
    {
      std::lock_guard<std::mutex> lock(pack_->m);
      pack_->stop = true;
      pack_->work.notify_all();
      pack_->ready.notify_all();
    }
    JoinPack(*pack_);
    pack_.reset();
  }
  owned_ = false;
  return path_;
}

void RunFolder::Remove() noexcept {
  ClosePack();
  if (owned_ && !path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  owned_ = false;
  inUse_ = {};
}

void WritePageFile(const std::filesystem::path& path, const PagePicture& page) {
  const std::string bytes = EncodePage(page);
  try {
    if (WritePackedPage(path, bytes)) return;
  } catch (const RunFolderError& e) {
    throw PageFileError(e.what());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw PageFileError("cannot write the page file " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) throw PageFileError("cannot write the page file " + path.string() + " (disk full?)");
}

PagePicture ReadPageFile(const std::filesystem::path& path) {
  std::optional<std::string> packed;
  try {
    packed = ReadPackedPage(path);
  } catch (const RunFolderError& e) {
    throw PageFileError(e.what());
  }
  if (packed) return DecodePage(*packed, path.string());
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PageFileError("cannot read the page file " + path.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return DecodePage(buffer.str(), path.string());
}

std::optional<PageHeader> ReadPageHeader(const std::filesystem::path& path) {
  try {
    if (std::optional<std::string> packed = ReadPackedPage(path))
      return DecodePage(*packed, path.string()).header;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(kPageHeaderSize, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.gcount() != static_cast<std::streamsize>(kPageHeaderSize)) return std::nullopt;
  return DecodePageHeader(bytes, path.string());
}

std::string DumpPages(const core::PageList& pageFiles) {
  std::string out;
  for (const auto& f : pageFiles) out += DumpPage(ReadPageFile(f));
  return out;
}

}  // namespace plr::report
