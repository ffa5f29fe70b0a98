// Writes that come after another user posted or changed what a form read: every write of a ticket,
// line, assembly or adjustment refuses inside its transaction and writes nothing; a second process
// saving lines while the batch is posted lands no save on the posted ticket.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "platform/data/company.h"
#include "plrin/domain/adjustments/adjustment_service.h"
#include "plrin/domain/batches/ticket_files.h"
#include "plrin/domain/batches/ticket_ops.h"
#include "plrin/domain/posting/posting.h"
#include "plrin/domain/same_record.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/tests/posting_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/posting.h"
#include "testing/run_tool.h"
#include "testing/test_server.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using domain::TicketOutcome;

const domain::TicketFileSet& SetOf(int index) {
  return *domain::AllTicketSets()[index];
}

// Saves `asRead` with one more unit, as the line form does with the line it read.
TicketOutcome SaveOneMore(domain::TicketFiles& files, const domain::TicketLine& asRead) {
  domain::TicketLine edited = asRead;
  edited.Quantity = static_cast<const Decimal&>(asRead.Quantity) + Decimal(1);
  edited.ExtQuantity = edited.Quantity;
  domain::LineContext context;
  context.asRead = asRead;
  return domain::SaveLine(files, edited, context);
}

class PostedWrites : public PostingSetTest {
 protected:
  void SetUp() override {
    BatchesTest::SetUp();
    SetSystem(0, 0, 0, 0, "F");
    AddItem("BOLT");
    AddItem("KIT");
    AddStock("BOLT", "WH", "A1", "1000");
    AddLayer("BOLT", "WH", "A1", "1000", 2.0);
    AddBatch(1, "ADM", 0, "ADM");  // tagged (and so claimed) for posting
    AddBatch(2);
    ticket_ = AddTicket(Set(), 1);
    domain::TicketFiles files(Set());
    ASSERT_EQ(files.FetchHeader(ticket_), data::Status::kOk);
    files.header().TicketNumber = "T-7";
    ASSERT_EQ(files.Headers().TryUpdate(), data::Status::kOk);
    line_ = AddLine(Set(), ticket_, "BOLT", "WH", "A1", "5", "Job");
  }
  domain::TicketHeader StoredHeader(std::uint32_t ticketId) {
    domain::TicketFiles files(Set());
    return files.FetchHeader(ticketId) == data::Status::kOk ? files.header() : domain::TicketHeader{};
  }

  std::uint32_t ticket_ = 0;
  std::uint32_t line_ = 0;
};

