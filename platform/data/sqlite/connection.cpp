#include "platform/data/sqlite/connection.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/data/damage.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/sqlite/ddl.h"
#include "platform/data/sqlite/frame_record.h"
#include "platform/data/sqlite/log_file.h"
#include "platform/data/sqlite/page_checks.h"

namespace plr::data::sqlite {

Status DriverFailure(sqlite3* db, int rc, Where where) {
  const char* message = nullptr;
  if (db != nullptr && sqlite3_errcode(db) != SQLITE_OK) message = sqlite3_errmsg(db);
  return db::CodeFailure(rc, message != nullptr ? message : sqlite3_errstr(rc), where);
}

// A finding of damage: a small file beside the database naming the database file it was made for,
// what failed in it ("page N", "header", "size", "log frame N"; nothing when the engine found its
// structure broken) and the message for the user. Every process opening the company reads it, and
// while it stands every process has the company read-only and none marks its end clean. It stands
// while what it names still fails when looked at again (a backup restored in its place, or the file
// stamped again, reads sound and is written again); one that names nothing stands while the file is
// the one it was made for (device, inode, size and modification time).
namespace {

// What the layer's record beside the company is, as a message naming it tells it.
constexpr const char* kRecordIsKeptThere =
    "Every workstation enters there the pages it writes into the company's log";

std::string FindingFile(const std::filesystem::path& database) {
  return database.string() + kFindingSuffix;
}

std::string Identity(const std::filesystem::path& database) {
  struct stat st {};
  if (::stat(database.c_str(), &st) != 0) return {};
  return "plr-damaged " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
         std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

// A file beside the company opened for reading only as the regular file it is, never through a link
// planted in its place.
int OpenBeside(const std::string& file, int flags, mode_t mode = 0) {
  const int fd = ::open(file.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) return fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct Finding {
  bool there = false;
  std::string identity;
  std::string what;
  std::string message;
};

Finding ReadFinding(const std::filesystem::path& database) {
  Finding f;
  const int fd = OpenBeside(FindingFile(database), O_RDONLY);
  if (fd < 0) return f;
  char buffer[8192];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  if (n <= 0) return f;
  const std::string_view text(buffer, static_cast<std::size_t>(n));
  auto line = [&text](std::size_t& at) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string l(text.substr(at, end - at));
    at = std::min(end + 1, text.size());
    return l;
  };
  std::size_t at = 0;
  f.identity = line(at);
  if (f.identity.rfind("plr-damaged ", 0) != 0) return f;
  f.there = true;
  std::string what = line(at);
  if (what.rfind("what:", 0) == 0) {
    f.what = what.substr(what.size() > 5 && what[5] == ' ' ? 6 : 5);
    f.message = line(at);
  } else {
    f.message = what;  // a finding written before it named what failed
  }
  return f;
}

std::string FileName(const std::filesystem::path& database) {
  return database.filename().string();
}

}  // namespace

std::filesystem::path NewestBackup(const std::filesystem::path& database) {
  const std::filesystem::path folder =
      (database.has_parent_path() ? database.parent_path() : std::filesystem::path(".")) / "Backups";
  std::filesystem::path newest;
  std::filesystem::file_time_type newestTime{};
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The backups PREPOSTBACKUP makes: company-YYYYMMDD-HHMMSS[-n].db, regular files.
    if (name.rfind("company-", 0) != 0 || name.size() < 4 || name.compare(name.size() - 3, 3, ".db") != 0 ||
        !it->is_regular_file(ec) || it->is_symlink(ec))
      continue;
    const auto time = it->last_write_time(ec);
    if (ec) continue;
    if (newest.empty() || time > newestTime || (time == newestTime && it->path() > newest)) {
      newest = it->path();
      newestTime = time;
    }
  }
  return newest;
}

std::string DamagedMessage(const std::filesystem::path& database, const std::string& description) {
  const std::string name = FileName(database);
  const std::filesystem::path folder = database.has_parent_path() ? database.parent_path() : ".";
  const std::filesystem::path backup = NewestBackup(database);
  std::string m = "the company database is damaged";
  if (!description.empty()) m += " (" + description + ")";
  m += "; nothing more is written to it. Restore it from a backup: close every workstation that has the "
       "company open, copy the backup" +
       (backup.empty() ? std::string() : " (the newest is " + backup.string() + ")") + " over " + name +
       ", and remove " + name + "-wal and " + name +
       "-shm if they are there (they belong to the damaged file and would be applied to the restored "
       "one). Only when an administrator knows that another program changed the file (the database "
       "engine's own shell, a script), close every workstation and run plr_company restamp " +
       folder.string() +
       " instead: it lists the pages it would accept as they are now and asks first. The finding is kept "
       "in " +
       FindingFile(database) + " and stands until the file reads sound";
  return m;
}

void RecordFinding(const std::filesystem::path& database, const std::string& what,
                   const std::string& message) {
  const std::string identity = Identity(database);
  if (identity.empty()) return;
  std::string text = identity + "\nwhat: " + what + "\n" + message + "\n";
  const std::string file = FindingFile(database);
  const std::string part = file + ".part";
  // The part file is made anew, never opened through a link planted under its name.
  ::unlink(part.c_str());
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const bool written =
      ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(part.c_str(), file.c_str()) != 0) ::unlink(part.c_str());
}

