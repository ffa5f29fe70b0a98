#include "platform/data/sqlite/page_checks.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/data/sqlite/checked_pages.h"
#include "platform/data/sqlite/frame_record.h"
#include "platform/data/sqlite/log_file.h"
#include "platform/data/sqlite/log_writes.h"

namespace plr::data::sqlite {

namespace {

// The last checked read of the process that failed: a page number, a frame of the log, or the header.
std::atomic<std::uint32_t> lastFailedPage{0};
std::atomic<std::uint32_t> lastFailedFrame{0};
std::atomic<bool> lastFailedHeader{false};

// A file of the database engine with its pages checked: the engine's own file follows this header
// in the same block (the layer's szOsFile covers both).
struct CheckedFile {
  sqlite3_file base;
  sqlite3_file* real;
  bool database;  // the main database file (not its log, journal or a temporary file)
  // When this is a database's log, the database's file (as its connection has it), else null.
  sqlite3_file* logOf;
  LogWriteState logWrites;
  PageLayout layout;
  // The copy of a page being written, with its checksum: the file's own, made at its first write
  // and freed when it closes (after the engine's last write through it, a checkpoint included).
  unsigned char* copy;
  int copySize;
  std::uint32_t failedPage;   // the last page whose read failed here (0: none)
  std::uint32_t failedFrame;  // the last frame of its log whose read failed (0: none)
  bool failedHeader;          // a read failed on a damaged header
  const char* name;           // the file's name as the engine opened it
  FrameRecord* record;        // the record of a company's file (the file `name`), else null
  // A checkpoint is copying frames of the log into this database file (between the engine's
  // SQLITE_FCNTL_CKPT_START and SQLITE_FCNTL_CKPT_DONE), and the frame it read last: its page, what
  // the record says of it and the sum of its content.
  bool checkpointing;
  bool frameRead;
  std::uint32_t readPage;
  FrameRecord::Seen readSeen;
  std::uint64_t readSum;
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

int PageFailed(CheckedFile* c, std::uint32_t page) {
  c->failedPage = page;
  c->failedFrame = 0;
  lastFailedPage.store(page);
  lastFailedHeader.store(false);
  return SQLITE_IOERR_DATA;
}
int HeaderFailed(CheckedFile* c) {
  c->failedHeader = true;
  lastFailedHeader.store(true);
  return SQLITE_IOERR_DATA;
}

int Close(sqlite3_file* f) {
  CheckedFile* c = Of(f);
  const int rc = c->real->pMethods->xClose(c->real);
  sqlite3_free(c->copy);
  c->copy = nullptr;
  c->copySize = 0;
  return rc;
}

int LogFrameFailed(CheckedFile* c, std::uint32_t frame) {
  c->failedPage = 0;
  c->failedFrame = frame;
  lastFailedFrame.store(frame);
  lastFailedPage.store(0);
  lastFailedHeader.store(false);
  return SQLITE_IOERR_DATA;
}

const sqlite3_io_methods* CheckedMethods();

// The database whose log `c` is, when it keeps page checksums (else null).
CheckedFile* CheckedDatabaseOf(CheckedFile* c) {
  if (c->logOf == nullptr || c->logOf->pMethods != CheckedMethods()) return nullptr;
  CheckedFile* database = Of(c->logOf);
  return Checked(database->layout) && database->record != nullptr ? database : nullptr;
}

// A page read from the log is accepted only when the record's entry of its frame holds it: a frame
// without one was written by another program, one whose content differs from its entry was changed
// in the log. A checkpoint's read is let through: what it copies is judged as it is written.
int ReadLog(CheckedFile* c, void* buffer, int amount, sqlite3_int64 offset) {
  const int rc = c->real->pMethods->xRead(c->real, buffer, amount, offset);
  CheckedFile* database = rc == SQLITE_OK ? CheckedDatabaseOf(c) : nullptr;
  if (database == nullptr) return rc;
  const int pageSize = database->layout.pageSize;
  const sqlite3_int64 frameAt = offset - kFrameHeaderBytes;
  const std::uint32_t index = FrameIndexAt(frameAt, pageSize);
  if (amount != pageSize || index == 0) return SQLITE_OK;
  std::uint32_t page = 0, salt1 = 0, salt2 = 0;
  if (!FrameOf(c->real, frameAt, page, salt1, salt2)) return SQLITE_IOERR_READ;
  const std::uint64_t sum =
      PageChecksum(static_cast<const unsigned char*>(buffer), static_cast<std::size_t>(pageSize), page);
  FrameRecord& record = *database->record;
  const FrameRecord::Seen seen = record.Frame(salt1, salt2, index, page, sum);
  if (database->checkpointing) {
    database->frameRead = true;
    database->readPage = page;
    database->readSeen = seen;
    database->readSum = sum;
    return SQLITE_OK;
  }
  if (seen == FrameRecord::Seen::kMatches) return SQLITE_OK;
  if (seen == FrameRecord::Seen::kDiffers) return LogFrameFailed(database, index);
  record.NoteForeign(page, sum);
  return PageFailed(database, page);
}

int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  CheckedFile* c = Of(f);
  if (c->logOf != nullptr) return ReadLog(c, buffer, amount, offset);
  const int rc = c->real->pMethods->xRead(c->real, buffer, amount, offset);
  if (!c->database) return rc;
  if (rc == SQLITE_IOERR_SHORT_READ && WholePage(c, amount, offset)) {
    // A page wholly past the end is one the engine expects to find blank; one the file ends inside
    // was cut short.
    sqlite3_int64 size = 0;
    if (c->real->pMethods->xFileSize(c->real, &size) == SQLITE_OK && size > offset)
      return PageFailed(c, PageAt(offset, amount));
    return rc;
  }
  if (rc != SQLITE_OK) return rc;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  if (offset == 0 && amount >= 100) c->layout = LayoutOf(bytes);
  if (HeaderDamaged(c->layout)) return HeaderFailed(c);
  if (WholePage(c, amount, offset) &&
      !PageAccepted(c->name, bytes, static_cast<std::size_t>(amount), PageAt(offset, amount)))
    return PageFailed(c, PageAt(offset, amount));
  return SQLITE_OK;
}

// The file's copy of a page being written, of at least `amount` bytes (null when none could be had).
unsigned char* CopyOf(CheckedFile* c, int amount) {
  if (c->copySize < amount) {
    sqlite3_free(c->copy);
    c->copy = static_cast<unsigned char*>(sqlite3_malloc(amount));
    c->copySize = c->copy != nullptr ? amount : 0;
  }
  return c->copy;
}

// A write into the log of a checked database: written as the engine makes it, each frame's page
// entered in the record first (log_writes.h).
int WriteLog(CheckedFile* c, const void* buffer, int amount, sqlite3_int64 offset) {
  CheckedFile* database = CheckedDatabaseOf(c);
  if (database == nullptr) return c->real->pMethods->xWrite(c->real, buffer, amount, offset);
  const int pageSize = database->layout.pageSize;
  unsigned char* scratch = CopyOf(c, 2 * pageSize);
  if (scratch == nullptr) return SQLITE_IOERR_NOMEM;
  return WriteToLog(c->real, database->real, c->logWrites, *database->record, buffer, amount, offset,
                    pageSize, scratch);
}

int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  CheckedFile* c = Of(f);
  if (c->logOf != nullptr) return WriteLog(c, buffer, amount, offset);
  if (c->database && offset == 0 && amount >= 100)
    c->layout = LayoutOf(static_cast<const unsigned char*>(buffer));
  if (!WholePage(c, amount, offset)) return c->real->pMethods->xWrite(c->real, buffer, amount, offset);
  const auto size = static_cast<std::size_t>(amount);
  const std::uint32_t number = PageAt(offset, amount);
  const std::uint64_t sum = PageChecksum(static_cast<const unsigned char*>(buffer), size, number);
  if (c->checkpointing && c->name != nullptr) {
    // A checkpoint copies the frame it read last: stamped only when the record's entry of that frame
    // holds this page; otherwise it goes in as it is, and reads of it fail until an administrator
    // accepts it (another program's page) or it is restored (a frame changed in the log).
    const bool vouched = c->frameRead && c->readPage == number && c->readSum == sum &&
                         c->readSeen == FrameRecord::Seen::kMatches;
    const bool foreign = !c->frameRead || c->readSeen == FrameRecord::Seen::kNone;
    c->frameRead = false;
    if (!vouched) {
      // Its stamp is made to fail whatever the page's reserved bytes held (a plain client that wrote
      // an earlier content back keeps that content's stamp).
      if (CopyOf(c, amount) == nullptr) return SQLITE_IOERR_NOMEM;
      std::memcpy(c->copy, buffer, size);
      const std::uint64_t failing = ~sum;
      std::memcpy(c->copy + size - kChecksumBytes, &failing, kChecksumBytes);
      if (foreign) c->record->NoteForeign(number, sum);
      return c->real->pMethods->xWrite(c->real, c->copy, amount, offset);
    }
  }
  // The engine's page stays as it is; the copy written carries its checksum.
  if (CopyOf(c, amount) == nullptr) return SQLITE_IOERR_NOMEM;
  std::memcpy(c->copy, buffer, size);
  std::memcpy(c->copy + size - kChecksumBytes, &sum, kChecksumBytes);
  return c->real->pMethods->xWrite(c->real, c->copy, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  ForgetLogWrites(Of(f)->logWrites);
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  if (CheckedFile* database = CheckedDatabaseOf(Of(f)); database != nullptr)
    return SyncLog(Real(f), Of(f)->logWrites, *database->record, flags);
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
  CheckedFile* c = Of(f);
  if (c->database && (op == SQLITE_FCNTL_CKPT_START || op == SQLITE_FCNTL_CKPT_DONE)) {
    c->checkpointing = op == SQLITE_FCNTL_CKPT_START;
    c->frameRead = false;
  }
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
  // The log's write lock (the first of the index's locks) let go: the write transaction ended, committed
  // (the engine's index holds the commit by now) or rolled back. Taken: one begins.
  CheckedFile* c = Of(f);
  const bool writeLock = offset == 0 && (flags & SQLITE_SHM_EXCLUSIVE) != 0 && c->record != nullptr;
  if (writeLock && (flags & SQLITE_SHM_UNLOCK) != 0) c->record->WriteLock(false);
  const int rc = Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
  if (writeLock && rc == SQLITE_OK && (flags & SQLITE_SHM_LOCK) != 0) c->record->WriteLock(true);
  return rc;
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
  *out = nullptr;
  if (c->database && HeaderDamaged(c->layout)) return HeaderFailed(c);
  const int rc = c->real->pMethods->xFetch(c->real, offset, amount, out);
  if (rc != SQLITE_OK || *out == nullptr || !WholePage(c, amount, offset)) return rc;
  if (PageAccepted(c->name, static_cast<const unsigned char*>(*out), static_cast<std::size_t>(amount),
                   PageAt(offset, amount)))
    return SQLITE_OK;
  c->real->pMethods->xUnfetch(c->real, offset, *out);
  *out = nullptr;
  return PageFailed(c, PageAt(offset, amount));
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
const sqlite3_io_methods* CheckedMethods() {
  return &kMethods;
}

// Whether the database file `name` is a company's, the one file workstations share: its log is guarded
// by the record. Any other database (a copy being made, a backup) is written by one process alone, and
// its checkpoints stamp what they copy.
bool Guarded(const char* name) {
  if (name == nullptr) return false;
  const std::string_view path(name);
  const std::size_t slash = path.rfind('/');
  return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == kGuardedDatabaseName;
}

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  CheckedFile* c = Of(file);
  c->real = reinterpret_cast<sqlite3_file*>(c + 1);
  c->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  c->logOf = (flags & SQLITE_OPEN_WAL) != 0 && name != nullptr ? sqlite3_database_file_object(name) : nullptr;
  ForgetLogWrites(c->logWrites);
  c->layout = {};
  c->copy = nullptr;
  c->copySize = 0;
  c->failedPage = 0;
  c->failedFrame = 0;
  c->failedHeader = false;
  c->name = c->database && Guarded(name) ? name : nullptr;
  c->record = c->name != nullptr ? &FrameRecord::For(c->name) : nullptr;
  c->checkpointing = false;
  c->frameRead = false;
  c->readPage = 0;
  c->readSeen = FrameRecord::Seen::kNone;
  c->readSum = 0;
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
std::atomic<PrepareConnection> prepareConnection{nullptr};

}  // namespace

// The engine's file of the main database of `db`, below the checks: its reads are the file's bytes
// as they are, through the descriptor the engine keeps.
sqlite3_file* BelowTheChecks(sqlite3* db) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || f == nullptr ||
      f->pMethods == nullptr)
    return nullptr;
  return f->pMethods == &kMethods ? Real(f) : f;
}
namespace {
CheckedFile* CheckedFileOf(sqlite3* db) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || f == nullptr ||
      f->pMethods != &kMethods)
    return nullptr;
  return Of(f);
}
}  // namespace

