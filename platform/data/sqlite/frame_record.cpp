#include "platform/data/sqlite/frame_record.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/data/sqlite/log_file.h"
#include "platform/data/sqlite/page_checks.h"

namespace plr::data::sqlite {

// One entry of the record, as it lies in the file (the machine's byte order: the record never
// leaves the machine that wrote it with the company's files beside it).
struct FrameRecord::RawEntry {
  std::uint32_t kind;
  std::uint32_t salt1, salt2;  // the log's generation
  std::uint32_t index;         // the frame's index in it
  std::uint32_t page;
  std::uint32_t check;  // of every other field: an entry a power loss left incomplete is passed over
  // The sum of the page's content; in the record's first entry its number, in a fold forgotten the
  // record's size the note is forgotten before, in a company's entry the company's identity.
  std::uint64_t sum;
};

namespace {

using Raw = FrameRecord::RawEntry;
static_assert(sizeof(Raw) == FrameRecord::kEntryBytes);
constexpr std::uint32_t kFrameEntry = 0x504C5246;       // "PLRF"
constexpr std::uint32_t kCommitEntry = 0x504C5245;      // "PLRE": the frame ends a transaction
constexpr std::uint32_t kForeignPage = 0x504C524F;      // "PLRO"
constexpr std::uint32_t kBase = 0x504C5242;             // "PLRB"
constexpr std::uint32_t kFoldedElsewhere = 0x504C5250;  // "PLRP"
// A fold noted before the record reached the size it carries explains nothing more.
constexpr std::uint32_t kFoldForgotten = 0x504C5258;  // "PLRX"
constexpr std::uint32_t kSynced = 0x504C5253;         // "PLRS"
// A commit whose entries were written but whose frames never reached the log (its process was killed
// in between), found as the log's generation ends: its images are taken back.
constexpr std::uint32_t kNeverLogged = 0x504C524E;  // "PLRN"
// The record's first entry: a number of its own, new each time the record begins again (made, or
// emptied by plr_company restamp), so that a process that read an earlier record reads this one anew.
constexpr std::uint32_t kBeginning = 0x504C5248;  // "PLRH"
// What company.db held of a page as a generation's first frame of it went in (read under the write
// lock): the salts, the page, the sum of its content.
constexpr std::uint32_t kBaseImage = 0x504C5249;  // "PLRI"
// The company's identity (in the sum), as company.db's header holds it: written after the record's
// first entry, or into a record made before it was kept at the next open that has the company alone.
constexpr std::uint32_t kCompany = 0x504C5243;  // "PLRC"
// The generations of the log whose entries are kept in memory (the log beside the file is one of the
// last: a log of an older generation is one restored from elsewhere).
constexpr std::size_t kGenerationsKept = 4;

std::uint32_t CheckOf(const Raw& r) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (const std::uint64_t v : {std::uint64_t{r.kind}, std::uint64_t{r.salt1}, std::uint64_t{r.salt2},
                                std::uint64_t{r.index}, std::uint64_t{r.page}, r.sum}) {
    h ^= v;
    h *= 0x100000001B3ULL;
  }
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// Whether the 32 bytes at `p` are an entry whose check holds (its kind, "PLR" and a letter, looked at
// first: a reader looking for the next whole entry passes most bytes on that alone).
bool WholeEntryAt(const unsigned char* p) {
  Raw r;
  std::memcpy(&r, p, sizeof r);
  return (r.kind & 0xFFFFFF00u) == 0x504C5200u && r.check == CheckOf(r);
}

// The first place at or after `at` in `bytes[0, size)` where a whole entry begins; where none can
// begin any more (fewer than an entry's bytes left after it) when there is none.
std::size_t NextWholeEntry(const unsigned char* bytes, std::size_t at, std::size_t size) {
  constexpr std::size_t kKindTop = 3;  // the byte of the kind that is 'P' (0x50) in every kind
  while (at + sizeof(Raw) <= size) {
    const void* p = std::memchr(bytes + at + kKindTop, 0x50, size - sizeof(Raw) + 1 - at);
    if (p == nullptr) return size - sizeof(Raw) + 1;
    at = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - bytes) - kKindTop;
    if (WholeEntryAt(bytes + at)) return at;
    ++at;
  }
  return at;
}

std::atomic<void (*)(bool)> appendHook{nullptr};

}  // namespace

std::atomic<std::uintmax_t> keptBytes{std::uintmax_t{4} << 20};

std::uintmax_t FrameRecord::KeptBytes() {
  return keptBytes.load();
}
void FrameRecord::KeepUpTo(std::uintmax_t bytes) {
  keptBytes.store(bytes);
}