// The forms read the header and the line; another user posts batch 1; every write from what was
// read (and every other write of the ticket) is refused and writes nothing, and posting batch 1
// again finds nothing to post.
TEST_P(PostedWrites, EveryWriteOfATicketPostedMeanwhileIsRefused) {
  // An assembly ticket in the batch too, for the assembly writes.
  const std::uint32_t build = AddTicket(Set(), 1, false, "A");
  const std::uint32_t kit = AddAssembly(Set(), build, "KIT", "2", "WH", "K1");
  const std::uint32_t part = AddLine(Set(), build, "BOLT", "WH", "A1", "4", "", "", kit);
  domain::TicketFiles files(Set());
  const domain::TicketHeader headerAsRead = StoredHeader(ticket_);
  const domain::TicketLine lineAsRead = Line(line_);
  ASSERT_EQ(files.FetchAssembly(kit), data::Status::kOk);
  const domain::AssemblyHeader assemblyAsRead = files.assembly();

  const siblings::PostingResult posted = Post(pd::kPostPickTickets);
  ASSERT_TRUE(posted.ok) << posted.message;
  ASSERT_EQ(posted.tickets, 2);
  const Decimal onHand = OnHand("BOLT", "WH", "A1");
  const std::int64_t ledger = Rows<pd::GLTRANSRecord>(pd::GLTRANSSchema());
  const domain::TicketHeader postedHeader = StoredHeader(ticket_);
  const domain::TicketLine postedLine = Line(line_);
  const domain::TicketLine postedPart = Line(part);
  ASSERT_NE(postedLine.GLTransID, 0u);

  const std::string refusal = "Ticket T-7 was posted by another user; nothing was saved.";
  TicketOutcome line = SaveOneMore(files, lineAsRead);
  EXPECT_EQ(line.kind, TicketOutcome::kStale);
  EXPECT_EQ(line.message, refusal);
  EXPECT_EQ(line.title, "Ticket Posted");
  domain::TicketSave save;
  save.header = headerAsRead;
  save.header.Description = "Changed on the form";
  save.asRead = headerAsRead;
  save.filledLines = {line_};
  const domain::TicketSaved header = domain::SaveTicket(files, save);
  EXPECT_EQ(header.outcome.kind, TicketOutcome::kStale);
  EXPECT_EQ(header.outcome.message, refusal);

  // Every other write under either posted ticket.
  const struct {
    const char* what;
    std::function<TicketOutcome()> write;
  } writes[] = {
      {"new line",
       [&] {
         domain::TicketLine l = lineAsRead;
         l.DetailID = 0;
         return domain::SaveLine(files, l);
       }},
      {"component line",
       [&] {
         domain::TicketLine l = postedPart;
         l.Quantity = 9;
         return domain::SaveLine(files, l);
       }},
      {"delete line", [&] { return domain::DeleteLine(files, line_); }},
      {"delete component", [&] { return domain::DeleteLine(files, part); }},
      {"remove ticket", [&] { return domain::RemoveTicket(files, ticket_); }},
      {"save assembly",
       [&] {
         domain::AssemblyHeader a = assemblyAsRead;
         a.Quantity = 3;
         return domain::SaveAssembly(files, a, "", assemblyAsRead);
       }},
      {"assembly quantity", [&] { return domain::SetAssemblyQuantity(files, kit, Decimal(3)); }},
      {"expand", [&] { return domain::SetAssemblyExpanded(files, kit, true); }},
      {"delete assembly", [&] { return domain::DeleteAssembly(files, kit); }},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.what);
    const TicketOutcome o = w.write();
    EXPECT_EQ(o.kind, TicketOutcome::kStale);
    EXPECT_NE(o.message.find("was posted by another user; nothing was saved."), std::string::npos)
        << o.message;
  }
  // The batch list's operations on the tickets it listed before the posting.
  const struct {
    const char* what;
    std::function<batches::Outcome()> op;
  } ops[] = {
      {"delete ticket", [&] { return batches::DeleteTicket(Set(), ticket_, true); }},
      {"move",
       [&] {
         return batches::MoveTickets(Set(), {ticket_, build}, 2);
       }},
      {"copy", [&] { return batches::CopyTickets(Set(), {ticket_}, 2); }},
  };
  for (const auto& op : ops) {
    SCOPED_TRACE(op.what);
    const batches::Outcome o = op.op();
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.message, refusal);
  }
  int deleted = -1;
  EXPECT_TRUE(batches::DeleteBatchTickets(Set(), 1, false, &deleted).ok);  // nothing unposted is left
  EXPECT_EQ(deleted, 0);

  // Nothing was written: the posted rows are as the posting left them.
  EXPECT_TRUE(domain::SameRecord(pd::INTICKETSchema(), StoredHeader(ticket_), postedHeader));
  EXPECT_TRUE(domain::SameRecord(pd::INTKDETSchema(), Line(line_), postedLine));
  EXPECT_TRUE(domain::SameRecord(pd::INTKDETSchema(), Line(part), postedPart));
  EXPECT_EQ(files.FetchAssembly(kit), data::Status::kOk);
  EXPECT_TRUE(domain::SameRecord(pd::INASHDSchema(), files.assembly(), assemblyAsRead));
  EXPECT_TRUE(TicketsOf(Set(), 2).empty());
  const siblings::PostingResult again = Post(pd::kPostPickTickets);
  EXPECT_EQ(again.tickets, 0);
  EXPECT_EQ(OnHand("BOLT", "WH", "A1"), onHand);
  EXPECT_EQ(Rows<pd::GLTRANSRecord>(pd::GLTRANSSchema()), ledger);
  ExpectInvariant();
}

