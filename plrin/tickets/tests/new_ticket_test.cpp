// The ticket forms against other users: a new ticket's header is stored in the transaction of its
// first line, with its number, so no stored line is ever without its ticket, whether the form is
// open, cancelled or its process killed; a ticket posted while its forms are open is not written.
// Both ticket file sets on both backends; the stock invariant after every scenario.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "plrin/domain/batches/ticket_files.h"
#include "plrin/domain/batches/ticket_ops.h"
#include "plrin/domain/stock/stock_service.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/tests/ticket_fixture.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/run_tool.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using ui::Window;

class NewTickets : public testlib::OnBackendsWith<TicketWindowsTest, int> {
 protected:
  const domain::TicketFileSet& Set() const { return *domain::AllTicketSets()[param()]; }
  void (*TicketProcedure() const)() { return param() == 0 ? &UpdateINTicket : &UpdateINTickB; }

  void SetUp() override {
    // The station of the killed-process test runs only when that test starts it.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (name.rfind("StationKilled", 0) == 0 && std::getenv("PLR_STATION_COMPANY") == nullptr) {
      GTEST_SKIP() << "the second process of ANewTicketLeftOpenByAKilledProcess...";
    }
    TicketWindowsTest::SetUp();
    AddItem("BOLT", false, "MAIN", "A1");
    AddStock("BOLT", "MAIN", "A1", "50");
    SetSystem(1, 100);
  }
};

// A new ticket's header is stored with its first line (with its number), so a stored line always has
// its ticket: while the form is open the invariant holds, and Cancel removes header and line at once.
// Repetitive insert on the batch: OK on a new ticket stores it and the form stays open on the next
// new ticket, offered the next number; Cancel of that one removes only it.
TEST_P(NewTickets, RepetitiveInsertStartsTheNextTicketAfterACompletedOne) {
  pd::INB.BatchID = 7;
  pd::INB.ReInsert = 1;
  EnterNewTicketFirstLine(false);
  driver_.In("UpdateINTkDet").Press("?CANCEL").ExpectClose(2);
  driver_.In("UpdateINTicket")
      .Press("?OK")
      .Do([this](Window&) {
        const std::vector<std::uint32_t> ids = batches::UnpostedTicketIds(Set(), 7);
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(Lines(Set(), ids[0]).size(), 1u);
      })
      .Do([](Window& w) {
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INT:TicketNumber"))), "101");
        EXPECT_EQ(core::Clip(w.Screen(w.Id("?INT:Description"))), "");
        EXPECT_EQ(w.Ctl(w.Id("?LIST")).list->RowCount(), 0);
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  Call(TicketProcedure(), ui::request::kInsert);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const std::vector<std::uint32_t> ids = batches::UnpostedTicketIds(Set(), 7);
  ASSERT_EQ(ids.size(), 1u);
  domain::TicketFiles files(Set());
  ASSERT_EQ(files.FetchHeader(ids[0]), data::Status::kOk);
  EXPECT_EQ(files.header().TicketNumber.str(), "100");
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(5));
  ExpectInvariant();
}

TEST_P(NewTickets, ANewTicketsHeaderIsStoredWithItsFirstLineAndCancelRemovesBoth) {
  EnterNewTicketFirstLine();
  driver_.In("UpdateINTicket")
      .Do([this](Window&) {
        ExpectInvariant();
        const std::vector<std::uint32_t> ids = batches::UnpostedTicketIds(Set(), 7);
        ASSERT_EQ(ids.size(), 1u);
        domain::TicketFiles files(Set());
        ASSERT_EQ(files.FetchHeader(ids[0]), data::Status::kOk);
        EXPECT_EQ(files.header().TicketNumber.str(), "100");
        EXPECT_EQ(files.header().Description.str(), "Job site");
        EXPECT_EQ(Lines(Set(), ids[0]).size(), 1u);
        EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(5));
      })
      .Press("?CANCEL")
      .ExpectClose(2);
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kInsert), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(0));
  EXPECT_EQ(Rows<pd::INTICKETRecord>(Set().headerSchema()), 0);
  EXPECT_EQ(Rows<pd::INTKDETBRecord>(Set().lineSchema()), 0);
  ExpectInvariant();
}

