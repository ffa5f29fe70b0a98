// Several workstations on one company file, each a process of its own, as an office has them: one
// stays open and saves while others open, save or post, and close, and a plain engine shell reads
// the file between them. Closing must never take the open one's lock on the file, so that no one
// folds the log in and deletes it under a workstation still writing into it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/data/damage.h"
#include "platform/data/sqlite/codec.h"
#include "platform/data/sqlite/connection.h"
#include "platform/data/tests/test_schemas.h"
#include "platform/data/tests/workstation.h"
#include "platform/data/transaction.h"
#include "testing/command_process.h"
#include "testing/company_file.h"
#include "testing/run_tool.h"

namespace plr::data::testing {
namespace {

namespace fs = std::filesystem;

class WorkstationsTest : public CompanyFolderTest {};

// Every order of a workstation that saves, one that posts and a shell that reads, while the first
// stays open and saves before and after each: it keeps its lock, its log stays, nothing is found,
// and every acknowledged save is in the file at the end, whole.
TEST_F(WorkstationsTest, OneStaysOpenAndSavesWhileOthersOpenSavePostAndClose) {
  if (!fs::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
  {
    Workstation maker(folder_);
    ASSERT_EQ(maker.Do("open"), "ok");
  }
  std::set<std::string> saved;
  int next = 0;
  auto save = [&](Workstation& w, const std::string& where) {
    const std::string id = "I" + std::to_string(next++);
    const std::string answer = w.Do("save " + id);
    EXPECT_EQ(answer, "ok") << where;
    if (answer == "ok") saved.insert(id);
  };
  Workstation holder(folder_);
  ASSERT_EQ(holder.Do("open"), "ok");
  std::string order = "PSW";  // every permutation, in turn
  const int kRounds = 2;
  for (int round = 0; round < kRounds; ++round) {
    do {
      const std::string where = "round " + std::to_string(round) + ", order " + order;
      save(holder, where);
      std::vector<std::unique_ptr<Workstation>> open;
      for (const char step : order) {
        if (step == 'W') {
          open.push_back(std::make_unique<Workstation>(folder_));
          EXPECT_EQ(open.back()->Do("open"), "ok") << where;
          save(*open.back(), where);
        } else if (step == 'P') {
          open.push_back(std::make_unique<Workstation>(folder_));
          EXPECT_EQ(open.back()->Do("open"), "ok") << where;
          const std::string prefix = "P" + std::to_string(next++) + "-";
          const std::string answer = open.back()->Do("post " + prefix + " 400");
          EXPECT_EQ(answer, "ok") << where;
          if (answer == "ok")
            for (int i = 0; i < 400; ++i) saved.insert(prefix + std::to_string(i));
        } else {
          const std::string count =
              testlib::RunTool({"/usr/bin/sqlite3", db().string(), "SELECT count(*) FROM ITEM"});
          EXPECT_FALSE(count.empty()) << where;
        }
        save(holder, where + " after " + step);
      }
      // The others close in the order they opened.
      for (auto& w : open) {
        EXPECT_EQ(w->Do("close"), "ok") << where;
        EXPECT_EQ(w->End(), 0) << where;
        save(holder, where + " after a close");
      }
      EXPECT_TRUE(testlib::HoldsSharedLock(db(), holder.pid())) << where;
      EXPECT_TRUE(fs::exists(db().string() + "-wal")) << where;
      EXPECT_FALSE(fs::exists(db().string() + sqlite::kFindingSuffix)) << where;
      EXPECT_EQ(testlib::PlainQuery(db(), "PRAGMA integrity_check"), "ok") << where;
      EXPECT_EQ(testlib::PlainQuery(db(), "SELECT count(*) FROM ITEM"), std::to_string(saved.size()))
          << where;
    } while (std::next_permutation(order.begin(), order.end()));
  }
  EXPECT_EQ(holder.Do("close"), "ok");
  EXPECT_EQ(holder.End(), 0);
  EXPECT_FALSE(fs::exists(db().string() + "-wal")) << "the last to close folds the log in";

  // Every acknowledged save is stored, each once, and the file is whole with no finding.
  const std::string ids = testlib::PlainQuery(db(), "SELECT ItemID FROM ITEM ORDER BY ItemID");
  std::set<std::string> stored;
  for (std::size_t at = 0; at < ids.size();) {
    const std::size_t end = std::min(ids.find(',', at), ids.size());
    stored.insert(ids.substr(at, end - at));
    at = end + 1;
  }
  EXPECT_EQ(stored, saved);
  EXPECT_EQ(testlib::PlainQuery(db(), "SELECT count(*) FROM ITEM"), std::to_string(saved.size()));
  EXPECT_EQ(testlib::PlainQuery(db(), "SELECT sum(OnHand) FROM ITEM"), std::to_string(saved.size() * 10000))
      << "1.0000 each";
  EXPECT_EQ(testlib::PlainQuery(db(), "PRAGMA integrity_check"), "ok");
  EXPECT_FALSE(fs::exists(db().string() + sqlite::kFindingSuffix));
}

}  // namespace
}  // namespace plr::data::testing