// An adjustment the form read and another user posted: its save and delete are refused.
TEST_P(PostedWrites, AnAdjustmentPostedMeanwhileIsNeitherSavedNorDeleted) {
  domain::TicketFiles files(Set());
  std::uint32_t adjustment = 0;
  ASSERT_TRUE(domain::CreateAdjustmentHeader(files, adjustment).ok());
  domain::AdjustmentEdit edit;
  edit.ticketId = adjustment;
  edit.line.ItemID = "BOLT";
  edit.line.LocationFrom = "WH";
  edit.line.BinFrom = "A1";
  edit.line.Quantity = 2;
  edit.line.UnitCost = 3.0;
  edit.line.Account = "5000";
  ASSERT_TRUE(domain::SaveAdjustment(files, edit, true).ok());
  const domain::TicketLine asRead = Line(edit.line.DetailID);
  ASSERT_TRUE(Post(pd::kPostAdjustments).ok);
  const domain::TicketLine posted = Line(edit.line.DetailID);

  domain::AdjustmentEdit change = edit;
  change.line = asRead;
  change.line.LocationFrom = "WH";
  change.line.BinFrom = "A1";
  change.line.Quantity = 3;
  change.asRead = asRead;
  const TicketOutcome saved = domain::SaveAdjustment(files, change, false);
  EXPECT_EQ(saved.kind, TicketOutcome::kStale);
  EXPECT_EQ(saved.message, "This adjustment was posted by another user; nothing was saved.");
  EXPECT_EQ(domain::DeleteAdjustment(files, adjustment).kind, TicketOutcome::kStale);
  EXPECT_EQ(domain::DiscardNewAdjustment(files, adjustment).kind, TicketOutcome::kStale);
  EXPECT_TRUE(domain::SameRecord(pd::INTKDETSchema(), Line(edit.line.DetailID), posted));
  EXPECT_EQ(StoredHeader(adjustment).Posted, 1);
  ExpectInvariant();
}

// A row another user changed or deleted since the form read it is not written over.
TEST_P(PostedWrites, ARowChangedOrDeletedSinceTheFormReadItIsNotWrittenOver) {
  domain::TicketFiles files(Set());
  const domain::TicketLine lineAsRead = Line(line_);
  const domain::TicketHeader headerAsRead = StoredHeader(ticket_);
  // Another user: 7 on the line, a new description on the header.
  {
    domain::TicketFiles other(Set());
    domain::TicketLine l = lineAsRead;
    l.Quantity = 7;
    l.ExtQuantity = 7;
    ASSERT_TRUE(domain::SaveLine(other, l).ok());
    ASSERT_EQ(other.FetchHeader(ticket_), data::Status::kOk);
    other.header().Description = "Their description";
    ASSERT_EQ(other.Headers().TryUpdate(), data::Status::kOk);
  }
  const TicketOutcome line = SaveOneMore(files, lineAsRead);
  EXPECT_EQ(line.kind, TicketOutcome::kStale);
  EXPECT_EQ(line.title, "Record Changed");
  EXPECT_EQ(line.message, "This line was changed by another user after you opened it; nothing was saved.");
  domain::TicketSave save;
  save.header = headerAsRead;
  save.asRead = headerAsRead;
  EXPECT_EQ(domain::SaveTicket(files, save).outcome.kind, TicketOutcome::kStale);
  EXPECT_EQ(Line(line_).ExtQuantity, Decimal(7));
  EXPECT_EQ(StoredHeader(ticket_).Description.str(), "Their description");
  EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(7));

  // Deleted by another user: the save does not bring the line back.
  const domain::TicketLine reread = Line(line_);
  ASSERT_TRUE(domain::DeleteLine(files, line_).ok());
  const TicketOutcome gone = SaveOneMore(files, reread);
  EXPECT_EQ(gone.title, "Record Deleted");
  EXPECT_FALSE(files.FetchLine(line_).has_value());
  EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(0));
  ExpectInvariant();
}

