// The movement and sales reports on a small company with known movements: the history listing's
// rows and balances (detail and totals only, date and period ranges), profitability by item, by
// customer and ranked, the pick ticket listing with an assembly ticket, their export rows, the
// layout conversion of a history set, and one run of each to the previewer and to a PDF.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

#include <QImage>

#include "platform/core/datetime.h"
#include "platform/core/picture.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "platform/env/env.h"
#include "platform/report/output.h"
#include "platform/report/page_picture.h"
#include "platform/report/render/render.h"
#include "platform/report/run_folder.h"
#include "platform/ui/window.h"
#include "plrin/frame/procedures.h"
#include "plrin/report_frame/system_output.h"
#include "plrin/reports/history_store.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/movement_reports.h"
#include "plrin/reports/stock_reports.h"
#include "plrin/reports/tests/reports_fixture.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/files/suite.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/plrmisc.h"
#include "testing/golden.h"
#include "testing/memory_output.h"
#include "testing/run_tool.h"
#include "testing/small_file_system.h"

namespace plr::in::reports::testing {
namespace {

namespace pd = plr::plrdata;
using core::Clip;
using core::Decimal;
using core::MakeDate;

template <class R>
void Put(const data::FileSchema& schema, R& row) {
  data::FileManager f(schema, row);
  ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
}

std::string Q(const Decimal& d) {
  return core::LeftJustify(core::Clip(core::Format(d, "@n-15.2")));
}

class MovementTest : public ReportsTest {
 protected:
  void Ticket(std::uint32_t id, const std::string& number, const std::string& description, core::Date date,
              std::uint16_t period, bool posted = true, const std::string& type = "") {
    pd::INTICKETRecord t;
    t.TicketID = id;
    t.TicketNumber = number;
    t.Description = description;
    t.Date = date;
    t.FiscalPeriod = period;
    t.Posted = posted ? 1 : 0;
    t.Type = type;
    Put(pd::INTICKETSchema(), t);
  }
  // A ticket line; `fill` sets what differs.
  void Line(std::uint32_t ticket, const std::string& source, const std::string& type, const std::string& item,
            const std::string& qty, const std::function<void(pd::INTKDETRecord&)>& fill = {}) {
    pd::INTKDETRecord d;
    d.DetailID = ++detail_;
    d.TicketID = ticket;
    d.Source = source;
    d.Type = type;
    d.ItemID = item;
    d.Quantity = Decimal::FromString(qty);
    d.ExtQuantity = Decimal::FromString(qty);
    d.UnitCost = 2.0;
    d.NetSalesPrice = Decimal::FromString(qty) * Decimal(2);
    d.LocationFrom = "WH";
    d.BinFrom = "a1";
    if (fill) fill(d);
    Put(pd::INTKDETSchema(), d);
  }
  static void Vendor(std::uint32_t id, const std::string& name) {
    pd::APVENDORRecord v;
    v.VendorID = id;
    v.VendorName = name;
    Put(pd::APVENDORSchema(), v);
  }
  static void Customer(std::uint32_t id, const std::string& name, std::uint8_t priceLevel = 0) {
    pd::ARCUSTRecord c;
    c.CustomerID = id;
    c.CustomerName = name;
    c.PriceLevel = priceLevel;
    Put(pd::ARCUSTSchema(), c);
  }
  // A fiscal period; an empty text leaves the description blank.
  static void Period(int period, const std::string& text = "") {
    pd::GLFISCALRecord f;
    f.FiscalPeriod = static_cast<std::uint16_t>(period);
    f.Description = text;
    Put(pd::GLFISCALSchema(), f);
  }
  // A receivables invoice line; its unit price is the extended price over the quantity.
  void InvoiceLine(std::uint32_t invoice, const std::string& item, const std::string& qty,
                   const std::string& price, const std::string& cost, bool text = false,
                   bool inventory = true) {
    pd::ARDETAILRecord d;
    d.DetailID = ++invoiceLine_;
    d.InvoiceID = invoice;
    d.ItemID = item;
    d.Quantity = Decimal::FromString(qty);
    d.ExtPrice = Decimal::FromString(price);
    d.UnitPrice = Decimal::FromString(price) / Decimal::FromString(qty);
    d.UnitCost = Decimal::FromString(cost);
    d.TextFlag = text ? 1 : 0;
    d.InventoryLine = inventory ? 1 : 0;
    Put(pd::ARDETAILSchema(), d);
  }
  // The item range PIPE to PIPE.
  static void OnlyPipe(pd::POLIMITSRecord& s) {
    s.SelectedPONumbers = 1;
    s.POFrom = "PIPE";
    s.POTo = "PIPE";
  }

  // The movements of the history cases (item PIPE, locations WH and YARD).
  void Movements() {
    AddItem("PIPE", "Copper pipe", 2.0);
    AddItem("O'RING", "Seal ring", 0.5);
    AddItem("OLD", "Retired part", 1.0, "1200", "PIPE", false);
    for (auto [id, text] : {std::pair{"WH", "Warehouse"}, std::pair{"YARD", "Yard"}}) {
      pd::INLOCRecord l;
      l.LocationID = id;
      l.Description = text;
      Put(pd::INLOCSchema(), l);
    }
    {
      pd::INMASTERRecord item;
      data::FileManager f(pd::INMASTERSchema(), item);
      item.ItemID = "PIPE";
      ASSERT_EQ(f.Fetch("KeyItemID"), data::Status::kOk);
      item.Location = "WH";
      item.Bin = "a1";
      ASSERT_EQ(f.Update(), data::Status::kOk);
    }
    Vendor(7, "Pipe Mills");
    Customer(5, "Acme Builders", 2);
    // A purchase posted through a payables invoice (journal of seven digits).
    pd::APINVRecord api;
    api.VendorID = 7;
    api.InvoiceNo = "AP-1";
    api.InvoiceDate = MakeDate(2, 1, 2025);
    api.FiscalPeriod = 2;
    api.JournalNo = 1234567;
    Put(pd::APINVSchema(), api);
    Line(0, "A/P", "Location", "PIPE", "10", [](pd::INTKDETRecord& d) {
      d.VendorCustomerID = 7;
      d.InvoiceNo = "AP-1";
      d.LocationTo = "WH";
      d.BinTo = "a1";
    });
    // Received, not invoiced.
    pd::POMASTERRecord pom;
    pom.POID = 1;
    pom.VendorID = 7;
    pom.PONumber = "PO-100";
    pom.PODate = MakeDate(3, 1, 2025);
    Put(pd::POMASTERSchema(), pom);
    pd::PODETAILRecord pod;
    pod.POID = 1;
    pod.DetailID = 1;
    pod.ItemID = "PIPE";
    pod.ReceivedNotInvoiced = Decimal(4);
    pod.UnitPrice = 2.5;
    pod.LineType = "Inventory";
    pod.Location = "YARD";
    Put(pd::PODETAILSchema(), pod);
    // Adjustments, a transfer, tickets to a job and to equipment.
    Ticket(1, "ADJ1", "Count fix", MakeDate(3, 2, 2025), 3);
    Line(1, "INV", "Add", "PIPE", "3", [](pd::INTKDETRecord& d) {
      d.LocationTo = "WH";
      d.BinTo = "a1";
    });
    Line(1, "INV", "Remove", "PIPE", "1");
    Ticket(2, "T2", "Restock yard", MakeDate(3, 3, 2025), 3);
    Line(2, "TIK", "Location", "PIPE", "2", [](pd::INTKDETRecord& d) {
      d.LocationTo = "YARD";
      d.BinTo = "b2";
      d.ExtQuantity = Decimal(0);  // repaired in memory from the quantity
    });
    Line(2, "TIK", "Job", "PIPE", "1", [](pd::INTKDETRecord& d) {
      d.JobID = "J1";
      d.CostCode = "100";
    });
    Line(2, "TIK", "Equipment", "PIPE", "1", [](pd::INTKDETRecord& d) {
      d.EquipmentID = "EQ1";
      d.CostCategory = "FUEL";
    });
    Line(2, "TIK", "Job", "OLD", "1");  // inactive item
    Ticket(3, "T3", "Not posted", MakeDate(3, 3, 2025), 3, false);
    Line(3, "TIK", "Job", "PIPE", "5");
    // A receivables sale.
    pd::ARINVRecord ari;
    ari.InvoiceID = 1;
    ari.CustomerID = 5;
    ari.InvoiceNo = "INV-9";
    ari.InvoiceDate = MakeDate(3, 5, 2025);
    ari.FiscalPeriod = 3;
    ari.JournalNo = 88;
    Put(pd::ARINVSchema(), ari);
    Line(0, "A/R", "Job", "PIPE", "2", [](pd::INTKDETRecord& d) {
      d.VendorCustomerID = 5;
      d.InvoiceNo = "INV-9";
    });
    // A cash sale to a cash customer; its period comes from the posting.
    pd::CSHEADERRecord csh;
    csh.RecordID = 1;
    csh.CustomerName = "Walk-in";
    csh.Date = MakeDate(3, 6, 2025);
    csh.JournalNo = 55;
    Put(pd::CSHEADERSchema(), csh);
    pd::CSDETAILRecord csd;
    csd.DetailID = 1;
    csd.HeaderID = 1;
    Put(pd::CSDETAILSchema(), csd);
    pd::GLTRANSRecord gl;
    gl.RecordID = 1;
    gl.JournalNo = Decimal(55);
    gl.FiscalPeriod = Decimal(3);
    Put(pd::GLTRANSSchema(), gl);
    Line(0, "C/S", "Job", "PIPE", "1", [](pd::INTKDETRecord& d) {
      d.InvoiceNo = "C-1";
      d.CSDetailID = 1;
    });
    // An unposted receivables invoice commits 2.
    pd::ARINVBRecord arib;
    arib.InvoiceID = 1;
    arib.CustomerID = 5;
    arib.InvoiceNo = "INV-10";
    arib.InvoiceDate = MakeDate(3, 7, 2025);
    Put(pd::ARINVBSchema(), arib);
    pd::ARDETBRecord ardb;
    ardb.DetailID = 1;
    ardb.InvoiceID = 1;
    ardb.ItemID = "PIPE";
    ardb.Quantity = Decimal(2);
    ardb.InventoryLine = 1;
    ardb.Location = "WH";
    ardb.Bin = "a1";
    Put(pd::ARDETBSchema(), ardb);
    // A movement of an item whose id holds a quote.
    Ticket(4, "T4", "Seals", MakeDate(3, 4, 2025), 3);
    Line(4, "TIK", "Job", "O'RING", "6", [](pd::INTKDETRecord& d) { d.JobID = "J1"; });
    // An item "0", never listed.
    AddItem("0", "Zero item", 1.0);
    Line(4, "INV", "Add", "0", "1", [](pd::INTKDETRecord& d) {
      d.LocationTo = "WH";
      d.NetSalesPrice = Decimal(0);
    });
  }

  std::uint32_t HistorySet(const std::function<void(pd::POLIMITSRecord&)>& fill) {
    return AddSet("History", [&](pd::POLIMITSRecord& s) {
      s.Report = kHistoryKey;
      s.JobFrom = kHistoryLayoutMarker;
      s.FullyReconciled = 1;
      s.SelectedJobs = 1;
      s.ColorBars = 1;
      s.Sequence = "1";
      s.SortDetail = "1";
      s.PartiallyReconciled = 1;
      s.BarColor = 1;
      if (fill) fill(s);
    });
  }

  // The history of every line, reconciled or not; and of one item's lines alone (read item by item).
  History HistoryOfAll() {
    return ComputeHistory(Read(HistorySet([](pd::POLIMITSRecord& s) { s.Unreconciled = 1; })));
  }
  History HistoryOfItem(const std::string& item) {
    return ComputeHistory(Read(HistorySet([&](pd::POLIMITSRecord& s) {
      s.Unreconciled = 1;
      s.SelectedPONumbers = 1;
      s.POFrom = item;
      s.POTo = item;
    })));
  }

  static pd::POLIMITSRecord Read(std::uint32_t id) {
    pd::POLIMITSRecord s;
    EXPECT_TRUE(ReadLimitSet(id, s));
    return s;
  }

  // "item loc area type qty amount" for the rows that print; balances per location.
  static std::vector<std::string> Rows(const History& h) {
    std::vector<std::string> out;
    for (const HistoryRow& r : h.rows) {
      if (h.beforeRange(r)) continue;
      out.push_back(r.item + " " + r.location + " " + r.area + " " + r.type + " " + Q(r.quantity) + " " +
                    Q(r.amount));
    }
    return out;
  }
  static std::vector<std::string> Balances(const History& h) {
    std::vector<std::string> out;
    for (const HistoryBalance& b : h.locations) {
      out.push_back(b.item + "/" + b.location + " start " + Q(b.startQuantity) + " " + Q(b.startAmount) +
                    " end " + Q(b.endQuantity) + " " + Q(b.endAmount) + " committed " + Q(-b.committed));
    }
    return out;
  }

