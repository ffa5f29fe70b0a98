// Plain engine clients (the engine's shell, a script) beside workstations on one company file: the
// engine's log stays the engine's, so whatever a plain client commits is kept, exactly as the engine
// alone keeps it; and a page is accepted only on the layer's record that a workstation wrote exactly
// those bytes. Another program's change is reported as such (page and table) whichever process folds
// it into the file, until plr_company restamp accepts it; a frame changed in the log is damage and is
// never stamped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/data/copy.h"
#include "platform/data/damage.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/sqlite/connection.h"
#include "platform/data/sqlite/frame_record.h"
#include "platform/data/sqlite/page_checks.h"
#include "platform/data/tests/company_tool.h"
#include "platform/data/tests/test_schemas.h"
#include "platform/data/tests/workstation.h"
#include "platform/data/transaction.h"
#include "testing/command_process.h"
#include "testing/company_file.h"
#include "testing/run_tool.h"

namespace plr::data::testing {
namespace {

namespace fs = std::filesystem;

// Whether every page of the file carries its own stamp (none stands on the record's word alone).
bool EveryPageStamped(const fs::path& file) {
  const std::string bytes = testlib::FileContents(file);
  const std::size_t size = 4096;
  if (bytes.empty() || bytes.size() % size != 0) return false;
  for (std::size_t at = 0; at < bytes.size(); at += size) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
    const std::uint64_t sum = sqlite::PageChecksum(p, size, static_cast<std::uint32_t>(at / size + 1));
    if (std::memcmp(&sum, p + size - 8, 8) != 0) return false;
  }
  return true;
}

// Flips one bit inside the middle page of the file and leaves its times as they were, as damage
// below the file system would.
bool FlipABitInTheMiddle(const fs::path& file) {
  const std::string bytes = testlib::FileContents(file);
  const std::size_t at = bytes.size() / 4096 / 2 * 4096 + 2000;
  return at < bytes.size() &&
         testlib::WriteBelowTheFilesTimes(file, static_cast<off_t>(at),
                                          std::string(1, static_cast<char>(bytes[at] ^ 0x10)));
}

// The plain engine's shell, as an administrator runs it.
std::string Shell(const fs::path& database, const std::string& sql, bool readOnly = false) {
  std::vector<std::string> args = {"/usr/bin/sqlite3"};
  if (readOnly) args.push_back("-readonly");
  args.push_back(database.string());
  args.push_back(sql);
  return testlib::RunTool(args);
}

// The engine's shell left running as an administrator leaves it: it reads statements from its input
// and keeps the company open in between (it maps the log's index); told to quit, it is the last to
// close and folds the log into the file as far as that index goes, then removes it.
class IdleShell {
 public:
  explicit IdleShell(const fs::path& database) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      for (const int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
      ::execl("/usr/bin/sqlite3", "sqlite3", database.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~IdleShell() { Quit(); }
  IdleShell(const IdleShell&) = delete;
  IdleShell& operator=(const IdleShell&) = delete;

  // Runs one statement and answers the first line it printed.
  std::string Do(const std::string& sql) {
    const std::string line = sql + ";\n";
    if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "not sent";
    std::string answer;
    char c = 0;
    while (::read(from_, &c, 1) == 1 && c != '\n') answer += c;
    return answer;
  }
  // Its input ends: it closes the company and exits. Its exit code.
  int Quit() {
    if (pid_ <= 0) return -1;
    ::close(to_);
    ::close(from_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

class PlainWritersTest : public CompanyFolderTest {
 public:
  fs::path log() const { return db().string() + "-wal"; }

  void SetUp() override {
    CompanyFolderTest::SetUp();
    if (!fs::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    MakeCompanyOf(3000);
  }

  // What the next open (of the company in `folder`, the test's own when empty) is told, after its sweep.
  std::string OpenAndCheck(const fs::path& folder = {}) {
    if (Company::Open(folder.empty() ? folder_ : folder) != Status::kOk)
      return "refused: " + LastError().Message();
    Company::WaitForCheck();
    sqlite::WaitForSweeps();
    return Company::Damaged() ? db::DamageMessage() : "sound";
  }

  // plr_company restamp --yes, then the company opens sound holding `ids` and `rows` items in all.
  void RestampAndOpenSound(const std::set<std::string>& ids, std::size_t rows) {
    const ToolRun run = RunCompanyTool({"restamp", "--yes", folder_.string()});
    EXPECT_EQ(run.code, 0) << run.out;
    ASSERT_EQ(OpenAndCheck(), "sound");
    const std::set<std::string> read = ItemIds();
    EXPECT_EQ(read.size(), rows);
    for (const std::string& id : ids) EXPECT_EQ(read.count(id), 1u) << id;
    Company::Close();
    EXPECT_TRUE(sqlite::EveryPageSound(db()));
  }
  // Workstations `a` and `b` open and save six items in turns (into `saved`), a plain client changing
  // the level of item 100 + `round` (`write` runs the statement) after the third.
  void SaveInTurnsBesideAPlainWrite(Workstation& a, Workstation& b, int round, std::set<std::string>& saved,
                                    const std::function<void(const std::string& update)>& write) {
    ASSERT_EQ(a.Do("open"), "ok");
    ASSERT_EQ(b.Do("open"), "ok");
    for (int i = 0; i < 6; ++i) {
      const std::string id = "r" + std::to_string(round) + "_" + std::to_string(i);
      ASSERT_EQ((i % 2 == 0 ? a : b).Do("save " + id), "ok");
      saved.insert(id);
      if (i == 2)
        write("UPDATE ITEM SET Level = " + std::to_string(round + 1) +
              " WHERE rowid = " + std::to_string(100 + round));
    }
  }

  // `backup` copied over company.db beside the log left there: the open is refused as a log that does
  // not belong to the file, before the engine applies it, and neither file is written.
  void RestoredBesideTheLogIsRefused(const fs::path& backup) {
    ASSERT_TRUE(fs::exists(log()));
    fs::copy_file(backup, db(), fs::copy_options::overwrite_existing);
    const std::string file = testlib::FileContents(db()), logged = testlib::FileContents(log());
    EXPECT_NE(Company::Open(folder_), Status::kOk);
    EXPECT_NE(
        LastError().Message().find(": company.db-wal does not belong to company.db (was a backup restored?)"),
        std::string::npos)
        << LastError().Message();
    Company::Close();
    EXPECT_TRUE(testlib::FileContents(db()) == file) << "company.db unchanged";
    EXPECT_TRUE(testlib::FileContents(log()) == logged) << "company.db-wal unchanged";
  }
};

const std::string kAnotherProgram = "(table ITEM) was changed by another program";
const std::string kAnotherProgramPlural = "(table ITEM) were changed by another program";

// An idle workstation, an UPDATE by the engine's shell acknowledged beside it, the workstation killed:
// the update is kept (a plain read shows it), the next open reports its page as another program's
// change, plr_company restamp declined changes nothing (the file and its log byte for byte), and
// confirmed it folds the log in and accepts the page.
TEST_F(PlainWritersTest, APlainWriteBesideAnIdleWorkstationIsKeptAndReported) {
  Workstation idle(folder_);
  ASSERT_EQ(idle.Do("open"), "ok");
  EXPECT_EQ(Shell(db(), "UPDATE ITEM SET Level = 4242 WHERE rowid = 300"), "");
  EXPECT_EQ(idle.End(true), 128 + SIGKILL);
  EXPECT_EQ(Shell(db(), "SELECT Level FROM ITEM WHERE rowid = 300", true), "4242\n");
  ASSERT_TRUE(fs::exists(log()));

  EXPECT_NE(OpenAndCheck().find(kAnotherProgram), std::string::npos) << db::DamageMessage();
  Company::Close();

  const std::string file = testlib::FileContents(db()), logged = testlib::FileContents(log());
  const ToolRun declined = RunCompanyTool({"restamp", folder_.string()});
  EXPECT_EQ(declined.code, 1) << declined.out;
  EXPECT_NE(declined.out.find("(table ITEM)"), std::string::npos) << declined.out;
  EXPECT_TRUE(testlib::FileContents(db()) == file) << "company.db unchanged";
  EXPECT_TRUE(testlib::FileContents(log()) == logged) << "company.db-wal unchanged";

  RestampAndOpenSound({}, 3000);
  EXPECT_EQ(testlib::PlainQuery(db(), "SELECT Level FROM ITEM WHERE rowid = 300"), "4242");
}

// A plain transaction that rolls a savepoint back (its pages are written into the log unchanged)
// between two acknowledged saves of a workstation that is then killed: both saves and the plain
// commit are there, and the plain commit is reported.
TEST_F(PlainWritersTest, APlainTransactionBetweenTwoSavesKeepsThemAll) {
  Workstation saving(folder_);
  ASSERT_EQ(saving.Do("open"), "ok");
  ASSERT_EQ(saving.Do("save first"), "ok");
  EXPECT_EQ(
      Shell(db(),
            "BEGIN; UPDATE ITEM SET Level = 222 WHERE rowid = 200; SAVEPOINT s; UPDATE ITEM SET Level = 5 "
            "WHERE rowid = 2500; ROLLBACK TO s; RELEASE s; COMMIT"),
      "");
  ASSERT_EQ(saving.Do("save second"), "ok");
  EXPECT_EQ(saving.End(true), 128 + SIGKILL);
  EXPECT_EQ(Shell(db(), "SELECT count(*), sum(Level) FROM ITEM", true), "3002|222\n");

  const std::string told = OpenAndCheck();
  EXPECT_TRUE(told.find(kAnotherProgram) != std::string::npos ||
              told.find(kAnotherProgramPlural) != std::string::npos)
      << told;
  Company::Close();
  RestampAndOpenSound({"first", "second"}, 3002);
  EXPECT_EQ(testlib::PlainQuery(db(), "SELECT Level FROM ITEM WHERE rowid = 200"), "222");
}

// A byte flipped in the page of a committed frame of the log while a workstation has the company
// open: whichever process copies it into the file, it is never stamped there and is reported.
TEST_F(PlainWritersTest, AFrameChangedInTheLogIsNeverStamped) {
  const fs::path backup = folder_ / "backup.db";
  fs::copy_file(db(), backup);
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "a plain client checkpoints" : "the workstation checkpoints");
    fs::copy_file(backup, db(), fs::copy_options::overwrite_existing);
    for (const char* suffix : {"-wal", "-shm", sqlite::kFindingSuffix}) fs::remove(db().string() + suffix);
    Workstation open(folder_);
    ASSERT_EQ(open.Do("open"), "ok");
    for (const char* id : {"x1", "x2", "x3"}) ASSERT_EQ(open.Do(std::string("save ") + id), "ok");
    // The last frame: the page of the last commit.
    const std::string bytes = testlib::FileContents(log());
    const std::size_t frame = 24 + 4096;
    const std::size_t frames = (bytes.size() - 32) / frame;
    ASSERT_GT(frames, 0u);
    const std::size_t at = 32 + (frames - 1) * frame + 24 + 2048;
    const std::uint32_t page =
        (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at - 2048 - 24])) << 24) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at - 2048 - 23])) << 16) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at - 2048 - 22])) << 8) |
        static_cast<unsigned char>(bytes[at - 2048 - 21]);
    ASSERT_TRUE(testlib::WriteBelowTheFilesTimes(log(), static_cast<off_t>(at),
                                                 std::string(1, static_cast<char>(bytes[at] ^ 0x10))));
    if (plain) {
      EXPECT_EQ(Shell(db(), "PRAGMA wal_checkpoint(PASSIVE)").substr(0, 2), "0|");
    } else {
      EXPECT_EQ(open.Do("checkpoint"), "ok");
    }
    open.End();
    // The page as the file now has it fails its stamp.
    const std::string file = testlib::FileContents(db());
    ASSERT_GE(file.size(), std::size_t{page} * 4096);
    const auto* p = reinterpret_cast<const unsigned char*>(file.data()) + std::size_t{page - 1} * 4096;
    const std::uint64_t sum = sqlite::PageChecksum(p, 4096, page);
    EXPECT_NE(std::memcmp(&sum, p + 4096 - 8, 8), 0) << "page " << page << " was stamped";
    const std::string told = OpenAndCheck();
    // The workstation, the last to close, finds the frame changed in the log before the log goes
    // (the file's page alone could not tell it from another program's write): damage.
    EXPECT_NE(told.find("it was changed in the log"), std::string::npos) << told;
    EXPECT_EQ(told.find("was changed by another program"), std::string::npos) << told;
    Company::Close();
  }
}

