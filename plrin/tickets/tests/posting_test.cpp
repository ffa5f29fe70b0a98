// Posting of pick tickets and adjustments, its all-or-nothing rule, the activity hand-off and the
// pre-posting backup.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/data/sqlite/codec.h"

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "platform/core/ini.h"
#include "platform/data/company.h"
#include "platform/data/fault_plan.h"
#include "plrin/domain/batches/ticket_files.h"
#include "plrin/domain/posting/handoff.h"
#include "plrin/domain/posting/posting.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/tests/batches_fixture.h"
#include "plrin/ticket_frame/posting_window.h"
#include "plrin/tickets/batch_list.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/posting.h"
#include "testing/run_tool.h"
#include "testing/small_file_system.h"
#include "testing/test_server.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using domain::FirstTicketSet;
using domain::SecondTicketSet;

class PostingCompany : public BatchesTest {
 protected:
  void Company(const std::string& costing) {
    SetSystem(0, 0, 0, 0, costing);
    AddItem("BOLT");
    AddItem("SAW", true);
    AddStock("BOLT", "WH", "A1", "20");
    AddStock("SAW", "WH", "A1", "1");
    AddLayer("BOLT", "WH", "A1", "10", 2.0, "", core::MakeDate(1, 5, 2025));
    AddLayer("BOLT", "WH", "A1", "10", 3.0, "", core::MakeDate(2, 5, 2025));
    saw_ = AddLayer("SAW", "WH", "A1", "1", 150.0, "SN-1");
    AddBatch(1, "ADM", 0, "ADM");  // tagged (and so claimed) for posting
    AddBatch(2);
    ticket_ = AddTicket(SecondTicketSet(), 1);
    job_ = AddLine(SecondTicketSet(), ticket_, "BOLT", "WH", "A1", "15", "Job");
    transfer_ =
        AddLine(SecondTicketSet(), ticket_, "SAW", "WH", "A1", "1", "Location", "SN-1", 0, "TRUCK", "T1");
    other_ = AddTicket(SecondTicketSet(), 2);
    AddLine(SecondTicketSet(), other_, "BOLT", "WH", "A1", "1", "Job");
  }
  siblings::PostingResult PostBatch1() {
    siblings::PostingRequest r;
    r.type = pd::kPostPickTickets;
    r.set = siblings::PostingSet::kSecond;
    r.batches = {1};
    return posting::Post(r);
  }
  domain::TicketLine Line(std::uint32_t detailId) {
    domain::TicketFiles files(SecondTicketSet());
    return files.FetchLine(detailId).value_or(domain::TicketLine{});
  }
  // The company as Company left it: a failed posting of batch 1 wrote nothing of its stock,
  // commitments, layers, ticket, ledger or line values.
  void ExpectNothingPosted() {
    EXPECT_EQ(OnHand("BOLT", "WH", "A1"), Decimal(20));
    EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(16));
    EXPECT_EQ(Layers("BOLT")[0].QuantityUsed, Decimal(0));
    EXPECT_EQ(Ticket(SecondTicketSet(), ticket_).Posted, 0);
    EXPECT_EQ(Rows<pd::GLTRANSRecord>(pd::GLTRANSSchema()), 0);
    EXPECT_EQ(Line(job_).NetSalesPrice, Decimal(0));
    ExpectInvariant();
  }
  std::uint32_t saw_ = 0;
  std::uint32_t ticket_ = 0;
  std::uint32_t other_ = 0;
  std::uint32_t job_ = 0;
  std::uint32_t transfer_ = 0;
};

// The posting scenarios, on both backends.
class PostingTest : public testlib::OnBackends<PostingCompany> {};
PLR_INSTANTIATE_ON_BACKENDS(PostingTest);
// The pre-posting backup as a file of the embedded database (SQLite only).
class PostingBackupFileTest : public PostingCompany {};

struct PostCase {
  const char* costing;
  const char* value;      // value of the 15 bolts
  const char* usedFirst;  // QuantityUsed of the January and February layers afterwards
  const char* usedSecond;
};

