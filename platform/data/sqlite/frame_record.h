// The checked layer's own record of the pages workstations hand to the engine's log, kept beside the
// company (`database` + kFrameRecordSuffix), append-only: for each frame, the log's salts (its
// generation), the frame's index, the page number and the checksum of the page's content (the bytes
// its stamp does not cover; the stamp the page gets in company.db). The engine's log and shared
// memory stay the engine's: nothing here writes a byte of them. A page is accepted on the record's
// evidence only: read from the log when its frame's entry matches it, stamped as a checkpoint copies
// it into company.db when it matches the entry of the frame just read, and read unstamped from
// company.db (a plain client's checkpoint copied it) when the last committed entry of its page holds
// its content.
//
// Each process appends a transaction's entries with one write (O_APPEND) under the engine's write lock
// on the log, before its commit frame goes into the log, and syncs the record before the log is
// synced: a frame the engine's recovery keeps always has its entry. Only a committed transaction's
// entries are written: the frames of one rolled back or killed before its commit leave none, so a
// plain client's frames written later at their places are never judged against them. Later entries
// for the same frame (a commit whose process was killed before its frames went in, its places written
// again) stand over earlier ones. The record also keeps the pages the layer saw come from no workstation (a
// frame of the log without an entry): a page failing in company.db that was seen come from no workstation was
// changed by another program.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plr::data::sqlite {

inline constexpr const char* kFrameRecordSuffix = "-frames";
// The name of the database file the record guards (a company's, the file workstations share).
inline constexpr const char* kGuardedDatabaseName = "company.db";

class FrameRecord {
 public:
  // The record of the database file `database` (one per file in the process, kept for its life).
  static FrameRecord& For(const std::string& database);

  // A write transaction begins (`taken`) or ends in this process (the engine takes or lets go of the
  // log's write lock): the entries of frames it had not committed are dropped, never written (a
  // transaction rolled back, or its frames written over by the next). As it ends, the note of a commit
  // the log was synced through is written (NoteSynced).
  void WriteLock(bool taken);
  // Enters frame `index` of the log generation (salt1, salt2), page `page` whose content sums to `sum`,
  // in the transaction being written: known to this process's reads of the log at once, appended to the
  // record with the transaction's commit.
  void EnterFrame(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t index, std::uint32_t page,
                  std::uint64_t sum);
  // Whether this process has entered no image of company.db's `page` for generation (salt1, salt2):
  // the frame about to go in is then the generation's first of that page it writes, and what the file
  // holds of the page is entered with EnterBase before it (read under the engine's write lock).
  bool NeedsBase(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t page);
  // Enters, in the transaction being written, that company.db held `page` summing to `sum` as a frame
  // of it went into generation (salt1, salt2): a log of that generation belongs only beside a file
  // holding such an image of its pages, or one of the log's (LogBelongs).
  void EnterBase(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t page, std::uint64_t sum);
  // The images of company.db's `page` entered for generation (salt1, salt2) (of the last few
  // generations the record holds).
  std::vector<std::uint64_t> BaseImages(std::uint32_t page, std::uint32_t salt1, std::uint32_t salt2);
  // Appends the entries of the transaction's frames and of its commit frame `index` (page `page`
  // summing to `sum`) in one write, before that frame goes into the log. An SQLite result code.
  int Commit(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t index, std::uint32_t page,
             std::uint64_t sum);
  // Syncs what was appended (before the log is synced).
  int Sync();
  // Notes that the log of generation (salt1, salt2) was synced through its commit frame `index`: the
  // transaction it ends is in the log for good, and a recovery that drops it found the log changed.
  // Written as the write lock is let go, once the engine's index of the log holds the commit (a plain
  // client holding that index folds the log in no further than it), and not synced itself: a power
  // loss can lose the note (the commit then stands unconfirmed, as one killed before it reached the
  // index), never make it stand for a log not yet synced.
  void NoteSynced(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t index);
  // The last commit frame of generation (salt1, salt2) the log is known to have been synced through
  // (0: none).
  std::uint32_t SyncedThrough(std::uint32_t salt1, std::uint32_t salt2);
  // When the last commit the record holds is of generation (salt1, salt2) and `logged` (asked with its
  // commit frame's index, page and sum) says the log never took it, notes that its process was killed
  // between its entries and its frames: its images are taken back, and the file's earlier images stand.
  // Only where no workstation can be writing a commit (the log's generation ends under the write
  // lock, the last process closes, an open alone).
  void ConfirmLastCommit(
      std::uint32_t salt1, std::uint32_t salt2,
      const std::function<bool(std::uint32_t index, std::uint32_t page, std::uint64_t sum)>& logged);