bool FindingStands(const std::filesystem::path& database) {
  const Finding f = ReadFinding(database);
  if (!f.there) return false;
  const bool stands = f.what.empty() ? f.identity == Identity(database) : StillFails(database, f.what);
  // A finding that no longer stands (the file was restored or stamped again) goes.
  if (!stands) ::unlink(FindingFile(database).c_str());
  return stands;
}

std::string FindingMessage(const std::filesystem::path& database) {
  const Finding f = ReadFinding(database);
  return f.there ? f.message : std::string();
}

// The mark of a company's clean end: a small file beside the database holding the database file's
// identity, size and times as the last session left them. Every process that has the company open
// holds a shared lock on it; the first (it gets the lock alone) empties it for the time the company
// is in use, and the last to close (it holds the lock alone again) writes it anew, but only when it
// has itself vouched for the file: its sweep of a file with page checksums read every page sound, or
// (a file without them) its own check found it sound or its open found the mark matching the file;
// never while a finding of damage stands. A file without page checksums is checked whole at an open
// the mark does not vouch for.
class OpenSession {
 public:
  // Takes the mark's lock for `database`; `due` tells whether a file without page checksums is to be
  // checked. Without a mark file that can be made (a folder the user cannot write), the check is
  // always due.
  OpenSession(const std::filesystem::path& database, bool& due) : database_(database) {
    due = true;
    const std::string mark = database.string() + kCleanEndSuffix;
    // Made or opened as the regular file it is, never through a link planted under its name.
    fd_ = OpenBeside(mark, O_RDWR | O_CREAT | O_EXCL, 0644);
    made_ = fd_ >= 0;
    if (fd_ < 0) fd_ = OpenBeside(mark, O_RDWR | O_CREAT, 0644);
    if (fd_ < 0) return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      // Another process has the company open: it checked the file when it opened it. This process
      // vouches for nothing it has not checked itself.
      due = false;
      ::flock(fd_, LOCK_SH);
      return;
    }
    alone_ = true;
    due = !MarkMatches(fd_, database);
    // Until the last session ends cleanly the mark says nothing.
    if (::ftruncate(fd_, 0) != 0) due = true;
    sound_ = !due;
  }
  ~OpenSession() {
    if (fd_ < 0) return;
    const bool last = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    if (last && !refused_ && !FindingStands(database_)) {
      // The last process to close a company it vouched for marks its clean end.
      if (sound_) {
        const std::string record = Record(database_);
        if (!record.empty() && ::ftruncate(fd_, 0) == 0) {
          const ssize_t n = ::pwrite(fd_, record.data(), record.size(), 0);
          if (n != static_cast<ssize_t>(record.size()) && ::ftruncate(fd_, 0) != 0) {
            // An incomplete mark does not match the file: the next open checks it.
          }
        }
      }
      // The company is closed by all, its log folded in: the layer's record may have served.
      DropServedRecord(database_);
    } else if (refused_ && made_ && last) {
      // The file was no company: the mark this process made for it goes.
      ::unlink((database_.string() + kCleanEndSuffix).c_str());
    }
    ::close(fd_);  // releases the lock
  }
  OpenSession(const OpenSession&) = delete;
  OpenSession& operator=(const OpenSession&) = delete;

  // While the process is the only one with the company open (before Shared()).
  bool Alone() const { return alone_; }
  // Lets other processes in: from here on the lock is shared.
  void Shared() {
    if (fd_ >= 0 && alone_) ::flock(fd_, LOCK_SH);
  }
  // This process checked the file and found it sound, or found it damaged.
  void SetSound(bool sound) { sound_ = sound; }
  // Whether no other process has the company open (the lock is then held alone until the session
  // ends, so none opens it while this process closes it).
  bool LastToClose() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  bool Due() const { return !sound_; }
  // The open was refused (not a company): a mark this process made is removed at the end.
  void Refused() { refused_ = true; }
  const std::filesystem::path& Database() const { return database_; }

  // The database file as a mark records it: device, inode, size, modification and change times.
  static std::string Record(const std::filesystem::path& database) {
    struct stat st {};
    if (::stat(database.c_str(), &st) != 0) return {};
    char text[160];
    const int n =
        std::snprintf(text, sizeof text, "plr-clean %llu %llu %lld %lld.%09ld %lld.%09ld\n",
                      static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                      static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                      st.st_mtim.tv_nsec, static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    return n > 0 && static_cast<std::size_t>(n) < sizeof text ? std::string(text, static_cast<std::size_t>(n))
                                                              : std::string();
  }
  // Whether the mark read through `fd` records the file as it is now.
  static bool MarkMatches(int fd, const std::filesystem::path& database) {
    char buffer[160];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    const std::string now = Record(database);
    return !now.empty() && std::string(buffer, static_cast<std::size_t>(n)) == now;
  }

 private:
  std::filesystem::path database_;
  int fd_ = -1;
  bool alone_ = false;
  bool made_ = false;
  bool refused_ = false;
  std::atomic<bool> sound_{false};
};

