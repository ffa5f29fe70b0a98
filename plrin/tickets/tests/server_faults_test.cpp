// What a workstation does when its database server goes away in the middle of its work: the session
// terminated, the server stopped (fast or at once) and started again, the session frozen. Each
// strikes a posting and an item save while they wait inside their transaction (on a row another
// session holds), so the work is half done when it strikes. Each ends within the bound with the
// message that the connection to the server was lost and nothing was saved, leaves nothing of the
// work behind, and the same process does the work once the server is back.
//
// They run on a PostgreSQL cluster of the program's own (the server is stopped in some of them).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "plrin/domain/items/item_save.h"
#include "plrin/domain/posting/posting.h"
#include "plrin/tests/batches_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/posting.h"
#include "testing/test_server.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using domain::SecondTicketSet;
using namespace std::chrono_literals;

// The company's bounds here: a statement may take 1 s (server.ini Timeout=1) plus the wait for
// another user's transaction (2 s); an answer that has not come 1 s after that is given up: 4 s.
constexpr auto kBusy = 2000ms;
constexpr auto kBound = 4s;
// What a message must say.
constexpr const char* kLost = "the connection to the database server was lost; nothing was saved";

enum class Fault { kTerminated, kStopped, kStoppedAtOnce, kFrozen };

std::string FaultName(const ::testing::TestParamInfo<Fault>& info) {
  switch (info.param) {
    case Fault::kTerminated:
      return "Terminated";
    case Fault::kStopped:
      return "ServerStopped";
    case Fault::kStoppedAtOnce:
      return "ServerStoppedAtOnce";
    case Fault::kFrozen:
      return "Frozen";
  }
  return "";
}

std::unique_ptr<testlib::PrivateTestCluster>& Cluster() {
  static std::unique_ptr<testlib::PrivateTestCluster> cluster;
  return cluster;
}
std::string& ClusterError() {
  static std::string error;
  return error;
}

class ServerFaultTest : public BatchesTest, public ::testing::WithParamInterface<Fault> {
 public:
  static void SetUpTestSuite() {
    if (!testlib::PostgresBuiltIn()) return;
    Cluster() = testlib::PrivateTestCluster::Start(&ClusterError());
    // The company fixture takes the server from PLR_TEST_PG.
    if (Cluster()) ::setenv("PLR_TEST_PG", Cluster()->connection().c_str(), 1);
  }
  static void TearDownTestSuite() {
    ::unsetenv("PLR_TEST_PG");
    Cluster().reset();
  }