  enum class Seen { kMatches, kDiffers, kNone };
  // What the record says of frame `index` of generation (salt1, salt2) holding `page` summing to `sum`.
  Seen Frame(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t index, std::uint32_t page,
             std::uint64_t sum);
  // Whether a page of company.db summing to `sum` is the last committed image of `page` a workstation
  // handed to the log (in the log's order, across its generations), or one a reader with an earlier
  // snapshot may find there while later images are in the log's current generation. Any earlier image
  // is not enough: a plain client may have written a page back to a content a workstation once wrote
  // (A, B, A). While the log's current generation holds the content, the last of its frames holding it
  // must be a workstation's. A commit the record holds without a note that the log was synced through
  // it stands unconfirmed once its generation is no longer the log's: its process may have been killed
  // before the log's index took it, and a plain client holding that index folded the log in short of
  // it; the image it replaced is accepted too.
  bool Vouches(std::uint32_t page, std::uint64_t sum);
  // The sum of the last committed image of `page` a workstation handed to a generation of the log
  // before (salt1, salt2): what company.db held of it when that generation began. False: none known.
  bool EarlierImage(std::uint32_t page, std::uint32_t salt1, std::uint32_t salt2, std::uint64_t& sum);

  // The pages the record holds a committed image of (those Vouches may accept), in no order.
  std::vector<std::uint32_t> CommittedPages();
  // The pages whose wording or acceptance rests on the record: those it holds a committed image of and
  // those it saw come from no workstation, sorted; all pages (`every`) when another program's fold is
  // noted (it may explain any page).
  std::vector<std::uint32_t> PagesItSpeaksFor(bool& every);

  // The size of one entry in the file.
  static constexpr std::size_t kEntryBytes = 32;

  // The bytes past the record's last whole entry (empty: it ends with a whole entry), with the whole
  // entries of the same write before them that no commit entry followed: what a crash left of the
  // last commit's entries.
  std::string TornTail();
  // The entry of a frame as a commit writes it.
  static std::string FrameEntry(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t index,
                                std::uint32_t page, std::uint64_t sum, bool commit);
  // Whether the entry at `at` of `bytes` is (as far as it reaches) what company.db held of a page as a
  // generation's first frame of it went in: a commit's write begins with those.
  static bool BaseImageEntryAt(const std::string& bytes, std::size_t at);

  // Called before (false) and after (true) each write of a commit's entries or of a completed sync's
  // note, by tests that end the process there.
  static void OnAppend(void (*hook)(bool written));

  // Notes that a page summing to `sum` reached the log or company.db from no workstation (another
  // program wrote it), and whether such a page was seen for `page`.
  void NoteForeign(std::uint32_t page, std::uint64_t sum);
  bool SeenForeign(std::uint32_t page);

  // Notes that pages another program's checkpoint copied into the file as workstations wrote them
  // were stamped (the evidence such a fold left in the file), and whether that was noted: a page
  // failing beside them was folded in by that program, as it then had it.
  void NoteFoldedElsewhere();
  bool FoldedElsewhere();
  // Forgets a note of another program's fold taken before the record reached `since` bytes: a sweep
  // that began then found the whole file sound with no finding standing, and the fold explains nothing
  // that fails later. A note taken since stands (a fold that came while the sweep ran).
  void ForgetFoldBefore(std::uintmax_t since);

