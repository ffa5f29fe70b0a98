// Page checksums of company files: every page of a company database keeps a checksum of its content
// and its page number in its last 8 bytes (the page's reserved bytes), written as the page goes into
// the database file and verified whenever it is read. A page whose bytes changed below the engine (a
// failing disk, bit rot, a volume restored below the file system, a page written to the wrong place)
// fails its read with SQLITE_IOERR_DATA before anything uses it.
//
// The company's log and its shared memory are the engine's: the layer writes no byte of them. What
// workstations hand to the log is entered in the layer's own record (frame_record.h, log_writes.h);
// a page read from the log, or stamped as a checkpoint copies it into the file, or read unstamped from
// the file (a plain client's checkpoint copied it), is accepted only when the record shows that a
// workstation wrote exactly those bytes. Anything else is another program's change (kept, reported
// until plr_company restamp accepts it) or damage.
//
// The layer's files: page_checks.cpp (the file methods), page_sweep.cpp (the sweep), page_stamp.cpp
// (stamping and re-stamping), log_judge.cpp (the log judged by the record at an open alone),
// last_close.cpp (the last close's check of the log and the record emptied), still_fails.cpp (whether
// a finding still stands), page_messages.cpp (what the user is told), checked_pages.h (what they
// share), log_file.h (the one reader of the log's format), frame_record.h (the record), log_writes.h
// (the log-write path: frames entered, the log synced).
//
// Nothing here opens and closes the database file (or its shared memory) beside the engine: closing
// any descriptor of a file drops every lock the process holds on it, the engine's shared lock
// included, and another process would then take itself for the last user and fold the log in under
// this one. The header and the pages are read through the engine's own file (a connection's
// sqlite3_file, whose descriptor the engine keeps open while any connection of the process holds a
// lock on the file).
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/data/sqlite/frame_record.h"
#include "platform/data/sqlite/log_file.h"

