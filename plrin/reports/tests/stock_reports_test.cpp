// The stock report families on small companies with known figures, as tables: stock status,
// reorder, serial tracking and by job, ranking for every measure; their runs to the previewer
// (page dump and export rows) and the browses' differences from the pattern (the Print menu, the
// serial report choice, the serial form's stored range).
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <QImage>

#include "platform/core/datetime.h"
#include "platform/core/value.h"
#include "platform/data/file_manager.h"
#include "platform/report/output.h"
#include "platform/report/page_picture.h"
#include "platform/report/render/render.h"
#include "platform/report/run_folder.h"
#include "platform/ui/window.h"
#include "plrin/report_frame/system_output.h"
#include "plrin/reports/count_worksheet.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/stock_reports.h"
#include "plrin/reports/tests/reports_fixture.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/files/suite.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/golden.h"

namespace plr::in::reports::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;

// Figures are given as text so that decimals are exact and don't pass through a double.
Decimal D(const char* s) {
  return Decimal::FromString(s);
}
// Rounds first and then prints with the same number of places, so an expected text has fixed
// trailing zeros: 12 with the default four places reads "12.0000".
std::string T(const Decimal& d, int places = 4) {
  return d.Round(places).ToString(places);
}

template <typename Rec>
void Insert(const data::FileSchema& schema, const std::function<void(Rec&)>& fill) {
  // The record is primed before the caller's function fills it, so ids that a test sets itself,
  // such as ticket 1 or ledger transaction 70, replace anything priming put there. The other
  // fixtures point at those ids.
  Rec row;
  data::FileManager f(schema, row);
  ASSERT_EQ(f.PrimeRecord(), data::Status::kOk);
  fill(row);
  ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
}

// Records what a run previewed (page dump, export rows) and, when STOCK_REPORT_PICTURES names a
// folder, leaves the first page as a PNG and the pages as a PDF there for looking at.
class Output : public SystemReportOutput {
 public:
  // Stands in for the user at the previewer: it keeps the page dump and answers with "export
  // rows", which is how a single run gives the tests both the pages and the rows. Pictures are
  // written only when the environment variable is set and the test gave the run a name.
  report::PreviewChoice Preview(const report::PreviewRequest& request) override {
    previewed = report::DumpPages(request.pages);
    pages = request.pages.size();
    if (const char* dir = std::getenv("STOCK_REPORT_PICTURES"); dir != nullptr && !name.empty()) {
      const std::filesystem::path folder = dir;
      std::filesystem::create_directories(folder);
      const report::PagePicture page = report::ReadPageFile(request.pages.front());
      report::RenderPageImage(page, 96).save(QString::fromStdString((folder / (name + ".png")).string()));
      SystemReportOutput::WritePdf(request.pages, folder / (name + ".pdf"), name);
    }
    // Without exportRows the run would not hand its rows to Export below, and the row comparisons
    // would have nothing to read.
    report::PreviewChoice choice;
    choice.exportRows = true;
    return choice;
  }
  report::OutputResult Export(const std::vector<std::string>& r) override {
    rows = r;
    return report::OutputResult::Ok();
  }
  report::OutputResult Print(const report::PrintJob&) override {
    // Only counts the jobs, so nothing reaches a printer and a test can tell a direct print from a
    // preview.
    ++printed;
    return report::OutputResult::Ok();
  }
  std::string previewed, name;
  std::vector<std::string> rows;
  std::size_t pages = 0;
  int printed = 0;
};

// Base of the stock report tests: adds short row writers to the company fixture and installs an
// output that records what a run produces. Figures are checked through the Compute functions, and
// whole reports through Run and Rows.
class StockReportsTest : public ReportsTest {
 public:
  // Writes an active item with unit EA and the description "Item" plus its id; fill runs last, so
  // a test states only what differs, for example Active = 0.
  void Item(const std::string& id, const std::function<void(pd::INMASTERRecord&)>& fill = {}) {
    Insert<pd::INMASTERRecord>(pd::INMASTERSchema(), [&](pd::INMASTERRecord& r) {
      r.ItemID = id;
      r.Description = "Item " + id;
      r.Unit = "EA";
      r.Active = 1;
      if (fill) fill(r);
    });
  }
  // A ticket header; a period of 0 leaves the period to its ledger transaction.
  void Ticket(std::uint32_t id, core::Date date, bool posted, int period = 0) {
    Insert<pd::INTICKETRecord>(pd::INTICKETSchema(), [&](pd::INTICKETRecord& t) {
      t.TicketID = id;
      t.Date = date;
      t.Posted = posted ? 1 : 0;
      t.FiscalPeriod = static_cast<std::uint16_t>(period);
    });
  }
  // Stores a set for the given report family, with Unreconciled ticked. AddSet's own family is
  // overwritten here, and the caller's fill comes last, so the reorder and ranking runs can turn
  // Unreconciled off again.
  std::uint32_t Set(const std::string& family, const std::function<void(pd::POLIMITSRecord&)>& fill = {}) {
    return AddSet("Test set", [&](pd::POLIMITSRecord& s) {
      s.Report = family;
      s.Unreconciled = 1;
      if (fill) fill(s);
    });
  }
  // Runs a report over a set to the previewer with export.
  int Run(const std::function<int(bool)>& report, std::uint32_t set, const std::string& name = "") {
    // The report finds its set through this global, which holds the set's id as text, so it has to
    // be written before the report is called.
    pd::REPORTFILTER = std::to_string(set);
    output_.name = name;
    // The script is queued before the report starts because the driver answers the progress window
    // while the report is running; one timer step is planned for it.
    driver_.In("ReportProgress").Timer();
    const int response = report(true);
    // Steps left in the script mean that a window expected by the test did not open, so leftovers
    // count as a failure.
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    return response;
  }
  // Joins the exported rows with a line break after each. By default it skips the first three,
  // which are the company name, the report's title and an empty row; Rows(0) gives them too.
  std::string Rows(std::size_t from = 3) const {
    std::string out;
    for (std::size_t i = from; i < output_.rows.size(); ++i) out += output_.rows[i] + "\n";
    return out;
  }
  // Declared before install_, which refers to it: members are destroyed in reverse order, so the
  // output is uninstalled before it disappears.
  Output output_;
  report::ScopedReportOutput install_{output_};
};

// --- stock status ---

void StockFixture(StockReportsTest& t) {
  // Two stock rows: on hand 5 and 3; the item's 8 on hand, 2 committed, 10 on order.
  t.Item("BOLT", [](pd::INMASTERRecord& r) {
    // Available is on hand less committed, 8 - 2 = 6. It belongs to the item, so both BOLT rows
    // are expected to show 6 and 10 on order beside their own 5 and 3.
    r.OnHand = D("8");
    r.Committed = D("2");
    r.OnOrder = D("10");
    r.Location = "WH";
    r.Category = "HARDWARE";
  });
  t.AddStock("BOLT", "WH", "A1", "5");
  t.AddStock("BOLT", "YARD", "B1", "3");
  // No stock rows; default location WH.
  t.Item("NUT", [](pd::INMASTERRecord& r) {
    // With no stock row, NUT can appear only when items without stock are asked for, and then with
    // the item's own figures: 4 on hand at WH.
    r.OnHand = D("4");
    r.Location = "WH";
    r.Bin = "A2";
    r.Category = "HARDWARE";
  });
  // Stock only in the yard; default location WH, or the yard.
  t.Item("PIPE", [](pd::INMASTERRecord& r) {
    // PIPE and CAP differ in their default location only. Limited to WH, PIPE is listed from its
    // item record while CAP, whose default is the yard, stays out.
    r.OnHand = D("2");
    r.Location = "WH";
    r.Category = "PLUMBING";
  });
  t.AddStock("PIPE", "YARD", "B1", "2");
  t.Item("CAP", [](pd::INMASTERRecord& r) {
    r.OnHand = D("6");
    r.Location = "YARD";
    r.Category = "PLUMBING";
  });
  t.AddStock("CAP", "YARD", "B2", "6");
  t.Item("VALVE", [](pd::INMASTERRecord& r) {
    // The item record has no on-hand quantity, so its stock row shows 1 on hand but 0 available.
    r.Active = 0;
    r.Category = "PLUMBING";
  });
  t.AddStock("VALVE", "WH", "A1", "1");
  // A stock row of an item not on file; a full 25-character id above "ZZZ..."; lower case.
  t.AddStock("GHOST", "WH", "A1", "7");
  t.Item("ZZZZZZZZZZZZZZZZZZZZZZZZZ", [](pd::INMASTERRecord& r) { r.OnHand = D("1"); });
  t.AddStock("ZZZZZZZZZZZZZZZZZZZZZZZZZ", "WH", "A1", "1");
  // A zero stock row is still a row: washer is expected in the lists with 0 on hand.
  t.Item("washer", [](pd::INMASTERRecord& r) { r.OnHand = D("0"); });
  t.AddStock("washer", "WH", "A1", "0");
}

