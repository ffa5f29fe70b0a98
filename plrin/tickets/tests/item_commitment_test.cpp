// The item's committed quantity moves with its stock rows': every write of a line's commitment
// (save, change, delete, tickets moved, copied and deleted, assemblies and bundles with their
// components, posting's release) moves INM:Committed by what it moved INI:Committed, so the
// available quantity every window and report shows (INM:OnHand - INM:Committed) stays true, and
// what another library committed at the item stays as it was. Both ticket file sets, both backends.
#include <gtest/gtest.h>

#include <functional>

#include "plrin/domain/batches/ticket_ops.h"
#include "plrin/domain/posting/posting.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "plrin/tests/posting_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/posting.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using domain::TicketFiles;
using domain::TicketLine;

// BOLT and NUT, 100 on hand each at their home areas, with 7 and 4 committed by another library at
// the item alone; KIT is a bundle (2 BOLT, 3 NUT a kit), ASM an assembly (1 BOLT, 2 NUT a unit).
class ItemCommitmentTest : public PostingSetTest {
 protected:
  void SetUp() override {
    BatchesTest::SetUp();
    if (HasFatalFailure()) return;
    SetSystem(0, 0, 0, 0, "F");
    AddItem("BOLT", false, "WH", "A1");
    AddItem("NUT", false, "WH", "B2");
    AddItem("KIT", false, "WH", "A1");
    AddItem("ASM", false, "WH", "A1");
    SetItem("KIT", [](pd::INMASTERRecord& i) { i.AssemblyType = "B"; });
    SetItem("ASM", [](pd::INMASTERRecord& i) { i.AssemblyType = "A"; });
    AddComponent("KIT", "BOLT", 2);
    AddComponent("KIT", "NUT", 3);
    AddComponent("ASM", "BOLT", 1);
    AddComponent("ASM", "NUT", 2);
    for (const char* item : {"BOLT", "NUT"}) {
      AddStock(item, "WH", item == std::string("BOLT") ? "A1" : "B2", "100");
      SetItem(item, [](pd::INMASTERRecord& i) { i.OnHand = 100; });
    }
    AddOtherCommitment("BOLT", "7");
    AddOtherCommitment("NUT", "4");
    AddBatch(1, "ADM", 0, "ADM");  // claimed for posting
    AddBatch(2);
  }

  static void SetItem(const std::string& id, const std::function<void(pd::INMASTERRecord&)>& change) {
    pd::INMASTERRecord row;
    data::FileManager file(pd::INMASTERSchema(), row);
    row.ItemID = id;
    ASSERT_EQ(file.TryFetch("KeyItemID"), data::Status::kOk);
    change(row);
    ASSERT_EQ(file.TryUpdate(), data::Status::kOk) << data::LastError().Message();
  }

  // The available quantities the item windows and reports show for BOLT and NUT; and the invariant,
  // with the other library's commitments still as they were.
  void ExpectAvailable(const char* bolt, const char* nut) {
    EXPECT_EQ(ItemAvailable("BOLT"), Decimal::FromString(bolt));
    EXPECT_EQ(ItemAvailable("NUT"), Decimal::FromString(nut));
    ExpectInvariant({{"BOLT", Decimal(7)}, {"NUT", Decimal(4)}});
  }

  // A pick ticket of batch 1 whose bundle header KIT (quantity 2) has its components generated from
  // the parts list: 4 BOLT and 6 NUT.
  std::uint32_t BundleHeader(std::uint32_t ticket) {
    const std::uint32_t kit = AddAssembly(Set(), ticket, "KIT", "2", "WH", "A1");
    TicketFiles files(Set());
    EXPECT_EQ(files.FetchAssembly(kit), data::Status::kOk);
    domain::AssemblyHeader& header = files.assembly();
    (Set().bundleByFilled ? header.Filled : header.Bundle) = 1;
    header.DetailType = "Job";
    header.JobID = "J1";
    header.CostCode = "100M";
    EXPECT_EQ(files.Assemblies().TryUpdate(), data::Status::kOk);
    const domain::AssemblyHeader stored = header;
    const domain::TicketOutcome o = domain::GenerateComponents(files, stored);
    EXPECT_TRUE(o.ok()) << o.message;
    return kit;
  }

  // An assembly ticket of batch 1 building `qty` ASM, its components generated from the parts list.
  std::uint32_t BuildAssembly(const char* qty) {
    const std::uint32_t build = AddTicket(Set(), 1, false, "A");
    const std::uint32_t id = AddAssembly(Set(), build, "ASM", qty, "WH", "A1");
    TicketFiles files(Set());
    EXPECT_EQ(files.FetchAssembly(id), data::Status::kOk);
    const domain::AssemblyHeader header = files.assembly();
    EXPECT_TRUE(domain::GenerateComponents(files, header).ok());
    return id;
  }
};

INSTANTIATE_TEST_SUITE_P(BothSets, ItemCommitmentTest, testlib::SetsOnBackends(), testlib::SetOnBackendName);

