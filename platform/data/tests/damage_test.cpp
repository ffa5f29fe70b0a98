// Damage of a company file below the file system's view of it (a failing disk, bit rot, a volume
// restored below the file system): its size and times stay as they were, so only its pages tell.
// Each page keeps a checksum, verified on every read and by a sweep of every page at each open; a
// process that finds damage records the finding beside the company, and every process then has it
// read-only, writes nothing, and never marks its end clean.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/data/copy.h"
#include "platform/data/damage.h"
#include "platform/data/sqlite/connection.h"
#include "platform/data/sqlite/frame_record.h"
#include "platform/data/sqlite/page_checks.h"
#include "platform/data/tests/company_tool.h"
#include "platform/data/tests/test_schemas.h"
#include "platform/data/transaction.h"
#include "testing/child_process.h"
#include "testing/company_file.h"
#include "testing/other_system_user.h"
#include "testing/run_tool.h"

namespace plr::data::testing {
namespace {

namespace fs = std::filesystem;

std::string FindingOf(const fs::path& database) {
  return testlib::FileContents(database.string() + sqlite::kFindingSuffix);
}

// The checksum stored in every page of every company: it is taken in lanes for speed, and must give
// exactly the running sums it always gave, or the pages of stored companies would read as damaged.
TEST(PageChecksum, IsTheRunningSumOfThePagesWordsForEveryPageSize) {
  auto byTheWord = [](const unsigned char* page, std::size_t size, std::uint32_t number) {
    std::uint64_t a = number;
    std::uint64_t b = 0x9E3779B97F4A7C15ULL;
    for (std::size_t i = 0; i + sqlite::kChecksumBytes < size; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, page + i, 8);
      a += w;
      b += a;
    }
    return a ^ ((b << 32) | (b >> 32));
  };
  std::mt19937_64 random(57);
  for (std::size_t size = 512; size <= 65536; size *= 2) {
    std::vector<unsigned char> page(size);
    for (const std::uint32_t number : {1u, 2u, 977u, 0xFFFFFFFFu}) {
      for (const int fill : {0, 0xFF, -1}) {  // blank, every bit set (sums wrap), random
        for (auto& byte : page)
          byte = fill >= 0 ? static_cast<unsigned char>(fill) : static_cast<unsigned char>(random());
        EXPECT_EQ(sqlite::PageChecksum(page.data(), size, number), byTheWord(page.data(), size, number))
            << "page size " << size << ", page " << number << ", fill " << fill;
      }
    }
  }
}

class DamageTest : public CompanyFolderTest {
 public:
  std::string Mark() const { return testlib::FileContents(db().string() + sqlite::kCleanEndSuffix); }
  bool FindingThere() const { return fs::exists(db().string() + sqlite::kFindingSuffix); }

  // A company of 3000 items, checked whole and closed cleanly.
  void MakeCompany() {
    MakeCompanyOf(3000);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(sqlite::KeepsPageChecks(db()));
    ASSERT_FALSE(Mark().empty()) << "closed cleanly";
  }

