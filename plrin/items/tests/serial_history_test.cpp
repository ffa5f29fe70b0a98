// The serial number history of an item, and its window through the scripted driver.
#include "plrin/items/serial_history.h"
#include "platform/core/text.h"
#include "plrin/items/tests/locations_fixture.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;

// Fills the ticket, layer and invoice tables for one item, SAW, then compares the event list built
// from them with the window that shows it. Nothing is inserted until a test calls FillHistory, so
// every test calls it first.
class SerialHistoryTest : public LocationsTest {
 protected:
  // The row is taken by value because the file manager works on the record it is given, and the
  // caller's copy stays as it was. A failed ASSERT leaves only this helper, so the test itself
  // runs on.
  template <class R>
  static void Insert(const data::FileSchema& schema, R row) {
    data::FileManager f(schema, row);
    ASSERT_EQ(f.Insert(), data::Status::kOk) << schema.name << ": " << data::LastError().Message();
  }
  // Adds a ticket header and returns its number. The number is never set here: it is read from the
  // record after Insert, and the lines are then tied to it.
  std::uint32_t Ticket(bool posted, core::Date date) {
    pd::INTICKETRecord t;
    data::FileManager f(pd::INTICKETSchema(), t);
    t.BatchID = 1;
    t.Posted = posted ? 1 : 0;
    t.Date = date;
    EXPECT_EQ(f.Insert(), data::Status::kOk);
    return t.TicketID;
  }
  // The defaults describe one piece taken from MAIN, area A1. The ticket number is not checked,
  // which lets a test add a line for a ticket that does not exist.
  void Line(std::uint32_t ticket, std::uint32_t serial, const std::string& source, const std::string& type,
            std::function<void(pd::INTKDETRecord&)> fill = {}) {
    pd::INTKDETRecord l;
    l.TicketID = ticket;
    l.ItemID = "SAW";
    l.SerialID = serial;
    l.Source = source;
    l.Type = type;
    l.Quantity = core::Decimal(1);
    l.LocationFrom = "MAIN";
    l.BinFrom = "A1";
    // The callback runs after the defaults, so it can replace any of them. The test is needed
    // because calling an empty std::function throws.
    if (fill) fill(l);
    Insert(pd::INTKDETSchema(), l);
  }
  static core::Date D(int m, int d) { return core::MakeDate(m, d, 2025); }

