#include "platform/data/sqlite/page_checks.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace plr::data::sqlite {

namespace {

// What a database header says about its pages: their size and the bytes each reserves at its end.
struct PageLayout {
  int pageSize = 0;
  int reserved = 0;
};

PageLayout LayoutOf(const unsigned char* header) {
  PageLayout l;
  const int size = (header[16] << 8) | header[17];
  l.pageSize = size == 1 ? 65536 : size;
  l.reserved = header[20];
  return l;
}

bool Checked(const PageLayout& l) {
  return l.reserved == kChecksumBytes && l.pageSize >= 512;
}

bool PageSound(const unsigned char* page, std::size_t size, std::uint32_t pageNumber) {
  const std::uint64_t sum = PageChecksum(page, size, pageNumber);
  return std::memcmp(&sum, page + size - kChecksumBytes, kChecksumBytes) == 0;
}

// A file of the database engine with its pages checked: the engine's own file follows this header
// in the same block (the layer's szOsFile covers both).
struct CheckedFile {
  sqlite3_file base;
  sqlite3_file* real;
  bool database;  // the main database file (not its log, journal or a temporary file)
  PageLayout layout;
};

sqlite3_vfs* Parent(sqlite3_vfs* vfs) {
  return static_cast<sqlite3_vfs*>(vfs->pAppData);
}
CheckedFile* Of(sqlite3_file* f) {
  return reinterpret_cast<CheckedFile*>(f);
}
sqlite3_file* Real(sqlite3_file* f) {
  return Of(f)->real;
}

// Whether a read or write of `amount` bytes at `offset` is a whole page of a checked database.
bool WholePage(const CheckedFile* f, int amount, sqlite3_int64 offset) {
  return f->database && Checked(f->layout) && amount == f->layout.pageSize && offset % amount == 0;
}
std::uint32_t PageAt(sqlite3_int64 offset, int pageSize) {
  return static_cast<std::uint32_t>(offset / pageSize + 1);
}

int Close(sqlite3_file* f) {
  return Real(f)->pMethods->xClose(Real(f));
}

int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  CheckedFile* c = Of(f);
  const int rc = c->real->pMethods->xRead(c->real, buffer, amount, offset);
  if (rc != SQLITE_OK || !c->database) return rc;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  if (offset == 0 && amount >= 100) c->layout = LayoutOf(bytes);
  if (WholePage(c, amount, offset) &&
      !PageSound(bytes, static_cast<std::size_t>(amount), PageAt(offset, amount)))
    return SQLITE_IOERR_DATA;
  return SQLITE_OK;
}

int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  CheckedFile* c = Of(f);
  if (c->database && offset == 0 && amount >= 100)
    c->layout = LayoutOf(static_cast<const unsigned char*>(buffer));
  if (!WholePage(c, amount, offset)) return c->real->pMethods->xWrite(c->real, buffer, amount, offset);
  // The engine's page stays as it is; the copy written carries its checksum.
  thread_local std::vector<unsigned char> page;
  page.assign(static_cast<const unsigned char*>(buffer), static_cast<const unsigned char*>(buffer) + amount);
  const std::uint64_t sum = PageChecksum(page.data(), page.size(), PageAt(offset, amount));
  std::memcpy(page.data() + page.size() - kChecksumBytes, &sum, kChecksumBytes);
  return c->real->pMethods->xWrite(c->real, page.data(), amount, offset);
}

int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int lock) {
  return Real(f)->pMethods->xLock(Real(f), lock);
}
int Unlock(sqlite3_file* f, int lock) {
  return Real(f)->pMethods->xUnlock(Real(f), lock);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
  return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
  Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
  return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}

// Pages read through the file's mapping are checked as those read by a call.
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  CheckedFile* c = Of(f);
  const int rc = c->real->pMethods->xFetch(c->real, offset, amount, out);
  if (rc != SQLITE_OK || *out == nullptr || !WholePage(c, amount, offset)) return rc;
  if (PageSound(static_cast<const unsigned char*>(*out), static_cast<std::size_t>(amount),
                PageAt(offset, amount)))
    return SQLITE_OK;
  c->real->pMethods->xUnfetch(c->real, offset, *out);
  *out = nullptr;
  return SQLITE_IOERR_DATA;
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
}