 protected:
  testlib::Backend backend() const override { return testlib::Backend::kPostgres; }
  void SetUp() override {
    BatchesTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!Cluster()) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") FAIL() << "no cluster of its own: " << ClusterError();
      GTEST_SKIP() << "no cluster of its own: " << ClusterError();
    }
    // Small bounds, so that a frozen session is given up soon.
    ASSERT_TRUE(core::IniFile(folder() / "server.ini").Set("Server", "Timeout", "1"));
    data::Company::Close();
    ASSERT_EQ(data::Company::Open(folder(), {.busyTimeout = kBusy}), data::Status::kOk)
        << data::LastError().Message();
  }
  void TearDown() override {
    if (frozen_ > 0) ::kill(frozen_, SIGCONT);
    BatchesTest::TearDown();
  }

  // Runs `work` while another session holds `lockedRow` (SQL naming one row of the company's
  // schema): the work waits for it inside its transaction, and the fault strikes its session then.
  // Afterwards the server is back and the other session's lock is gone. Answers how long the work
  // took.
  template <class Work>
  std::chrono::milliseconds StrikeWhileWaiting(const std::string& lockedRow, Work&& work) {
    const std::string server = Cluster()->connection();
    // The row is held by a prepared transaction: its lock outlives every session and a restart, so
    // the work cannot get the row (and commit) in the moment the fault ends the other sessions.
    auto holder = std::make_unique<testlib::ServerSession>(server);
    std::string error;
    EXPECT_TRUE(holder->Query("BEGIN; SELECT 1 FROM \"" + schema() + "\"." + lockedRow +
                                  " FOR UPDATE; PREPARE TRANSACTION 'plr_fault_holder'",
                              &error))
        << error;
    std::thread striker([&] {
      testlib::ServerSession watch(server);
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      while (std::chrono::steady_clock::now() < deadline) {
        const std::string pid =
            watch.Query("SELECT pid FROM pg_stat_activity WHERE wait_event_type = 'Lock' LIMIT 1")
                .value_or("");
        if (!pid.empty()) {
          Strike(watch, std::stoi(pid));
          return;
        }
        std::this_thread::sleep_for(2ms);
      }
      ADD_FAILURE() << "the work never waited for the held row";
    });
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    striker.join();
    // The server comes back; the other session lets its row go; a frozen session goes on, finds
    // its connection gone and ends, undoing its transaction.
    if (GetParam() == Fault::kStopped || GetParam() == Fault::kStoppedAtOnce) {
      // While the server is down, the work is refused at once, saying so.
      pd::INBATCHRecord batch;
      data::FileManager batches(pd::INBATCHSchema(), batch);
      batch.BatchID = 1;
      const auto tried = std::chrono::steady_clock::now();
      EXPECT_EQ(batches.TryFetch("KeyBatchID"), data::Status::kDriverError);
      EXPECT_EQ(data::LastError().Cause(), "the connection to the database server was lost");
      EXPECT_LT(std::chrono::steady_clock::now() - tried, kBound);
      EXPECT_TRUE(Cluster()->Resume());
    }
    EXPECT_TRUE(testlib::ServerSession(server).Query("ROLLBACK PREPARED 'plr_fault_holder'", &error))
        << error;
    holder.reset();
    if (frozen_ > 0) {
      ::kill(frozen_, SIGCONT);
      testlib::ServerSession watch(server);
      const std::string gone = "SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(frozen_);
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      while (watch.Query(gone).value_or("0") != "0" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
      }
      frozen_ = 0;
    }
    std::cout << FaultName({GetParam(), 0}) << ": the work ended after " << took.count() << " ms\n";
    return took;
  }

  void Strike(testlib::ServerSession& watch, int pid) {
    switch (GetParam()) {
      case Fault::kTerminated:
        EXPECT_TRUE(watch.Query("SELECT pg_terminate_backend(" + std::to_string(pid) + ")"));
        break;
      case Fault::kStopped:
        EXPECT_TRUE(Cluster()->Halt("fast"));
        break;
      case Fault::kStoppedAtOnce:
        EXPECT_TRUE(Cluster()->Halt("immediate"));
        break;
      case Fault::kFrozen:
        frozen_ = pid;
        EXPECT_EQ(::kill(pid, SIGSTOP), 0);
        break;
    }
  }

  // The message of a failure: the connection was lost and nothing was saved (a frozen session: the
  // server gave no answer within the bound). It comes within the bound.
  void ExpectLost(const std::string& message, std::chrono::milliseconds took) {
    std::cout << FaultName({GetParam(), 0}) << ": " << message << "\n";
    EXPECT_NE(message.find(kLost), std::string::npos) << message;
    EXPECT_LT(took, kBound + 3s);
    if (GetParam() == Fault::kFrozen) {
      EXPECT_GE(took, kBound - 1s) << "given up before the bound";
    }
  }

  pid_t frozen_ = 0;
};

INSTANTIATE_TEST_SUITE_P(, ServerFaultTest,
                         ::testing::Values(Fault::kTerminated, Fault::kStopped, Fault::kStoppedAtOnce,
                                           Fault::kFrozen),
                         FaultName);

