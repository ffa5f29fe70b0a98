#include "platform/data/sqlite/page_checks.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "platform/data/running_count.h"
#include "platform/data/sqlite/frame_record.h"
#include "platform/data/sqlite/log_file.h"
#include "platform/data/sqlite/wal_frames.h"

namespace plr::data::sqlite {

namespace {

std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// What a database header says about its pages: their size, the bytes each reserves at its end,
// whether it carries the mark of a checked company, and the page count when the header vouches for
// it (bytes 92-95 equal the change counter at 24-27).
struct PageLayout {
  int pageSize = 0;
  int reserved = 0;
  bool marked = false;
  std::uint32_t pages = 0;  // 0: not known
};

PageLayout LayoutOf(const unsigned char* header) {
  PageLayout l;
  const int size = (header[16] << 8) | header[17];
  l.pageSize = size == 1 ? 65536 : size;
  l.reserved = header[20];
  l.marked = BigEndian32(header + 68) == kCheckedCompanyId;
  if (BigEndian32(header + 92) == BigEndian32(header + 24)) l.pages = BigEndian32(header + 28);
  return l;
}

bool Checked(const PageLayout& l) {
  return l.reserved == kChecksumBytes && l.pageSize >= 512;
}
// A header that carries the mark of a checked company but no room for the checksum is damaged: the
// file is never read (or rewritten) as an unchecked one.
bool HeaderDamaged(const PageLayout& l) {
  return l.marked && !Checked(l);
}

bool PageSound(const unsigned char* page, std::size_t size, std::uint32_t pageNumber) {
  const std::uint64_t sum = PageChecksum(page, size, pageNumber);
  return std::memcmp(&sum, page + size - kChecksumBytes, kChecksumBytes) == 0;
}

// Whether a page of the database file `database` is accepted: its stamp holds, or (a plain client's
// checkpoint copied it in as the engine had it) the record shows a workstation handed exactly its
// content to the log.
bool PageAccepted(const char* database, const unsigned char* page, std::size_t size,
                  std::uint32_t pageNumber) {
  const std::uint64_t sum = PageChecksum(page, size, pageNumber);
  if (std::memcmp(&sum, page + size - kChecksumBytes, kChecksumBytes) == 0) return true;
  return database != nullptr && database[0] != '\0' && FrameRecord::For(database).Vouches(pageNumber, sum);
}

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
  std::uint32_t failedPage;  // the last page whose read failed here (0: none)
  bool failedHeader;         // a read failed on a damaged header
  const char* name;          // the file's name as the engine opened it
  // A checkpoint is copying frames of the log into this database file (between the engine's
  // SQLITE_FCNTL_CKPT_START and SQLITE_FCNTL_CKPT_DONE), and the frame it read last: its page, what
  // the record says of it and the sum of its content.
  bool checkpointing;
  bool wrote;    // pages were written since the file's state was last noted in the record
  bool foreign;  // pages no workstation handed to the log were among them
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
  return Checked(database->layout) && database->name != nullptr ? database : nullptr;
}

// A page read from the log is accepted only when the record's entry of its frame holds it: a frame
// without one was written by another program, one whose content differs from its entry was changed
// in the log. A checkpoint's read is let through: what it copies is judged as it is written.
int ReadLog(CheckedFile* c, void* buffer, int amount, sqlite3_int64 offset) {
  const int rc = c->real->pMethods->xRead(c->real, buffer, amount, offset);
  CheckedFile* database = rc == SQLITE_OK ? CheckedDatabaseOf(c) : nullptr;
  if (database == nullptr) return rc;
  const int pageSize = database->layout.pageSize;
  const sqlite3_int64 frameSize = kFrameHeaderBytes + pageSize;
  const sqlite3_int64 frameAt = offset - kFrameHeaderBytes;
  if (amount != pageSize || frameAt < kLogHeaderBytes || (frameAt - kLogHeaderBytes) % frameSize != 0)
    return SQLITE_OK;
  const auto index = static_cast<std::uint32_t>((frameAt - kLogHeaderBytes) / frameSize + 1);
  std::uint32_t page = 0, salt1 = 0, salt2 = 0;
  if (!FrameOf(c->real, frameAt, page, salt1, salt2)) return SQLITE_IOERR_READ;
  const std::uint64_t sum =
      PageChecksum(static_cast<const unsigned char*>(buffer), static_cast<std::size_t>(pageSize), page);
  FrameRecord& record = FrameRecord::For(database->name);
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
// entered in the record first (wal_frames.h).
int WriteLog(CheckedFile* c, const void* buffer, int amount, sqlite3_int64 offset) {
  CheckedFile* database = CheckedDatabaseOf(c);
  if (database == nullptr) return c->real->pMethods->xWrite(c->real, buffer, amount, offset);
  const int pageSize = database->layout.pageSize;
  unsigned char* scratch = CopyOf(c, pageSize);
  if (scratch == nullptr) return SQLITE_IOERR_NOMEM;
  return WriteToLog(c->real, c->logWrites, FrameRecord::For(database->name), buffer, amount, offset, pageSize,
                    scratch);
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
    c->wrote = true;
    if (!vouched) {
      // Its stamp is made to fail whatever the page's reserved bytes held (a plain client that wrote
      // an earlier content back keeps that content's stamp).
      if (CopyOf(c, amount) == nullptr) return SQLITE_IOERR_NOMEM;
      std::memcpy(c->copy, buffer, size);
      const std::uint64_t failing = ~sum;
      std::memcpy(c->copy + size - kChecksumBytes, &failing, kChecksumBytes);
      if (foreign) {
        c->foreign = true;
        if (c->name != nullptr) FrameRecord::For(c->name).NoteForeign(number, sum);
      }
      return c->real->pMethods->xWrite(c->real, c->copy, amount, offset);
    }
  }
  if (!c->checkpointing) c->wrote = true;
  // The engine's page stays as it is; the copy written carries its checksum.
  if (CopyOf(c, amount) == nullptr) return SQLITE_IOERR_NOMEM;
  std::memcpy(c->copy, buffer, size);
  std::memcpy(c->copy + size - kChecksumBytes, &sum, kChecksumBytes);
  return c->real->pMethods->xWrite(c->real, c->copy, amount, offset);
}
// The database file's state after the layer's own writes is noted in the record (never after a
// checkpoint that copied another program's pages: the file then counts as changed by it).
void NoteWrites(CheckedFile* c) {
  if (!c->database || !c->wrote || c->name == nullptr || !Checked(c->layout)) return;
  if (!c->foreign) FrameRecord::For(c->name).NoteFile();
  c->wrote = false;
  c->foreign = false;
}

int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  ForgetLogWrites(Of(f)->logWrites);
  const int rc = Real(f)->pMethods->xTruncate(Real(f), size);
  if (Of(f)->database && rc == SQLITE_OK) Of(f)->wrote = true;
  return rc;
}
int Sync(sqlite3_file* f, int flags) {
  // The record is synced before the log: a frame the log keeps always has its entry.
  if (CheckedFile* database = CheckedDatabaseOf(Of(f)); database != nullptr) {
    const int rc = FrameRecord::For(database->name).Sync();
    if (rc != SQLITE_OK) return rc;
  }
  const int rc = Real(f)->pMethods->xSync(Real(f), flags);
  if (rc == SQLITE_OK) NoteWrites(Of(f));
  return rc;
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
  const int rc = Real(f)->pMethods->xFileControl(Real(f), op, arg);
  if (c->database && op == SQLITE_FCNTL_CKPT_DONE) NoteWrites(c);
  return rc;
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
  c->failedHeader = false;
  c->name = c->database && Guarded(name) ? name : nullptr;
  c->checkpointing = false;
  c->wrote = false;
  c->foreign = false;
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

// The engine's file of the main database of `db`, below the checks: its reads are the file's bytes
// as they are, through the descriptor the engine keeps.
sqlite3_file* BelowTheChecks(sqlite3* db) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || f == nullptr ||
      f->pMethods == nullptr)
    return nullptr;
  return f->pMethods == &kMethods ? Real(f) : f;
}
CheckedFile* CheckedFileOf(sqlite3* db) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || f == nullptr ||
      f->pMethods != &kMethods)
    return nullptr;
  return Of(f);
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
sqlite3* OpenForReading(const std::filesystem::path& path, const char* vfs = nullptr) {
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

// Reads every page of the file below the checks through the engine's file of the sweep's own
// connection and verifies its checksum, and the file's size against its pages: false when something
// failed (`what` says what). A page a checkpoint is writing as it is read may be torn, and one may
// be passed over until it is written: such a failure is only a suspicion, settled through the
// engine (Settle). `stop` ends it early.
enum class RawResult { kSound, kSuspect, kStopped };
constexpr std::size_t kChunkAlign = 4096;
RawResult SweepFile(sqlite3* db, const bool& stop, std::mutex& mu, std::string& what) {
  sqlite3_file* f = BelowTheChecks(db);
  const char* name = sqlite3_db_filename(db, "main");
  PageLayout layout;
  if (!ReadHeader(f, layout)) return RawResult::kStopped;
  if (HeaderDamaged(layout)) {
    what = "header";
    return RawResult::kSuspect;
  }
  if (!Checked(layout)) return RawResult::kStopped;
  if (!SizeFits(f, layout)) {
    what = "size";
    return RawResult::kSuspect;
  }
  sqlite3_int64 size = 0;
  if (f->pMethods->xFileSize(f, &size) != SQLITE_OK) return RawResult::kStopped;
  const auto pageSize = static_cast<std::size_t>(layout.pageSize);
  // The page the engine's lock byte falls in (at 1 GiB) is never written.
  const auto lockPage = static_cast<std::uint32_t>(0x40000000 / pageSize + 1);
  const std::size_t pagesARead = std::max<std::size_t>(1, (std::size_t{1} << 20) / pageSize);
  // The chunk starts on a memory page: the kernel copies into an aligned buffer several times faster
  // than into one the allocator placed a few bytes past a page's start.
  const std::size_t chunkSize = pagesARead * pageSize;
  struct AlignedFree {
    void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{kChunkAlign}); }
  };
  const std::unique_ptr<unsigned char[], AlignedFree> chunk(
      static_cast<unsigned char*>(::operator new[](chunkSize, std::align_val_t{kChunkAlign})));
  for (std::uint32_t first = 1;; first += static_cast<std::uint32_t>(pagesARead)) {
    {
      std::lock_guard lock(mu);
      if (stop) return RawResult::kStopped;
    }
    const sqlite3_int64 at = static_cast<sqlite3_int64>(first - 1) * static_cast<sqlite3_int64>(pageSize);
    if (at >= size) return RawResult::kSound;
    const auto want =
        static_cast<int>(std::min<sqlite3_int64>(static_cast<sqlite3_int64>(chunkSize), size - at));
    const int rc = f->pMethods->xRead(f, chunk.get(), want, at);
    // A file a checkpoint shortened meanwhile ends where it now ends.
    if (rc == SQLITE_IOERR_SHORT_READ) return RawResult::kSound;
    if (rc != SQLITE_OK) return RawResult::kStopped;
    const std::size_t pages = static_cast<std::size_t>(want) / pageSize;
    for (std::size_t i = 0; i < pages; ++i) {
      const auto number = static_cast<std::uint32_t>(first + i);
      if (number == lockPage || PageAccepted(name, chunk.get() + i * pageSize, pageSize, number)) continue;
      what = "page " + std::to_string(number);
      return RawResult::kSuspect;
    }
  }
}