  // Each balance names the stretch of the list that holds its rows, every row of its item (and
  // location) and no other; the items' and locations' stretches follow each other over the list.
  static void ExpectBalancesNameTheirRows(const History& h, const std::string& name) {
    std::size_t at = 0;
    for (const HistoryBalance& b : h.locations) {
      EXPECT_EQ(b.rowsFrom, at) << name << " " << b.item << "/" << b.location;
      EXPECT_LT(b.rowsFrom, b.rowsTo) << name;
      for (std::size_t i = b.rowsFrom; i < b.rowsTo && i < h.rows.size(); ++i) {
        EXPECT_EQ(h.rows[i].item + "/" + h.rows[i].location, b.item + "/" + b.location)
            << name << " row " << i;
      }
      at = b.rowsTo;
    }
    EXPECT_EQ(at, h.rows.size()) << name;
    at = 0;
    for (const HistoryBalance& b : h.items) {
      EXPECT_EQ(b.rowsFrom, at) << name << " " << b.item;
      for (std::size_t i = b.rowsFrom; i < b.rowsTo && i < h.rows.size(); ++i) {
        EXPECT_EQ(h.rows[i].item, b.item) << name << " row " << i;
      }
      at = b.rowsTo;
    }
    EXPECT_EQ(at, h.rows.size()) << name;
  }

  std::uint32_t detail_ = 0;
  std::uint32_t invoiceLine_ = 0;
};

// --- history ---

TEST_F(MovementTest, HistoryRowsAndBalancesUnderEachRange) {
  Movements();
  struct Case {
    const char* name;
    std::function<void(pd::POLIMITSRecord&)> fill;
    std::vector<std::string> rows;
    std::vector<std::string> balances;
  };
  const std::vector<std::string> allPipeRows = {
      "PIPE WH A1 A/P Invoice 10.00 20.00",   "PIPE WH A1 Purchase Order 4.00 10.00",
      "PIPE WH A1 Adjustment 3.00 6.00",      "PIPE WH A1 Adjustment -1.00 -2.00",
      "PIPE WH A1 Pick Ticket -2.00 -4.00",   "PIPE WH A1 Pick Ticket -1.00 -2.00",
      "PIPE WH A1 Pick Ticket -1.00 -2.00",   "PIPE WH A1 A/R Invoice -2.00 -4.00",
      "PIPE WH A1 Cash Register -1.00 -2.00", "PIPE WH A1 Unposted A/R Invoice -2.00 0.00",
      "PIPE YARD B2 Pick Ticket 2.00 4.00"};
  const std::vector<Case> cases = {
      {"one item, no range",
       OnlyPipe,
       allPipeRows,
       {"PIPE/WH start 0.00 0.00 end 9.00 20.00 committed 2.00",
        "PIPE/YARD start 0.00 0.00 end 2.00 4.00 committed 0.00"}},
      {"dates 3/2 to 3/31: the purchase and the receipt form the beginning balance",
       [](pd::POLIMITSRecord& s) {
         OnlyPipe(s);
         s.SelectedDates = 1;
         s.DateFrom = MakeDate(3, 2, 2025);
         s.DateTo = MakeDate(3, 31, 2025);
       },
       {"PIPE WH A1 Adjustment 3.00 6.00", "PIPE WH A1 Adjustment -1.00 -2.00",
        "PIPE WH A1 Pick Ticket -2.00 -4.00", "PIPE WH A1 Pick Ticket -1.00 -2.00",
        "PIPE WH A1 Pick Ticket -1.00 -2.00", "PIPE WH A1 A/R Invoice -2.00 -4.00",
        "PIPE WH A1 Cash Register -1.00 -2.00", "PIPE WH A1 Unposted A/R Invoice -2.00 0.00",
        "PIPE YARD B2 Pick Ticket 2.00 4.00"},
       {"PIPE/WH start 14.00 30.00 end 9.00 20.00 committed 2.00",
        "PIPE/YARD start 0.00 0.00 end 2.00 4.00 committed 0.00"}},
      {"period 3: no committed quantities; the cash sale's period comes from its posting",
       [](pd::POLIMITSRecord& s) {
         s.SelectedPONumbers = 2;  // list: PIPE
         s.SelectedRef = 1;
         s.RefFrom = 3;
         s.RefTo = 3;
       },
       {"PIPE WH A1 Adjustment 3.00 6.00", "PIPE WH A1 Adjustment -1.00 -2.00",
        "PIPE WH A1 Pick Ticket -2.00 -4.00", "PIPE WH A1 Pick Ticket -1.00 -2.00",
        "PIPE WH A1 Pick Ticket -1.00 -2.00", "PIPE WH A1 A/R Invoice -2.00 -4.00",
        "PIPE WH A1 Cash Register -1.00 -2.00", "PIPE YARD B2 Pick Ticket 2.00 4.00"},
       {"PIPE/WH start 14.00 30.00 end 9.00 20.00 committed 0.00",
        "PIPE/YARD start 0.00 0.00 end 2.00 4.00 committed 0.00"}},
      {"location YARD without adjustments: both sides of the transfer into YARD, and the receipt "
       "delivered to YARD under the item's own location",
       [](pd::POLIMITSRecord& s) {
         OnlyPipe(s);
         s.SelectedCostCodes = 1;
         s.CostCodeFrom = "YARD";
         s.CostCodeTo = "YARD";
         s.SortDetail = "";
       },
       {"PIPE WH A1 Purchase Order 4.00 10.00", "PIPE WH A1 Pick Ticket -2.00 -4.00",
        "PIPE YARD B2 Pick Ticket 2.00 4.00"},
       {"PIPE/WH start 0.00 0.00 end 2.00 6.00 committed 0.00",
        "PIPE/YARD start 0.00 0.00 end 2.00 4.00 committed 0.00"}},
      {"location WH: the transfer out of WH with its receiving side in YARD; the receipt delivered to "
       "YARD stays out",
       [](pd::POLIMITSRecord& s) {
         OnlyPipe(s);
         s.SelectedCostCodes = 1;
         s.CostCodeFrom = "WH";
         s.CostCodeTo = "WH";
       },
       {allPipeRows[0], allPipeRows[2], allPipeRows[3], allPipeRows[4], allPipeRows[5], allPipeRows[6],
        allPipeRows[7], allPipeRows[8], allPipeRows[9], allPipeRows[10]},
       {"PIPE/WH start 0.00 0.00 end 5.00 10.00 committed 2.00",
        "PIPE/YARD start 0.00 0.00 end 2.00 4.00 committed 0.00"}},
      {"an id with a quote, selected by list; inactive items left out",
       [](pd::POLIMITSRecord& s) { s.SelectedPONumbers = 2; },
       {"O'RING WH A1 Pick Ticket -6.00 -12.00"},
       {"O'RING/WH start 0.00 0.00 end -6.00 -12.00 committed 0.00"}},
  };
  for (const Case& c : cases) {
    const std::uint32_t id = HistorySet(c.fill);
    if (std::string(c.name).find("period") != std::string::npos) AddListRow(id, "PIPE");
    if (std::string(c.name).find("quote") != std::string::npos) {
      for (const char* v : {"O'RING", "OLD"}) AddListRow(id, v);
    }
    const History h = ComputeHistory(Read(id));
    EXPECT_EQ(Rows(h), c.rows) << c.name;
    EXPECT_EQ(Balances(h), c.balances) << c.name;
    ExpectBalancesNameTheirRows(h, c.name);
  }
  // An empty item list under "List" limits no item: the set prints as with "All".
  const History listed =
      ComputeHistory(Read(HistorySet([](pd::POLIMITSRecord& s) { s.SelectedPONumbers = 2; })));
  const History all =
      ComputeHistory(Read(HistorySet([](pd::POLIMITSRecord& s) { s.SelectedPONumbers = 0; })));
  EXPECT_FALSE(Rows(all).empty());
  EXPECT_EQ(Rows(listed), Rows(all));
  EXPECT_EQ(Balances(listed), Balances(all));
}

// Every line read in file order (the tickets and items read once beforehand) gives, item by item,
// what reading each item's lines through the item key with their tickets gives: the same rows in
// the same order and the same balances. BOLT lies at more places than an item's few are searched
// among, its lines coming in reverse location order; a line whose ticket is not on file keeps its
// purchase and drops its pick ticket.
TEST_F(MovementTest, HistoryOfEveryLineMatchesEachItemsOwnHistory) {
  Movements();
  AddItem("BOLT", "Hex bolt", 0.25);
  Ticket(5, "T5", "Spread out", MakeDate(3, 8, 2025), 3);
  Ticket(6, "T6", "Earlier", MakeDate(2, 20, 2025), 2);
  const auto location = [](int n) { return std::string(n < 10 ? "L0" : "L") + std::to_string(n); };
  for (int n = 20; n >= 1; --n) {
    for (const char* area : {"b2", "A1"}) {
      Line(n % 2 != 0 ? 5 : 6, "INV", "Add", "BOLT", std::to_string(n), [&](pd::INTKDETRecord& d) {
        d.LocationTo = location(n);
        d.BinTo = area;
      });
    }
  }
  Line(99, "A/P", "Add", "BOLT", "7", [](pd::INTKDETRecord& d) {
    d.VendorCustomerID = 7;
    d.LocationTo = "L20";  // among the first places made
    d.BinTo = "a1";
  });
  Line(99, "TIK", "Job", "BOLT", "3", [](pd::INTKDETRecord& d) { d.LocationFrom = "L20"; });
  // The latest movement at a place met long before: after the place's earlier rows.
  Line(5, "TIK", "Job", "BOLT", "1", [](pd::INTKDETRecord& d) { d.LocationFrom = "L20"; });

  // Every value of every row.
  const auto whole = [](const History& h, std::vector<std::string>& out) {
    for (const HistoryRow& r : h.rows) {
      out.push_back(r.item + "|" + r.location + "|" + r.area + "|" + std::string(r.description) + "|" +
                    r.vendorJob + "|" + r.type + "|" + std::to_string(r.date) + "|" +
                    std::to_string(r.fiscalPeriod) + "|" + std::to_string(r.journal) + "|" +
                    r.quantity.ToString() + "|" + r.amount.ToString());
    }
  };
  const History h = HistoryOfAll();
  std::vector<std::string> rows, balances;
  for (const char* item : {"0", "BOLT", "O'RING", "OLD", "PIPE"}) {
    const History one = HistoryOfItem(item);
    whole(one, rows);
    for (std::string& b : Balances(one)) balances.push_back(std::move(b));
  }
  std::vector<std::string> everyLine;
  whole(h, everyLine);
  EXPECT_EQ(everyLine, rows);
  EXPECT_EQ(Balances(h), balances);

  std::vector<std::string> bolt;
  for (int n = 1; n <= 20; ++n) {
    const std::string at = "BOLT " + location(n) + " ";
    const std::string values = Q(Decimal(n)) + " " + Q(Decimal(2 * n));
    if (n == 20) bolt.push_back(at + "A1 A/P Invoice 7.00 14.00");  // no invoice: no date, first
    bolt.push_back(at + "A1 Adjustment " + values);
    if (n == 20) bolt.push_back(at + "A1 Pick Ticket -1.00 -2.00");
    bolt.push_back(at + "B2 Adjustment " + values);
  }
  std::vector<std::string> printed;
  for (std::string& r : Rows(h)) {
    if (r.rfind("BOLT ", 0) == 0) printed.push_back(std::move(r));
  }
  EXPECT_EQ(printed, bolt);
}

// An item's lines going to its places in turn (two, then five with areas differing in case only), and
// transfers to jobs and to equipment of the same fields in turn: every row keeps its own place and
// description, as when the item's lines are read on their own (each with its ticket, texts made
// whole every time).
TEST_F(MovementTest, HistoryLinesInTurnKeepTheirPlacesAndTexts) {
  AddItem("BOLT", "Hex bolt", 0.25);
  Ticket(1, "T1", "First", MakeDate(3, 2, 2025), 3);
  Ticket(2, "T2", "Second", MakeDate(3, 2, 2025), 3);
  const std::pair<const char*, const char*> places[] = {
      {"WH", "a1"}, {"YARD", "B1"}, {"WH", "A2"}, {"WH", "b1"}, {"YARD", "A1"}};
  std::vector<std::string> expected;
  for (int n = 0; n < 40; ++n) {
    const char* const location = places[n % (n < 12 ? 2 : 5)].first;
    const char* const area = places[n % (n < 12 ? 2 : 5)].second;
    const std::uint32_t ticket = n % 3 == 0 ? 2 : 1;
    const std::string about = ticket == 2 ? "Second" : "First";
    const std::string qty = std::to_string(n + 1);
    std::string upper = area;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string at = std::string(location) + "|" + upper + "|";
    switch (n % 4) {
      case 0:
        Line(ticket, "INV", "Add", "BOLT", qty, [&](pd::INTKDETRecord& d) {
          d.LocationTo = location;
          d.BinTo = area;
        });
        expected.push_back(at + about + "|" + qty);
        break;
      case 1:
      case 3:  // the same text made of other fields: "J1" and "C", or "J1 C" and nothing
        Line(ticket, "TIK", "Job", "BOLT", qty, [&](pd::INTKDETRecord& d) {
          d.LocationFrom = location;
          d.BinFrom = area;
          d.JobID = n % 4 == 1 ? "J1" : "J1 C";
          d.CostCode = n % 4 == 1 ? "C" : "";
        });
        expected.push_back(at + "Transfer To Job J1 C" + (n % 4 == 1 ? "" : " ") + " (" + about + ")|-" +
                           qty);
        break;
      default:
        Line(ticket, "TIK", "Equipment", "BOLT", qty, [&](pd::INTKDETRecord& d) {
          d.LocationFrom = location;
          d.BinFrom = area;
          d.EquipmentID = "J1";
          d.CostCategory = "C";
        });
        expected.push_back(at + "Transfer To Equipment J1 C (" + about + ")|-" + qty);
        break;
    }
  }
  const auto rowsOf = [](const History& h) {
    std::vector<std::string> out;
    for (const HistoryRow& r : h.rows) {
      out.push_back(r.location + "|" + r.area + "|" + std::string(r.description) + "|" + r.quantity.ToText());
    }
    return out;
  };
  const History h = HistoryOfAll();
  const History one = HistoryOfItem("BOLT");
  const std::vector<std::string> rows = rowsOf(h);
  EXPECT_EQ(rows, rowsOf(one));
  EXPECT_EQ(Balances(h), Balances(one));
  std::vector<std::string> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);
  EXPECT_EQ(h.locations.size(), 2u);
}

// Each description is kept once however it repeats (tickets sharing a text apart from each other,
// a transfer's two texts alternating, blank texts, more texts than the first table of them holds),
// and every row still has its own: the same as when the lines are read item by item.
TEST_F(MovementTest, HistoryDescriptionsKeptOnceStayEachRowsOwn) {
  AddItem("BOLT", "Hex bolt", 0.25);
  const auto intoWh = [](pd::INTKDETRecord& d) {
    d.LocationTo = "WH";
    d.BinTo = "A1";
  };
  std::vector<std::string> expected;
  for (std::uint32_t n = 1; n <= 1200; ++n) {
    const std::string text = n % 5 == 0 ? "" : "Job " + std::to_string(n % 700);
    const std::string to = "L" + std::to_string(n % 3);
    Ticket(n, "T" + std::to_string(n), text, MakeDate(3, 2, 2025), 3);
    Line(n, "INV", "Add", "BOLT", "1", intoWh);
    Line(n, "TIK", "Location", "BOLT", "1", [&](pd::INTKDETRecord& d) {
      d.LocationTo = to;
      d.BinTo = "B";
    });
    expected.push_back("WH|" + text);
    expected.push_back(to + "|Transfer From WH a1");
    expected.push_back("WH|Transfer To " + to + " B (" + text + ")");
  }
  // A line of a ticket not on file prints nothing (no posted ticket), between lines that print.
  Line(5000, "INV", "Add", "BOLT", "1", intoWh);
  Line(1, "INV", "Add", "BOLT", "1", intoWh);
  expected.emplace_back("WH|Job 1");
  const History h = HistoryOfAll();
  const History one = HistoryOfItem("BOLT");
  std::vector<std::string> texts, itemsTexts;
  for (const HistoryRow& r : h.rows) texts.push_back(r.location + "|" + std::string(r.description));
  for (const HistoryRow& r : one.rows) itemsTexts.push_back(r.location + "|" + std::string(r.description));
  EXPECT_EQ(texts, itemsTexts);
  std::sort(texts.begin(), texts.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(texts, expected);
}

// Tickets whose ids lie too far apart for a table by id, on file out of their ids' order: each line
// still finds its own ticket's description and date, as when the lines are read with their tickets
// item by item; a line whose ticket id lies between them and is not on file prints nothing.
TEST_F(MovementTest, HistoryFindsTicketsWhoseIdsLieFarApart) {
  AddItem("BOLT", "Hex bolt", 0.25);
  const std::uint32_t ids[] = {4000000000u, 7, 2000000, 900, 4000000001u};
  for (std::uint32_t n = 0; n < std::size(ids); ++n) {
    Ticket(ids[n], "T" + std::to_string(n), "Ticket " + std::to_string(ids[n]),
           MakeDate(3, static_cast<int>(n) + 1, 2025), 3);
  }
  const auto intoWh = [](pd::INTKDETRecord& d) {
    d.LocationTo = "WH";
    d.BinTo = "A1";
  };
  std::vector<std::string> expected;
  for (const std::uint32_t ticket : {900u, 4000000001u, 1999999u, 7u, 2000000u, 4000000000u, 900u, 8u}) {
    Line(ticket, "INV", "Add", "BOLT", "1", intoWh);
    for (std::uint32_t n = 0; n < std::size(ids); ++n) {
      if (ids[n] == ticket) {
        expected.push_back("Ticket " + std::to_string(ticket) + "|" +
                           std::to_string(MakeDate(3, static_cast<int>(n) + 1, 2025)));
      }
    }
  }
  const auto rowsOf = [](const History& h) {
    std::vector<std::string> out;
    for (const HistoryRow& r : h.rows)
      out.push_back(std::string(r.description) + "|" + std::to_string(r.date));
    return out;
  };
  const std::vector<std::string> rows = rowsOf(HistoryOfAll());
  EXPECT_EQ(rows, rowsOf(HistoryOfItem("BOLT")));
  std::vector<std::string> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);
}

// A value past 64 bits (a transfer at an enormous unit cost) keeps its exact amount in its row and in
// the balances.
TEST_F(MovementTest, HistoryKeepsValuesPastSixtyFourBits) {
  AddItem("GOLD", "Gold bar", 1.0);
  Ticket(1, "T1", "Into the vault", MakeDate(3, 2, 2025), 3);
  Line(1, "TIK", "Location", "GOLD", "2", [](pd::INTKDETRecord& d) {
    d.UnitCost = 1e20;
    d.LocationTo = "VAULT";
    d.BinTo = "v1";
  });
  const History h = ComputeHistory(Read(HistorySet({})));
  const Decimal value = Decimal::FromString("200000000000000000000");
  ASSERT_EQ(h.rows.size(), 2u);
  EXPECT_EQ(h.rows[0].location, "VAULT");
  EXPECT_EQ(h.rows[0].amount, value);
  EXPECT_EQ(h.rows[0].quantity, Decimal(2));
  EXPECT_EQ(h.rows[1].location, "WH");
  EXPECT_EQ(h.rows[1].amount, Decimal(-4));
  ASSERT_EQ(h.locations.size(), 2u);
  EXPECT_EQ(h.locations[0].endAmount, value);
  ASSERT_EQ(h.items.size(), 1u);
  EXPECT_EQ(h.items[0].endAmount, value - Decimal(4));
  EXPECT_EQ(h.items[0].endQuantity, Decimal(0));
}

// Many items, each moved at two places of many: every item is listed once, with its own
// description, unit and places, whether the items are read in one pass beforehand or fetched one by
// one as their lines come (more items on file than lines). Printed as totals only on several
// threads in small batches, each item's line shows its own description and unit.
TEST_F(MovementTest, HistoryOfManyItemsListsEachOnceWithItsOwnTexts) {
  constexpr int kItems = 700;
  const auto id = [](int k) {
    char text[8];
    std::snprintf(text, sizeof text, "I%04d", k);
    return std::string(text);
  };
  const auto location = [](int k) { return "L" + std::to_string(k % 37); };
  const auto addItem = [](const std::string& item, const std::string& description, const std::string& unit) {
    pd::INMASTERRecord r;
    r.ItemID = item;
    r.Description = description;
    r.Unit = unit;
    r.AverageCost = 2.0;
    r.Active = 1;
    Put(pd::INMASTERSchema(), r);
  };
  // The rows are written in one transaction (a commit a row would take most of the test's time).
  pd::INMASTERRecord itemRow;
  data::FileManager itemFile(pd::INMASTERSchema(), itemRow);
  pd::INTKDETRecord lineRow;
  data::FileManager lineFile(pd::INTKDETSchema(), lineRow);
  auto tx = std::make_unique<data::Transaction>(
      std::initializer_list<std::reference_wrapper<data::FileManager>>{itemFile, lineFile});
  ASSERT_TRUE(tx->Started());
  Ticket(1, "T1", "Stock", MakeDate(3, 2, 2025), 3);
  std::map<std::string, std::string> expected;  // "item/location" -> quantity at the end
  for (int k = 0; k < kItems; ++k) {
    addItem(id(k), "Part number " + std::to_string(k), "U" + std::to_string(k % 97));
    expected[id(k) + "/" + location(k)] = Q(Decimal(k % 5 + 1));
    expected[id(k) + "/" + location(k + 1)] = Q(Decimal(k % 3 + 1));
  }
  // Each item's two lines far apart, at places of many areas.
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 0; n < kItems; ++n) {
      const int k = pass == 0 ? (n * 13) % kItems : kItems - 1 - n;
      Line(1, "INV", "Add", id(k), std::to_string(pass == 0 ? k % 5 + 1 : k % 3 + 1),
           [&](pd::INTKDETRecord& d) {
             d.LocationTo = location(k + pass);
             d.BinTo = "a" + std::to_string((k + pass) % 83);
           });
    }
  }
  ASSERT_EQ(tx->Commit(), data::Status::kOk);
  const std::uint32_t totals = HistorySet([](pd::POLIMITSRecord& s) {
    s.Unreconciled = 1;
    s.POType = 1;
  });
  struct Case {
    const char* name;
    int extraItems;  // items on file without lines
  };
  for (const Case& c :
       {Case{"items read in one pass", 0}, Case{"items fetched as their lines come", 2 * kItems}}) {
    tx = std::make_unique<data::Transaction>(
        std::initializer_list<std::reference_wrapper<data::FileManager>>{itemFile});
    for (int k = 0; k < c.extraItems; ++k) addItem("Z" + std::to_string(k), "Unmoved", "EA");
    ASSERT_EQ(tx->Commit(), data::Status::kOk);
    const History h = HistoryOfAll();
    ASSERT_EQ(h.items.size(), std::size_t{kItems}) << c.name;
    for (int k = 0; k < kItems; ++k) {
      const HistoryBalance& b = h.items[static_cast<std::size_t>(k)];
      EXPECT_EQ(b.item + "|" + b.description + "|" + b.unit,
                id(k) + "|Part number " + std::to_string(k) + "|U" + std::to_string(k % 97))
          << c.name;
    }
    std::map<std::string, std::string> ends;
    for (const HistoryBalance& b : h.locations) {
      EXPECT_TRUE(ends.emplace(b.item + "/" + b.location, Q(b.endQuantity)).second)
          << c.name << " " << b.item;
    }
    EXPECT_EQ(ends, expected) << c.name;

    const std::size_t printBatch = history_detail::PrintBatch();
    history_detail::SetPrintThreads(3);
    history_detail::SetPrintBatch(2);
    HistoryReport hooks;
    const Printed run = RunToMemory(hooks, totals, true);
    history_detail::SetPrintThreads(0);
    history_detail::SetPrintBatch(printBatch);
    EXPECT_EQ(run.response, 1) << c.name;
    std::vector<std::string> lines, wanted;
    for (const std::string& row : run.rows) {
      if (row.rfind('I', 0) == 0 && row.find('\t') == 5)
        lines.push_back(row.substr(0, row.find('\t', row.find("\tU") + 1)));
    }
    for (int k = 0; k < kItems; ++k) {
      wanted.push_back(id(k) + "\tPart number " + std::to_string(k) + "\t\t\t\tU" + std::to_string(k % 97));
    }
    EXPECT_EQ(lines, wanted) << c.name;
  }
}