// Flattens the lines to item@location=on hand/on order/available, so a whole result compares as
// one string and a difference in order shows as well.
std::string StatusLines(const std::vector<StockStatusLine>& lines) {
  std::string out;
  for (const StockStatusLine& l : lines) {
    out += l.item + "@" + l.location + "=" + T(l.onHand, 0) + "/" + T(l.onOrder, 0) + "/" +
           T(l.available, 0) + " ";
  }
  return out;
}

// Runs one fixture through a table of limits. The order expected is by item id in byte order,
// which puts the lower-case washer after the row of Zs.
TEST_F(StockReportsTest, StockStatusLines) {
  StockFixture(*this);
  struct Case {
    const char* name;
    std::function<void(StockStatusLimits&)> limits;
    const char* lines;
  };
  const std::vector<Case> cases = {
      {"all, inactive included",
       {},
       "BOLT@WH=5/10/6 BOLT@YARD=3/10/6 CAP@YARD=6/0/6 GHOST@WH=7/0/0 PIPE@YARD=2/0/2 VALVE@WH=1/0/0 "
       "ZZZZZZZZZZZZZZZZZZZZZZZZZ@WH=1/0/1 washer@WH=0/0/0 "},
      {"inactive excluded; a missing item still listed",
       [](StockStatusLimits& l) { l.includeInactive = false; },
       "BOLT@WH=5/10/6 BOLT@YARD=3/10/6 CAP@YARD=6/0/6 GHOST@WH=7/0/0 PIPE@YARD=2/0/2 "
       "ZZZZZZZZZZZZZZZZZZZZZZZZZ@WH=1/0/1 washer@WH=0/0/0 "},
      {"items without stock at their default location",
       [](StockStatusLimits& l) { l.itemsWithoutStock = true; },
       "BOLT@WH=5/10/6 BOLT@YARD=3/10/6 CAP@YARD=6/0/6 GHOST@WH=7/0/0 NUT@WH=4/0/4 PIPE@YARD=2/0/2 "
       "VALVE@WH=1/0/0 "
       "ZZZZZZZZZZZZZZZZZZZZZZZZZ@WH=1/0/1 washer@WH=0/0/0 "},
      {"location WH: PIPE (default WH) listed by its item, CAP (default YARD) not",
       [](StockStatusLimits& l) {
         // Both options work together here: items without stock are judged by their default
         // location once a location range is set.
         l.itemsWithoutStock = true;
         l.locations = {true, "WH", "WH"};
       },
       "BOLT@WH=5/10/6 GHOST@WH=7/0/0 NUT@WH=4/0/4 PIPE@WH=2/0/2 VALVE@WH=1/0/0 "
       "ZZZZZZZZZZZZZZZZZZZZZZZZZ@WH=1/0/1 "
       "washer@WH=0/0/0 "},
      {"locations from X, blank To open",
       [](StockStatusLimits& l) {
         // WH sorts below X, so only the yard rows remain; the blank To puts no upper end on the
         // range.
         l.locations = {true, "X", ""};
       },
       "BOLT@YARD=3/10/6 CAP@YARD=6/0/6 PIPE@YARD=2/0/2 "},
      {"items from P, blank To open",
       [](StockStatusLimits& l) {
         // The open end also lets in the 25 Zs and the lower-case id, both of which an upper end
         // made of a few capital Zs would cut off.
         l.items = {true, "P", ""};
       },
       "PIPE@YARD=2/0/2 VALVE@WH=1/0/0 ZZZZZZZZZZZZZZZZZZZZZZZZZ@WH=1/0/1 washer@WH=0/0/0 "},
      {"item range off ignores a stored range",
       [](StockStatusLimits& l) {
         // The first member switches the range on. While it is false the stored P to Q has no
         // effect and the result equals that of the first case.
         l.items = {false, "P", "Q"};
       },
       "BOLT@WH=5/10/6 BOLT@YARD=3/10/6 CAP@YARD=6/0/6 GHOST@WH=7/0/0 PIPE@YARD=2/0/2 VALVE@WH=1/0/0 "
       "ZZZZZZZZZZZZZZZZZZZZZZZZZ@WH=1/0/1 washer@WH=0/0/0 "},
      {"one category leaves the missing item out",
       [](StockStatusLimits& l) {
         // GHOST has no item record and so no category to match, which is why a category range
         // drops it although no other limit would.
         l.categories = {true, "HARDWARE", "HARDWARE"};
       },
       "BOLT@WH=5/10/6 BOLT@YARD=3/10/6 "},
      {"From above To finds nothing",
       [](StockStatusLimits& l) {
         l.items = {true, "Q", "B"};
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StockStatusLimits limits;
    // Set before the case's own change, so a case can switch it off, as the second one does.
    limits.includeInactive = true;
    if (c.limits) c.limits(limits);
    EXPECT_EQ(StatusLines(ComputeStockStatus(limits)), c.lines);
  }
}

TEST_F(StockReportsTest, StockStatusRunCountsItemQuantitiesOnce) {
  StockFixture(*this);
  const std::uint32_t set = Set("IN Stock", [](pd::POLIMITSRecord& s) {
    // In a stock set the PO number fields hold the item range and the cost code fields the
    // location range, as the parameter rows at the end of the export show.
    s.SelectedPONumbers = 1;
    s.POFrom = "BOLT";
    s.POTo = "CAP";
    s.SelectedCostCodes = 1;
    // CostCodeTo is left blank, so the range runs from A without an end and the parameter row
    // reads "A TO".
    s.CostCodeFrom = "A";
  });
  EXPECT_EQ(Run(PrintStockStatus, set, "stock_status"), 1);
  // BOLT has two stock rows, but its 10 on order and 6 available count once in the totals. Total
  // quantity is on hand plus on order: 5 + 3 + 10 = 18, not 28.
  EXPECT_EQ(Rows(0),
            "Brookside Supply\nStock Status Report\n\n\t\t\t\tUnit of\tQuantity\tQuantity\tQuantity\tTotal\n"
            "Item ID\tLocation\tArea\tDescription\tMeasure\tOn Hand\tOn Order\tAvailable\tQuantity\n"
            "BOLT\tWH\tA1\tItem BOLT\tEA\t5.0000\n"
            "BOLT\tYARD\tB1\tItem BOLT\tEA\t3.0000\n"
            "\t\t\tTotals for Item BOLT:\t\t8.0000\t10.0000\t6.0000\t18.0000\n"
            "CAP\tYARD\tB2\tItem CAP\tEA\t6.0000\n"
            "\t\t\tTotals for Item CAP:\t\t6.0000\t0.0000\t6.0000\t6.0000\n"
            "\nReport Parameters:\nInventory > Reports > Inventory Stock Status\nReport Title: Test set\n"
            "Selected Items: BOLT TO CAP\nSelected Locations: A TO\n");
  EXPECT_NE(output_.previewed.find("Totals for Item BOLT:"), std::string::npos) << output_.previewed;
  EXPECT_NE(output_.previewed.find("18.0000"), std::string::npos);
  // The whole page, so a layout change shows as a reviewed difference (PLR_UPDATE_GOLDEN=1).
  EXPECT_TRUE(testlib::MatchesGolden(output_.previewed,
                                     testlib::SourceFile("plrin/reports/tests/golden/stock_status.txt")));
}

// --- reorder ---

TEST_F(StockReportsTest, ReorderQuantityNeeded) {
  // Inputs for one item. Needed is the reorder point less on hand and on order: for A, 10 - (4 +
  // 3) = 3. An item is listed only if it has a reorder point and needs more than 0, so C stays out
  // despite its -5 on hand.
  struct Row {
    const char* item;
    const char* point;
    const char* onHand;
    const char* onOrder;
    const char* committed;
    bool active;
  };
  const std::vector<Row> rows = {
      {"A", "10", "4", "3", "0", true},  // needed 3
      {"B", "10", "6", "4", "0", true},  // needed 0: not listed
      {"C", "0", "-5", "0", "0", true},  // no reorder point
      {"D", "5", "-2", "0", "1", true},  // total -2, needed 7, available -3
      {"E", "5", "3", "0", "9", true},   // committed never makes an item print: needed 2, available -6
      {"F", "5", "0", "0", "0", false},  // inactive
      {"ZZZZZZZZZZZZZZZZZZZZZZZZZ", "1", "0", "0", "0", true},
  };
  for (const Row& r : rows) {
    Item(r.item, [&](pd::INMASTERRecord& m) {
      m.ReOrderLevel = D(r.point);
      m.OnHand = D(r.onHand);
      m.OnOrder = D(r.onOrder);
      m.Committed = D(r.committed);
      m.Active = r.active ? 1 : 0;
    });
  }
  // Lists what a reorder run would print, with or without inactive items; only F, which needs 5,
  // differs between the two calls.
  auto lines = [](bool inactive) {
    StockStatusLimits l;
    l.includeInactive = inactive;
    std::string out;
    for (const ReorderLine& x : ComputeReorder(l)) {
      out += x.item + " total " + T(x.total, 0) + " needed " + T(x.needed, 0) + " available " +
             T(x.available, 0) + "; ";
    }
    return out;
  };
  EXPECT_EQ(
      lines(false),
      "A total 7 needed 3 available 4; D total -2 needed 7 available -3; E total 3 needed 2 available -6; "
      "ZZZZZZZZZZZZZZZZZZZZZZZZZ total 0 needed 1 available 0; ");
  EXPECT_EQ(
      lines(true),
      "A total 7 needed 3 available 4; D total -2 needed 7 available -3; E total 3 needed 2 available -6; "
      "F total 0 needed 5 available 0; ZZZZZZZZZZZZZZZZZZZZZZZZZ total 0 needed 1 available 0; ");
  const std::uint32_t set = Set("IN Reorder", [](pd::POLIMITSRecord& s) {
    // Turns off the flag that Set ticks, which is what gives the "Inactive Items Excluded" row
    // below.
    s.Unreconciled = 0;
    s.SelectedPONumbers = 1;
    s.POFrom = "A";
    s.POTo = "A";
  });
  EXPECT_EQ(Run(PrintReorder, set, "reorder"), 1);
  EXPECT_EQ(Rows(3),
            "\t\tUnit of\tQuantity\tQuantity\tQuantity\tTotal\tMinimum\tQuantity\n"
            "Item ID\tDescription\tMeasure\tOn Hand\tOn Order\tAvailable\tQuantity\tReorder Point\tNeeded\n"
            "A\tItem A\tEA\t4.0000\t3.0000\t4.0000\t7.0000\t10.00\t3.0000\n"
            "\nReport Parameters:\nInventory > Reports > Item Reorder Report\nReport Title: Test set\n"
            "Selected Items: A TO A\nInactive Items Excluded\n");
  // A set that selects nothing prints nothing and answers 2.
  const std::uint32_t none = Set("IN Reorder", [](pd::POLIMITSRecord& s) {
    // B is in range but needs nothing, so the run has no line to print. The notice still counts
    // all 7 items on file, not just the one in the range.
    s.SelectedPONumbers = 1;
    s.POFrom = "B";
    s.POTo = "B";
  });
  pd::REPORTFILTER = std::to_string(none);
  driver_.In("ReportProgress").Timer();
  // The notice waits for a button, so its answer has to be queued before the report is called.
  driver_.Answer("&OK");
  EXPECT_EQ(PrintReorder(true), 2);
  EXPECT_EQ(driver_.messages().back().request.text, "Your Limits have excluded all 7 records!");
}

// --- ranking ---

class RankingTest : public StockReportsTest {
 protected:
  // Builds three active items whose prices, costs and sales differ enough to tell the ranking
  // measures apart, plus an inactive one. The base SetUp has to run first, since it opens the
  // company that the rows go into.
  void SetUp() override {
    StockReportsTest::SetUp();
    Costing("F");
    // HAMMER: price 20; open layers 1 March at 8 and 1 May at 12; standard 9, average 10, last 11.
    Item("HAMMER", [](pd::INMASTERRecord& r) {
      r.Category = "TOOLS";
      r.StandardCost = 9;
      r.AverageCost = 10;
      r.LastCost = D("11");
    });
    // Two price levels for HAMMER only. SAW and DRILL have no level 2 price, so a level 2 ranking
    // also checks that such items stay in the list.
    AddPrice("HAMMER", 1, "20");
    AddPrice("HAMMER", 2, "18");
    // The May layer is written before the March one, so file order and date order differ. Method F
    // is expected to take 12 from May and L to take 8 from March.
    Layer("HAMMER", core::MakeDate(5, 1, 2024), 12.0);
    Layer("HAMMER", core::MakeDate(3, 1, 2024), 8.0);
    // SAW: no category, no layers (standard cost 30), price 50.
    Item("SAW", [](pd::INMASTERRecord& r) { r.StandardCost = 30; });
    AddPrice("SAW", 1, "50");
    // DRILL: no price row, standard cost 40.
    Item("DRILL", [](pd::INMASTERRecord& r) {
      // No price gives a unit price of 0, a target profit of 0 - 40 = -40 and a target margin of
      // 0, as there is no price to divide by.
      r.Category = "TOOLS";
      r.StandardCost = 40;
    });
    Item("OLD", [](pd::INMASTERRecord& r) {
      r.Active = 0;
      r.StandardCost = 1;
    });
    Insert<pd::GLTRANSRecord>(pd::GLTRANSSchema(), [](pd::GLTRANSRecord& g) {
      // The sale lines that carry 70 lead to this row, and through it ticket 1 gets period 3.
      g.RecordID = 70;
      g.FiscalPeriod = D("3");
      g.PeriodText = "MAR";
    });
    Ticket(1, core::MakeDate(3, 10, 2025), true, 0);  // no period: gets 3 from its ledger transaction
    Ticket(2, core::MakeDate(2, 10, 2025), true, 2);
    Ticket(3, core::MakeDate(3, 10, 2025), false, 0);  // unposted: neither counted nor repaired
    // Each sale's line carries its net sales value; its unit cost is the cost of what left.
    Sale(1, "HAMMER", "2", "2", "50", 70);
    // Together with the line above, HAMMER sells 2 + 1 = 3 units for 50 + 30 = 80.
    Sale(1, "HAMMER", "1", "0", "30", 70);  // extended quantity 0 counts the quantity
    Sale(2, "SAW", "2", "2", "120", 0);
    Sale(1, "DRILL", "1", "1", "100", 70);
    // Belongs to the unposted ticket 3; if it were counted, HAMMER would show 8 units instead of
    // 3.
    Sale(3, "HAMMER", "5", "5", "495", 70);
    Sale(1, "OLD", "1", "1", "5", 70);
  }
  // Changes the costing method on the first system record, or adds a record if there is none. A
  // test can therefore call it again and again and still have a single record.
  void Costing(const char* letter) {
    pd::SYSTEMSRecord sys;
    data::FileManager f(pd::SYSTEMSSchema(), sys);
    // TryNext reads along an order, so one must be chosen first; file order will do, as just the
    // first record is wanted.
    f.SetFileOrder();
    if (f.TryNext() == data::Status::kOk) {
      sys.CostingMethod = letter;
      ASSERT_EQ(f.TryUpdate(), data::Status::kOk);
      return;
    }
    ASSERT_EQ(f.PrimeRecord(), data::Status::kOk);
    sys.CostingMethod = letter;
    ASSERT_EQ(f.Insert(), data::Status::kOk);
  }
  // Writes a purchase of 10 with no used quantity set, so the layer counts as open and can supply
  // a unit cost.
  void Layer(const char* item, core::Date date, double cost) {
    Insert<pd::INPURCHRecord>(pd::INPURCHSchema(), [&](pd::INPURCHRecord& l) {
      l.ItemID = item;
      l.Date = date;
      l.Quantity = D("10");
      l.UnitCost = cost;
    });
  }
  // Writes a receivables line on a ticket. The fixed unit cost of 7.25 matches no expected figure:
  // cost of goods sold comes from the costing method, so HAMMER has 3 x 12 = 36.
  void Sale(std::uint32_t ticket, const char* item, const char* qty, const char* ext, const char* net,
            std::uint32_t gl) {
    Insert<pd::INTKDETRecord>(pd::INTKDETSchema(), [&](pd::INTKDETRecord& l) {
      l.TicketID = ticket;
      l.ItemID = item;
      l.Source = "A/R";
      l.Quantity = D(qty);
      l.ExtQuantity = D(ext);
      l.UnitCost = 7.25;
      l.NetSalesPrice = D(net);
      l.GLTransID = gl;
    });
  }
  // Reads the ticket through a manager of its own, so the answer is what is stored on file and not
  // something a calculation still holds in memory.
  int Period(std::uint32_t ticket) {
    pd::INTICKETRecord t;
    data::FileManager f(pd::INTICKETSchema(), t);
    t.TicketID = ticket;
    EXPECT_EQ(f.TryFetch("KeyTicketID"), data::Status::kOk);
    return t.FiscalPeriod;
  }
};

std::string Order(const Ranking& r) {
  std::string out;
  for (const RankingLine& l : r.lines) out += l.item + " ";
  return out;
}

// For HAMMER the target is 20 - 12 = 8, or 8 / 20 = 40%. Actual profit is 80 - 36 = 44, or 44 / 80
// = 55%, and the variance is 55 - 40 = 15 points.
TEST_F(RankingTest, FiguresOfEachItem) {
  RankingLimits limits;
  const Ranking r = ComputeRanking(limits);
  // price cost | target profit margin | sold revenue cogs | gross profit margin | variance
  std::map<std::string, std::string> rows;
  // A map keyed by item makes this comparison independent of the ranking order, which has a test
  // of its own.
  for (const RankingLine& l : r.lines) {
    rows[l.item] = T(l.unitPrice, 2) + " " + T(l.unitCost, 2) + " | " + T(l.targetProfit, 2) + " " +
                   T(l.targetMargin, 2) + " | " + T(l.unitsSold, 2) + " " + T(l.grossRevenue, 2) + " " +
                   T(l.costOfGoodsSold, 2) + " | " + T(l.grossProfit, 2) + " " + T(l.grossMargin, 2) + " | " +
                   T(l.marginVariance, 2);
  }
  EXPECT_EQ(rows, (std::map<std::string, std::string>{
                      {"DRILL", "0.00 40.00 | -40.00 0.00 | 1.00 100.00 40.00 | 60.00 60.00 | 60.00"},
                      {"HAMMER", "20.00 12.00 | 8.00 40.00 | 3.00 80.00 36.00 | 44.00 55.00 | 15.00"},
                      {"SAW", "50.00 30.00 | 20.00 40.00 | 2.00 120.00 60.00 | 60.00 50.00 | 10.00"}}));
  // The posted ticket without a period got its ledger transaction's; the unposted one did not.
  EXPECT_EQ(r.repairedTickets, 1);
  // Calculating the ranking also writes to the company: ticket 1 was stored with period 0 and now
  // has 3. Ticket 3 leads to the same ledger row but is unposted, so it keeps 0.
  EXPECT_EQ(Period(1), 3);
  EXPECT_EQ(Period(3), 0);
}

// Each letter ranks by one figure, largest first. E goes by units sold, 3, 2 and 1, which gives
// HAMMER, SAW, DRILL; F goes by revenue, 120, 100 and 80, which gives SAW, DRILL, HAMMER.
TEST_F(RankingTest, EachMeasureWithAndWithoutTheCategorySort) {
  struct Case {
    char measure;
    const char* order;  // without the category sort; with it SAW (no category) comes first
  };
  // Ties fall back to item id. For D, HAMMER and SAW both have a target margin of 40%, so HAMMER
  // comes first; for H, DRILL and SAW both have a profit of 60, so DRILL does.
  const std::vector<Case> cases = {
      {'A', "SAW HAMMER DRILL "}, {'B', "DRILL SAW HAMMER "}, {'C', "SAW HAMMER DRILL "},
      {'D', "HAMMER SAW DRILL "}, {'E', "HAMMER SAW DRILL "}, {'F', "SAW DRILL HAMMER "},
      {'G', "SAW DRILL HAMMER "}, {'H', "DRILL SAW HAMMER "}, {'I', "DRILL HAMMER SAW "},
      {'J', "DRILL HAMMER SAW "}, {' ', "DRILL HAMMER SAW "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.measure));
    RankingLimits limits;
    limits.measure = c.measure;
    EXPECT_EQ(Order(ComputeRanking(limits)), c.order);
    limits.sortByCategory = true;
    std::string tools = c.order;
    // Works out the expected order with the category sort: take SAW and its space, 4 characters,
    // out of the plain order and put it in front, because an empty category sorts before TOOLS.
    // The other two keep their ranking.
    tools.erase(tools.find("SAW "), 4);
    // A blank letter keeps item id order, also with the category sort.
    EXPECT_EQ(Order(ComputeRanking(limits)), c.measure == ' ' ? c.order : "SAW " + tools);
  }
}

// F and L read the layers, S, A and C the item's standard, average and last cost. An unknown
// letter such as X falls back to the standard cost of 9.
TEST_F(RankingTest, UnitCostByCostingMethod) {
  const std::vector<std::pair<const char*, const char*>> cases = {{"F", "12.0000"}, {"L", "8.0000"},
                                                                  {"S", "9.0000"},  {"A", "10.0000"},
                                                                  {"C", "11.0000"}, {"X", "9.0000"}};
  for (const auto& [letter, cost] : cases) {
    SCOPED_TRACE(letter);
    // Each call changes the one system record, so a case replaces the method of the case before
    // it.
    Costing(letter);
    RankingLimits limits;
    limits.items = {true, "HAMMER", "HAMMER"};
    const Ranking r = ComputeRanking(limits);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(T(r.lines[0].unitCost), cost);
  }
}

TEST_F(RankingTest, DatesPeriodsAndInactiveItems) {
  // Returns item=units in item id order, since the blank measure leaves the lines unranked; the
  // cases then differ only by their limits.
  auto sold = [](const std::function<void(RankingLimits&)>& fill) {
    RankingLimits limits;
    limits.measure = ' ';
    fill(limits);
    std::string out;
    for (const RankingLine& l : ComputeRanking(limits).lines) out += l.item + "=" + T(l.unitsSold, 0) + " ";
    return out;
  };
  EXPECT_EQ(sold([](RankingLimits& l) {
              l.datesSelected = true;
              // Ticket 2 of 10 February falls out, so SAW sells 0 but is still listed: the dates
              // limit the sales that are counted, not the items. With no end date set, ticket 1 of
              // 10 March is in.
              l.dateFrom = core::MakeDate(3, 1, 2025);
            }),
            "DRILL=1 HAMMER=3 SAW=0 ");
  // The repaired period counts: ticket 1 is in period 3.
  EXPECT_EQ(sold([](RankingLimits& l) {
              // Ticket 1 was stored without a period, so its sales are found here only because the
              // period from its ledger transaction is used. SAW's ticket has period 2 and drops
              // out.
              l.periodsSelected = true;
              l.periodFrom = 3;
              l.periodTo = 3;
            }),
            "DRILL=1 HAMMER=3 SAW=0 ");
  EXPECT_EQ(sold([](RankingLimits& l) { l.includeInactive = true; }), "DRILL=1 HAMMER=3 OLD=1 SAW=2 ");
  // The price level changes the unit price only. Units sold stay the same, and items without a
  // price at that level are still listed.
  EXPECT_EQ(sold([](RankingLimits& l) { l.priceLevel = 2; }), "DRILL=1 HAMMER=3 SAW=2 ");
}

// Checks how a ranking reads on paper: margins carry a percent sign, an empty category becomes "-
// None -", and a blank row separates the categories.
TEST_F(RankingTest, RunPrintsPercentMarginsAndNoneCategories) {
  const std::uint32_t set = Set("IN Ranking Report", [](pd::POLIMITSRecord& s) {
    s.Unreconciled = 0;
    // For a ranking set this field holds the measure's letter; F appears among the parameters as
    // "Ranked by Gross Revenue".
    s.Sequence = "F";
    s.PartiallyReconciled = 1;
    s.FullyReconciled = 1;
  });
  EXPECT_EQ(Run(PrintRanking, set, "ranking"), 1);
  EXPECT_EQ(
      Rows(3),
      "\t\t\tPer Unit\t\t\t\tActual\n"
      "\t\t\tUnit\tUnit\tTarget\tTarget\tUnits\tGross\tCost of\tGross\tGross\tMargin\n"
      "ItemID\tDescription\tCategory\tPrice\tCost\tProfit\tMargin\tSold\tRevenue\tGoods "
      "Sold\tProfit\tMargin\tVariance\n"
      "SAW\tItem SAW\t- None -\t50.00\t30.00\t20.00\t40.00%\t2.00\t120.00\t60.00\t60.00\t50.00%\t10.00%\n"
      "\n"
      "DRILL\tItem DRILL\tTOOLS\t0.00\t40.00\t-40.00\t0.00%\t1.00\t100.00\t40.00\t60.00\t60.00%\t60.00%\n"
      "HAMMER\tItem HAMMER\tTOOLS\t20.00\t12.00\t8.00\t40.00%\t3.00\t80.00\t36.00\t44.00\t55.00%\t15.00%\n"
      "\nReport Parameters:\nInventory > Reports > Inventory Ranking Report\nReport Title: Test set\n"
      "Ranked by Gross Revenue\nSelected Items: ALL\nFiscal Periods: All\nDates: All\n"
      "Inactive Items Excluded\n");
  // The quotes are part of the search, so the margin has to stand in the page dump as a text of
  // its own and not as part of a longer one.
  EXPECT_NE(output_.previewed.find("\"55.00%\""), std::string::npos) << output_.previewed;
  EXPECT_NE(output_.previewed.find("\"- None -\""), std::string::npos);
}

// A ranking that selects nothing counts the purchase cost layers (two here) in its notice, not the
// four items.
TEST_F(RankingTest, NothingToPrintCountsThePurchaseLayers) {
  const std::uint32_t none = Set("IN Ranking Report", [](pd::POLIMITSRecord& s) {
    s.SelectedPONumbers = 1;
    // No item id falls in this range, so nothing is selected whatever the other limits say.
    s.POFrom = "QQQ";
    s.POTo = "QQQ";
  });
  pd::REPORTFILTER = std::to_string(none);
  driver_.In("ReportProgress").Timer();
  driver_.Answer("&OK");
  EXPECT_EQ(PrintRanking(true), 2);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The wording follows the count: for two records the notice says "both records", where the
  // reorder test with seven reads "all 7 records".
  EXPECT_EQ(driver_.messages().back().request.text, "Your Limits have excluded both records!");
}

// --- serial numbers ---

constexpr const char* kCamera = "PROFESSIONAL-CAMERA-BODYX";  // 25 characters

// Gives serial number SN-001 a full life, with purchase, transfer, job pick, sale and return, and
// SN-002 a single adjustment. Unposted records lie among them and must not show. The tracking and
// by-job reports, the serial browse and its form are tested on this data.
class SerialTest : public StockReportsTest {
 protected:
  void SetUp() override {
    StockReportsTest::SetUp();
    Item(kCamera, [](pd::INMASTERRecord& r) {
      r.Serialized = 1;
      r.Description = "Camera body";
    });
    // Serialized but without any serial history, so it must not produce a heading or a row.
    Item("LENS", [](pd::INMASTERRecord& r) { r.Serialized = 1; });
    Item("TRIPOD");  // not serialized
    Serial(1, "SN-001");
    Serial(2, "SN-002");
    Insert<pd::APVENDORRecord>(pd::APVENDORSchema(), [](pd::APVENDORRecord& v) {
      v.VendorID = 7;
      v.VendorName = "Acme Supply";
    });
    Insert<pd::ARCUSTRecord>(pd::ARCUSTSchema(), [](pd::ARCUSTRecord& c) {
      c.CustomerID = 9;
      c.CustomerName = "Jones";
    });
    Insert<pd::JCHEADERRecord>(pd::JCHEADERSchema(), [](pd::JCHEADERRecord& j) {
      j.JobID = "J100";
      j.JobName = "Hall";
    });
    // The purchase layer of SN-001, with the vendor's cost of 500 and the date 1/05/25. Both the
    // original purchase and the return are expected with this date and value, although the
    // return's ticket is dated 2/15/25.
    Insert<pd::INPURCHRecord>(pd::INPURCHSchema(), [](pd::INPURCHRecord& l) {
      l.ItemID = kCamera;
      l.SerialNo = 1;
      l.Date = core::MakeDate(1, 5, 2025);
      l.PurchaseCost = D("500");
      l.Quantity = D("1");
    });
    Ticket(1, core::MakeDate(1, 5, 2025), true);
    Ticket(2, core::MakeDate(1, 10, 2025), true);
    Ticket(3, core::MakeDate(1, 20, 2025), true);
    Ticket(4, core::MakeDate(2, 15, 2025), true);
    Ticket(5, core::MakeDate(1, 7, 2025), true);
    // Unposted, so its line gives no row in the reports and is not corrected either.
    Ticket(6, core::MakeDate(1, 8, 2025), false);
    // Bought, moved to the yard (zero extended quantity), picked to a job, sold, returned.
    Line(1, [](pd::INTKDETRecord& l) {
      l.Source = "A/P";
      l.Type = "Add";
      l.ExtQuantity = D("1");
      l.InvoiceNo = "P-1";
      l.VendorCustomerID = 7;
    });
    Line(2, [](pd::INTKDETRecord& l) {
      l.Source = "TIK";
      l.Type = "Location";
      l.LocationFrom = "WH";
      l.BinFrom = "A1";
      l.LocationTo = "YARD";
      l.BinTo = "B1";
      // A posted line with quantity 1 and extended quantity 0 is the case the tracking report
      // corrects on file; the by-job report must leave it alone.
      l.ExtQuantity = D("0");
    });
    Line(3, [](pd::INTKDETRecord& l) {
      l.Source = "TIK";
      l.Type = "Job";
      l.LocationFrom = "YARD";
      l.BinFrom = "B1";
      l.JobID = "J100";
      l.CostCode = "100-10";
      l.ExtQuantity = D("1");
      l.NetSalesPrice = D("500");
    });
    Line(4, [](pd::INTKDETRecord& l) {
      l.Source = "A/P";
      l.Type = "Remove";
      l.ExtQuantity = D("-1");
      l.VendorCustomerID = 7;
      // The job on the return is what brings it into the by-job report; the purchase and the
      // transfer name no job and are missing there.
      l.JobID = "J100";
    });
    // Gives no row of its own. The sale is reported from the posted invoice and its detail line,
    // so SN-001 has five rows and not six.
    Line(3, [](pd::INTKDETRecord& l) {  // its invoice line comes from receivables
      l.Source = "A/R";
      l.JobID = "J100";
      l.ExtQuantity = D("1");
    });
    // The second unit: added by an adjustment; an unposted line with a zero quantity stays as it is.
    Line(5, [](pd::INTKDETRecord& l) {
      l.Source = "TIK";
      l.Type = "Add";
      l.LocationTo = "WH";
      l.BinTo = "A1";
      // Replaces the serial id 1 that Line fills in by default.
      l.SerialID = 2;
      l.ExtQuantity = D("1");
      l.NetSalesPrice = D("480");
    });
    Line(6, [](pd::INTKDETRecord& l) {
      l.Source = "TIK";
      l.Type = "Remove";
      l.SerialID = 2;
      l.ExtQuantity = D("0");
    });
    Insert<pd::ARINVRecord>(pd::ARINVSchema(), [](pd::ARINVRecord& i) {
      i.InvoiceID = 1;
      i.Posted = 1;
      i.CustomerID = 9;
      i.InvoiceNo = "INV-7";
      i.InvoiceDate = core::MakeDate(2, 1, 2025);
      i.JobID = "J100";
    });
    // An unposted invoice that sells SN-002 for 1.00; if it were read, SN-002 would show a second
    // row.
    Insert<pd::ARINVRecord>(pd::ARINVSchema(), [](pd::ARINVRecord& i) {
      i.InvoiceID = 2;
      i.Posted = 0;
      i.CustomerID = 9;
    });
    CameraSale(1, 1, 1, "900");
    CameraSale(2, 2, 2, "1");
  }
  // Stores only an id and a number; the item a serial belongs to is set on the ticket lines and
  // invoice details that refer to it.
  void Serial(std::uint32_t id, const std::string& number) {
    Insert<pd::INSERIALRecord>(pd::INSERIALSchema(), [&](pd::INSERIALRecord& s) {
      s.SerialID = id;
      s.SerialNo = number;
    });
  }
  // A receivables invoice line selling the camera with the given serial number.
  void CameraSale(std::uint32_t detail, std::uint32_t invoice, std::uint32_t serial, const char* price) {
    Insert<pd::ARDETAILRecord>(pd::ARDETAILSchema(), [&](pd::ARDETAILRecord& d) {
      d.DetailID = detail;
      d.InvoiceID = invoice;
      d.ItemID = kCamera;
      d.SerialID = serial;
      d.ExtPrice = D(price);
    });
  }
  // Writes a ticket line for one camera with serial id 1; fill comes last and can replace any of
  // these values, as the lines for SN-002 do.
  void Line(std::uint32_t ticket, const std::function<void(pd::INTKDETRecord&)>& fill) {
    Insert<pd::INTKDETRecord>(pd::INTKDETSchema(), [&](pd::INTKDETRecord& l) {
      l.TicketID = ticket;
      l.ItemID = kCamera;
      l.SerialID = 1;
      l.Quantity = D("1");
      fill(l);
    });
  }
  // Extended quantities of the lines in file order.
  std::string ExtQuantities() {
    pd::INTKDETRecord l;
    data::FileManager f(pd::INTKDETSchema(), l);
    f.SetFileOrder();
    std::string out;
    while (f.TryNext() == data::Status::kOk) out += T(l.ExtQuantity.value(), 0) + " ";
    return out;
  }
};

TEST_F(SerialTest, TrackingFollowsAUnitBoughtMovedSoldAndReturned) {
  const std::uint32_t set = Set("IN Serial", [](pd::POLIMITSRecord& s) { s.SortDetail = "T"; });
  // The shared POL record gets the same letter as the stored set, so both name the tracking report
  // when PrintSerial runs.
  pd::POL.SortDetail = "T";
  EXPECT_EQ(Run(PrintSerial, set, "serial_tracking"), 1);
  // Rows run by date within a serial number, and the item id stands only on the first of them.
  // SN-002 has just its adjustment, as its other line and its sale are unposted.
  EXPECT_EQ(
      Rows(3),
      "Item ID\tSerial Number\tTransaction Type\tDate\tValue\tDescription\n"
      "(PROFESSIONAL-CAMERA-BODYX) Camera body\n"
      "PROFESSIONAL-CAMERA-BODYX\tSN-001\tOriginal Purchase\t1/05/25\t500.00\tInv: P-1 Vendor (7) Acme "
      "Supply\n"
      "\tSN-001\tReturned Purchase\t1/05/25\t500.00\tVendor (7) Acme Supply\n"
      "\tSN-001\tTransfer\t1/10/25\t0.00\tMoved from Loc: WH Area: A1 to Loc: YARD Area: B1\n"
      "\tSN-001\tPick Ticket\t1/20/25\t500.00\tMoved from Loc: YARD Area: B1 to Job: J100 Code: 100-10\n"
      "\tSN-001\tA/R Invoice\t2/01/25\t900.00\tInv: INV-7 Customer (9) Jones\n"
      "\n"
      "PROFESSIONAL-CAMERA-BODYX\tSN-002\tAdjustment\t1/07/25\t480.00\tAdded to Loc: WH Area: A1\n"
      "\nReport Parameters:\nInventory > Reports > Serial Number Tracking Report\nReport Title: Test set\n"
      "Items: All\n");
  // The posted line's zero extended quantity was set to its quantity; the unposted one's was not.
  EXPECT_EQ(ExtQuantities(), "1 1 1 -1 1 1 0 ");
}

TEST_F(SerialTest, SerialRangeAndItemLimits) {
  // Lists each serial number with its count of rows. The limits are made anew for each call, so no
  // case inherits a range from another.
  auto serials = [](const std::function<void(SerialLimits&)>& fill) {
    SerialLimits limits;
    limits.includeInactive = true;
    fill(limits);
    std::string out;
    for (const SerialItem& i : ComputeSerialTracking(limits).items) {
      for (const SerialItem::Serial& s : i.serials)
        out += s.number + ":" + std::to_string(s.rows.size()) + " ";
    }
    return out;
  };
  EXPECT_EQ(serials([](SerialLimits&) {}), "SN-001:5 SN-002:1 ");
  EXPECT_EQ(serials([](SerialLimits& l) { l.serials = {true, "SN-002", ""}; }), "SN-002:1 ");
  // The camera's id starts with P and lies above LENS, so the open range finds both of its serial
  // numbers.
  EXPECT_EQ(serials([](SerialLimits& l) { l.items = {true, "LENS", ""}; }), "SN-001:5 SN-002:1 ");
  // The range now ends at LENS, which leaves out the camera, and LENS itself has no history, so
  // the result is empty.
  EXPECT_EQ(serials([](SerialLimits& l) { l.items = {true, "A", "LENS"}; }), "");
}

// Selects by the job on each record: the return, the pick and the sale name J100. Unlike the
// tracking report, it repeats item id and description on each row.
TEST_F(SerialTest, ByJobListsThePickAndTheSaleOfTheJob) {
  const std::uint32_t set = Set("IN Serial", [](pd::POLIMITSRecord& s) { s.SortDetail = "J"; });
  pd::POL.SortDetail = "J";
  EXPECT_EQ(Run(PrintSerial, set, "serial_job"), 1);
  EXPECT_EQ(
      Rows(3),
      "Item ID\tItem Description\tSerial Number\tTransaction Type\tDate\tValue\tDescription\n"
      "Job: J100 - Hall\n"
      "(PROFESSIONAL-CAMERA-BODYX) Camera body\n"
      "PROFESSIONAL-CAMERA-BODYX\tCamera body\tSN-001\tReturned Purchase\t1/05/25\t500.00\tVendor (7) "
      "Acme Supply\n"
      "PROFESSIONAL-CAMERA-BODYX\tCamera body\tSN-001\tPick Ticket\t1/20/25\t500.00\t"
      "Moved from Loc: YARD Area: B1 to Job: J100 Code: 100-10\n"
      "PROFESSIONAL-CAMERA-BODYX\tCamera body\tSN-001\tA/R Invoice\t2/01/25\t900.00\tInv: INV-7 "
      "Customer (9) Jones\n"
      "\nReport Parameters:\nInventory > Reports > Serial Number Tracking Report\nReport Title: Test set\n"
      "Items: All\n");
  // Nothing is written by this report.
  EXPECT_EQ(ExtQuantities(), "1 0 1 -1 1 1 0 ");
  EXPECT_NE(output_.previewed.find("Job: J100 - Hall"), std::string::npos);
}

// --- count worksheet ---

class CountTest : public StockReportsTest {
 protected:
  // Sets up the cases that a count sheet treats differently: one item in two areas, a stock row of
  // zero, an item without stock and an inactive item.
  void SetUp() override {
    StockReportsTest::SetUp();
    Item("BOLT", [](pd::INMASTERRecord& r) {
      r.Description = "Hex bolt";
      r.Category = "HARDWARE";
      r.OnOrder = D("10");
      r.UD1 = "RED";
    });
    // Area A2 is written before A1, so the expected A1, A2 order must come from sorting and not
    // from the file.
    AddStock("BOLT", "WH", "A2", "3");
    AddStock("BOLT", "WH", "A1", "5");
    Item("NUT", [](pd::INMASTERRecord& r) {
      r.Description = "Acorn nut";
      r.Category = "HARDWARE";
      r.UD1 = "BLUE";
    });
    AddStock("NUT", "YARD", "B1", "0");
    Item("PIPE", [](pd::INMASTERRecord& r) {
      r.Description = "Copper pipe";
      r.Category = "PLUMBING";
    });
    Item("CAP", [](pd::INMASTERRecord& r) {
      r.Description = "End cap";
      r.Category = "PLUMBING";
      r.Active = 0;
      r.Location = "WH";
      // The default area differs from the area of the stock row below; the lines are expected to
      // show A3, from the stock row.
      r.Bin = "A9";
    });
    AddStock("CAP", "WH", "A3", "2");
  }
};

// Writes each line as item@location/area=quantity and puts a bar where the group key changes. The
// first flag keeps a bar from appearing before the first line, whatever its key is.
std::string CountLines(const std::vector<CountLine>& lines, char sort) {
  std::string out, group;
  bool first = true;
  for (const CountLine& l : lines) {
    const std::string key = CountGroupKey(l, sort);
    if (!first && key != group) out += "| ";
    first = false;
    group = key;
    out += l.item + "@" + l.location + "/" + l.area + "=" + T(l.onHand, 0) + " ";
  }
  return out;
}

// Each sort letter also decides the groups: by location, BOLT and CAP share the WH group, while by
// item each has its own.
TEST_F(CountTest, SortOrdersAndSelection) {
  struct Case {
    const char* name;
    std::function<void(CountLimits&)> limits;
    const char* lines;
  };
  const std::vector<Case> cases = {
      {"by item: two areas of one item stay together", [](CountLimits& l) { l.sort = 'I'; },
       "BOLT@WH/A1=5 BOLT@WH/A2=3 | CAP@WH/A3=2 | NUT@YARD/B1=0 "},
      {"by location", [](CountLimits& l) { l.sort = 'L'; },
       "BOLT@WH/A1=5 BOLT@WH/A2=3 CAP@WH/A3=2 | NUT@YARD/B1=0 "},
      {"by description", [](CountLimits& l) { l.sort = 'D'; },
       "NUT@YARD/B1=0 | CAP@WH/A3=2 | BOLT@WH/A1=5 BOLT@WH/A2=3 "},
      {"by category, items without stock",
       [](CountLimits& l) {
         l.sort = 'C';
         // PIPE has neither stock nor a default location, so its location and area come out as
         // underscores, blanks to be filled in by hand.
         l.itemsWithoutStock = true;
       },
       "BOLT@WH/A1=5 BOLT@WH/A2=3 NUT@YARD/B1=0 | CAP@WH/A3=2 PIPE@__________/__________=0 "},
      {"quantities omitted", [](CountLimits& l) { l.showOnHand = false; },
       "BOLT@WH/A1=0 BOLT@WH/A2=0 | CAP@WH/A3=0 | NUT@YARD/B1=0 "},
      {"inactive excluded", [](CountLimits& l) { l.includeInactive = false; },
       "BOLT@WH/A1=5 BOLT@WH/A2=3 | NUT@YARD/B1=0 "},
      {"location WH, blank To open",
       [](CountLimits& l) {
         // WH sorts below X and drops out; the blank To leaves the range open, so the yard row
         // stays.
         l.locations = {true, "X", ""};
       },
       "NUT@YARD/B1=0 "},
      {"user-defined field 1 = red",
       [](CountLimits& l) {
         l.userDefinedOn = true;
         // "red" finds BOLT's "RED", so case doesn't matter. The entry for field 99 has no
         // influence: if it had to match as well, the list would be empty.
         l.userDefined = {{1, "red"}, {99, "ignored"}};
       },
       "BOLT@WH/A1=5 BOLT@WH/A2=3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountLimits limits;
    // Both options are on before the case runs, so a case only has to switch off the one it is
    // about.
    limits.includeInactive = true;
    limits.showOnHand = true;
    c.limits(limits);
    EXPECT_EQ(CountLines(ComputeCountWorksheet(limits), limits.sort), c.lines);
  }
}

TEST_F(CountTest, InactiveAndQuantityOnHandAreStoredApart) {
  struct Case {
    // The shared byte is Unreconciled and the separate one is ReportFormat. For inactive items, 1
    // in the separate byte means leave out and 2 means include, whatever the shared byte says;
    // quantity on hand depends on the shared byte alone.
    std::uint8_t shared, apart;
    bool inactive;
  };
  // ReportFormat 0: a set stored before the options were apart reads both from the shared byte.
  for (const Case& c : std::vector<Case>{{1, 0, true}, {0, 0, false}, {1, 1, false}, {0, 2, true}}) {
    pd::POLIMITSRecord set;
    set.Unreconciled = c.shared;
    set.ReportFormat = c.apart;
    EXPECT_EQ(CountIncludesInactive(set), c.inactive) << int(c.shared) << "/" << int(c.apart);
    EXPECT_EQ(CountLimits::Of(set).showOnHand, c.shared != 0);
  }
}

// The exported rows must be the same in both orientations; only the pages differ. CAP is missing
// because it is inactive, and PIPE because it has no stock row.
TEST_F(CountTest, WorksheetInBothOrientations) {
  for (const char* orientation : {"P", "L"}) {
    SCOPED_TRACE(orientation);
    const std::uint32_t set = Set("IN Count", [&](pd::POLIMITSRecord& s) {
      s.SortDetail = "C";
      s.Unreconciled = 1;
      s.ReportFormat = 1;  // quantities shown, inactive items left out
      s.PartiallyReconciled = 1;
      s.Orientation = orientation;
    });
    EXPECT_EQ(Run(PrintCountWorksheet, set, std::string("count_worksheet_") + orientation), 1);
    EXPECT_EQ(
        Rows(3),
        "\t\t\t\tQuantity\tQuantity\tUnit of\tPhysical\t\n"
        "Item ID\tLocation\tArea\tDescription\tOn Hand\tOn Order\tMeasure\tCount\tComments\n"
        "Category: HARDWARE\n"
        "BOLT\tWH\tA1\tHex bolt\t5.0000\t10.0000\tEA\t________\t____________________\n"
        "BOLT\tWH\tA2\tHex bolt\t3.0000\t10.0000\tEA\t________\t____________________\n"
        "NUT\tYARD\tB1\tAcorn nut\t0.0000\t0.0000\tEA\t________\t____________________\n"
        "\nReport Parameters:\nInventory > Reports > Inventory Count Worksheet\nReport Title: Test set\n"
        "Sorted by Category\nShow Quantity On Hand\nShow Quantity On Order\nInactive Items Excluded\n");
    const bool landscape = std::string(orientation) == "L";
    EXPECT_NE(output_.previewed.find(landscape ? "landscape" : "portrait"), std::string::npos);
    // The description column moves right by the landscape factor.
    EXPECT_NE(output_.previewed.find(landscape ? "text 3256," : "text 2620,"), std::string::npos)
        << output_.previewed;
  }
}

// --- the browses' and forms' differences from the pattern ---

// The Print button's right-click menu: preview with the user's option, or print once directly;
// the user's preview option is never rewritten.
TEST_F(StockReportsTest, PrintMenuPreviewsOrPrintsDirectly) {
  StockFixture(*this);
  Set("IN Stock");
  // Row 1 is chosen once and stays selected for the later menu calls. The second menu entry prints
  // directly, so this run adds to the print count and leaves no preview.
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).RightClick("?Print").ChoosePopup(2);
  driver_.In("ReportProgress").Timer();
  driver_.In("SavedLimitsBrowse").RightClick("?Print").ChoosePopup(1);
  driver_.In("ReportProgress").Timer();
  // Cancel starts no report, so no progress window is queued after it; a run started by mistake
  // would not match the script.
  driver_.In("SavedLimitsBrowse").RightClick("?Print").ChoosePopup(3);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  BrowseINStockStatLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(output_.printed, 1);
  EXPECT_NE(output_.previewed.find("Stock Status Report"), std::string::npos);
  // Direct printing must not switch off the user's own preview option, which SetUp set to 1.
  EXPECT_EQ(pd::GLO.PRINTPREVIEW, 1);
  // Cancelled or not, each right-click opens the menu, so three are recorded. ASSERT protects the
  // call to front() below.
  ASSERT_EQ(driver_.popups().size(), 3u);
  const ui::PopupMenu& menu = driver_.popups().front().menu;
  EXPECT_EQ(menu.NumberOf("Preview the Report to Screen"), 1);
  EXPECT_EQ(menu.NumberOf("Print Report Directly to Default Printer"), 2);
  EXPECT_EQ(menu.NumberOf("Cancel"), 3);
  EXPECT_EQ(menu.Find(2)->icon, "~print.ico");
}

// The serial browse prints the report its set names: 'J' by job, anything else tracking.
TEST_F(SerialTest, SerialBrowsePrintsTheReportTheSetNames) {
  // The blank letter stands for a set that names no report; it must print the tracking report,
  // just as T does.
  for (const char* type : {"J", "T", " "}) {
    SCOPED_TRACE(type);
    const std::uint32_t id = Set("IN Serial", [&](pd::POLIMITSRecord& s) { s.SortDetail = type; });
    driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Print");
    driver_.In("ReportProgress").Timer();
    driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
    BrowseINSerialLimits();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    // Row 1 is the report's title. The size is checked first, as reading it from an empty export
    // would be undefined.
    ASSERT_GT(output_.rows.size(), 2u);
    EXPECT_EQ(output_.rows[1], std::string(type) == "J" ? "Serialized Items by Job"
                                                        : "Inventory Serial Number Tracking Report");
    // Removes the set so that the next round's set is again row 1 of the browse.
    DeleteLimitSet(id, "ADM");
  }
}

// Save and Print stores the serial range on the screen (as OK does) and prints over it; the set
// keeps the first 20 characters of a longer number.
TEST_F(SerialTest, SerialFormSaveAndPrintStoresTheRangeShown) {
  // The whole dialogue is queued first and played when BrowseINSerialLimits is called further
  // down, so the steps have to stand in the order in which the windows appear.
  driver_.In("SavedLimitsBrowse").Press("?Insert");
  driver_.In("UpdateINSerialLimits")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.title, "Adding a Serial Number Report  (New)");
        EXPECT_FALSE(w.IsEnabled(w.Id("?POL:SelectedJobs")));  // tracking: no job range
      })
      .Type("?POL:ReportTitle", "One unit")
      .Press("?POL:SelectedCostCodes")
      .Type("?SerialFrom", "SN-002")
      .Focus("?SerialTo")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?SerialTo").screen, "SN-002"); })
      .Press("?SavePrint");
  // Save and Print leaves the form open: the progress window comes first, and then the script goes
  // on in the same form.
  driver_.In("ReportProgress").Timer();
  driver_.In("UpdateINSerialLimits")
      .Press("?ReportType:J")
      .Do([](ui::Window& w) { EXPECT_TRUE(w.IsEnabled(w.Id("?POL:SelectedJobs"))); })
      .Press("?ReportType:T")
      .Type("?SerialFrom", "ABCDEFGHIJKLMNOPQRSTUVWXY")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  BrowseINSerialLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The printed run used the range on the screen.
  EXPECT_NE(std::find(output_.rows.begin(), output_.rows.end(), "Serial Number: SN-002"), output_.rows.end());
  // No exported row may mention SN-001; a run that ignored the range on the screen would list it.
  EXPECT_EQ(std::count_if(output_.rows.begin(), output_.rows.end(),
                          [](const std::string& r) { return r.find("SN-001") != std::string::npos; }),
            0);
  pd::POLIMITSRecord set;
  data::FileManager f(pd::POLIMITSSchema(), set);
  // This company holds only the set that the form has just added, so the first record in file
  // order is the right one.
  f.SetFileOrder();
  ASSERT_EQ(f.TryNext(), data::Status::kOk);
  // The serial number is split over two fields of 10 characters: A to J go here, K to T into
  // EQFrom, and the last five, U to Y, are cut off.
  EXPECT_EQ(set.CostCodeFrom.str(), "ABCDEFGHIJ");
  EXPECT_EQ(set.EQFrom.str(), "KLMNOPQRST");
  // Typed by nobody: moving to the empty To box copied the From value, and the later change of
  // From left it as it was.
  EXPECT_EQ(set.CostCodeTo.str(), "SN-002");
  EXPECT_EQ(set.SortDetail.str(), "T");
}