// The engine's shell checkpoints while a workstation stays open and keeps saving and reading: the
// workstation's own pages, copied into the file unstamped, are vouched for by the record: no finding,
// every save kept.
TEST_F(PlainWritersTest, APlainCheckpointBesideASavingWorkstationFindsNothing) {
  std::set<std::string> saved;
  {
    Workstation open(folder_);
    ASSERT_EQ(open.Do("open"), "ok");
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 10; ++i) {
        const std::string id = "p" + std::to_string(round) + "_" + std::to_string(i);
        ASSERT_EQ(open.Do("save " + id), "ok");
        saved.insert(id);
      }
      EXPECT_EQ(Shell(db(), "PRAGMA wal_checkpoint(PASSIVE)").substr(0, 2), "0|");
      EXPECT_EQ(open.Do("count"), std::to_string(3000 + saved.size()));
      EXPECT_EQ(open.Do("damaged"), "sound");
    }
    EXPECT_EQ(open.End(), 0);
  }
  EXPECT_EQ(OpenAndCheck(), "sound");
  const std::set<std::string> ids = ItemIds();
  for (const std::string& id : saved) EXPECT_EQ(ids.count(id), 1u) << id;
  EXPECT_FALSE(fs::exists(db().string() + sqlite::kFindingSuffix));
  Company::Close();
}