TEST_F(MovementTest, HistoryDescriptionsAndRepairsAreInMemory) {
  Movements();
  const History h = ComputeHistory(Read(HistorySet(OnlyPipe)));
  std::vector<std::string> texts;
  for (const HistoryRow& r : h.rows)
    texts.push_back(r.vendorJob + "|" + std::string(r.description) + "|" + std::to_string(r.journal));
  const std::vector<std::string> expected = {"Vendor 7|Inv#: AP-1  Purchase from Pipe Mills|1234567",
                                             "Vendor 7|PO#: PO-100  Received from Pipe Mills|0",
                                             "|Count fix|0",
                                             "|Count fix|0",
                                             "|Transfer To YARD b2 (Restock yard)|0",
                                             "|Transfer To Job J1 100 (Restock yard)|0",
                                             "|Transfer To Equipment EQ1 FUEL (Restock yard)|0",
                                             "Customer 5|Inv#: INV-9  Sold to Acme Builders|88",
                                             "Cash Customer|Cash Sale #: C-1  Sold to Walk-in|55",
                                             "Customer 5|Inv#: INV-10  Billed to Acme Builders|0",
                                             "|Transfer From WH a1|0"};
  EXPECT_EQ(texts, expected);
  // The transfer's zero extended quantity was repaired for printing only.
  pd::INTKDETRecord d;
  data::FileManager f(pd::INTKDETSchema(), d);
  d.DetailID = 4;
  ASSERT_EQ(f.Fetch("KeyDetailID"), data::Status::kOk);
  EXPECT_EQ(Clip(d.Type.str()), "Location");
  EXPECT_TRUE(d.ExtQuantity.value().IsZero());
}