// A tracking set opened in the form selects no jobs: "Select Jobs" shows unticked (and OK stores
// that); switching to the by-job report offers the box unticked. A by-job set keeps its tick.
TEST_F(SerialTest, ATrackingSetOpensWithoutJobs) {
  const std::uint32_t tracking = Set("IN Serial", [](pd::POLIMITSRecord& s) {
    s.SortDetail = "T";
    // A tracking set that still has its job box ticked, with a job stored, is the state the form
    // has to clear up on opening.
    s.SelectedJobs = 1;
    s.JobFrom = "J1";
  });
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Change");
  driver_.In("UpdateINSerialLimits")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?POL:SelectedJobs").screen, ""); })
      .Press("?ReportType:J")
      .Do([](ui::Window& w) {
        EXPECT_TRUE(w.IsEnabled(w.Id("?POL:SelectedJobs")));
        // The job box can be ticked again in the by-job report, but the From box stays disabled
        // until it is.
        EXPECT_FALSE(w.IsEnabled(w.Id("?POL:JobFrom")));
      })
      .Press("?ReportType:T")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  BrowseINSerialLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  pd::POLIMITSRecord set;
  ASSERT_TRUE(ReadLimitSet(tracking, set));
  // OK stores the cleared tick but keeps the job itself, so J1 is still there if the box is ticked
  // again.
  EXPECT_EQ(set.SelectedJobs, 0);
  EXPECT_EQ(core::Clip(set.JobFrom.str()), "J1");
  // Deleted so that the by-job set added next is the first row of the browse.
  DeleteLimitSet(tracking, "ADM");

  Set("IN Serial", [](pd::POLIMITSRecord& s) {
    s.SortDetail = "J";
    s.SelectedJobs = 1;
  });
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Change");
  driver_.In("UpdateINSerialLimits")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?POL:SelectedJobs").screen, "1");
        EXPECT_TRUE(w.IsEnabled(w.Id("?POL:JobFrom")));
      })
      .Press("?Cancel")
      .ExpectClose(2);
  // The form was cancelled and answered 2, while the browse itself still closes normally with 1.
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  BrowseINSerialLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// A set stored when the two options shared a byte opens with both from it; unticking "Include
// Inactive" keeps "Show Quantity on Hand".
TEST_F(CountTest, CountFormKeepsTheTwoOptionsApart) {
  const std::uint32_t id = Set("IN Count", [](pd::POLIMITSRecord& s) {
    s.Unreconciled = 1;
    // A 0 here marks a set from before the split, so both options have to come from Unreconciled,
    // which is ticked.
    s.ReportFormat = 0;
  });
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Change");
  driver_.In("UpdateINCountLimits")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.title, "Changing an Inventory Count List  (Test set)");
        // The box takes the values of the separate byte, so "2" is ticked; the press below turns
        // it into 1, which leaves inactive items out.
        EXPECT_EQ(core::ValueToString(w.Value(w.Id("?IncludeInactive"))), "2");
        EXPECT_EQ(core::ValueToString(w.Value(w.Id("?POL:Unreconciled"))), "1");
      })
      .Press("?IncludeInactive")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  BrowseINCountLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  pd::POLIMITSRecord set;
  ASSERT_TRUE(ReadLimitSet(id, set));
  // If the options still shared a byte, unticking the one would have cleared this as well and
  // taken the quantities off the sheet.
  EXPECT_EQ(set.Unreconciled, 1);
  EXPECT_EQ(set.ReportFormat, 1);
  EXPECT_FALSE(CountIncludesInactive(set));
  EXPECT_TRUE(CountLimits::Of(set).showOnHand);
}