const sqlite3_io_methods kMethods = {3,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     Fetch,
                                     Unfetch};

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  CheckedFile* c = Of(file);
  c->real = reinterpret_cast<sqlite3_file*>(c + 1);
  c->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  c->layout = {};
  const int rc = Parent(vfs)->xOpen(Parent(vfs), name, c->real, flags, outFlags);
  if (rc != SQLITE_OK) {
    file->pMethods = nullptr;
    return rc;
  }
  if (c->real->pMethods->iVersion < 3) {
    c->real->pMethods->xClose(c->real);
    file->pMethods = nullptr;
    return SQLITE_CANTOPEN;
  }
  file->pMethods = &kMethods;
  if (c->database) {
    unsigned char header[100];
    if (c->real->pMethods->xRead(c->real, header, sizeof header, 0) == SQLITE_OK)
      c->layout = LayoutOf(header);
  }
  return SQLITE_OK;
}

sqlite3_vfs checkedVfs;

// Reads every page of the file by plain read calls and verifies its checksum: false when a page
// failed (`page` says which) and kept failing when read again. A page a checkpoint is writing as it
// is read may be torn, and one may be passed over until it is written: such a failure is only a
// suspicion, settled by a read through the engine (SweepThroughTheEngine). `stop` ends it early.
enum class RawResult { kSound, kSuspect, kStopped };
RawResult SweepFile(const std::filesystem::path& path, const bool& stop, std::mutex& mu,
                    std::uint32_t& page) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return RawResult::kStopped;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  unsigned char header[100];
  if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
    return RawResult::kStopped;
  const PageLayout layout = LayoutOf(header);
  if (!Checked(layout)) return RawResult::kStopped;
  const auto pageSize = static_cast<std::size_t>(layout.pageSize);
  // The page the engine's lock byte falls in (at 1 GiB) is never written.
  const auto lockPage = static_cast<std::uint32_t>(0x40000000 / pageSize + 1);
  const std::size_t pagesARead = std::max<std::size_t>(1, (std::size_t{1} << 20) / pageSize);
  std::vector<unsigned char> chunk(pagesARead * pageSize);
  for (std::uint32_t first = 1;; first += static_cast<std::uint32_t>(pagesARead)) {
    {
      std::lock_guard lock(mu);
      if (stop) return RawResult::kStopped;
    }
    const off_t at = static_cast<off_t>(first - 1) * static_cast<off_t>(pageSize);
    const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), at);
    if (n < 0) return RawResult::kStopped;
    const std::size_t pages = static_cast<std::size_t>(n) / pageSize;
    for (std::size_t i = 0; i < pages; ++i) {
      const auto number = static_cast<std::uint32_t>(first + i);
      if (number == lockPage || PageSound(chunk.data() + i * pageSize, pageSize, number)) continue;
      page = number;
      return RawResult::kSuspect;
    }
    if (pages < pagesARead) return RawResult::kSound;
  }
}

}  // namespace