  // SN-100: bought, moved to a job and sold. SN-200: sent to ledger accounts (both spellings of the
  // kind), on an unposted invoice line of quantity 0, and lines that never show. Serial 4: returned
  // to a vendor that cannot be read, without a purchase layer or a serial number record.
  void FillHistory() {
    Insert(pd::INSERIALSchema(), pd::INSERIALRecord{1, "SN-100"});
    Insert(pd::INSERIALSchema(), pd::INSERIALRecord{2, "SN-200"});
    // Serial 3 has a number record, but its one layer leads to an invoice that is not posted, so
    // SN-050 must stay out of the list.
    Insert(pd::INSERIALSchema(), pd::INSERIALRecord{3, "SN-050"});
    pd::APVENDORRecord vendor;
    vendor.VendorID = 7;
    vendor.VendorName = "Graybar Supply";
    Insert(pd::APVENDORSchema(), vendor);
    pd::ARCUSTRecord customer;
    customer.CustomerID = 42;
    customer.CustomerName = "Acme Builders";
    Insert(pd::ARCUSTSchema(), customer);

    // SN-100.
    Line(Ticket(true, D(1, 5)), 1, "A/P", "Add", [](pd::INTKDETRecord& l) {
      l.VendorCustomerID = 7;
      l.InvoiceNo = "INV-9";
    });
    pd::INPURCHRecord layer;
    layer.ItemID = "SAW";
    layer.SerialNo = 1;
    // One day before the ticket's date of January 5, so the test can tell which of the two dates
    // the purchase event shows.
    layer.Date = D(1, 4);
    // Half a cent over 199.98: the event must show 199.99, which proves the cost is rounded to
    // cents.
    layer.PurchaseCost = core::Decimal::FromString("199.985");
    layer.DetailID = 50;
    Insert(pd::INPURCHSchema(), layer);
    Line(Ticket(true, D(2, 1)), 1, "TIK", "Job", [](pd::INTKDETRecord& l) {
      l.JobID = "J100";
      l.CostCode = "16120M";
      l.NetSalesPrice = core::Decimal(250);
    });
    pd::ARDETAILRecord sold;
    sold.DetailID = 50;
    sold.InvoiceID = 900;
    // Two pieces for 601 give 300.50 each, so the event must show the price per piece and not the
    // extended price.
    sold.Quantity = core::Decimal(2);
    sold.ExtPrice = core::Decimal(601);
    Insert(pd::ARDETAILSchema(), sold);
    pd::ARINVRecord invoice;
    invoice.InvoiceID = 900;
    invoice.Posted = 1;
    invoice.CustomerID = 42;
    invoice.InvoiceNo = "A-77";
    invoice.InvoiceDate = D(3, 1);
    Insert(pd::ARINVSchema(), invoice);

    // SN-200.
    Line(Ticket(true, D(2, 5)), 4, "A/P", "Add", [](pd::INTKDETRecord& l) {
      // The negative quantity turns the event from an Original Purchase into a Returned Purchase.
      l.Quantity = core::Decimal(-1);
      l.VendorCustomerID = 99;  // no such vendor, and no purchase layer
    });
    // The two ledger lines differ in date as well as in account, so the order of the events can be
    // checked too: 5100 of February 11 comes before 5000 of February 10.
    Line(Ticket(true, D(2, 10)), 2, "TIK", "G/L Account", [](pd::INTKDETRecord& l) { l.Account = "5000"; });
    Line(Ticket(true, D(2, 11)), 2, "TIK", "GL Account", [](pd::INTKDETRecord& l) { l.Account = "5100"; });
    Line(Ticket(false, D(2, 12)), 2, "TIK", "Job");  // not posted
    Line(999, 2, "TIK", "Job");                      // its ticket is gone
    Line(Ticket(true, D(2, 13)), 2, "A/R", "Job");   // receivables lines come from the layers
    Line(Ticket(true, D(2, 14)), 0, "TIK", "Job");   // no serial
    pd::INPURCHRecord reserved;
    reserved.ItemID = "SAW";
    reserved.SerialNo = 2;
    reserved.Date = D(2, 2);
    reserved.QuantityReserved = core::Decimal(1);
    // Detail 60 exists only among the unposted invoice lines, so this layer leads to an Unposted
    // A/R Invoice event.
    reserved.DetailID = 60;
    Insert(pd::INPURCHSchema(), reserved);
    pd::ARDETBRecord unposted;
    unposted.DetailID = 60;
    unposted.InvoiceID = 901;
    // Quantity is left unset, so a price per piece would divide 10 by 0; the event must show 0
    // instead.
    unposted.ExtPrice = core::Decimal(10);
    Insert(pd::ARDETBSchema(), unposted);
    pd::ARINVBRecord unpostedInvoice;
    // No invoice number is given, and the description then starts at the customer, without the
    // "Inv:" part.
    unpostedInvoice.InvoiceID = 901;
    unpostedInvoice.CustomerID = 43;  // no such customer
    unpostedInvoice.InvoiceDate = D(2, 20);
    Insert(pd::ARINVBSchema(), unpostedInvoice);

    // A sale on an invoice that is not posted does not count; a layer of another item never shows.
    pd::INPURCHRecord other;
    other.ItemID = "SAW";
    other.SerialNo = 3;
    other.DetailID = 70;
    Insert(pd::INPURCHSchema(), other);
    pd::ARDETAILRecord notPostedLine;
    notPostedLine.DetailID = 70;
    notPostedLine.InvoiceID = 902;
    Insert(pd::ARDETAILSchema(), notPostedLine);
    pd::ARINVRecord notPosted;
    // Posted is left unset, which is what keeps the sale of serial 3 from counting.
    notPosted.InvoiceID = 902;
    Insert(pd::ARINVSchema(), notPosted);
  }
};