TEST_P(PostingTest, PostsABatchByCostingMethod) {
  const PostCase cases[] = {
      // 10 at 2 + 5 at 3 = 35, the value the layers give up (35 / 15 a unit)
      {"F", "35", "10", "5"},
      {"A", "37.5", "10", "5"},  // 15 at the item's average cost 2.50; layers used oldest first
      {"L", "40", "5", "10"},    // 10 at 3 + 5 at 2 = 40
  };
  for (const PostCase& c : cases) {
    SCOPED_TRACE(c.costing);
    TearDown();
    SetUp();
    Company(c.costing);
    testlib::ChangeItem("BOLT", [](pd::INMASTERRecord& r) { r.AverageCost = 2.5; });
    ASSERT_EQ(Committed("BOLT", "WH", "A1"), Decimal(16));
    const siblings::PostingResult r = PostBatch1();
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.tickets, 1);
    EXPECT_EQ(r.lines, 2);
    // Stock moved and the commitment of the posted lines released (batch 2 keeps its 1).
    EXPECT_EQ(OnHand("BOLT", "WH", "A1"), Decimal(5));
    EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(1));
    EXPECT_EQ(OnHand("SAW", "WH", "A1"), Decimal(0));
    EXPECT_EQ(OnHand("SAW", "TRUCK", "T1"), Decimal(1));
    EXPECT_EQ(Committed("SAW", "WH", "A1"), Decimal(0));
    // Layers: bolts used by the method; the serialized layer moved with its value, freed.
    const auto bolts = Layers("BOLT");
    ASSERT_EQ(bolts.size(), 2u);
    EXPECT_EQ(bolts[0].QuantityUsed, Decimal::FromString(c.usedFirst));
    EXPECT_EQ(bolts[1].QuantityUsed, Decimal::FromString(c.usedSecond));
    const auto saws = Layers("SAW");
    ASSERT_EQ(saws.size(), 1u);
    EXPECT_EQ(saws[0].LocationID, core::Text<10>("TRUCK"));
    EXPECT_EQ(saws[0].BinID, core::Text<10>("T1"));
    EXPECT_TRUE(saws[0].Status.IsBlank());
    EXPECT_EQ(saws[0].QuantityUsed, Decimal(0));
    // Posted flags, fiscal period, ledger row, values on the lines.
    const auto header = Ticket(SecondTicketSet(), ticket_);
    EXPECT_EQ(header.Posted, 1);
    EXPECT_EQ(header.FiscalPeriod, 3);
    EXPECT_EQ(header.PeriodText, core::Text<5>("03/25"));
    EXPECT_EQ(Ticket(SecondTicketSet(), other_).Posted, 0);
    EXPECT_EQ(Rows<pd::GLTRANSRecord>(pd::GLTRANSSchema()), 1);
    const auto job = Line(job_);
    EXPECT_EQ(job.NetSalesPrice, Decimal::FromString(c.value));
    EXPECT_NE(job.GLTransID, 0u);
    EXPECT_EQ(Line(transfer_).NetSalesPrice, Decimal(150));
    EXPECT_EQ(Item("BOLT").OnHand, Decimal(-15));  // the item row started at 0 on hand
    ExpectInvariant();
  }
}

// Posting reads the lines of a run of consecutive tickets at once: tickets of another batch between
// the batch's own are passed over, and each ticket is valued after the ones before it.
TEST_P(PostingTest, PostsTheBatchsTicketsInOrderPassingOverTheOthersBetweenThem) {
  Company("F");
  const std::uint32_t third = AddTicket(SecondTicketSet(), 1);
  const std::uint32_t thirdLine = AddLine(SecondTicketSet(), third, "BOLT", "WH", "A1", "2", "Job");
  const std::uint32_t fourth = AddTicket(SecondTicketSet(), 2);
  const std::uint32_t fourthLine = AddLine(SecondTicketSet(), fourth, "BOLT", "WH", "A1", "1", "Job");
  const std::uint32_t fifth = AddTicket(SecondTicketSet(), 1);
  const std::uint32_t fifthLine = AddLine(SecondTicketSet(), fifth, "BOLT", "WH", "A1", "1", "Job");
  const std::uint32_t sixth = AddTicket(SecondTicketSet(), 1);
  const std::uint32_t sixthLine = AddLine(SecondTicketSet(), sixth, "BOLT", "WH", "A1", "1", "Job");
  ASSERT_EQ(Committed("BOLT", "WH", "A1"), Decimal(21));
  const siblings::PostingResult r = PostBatch1();
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.tickets, 4);
  EXPECT_EQ(r.lines, 5);
  // First in, first out, ticket after ticket: 10 at 2 and 5 at 3, then 2, 1 and 1 more at 3.
  EXPECT_EQ(Line(job_).NetSalesPrice, Decimal(35));
  EXPECT_EQ(Line(thirdLine).NetSalesPrice, Decimal(6));
  EXPECT_EQ(Line(fifthLine).NetSalesPrice, Decimal(3));
  EXPECT_EQ(Line(sixthLine).NetSalesPrice, Decimal(3));
  for (std::uint32_t t : {ticket_, third, fifth, sixth})
    EXPECT_EQ(Ticket(SecondTicketSet(), t).Posted, 1) << t;
  for (std::uint32_t t : {other_, fourth}) EXPECT_EQ(Ticket(SecondTicketSet(), t).Posted, 0) << t;
  EXPECT_EQ(Line(fourthLine).GLTransID, 0u);
  EXPECT_EQ(OnHand("BOLT", "WH", "A1"), Decimal(1));
  EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(2));
  EXPECT_EQ(Rows<pd::GLTRANSRecord>(pd::GLTRANSSchema()), 4);
  ExpectInvariant();
}