// A plain client writes a page and writes it back to its earlier content (A, B, A) beside a
// workstation whose checkpoint then copies it into the file: reported, never stamped on the strength
// of a content a workstation once wrote.
TEST_F(PlainWritersTest, APageWrittenBackToAnEarlierContentIsReported) {
  Workstation open(folder_);
  ASSERT_EQ(open.Do("open"), "ok");
  EXPECT_EQ(Shell(db(), "UPDATE ITEM SET Level = 77 WHERE rowid = 1000"), "");
  EXPECT_EQ(Shell(db(), "UPDATE ITEM SET Level = 0 WHERE rowid = 1000"), "");
  EXPECT_EQ(open.Do("checkpoint"), "ok");
  open.Do("count");  // reads every page of the items
  const std::string told = open.Do("damaged");
  EXPECT_NE(told.find(kAnotherProgram), std::string::npos) << told;
}

// A workstation writes a page twice (A, then B); a plain client writes it back to A and folds the log
// into the file itself: the page the file then holds unstamped is one a workstation once wrote, but
// not the last it wrote. Reported at the next open, never accepted on the strength of an earlier entry
// of the record: once that workstation has closed (the log gone), and while it stays open (the log
// goes on, and the next workstation's sweep reads the file directly).
class EarlierContentTest : public PlainWritersTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EarlierContentTest, FoldedInByAPlainCheckpointIsReported) {
  const bool staysOpen = GetParam();
  Workstation open(folder_);
  ASSERT_EQ(open.Do("open"), "ok");
  ASSERT_EQ(open.Do("sql UPDATE ITEM SET Level = 77 WHERE rowid = 1000"), "ok");
  ASSERT_EQ(open.Do("sql UPDATE ITEM SET Level = 78 WHERE rowid = 1000"), "ok");
  EXPECT_EQ(Shell(db(), "UPDATE ITEM SET Level = 77 WHERE rowid = 1000"), "");
  EXPECT_EQ(Shell(db(), "PRAGMA wal_checkpoint(PASSIVE)").substr(0, 2), "0|");
  if (!staysOpen) EXPECT_EQ(open.End(), 0);
  EXPECT_EQ(fs::exists(log()), staysOpen);
  EXPECT_EQ(testlib::PlainQuery(db(), "SELECT Level FROM ITEM WHERE rowid = 1000"), "77");
  const std::string told = OpenAndCheck();
  EXPECT_NE(told.find(kAnotherProgram), std::string::npos) << told;
  Company::Close();
  if (staysOpen) EXPECT_EQ(open.End(), 0);
}

INSTANTIATE_TEST_SUITE_P(Workstation, EarlierContentTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("StaysOpen") : std::string("Closed");
                         });

// A plain writer while two workstations save, round after round, whoever folds its commit into the
// file (the last workstation closing, a workstation's checkpoint, the shell's): the same verdict every
// round, and nothing lost.
TEST_F(PlainWritersTest, APlainWriterBesideTwoSavingWorkstationsGetsOneVerdict) {
  const char* rounds = std::getenv("PLR_PLAIN_WRITER_ROUNDS");
  const int count = rounds != nullptr ? std::atoi(rounds) : 3;
  std::set<std::string> saved;
  for (int round = 0; round < count; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      Workstation a(folder_), b(folder_);
      SaveInTurnsBesideAPlainWrite(a, b, round, saved,
                                   [&](const std::string& update) { EXPECT_EQ(Shell(db(), update), ""); });
      if (HasFatalFailure()) return;
      if (round % 3 == 1) EXPECT_EQ(a.Do("checkpoint"), "ok");
      if (round % 3 == 2) EXPECT_EQ(Shell(db(), "PRAGMA wal_checkpoint(PASSIVE)").substr(0, 2), "0|");
    }
    const std::string told = OpenAndCheck();
    EXPECT_NE(told.find(kAnotherProgram), std::string::npos) << told;
    Company::Close();
    RestampAndOpenSound(saved, 3000 + saved.size());
    EXPECT_EQ(
        testlib::PlainQuery(db(), "SELECT Level FROM ITEM WHERE rowid = " + std::to_string(100 + round)),
        std::to_string(round + 1));
  }
}

// A backup copied over company.db with the log of the file it replaced left beside it: the engine
// would apply that log to the backup. The open is refused before it does, nothing is written; with
// the log moved away, as the message says, the backup opens sound, and a log of its own left by a
// crash afterwards is applied as any other.
TEST_F(PlainWritersTest, ABackupCopiedOverTheFileBesideTheOldLogIsRefused) {
  const fs::path backup = folder_ / "backup.db";
  fs::copy_file(db(), backup);
  {
    Workstation saving(folder_);
    ASSERT_EQ(saving.Do("open"), "ok");
    for (int i = 0; i < 5; ++i) ASSERT_EQ(saving.Do("save a" + std::to_string(i)), "ok");
    ASSERT_EQ(saving.Do("checkpoint"), "ok");
    for (int i = 0; i < 5; ++i) ASSERT_EQ(saving.Do("save b" + std::to_string(i)), "ok");
    EXPECT_EQ(saving.End(true), 128 + SIGKILL);
  }
  RestoredBesideTheLogIsRefused(backup);

  fs::remove(log());
  fs::remove(db().string() + "-shm");
  EXPECT_EQ(OpenAndCheck(), "sound");
  EXPECT_EQ(ItemIds().size(), 3000u);
  Company::Close();
  // Saves on the restored file, then a crash: its own log belongs to it.
  {
    Workstation saving(folder_);
    ASSERT_EQ(saving.Do("open"), "ok");
    for (int i = 0; i < 5; ++i) ASSERT_EQ(saving.Do("save c" + std::to_string(i)), "ok");
    EXPECT_EQ(saving.End(true), 128 + SIGKILL);
  }
  EXPECT_EQ(OpenAndCheck(), "sound");
  EXPECT_EQ(ItemIds().size(), 3005u);
  Company::Close();
}