std::string FailedReadOf(sqlite3* db) {
  const CheckedFile* c = CheckedFileOf(db);
  if (c == nullptr) return {};
  if (c->failedHeader) return "header";
  if (c->failedFrame != 0) return "log frame " + std::to_string(c->failedFrame);
  return c->failedPage != 0 ? "page " + std::to_string(c->failedPage) : std::string();
}
void ForgetFailedRead(sqlite3* db) {
  if (CheckedFile* c = CheckedFileOf(db); c != nullptr) {
    c->failedPage = 0;
    c->failedFrame = 0;
    c->failedHeader = false;
  }
}

bool ReadHeader(sqlite3_file* f, PageLayout& layout) {
  unsigned char header[100];
  if (f == nullptr || f->pMethods->xRead(f, header, sizeof header, 0) != SQLITE_OK) return false;
  layout = LayoutOf(header);
  return true;
}

// Whether the file's size fits its pages: a whole number of them, and no fewer than its header counts.
bool SizeFits(sqlite3_file* f, const PageLayout& layout) {
  sqlite3_int64 size = 0;
  if (f->pMethods->xFileSize(f, &size) != SQLITE_OK) return true;
  return size % layout.pageSize == 0 &&
         size >= static_cast<sqlite3_int64>(layout.pages) * static_cast<sqlite3_int64>(layout.pageSize);
}