// The second workstation of the race below: reads the line as the line form does and saves it with
// one more unit, 300 times, and writes how many saves were stored and how many refused. Skipped
// unless the race starts it.
TEST(PostedWritesStation, SavesALineWhileItsBatchIsPosted) {
  const char* company = std::getenv("PLR_STATION_COMPANY");
  if (company == nullptr) GTEST_SKIP() << "the second workstation of TwoProcessesSavingAndPosting";
  pd::RegisterAllFiles();
  ASSERT_EQ(data::Company::Open(company, {.create = false}), data::Status::kOk);
  pd::USERID = "SECOND";
  pd::INREADONLY = 0;
  const domain::TicketFileSet& set = SetOf(std::atoi(std::getenv("PLR_STATION_SET")));
  const auto detailId =
      static_cast<std::uint32_t>(std::strtoul(std::getenv("PLR_STATION_LINE"), nullptr, 10));
  const std::filesystem::path folder(company);
  domain::TicketFiles files(set);
  int stored = 0, refused = 0, other = 0;
  // Saves go on until 20 more have been tried after the other station said it posted (bounded in
  // time), so saves race the posting itself and some always come after it, however fast either is.
  int afterPosted = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (afterPosted < 20 && std::chrono::steady_clock::now() < deadline) {
    const bool posted = std::filesystem::exists(folder / "posted");
    if (posted) ++afterPosted;
    // Each stored save adds one to the line: a posting held off for long (a loaded machine) must not
    // find the line asking more than the 1,000 in stock, which it would value differently.
    if (!posted && stored >= 500) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    std::optional<domain::TicketLine> line = files.FetchLine(detailId);
    ASSERT_TRUE(line.has_value());
    const TicketOutcome o = SaveOneMore(files, *line);
    if (o.ok()) {
      ++stored;
    } else if (o.kind == TicketOutcome::kStale) {
      ++refused;
    } else {
      ++other;
    }
    if (stored == 1 && o.ok()) std::ofstream(folder / "station.ready") << "ready\n";
  }
  std::ofstream(folder / "station.txt") << stored << " " << refused << " " << other << "\n";
  data::Company::Close();
}

// Two processes: the second saves a line over and over while this one posts its batch. Saves before
// the posting are stored; every save after it is refused, so the posted line keeps the quantity the
// posting moved and valued, and the stock invariant holds.
TEST_P(PostedWrites, TwoProcessesSavingAndPostingNeverLandASaveOnThePostedTicket) {
  if (backend() == testlib::Backend::kPostgres) {
    // The second workstation reaches the server over the loopback address.
    const std::optional<std::string> tcp = testlib::LoopbackTestServer();
    ASSERT_TRUE(tcp.has_value());
    ASSERT_TRUE(testlib::WriteServerSettings(folder().string(), *tcp, schema()));
  }
  const pid_t pid = testlib::StartThisProgram("PostedWritesStation.SavesALineWhileItsBatchIsPosted",
                                              {{"PLR_STATION_COMPANY", folder().string()},
                                               {"PLR_STATION_SET", std::to_string(param())},
                                               {"PLR_STATION_LINE", std::to_string(line_)}});
  ASSERT_GT(pid, 0);
  // Post once the second workstation has stored its first save.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (!std::filesystem::exists(folder() / "station.ready") &&
         !std::filesystem::exists(folder() / "station.txt") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const siblings::PostingResult posted = Post(pd::kPostPickTickets);
  std::ofstream(folder() / "posted") << "posted\n";
  const int status = testlib::WaitForProcess(pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(posted.ok) << posted.message;
  int stored = 0, refused = 0, other = 0;
  std::ifstream(folder() / "station.txt") >> stored >> refused >> other;
  EXPECT_GT(stored, 0);
  EXPECT_GT(refused, 0);
  // The race's figures, for the record.
  RecordProperty("saves_stored_before_posting", stored);
  RecordProperty("saves_refused_after_posting", refused);
  std::cout << "race: " << stored << " saves stored before the posting, " << refused << " refused after it, "
            << other << " busy or failed\n";

  const domain::TicketLine line = Line(line_);
  const Decimal quantity = line.ExtQuantity;
  EXPECT_EQ(quantity, Decimal(5 + stored));  // every stored save came before the posting
  EXPECT_EQ(StoredHeader(ticket_).Posted, 1);
  EXPECT_NE(line.GLTransID, 0u);
  EXPECT_EQ(static_cast<const Decimal&>(line.NetSalesPrice), quantity * Decimal(2));
  EXPECT_EQ(OnHand("BOLT", "WH", "A1"), Decimal(1000) - quantity);
  EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(0));
  EXPECT_EQ(Post(pd::kPostPickTickets).tickets, 0);
  ExpectInvariant();
}

INSTANTIATE_TEST_SUITE_P(BothSets, PostedWrites, testlib::SetsOnBackends(), testlib::SetOnBackendName);

}  // namespace
}  // namespace plr::in::testing