// The count form's "User Defined" button edits the set's item user-defined tests; the worksheet
// applies them once the set is written.
TEST_F(CountTest, CountFormUserDefinedButtonLimitsTheWorksheet) {
  const std::uint32_t id = Set("IN Count", [](pd::POLIMITSRecord&) {});
  driver_.In("UpdateINCountLimits").Press("?UserDefined:Items");
  driver_.In("BrowseLimListUD")
      .Do([id](ui::Window&) {
        // The form passes its set to the list window through globals: the limit file's name, the
        // type of list and the set's id. If one were wrong, the tests would be stored where the
        // worksheet doesn't look for them.
        EXPECT_EQ(pd::JOBFIELD.str(), "POLimits");
        EXPECT_EQ(pd::REPORTFILTER.str(), "INMasterUD");
        EXPECT_EQ(pd::DECIMALVARIABLE.value().ToInt64(), id);
      })
      .Type("?Field", "1")
      .Type("?Value", "red")
      .Press("?Add")
      .Press("?OK")
      .ExpectClose(1);
  // The list window has closed by now, so the script returns to the count form and saves the set.
  driver_.In("UpdateINCountLimits").Press("?OK").ExpectClose(1);
  // The form is opened without its browse, so the test does the browse's part: it loads the set
  // into the shared record and asks for a change.
  ASSERT_TRUE(ReadLimitSet(id, pd::POL));
  pd::GLOBALREQUEST = ui::request::kChange;
  UpdateINCountLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  pd::POLIMITSRecord set;
  ASSERT_TRUE(ReadLimitSet(id, set));
  std::vector<std::string> items;
  for (const CountLine& l : ComputeCountWorksheet(CountLimits::Of(set))) items.push_back(l.item);
  // Only BOLT has RED in its first user-defined field. It appears twice because it has stock in
  // two areas.
  EXPECT_EQ(items, (std::vector<std::string>{"BOLT", "BOLT"}));
}