// The layer's record is emptied by the last workstation to close once it has served (the log folded
// in, every page carrying its own stamp), and kept while pages a plain client's checkpoint copied in
// are accepted on its word alone.
TEST_F(PlainWritersTest, TheRecordIsEmptiedOnceItHasServed) {
  const std::uintmax_t kept = sqlite::FrameRecord::KeptBytes();
  sqlite::FrameRecord::KeepUpTo(0);
  const fs::path record = db().string() + sqlite::kFrameRecordSuffix;
  {
    Workstation saving(folder_);
    ASSERT_EQ(saving.Do("open"), "ok");
    for (int i = 0; i < 10; ++i) ASSERT_EQ(saving.Do("save a" + std::to_string(i)), "ok");
    EXPECT_EQ(saving.End(), 0);
  }
  EXPECT_LE(fs::file_size(record), 4u * 32u) << "emptied";
  {
    Workstation saving(folder_);
    ASSERT_EQ(saving.Do("open"), "ok");
    for (int i = 0; i < 10; ++i) ASSERT_EQ(saving.Do("save b" + std::to_string(i)), "ok");
    EXPECT_EQ(Shell(db(), "PRAGMA wal_checkpoint(PASSIVE)").substr(0, 2), "0|");
    EXPECT_EQ(saving.End(), 0);
  }
  EXPECT_GT(fs::file_size(record), 10u * 32u) << "kept: pages in the file stand on its word";
  EXPECT_EQ(OpenAndCheck(), "sound");
  EXPECT_EQ(ItemIds().size(), 3020u);
  Company::Close();
  sqlite::FrameRecord::KeepUpTo(kept);
}

// Pages a plain client's checkpoint copied into the file as a workstation wrote them (unstamped, page
// 1 among them after a change of the schema) are stamped at the next open of a process that has the
// company alone, before the engine reads them: the record can then be emptied.
TEST_F(PlainWritersTest, PagesAPlainCheckpointCopiedAreStampedAtTheNextOpenAlone) {
  const std::uintmax_t kept = sqlite::FrameRecord::KeptBytes();
  sqlite::FrameRecord::KeepUpTo(0);
  const fs::path record = db().string() + sqlite::kFrameRecordSuffix;
  {
    Workstation saving(folder_);
    ASSERT_EQ(saving.Do("open"), "ok");
    ASSERT_EQ(saving.Do("sql CREATE TABLE NOTE (Text TEXT)"), "ok");
    for (int i = 0; i < 5; ++i) ASSERT_EQ(saving.Do("save s" + std::to_string(i)), "ok");
    EXPECT_EQ(Shell(db(), "PRAGMA wal_checkpoint(PASSIVE)").substr(0, 2), "0|");
    EXPECT_EQ(saving.End(), 0);
  }
  EXPECT_FALSE(EveryPageStamped(db())) << "the plain checkpoint copied pages unstamped";
  EXPECT_EQ(OpenAndCheck(), "sound");
  Company::Close();
  EXPECT_TRUE(EveryPageStamped(db()));
  EXPECT_LE(fs::file_size(record), 4u * 32u) << "emptied";
  EXPECT_EQ(OpenAndCheck(), "sound");
  EXPECT_EQ(ItemIds().size(), 3005u);
  Company::Close();
  sqlite::FrameRecord::KeepUpTo(kept);
}

// A workstation killed at each write of the layer's record while it saves (just before it, just
// after it): every save it acknowledged is there at the next open, with no finding.
TEST_F(PlainWritersTest, AKillAtEachWriteOfTheRecordLosesNoAcknowledgedSave) {
  std::set<std::string> acknowledged;
  int kills = 0;
  for (const char* when : {"before", "after"}) {
    for (int n = 0; n < 8; ++n) {
      SCOPED_TRACE(std::string("killed ") + when + " write " + std::to_string(n));
      Workstation saving(folder_);
      ASSERT_EQ(saving.Do("open"), "ok");
      ASSERT_EQ(saving.Do("kill-at " + std::to_string(n) + " " + when), "ok");
      for (int i = 0; i < 10; ++i) {
        const std::string id = std::string(when) + std::to_string(n) + "_" + std::to_string(i);
        const std::string said = saving.Do("save " + id);
        if (said != "ok") break;
        acknowledged.insert(id);
      }
      EXPECT_EQ(saving.End(true), 128 + SIGKILL);
      ++kills;
      ASSERT_EQ(OpenAndCheck(), "sound");
      const std::set<std::string> ids = ItemIds();
      for (const std::string& id : acknowledged) EXPECT_EQ(ids.count(id), 1u) << id;
      Company::Close();
      EXPECT_FALSE(fs::exists(db().string() + sqlite::kFindingSuffix));
      if (HasFailure()) return;
    }
  }
  EXPECT_EQ(kills, 16);
}

// Pages a plain checkpoint copied in unstamped are stamped at the next open alone, which finds the
// file sound: another program's fold explains nothing later. A byte flipped below the file's times
// afterwards is damage, not another program's change.
TEST_F(PlainWritersTest, AFoldAnotherProgramMadeExplainsNoLaterDamage) {
  {
    Workstation saving(folder_);
    ASSERT_EQ(saving.Do("open"), "ok");
    for (int i = 0; i < 5; ++i) ASSERT_EQ(saving.Do("save s" + std::to_string(i)), "ok");
    EXPECT_EQ(Shell(db(), "PRAGMA wal_checkpoint(PASSIVE)").substr(0, 2), "0|");
    EXPECT_EQ(saving.End(), 0);
  }
  ASSERT_FALSE(EveryPageStamped(db()));
  EXPECT_EQ(OpenAndCheck(), "sound");
  Company::Close();
  ASSERT_TRUE(EveryPageStamped(db()));
  ASSERT_TRUE(FlipABitInTheMiddle(db()));
  const std::string told = OpenAndCheck();
  EXPECT_NE(told.find("does not match its checksum"), std::string::npos) << told;
  Company::Close();
}

