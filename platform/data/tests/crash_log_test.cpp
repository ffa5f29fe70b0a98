// A workstation killed while it saves leaves its log beside the company. The next open recovers it
// through the engine; or another program, a plain engine client that only reads the company, folds
// it into the file as it closes. The pages in the log carry their checksums already and the frames'
// checksums are taken over them, so either way the company opens sound, with no finding, every
// acknowledged save there, and saves again.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/damage.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/sqlite/connection.h"
#include "platform/data/sqlite/log_writes.h"
#include "platform/data/sqlite/page_checks.h"
#include "platform/data/tests/test_schemas.h"
#include "platform/data/tests/workstation.h"
#include "platform/data/transaction.h"
#include "testing/child_process.h"
#include "testing/company_file.h"
#include "testing/run_tool.h"

namespace plr::data::testing {
namespace {

namespace fs = std::filesystem;

std::uint32_t Be32(const std::string& bytes, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
         static_cast<unsigned char>(bytes[at + 3]);
}

// The page numbers of the log's frames, in their order (a 32-byte header, then frames of a 24-byte
// header and a page).
std::vector<std::uint32_t> PagesInTheLog(const fs::path& log) {
  const std::string bytes = testlib::FileContents(log);
  std::vector<std::uint32_t> pages;
  if (bytes.size() < 32) return pages;
  const std::size_t frame = 24 + Be32(bytes, 8);
  for (std::size_t at = 32; at + frame <= bytes.size(); at += frame) pages.push_back(Be32(bytes, at));
  return pages;
}

// Saves an item; a save another workstation keeps waiting past the timeout is tried again.
bool Save(const std::string& id) {
  ItemRecord r;
  FileManager items(ItemSchema(), r);
  for (int tries = 0; tries < 5; ++tries) {
    items.Clear();
    r.ItemID = id;
    r.OnHand = core::Decimal::FromString("1");
    const Status s = items.TryInsert();
    if (s != Status::kBusy) return s == Status::kOk;
  }
  return false;
}

// How a log left behind reaches the file.
enum class Fold { kOpen, kPlainConnection, kShell };

// The log's checksum is taken in runs for speed, and must give exactly the engine's step-by-step
// sum, in either byte order, or the engine's recovery would end the log at the first frame.
TEST(LogChecksum, IsTheStepByStepSumInEitherByteOrder) {
  std::mt19937 random(74);
  for (const std::size_t size : {0u, 8u, 24u, 32u, 40u, 512u, 520u, 4096u, 4104u, 65536u}) {
    for (const bool bigEndian : {false, true}) {
      std::vector<unsigned char> bytes(size);
      for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
      const std::uint32_t start1 = static_cast<std::uint32_t>(random()),
                          start2 = static_cast<std::uint32_t>(random());
      std::uint32_t s1 = start1, s2 = start2;
      for (std::size_t i = 0; i + 8 <= size; i += 8) {
        auto word = [&](std::size_t at) {
          std::uint32_t w = 0;
          for (int k = 0; k < 4; ++k)
            w |= std::uint32_t{bytes[at + static_cast<std::size_t>(k)]} << (bigEndian ? 24 - 8 * k : 8 * k);
          return w;
        };
        s1 += word(i) + s2;
        s2 += word(i + 4) + s1;
      }
      std::uint32_t t1 = start1, t2 = start2;
      sqlite::LogChecksum(bytes.data(), size, bigEndian, t1, t2);
      EXPECT_EQ(t1, s1) << size << " bytes, big-endian " << bigEndian;
      EXPECT_EQ(t2, s2) << size << " bytes, big-endian " << bigEndian;
    }
  }
}

class CrashLogTest : public CompanyFolderTest {
 public:
  fs::path log() const { return db().string() + "-wal"; }

  void MakeCompany() {
    MakeCompanyOf(3000);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(sqlite::KeepsPageChecks(db()));
    ASSERT_FALSE(fs::exists(log()));
  }

