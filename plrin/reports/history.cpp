// The inventory history listing: movements of six sources per item and location, with beginning,
// ending and committed balances.
#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "platform/core/datetime.h"
#include "platform/data/view.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/movement_common.h"
#include "plrin/reports/movement_reports.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/suite.h"
#include "suite/plrdata/globals.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;
using movement::Clip;

constexpr int kQty = 4;
constexpr int kMoney = 2;

// One user-defined limit: field number and the value it must hold.
struct UdLimit {
  std::uint32_t field = 0;
  std::string value;
};

template <class R>
const core::Text<40>* UdField(const R& r, std::uint32_t n) {
  const std::array<const core::Text<40>*, 15> f = {&r.UD1,  &r.UD2,  &r.UD3,  &r.UD4,  &r.UD5,
                                                   &r.UD6,  &r.UD7,  &r.UD8,  &r.UD9,  &r.UD10,
                                                   &r.UD11, &r.UD12, &r.UD13, &r.UD14, &r.UD15};
  return n >= 1 && n <= 15 ? f[n - 1] : nullptr;
}

// A record passes when every limit on a known field holds the limit's value (case ignored). A
// missing record (nullptr) fails any limit in force.
template <class R>
bool PassesUd(const std::vector<UdLimit>& limits, const R* r) {
  if (limits.empty()) return true;
  if (r == nullptr) return false;
  for (const UdLimit& l : limits) {
    const core::Text<40>* f = UdField(*r, l.field);
    if (f == nullptr) continue;
    if (core::CompareTextNoCase(Clip(f->str()), l.value) != 0) return false;
  }
  return true;
}

// The set's limits, normalised: open bounds are open, lists are in-memory sets.
struct Limits {
  int items = 0;  // 0 all, 1 range, 2 list
  std::string itemFrom, itemTo;
  std::set<std::string> itemList;
  bool includeInactive = false;
  bool categories = false;
  std::string catFrom, catTo;
  bool periods = false;
  std::uint32_t periodFrom = 0, periodTo = 0;  // To 0: open
  bool dates = false;
  core::Date dateFrom, dateTo;
  bool locations = false;
  std::string locFrom, locTo;
  int vendors = 0;
  std::uint32_t vendorFrom = 0, vendorTo = 0;
  std::set<std::uint32_t> vendorList;
  int customers = 0;
  std::uint64_t customerFrom = 0, customerTo = 0;  // To 0: open
  std::set<std::uint32_t> customerList;
  std::vector<UdLimit> itemUd, vendorUd, customerUd;
  bool ap = false, ar = false, cash = false, tickets = false, adjustments = false, po = false,
       committed = false;

  static Limits Of(const pd::POLIMITSRecord& s) {
    Limits l;
    l.items = s.SelectedPONumbers;
    l.itemFrom = Clip(s.POFrom.str());
    l.itemTo = Clip(s.POTo.str());
    l.includeInactive = s.Unreconciled != 0;
    l.categories = s.SelectedCat != 0;
    l.catFrom = Clip(s.CatFrom.str());
    l.catTo = Clip(s.CatTo.str());
    l.periods = s.SelectedRef != 0;
    l.periodFrom = s.RefFrom;
    l.periodTo = s.RefTo;
    l.dates = s.SelectedDates != 0;
    l.dateFrom = s.DateFrom;
    l.dateTo = s.DateTo == 0 ? core::Today() : s.DateTo;
    l.locations = s.SelectedCostCodes != 0;
    l.locFrom = Clip(s.CostCodeFrom.str());
    l.locTo = Clip(s.CostCodeTo.str());
    l.vendors = s.SelectedVendors;
    l.vendorFrom = s.VendorFrom;
    l.vendorTo = s.VendorTo;
    l.customers = s.SelectedEquipment;
    l.customerFrom = movement::Digits(s.EQFrom.str());
    l.customerTo = movement::Digits(s.EQTo.str());
    l.ap = s.FullyReconciled != 0;
    l.ar = s.SelectedJobs != 0;
    l.cash = s.ColorBars != 0;
    l.tickets = movement::Digits(s.Sequence.str()) != 0;
    l.adjustments = movement::Digits(s.SortDetail.str()) != 0;
    l.po = s.PartiallyReconciled == 1;
    l.committed = s.BarColor != 0 && !l.periods;
    for (const pd::LIMLISTRecord& row : ReadListRows(s.LimitID)) {
      const std::string type = Clip(row.LimitType.str());
      const std::string value = Clip(row.StringValue.str());
      if (type == "ItemID") l.itemList.insert(value);
      if (type == "VendorID") l.vendorList.insert(row.NumericValue);
      if (type == "CustomerID") l.customerList.insert(row.NumericValue);
      if (type == "INMasterUD") l.itemUd.push_back({row.NumericValue, value});
      if (type == "APVendorUD") l.vendorUd.push_back({row.NumericValue, value});
      if (type == "ARCustUD") l.customerUd.push_back({row.NumericValue, value});
    }
    return l;
  }

  bool ItemSelected(const std::string& id) const {
    if (items == 1) return (itemFrom.empty() || id >= itemFrom) && (itemTo.empty() || id <= itemTo);
    // An empty item list limits nothing: the ticket-line filter gets no item clause then.
    if (items == 2) return itemList.empty() || itemList.count(id) != 0;
    return true;
  }
  bool LocationSelected(const std::string& loc) const {
    return !locations || ((locFrom.empty() || loc >= locFrom) && (locTo.empty() || loc <= locTo));
  }
  bool VendorSelected(std::uint32_t id) const {
    if (vendors == 1) return id >= vendorFrom && (vendorTo == 0 || id <= vendorTo);
    if (vendors == 2) return vendorList.count(id) != 0;
    return true;
  }
  bool CustomerSelected(std::uint32_t id) const {
    if (customers == 1) return id >= customerFrom && (customerTo == 0 || id <= customerTo);
    if (customers == 2) return customerList.count(id) != 0;
    return true;
  }
  // Posted rows after the end of the range are left out; earlier ones form the beginning balance.
  bool AfterRange(std::uint32_t period, core::Date date) const {
    if (periods && periodTo != 0 && period > periodTo) return true;
    if (dates && date > dateTo) return true;
    return false;
  }
  bool BeforeRange(std::uint32_t period, core::Date date) const {
    return (periods && period < periodFrom) || (dates && date < dateFrom);
  }
};