// A page a plain checkpoint copied in unstamped; the workstation that wrote it killed once the entry
// of its next change of that page is written but not its frame; then another workstation, open all
// along, saves on into a log that begins again and never writes that page, or closes last (the log
// folded in and removed), or is killed too (the next open alone recovers the log). The page in the
// file is the last image of it that reached the log: no finding, nothing lost.
enum class Ending { kLogBeginsAgain, kLastClose, kOpenAlone };
class KilledCommitTest : public PlainWritersTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(KilledCommitTest, LeavesNoFinding) {
  Workstation killed(folder_), staying(folder_);
  ASSERT_EQ(killed.Do("open"), "ok");
  ASSERT_EQ(staying.Do("open"), "ok");
  ASSERT_EQ(killed.Do("sql UPDATE ITEM SET Level = 77 WHERE rowid = 1000"), "ok");
  EXPECT_EQ(Shell(db(), "PRAGMA wal_checkpoint(PASSIVE)").substr(0, 2), "0|");
  ASSERT_FALSE(EveryPageStamped(db()));
  ASSERT_EQ(killed.Do("kill-at 0 after"), "ok");
  killed.Do("sql UPDATE ITEM SET Level = 78 WHERE rowid = 1000");
  EXPECT_EQ(killed.End(true), 128 + SIGKILL);
  std::set<std::string> saved;
  if (GetParam() == Ending::kLogBeginsAgain) {
    const std::string salts = testlib::FileContents(log()).substr(16, 8);
    ASSERT_EQ(staying.Do("save s1"), "ok");
    saved.insert("s1");
    ASSERT_NE(testlib::FileContents(log()).substr(16, 8), salts) << "the log began again";
    EXPECT_EQ(OpenAndCheck(), "sound");
    Company::Close();
    EXPECT_EQ(staying.Do("damaged"), "sound");
  }
  EXPECT_EQ(staying.End(GetParam() == Ending::kOpenAlone),
            GetParam() == Ending::kOpenAlone ? 128 + SIGKILL : 0);
  EXPECT_EQ(fs::exists(log()), GetParam() == Ending::kOpenAlone);
  EXPECT_EQ(OpenAndCheck(), "sound");
  EXPECT_EQ(ItemIds().size(), 3000 + saved.size());
  Company::Close();
  EXPECT_EQ(testlib::PlainQuery(db(), "SELECT Level FROM ITEM WHERE rowid = 1000"), "77");
  EXPECT_FALSE(fs::exists(db().string() + sqlite::kFindingSuffix));
}

INSTANTIATE_TEST_SUITE_P(Endings, KilledCommitTest,
                         ::testing::Values(Ending::kLogBeginsAgain, Ending::kLastClose, Ending::kOpenAlone),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           switch (info.param) {
                             case Ending::kLogBeginsAgain:
                               return std::string("LogBeginsAgain");
                             case Ending::kLastClose:
                               return std::string("LastClose");
                             case Ending::kOpenAlone:
                               return std::string("OpenAlone");
                           }
                           return std::string();
                         });

// A backup (as taken before a posting) and a copy (plr_company copy) made while another workstation's
// saves are still in the log, whose pages carry no stamp of their own: each opens sound on its own
// (every page matches its checksum; the engine's own shell reads every item). The company is larger
// than the backup's page cache, so the backup writes pages before its page 1, among them pages the
// log holds. The company then damaged names the backup, and restored as the README says (every
// workstation closed, the backup copied over company.db, its log and shared memory removed) it opens
// sound with what it held.
TEST_F(PlainWritersTest, ABackupOrCopyTakenWhileSavesAreInTheLogOpensSoundAndRestores) {
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  {
    ItemRecord r;
    FileManager items(ItemSchema(), r);
    Transaction tx({items});
    for (int i = 0; i < 8000; ++i)
      AddItem(items, "more" + std::to_string(i), "cat", "1", std::string(50, 'd'));
    ASSERT_EQ(tx.Commit(), Status::kOk);
  }
  Company::Close();
  if (HasFatalFailure()) return;
  Workstation saving(folder_);
  ASSERT_EQ(saving.Do("open"), "ok");
  ASSERT_EQ(saving.Do("sql UPDATE ITEM SET Level = 5 WHERE rowid <= 3000"), "ok");
  for (int i = 0; i < 30; ++i) ASSERT_EQ(saving.Do("save logged" + std::to_string(i)), "ok");
  ASSERT_GT(fs::file_size(log()), 30u * 4096u) << "the saves are in the log";
  fs::create_directories(folder_ / "Backups");
  const fs::path backup = folder_ / "Backups" / "company-20261218-080000.db";
  ASSERT_EQ(Company::Open(folder_), Status::kOk);
  std::string error;
  ASSERT_TRUE(BackupCurrentCompany(backup, {}, &error)) << error;
  Company::Close();
  const fs::path copied = folder_.parent_path() / (folder_.filename().string() + "-copied");
  fs::remove_all(copied);
  const ToolRun copy = RunCompanyTool({"copy", "--from", folder_.string(), "--to", copied.string()});
  ASSERT_EQ(copy.code, 0) << copy.out;
  ASSERT_GT(fs::file_size(log()), 30u * 4096u) << "the saves are still in the log";
  EXPECT_EQ(saving.End(), 0);

  const fs::path alone = folder_.parent_path() / (folder_.filename().string() + "-alone");
  fs::remove_all(alone);
  fs::create_directories(alone);
  fs::copy_file(backup, alone / Company::kDatabaseName);
  for (const fs::path& folder : {alone, copied}) {
    SCOPED_TRACE(folder.filename().string());
    const fs::path file = folder / Company::kDatabaseName;
    EXPECT_TRUE(sqlite::EveryPageSound(file));
    EXPECT_EQ(Shell(file, "SELECT count(*) FROM ITEM WHERE ItemID LIKE 'logged%'", true), "30\n");
    ASSERT_EQ(Company::Open(folder), Status::kOk) << LastError().Message();
    Company::WaitForCheck();
    sqlite::WaitForSweeps();
    EXPECT_FALSE(Company::Damaged()) << db::DamageMessage();
    EXPECT_EQ(ItemIds().size(), 11030u);
    Company::Close();
  }
  fs::remove_all(alone);
  fs::remove_all(copied);

  ASSERT_TRUE(FlipABitInTheMiddle(db()));
  ASSERT_NE(OpenAndCheck(), "sound");
  EXPECT_NE(db::DamageMessage().find(backup.filename().string()), std::string::npos) << db::DamageMessage();
  Company::Close();
  fs::copy_file(backup, db(), fs::copy_options::overwrite_existing);
  fs::remove(log());
  fs::remove(db().string() + "-shm");
  Workstation restored(folder_);
  ASSERT_EQ(restored.Do("open"), "ok");
  EXPECT_EQ(restored.Do("save restored"), "ok");
  EXPECT_EQ(restored.Do("count"), "11031");
  EXPECT_EQ(restored.End(), 0);
  EXPECT_EQ(OpenAndCheck(), "sound");
  Company::Close();
  EXPECT_TRUE(sqlite::EveryPageSound(db()));
}