// A customer user-defined limit: a cash sale without a customer fails it; a customer that matches
// passes; nothing is tested against a customer read for another row.
TEST_F(MovementTest, CustomerUserDefinedLimitAndCashCustomer) {
  Movements();
  {
    pd::ARCUSTRecord c;
    data::FileManager f(pd::ARCUSTSchema(), c);
    c.CustomerID = 5;
    ASSERT_EQ(f.Fetch("KeyCustomerID"), data::Status::kOk);
    c.UD1 = "Gold";
    ASSERT_EQ(f.Update(), data::Status::kOk);
  }
  const std::uint32_t id = HistorySet([](pd::POLIMITSRecord& s) {
    OnlyPipe(s);
    s.FullyReconciled = 0;
    s.Sequence = "";
    s.SortDetail = "";
    s.PartiallyReconciled = 0;
  });
  AddListRow(id, "ARCustUD", "GOLD", 1);
  const History h = ComputeHistory(Read(id));
  const std::vector<std::string> expected = {"PIPE WH A1 A/R Invoice -2.00 -4.00",
                                             "PIPE WH A1 Unposted A/R Invoice -2.00 0.00"};
  EXPECT_EQ(Rows(h), expected);
}

TEST_F(MovementTest, RepairRuleAndLayoutConversion) {
  struct RepairCase {
    const char *qty, *ext, *expected;
  };
  for (const RepairCase& c : std::vector<RepairCase>{
           {"-2", "0", "-2"}, {"-2", "2", "-2"}, {"3", "0", "3"}, {"3", "5", "5"}, {"-2", "-4", "-4"}}) {
    EXPECT_EQ(RepairedExtQuantity(Decimal::FromString(c.qty), Decimal::FromString(c.ext)),
              Decimal::FromString(c.expected))
        << c.qty << " " << c.ext;
  }
  pd::POLIMITSRecord s;
  s.SelectedEquipment = 1;
  s.SelectedRef = 1;
  s.SelectedVendors = 1;
  s.VendorFrom = 3;
  s.VendorTo = 7;
  EXPECT_TRUE(ConvertHistoryLayout(s));
  EXPECT_EQ(Clip(s.JobFrom.str()), "PN11903");
  EXPECT_EQ(Clip(s.Sequence.str()), "1");
  EXPECT_EQ(Clip(s.SortDetail.str()), "1");
  EXPECT_EQ(s.SelectedRef, 1);
  EXPECT_EQ(s.RefFrom, 3u);
  EXPECT_EQ(s.RefTo, 7u);
  EXPECT_EQ(s.SelectedVendors, 0);
  EXPECT_EQ(s.SelectedEquipment, 0);
  const pd::POLIMITSRecord once = s;
  EXPECT_FALSE(ConvertHistoryLayout(s));
  EXPECT_EQ(s.RefFrom, once.RefFrom);
}

TEST_F(MovementTest, HistoryLimitLines) {
  pd::POLIMITSRecord s;
  s.LimitID = 99;
  s.SelectedPONumbers = 1;
  s.POFrom = "A";
  s.POTo = "B";
  s.SelectedDates = 1;
  s.DateFrom = 0;
  s.DateTo = 0;
  s.ColorBars = 1;
  const std::vector<std::string> expected = {"Selected Items: A TO B", "Dates through 3/14/25",
                                             "Inactive Items Excluded",
                                             "Includes the following items:", "     Sales via Cash Register"};
  EXPECT_EQ(HistoryLimitLines(s), expected);
  // An item list wraps at 50 characters; no trailing comma.
  const std::uint32_t id = AddSet("list");
  for (int i = 0; i < 30; ++i) AddListRow(id, "ITEM" + std::to_string(100 + i));
  pd::POLIMITSRecord l = Read(id);
  l.SelectedPONumbers = 2;
  l.Unreconciled = 1;
  const auto lines = HistoryLimitLines(l);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("Items: ITEM100,", 0), 0u) << lines[0];
  for (const std::string& line : lines) EXPECT_LE(line.size(), 50u) << line;
  EXPECT_EQ(lines[1][0], ' ');
  EXPECT_NE(lines.back().back(), ',');
}

// The page footer shows limit lines 1 to 12 as LIMIT1 to LIMIT12, none left out; a movement's
// description prints whole, its line growing to hold it.
TEST_F(MovementTest, HistoryFooterAndWholeDescriptions) {
  Movements();
  Ticket(5, "T5", "Material for clinic lighting and receptacles", MakeDate(3, 8, 2025), 3);
  Line(5, "TIK", "Job", "PIPE", "1", [](pd::INTKDETRecord& d) {
    d.JobID = "26-108";
    d.CostCode = "16050M";
  });
  const std::uint32_t id = HistorySet([](pd::POLIMITSRecord& s) {
    s.SelectedPONumbers = 1;
    s.POFrom = "A";
    s.POTo = "Z";
    s.SelectedVendors = 1;
    s.VendorFrom = 1;
    s.VendorTo = 9;
    s.SelectedCat = 1;
    s.CatFrom = "A";
    s.CatTo = "Z";
    s.SelectedCostCodes = 1;
    s.CostCodeFrom = "A";
    s.CostCodeTo = "Z";
  });
  HistoryReport hooks;
  const Printed run = RunToMemory(hooks, id, true);
  EXPECT_EQ(run.response, 1);
  // Seven lines, then the included movements from line 8 on.
  ASSERT_GT(run.limits.size(), 12u);
  EXPECT_EQ(run.limits[7], "Includes the following items:");
  EXPECT_EQ(run.limits[11], "     Inventory Pick Tickets");
  // Each of the first twelve lines in the footer, in its place: three columns of four.
  const auto at = [&](const std::string& text) {
    const std::regex line("text ([0-9]+,[0-9]+) [^\\n]*\"" +
                          std::regex_replace(text, std::regex("[.>]"), "\\$&") + "\"");
    std::smatch m;
    return std::regex_search(run.dump, m, line) ? m[1].str() : std::string("missing");
  };
  std::vector<std::string> places;
  for (std::size_t n = 0; n < 12; ++n) places.push_back(at(run.limits[n]));
  for (std::size_t n = 1; n < 12; ++n) {
    const bool nextColumn = n % 4 == 0;
    const std::string& a = places[n - 1];
    const std::string& b = places[n];
    ASSERT_NE(b, "missing") << run.limits[n];
    const int ax = std::stoi(a), bx = std::stoi(b);
    const int ay = std::stoi(a.substr(a.find(',') + 1)), by = std::stoi(b.substr(b.find(',') + 1));
    if (nextColumn) {
      EXPECT_GT(bx, ax) << run.limits[n];
      EXPECT_LT(by, ay) << run.limits[n];
    } else {
      EXPECT_EQ(bx, ax) << run.limits[n];
      EXPECT_GT(by, ay) << run.limits[n];
    }
  }
  EXPECT_EQ(at(run.limits[12]), "missing");
  // The whole description, on its one line drawn narrower.
  const std::string text = "Transfer To Job 26-108 16050M (Material for clinic lighting and receptacles)";
  std::string line;
  for (std::size_t p = run.dump.find("Transfer To Job 26-108"); p != std::string::npos;) {
    const std::size_t start = run.dump.rfind('\n', p) + 1;
    line = run.dump.substr(start, run.dump.find('\n', p) - start);
    break;
  }
  EXPECT_NE(line.find(" stretch="), std::string::npos) << line;
  EXPECT_NE(line.find("\"" + text + "\""), std::string::npos) << line;
}

// --- profitability ---

class ProfitTest : public MovementTest {
 protected:
  void SetUp() override {
    MovementTest::SetUp();
    AddItem("PIPE", "Copper pipe", 2.0);
    AddItem("BOLT", "Hex bolt", 0.25);
    AddItem("OLD", "Retired part", 1.0, "1200", "PIPE", false);
    pd::SYSTEMSRecord sys;
    sys.CostingMethod = "A";
    Put(pd::SYSTEMSSchema(), sys);
    for (auto [id, name] : {std::pair{5u, "Acme Builders"}, std::pair{3u, "Zeta Homes"}})
      Customer(id, name, 2);
    Invoice(1, 5, "INV-9");
    InvoiceLine(1, "PIPE", "2", "10", "2");
    InvoiceLine(1, "BOLT", "10", "5", "0");  // estimated from the average cost
    InvoiceLine(1, "PIPE", "1", "99", "1", /*text=*/true);
    InvoiceLine(1, "PIPE", "1", "99", "1", false, /*inventory=*/false);
    Invoice(2, 0, "INV-10");  // no customer
    InvoiceLine(2, "PIPE", "1", "6", "2");
    Invoice(3, 3, "INV-11");
    InvoiceLine(3, "PIPE", "1", "4", "3");
    InvoiceLine(3, "OLD", "1", "4", "1");  // inactive
  }
  void Invoice(std::uint32_t id, std::uint32_t customer, const std::string& number) {
    pd::ARINVRecord a;
    a.InvoiceID = id;
    a.CustomerID = customer;
    a.InvoiceNo = number;
    a.InvoiceDate = MakeDate(3, 5, 2025);
    a.FiscalPeriod = 3;
    Put(pd::ARINVSchema(), a);
  }
  static std::vector<std::string> Groups(const Profit& p) {
    std::vector<std::string> out;
    for (const ProfitGroup& g : p.groups) {
      out.push_back((p.byItem ? g.item : std::to_string(g.customerId)) + " " + Q(g.price) + " " + Q(g.cost) +
                    " " + Q(g.margin) + (g.estimated ? " *" : ""));
    }
    out.push_back("grand " + Q(p.grandPrice) + " " + Q(p.grandCost) + " " + Q(p.grandMargin));
    return out;
  }
};

TEST_F(ProfitTest, GroupsAndRankings) {
  struct Case {
    const char *sort, *rank;
    std::uint8_t inactive;
    std::vector<std::string> groups;
  };
  const std::vector<Case> cases = {
      {"I", "", 0, {"BOLT 5.00 2.50 2.50 *", "PIPE 20.00 9.00 11.00", "grand 25.00 11.50 13.50"}},
      {"I",
       "",
       1,
       {"BOLT 5.00 2.50 2.50 *", "OLD 4.00 1.00 3.00", "PIPE 20.00 9.00 11.00", "grand 29.00 12.50 16.50"}},
      {"C",
       "",
       0,
       {"0 6.00 2.00 4.00", "3 4.00 3.00 1.00", "5 15.00 6.50 8.50 *", "grand 25.00 11.50 13.50"}},
      {"N",
       "",
       0,
       {"0 6.00 2.00 4.00", "5 15.00 6.50 8.50 *", "3 4.00 3.00 1.00", "grand 25.00 11.50 13.50"}},
      {"C",
       "M",
       0,
       {"5 15.00 6.50 8.50 *", "0 6.00 2.00 4.00", "3 4.00 3.00 1.00", "grand 25.00 11.50 13.50"}},
      {"C",
       "C",
       0,
       {"5 15.00 6.50 8.50 *", "3 4.00 3.00 1.00", "0 6.00 2.00 4.00", "grand 25.00 11.50 13.50"}},
      {"C",
       "P",
       0,
       {"5 15.00 6.50 8.50 *", "0 6.00 2.00 4.00", "3 4.00 3.00 1.00", "grand 25.00 11.50 13.50"}},
  };
  for (const Case& c : cases) {
    pd::POLIMITSRecord s;
    s.SortDetail = c.sort;
    s.SelectedJobs = *c.rank ? 1 : 0;
    s.JobFrom = c.rank;
    s.Unreconciled = c.inactive;
    const Profit p = ComputeProfit(s);
    EXPECT_EQ(Groups(p), c.groups) << c.sort << c.rank << int(c.inactive);
    EXPECT_TRUE(p.estimated);
  }
  pd::POLIMITSRecord s;
  s.SortDetail = "I";
  const Profit p = ComputeProfit(s);
  ASSERT_EQ(p.lines.size(), 4u);
  EXPECT_EQ(p.lines[0].item, "BOLT");
  EXPECT_TRUE(p.lines[0].estimated);
  EXPECT_EQ(p.lines[0].costPerUnit, Decimal::FromString("0.25"));
  const std::vector<std::string> limits = {"Selected Items: ALL", "Inactive Items Excluded",
                                           "Customers: All",      "Dates: All",
                                           "Fiscal Periods: All", "Sorted by Item ID"};
  EXPECT_EQ(ProfitLimitLines(s), limits);
  s.SelectedJobs = 1;
  s.JobFrom = "C";
  s.SortDetail = "N";
  EXPECT_EQ(ProfitLimitLines(s).back(), "Customers ranked by Total Cost");
}

// An estimated cost marks its line and its item's total; a customer's total carries no mark, in the
// export as on the page, while its estimated lines do.
TEST_F(ProfitTest, OnlyItemTotalsMarkAnEstimatedCost) {
  struct Case {
    const char* sort;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"I",
       {"\t(5) Acme Builders\t2\t3/05/25\tINV-9\t10.00\t0.50\t5.00\t0.25\t2.50\t*\t2.50",
        "\t\t\t\t\tTotals for Item BOLT:\t\t5.00\t\t2.50\t*\t2.50"}},
      {"C",
       {"\t(BOLT) Hex bolt\t\t3/05/25\tINV-9\t10.00\t0.50\t5.00\t0.25\t2.50\t*\t2.50",
        "\t\t\t\t\tTotals for Customer (5) Acme Builders:\t\t15.00\t\t6.50\t\t8.50"}},
  };
  for (const Case& c : cases) {
    const std::uint32_t set = AddSet(std::string("Profit ") + c.sort, [&](pd::POLIMITSRecord& s) {
      s.Report = kProfitKey;
      s.SortDetail = c.sort;
    });
    ProfitReport hooks;
    const Printed p = RunToMemory(hooks, set, true);
    EXPECT_EQ(p.response, 1) << c.sort;
    for (const std::string& row : c.rows) {
      EXPECT_NE(std::find(p.rows.begin(), p.rows.end(), row), p.rows.end()) << c.sort << ": " << row;
    }
    // On the page the mark stands once per estimated line, and once more under an item's total.
    std::size_t marks = 0;
    for (std::size_t at = p.dump.find("\"*\""); at != std::string::npos; at = p.dump.find("\"*\"", at + 1)) {
      ++marks;
    }
    EXPECT_EQ(marks, std::string(c.sort) == "I" ? 2u : 1u) << c.sort << "\n" << p.dump;
  }
}

