// Batch ids, the manual order, and deleting, copying and moving tickets (each followed by the stock
// invariant check).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "plrin/domain/batches/batch_rules.h"
#include "plrin/domain/batches/ticket_ops.h"
#include "plrin/tests/batches_fixture.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using batches::MoveType;
using core::Decimal;
using domain::FirstTicketSet;
using domain::SecondTicketSet;

// Another user's transaction over INBATCH, held from construction to destruction.
class OtherUserHoldsBatches {
 public:
  // The thread opens its transaction before it sets state_ to 1, and the constructor waits until
  // state_ leaves 0. Code after the declaration therefore runs with the files already held, with
  // no race against the thread's start.
  OtherUserHoldsBatches()
      : holder_([this] {
          data::Transaction tx({pd::Access.INBATCH});
          state_ = 1;
          while (state_.load() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }) {
    while (state_.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Setting 2 ends the thread's wait loop, which lets its transaction go out of scope. The join
  // makes sure that has happened before the destructor returns, so the next statement finds the
  // files released.
  ~OtherUserHoldsBatches() {
    state_ = 2;
    holder_.join();
  }
  OtherUserHoldsBatches(const OtherUserHoldsBatches&) = delete;
  OtherUserHoldsBatches& operator=(const OtherUserHoldsBatches&) = delete;

 private:
  // Runs 0 (thread starting), 1 (files held), 2 (let go). It must stay declared before holder_:
  // members are initialised in declaration order, and the thread writes to it as soon as it
  // starts.
  std::atomic<int> state_{0};
  std::thread holder_;
};

// Batch ids and order on both backends.
class BatchOpsTest : public testlib::OnBackends<BatchesTest> {};
PLR_INSTANTIATE_ON_BACKENDS(BatchOpsTest);

// The accepted range is 1 to 65533, and an id in use is refused unless it equals the second
// argument, the batch's own id: with batch 7 on file, {7, 0} fails and {7, 7} passes. The id is
// passed as a long long, so 70000 is seen as too large; cut to 16 bits it would be 4464 and look
// valid.
TEST_P(BatchOpsTest, BatchIdsAreCheckedBeforeSaving) {
  AddBatch(7);
  struct Case {
    long long id;
    std::uint16_t except;
    bool ok;
  } const cases[] = {{0, 0, false},     {1, 0, true},      {65533, 0, true}, {65534, 0, false},
                     {65535, 0, false}, {70000, 0, false}, {7, 0, false},    {7, 7, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(batches::CheckBatchId(c.id, c.except).empty(), c.ok);
  }
  EXPECT_EQ(batches::CheckBatchId(7, 0), "Batch 7 already exists. Please enter another batch number.");

  // A new batch takes the position after the highest one; a duplicate is refused with nothing written.
  AddBatch(3, "ADM", 0, "", 40);
  pd::INBATCHRecord batch;
  batch.BatchID = 9;
  batch.UserID = "ADM";
  ASSERT_TRUE(batches::InsertBatch(batch).ok);
  // The position 40 + 1 is also written back into the caller's record, not only to the file.
  EXPECT_EQ(batch.SortID, 41u);
  EXPECT_EQ(Batch(9).SortID, 41u);
  batch = {};
  batch.BatchID = 9;
  EXPECT_FALSE(batches::InsertBatch(batch).ok);
  // Batches 7, 3 and 9; the refused second 9 added no row.
  EXPECT_EQ(BatchOrder().size(), 3u);
}

TEST_P(BatchOpsTest, ChangingTheBatchIdMovesItsUnpostedTicketsOfBothSets) {
  AddBatch(5);
  const std::uint32_t a = AddTicket(FirstTicketSet(), 5);
  const std::uint32_t posted = AddTicket(FirstTicketSet(), 5, true);
  const std::uint32_t b = AddTicket(SecondTicketSet(), 5);
  pd::Access.INBATCH.Clear();
  pd::INB.BatchID = 5;
  ASSERT_EQ(pd::Access.INBATCH.Fetch("KeyBatchID"), data::Status::kOk);
  // The image has to be taken before BatchID is edited below, because it stands for the record as
  // it was read. The old id is passed to ChangeBatch separately, since the record already holds 6
  // by then.
  const data::RecordImage asRead = pd::Access.INBATCH.Snapshot();
  pd::INB.BatchID = 6;
  ASSERT_TRUE(batches::ChangeBatch(pd::INB, 5, asRead).ok);
  EXPECT_EQ(Ticket(FirstTicketSet(), a).BatchID, 6);
  // The posted ticket keeps number 5 even though no batch 5 remains. The last check shows that: a
  // batch that isn't found reads back with BatchID 0.
  EXPECT_EQ(Ticket(FirstTicketSet(), posted).BatchID, 5);
  EXPECT_EQ(Ticket(SecondTicketSet(), b).BatchID, 6);
  EXPECT_EQ(Batch(6).BatchID, 6);
  EXPECT_EQ(Batch(5).BatchID, 0);
}

// BatchOrder gives pairs of position and batch id; this keeps the ids in list order, and Positions
// keeps the other half.
std::vector<std::uint16_t> Ids(const std::vector<std::pair<std::uint32_t, std::uint16_t>>& order) {
  std::vector<std::uint16_t> ids;
  for (auto& o : order) ids.push_back(o.second);
  return ids;
}
std::vector<std::uint32_t> Positions(const std::vector<std::pair<std::uint32_t, std::uint16_t>>& order) {
  std::vector<std::uint32_t> p;
  for (auto& o : order) p.push_back(o.first);
  return p;
}

// The cases build on each other, so their order matters: each starts from the list the one before
// left. From 1 2 4 5 3, moving 4 up gives 1 4 2 5 3, and moving 1 down then gives 4 1 2 5 3. A
// move past either end succeeds with moved false. The positions stay 1 to 5 throughout; only the
// ids change places.
TEST_P(BatchOpsTest, ManualOrder) {
  for (std::uint16_t id = 1; id <= 5; ++id) AddBatch(id);
  struct Case {
    std::uint16_t batch;
    MoveType type;
    std::vector<std::uint16_t> after;
    bool moved;
  } const cases[] = {
      {1, MoveType::kUp, {1, 2, 3, 4, 5}, false},  {5, MoveType::kDown, {1, 2, 3, 4, 5}, false},
      {1, MoveType::kTop, {1, 2, 3, 4, 5}, false}, {5, MoveType::kBottom, {1, 2, 3, 4, 5}, false},
      {3, MoveType::kTop, {3, 1, 2, 4, 5}, true},  {3, MoveType::kBottom, {1, 2, 4, 5, 3}, true},
      {4, MoveType::kUp, {1, 4, 2, 5, 3}, true},   {1, MoveType::kDown, {4, 1, 2, 5, 3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.batch) + " type " + std::to_string(static_cast<int>(c.type)));
    const batches::OrderOutcome o = batches::MoveBatch(c.batch, c.type);
    EXPECT_TRUE(o.ok) << o.message;
    EXPECT_EQ(o.moved, c.moved);
    const auto order = BatchOrder();
    EXPECT_EQ(Ids(order), c.after);
    EXPECT_EQ(Positions(order), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  }
}

TEST_P(BatchOpsTest, ManualOrderKeepsGappedPositionsAndRollsBackWhenBusy) {
  AddBatch(1, "ADM", 0, "", 10);
  AddBatch(2, "ADM", 0, "", 20);
  AddBatch(3, "ADM", 0, "", 30);
  // Batches 3 and 2 exchange positions 30 and 20; nothing is renumbered to close the gaps.
  EXPECT_TRUE(batches::MoveBatch(3, MoveType::kUp).ok);
  EXPECT_EQ(BatchOrder(), (std::vector<std::pair<std::uint32_t, std::uint16_t>>{{10, 1}, {20, 3}, {30, 2}}));

  // Another user holds the files past the 1 s timeout: the move is refused and nothing changes.
  batches::OrderOutcome o;
  {
    const OtherUserHoldsBatches held;
    o = batches::MoveBatch(2, MoveType::kTop);
  }
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(BatchOrder(), (std::vector<std::pair<std::uint32_t, std::uint16_t>>{{10, 1}, {20, 3}, {30, 2}}));
}

// A ticket with a plain line, a serialized line, an assembly with a serialized component, and a note.
struct Fixture {
  std::uint32_t ticket = 0;
  std::uint32_t assembly = 0;
  std::uint32_t serial = 0;
  std::uint32_t part = 0;
};

// Tests start with batches 1 and 2 empty and nothing taken from stock, then fill them through Make
// and compare the committed quantity with what its tickets should hold.
class TicketOpsTest : public testlib::OnBackends<BatchesTest> {
 protected:
  // One ticket commits 13 BOLT: 2 + 5 on its own lines and 6 on the assembly's line, which isn't
  // multiplied by the assembly quantity of 3. The serials carry the ticket id, so two tickets of
  // one set never ask for the same one.
  Fixture Make(const domain::TicketFileSet& set, std::uint16_t batch) {
    Fixture f;
    f.ticket = AddTicket(set, batch, false, "A");
    AddLine(set, f.ticket, "BOLT", "WH", "A1", "2");
    AddLine(set, f.ticket, "BOLT", "WH", "A1", "5");
    AddLine(set, f.ticket, "SAW", "WH", "A1", "1", "Job", "SN-" + std::to_string(f.ticket));
    f.assembly = AddAssembly(set, f.ticket, "KIT", "3", "WH", "A1");
    AddLine(set, f.ticket, "BOLT", "WH", "A1", "6", "", "", f.assembly);
    AddLine(set, f.ticket, "SAW", "WH", "A1", "1", "", "SN-P" + std::to_string(f.ticket), f.assembly);
    AddNote(std::string(set.notesOwner), std::to_string(f.ticket));
    return f;
  }
  void SetUp() override {
    BatchesTest::SetUp();
    AddItem("BOLT");
    AddItem("SAW", true);
    AddItem("KIT");
    AddStock("BOLT", "WH", "A1", "100");
    AddStock("SAW", "WH", "A1", "4");
    // These match the serials Make builds for ticket ids 1 to 4; a test that needs higher ids
    // needs more layers here.
    for (int i = 1; i <= 4; ++i) {
      AddLayer("SAW", "WH", "A1", "1", 100, "SN-" + std::to_string(i));
      AddLayer("SAW", "WH", "A1", "1", 100, "SN-P" + std::to_string(i));
    }
    AddBatch(1);
    AddBatch(2);
  }
  std::int64_t NotesRows() { return Rows<pd::NOTESRecord>(pd::NOTESSchema()); }
};

PLR_INSTANTIATE_ON_BACKENDS(TicketOpsTest);

TEST_P(TicketOpsTest, DeleteTicketAndBatchTakeBackEverything) {
  // Both sets draw on the same stock, so the first pass must give everything back or the 26
  // expected at the start of the second would be wrong.
  for (const domain::TicketFileSet* set : {&FirstTicketSet(), &SecondTicketSet()}) {
    SCOPED_TRACE(set->headerFile);
    const Fixture f = Make(*set, 1);
    const Fixture g = Make(*set, 1);
    EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(26));
    ExpectInvariant();
    ASSERT_TRUE(batches::DeleteTicket(*set, f.ticket, false).ok);
    EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(13));
    EXPECT_EQ(Ticket(*set, f.ticket).TicketID, 0u);
    EXPECT_TRUE(LinesOf(*set, f.ticket).empty());
    ExpectInvariant();
    int deleted = 0;
    const std::uint32_t posted = AddTicket(*set, 1, true);
    ASSERT_TRUE(batches::DeleteBatchTickets(*set, 1, true, &deleted).ok);
    // Only g is counted: f is already gone and the posted ticket stays.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(Ticket(*set, g.ticket).TicketID, 0u);
    EXPECT_EQ(Ticket(*set, posted).TicketID, posted);
    EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(0));
    EXPECT_EQ(NotesRows(), 0);
    ExpectInvariant();
  }
  // Every serial is free again.
  for (const auto& layer : Layers("SAW")) {
    EXPECT_TRUE(layer.Status.IsBlank());
    EXPECT_EQ(layer.DetailID, 0u);
  }
}

TEST_P(TicketOpsTest, CopyCommitsWithoutSerialsAndCopiesAssemblies) {
  const domain::TicketFileSet& set = SecondTicketSet();
  const Fixture f = Make(set, 1);
  std::vector<std::uint32_t> made;
  ASSERT_TRUE(batches::CopyTickets(set, {f.ticket}, 2, &made).ok);
  ASSERT_EQ(made.size(), 1u);
  const auto copy = Ticket(set, made[0]);
  EXPECT_EQ(copy.BatchID, 2);
  EXPECT_EQ(copy.TicketNumber, Ticket(set, f.ticket).TicketNumber);
  const auto lines = LinesOf(set, made[0]);
  // LinesOf returns the ticket's three own lines; the two component lines are reached through the
  // assembly below.
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& l : lines) EXPECT_EQ(l.SerialID, 0u);
  domain::TicketFiles files(set);
  const auto assemblies = files.AssembliesOf(made[0]);
  ASSERT_EQ(assemblies.size(), 1u);
  EXPECT_EQ(files.LinesOfAssembly(assemblies[0].RecordID).size(), 2u);
  // The copy commits its own 13 on top of the original's 13, and its note is a second row.
  EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(26));
  EXPECT_EQ(NotesRows(), 2);
  ExpectInvariant();