  // Overwrites 64 bytes of a leaf page of the items' table through a handle of its own and sets the
  // file's times back, as damage below the file system leaves it.
  void DamageBelowTheFilesTimes() {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(raw,
                           "SELECT pageno, pgsize FROM dbstat WHERE name = 'ITEM' AND pagetype = 'leaf' "
                           "ORDER BY pageno LIMIT 1 OFFSET 10",
                           -1, &st, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << sqlite3_errmsg(raw);
    const sqlite3_int64 page = sqlite3_column_int64(st, 0);
    const sqlite3_int64 size = sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
    // The item whose row comes first on the page (a leaf's first cell: its size, then its row id).
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    {
      const int in = ::open(db().c_str(), O_RDONLY);
      ASSERT_GE(in, 0);
      ASSERT_EQ(::pread(in, bytes.data(), bytes.size(), static_cast<off_t>((page - 1) * size)), size);
      ::close(in);
    }
    ASSERT_EQ(bytes[0], 0x0D) << "a leaf page of a table";
    std::size_t at = (std::size_t{bytes[8]} << 8) | bytes[9];
    auto varint = [&bytes, &at] {
      std::uint64_t v = 0;
      for (int i = 0; i < 9; ++i) {
        const unsigned char b = bytes[at++];
        if (i == 8) return (v << 8) | b;
        v = (v << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) break;
      }
      return v;
    };
    varint();
    const auto rowId = static_cast<sqlite3_int64>(varint());
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT ItemID FROM ITEM WHERE rowid = ?1", -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_int64(st, 1, rowId);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << sqlite3_errmsg(raw);
    damagedItem_ = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    damagedRow_ = rowId;
    sqlite3_finalize(st);
    sqlite3_close(raw);
    struct stat before {};
    ASSERT_EQ(::stat(db().c_str(), &before), 0);
    ASSERT_TRUE(testlib::WriteBelowTheFilesTimes(db(), static_cast<off_t>((page - 1) * size + size / 2),
                                                 std::string(64, '\x5A')));
    struct stat after {};
    ASSERT_EQ(::stat(db().c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }

  // Adds the item "flipped" whose code (a column no index holds) is "QQQQQQQQQQ" and flips one bit of
  // that value in the file as damage below the file system would ("QQQPQQQQQQ"): the page it is on
  // ("page N (table ITEM)").
  std::string FlipABitOfARowsValue() {
    EXPECT_EQ(Company::Open(folder_), Status::kOk);
    {
      ItemRecord r;
      FileManager items(ItemSchema(), r);
      items.Clear();
      r.ItemID = "flipped";
      r.Code = "QQQQQQQQQQ";
      EXPECT_EQ(items.TryInsert(), Status::kOk) << LastError().Message();
    }
    Company::Close();
    const std::string before = testlib::FileContents(db());
    const std::size_t at = before.find("QQQQQQQQQQ");
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(before.find("QQQQQQQQQQ", at + 1), std::string::npos);
    EXPECT_TRUE(testlib::WriteBelowTheFilesTimes(db(), static_cast<off_t>(at + 3), "P"));  // 0x51 -> 0x50
    return "page " + std::to_string(at / 4096 + 1) + " (table ITEM)";
  }

  std::string damagedItem_;  // an item whose row is on the damaged page
  sqlite3_int64 damagedRow_ = 0;
};

// What a process that has the damaged company open sees, as one line: whether it is damaged, the
// message of a refused write and whether a transaction started.
std::string WhatAWriterSees() {
  ItemRecord r;
  FileManager items(ItemSchema(), r);
  items.Clear();
  r.ItemID = "written after the damage";
  const Status s = items.TryInsert();
  std::string seen = Company::Damaged() ? "damaged" : "sound";
  seen += s == Status::kDriverError ? "; insert refused: " + LastError().Message() : "; insert went through";
  Transaction tx({items});
  seen += tx.Started() ? "; transaction started" : "; no transaction";
  return seen;
}

// A refused write, its message up to what failed (the rest says what to do).
const std::string kRefused =
    "damaged; insert refused: File System Error Inserting Item: the company database is damaged";

std::string WhatAWriterSeesInShort() {
  const std::string seen = WhatAWriterSees();
  if (seen.rfind(kRefused, 0) != 0) return seen;
  return kRefused + seen.substr(seen.rfind(';'));
}

// One process: the file opens at once, and a write that would change the damaged page reads it first
// and is refused, before the sweep of the file has read anything (held here); the finding is
// recorded, nothing is written and the end is not marked clean; the next open is told at once.
TEST_F(DamageTest, DamageBelowTheFilesTimesIsFoundAndNothingIsWritten) {
  MakeCompany();
  if (HasFatalFailure()) return;
  const fs::path backup = folder_ / "backup.db";
  fs::copy_file(db(), backup);
  DamageBelowTheFilesTimes();
  if (HasFatalFailure()) return;
  const std::string damaged = testlib::FileContents(db());
  CompanyOptions held;
  held.checkLater = true;
  ASSERT_EQ(Company::Open(folder_, held), Status::kOk);
  EXPECT_FALSE(Company::Damaged()) << "not yet looked at";
  // The engine's own writes of the row on the damaged page read the page and fail its check.
  for (const char* write :
       {"UPDATE ITEM SET Description = 'changed' WHERE rowid = ?1", "DELETE FROM ITEM WHERE rowid = ?1"}) {
    SCOPED_TRACE(write);
    sqlite3* raw = nullptr;
    const int opened = sqlite::OpenDatabase(db(), false, std::chrono::seconds(5), &raw);
    struct Closer {
      sqlite3* db;
      ~Closer() { sqlite3_close(db); }
    } closer{raw};
    ASSERT_EQ(opened, SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, write, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_bind_int64(st, 1, damagedRow_);
    EXPECT_EQ(sqlite3_step(st), SQLITE_IOERR_DATA);
    sqlite3_finalize(st);
  }
  // The item's save, as the user makes it: its row is read, the read fails, the company is damaged.
  {
    ItemRecord r;
    FileManager items(ItemSchema(), r);
    items.Clear();
    r.ItemID = damagedItem_;
    EXPECT_EQ(items.TryFetch("KeyItemID"), Status::kDriverError);
    EXPECT_NE(LastError().Message().find("the company database is damaged"), std::string::npos)
        << LastError().Message();
    EXPECT_TRUE(Company::Damaged());
  }
  EXPECT_EQ(WhatAWriterSeesInShort(), kRefused + "; no transaction");
  EXPECT_TRUE(FindingThere());
  Company::Close();
  EXPECT_TRUE(testlib::FileContents(db()) == damaged) << "nothing written";
  EXPECT_EQ(Mark(), "") << "no mark of a clean end";

  // Every later open is told at once, whatever the file's times say, what failed, what to do and
  // where the finding is.
  EXPECT_EQ(Company::Open(folder_), Status::kOk);
  EXPECT_TRUE(Company::Damaged());
  const std::string told = LastError().driverMessage;
  EXPECT_NE(told.find("Restore it from a backup"), std::string::npos) << told;
  EXPECT_NE(told.find("does not match its checksum"), std::string::npos) << told;
  EXPECT_NE(told.find(db().string() + sqlite::kFindingSuffix), std::string::npos) << told;
  EXPECT_EQ(WhatAWriterSeesInShort(), kRefused + "; no transaction");
  Company::Close();
  EXPECT_TRUE(testlib::FileContents(db()) == damaged) << "nothing written";
  EXPECT_EQ(Mark(), "");

  // A backup copied over the file (the same inode) reads sound: the finding goes and the company is
  // written again.
  fs::copy_file(backup, db(), fs::copy_options::overwrite_existing);
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  Company::WaitForCheck();
  EXPECT_FALSE(Company::Damaged());
  EXPECT_FALSE(FindingThere());
  EXPECT_EQ(WhatAWriterSees(), "sound; insert went through; transaction started");
  Company::Close();
  EXPECT_FALSE(Mark().empty()) << "closed cleanly";
}

// The open and the writes after it do not wait for the sweep of the file (held here, as the host
// holds it until its first window is shown): a write on sound pages goes through. Damage the sweep
// finds later is told to whoever asked to hear its verdict, and stops every write from then on.
TEST_F(DamageTest, WritesDoNotWaitForTheSweepAndItsLaterVerdictStopsThem) {
  MakeCompany();
  if (HasFatalFailure()) return;
  DamageBelowTheFilesTimes();
  if (HasFatalFailure()) return;
  CompanyOptions held;
  held.checkLater = true;
  ASSERT_EQ(Company::Open(folder_, held), Status::kOk);
  EXPECT_EQ(WhatAWriterSees(), "sound; insert went through; transaction started");
  std::promise<bool> verdict;
  Company::StartCheck([&verdict] { verdict.set_value(Company::Damaged()); });
  std::future<bool> judged = verdict.get_future();
  ASSERT_EQ(judged.wait_for(std::chrono::minutes(2)), std::future_status::ready);
  EXPECT_TRUE(judged.get()) << "the verdict is known when it is told";
  EXPECT_TRUE(FindingThere());
  EXPECT_NE(FindingOf(db()).find("what: page "), std::string::npos) << FindingOf(db());
  EXPECT_EQ(WhatAWriterSeesInShort(), kRefused + "; no transaction");
  Company::Close();
  EXPECT_EQ(Mark(), "") << "no mark of a clean end";
}

// A posting, a backup and a copy wait for the sweep's verdict (beginning a sweep held at the open),
// from any thread: on a damaged file the backup and the copy are refused with the damage and leave
// no file, and the wait a posting makes first ends with the company damaged (so its transaction does
// not start); on a sound file all go on and the end is marked clean.
TEST_F(DamageTest, APostingABackupOrACopyWaitsForTheSweepsVerdict) {
  MakeCompany();
  if (HasFatalFailure()) return;
  const fs::path sound = folder_ / "sound.db";
  fs::copy_file(db(), sound);
  enum class Action { kBackup, kPostingsWait, kCopy };
  for (const bool damage : {true, false}) {
    for (const Action action : {Action::kBackup, Action::kPostingsWait, Action::kCopy}) {
      SCOPED_TRACE(std::string(damage ? "damaged, " : "sound, ") + (action == Action::kBackup ? "backup"
                                                                    : action == Action::kCopy
                                                                        ? "copy"
                                                                        : "posting's wait"));
      fs::copy_file(sound, db(), fs::copy_options::overwrite_existing);
      fs::remove(db().string() + sqlite::kFindingSuffix);
      if (damage) DamageBelowTheFilesTimes();
      if (HasFatalFailure()) return;
      const fs::path target = action == Action::kCopy ? folder_ / "copy" : folder_ / "backup.db";
      std::string said;
      bool done = false;
      if (action == Action::kCopy) {
        done = CopyCompany(folder_, target, {}, nullptr, &said);
      } else {
        CompanyOptions held;
        held.checkLater = true;
        ASSERT_EQ(Company::Open(folder_, held), Status::kOk);
        ASSERT_FALSE(Company::Damaged());
        std::thread other([&] {
          if (action == Action::kBackup) {
            done = BackupCurrentCompany(target, nullptr, &said);
          } else {
            Company::WaitForCheck();
            done = !Company::Damaged();
          }
        });
        other.join();
      }
      EXPECT_EQ(done, !damage) << said;
      EXPECT_EQ(Company::Damaged(), damage);
      EXPECT_EQ(FindingThere(), damage);
      if (action != Action::kPostingsWait) {
        EXPECT_EQ(fs::exists(target), !damage);
        if (damage) {
          EXPECT_NE(said.find("the company database is damaged"), std::string::npos) << said;
        }
      }
      fs::remove_all(target);
      Company::Close();
      EXPECT_EQ(Mark().empty(), damage) << "marked clean only after a sound verdict";
      fs::remove(db().string() + "-wal");
      fs::remove(db().string() + "-shm");
    }
  }
}

// Another process, forked while this one has no company open, that runs `work` once told to go.
class OtherProcess {
 public:
  explicit OtherProcess(const std::function<std::string()>& work) {
    int go[2], answer[2];
    if (::pipe(go) != 0 || ::pipe(answer) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(go[1]);
      ::close(answer[0]);
      char c = 0;
      if (::read(go[0], &c, 1) != 1) ::_exit(2);
      const std::string said = work();
      const bool written = ::write(answer[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
      ::_exit(written ? 0 : 1);
    }
    ::close(go[0]);
    ::close(answer[1]);
    go_ = go[1];
    answer_ = answer[0];
  }
  void Go() {
    if (go_ < 0) return;
    const bool sent = ::write(go_, "g", 1) == 1;
    EXPECT_TRUE(sent);
    ::close(go_);
    go_ = -1;
  }
  // What the work answered, once the process has ended.
  std::string Answer() {
    Go();
    std::string said;
    char buffer[1024];
    for (ssize_t n; (n = ::read(answer_, buffer, sizeof buffer)) > 0;)
      said.append(buffer, static_cast<std::size_t>(n));
    ::close(answer_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return said;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  int answer_ = -1;
};

// Two processes: the one that has the company open and the one that joins it are both told, write
// nothing, and neither marks the end clean, whichever finds the damage and whichever closes last.
TEST_F(DamageTest, EveryProcessWithTheDamagedCompanyOpenIsTold) {
  MakeCompany();
  if (HasFatalFailure()) return;
  DamageBelowTheFilesTimes();
  if (HasFatalFailure()) return;
  const std::string damaged = testlib::FileContents(db());
  const auto joins = [this] {
    if (Company::Open(folder_) != Status::kOk) return "refused: " + LastError().Message();
    const std::string atOpen = Company::Damaged() ? "told at open" : "not told at open";
    Company::WaitForCheck();
    std::string seen = atOpen + "; " + WhatAWriterSeesInShort();
    Company::Close();
    return seen;
  };

  // The first process has it open (and has found the damage) when the second joins and closes.
  OtherProcess second(joins);
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  Company::WaitForCheck();
  EXPECT_EQ(WhatAWriterSeesInShort(), kRefused + "; no transaction");
  EXPECT_EQ(second.Answer(), "told at open; " + kRefused + "; no transaction");
  Company::Close();
  EXPECT_TRUE(testlib::FileContents(db()) == damaged) << "nothing written";
  EXPECT_EQ(Mark(), "");

  // Without a finding yet: both open at once, each finds the damage or is told of it; this process
  // closes last.
  fs::remove(db().string() + sqlite::kFindingSuffix);
  OtherProcess joined(joins);
  joined.Go();
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  Company::WaitForCheck();
  const std::string answer = joined.Answer();
  EXPECT_NE(answer.find("; " + kRefused + "; no transaction"), std::string::npos) << answer;
  EXPECT_EQ(WhatAWriterSeesInShort(), kRefused + "; no transaction");
  Company::Close();
  EXPECT_TRUE(testlib::FileContents(db()) == damaged) << "nothing written";
  EXPECT_EQ(Mark(), "");
}

// A process that found its company sound is told of damage another process found since before its
// next write, and a sound verdict of its own does not mark the end clean while the finding stands.
TEST_F(DamageTest, AFindingOfAnotherProcessStopsTheWritesOfOneAlreadyOpen) {
  MakeCompany();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  Company::WaitForCheck();
  EXPECT_FALSE(Company::Damaged());
  const testlib::ChildRun finder =
      testlib::InChildProcess([] { return 0; },
                              [this] {
                                sqlite::RecordFinding(db(), "", "found by another workstation");
                                return std::string("recorded");
                              });
  EXPECT_EQ(finder.said, "recorded");
  EXPECT_EQ(WhatAWriterSeesInShort(), kRefused + "; no transaction");
  Company::Close();
  EXPECT_EQ(Mark(), "");
}

// A company made before page checksums is rewritten with them at its first open, whole, and its rows
// are all there; a database file that holds no company is never touched.
TEST_F(DamageTest, ACompanyWithoutChecksumsGetsThemAtItsFirstOpen) {
  {
    // A database file whose pages reserve nothing, as every one made before the checksums.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  AddItems(3000);
  if (HasFatalFailure()) return;
  Company::Close();
  ASSERT_FALSE(sqlite::KeepsPageChecks(db()));
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  EXPECT_TRUE(sqlite::KeepsPageChecks(db()));
  Company::WaitForCheck();
  EXPECT_FALSE(Company::Damaged());
  {
    ItemRecord r;
    FileManager items(ItemSchema(), r);
    items.SetFileOrder();
    int rows = 0;
    while (items.TryNext() == Status::kOk) ++rows;
    EXPECT_EQ(rows, 3000);
  }
  Company::Close();
  EXPECT_FALSE(fs::exists(db().string() + "-converting"));
  EXPECT_FALSE(Mark().empty());

  // No company in the file: refused, and the file stays as it was, with nothing beside it.
  const fs::path other = folder_ / "other";
  fs::create_directories(other);
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((other / Company::kDatabaseName).c_str(), &raw), SQLITE_OK);
    int none = 0;
    sqlite3_file_control(raw, "main", SQLITE_FCNTL_RESERVE_BYTES, &none);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE notes(t TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  const std::string foreign = testlib::FileContents(other / Company::kDatabaseName);
  EXPECT_EQ(Company::Open(other, {.create = false}), Status::kFileNotFound);
  EXPECT_TRUE(testlib::FileContents(other / Company::kDatabaseName) == foreign) << "the file is not written";
  EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);
}

// A session that ends without closing (a workstation killed after its saves were acknowledged): its
// saves stay in the log beside the file. Six saves of one item each.
void SavesLeftInTheLog(const fs::path& folder) {
  const testlib::ChildRun crashed =
      testlib::InChildProcess([] { return 0; },
                              [&folder] {
                                if (Company::Open(folder) != Status::kOk) return std::string("refused");
                                ItemRecord r;
                                FileManager items(ItemSchema(), r);
                                for (int i = 0; i < 6; ++i) {
                                  items.Clear();
                                  r.ItemID = "saved" + std::to_string(i);
                                  if (items.TryInsert() != Status::kOk)
                                    return "save refused: " + LastError().Message();
                                }
                                return std::string("saved");
                              });
  EXPECT_EQ(crashed.said, "saved");
}

int ItemCount() {
  ItemRecord r;
  FileManager items(ItemSchema(), r);
  items.SetFileOrder();
  int rows = 0;
  while (items.TryNext() == Status::kOk) ++rows;
  return rows;
}

// Damage the page checks alone did not see: each is found, named in the finding, nothing is written
// (the file and its log stay as they were, never converted), and a backup put in place with the
// log removed, as the message says, opens writable again.
TEST_F(DamageTest, ACutPageAChangedHeaderAndABrokenLogAreFound) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    std::vector<std::string> named;  // one of them in the finding
    bool opens;                      // the company opens (read-only)
  };
  const Case cases[] = {
      {"a last page cut short",
       [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) - 2048); },
       {"what: size", "what: page "},
       true},
      {"the reserved-bytes byte of the header",
       [](const fs::path& file) {
         const int fd = ::open(file.c_str(), O_WRONLY);
         const char none = 0;
         EXPECT_EQ(::pwrite(fd, &none, 1, 20), 1);
         ::close(fd);
       },
       {"what: header"},
       false},
      {"the reserved-bytes byte and the mark of a checked company (five bytes of the header)",
       [](const fs::path& file) {
         const int fd = ::open(file.c_str(), O_WRONLY);
         const char none[4] = {0, 0, 0, 0};
         EXPECT_EQ(::pwrite(fd, none, 1, 20), 1);
         EXPECT_EQ(::pwrite(fd, none, 4, 68), 4);
         ::close(fd);
       },
       {"what: header"},
       false},
      {"8 bytes of a log frame with committed saves after it",
       [](const fs::path& file) {
         SavesLeftInTheLog(file.parent_path());
         const int fd = ::open((file.string() + "-wal").c_str(), O_WRONLY);
         const std::string junk(8, '\x5A');
         // Frame 2's page, past its 24-byte frame header (the log's header is 32 bytes).
         EXPECT_EQ(::pwrite(fd, junk.data(), junk.size(), 32 + (24 + 4096) + 24 + 1000), 8);
         ::close(fd);
       },
       {"what: log frame 2"},
       true},
  };
  MakeCompany();
  if (HasFatalFailure()) return;
  const fs::path backup = folder_ / "backup.db";
  fs::copy_file(db(), backup);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage(db());
    const std::string file = testlib::FileContents(db()), log = testlib::FileContents(db().string() + "-wal");
    if (c.opens) {
      ASSERT_EQ(Company::Open(folder_), Status::kOk);
      Company::WaitForCheck();
      EXPECT_TRUE(Company::Damaged());
      EXPECT_EQ(WhatAWriterSeesInShort(), kRefused + "; no transaction");
      Company::Close();
    } else {
      EXPECT_NE(Company::Open(folder_), Status::kOk);
      EXPECT_NE(LastError().Message().find("the company database is damaged"), std::string::npos)
          << LastError().Message() << " (" << LastError().driverCode << ")";
    }
    const std::string finding = FindingOf(db());
    EXPECT_TRUE(std::any_of(c.named.begin(), c.named.end(), [&finding](const std::string& n) {
      return finding.find(n) != std::string::npos;
    })) << finding;
    EXPECT_TRUE(testlib::FileContents(db()) == file) << "nothing written, nothing converted";
    EXPECT_TRUE(testlib::FileContents(db().string() + "-wal") == log) << "the log stays as it was";
    EXPECT_FALSE(fs::exists(db().string() + "-converting"));

    // The way back the message gives: the backup over the file, its log and shared memory removed.
    fs::copy_file(backup, db(), fs::copy_options::overwrite_existing);
    fs::remove(db().string() + "-wal");
    fs::remove(db().string() + "-shm");
    ASSERT_EQ(Company::Open(folder_), Status::kOk);
    Company::WaitForCheck();
    EXPECT_FALSE(Company::Damaged());
    EXPECT_FALSE(FindingThere());
    EXPECT_EQ(ItemCount(), 3000);
    Company::Close();
  }
}

// A plain engine shell that folds a log left behind into the file writes pages without their
// checksums: the company is told damaged, with the way back for an administrator who knows another
// program wrote it, and after the re-stamp (refused while a workstation has it open) it is written
// again with every save there.
TEST_F(DamageTest, PagesAnotherProgramWroteAreToldApartAndStampedAgain) {
  if (!fs::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
  MakeCompany();
  if (HasFatalFailure()) return;
  SavesLeftInTheLog(folder_);
  EXPECT_EQ(testlib::RunTool({"/usr/bin/sqlite3", db().string(),
                              "UPDATE ITEM SET Level = 9 WHERE rowid = 1500; SELECT count(*) FROM ITEM"}),
            "3006\n");
  ASSERT_FALSE(fs::exists(db().string() + "-wal")) << "the shell folded the log in";
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  Company::WaitForCheck();
  EXPECT_TRUE(Company::Damaged());
  sqlite::WaitForSweeps();
  const std::string told = db::DamageMessage();
  EXPECT_NE(told.find("the company database is damaged"), std::string::npos) << told;
  EXPECT_NE(told.find("plr_company restamp " + folder_.string()), std::string::npos) << told;
  std::string why;
  const auto yes = [](const std::vector<std::string>&) { return true; };
  EXPECT_EQ(sqlite::RestampCompany(db(), yes, &why), sqlite::RestampOutcome::kRefused)
      << "refused while a workstation has it open";
  EXPECT_NE(why.find("close every workstation"), std::string::npos) << why;
  Company::Close();

  EXPECT_EQ(sqlite::RestampCompany(db(), yes, &why), sqlite::RestampOutcome::kStamped) << why;
  EXPECT_FALSE(FindingThere());
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  Company::WaitForCheck();
  EXPECT_FALSE(Company::Damaged());
  EXPECT_EQ(ItemCount(), 3006);
  EXPECT_EQ(WhatAWriterSees(), "sound; insert went through; transaction started");
  Company::Close();
  EXPECT_FALSE(Mark().empty()) << "closed cleanly";
}

// One bit flipped inside a value of a column no index holds: the engine's own check of the file finds
// nothing wrong, and the page's checksum alone tells. It is damage, named with its page and table,
// the same in the first word the user gets and in the finding; plr_company restamp writes nothing
// until it is confirmed, and with --yes accepts the page as it is.
TEST_F(DamageTest, ABitFlippedInARowsValueIsDamageAndStampedOnlyWhenConfirmed) {
  MakeCompany();
  if (HasFatalFailure()) return;
  const std::string page = FlipABitOfARowsValue();
  if (HasFatalFailure()) return;
  EXPECT_EQ(testlib::PlainQuery(db(), "PRAGMA integrity_check"), "ok") << "the b-tree and its indexes hold";
  // The backups made before postings: the message names the newest.
  fs::create_directory(folder_ / "Backups");
  const fs::path older = folder_ / "Backups" / "company-20260101-090000.db";
  const fs::path newer = folder_ / "Backups" / "company-20260102-090000.db";
  for (const fs::path& backup : {newer, older}) std::ofstream(backup) << "backup";
  fs::last_write_time(older, fs::last_write_time(newer) - std::chrono::hours(24));

  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  Company::WaitForCheck();
  EXPECT_TRUE(Company::Damaged());
  sqlite::WaitForSweeps();
  const std::string told = db::DamageMessage();
  EXPECT_NE(told.find("copy the backup (the newest is " + newer.string() + ") over company.db"),
            std::string::npos)
      << told;
  EXPECT_EQ(told.rfind("the company database is damaged (" + page + " does not match its checksum); ", 0), 0)
      << told;
  EXPECT_NE(told.find("plr_company restamp " + folder_.string()), std::string::npos) << told;
  EXPECT_EQ(told.find("written by another program"), std::string::npos) << told;
  EXPECT_NE(FindingOf(db()).find("\n" + told + "\n"), std::string::npos) << "the finding tells the same";
  Company::Close();

  const std::string damaged = testlib::FileContents(db());
  const ToolRun asked = RunCompanyTool({"restamp", folder_.string()});
  EXPECT_EQ(asked.code, 1) << asked.out;
  EXPECT_NE(asked.out.find("\n  " + page + "\n"), std::string::npos) << asked.out;
  EXPECT_NE(asked.out.find("Nothing was written."), std::string::npos) << asked.out;
  EXPECT_TRUE(testlib::FileContents(db()) == damaged) << "nothing written without confirmation";
  EXPECT_TRUE(FindingThere());

  const ToolRun stamped = RunCompanyTool({"restamp", "--yes", folder_.string()});
  EXPECT_EQ(stamped.code, 0) << stamped.out;
  EXPECT_NE(stamped.out.find("\n  " + page + "\n"), std::string::npos) << stamped.out;
  EXPECT_FALSE(FindingThere());
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  Company::WaitForCheck();
  EXPECT_FALSE(Company::Damaged());
  {
    ItemRecord r;
    FileManager items(ItemSchema(), r);
    r.ItemID = "flipped";
    ASSERT_EQ(items.TryFetch("KeyItemID"), Status::kOk);
    EXPECT_EQ(std::string(r.Code.str()), "QQQPQQQQQQ") << "the value the administrator accepted";
  }
  EXPECT_EQ(WhatAWriterSees(), "sound; insert went through; transaction started");
  Company::Close();
}

// A workstation with the company open, in a process of its own (of another user of the machine when
// asked and the test may take its ids), until the object ends.
class Workstation {
 public:
  Workstation(const fs::path& folder, bool otherUser) {
    int go[2], answer[2];
    if (::pipe(go) != 0 || ::pipe(answer) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(go[1]);
      ::close(answer[0]);
      std::string said = "open";
      if (otherUser && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        said = "the other user's ids could not be taken";
      } else if (Company::Open(folder) != Status::kOk) {
        said = "refused: " + LastError().Message();
      }
      if (::write(answer[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) ::_exit(1);
      ::close(answer[1]);
      char c = 0;
      while (::read(go[0], &c, 1) > 0) {
      }
      Company::Close();
      ::_exit(0);
    }
    ::close(go[0]);
    ::close(answer[1]);
    go_ = go[1];
    char buffer[1024];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
      said_.append(buffer, static_cast<std::size_t>(n));
    ::close(answer[0]);
  }
  ~Workstation() {
    if (go_ >= 0) ::close(go_);
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
  }
  Workstation(const Workstation&) = delete;
  Workstation& operator=(const Workstation&) = delete;
  const std::string& said() const { return said_; }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  std::string said_;
};

// plr_company restamp is refused, writing nothing, while any workstation has the company open: one of
// another user of the machine (who cannot open the 0644 mark of a clean end for writing, so holds no
// lock on it) and one of the same user whose mark was removed. Once they are closed it stamps.
TEST_F(DamageTest, RestampIsRefusedWhileAnyWorkstationHasTheCompanyOpen) {
  MakeCompany();
  if (HasFatalFailure()) return;
  FlipABitOfARowsValue();
  if (HasFatalFailure()) return;
  // A folder shared by the users of the machine: the company and the layer's record beside it.
  fs::permissions(folder_, fs::perms::all);
  for (const fs::path& file : {db(), fs::path(db().string() + sqlite::kFrameRecordSuffix)})
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  const std::string damaged = testlib::FileContents(db());
  struct Case {
    const char* name;
    bool otherUser;
    bool markRemoved;
  };
  for (const Case& c : {Case{"a workstation of another user", true, false},
                        Case{"a workstation of the same user, the mark removed", false, true}}) {
    SCOPED_TRACE(c.name);
    if (c.otherUser && !testlib::OtherSystemUserAvailable()) continue;
    Workstation open(folder_, c.otherUser);
    ASSERT_EQ(open.said(), "open");
    if (c.markRemoved) fs::remove(db().string() + sqlite::kCleanEndSuffix);
    const ToolRun run = RunCompanyTool({"restamp", "--yes", folder_.string()});
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.out.find("close every workstation first"), std::string::npos) << run.out;
    EXPECT_TRUE(testlib::FileContents(db()) == damaged) << "nothing written";
  }
  const ToolRun run = RunCompanyTool({"restamp", "--yes", folder_.string()});
  EXPECT_EQ(run.code, 0) << run.out;
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  Company::WaitForCheck();
  EXPECT_FALSE(Company::Damaged());
  Company::Close();
}

// A log broken in its middle (a frame failing its checksum with committed saves after it) keeps the
// company refused, and restamp --yes names that break, though every page reads sound as the engine's
// recovery ends the log before it; it writes nothing. The engine's own shell shows what the break
// would drop: it reads none of the saves the log holds.
TEST_F(DamageTest, RestampNamesABreakInTheMiddleOfTheLog) {
  if (!fs::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
  MakeCompany();
  if (HasFatalFailure()) return;
  SavesLeftInTheLog(folder_);
  const std::string wal = db().string() + "-wal";
  ASSERT_TRUE(testlib::WriteBelowTheFilesTimes(wal, 32 + (24 + 4096) + 24 + 1000, std::string(8, '\x5A')));
  const std::string file = testlib::FileContents(db()), log = testlib::FileContents(wal);
  const ToolRun run = RunCompanyTool({"restamp", "--yes", folder_.string()});
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(
      run.out.find("frame 2 of " + wal + " does not match its checksum and committed transactions follow it"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("matches its checksum. Nothing was written."), std::string::npos) << run.out;
  EXPECT_TRUE(testlib::FileContents(db()) == file) << "nothing written";
  EXPECT_TRUE(testlib::FileContents(wal) == log) << "the log stays as it was";
  EXPECT_EQ(testlib::RunTool({"/usr/bin/sqlite3", "-readonly", db().string(),
                              "SELECT count(*) FROM ITEM WHERE ItemID LIKE 'saved%'"}),
            "0\n");
  EXPECT_TRUE(testlib::FileContents(wal) == log) << "the log stays as it was";
}

// Files planted where the engine keeps the company's log, shared memory and journal, as anything but
// regular files: the open is refused at once with a message naming the file (a pipe as the log
// would otherwise hang it; an alarm ends a hung child), and the company opens once they are gone.
TEST_F(DamageTest, FilesPlantedAsTheLogAreRefusedWithoutWaiting) {
  MakeCompany();
  if (HasFatalFailure()) return;
  struct Case {
    const char* suffix;
    std::function<void(const std::string&)> plant;
    const char* kind;
  };
  const Case cases[] = {
      {"-wal", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0666), 0); }, "a pipe (FIFO)"},
      {"-shm", [](const std::string& f) { fs::create_directory(f); }, "a folder"},
      {"-journal", [](const std::string& f) { fs::create_symlink("/dev/zero", f); }, "a link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    const std::string planted = db().string() + c.suffix;
    c.plant(planted);
    const testlib::ChildRun run = testlib::InChildProcess(
        [] {
          ::alarm(60);
          return 0;
        },
        [this] {
          if (Company::Open(folder_) != Status::kOk) return LastError().Message();
          Company::Close();
          return std::string("opened");
        });
    EXPECT_EQ(run.exitCode, 0) << "the open ended";
    EXPECT_NE(run.said.find(planted + " is " + c.kind + ", not a regular file"), std::string::npos)
        << run.said;
    fs::remove(planted);
  }
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  EXPECT_EQ(ItemCount(), 3000);
  Company::Close();
}

// The layer's record beside the company (company.db-frames) as anything but this company's own
// writable file: a pipe, a link to another company's record, a hard link to it, a copy of it, a file
// larger than the record of any company's log could need (sparse, past a limit set low for the test),
// one that a user who can write the company cannot write. The open is refused at once naming
// company.db-frames, never told as pages another program changed nor as a disk that could not be written (as
// a save then was); the engine's own shell reads the company whole meanwhile, and it opens once the file is
// gone.
TEST_F(DamageTest, ARecordThatCannotBeThisCompanysIsNamed) {
  if (!fs::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
  MakeCompany();
  if (HasFatalFailure()) return;
  // Another company with a record of its own.
  const fs::path another = folder_.parent_path() / (folder_.filename().string() + "-another");
  fs::remove_all(another);
  fs::create_directories(another);
  ASSERT_EQ(Company::Open(another), Status::kOk);
  {
    ItemRecord r;
    FileManager items(ItemSchema(), r);
    AddItem(items, "another");
  }
  Company::Close();
  const std::string anotherRecord = (another / Company::kDatabaseName).string() + sqlite::kFrameRecordSuffix;
  ASSERT_TRUE(fs::exists(anotherRecord));
  const std::string record = db().string() + sqlite::kFrameRecordSuffix;
  const std::uintmax_t most = sqlite::FrameRecord::MostBytes();
  sqlite::FrameRecord::AllowUpTo(std::uintmax_t{16} << 20);
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string told;
    bool otherUser = false;
  };
  const Case cases[] = {
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(record.c_str(), 0666), 0); },
       " is a pipe (FIFO), not a regular file"},
      {"a link to another company's record", [&] { fs::create_symlink(anotherRecord, record); },
       " is a link, not a regular file"},
      {"a hard link to another company's record", [&] { fs::create_hard_link(anotherRecord, record); },
       " is not this company's record: it is linked to another file"},
      {"a copy of another company's record", [&] { fs::copy_file(anotherRecord, record); },
       " is not this company's record: it was written for another company"},
      {"larger than any log could need",
       [&] {
         std::ofstream(record).close();
         fs::resize_file(record, (std::uintmax_t{16} << 20) + 32);
       },
       " is not this company's record: it holds 16777248 bytes, more than the record of any company's log "
       "could need"},
      {"not writable by a user who can write the company",
       [&] {
         std::ofstream(record).close();
         fs::permissions(record, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         fs::permissions(folder_, fs::perms::all);
         fs::permissions(db(), fs::perms::all);
       },
       " cannot be written (Permission denied)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.otherUser && !testlib::OtherSystemUserAvailable()) continue;
    fs::remove(record);
    c.plant();
    if (HasFatalFailure()) break;
    auto openAndSave = [this] {
      ::alarm(60);
      if (Company::Open(folder_) != Status::kOk) return LastError().Message();
      Company::WaitForCheck();
      std::string said = Company::Damaged() ? "damaged: " + db::DamageMessage() : "opened";
      ItemRecord r;
      FileManager items(ItemSchema(), r);
      items.Clear();
      r.ItemID = "saved beside it";
      if (items.TryInsert() != Status::kOk) said += "; save refused: " + LastError().Message();
      Company::Close();
      return said;
    };
    const std::string said = c.otherUser ? testlib::AsOtherSystemUser(openAndSave)
                                         : testlib::InChildProcess([] { return 0; }, openAndSave).said;
    EXPECT_NE(said.find(record + c.told), std::string::npos) << said;
    EXPECT_EQ(said.find("changed by another program"), std::string::npos) << said;
    EXPECT_EQ(said.find("could not be read or written"), std::string::npos) << said;
    EXPECT_EQ(testlib::RunTool({"/usr/bin/sqlite3", "-readonly", db().string(), "SELECT count(*) FROM ITEM"}),
              "3000\n");
  }
  sqlite::FrameRecord::AllowUpTo(most);
  fs::remove(record);
  ASSERT_EQ(Company::Open(folder_), Status::kOk) << LastError().Message();
  Company::WaitForCheck();
  EXPECT_FALSE(Company::Damaged()) << db::DamageMessage();
  EXPECT_EQ(ItemCount(), 3000);
  Company::Close();
  fs::remove_all(another);
}

// A link planted beside the company under the name of the mark or the finding is never followed:
// the file it points to stays as it was.
TEST_F(DamageTest, LinksPlantedBesideTheCompanyAreNotFollowed) {
  MakeCompany();
  if (HasFatalFailure()) return;
  const fs::path victim = folder_ / "another company.db";
  for (const std::string& suffix : {std::string(sqlite::kCleanEndSuffix), std::string(sqlite::kFindingSuffix),
                                    std::string(sqlite::kFindingSuffix) + ".part"}) {
    SCOPED_TRACE(suffix);
    std::ofstream(victim) << "precious";
    const fs::path planted = db().string() + suffix;
    fs::remove(planted);
    fs::create_symlink(victim, planted);
    ASSERT_EQ(Company::Open(folder_), Status::kOk);
    Company::WaitForCheck();
    sqlite::RecordFinding(db(), "", "found");
    Company::Close();
    EXPECT_EQ(testlib::FileContents(victim), "precious");
    fs::remove(planted);
    fs::remove(db().string() + sqlite::kFindingSuffix);
  }
}

// A thread that ends with a connection it wrote through still open: its close folds the log into the
// file through the checking layer, and the process ends cleanly with every row there.
TEST_F(DamageTest, AThreadEndingWithAWrittenConnectionOpenEndsCleanly) {
  MakeCompany();
  if (HasFatalFailure()) return;
  const testlib::ChildRun run = testlib::InChildProcess([] { return 0; },
                                                        [this] {
                                                          std::string said;
                                                          std::thread worker([&] {
                                                            if (Company::Open(folder_) != Status::kOk) return;
                                                            ItemRecord r;
                                                            FileManager items(ItemSchema(), r);
                                                            Transaction tx({items});
                                                            for (int i = 0; i < 200; ++i) {
                                                              items.Clear();
                                                              r.ItemID = "thread" + std::to_string(i);
                                                              if (items.TryInsert() != Status::kOk) return;
                                                            }
                                                            if (tx.Commit() == Status::kOk) said = "written";
                                                          });
                                                          worker.join();
                                                          return said + ", ended";
                                                        });
  EXPECT_EQ(run.said, "written, ended");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(fs::exists(db().string() + "-wal")) << "the thread's close folded the log in";
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  EXPECT_EQ(ItemCount(), 3200);
  Company::Close();
}

}  // namespace
}  // namespace plr::data::testing