// "Rank Results" opens and closes the ranking options; the item entries show their items'
// descriptions.
TEST_F(ProfitTest, FormRankResultsOpensTheRankingOptions) {
  auto ranking = [](bool open) {
    return [open](ui::Window& w) {
      for (const char* radio : {"?Rank:M", "?Rank:C", "?Rank:P"}) EXPECT_EQ(w.IsEnabled(w.Id(radio)), open);
    };
  };
  driver_.In("UpdateINProfitLimits")
      .Do(ranking(false), "new set")
      .Press("?POL:SelectedJobs")
      .Do(ranking(true), "ranked")
      .Press("?Rank:C")
      .Press("?POL:SelectedJobs")
      .Do(ranking(false), "not ranked")
      .Press("?POL:SelectedPONumbers")
      .Type("?POL:POFrom", "BOLT")
      .Type("?POL:POTo", "PIPE")
      .Do([](ui::Window& w) {
        EXPECT_EQ(Clip(w.Ctl("?Name:POL:POFrom").screen), "Hex bolt");
        EXPECT_EQ(Clip(w.Ctl("?Name:POL:POTo").screen), "Copper pipe");
      })
      .Press("?Cancel")
      .ExpectClose(2);
  pd::POL = {};
  pd::GLOBALREQUEST = ui::request::kInsert;
  UpdateINProfitLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// --- pick ticket listing ---

TEST_F(MovementTest, TicketListWithAnAssembly) {
  AddItem("PIPE", "Copper pipe", 2.0);
  Ticket(1, "T1", "Moves", MakeDate(3, 2, 2025), 3);
  Line(1, "TIK", "Location", "PIPE", "2", [](pd::INTKDETRecord& d) {
    d.LocationTo = "YARD";
    d.BinTo = "B2";
    d.ExtQuantity = Decimal(0);
  });
  Line(1, "INV", "Add", "PIPE", "3", [](pd::INTKDETRecord& d) {
    d.LocationTo = "WH";
    d.BinTo = "A1";
  });
  Line(1, "INV", "Remove", "PIPE", "1.5");
  Ticket(2, "T2", "Unposted", MakeDate(3, 2, 2025), 3, false);
  Line(2, "TIK", "Job", "PIPE", "9");
  Ticket(3, "T3", "Kits", MakeDate(3, 4, 2025), 3, true, "A");
  pd::INASHDRecord a;
  a.RecordID = 1;
  a.TicketID = 3;
  a.ItemID = "KIT";
  a.Quantity = Decimal(1);
  a.Location = "WH";
  a.Bin = "K1";
  Put(pd::INASHDSchema(), a);
  Line(3, "TIK", "Assembly", "PIPE", "2", [](pd::INTKDETRecord& d) { d.AssemblyID = 1; });
  Line(3, "TIK", "Assembly", "BOLT", "4", [](pd::INTKDETRecord& d) { d.AssemblyID = 1; });
  Ticket(4, "T4", "Empty", MakeDate(3, 4, 2025), 3);

  struct Case {
    const char* name;
    std::function<void(pd::POLIMITSRecord&)> fill;
    std::vector<std::string> entries;
  };
  const std::vector<std::string> all = {"T1|PIPE|WH|a1|Location: YARD B2|2.00|4.00",
                                        "|PIPE|WH|a1|Added to: WH A1|3.00|6.00",
                                        "|PIPE|WH|a1|Removed from Stock|1.50|3.00",
                                        "totals 6.50 13.00",
                                        "space",
                                        "T3|KIT|Components|Below|Location: WH K1|1.00|0.00",
                                        "|   PIPE|WH|a1|Asmbly at Loc: WH K1|2.00|4.00",
                                        "|   BOLT|WH|a1|Asmbly at Loc: WH K1|4.00|8.00",
                                        "totals 6.00 12.00",
                                        "space",
                                        "grand 12.50 25.00"};
  const std::vector<Case> cases = {
      {"all", nullptr, all},
      {"from ticket 2, To blank: open",
       [](pd::POLIMITSRecord& s) {
         s.SelectedJobs = 1;
         s.JobFrom = "2";
       },
       {all.begin() + 5, all.end() - 1}},
  };
  for (const Case& c : cases) {
    pd::POLIMITSRecord s;
    if (c.fill) c.fill(s);
    const TicketListing t = ComputeTicketList(s);
    std::vector<std::string> got;
    for (const TicketListEntry& e : t.entries) {
      if (e.kind == TicketListEntry::kTotals) got.push_back("totals " + Q(e.quantity) + " " + Q(e.price));
      if (e.kind == TicketListEntry::kSpace) got.emplace_back("space");
      if (e.kind == TicketListEntry::kLine) {
        got.push_back(e.ticketNumber + "|" + e.item + "|" + e.locationFrom + "|" + e.binFrom + "|" +
                      e.destination + "|" + Q(e.quantity) + "|" + Q(e.price));
      }
    }
    got.push_back("grand " + Q(t.totalQuantity) + " " + Q(t.grandTotal));
    std::vector<std::string> expected = c.entries;
    if (expected.back().rfind("grand", 0) != 0) expected.emplace_back("grand 6.00 12.00");
    EXPECT_EQ(got, expected) << c.name;
  }
}

// The totals add the lines as they print (2 places), so every ticket's lines foot to its totals and
// the tickets' totals to the grand totals; a listing without a ticket prints its grand totals at 0.
TEST_F(MovementTest, TicketListTotalsFootToThePrintedLines) {
  AddItem("PIPE", "Copper pipe", 2.0);
  const auto priced = [](const char* price) {
    return [price](pd::INTKDETRecord& d) { d.NetSalesPrice = Decimal::FromString(price); };
  };
  Ticket(1, "T1", "Halves", MakeDate(3, 2, 2025), 3);
  Line(1, "TIK", "Job", "PIPE", "0.125", priced("0.125"));
  Line(1, "TIK", "Job", "PIPE", "0.125", priced("0.125"));
  Line(1, "TIK", "Job", "PIPE", "1.0049", priced("10.0049"));
  Ticket(2, "T2", "Thirds", MakeDate(3, 3, 2025), 3);
  Line(2, "TIK", "Job", "PIPE", "0.3333", priced("0.3333"));
  Line(2, "TIK", "Job", "PIPE", "0.3333", priced("0.3333"));
  Line(2, "TIK", "Job", "PIPE", "0.3334", priced("0.3334"));

  pd::POLIMITSRecord s;
  const TicketListing t = ComputeTicketList(s);
  std::vector<std::string> totals;
  for (const TicketListEntry& e : t.entries) {
    if (e.kind == TicketListEntry::kTotals) totals.push_back(Q(e.quantity) + " " + Q(e.price));
  }
  // Printed: 0.13 + 0.13 + 1.00 and 10.00; 0.33 three times.
  EXPECT_EQ(totals, (std::vector<std::string>{"1.26 10.26", "0.99 0.99"}));
  EXPECT_EQ(t.totalQuantity, Decimal::FromString("2.25"));
  EXPECT_EQ(t.grandTotal, Decimal::FromString("11.25"));

  // No ticket qualifies: the page and the export still end with the grand totals, at zero.
  const std::uint32_t none = AddSet("No tickets", [](pd::POLIMITSRecord& l) {
    l.Report = kTicketListKey;
    l.SelectedJobs = 1;
    l.JobFrom = "900";
    l.JobTo = "999";
  });
  TicketListReport hooks;
  const Printed p = RunToMemory(hooks, none);
  EXPECT_EQ(p.response, 1);
  EXPECT_EQ(p.pages, 1);
  EXPECT_NE(std::find(p.rows.begin(), p.rows.end(), "\t\t\t\t\t\tGrand Totals:\t0.00\t0.00"), p.rows.end());
}

// A posted bundle line: posting wrote its components' movements as history lines of the ticket
// and booked their sum on the bundle's line. The bundle's line prints, but only its components add
// to the ticket and grand totals; an adjustment adding the bundle itself counts.
TEST_F(MovementTest, TicketListCountsABundlesComponentsNotItsLine) {
  AddItem("KIT", "Device kit", 0.0);
  AddItem("CHIP", "Chip", 2.0);
  AddItem("CASE", "Case", 9.0);
  {
    pd::INMASTERRecord item;
    data::FileManager items(pd::INMASTERSchema(), item);
    item.ItemID = "KIT";
    ASSERT_EQ(items.TryFetch("KeyItemID"), data::Status::kOk);
    item.AssemblyType = "B";
    ASSERT_EQ(items.TryUpdate(), data::Status::kOk);
  }
  const auto priced = [](const char* price) {
    return [price](pd::INTKDETRecord& d) { d.NetSalesPrice = Decimal::FromString(price); };
  };
  Ticket(1, "1327", "Kits out", MakeDate(3, 2, 2025), 3);
  Line(1, "TIK", "Job", "KIT", "100", priced("2943.77"));
  Line(1, "INV", "Job", "CHIP", "742", priced("2000"));
  Line(1, "INV", "Job", "CASE", "100", priced("943.77"));
  Ticket(2, "1328", "Kit counted in", MakeDate(3, 3, 2025), 3);
  Line(2, "INV", "Add", "KIT", "2", priced("4"));
  const std::uint32_t set = AddSet("Tickets", [](pd::POLIMITSRecord& l) { l.Report = kTicketListKey; });
  TicketListReport hooks;
  const Printed p = RunToMemory(hooks, set);
  EXPECT_EQ(p.response, 1);
  std::vector<std::string> totals;
  for (const std::string& row : p.rows) {
    if (row.find("Totals:") != std::string::npos) totals.push_back(row);
  }
  EXPECT_EQ(totals, (std::vector<std::string>{"\t\t\t\t\t\tTicket Totals:\t842.00\t2,943.77",
                                              "\t\t\t\t\t\tTicket Totals:\t2.00\t4.00",
                                              "\t\t\t\t\t\tGrand Totals:\t844.00\t2,947.77"}));
  // The bundle's line is on the page with its own figures, first of its ticket.
  const auto kit = std::find_if(p.rows.begin(), p.rows.end(),
                                [](const std::string& row) { return row.rfind("1327\tKits out\t", 0) == 0; });
  ASSERT_NE(kit, p.rows.end());
  EXPECT_NE(kit->find("\tKIT\t"), std::string::npos) << *kit;
  EXPECT_EQ(kit->substr(kit->size() - 16), "\t100.00\t2,943.77") << *kit;
  EXPECT_NE(p.dump.find("842.00"), std::string::npos);
  EXPECT_EQ(p.dump.find("942.00"), std::string::npos);
  EXPECT_EQ(p.dump.find("5,887.54"), std::string::npos);
}

// --- runs through the frame: preview page, PDF, export rows ---

class CaptureOutput : public SystemReportOutput {
 public:
  report::PreviewChoice Preview(const report::PreviewRequest& request) override {
    previewed = report::DumpPages(request.pages);
    if (const char* dir = std::getenv("MOVEMENT_PNG_DIR"); dir != nullptr && !request.pages.empty()) {
      report::RenderPageImage(report::ReadPageFile(request.pages.front()), 110)
          .save(QString::fromStdString(std::string(dir) + "/" + request.title + ".png"));
    }
    report::PreviewChoice c;
    c.pdf = wantPdf;
    return c;
  }
  std::string previewed;
  bool wantPdf = false;
};

using testlib::RunTool;

TEST_F(MovementTest, EachReportPreviewsPrintsAPdfAndExports) {
  Movements();
  pd::SYSTEMSRecord sys;
  sys.CostingMethod = "A";
  Put(pd::SYSTEMSSchema(), sys);
  InvoiceLine(1, "PIPE", "2", "10", "0");
  const std::uint32_t history = HistorySet([](pd::POLIMITSRecord& s) {
    OnlyPipe(s);
    s.SelectedDates = 1;
    s.DateFrom = MakeDate(3, 2, 2025);
    s.DateTo = MakeDate(3, 31, 2025);
  });
  const std::uint32_t totals = HistorySet([](pd::POLIMITSRecord& s) { s.POType = 1; });
  const std::uint32_t profit = AddSet("Profit", [](pd::POLIMITSRecord& s) {
    s.Report = kProfitKey;
    s.SortDetail = "I";
  });
  const std::uint32_t tickets = AddSet("Tickets", [](pd::POLIMITSRecord& s) { s.Report = kTicketListKey; });

  struct Case {
    const char* name;
    std::uint32_t set;
    std::function<int(RunContext&)> run;
    std::vector<std::string> page;     // texts on the previewed page
    std::vector<std::string> exports;  // rows among the export rows
  };
  const std::vector<Case> cases = {
      {"history",
       history,
       [](RunContext& ctx) {
         HistoryReport h;
         return RunLimitReport(h, ctx);
       },
       {"Inventory History Listing", "Item Balances as of 3/02/25", "Location: (WH) Warehouse",
        "Location Total:", "Less Committed Quantity:", "Available Quantity:",
        "Transfer To YARD b2 (Restock yard)", "Dates: 3/02/25 to 3/31/25"},
       {"Item ID:\tPIPE", "\t\t\t\t\tLocation Total\t-5.0000\t-10.00\t2.00",
        "\t\t\t\t\tLess Committed Quantity\t2.0000", "\t\t\t\t\tAvailable Quantity\t-7.0000",
        "A1\tCustomer 5\tInv#: INV-9  Sold to Acme Builders\t88\t3/05/25\tA/R "
        "Invoice\t-2.0000\t-4.00\t2.00"}},
      {"history totals only",
       totals,
       [](RunContext& ctx) {
         HistoryReport h;
         return RunLimitReport(h, ctx);
       },
       {"Quantity On Hand", "Total Value:", "Copper pipe"},
       {"Item ID\tDescription\t\t\t\tUnit Name\tQuantity on Hand\tAverage Cost\tTotal Value",
        "PIPE\tCopper pipe\t\t\t\tEA\t11.0000\t2.00\t24.00",
        "O'RING\tSeal ring\t\t\t\tEA\t-6.0000\t0.50\t-12.00", "\t\t\t\t\t\t\tTotal Value:\t12.00"}},
      {"profitability",
       profit,
       [](RunContext& ctx) {
         ProfitReport h;
         return RunLimitReport(h, ctx);
       },
       {"Inventory Profitability", "(PIPE) Copper pipe", "Totals for Item PIPE:", "Grand Total:", "*",
        "* Cost of Goods Sold figures are estimated, may not be exact."},
       {"\t(5) Acme Builders\t2\t3/05/25\tINV-9\t2.00\t5.00\t10.00\t2.00\t4.00\t*\t6.00",
        "\t\t\t\t\t\tGrand Total:\t10.00\t\t4.00\t\t6.00"}},
      {"ticket list",
       tickets,
       [](RunContext& ctx) {
         TicketListReport h;
         return RunLimitReport(h, ctx);
       },
       {"Inventory Pick Ticket Listing", "Ticket Totals:", "Grand Totals:", "Location: YARD b2",
        "Removed from Stock"},
       {"ADJ1\tCount fix\t3/02/25\tPIPE\tWH\ta1\tAdded to: WH a1\t3.00\t6.00",
        "\t\t\tPIPE\tWH\ta1\tRemoved from Stock\t1.00\t2.00", "\t\t\t\t\t\tTicket Totals:\t4.00\t8.00"}},
  };
  for (const Case& c : cases) {
    CaptureOutput out;
    report::ScopedReportOutput install(out);
    RunContext ctx;
    ctx.limitId = c.set;
    ctx.showProgress = false;
    ctx.previewing = true;
    EXPECT_EQ(c.run(ctx), 1) << c.name;
    for (const std::string& t : c.page)
      EXPECT_NE(out.previewed.find(t), std::string::npos) << c.name << ": " << t;
    const std::vector<std::string> kept = ctx.exportRows.Rows();
    for (const std::string& row : c.exports) {
      EXPECT_NE(std::find(kept.begin(), kept.end(), row), kept.end()) << c.name << ": " << row;
    }
    if (std::getenv("MOVEMENT_DUMP")) std::cout << out.previewed;
    // The whole page, so a layout change shows as a reviewed difference (PLR_UPDATE_GOLDEN=1).
    std::string golden = c.name;
    std::replace(golden.begin(), golden.end(), ' ', '_');
    EXPECT_TRUE(testlib::MatchesGolden(out.previewed,
                                       testlib::SourceFile("plrin/reports/tests/golden/" + golden + ".txt")))
        << c.name;
  }
  // A PDF of each report, read back as text.
  HistoryReport historyHooks;
  ProfitReport profitHooks;
  TicketListReport ticketHooks;
  const std::vector<std::tuple<std::uint32_t, LimitReport*, std::vector<std::string>>> pdfs = {
      {history, &historyHooks, {"Inventory History Listing", "Location Total:", "Transfer From WH a1"}},
      {profit, &profitHooks, {"Inventory Profitability", "Totals for Item PIPE:", "Grand Total:"}},
      {tickets, &ticketHooks, {"Inventory Pick Ticket Listing", "Ticket Totals:", "Grand Totals:"}}};
  int n = 0;
  for (const auto& [set, hooks, texts] : pdfs) {
    CaptureOutput out;
    out.wantPdf = true;
    report::ScopedReportOutput install(out);
    const std::string pdf = (dir_ / ("report" + std::to_string(++n) + ".pdf")).string();
    driver_.AnswerFile(pdf).Answer("&No").Answer("&OK");  // the PDF, not viewed: where it was saved
    RunContext ctx;
    ctx.limitId = set;
    ctx.showProgress = false;
    EXPECT_EQ(RunLimitReport(*hooks, ctx), 1) << pdf;
    const std::string text = RunTool({"pdftotext", "-layout", pdf, "-"});
    for (const std::string& t : texts) EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
    if (std::getenv("MOVEMENT_DUMP")) std::cout << text;
  }
}

// The history report with its temporary folder on a file system of 4 MiB filled to its last byte (a
// private mount namespace, in a process of its own, this program started again): the run ends with a
// message naming the folder and the process ends as it should, never by SIGBUS from a table written
// through its mapping.
TEST_F(MovementTest, AFullTemporaryFolderEndsTheHistoryWithAMessage) {
  namespace fs = std::filesystem;
  if (const char* full = std::getenv("PLR_FULL_TEMPORARY")) {
    const fs::path folder(full);
    {
      const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      const std::string block(std::size_t{1} << 16, 'f');
      while (::write(fd, block.data(), block.size()) > 0) {
      }
      ::close(fd);
    }
    env::Services services = env::Installed();
    services.temporaryFolder = folder;
    const env::ScopedServices use(services);
    // Every table of the history goes to a mapped scratch file.
    history_detail::SetMappedBytes(0);
    Movements();
    const std::uint32_t set = HistorySet([](pd::POLIMITSRecord&) {});
    CaptureOutput out;
    out.wantPdf = true;
    report::ScopedReportOutput install(out);
    driver_.Answer("&OK");
    RunContext ctx;
    ctx.limitId = set;
    ctx.showProgress = false;
    ctx.previewing = true;
    HistoryReport hooks;
    const int response = RunLimitReport(hooks, ctx);
    std::ofstream(std::getenv("PLR_FULL_SAID"))
        << response << "|"
        << (driver_.messages().empty() ? std::string() : driver_.messages().back().request.text);
    return;
  }
  const fs::path said = dir_ / "said.txt";
  const std::optional<std::string> ended =
      testlib::OnSmallFileSystem(std::size_t{4} << 20, [&](const fs::path& folder) {
        const pid_t child = testlib::StartThisProgram(
            "MovementTest.AFullTemporaryFolderEndsTheHistoryWithAMessage",
            {{"PLR_FULL_TEMPORARY", folder.string()}, {"PLR_FULL_SAID", said.string()}});
        const int status = testlib::WaitForProcess(child);
        return folder.string() + "|" +
               (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status)));
      });
  if (!ended) GTEST_SKIP() << "this machine allows no private mount namespace";
  const std::string folder = ended->substr(0, ended->find('|'));
  EXPECT_EQ(ended->substr(ended->find('|') + 1), "exit 0");
  const std::string text = testlib::ReadFileText(said);
  EXPECT_EQ(text.substr(0, 2), "2|") << text;
  EXPECT_NE(text.find("The report could not be made."), std::string::npos) << text;
  EXPECT_NE(text.find("temporary folder " + folder + " "), std::string::npos) << text;
  EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
}