  // Move: the tickets follow with their lines; nothing else changes.
  ASSERT_TRUE(batches::MoveTickets(set, {f.ticket}, 2).ok);
  // The copy made above plus the ticket just moved.
  EXPECT_EQ(TicketsOf(set, 2).size(), 2u);
  EXPECT_EQ(LinesOf(set, f.ticket).size(), 3u);
  ExpectInvariant();
}

TEST_P(TicketOpsTest, TransferWritesNothingWhenItCannotStart) {
  const domain::TicketFileSet& set = FirstTicketSet();
  const Fixture f = Make(set, 1);
  // Each of the three calls has to wait out the held files, so a short timeout keeps the test
  // quick. The longer one is set again before the checks read the files.
  data::Company::SetBusyTimeout(std::chrono::milliseconds(200));
  batches::Outcome copy, move, del;
  {
    const OtherUserHoldsBatches held;
    copy = batches::CopyTickets(set, {f.ticket}, 2);
    move = batches::MoveTickets(set, {f.ticket}, 2);
    del = batches::DeleteTicket(set, f.ticket, false);
  }
  data::Company::SetBusyTimeout(std::chrono::milliseconds(5000));
  EXPECT_FALSE(copy.ok);
  EXPECT_FALSE(move.ok);
  EXPECT_FALSE(del.ok);
  EXPECT_FALSE(copy.message.empty());
  EXPECT_TRUE(TicketsOf(set, 2).empty());
  EXPECT_EQ(Ticket(set, f.ticket).BatchID, 1);
  ExpectInvariant();
}

TEST_P(TicketOpsTest, ACopyFailingPartWayRollsBackEverything) {
  const domain::TicketFileSet& set = FirstTicketSet();
  const Fixture f = Make(set, 1);
  // The second ticket id does not exist: the copy of the first is rolled back with it.
  const batches::Outcome o = batches::CopyTickets(set, {f.ticket, 999999}, 2);
  EXPECT_FALSE(o.ok);
  // The message shows that the copy stopped at reading the missing ticket, so it had got past the
  // first one.
  EXPECT_NE(o.message.find("Getting INTicket"), std::string::npos) << o.message;
  EXPECT_TRUE(TicketsOf(set, 2).empty());
  // Had the first copy survived, this would be 26.
  EXPECT_EQ(Committed("BOLT", "WH", "A1"), Decimal(13));
  ExpectInvariant();
}

}  // namespace
}  // namespace plr::in::testing