TEST_P(ServerFaultTest, APostingEndsAllOrNothingAndPostsOnceTheServerIsBack) {
  SetSystem(0, 0, 0, 0, "F");
  AddItem("BOLT");
  AddStock("BOLT", "WH", "A1", "20");
  AddLayer("BOLT", "WH", "A1", "20", 2.0);
  AddBatch(1, "ADM", 0, "ADM");
  std::vector<std::uint32_t> tickets;
  for (int i = 0; i < 3; ++i) {
    tickets.push_back(AddTicket(SecondTicketSet(), 1));
    AddLine(SecondTicketSet(), tickets.back(), "BOLT", "WH", "A1", "2", "Job");
  }
  siblings::PostingRequest request;
  request.type = pd::kPostPickTickets;
  request.set = siblings::PostingSet::kSecond;
  request.batches = {1};

  // The posting's last write is the batch's date of posting: every ticket, stock row and layer is
  // written inside its transaction when it waits there.
  siblings::PostingResult r;
  const auto took =
      StrikeWhileWaiting("\"INBATCH\" WHERE \"BatchID\" = 1", [&] { r = posting::Post(request); });
  EXPECT_FALSE(r.ok);
  ExpectLost(r.message, took);

  // Nothing of it stays (read by the same process, on a session it makes anew).
  for (const std::uint32_t id : tickets) {
    EXPECT_EQ(Ticket(SecondTicketSet(), id).Posted, 0) << id;
  }
  EXPECT_EQ(OnHand("BOLT", "WH", "A1"), Decimal(20));
  EXPECT_EQ(Layers("BOLT")[0].QuantityUsed, Decimal(0));
  EXPECT_EQ(Rows<pd::GLTRANSRecord>(pd::GLTRANSSchema()), 0);
  ExpectInvariant();

  // The same process posts the batch now.
  r = posting::Post(request);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.tickets, 3);
  for (const std::uint32_t id : tickets) {
    EXPECT_EQ(Ticket(SecondTicketSet(), id).Posted, 1) << id;
  }
  EXPECT_EQ(OnHand("BOLT", "WH", "A1"), Decimal(14));
  EXPECT_EQ(Layers("BOLT")[0].QuantityUsed, Decimal(6));
  ExpectInvariant();
}

TEST_P(ServerFaultTest, AnItemSaveWritesNothingAndSavesOnceTheServerIsBack) {
  AddItem("BOLT");
  pd::USERDEFRecord prompts;
  prompts.File = "INMaster";
  prompts.U1 = "Colour";
  {
    data::FileManager file(pd::USERDEFSchema(), prompts);
    ASSERT_EQ(file.Insert(), data::Status::kOk);
  }
  domain::ItemSaveInput input;
  input.asRead = Item("BOLT");
  input.item = input.asRead;
  input.item.Description = "Hex bolt, zinc";
  input.prompts = prompts;
  input.prompts->U1 = "Finish";

  // The prompts are written first; the save then waits for the item's row.
  domain::ItemSaveResult r;
  const auto took =
      StrikeWhileWaiting("\"INMASTER\" WHERE \"RecordID\" = " + std::to_string(input.asRead.RecordID),
                         [&] { r = domain::SaveItem(input); });
  EXPECT_EQ(r.outcome, domain::ItemSaveOutcome::kFileError);
  ExpectLost(r.text + "|" + r.suffix, took);

  auto storedPrompt = [&] {
    pd::USERDEFRecord row;
    data::FileManager file(pd::USERDEFSchema(), row);
    row.RecordID = prompts.RecordID;
    EXPECT_EQ(file.TryFetch("KeyRecordID"), data::Status::kOk) << data::LastError().Message();
    return row.U1.str();
  };
  EXPECT_EQ(storedPrompt(), "Colour");
  EXPECT_EQ(Item("BOLT").Description, input.asRead.Description);

  r = domain::SaveItem(input);
  ASSERT_EQ(r.outcome, domain::ItemSaveOutcome::kSaved) << r.text << " " << r.suffix;
  EXPECT_EQ(storedPrompt(), "Finish");
  EXPECT_EQ(Item("BOLT").Description.str(), "Hex bolt, zinc");
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