// Posting reads the items its tickets name, and their layers, by one walk over the span of their
// ids; among many other items it reads them one by one instead. Either way the same figures.
TEST_P(PostingTest, ItemsAmongManyOthersPostAsAlone) {
  Company("F");
  // Between BOLT and SAW: few enough items to be read in the walk, too many layers for its walk.
  for (int i = 0; i < 60; ++i) {
    const std::string other = "BOLT" + std::to_string(100 + i);
    AddItem(other);
    AddLayer(other, "WH", "A1", "1", 1.0);
    AddLayer(other, "WH", "A1", "1", 1.0);
  }
  const siblings::PostingResult r = PostBatch1();
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Line(job_).NetSalesPrice, Decimal(35));
  EXPECT_EQ(Line(transfer_).NetSalesPrice, Decimal(150));
  const auto bolts = Layers("BOLT");
  ASSERT_EQ(bolts.size(), 2u);
  EXPECT_EQ(bolts[0].QuantityUsed, Decimal(10));
  EXPECT_EQ(bolts[1].QuantityUsed, Decimal(5));
  EXPECT_EQ(OnHand("SAW", "TRUCK", "T1"), Decimal(1));
  EXPECT_EQ(Layers("BOLT100")[0].QuantityUsed, Decimal(0));
  ExpectInvariant();
}

TEST_P(PostingTest, AnInjectedFailureRollsBackEverything) {
  Company("F");
  data::ScopedFaultPlan plan;
  // The second line's write fails, after the first line and its stock are written.
  data::FaultPlan::Add({.kind = data::WriteKind::kUpdate,
                        .file = "INTKDETB",
                        .status = data::Status::kDriverError,
                        .driverMessage = "disk full",
                        .field = {},
                        .value = {},
                        .after = 1});
  const siblings::PostingResult r = PostBatch1();
  EXPECT_EQ(data::FaultPlan::Pending(), 0);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("Saving INTkDetB"), std::string::npos) << r.message;
  ExpectNothingPosted();

  // Through POSTINGCONTROL: the failure is shown and POSTTYPE stays as it was.
  data::FaultPlan::FailNextUpdate("INTKDETB", data::Status::kDriverError, "disk full");
  pd::POSTTYPE = pd::kPostPickTickets;
  driver_.Answer("&Post").Answer("&OK");
  siblings::PostingRequest req;
  req.type = pd::kPostPickTickets;
  req.set = siblings::PostingSet::kSecond;
  req.batches = {1};
  siblings::POSTINGCONTROL(req);
  EXPECT_EQ(data::FaultPlan::Pending(), 0);
  EXPECT_EQ(pd::POSTTYPE, pd::kPostPickTickets);
  EXPECT_EQ(driver_.messages().back().request.title, "Posting Error");
  // Nothing to post (batch 3 is empty): nothing asked, no 99 either.
  driver_.Answer("&OK");
  req.batches = {3};
  siblings::POSTINGCONTROL(req);
  EXPECT_EQ(pd::POSTTYPE, pd::kPostPickTickets);
  driver_.Answer("&Post").Answer("&OK");
  req.batches = {1};
  siblings::POSTINGCONTROL(req);
  EXPECT_EQ(pd::POSTTYPE, pd::kPostingDone);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// As the suite's posting procedure does: it asks first, naming what it will post and the posting
