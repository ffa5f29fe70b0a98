// The sweep of a company file's pages after each open (PageSweep), and every page checked at once.
#include "platform/data/sqlite/page_checks.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "platform/data/running_count.h"
#include "platform/data/sqlite/checked_pages.h"

namespace plr::data::sqlite {

namespace {
constexpr std::size_t kChunkAlign = 4096;
}  // namespace

// Reads every page of the file below the checks through the engine's file of the sweep's own
// connection and verifies its checksum, and the file's size against its pages: false when something
// failed (`what` says what). A page a checkpoint is writing as it is read may be torn, and one may
// be passed over until it is written: such a failure is only a suspicion, settled through the
// engine (Settle). `stop` ends it early.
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

namespace {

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
  ForgetFailedRead(db);
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM dbstat", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  const int primary = rc & 0xFF;
  SweepResult result = SweepResult::kStopped;
  if (rc == SQLITE_ROW) {
    result = SweepResult::kSound;
  } else if (const std::string failed = (rc & 0xFF) == SQLITE_IOERR ? FailedReadOf(db) : std::string();
             !failed.empty()) {
    // A read the checks refused (the engine may pass it on as a plain I/O error).
    result = SweepResult::kDamaged;
    what = failed;
    const char* file = sqlite3_db_filename(db, "main");
    description = what == "header"                     ? "its header is damaged"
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
