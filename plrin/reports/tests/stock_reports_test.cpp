// The stock report families on small companies with known figures, as tables: stock status,
// reorder, serial tracking and by job, ranking for every measure; their runs to the previewer
// (page dump and export rows) and the browses' differences from the pattern (the Print menu, the
// serial report choice, the serial form's stored range).
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QImage>

#include "platform/core/datetime.h"
#include "platform/data/file_manager.h"
#include "platform/report/output.h"
#include "platform/report/page_picture.h"
#include "platform/report/render/render.h"
#include "platform/ui/window.h"
#include "plrin/reports/stock_reports.h"
#include "plrin/reports/system_output.h"
#include "plrin/reports/tests/reports_fixture.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/files/suite.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;

Decimal D(const char* s) {
  return Decimal::FromString(s);
}
std::string T(const Decimal& d, int places = 4) {
  return d.Round(places).ToString(places);
}

template <typename Rec>
void Insert(const data::FileSchema& schema, const std::function<void(Rec&)>& fill) {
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
    report::PreviewChoice choice;
    choice.exportRows = true;
    return choice;
  }
  report::OutputResult Export(const std::vector<std::string>& r) override {
    rows = r;
    return report::OutputResult::Ok();
  }
  report::OutputResult Print(const report::PrintJob&) override {
    ++printed;
    return report::OutputResult::Ok();
  }
  std::string previewed, name;
  std::vector<std::string> rows;
  std::size_t pages = 0;
  int printed = 0;
};

class StockReportsTest : public ReportsTest {
 public:
  void Item(const std::string& id, const std::function<void(pd::INMASTERRecord&)>& fill = {}) {
    Insert<pd::INMASTERRecord>(pd::INMASTERSchema(), [&](pd::INMASTERRecord& r) {
      r.ItemID = id;
      r.Description = "Item " + id;
      r.Unit = "EA";
      r.Active = 1;
      if (fill) fill(r);
    });
  }
  std::uint32_t Set(const std::string& family, const std::function<void(pd::POLIMITSRecord&)>& fill = {}) {
    return AddSet("Test set", [&](pd::POLIMITSRecord& s) {
      s.Report = family;
      s.Unreconciled = 1;
      if (fill) fill(s);
    });
  }
  // Runs a report over a set to the previewer with export.
  int Run(const std::function<int(bool)>& report, std::uint32_t set, const std::string& name = "") {
    pd::REPORTFILTER = std::to_string(set);
    output_.name = name;
    driver_.In("ReportProgress").Timer();
    const int response = report(true);
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    return response;
  }
  std::string Rows(std::size_t from = 3) const {
    std::string out;
    for (std::size_t i = from; i < output_.rows.size(); ++i) out += output_.rows[i] + "\n";
    return out;
  }
  Output output_;
  report::ScopedReportOutput install_{output_};
};

// --- stock status ---

void StockFixture(StockReportsTest& t) {
  // Two stock rows: on hand 5 and 3; the item's 8 on hand, 2 committed, 10 on order.
  t.Item("BOLT", [](pd::INMASTERRecord& r) {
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
    r.OnHand = D("4");
    r.Location = "WH";
    r.Bin = "A2";
    r.Category = "HARDWARE";
  });
  // Stock only in the yard; default location WH, or the yard.
  t.Item("PIPE", [](pd::INMASTERRecord& r) {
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
    r.Active = 0;
    r.Category = "PLUMBING";
  });
  t.AddStock("VALVE", "WH", "A1", "1");
  // A stock row of an item not on file; a full 25-character id above "ZZZ..."; lower case.
  t.AddStock("GHOST", "WH", "A1", "7");
  t.Item("ZZZZZZZZZZZZZZZZZZZZZZZZZ", [](pd::INMASTERRecord& r) { r.OnHand = D("1"); });
  t.AddStock("ZZZZZZZZZZZZZZZZZZZZZZZZZ", "WH", "A1", "1");
  t.Item("washer", [](pd::INMASTERRecord& r) { r.OnHand = D("0"); });
  t.AddStock("washer", "WH", "A1", "0");
}