// Fiscal periods are plain integers: the limit line reads the period's text, and the form's period
// boxes run from the lowest to the highest period on file.
TEST_F(RankingTest, FiscalPeriodLineAndSpinBounds) {
  // The periods have gaps on purpose: the form's limits must come from the lowest and highest on
  // file, 3 and 15, and not from how many there are.
  for (const auto& [period, text] :
       std::vector<std::pair<int, const char*>>{{3, "MAR"}, {5, "MAY"}, {15, "ADJ"}}) {
    Insert<pd::GLFISCALRecord>(pd::GLFISCALSchema(), [&](pd::GLFISCALRecord& f) {
      f.FiscalPeriod = static_cast<std::uint16_t>(period);
      f.PeriodText = text;
    });
  }
  auto line = [](std::uint32_t from, std::uint32_t to) {
    pd::POLIMITSRecord set;
    set.SelectedVendors = 1;
    // A ranking set keeps its period range in the vendor fields, as plain whole numbers.
    set.VendorFrom = from;
    set.VendorTo = to;
    set.Sequence = " ";
    RunContext ctx;
    // Builds the limit lines without running the report, so no script is needed; at() below throws
    // if the period line is missing.
    RankingReport().LimitLines(ctx, set);
    return ctx.limitLines.at(1);
  };
  EXPECT_EQ(line(5, 5), "Fiscal Period (5)MAY");
  EXPECT_EQ(line(3, 15), "Fiscal Periods: (3)MAR to (15)ADJ");
  // Period 9 is not on file, so its number is printed with no text after it instead of the line
  // failing.
  EXPECT_EQ(line(3, 9), "Fiscal Periods: (3)MAR to (9)");
  const std::uint32_t id = Set("IN Ranking Report");
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Change");
  driver_.In("UpdateINRankingLimits")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.Ctl("?POL:VendorFrom").rangeLow, 3);
        EXPECT_EQ(w.Ctl("?POL:VendorTo").rangeHigh, 15);
      })
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  BrowseINRankingLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The form was cancelled, so the set must still be on file.
  EXPECT_TRUE(ReadLimitSet(id, pd::POL));
}

}  // namespace
}  // namespace plr::in::reports::testing