// The second process of the next test: enters a new ticket's first line and is killed while the
// ticket form is still open. Skipped unless that test started it.
TEST_P(NewTickets, StationKilledWithANewTicketOpen) {
  const char* company = std::getenv("PLR_STATION_COMPANY");
  ASSERT_NE(company, nullptr);
  data::Company::Close();
  ASSERT_EQ(data::Company::Open(company, {.create = false}), data::Status::kOk);
  EnterNewTicketFirstLine();
  driver_.In("UpdateINTicket").Do([](Window&) { std::raise(SIGKILL); });
  Call(TicketProcedure(), ui::request::kInsert);
  ADD_FAILURE() << "the station was not killed";
}

TEST_P(NewTickets, ANewTicketLeftOpenByAKilledProcessIsListedWithItsLineAndCanBeDeleted) {
  const std::string station = "BothSets/NewTickets.StationKilledWithANewTicketOpen/" +
                              testlib::BackendCaseName(backend(), param() == 0 ? "First" : "Second");
  // The station's own temporary folders stay behind when it is killed: they go into this company's
  // folder, removed with it.
  const std::filesystem::path stationTemp = folder() / "station";
  std::filesystem::create_directories(stationTemp);
  const pid_t pid = testlib::StartThisProgram(
      station, {{"PLR_STATION_COMPANY", folder().string()}, {"TMPDIR", stationTemp.string()}});
  ASSERT_GT(pid, 0);
  const int status = testlib::WaitForProcess(pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  ExpectInvariant();
  const std::vector<std::uint32_t> ids = batches::UnpostedTicketIds(Set(), 7);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(Lines(Set(), ids[0]).size(), 1u);
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(5));
  ASSERT_TRUE(batches::DeleteTicket(Set(), ids[0], false).ok);
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(0));
  EXPECT_EQ(Rows<pd::INTKDETBRecord>(Set().lineSchema()), 0);
  ExpectInvariant();
}

// The forms of a ticket another user posts while they are open: the line form's OK and the ticket
// form's OK show the refusal, close, and write nothing.
TEST_P(NewTickets, FormsOfATicketPostedWhileTheyAreOpenShowTheRefusalAndWriteNothing) {
  const std::uint32_t ticket = AddTicket(Set(), 7);
  const domain::TicketLine line = StoreLine(Set(), ticket, "BOLT", "MAIN", "A1", "5");
  domain::TicketFiles files(Set());
  ASSERT_EQ(files.FetchHeader(ticket), data::Status::kOk);
  files.header().TicketNumber = "T-9";
  ASSERT_EQ(files.Headers().TryUpdate(), data::Status::kOk);
  // Another user posts the ticket: the posted flag, and the commitment its line held released.
  auto postElsewhere = [&](Window&) {
    domain::TicketFiles other(Set());
    data::Transaction tx({other.Headers()});
    ASSERT_TRUE(tx.Started());
    ASSERT_EQ(other.FetchHeader(ticket), data::Status::kOk);
    other.header().Posted = 1;
    ASSERT_EQ(other.Headers().TryUpdate(), data::Status::kOk);
    ASSERT_TRUE(domain::AddCommitment({"BOLT", "MAIN", "A1"}, Decimal(-5)).ok());
    ASSERT_EQ(tx.Commit(), data::Status::kOk);
  };
  driver_.In("UpdateINTicket").Type("?INT:Description", "Changed here").Press("?CHANGEDETAIL");
  driver_.In("UpdateINTkDet")
      .Do(postElsewhere)
      .Type("?INTD:Quantity", "6")
      .Press("?OK")
      .Answer("&OK")
      .ExpectClose(2);
  driver_.In("UpdateINTicket").Press("?OK").Answer("&OK").ExpectClose(2);
  (param() == 0 ? pd::INT : pd::INTB) = files.header();
  EXPECT_EQ(Call(TicketProcedure(), ui::request::kChange), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.messages().size(), 2u);
  for (const auto& m : driver_.messages()) {
    EXPECT_EQ(m.request.text, "Ticket T-9 was posted by another user; nothing was saved.");
    EXPECT_EQ(m.request.title, "Ticket Posted");
  }
  ASSERT_EQ(Lines(Set(), ticket).size(), 1u);
  EXPECT_EQ(Lines(Set(), ticket)[0].ExtQuantity, line.ExtQuantity);
  ASSERT_EQ(files.FetchHeader(ticket), data::Status::kOk);
  EXPECT_TRUE(files.header().Description.IsBlank());
  EXPECT_EQ(Committed("BOLT", "MAIN", "A1"), Decimal(0));
  ExpectInvariant();
}

INSTANTIATE_TEST_SUITE_P(BothSets, NewTickets, testlib::SetsOnBackends(), testlib::SetOnBackendName);

}  // namespace
}  // namespace plr::in::testing