std::atomic<std::uintmax_t> mostBytes{std::uintmax_t{4} << 30};

std::uintmax_t FrameRecord::MostBytes() {
  return mostBytes.load();
}
void FrameRecord::AllowUpTo(std::uintmax_t bytes) {
  mostBytes.store(bytes);
}

std::uintmax_t FrameRecord::Size() {
  struct stat st {};
  return ::stat(file_.c_str(), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
}

std::size_t FrameRecord::EntriesHeld() {
  std::lock_guard lock(mu_);
  std::size_t held = 0;
  for (const Generation& generation : generations_) held += generation.frames.size();
  return held;
}

void FrameRecord::OnAppend(void (*hook)(bool written)) {
  appendHook.store(hook);
}

FrameRecord& FrameRecord::For(const std::string& database) {
  static std::mutex mu;
  static auto* records = new std::map<std::string, std::unique_ptr<FrameRecord>>();
  std::lock_guard lock(mu);
  auto& record = (*records)[database];
  if (!record) record.reset(new FrameRecord(database));
  return *record;
}

FrameRecord::FrameRecord(std::string database)
    : database_(std::move(database)), file_(database_ + kFrameRecordSuffix) {}

bool FrameRecord::OpenForWriting(bool make) {
  if (writeFd_ >= 0) return true;
  // Made or opened as the regular file it is, never through a link planted under its name; made with
  // the permissions of the database it guards, as the engine makes its log (every user who may write
  // the company writes its record).
  struct stat database {};
  const mode_t mode = ::stat(database_.c_str(), &database) == 0 ? (database.st_mode & 0666) : 0644;
  const int fd = ::open(
      file_.c_str(), O_WRONLY | (make ? O_CREAT : 0) | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  writeFd_ = fd;
  // Whatever the process's umask took from a record just made.
  if (st.st_size == 0 && (st.st_mode & 0777) != mode && ::fchmod(fd, mode) != 0) {
    // Left as made: a user the mask kept out is told so by name at the open.
  }
  if (st.st_size == 0) Begin();
  if (st.st_size % static_cast<off_t>(sizeof(Raw)) != 0) PadToWholeEntries();
  return true;
}

void FrameRecord::PadToWholeEntries() {
  // A record whose last entry was torn (a power loss, a copy cut short): blanks up to the next whole
  // entry, so that what this process appends lies where a reader looks for entries. Two writers that
  // open it at once pad it once, under a lock of the record's own (no one else locks it); whole
  // entries appended meanwhile leave what is missing as it was.
  if (::flock(writeFd_, LOCK_EX) != 0) return;
  struct stat st {};
  if (::fstat(writeFd_, &st) == 0 && st.st_size % static_cast<off_t>(sizeof(Raw)) != 0) {
    const auto missing = sizeof(Raw) - static_cast<std::size_t>(st.st_size % static_cast<off_t>(sizeof(Raw)));
    const unsigned char blank[sizeof(Raw)] = {};
    if (::write(writeFd_, blank, missing) == static_cast<ssize_t>(missing)) dirty_ = true;
  }
  ::flock(writeFd_, LOCK_UN);
}

void FrameRecord::Begin() {
  std::uint64_t number = 0;
  sqlite3_randomness(sizeof number, &number);
  // The company's identity goes with the first entry, when the process knows it.
  Raw r[2] = {{kBeginning, 0, 0, 0, 0, 0, number}, {kCompany, 0, 0, 0, 0, 0, companyOfFile_}};
  for (Raw& entry : r) entry.check = CheckOf(entry);
  const std::size_t bytes = (companyOfFile_ != 0 ? 2 : 1) * sizeof(Raw);
  if (::write(writeFd_, r, bytes) == static_cast<ssize_t>(bytes)) dirty_ = true;
}

void FrameRecord::Reattach() {
  std::lock_guard lock(mu_);
  struct stat there {};
  const bool present = ::lstat(file_.c_str(), &there) == 0;
  bool same = true;
  for (const int fd : {readFd_, writeFd_}) {
    struct stat held {};
    if (fd >= 0 &&
        (!present || ::fstat(fd, &held) != 0 || held.st_dev != there.st_dev || held.st_ino != there.st_ino))
      same = false;
  }
  if (same) return;
  for (int* fd : {&readFd_, &writeFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  dirty_ = false;
  Forget();
  beginning_ = 0;
}

std::uint32_t FrameRecord::Company() {
  std::lock_guard lock(mu_);
  Load();
  return company_;
}

void FrameRecord::Opened(std::uint32_t company, bool make) {
  std::lock_guard lock(mu_);
  companyOfFile_ = company;
  if (!OpenForWriting(make)) return;
  // A record held open since an earlier open of the company and left since not a whole number of
  // entries (cut, or torn by a crash) is completed now, as a first open for writing completes it.
  struct stat st {};
  if (::fstat(writeFd_, &st) == 0 && st.st_size % static_cast<off_t>(sizeof(Raw)) != 0) PadToWholeEntries();
  Load();
  if (!make || company == 0 || company_ != 0) return;
  Raw r{kCompany, 0, 0, 0, 0, 0, company};
  r.check = CheckOf(r);
  if (Write(r)) company_ = company;
}

void FrameRecord::WriteLock(bool taken) {
  std::lock_guard lock(mu_);
  writing_.frames.clear();
  writing_.bases.clear();
  writing_.asked.clear();
  const Note note = syncedNote_;
  syncedNote_ = Note{};
  if (taken || note.index == 0) return;
  Raw r{kSynced, note.salt1, note.salt2, note.index, 0, 0, 0};
  r.check = CheckOf(r);
  void (*hook)(bool) = appendHook.load();
  if (hook != nullptr) hook(false);
  // Not synced on its own: the next commit's entries take it with them.
  const bool dirty = dirty_;
  if (!Write(r)) return;
  dirty_ = dirty;
  if (hook != nullptr) hook(true);
}

void FrameRecord::WritingIn(std::uint32_t salt1, std::uint32_t salt2) {
  if (writing_.salt1 == salt1 && writing_.salt2 == salt2) return;
  writing_.frames.clear();
  writing_.bases.clear();
  writing_.asked.clear();
  writing_.based.clear();
  writing_.salt1 = salt1;
  writing_.salt2 = salt2;
}

void FrameRecord::EnterFrame(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t index,
                             std::uint32_t page, std::uint64_t sum) {
  std::lock_guard lock(mu_);
  WritingIn(salt1, salt2);
  writing_.frames[index] = Entry{page, sum};
}

bool FrameRecord::NeedsBase(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t page) {
  std::lock_guard lock(mu_);
  WritingIn(salt1, salt2);
  if (writing_.based.count(page) != 0 ||
      std::find(writing_.asked.begin(), writing_.asked.end(), page) != writing_.asked.end())
    return false;
  // Asked once a transaction: a page past the file's end has no image to enter.
  writing_.asked.push_back(page);
  return true;
}

void FrameRecord::EnterBase(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t page, std::uint64_t sum) {
  std::lock_guard lock(mu_);
  WritingIn(salt1, salt2);
  writing_.bases.push_back(Entry{page, sum});
}

std::vector<std::uint64_t> FrameRecord::BaseImages(std::uint32_t page, std::uint32_t salt1,
                                                   std::uint32_t salt2) {
  std::lock_guard lock(mu_);
  Load();
  const Generation* generation = GenerationOf(salt1, salt2, false);
  if (generation == nullptr) return {};
  const auto it = generation->bases.find(page);
  return it != generation->bases.end() ? it->second : std::vector<std::uint64_t>();
}

int FrameRecord::Commit(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t index, std::uint32_t page,
                        std::uint64_t sum) {
  std::lock_guard lock(mu_);
  std::vector<Raw> entries;
  if (writing_.salt1 == salt1 && writing_.salt2 == salt2) {
    entries.reserve(writing_.bases.size() + writing_.frames.size() + 1);
    for (const Entry& base : writing_.bases)
      entries.push_back(Raw{kBaseImage, salt1, salt2, 0, base.page, 0, base.sum});
    for (const auto& [at, entry] : writing_.frames)
      if (at < index) entries.push_back(Raw{kFrameEntry, salt1, salt2, at, entry.page, 0, entry.sum});
  }
  entries.push_back(Raw{kCommitEntry, salt1, salt2, index, page, 0, sum});
  for (Raw& r : entries) r.check = CheckOf(r);
  writing_.frames.clear();
  writing_.based.insert(writing_.asked.begin(), writing_.asked.end());
  writing_.asked.clear();
  writing_.bases.clear();
  void (*hook)(bool) = appendHook.load();
  if (hook != nullptr) hook(false);
  const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(Raw));
  if (!OpenForWriting()) return SQLITE_IOERR_WRITE;
  if (const ssize_t n = ::write(writeFd_, entries.data(), static_cast<std::size_t>(bytes)); n != bytes) {
    if (n >= 0) errno = ENOSPC;  // a short write to a file: no room for the rest
    // A full disk is told as the engine tells one its own write of the log meets.
    return errno == ENOSPC || errno == EDQUOT ? SQLITE_FULL : SQLITE_IOERR_WRITE;
  }
  dirty_ = true;
  // The committed frames are known to this process at once (its own reads of the log need not read
  // them back); the images they bring are taken in the file's order, as it is read.
  for (const Raw& r : entries) {
    if (r.kind == kBaseImage) continue;
    std::vector<Entry>& frames = GenerationOf(salt1, salt2, true)->frames;
    if (frames.size() < r.index) frames.resize(r.index, Entry{0, 0});
    frames[r.index - 1] = Entry{r.page, r.sum};
  }
  if (hook != nullptr) hook(true);
  return SQLITE_OK;
}

bool FrameRecord::Write(const RawEntry& r) {
  if (!OpenForWriting()) return false;
  if (const ssize_t n = ::write(writeFd_, &r, sizeof r); n != static_cast<ssize_t>(sizeof r)) {
    if (n >= 0) errno = ENOSPC;  // a short write to a file: no room for the rest
    return false;
  }
  dirty_ = true;
  if (r.kind == kForeignPage) {
    foreign_.insert(r.page);
  } else if (r.kind == kFoldedElsewhere) {
    foldedElsewhere_ = true;
    const off_t end = ::lseek(writeFd_, 0, SEEK_CUR);
    foldedAt_ = end >= static_cast<off_t>(sizeof r) ? static_cast<std::uintmax_t>(end) - sizeof r : 0;
  }
  return true;
}

void FrameRecord::UndoLastCommit() {
  for (auto undo = lastCommitUndo_.rbegin(); undo != lastCommitUndo_.rend(); ++undo) {
    std::vector<Image>& images = images_[undo->page];
    if (undo->collapsed)
      images = std::move(undo->before);
    else if (!images.empty())
      images.pop_back();
  }
  if (!unsynced_.empty() && unsynced_.back().first == lastCommitIndex_) unsynced_.pop_back();
  lastCommitIndex_ = 0;
  lastCommitUndo_.clear();
}

void FrameRecord::TakeImage(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t commit,
                            const Entry& entry) {
  std::vector<Image>& images = images_[entry.page];
  // The images of the page's latest generation, and the last of the one before it: what a file page
  // may hold while that generation is the log's, and what the file held as it began.
  Undo undo{entry.page, false, {}};
  if (!images.empty() && (images.back().salt1 != salt1 || images.back().salt2 != salt2)) {
    undo.collapsed = true;
    undo.before = images;
    const Image last = images.back();
    images.assign(1, last);
  }
  lastCommitUndo_.push_back(std::move(undo));
  images.push_back(Image{salt1, salt2, entry.sum, commit, bases_, false});
}

void FrameRecord::ConfirmLastCommit(
    std::uint32_t salt1, std::uint32_t salt2,
    const std::function<bool(std::uint32_t index, std::uint32_t page, std::uint64_t sum)>& logged) {
  std::lock_guard lock(mu_);
  // The record is read back from its end (not taken in whole: this runs as the log begins again, in
  // the middle of a save) to the last commit entry of the generation. A later entry of the generation
  // at or before its commit frame shows it was already taken back.
  if (readFd_ < 0) readFd_ = ::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (readFd_ < 0 || ::fstat(readFd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
  constexpr std::size_t kChunk = 256;
  std::vector<Raw> entries(kChunk);
  std::uint32_t earliestLater = UINT32_MAX;
  for (off_t end = st.st_size / static_cast<off_t>(sizeof(Raw)) * static_cast<off_t>(sizeof(Raw)); end > 0;) {
    const auto count = static_cast<std::size_t>(
        std::min<off_t>(end / static_cast<off_t>(sizeof(Raw)), static_cast<off_t>(kChunk)));
    const off_t from = end - static_cast<off_t>(count * sizeof(Raw));
    if (::pread(readFd_, entries.data(), count * sizeof(Raw), from) !=
        static_cast<ssize_t>(count * sizeof(Raw)))
      return;
    for (std::size_t i = count; i-- > 0;) {
      const Raw& r = entries[i];
      if (r.check != CheckOf(r)) continue;
      if (r.kind == kBeginning) return;
      const bool ours = r.salt1 == salt1 && r.salt2 == salt2;
      if (r.kind == kNeverLogged && ours) return;
      if ((r.kind != kFrameEntry && r.kind != kCommitEntry) || !ours) continue;
      if (r.kind == kFrameEntry) {
        earliestLater = std::min(earliestLater, r.index);
        continue;
      }
      if (earliestLater <= r.index || logged(r.index, r.page, r.sum)) return;
      Raw never{kNeverLogged, salt1, salt2, r.index, 0, 0, 0};
      never.check = CheckOf(never);
      Write(never);
      return;
    }
    end = from;
  }
}

FrameRecord::Generation* FrameRecord::GenerationOf(std::uint32_t salt1, std::uint32_t salt2, bool make) {
  for (Generation& generation : generations_)
    if (generation.salt1 == salt1 && generation.salt2 == salt2) return &generation;
  if (!make) return nullptr;
  if (generations_.size() == kGenerationsKept) generations_.erase(generations_.begin());
  generations_.push_back(Generation{salt1, salt2, {}, 0, {}});
  return &generations_.back();
}

const FrameRecord::Entry* FrameRecord::EntryOf(std::uint32_t salt1, std::uint32_t salt2,
                                               std::uint32_t index) {
  const Generation* generation = GenerationOf(salt1, salt2, false);
  if (generation == nullptr || index == 0 || index > generation->frames.size()) return nullptr;
  const Entry& entry = generation->frames[index - 1];
  return entry.page != 0 ? &entry : nullptr;
}

void FrameRecord::NoteSyncedThrough(const RawEntry& r) {
  std::uint32_t& through = GenerationOf(r.salt1, r.salt2, true)->synced;
  through = std::max(through, r.index);
}

void FrameRecord::ApplySynced(const RawEntry& r) {
  NoteSyncedThrough(r);
  if (r.salt1 != pendingSalt1_ || r.salt2 != pendingSalt2_) return;
  // The commits it covers are in the log for good: their images are confirmed.
  auto covered = unsynced_.begin();
  for (; covered != unsynced_.end() && covered->first <= r.index; ++covered) {
    for (const std::uint32_t page : covered->second) {
      // Its image of the page is among the last ones taken in (images go in in the log's order).
      std::vector<Image>& images = images_[page];
      for (auto image = images.rbegin(); image != images.rend(); ++image) {
        if (image->salt1 != r.salt1 || image->salt2 != r.salt2 || image->commit < covered->first) break;
        if (image->commit == covered->first) image->synced = true;
      }
    }
  }
  unsynced_.erase(unsynced_.begin(), covered);
}

void FrameRecord::NoteSynced(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t index) {
  std::lock_guard lock(mu_);
  syncedNote_ = Note{salt1, salt2, index};
}

std::uint32_t FrameRecord::SyncedThrough(std::uint32_t salt1, std::uint32_t salt2) {
  std::lock_guard lock(mu_);
  Load();
  const Generation* generation = GenerationOf(salt1, salt2, false);
  return generation != nullptr ? generation->synced : 0;
}

int FrameRecord::Sync() {
  std::lock_guard lock(mu_);
  if (!dirty_) return SQLITE_OK;
  if (::fdatasync(writeFd_) != 0)
    return errno == ENOSPC || errno == EDQUOT ? SQLITE_FULL : SQLITE_IOERR_FSYNC;
  dirty_ = false;
  return SQLITE_OK;
}

void FrameRecord::Apply(const RawEntry& r) {
  if (r.kind == kFrameEntry || r.kind == kCommitEntry) {
    if (r.salt1 != pendingSalt1_ || r.salt2 != pendingSalt2_) {
      pending_.clear();
      unsynced_.clear();
      pendingSalt1_ = r.salt1;
      pendingSalt2_ = r.salt2;
      lastCommitIndex_ = 0;
      lastCommitUndo_.clear();
    } else if (r.index <= lastCommitIndex_) {
      UndoLastCommit();
    }
    pending_[r.index] = Entry{r.page, r.sum};
    if (r.kind == kCommitEntry) {
      lastCommitIndex_ = r.index;
      lastCommitUndo_.clear();
      unsynced_.emplace_back(r.index, std::vector<std::uint32_t>());
      // Only the transaction's own entries are taken in (those up to its commit frame); any others still
      // waiting are a dead transaction's, written by an earlier build of the layer, and are dropped.
      for (auto it = pending_.begin(); it != pending_.end() && it->first <= r.index;
           it = pending_.erase(it)) {
        std::vector<Entry>& frames = GenerationOf(r.salt1, r.salt2, true)->frames;
        if (frames.size() < it->first) frames.resize(it->first, Entry{0, 0});
        frames[it->first - 1] = it->second;
        unsynced_.back().second.push_back(it->second.page);
        TakeImage(r.salt1, r.salt2, r.index, it->second);
      }
      pending_.clear();
    }
  } else if (r.kind == kBaseImage) {
    std::vector<std::uint64_t>& sums = GenerationOf(r.salt1, r.salt2, true)->bases[r.page];
    if (std::find(sums.begin(), sums.end(), r.sum) == sums.end()) sums.push_back(r.sum);
  } else if (r.kind == kForeignPage) {
    foreign_.insert(r.page);
  } else if (r.kind == kCompany) {
    if (company_ == 0) company_ = static_cast<std::uint32_t>(r.sum);
  } else if (r.kind == kFoldedElsewhere) {
    foldedElsewhere_ = true;
    foldedAt_ = applying_;
  } else if (r.kind == kFoldForgotten) {
    if (foldedElsewhere_ && foldedAt_ < r.sum) foldedElsewhere_ = false;
  } else if (r.kind == kSynced) {
    ApplySynced(r);
  } else if (r.kind == kNeverLogged) {
    if (r.salt1 == pendingSalt1_ && r.salt2 == pendingSalt2_ && r.index == lastCommitIndex_ && r.index != 0)
      UndoLastCommit();
  } else if (r.kind == kBase) {
    // The images taken in before it say nothing of what the file held as a later generation began;
    // the last content a workstation committed of each page is kept (a page a plain client's
    // checkpoint copied in unstamped still stands on it).
    ++bases_;
    pending_.clear();
    lastCommitIndex_ = 0;
    lastCommitUndo_.clear();
  }
}

void FrameRecord::Load() {
  if (readFd_ < 0) readFd_ = ::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (readFd_ < 0) return;
  struct stat st {};
  if (::fstat(readFd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
  // A record begun again since it was read (emptied by plr_company restamp) is read from its start.
  Raw first{};
  const std::uint64_t beginning =
      st.st_size >= static_cast<off_t>(sizeof first) &&
              ::pread(readFd_, &first, sizeof first, 0) == static_cast<ssize_t>(sizeof first) &&
              first.kind == kBeginning && first.check == CheckOf(first)
          ? first.sum
          : 0;
  if (st.st_size < loaded_ || beginning != beginning_) {
    Forget();
    beginning_ = beginning;
  }
  // Read in pieces of a bounded size, whatever the record's: a record larger than any log could need
  // is refused by name at the open (RecordRefused), and is read no further than that here.
  const off_t end = std::min<off_t>(st.st_size, static_cast<off_t>(MostBytes()));
  constexpr std::size_t kPiece = 2048 * sizeof(Raw);
  std::unique_ptr<unsigned char[]> buffer;
  while (end - loaded_ >= static_cast<off_t>(sizeof(Raw))) {
    if (!buffer) buffer.reset(new unsigned char[kPiece]);
    unsigned char* piece = buffer.get();
    const auto want = static_cast<std::size_t>(std::min<off_t>(end - loaded_, static_cast<off_t>(kPiece)));
    const ssize_t n = ::pread(readFd_, piece, want, loaded_);
    if (n < static_cast<ssize_t>(sizeof(Raw))) return;
    const auto read = static_cast<std::size_t>(n);
    std::size_t at = 0;
    while (at + sizeof(Raw) <= read) {
      if (WholeEntryAt(piece + at)) {
        Raw r;
        std::memcpy(&r, piece + at, sizeof r);
        applying_ = static_cast<std::uintmax_t>(loaded_) + at;
        Apply(r);
        at += sizeof(Raw);
        wholeEnd_ = loaded_ + static_cast<off_t>(at);
        continue;
      }
      // An entry failing its check (torn by a crash, or the record cut short under a writer, whose
      // later entries no longer lie at whole multiples): the next whole entry is looked for byte by
      // byte, at each place whose fourth byte is its kind's "P" (blank or foreign bytes are passed at
      // the speed of memchr). Bytes passed over can never begin one: the record is only appended to.
      at = NextWholeEntry(piece, at + 1, read);
    }
    loaded_ += static_cast<off_t>(at);
  }
}

std::string FrameRecord::TornTail() {
  std::lock_guard lock(mu_);
  Load();
  struct stat st {};
  if (readFd_ < 0 || ::fstat(readFd_, &st) != 0 || st.st_size <= wholeEnd_ ||
      static_cast<std::uintmax_t>(st.st_size) > MostBytes())
    return {};
  // A crash tears what one write held: a commit's entries at most, never more than a piece. That write
  // begins with whole entries of its images and frames, which no commit entry followed.
  off_t from = wholeEnd_;
  for (int i = 0; i < 2048 && from >= static_cast<off_t>(sizeof(Raw)); ++i) {
    unsigned char bytes[sizeof(Raw)];
    if (::pread(readFd_, bytes, sizeof bytes, from - static_cast<off_t>(sizeof bytes)) !=
            static_cast<ssize_t>(sizeof bytes) ||
        !WholeEntryAt(bytes))
      break;
    Raw r;
    std::memcpy(&r, bytes, sizeof r);
    if (r.kind != kFrameEntry && r.kind != kBaseImage) break;
    from -= static_cast<off_t>(sizeof bytes);
  }
  std::string tail(static_cast<std::size_t>(std::min<off_t>(st.st_size - from, 2048 * sizeof(Raw))), '\0');
  const ssize_t n = ::pread(readFd_, tail.data(), tail.size(), st.st_size - static_cast<off_t>(tail.size()));
  return n == static_cast<ssize_t>(tail.size()) ? tail : std::string();
}

std::string FrameRecord::FrameEntry(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t index,
                                    std::uint32_t page, std::uint64_t sum, bool commit) {
  Raw r{commit ? kCommitEntry : kFrameEntry, salt1, salt2, index, page, 0, sum};
  r.check = CheckOf(r);
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

bool FrameRecord::BaseImageEntryAt(const std::string& bytes, std::size_t at) {
  const std::uint32_t kind = kBaseImage;
  const std::size_t n = std::min(sizeof kind, bytes.size() - std::min(at, bytes.size()));
  return n > 0 && std::memcmp(bytes.data() + at, &kind, n) == 0;
}

FrameRecord::Seen FrameRecord::Frame(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t index,
                                     std::uint32_t page, std::uint64_t sum) {
  std::lock_guard lock(mu_);
  // A frame of the transaction this process is writing (read back as it goes on).
  if (writing_.salt1 == salt1 && writing_.salt2 == salt2) {
    if (const auto it = writing_.frames.find(index); it != writing_.frames.end())
      return it->second.page == page && it->second.sum == sum ? Seen::kMatches : Seen::kDiffers;
  }
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) Load();  // entries appended since, by any process (a later one may stand over it)
    const Entry* entry = EntryOf(salt1, salt2, index);
    if (entry != nullptr && entry->page == page && entry->sum == sum) return Seen::kMatches;
    if (pass == 1) return entry != nullptr ? Seen::kDiffers : Seen::kNone;
  }
  return Seen::kNone;
}

const FrameRecord::LiveLog& FrameRecord::Live() {
  const std::string wal = database_ + "-wal";
  struct stat st {};
  if (::lstat(wal.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    live_ = LiveLog{};
    return live_;
  }
  const std::int64_t modified = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  const LogReader log(wal);
  if (!log.valid()) {
    live_ = LiveLog{};
    return live_;
  }
  if (live_.valid && live_.device == st.st_dev && live_.inode == st.st_ino && live_.size == st.st_size &&
      live_.modified == modified && live_.salt1 == log.salt1() && live_.salt2 == log.salt2())
    return live_;
  live_ = LiveLog{};
  live_.device = st.st_dev;
  live_.inode = st.st_ino;
  live_.size = st.st_size;
  live_.modified = modified;
  live_.salt1 = log.salt1();
  live_.salt2 = log.salt2();
  std::vector<std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint64_t>>> pending;
  log.Walk([&](const LogFrame& f) {
    if (!f.chained || !f.current) return false;
    pending.push_back({f.page, {f.index, PageChecksum(f.image, log.pageSize(), f.page)}});
    if (f.commit != 0) {
      for (const auto& [page, frame] : pending) live_.pages[page].push_back(frame);
      pending.clear();
    }
    return true;
  });
  live_.valid = true;
  return live_;
}

bool FrameRecord::Vouches(std::uint32_t page, std::uint64_t sum) {
  std::lock_guard lock(mu_);
  // Every process's entries, in the order the log took them.
  Load();
  // While the log's generation holds committed images of the page, the file holds one of them (a
  // checkpoint copied it) or the image from before them: when its content is among them, the last
  // frame holding that content is the one copied, and it must be a workstation's. An earlier content
  // a plain client wrote back (A, B, A) is its own frame's, not the workstation's.
  const LiveLog& live = Live();
  if (live.valid) {
    if (const auto frames = live.pages.find(page); frames != live.pages.end()) {
      for (auto frame = frames->second.rbegin(); frame != frames->second.rend(); ++frame) {
        if (frame->second != sum) continue;
        if (const Entry* entry = EntryOf(live.salt1, live.salt2, frame->first); entry != nullptr)
          return entry->page == page && entry->sum == sum;
        // A frame no workstation wrote: the page came from another program.
        WriteForeign(page, sum);
        return false;
      }
    }
  }
  const auto it = images_.find(page);
  if (it == images_.end() || it->second.empty()) return false;
  // A reader whose snapshot began before the latest commits of the page reads the file's image from
  // before them, while the log holding them is still the log's generation (no checkpoint copies past
  // a reader's snapshot); a commit of an earlier generation never noted synced may never have reached
  // the file. Otherwise the file holds the last image a workstation committed, or it was written by
  // another program (an earlier content written back: A, B, A).
  const std::vector<Image>& images = it->second;
  for (auto image = images.rbegin(); image != images.rend(); ++image) {
    if (image->sum == sum) return true;
    const bool liveGeneration = live.valid && image->salt1 == live.salt1 && image->salt2 == live.salt2;
    if (!liveGeneration && image->synced) return false;
  }
  return false;
}

std::vector<std::uint32_t> FrameRecord::CommittedPages() {
  std::lock_guard lock(mu_);
  Load();
  std::vector<std::uint32_t> pages;
  pages.reserve(images_.size());
  for (const auto& [page, images] : images_)
    if (!images.empty()) pages.push_back(page);
  return pages;
}

std::vector<std::uint32_t> FrameRecord::PagesItSpeaksFor(bool& every) {
  std::lock_guard lock(mu_);
  Load();
  every = foldedElsewhere_;
  std::vector<std::uint32_t> pages(foreign_.begin(), foreign_.end());
  for (const auto& [page, images] : images_)
    if (!images.empty()) pages.push_back(page);
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

void FrameRecord::NoteForeign(std::uint32_t page, std::uint64_t sum) {
  std::lock_guard lock(mu_);
  WriteForeign(page, sum);
}

void FrameRecord::WriteForeign(std::uint32_t page, std::uint64_t sum) {
  Raw r{kForeignPage, 0, 0, 0, page, 0, sum};
  r.check = CheckOf(r);
  foreign_.insert(page);
  Write(r);
}

bool FrameRecord::SeenForeign(std::uint32_t page) {
  std::lock_guard lock(mu_);
  Load();
  return foreign_.count(page) != 0;
}

void FrameRecord::NoteFoldedElsewhere() {
  Raw r{kFoldedElsewhere, 0, 0, 0, 0, 0, 0};
  r.check = CheckOf(r);
  std::lock_guard lock(mu_);
  Write(r);
}

void FrameRecord::ForgetFoldBefore(std::uintmax_t since) {
  std::lock_guard lock(mu_);
  Load();
  if (!foldedElsewhere_ || foldedAt_ >= since) return;
  Raw r{kFoldForgotten, 0, 0, 0, 0, 0, since};
  r.check = CheckOf(r);
  if (Write(r)) foldedElsewhere_ = false;
}

bool FrameRecord::FoldedElsewhere() {
  std::lock_guard lock(mu_);
  Load();
  return foldedElsewhere_;
}

void FrameRecord::NoteBase() {
  Raw r{kBase, 0, 0, 0, 0, 0, 0};
  r.check = CheckOf(r);
  std::lock_guard lock(mu_);
  Write(r);
}

void FrameRecord::Forget() {
  generations_.clear();
  images_.clear();
  bases_ = 0;
  foreign_.clear();
  company_ = 0;
  foldedElsewhere_ = false;
  foldedAt_ = 0;
  unsynced_.clear();
  pending_.clear();
  lastCommitIndex_ = 0;
  lastCommitUndo_.clear();
  loaded_ = 0;
  wholeEnd_ = 0;
}

void FrameRecord::Drop() {
  std::lock_guard lock(mu_);
  if (OpenForWriting() && ::ftruncate(writeFd_, 0) == 0) {
    Forget();
    beginning_ = 0;
    Begin();
  }
}

bool FrameRecord::EarlierImage(std::uint32_t page, std::uint32_t salt1, std::uint32_t salt2,
                               std::uint64_t& sum) {
  std::lock_guard lock(mu_);
  Load();
  const auto it = images_.find(page);
  if (it == images_.end() || it->second.empty()) return false;
  // Only images taken in since the file was last all there was (an open alone with no log) say what
  // it held as a generation began: the last one of an earlier generation than (salt1, salt2), or
  // the one the page's latest generation, when it is that one, began beside.
  const Image& last = it->second.back();
  if (last.base != bases_) return false;
  if (last.salt1 != salt1 || last.salt2 != salt2) {
    sum = last.sum;
    return true;
  }
  const Image& first = it->second.front();
  if ((first.salt1 == last.salt1 && first.salt2 == last.salt2) || first.base != bases_) return false;
  sum = first.sum;
  return true;
}

}  // namespace plr::data::sqlite