// The layer's record read as input, cut short mid-entry: after a workstation was killed, the next one
// appending after the torn entry; while a workstation saves (the entries it appends after no longer
// lie at whole multiples); or in its last commit's entry after a crash, with nothing written since
// (as a power loss leaves an entry not yet synced, its frame in the log). A reader finds the next whole
// entry and reads on; a workstation that opens a record that is not a whole number of entries
// completes it first; the frames at the log's end that the torn bytes could have held entries of are
// the killed workstation's. Each time the company opens sound with every acknowledged save (the
// engine's own shell reads them in the log first), never refused as a log that does not belong nor
// reported as another program's change. (A company of its own, whose record no process of the test
// has open yet: the workstations forked here open it.)
TEST_F(PlainWritersTest, ARecordCutMidEntryIsReadOnAndCompleted) {
  const fs::path folder = folder_.parent_path() / (folder_.filename().string() + "-cut");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path database = folder / Company::kDatabaseName;
  const fs::path record = database.string() + sqlite::kFrameRecordSuffix;
  // Cuts the record 8 bytes before the end of its last commit entry ("PLRE", the machine's order).
  auto cutInTheLastCommit = [&record] {
    const std::string bytes = testlib::FileContents(record);
    for (std::size_t at = bytes.size() / 32 * 32; at >= 32; at -= 32) {
      if (bytes.compare(at - 32, 4, "ERLP") == 0) {
        fs::resize_file(record, at - 8);
        return true;
      }
    }
    return false;
  };
  enum class Cut { kThenAnotherSaves, kWhileSaving, kInTheLastCommit };
  for (const Cut cut : {Cut::kThenAnotherSaves, Cut::kWhileSaving, Cut::kInTheLastCommit}) {
    SCOPED_TRACE(cut == Cut::kThenAnotherSaves ? "cut after a workstation was killed, another saves"
                 : cut == Cut::kWhileSaving    ? "cut while a workstation saves"
                                               : "cut in the last commit's entry after a crash");
    const std::string prefix = cut == Cut::kThenAnotherSaves ? "k" : cut == Cut::kWhileSaving ? "w" : "t";
    Workstation first(folder);
    ASSERT_EQ(first.Do("open"), "ok");
    for (int i = 0; i < 5; ++i) ASSERT_EQ(first.Do("save " + prefix + "a" + std::to_string(i)), "ok");
    if (cut == Cut::kWhileSaving) {
      fs::resize_file(record, fs::file_size(record) - 8);
      for (int i = 0; i < 5; ++i) ASSERT_EQ(first.Do("save " + prefix + "b" + std::to_string(i)), "ok");
    }
    EXPECT_EQ(first.End(true), 128 + SIGKILL);
    if (cut == Cut::kThenAnotherSaves) {
      fs::resize_file(record, fs::file_size(record) - 8);
      Workstation second(folder);
      ASSERT_EQ(second.Do("open"), "ok");
      for (int i = 0; i < 5; ++i) ASSERT_EQ(second.Do("save " + prefix + "b" + std::to_string(i)), "ok");
      EXPECT_EQ(second.End(true), 128 + SIGKILL);
      EXPECT_EQ(fs::file_size(record) % 32, 0u) << "completed to whole entries";
    }
    if (cut == Cut::kInTheLastCommit) ASSERT_TRUE(cutInTheLastCommit());
    const int saves = cut == Cut::kInTheLastCommit ? 5 : 10;
    ASSERT_TRUE(fs::exists(database.string() + "-wal"));
    EXPECT_EQ(Shell(database, "SELECT count(*) FROM ITEM WHERE ItemID LIKE '" + prefix + "%'", true),
              std::to_string(saves) + "\n");
    ASSERT_EQ(Company::Open(folder), Status::kOk) << LastError().Message();
    Company::WaitForCheck();
    sqlite::WaitForSweeps();
    EXPECT_FALSE(Company::Damaged()) << db::DamageMessage();
    const std::set<std::string> ids = ItemIds();
    for (int i = 0; i < saves; ++i)
      EXPECT_EQ(ids.count(prefix + (i < 5 ? "a" : "b") + std::to_string(i % 5)), 1u) << i;
    Company::Close();
  }
  fs::remove_all(folder);
}

// A record whose last note of a completed sync was torn by a crash, and a plain write after it at the
// log's end (an idle workstation keeps the log): the torn bytes are no entry of that frame, so the
// frame is still another program's change, never taken for the killed workstation's.
TEST_F(PlainWritersTest, APlainWriteAfterATornNoteIsStillAnotherProgramsChange) {
  const fs::path record = db().string() + sqlite::kFrameRecordSuffix;
  Workstation idle(folder_);
  ASSERT_EQ(idle.Do("open"), "ok");
  {
    Workstation killed(folder_);
    ASSERT_EQ(killed.Do("open"), "ok");
    ASSERT_EQ(killed.Do("save torn"), "ok");
    EXPECT_EQ(killed.End(true), 128 + SIGKILL);
  }
  const std::string bytes = testlib::FileContents(record);
  ASSERT_EQ(bytes.compare(bytes.size() - 32, 4, "SRLP"), 0) << "the record ends with the note of a sync";
  fs::resize_file(record, bytes.size() - 8);
  EXPECT_EQ(Shell(db(), "UPDATE ITEM SET Level = 4343 WHERE rowid = 2900"), "");
  EXPECT_EQ(idle.End(true), 128 + SIGKILL);
  ASSERT_TRUE(fs::exists(log()));
  EXPECT_NE(OpenAndCheck().find(kAnotherProgram), std::string::npos) << db::DamageMessage();
  Company::Close();
  RestampAndOpenSound({"torn"}, 3001);
}