// date, and Cancel posts nothing; afterwards it says how many tickets and lines it posted.
TEST_P(PostingTest, PostingAsksFirstAndSaysWhatItPosted) {
  Company("F");
  AddLine(SecondTicketSet(), AddTicket(SecondTicketSet(), 1), "BOLT", "WH", "A1", "2", "Job");
  siblings::PostingRequest req;
  req.type = pd::kPostPickTickets;
  req.set = siblings::PostingSet::kSecond;
  req.batches = {1, 3};
  req.date = core::MakeDate(3, 20, 2025);
  pd::POSTTYPE = pd::kPostPickTickets;
  driver_.Answer("&Cancel");
  const siblings::PostingResult cancelled = siblings::POSTINGCONTROL(req);
  EXPECT_EQ(cancelled.tickets, 0);
  EXPECT_EQ(pd::POSTTYPE, pd::kPostPickTickets);
  EXPECT_EQ(Ticket(SecondTicketSet(), ticket_).Posted, 0);
  ASSERT_EQ(driver_.messages().size(), 1u);
  const ui::MessageRequest& asked = driver_.messages()[0].request;
  EXPECT_EQ(asked.title, "Post Pick Tickets");
  EXPECT_EQ(asked.text, "Post 2 pick tickets of batches 1 and 3|with the posting date 3/20/2025?");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"&Post", "&Cancel"}));
  EXPECT_EQ(asked.icon, ui::MessageIcon::kQuestion);
  ExpectInvariant();

  driver_.Answer("&Post").Answer("&OK");
  const siblings::PostingResult posted = siblings::POSTINGCONTROL(req);
  EXPECT_EQ(pd::POSTTYPE, pd::kPostingDone);
  EXPECT_EQ(Ticket(SecondTicketSet(), ticket_).Posted, 1);
  ASSERT_EQ(driver_.messages().size(), 3u);
  const ui::MessageRequest& told = driver_.messages()[2].request;
  EXPECT_EQ(told.title, "Posting Complete");
  EXPECT_EQ(told.text, "Posted " + std::to_string(posted.tickets) + " pick tickets with " +
                           std::to_string(posted.lines) + " lines.");
  EXPECT_EQ(posted.tickets, 2);
  EXPECT_GT(posted.lines, 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// On the server a line's write goes ahead with the posting's next statement: when the server refuses
// it, the posting stops all the same, names the row and the cause, and nothing of it stays.
TEST_P(PostingTest, AWriteTheServerRefusesStopsThePostingNamingItsRow) {
  if (backend() != testlib::Backend::kPostgres) GTEST_SKIP() << "the server's own refusal";
  Company("F");
  const std::string server = testlib::TestServer().value_or("");
  const std::string table = "\"" + schema() + "\".\"INTKDETB\"";
  std::string error;
  ASSERT_TRUE(testlib::ServerQuery(server,
                                   "ALTER TABLE " + table +
                                       " ADD CONSTRAINT no_posted_job CHECK (\"DetailID\" <> " +
                                       std::to_string(job_) + " OR \"GLTransID\" = 0)",
                                   &error))
      << error;
  siblings::PostingResult r = PostBatch1();
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("of INTKDETB could not be written"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("no_posted_job"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("nothing was saved"), std::string::npos) << r.message;
  ExpectNothingPosted();

  // Once the server takes it, the same process posts the batch.
  ASSERT_TRUE(testlib::ServerQuery(server, "ALTER TABLE " + table + " DROP CONSTRAINT no_posted_job", &error))
      << error;
  r = PostBatch1();
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(OnHand("BOLT", "WH", "A1"), Decimal(5));
  EXPECT_EQ(Ticket(SecondTicketSet(), ticket_).Posted, 1);
  EXPECT_EQ(Line(job_).NetSalesPrice, Decimal(35));
  ExpectInvariant();
}

// The second workstation of the next test: posts batch 1 of the company PLR_STATION_COMPANY names
// and waits there to be killed. Skipped unless that test starts it.
TEST(PostingStation, PostsBatchOneUntilKilled) {
  const char* company = std::getenv("PLR_STATION_COMPANY");
  if (company == nullptr) GTEST_SKIP() << "the second workstation of AWorkstationKilledWhilePosting...";
  pd::RegisterAllFiles();
  ASSERT_EQ(data::Company::Open(company, {.create = false}), data::Status::kOk);
  pd::USERID = "ADM";
  pd::INREADONLY = 0;
  // The fixture's day, in a fiscal period of the company.
  env::RecordingEnvironment environment;
  environment.clock.Set({core::MakeDate(3, 14, 2025), core::MakeTime(10, 30)});
  std::ofstream(std::filesystem::path(company) / "posting") << "posting\n";
  siblings::PostingRequest r;
  r.type = pd::kPostPickTickets;
  r.set = siblings::PostingSet::kSecond;
  r.batches = {1};
  posting::Post(r);
  std::this_thread::sleep_for(std::chrono::seconds(40));
  ADD_FAILURE() << "the station was not killed";
}

// kill -9 of a workstation while it posts a batch of many tickets (on PostgreSQL over the loopback
// address): the company is left all-or-nothing, every ticket posted with its stock and ledger rows or
// none, and the stock invariant holds.
TEST_P(PostingTest, AWorkstationKilledWhilePostingLeavesTheCompanyAllOrNothing) {
  Company("F");
  AddItem("NUT");
  AddStock("NUT", "WH", "A1", "1000");
  AddLayer("NUT", "WH", "A1", "1000", 1.0);
  std::vector<std::uint32_t> tickets = {ticket_};
  constexpr int kMore = 40;
  for (int i = 0; i < kMore; ++i) {
    tickets.push_back(AddTicket(SecondTicketSet(), 1));
    AddLine(SecondTicketSet(), tickets.back(), "NUT", "WH", "A1", "1", "Job");
  }
  if (backend() == testlib::Backend::kPostgres) {
    // The station connects over TCP to the loopback address (the run's cluster writes that form
    // beside its connection file).
    const std::optional<std::string> tcp = testlib::LoopbackTestServer();
    ASSERT_TRUE(tcp.has_value());
    ASSERT_TRUE(testlib::WriteServerSettings(folder().string(), *tcp, schema()));
  }
  const std::filesystem::path stationTemp = folder() / "station";
  std::filesystem::create_directories(stationTemp);
  const pid_t pid = testlib::StartThisProgram(
      "PostingStation.PostsBatchOneUntilKilled",
      {{"PLR_STATION_COMPANY", folder().string()}, {"TMPDIR", stationTemp.string()}});
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(folder() / "posting") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (backend() == testlib::Backend::kPostgres) {
    // Killed inside the posting's transaction: once the station holds a write lock on the lines.
    const std::string locked =
        "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation JOIN pg_namespace n ON "
        "n.oid = c.relnamespace WHERE n.nspname = '" +
        schema() + "' AND lower(c.relname) = 'intkdetb' AND l.mode = 'RowExclusiveLock'";
    const std::string server = testlib::TestServer().value_or("");
    std::string error;
    while (testlib::ServerQuery(server, locked, &error).value_or("0") == "0" &&
           std::chrono::steady_clock::now() < deadline) {
    }
  } else {
    // A moment into the posting (it takes some hundred milliseconds here).
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  ::kill(pid, SIGKILL);
  const int status = testlib::WaitForProcess(pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  const int posted = Ticket(SecondTicketSet(), ticket_).Posted;
  std::cout << "killed posting left the batch " << (posted ? "posted" : "unposted") << "\n";
  for (const std::uint32_t id : tickets) EXPECT_EQ(Ticket(SecondTicketSet(), id).Posted, posted) << id;
  EXPECT_EQ(OnHand("BOLT", "WH", "A1"), Decimal(posted ? 5 : 20));
  EXPECT_EQ(OnHand("NUT", "WH", "A1"), Decimal(posted ? 1000 - kMore : 1000));
  EXPECT_EQ(Layers("NUT")[0].QuantityUsed, Decimal(posted ? kMore : 0));
  EXPECT_EQ(Rows<pd::GLTRANSRecord>(pd::GLTRANSSchema()) > 0, posted != 0);
  EXPECT_EQ(Ticket(SecondTicketSet(), other_).Posted, 0);
  ExpectInvariant();
}

// Posting reads the claims of the batches it posts inside its transaction: a batch another station
// took over, or whose claim was released, since it was tagged stops the posting.
TEST_P(PostingTest, ABatchNoLongerClaimedByThePosterIsNotPosted) {
  Company("F");
  const auto setClaim = [](const char* holder) {
    pd::INBATCHRecord batch;
    data::FileManager file(pd::INBATCHSchema(), batch);
    batch.BatchID = 1;
    ASSERT_EQ(file.TryFetch("KeyBatchID"), data::Status::kOk);
    batch.InUseUserID = holder;
    ASSERT_EQ(file.TryUpdate(), data::Status::kOk);
  };
  struct Case {
    const char* holder;
    const char* message;
  };
  const Case cases[] = {
      {"WHS", "Batch 1 was taken over by WHS."},
      {"", "Your claim on batch 1 was released. Tag the batch again to post it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    setClaim(c.holder);
    const siblings::PostingResult r = PostBatch1();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(Ticket(SecondTicketSet(), ticket_).Posted, 0);
    EXPECT_EQ(OnHand("BOLT", "WH", "A1"), Decimal(20));
    EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(16));
    EXPECT_EQ(Rows<pd::GLTRANSRecord>(pd::GLTRANSSchema()), 0);
    ExpectInvariant();
  }
  // Another user's request names its own claim; the claim back with the poster posts.
  siblings::PostingRequest other;
  other.type = pd::kPostPickTickets;
  other.set = siblings::PostingSet::kSecond;
  other.batches = {1};
  other.user = "WHS";
  setClaim("ADM");
  EXPECT_EQ(posting::Post(other).message, "Batch 1 was taken over by ADM.");
  const siblings::PostingResult r = PostBatch1();
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(Ticket(SecondTicketSet(), ticket_).Posted, 1);
  ExpectInvariant();
}

TEST_P(PostingTest, AdjustmentsAndAssemblyBuildsAreRecordedAsInventoryMovements) {
  SetSystem(0, 0, 0, 0, "F");
  AddItem("BOLT");
  AddItem("KIT");
  AddStock("BOLT", "WH", "A1", "10");
  AddLayer("BOLT", "WH", "A1", "10", 2.0);
  // An addition in the adjustment batch (value per unit 4) and an assembly ticket.
  const std::uint32_t adj = AddTicket(FirstTicketSet(), pd::kAdjustmentBatchID);
  {
    domain::TicketFiles files(FirstTicketSet());
    domain::TicketLine line;
    line.TicketID = adj;
    line.Type = "Add";
    line.ItemID = "BOLT";
    line.LocationTo = "WH";
    line.BinTo = "A1";
    line.Quantity = 5;
    line.ExtQuantity = 5;
    line.UnitCost = 4.0;
    line.NetSalesPrice = 20;
    ASSERT_TRUE(domain::SaveLine(files, line).ok());
  }
  siblings::PostingRequest r;
  r.type = pd::kPostAdjustments;
  r.set = siblings::PostingSet::kFirst;
  ASSERT_TRUE(posting::Post(r).ok);
  EXPECT_EQ(OnHand("BOLT", "WH", "A1"), Decimal(15));
  EXPECT_EQ(Item("BOLT").LastCost, Decimal(4));
  EXPECT_DOUBLE_EQ(Item("BOLT").AverageCost, 40.0 / 15.0);  // (10 at 2 + 5 at 4) / 15, as a REAL holds it
  EXPECT_EQ(LinesOf(FirstTicketSet(), adj)[0].Source, core::Text<3>("INV"));
  EXPECT_EQ(Layers("BOLT").size(), 2u);

  AddBatch(1, "ADM", 0, "ADM");
  const std::uint32_t build = AddTicket(FirstTicketSet(), 1, false, "A");
  const std::uint32_t kit = AddAssembly(FirstTicketSet(), build, "KIT", "2", "WH", "K1");
  AddLine(FirstTicketSet(), build, "BOLT", "WH", "A1", "6", "", "", kit);
  r.type = pd::kPostPickTickets;
  r.batches = {1};
  ASSERT_TRUE(posting::Post(r).ok);
  EXPECT_EQ(OnHand("BOLT", "WH", "A1"), Decimal(9));
  EXPECT_EQ(OnHand("KIT", "WH", "K1"), Decimal(2));
  EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(0));
  // Six bolts at 2 (FIFO): the kit's layer is worth 6 each.
  const auto kits = Layers("KIT");
  ASSERT_EQ(kits.size(), 1u);
  EXPECT_EQ(kits[0].PurchaseCost, Decimal(6));
  const auto history = LinesOf(FirstTicketSet(), build);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].Source, core::Text<3>("INV"));
  EXPECT_EQ(history[0].Type, core::Text<10>("Remove"));
  EXPECT_EQ(history[1].Type, core::Text<10>("Add"));
  EXPECT_EQ(history[1].NetSalesPrice, Decimal(12));
  ExpectInvariant();
}

// An addition of nothing (a quantity that is 0 at its field's 4 places) writes no cost layer, in
// either file set; the stock stays as it was.
TEST_P(PostingTest, AnAdditionOfNothingWritesNoCostLayer) {
  SetSystem(0, 0, 0, 0, "F");
  AddItem("BOLT");
  AddStock("BOLT", "WH", "A1", "10");
  AddLayer("BOLT", "WH", "A1", "10", 2.0);
  for (const domain::TicketFileSet* set : {&FirstTicketSet(), &SecondTicketSet()}) {
    SCOPED_TRACE(set->index);
    for (const char* quantity : {"0", "0.00004"}) {
      const std::uint32_t adj = AddTicket(*set, pd::kAdjustmentBatchID);
      domain::TicketFiles files(*set);
      domain::TicketLine line;
      line.TicketID = adj;
      line.Type = "Add";
      line.ItemID = "BOLT";
      line.LocationTo = "WH";
      line.BinTo = "A1";
      line.Quantity = Decimal::FromString(quantity);
      line.ExtQuantity = Decimal::FromString(quantity);
      line.UnitCost = 4.0;
      ASSERT_TRUE(domain::SaveLine(files, line).ok());
    }
    siblings::PostingRequest r;
    r.type = pd::kPostAdjustments;
    r.set = set->index == 0 ? siblings::PostingSet::kFirst : siblings::PostingSet::kSecond;
    ASSERT_TRUE(posting::Post(r).ok);
    EXPECT_EQ(OnHand("BOLT", "WH", "A1"), Decimal(10));
    ASSERT_EQ(Layers("BOLT").size(), 1u);
    ExpectInvariant();
  }
}

// A pick ticket's bundle header posts its component lines as removals from their own sources to the
// destination the header carries, releasing what they committed, valued and recorded like any
// line; the proof listing shows each component with the destination posting books. A bundle that
// distributes its components sends a job component with a cost code of its own there.
TEST_P(PostingTest, BundleComponentsPostToTheHeadersDestinationAsTheProofShows) {
  struct Case {
    bool second;
    const char* kind;    // INAH:DetailType
    bool distributes;    // INM:DistributeComponents of the bundle
    const char* type;    // the kind of the booked lines
    const char* boltTo;  // proof destination of each component (a job's ends with its blank change order)
    const char* nutTo;
  };
  const Case cases[] = {
      {false, "Job", true, "Job", "Job: J1 100M ", "Job: J1 200M "},
      {true, "Job", false, "Job", "Job: J1 100M ", "Job: J1 100M "},
      {true, "G/L Account", true, "GL Account", "Account: 5000", "Account: 5000"},
      {false, "Equipment", false, "Equipment", "Equipment: EQ1 FUEL", "Equipment: EQ1 FUEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.second ? "second set, " : "first set, ") + c.kind);
    TearDown();
    SetUp();
    const domain::TicketFileSet& set = c.second ? SecondTicketSet() : FirstTicketSet();
    SetSystem(0, 0, 0, 0, "F");
    AddItem("BOLT");
    AddItem("NUT");
    AddItem("KIT");
    auto setItem = [](const char* id, auto&& change) {
      pd::INMASTERRecord item;
      data::FileManager file(pd::INMASTERSchema(), item);
      item.ItemID = id;
      ASSERT_EQ(file.TryFetch("KeyItemID"), data::Status::kOk);
      change(item);
      ASSERT_EQ(file.TryUpdate(), data::Status::kOk);
    };
    setItem("KIT", [&](pd::INMASTERRecord& i) {
      i.AssemblyType = "B";
      i.DistributeComponents = c.distributes ? 1 : 0;
    });
    setItem("NUT", [](pd::INMASTERRecord& i) { i.CostCode = "200M"; });
    AddStock("BOLT", "WH", "A1", "20");
    AddStock("NUT", "WH", "B2", "5");
    AddLayer("BOLT", "WH", "A1", "10", 2.0, "", core::MakeDate(1, 5, 2025));
    AddLayer("BOLT", "WH", "A1", "10", 3.0, "", core::MakeDate(2, 5, 2025));
    AddLayer("NUT", "WH", "B2", "5", 1.5, "", core::MakeDate(1, 5, 2025));
    AddBatch(1, "ADM", 0, "ADM");
    const std::uint32_t ticket = AddTicket(set, 1);
    const std::uint32_t line = AddLine(set, ticket, "BOLT", "WH", "A1", "5", "Job");
    const std::uint32_t kit = AddAssembly(set, ticket, "KIT", "2", "WH", "A1");
    {
      domain::TicketFiles files(set);
      ASSERT_EQ(files.FetchAssembly(kit), data::Status::kOk);
      domain::AssemblyHeader& a = files.assembly();
      (set.bundleByFilled ? a.Filled : a.Bundle) = 1;
      a.DetailType = c.kind;
      a.JobID = "J1";
      a.CostCode = "100M";
      a.EquipmentID = "EQ1";
      a.CostCategory = "FUEL";
      a.Account = "5000";
      ASSERT_EQ(files.Assemblies().TryUpdate(), data::Status::kOk);
    }
    const std::uint32_t bolts = AddLine(set, ticket, "BOLT", "WH", "A1", "4", "", "", kit);
    const std::uint32_t nuts = AddLine(set, ticket, "NUT", "WH", "B2", "2", "", "", kit);
    ASSERT_EQ(Committed("BOLT", "WH", "A1"), Decimal(9));
    ASSERT_EQ(Committed("NUT", "WH", "B2"), Decimal(2));

    // The proof: the line, the bundle header (not counted), its components (counted).
    const std::vector<ProofRow> proof = BuildTicketProof(set, {1});
    ASSERT_EQ(proof.size(), 6u);
    EXPECT_EQ(proof[1].item, "KIT");
    EXPECT_EQ(proof[1].fromLocation, "Components");
    EXPECT_EQ(proof[2].item, "   BOLT");
    EXPECT_EQ(proof[2].destination, c.boltTo);
    EXPECT_EQ(proof[3].item, "   NUT");
    EXPECT_EQ(proof[3].fromArea, "B2");
    EXPECT_EQ(proof[3].destination, c.nutTo);
    EXPECT_TRUE(proof[4].ticketTotal);
    EXPECT_EQ(proof[4].quantity, "11.0000");

    siblings::PostingRequest request;
    request.type = pd::kPostPickTickets;
    request.set = c.second ? siblings::PostingSet::kSecond : siblings::PostingSet::kFirst;
    request.batches = {1};
    const siblings::PostingResult r = posting::Post(request);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.lines, 3);
    EXPECT_EQ(OnHand("BOLT", "WH", "A1"), Decimal(11));
    EXPECT_EQ(OnHand("NUT", "WH", "B2"), Decimal(3));
    EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(0));
    EXPECT_EQ(Committed("NUT", "WH", "B2"), Decimal(0));
    EXPECT_EQ(Item("BOLT").OnHand, Decimal(-9));  // the item rows started at 0 on hand
    EXPECT_EQ(Item("NUT").OnHand, Decimal(-2));
    EXPECT_EQ(Layers("BOLT")[0].QuantityUsed, Decimal(9));  // FIFO: the line's 5, then the bundle's 4
    EXPECT_EQ(Layers("NUT")[0].QuantityUsed, Decimal(2));
    EXPECT_EQ(Layers("KIT").size(), 0u);
    // The ticket: its line, then one history line per component, booked as the proof showed.
    const std::vector<domain::TicketLine> lines = LinesOf(set, ticket);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].DetailID, line);
    for (std::size_t i = 1; i < 3; ++i) {
      const domain::TicketLine& h = lines[i];
      const bool bolt = i == 1;
      SCOPED_TRACE(h.ItemID.str());
      EXPECT_EQ(h.ItemID, core::Text<25>(bolt ? "BOLT" : "NUT"));
      EXPECT_EQ(h.Type, core::Text<10>(c.type));
      EXPECT_EQ(h.Source, core::Text<3>("INV"));
      EXPECT_EQ(h.AssemblyID, 0u);
      EXPECT_EQ(h.Quantity, Decimal(bolt ? 4 : 2));
      EXPECT_EQ(h.LocationFrom, core::Text<10>("WH"));
      EXPECT_EQ(h.BinFrom, core::Text<10>(bolt ? "A1" : "B2"));
      EXPECT_EQ(h.NetSalesPrice, Decimal(bolt ? 8 : 3));  // 4 at 2, 2 at 1.50
      EXPECT_EQ(h.GLTransID, lines[0].GLTransID);
      EXPECT_NE(h.GLTransID, 0u);
      const std::string to = bolt ? c.boltTo : c.nutTo;
      const std::string dest = h.Type.str() == "Job" ? "Job: " + h.JobID.str() + " " + h.CostCode.str() + " "
                               : h.Type.str() == "Equipment"
                                   ? "Equipment: " + h.EquipmentID.str() + " " + h.CostCategory.str()
                                   : "Account: " + h.Account.str();
      EXPECT_EQ(dest, to);
    }
    // The component lines carry their values too, and the ticket is posted.
    domain::TicketFiles files(set);
    EXPECT_EQ(files.FetchLine(bolts).value_or(domain::TicketLine{}).NetSalesPrice, Decimal(8));
    EXPECT_EQ(files.FetchLine(nuts).value_or(domain::TicketLine{}).NetSalesPrice, Decimal(3));
    EXPECT_EQ(Ticket(set, ticket).Posted, 1);
    ExpectInvariant();
  }
}