namespace plr::data::sqlite {

// The reserved bytes a page's checksum takes.
inline constexpr int kChecksumBytes = 8;
// The application id (header bytes 68-71) of a company file with page checksums: with it, the
// header's reserved-bytes byte alone no longer decides whether the file is checked, and a file
// that has it but reserves no room for the checksum is damaged, never taken for an unchecked one.
inline constexpr std::uint32_t kCheckedCompanyId = 0x504C5243;  // "PLRC"

// Installs the checking file layer as the engine's default (once per process): every database the
// process opens afterwards goes through it. Files without reserved bytes for the checksum (made
// before it, or by another program) are read and written as they are, unchecked.
// `prepare` (once given, kept) readies each connection the checks open of their own (the collations
// and functions the company's indexes use, which the engine's own checks need).
using PrepareConnection = int (*)(sqlite3*);
void InstallPageChecks(PrepareConnection prepare = nullptr);

// The checksum of page `pageNumber` whose `size` bytes are at `page` (the last kChecksumBytes left
// out), as stored in them.
std::uint64_t PageChecksum(const unsigned char* page, std::size_t size, std::uint32_t pageNumber);

// Writes the checksum of every page of the database file `path`: only for a file no connection has
// open, in this process or any other (a file just made, or one whose use the caller holds
// exclusively). False when it could not.
bool StampPageChecks(const std::filesystem::path& path);

// What the header of a database file says about its checks.
struct HeaderFacts {
  bool read = false;     // the header could be read
  bool checked = false;  // its pages reserve room for the checksum
  bool marked = false;   // it carries kCheckedCompanyId
  // The company's identity it carries in its user version (a random number a checked company is
  // given with its mark, which the engine keeps in every copy of the file); 0: none.
  std::uint32_t company = 0;
  // Marked as checked but reserving no room for the checksum: the header is damaged.
  bool Damaged() const { return read && marked && !checked; }
};
// The header of the open database `db` ("main"), read through the engine's own file.
HeaderFacts HeaderOf(sqlite3* db);
// The header of the database file `path`, read through a read connection of its own.
HeaderFacts HeaderOf(const std::filesystem::path& path);
// Whether the database file keeps page checksums (its header reserves kChecksumBytes).
inline bool KeepsPageChecks(const std::filesystem::path& path) {
  return HeaderOf(path).checked;
}

// What the last checked read in this process that failed named ("page N", "log frame N", "header",
// or empty when none failed since the last call).
std::string TakeLastFailedRead();

// The committed transactions of the company database's log as the layer's record judges them
// (frame_record.h): for each page, what the record says of its last committed image; the first
// committed frame whose content differs from its entry (changed in the log); the pages of committed
// frames without an entry (another program wrote them) and their sums; and the first frame where the
// engine's recovery ends the log when a commit frame a workstation wrote lies after it, or when the
// log was synced through a workstation's commit frame at or after it (a committed save the recovery
// would drop).
struct JudgedLog {
  bool read = true;  // false: the log is there but could not be read
  std::map<std::uint32_t, FrameRecord::Seen> last;
  std::uint32_t changedFrame = 0;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> foreign;
  std::uint32_t droppedFrame = 0;
  std::map<std::uint32_t, std::uint64_t> sums;  // frames without an entry: their pages' sums
};
JudgedLog JudgeLog(const std::filesystem::path& database);

// The last process to close a company checks the log before it goes, with `db` its connection: the
// first frame the engine took as committed (up to the last frame its index of the log holds) whose
// content is not what the record says a workstation wrote at that place is returned (changed in the
// log, whatever its checksum says; `page` is its page; 0: none, or no index that can be read). On the
// way the pages of frames without an entry are noted as another program's, and the last commit the
// record holds past what the engine took is taken back (its process was killed between the commit's
// entries and its frames). The index is read through the engine's own mapping of it.
std::uint32_t CheckLogAtLastClose(sqlite3* db, std::uint32_t& page);

// At an open alone after a crash, when the layer's record ends in a torn entry: the frames at the end
// of the log beside the company database `database` that have no entry, no more of them than the torn
// bytes could have held and those bytes their entries' own as far as they reach, are the killed
// workstation's (its last entries, torn by the crash; never taken for another program's), and are
// entered again as the log holds them. A commit among them gets no note of a completed sync: it
// stands unconfirmed, as the crash left it.
void EnterTornTail(const std::filesystem::path& database);

// Whether the log beside the company database `database` belongs to the file as it is: every page the
// log's committed transactions hold that the file holds with a sound stamp is either the image the
// record says the file held when the log's generation began, or one of the log's own images (a
// checkpoint copied it). A backup copied over company.db beside the old log fails this.
bool LogBelongs(const std::filesystem::path& database);

// Stamps the pages of the company database `database` that fail their stamp but are vouched for by
// the layer's record (a plain client's checkpoint copied them in as a workstation wrote them), page 1
// included: only by a process that has the company alone, before the engine reads the file. The
// number of pages stamped, or -1 when the file could not be read or written.
int StampVouchedPages(const std::filesystem::path& database);

// Empties the layer's record of the company database `database` once it has served: no log beside
// the file, and every page carrying its own stamp (none accepted on the record's word alone). Only by
// the last process to close the company, and only once the record has grown past
// FrameRecord::KeptBytes() (the whole file is read).
void DropServedRecord(const std::filesystem::path& database);

// Whether what a finding names ("page N", "header", "size", "log frame N", several joined by "; ")
// still fails in the database file `database` as it is now: pages and the header read through the
// engine's own file under a read transaction of a connection of its own.
bool StillFails(const std::filesystem::path& database, const std::string& what);

// The name of the engine's plain file layer, below the checks (null: the default one).
const char* PlainVfs();

// The table or index each of `pages` belongs to in the database of `db`, as the user is told it
// ("table ITEM", "index ITEM_KeyItemID of table ITEM", "the list of tables and indexes", "not in use"),
// by the engine's own statistics of every page of every b-tree, read through the connection's file
// layer (a connection through the plain one reads pages that fail their checksums as they are).
// A page left out of the answer could not be placed (a b-tree broken before the statistics reached it).
std::map<std::uint32_t, std::string> PageOwners(sqlite3* db, const std::vector<std::uint32_t>& pages);

// What failed, as the user is told it: "page 12 (table ITEM) does not match its checksum" (the page's
// table or index looked up without the checks, through a read connection of its own), "header does
// not match its checksum".
std::string FailedCheckDescription(const std::filesystem::path& database, const std::string& what);

// What the user is told of pages another program wrote: "page 12 (table ITEM) was changed by another
// program" (their tables looked up without the checks, the log applied).
std::string ForeignDescription(const std::filesystem::path& database, const std::set<std::uint32_t>& pages);

// Whether a page of the open database `db` carries a valid checksum though the header reserves no
// room for one and carries no mark of a checked company: the header was changed (the file keeps
// checksums), so the file is damaged, never one made before checksums to be converted.
bool ChecksumsUnderAnUncheckedHeader(sqlite3* db);

// What writing the checksums again would change, read through `db`, a connection through the plain
// file layer that holds the database alone (the engine's exclusive lock on the file): each page as
// the engine reads it (its last committed frame in the log `wal`, or the file's), and those that fail.
struct StampPlan {
  bool read = false;      // the file and its log could be read
  bool checked = false;   // the header reserves room for the checksum
  bool unmarked = false;  // the header lacks the mark of a checked company
  std::vector<std::uint32_t> failing;
  std::vector<std::uint32_t> vouched;  // accepted on the record's word: stamped with the others
};
StampPlan PlanStamp(sqlite3* db, const std::filesystem::path& wal);
// Writes the checksums of the plan's failing pages and the mark into the file through `db` (the log
// folded in first, the database held alone), syncs it and reads every page back: false when any
// step failed.
bool StampPlanned(sqlite3* db, const StampPlan& plan);

// Whether every page of the database file `path` (with page checksums) matches its checksum and the
// file's size fits its pages, read through a connection of its own.
bool EveryPageSound(const std::filesystem::path& path);

// Verifies the checksum of every page of the database file `database` once, on a thread of its own,
// through a read connection of its own: by plain reads of the whole file below the checks (a few
// tenths of a second for 500 MB the system has cached), and, should a page fail (it may be one a
// checkpoint is writing at that moment), through the engine on that connection, which settles it.
// The file's size is checked against its page size and the header's page count. `done` is called
// on that thread with kSound, kDamaged (with what failed and a description) or kStopped (ended by
// the destructor, or the file could not be read). A page that fails its checksum is damage whatever
// else reads sound: a sound b-tree says nothing of the values in its rows.
// A sweep made `held` reads nothing until Start (or Wait) is called, or StartHeldSweeps starts every
// held sweep of the process. The sweep's thread runs at a lower processor and disk priority than the
// program's own: it reads the whole file while the user works.
enum class SweepResult { kSound, kDamaged, kStopped };
// Begins every held sweep of this process (see PageSweep::Start; `judged` is given to each).
void StartHeldSweeps(const std::function<void()>& judged = {});
// Waits until every sweep of this process that has begun has ended.
void WaitForSweeps();
class PageSweep {
 public:
  using Done = std::function<void(SweepResult, const std::string& what, const std::string& description)>;
  PageSweep(std::filesystem::path database, Done done, bool held = false);
  ~PageSweep();  // stops the sweep and waits for its thread (a held one ends with kStopped unread)
  PageSweep(const PageSweep&) = delete;
  PageSweep& operator=(const PageSweep&) = delete;
  // Begins a held sweep (nothing when it has begun). `judged`, when given, is called once the sweep's
  // verdict is known (after `done` with kSound or kDamaged), on the sweep's thread (at once on the
  // caller's when it is known already); never for a sweep that was stopped.
  void Start(std::function<void()> judged = {});
  // Begins a held sweep and waits until it has ended (and `done` was called).
  void Wait();

 private:
  friend void StartHeldSweeps(const std::function<void()>& judged);
  void Begin(std::function<void()> judged);
  pid_t Owner() const { return owner_; }
  void Run();
  std::filesystem::path database_;
  Done done_;
  std::mutex mu_;
  sqlite3* db_ = nullptr;
  bool started_ = false;
  bool stopped_ = false;
  bool judged_ = false;
  bool finished_ = false;
  std::function<void()> then_;
  std::condition_variable ended_;
  pid_t owner_ = ::getpid();
  std::thread thread_;
};

}  // namespace plr::data::sqlite
