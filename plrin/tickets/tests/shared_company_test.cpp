// One company file kept open by several workstations at once, as an office runs it: this process is
// the workstation that stays open and saves, while others (each a process of its own, this program
// started again) open the company, post a batch of pick tickets or save an item, stay open while the
// next ones come, and close; a plain engine shell reads the file between them. A workstation closing
// must never take the lock of one still open, or the log is folded in and deleted under it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/data/company.h"
#include "platform/data/damage.h"
#include "platform/data/sqlite/connection.h"
#include "platform/data/sqlite/page_checks.h"
#include "platform/env/recording.h"
#include "plrin/domain/posting/posting.h"
#include "plrin/tests/batches_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/posting.h"
#include "testing/company_file.h"
#include "testing/run_tool.h"

namespace plr::in::testing {
namespace {

namespace fs = std::filesystem;
namespace pd = plr::plrdata;
using core::Decimal;
using Clock = std::chrono::steady_clock;

// Waits for a file to appear; false after `limit`.
bool WaitForFile(const fs::path& file, std::chrono::seconds limit) {
  const Clock::time_point until = Clock::now() + limit;
  while (!fs::exists(file)) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// What a workstation does once open: "post <set> <batch>" posts the batch's pick tickets of ticket
// set 0 or 1 as user ADM; "save <item>" inserts the item. Answers "ok" or why not.
std::string RunJob(const std::string& job) {
  if (job.rfind("post ", 0) == 0) {
    siblings::PostingRequest r;
    r.type = pd::kPostPickTickets;
    r.set = job[5] == '0' ? siblings::PostingSet::kFirst : siblings::PostingSet::kSecond;
    r.batches = {std::stoi(job.substr(7))};
    const siblings::PostingResult posted = posting::Post(r);
    return posted.ok ? "ok " + std::to_string(posted.lines) : "refused: " + posted.message;
  }
  if (job.rfind("save ", 0) == 0) {
    pd::INMASTERRecord item;
    data::FileManager items(pd::INMASTERSchema(), item, "INMaster");
    items.Clear();
    item.ItemID = job.substr(5);
    item.Description = "Saved by another workstation";
    return items.TryInsert() == data::Status::kOk ? "ok" : "refused: " + data::LastError().Message();
  }
  return "unknown job";
}

// Another workstation: opens the company PLR_OFFICE_COMPANY names, runs its job, writes the answer
// beside its gate file, and stays open until the gate's ".close" file appears. Skipped unless the
// office test starts it.
TEST(OfficeWorkstation, OpensRunsItsJobAndClosesWhenTold) {
  const char* company = std::getenv("PLR_OFFICE_COMPANY");
  if (company == nullptr) GTEST_SKIP() << "a workstation of CompanyKeptOpenBySeveralWorkstations";
  const fs::path gate = std::getenv("PLR_OFFICE_GATE");
  pd::RegisterAllFiles();
  std::string answer;
  if (data::Company::Open(company, {.create = false}) != data::Status::kOk) {
    answer = "refused: " + data::LastError().Message();
  } else if (data::Company::Damaged()) {
    answer = "damaged: " + data::db::DamageMessage();
  } else {
    pd::USERID = "ADM";
    pd::COMPANYID = "PAL";
    pd::INREADONLY = 0;
    // The fixture's day, in a fiscal period of the company.
    env::RecordingEnvironment environment;
    environment.clock.Set({core::MakeDate(3, 14, 2025), core::MakeTime(10, 30)});
    answer = RunJob(std::getenv("PLR_OFFICE_JOB"));
  }
  { std::ofstream(gate.string() + ".part") << answer << "\n"; }
  fs::rename(gate.string() + ".part", gate.string() + ".answer");
  EXPECT_TRUE(WaitForFile(gate.string() + ".close", std::chrono::seconds(120)));
  data::Company::Close();
}

// A workstation process of the office test.
class Station {
 public:
  Station(const fs::path& company, const std::string& job, int n)
      : gate_(company / ("station" + std::to_string(n))) {
    pid_ = testlib::StartThisProgram("OfficeWorkstation.OpensRunsItsJobAndClosesWhenTold",
                                     {{"PLR_OFFICE_COMPANY", company.string()},
                                      {"PLR_OFFICE_GATE", gate_.string()},
                                      {"PLR_OFFICE_JOB", job}});
  }
  ~Station() {
    if (pid_ > 0) Close();
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // The job's answer, once it is done ("" when it never answered).
  std::string Answer() const {
    if (!WaitForFile(gate_.string() + ".answer", std::chrono::seconds(120))) return "";
    std::string line;
    std::getline(std::ifstream(gate_.string() + ".answer"), line);
    return line;
  }
  // Tells it to close and waits for it: its exit status, 0 when its test passed.
  int Close() {
    std::ofstream(gate_.string() + ".close") << "close\n";
    const int status = testlib::WaitForProcess(pid_);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }

 private:
  fs::path gate_;
  pid_t pid_ = -1;
};

class SharedCompanyTest : public BatchesTest {
 protected:
  fs::path Database() const { return folder() / data::Company::kDatabaseName; }
};

// Every order of a workstation that posts, one that saves and a shell that reads, twice over, while
// this one stays open and saves before and after each step and each close: after every round it
// still holds its lock, the log is still there, nothing was found damaged, the file is whole, every
// acknowledged save and posting is stored, and the stock invariant holds in both ticket sets.
TEST_F(SharedCompanyTest, CompanyKeptOpenBySeveralWorkstations) {
  if (!fs::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
  EXPECT_EQ(testlib::PlainQuery(Database(), "PRAGMA application_id"),
            std::to_string(static_cast<std::int32_t>(data::sqlite::kCheckedCompanyId)))
      << "a company with page checks";
  AddItem("BOLT");
  AddStock("BOLT", "WH", "A1", "100000");
  AddLayer("BOLT", "WH", "A1", "100000", 2.0);
  constexpr int kLines = 40;  // a ticket's lines, each one BOLT
  std::vector<std::string> saved;
  int stations = 0;
  int posted = 0;
  std::uint16_t batch = 0;
  auto save = [&](const std::string& where) {
    const std::string id = "H" + std::to_string(saved.size());
    AddItem(id);
    saved.push_back(id);
    EXPECT_TRUE(Item(id).ItemID.str() == id) << where;
  };
  std::string order = "PSW";
  for (int round = 0; round < 2; ++round) {
    do {
      const std::string where = "round " + std::to_string(round) + ", order " + order;
      SCOPED_TRACE(where);
      save("before");
      std::vector<std::unique_ptr<Station>> open;
      for (const char step : order) {
        if (step == 'P') {
          // A batch of one ticket of the next set, claimed by ADM, posted by the station.
          const int set = batch % 2;
          AddBatch(++batch, "ADM", 0, "ADM");
          const domain::TicketFileSet& files = *domain::AllTicketSets()[static_cast<std::size_t>(set)];
          const std::uint32_t ticket = AddTicket(files, batch);
          for (int i = 0; i < kLines; ++i) AddLine(files, ticket, "BOLT", "WH", "A1", "1");
          open.push_back(std::make_unique<Station>(
              folder(), "post " + std::to_string(set) + " " + std::to_string(batch), stations++));
          const std::string answer = open.back()->Answer();
          EXPECT_EQ(answer, "ok " + std::to_string(kLines));
          if (answer == "ok " + std::to_string(kLines)) ++posted;
          EXPECT_EQ(Ticket(files, ticket).Posted, 1);
        } else if (step == 'W') {
          const std::string id = "W" + std::to_string(stations);
          open.push_back(std::make_unique<Station>(folder(), "save " + id, stations++));
          EXPECT_EQ(open.back()->Answer(), "ok");
          EXPECT_EQ(Item(id).ItemID.str(), id);
        } else {
          const std::string count =
              testlib::RunTool({"/usr/bin/sqlite3", Database().string(), "SELECT count(*) FROM INMASTER"});
          EXPECT_FALSE(count.empty());
        }
        save(std::string("after ") + step);
      }
      for (auto& station : open) {
        EXPECT_EQ(station->Close(), 0);
        save("after a close");
      }
      EXPECT_TRUE(testlib::HoldsSharedLock(Database(), ::getpid()));
      EXPECT_TRUE(fs::exists(Database().string() + "-wal"));
      EXPECT_FALSE(fs::exists(Database().string() + data::sqlite::kFindingSuffix));
      EXPECT_EQ(testlib::PlainQuery(Database(), "PRAGMA integrity_check"), "ok");
      for (const std::string& id : saved) EXPECT_EQ(Item(id).ItemID.str(), id);
      EXPECT_EQ(OnHand("BOLT", "WH", "A1"), Decimal(100000 - posted * kLines));
      ExpectInvariant();
    } while (std::next_permutation(order.begin(), order.end()));
  }
  EXPECT_EQ(posted, 12);
  EXPECT_FALSE(data::Company::Damaged());
}

}  // namespace
}  // namespace plr::in::testing