// A history run killed while it writes its PDF leaves its run folder and the PDF's work file (each
// named with its process id) and the PDF it replaces whole; the next run removes both. Real
// processes: this program started again, writing the PDF over and over, killed with SIGKILL.
TEST_F(MovementTest, TheNextRunRemovesWhatARunKilledWhileWritingItsPdfLeft) {
  namespace fs = std::filesystem;
  Movements();
  const std::uint32_t set = HistorySet(OnlyPipe);
  const auto writePdf = [&](const fs::path& pdf) {
    CaptureOutput out;
    out.wantPdf = true;
    report::ScopedReportOutput install(out);
    driver_.AnswerFile(pdf.string()).Answer("&No").Answer("&OK");  // the PDF, not viewed: where it was saved
    RunContext ctx;
    ctx.limitId = set;
    ctx.showProgress = false;
    HistoryReport hooks;
    return RunLimitReport(hooks, ctx);
  };
  const char* killedTemporary = std::getenv("PLR_KILLED_TEMPORARY");
  const fs::path temporary = killedTemporary != nullptr ? fs::path(killedTemporary) : dir_ / "temporary";
  fs::create_directories(temporary);
  env::Services services = env::Installed();
  services.temporaryFolder = temporary;
  const env::ScopedServices use(services);
  if (const char* pdf = std::getenv("PLR_KILLED_PDF")) {
    ::alarm(120);  // never outlives the test
    for (;;) writePdf(pdf);
  }
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  const fs::path pdf = out / "history.pdf";
  ASSERT_EQ(writePdf(pdf), 1);
  const auto whole = [&] {
    return RunTool({"pdftotext", pdf.string(), "-"}).find("Inventory History Listing");
  };
  ASSERT_NE(whole(), std::string::npos);
  const pid_t child = testlib::StartThisProgram(
      "MovementTest.TheNextRunRemovesWhatARunKilledWhileWritingItsPdfLeft",
      {{"PLR_KILLED_TEMPORARY", temporary.string()}, {"PLR_KILLED_PDF", pdf.string()}});
  ASSERT_GT(child, 0);
  // The first of `folder`'s entries named "<prefix><child's id>-".
  const std::string mark = "-" + std::to_string(child) + "-";
  const auto leftBy = [&](const fs::path& folder, const std::string& prefix) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
      if (e.path().filename().string().rfind(prefix + mark, 0) == 0) return e.path();
    }
    return fs::path();
  };
  // Killed while it writes: once its PDF's work file is there.
  fs::path work;
  for (int tries = 0; work.empty() && tries < 300000; ++tries) {
    work = leftBy(out, "pdfdoc");
    if (work.empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(child, SIGKILL);
  testlib::WaitForProcess(child);
  ASSERT_FALSE(work.empty()) << "the other run never wrote its PDF";
  const fs::path runFolder = leftBy(temporary, "plr-report");
  EXPECT_FALSE(runFolder.empty());
  EXPECT_TRUE(fs::exists(work));
  EXPECT_NE(whole(), std::string::npos) << "the PDF it was replacing stays whole";
  ASSERT_EQ(writePdf(pdf), 1);
  EXPECT_FALSE(fs::exists(work));
  EXPECT_FALSE(fs::exists(runFolder));
  EXPECT_NE(whole(), std::string::npos);
}

// The history browse and form: a new set is primed with the family's sources; an old-layout set
// opens converted and is stored only when saved.
TEST_F(MovementTest, HistoryBrowseAndForm) {
  const std::uint32_t old = AddSet("Old layout", [](pd::POLIMITSRecord& s) {
    s.Report = kHistoryKey;
    s.SelectedEquipment = 1;
    s.SelectedVendors = 1;
    s.VendorFrom = 3;
    s.VendorTo = 7;
  });
  driver_.In("SavedLimitsBrowse")
      .Do([](ui::Window& w) { EXPECT_EQ(w.title, "Inventory History Listing"); })
      .Press("?Insert");
  driver_.In("UpdateINHistoryLimits")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.title, "Adding an Inventory History List  (New)");
        EXPECT_EQ(w.Ctl("?POL:ReportTitle").screen, "");
      })
      .Type("?POL:ReportTitle", "Monthly history")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 2).Press("?Change");
  driver_.In("UpdateINHistoryLimits").Press("?Cancel").ExpectClose(2);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  pd::GLOBALRESPONSE = 0;
  BrowseINHistoryLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  // The old set was shown converted but not written.
  EXPECT_TRUE(Clip(Read(old).JobFrom.str()).empty());
  EXPECT_EQ(Read(old).SelectedVendors, 1);
  // The new set carries the family's defaults.
  pd::POLIMITSRecord added;
  bool found = false;
  for (std::uint32_t id = 1; id < 10 && !found; ++id) {
    if (id != old && ReadLimitSet(id, added)) found = true;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(Clip(added.Report.str()), kHistoryKey);
  EXPECT_EQ(Clip(added.JobFrom.str()), kHistoryLayoutMarker);
  EXPECT_EQ(Clip(added.Sequence.str()), "1");
  EXPECT_EQ(Clip(added.SortDetail.str()), "1");
  EXPECT_EQ(added.FullyReconciled, 1);
  EXPECT_EQ(added.SelectedJobs, 1);
  EXPECT_EQ(added.ColorBars, 1);
}