// Whether any page of the file `f` (pages of `layout`'s size) carries a valid checksum in its last
// kChecksumBytes, whatever its header says of them.
bool AnyPageSound(sqlite3_file* f, const PageLayout& layout) {
  const int pageSize = layout.pageSize;
  if (f == nullptr || pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return false;
  sqlite3_int64 size = 0;
  if (f->pMethods->xFileSize(f, &size) != SQLITE_OK) return false;
  const auto lockPage = static_cast<std::uint32_t>(0x40000000 / pageSize + 1);
  std::vector<unsigned char> page(static_cast<std::size_t>(pageSize));
  for (std::uint32_t number = 1; static_cast<sqlite3_int64>(number) * pageSize <= size; ++number) {
    if (number == lockPage) continue;
    const sqlite3_int64 at = static_cast<sqlite3_int64>(number - 1) * pageSize;
    if (f->pMethods->xRead(f, page.data(), pageSize, at) != SQLITE_OK) return false;
    if (PageSound(page.data(), page.size(), number)) return true;
  }
  return false;
}

// A read connection of its own to the database file `path` (through the checks); null when the file
// cannot be opened. The engine keeps the descriptor of a file open while another connection of the
// process holds a lock on it, so closing this one takes no lock from anyone.
sqlite3* OpenForReading(const std::filesystem::path& path, const char* vfs) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, vfs) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  // Whatever else has the company open, this connection never folds the log in as it closes.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (const PrepareConnection prepare = prepareConnection.load(); prepare != nullptr) prepare(db);
  return db;
}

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