bool PlantedBeside(const std::filesystem::path& database, std::string& message) {
  for (const char* suffix : {"-wal", "-shm", "-journal", kFrameRecordSuffix}) {
    const std::string file = database.string() + suffix;
    struct stat st {};
    // Looked at without opening it: opening a pipe for reading waits for a writer.
    if (::lstat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
    const char* kind = S_ISFIFO(st.st_mode)                         ? "a pipe (FIFO)"
                       : S_ISLNK(st.st_mode)                        ? "a link"
                       : S_ISDIR(st.st_mode)                        ? "a folder"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                    : "not a file";
    message = file + " is " + kind + ", not a regular file: the company is not opened. " +
              (std::string_view(suffix) == kFrameRecordSuffix
                   ? kRecordIsKeptThere
                   : "The database engine keeps its log, its shared memory and its journal under that name") +
              "; remove it, then open the company again";
    return true;
  }
  return false;
}

bool RecordRefused(const std::filesystem::path& database, std::string& message) {
  if (database.filename() != kGuardedDatabaseName) return false;
  const std::string file = database.string() + kFrameRecordSuffix;
  struct stat st {};
  // None yet (it is made), or not a file (PlantedBeside names it).
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::string notOpened = ": the company is not opened. ";
  const std::string moveIt =
      "; close every workstation and move it out of the folder, then open the company again";
  if (st.st_nlink > 1) {
    // Another company's record linked here, or this one linked to another: either way the entries of
    // two companies would meet in one file.
    message = file + " is not this company's record: it is linked to another file" + notOpened +
              kRecordIsKeptThere + moveIt;
    return true;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > FrameRecord::MostBytes()) {
    message = file + " is not this company's record: it holds " + std::to_string(st.st_size) +
              " bytes, more than the record of any company's log could need" + notOpened +
              kRecordIsKeptThere + moveIt;
    return true;
  }
  // A company that can be written whose record cannot: every save would fail at its first frame.
  if (::access(database.c_str(), W_OK) == 0 && ::access(file.c_str(), W_OK) != 0) {
    message = file + " cannot be written (" + std::strerror(errno) + ")" + notOpened + kRecordIsKeptThere +
              "; give it the owner and permissions of " + database.filename().string() +
              ", then open the company again";
    return true;
  }
  return false;
}

bool RecordServes(const std::filesystem::path& database, bool alone, std::string& message) {
  if (database.filename() != kGuardedDatabaseName) return true;
  FrameRecord& record = FrameRecord::For(database.string());
  record.Reattach();
  std::error_code ec;
  // A company made (or last opened alone) before it had an identity, or whose identity is still only
  // in its log (a company just made): its record is taken as it is, as before.
  const std::uint32_t company =
      std::filesystem::exists(database, ec) ? HeaderOf(database).company : std::uint32_t{0};
  if (company == 0) return true;
  const std::string file = database.string() + kFrameRecordSuffix;
  const std::string notOpened = ": the company is not opened. ";
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    // A company with an identity had its record made at the open that gave it one, and a record is
    // never removed: this one was, or moved away.
    if (!alone) {
      // The workstations that have the company open write on into the record they hold open; one
      // opened now would make another, and each would take the other's pages for another program's.
      message = file + " is missing while the company is open on a workstation" + notOpened +
                kRecordIsKeptThere +
                "; it was removed or moved away. Close every workstation, then open the company again";
      return false;
    }
    const std::string log = database.string() + "-wal";
    if (ReadCommittedLog(log).transactions != 0) {
      // Only the record tells the saves in the log from another program's writes.
      message = file + " is missing, and " + log + " holds saves only it can vouch for" + notOpened +
                kRecordIsKeptThere +
                ". Put it back if it was moved away; otherwise close every workstation and "
                "run plr_company restamp " +
                database.parent_path().string() +
                " to accept the pages of the log as they are, or restore the company from a backup";
      return false;
    }
    return true;
  }
  if (!S_ISREG(st.st_mode)) return true;  // PlantedBeside names it
  if (const std::uint32_t recorded = record.Company(); recorded != 0 && recorded != company) {
    message = file + " is not this company's record: it was written for another company" + notOpened +
              kRecordIsKeptThere +
              "; close every workstation and move it out of the folder, then open the company again";
    return false;
  }
  return true;
}