TEST_F(MovementTest, OldLayoutSetIsPrintedConvertedAndNeverWritten) {
  Movements();
  const std::uint32_t id = AddSet("History List From Item Entry", [](pd::POLIMITSRecord& s) {
    s.Report = kHistoryKey;
    OnlyPipe(s);
    s.SortDetail = "I";
    s.SelectedEquipment = 1;
    s.SelectedRef = 1;
    s.FullyReconciled = 1;
    s.SelectedJobs = 1;
    s.PartiallyReconciled = 1;
    s.ColorBars = 1;
  });
  CaptureOutput out;
  report::ScopedReportOutput install(out);
  RunContext ctx;
  ctx.limitId = id;
  ctx.showProgress = false;
  HistoryReport h;
  EXPECT_EQ(RunLimitReport(h, ctx), 1);
  EXPECT_NE(out.previewed.find("Count fix"), std::string::npos);     // adjustments included
  EXPECT_NE(out.previewed.find("Restock yard"), std::string::npos);  // pick tickets included
  EXPECT_EQ(out.previewed.find("Fiscal Period"), std::string::npos);
  EXPECT_TRUE(Clip(Read(id).JobFrom.str()).empty());
  // The item form reaches the report by name.
  EXPECT_NE(FindProcedure("PrintINHistory"), nullptr);
  EXPECT_NE(FindProcedure("BrowseINHistoryLimits"), nullptr);
  EXPECT_NE(FindProcedure("PrintINProfit"), nullptr);
  EXPECT_NE(FindProcedure("PrintINTicketList"), nullptr);
}

// Answers through the driver and keeps the calendars the form asked for.
class CalendarLog : public ui::Prompter {
 public:
  explicit CalendarLog(ui::ScriptDriver& driver) : driver_(driver) {}
  int Message(const ui::MessageRequest& r) override { return driver_.Message(r); }
  int Popup(const ui::PopupMenu& m) override { return driver_.Popup(m); }
  std::optional<std::string> FileDialog(const ui::FileDialogRequest& r) override {
    return driver_.FileDialog(r);
  }
  std::optional<core::Date> Calendar(const ui::CalendarRequest& r) override {
    asked.push_back(r);
    return driver_.Calendar(r);
  }
  std::optional<std::string> ChoosePrinter(const ui::PrinterRequest& r) override {
    return driver_.ChoosePrinter(r);
  }
  std::vector<ui::CalendarRequest> asked;

 private:
  ui::ScriptDriver& driver_;
};

// On each limits form with date fields: the calendar buttons sit inside the "Dates" group beside
// their entries, overlapping nothing; they and the entries follow "Select Dates"; the button opens
// the calendar on the field's date and a chosen date lands in the field.
TEST_F(MovementTest, EachDateFormHasCalendarButtonsThatFollowSelectDates) {
  // Profitability and ticket listing fill an empty date To from the From when it is entered; the
  // history and ranking forms leave it.
  const struct {
    const char* window;
    void (*run)();
    bool toTakesFrom;
  } forms[] = {{"UpdateINHistoryLimits", UpdateINHistoryLimits, false},
               {"UpdateINProfitLimits", UpdateINProfitLimits, true},
               {"UpdateINTicketListLimits", UpdateINTicketListLimits, true},
               {"UpdateINRankingLimits", UpdateINRankingLimits, false}};
  const core::Date chosen = MakeDate(4, 9, 2025);
  for (const auto& form : forms) {
    SCOPED_TRACE(form.window);
    CalendarLog calendars(driver_);
    ui::ScopedServices use({nullptr, &calendars, nullptr});
    auto enabled = [](bool on) {
      return [on](ui::Window& w) {
        for (const char* e :
             {"?POL:DateFrom", "?POL:DateTo", "?Calendar:POL:DateFrom", "?Calendar:POL:DateTo"}) {
          EXPECT_EQ(w.IsEnabled(w.Id(e)), on) << e;
        }
      };
    };
    driver_.In(form.window)
        .Do([](ui::Window& w) {
          for (const char* field : {"?POL:DateFrom", "?POL:DateTo"}) {
            const ui::Control& button = w.Ctl(std::string("?Calendar:") + (field + 1));
            const ui::Control& entry = w.Ctl(field);
            EXPECT_EQ(button.text, "...");
            EXPECT_FALSE(button.tip.empty());
            EXPECT_EQ(button.parent, entry.parent);
            EXPECT_EQ(button.at.y, entry.at.y);
            EXPECT_GE(button.at.x, entry.at.x + entry.at.width) << "right of its entry";
            const ui::Rect group = w.Ctl(button.parent).at;
            EXPECT_LE(button.at.x + button.at.width, group.x + group.width) << "inside its group";
            for (const ui::Control& c : w.controls()) {
              if (c.id == button.id || c.parent != button.parent) continue;
              const bool apart =
                  c.at.x + c.at.width <= button.at.x || button.at.x + button.at.width <= c.at.x ||
                  c.at.y + c.at.height <= button.at.y || button.at.y + button.at.height <= c.at.y;
              EXPECT_TRUE(apart) << button.equate << " overlaps " << c.equate;
            }
          }
        })
        .Do(enabled(false), "disabled while Select Dates is clear")
        .Press("?POL:SelectedDates")
        .Do(enabled(true), "enabled once it is set")
        .Press("?Calendar:POL:DateFrom")
        .AnswerDate(chosen)
        .Do([chosen](ui::Window& w) {
          EXPECT_EQ(w.Value(w.Id("?POL:DateFrom")), core::Value(std::int64_t{chosen}));
        })
        .Focus("?POL:DateTo")
        .Do([&form, chosen](ui::Window& w) {
          const core::Date to = form.toTakesFrom ? chosen : core::Date{0};
          EXPECT_EQ(w.Value(w.Id("?POL:DateTo")), core::Value(std::int64_t{to}));
        })
        .Press("?POL:SelectedDates")
        .Do(enabled(false), "disabled again")
        .Press("?Cancel")
        .ExpectClose(2);
    pd::POL = {};
    pd::GLOBALREQUEST = ui::request::kInsert;
    form.run();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    ASSERT_EQ(calendars.asked.size(), 1u);
    EXPECT_EQ(calendars.asked[0].title, "Select a Date");
    EXPECT_EQ(calendars.asked[0].date, 0) << "a new set's From date is none";
  }
}

// The ticket listing form's date fields: the calendar button and F2 open the calendar on the
// field's date, a chosen date replaces it and a cancelled calendar leaves it; the other date keys
// go through EDITDATE; OK stores what the fields show.
TEST_F(MovementTest, DateFieldsTakeTheCalendarF2AndDateKeys) {
  core::SetFixedNow(core::Now{MakeDate(3, 15, 2025), core::MakeTime(9, 0)});
  const std::uint32_t id = AddSet("Ticket dates", [](pd::POLIMITSRecord& s) {
    s.Report = kTicketListKey;
    s.SelectedDates = 1;
    s.DateFrom = MakeDate(1, 10, 2025);
  });
  CalendarLog calendars(driver_);
  ui::ScopedServices use({nullptr, &calendars, nullptr});
  auto date = [](const char* field, core::Date d) {
    return [field, d](ui::Window& w) {
      EXPECT_EQ(w.Value(w.Id(field)), core::Value(std::int64_t{d})) << field;
      EXPECT_EQ(Clip(w.Ctl(field).screen), core::LeftJustify(core::FormatDate(d, "@d1b"))) << field;
    };
  };
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Change");
  driver_.In("UpdateINTicketListLimits")
      .Press("?Calendar:POL:DateFrom")
      .AnswerDate(MakeDate(2, 3, 2025))
      .Do(date("?POL:DateFrom", MakeDate(2, 3, 2025)))
      // The empty To takes the From when it is entered; F2 opens the calendar on it.
      .Focus("?POL:DateTo")
      .Do(date("?POL:DateTo", MakeDate(2, 3, 2025)))
      .Key("F2Key")
      .AnswerDate(MakeDate(2, 28, 2025))
      .Do(date("?POL:DateTo", MakeDate(2, 28, 2025)))
      .Press("?Calendar:POL:DateFrom")
      .AnswerDate(std::nullopt)
      .Do(date("?POL:DateFrom", MakeDate(2, 3, 2025)))
      .KeyOn("?POL:DateTo", "F2Key")
      .AnswerDate(std::nullopt)
      .Do(date("?POL:DateTo", MakeDate(2, 28, 2025)))
      // Date keys: T is today, "]" a month on, "-" the day before.
      .KeyOn("?POL:DateFrom", "T")
      .Do(date("?POL:DateFrom", MakeDate(3, 15, 2025)))
      .Focus("?POL:DateTo")
      .Key(0xDD)
      .Do(date("?POL:DateTo", MakeDate(3, 28, 2025)))
      .Key(0xBD)
      .Do(date("?POL:DateTo", MakeDate(3, 27, 2025)))
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  BrowseINTicketListLimits();
  core::SetFixedNow(std::nullopt);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(calendars.asked.size(), 4u);
  const core::Date on[] = {MakeDate(1, 10, 2025), MakeDate(2, 3, 2025), MakeDate(2, 3, 2025),
                           MakeDate(2, 28, 2025)};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(calendars.asked[i].title, "Select a Date");
    EXPECT_EQ(calendars.asked[i].date, on[i]) << "calendar " << i + 1;
  }
  EXPECT_EQ(Read(id).DateFrom, MakeDate(3, 15, 2025));
  EXPECT_EQ(Read(id).DateTo, MakeDate(3, 27, 2025));
}