TEST_F(SerialHistoryTest, BoughtMovedToAJobAndSold) {
  FillHistory();
  const SerialHistory h = BuildSerialHistory("SAW");
  ASSERT_EQ(h.serials.size(), 3u);
  // The serials come in the order of their text and not of their ids: 4, 1, 2. The opening
  // parenthesis sorts before the letters.
  EXPECT_EQ(h.serials[0].serialNo, "(not found)");
  EXPECT_EQ(h.serials[1].serialNo, "SN-100");
  EXPECT_EQ(h.serials[2].serialNo, "SN-200");

  // Events run from the newest to the oldest: March 1, February 1, January 4.
  const auto first = h.EventsOf(1);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].kind, "A/R Invoice");
  EXPECT_EQ(first[0].description, "Inv: A-77 Customer (42)Acme Builders");
  EXPECT_EQ(first[0].date, D(3, 1));
  EXPECT_EQ(first[0].value, core::Decimal::FromString("300.50"));
  EXPECT_EQ(first[1].kind, "Pick Ticket");
  EXPECT_EQ(first[1].description, "Moved from Loc: MAIN Area: A1 to Job: J100 Code: 16120M");
  EXPECT_EQ(first[1].value, core::Decimal(250));
  EXPECT_EQ(first[2].kind, "Original Purchase");
  EXPECT_EQ(first[2].description, "Inv: INV-9 Vendor (7)Graybar Supply");
  // The date comes from the purchase layer, not from the ticket of January 5.
  EXPECT_EQ(first[2].date, D(1, 4));
  EXPECT_EQ(first[2].value, core::Decimal::FromString("199.99"));
  EXPECT_EQ(first[2].item, "SAW");
}

TEST_F(SerialHistoryTest, ReturnsLedgerAccountsAndFailedReads) {
  FillHistory();
  const SerialHistory h = BuildSerialHistory("SAW");
  const auto second = h.EventsOf(2);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0].kind, "Unposted A/R Invoice");
  EXPECT_EQ(second[0].description, "Customer (43)(not found)");
  EXPECT_EQ(second[0].value, core::Decimal(0));  // quantity 0
  EXPECT_EQ(second[1].kind, "Pick Ticket");
  EXPECT_EQ(second[1].description, "Moved from Loc: MAIN Area: A1 to Account: 5100");
  EXPECT_EQ(second[2].kind, "Pick Ticket");
  EXPECT_EQ(second[2].description, "Moved from Loc: MAIN Area: A1 to Account: 5000");

  const auto returned = h.EventsOf(4);
  ASSERT_EQ(returned.size(), 1u);
  EXPECT_EQ(returned[0].kind, "Returned Purchase");
  EXPECT_EQ(returned[0].description, "Vendor (99)(not found)");
  // Without a purchase layer there is neither a date nor a cost; the ticket's own date of February
  // 5 is not used in its place.
  EXPECT_EQ(returned[0].date.value, 0);
  EXPECT_EQ(returned[0].value, core::Decimal(0));
}

TEST_F(SerialHistoryTest, AnItemWithoutEventsAndTheWindow) {
  FillHistory();
  // The window takes its item from the global item record, so both fields are set before the call.
  pd::INM.ItemID = "SAW";
  pd::INM.Description = "Circular Saw";
  // The script is queued before the procedure is called, because ViewSerialHistory returns only
  // after the window has closed.
  driver_.In("ViewSerialHistory")
      .Do([](ui::Window& w) {
        EXPECT_EQ(w.title, "Serial Number History for (SAW)Circular Saw");
        EXPECT_EQ(Column(w, "?SerialList", 1), (std::vector<std::string>{"(not found)", "SN-100", "SN-200"}));
        // The first serial is selected when the window opens, so the events of serial 4 are shown
        // without any step.
        EXPECT_EQ(Column(w, "?EventList", 1), std::vector<std::string>{"Returned Purchase"});
      })
      .SelectRow("?SerialList", 2)
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?EventList", 1),
                  (std::vector<std::string>{"A/R Invoice", "Pick Ticket", "Original Purchase"}));
        // The value column is padded on the left, so it is justified before it is compared.
        EXPECT_EQ(core::LeftJustify(Column(w, "?EventList", 3)[0]), "300.50");
      })
      .SelectRow("?SerialList", 3)
      .Do([](ui::Window& w) {
        EXPECT_EQ(Column(w, "?EventList", 1),
                  (std::vector<std::string>{"Unposted A/R Invoice", "Pick Ticket", "Pick Ticket"}));
      })
      .Key("F10Key")
      .ExpectClose(1);
  ViewSerialHistory();
  // Steps that were never reached would otherwise go unnoticed, as the checks inside them would
  // not run.
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(pd::INM.ItemID, "SAW");

  // No line or layer names this item, so both lists must open empty and the window must still
  // close normally.
  pd::INM.ItemID = "NOSERIALS";
  pd::INM.Description = "Plain Item";
  driver_.In("ViewSerialHistory")
      .Do([](ui::Window& w) {
        EXPECT_TRUE(Column(w, "?SerialList", 1).empty());
        EXPECT_TRUE(Column(w, "?EventList", 1).empty());
      })
      .Press("?Close")
      .ExpectClose(1);
  ViewSerialHistory();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::in::testing