RestampOutcome RestampCompany(const std::filesystem::path& database,
                              const std::function<bool(const std::vector<std::string>& pages)>& confirm,
                              std::string* error, std::string* folded) {
  auto fail = [error](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return RestampOutcome::kRefused;
  };
  InstallPageChecks(RegisterFunctions);
  const std::string name = database.string();
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return fail("there is no company database " + name);
  if (std::string planted; PlantedBeside(database, planted) || RecordRefused(database, planted))
    return fail(planted);
  // The engine's own lock on the file keeps everyone else out: every workstation (whatever its user)
  // holds a shared lock on company.db for as long as it has the company open, so the exclusive lock
  // this connection takes (its locking mode keeps it until it closes) is refused while any is open,
  // and no workstation opens the company while it is held.
  sqlite3* db = nullptr;
  struct Closer {
    sqlite3*& db;
    ~Closer() { sqlite3_close_v2(db); }
  } closer{db};
  if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, PlainVfs()) !=
      SQLITE_OK)
    return fail(name + " cannot be opened: " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
  sqlite3_extended_result_codes(db, 1);
  // Closing the last connection folds the log into the file: until the administrator confirms,
  // nothing is folded (a declined run leaves company.db and its log byte for byte).
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  RegisterFunctions(db);
  sqlite3_exec(db, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
  int rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
  if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
    return fail(
        "the company is open on a workstation (or in another program); close every workstation first");
  if (rc != SQLITE_OK) return fail(name + " cannot be read: " + sqlite3_errmsg(db));
  // Read without the checks, the file's structure must hold: stamping a broken file makes nothing sound.
  bool sound = false;
  {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
      sound = text != nullptr && std::string_view(text) == "ok";
    }
    sqlite3_finalize(check);
  }
  const StampPlan plan = sound ? PlanStamp(db, name + "-wal") : StampPlan{};
  std::vector<std::string> listed;
  if (!plan.failing.empty()) {
    const auto owners = PageOwners(db, plan.failing);
    for (const std::uint32_t page : plan.failing) {
      const auto owner = owners.find(page);
      listed.push_back("page " + std::to_string(page) +
                       (owner != owners.end() ? " (" + owner->second + ")" : std::string()));
    }
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (!sound)
    return fail(name + " is damaged (its own integrity check fails); restore it from a backup instead");
  if (!plan.read) return fail(name + " or its log cannot be read");
  if (!plan.checked) return fail(name + " keeps no room for page checksums; it is not stamped");
  // Only a log the engine's recovery keeps whole is folded in: one that breaks before committed
  // transactions would lose them. The break keeps the company refused whether or not a page fails
  // (the pages are read as the recovery ends the log, before it), so it is named either way.
  const std::string logName = name + "-wal";
  if (const std::uint32_t broken = BrokenLogFrame(logName); broken != 0)
    return fail("frame " + std::to_string(broken) + " of " + logName +
                " does not match its checksum and committed transactions follow it; restore the company "
                "from a backup instead");
  if (plan.failing.empty() && !plan.unmarked) return RestampOutcome::kNothingToStamp;
  const CommittedLog inLog = ReadCommittedLog(logName);
  if (!confirm(listed)) {
    if (error != nullptr) *error = "not confirmed";
    return RestampOutcome::kDeclined;
  }
  if (folded != nullptr) {
    folded->clear();
    if (inLog.transactions != 0)
      *folded = std::to_string(inLog.transactions) + " committed transaction" +
                (inLog.transactions == 1 ? "" : "s") + " (" + std::to_string(inLog.frames) + " page" +
                (inLog.frames == 1 ? "" : "s") + ") from " + logName;
  }
  // The log is folded into the file first (the database is held alone), then the pages listed are
  // stamped where they now are.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  {
    sqlite3_stmt* fold = nullptr;
    bool foldedIn =
        sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &fold, nullptr) == SQLITE_OK &&
        sqlite3_step(fold) == SQLITE_ROW && sqlite3_column_int(fold, 0) == 0;
    sqlite3_finalize(fold);
    std::error_code ec;
    const std::string log = name + "-wal";
    if (std::filesystem::exists(log, ec) && std::filesystem::file_size(log, ec) > 0) foldedIn = false;
    if (!foldedIn) return fail("the log of " + name + " could not be folded into it; nothing was stamped");
  }
  if (!StampPlanned(db, plan)) return fail("the page checksums of " + name + " could not be written");
  // Every page is stamped and the log is folded in: the record's entries have served.
  FrameRecord::For(name).Drop();
  FrameRecord::For(name).Sync();
  ::unlink(FindingFile(database).c_str());
  // The next open sweeps the file before it vouches for it.
  if (const int mark = OpenBeside(name + kCleanEndSuffix, O_RDWR); mark >= 0) {
    if (::ftruncate(mark, 0) != 0) {
      // The file's times changed: the mark matches it no more either way.
    }
    ::close(mark);
  }
  return RestampOutcome::kStamped;
}

bool DamageCheckDue(const std::filesystem::path& path) {
  const std::string mark = path.string() + kCleanEndSuffix;
  const int fd = OpenBeside(mark, O_RDONLY);
  if (fd < 0) return true;
  bool due = false;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) due = !OpenSession::MarkMatches(fd, path);
  ::close(fd);
  return due;
}

Connection::Connection(sqlite3* db, std::uint64_t generation) : db::Connection(generation), db_(db) {}