// The history form's "All / Range / List" options: "Range" enables the group's prompts, entries and
// lookup buttons, "List" only its "Edit List", "All" neither; the names beside the entries and the
// user-defined limits buttons stay enabled. "Select Fiscal Periods" takes the period boxes and their
// lookup buttons with it.
TEST_F(MovementTest, HistoryFormOptionsEnableTheirRangeOrList) {
  const struct {
    const char* radio;
    const char* from;
    const char* to;
    const char* group;
  } groups[] = {{"?Items:", "POL:POFrom", "POL:POTo", "Items"},
                {"?Vendors:", "POL:VendorFrom", "POL:VendorTo", "Vendors"},
                {"?Customers:", "POL:EQFrom", "POL:EQTo", "Customers"}};
  const struct {
    const char* value;
    bool range;
    bool list;
  } options[] = {{"1", true, false}, {"2", false, true}, {"0", false, false}};
  auto expect = [](const char* from, const char* to, const char* group, bool range, bool list) {
    return [=](ui::Window& w) {
      for (const char* field : {from, to}) {
        for (const char* prefix : {"?", "?Prompt:", "?Lookup:"}) {
          EXPECT_EQ(w.IsEnabled(w.Id(std::string(prefix) + field)), range) << prefix << field;
        }
        EXPECT_TRUE(w.IsEnabled(w.Id(std::string("?Name:") + field))) << field;
      }
      EXPECT_EQ(w.IsEnabled(w.Id(std::string("?EditList:") + group)), list) << group;
      EXPECT_TRUE(w.IsEnabled(w.Id(std::string("?UserDefined:") + group))) << group;
    };
  };
  auto periods = [](bool on) {
    return [on](ui::Window& w) {
      for (const char* e : {"?POL:RefFrom", "?POL:RefTo", "?Lookup:POL:RefFrom", "?Prompt:POL:RefTo"}) {
        EXPECT_EQ(w.IsEnabled(w.Id(e)), on) << e;
      }
    };
  };
  ui::ScriptDriver& d = driver_.In("UpdateINHistoryLimits");
  for (const auto& g : groups)
    d.Do(expect(g.from, g.to, g.group, false, false), std::string(g.group) + " on All");
  d.Do(periods(false), "periods off");
  for (const auto& g : groups) {
    for (const auto& o : options) {
      d.Press(std::string(g.radio) + o.value)
          .Do(expect(g.from, g.to, g.group, o.range, o.list), std::string(g.group) + " option " + o.value);
    }
  }
  d.Press("?POL:SortDetail").Do(periods(false), "a source switch enables nothing");
  d.Press("?POL:SelectedRef").Do(periods(true), "periods on").Press("?Cancel").ExpectClose(2);
  pd::POL = {};
  pd::GLOBALREQUEST = ui::request::kInsert;
  UpdateINHistoryLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// The list buttons open the list editors with the set's file, kind and id; rows added there are
// written with the set (not before), under its id, and the listing is limited to them; rows added in
// a form that is then cancelled never reach the file.
TEST_F(MovementTest, HistoryFormListEditorsLimitTheListing) {
  Movements();
  auto shared = [](const char* kind, std::int64_t id) {
    return [=](ui::Window&) {
      EXPECT_EQ(pd::JOBFIELD.str(), "POLimits");
      EXPECT_EQ(pd::REPORTFILTER.str(), kind);
      if (id >= 0) {
        EXPECT_EQ(pd::DECIMALVARIABLE.value().ToInt64(), id);
      }
    };
  };
  auto onFile = [] {
    pd::LIMLISTRecord row;
    data::FileManager f(pd::LIMLISTSchema(), row);
    f.SetFileOrder();
    std::vector<std::string> out;
    while (f.TryNext() == data::Status::kOk) {
      out.push_back(std::to_string(row.LimitID) + " " + Clip(row.LimitType.str()) + " " +
                    Clip(row.StringValue.str()));
    }
    return out;
  };
  driver_.In("UpdateINHistoryLimits")
      .Type("?POL:ReportTitle", "Listed items")
      .Press("?Items:2")
      .Press("?EditList:Items");
  driver_.In("UpdateLimList")
      .Do(shared("ItemID", -1), "list editor's values")
      .Type("?Value", "O'RING")
      .Press("?Add")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINHistoryLimits").Press("?UserDefined:Customers");
  driver_.In("BrowseLimListUD")
      .Do(shared("ARCustUD", -1), "user-defined editor's values")
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("UpdateINHistoryLimits")
      .Do([&](ui::Window&) { EXPECT_TRUE(onFile().empty()); }, "nothing written before the set")
      .Press("?OK")
      .ExpectClose(1);
  pd::POL = {};
  pd::GLOBALREQUEST = ui::request::kInsert;
  UpdateINHistoryLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const std::uint32_t id = pd::POL.LimitID;
  ASSERT_NE(id, 0u);
  EXPECT_EQ(onFile(), (std::vector<std::string>{std::to_string(id) + " ItemID O'RING"}));
  EXPECT_EQ(Rows(ComputeHistory(Read(id))),
            (std::vector<std::string>{"O'RING WH A1 Pick Ticket -6.00 -12.00"}));

  // A changed set's editor starts from its rows; a cancelled form keeps the file as it was.
  driver_.In("UpdateINHistoryLimits").Press("?EditList:Items");
  driver_.In("UpdateLimList")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?List").list->RowCount(), 1); })
      .Type("?Value", "PIPE")
      .Press("?Add")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINHistoryLimits").Press("?UserDefined:Items");
  driver_.In("BrowseLimListUD")
      .Do(shared("INMasterUD", id), "the set's id")
      .Type("?Field", "1")
      .Type("?Value", "X")
      .Press("?Add")
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("UpdateINHistoryLimits").Press("?Cancel").ExpectClose(2);
  pd::POL = Read(id);
  pd::GLOBALREQUEST = ui::request::kChange;
  UpdateINHistoryLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(onFile(), (std::vector<std::string>{std::to_string(id) + " ItemID O'RING"}));
}

// The names beside the history form's item, vendor and customer entries: shown at open (blank when
// not on file), refreshed when an entry is accepted and after a lookup; an unknown vendor opens the
// vendor lookup, a chosen customer lands as its digits; the period lookup fills its box.
TEST_F(MovementTest, HistoryFormShowsNamesAndTakesLookups) {
  AddItem("PIPE", "Black pipe 1in", 2.0);
  AddItem("VALVE", "Ball valve", 9.0);
  for (auto [id, name] : {std::pair{7u, "Pipe Mills"}, std::pair{9u, "Valve Works"}}) Vendor(id, name);
  for (auto [id, name] : {std::pair{5u, "Acme Builders"}, std::pair{42u, "Baker Homes"}}) Customer(id, name);
  for (auto [period, text] : {std::pair{3, "March"}, std::pair{4, "April"}}) Period(period, text);
  const std::uint32_t id = HistorySet([](pd::POLIMITSRecord& s) {
    s.SelectedPONumbers = 1;
    s.POFrom = "PIPE";
    s.POTo = "NOSUCH";
    s.SelectedVendors = 1;
    s.VendorFrom = 7;
    s.SelectedEquipment = 1;
    s.EQFrom = "5";
    s.SelectedRef = 1;
    s.RefFrom = 3;
  });
  auto names = [](std::vector<std::pair<const char*, const char*>> expected) {
    return [expected](ui::Window& w) {
      for (const auto& [field, name] : expected) {
        EXPECT_EQ(Clip(w.Ctl(std::string("?Name:POL:") + field).screen), name) << field;
      }
    };
  };
  driver_.In("SavedLimitsBrowse").SelectRow("?Browse:1", 1).Press("?Change");
  driver_.In("UpdateINHistoryLimits")
      .Do(names({{"POFrom", "Black pipe 1in"},
                 {"POTo", ""},
                 {"VendorFrom", "Pipe Mills"},
                 {"VendorTo", ""},
                 {"EQFrom", "Acme Builders"},
                 {"EQTo", ""}}),
          "at open")
      .Type("?POL:POTo", "VALVE")
      .Do(names({{"POTo", "Ball valve"}}))
      .Type("?POL:VendorTo", "8");
  driver_.In("BrowseAPVendor").SelectRow("?Browse:1", 2).Press("?Select").ExpectClose(1);
  driver_.In("UpdateINHistoryLimits")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Value(w.Id("?POL:VendorTo")), core::Value(std::int64_t{9})); })
      .Do(names({{"VendorTo", "Valve Works"}}))
      .Press("?Lookup:POL:EQTo");
  driver_.In("BrowseARCust").SelectRow("?Browse:1", 2).Press("?Select").ExpectClose(1);
  driver_.In("UpdateINHistoryLimits")
      .Do([](ui::Window& w) { EXPECT_EQ(Clip(w.Ctl("?POL:EQTo").screen), "42"); })
      .Do(names({{"EQTo", "Baker Homes"}}))
      .KeyOn("?POL:EQFrom", "F2Key");
  driver_.In("BrowseARCust").Press("?Close").ExpectClose(2);
  driver_.In("UpdateINHistoryLimits")
      .Do(names({{"EQFrom", "Acme Builders"}}), "a cancelled lookup leaves the entry")
      .Press("?Lookup:POL:RefTo");
  driver_.In("BrowseGLFiscal").SelectRow("?Browse:1", 1).Press("?Select").ExpectClose(1);
  driver_.In("UpdateINHistoryLimits")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Value(w.Id("?POL:RefTo")), core::Value(std::int64_t{4})); })
      .Press("?OK")
      .ExpectClose(1);
  driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
  BrowseINHistoryLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  const pd::POLIMITSRecord saved = Read(id);
  EXPECT_EQ(Clip(saved.POTo.str()), "VALVE");
  EXPECT_EQ(saved.VendorTo, 9u);
  EXPECT_EQ(Clip(saved.EQTo.str()), "42");
  EXPECT_EQ(saved.RefTo, 4u);
}

// The fiscal period boxes of the profitability, ticket listing and ranking forms: the lookup
// button fills its box, a cancelled lookup (F2) leaves it; where the form shows descriptions beside
// the boxes they follow a typed period, a lookup and a To filled from its From (blank when the
// period is not on file). The boxes run from the first stored period to the last (the ranking form's
// from the lowest to the highest).
TEST_F(MovementTest, PeriodBoxesTakeTheLookupAndShowDescriptions) {
  for (auto [period, text] : {std::pair{1, "January"}, std::pair{6, "June"}, std::pair{2, "February"},
                              std::pair{4, "April"}, std::pair{5, "May"}}) {
    Period(period, text);
  }
  const struct {
    const char* window;
    void (*run)();
    const char* check;
    const char* from;
    const char* to;
    bool described;  // FPFROMDESC / FPTODESC beside the boxes
    long low;        // the boxes' bounds
    long high;
  } forms[] = {{"UpdateINProfitLimits", UpdateINProfitLimits, "?POL:SelectedRef", "POL:RefFrom", "POL:RefTo",
                true, 1, 5},
               {"UpdateINTicketListLimits", UpdateINTicketListLimits, "?POL:SelectedRef", "POL:RefFrom",
                "POL:RefTo", true, 1, 5},
               {"UpdateINRankingLimits", UpdateINRankingLimits, "?POL:SelectedVendors", "POL:VendorFrom",
                "POL:VendorTo", false, 1, 6}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.window);
    const std::string from = std::string("?") + form.from;
    const std::string to = std::string("?") + form.to;
    auto shows = [&form, from, to](std::int64_t fromPeriod, const char* fromText, std::int64_t toPeriod,
                                   const char* toText) {
      return [=, &form](ui::Window& w) {
        EXPECT_EQ(w.Value(w.Id(from)), core::Value(fromPeriod));
        EXPECT_EQ(w.Value(w.Id(to)), core::Value(toPeriod));
        if (!form.described) return;
        EXPECT_EQ(Clip(w.Ctl("?FPFROMDESC").screen), fromText);
        EXPECT_EQ(Clip(w.Ctl("?FPTODESC").screen), toText);
      };
    };
    driver_.In(form.window)
        .Do([&form, from](ui::Window& w) {
          EXPECT_EQ(w.Ctl(from).rangeLow, form.low);
          EXPECT_EQ(w.Ctl(from).rangeHigh, form.high);
          EXPECT_FALSE(w.IsEnabled(w.Id("?Lookup:" + from.substr(1))));
        })
        .Press(form.check)
        .Type(from, "2")
        .Focus(to)
        .Do(shows(2, "February", 2, "February"), "To takes From")
        .Type(to, "3")
        .Do(shows(2, "February", 3, ""), "not on file")
        .Press("?Lookup:" + to.substr(1));
    driver_.In("BrowseGLFiscal").SelectRow("?Browse:1", 2).Press("?Select").ExpectClose(1);
    driver_.In(form.window).Do(shows(2, "February", 5, "May"), "chosen").KeyOn(from, "F2Key");
    driver_.In("BrowseGLFiscal").Press("?Close").ExpectClose(2);
    driver_.In(form.window)
        .Do(shows(2, "February", 5, "May"), "cancelled")
        .Type(from, "4")
        .Do(shows(4, "April", 5, "May"), "typed")
        .Press("?Cancel")
        .ExpectClose(2);
    pd::POL = {};
    pd::GLOBALREQUEST = ui::request::kInsert;
    form.run();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// The profitability form's customer entries: an id not on file opens the customer lookup and the
// chosen customer lands in the entry; the lookup button with a cancel leaves the entry.
TEST_F(MovementTest, ProfitFormLooksCustomersUp) {
  for (auto [id, name] : {std::pair{5u, "Acme Builders"}, std::pair{42u, "Baker Homes"}}) Customer(id, name);
  auto customers = [](std::int64_t from, std::int64_t to) {
    return [=](ui::Window& w) {
      EXPECT_EQ(w.Value(w.Id("?POL:VendorFrom")), core::Value(from));
      EXPECT_EQ(w.Value(w.Id("?POL:VendorTo")), core::Value(to));
    };
  };
  driver_.In("UpdateINProfitLimits")
      .Do([](ui::Window& w) { EXPECT_FALSE(w.IsEnabled(w.Id("?Lookup:POL:VendorFrom"))); })
      .Press("?POL:SelectedVendors")
      .Type("?POL:VendorFrom", "77");
  driver_.In("BrowseARCust").SelectRow("?Browse:1", 2).Press("?Select").ExpectClose(1);
  driver_.In("UpdateINProfitLimits")
      .Do(customers(42, 0), "chosen")
      .Type("?POL:VendorTo", "5")
      .Do(customers(42, 5), "on file: no lookup")
      .Press("?Lookup:POL:VendorTo");
  driver_.In("BrowseARCust")
      .Do([](ui::Window& w) { EXPECT_EQ(w.Ctl("?Browse:1").selected, 1) << "opens at the entry's customer"; })
      .Press("?Close")
      .ExpectClose(2);
  driver_.In("UpdateINProfitLimits").Do(customers(42, 5), "cancelled").Press("?Cancel").ExpectClose(2);
  pd::POL = {};
  pd::GLOBALREQUEST = ui::request::kInsert;
  UpdateINProfitLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// The ranking form shows each item's description beside its entry, after a typed id and after the
// lookup button.
TEST_F(MovementTest, RankingFormDescribesItsItems) {
  AddItem("BOLT", "Hex bolt", 0.5);
  AddItem("PIPE", "Black pipe 1in", 2.0);
  auto names = [](const char* from, const char* to) {
    return [=](ui::Window& w) {
      EXPECT_EQ(Clip(w.Ctl("?Name:POL:POFrom").screen), from);
      EXPECT_EQ(Clip(w.Ctl("?Name:POL:POTo").screen), to);
    };
  };
  driver_.In("UpdateINRankingLimits")
      .Press("?POL:SelectedPONumbers")
      .Type("?POL:POFrom", "PIPE")
      .Do(names("Black pipe 1in", ""))
      .Press("?Lookup:POL:POTo");
  driver_.In("BrowseINMaster").SelectRow("?Browse:1", 1).Press("?Select:2").ExpectClose(1);
  driver_.In("UpdateINRankingLimits")
      .Do([](ui::Window& w) { EXPECT_EQ(Clip(w.Ctl("?POL:POTo").screen), "BOLT"); })
      .Do(names("Black pipe 1in", "Hex bolt"))
      .Press("?Cancel")
      .ExpectClose(2);
  pd::POL = {};
  pd::GLOBALREQUEST = ui::request::kInsert;
  UpdateINRankingLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Period boxes left at 0 while periods are on file: the new set is written with no periods.
TEST_F(MovementTest, UntouchedPeriodBoxesSaveAsNone) {
  for (int period : {4, 5}) Period(period);
  const struct {
    const char* window;
    void (*run)();
  } forms[] = {{"UpdateINHistoryLimits", UpdateINHistoryLimits},
               {"UpdateINProfitLimits", UpdateINProfitLimits},
               {"UpdateINTicketListLimits", UpdateINTicketListLimits},
               {"UpdateINRankingLimits", UpdateINRankingLimits}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.window);
    driver_.In(form.window).Type("?POL:ReportTitle", form.window).Press("?OK").ExpectClose(1);
    pd::POL = {};
    pd::GLOBALREQUEST = ui::request::kInsert;
    form.run();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    EXPECT_EQ(pd::POL.RefFrom + pd::POL.RefTo + pd::POL.VendorFrom + pd::POL.VendorTo, 0u);
  }
}

}  // namespace
}  // namespace plr::in::reports::testing