// A workstation killed at each write of the layer's record and at each sync of the log while it
// saves, beside the engine's shell that read the company once and stays open: the shell holds the
// log's index, and as the last to close folds the log in only as far as that index goes (never the
// commit the kill interrupted, synced or not) and removes it. Every acknowledged save is there and
// nothing is reported: a commit the record holds that never reached the file is not taken for another
// program's change.
TEST_F(PlainWritersTest, AKillBesideAShellHoldingTheLogsIndexLeavesNoFinding) {
  std::set<std::string> acknowledged;
  for (const std::string& killAt : {std::string("kill-at-sync "), std::string("kill-at ")}) {
    for (const char* when : {"before", "after"}) {
      for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(killAt + when + " " + std::to_string(n));
        IdleShell shell(db());
        // (A save a kill interrupted after its commit may be there besides the acknowledged ones.)
        ASSERT_GE(std::stoul("0" + shell.Do("SELECT count(*) FROM ITEM")), 3000 + acknowledged.size());
        Workstation saving(folder_);
        ASSERT_EQ(saving.Do("open"), "ok");
        ASSERT_EQ(saving.Do(killAt + std::to_string(n) + " " + when), "ok");
        for (int i = 0; i < 10; ++i) {
          const std::string id = killAt.substr(8, 4) + when + std::to_string(n) + "_" + std::to_string(i);
          if (saving.Do("save " + id) != "ok") break;
          acknowledged.insert(id);
        }
        EXPECT_EQ(saving.End(true), 128 + SIGKILL);
        EXPECT_EQ(shell.Quit(), 0);
        EXPECT_FALSE(fs::exists(log())) << "the shell folded the log in";
        ASSERT_EQ(OpenAndCheck(), "sound");
        const std::set<std::string> ids = ItemIds();
        for (const std::string& id : acknowledged) EXPECT_EQ(ids.count(id), 1u) << id;
        Company::Close();
        EXPECT_FALSE(fs::exists(db().string() + sqlite::kFindingSuffix));
        if (HasFailure()) return;
      }
    }
  }
}

// A plain writer beside two saving workstations, one of them killed inside a commit while the shell
// that wrote stays open holding the log's index, the other closed or killed: one verdict every round,
// naming the one page the writer wrote as another program's change, and nothing lost.
TEST_F(PlainWritersTest, APlainWriterBesideKilledWorkstationsGetsOneVerdict) {
  std::set<std::string> saved;
  std::size_t interrupted = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      IdleShell shell(db());
      Workstation a(folder_), b(folder_);
      SaveInTurnsBesideAPlainWrite(a, b, round, saved, [&](const std::string& update) {
        EXPECT_EQ(shell.Do(update + "; SELECT changes()"), "1");
      });
      if (HasFatalFailure()) return;
      ASSERT_EQ(b.Do("kill-at " + std::to_string(round % 2) + " after"), "ok");
      EXPECT_NE(b.Do("save killed" + std::to_string(round)), "ok");
      EXPECT_EQ(b.End(true), 128 + SIGKILL);
      EXPECT_EQ(a.End(round >= 2), round >= 2 ? 128 + SIGKILL : 0);
      EXPECT_EQ(shell.Quit(), 0);
    }
    const std::string told = OpenAndCheck();
    EXPECT_NE(told.find(kAnotherProgram), std::string::npos) << told;
    EXPECT_EQ(told.find("were changed"), std::string::npos) << told;
    Company::Close();
    // The save the kill interrupted is there when its commit reached the file before the kill.
    if (testlib::PlainQuery(
            db(), "SELECT count(*) FROM ITEM WHERE ItemID = 'killed" + std::to_string(round) + "'") == "1")
      ++interrupted;
    RestampAndOpenSound(saved, 3000 + saved.size() + interrupted);
    EXPECT_EQ(
        testlib::PlainQuery(db(), "SELECT Level FROM ITEM WHERE rowid = " + std::to_string(100 + round)),
        std::to_string(round + 1));
    if (HasFailure()) return;
  }
}

// A workstation's transaction that writes pages into the log before its commit (past its cache) and is
// rolled back, or killed there; the engine's shell then writes into the same places of the log, and
// another workstation may save after it: the shell's pages are another program's change, never frames
// "changed in the log", and the later save takes in nothing of the dead transaction.
enum class Dead { kRolledBack, kKilled };
class DeadTransactionTest : public PlainWritersTest,
                            public ::testing::WithParamInterface<std::tuple<Dead, bool>> {};

TEST_P(DeadTransactionTest, LeavesNoEvidence) {
  const auto [dead, laterSave] = GetParam();
  Workstation spilling(folder_), later(folder_);
  ASSERT_EQ(spilling.Do("open"), "ok");
  ASSERT_EQ(later.Do("open"), "ok");
  // A save the log keeps past what the file holds: the log goes on in its generation, not begun again.
  ASSERT_EQ(later.Do("save first"), "ok");
  std::set<std::string> ids = {"first"};
  const std::string before = testlib::FileContents(log());
  ASSERT_EQ(spilling.Do(std::string(dead == Dead::kRolledBack ? "sql " : "begin ") +
                        "PRAGMA cache_size=5; BEGIN; UPDATE ITEM SET Level = Level + 1"),
            "ok");
  ASSERT_GT(testlib::FileContents(log()).size(), before.size() + 20 * 4096) << "written before its commit";
  if (dead == Dead::kKilled) EXPECT_EQ(spilling.End(true), 128 + SIGKILL);
  EXPECT_EQ(Shell(db(), "UPDATE ITEM SET Level = 4242 WHERE rowid = 300"), "");
  if (laterSave) {
    ASSERT_EQ(later.Do("save after"), "ok");
    ids.insert("after");
  }
  EXPECT_EQ(later.End(true), 128 + SIGKILL);
  if (dead == Dead::kRolledBack) EXPECT_EQ(spilling.End(true), 128 + SIGKILL);
  ASSERT_TRUE(fs::exists(log()));
  const std::string told = OpenAndCheck();
  EXPECT_NE(told.find(kAnotherProgram), std::string::npos) << told;
  EXPECT_EQ(told.find("changed in the log"), std::string::npos) << told;
  Company::Close();
  RestampAndOpenSound(ids, 3000 + ids.size());
  EXPECT_EQ(testlib::PlainQuery(db(), "SELECT Level FROM ITEM WHERE rowid = 300"), "4242");
  EXPECT_EQ(testlib::PlainQuery(db(), "SELECT count(*) FROM ITEM WHERE Level <> 0"), "1");
}

INSTANTIATE_TEST_SUITE_P(Dying, DeadTransactionTest,
                         ::testing::Combine(::testing::Values(Dead::kRolledBack, Dead::kKilled),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Dead, bool>>& info) {
                           return std::string(std::get<0>(info.param) == Dead::kRolledBack ? "RolledBack"
                                                                                           : "Killed") +
                                  (std::get<1>(info.param) ? "ThenASave" : "");
                         });

// A backup copied over company.db beside the log of the first generation after a clean open (the
// record then holds no earlier generation's image of any page): the log was not written over that
// file, and the open is refused before the engine applies it, nothing written.
TEST_F(PlainWritersTest, ABackupCopiedOverTheFileBesideAFirstGenerationLogIsRefused) {
  const fs::path backup = folder_ / "backup.db";
  fs::copy_file(db(), backup);
  {
    Workstation saving(folder_);
    ASSERT_EQ(saving.Do("open"), "ok");
    for (int i = 0; i < 5; ++i) ASSERT_EQ(saving.Do("save a" + std::to_string(i)), "ok");
    EXPECT_EQ(saving.End(), 0);
  }
  ASSERT_FALSE(fs::exists(log()));
  {
    Workstation saving(folder_);
    ASSERT_EQ(saving.Do("open"), "ok");
    for (int i = 0; i < 5; ++i) ASSERT_EQ(saving.Do("save b" + std::to_string(i)), "ok");
    EXPECT_EQ(saving.End(true), 128 + SIGKILL);
  }
  RestoredBesideTheLogIsRefused(backup);
}