  // Workstations, each a process of its own, save items "<prefix><workstation>_<n>" one at a time
  // into the same log and acknowledge each once it is saved; each is killed (SIGKILL) once it has
  // acknowledged `saves`, while it goes on saving. The ids they acknowledged.
  std::vector<std::string> KilledWhileSaving(const std::string& prefix, int workstations, int saves) {
    std::vector<std::string> acknowledged;
    struct Running {
      pid_t pid;
      int acks;
      int count = 0;
      std::string line;
    };
    std::vector<Running> running;
    for (int w = 0; w < workstations; ++w) {
      int acks[2];
      if (::pipe(acks) != 0) break;
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(acks[0]);
        if (Company::Open(folder_) != Status::kOk) ::_exit(2);
        for (int i = 0; i < 1000000; ++i) {
          const std::string id = prefix + std::to_string(w) + "_" + std::to_string(i);
          if (!Save(id)) {
            std::fprintf(stderr, "save refused: %s\n", LastError().Message().c_str());
            ::_exit(3);
          }
          const std::string line = id + "\n";
          if (::write(acks[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(4);
        }
        ::_exit(5);
      }
      ::close(acks[1]);
      running.push_back({pid, acks[0], 0, {}});
    }
    std::vector<pollfd> fds;
    for (const Running& r : running) fds.push_back({r.acks, POLLIN, 0});
    for (std::size_t open = running.size(); open > 0;) {
      if (::poll(fds.data(), fds.size(), -1) < 0) break;
      for (std::size_t i = 0; i < running.size(); ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        Running& r = running[i];
        char buffer[256];
        const ssize_t n = ::read(r.acks, buffer, sizeof buffer);
        if (n <= 0) {
          ::close(r.acks);
          fds[i].fd = -1;
          --open;
          continue;
        }
        for (ssize_t k = 0; k < n; ++k) {
          if (buffer[k] != '\n') {
            r.line += buffer[k];
            continue;
          }
          acknowledged.push_back(r.line);
          r.line.clear();
          if (++r.count == saves) ::kill(r.pid, SIGKILL);
        }
      }
    }
    for (const Running& r : running) {
      int status = 0;
      ::waitpid(r.pid, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
      EXPECT_GE(r.count, saves);
    }
    return acknowledged;
  }

  // Folds the log into the file as `fold` says (nothing for kOpen: the next open recovers it); the
  // file then holds `rows` items, or up to `interrupted` more (saves the kills interrupted).
  void FoldIn(Fold fold, std::size_t rows, std::size_t interrupted = 1) {
    auto fits = [&](const std::string& read) {
      for (std::size_t more = 0; more <= interrupted; ++more)
        if (read == std::to_string(rows + more)) return true;
      return false;
    };
    if (fold == Fold::kPlainConnection) {
      // The engine alone, read and write as a program of its own opens it: it recovers the log as
      // it reads and, the last to close, folds it into the file.
      sqlite3* plain = nullptr;
      ASSERT_EQ(sqlite3_open_v2(db().c_str(), &plain, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
      sqlite3_stmt* st = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(plain, "SELECT count(*) FROM ITEM", -1, &st, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << sqlite3_errmsg(plain);
      const std::string read = std::to_string(sqlite3_column_int64(st, 0));
      sqlite3_finalize(st);
      ASSERT_EQ(sqlite3_close(plain), SQLITE_OK);
      EXPECT_TRUE(fits(read)) << read;
    } else if (fold == Fold::kShell) {
      const std::string read =
          testlib::RunTool({"/usr/bin/sqlite3", db().string(), "SELECT count(*) FROM ITEM"});
      EXPECT_TRUE(!read.empty() && fits(read.substr(0, read.size() - 1))) << read;
    } else {
      return;
    }
    ASSERT_FALSE(fs::exists(log())) << "the log was folded in";
    // Every page the plain engine copied from the log carries its checksum.
    EXPECT_TRUE(sqlite::EveryPageSound(db()));
    EXPECT_EQ(testlib::PlainQuery(db(), "PRAGMA integrity_check"), "ok");
  }
};

// Killed after a few saves and after many (the log then holds pages of several levels of the indexes
// and began again after the workstation's own checkpoints), alone or with another workstation
// appending to the same log, each round on the company the last left: every save acknowledged is
// there, the company is sound with no finding, saves again and is closed cleanly.
TEST_F(CrashLogTest, ALogAKilledWorkstationLeftOpensSoundHoweverItIsFoldedIn) {
  const bool shell = fs::exists("/usr/bin/sqlite3");
  const struct {
    const char* name;
    Fold fold;
  } cases[] = {{"the engine's own recovery at the next open", Fold::kOpen},
               {"a plain engine connection reading the company", Fold::kPlainConnection},
               {"the engine's shell reading the company", Fold::kShell}};
  MakeCompany();
  if (HasFatalFailure()) return;
  std::set<std::string> saved;
  for (int i = 0; i < 3000; ++i) saved.insert("item" + std::to_string(i));
  int round = 0;
  for (const auto& c : cases) {
    if (c.fold == Fold::kShell && !shell) continue;
    for (const auto& [workstations, saves] : {std::pair{1, 3}, std::pair{2, 40}, std::pair{2, 300}}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workstations) + " workstations killed after " +
                   std::to_string(saves) + " saves each");
      const std::string prefix = "k" + std::to_string(++round) + "_";
      const std::vector<std::string> acknowledged = KilledWhileSaving(prefix, workstations, saves);
      if (HasFailure()) return;
      ASSERT_GT(PagesInTheLog(log()).size(), 0u) << "the killed workstations left their log";
      FoldIn(c.fold, saved.size() + acknowledged.size(), static_cast<std::size_t>(workstations));
      if (HasFatalFailure()) return;

      ASSERT_EQ(Company::Open(folder_), Status::kOk) << LastError().Message();
      EXPECT_FALSE(Company::Damaged()) << db::DamageMessage();
      Company::WaitForCheck();
      sqlite::WaitForSweeps();
      EXPECT_FALSE(Company::Damaged()) << db::DamageMessage();
      EXPECT_FALSE(fs::exists(db().string() + sqlite::kFindingSuffix));
      const std::set<std::string> ids = ItemIds();
      for (const std::string& id : acknowledged) EXPECT_EQ(ids.count(id), 1u) << id << " was acknowledged";
      for (const std::string& id : saved) EXPECT_EQ(ids.count(id), 1u) << id << " was there before";
      // At most the saves the kills interrupted are there besides.
      EXPECT_LE(ids.size(), saved.size() + acknowledged.size() + static_cast<std::size_t>(workstations));
      EXPECT_TRUE(Save(prefix + "after")) << LastError().Message();
      saved = ItemIds();
      Company::Close();
      EXPECT_FALSE(testlib::FileContents(db().string() + sqlite::kCleanEndSuffix).empty())
          << "closed cleanly";
      if (HasFailure()) return;
    }
  }
}

// A transaction larger than its connection's cache writes pages into the log before its commit, and a
// page it changes again is then written over its frame in the log; the engine takes the checksums of
// the transaction's frames again at the commit, from the pages and the previous checksum as the file
// has them. The log left by a process that ended there is recovered whole by the next open, and a
// plain engine client folds it in as sound pages.
TEST_F(CrashLogTest, AFrameWrittenTwiceInOneTransactionStillRecovers) {
  MakeCompany();
  if (HasFatalFailure()) return;
  for (const Fold fold : {Fold::kOpen, Fold::kPlainConnection}) {
    SCOPED_TRACE(fold == Fold::kOpen ? "recovered at the next open" : "folded in by a plain connection");
    const testlib::ChildRun ended = testlib::InChildProcess(
        [] { return 0; },
        [this] {
          sqlite::InstallPageChecks(sqlite::RegisterFunctions);
          sqlite3* raw = nullptr;
          if (sqlite3_open_v2(db().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return std::string("not opened");
          sqlite::RegisterFunctions(raw);
          // A cache of a few pages: the changes of every leaf of the items' table do not fit.
          if (sqlite3_exec(raw, "PRAGMA cache_size=8; BEGIN; UPDATE ITEM SET Level = Level + 1", nullptr,
                           nullptr, nullptr) != SQLITE_OK)
            return std::string(sqlite3_errmsg(raw));
          std::string said = PagesInTheLog(log()).empty() ? "nothing written before the commit" : "spilled";
          if (sqlite3_exec(raw, "UPDATE ITEM SET Level = Level + 1; COMMIT", nullptr, nullptr, nullptr) !=
              SQLITE_OK)
            return std::string(sqlite3_errmsg(raw));
          // Ended with the company open, its log left behind.
          return said;
        });
    ASSERT_EQ(ended.said, "spilled");
    const std::vector<std::uint32_t> pages = PagesInTheLog(log());
    ASSERT_GT(pages.size(), 20u);
    // The commit's last page is always a frame of its own, to carry the commit.
    EXPECT_EQ(std::set<std::uint32_t>(pages.begin(), pages.end() - 1).size(), pages.size() - 1)
        << "every page the second change wrote again went over its frame";
    FoldIn(fold, 3000);
    if (HasFatalFailure()) return;
    ASSERT_EQ(Company::Open(folder_), Status::kOk) << LastError().Message();
    Company::WaitForCheck();
    sqlite::WaitForSweeps();
    EXPECT_FALSE(Company::Damaged()) << db::DamageMessage();
    Company::Close();
    const std::string expected = fold == Fold::kOpen ? "2" : "4";
    EXPECT_EQ(testlib::PlainQuery(db(), "SELECT min(Level) || ',' || max(Level) FROM ITEM"),
              expected + "," + expected);
  }
}

// A plain engine client that writes while a workstation has the log appends frames the engine chains
// from its own sums; the layer never rewrites them. A log the workstation leaves when it is killed is
// recovered whole, the other program's change with it, however it is folded in; the change is
// reported as another program's (never taken for the workstation's) until plr_company restamp
// accepts it.
TEST_F(CrashLogTest, FramesAPlainWriterAppendedAreKeptAndReported) {
  MakeCompany();
  if (HasFatalFailure()) return;
  int round = 0;
  for (const Fold fold : {Fold::kOpen, Fold::kPlainConnection}) {
    SCOPED_TRACE(fold == Fold::kOpen ? "recovered at the next open" : "folded in by a plain connection");
    const std::string prefix = "w" + std::to_string(++round) + "_";
    int go[2], told[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(told), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);
      ::close(told[0]);
      if (Company::Open(folder_) != Status::kOk) ::_exit(2);
      char c = 0;
      for (const char* part : {"a", "b"}) {
        for (int i = 0; i < 5; ++i)
          if (!Save(prefix + part + std::to_string(i))) ::_exit(3);
        if (::write(told[1], part, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(4);
      }
      ::_exit(5);
    }
    ::close(go[0]);
    ::close(told[1]);
    char c = 0;
    ASSERT_EQ(::read(told[0], &c, 1), 1);
    // Another program changes a row while the workstation has the log (it folds nothing in: it is not
    // the last to close).
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db().c_str(), &plain, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
    const std::string update = "UPDATE ITEM SET Level = 7 WHERE rowid = " + std::to_string(100 + round);
    EXPECT_EQ(sqlite3_exec(plain, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(plain);
    ASSERT_EQ(sqlite3_close(plain), SQLITE_OK);
    ASSERT_TRUE(fs::exists(log()));
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ASSERT_EQ(::read(told[0], &c, 1), 1);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(go[1]);
    ::close(told[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    const std::size_t rows = 3000 + 10 * static_cast<std::size_t>(round);
    if (fold == Fold::kPlainConnection) {
      EXPECT_EQ(testlib::PlainQuery(db(), "SELECT count(*) FROM ITEM"), std::to_string(rows));
      sqlite3* folding = nullptr;
      ASSERT_EQ(sqlite3_open_v2(db().c_str(), &folding, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(folding, "SELECT count(*) FROM ITEM", nullptr, nullptr, nullptr), SQLITE_OK);
      ASSERT_EQ(sqlite3_close(folding), SQLITE_OK);
      ASSERT_FALSE(fs::exists(log())) << "the log was folded in";
    }
    ASSERT_EQ(Company::Open(folder_), Status::kOk) << LastError().Message();
    Company::WaitForCheck();
    sqlite::WaitForSweeps();
    EXPECT_TRUE(Company::Damaged());
    EXPECT_NE(db::DamageMessage().find("(table ITEM) was changed by another program"), std::string::npos)
        << db::DamageMessage();
    Company::Close();
    std::string why;
    EXPECT_EQ(sqlite::RestampCompany(
                  db(), [](const std::vector<std::string>&) { return true; }, &why),
              sqlite::RestampOutcome::kStamped)
        << why;
    ASSERT_EQ(Company::Open(folder_), Status::kOk) << LastError().Message();
    Company::WaitForCheck();
    sqlite::WaitForSweeps();
    EXPECT_FALSE(Company::Damaged()) << db::DamageMessage();
    const std::set<std::string> ids = ItemIds();
    EXPECT_EQ(ids.size(), rows);
    for (const char* part : {"a", "b"})
      for (int i = 0; i < 5; ++i) EXPECT_EQ(ids.count(prefix + part + std::to_string(i)), 1u) << part << i;
    Company::Close();
    EXPECT_EQ(
        testlib::PlainQuery(db(), "SELECT Level FROM ITEM WHERE rowid = " + std::to_string(100 + round)),
        "7");
  }
}

// A byte changed in a page of the last transaction a workstation committed before it was killed: the
// engine's recovery would end the log at that frame and drop the save without a word. The record shows
// a workstation wrote the commit after it: the open names the frame as damage, keeps the log as it is,
// and the company is only read.
// A workstation's acknowledged last transaction whose frame is then changed in the log, a frame
// before its commit frame or the commit frame itself (the engine's recovery would drop the
// transaction either way): a finding naming the first frame that fails, the log kept byte for byte.
// A commit the log's sync never completed for (torn by a power loss) is dropped with no finding: the
// record learns of a completed sync only after it.
class DroppedCommitTest : public CrashLogTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DroppedCommitTest, IsAFindingNamingTheFrame) {
  const bool commitFrame = GetParam();
  MakeCompany();
  if (HasFatalFailure()) return;
  const testlib::ChildRun killed = testlib::InChildProcess([] { return 0; },
                                                           [this] {
                                                             if (Company::Open(folder_) != Status::kOk)
                                                               return std::string("not opened");
                                                             for (const char* id : {"d1", "d2", "d3"})
                                                               if (!Save(id)) return std::string("not saved");
                                                             ::kill(::getpid(), SIGKILL);
                                                             return std::string();
                                                           });
  ASSERT_TRUE(killed.started);
  ASSERT_FALSE(killed.exitCode.has_value()) << killed.said;
  // The frames of the last transaction: after the commit frame before it, up to its own.
  const std::string bytes = testlib::FileContents(log());
  ASSERT_GE(bytes.size(), 32u);
  const std::size_t frame = 24 + Be32(bytes, 8);
  std::vector<std::size_t> commits;  // 1-based indexes of the commit frames
  for (std::size_t at = 32, index = 1; at + frame <= bytes.size(); at += frame, ++index)
    if (Be32(bytes, at + 4) != 0) commits.push_back(index);
  ASSERT_GE(commits.size(), 2u);
  ASSERT_EQ(commits.back(), (bytes.size() - 32) / frame) << "the log ends with the last commit";
  const std::size_t first = commits[commits.size() - 2] + 1;
  ASSERT_LT(first, commits.back()) << "the last transaction holds more than its commit frame";
  const std::size_t changed = commitFrame ? commits.back() : first;
  const std::size_t at = 32 + (changed - 1) * frame + 24 + 200;
  ASSERT_TRUE(testlib::WriteBelowTheFilesTimes(log(), static_cast<off_t>(at),
                                               std::string(1, static_cast<char>(bytes[at] ^ 0x04))));
  const std::string logged = testlib::FileContents(log());

  ASSERT_EQ(Company::Open(folder_), Status::kOk) << LastError().Message();
  EXPECT_TRUE(Company::Damaged());
  const std::string told = db::DamageMessage();
  EXPECT_NE(told.find("log frame " + std::to_string(changed) + " of company.db-wal"), std::string::npos)
      << told;
  EXPECT_NE(told.find("would be dropped"), std::string::npos) << told;
  Company::Close();
  EXPECT_TRUE(testlib::FileContents(log()) == logged) << "the log is kept as it is";
}

INSTANTIATE_TEST_SUITE_P(FrameChanged, DroppedCommitTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("CommitFrame") : std::string("FrameBeforeIt");
                         });

// A power loss while a workstation commits: the kill comes as the engine syncs the log (the record's
// entries synced before it, the commit's frames written but not yet on the disk), and the log is then
// cut back to what a power loss may leave of the writes not synced: all of the transaction's frames
// dropped, its last frame torn, or an earlier frame of it lost while its commit frame survived. The
// commit was never acknowledged and never noted synced: the next open recovers what the disk holds,
// every acknowledged save is there, and nothing is reported (only a commit the record notes synced is
// one the recovery would drop).
enum class Loss { kTransactionDropped, kLastFrameTorn, kEarlierFrameLost };
class PowerLossTest : public CrashLogTest, public ::testing::WithParamInterface<Loss> {};

TEST_P(PowerLossTest, LosesNoAcknowledgedSaveAndFindsNothing) {
  MakeCompany();
  if (HasFatalFailure()) return;
  std::set<std::string> acknowledged;
  int cut = 0;
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE("killed at log sync " + std::to_string(n));
    Workstation saving(folder_);
    ASSERT_EQ(saving.Do("open"), "ok");
    ASSERT_EQ(saving.Do("kill-at-sync " + std::to_string(n) + " before"), "ok");
    // A transaction of several pages, then single saves until the kill.
    const std::string prefix = "p" + std::to_string(n) + "_";
    const bool posted = saving.Do("post " + prefix + "batch 40") == "ok";
    if (posted)
      for (int i = 0; i < 40; ++i) acknowledged.insert(prefix + "batch" + std::to_string(i));
    for (int i = 0; posted && i < 10; ++i) {
      const std::string id = prefix + std::to_string(i);
      if (saving.Do("save " + id) != "ok") break;
      acknowledged.insert(id);
    }
    EXPECT_EQ(saving.End(true), 128 + SIGKILL);
    // The frames after the last commit frame before the log's end: the transaction the sync was for.
    const std::string bytes = testlib::FileContents(log());
    ASSERT_GE(bytes.size(), 32u);
    const std::size_t frame = 24 + Be32(bytes, 8);
    std::vector<std::size_t> commits;  // 0-based frame numbers of the commit frames
    const std::size_t frames = (bytes.size() - 32) / frame;
    for (std::size_t i = 0; i < frames; ++i)
      if (Be32(bytes, 32 + i * frame + 4) != 0) commits.push_back(i);
    // A kill at the sync of a log's header, as it begins again, leaves no transaction to cut.
    if (frames > 0) {
      ASSERT_GE(commits.size(), 1u);
      ASSERT_EQ(commits.back(), frames - 1) << "the log ends with the commit being synced";
      ++cut;
      const std::size_t first = commits.size() >= 2 ? commits[commits.size() - 2] + 1 : 0;
      const std::size_t last = commits.back();
      const auto at = [&](std::size_t i) { return static_cast<off_t>(32 + i * frame); };
      switch (GetParam()) {
        case Loss::kTransactionDropped:
          ASSERT_EQ(::truncate(log().c_str(), at(first)), 0);
          break;
        case Loss::kLastFrameTorn:
          ASSERT_EQ(::truncate(log().c_str(), at(last) + static_cast<off_t>(frame / 2)), 0);
          break;
        case Loss::kEarlierFrameLost:
          if (first == last) {
            ASSERT_EQ(::truncate(log().c_str(), at(first)), 0);
          } else {
            ASSERT_TRUE(
                testlib::WriteBelowTheFilesTimes(log(), at(first) + 24, std::string(frame - 24, '\0')));
          }
          break;
      }
    }
    ASSERT_EQ(Company::Open(folder_), Status::kOk) << LastError().Message();
    Company::WaitForCheck();
    sqlite::WaitForSweeps();
    EXPECT_FALSE(Company::Damaged()) << db::DamageMessage();
    const std::set<std::string> ids = ItemIds();
    for (const std::string& id : acknowledged) EXPECT_EQ(ids.count(id), 1u) << id;
    Company::Close();
    EXPECT_FALSE(fs::exists(db().string() + sqlite::kFindingSuffix));
    if (HasFailure()) return;
  }
  EXPECT_GE(cut, 3);
}

INSTANTIATE_TEST_SUITE_P(Losses, PowerLossTest,
                         ::testing::Values(Loss::kTransactionDropped, Loss::kLastFrameTorn,
                                           Loss::kEarlierFrameLost),
                         [](const ::testing::TestParamInfo<Loss>& info) {
                           switch (info.param) {
                             case Loss::kTransactionDropped:
                               return std::string("TransactionDropped");
                             case Loss::kLastFrameTorn:
                               return std::string("LastFrameTorn");
                             case Loss::kEarlierFrameLost:
                               return std::string("EarlierFrameLost");
                           }
                           return std::string();
                         });

}  // namespace
}  // namespace plr::data::testing