// What the sources need of an item, read once per run.
struct ItemInfo {
  bool found = false;
  bool passes = false;  // category, user-defined and inactive tests
  bool exempt = false;
  std::string description, unit, location, bin;
};

class HistoryBuilder {
 public:
  HistoryBuilder(const Limits& limits, const std::function<void()>& tick) : l_(limits), tick_(tick) {}

  History Build() {
    TicketSource();
    if (l_.po) PurchaseOrderSource();
    if (l_.committed) {
      UnpostedInvoiceSource();
      UnpostedCashSource();
    }
    return Finish();
  }

 private:
  const ItemInfo& Item(const std::string& id) {
    auto it = items_.find(id);
    if (it != items_.end()) return it->second;
    ItemInfo info;
    item_.ItemID = id;
    if (itemFile_.TryFetch("KeyItemID") == Status::kOk) {
      info.found = true;
      info.description = Clip(item_.Description.str());
      info.unit = Clip(item_.Unit.str());
      info.location = Clip(item_.Location.str());
      info.bin = core::Upper(Clip(item_.Bin.str()));
      info.exempt = item_.Exempt != 0;
      const std::string cat = Clip(item_.Category.str());
      info.passes = (!l_.categories ||
                     ((l_.catFrom.empty() || cat >= l_.catFrom) && (l_.catTo.empty() || cat <= l_.catTo))) &&
                    PassesUd(l_.itemUd, &item_) && (l_.includeInactive || item_.Active != 0);
    }
    return items_.emplace(id, std::move(info)).first->second;
  }

  // The vendor's name; nullopt-like "" with `found` false when it is not on file.
  const pd::APVENDORRecord* Vendor(std::uint32_t id) {
    auto it = vendors_.find(id);
    if (it == vendors_.end()) {
      pd::APVENDORRecord v;
      data::FileManager f(pd::APVENDORSchema(), v);
      v.VendorID = id;
      const bool found = f.TryFetch("KeyVendorID") == Status::kOk;
      it = vendors_.emplace(id, found ? std::optional<pd::APVENDORRecord>(v) : std::nullopt).first;
    }
    return it->second ? &*it->second : nullptr;
  }
  const pd::ARCUSTRecord* Customer(std::uint32_t id) {
    if (id == 0) return nullptr;
    auto it = customers_.find(id);
    if (it == customers_.end()) {
      pd::ARCUSTRecord c;
      data::FileManager f(pd::ARCUSTSchema(), c);
      c.CustomerID = id;
      const bool found = f.TryFetch("KeyCustomerID") == Status::kOk;
      it = customers_.emplace(id, found ? std::optional<pd::ARCUSTRecord>(c) : std::nullopt).first;
    }
    return it->second ? &*it->second : nullptr;
  }
  std::string SerialText(std::uint32_t serial) {
    if (serial == 0) return {};
    serial_.SerialID = serial;
    return serialFile_.TryFetch("KeySerialID") == Status::kOk ? Clip(serialRec_.SerialNo.str())
                                                              : std::string();
  }

  void Add(HistoryRow row) {
    row.quantity = row.quantity.Round(kQty);
    row.amount = row.amount.Round(kMoney);
    out_.rows.push_back(std::move(row));
  }