  // Notes that the company was opened with no log beside it: the file is then all there is, and the
  // images of earlier generations say nothing more of it (EarlierImage forgets them).
  void NoteBase();

  // The size up to which the record is kept whatever it holds (DropServedRecord reads the whole
  // company file only past it); tests set it lower.
  static std::uintmax_t KeptBytes();
  static void KeepUpTo(std::uintmax_t bytes);
  std::uintmax_t Size();
  // The size past which a record is larger than any company's log could need (4 GiB: 128 M frames
  // entered with no last close between them): such a file is refused by name at the open, and never
  // read past that size. Tests set it lower.
  static std::uintmax_t MostBytes();
  static void AllowUpTo(std::uintmax_t bytes);
  // The entries of frames the process keeps in memory (tests: they stay within the last few
  // generations of the log).
  std::size_t EntriesHeld();

  // Empties the record: only while the database is held alone, its log folded in and every page
  // stamped (plr_company restamp).
  void Drop();

  // The company's identity (a number of its own, kept in company.db's header and written into its
  // record): the record of one company is never taken for another's, while company.db and its record
  // copied together stay one company. 0: none (a company or a record made before it was kept).
  //
  // As the company opens in this process, before anything reads the record: a record the process
  // read or holds open that is no longer the file under the record's name (removed, or another put
  // there) is let go, and the file there is read anew.
  void Reattach();
  // The identity the record holds (0: none).
  std::uint32_t Company();
  // Once the company is open in this process, `company` its identity: the record is held open from
  // here on (a record removed while the company is open then stays the one every workstation that had
  // it open writes). With `make` (the company opened alone, to be written) the record is made when it
  // is not there, and it is given the identity when it holds none (a record made before it was kept).
  void Opened(std::uint32_t company, bool make);

  // One entry as it lies in the file.
  struct RawEntry;

 private:
  explicit FrameRecord(std::string database);
  // Takes one entry read from the file (or just appended after what was read) into what is known.
  void Apply(const RawEntry& r);
  // Notes a page seen come from no workstation (under mu_).
  void WriteForeign(std::uint32_t page, std::uint64_t sum);
  // Takes back the images of the last commit taken in (under mu_).
  void UndoLastCommit();
  // Takes a note of a completed sync of the log (under mu_), and confirms the commits it covers.
  void NoteSyncedThrough(const RawEntry& r);
  void ApplySynced(const RawEntry& r);
  // Forgets every entry read or written so far (the caller holds mu_).
  void Forget();
  // Appends one entry (under mu_).
  bool Write(const RawEntry& r);
  // Reads the entries appended since the last read (every process's). Under mu_.
  void Load();
  // Opens the record for appending, made when it is not there and `make`.
  bool OpenForWriting(bool make = true);
  // Completes a record that is not a whole number of entries (its last one torn) with blanks.
  void PadToWholeEntries();
  // Writes the record's first entry (a record just made or emptied).
  void Begin();

  struct Entry {
    std::uint32_t page;  // 0: no entry
    std::uint64_t sum;
  };
  // What the record holds of one generation of the log (of the last few it wrote): the committed
  // entries by frame index, the commit frame the log was last noted synced through, and the images of
  // company.db entered as its first frames of pages went in. What a process keeps of the record is so
  // bounded by the log's length and the file's pages, not by how long it runs.
  struct Generation {
    std::uint32_t salt1 = 0, salt2 = 0;
    std::vector<Entry> frames;  // by frame index - 1
    std::uint32_t synced = 0;
    std::unordered_map<std::uint32_t, std::vector<std::uint64_t>> bases;
  };
  std::vector<Generation> generations_;  // the oldest first
  // The generation (salt1, salt2), made (dropping the oldest kept) when `make` and not kept; null when
  // not kept.
  Generation* GenerationOf(std::uint32_t salt1, std::uint32_t salt2, bool make);
  // The committed entry of frame `index` of generation (salt1, salt2); null: none.
  const Entry* EntryOf(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t index);