TEST_P(PostingTest, ActivityCheckAndLease) {
  AddUser("WHS", "Wanda", "Hale");
  AddNetUser("ADM");
  AddNetUser("WHS", "PAL", "posting Inventory Adjustments");
  AddNetUser("OTH", "XYZ", "posting Inventory Pick Tickets");  // another company never blocks
  auto r = posting::BeginActivity("ADM", "PAL", "posting Inventory Pick Tickets");
  EXPECT_EQ(r.result, posting::ActivityResult::kBusy);
  EXPECT_EQ(r.message,
            "Right now Wanda H. is posting Inventory Adjustments.|You may post when they are finished.");

  // WHS ends; ADM begins (stamped); WHS is refused while ADM's activity stands.
  ASSERT_TRUE(posting::EndActivity("WHS", "PAL"));
  r = posting::BeginActivity("ADM", "PAL", "posting Inventory Pick Tickets");
  ASSERT_EQ(r.result, posting::ActivityResult::kRecorded) << r.message;
  EXPECT_EQ(posting::BeginActivity("WHS", "PAL", "posting Inventory Adjustments").result,
            posting::ActivityResult::kBusy);
  // ADM's workstation stops without clearing: after the lease WHS clears it and goes ahead.
  environment_.clock.Set({core::MakeDate(3, 14, 2025), core::MakeTime(12, 31)});
  r = posting::BeginActivity("WHS", "PAL", "posting Inventory Adjustments");
  EXPECT_EQ(r.result, posting::ActivityResult::kRecorded) << r.message;
  // A user without a NETUSER row may not post.
  EXPECT_EQ(posting::BeginActivity("NEW", "QQQ", "posting Inventory Pick Tickets").result,
            posting::ActivityResult::kNotLoggedIn);
}