Connection::~Connection() {
  sweep_.reset();  // stopped before the connection goes
  DropStatements();
  if (transactionDepth() > 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  // The log of a damaged company is left as it is (it may hold what the damage hides): the last
  // process to close does not fold it into the file.
  if (Damaged()) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // The last process to close a company folds its log in and removes it: a frame changed in the log
  // (its content not what the record says a workstation wrote at that place) is found first, while
  // the log still shows it. Another program's checkpoint may already have copied it into the file,
  // where its page alone could not be told from that program's own write: the finding names the
  // frame, and stands while its page fails in the file.
  if (session_ && !Damaged() && session_->LastToClose()) {
    if (const char* name = sqlite3_db_filename(db_, "main"); name != nullptr && name[0] != '\0') {
      const std::filesystem::path path(name);
      std::uint32_t page = 0;
      if (const std::uint32_t changed = CheckLogAtLastClose(db_, page);
          changed != 0 && !FindingStands(path)) {
        const std::string frame = "log frame " + std::to_string(changed);
        RecordFinding(path, frame + "; page " + std::to_string(page),
                      DamagedMessage(path, FailedCheckDescription(path, frame)));
        session_->SetSound(false);
      }
    }
  }
  sqlite3_close_v2(db_);
  // A damaged company's end is never marked clean: it is checked again at its next open.
  if (session_ && Damaged()) session_->SetSound(false);
  session_.reset();  // after the close, which may have folded the log into the file
}

void Connection::KeepSession(std::unique_ptr<OpenSession> session) {
  session_ = std::move(session);
}

void Connection::NotACompany() {
  if (session_) session_->Refused();
}

void Connection::SweepPages(bool held) {
  if (!session_) return;
  OpenSession* session = session_.get();
  const std::filesystem::path database = session->Database();
  session->SetSound(false);  // until the sweep has read every page
  db::CheckBegun();
  // What the layer's record held as the sweep began: a note of another program's fold taken before
  // then explains nothing once the sweep finds the whole file sound.
  const std::uintmax_t recorded = FrameRecord::For(database.string()).Size();
  sweep_ = std::make_unique<PageSweep>(
      database,
      [session, database, recorded](SweepResult result, const std::string& what,
                                    const std::string& description) {
        if (result == SweepResult::kSound && !Damaged()) {
          session->SetSound(true);
          FrameRecord::For(database.string()).ForgetFoldBefore(recorded);
        }
        if (result == SweepResult::kDamaged) {
          RecordFinding(database, what, DamagedMessage(database, description));
          NoteDamaged();
        }
        db::CheckEnded();
      },
      held);
}

// Each value is looked up once (sqlite3_column_value) and read from there, rather than once for its
// type and again for its value and its length. The connection is used by its own thread only.
void Cursor::ReadCells(int first, int count, db::Cell* out, db::CellText& text) const {
  for (int col = first; col < first + count; ++col, ++out) {
    sqlite3_value* v = sqlite3_column_value(stmt_, col);
    db::Cell& cell = *out;
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_TEXT || type == SQLITE_BLOB) {  // bytes read as a text, as a fetch reads them
      cell.type = SQLITE_TEXT;
      // An empty text (many blank fields) needs no pointer to its bytes and no place in `text`.
      const int n = sqlite3_value_bytes(v);
      const auto* p = n > 0 ? reinterpret_cast<const char*>(sqlite3_value_text(v)) : nullptr;
      if (p == nullptr) {
        cell.bits = 0;
      } else {
        cell.SetText(std::string_view(p, static_cast<std::size_t>(n)), text);
      }
    } else if (type == SQLITE_INTEGER) {
      cell.type = type;
      cell.SetInt(sqlite3_value_int64(v));
    } else if (type == SQLITE_FLOAT) {
      cell.type = type;
      cell.SetReal(sqlite3_value_double(v));
    } else {
      cell.type = db::kTypeNull;
      cell.bits = 0;
    }
  }
}

void Cursor::ReadColumns(int first, int count, db::ColumnValue* out) const {
  for (int i = 0; i < count; ++i) {
    sqlite3_value* v = sqlite3_column_value(stmt_, first + i);
    db::ColumnValue& c = out[i];
    c.type = sqlite3_value_type(v);
    switch (c.type) {
      case SQLITE_INTEGER:
        c.bits = static_cast<std::uint64_t>(sqlite3_value_int64(v));
        break;
      case SQLITE_FLOAT:
        c.bits = std::bit_cast<std::uint64_t>(sqlite3_value_double(v));
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB: {  // bytes read as a text, as a fetch reads them
        c.type = SQLITE_TEXT;
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        c.text = std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
        break;
      }
      default:
        break;
    }
  }
}

int Connection::Compile(const std::string& sql, std::unique_ptr<db::Cursor>& out) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return rc;
  }
  out = std::make_unique<Cursor>(stmt, true);
  return SQLITE_OK;
}

int Connection::Exec(const std::string& sql) {
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

bool Connection::PageCacheSize(int& size) {
  sqlite3_stmt* st = nullptr;
  bool read = false;
  if (sqlite3_prepare_v2(db_, "PRAGMA cache_size", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    size = sqlite3_column_int(st, 0);
    read = true;
  }
  sqlite3_finalize(st);
  return read;
}

bool Connection::SetPageCacheSize(int size) {
  return Exec("PRAGMA cache_size=" + std::to_string(size)) == SQLITE_OK;
}

int Connection::BeginWrite(std::chrono::milliseconds timeout) {
  const long long kept = busyTimeoutMs();
  sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
  const int rc = Exec("BEGIN IMMEDIATE");
  sqlite3_busy_timeout(db_, static_cast<int>(kept));
  return rc;
}

std::string Connection::ErrorMessage(int rc) {
  const char* message = nullptr;
  if (sqlite3_errcode(db_) != SQLITE_OK) message = sqlite3_errmsg(db_);
  return message != nullptr ? message : sqlite3_errstr(rc);
}

std::int64_t Connection::DataVersion() {
  Statement st;
  if (Prepare(std::string("PRAGMA data_version"), st) != SQLITE_OK || st->Step() != SQLITE_ROW) return -1;
  return st->ColumnInt64(0);
}

bool Connection::PlanSortsAll(const std::string& select) {
  Statement st;
  if (Prepare("EXPLAIN QUERY PLAN " + select, st) != SQLITE_OK) return false;
  bool sort = false;
  while (st->Step() == SQLITE_ROW) {
    if (st->ColumnText(3).find("B-TREE FOR ORDER BY") != std::string_view::npos) sort = true;
  }
  return sort;
}

void Connection::ApplyBusyTimeout(std::chrono::milliseconds timeout) {
  sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
}

Status Connection::EnsureMeta(Where where) {
  return sqlite::EnsureMeta(*this, where);
}

Status Connection::EnsureTable(const FileSchema& schema) {
  return sqlite::EnsureTable(*this, schema);
}

// What is known of the file's soundness as it is opened: false when a finding of damage stands for
// it. A file with page checksums is then taken as it is: every page read is verified, and its sweep
// (SweepPages) reads the rest on its own thread. A file without them is checked whole with PRAGMA
// quick_check when its last session did not end cleanly (OpenSession); the check is one step of the
// engine and cannot be stopped part way. False when it found damage (or the driver reported it).
bool Connection::QuickCheck() {
  if (session_ && FindingStands(session_->Database())) {
    session_->SetSound(false);
    return false;
  }
  if (sweep_) return true;
  if (session_ && !session_->Due()) return true;
  // The check reads every page once: through read calls into a small cache, not the file's mapping,
  // so that the pages it passes over do not stay in the process's memory (a 500 MB company would add
  // 500 MB to it).
  sqlite3_exec(db_, "PRAGMA mmap_size=0; PRAGMA cache_size=-2048", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &st, nullptr);
  bool sound = true;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sound = text != nullptr && std::string_view(text) == "ok";
    }
  }
  const int primary = rc & 0xFF;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) sound = false;
  sqlite3_finalize(st);
  sqlite3_exec(db_, "PRAGMA mmap_size=2147483648; PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
  if (session_) session_->SetSound(sound);
  return sound;
}