  // --- posted ticket lines: pick tickets, adjustments, transfers, A/P, A/R, cash register ---
  void TicketSource() {
    pd::INTKDETRecord line;
    data::FileManager lines(pd::INTKDETSchema(), line);
    pd::INTICKETRecord ticket;
    data::FileManager tickets(pd::INTICKETSchema(), ticket);
    auto read = [&](data::View& v) {
      if (v.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
      while (v.TryNext() == Status::kOk) {
        if (tick_) tick_();
        TicketLine(line, ticket);
      }
    };
    auto makeView = [&](data::View& v) {
      v.Join(tickets, {{"INT:TicketID", "INTD:TicketID"}});
      // Only what the sources read.
      v.Fields({"INTD:TicketID",         "INTD:Type",         "INTD:LocationFrom",  "INTD:BinFrom",
                "INTD:LocationTo",       "INTD:BinTo",        "INTD:JobID",         "INTD:CostCode",
                "INTD:EquipmentID",      "INTD:CostCategory", "INTD:ItemID",        "INTD:Quantity",
                "INTD:ExtQuantity",      "INTD:UnitCost",     "INTD:NetSalesPrice", "INTD:SerialID",
                "INTD:VendorCustomerID", "INTD:Source",       "INTD:InvoiceNo",     "INTD:CSDetailID",
                "INT:TicketID",          "INT:Description",   "INT:Posted",         "INT:Date",
                "INT:FiscalPeriod"});
    };
    if (l_.items == 2 && !l_.itemList.empty()) {
      // A list: one keyed read per listed item (bound values, any number of items).
      for (const std::string& id : l_.itemList) {
        data::View v(lines);
        makeView(v);
        v.Order("KeyItemID").RangeEquals("INTD:ItemID", id);
        read(v);
      }
      return;
    }
    data::View v(lines);
    makeView(v);
    // A range reads through the item key; all items in file order (the rows are sorted afterwards).
    if (l_.items == 1) v.Order("KeyItemID");
    if (l_.items == 1 && !l_.itemFrom.empty() && l_.itemFrom == l_.itemTo) {
      v.RangeEquals("INTD:ItemID", l_.itemFrom);
    } else if (l_.items == 1) {
      if (!l_.itemFrom.empty()) v.Filter("INTD:ItemID >= ?", {l_.itemFrom});
      if (!l_.itemTo.empty()) v.Filter("INTD:ItemID <= ?", {l_.itemTo});
    }
    read(v);
  }

  void TicketLine(const pd::INTKDETRecord& d, const pd::INTICKETRecord& t) {
    const std::string itemId = Clip(d.ItemID.str());
    if (!l_.ItemSelected(itemId)) return;
    const std::string locFrom = Clip(d.LocationFrom.str());
    const std::string locTo = Clip(d.LocationTo.str());
    // A line is kept when either of its locations lies in the range; then every row it gives prints,
    // a transfer's both sides too.
    if (!l_.LocationSelected(locFrom) && !l_.LocationSelected(locTo)) return;
    const ItemInfo& info = Item(itemId);
    if (!info.found || !info.passes) return;
    const Decimal ext = RepairedExtQuantity(d.Quantity.value(), d.ExtQuantity.value());
    const std::string source = Clip(d.Source.str());
    const std::string type = Clip(d.Type.str());
    const std::string binFrom = core::Upper(Clip(d.BinFrom.str()));
    const std::string binTo = core::Upper(Clip(d.BinTo.str()));
    const Decimal unitCost = Decimal::FromDouble(d.UnitCost, 8);
    const std::string invoice = Clip(d.InvoiceNo.str());
    HistoryRow row;
    row.item = itemId;
    if (source == "INV" || source == "TIK") {
      if (t.Posted == 0) return;
      if (l_.AfterRange(t.FiscalPeriod, t.Date)) return;
      const bool adjustment = type == "Add" || type == "Remove";
      if (adjustment ? !l_.adjustments : !l_.tickets) return;
      const bool add = type == "Add";
      row.location = add ? locTo : locFrom;
      row.area = add ? binTo : binFrom;
      std::string text;
      if (type == "Location") text = "Transfer To " + locTo + " " + Clip(d.BinTo.str());
      if (type == "Job") text = "Transfer To Job " + Clip(d.JobID.str()) + " " + Clip(d.CostCode.str());
      if (type == "Equipment") {
        text = "Transfer To Equipment " + Clip(d.EquipmentID.str()) + " " + Clip(d.CostCategory.str());
      }
      text = Clip(text).empty() ? Clip(t.Description.str()) : text + " (" + Clip(t.Description.str()) + ")";
      const std::string serial = SerialText(d.SerialID);
      if (d.SerialID != 0) text += "  Serial#: " + serial;
      row.description = text;
      row.date = t.Date;
      row.fiscalPeriod = t.FiscalPeriod;
      row.type = adjustment ? "Adjustment" : "Pick Ticket";
      row.quantity = add ? ext : -ext;
      row.amount = add ? d.NetSalesPrice.value() : -d.NetSalesPrice.value();
      Add(row);
      if (type == "Location") {
        HistoryRow in;
        in.item = itemId;
        in.location = locTo;
        in.area = binTo;
        in.description = "Transfer From " + locFrom + " " + Clip(d.BinFrom.str());
        if (d.SerialID != 0) in.description += "  Serial#: " + serial;
        in.date = t.Date;
        in.fiscalPeriod = t.FiscalPeriod;
        in.type = "Pick Ticket";
        in.quantity = ext;
        in.amount = unitCost * ext;
        Add(std::move(in));
      }
      return;
    }
    if (source == "A/P") {
      if (!l_.ap || !l_.VendorSelected(d.VendorCustomerID)) return;
      const pd::APVENDORRecord* vendor = Vendor(d.VendorCustomerID);
      if (!PassesUd(l_.vendorUd, vendor)) return;
      if (!invoice.empty()) {
        pd::APINVRecord inv;
        data::FileManager invoices(pd::APINVSchema(), inv);
        inv.VendorID = d.VendorCustomerID;
        inv.InvoiceNo = invoice;
        if (invoices.TryFetch("KeyVendorInvoiceNo") == Status::kOk) {
          if (l_.AfterRange(inv.FiscalPeriod, inv.InvoiceDate)) return;
          row.date = inv.InvoiceDate;
          row.fiscalPeriod = inv.FiscalPeriod;
          row.journal = inv.JournalNo;
        }
      }
      row.location = locTo;
      row.area = binTo;
      row.vendorJob = "Vendor " + std::to_string(d.VendorCustomerID);
      const std::string name = vendor ? Clip(vendor->VendorName.str()) : std::string();
      if (d.SerialID != 0) {
        row.description = "Serial#: " + SerialText(d.SerialID);
        if (!invoice.empty()) row.description += "  Inv#: " + invoice;
        row.description += "  Purchase from " + name;
      } else {
        row.description =
            invoice.empty() ? "Purchase from " + name : "Inv#: " + invoice + "  Purchase from " + name;
      }
      row.type = "A/P Invoice";
      row.quantity = ext;
      row.amount = unitCost * ext;
      Add(std::move(row));
      return;
    }
    if (source == "A/R" || source == "C/S") {
      const bool cash = source == "C/S";
      if (!(cash ? l_.cash : l_.ar) || !l_.CustomerSelected(d.VendorCustomerID)) return;
      const pd::ARCUSTRecord* customer = Customer(d.VendorCustomerID);
      if (!PassesUd(l_.customerUd, customer)) return;
      row.location = locFrom;
      row.area = binFrom;
      row.quantity = -ext;
      row.amount = -(unitCost * ext);
      if (!cash) {
        if (!invoice.empty()) {
          pd::ARINVRecord inv;
          data::FileManager invoices(pd::ARINVSchema(), inv);
          inv.CustomerID = d.VendorCustomerID;
          inv.InvoiceNo = invoice.substr(0, std::min<std::size_t>(invoice.size(), 15));
          if (invoices.TryFetch("KeyCustomerInvoiceNo") == Status::kOk) {
            if (l_.AfterRange(inv.FiscalPeriod, inv.InvoiceDate)) return;
            row.date = inv.InvoiceDate;
            row.fiscalPeriod = inv.FiscalPeriod;
            row.journal = inv.JournalNo;
          }
        }
        row.vendorJob = "Customer " + std::to_string(d.VendorCustomerID);
        row.type = "A/R Invoice";
        const std::string name = customer ? Clip(customer->CustomerName.str()) : std::string();
        if (d.SerialID != 0) {
          const std::string serial = SerialText(d.SerialID);
          row.description = invoice.empty()
                                ? "Serial#: " + serial + "  Sold to  " + name
                                : "Serial#: " + serial + "  Inv#: " + invoice + "  Sold to " + name;
        } else {
          row.description = invoice.empty() ? "Sold to " + name : "Inv#: " + invoice + "  Sold to " + name;
        }
        Add(std::move(row));
        return;
      }
      pd::CSDETAILRecord csd;
      data::FileManager csds(pd::CSDETAILSchema(), csd);
      pd::CSHEADERRecord csh;
      data::FileManager cshs(pd::CSHEADERSchema(), csh);
      csd.DetailID = d.CSDetailID;
      if (csds.TryFetch("KeyDetailID") == Status::kOk) {
        csh.RecordID = csd.HeaderID;
        if (cshs.TryFetch("KeyRecordID") != Status::kOk) csh = {};
      }
      row.date = csh.Date;
      row.vendorJob = csh.CustomerID != 0 ? "Customer " + std::to_string(csh.CustomerID) : "Cash Customer";
      row.type = "Cash Register";
      row.journal = csh.JournalNo;
      if (csh.JournalNo != 0) {
        pd::GLTRANSRecord gl;
        data::FileManager gls(pd::GLTRANSSchema(), gl);
        gl.JournalNo = Decimal(static_cast<long long>(csh.JournalNo));
        if (gls.TryFetch("KeyJournalNo") == Status::kOk) {
          row.fiscalPeriod = static_cast<std::uint32_t>(gl.FiscalPeriod.value().ToInt64());
        }
      }
      if (l_.AfterRange(row.fiscalPeriod, row.date)) return;
      const std::string name = Clip(csh.CustomerName.str());
      row.description =
          invoice.empty() ? "Cash Sale to " + name : "Cash Sale #: " + invoice + "  Sold to " + name;
      Add(std::move(row));
    }
  }

  // --- purchase order lines received, not yet invoiced ---
  void PurchaseOrderSource() {
    pd::PODETAILRecord pod;
    data::FileManager pods(pd::PODETAILSchema(), pod);
    pd::POMASTERRecord pom;
    data::FileManager poms(pd::POMASTERSchema(), pom);
    data::View v(pods);
    v.Filter("POD:ReceivedNotInvoiced <> 0");
    if (v.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
    while (v.TryNext() == Status::kOk) {
      if (tick_) tick_();
      if (Clip(pod.LineType.str()) != "Inventory") continue;
      const std::string itemId = Clip(pod.ItemID.str());
      if (!l_.ItemSelected(itemId)) continue;
      const ItemInfo& info = Item(itemId);
      if (!info.found || !info.passes) continue;
      if (!l_.LocationSelected(Clip(pod.Location.str()))) continue;
      pom.POID = pod.POID;
      if (poms.TryFetch("KeyPOID") != Status::kOk) continue;
      if (l_.dates && pom.PODate > l_.dateTo) continue;
      if (!l_.VendorSelected(pom.VendorID)) continue;
      const pd::APVENDORRecord* vendor = Vendor(pom.VendorID);
      if (!PassesUd(l_.vendorUd, vendor)) continue;
      HistoryRow row;
      row.item = itemId;
      row.location = info.location;
      row.area = info.bin;
      row.vendorJob = "Vendor " + std::to_string(pom.VendorID);
      row.description = "PO#: " + Clip(pom.PONumber.str()) + "  Received from " +
                        (vendor ? Clip(vendor->VendorName.str()) : std::string());
      row.date = pom.PODate;
      row.type = "Purchase Order";
      row.quantity = pod.ReceivedNotInvoiced.value();
      row.amount = pod.ReceivedNotInvoiced.value() * Decimal::FromDouble(pod.UnitPrice, 8);
      Add(std::move(row));
    }
  }

  // A line of an unposted sale commits its quantity at its item and location, when those are reported.
  void AddCommittedSale(const std::string& item, const std::string& location, const std::string& bin,
                        core::Date date, std::string vendorJob, const char* type, const Decimal& quantity,
                        std::string description) {
    const std::string itemId = Clip(item);
    const std::string at = Clip(location);
    if (!CommittedLineCounts(itemId, at)) return;
    HistoryRow row;
    row.item = itemId;
    row.location = at;
    row.area = core::Upper(Clip(bin));
    row.date = date;
    row.vendorJob = std::move(vendorJob);
    row.type = type;
    row.quantity = -quantity;
    row.description = std::move(description);
    Add(std::move(row));
  }

  bool CommittedLineCounts(const std::string& itemId, const std::string& location) {
    if (!l_.LocationSelected(location) || !l_.ItemSelected(itemId)) return false;
    const ItemInfo& info = Item(itemId);
    return info.found && !info.exempt && info.passes;
  }

  // --- committed: unposted receivables invoices ---
  void UnpostedInvoiceSource() {
    pd::ARINVBRecord h;
    data::FileManager hs(pd::ARINVBSchema(), h);
    pd::ARDETBRecord d;
    data::FileManager ds(pd::ARDETBSchema(), d);
    data::View v(hs);
    if (v.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
    while (v.TryNext() == Status::kOk) {
      if (tick_) tick_();
      if (h.Kind > 1 || !l_.CustomerSelected(h.CustomerID)) continue;
      if (l_.dates && (h.InvoiceDate < l_.dateFrom || h.InvoiceDate > l_.dateTo)) continue;
      const pd::ARCUSTRecord* customer = Customer(h.CustomerID);
      if (!PassesUd(l_.customerUd, customer)) continue;
      const std::string name = customer ? Clip(customer->CustomerName.str()) : std::string();
      const std::string number = Clip(h.InvoiceNo.str());
      data::View lines(ds);
      lines.Order("KeyInvoiceID").RangeEquals("ARDB:InvoiceID", h.InvoiceID);
      if (lines.Open() != Status::kOk) continue;
      while (lines.TryNext() == Status::kOk) {
        if (d.InventoryLine == 0) continue;
        AddCommittedSale(d.ItemID.str(), d.Location.str(), d.Bin.str(), h.InvoiceDate,
                         "Customer " + std::to_string(h.CustomerID), "Unposted A/R Invoice",
                         d.Quantity.value(),
                         number.empty() ? "Billed to " + name : "Inv#: " + number + "  Billed to " + name);
      }
    }
  }

  // --- committed: unposted cash sales ---
  void UnpostedCashSource() {
    pd::CSHEADBRecord h;
    data::FileManager hs(pd::CSHEADBSchema(), h);
    pd::CSDETBRecord d;
    data::FileManager ds(pd::CSDETBSchema(), d);
    data::View v(hs);
    if (v.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
    while (v.TryNext() == Status::kOk) {
      if (tick_) tick_();
      const pd::ARCUSTRecord* customer = nullptr;
      if (h.CustomerID != 0) {
        if (!l_.CustomerSelected(h.CustomerID)) continue;
        customer = Customer(h.CustomerID);
        if (!PassesUd(l_.customerUd, customer)) continue;
      } else if (l_.customers != 0 || !l_.customerUd.empty()) {
        // No customer to test against a customer limit.
        continue;
      }
      if (l_.dates && (h.Date < l_.dateFrom || h.Date > l_.dateTo)) continue;
      const std::string number = Clip(h.SaleNo.str());
      const std::string name = Clip(h.CustomerName.str());
      data::View lines(ds);
      lines.Order("KeyHeaderID").RangeEquals("CSDB:HeaderID", h.RecordID);
      if (lines.Open() != Status::kOk) continue;
      while (lines.TryNext() == Status::kOk) {
        if (d.InventoryLine == 0) continue;
        AddCommittedSale(d.ItemID.str(), d.Location.str(), d.Bin.str(), h.Date,
                         customer != nullptr ? "Customer " + std::to_string(h.CustomerID) : "Cash Customer",
                         "Unposted Cash Register", Decimal::FromDouble(d.Quantity, kQty),
                         number.empty() ? "Unposted Cash Sale to " + name
                                        : "Unposted Cash Sale #: " + number + "  Sold to " + name);
      }
    }
  }

  History Finish() {
    std::stable_sort(out_.rows.begin(), out_.rows.end(), [](const HistoryRow& a, const HistoryRow& b) {
      if (a.item != b.item) return a.item < b.item;
      if (a.location != b.location) return a.location < b.location;
      if (a.area != b.area) return a.area < b.area;
      return a.date < b.date;
    });
    // The rows are in item and location order: one pass builds both balance lists in order.
    for (const HistoryRow& r : out_.rows) {
      if (out_.items.empty() || out_.items.back().item != r.item) {
        HistoryBalance item;
        const ItemInfo& info = Item(r.item);
        item.item = r.item;
        item.description = info.description;
        item.unit = info.unit;
        out_.items.push_back(std::move(item));
      }
      if (out_.locations.empty() || out_.locations.back().item != r.item ||
          out_.locations.back().location != r.location) {
        HistoryBalance loc;
        loc.item = r.item;
        loc.location = r.location;
        out_.locations.push_back(std::move(loc));
      }
      const bool before = l_.BeforeRange(r.fiscalPeriod, r.date);
      for (HistoryBalance* b : {&out_.locations.back(), &out_.items.back()}) {
        if (r.Committed()) {
          b->committed += r.quantity;
          continue;
        }
        if (before) {
          b->startQuantity += r.quantity;
          b->startAmount += r.amount;
        }
        b->endQuantity += r.quantity;
        b->endAmount += r.amount;
      }
    }
    const Limits l = l_;
    out_.beforeRange = [l](const HistoryRow& r) { return l.BeforeRange(r.fiscalPeriod, r.date); };
    return std::move(out_);
  }

  const Limits& l_;
  const std::function<void()>& tick_;
  History out_;
  pd::INMASTERRecord item_;
  data::FileManager itemFile_{pd::INMASTERSchema(), item_};
  pd::INSERIALRecord serialRec_;
  pd::INSERIALRecord& serial_ = serialRec_;
  data::FileManager serialFile_{pd::INSERIALSchema(), serialRec_};
  std::unordered_map<std::string, ItemInfo> items_;
  std::unordered_map<std::uint32_t, std::optional<pd::APVENDORRecord>> vendors_;
  std::unordered_map<std::uint32_t, std::optional<pd::ARCUSTRecord>> customers_;
};

// The list lines of a limit: the heading, then " value," while the line stays within `width`.
void ListLines(std::vector<std::string>& out, const std::string& heading,
               const std::vector<std::string>& values, std::size_t width) {
  std::string line = heading;
  for (const std::string& v : values) {
    const std::string piece = " " + v + ",";
    if (line.size() + piece.size() > width && !line.empty()) {
      out.push_back(line);
      line.clear();
    }
    line += piece;
  }
  if (!values.empty() && !line.empty() && line.back() == ',') line.pop_back();
  out.push_back(line);
}

std::string UdPrompt(const std::string& file, std::uint32_t field) {
  if (field < 1 || field > 15) return {};
  pd::USERDEFRecord u;
  data::FileManager f(pd::USERDEFSchema(), u);
  u.File = file;
  if (f.TryFetch("KeyFile") != Status::kOk) return {};
  const std::array<const core::Text<40>*, 15> p = {&u.U1,  &u.U2,  &u.U3,  &u.U4,  &u.U5,
                                                   &u.U6,  &u.U7,  &u.U8,  &u.U9,  &u.U10,
                                                   &u.U11, &u.U12, &u.U13, &u.U14, &u.U15};
  return Clip(p[field - 1]->str());
}

}  // namespace

Decimal RepairedExtQuantity(const Decimal& quantity, const Decimal& extQuantity) {
  Decimal ext = extQuantity.IsZero() ? quantity : extQuantity;
  if (ext.Sign() > 0 && quantity.IsNegative()) ext = -ext;
  return ext;
}

bool ConvertHistoryLayout(pd::POLIMITSRecord& s) {
  if (!Clip(s.JobFrom.str()).empty()) return false;
  s.JobFrom = kHistoryLayoutMarker;
  if (s.SelectedEquipment == 1) {
    s.Sequence = "1";
    s.SelectedEquipment = 0;
  }
  if (s.SelectedRef == 1) {
    s.SortDetail = "1";
    s.SelectedRef = 0;
  }
  s.SelectedRef = s.SelectedVendors;
  s.RefFrom = s.VendorFrom;
  s.RefTo = s.VendorTo;
  s.SelectedVendors = 0;
  s.VendorFrom = 0;
  s.VendorTo = 0;
  return true;
}

History ComputeHistory(const pd::POLIMITSRecord& set, const std::function<void()>& tick) {
  const Limits limits = Limits::Of(set);
  return HistoryBuilder(limits, tick).Build();
}

std::vector<std::string> HistoryLimitLines(const pd::POLIMITSRecord& s) {
  std::vector<std::string> out;
  const std::size_t width = Clip(s.Orientation.str()) == "L" ? 70 : 50;
  std::vector<std::string> itemList, vendorList, customerList;
  std::vector<std::string> udLines;
  for (const pd::LIMLISTRecord& row : ReadListRows(s.LimitID)) {
    const std::string type = Clip(row.LimitType.str());
    if (type == "ItemID") itemList.push_back(Clip(row.StringValue.str()));
    if (type == "VendorID") vendorList.push_back(std::to_string(row.NumericValue));
    if (type == "CustomerID") customerList.push_back(std::to_string(row.NumericValue));
    const char* caption = type == "INMasterUD"   ? "Item User Defined:"
                          : type == "APVendorUD" ? "Vendor User Defined:"
                          : type == "ARCustUD"   ? "Customer User Defined:"
                                                 : nullptr;
    if (caption != nullptr) {
      const char* file = type == "INMasterUD" ? "INMaster" : type == "APVendorUD" ? "APVendor" : "ARCust";
      if (row.NumericValue < 1 || row.NumericValue > 15) {
        udLines.emplace_back(caption);
      } else {
        udLines.push_back(std::string(caption) + " " + UdPrompt(file, row.NumericValue) + " = " +
                          Clip(row.StringValue.str()));
      }
    }
  }
  const std::string itemFrom = Clip(s.POFrom.str()), itemTo = Clip(s.POTo.str());
  if (s.SelectedPONumbers == 1) {
    out.push_back(itemFrom == itemTo ? "Selected Item: " + itemFrom
                                     : "Selected Items: " + itemFrom + " TO " + itemTo);
  } else if (s.SelectedPONumbers == 2) {
    ListLines(out, "Items:", itemList, width);
  }
  if (s.SelectedVendors == 1) {
    const std::string f = std::to_string(s.VendorFrom), t = std::to_string(s.VendorTo);
    out.push_back(f == t ? "Selected Vendor: " + f : "Selected Vendors: " + f + " TO " + t);
  } else if (s.SelectedVendors == 2) {
    ListLines(out, "Vendors:", vendorList, width);
  }
  if (s.SelectedEquipment == 1) {
    const std::string f = Clip(s.EQFrom.str()), t = Clip(s.EQTo.str());
    out.push_back(f == t ? "Selected Customer: " + f : "Selected Customers: " + f + " TO " + t);
  } else if (s.SelectedEquipment == 2) {
    ListLines(out, "Customers:", customerList, width);
  }
  for (std::string& l : udLines) out.push_back(std::move(l));
  if (s.SelectedRef != 0) out.push_back(movement::PeriodLine(s.RefFrom, s.RefTo));
  if (s.SelectedDates != 0) {
    const core::Date to = s.DateTo == 0 ? core::Today() : s.DateTo;
    const std::string f = movement::DateText(s.DateFrom), t = movement::DateText(to);
    if (s.DateFrom == to) {
      out.push_back("Date: " + f);
    } else if (s.DateFrom != 0) {
      out.push_back("Dates: " + f + " to " + t);
    } else {
      out.push_back("Dates through " + t);
    }
  }
  if (s.SelectedCat != 0) {
    const std::string f = Clip(s.CatFrom.str()), t = Clip(s.CatTo.str());
    out.push_back(f == t ? "Selected Category: " + f : "Selected Categories: " + f + " TO " + t);
  }
  if (s.SelectedCostCodes != 0) {
    const std::string f = Clip(s.CostCodeFrom.str()), t = Clip(s.CostCodeTo.str());
    out.push_back(f == t ? "Selected Location: " + f : "Selected Locations: " + f + " TO " + t);
  }
  if (s.Unreconciled == 0) out.emplace_back("Inactive Items Excluded");
  const bool tickets = movement::Digits(s.Sequence.str()) != 0;
  const bool adjustments = movement::Digits(s.SortDetail.str()) != 0;
  if (s.FullyReconciled || s.SelectedJobs || s.ColorBars || tickets || adjustments || s.PartiallyReconciled) {
    out.emplace_back("Includes the following items:");
    if (s.FullyReconciled) out.emplace_back("     Purchases via AP Invoice");
    if (s.SelectedJobs) out.emplace_back("     Sales via AR Invoice");
    if (s.ColorBars) out.emplace_back("     Sales via Cash Register");
    if (tickets) out.emplace_back("     Inventory Pick Tickets");
    if (adjustments) out.emplace_back("     Inventory Adjustments");
    if (s.PartiallyReconciled) out.emplace_back("     PO Items Received Not Invoiced");
  }
  return out;
}

// --- the report ---

namespace {

std::string QuantityText(const Decimal& d) {
  return ExportNum(d, "@n-19.4");
}

std::string MoneyText(const Decimal& d) {
  return ExportNum(d, "@n-19.2");
}

// A location's or an item's total: its bands and the names of its values.
struct TotalBands {
  const char* band;
  const char* label;  // the export row's text
  const char* quantity;
  const char* cost;
  const char* average;
  const char* committedBand;  // printed only when some quantity is committed
  const char* committed;
  const char* available;
};

constexpr TotalBands kLocationTotal{"LocationTotal", "Location Total", "TOTALQUANTITY",  "TOTALCOST",
                                    "TOTALAVERAGE",  "LocationTotal2", "TOTALCOMMITTED", "TOTALAVAILABLE"};
constexpr TotalBands kItemTotal{"ItemTotal",        "Item Total", "TOTALITEMQUANTITY",  "TOTALITEMCOST",
                                "TOTALITEMAVERAGE", "ItemTotal2", "TOTALITEMCOMMITTED", "TOTALITEMAVAILABLE"};

void SetTotal(report::Report& r, const TotalBands& t, const Decimal& qty, const Decimal& cost,
              const Decimal& average) {
  r.SetValue(t.quantity, qty);
  r.SetValue(t.cost, cost);
  r.SetValue(t.average, average);
}

// Prints a total set by SetTotal with its export row, the committed and available quantities when
// some quantity is committed, and the blank line after it.
void PrintTotal(RunContext& ctx, const TotalBands& t, const Decimal& qty, const Decimal& cost,
                const Decimal& average, const Decimal& committed) {
  report::Report& r = ctx.report();
  r.Print(t.band);
  ctx.Export({"", "", "", "", "", t.label, QuantityText(qty), MoneyText(cost), MoneyText(average)});
  if (!committed.IsZero()) {
    r.SetValue(t.committed, committed);
    r.SetValue(t.available, qty - committed);
    r.Print(t.committedBand);
    ctx.Export({"", "", "", "", "", "Less Committed Quantity", QuantityText(committed)});
    ctx.Export({"", "", "", "", "", "Available Quantity", QuantityText(qty - committed)});
  }
  r.Print("BlankLine");
  ctx.ExportLine("");
}

}  // namespace

void HistoryReport::PrepareSet(pd::POLIMITSRecord& set) {
  ConvertHistoryLayout(set);
}

void HistoryReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord& set) {
  ExportTitleRows(ctx, Title());
  if (set.POType == 1) {
    ctx.ExportLine("Item ID\tDescription\t\t\t\tUnit Name\tQuantity on Hand\tAverage Cost\tTotal Value");
  }
}

void HistoryReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  for (std::string& line : HistoryLimitLines(set)) ctx.AddLimitLine(std::move(line));
}

void HistoryReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  report::Report& r = ctx.report();
  const bool summary = set.POType == 1;
  for (const char* e : {"?SumHeadItem", "?SumHeadDescription", "?SumHeadUnit", "?SumHeadQuantity",
                        "?SumHeadAverage", "?SumHeadValue", "?SumHeadRule"}) {
    if (auto* c = r.FindControl(e)) c->hidden = !summary;
  }
  ExpectRowsOf(ctx, {&pd::INTKDETSchema(), &pd::PODETAILSchema(), &pd::ARINVBSchema(), &pd::CSHEADBSchema()});
  const History h = ComputeHistory(set, [&] { ctx.progress().Advance(); });
  if (h.items.empty() && !summary) return;
  const auto q = QuantityText;
  const auto m = MoneyText;
  const auto quotient = [](const Decimal& a, const Decimal& b) {
    return b.IsZero() ? Decimal(0) : (a / b).Round(kMoney);
  };
  std::string asOf;
  if (set.SelectedRef != 0 && set.RefFrom != 0) {
    asOf = "Fiscal Period " + movement::PeriodText(set.RefFrom);
  } else if (set.SelectedDates != 0 && set.DateFrom != 0) {
    asOf = movement::DateText(set.DateFrom);
  }
  Decimal grand;
  pd::INMASTERRecord item;
  data::FileManager items(pd::INMASTERSchema(), item);
  pd::INLOCRecord loc;
  data::FileManager locs(pd::INLOCSchema(), loc);
  std::size_t li = 0, ri = 0;
  for (const HistoryBalance& ib : h.items) {
    item = {};
    item.ItemID = ib.item;
    items.TryFetch("KeyItemID");  // a missing item prints blank texts and a zero cost
    const Decimal average = Decimal::FromDouble(item.AverageCost, kQty);
    if (!summary) {
      r.SetValue("INM:ItemID", ib.item);
      r.SetValue("INM:Description", Clip(item.Description.str()));
      r.SetValue("INM:Unit", Clip(item.Unit.str()));
      r.SetValue("INM:GLAccount", Clip(item.GLAccount.str()));
      r.Print("ItemHeader");
      ctx.Export({"Item ID:", ib.item});
      ctx.Export({"Description:", Clip(item.Description.str())});
      ctx.Export({"Unit:", Clip(item.Unit.str())});
      ctx.Export({"GL Account:", Clip(item.GLAccount.str())});
      r.Print("DetailHeader");
      ctx.ExportLine(
          "Area\tVendor/Customer\tDescription\tJournal\tDate\tType\tQuantity\tAmount\tAverage Cost");
      const std::string text =
          asOf.empty() ? "Item Balances as of report printing date" : "Item Balances as of " + asOf;
      r.SetValue("LOC:DESCRIPTION", text);
      r.SetValue("BQSTARTQUANTITY", ib.startQuantity);
      r.SetValue("BQSTARTAMOUNT", ib.startAmount);
      r.SetValue("BQSTARTUNITCOST", quotient(ib.startAmount, ib.startQuantity));
      r.Print("BeginningBal");
      ctx.ExportLine(text);
    }
    Decimal itemQty, itemCost, itemCommitted;
    while (li < h.locations.size() && h.locations[li].item < ib.item) ++li;
    for (; li < h.locations.size() && h.locations[li].item == ib.item; ++li) {
      const HistoryBalance& lb = h.locations[li];
      loc = {};
      loc.LocationID = lb.location;
      locs.TryFetch("KeyLocationID");
      std::string text = "Location: (" + lb.location + ") " + Clip(loc.Description.str());
      if (!asOf.empty()) text += "     Balances as of " + asOf;
      const Decimal startCost = quotient(lb.startAmount, lb.startQuantity);
      if (!summary) {
        r.SetValue("LOC:DESCRIPTION", text);
        r.SetValue("BQSTARTQUANTITY", lb.startQuantity);
        r.SetValue("BQSTARTAMOUNT", lb.startAmount);
        r.SetValue("BQSTARTUNITCOST", startCost);
        r.Print("BeginningBal");
        ctx.Export({text, "", "", "", "", "", q(lb.startQuantity), m(lb.startAmount), m(startCost)});
      }
      Decimal qty, cost, committed;
      while (ri < h.rows.size() && (h.rows[ri].item < lb.item ||
                                    (h.rows[ri].item == lb.item && h.rows[ri].location < lb.location))) {
        ++ri;
      }
      for (; ri < h.rows.size() && h.rows[ri].item == lb.item && h.rows[ri].location == lb.location; ++ri) {
        const HistoryRow& row = h.rows[ri];
        if (h.beforeRange(row)) continue;
        if (row.Committed()) {
          committed -= row.quantity;
        } else {
          qty += row.quantity;
          cost += row.amount;
        }
        if (summary) continue;
        const Decimal avg = quotient(row.amount, row.quantity);
        r.SetValue("HQ:BINID", row.area);
        r.SetValue("HQ:VENDORJOB", row.vendorJob);
        r.SetValue("HQ:DESCRIPTION", row.description);
        r.SetValue("HQ:JOURNALID", static_cast<std::int64_t>(row.journal));
        r.SetValue("HQ:DATE", row.date);
        r.SetValue("HQ:TYPE", row.type);
        r.SetValue("HQ:QUANTITY", row.quantity);
        r.SetValue("HQ:AMOUNT", row.amount);
        r.SetValue("HQ:AVERAGECOST", avg);
        r.Print("Detail");
        // The journal number in full.
        ctx.Export({row.area, row.vendorJob, row.description, row.journal ? std::to_string(row.journal) : "0",
                    movement::DateText(row.date, "@d1b"), row.type, q(row.quantity), m(row.amount), m(avg)});
      }
      itemQty += qty;
      itemCost += cost;
      itemCommitted += committed;
      if (summary) continue;
      SetTotal(r, kLocationTotal, qty, cost, average.Round(kMoney));
      PrintTotal(ctx, kLocationTotal, qty, cost, average.Round(kMoney), committed);
    }
    SetTotal(r, kItemTotal, itemQty, itemCost, average.Round(kMoney));
    if (summary) {
      if (!itemQty.IsZero()) {
        grand += itemCost;
        r.SetValue("IQITEMID", ib.item);
        r.SetValue("IQDESCRIPTION", ib.description);
        r.SetValue("IQUNITNAME", ib.unit);
        r.Print("ItemTotalOnly");
        ctx.Export({ib.item, ib.description, "", "", "", ib.unit, q(itemQty), m(average.Round(kMoney)),
                    m(itemCost)});
      }
      continue;
    }
    PrintTotal(ctx, kItemTotal, itemQty, itemCost, average.Round(kMoney), itemCommitted);
  }
  if (summary) {
    r.SetValue("GRANDTOTALVALUE", grand);
    r.Print("GrandTotal");
    ctx.Export({"", "", "", "", "", "", "", "Total Value:", m(grand)});
  }
}

}  // namespace plr::in::reports