std::string StatusLines(const std::vector<StockStatusLine>& lines) {
  std::string out;
  for (const StockStatusLine& l : lines) {
    out += l.item + "@" + l.location + "=" + T(l.onHand, 0) + "/" + T(l.onOrder, 0) + "/" + T(l.available, 0) + " ";
  }
  return out;
}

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
       "BOLT@WH=5/10/6 BOLT@YARD=3/10/6 CAP@YARD=6/0/6 GHOST@WH=7/0/0 NUT@WH=4/0/4 PIPE@YARD=2/0/2 VALVE@WH=1/0/0 "
       "ZZZZZZZZZZZZZZZZZZZZZZZZZ@WH=1/0/1 washer@WH=0/0/0 "},
      {"location WH: PIPE (default WH) listed by its item, CAP (default YARD) not",
       [](StockStatusLimits& l) {
         l.itemsWithoutStock = true;
         l.locations = {true, "WH", "WH"};
       },
       "BOLT@WH=5/10/6 GHOST@WH=7/0/0 NUT@WH=4/0/4 PIPE@WH=2/0/2 VALVE@WH=1/0/0 ZZZZZZZZZZZZZZZZZZZZZZZZZ@WH=1/0/1 "
       "washer@WH=0/0/0 "},
      {"locations from X, blank To open", [](StockStatusLimits& l) { l.locations = {true, "X", ""}; },
       "BOLT@YARD=3/10/6 CAP@YARD=6/0/6 PIPE@YARD=2/0/2 "},
      {"items from P, blank To open",
       [](StockStatusLimits& l) { l.items = {true, "P", ""}; },
       "PIPE@YARD=2/0/2 VALVE@WH=1/0/0 ZZZZZZZZZZZZZZZZZZZZZZZZZ@WH=1/0/1 washer@WH=0/0/0 "},
      {"item range off ignores a stored range",
       [](StockStatusLimits& l) { l.items = {false, "P", "Q"}; },
       "BOLT@WH=5/10/6 BOLT@YARD=3/10/6 CAP@YARD=6/0/6 GHOST@WH=7/0/0 PIPE@YARD=2/0/2 VALVE@WH=1/0/0 "
       "ZZZZZZZZZZZZZZZZZZZZZZZZZ@WH=1/0/1 washer@WH=0/0/0 "},
      {"one category leaves the missing item out",
       [](StockStatusLimits& l) { l.categories = {true, "HARDWARE", "HARDWARE"}; },
       "BOLT@WH=5/10/6 BOLT@YARD=3/10/6 "},
      {"From above To finds nothing", [](StockStatusLimits& l) { l.items = {true, "Q", "B"}; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StockStatusLimits limits;
    limits.includeInactive = true;
    if (c.limits) c.limits(limits);
    EXPECT_EQ(StatusLines(ComputeStockStatus(limits)), c.lines);
  }
}

TEST_F(StockReportsTest, StockStatusRunCountsItemQuantitiesOnce) {
  StockFixture(*this);
  const std::uint32_t set = Set("IN Stock", [](pd::POLIMITSRecord& s) {
    s.SelectedPONumbers = 1;
    s.POFrom = "BOLT";
    s.POTo = "CAP";
    s.SelectedCostCodes = 1;
    s.CostCodeFrom = "A";
  });
  EXPECT_EQ(Run(PrintStockStatus, set, "stock_status"), 1);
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
}

// --- reorder ---

TEST_F(StockReportsTest, ReorderQuantityNeeded) {
  struct Row {
    const char* item;
    const char* point;
    const char* onHand;
    const char* onOrder;
    const char* committed;
    bool active;
  };
  const std::vector<Row> rows = {
      {"A", "10", "4", "3", "0", true},    // needed 3
      {"B", "10", "6", "4", "0", true},    // needed 0: not listed
      {"C", "0", "-5", "0", "0", true},    // no reorder point
      {"D", "5", "-2", "0", "1", true},    // total -2, needed 7, available -3
      {"E", "5", "3", "0", "9", true},     // committed never makes an item print: needed 2, available -6
      {"F", "5", "0", "0", "0", false},    // inactive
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
  auto lines = [](bool inactive) {
    StockStatusLimits l;
    l.includeInactive = inactive;
    std::string out;
    for (const ReorderLine& x : ComputeReorder(l)) {
      out += x.item + " total " + T(x.total, 0) + " needed " + T(x.needed, 0) + " available " + T(x.available, 0) + "; ";
    }
    return out;
  };
  EXPECT_EQ(lines(false),
            "A total 7 needed 3 available 4; D total -2 needed 7 available -3; E total 3 needed 2 available -6; "
            "ZZZZZZZZZZZZZZZZZZZZZZZZZ total 0 needed 1 available 0; ");
  EXPECT_EQ(lines(true),
            "A total 7 needed 3 available 4; D total -2 needed 7 available -3; E total 3 needed 2 available -6; "
            "F total 0 needed 5 available 0; ZZZZZZZZZZZZZZZZZZZZZZZZZ total 0 needed 1 available 0; ");
  const std::uint32_t set = Set("IN Reorder", [](pd::POLIMITSRecord& s) {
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
    s.SelectedPONumbers = 1;
    s.POFrom = "B";
    s.POTo = "B";
  });
  pd::REPORTFILTER = std::to_string(none);
  driver_.In("ReportProgress").Timer();
  driver_.Answer("&Ok");
  EXPECT_EQ(PrintReorder(true), 2);
  EXPECT_EQ(driver_.messages().back().request.text, "Your Limits have excluded all 7 records!");
}

}  // namespace
}  // namespace plr::in::reports::testing