TEST_P(PostingTest, HandoffPostsAndClearsTheActivity) {
  Company("F");
  AddUser("ADM", "Ada", "Moss");
  AddNetUser("ADM");
  int refreshed = 0;
  driver_.Answer("&Post").Answer("&OK");
  RunPostingHandoff(posting::kPickTicketCase, siblings::PostingSet::kSecond, {1}, [&] { ++refreshed; });
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(pd::POSTTYPE, pd::kPostingDone);
  EXPECT_EQ(Ticket(SecondTicketSet(), ticket_).Posted, 1);
  EXPECT_EQ(core::IniFile(folder() / "NetNotify.ini").Get("PAL", "Posting Alert").value_or(""), "0");
  // The activity is clear again: another user may post.
  EXPECT_EQ(posting::BeginActivity("WHS", "PAL", "x").result, posting::ActivityResult::kNotLoggedIn);
  AddNetUser("WHS");
  EXPECT_EQ(posting::BeginActivity("WHS", "PAL", "x").result, posting::ActivityResult::kRecorded);
}

TEST_P(PostingTest, HandoffRefusesWithoutOwnLoginAndWhenTheBackupFails) {
  Company("F");
  AddUser("ADM", "Ada", "Moss", 1);
  driver_.Answer("&OK");
  RunPostingHandoff(posting::kPickTicketCase, siblings::PostingSet::kSecond, {1}, {});
  EXPECT_EQ(Ticket(SecondTicketSet(), ticket_).Posted, 0);
  ASSERT_EQ(driver_.messages().size(), 1u);
  EXPECT_EQ(driver_.messages()[0].request.title, "Not Logged In");

  // With a backup folder that cannot be made, nothing is posted.
  AddNetUser("ADM");
  std::filesystem::create_directories(folder() / "blocker");
  pd::DATAPATH = (folder() / "file-not-folder").string();
  { std::ofstream(folder() / "file-not-folder") << "x"; }
  driver_.In("ReportProgress").Timer();  // the backup's progress window
  driver_.Answer("&OK");
  RunPostingHandoff(posting::kPickTicketCase, siblings::PostingSet::kSecond, {1}, {});
  EXPECT_EQ(Ticket(SecondTicketSet(), ticket_).Posted, 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// A backup that fails on a full disk says so and leaves nothing in the backup folder, not even the
// driver's journal of the file it was writing.
TEST_F(PostingBackupFileTest, ABackupThatFailsOnAFullDiskLeavesNothingBehind) {
  Company("F");
  const std::optional<std::string> said =
      testlib::OnSmallFileSystem(96 * 1024, [](const std::filesystem::path& dir) {
        std::string error;
        const auto file = siblings::BackupCompany(dir / "Backups", {}, &error);
        std::string out = (file.empty() ? "failed: " : "made: ") + error;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "Backups")) {
          out += "|" + entry.path().filename().string();
        }
        return out;
      });
  if (!said) GTEST_SKIP() << "this machine allows no private mount namespace";
  EXPECT_EQ(*said, "failed: database or disk is full");
}

TEST_F(PostingBackupFileTest, BackupFileOpens) {
  Company("F");
  std::string error;
  int last = -1;
  const auto file = siblings::BackupCompany(
      folder() / "Backups",
      [&](int p) {
        last = p;
        return true;
      },
      &error);
  ASSERT_FALSE(file.empty()) << error;
  EXPECT_EQ(last, 100);
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // The company's indexes use the data layer's own collation: a checker needs it too.
  ASSERT_EQ(data::sqlite::RegisterFunctions(db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
  sqlite3_finalize(st);
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM INBATCH", -1, &st, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 2);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

}  // namespace
}  // namespace plr::in::testing