  std::string database_;
  std::string file_;
  std::mutex mu_;
  int writeFd_ = -1;
  int readFd_ = -1;
  bool dirty_ = false;
  off_t loaded_ = 0;
  off_t wholeEnd_ = 0;               // where the last whole entry read ends
  std::uint64_t beginning_ = 0;      // the first entry's number of the record as it was read
  std::uint32_t company_ = 0;        // the company's identity the record holds, as it was read
  std::uint32_t companyOfFile_ = 0;  // company.db's, as the company was last opened in this process
  std::unordered_set<std::uint32_t> foreign_;
  bool foldedElsewhere_ = false;
  std::uintmax_t foldedAt_ = 0;  // where the note of the fold lies in the record
  std::uintmax_t applying_ = 0;  // where the entry being taken in lies
  // The committed images a workstation handed to the log of each page, in the log's order: those of
  // the latest generation that wrote the page, after the last one of the generation before it (the
  // earlier ones are let go as a new generation's first image of the page is taken in). One list
  // answers both what a file page may hold (Vouches) and what the file held of it as a generation
  // began (EarlierImage).
  struct Image {
    std::uint32_t salt1 = 0, salt2 = 0;
    std::uint64_t sum = 0;
    std::uint32_t commit = 0;  // the commit frame of the transaction that wrote it
    std::uint32_t base = 0;    // the notes that the file was all there was (kBase) read before it
    bool synced = false;       // the log was noted synced through that commit frame
  };
  std::unordered_map<std::uint32_t, std::vector<Image>> images_;
  // The notes that the company was opened with no log beside it, read so far: an image taken in
  // before the last of them says nothing of what the file held as a later generation began.
  std::uint32_t bases_ = 0;
  // Takes a committed entry of generation (salt1, salt2), its transaction ending at frame `commit`,
  // into the images of its page (under mu_).
  void TakeImage(std::uint32_t salt1, std::uint32_t salt2, std::uint32_t commit, const Entry& entry);
  std::uint32_t pendingSalt1_ = 0, pendingSalt2_ = 0;
  std::map<std::uint32_t, Entry> pending_;
  // The frames of the transaction this process is writing, not yet committed: its generation and
  // entries by frame index.
  struct Writing {
    std::uint32_t salt1 = 0, salt2 = 0;
    std::map<std::uint32_t, Entry> frames;
    std::vector<Entry> bases;                 // company.db's images of pages first written
    std::vector<std::uint32_t> asked;         // pages whose image the transaction looked for
    std::unordered_set<std::uint32_t> based;  // pages whose image this process appended
  };
  // Starts the transaction being written in generation (salt1, salt2), if it is another (under mu_).
  void WritingIn(std::uint32_t salt1, std::uint32_t salt2);
  Writing writing_;
  // The note of a completed sync waiting for the write lock to be let go (index 0: none).
  struct Note {
    std::uint32_t salt1 = 0, salt2 = 0, index = 0;
  };
  Note syncedNote_;
  // The last commit taken into the images (its commit frame and what it changed there): a later entry
  // of its generation at or before its commit frame shows it never reached the log (its process was
  // killed between the entry and the frame), and it is undone. Each change is an image added to a
  // page's list (undone by taking it off), or the list let go of its earlier generation's images as
  // the new generation's first came in (kept to be put back).
  std::uint32_t lastCommitIndex_ = 0;
  struct Undo {
    std::uint32_t page;
    bool collapsed;
    std::vector<Image> before;
  };
  std::vector<Undo> lastCommitUndo_;
  // The commits of the generation being read that no note of a completed sync of the log covers yet:
  // each commit frame and the pages it wrote.
  std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> unsynced_;
  // The committed frames of the log's current generation, by page: each frame's index and the sum of
  // its content, in the log's order (a workstation's or another program's). Read again when the log
  // file changes.
  struct LiveLog {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;
    std::uint32_t salt1 = 0, salt2 = 0;
    std::unordered_map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint64_t>>> pages;
  };
  LiveLog live_;
  // The log beside the database as it is now (under mu_).
  const LiveLog& Live();
};

}  // namespace plr::data::sqlite