int Connection::Indexes(const std::string& table, std::vector<std::pair<std::string, std::string>>& out) {
  Statement st;
  int rc = Prepare(
      std::string("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql "
                  "IS NOT NULL ORDER BY name"),
      st);
  if (rc != SQLITE_OK) return rc;
  st->BindText(1, table);
  while ((rc = st->Step()) == SQLITE_ROW) out.emplace_back(st->ColumnText(0), st->ColumnText(1));
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Connection::CreateTable(const std::string& table, const std::vector<FieldDef>& columns) {
  std::string sql = "CREATE TABLE " + Quote(table) + " (\"plr_row\" INTEGER PRIMARY KEY AUTOINCREMENT";
  for (const auto& f : columns) sql += ", " + Quote(f.name) + " " + ColumnDeclaration(f);
  return Exec(sql + ")");
}

int Connection::LastRowId(const std::string& table, std::int64_t& out) {
  out = 0;
  Statement st;
  int rc = Prepare(std::string("SELECT seq FROM sqlite_sequence WHERE name = ?1"), st);
  if (rc != SQLITE_OK) return rc;
  st->BindText(1, table);
  rc = st->Step();
  if (rc == SQLITE_ROW) out = st->ColumnInt64(0);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Connection::HoldsCompany(bool& out) {
  out = false;
  Statement st;
  int rc =
      Prepare(std::string("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'plr_files'"), st);
  if (rc != SQLITE_OK) return rc;
  rc = st->Step();
  out = rc == SQLITE_ROW;
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Connection::RowsCopied(const std::string& table, std::int64_t lastRowId) {
  // AUTOINCREMENT keeps the highest row id given in sqlite_sequence.
  Statement st;
  int rc = Prepare(
      "INSERT OR REPLACE INTO sqlite_sequence(rowid, name, seq) SELECT (SELECT rowid FROM "
      "sqlite_sequence WHERE name = ?1), ?1, max(?2, (SELECT COALESCE(MAX(rowid), 0) FROM " +
          Quote(table) + "))",
      st);
  if (rc != SQLITE_OK) return rc;
  st->BindText(1, table);
  st->BindInt64(2, lastRowId);
  rc = st->Step();
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int OpenDatabase(const std::filesystem::path& path, bool create, std::chrono::milliseconds busyTimeout,
                 sqlite3** out, bool readOnly) {
  *out = nullptr;
  // The engine's memory is its own default in every program: page caches take their buffers from
  // the heap as pages are read. A block set aside for them at start-up (64 MiB) was touched slot by
  // slot when the engine started (a quarter of a second and 65 MiB at every start), and measured
  // beside the heap it did not make posting or inserts faster.
  InstallPageChecks(RegisterFunctions);
  sqlite3* db = nullptr;
  int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  if (create && !readOnly) flags |= SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    // Pages keep room for their checksum: a new database is made so, an older one when it is
    // rewritten whole (ConvertToPageChecks).
    int reserve = kChecksumBytes;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
    rc = RegisterFunctions(db);
  }
  // A writing transaction keeps up to 64 MiB of changed pages before it writes any of them out
  // ahead of its commit (the cache itself is 32 MiB): a run of inserts changes pages all over the
  // list order indexes, and spilling them mid-transaction costs about a third of its time. The cache
  // returns to its size once the pages are written. The engine reads a number given to cache_spill
  // also as a yes or no, by its lowest byte (16384 is "no"): spilling is switched on after it, or a
  // long transaction would hold every page it changed in memory.
  // Pages the cache does not hold are read through a mapping of the file (up to 2 GiB, the most the
  // engine maps) instead of one read call each: an insert reads a leaf page in each order index whose
  // new entry lands at a random place, and those calls were about a quarter of its time. Writes go
  // through the journal and the file's write calls, synced as before.
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(
        db,
        "PRAGMA synchronous=FULL; PRAGMA cache_size=-32768; PRAGMA cache_spill=16384; PRAGMA cache_spill=ON; "
        "PRAGMA temp.cache_size=-16384; PRAGMA mmap_size=2147483648",
        nullptr, nullptr, nullptr);
  // Reading the schema tells a database from any other file.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  *out = db;
  return rc;
}

namespace {

bool SyncFile(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// Whether the database holds a company (the data layer's list of files); never a file it does not.
bool HoldsCompany(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  bool holds = false;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'plr_files'", -1,
                         &st, nullptr) == SQLITE_OK)
    holds = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  return holds;
}

// Rewrites a company database made without page checksums into one with them, all or nothing: the
// whole file is written anew beside it (VACUUM INTO, with the reserved bytes asked for in
// OpenDatabase), synced, and put in its place only when it keeps checksums and the old file's log
// was folded in at its close. Only while no other process has the company open. `db` is the open
// database; it is opened again (on the new file, or the old one when anything failed).
int ConvertToPageChecks(const std::filesystem::path& path, std::chrono::milliseconds busyTimeout,
                        sqlite3*& db) {
  const std::string part = path.string() + "-converting";
  std::filesystem::remove(part);
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(st, 1, part.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
  }
  sqlite3_finalize(st);
  // The new file takes the old one's place only once every page of it was read back sound.
  bool made = rc == SQLITE_DONE && KeepsPageChecks(part) && StampPageChecks(part) && EveryPageSound(part);
  sqlite3_close_v2(db);
  db = nullptr;
  std::error_code ec;
  const std::string log = path.string() + "-wal";
  if (made && std::filesystem::exists(log, ec) && std::filesystem::file_size(log, ec) > 0) made = false;
  if (made && ::rename(part.c_str(), path.c_str()) == 0) {
    std::filesystem::remove(log, ec);
    std::filesystem::remove(path.string() + "-shm", ec);
    SyncFile(path.parent_path().empty() ? "." : path.parent_path().string(), O_RDONLY | O_DIRECTORY);
  } else {
    std::filesystem::remove(part, ec);
  }
  return OpenDatabase(path, false, busyTimeout, &db);
}

// A number the engine reads from the header of `db`'s main database (a pragma's); -1: not read.
std::int64_t HeaderNumber(sqlite3* db, const char* pragma) {
  sqlite3_stmt* st = nullptr;
  std::int64_t value = -1;
  if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    value = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return value;
}

// The company's identity as the engine reads it (the log included); 0: none.
std::uint32_t CompanyIdentity(sqlite3* db) {
  const std::int64_t version = HeaderNumber(db, "PRAGMA user_version");
  return version != -1 ? static_cast<std::uint32_t>(version) : 0;
}

// Sets the application id of a checked company, and gives it an identity of its own when it has none,
// in one transaction (the engine writes page 1 and its checksum once).
int MarkChecked(sqlite3* db) {
  const std::int64_t id = HeaderNumber(db, "PRAGMA application_id");
  if (id == -1) return sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errcode(db) : SQLITE_ERROR;
  std::string marks;
  if (static_cast<std::uint32_t>(id) != kCheckedCompanyId)
    marks += "PRAGMA application_id=" + std::to_string(static_cast<std::int32_t>(kCheckedCompanyId)) + ";";
  if (CompanyIdentity(db) == 0) {
    std::uint32_t identity = 0;
    while (identity == 0 || identity == UINT32_MAX) sqlite3_randomness(sizeof identity, &identity);
    marks += "PRAGMA user_version=" + std::to_string(static_cast<std::int32_t>(identity)) + ";";
  }
  if (marks.empty()) return SQLITE_OK;
  int rc = sqlite3_exec(db, ("BEGIN IMMEDIATE;" + marks + "COMMIT").c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

}  // namespace

int OpenConnection(const std::filesystem::path& path, bool create, bool opening,
                   std::chrono::milliseconds busyTimeout, std::unique_ptr<db::Connection>& out,
                   std::string& message, bool sweepLater) {
  // Files the engine opens by name beside the company are looked at before it opens any: a pipe
  // planted as the log would hang the open, a link or a device would take its writes elsewhere.
  if (PlantedBeside(path, message) || RecordRefused(path, message)) return db::kCantOpenPlanted;
  // The mark is read before the engine touches the file.
  bool checkDue = true;
  std::unique_ptr<OpenSession> session;
  if (opening) session = std::make_unique<OpenSession>(path, checkDue);
  std::error_code ec;
  const bool fresh =
      create && (!std::filesystem::exists(path, ec) || std::filesystem::file_size(path, ec) == 0);
  // A record that is not this company's (another's copied here, one missing while workstations have
  // the company open or beside saves only it can vouch for) is named before anything reads it.
  if (opening && !RecordServes(path, session->Alone(), message)) {
    session->Refused();
    return db::kCantOpenPlanted;
  }
  // A log the last session left is looked at before the engine recovers it: a frame that fails its
  // checksum with committed transactions after it is damage (recovery would end the log there and
  // drop those saves), and the company is then opened read-only, so that nothing overwrites the log.
  // Each committed frame is judged by the layer's record: one changed in the log is damage, one no
  // workstation wrote is another program's change (kept, and reported until an administrator accepts
  // it), and a commit a workstation wrote past where the recovery ends the log is a save it would drop.
  // A log left beside a file that is no longer the one it was written over (a backup copied over
  // company.db) would be applied to it by the engine's recovery: the company is not opened.
  if (opening && session->Alone()) EnterTornTail(path);
  if (opening && session->Alone() && !LogBelongs(path)) {
    const std::string name = path.filename().string();
    message = name + "-wal does not belong to " + name +
              " (was a backup restored?); the company is not opened. Move " + name + "-wal and " + name +
              "-shm out of the folder to open the restored file as it is";
    return db::kCantOpenPlanted;
  }
  // Opened alone with no log beside it, the file is all there is of the company: the record's images
  // of earlier generations say nothing more of it (noted once it is known to hold a company).
  bool base = false;
  if (opening && session->Alone()) {
    std::error_code none;
    const std::string log = path.string() + "-wal";
    base = std::filesystem::exists(path, none) &&
           (!std::filesystem::exists(log, none) || std::filesystem::file_size(log, none) <= kLogHeaderBytes);
  }
  if (opening && session->Alone()) {
    const std::string log = path.filename().string() + "-wal";
    const JudgedLog judged = JudgeLog(path);
    if (const std::uint32_t frame = BrokenLogFrame(path.string() + "-wal"); frame != 0) {
      const std::string what = "log frame " + std::to_string(frame);
      RecordFinding(
          path, what,
          DamagedMessage(path, what + " of " + log +
                                   " does not match its checksum; saves after it are kept in the log"));
    } else if (judged.droppedFrame != 0) {
      const std::string what = "log frame " + std::to_string(judged.droppedFrame);
      RecordFinding(
          path, what,
          DamagedMessage(path, what + " of " + log +
                                   " does not match its checksum, and a save a workstation committed "
                                   "with it or after it would be dropped; it is kept in the log"));
    } else if (judged.changedFrame != 0) {
      const std::string what = "log frame " + std::to_string(judged.changedFrame);
      RecordFinding(path, what, DamagedMessage(path, FailedCheckDescription(path, what)));
    } else if (!judged.foreign.empty()) {
      FrameRecord& record = FrameRecord::For(path.string());
      std::set<std::uint32_t> pages;
      for (const auto& [page, sum] : judged.foreign) {
        record.NoteForeign(page, sum);
        pages.insert(page);
      }
      std::string what;
      for (const std::uint32_t page : pages)
        what += (what.empty() ? "page " : "; page ") + std::to_string(page);
      RecordFinding(path, what, DamagedMessage(path, ForeignDescription(path, pages)));
    }
  }
  // While a finding of damage stands the company is only read.
  const bool readOnly = opening && FindingStands(path);
  // Pages a plain client's checkpoint copied in as a workstation wrote them get their own stamp while
  // the company is held alone, before the engine reads them: the record can then be emptied.
  if (opening && !readOnly && session->Alone()) StampVouchedPages(path);
  sqlite3* raw = nullptr;
  int rc = OpenDatabase(path, create, busyTimeout, &raw, readOnly);
  const HeaderFacts header = rc == SQLITE_OK ? HeaderOf(raw) : HeaderFacts{};
  // A header that says the pages keep no checksums while pages beside it carry valid ones was changed:
  // the file is damaged, never taken for one made before checksums (nor converted, nor read unchecked).
  if (rc == SQLITE_OK && header.read && !header.checked && !header.marked &&
      ChecksumsUnderAnUncheckedHeader(raw)) {
    rc = SQLITE_IOERR_DATA;
    if (!FindingStands(path))
      RecordFinding(path, "header",
                    DamagedMessage(path,
                                   "its header says the pages keep no checksums, but they do: the header "
                                   "was changed"));
    TakeLastFailedRead();
  }
  // A company made before page checksums gets them at its first open by a process that has it alone;
  // never a file once checked (marked as such), whatever its reserved bytes say now.
  if (rc == SQLITE_OK && opening && !readOnly && session->Alone() && header.read && !header.checked &&
      !header.marked && HoldsCompany(raw))
    rc = ConvertToPageChecks(path, busyTimeout, raw);
  // WAL lets readers go on while one user writes; the setting stays with the database (never set in
  // a file that holds no company, which is refused unchanged).
  if (rc == SQLITE_OK && opening && !readOnly && (create || HoldsCompany(raw)))
    rc = sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  // A checked company carries the mark of one: a new file at once, an older one at an open that
  // finds it vouched for by the clean end of a session that swept it sound.
  if (rc == SQLITE_OK && !readOnly && (fresh || (opening && session->Alone() && !checkDue && header.checked)))
    rc = MarkChecked(raw);
  // The record is held open from here on, made (with the company's identity) by an open alone that
  // writes, before other processes are let in: they find it there.
  if (rc == SQLITE_OK && opening && path.filename() == kGuardedDatabaseName && (fresh || header.checked))
    FrameRecord::For(path.string()).Opened(CompanyIdentity(raw), !readOnly && session->Alone());
  if (session) session->Shared();
  if (rc != SQLITE_OK) {
    const char* m =
        raw != nullptr && sqlite3_errcode(raw) != SQLITE_OK ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    message = m != nullptr ? m : "";
    // A page or the header failed its check as the file was opened (the engine may pass it on as a
    // plain I/O error): that is the finding.
    const std::string what =
        rc == SQLITE_IOERR || rc == SQLITE_IOERR_DATA ? TakeLastFailedRead() : std::string();
    if (rc == SQLITE_IOERR_DATA || !what.empty()) {
      rc = SQLITE_IOERR_DATA;
      if (!FindingStands(path))
        RecordFinding(path, what, DamagedMessage(path, FailedCheckDescription(path, what)));
      message = FindingMessage(path);
      if (message.empty()) message = db::RestoreAdvice(path);
    }
    sqlite3_close_v2(raw);
    if (session) session->Refused();
    return rc;
  }
  if (base && header.checked && HoldsCompany(raw)) FrameRecord::For(path.string()).NoteBase();
  auto c = std::make_unique<Connection>(raw, 0);
  c->SetBusyTimeout(busyTimeout);
  const bool sweep = opening && !readOnly && header.checked;
  c->KeepSession(std::move(session));
  if (sweep) c->SweepPages(sweepLater);
  out = std::move(c);
  return SQLITE_OK;
}

}  // namespace plr::data::sqlite