void InstallPageChecks(PrepareConnection prepare) {
  if (prepare != nullptr) prepareConnection.store(prepare);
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

HeaderFacts HeaderOf(sqlite3* db) {
  PageLayout layout;
  HeaderFacts facts;
  if (!ReadHeader(BelowTheChecks(db), layout)) return facts;
  facts.read = true;
  facts.checked = Checked(layout);
  facts.marked = layout.marked;
  facts.company = layout.company;
  return facts;
}

HeaderFacts HeaderOf(const std::filesystem::path& path) {
  sqlite3* db = OpenForReading(path);
  if (db == nullptr) return {};
  const HeaderFacts facts = HeaderOf(db);
  sqlite3_close_v2(db);
  return facts;
}

std::string TakeLastFailedRead() {
  const bool header = lastFailedHeader.exchange(false);
  const std::uint32_t page = lastFailedPage.exchange(0);
  const std::uint32_t frame = lastFailedFrame.exchange(0);
  if (header) return "header";
  if (frame != 0) return "log frame " + std::to_string(frame);
  return page != 0 ? "page " + std::to_string(page) : std::string();
}

const char* PlainVfs() {
  return checkedVfs.pAppData != nullptr ? Parent(&checkedVfs)->zName : nullptr;
}

bool ChecksumsUnderAnUncheckedHeader(sqlite3* db) {
  sqlite3_file* f = BelowTheChecks(db);
  PageLayout layout;
  if (!ReadHeader(f, layout) || Checked(layout) || layout.marked) return false;
  return AnyPageSound(f, layout);
}

}  // namespace plr::data::sqlite
