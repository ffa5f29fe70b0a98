/*
 * Generates whole demo companies with GenerateCompany, opens them as company databases and checks
 * them from outside: equal content for equal options, agreement between tables, costing, posting,
 * and what a failed or killed run leaves on disk. Reading goes through global state: Company::Open
 * attaches a folder, ForEachRow steps one Access file, and the callback reads that file's record
 * buffer (INM, INTD, INPU and so on), which the next row overwrites. So a company has to be open
 * before its rows are read, and whatever is needed later is copied into maps and sets first. The
 * DemoTest cases share two companies generated once for the suite; the other suites make folders
 * of their own.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "platform/data/company.h"
#include "platform/data/schema.h"
#include "plrin/domain/batches/claims.h"
#include "plrin/domain/costing/costing.h"
#include "plrin/domain/posting/posting.h"
#include "plrin/domain/stock/stock_invariant.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/posting.h"
#include "tools/demo/demo.h"
#include "tools/tests/demo_test_util.h"

namespace plr::demo {
namespace {

namespace fs = std::filesystem;
using data::Status;
using testutil::ForEachRow;
using testutil::FreshFolder;
using testutil::Place;
using namespace plr::plrdata;  // NOLINT(google-build-using-namespace): record buffers and Access

// FNV-1a over every field of every row, in file order.
std::uint64_t Checksum(data::FileManager& file) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const std::string& s) {
    // Without the cast, a byte above 0x7F would be negative where char is signed, and its sign
    // extension would flip the upper bits of h as well.
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;  // the byte's value
    // A fixed byte closes each field, so that moving text between neighbours changes the sum:
    // "ab","c" and "a","bc" would otherwise hash alike.
    h = (h ^ 0x1F) * 1099511628211ull;
  };
  ForEachRow(file, [&] {
    // The getters read the file's buffer, which ForEachRow has just filled with the current row;
    // numbers and texts alike are hashed in their string form.
    for (const auto& field : file.Schema().fields) mix(data::detail::ValueAsString(field.get(file.Buffer())));
  });
  return h;
}

// Row counts and checksums by schema name. The maps hold copies, so a snapshot stays usable after
// its company is closed and another is opened.
struct Snapshot {
  std::map<std::string, std::int64_t> rows;
  std::map<std::string, std::uint64_t> sums;
};

// Opens the folder, measures it and closes it again. Since Access is shared by the whole process,
// two companies can only be compared by taking one snapshot after the other.
Snapshot Take(const fs::path& folder) {
  Snapshot s;
  EXPECT_EQ(data::Company::Open(folder, {.create = false}), Status::kOk);
  // A file has to be listed here for the comparison of two companies to cover it.
  for (data::FileManager* file : {&Access.INMASTER, &Access.INPRICE, &Access.INVENDOR, &Access.INITEM,
                                  &Access.INPURCH, &Access.INTKDET, &Access.INTICKET, &Access.INSERIAL}) {
    s.rows[file->Schema().name] = file->Records();
    s.sums[file->Schema().name] = Checksum(*file);
  }
  data::Company::Close();
  return s;
}

class DemoTest : public ::testing::Test {
 protected:
  // Both companies come from default options, which is what lets a test demand identical content.
  // The members are static because gtest builds a new fixture object for each test, while this
  // runs once for the suite.
  static void SetUpTestSuite() {
    first_ = new fs::path(FreshFolder("first"));
    second_ = new fs::path(FreshFolder("second"));
    summary_ = new DemoSummary(GenerateCompany(*first_, DemoOptions{}));
    GenerateCompany(*second_, DemoOptions{});
  }
  static void TearDownTestSuite() {
    // The company is closed before its folder is deleted.
    data::Company::Close();
    std::error_code ec;
    // The parent goes too, since FreshFolder created it for this one company. The error_code
    // overload reports a failed deletion through ec instead of throwing out of the teardown.
    fs::remove_all(first_->parent_path(), ec);
    fs::remove_all(second_->parent_path(), ec);
    delete first_;
    delete second_;
    delete summary_;
  }
  // Runs after an early ASSERT return as well, so the next test does not begin with this one's
  // company still open.
  void TearDown() override { data::Company::Close(); }

  // Set in SetUpTestSuite and freed in TearDownTestSuite; tests may dereference these only between
  // the two.
  static fs::path* first_;
  static fs::path* second_;
  static DemoSummary* summary_;
};
fs::path* DemoTest::first_ = nullptr;
fs::path* DemoTest::second_ = nullptr;
DemoSummary* DemoTest::summary_ = nullptr;

TEST_F(DemoTest, SmallCompanyIsCompleteAndTheSameEveryTime) {
  EXPECT_TRUE(fs::exists(*first_ / "company.db"));
  EXPECT_TRUE(fs::exists(*first_ / kReadyMarker));
  // Nothing is left beside the company: no work folder, no database journal.
  for (const auto& entry : fs::directory_iterator(first_->parent_path())) {
    // The parent may hold nothing but the company, so a test that generates beside it has to leave
    // no trace there.
    EXPECT_EQ(entry.path().filename().string(), "first");
  }
  EXPECT_FALSE(fs::exists(*first_ / "company.db-wal"));

  // The plan gives the expected counts for the same options. They are compared with the summary
  // the generator returned and, further down, with the rows really stored, so a correct report
  // over missing rows still fails.
  const DemoPlan plan = PlanFor(DemoOptions{});
  EXPECT_EQ(summary_->rows.at("INMASTER"), plan.items);
  EXPECT_EQ(summary_->rows.at("INTKDET"), static_cast<std::int64_t>(plan.ticketLines));

  const Snapshot a = Take(*first_);
  const Snapshot b = Take(*second_);
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(a.sums, b.sums);
  EXPECT_EQ(a.rows.at("INMASTER"), plan.items);
  EXPECT_EQ(a.rows.at("INTKDET"), static_cast<std::int64_t>(plan.ticketLines));
}

// Item ids, categories and vendors are gathered into sets or maps first; the files that refer to
// them are then walked and each reference looked up.
TEST_F(DemoTest, ItemRowsBelongToItemsAndIdsAreUnique) {
  ASSERT_EQ(data::Company::Open(*first_, {.create = false}), Status::kOk);
  std::map<std::string, std::string> types;  // item -> assembly type
  std::set<std::string> categories;
  ForEachRow(Access.DROPLIST, [&] {
    if (DPL.FieldName == "INM Category") categories.insert(DPL.StringVal.str());
  });
  bool serialized = false;
  ForEachRow(Access.INMASTER, [&] {
    // emplace leaves an existing key alone and returns false in second, which is how a repeated
    // item id shows up. The id sets further down use insert in the same way.
    EXPECT_TRUE(types.emplace(INM.ItemID.str(), INM.AssemblyType.str()).second) << INM.ItemID.str();
    EXPECT_TRUE(categories.count(INM.Category.str())) << INM.ItemID.str() << " " << INM.Category.str();
    serialized = serialized || INM.Serialized != 0;
  });
  EXPECT_TRUE(serialized);
  std::map<std::string, int> kinds;
  // Counts items per assembly type. A type that no item has reads as 0 through operator[] below,
  // so the check fails instead of throwing.
  for (const auto& [id, type] : types) ++kinds[type];
  EXPECT_GT(kinds["A"], 0);
  EXPECT_GT(kinds["B"], 0);

  ForEachRow(Access.INPRICE, [&] { EXPECT_TRUE(types.count(INP.ItemID.str())) << INP.ItemID.str(); });
  ForEachRow(Access.INVENDOR, [&] { EXPECT_TRUE(types.count(INV.ItemID.str())) << INV.ItemID.str(); });
  ForEachRow(Access.INCNVRT, [&] { EXPECT_TRUE(types.count(INC.ItemID.str())) << INC.ItemID.str(); });
  ForEachRow(Access.INASMBLY, [&] {
    // Inside the lambda ASSERT_TRUE leaves only this row's call, and the walk goes on. It has to
    // come before types[...] on the next line, which would insert an unknown id and let later
    // lookups of it succeed.
    ASSERT_TRUE(types.count(INA.ItemID.str())) << INA.ItemID.str();
    EXPECT_NE(types[INA.ItemID.str()], "N") << INA.ItemID.str();
    EXPECT_TRUE(types.count(INA.MemberItemID.str())) << INA.MemberItemID.str();
  });
  // Vendor prices name vendors that exist; price levels are named.
  std::set<std::uint32_t> vendors;
  ForEachRow(Access.APVENDOR, [&] { vendors.insert(APV.VendorID); });
  ForEachRow(Access.INVENDOR, [&] { EXPECT_TRUE(vendors.count(INV.VendorID)) << INV.VendorID; });
  int levels = 0;
  ForEachRow(Access.POLIMITS, [&] { levels += POL.Report == "PriceLevels" ? 1 : 0; });
  EXPECT_EQ(levels, 4);

  std::set<std::uint32_t> details;
  std::set<std::uint32_t> tickets;
  ForEachRow(Access.INTKDET, [&] { EXPECT_TRUE(details.insert(INTD.DetailID).second) << INTD.DetailID; });
  ForEachRow(Access.INTICKET, [&] { EXPECT_TRUE(tickets.insert(INT.TicketID).second) << INT.TicketID; });
  std::set<std::string> serialTexts;
  ForEachRow(Access.INSERIAL,
             [&] { EXPECT_TRUE(serialTexts.insert(INS.SerialNo.str()).second) << INS.SerialNo.str(); });

  // Exactly one user without any right to change inventory data: the read-only user.
  int readOnly = 0;
  bool admin = false;
  ForEachRow(Access.USERFILE, [&] {
    // The flag alone is not enough: a user marked read-only who still has MaintainItems or
    // MaintainLocations set is not counted.
    readOnly += USR.InventoryReadOnly != 0 && USR.MaintainItems == 0 && USR.MaintainLocations == 0 ? 1 : 0;
    admin = admin || (USR.UserID == "ADM" && USR.MaintainItems == 1 && USR.MaintainLocations == 1 &&
                      USR.ItemTabRights == "11111111");
  });
  EXPECT_EQ(readOnly, 1);
  EXPECT_TRUE(admin);

  // Setting the order starts the walk and TryNext loads the first row into SYS; the checks below
  // read that buffer.
  ASSERT_EQ(Access.SYSTEMS.SetFileOrder(), Status::kOk);
  ASSERT_EQ(Access.SYSTEMS.TryNext(), Status::kOk);
  EXPECT_EQ(SYS.CostingMethod, "F");
  EXPECT_GT(SYS.NextTicketNumber, 1000u);
}

TEST_F(DemoTest, AFailedRunRemovesItsWorkAndReopensTheCurrentCompany) {
  // A company is open before the run, so that the end of the test can tell whether the failed
  // generation gave it back.
  ASSERT_EQ(data::Company::Open(*first_, {.create = false}), Status::kOk);
  const fs::path target = first_->parent_path() / "interrupted";
  DemoOptions options;
  int calls = 0;
  options.progress = [&calls](const std::string&) {
    // The first two progress calls pass and the third throws, so the run breaks off after it has
    // started. The exception must come out as a DemoError that still carries the original text.
    if (++calls == 3) throw std::runtime_error("disk full");
  };
  try {
    GenerateCompany(target, options);
    ADD_FAILURE() << "the generation went through";
  } catch (const DemoError& e) {
    EXPECT_NE(std::string(e.what()).find("disk full"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(target));
  // Looking at the whole parent finds a leftover work folder whatever its name.
  for (const auto& entry : fs::directory_iterator(first_->parent_path())) {
    EXPECT_EQ(entry.path().filename().string(), "first");
  }
  EXPECT_TRUE(data::Company::IsOpen());
  EXPECT_EQ(data::Company::Folder(), *first_);
  // Reading a count shows that the reopened files can be used, beyond the folder name being right.
  EXPECT_GT(Access.INMASTER.Records(), 0);
}

// Recomputes the same quantities from several sides: item totals from stock rows, stock from cost
// layers, commitments from ticket lines. Comparisons by place run in both directions, so a place
// known to one side only is found too.
TEST_F(DemoTest, StockRowsLayersAndCommitmentsAgree) {
  ASSERT_EQ(data::Company::Open(*first_, {.create = false}), Status::kOk);
  std::set<std::pair<std::string, std::string>> areas;
  std::map<std::string, char> locationTypes;
  // A blank type is stored as a space, which then fails the comparison with exactly T and W
  // instead of indexing into an empty string.
  ForEachRow(Access.INLOC,
             [&] { locationTypes[INL.LocationID.str()] = INL.Type.str().empty() ? ' ' : INL.Type.str()[0]; });
  ForEachRow(Access.INBIN, [&] {
    EXPECT_TRUE(locationTypes.count(INBN.LocationID.str())) << INBN.LocationID.str();
    areas.emplace(INBN.LocationID.str(), INBN.BinID.str());
  });
  std::set<char> types;
  for (const auto& [id, type] : locationTypes) types.insert(type);
  EXPECT_EQ(types, (std::set<char>{'T', 'W'}));

  std::map<Place, core::Decimal> stock, committed, open;
  std::map<std::string, core::Decimal> itemStock, itemCommitted;
  ForEachRow(Access.INITEM, [&] {
    const Place p{INI.ItemID.str(), INI.LocationID.str(), INI.BinID.str()};
    EXPECT_TRUE(areas.count({INI.LocationID.str(), INI.BinID.str()}))
        << INI.LocationID.str() << "/" << INI.BinID.str();
    // Places are assigned while items are summed: one INITEM row is expected per place, and an
    // item's figure is the total over its places. Rows of 3 and 4 in two bins must give an OnHand
    // of 7.
    stock[p] = INI.Quantity;
    committed[p] = INI.Committed;
    itemStock[INI.ItemID.str()] += INI.Quantity;
    itemCommitted[INI.ItemID.str()] += INI.Committed;
  });
  ForEachRow(Access.INMASTER, [&] {
    EXPECT_EQ(core::Decimal(INM.OnHand), itemStock[INM.ItemID.str()]) << INM.ItemID.str();
    EXPECT_EQ(core::Decimal(INM.Committed), itemCommitted[INM.ItemID.str()]) << INM.ItemID.str();
  });

  // Open cost layers hold exactly the stock of their place; reservations name unposted lines.
  std::map<std::uint32_t, std::uint32_t> reservedBy;  // line -> serial
  // What a layer still holds is its quantity less the part used: 10 received and 4 used leave 6.
  // Layers of the same place add up.
  ForEachRow(Access.INPURCH, [&] {
    open[{INPU.ItemID.str(), INPU.LocationID.str(), INPU.BinID.str()}] +=
        core::Decimal(INPU.Quantity) - core::Decimal(INPU.QuantityUsed);
    if (INPU.Status == "T") reservedBy[INPU.DetailID] = INPU.SerialNo;
  });
  // A stocked place without layers gets a fresh zero from open[place], so it passes only if its
  // stock is zero as well.
  for (const auto& [place, qty] : stock) EXPECT_EQ(open[place], qty) << std::get<0>(place);
  // The other direction: layers at a place with no stock row must be used up completely.
  for (const auto& [place, qty] : open)
    EXPECT_TRUE(qty == core::Decimal(0) || stock.count(place)) << std::get<0>(place);

  // Committed quantities are the extended quantities of the unposted pick ticket and component lines.
  std::map<std::uint32_t, bool> unposted;  // ticket -> a pick ticket (not an adjustment) that is unposted
  std::set<std::string> sources;
  // False stands for two cases, a posted ticket and any ticket of the adjustment batch; neither
  // contributes commitments below.
  ForEachRow(Access.INTICKET,
             [&] { unposted[INT.TicketID] = INT.Posted == 0 && INT.BatchID != kAdjustmentBatchID; });
  std::map<std::uint32_t, std::uint32_t> assemblyTicket;
  ForEachRow(Access.INASHD, [&] { assemblyTicket[INAH.RecordID] = INAH.TicketID; });
  std::map<Place, core::Decimal> lineCommitments;
  int reservedLines = 0;
  ForEachRow(Access.INTKDET, [&] {
    // A component line finds its ticket through its assembly header: with AssemblyID 12, the
    // TicketID of INASHD record 12 decides. at() throws if that header does not exist, which fails
    // the test.
    const std::uint32_t ticket = INTD.AssemblyID != 0 ? assemblyTicket.at(INTD.AssemblyID) : INTD.TicketID;
    ASSERT_TRUE(unposted.count(ticket)) << INTD.DetailID;
    // Lines that commit nothing only contribute their source, for the check at the end that each
    // kind of history occurs.
    if (!unposted[ticket]) {
      sources.insert(INTD.Source.str());
      return;
    }
    lineCommitments[{INTD.ItemID.str(), INTD.LocationFrom.str(), INTD.BinFrom.str()}] += INTD.ExtQuantity;
    if (INTD.SerialID != 0) {
      ++reservedLines;
      // A line that no layer is reserved for reads 0 here, which cannot equal its nonzero
      // SerialID.
      EXPECT_EQ(reservedBy[INTD.DetailID], INTD.SerialID) << INTD.DetailID;
    }
  });
  for (const auto& [place, qty] : committed) EXPECT_EQ(lineCommitments[place], qty) << std::get<0>(place);
  for (const auto& [place, qty] : lineCommitments) EXPECT_TRUE(committed.count(place)) << std::get<0>(place);
  // The loop above starts from the lines, so it cannot see a layer reserved for a line that is
  // posted, absent or without a serial. Such a layer makes the map larger than the count.
  EXPECT_EQ(static_cast<int>(reservedBy.size()), reservedLines);
  for (const char* source : {"TIK", "INV", "A/P", "A/R", "C/S", ""})  // "": unposted adjustments
    EXPECT_TRUE(sources.count(source)) << source;
}

// The item's average cost is what the library's costing makes of its open layers (the standard cost
// when none is open): the generator figures costs with the same decimal arithmetic.
TEST_F(DemoTest, AverageCostsAreTheLibrarysCostingOfTheOpenLayers) {
  ASSERT_EQ(data::Company::Open(*first_, {.create = false}), Status::kOk);
  struct Costs {
    double average;
    double standard;
  };
  std::map<std::string, Costs> items;
  // The costs are copied out first, so the costing calls below run outside the INMASTER walk and
  // cannot disturb its position or buffer.
  ForEachRow(Access.INMASTER, [&] { items[INM.ItemID.str()] = {INM.AverageCost, INM.StandardCost}; });
  int withLayers = 0;
  for (const auto& [id, costs] : items) {
    const std::optional<core::Decimal> average =
        in::domain::OpenLayersAverage(in::domain::LoadCostLayers(id));
    // Without open layers there is no average and the standard cost takes its place. Stored
    // doubles go through FromDouble with the same 4 on both sides, so decimals are compared and
    // not binary fractions.
    const core::Decimal expected = average.value_or(core::Decimal::FromDouble(costs.standard, 4));
    EXPECT_EQ(core::Decimal::FromDouble(costs.average, 4), expected) << id;
    if (average) ++withLayers;
  }
  // Keeps the test from passing on the standard cost fallback alone.
  EXPECT_GT(withLayers, 0);
}

// Every cross-reference of the history points at a row of the same item: a cost layer reserved by a
// line names that line, a sold unit's layer names its receivables line, and each line carries the
// layer's serial.
TEST_F(DemoTest, CostLayersNameLinesOfTheirOwnItem) {
  ASSERT_EQ(data::Company::Open(*first_, {.create = false}), Status::kOk);
  struct Line {
    std::string item;
    std::uint32_t serial;
  };
  // Two maps, because a DetailID is looked up in one of two files and the same number may occur in
  // both.
  std::map<std::uint32_t, Line> ticketLines, receivablesLines;
  ForEachRow(Access.INTKDET, [&] { ticketLines[INTD.DetailID] = {INTD.ItemID.str(), INTD.SerialID}; });
  ForEachRow(Access.ARDETAIL, [&] { receivablesLines[ARD.DetailID] = {ARD.ItemID.str(), ARD.SerialID}; });
  int sold = 0, reserved = 0;
  ForEachRow(Access.INPURCH, [&] {
    // A layer with DetailID 0 names no line, so there is nothing to follow.
    if (INPU.DetailID == 0) return;
    // The reserved quantity decides which file the DetailID belongs to: nonzero means a ticket
    // line, zero a receivables line.
    const bool isReserved = !core::Decimal(INPU.QuantityReserved).IsZero();
    const auto& lines = isReserved ? ticketLines : receivablesLines;
    const auto line = lines.find(INPU.DetailID);
    ASSERT_NE(line, lines.end()) << INPU.ItemID.str() << " layer " << INPU.PurchaseID;
    EXPECT_EQ(line->second.item, INPU.ItemID.str()) << "layer " << INPU.PurchaseID;
    EXPECT_EQ(line->second.serial, INPU.SerialNo) << "layer " << INPU.PurchaseID;
    ++(isReserved ? reserved : sold);
  });
  EXPECT_GT(sold, 0);
}

// Posting a batch of the demo leaves every item's figures those of its stock rows: the quantity on
// hand and the commitments the posting released move on the item as on its rows, so the available
// quantity every window and report shows (on hand - committed) stays true.
TEST(DemoPostingTest, PostingABatchKeepsEveryItemsAvailableQuantity) {
  // Posting changes the data, so this test works on a company of its own and not on the shared
  // ones.
  const fs::path folder = FreshFolder("posted");
  GenerateCompany(folder, DemoOptions{});
  ASSERT_EQ(data::Company::Open(folder, {.create = false}), Status::kOk);
  // The batch is claimed for the same user and number that the posting request names below.
  ASSERT_EQ(in::batches::ClaimBatch(1, "ADM"), in::batches::ClaimResult::kDone);
  // The commitments as they stood before posting; the last walk compares against them to see which
  // items had some released.
  std::map<std::string, core::Decimal> committedBefore;
  ForEachRow(Access.INMASTER, [&] { committedBefore[INM.ItemID.str()] = INM.Committed; });
  siblings::PostingRequest request;
  request.type = kPostPickTickets;
  request.batches = {1};
  request.date = core::MakeDate(12, 15, 2026);
  request.user = "ADM";
  const siblings::PostingResult posted = in::posting::Post(request);
  ASSERT_TRUE(posted.ok) << posted.message;
  EXPECT_GT(posted.tickets, 0);

  std::map<std::string, core::Decimal> onHand, committed;
  ForEachRow(Access.INITEM, [&] {
    onHand[INI.ItemID.str()] += INI.Quantity;
    committed[INI.ItemID.str()] += INI.Committed;
  });
  int released = 0;
  ForEachRow(Access.INMASTER, [&] {
    const std::string item = INM.ItemID.str();
    EXPECT_EQ(core::Decimal(INM.OnHand), onHand[item]) << item;
    EXPECT_EQ(core::Decimal(INM.Committed), committed[item]) << item;
    const core::Decimal shown = core::Decimal(INM.OnHand) - core::Decimal(INM.Committed);
    EXPECT_EQ(shown, onHand[item] - committed[item])
        << item << ": the item shows " << shown.ToString() << " available, its stock rows "
        << (onHand[item] - committed[item]).ToString();
    // Counts items whose commitment fell: 5 before and 2 after adds one, an unchanged 5 adds
    // nothing. Without this count the equalities above would also hold for a posting that released
    // nothing.
    released += core::Decimal(INM.Committed) < committedBefore[item] ? 1 : 0;
  });
  EXPECT_GT(released, 10) << "the batch released the commitments of many items";
  const in::domain::StockInvariantReport invariant = in::domain::CheckStockInvariant();
  EXPECT_TRUE(invariant.ok()) << invariant.Text();
  data::Company::Close();
  std::error_code ec;
  fs::remove_all(folder.parent_path(), ec);
}

// With the custom size, the counts given must come out exactly, both in the returned summary and
// in the rows read back from the database.
TEST(DemoCustomTest, CountsAreExactlyThoseAsked) {
  const fs::path folder = FreshFolder("custom");
  DemoOptions options;
  options.size = DemoSize::kCustom;
  options.items = 60;
  options.ticketLines = 750;
  const DemoSummary summary = GenerateCompany(folder, options);
  EXPECT_EQ(summary.rows.at("INMASTER"), 60);
  EXPECT_EQ(summary.rows.at("INTKDET"), 750);
  ASSERT_EQ(data::Company::Open(folder, {.create = false}), Status::kOk);
  EXPECT_EQ(Access.INMASTER.Records(), 60);
  EXPECT_EQ(Access.INTKDET.Records(), 750);
  data::Company::Close();
  std::error_code ec;
  fs::remove_all(folder.parent_path(), ec);
}

// A run killed in the middle of moving its company into the folder (replacing an old one) leaves a
// whole database, old or new, and no ready marker; the next run, without --replace, makes it again.
TEST(DemoSwitchTest, ACutOffSwitchLeavesAWholeDatabaseAndTheNextRunMakesItAgain) {
  // Only the fresh parent is wanted; the folder "x" itself is never made.
  const fs::path base = FreshFolder("x").parent_path();
  DemoOptions small;
  small.size = DemoSize::kCustom;
  small.items = 40;
  small.ticketLines = 100;
  int n = 0;
  // These texts must match the generator's progress lines exactly, since the child picks its
  // moment to die by comparing them.
  for (const std::string step : {"Replacing the company database", "Marking the company ready"}) {
    SCOPED_TRACE(step);
    const fs::path target = base / ("company" + std::to_string(++n));
    // A finished company has to be in place first, so that the child's run is a replacement.
    GenerateCompany(target, small);
    // The run to be killed happens in a child process, so the signal ends that process and the
    // test carries on.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      DemoOptions again = small;
      again.seed = 7;
      again.replace = true;
      again.progress = [&step](const std::string& line) {
        // SIGKILL cannot be caught, so no destructor or handler tidies up; the folder stays as it
        // was at this step.
        if (line == step) ::raise(SIGKILL);
      };
      // The child must not fall back into the test runner. Exceptions are swallowed, and _exit
      // ends the process without running exit handlers or flushing stream buffers copied from the
      // parent.
      try {
        GenerateCompany(target, again);
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that never reached the step ends through _exit(0) and is not signalled, so a renamed
    // progress line fails here instead of passing unnoticed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run was not cut off at this step";
    EXPECT_FALSE(fs::exists(target / kReadyMarker));
    ASSERT_EQ(data::Company::Open(target, {.create = false}), Status::kOk);
    // The old and the new company both have 40 items, so the count holds whichever of the two the
    // kill left behind.
    EXPECT_EQ(Access.INMASTER.Records(), 40) << "a whole company is there";
    data::Company::Close();
    // small leaves replace at its default; the run has to go through on the strength of the
    // missing marker.
    EXPECT_NO_THROW(GenerateCompany(target, small));
    EXPECT_TRUE(fs::exists(target / kReadyMarker));
  }
  std::error_code ec;
  fs::remove_all(base, ec);
}

// Each refused request must throw a DemoError, and the listing of the base folder at the end shows
// that none of them left anything.
TEST(DemoFailureTest, RefusesWhatItCannotDoAndLeavesNothingBehind) {
  const fs::path base = FreshFolder("x").parent_path();
  const fs::path file = base / "a-file";
  { std::ofstream(file) << "not a folder"; }
  // First the target's parent is a regular file, then the target itself is one; no company folder
  // can be made in either case.
  EXPECT_THROW(GenerateCompany(file / "company", DemoOptions{}), DemoError);
  EXPECT_THROW(GenerateCompany(file, DemoOptions{}), DemoError);

  DemoOptions tooSmall;
  tooSmall.size = DemoSize::kCustom;
  tooSmall.items = 10;
  EXPECT_THROW(GenerateCompany(base / "tiny", tooSmall), DemoError);
  EXPECT_FALSE(fs::exists(base / "tiny"));

  // A folder that already holds a company is left alone.
  const fs::path existing = base / "existing";
  fs::create_directories(existing);
  { std::ofstream(existing / "company.db") << "someone's company"; }
  EXPECT_THROW(GenerateCompany(existing, DemoOptions{}), DemoError);
  std::ifstream in(existing / "company.db");
  std::string content;
  std::getline(in, content);
  // The throw alone would not show that the file survived, so its text is read back.
  EXPECT_EQ(content, "someone's company");
  EXPECT_FALSE(fs::exists(existing / kReadyMarker));

  if (::geteuid() != 0) {  // permissions do not bind root
    const fs::path locked = base / "locked";
    fs::create_directories(locked);
    // Read and execute without write: the folder can be listed, but nothing can be created in it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(GenerateCompany(locked / "company", DemoOptions{}), DemoError);
    // Access is restored before the folder is inspected and later removed.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(locked));
  }
  std::set<std::string> expected = {"a-file", "existing"};
  // Uses the same condition as the block above, since "locked" exists only when that block ran.
  if (::geteuid() != 0) expected.insert("locked");
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(base)) left.insert(entry.path().filename().string());
  // Comparing the complete listing also catches leftovers whose names the test could not foresee.
  EXPECT_EQ(left, expected);
  std::error_code ec;
  fs::remove_all(base, ec);
}

}  // namespace
}  // namespace plr::demo