std::uint64_t PageChecksum(const unsigned char* page, std::size_t size, std::uint32_t pageNumber) {
  // Two running sums of the page's 64-bit words (a Fletcher sum), the second of the first, started
  // from the page number so that a sound page written in the wrong place does not pass:
  //   a = number; b = K; for each word w: a += w; b += a;
  // Every page read is checked, so the sum is taken eight words at a time in independent lanes
  // (four registers of two lanes): lane j keeps s_j, the sum of its words so far, and t_j, the sum
  // of its s_j before each block. For the first 8n words that gives Σ w = Σ s_j and
  // Σ i·w_i = Σ_j 8·((n − 1)·s_j − t_j) + j·s_j, from which a and b follow in wrapping arithmetic;
  // the words past the last block take the loop above. The result is the loop's, bit for bit.
  using Lanes = std::uint64_t __attribute__((vector_size(16)));
  constexpr std::size_t kRegisters = 4, kLanes = 2 * kRegisters;
  std::uint64_t a = pageNumber;
  std::uint64_t b = 0x9E3779B97F4A7C15ULL;
  const std::size_t words = (size - kChecksumBytes) / 8;
  const std::size_t blocks = words / kLanes;
  Lanes s[kRegisters] = {}, t[kRegisters] = {};
  for (std::size_t k = 0; k < blocks; ++k) {
    for (std::size_t r = 0; r < kRegisters; ++r) {
      Lanes w;
      std::memcpy(&w, page + (k * kLanes + 2 * r) * 8, 16);
      t[r] += s[r];
      s[r] += w;
    }
  }
  const std::uint64_t n = blocks;
  std::uint64_t sum = 0, weighted = 0;  // Σ w_i and Σ i·w_i over the blocks
  for (std::uint64_t j = 0; j < kLanes; ++j) {
    const std::uint64_t sj = s[j / 2][j % 2], tj = t[j / 2][j % 2];
    sum += sj;
    weighted += kLanes * ((n - 1) * sj - tj) + j * sj;
  }
  const std::uint64_t done = kLanes * n;
  b += done * a + done * sum - weighted;  // Σ over the blocks' words of a after each: (done − i)·w_i
  a += sum;
  for (std::size_t i = done; i < words; ++i) {
    std::uint64_t w;
    std::memcpy(&w, page + i * 8, 8);
    a += w;
    b += a;
  }
  return a ^ ((b << 32) | (b >> 32));
}

void InstallPageChecks() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* parent = sqlite3_vfs_find(nullptr);
    checkedVfs = *parent;
    checkedVfs.szOsFile = static_cast<int>(sizeof(CheckedFile)) + parent->szOsFile;
    checkedVfs.zName = "plr-checked";
    checkedVfs.pNext = nullptr;
    checkedVfs.pAppData = parent;
    checkedVfs.xOpen = Open;
    checkedVfs.xDelete = [](sqlite3_vfs* v, const char* n, int sync) {
      return Parent(v)->xDelete(Parent(v), n, sync);
    };
    checkedVfs.xAccess = [](sqlite3_vfs* v, const char* n, int flags, int* out) {
      return Parent(v)->xAccess(Parent(v), n, flags, out);
    };
    checkedVfs.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
      return Parent(v)->xFullPathname(Parent(v), n, size, out);
    };
    checkedVfs.xDlOpen = [](sqlite3_vfs* v, const char* n) { return Parent(v)->xDlOpen(Parent(v), n); };
    checkedVfs.xDlError = [](sqlite3_vfs* v, int n, char* out) { Parent(v)->xDlError(Parent(v), n, out); };
    checkedVfs.xDlSym = [](sqlite3_vfs* v, void* h, const char* s) {
      return Parent(v)->xDlSym(Parent(v), h, s);
    };
    checkedVfs.xDlClose = [](sqlite3_vfs* v, void* h) { Parent(v)->xDlClose(Parent(v), h); };
    checkedVfs.xRandomness = [](sqlite3_vfs* v, int n, char* out) {
      return Parent(v)->xRandomness(Parent(v), n, out);
    };
    checkedVfs.xSleep = [](sqlite3_vfs* v, int us) { return Parent(v)->xSleep(Parent(v), us); };
    checkedVfs.xCurrentTime = [](sqlite3_vfs* v, double* out) {
      return Parent(v)->xCurrentTime(Parent(v), out);
    };
    checkedVfs.xGetLastError = [](sqlite3_vfs* v, int n, char* out) {
      return Parent(v)->xGetLastError(Parent(v), n, out);
    };
    checkedVfs.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* out) {
      return Parent(v)->xCurrentTimeInt64(Parent(v), out);
    };
    checkedVfs.xSetSystemCall = [](sqlite3_vfs* v, const char* n, sqlite3_syscall_ptr p) {
      return Parent(v)->xSetSystemCall(Parent(v), n, p);
    };
    checkedVfs.xGetSystemCall = [](sqlite3_vfs* v, const char* n) {
      return Parent(v)->xGetSystemCall(Parent(v), n);
    };
    checkedVfs.xNextSystemCall = [](sqlite3_vfs* v, const char* n) {
      return Parent(v)->xNextSystemCall(Parent(v), n);
    };
    sqlite3_vfs_register(&checkedVfs, 1);
  });
}