// A process that saves on and on, the log beginning again after its checkpoints: what it keeps of the
// record in memory stays within the last few generations of the log, however many entries it wrote.
TEST_F(PlainWritersTest, WhatAProcessKeepsOfTheRecordIsBounded) {
  ASSERT_EQ(Company::Open(folder_), Status::kOk) << LastError().Message();
  ItemRecord r;
  FileManager items(ItemSchema(), r);
  std::size_t logs = 0;
  std::string salts;
  for (int i = 0; i < 1200; ++i) {
    items.Clear();
    r.ItemID = "m" + std::to_string(i);
    ASSERT_EQ(items.TryInsert(), Status::kOk) << LastError().Message();
    std::string now(8, '\0');
    std::ifstream header(log(), std::ios::binary);
    header.seekg(16);
    header.read(now.data(), 8);
    if (now != salts) ++logs;
    salts = now;
  }
  sqlite::FrameRecord& record = sqlite::FrameRecord::For(db().string());
  const std::uintmax_t written = record.Size() / 32;
  Company::Close();
  EXPECT_GE(logs, 8u) << "the log began again after checkpoints";
  EXPECT_GT(written, 10000u);
  EXPECT_LT(record.EntriesHeld(), written / 2) << written << " entries written";
}

// The layer's record removed while a workstation has the company open: that workstation writes on
// into the record it holds open, so its saves stay vouched for. Another workstation's open is refused
// naming company.db-frames (it would make a record of its own, and each would take the other's pages
// for another program's change). Closed, the workstation folds its saves in and the company opens
// sound; killed, the next open names the missing record beside the log that holds its saves (never
// pages "changed by another program"), the engine's shell reads every save, and plr_company restamp
// accepts them.
TEST_F(PlainWritersTest, ARecordRemovedWhileAWorkstationHasTheCompanyOpenIsNamed) {
  const std::string record = db().string() + sqlite::kFrameRecordSuffix;
  std::set<std::string> saved;
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "the workstation killed" : "the workstation closed");
    const std::string prefix = killed ? "k" : "c";
    Workstation saving(folder_);
    ASSERT_EQ(saving.Do("open"), "ok");
    auto save = [&](const std::string& id) {
      EXPECT_EQ(saving.Do("save " + id), "ok");
      saved.insert(id);
    };
    for (int i = 0; i < 5; ++i) save(prefix + "a" + std::to_string(i));
    ASSERT_TRUE(fs::remove(record));
    {
      Workstation another(folder_);
      const std::string said = another.Do("open");
      EXPECT_NE(said.find(record + " is missing while the company is open on a workstation"),
                std::string::npos)
          << said;
      EXPECT_EQ(said.find("changed by another program"), std::string::npos) << said;
    }
    for (int i = 0; i < 5; ++i) save(prefix + "b" + std::to_string(i));
    const std::size_t rows = 3000 + saved.size();
    if (!killed) {
      EXPECT_EQ(saving.End(), 0);
      EXPECT_EQ(OpenAndCheck(), "sound");
      EXPECT_EQ(ItemIds().size(), rows);
      Company::Close();
      continue;
    }
    EXPECT_EQ(saving.End(true), 128 + SIGKILL);
    EXPECT_EQ(Shell(db(), "SELECT count(*) FROM ITEM", true), std::to_string(rows) + "\n");
    const std::string said = OpenAndCheck();
    EXPECT_NE(said.find(record + " is missing, and " + log().string() + " holds saves only it can vouch for"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("changed by another program"), std::string::npos) << said;
    Company::Close();
    RestampAndOpenSound(saved, rows);
  }
}

// A record written before companies kept an identity (none in it) beside the log of a killed
// workstation: taken as before, every save there, and given the company's identity as the company
// opens alone. A company's folder copied whole (company.db, its log and its record) is still one
// company: it opens sound in its new place with every save.
TEST_F(PlainWritersTest, ARecordWithoutTheIdentityAndAFolderCopiedWholeOpenSound) {
  const std::string record = db().string() + sqlite::kFrameRecordSuffix;
  // The record put back as one written before: its entries of the company's identity ("PLRC", the
  // machine's order) blanked.
  auto blankTheIdentity = [&record] {
    std::string bytes = testlib::FileContents(record);
    int blanked = 0;
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
      if (bytes.compare(at, 4, "CRLP") != 0) continue;
      bytes.replace(at, 32, std::string(32, '\0'));
      ++blanked;
    }
    std::ofstream(record + ".old", std::ios::binary) << bytes;
    fs::rename(record + ".old", record);
    return blanked;
  };
  {
    Workstation saving(folder_);
    ASSERT_EQ(saving.Do("open"), "ok");
    for (int i = 0; i < 5; ++i) ASSERT_EQ(saving.Do("save o" + std::to_string(i)), "ok");
    EXPECT_EQ(saving.End(true), 128 + SIGKILL);
  }
  ASSERT_GT(blankTheIdentity(), 0);
  EXPECT_EQ(OpenAndCheck(), "sound");
  EXPECT_EQ(ItemIds().size(), 3005u);
  Company::Close();
  EXPECT_NE(testlib::FileContents(record).find("CRLP"), std::string::npos) << "given the identity";

  {
    Workstation saving(folder_);
    ASSERT_EQ(saving.Do("open"), "ok");
    for (int i = 0; i < 5; ++i) ASSERT_EQ(saving.Do("save w" + std::to_string(i)), "ok");
    EXPECT_EQ(saving.End(true), 128 + SIGKILL);
  }
  ASSERT_TRUE(fs::exists(log()));
  const fs::path copied = folder_.parent_path() / (folder_.filename().string() + "-copied");
  fs::remove_all(copied);
  fs::create_directories(copied);
  for (const std::string suffix : {"", "-wal", sqlite::kFrameRecordSuffix})
    fs::copy_file(db().string() + suffix, (copied / Company::kDatabaseName).string() + suffix);
  EXPECT_EQ(OpenAndCheck(copied), "sound");
  EXPECT_EQ(ItemIds().size(), 3010u);
  Company::Close();
  fs::remove_all(copied);
}

}  // namespace
}  // namespace plr::data::testing