// Settles a suspicion of the raw sweep through the engine, on the sweep's connection: for a page or
// the header, by reading every page of every table and index through the engine (one snapshot of
// the database, its log included, each page read from the file verified), which names the page that
// failed; for the size, by looking again under a read transaction.
SweepResult Settle(sqlite3* db, std::string& what, std::string& description) {
  if (what == "size") {
    SweepResult result = SweepResult::kSound;
    if (sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
      result = SweepResult::kStopped;
    PageLayout layout;
    sqlite3_file* f = BelowTheChecks(db);
    if (result == SweepResult::kSound && ReadHeader(f, layout) && Checked(layout) && !SizeFits(f, layout)) {
      result = SweepResult::kDamaged;
      description = "the file's size does not fit its pages (it was cut short)";
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return result;
  }
  CheckedFile* c = CheckedFileOf(db);
  if (c != nullptr) {
    c->failedPage = 0;
    c->failedHeader = false;
  }
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM dbstat", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  const int primary = rc & 0xFF;
  SweepResult result = SweepResult::kStopped;
  if (rc == SQLITE_ROW) {
    result = SweepResult::kSound;
  } else if ((rc & 0xFF) == SQLITE_IOERR && c != nullptr && (c->failedPage != 0 || c->failedHeader)) {
    // A read the checks refused (the engine may pass it on as a plain I/O error).
    result = SweepResult::kDamaged;
    what = c->failedHeader ? "header" : "page " + std::to_string(c->failedPage);
    const char* file = sqlite3_db_filename(db, "main");
    description = c->failedHeader                      ? "its header is damaged"
                  : file != nullptr && file[0] != '\0' ? FailedCheckDescription(file, what)
                                                       : what + " does not match its checksum";
  } else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || rc == SQLITE_IOERR_DATA) {
    result = SweepResult::kDamaged;
    what.clear();
    description = sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  return result;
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

bool StampPageChecks(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  unsigned char header[100];
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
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
    if (number == 1) {
      // The file is marked as a checked company (the application id, header bytes 68-71).
      const unsigned char mark[4] = {static_cast<unsigned char>(kCheckedCompanyId >> 24),
                                     static_cast<unsigned char>(kCheckedCompanyId >> 16),
                                     static_cast<unsigned char>(kCheckedCompanyId >> 8),
                                     static_cast<unsigned char>(kCheckedCompanyId)};
      std::memcpy(page.data() + 68, mark, sizeof mark);
      ok = ::pwrite(fd, mark, sizeof mark, 68) == static_cast<ssize_t>(sizeof mark);
    }
    const std::uint64_t sum = PageChecksum(page.data(), pageSize, number);
    std::memcpy(page.data() + pageSize - kChecksumBytes, &sum, kChecksumBytes);
    ok = ok && ::pwrite(fd, page.data() + pageSize - kChecksumBytes, kChecksumBytes,
                        at + static_cast<off_t>(pageSize - kChecksumBytes)) == kChecksumBytes;
  }
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

HeaderFacts HeaderOf(sqlite3* db) {
  PageLayout layout;
  HeaderFacts facts;
  if (!ReadHeader(BelowTheChecks(db), layout)) return facts;
  facts.read = true;
  facts.checked = Checked(layout);
  facts.marked = layout.marked;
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

JudgedLog JudgeLog(const std::filesystem::path& database) {
  JudgedLog judged;
  const std::string name = database.string();
  const LogReader log(name + "-wal");
  judged.read = !log.planted();
  if (!log.valid()) return judged;
  FrameRecord& record = FrameRecord::For(name);
  struct Pending {
    std::uint32_t page;
    FrameRecord::Seen seen;
    std::uint32_t index;
  };
  std::vector<Pending> pending;
  std::uint32_t broken = 0;
  log.Walk([&](const LogFrame& f) {
    if (!f.chained) {
      if (broken == 0) broken = f.index;
      // A commit frame past where the engine's recovery ends the log, whose page is the one a
      // workstation handed to it: a committed save the recovery would drop.
      if (f.current && f.commit != 0 &&
          record.Frame(log.salt1(), log.salt2(), f.index, f.page,
                       PageChecksum(f.image, log.pageSize(), f.page)) == FrameRecord::Seen::kMatches) {
        judged.droppedFrame = broken;
        return false;
      }
      return true;
    }
    const std::uint64_t sum = PageChecksum(f.image, log.pageSize(), f.page);
    pending.push_back({f.page, record.Frame(log.salt1(), log.salt2(), f.index, f.page, sum), f.index});
    if (pending.back().seen == FrameRecord::Seen::kNone) judged.sums[f.index] = sum;
    if (f.commit == 0) return true;
    for (const Pending& p : pending) {
      judged.last[p.page] = p.seen;
      if (p.seen == FrameRecord::Seen::kDiffers && judged.changedFrame == 0) judged.changedFrame = p.index;
      if (p.seen == FrameRecord::Seen::kNone) judged.foreign.emplace_back(p.page, judged.sums[p.index]);
    }
    pending.clear();
    return true;
  });
  return judged;
}

bool LogBelongs(const std::filesystem::path& database) {
  const std::string name = database.string();
  const LogReader log(name + "-wal");
  if (!log.valid()) return true;
  // The sums of each page's committed images in the log.
  std::map<std::uint32_t, std::vector<std::uint64_t>> images;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> pending;
  log.Walk([&](const LogFrame& f) {
    if (!f.chained) return false;
    pending.emplace_back(f.page, PageChecksum(f.image, log.pageSize(), f.page));
    if (f.commit != 0) {
      for (const auto& [page, sum] : pending) images[page].push_back(sum);
      pending.clear();
    }
    return true;
  });
  if (images.empty()) return true;
  InstallPageChecks();
  sqlite3* plain = OpenForReading(database, PlainVfs());
  if (plain == nullptr) return true;
  sqlite3_file* f = BelowTheChecks(plain);
  PageLayout layout;
  sqlite3_int64 size = 0;
  bool belongs = true;
  if (ReadHeader(f, layout) && Checked(layout) &&
      static_cast<std::uint32_t>(layout.pageSize) == log.pageSize() &&
      f->pMethods->xFileSize(f, &size) == SQLITE_OK) {
    FrameRecord& record = FrameRecord::For(name);
    std::vector<unsigned char> page(static_cast<std::size_t>(layout.pageSize));
    for (const auto& [number, sums] : images) {
      std::uint64_t earlier = 0;
      const sqlite3_int64 at = static_cast<sqlite3_int64>(number - 1) * layout.pageSize;
      // A page the file does not hold yet, one the record knows no earlier image of, and one whose
      // stamp fails (another program's, which the checks report) say nothing here.
      if (at + layout.pageSize > size || !record.EarlierImage(number, log.salt1(), log.salt2(), earlier) ||
          f->pMethods->xRead(f, page.data(), layout.pageSize, at) != SQLITE_OK ||
          !PageSound(page.data(), page.size(), number))
        continue;
      const std::uint64_t sum = PageChecksum(page.data(), page.size(), number);
      if (sum != earlier && std::find(sums.begin(), sums.end(), sum) == sums.end()) {
        belongs = false;
        break;
      }
    }
  }
  sqlite3_close_v2(plain);
  return belongs;
}

bool StillFails(const std::filesystem::path& database, const std::string& what) {
  std::vector<std::string> items;
  for (std::size_t at = 0; at <= what.size();) {
    const std::size_t end = std::min(what.find("; ", at), what.size());
    items.push_back(what.substr(at, end - at));
    at = end + 2;
  }
  bool inTheFile = false;
  for (const std::string& item : items) {
    if (item.rfind("log frame ", 0) == 0) {
      if (BrokenLogFrame(database.string() + "-wal") != 0) return true;
      const JudgedLog log = JudgeLog(database);
      if (log.changedFrame != 0 || log.droppedFrame != 0) return true;
    } else {
      inTheFile = true;
    }
  }
  if (!inTheFile) return false;
  // A page is looked at as the engine reads it: its last committed image in the log, when the log
  // holds one, must be the one a workstation handed to it.
  const JudgedLog log = JudgeLog(database);
  for (const std::string& item : items) {
    if (item.rfind("page ", 0) != 0) continue;
    const auto it = log.last.find(static_cast<std::uint32_t>(std::strtoul(item.c_str() + 5, nullptr, 10)));
    if (it != log.last.end() && it->second != FrameRecord::Seen::kMatches) return true;
  }
  std::error_code ec;
  if (!std::filesystem::exists(database, ec)) return false;
  sqlite3* db = OpenForReading(database);
  if (db == nullptr) return true;  // what cannot be looked at again still stands
  // Under a read transaction: no checkpoint writes a page this connection reads from the file.
  const int rc = sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  bool fails = rc != SQLITE_OK;
  sqlite3_file* f = BelowTheChecks(db);
  PageLayout layout;
  const bool read = ReadHeader(f, layout);
  sqlite3_int64 size = 0;
  if (f == nullptr || f->pMethods->xFileSize(f, &size) != SQLITE_OK) fails = true;
  std::vector<unsigned char> page(static_cast<std::size_t>(std::max(layout.pageSize, 512)));
  for (const std::string& item : items) {
    if (fails) break;
    if (item == "header") {
      fails = !read || HeaderDamaged(layout) || (!Checked(layout) && AnyPageSound(f, layout));
    } else if (item == "size") {
      fails = !read || (Checked(layout) && !SizeFits(f, layout));
    } else if (item.rfind("page ", 0) == 0) {
      const auto number = std::strtoul(item.c_str() + 5, nullptr, 10);
      if (!read || number == 0) {
        fails = true;
      } else if (Checked(layout)) {
        const sqlite3_int64 at = static_cast<sqlite3_int64>(number - 1) * layout.pageSize;
        fails = at + layout.pageSize > size ||
                f->pMethods->xRead(f, page.data(), layout.pageSize, at) != SQLITE_OK ||
                !PageAccepted(database.c_str(), page.data(), page.size(), static_cast<std::uint32_t>(number));
      }
    } else if (item.rfind("log frame ", 0) != 0) {
      fails = true;  // nothing named that can be looked at again
    }
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  return fails;
}

const char* PlainVfs() {
  return checkedVfs.pAppData != nullptr ? Parent(&checkedVfs)->zName : nullptr;
}

namespace {

// What the user is told a b-tree of the schema is: "table ITEM", "index ITEM_KeyItemID of table ITEM".
std::string TreeName(const std::string& name, const std::string& type, const std::string& table) {
  if (name == "sqlite_schema" || name == "sqlite_master") return "the list of tables and indexes";
  if (type == "index") return "index " + name + " of table " + table;
  if (type == "table") return "table " + name;
  return name;
}

}  // namespace

std::map<std::uint32_t, std::string> PageOwners(sqlite3* db, const std::vector<std::uint32_t>& pages) {
  std::map<std::uint32_t, std::string> owners;
  if (pages.empty()) return owners;
  std::map<std::string, std::string> trees;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name, type, tbl_name FROM sqlite_master", -1, &st, nullptr) ==
      SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      auto text = [st](int column) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        return std::string(t != nullptr ? t : "");
      };
      trees[text(0)] = TreeName(text(0), text(1), text(2));
    }
  }
  sqlite3_finalize(st);
  // The engine's statistics of every page of every b-tree (overflow pages under the tree whose row
  // they continue); a page they do not reach holds nothing of a table or index.
  if (sqlite3_prepare_v2(db, "SELECT pageno, name FROM dbstat", -1, &st, nullptr) == SQLITE_OK) {
    std::size_t found = 0;
    int rc = SQLITE_ROW;
    while (found < pages.size() && (rc = sqlite3_step(st)) == SQLITE_ROW) {
      const auto number = static_cast<std::uint32_t>(sqlite3_column_int64(st, 0));
      if (std::find(pages.begin(), pages.end(), number) == pages.end() || owners.count(number) != 0) continue;
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      const std::string n = name != nullptr ? name : "";
      const auto tree = trees.find(n);
      owners[number] = tree != trees.end() ? tree->second : TreeName(n, "", "");
      ++found;
    }
    // A b-tree broken beyond reading ends the statistics early: what was found stands.
    if (rc == SQLITE_DONE) {
      for (const std::uint32_t number : pages) owners.emplace(number, "not in use");
    }
  }
  sqlite3_finalize(st);
  return owners;
}

std::string FailedCheckDescription(const std::filesystem::path& database, const std::string& what) {
  if (what.empty()) return {};
  if (what == "header") return "its header is damaged";
  if (what.rfind("log frame ", 0) == 0)
    return what + " of " + database.filename().string() +
           "-wal is not what a workstation wrote into it (it was changed in the log)";
  std::string named = what;
  bool foreign = false;
  if (what.rfind("page ", 0) == 0) {
    const auto number = static_cast<std::uint32_t>(std::strtoul(what.c_str() + 5, nullptr, 10));
    InstallPageChecks();
    // Read without the checks: the page that fails them is read as it is.
    if (sqlite3* plain = number != 0 ? OpenForReading(database, PlainVfs()) : nullptr; plain != nullptr) {
      sqlite3_exec(plain, "PRAGMA mmap_size=0; PRAGMA cache_size=-2048", nullptr, nullptr, nullptr);
      const auto owners = PageOwners(plain, {number});
      if (const auto it = owners.find(number); it != owners.end()) named += " (" + it->second + ")";
      sqlite3_close_v2(plain);
    }
    FrameRecord& record = FrameRecord::For(database.string());
    foreign = number != 0 && (record.SeenForeign(number) || record.FileChangedSinceNoted());
  }
  return named + (foreign ? " was changed by another program" : " does not match its checksum");
}

std::string ForeignDescription(const std::filesystem::path& database, const std::set<std::uint32_t>& pages) {
  std::map<std::uint32_t, std::string> owners;
  InstallPageChecks();
  // Read without the checks, the log applied: the pages are named as the engine reads them.
  if (sqlite3* plain = OpenForReading(database, PlainVfs()); plain != nullptr) {
    sqlite3_exec(plain, "PRAGMA mmap_size=0; PRAGMA cache_size=-2048", nullptr, nullptr, nullptr);
    owners = PageOwners(plain, std::vector<std::uint32_t>(pages.begin(), pages.end()));
    sqlite3_close_v2(plain);
  }
  std::string named;
  for (const std::uint32_t page : pages) {
    named += (named.empty() ? "page " : ", page ") + std::to_string(page);
    if (const auto it = owners.find(page); it != owners.end()) named += " (" + it->second + ")";
  }
  return named + (pages.size() == 1 ? " was" : " were") + " changed by another program";
}

bool ChecksumsUnderAnUncheckedHeader(sqlite3* db) {
  sqlite3_file* f = BelowTheChecks(db);
  PageLayout layout;
  if (!ReadHeader(f, layout) || Checked(layout) || layout.marked) return false;
  return AnyPageSound(f, layout);
}

StampPlan PlanStamp(sqlite3* db, const std::filesystem::path& wal) {
  StampPlan plan;
  sqlite3_file* f = BelowTheChecks(db);
  const CommittedLog log = ReadCommittedLog(wal);
  sqlite3_int64 size = 0;
  if (f == nullptr || !log.read || f->pMethods->xFileSize(f, &size) != SQLITE_OK) return plan;
  // Each page as the engine reads it: its last committed frame in the log, or the file's.
  std::vector<unsigned char> page;
  const char* name = sqlite3_db_filename(db, "main");
  const JudgedLog judged = name != nullptr ? JudgeLog(name) : JudgedLog{};
  const int fd = log.last.empty() ? -1 : ::open(wal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  bool fromLog = false;
  auto image = [&](std::uint32_t number, int pageSize) {
    page.resize(static_cast<std::size_t>(pageSize));
    const auto frame = std::find_if(log.last.begin(), log.last.end(),
                                    [number](const auto& kept) { return kept.first == number; });
    fromLog = frame != log.last.end() && static_cast<int>(log.pageSize) == pageSize;
    if (fromLog) return fd >= 0 && ::pread(fd, page.data(), page.size(), frame->second) == pageSize;
    const sqlite3_int64 at = static_cast<sqlite3_int64>(number - 1) * pageSize;
    return at + pageSize <= size && f->pMethods->xRead(f, page.data(), pageSize, at) == SQLITE_OK;
  };
  unsigned char header[100];
  bool read = size >= 100 && f->pMethods->xRead(f, header, sizeof header, 0) == SQLITE_OK;
  PageLayout layout = read ? LayoutOf(header) : PageLayout{};
  // Page 1 as the log has it, when it does.
  if (read && layout.pageSize >= 512 && image(1, layout.pageSize)) layout = LayoutOf(page.data());
  if (read && Checked(layout)) {
    plan.read = true;
    plan.checked = true;
    plan.unmarked = !layout.marked;
    const auto pages = log.pages != 0 ? log.pages : static_cast<std::uint32_t>(size / layout.pageSize);
    const auto lockPage = static_cast<std::uint32_t>(0x40000000 / layout.pageSize + 1);
    for (std::uint32_t number = 1; number <= pages && plan.read; ++number) {
      if (number == lockPage) continue;
      if (!image(number, layout.pageSize)) {
        plan.read = false;
        continue;
      }
      // A page the log holds is accepted when the record's entry of its frame holds it, one of the
      // file when its stamp holds or a workstation handed its content to the log; either is stamped
      // as the log is folded in.
      bool accepted = false;
      if (fromLog) {
        const auto seen = judged.last.find(number);
        accepted = seen != judged.last.end() && seen->second == FrameRecord::Seen::kMatches;
      } else {
        accepted = PageSound(page.data(), page.size(), number);
        if (!accepted && PageAccepted(name, page.data(), page.size(), number)) {
          accepted = true;
          plan.vouched.push_back(number);
        }
      }
      if (fromLog && accepted) plan.vouched.push_back(number);
      if (!accepted) plan.failing.push_back(number);
    }
  } else if (read) {
    plan.read = true;
  }
  if (fd >= 0) ::close(fd);
  return plan;
}

bool StampPlanned(sqlite3* db, const StampPlan& plan) {
  sqlite3_file* f = BelowTheChecks(db);
  PageLayout layout;
  if (!ReadHeader(f, layout) || !Checked(layout)) return false;
  std::vector<std::uint32_t> pages = plan.failing;
  pages.insert(pages.end(), plan.vouched.begin(), plan.vouched.end());
  if (plan.unmarked && std::find(pages.begin(), pages.end(), 1u) == pages.end()) pages.push_back(1);
  std::vector<unsigned char> page(static_cast<std::size_t>(layout.pageSize));
  for (const std::uint32_t number : pages) {
    const sqlite3_int64 at = static_cast<sqlite3_int64>(number - 1) * layout.pageSize;
    if (f->pMethods->xRead(f, page.data(), layout.pageSize, at) != SQLITE_OK) return false;
    if (number == 1) {
      // The file is marked as a checked company (the application id, header bytes 68-71).
      for (std::size_t i = 0; i < 4; ++i)
        page[68 + i] = static_cast<unsigned char>(kCheckedCompanyId >> (24 - 8 * i));
    }
    const std::uint64_t sum = PageChecksum(page.data(), page.size(), number);
    std::memcpy(page.data() + page.size() - kChecksumBytes, &sum, kChecksumBytes);
    if (f->pMethods->xWrite(f, page.data(), layout.pageSize, at) != SQLITE_OK) return false;
  }
  if (f->pMethods->xSync(f, SQLITE_SYNC_FULL) != SQLITE_OK) return false;
  std::mutex mu;
  const bool stop = false;
  std::string what;
  return SweepFile(db, stop, mu, what) == RawResult::kSound;
}

bool EveryPageSound(const std::filesystem::path& path) {
  InstallPageChecks();
  sqlite3* db = OpenForReading(path);
  if (db == nullptr) return false;
  std::mutex mu;
  const bool stop = false;
  std::string what;
  const bool sound = SweepFile(db, stop, mu, what) == RawResult::kSound;
  sqlite3_close_v2(db);
  return sound;
}

namespace {

// The sweeps of the process that have begun and not ended.
RunningCount sweepsRunning;

// The held sweeps of the process, begun by StartHeldSweeps.
std::mutex heldMu;
std::vector<PageSweep*>& HeldSweeps() {
  static std::vector<PageSweep*> held;
  return held;
}
void Forget(PageSweep* sweep) {
  std::lock_guard lock(heldMu);
  auto& held = HeldSweeps();
  held.erase(std::remove(held.begin(), held.end(), sweep), held.end());
}

// The calling thread gives way to the program's own: a lower processor priority (nice 10) and the
// lowest best-effort disk priority. Both only lower this thread's share; neither needs a privilege.
void GiveWay() {
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  if (::setpriority(PRIO_PROCESS, thread, 10) != 0) {
    // Kept at the program's priority.
  }
#ifdef SYS_ioprio_set
  constexpr int kWhoProcess = 1, kClassBestEffort = 2, kClassShift = 13, kLowest = 7;
  if (::syscall(SYS_ioprio_set, kWhoProcess, static_cast<int>(thread),
                (kClassBestEffort << kClassShift) | kLowest) != 0) {
    // Kept at the program's disk priority.
  }
#endif
}

}  // namespace

PageSweep::PageSweep(std::filesystem::path database, Done done, bool held)
    : database_(std::move(database)), done_(std::move(done)) {
  if (held) {
    std::lock_guard lock(heldMu);
    HeldSweeps().push_back(this);
  } else {
    Start();
  }
}

PageSweep::~PageSweep() {
  Forget(this);
  if (::getpid() != owner_) {
    // A forked child has a copy of this object but not its thread: it is left as it is.
    (void)new std::thread(std::move(thread_));
    return;
  }
  bool started = false;
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    started = started_;
    if (db_ != nullptr) sqlite3_interrupt(db_);
  }
  if (started) {
    thread_.join();
    return;
  }
  done_(SweepResult::kStopped, {}, {});
  std::lock_guard lock(mu_);
  finished_ = true;
  ended_.notify_all();
}

void PageSweep::Start(std::function<void()> judged) {
  Forget(this);
  Begin(std::move(judged));
}

void PageSweep::Begin(std::function<void()> judged) {
  bool now = false;
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    if (judged) {
      if (judged_) {
        now = true;
      } else {
        then_ = judged;
      }
    }
    if (!started_) {
      started_ = true;
      sweepsRunning.Begin();
      thread_ = std::thread([this] { Run(); });
    }
  }
  if (now) judged();
}

void WaitForSweeps() {
  sweepsRunning.AwaitNone();
}

void StartHeldSweeps(const std::function<void()>& judged) {
  // Begun under the list's lock: a sweep being destroyed takes itself from the list first, so it
  // waits until this has begun it (and then stops it).
  std::lock_guard lock(heldMu);
  auto& held = HeldSweeps();
  for (PageSweep* sweep : held) {
    if (sweep->Owner() == ::getpid()) sweep->Begin(judged);
  }
  held.clear();
}

void PageSweep::Run() {
  GiveWay();
  // The connection in use is the one the destructor interrupts.
  auto use = [this](sqlite3* db) {
    std::lock_guard lock(mu_);
    db_ = db;
    return !stopped_;
  };
  auto done = [this](sqlite3* db) {
    {
      std::lock_guard lock(mu_);
      db_ = nullptr;
    }
    sqlite3_close_v2(db);
  };
  std::string what, description;
  SweepResult result = SweepResult::kStopped;
  sqlite3* db = OpenForReading(database_);
  if (db != nullptr && use(db)) {
    // Read calls into a small cache, not the file's mapping: the pages passed over do not stay in
    // the process's memory.
    sqlite3_exec(db, "PRAGMA mmap_size=0; PRAGMA cache_size=-2048", nullptr, nullptr, nullptr);
    switch (SweepFile(db, stopped_, mu_, what)) {
      case RawResult::kSound:
        result = SweepResult::kSound;
        break;
      case RawResult::kSuspect:
        result = Settle(db, what, description);
        break;
      case RawResult::kStopped:
        break;
    }
  }
  done(db);
  done_(result, what, description);
  std::function<void()> then;
  if (result != SweepResult::kStopped) {
    std::lock_guard lock(mu_);
    judged_ = true;
    then = std::move(then_);
  }
  if (then) then();
  {
    std::lock_guard lock(mu_);
    finished_ = true;
    ended_.notify_all();
  }
  sweepsRunning.End();
}

void PageSweep::Wait() {
  Start();
  std::unique_lock lock(mu_);
  ended_.wait(lock, [this] { return finished_; });
}

}  // namespace plr::data::sqlite