bool StampPageChecks(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char header[100];
  bool ok = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  const PageLayout layout = ok ? LayoutOf(header) : PageLayout{};
  ok = ok && Checked(layout);
  const auto pageSize = static_cast<std::size_t>(ok ? layout.pageSize : 512);
  std::vector<unsigned char> page(pageSize);
  for (std::uint32_t number = 1; ok; ++number) {
    const off_t at = static_cast<off_t>(number - 1) * static_cast<off_t>(pageSize);
    const ssize_t n = ::pread(fd, page.data(), pageSize, at);
    if (n == 0) break;
    ok = n == static_cast<ssize_t>(pageSize);
    if (!ok) break;
    const std::uint64_t sum = PageChecksum(page.data(), pageSize, number);
    std::memcpy(page.data() + pageSize - kChecksumBytes, &sum, kChecksumBytes);
    ok = ::pwrite(fd, page.data() + pageSize - kChecksumBytes, kChecksumBytes,
                  at + static_cast<off_t>(pageSize - kChecksumBytes)) == kChecksumBytes;
  }
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool KeepsPageChecks(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char header[100];
  const bool read = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  ::close(fd);
  return read && Checked(LayoutOf(header));
}

PageSweep::PageSweep(std::filesystem::path database, Done done)
    : database_(std::move(database)), done_(std::move(done)), thread_([this] { Run(); }) {}

PageSweep::~PageSweep() {
  if (::getpid() != owner_) {
    // A forked child has a copy of this object but not its thread: it is left as it is.
    (void)new std::thread(std::move(thread_));
    return;
  }
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    if (db_ != nullptr) sqlite3_interrupt(db_);
  }
  thread_.join();
}

void PageSweep::Run() {
  std::string finding;
  std::uint32_t suspect = 0;
  SweepResult result = SweepResult::kStopped;
  switch (SweepFile(database_, stopped_, mu_, suspect)) {
    case RawResult::kSound:
      result = SweepResult::kSound;
      break;
    case RawResult::kSuspect:
      result = SweepThroughTheEngine(finding);
      if (result == SweepResult::kDamaged && finding.empty())
        finding = "page " + std::to_string(suspect) + " does not match its checksum";
      break;
    case RawResult::kStopped:
      break;
  }
  done_(result, finding);
  std::lock_guard lock(mu_);
  finished_ = true;
  ended_.notify_all();
}

// Reads every page of every table and index through the engine, on a read connection of its own
// (one snapshot of the database, its log included), so each page read from the file is verified.
SweepResult PageSweep::SweepThroughTheEngine(std::string& finding) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(database_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  {
    std::lock_guard lock(mu_);
    db_ = db;
    if (stopped_) rc = SQLITE_INTERRUPT;
  }
  SweepResult result = SweepResult::kStopped;
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    // Read calls into a small cache, not the file's mapping: the pages passed over do not stay in
    // the process's memory.
    sqlite3_exec(db, "PRAGMA mmap_size=0; PRAGMA cache_size=-2048", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM dbstat", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    const int primary = rc & 0xFF;
    if (rc == SQLITE_ROW) {
      result = SweepResult::kSound;
    } else if (rc == SQLITE_IOERR_DATA || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
      result = SweepResult::kDamaged;
      if (rc != SQLITE_IOERR_DATA) finding = sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
  }
  {
    std::lock_guard lock(mu_);
    db_ = nullptr;
  }
  sqlite3_close_v2(db);
  return result;
}

void PageSweep::Wait() {
  std::unique_lock lock(mu_);
  ended_.wait(lock, [this] { return finished_; });
}

}  // namespace plr::data::sqlite