TEST_P(ItemCommitmentTest, SavingChangingAndDeletingALineMoveTheItem) {
  ExpectAvailable("93", "96");
  const std::uint32_t ticket = AddTicket(Set(), 1);
  TicketFiles files(Set());
  TicketLine line;
  line.TicketID = ticket;
  line.Type = "Job";
  line.ItemID = "BOLT";
  line.LocationFrom = "WH";
  line.BinFrom = "A1";
  line.Quantity = 5;
  line.ExtQuantity = 5;
  ASSERT_TRUE(domain::SaveLine(files, line).ok());
  ExpectAvailable("88", "96");

  line.Quantity = 3;
  line.ExtQuantity = 3;
  ASSERT_TRUE(domain::SaveLine(files, line).ok());
  ExpectAvailable("90", "96");

  // Another item and area: the whole commitment leaves BOLT for NUT.
  line.ItemID = "NUT";
  line.BinFrom = "B2";
  ASSERT_TRUE(domain::SaveLine(files, line).ok());
  ExpectAvailable("93", "93");

  ASSERT_TRUE(domain::DeleteLine(files, line.DetailID).ok());
  ExpectAvailable("93", "96");
}

TEST_P(ItemCommitmentTest, TicketsMovedCopiedAndDeletedMoveTheItem) {
  const std::uint32_t ticket = AddTicket(Set(), 1);
  AddLine(Set(), ticket, "BOLT", "WH", "A1", "5");
  BundleHeader(ticket);
  ExpectAvailable("84", "90");

  ASSERT_TRUE(batches::MoveTickets(Set(), {ticket}, 2).ok);
  ExpectAvailable("84", "90");

  std::vector<std::uint32_t> copies;
  ASSERT_TRUE(batches::CopyTickets(Set(), {ticket}, 1, &copies).ok);
  ASSERT_EQ(copies.size(), 1u);
  ExpectAvailable("75", "84");

  ASSERT_TRUE(batches::DeleteTicket(Set(), copies[0], false).ok);
  ExpectAvailable("84", "90");
  ASSERT_TRUE(batches::DeleteBatchTickets(Set(), 2, false).ok);
  ExpectAvailable("93", "96");
}

TEST_P(ItemCommitmentTest, AssembliesAndBundlesCommitTheirComponentsOnTheItem) {
  // Assemblies to be built: ASM x 2 generates 2 BOLT and 4 NUT.
  const std::uint32_t asm1 = BuildAssembly("2");
  ASSERT_FALSE(HasFailure());
  ExpectAvailable("91", "92");
  TicketFiles files(Set());

  // Three to build: the components take 3 BOLT and 6 NUT.
  ASSERT_TRUE(domain::SetAssemblyQuantity(files, asm1, Decimal(3)).ok());
  ExpectAvailable("90", "90");
  // Back to one through the assembly form.
  ASSERT_EQ(files.FetchAssembly(asm1), data::Status::kOk);
  domain::AssemblyHeader one = files.assembly();
  one.Quantity = 1;
  ASSERT_TRUE(domain::SaveAssembly(files, one, "", files.assembly()).ok());
  ExpectAvailable("92", "94");
  // A component line added on the component form: 5 NUT a unit.
  TicketLine extra;
  extra.AssemblyID = asm1;
  extra.ItemID = "NUT";
  extra.LocationFrom = "WH";
  extra.BinFrom = "B2";
  extra.Quantity = 5;
  extra.ExtQuantity = 5;
  ASSERT_TRUE(domain::SaveLine(files, extra).ok());
  ExpectAvailable("92", "89");

  // A bundle on a pick ticket: KIT x 2 takes 4 BOLT and 6 NUT.
  const std::uint32_t pick = AddTicket(Set(), 1);
  const std::uint32_t kit = BundleHeader(pick);
  ExpectAvailable("88", "83");

  ASSERT_TRUE(domain::DeleteAssembly(files, kit).ok());
  ExpectAvailable("92", "89");
  ASSERT_TRUE(domain::DeleteAssembly(files, asm1).ok());
  ExpectAvailable("93", "96");
}

// Posting batch 1 releases what its lines committed on the item as on its rows and takes the stock
// off both: the item shows what is left to promise, the other library's 7 and 4 and batch 2's line
// still held.
TEST_P(ItemCommitmentTest, PostingABatchReleasesOnTheItem) {
  const std::uint32_t ticket = AddTicket(Set(), 1);
  AddLine(Set(), ticket, "BOLT", "WH", "A1", "5");
  AddLine(Set(), ticket, "NUT", "WH", "B2", "2", "Location", "", 0, "TRUCK", "T1");
  BundleHeader(ticket);
  BuildAssembly("1");
  ASSERT_FALSE(HasFailure());
  const std::uint32_t kept = AddTicket(Set(), 2);
  AddLine(Set(), kept, "BOLT", "WH", "A1", "1");
  // BOLT: 5 + 4 + 1 + 1 held; NUT: 2 + 6 + 2.
  ExpectAvailable("82", "86");

  const siblings::PostingResult r = Post(pd::kPostPickTickets);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.tickets, 2);
  // BOLT: 10 used, 1 still held by batch 2; NUT: 8 used (the transfer's 2 stay in stock).
  EXPECT_EQ(Item("BOLT").OnHand, Decimal(90));
  EXPECT_EQ(ItemCommitted("BOLT"), Decimal(8));
  EXPECT_EQ(Item("NUT").OnHand, Decimal(92));
  EXPECT_EQ(ItemCommitted("NUT"), Decimal(4));
  EXPECT_EQ(ItemAvailable("ASM"), Decimal(1));
  ExpectAvailable("82", "88");
}

}  // namespace
}  // namespace plr::in::testing
