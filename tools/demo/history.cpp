// Posted history and unposted work of the demo company.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "platform/core/datetime.h"
#include "suite/plrdata/access.h"
#include "tools/demo/builder.h"

namespace plr::demo::detail {

using namespace plr::plrdata;  // NOLINT(google-build-using-namespace): record buffers and Access

namespace {

// Kinds of posted documents and how often each comes.
enum DocKind {
  kReceipt,
  kJobTicket,
  kEquipmentTicket,
  kAccountTicket,
  kTruckRestock,
  kTruckReturn,
  kJobCostEntry,
  kInvoice,
  kCashSale,
  kAdjustment,
  kDocKinds
};
// Entries are indexed by DocKind, so they must keep the order of its enumerators. They add up to
// 100 and read as percentages: 36 draws in 100 are job tickets, 3 are equipment tickets. The
// documents written differ a little, because a draw that finds no stock is followed by a forced
// receipt.
const std::vector<int> kDocWeights = {16, 36, 3, 4, 10, 2, 5, 14, 6, 4};

// Pick ticket kinds handled by PickTicket.
enum TicketKind { kToJob, kToEquipment, kToAccount, kRestock, kReturn, kOtherModule };

// Runs parallel to kShopAccountTexts: TicketTarget::account indexes both, the account for the line
// and the text for the header. Add or remove entries in both together.
const char* const kShopAccounts[] = {"6100-00", "6150-00", "6300-00"};
const char* const kShopAccountTexts[] = {"Shop supplies", "Small tools and blades", "Safety supplies"};
const char* const kAdjustmentTexts[] = {"Cycle count correction", "Damaged in warehouse",
                                        "Found during count",     "Returned from job unused",
                                        "Vendor short shipment",  "Scrap and cut-offs"};

// Pads with zeros to at least the width and never shortens a longer number: Digits(3, 2) gives
// "03", Digits(123, 2) gives "123".
std::string Digits(std::uint64_t n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llu", width, static_cast<unsigned long long>(n));
  return buf;
}

// Halves go away from zero, as std::round does: Round(2.5, 0) is 3 and Round(-2.5, 0) is -3.
double Round(double v, int places) {
  const double scale = std::pow(10.0, places);
  return std::round(v * scale) / scale;
}

std::string Cut(const std::string& s, std::size_t n) {
  return s.size() <= n ? s : s.substr(0, n);
}

}  // namespace

// Collects what the ticket header needs while the lines are being written. The lines go out first
// and copy only ticketID and glTrans from here, so those two must be set before BeginLine;
// everything else may be filled in until WriteHeader runs.
struct Builder::Doc {
  bool posted = true;
  std::uint32_t ticketID = 0;
  std::int32_t date = 0;
  std::uint16_t period = 0;
  std::string periodText;
  std::uint32_t glTrans = 0;
  std::uint32_t journal = 0;
  // Stays 0 for vendor receipts, sales and job cost entries. Posted pick tickets use 1000 and up,
  // unposted tickets the small batch numbers from 1, and adjustments and opening balances
  // kAdjustmentBatchID.
  std::uint16_t batch = 0;
  std::string ticketNumber;
  std::string description;
  std::string userID;
  std::string defaultLocFrom;
  std::string defaultType;
  std::string defaultLocTo;
  std::string defaultJob;
  std::string defaultEquipment;
  std::string defaultAccount;
  // Posted pick tickets and adjustments keep the 3; receipts and sales set 1. For an unposted pick
  // ticket it follows from how many of its lines are filled.
  std::uint8_t status = 3;
  std::string type = "T";
};

namespace {
// A quantity at `unit` a unit, valued as the library's posting values an addition.
Taken AtCost(std::int64_t qty, const core::Decimal& unit) {
  // The value comes from the unrounded unit cost, so it can differ from the rounded unit times the
  // quantity: 10 at 1.23456 gives a unit of 1.2346 but a value of 12.3456, not 12.346.
  return {unit.Round(4), (core::Decimal(static_cast<long long>(qty)) * unit).Round(4)};
}

// The line's item and unit, its quantity, unit cost and value (as posting writes them: the value is
// also the line's cost of goods sold).
void SetLineCost(const Item& item, std::int64_t qty, const Taken& cost) {
  // Works on the record that BeginLine has just cleared, so it must come after BeginLine. Source,
  // serial number and places are left to the caller. For a return to the vendor both quantity and
  // value arrive negative.
  INTD.ItemID = item.model.id;
  INTD.Quantity = static_cast<long long>(qty);
  INTD.ExtQuantity = static_cast<long long>(qty);
  INTD.UnitCost = cost.unit.ToDouble();  // a REAL field
  INTD.NetSalesPrice = cost.value;
  // Rounded to cents here, while NetSalesPrice keeps the four places of the value: 12.3456 is
  // stored as 12.35.
  INTD.CostOfGoodsSold = cost.value.Round(2);
  INTD.UnitName = item.model.unit;
}
}  // namespace

// Carries one candidate of each sort, of which only the one that fits the kind is read. Job and
// equipment are references into the builder's lists, so a target must not outlive them or a change
// that moves their elements.
struct Builder::TicketTarget {
  int kind = kToJob;  // a TicketKind
  const Job& job;
  const Equipment& eq;
  std::size_t account = 0;  // of kShopAccounts
  std::uint16_t truck = 0;
};

namespace {
// The type of a ticket line for its target kind; the header takes it as its default type.
const char* TargetType(int kind) {
  switch (kind) {
    case kToJob:
    case kOtherModule:
      return "Job";
    case kToEquipment:
      return "Equipment";
    case kToAccount:
      return "GL Account";
    default:
      return "Location";
  }
}
}  // namespace

// The argument `to` is an index into places_ and is read only in the last branch, for restocks and
// returns; callers pass 0 for the other kinds.
void Builder::SetLineTarget(const TicketTarget& target, const Item& item, std::uint16_t to) {
  INTD.Type = TargetType(target.kind);
  if (target.kind == kToJob || target.kind == kOtherModule) {
    INTD.JobID = target.job.id;
    INTD.CostCode = CostCodeFor(target.job, item);
  } else if (target.kind == kToEquipment) {
    INTD.EquipmentID = target.eq.id;
    INTD.CostCategory = "PARTS";
  } else if (target.kind == kToAccount) {
    INTD.Account = kShopAccounts[target.account];
  } else {
    INTD.LocationTo = locations_[places_[to].location].id;
    INTD.BinTo = places_[to].area;
  }
}

// Runs after the lines are written, from the same target they used, so header defaults and lines
// agree on job, equipment or account.
void Builder::SetHeaderTarget(Doc& doc, const TicketTarget& target) const {
  // An entry of another module names its job in the description only.
  if (target.kind == kOtherModule) {
    doc.description = "Job cost material entry - " + target.job.id;
    return;
  }
  doc.defaultType = TargetType(target.kind);
  const Location& truck = locations_[target.truck];
  switch (target.kind) {
    case kToJob:
      doc.defaultJob = target.job.id;
      doc.description = "Material for " + target.job.name;
      break;
    case kToEquipment:
      doc.defaultEquipment = target.eq.id;
      doc.description = "Parts for " + target.eq.description;
      break;
    case kToAccount:
      doc.defaultAccount = kShopAccounts[target.account];
      doc.description = kShopAccountTexts[target.account];
      break;
    case kRestock:
      doc.defaultLocTo = truck.id;
      doc.description = "Restock " + truck.description;
      break;
    default:
      // Only returns reach this branch. The header names the first warehouse, while each line goes
      // to the home place of its own item.
      doc.defaultLocTo = locations_[warehouses_[0]].id;
      doc.description = "Return from " + truck.description;
      break;
  }
}

// Fills only one side of the line: an addition has a destination and no origin, a removal the
// reverse. No stock is changed here. For posted work the caller has already moved it and passes
// the resulting cost; the caller also writes the header.
void Builder::WriteAdjustmentLine(const Doc& doc, bool add, const Item& item, std::uint16_t place,
                                  std::int64_t qty, const Taken& cost, std::uint32_t serial) {
  BeginLine(doc);
  INTD.Type = add ? "Add" : "Remove";
  if (add) {
    INTD.LocationTo = locations_[places_[place].location].id;
    INTD.BinTo = places_[place].area;
  } else {
    INTD.LocationFrom = locations_[places_[place].location].id;
    INTD.BinFrom = places_[place].area;
  }
  SetLineCost(item, qty, cost);
  INTD.SerialID = serial;
  if (doc.posted) INTD.Source = "INV";  // posting marks an adjustment's line as an inventory entry
  INTD.ValueType = "GL Account";
  INTD.Account = "5900-00";
  writer_.Insert(Access.INTKDET);
  LineWritten();
}

// Clears the shared INTD buffer, so that a field one kind of line leaves unset does not carry over
// from the line before. The detail ID is used up at once, so call this only when the line is sure
// to be written. Unposted documents leave glTrans at 0, and so do their lines.
void Builder::BeginLine(const Doc& doc) {
  INTD = INTKDETRecord{};
  INTD.TicketID = doc.ticketID;
  INTD.DetailID = ++nextDetailID_;
  INTD.GLTransID = doc.glTrans;
}

// Advances no counters: FinishDoc does that for posted documents, and the unposted writers move
// their own. The ledger record is added for posted documents only, which is why unposted ones need
// no period or journal.
void Builder::WriteHeader(const Doc& doc) {
  INT = INTICKETRecord{};
  INT.TicketID = doc.ticketID;
  INT.TicketNumber = doc.ticketNumber;
  INT.BatchID = doc.batch;
  INT.Description = Cut(doc.description, 50);
  INT.Posted = doc.posted ? 1 : 0;
  INT.UserID = doc.userID;
  INT.Date = doc.date;
  INT.DefaultLocFrom = doc.defaultLocFrom;
  INT.DefaultType = doc.defaultType;
  INT.DefaultLocTo = doc.defaultLocTo;
  INT.DefaultJobID = doc.defaultJob;
  INT.DefaultEquipmentID = doc.defaultEquipment;
  INT.DefaultAccount = doc.defaultAccount;
  INT.FiscalPeriod = doc.period;
  INT.PeriodText = doc.periodText;
  INT.Status = doc.status;
  INT.Type = doc.type;
  writer_.Insert(Access.INTICKET);
  if (doc.posted) {
    GLT = GLTRANSRecord{};
    GLT.RecordID = doc.glTrans;
    GLT.FiscalPeriod = static_cast<int>(doc.period);
    GLT.PeriodText = doc.periodText;
    GLT.JournalNo = static_cast<long long>(doc.journal);
    writer_.Insert(Access.GLTRANS);
  }
}

namespace {
// One line in 40, at most 300: a plan of 4000 lines leaves 100 unposted, one of 12000 or more
// leaves 300, one under 40 none. History subtracts this count and Unposted writes it, so both must
// take it from here for the plan to add up.
std::int64_t UnpostedLineCount(std::uint64_t ticketLines) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(ticketLines / 40, 300));
}
}  // namespace

// Only looks at the next numbers and does not take them. A document that ends up with no lines can
// therefore be dropped without a gap, and the next one gets the same numbers.
void Builder::StartDoc(Doc& doc, std::int32_t date) const {
  doc.date = date;
  const int year = core::Year(date);
  const int month = core::Month(date);
  // The conversion before the first fiscal period belongs to none (period 0).
  if (year >= 2025) {
    // Periods count months from January 2025 as 1: March 2026 is (2026 - 2025) * 12 + 3 = 15, with
    // the text "03/26".
    doc.period = static_cast<std::uint16_t>((year - 2025) * 12 + month);
    doc.periodText = Digits(static_cast<std::uint64_t>(month), 2) + "/" +
                     Digits(static_cast<std::uint64_t>(year % 100), 2);
  }
  doc.ticketID = nextTicketID_ + 1;
  doc.glTrans = nextGLTrans_ + 1;
  doc.journal = nextJournal_ + 1;
}

// Takes the numbers that StartDoc handed out, so exactly one document may be open between the two
// calls. Call it only when at least one line was written.
void Builder::FinishDoc(const Doc& doc) {
  ++nextTicketID_;
  ++nextGLTrans_;
  ++nextJournal_;
  WriteHeader(doc);
}

// Writes one single-line ticket for each opening layer. The layers are in stock already, so
// nothing is received again. It must run before any stock is used, because it reads the quantities
// still in the layers.
std::int64_t Builder::OpeningReceipts() {
  std::vector<std::uint32_t> order(openingLayers_);
  for (std::uint32_t l = 0; l < order.size(); ++l) order[l] = l;
  // Sorts indices, not the layers, since other code refers to layers by index. Ticket and journal
  // numbers then rise with the date, and layers of the same day keep their order.
  std::stable_sort(order.begin(), order.end(),
                   [this](std::uint32_t a, std::uint32_t b) { return layers_[a].date < layers_[b].date; });
  for (std::uint32_t l : order) {
    const Layer& layer = layers_[l];
    Doc doc;
    StartDoc(doc, layer.date);
    doc.batch = kAdjustmentBatchID;
    doc.userID = "ADM";
    doc.description = "Opening balance";
    WriteAdjustmentLine(doc, true, items_[layer.item], layer.place, layer.quantity,
                        AtCost(layer.quantity, layer.cost), layer.serial);
    FinishDoc(doc);
  }
  return static_cast<std::int64_t>(order.size());
}

void Builder::History() {
  nextTicketNumber_ = 1000;
  nextAPInvoice_ = 410000;
  nextARInvoice_ = 100000;
  nextCashSale_ = 70000;
  // The lower bound keeps this above 0 for a plan of fewer than 20 lines.
  nextProgress_ = std::max<std::uint64_t>(1, plan_.ticketLines / 20);
  const auto total = static_cast<std::int64_t>(plan_.ticketLines) - UnpostedLineCount(plan_.ticketLines);
  // The stock taken over comes first: each of its layers is a posted line of the budget.
  OpeningStock(static_cast<std::uint64_t>(total));
  std::int64_t posted = OpeningReceipts();
  const std::int64_t opening = posted;
  bool forceReceipt = false;
  const std::int32_t firstDay = businessDays_.front();
  while (posted < total) {
    // Spreads the documents over the business days by the share of lines already posted, so dates
    // never run backwards. With 1000 opening lines, a total of 10000, 5500 posted and 500 days,
    // the index is 4500 / 9000 * 500 = 250. The divisor is above 0, as the loop runs only while
    // posted is below total.
    const auto dayIndex = static_cast<std::size_t>(static_cast<double>(posted - opening) /
                                                   static_cast<double>(total - opening) *
                                                   static_cast<double>(businessDays_.size()));
    Doc doc;
    StartDoc(doc, businessDays_[std::min(dayIndex, businessDays_.size() - 1)]);
    const DocKind kind = forceReceipt ? kReceipt : static_cast<DocKind>(rng_.Weighted(kDocWeights));
    // Caps each document's line count, so that the loop ends on exactly the planned total.
    const std::int64_t left = total - posted;
    std::int64_t produced = 0;
    switch (kind) {
      case kReceipt:
        produced = VendorReceipt(doc, std::min<std::int64_t>(left, rng_.Range(2, 12)));
        break;
      case kJobTicket:
      case kEquipmentTicket:
      case kAccountTicket:
      case kTruckRestock:
      case kTruckReturn:
      case kJobCostEntry: {
        const TicketKind tk = kind == kJobTicket         ? kToJob
                              : kind == kEquipmentTicket ? kToEquipment
                              : kind == kAccountTicket   ? kToAccount
                              : kind == kTruckRestock    ? kRestock
                              : kind == kTruckReturn     ? kReturn
                                                         : kOtherModule;
        // One batch for each week from the first business day: days 0 to 6 go to 1000, day 10 goes
        // to 1001.
        doc.batch = static_cast<std::uint16_t>(tk == kOtherModule ? 0 : 1000 + (doc.date - firstDay) / 7);
        // The upper limit relies on the order of TicketKind: restocks, returns and job cost
        // entries all stand at kRestock or later and draw up to 12 lines, the others up to 10.
        // Only a job cost entry may draw a single line.
        produced = PickTicket(
            doc,
            std::min<std::int64_t>(left, rng_.Range(tk == kOtherModule ? 1 : 2, tk >= kRestock ? 12 : 10)),
            tk);
        break;
      }
      case kInvoice:
        produced = Sale(doc, std::min<std::int64_t>(left, rng_.Range(1, 8)), false);
        break;
      case kCashSale:
        produced = Sale(doc, std::min<std::int64_t>(left, rng_.Range(1, 4)), true);
        break;
      case kAdjustment:
      case kDocKinds:
        produced = Adjustment(doc);
        break;
    }
    // An empty document usually means that no suitable stock was found, so the next round must be
    // a receipt. If that also yields nothing, no later round could do better, and throwing keeps
    // the loop from running forever.
    if (produced == 0) {
      if (forceReceipt) throw std::logic_error("demo history cannot receive stock");
      forceReceipt = true;
      continue;
    }
    forceReceipt = false;
    FinishDoc(doc);
    posted += produced;
  }
}

// May write fewer lines than asked, because a repeated item or one without a link to this vendor
// uses up its turn. Stock, the invoice record and the ticket header's fields are all set here; the
// ticket itself is written by FinishDoc.
std::int64_t Builder::VendorReceipt(Doc& doc, std::int64_t lines) {
  // The first line is an item that ran low (or a popular one); its preferred vendor fills the rest.
  std::uint32_t first = 0;
  bool found = false;
  for (int attempt = 0; attempt < 20 && !found; ++attempt) {
    if (!reorder_.empty() && rng_.Chance(0.6)) {
      first = reorder_.front();
      reorder_.pop_front();
      // Goes with the flag set in PickTicket. Unless it is cleared when the item leaves the queue,
      // the item could never be queued again.
      inReorder_[first] = false;
    } else {
      first = PopularItem();
    }
    found = !items_[first].vendors.empty();
  }
  if (!found) return 0;
  const VendorLink& preferred =
      rng_.Chance(0.8) ? items_[first].vendors.front() : rng_.Pick(items_[first].vendors);
  const std::uint32_t v = preferred.vendor;
  const Vendor& vendor = vendors_[v];
  // The number is only previewed here, since the lines need it; the counter moves once the invoice
  // is known to have lines.
  const std::string invoice = std::to_string(nextAPInvoice_ + 1);
  std::vector<std::uint32_t> used;
  std::int64_t produced = 0;
  for (std::int64_t k = 0; k < lines; ++k) {
    const std::uint32_t i = k == 0 ? first : rng_.Pick(vendor.items);
    // An item appears at most once on an invoice.
    if (std::find(used.begin(), used.end(), i) != used.end()) continue;
    used.push_back(i);
    Item& item = items_[i];
    const VendorLink* link = nullptr;
    for (const auto& vl : item.vendors) {
      if (vl.vendor == v) link = &vl;
    }
    if (link == nullptr) continue;
    const std::uint16_t place = item.home;
    std::int64_t qty = 1;
    Taken cost;
    std::uint32_t serial = 0;
    if (item.model.serialized) {
      // The vendor's price rises by 3 percent a year in a straight line from the first business
      // day: 100.00 becomes 106.00 after 730 days.
      const core::Decimal unit = core::Decimal::FromDouble(
          link->price * (1 + 0.03 * static_cast<double>(doc.date - businessDays_.front()) / 365.0), 2);
      serial = layers_[ReceiveUnit(i, place, unit, doc.date)].serial;
      item.lastCost = unit;
      cost = AtCost(qty, unit);
    } else {
      const Cell* cell = FindCell(i, place);
      if (rng_.Chance(0.02) && cell != nullptr && cell->quantity > 0) {
        // A return to the vendor.
        qty = -std::min<std::int64_t>(cell->quantity, std::max(link->factor, item.model.issueQty));
        cost = Consume(i, place, -qty);
        cost.value = -cost.value;  // the line's quantity is negative
      } else {
        const std::int64_t wanted = Quantity(item, rng_.Real(2, 6), 0);
        // Rounds up to whole purchase packs: 30 wanted with a factor of 12 gives 41 / 12 * 12 =
        // 36. The factor must be above 0.
        qty = (wanted + link->factor - 1) / link->factor * link->factor;
        const core::Decimal unit = CostOn(item, doc.date);
        Receive(i, place, qty, unit, doc.date);
        item.lastCost = unit;
        cost = AtCost(qty, unit);
      }
    }
    BeginLine(doc);
    INTD.LocationTo = locations_[places_[place].location].id;
    INTD.BinTo = places_[place].area;
    SetLineCost(item, qty, cost);
    INTD.SerialID = serial;
    INTD.VendorCustomerID = vendor.id;
    INTD.Source = "A/P";
    INTD.InvoiceNo = invoice;
    writer_.Insert(Access.INTKDET);
    LineWritten();
    ++produced;
  }
  if (produced == 0) return 0;
  ++nextAPInvoice_;
  API = APINVRecord{};
  API.FiscalPeriod = doc.period;
  API.JournalNo = doc.journal;
  API.VendorID = vendor.id;
  API.InvoiceNo = invoice;
  API.InvoiceDate = doc.date;
  writer_.Insert(Access.APINV);
  doc.ticketNumber = invoice;
  doc.description = "A/P Invoice " + invoice + " - " + vendor.name;
  doc.status = 1;
  return produced;
}

// Takes each line's stock out of the source and writes the line at the cost that left. Transfers
// also put it in at the other end. A turn for which PickStock finds nothing is skipped, so the
// ticket can be shorter than asked, and 0 tells History to force a receipt.
std::int64_t Builder::PickTicket(Doc& doc, std::int64_t lines, int kind) {
  std::uint16_t source = Warehouse();
  std::uint16_t truck = trucks_[rng_.Index(trucks_.size())];
  if (kind == kReturn) source = truck;
  // One ticket in five for a job draws from the truck instead of a warehouse.
  if ((kind == kToJob || kind == kOtherModule) && rng_.Chance(0.2)) source = truck;
  const Job& job = jobs_[rng_.Index(jobs_.size())];
  const Equipment& eq = equipment_[rng_.Index(equipment_.size())];
  const std::size_t account = rng_.Index(std::size(kShopAccounts));
  const TicketTarget target{kind, job, eq, account, truck};
  std::int64_t produced = 0;
  for (std::int64_t k = 0; k < lines; ++k) {
    std::uint32_t i = 0;
    std::uint16_t from = 0;
    const bool tools = kind == kRestock || kind == kReturn || rng_.Chance(0.1);
    if (!PickStock(source, tools, false, i, from)) continue;
    Item& item = items_[i];
    Cell& cell = CellAt(i, from);
    const bool transfer = kind == kRestock || kind == kReturn;
    const std::int64_t qty =
        item.model.serialized ? 1 : Quantity(item, rng_.Real(0.3, transfer ? 2.0 : 1.5), cell.quantity);
    std::uint16_t to = 0;
    Taken cost;
    std::uint32_t serial = 0;
    BeginLine(doc);
    if (transfer) {
      to = kind == kRestock ? TruckPlace(truck, item) : item.home;
      if (item.model.serialized) {
        const std::uint32_t l = MoveUnit(i, from, to);
        cost = AtCost(qty, layers_[l].cost);
        serial = layers_[l].serial;
      } else {
        cost = Consume(i, from, qty);
        // The stock arrives at the unit cost at which it left. The item's lastCost stays as it is,
        // because a transfer is not a purchase.
        Receive(i, to, qty, cost.unit, doc.date);
      }
    } else if (item.model.serialized) {
      // Used up by a posted line: the layer holds no reservation, so it names no line.
      const std::uint32_t l = ConsumeUnit(i, from);
      cost = AtCost(qty, layers_[l].cost);
      serial = layers_[l].serial;
    } else {
      cost = Consume(i, from, qty);
    }
    // Checked after the stock has left. An item joins the queue once, when its home place falls
    // below two usual issues: with an issue quantity of 10, at 19 or less. Items without a vendor
    // are kept out, since VendorReceipt could not order them.
    if (!item.model.serialized && from == item.home && !inReorder_[i] && !item.vendors.empty() &&
        CellAt(i, from).quantity < item.model.issueQty * 2) {
      inReorder_[i] = true;
      reorder_.push_back(i);
    }
    INTD.LocationFrom = locations_[places_[from].location].id;
    INTD.BinFrom = places_[from].area;
    SetLineTarget(target, item, to);
    // Must follow SetLineTarget, which has just set PARTS on every equipment line.
    if (kind == kToEquipment) INTD.CostCategory = rng_.Chance(0.7) ? "PARTS" : "REPAIR";
    // Also depends on coming after SetLineTarget: the cost code of the change order's line
    // replaces the one chosen for the item.
    if ((kind == kToJob || kind == kOtherModule) && !job.changeOrders.empty() && rng_.Chance(0.08)) {
      const ChangeOrder& co = rng_.Pick(job.changeOrders);
      const auto& line = rng_.Pick(co.lines);
      INTD.ChangeOrder = co.number;
      INTD.ChangeOrderID = line.first;
      INTD.CostCode = line.second;
    }
    SetLineCost(item, qty, cost);
    INTD.SerialID = serial;
    INTD.Source = kind == kOtherModule ? "INV" : "TIK";
    INTD.Filled = 1;
    writer_.Insert(Access.INTKDET);
    LineWritten();
    ++produced;
  }
  if (produced == 0) return 0;
  doc.defaultLocFrom = locations_[source].id;
  SetHeaderTarget(doc, target);
  // A job cost entry has no ticket number and uses none up, so the numbers of real pick tickets
  // stay consecutive.
  if (kind != kOtherModule) doc.ticketNumber = std::to_string(++nextTicketNumber_);
  return produced;
}

std::int64_t Builder::Sale(Doc& doc, std::int64_t lines, bool cash) {
  const Customer* customer = nullptr;
  // Only a cash sale can be without a customer. The branch for sales on account further down reads
  // customer->id without a check and relies on this.
  if (!cash || rng_.Chance(0.4)) customer = &customers_[rng_.Index(customers_.size())];
  const std::uint16_t source =
      cash ? warehouses_[0] : (rng_.Chance(0.2) ? trucks_[rng_.Index(trucks_.size())] : Warehouse());
  const std::string number =
      cash ? "CS-" + std::to_string(nextCashSale_ + 1) : std::to_string(nextARInvoice_ + 1);
  // Record IDs count from 1 beside the printed numbers: the first cash sale is CS-70001 with ID 1,
  // the first invoice 100001 with ID 1. The subtracted constants must match the starting values
  // set in History.
  const std::uint32_t invoiceID = cash ? nextCashSale_ + 1 - 70000 : nextARInvoice_ + 1 - 100000;
  const int level = customer != nullptr ? customer->level : 1;
  std::int64_t produced = 0;
  for (std::int64_t k = 0; k < lines; ++k) {
    std::uint32_t i = 0;
    std::uint16_t from = 0;
    if (!PickStock(source, rng_.Chance(0.3), false, i, from)) continue;
    Item& item = items_[i];
    const Cell& cell = CellAt(i, from);
    const std::int64_t qty = item.model.serialized ? 1 : Quantity(item, rng_.Real(0.1, 0.8), cell.quantity);
    // A level the item does not have falls back to its first price: with 3 levels, a customer at
    // level 2 pays prices[1] and one at level 4 pays prices[0].
    const double price = item.prices[level <= item.levels ? level - 1 : 0];
    Taken cost;
    std::uint32_t serial = 0;
    BeginLine(doc);
    std::uint32_t saleLine = 0;
    if (cash) {
      saleLine = ++nextCashDetail_;
      CSD = CSDETAILRecord{};
      CSD.DetailID = saleLine;
      CSD.HeaderID = invoiceID;
      writer_.Insert(Access.CSDETAIL);
    } else {
      saleLine = ++nextARDetail_;
    }
    if (item.model.serialized) {
      // A unit sold on account names its receivables line; a cash sale is no receivables line.
      const std::uint32_t l = ConsumeUnit(i, from);
      if (!cash) layers_[l].detail = saleLine;
      cost = AtCost(qty, layers_[l].cost);
      serial = layers_[l].serial;
    } else {
      cost = Consume(i, from, qty);
    }
    if (!cash) {
      ARD = ARDETAILRecord{};
      ARD.DetailID = saleLine;
      ARD.InvoiceID = invoiceID;
      ARD.ItemID = item.model.id;
      ARD.Quantity = static_cast<long long>(qty);
      ARD.UnitPrice = price;
      ARD.ExtPrice = Round(static_cast<double>(qty) * price, 2);
      ARD.InventoryLine = 1;
      ARD.SerialID = serial;
      ARD.UnitCost = cost.unit.Round(2);
      writer_.Insert(Access.ARDETAIL);
    }
    INTD.LocationFrom = locations_[places_[from].location].id;
    INTD.BinFrom = places_[from].area;
    // The line carries the cost of what left the place; a sale on account also its net sales value,
    // the receivables line's extended price.
    SetLineCost(item, qty, cost);
    // Must come after SetLineCost, which puts the cost into this field. ARD still holds the
    // receivables line written for this same item.
    if (!cash) INTD.NetSalesPrice = ARD.ExtPrice.value();
    INTD.SerialID = serial;
    INTD.VendorCustomerID = customer != nullptr ? customer->id : 0;
    INTD.Source = cash ? "C/S" : "A/R";
    INTD.InvoiceNo = number;
    if (cash) INTD.CSDetailID = saleLine;
    writer_.Insert(Access.INTKDET);
    LineWritten();
    ++produced;
  }
  // Leaves before the counters move, so the next sale gets the number this one would have had.
  if (produced == 0) return 0;
  const std::string customerName = customer != nullptr ? customer->name : "Cash Customer";
  if (cash) {
    ++nextCashSale_;
    CSH = CSHEADERRecord{};
    CSH.RecordID = invoiceID;
    CSH.CustomerID = customer != nullptr ? customer->id : 0;
    CSH.CustomerName = customerName;
    CSH.Date = doc.date;
    CSH.Time = core::MakeTime(rng_.Int(7, 16), rng_.Int(0, 59));
    CSH.JournalNo = doc.journal;
    writer_.Insert(Access.CSHEADER);
    doc.description = "Cash Sale " + number + " - " + customerName;
  } else {
    ++nextARInvoice_;
    ARI = ARINVRecord{};
    ARI.InvoiceID = invoiceID;
    ARI.Posted = 1;
    ARI.FiscalPeriod = doc.period;
    ARI.JournalNo = doc.journal;
    ARI.CustomerID = customer->id;
    ARI.InvoiceNo = number;
    ARI.InvoiceDate = doc.date;
    if (rng_.Chance(0.3)) ARI.JobID = jobs_[rng_.Index(jobs_.size())].id;
    writer_.Insert(Access.ARINV);
    doc.description = "A/R Invoice " + number + " - " + customerName;
  }
  doc.ticketNumber = number;
  doc.status = 1;
  return produced;
}

// Writes a single line or nothing. Serialized items are not added: after ten draws that all hit
// one, it returns 0 and History goes on with a receipt.
std::int64_t Builder::Adjustment(Doc& doc) {
  const bool add = rng_.Chance(0.5);
  std::uint32_t i = 0;
  std::uint16_t place = 0;
  std::int64_t qty = 0;
  Taken cost;
  if (add) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      i = PopularItem();
      if (!items_[i].model.serialized) break;
    }
    if (items_[i].model.serialized) return 0;
    place = items_[i].home;
    qty = Quantity(items_[i], rng_.Real(0.1, 1.0), 0);
    // An item not yet bought has no last cost, so the cost from its model stands in.
    const core::Decimal unit =
        items_[i].lastCost > 0 ? items_[i].lastCost : core::Decimal::FromDouble(items_[i].model.cost, 4);
    Receive(i, place, qty, unit, doc.date);
    cost = AtCost(qty, unit);
  } else {
    if (!PickStock(Warehouse(), false, false, i, place)) return 0;
    qty = Quantity(items_[i], rng_.Real(0.1, 0.6), CellAt(i, place).quantity);
    cost = Consume(i, place, qty);
  }
  const Item& item = items_[i];
  WriteAdjustmentLine(doc, add, item, place, qty, cost);
  // Setting the batch, user and text after the line is fine, because the line takes only the
  // ticket ID and ledger number from the document.
  doc.batch = kAdjustmentBatchID;
  doc.userID = rng_.Chance(0.7) ? "WHS" : "ADM";
  doc.description = kAdjustmentTexts[rng_.Index(std::size(kAdjustmentTexts))];
  return 1;
}

// --- unposted work ---------------------------------------------------------------------------------

void Builder::Unposted() {
  std::int64_t remaining = UnpostedLineCount(plan_.ticketLines);
  if (remaining == 0) return;
  // Six batches need both 40 unposted lines, which means a plan of at least 1600, and 20000 items.
  // Smaller work gets four, and fewer than 40 lines go into one.
  const std::size_t batches = remaining >= 40 ? (plan_.items >= 20000 ? 6 : 4) : 1;
  struct BatchDef {
    const char* owner;
    const char* description;
    std::uint8_t secure;
    std::uint8_t repeating;
  };
  // The position fixes the batch number, and UnpostedTicket picks the kind of work by that number:
  // 2 and 6 restock trucks, 3 serves shop accounts and equipment, the rest serve jobs. Reordering
  // these rows means changing it too.
  const BatchDef defs[] = {{"ADM", "Week 50 job material", 0, 0}, {"WHS", "Truck restock", 0, 1},
                           {"WHS", "Shop and equipment", 1, 0},   {"ADM", "Service calls", 2, 0},
                           {"ADM", "Week 51 job material", 0, 0}, {"WHS", "Warehouse transfers", 0, 0}};
  for (std::size_t b = 0; b < batches; ++b) {
    INB = INBATCHRecord{};
    INB.BatchID = static_cast<std::uint16_t>(b + 1);
    INB.UserID = defs[b].owner;
    INB.Description = defs[b].description;
    INB.Secure = defs[b].secure;
    INB.Proofed = b == 0 ? 1 : 0;
    INB.Repeating = defs[b].repeating;
    if (defs[b].repeating) {
      INB.Frequency = 7;
      INB.DateLastPosting = core::MakeDate(11, 27, 2026);
    }
    INB.DefaultDetailType = b == 1 ? "Location" : "Job";
    INB.SortID = static_cast<std::uint32_t>(b + 1);
    INB.ReInsert = 1;
    writer_.Insert(Access.INBATCH);
  }

  auto day = [this] { return unpostedDays_[rng_.Index(unpostedDays_.size())]; };
  // With 300 lines to write, the assembly ticket gets 40 at most (300 / 6 = 50, capped). If it
  // uses them all, 260 / 12 = 21 adjustments follow, and ordinary tickets fill the rest.
  if (remaining >= 30) remaining -= AssemblyTicket(1, std::min<std::int64_t>(remaining / 6, 40), day());
  for (std::int64_t a = remaining >= 12 ? remaining / 12 : 0; a > 0; --a) {
    UnpostedAdjustment(day(), rng_.Chance(0.5));
    --remaining;
  }
  std::uint16_t batch = 0;
  while (remaining > 0) {
    // Goes round the batches starting at 1: with four it runs 1, 2, 3, 4, 1.
    batch = static_cast<std::uint16_t>(batch % batches + 1);
    const std::int64_t produced =
        UnpostedTicket(batch, std::min<std::int64_t>(remaining, rng_.Range(2, 8)), day());
    if (produced > 0) {
      remaining -= produced;
    } else {
      // An added adjustment needs no stock and writes exactly one line, so the loop moves on even
      // when tickets find nothing left to reserve.
      UnpostedAdjustment(day(), true);
      --remaining;
    }
  }
}

// Reserves stock and leaves it on hand: committed goes up, while quantity and cost layers are not
// used up. Only the ticket ID and ticket number advance, which is why FinishDoc, with its ledger
// and journal counters, is not called.
std::int64_t Builder::UnpostedTicket(std::uint16_t batch, std::int64_t lines, std::int32_t date) {
  Doc doc;
  doc.posted = false;
  doc.ticketID = nextTicketID_ + 1;
  doc.date = date;
  doc.batch = batch;
  // Each batch holds its own kind of work (see the batch descriptions in Unposted).
  int kind = kToJob;
  if (batch == 2 || batch == 6) kind = kRestock;
  if (batch == 3) kind = rng_.Chance(0.5) ? kToEquipment : kToAccount;
  std::uint16_t source = Warehouse();
  if (kind == kToJob && rng_.Chance(0.15)) source = trucks_[rng_.Index(trucks_.size())];
  const std::uint16_t truck = trucks_[rng_.Index(trucks_.size())];
  const Job& job = jobs_[rng_.Index(jobs_.size())];
  const Equipment& eq = equipment_[rng_.Index(equipment_.size())];
  const std::size_t account = rng_.Index(std::size(kShopAccounts));
  const TicketTarget target{kind, job, eq, account, truck};
  std::int64_t produced = 0;
  std::int64_t filled = 0;
  for (std::int64_t k = 0; k < lines; ++k) {
    std::uint32_t i = 0;
    std::uint16_t from = 0;
    if (!PickStock(source, kind == kRestock || rng_.Chance(0.1), true, i, from)) continue;
    const Item& item = items_[i];
    Cell& cell = CellAt(i, from);
    BeginLine(doc);
    std::int64_t qty = 1;
    if (item.model.serialized) {
      // Reserve one free unit for the line.
      for (std::uint32_t l : cell.layers) {
        // A blank status marks a free unit. Setting it to T and storing the line's detail ID ties
        // the unit to this line, so the next ticket passes over it.
        if (layers_[l].status != ' ') continue;
        layers_[l].status = 'T';
        layers_[l].detail = INTD.DetailID;
        INTD.SerialID = layers_[l].serial;
        break;
      }
    } else {
      // The limit is what earlier lines left free: with 10 on hand and 4 committed, 6.
      qty = Quantity(item, rng_.Real(0.3, 1.2), cell.quantity - cell.committed);
    }
    cell.committed += qty;
    INTD.LocationFrom = locations_[places_[from].location].id;
    INTD.BinFrom = places_[from].area;
    SetLineTarget(target, item, kind == kRestock ? TruckPlace(truck, item) : 0);
    // SetLineCost is not used here, so the cost and value fields keep the blank state from
    // BeginLine.
    INTD.ItemID = item.model.id;
    INTD.Quantity = static_cast<long long>(qty);
    INTD.ExtQuantity = static_cast<long long>(qty);
    INTD.Source = "TIK";
    INTD.UnitName = item.model.unit;
    INTD.Filled = rng_.Chance(0.3) ? 1 : 0;
    filled += INTD.Filled;
    writer_.Insert(Access.INTKDET);
    LineWritten();
    ++produced;
  }
  if (produced == 0) return 0;
  ++nextTicketID_;
  doc.ticketNumber = std::to_string(++nextTicketNumber_);
  doc.defaultLocFrom = locations_[source].id;
  SetHeaderTarget(doc, target);
  // For a ticket of 5 lines: none filled gives 1, two filled give 2, all five give 3.
  doc.status = static_cast<std::uint8_t>(filled == 0 ? 1 : (filled == produced ? 3 : 2));
  WriteHeader(doc);
  unpostedTickets_.push_back(doc.ticketID);
  return produced;
}

// Writes up to two assembly records under one ticket, with their components as lines, and stops
// when the line budget is spent. Without any assembly items it returns 0 before a number is taken.
std::int64_t Builder::AssemblyTicket(std::uint16_t batch, std::int64_t lines, std::int32_t date) {
  std::vector<std::uint32_t> assemblies;
  for (std::uint32_t i = 0; i < items_.size(); ++i) {
    if (items_[i].model.assemblyType == 'A') assemblies.push_back(i);
  }
  if (assemblies.empty()) return 0;
  Doc doc;
  doc.posted = false;
  doc.ticketID = nextTicketID_ + 1;
  doc.date = date;
  doc.batch = batch;
  const std::uint16_t main = warehouses_[0];
  std::int64_t produced = 0;
  for (int a = 0; a < 2 && produced < lines; ++a) {
    const std::uint32_t parent = rng_.Pick(assemblies);
    const Item& item = items_[parent];
    const std::int64_t count = rng_.Range(1, 4);
    INAH = INASHDRecord{};
    INAH.RecordID = ++nextAssemblyID_;
    INAH.TicketID = doc.ticketID;
    INAH.ItemID = item.model.id;
    INAH.Quantity = static_cast<long long>(count);
    INAH.Location = locations_[main].id;
    INAH.Bin = "STAGING";
    INAH.DetailType = "Job";
    INAH.Expanded = 1;
    writer_.Insert(Access.INASHD);
    for (const auto& [member, perUnit] : item.model.components) {
      if (produced >= lines) break;
      const Item& component = items_[member];
      // The line keeps the quantity for one assembly, and the total is rounded to a whole number:
      // 2.5 each for 3 assemblies is 7.5, so 8 are committed.
      const auto ext = static_cast<std::int64_t>(std::llround(perUnit * static_cast<double>(count)));
      // Take it from the warehouse place with the most free stock, else from its own place.
      std::uint16_t from = component.home;
      std::int64_t best = -1;
      for (std::uint16_t p : component.places) {
        if (locations_[places_[p].location].type != 'W') continue;
        const Cell& c = CellAt(member, p);
        // Only a strictly larger amount replaces the choice, so the first of equal places wins:
        // free stocks of 4, 9 and 9 select the second.
        if (c.quantity - c.committed > best) best = c.quantity - c.committed, from = p;
      }
      // The whole amount is committed whatever is free, so quantity minus committed can fall below
      // 0 in this cell.
      CellAt(member, from).committed += ext;
      BeginLine(doc);
      // A component line belongs to its assembly record and not directly to the ticket. The way
      // back to the ticket is AssemblyID, then the TicketID of that record.
      INTD.TicketID = 0;
      INTD.AssemblyID = INAH.RecordID;
      INTD.LocationFrom = locations_[places_[from].location].id;
      INTD.BinFrom = places_[from].area;
      INTD.ItemID = component.model.id;
      INTD.Quantity = perUnit;
      INTD.ExtQuantity = static_cast<long long>(ext);
      INTD.UnitName = component.model.unit;
      writer_.Insert(Access.INTKDET);
      LineWritten();
      ++produced;
    }
  }
  ++nextTicketID_;
  doc.ticketNumber = std::to_string(++nextTicketNumber_);
  doc.defaultLocFrom = locations_[main].id;
  doc.description = "Build assemblies for stock";
  doc.type = "A";
  doc.status = 1;
  WriteHeader(doc);
  unpostedTickets_.push_back(doc.ticketID);
  return produced;
}

// Always writes one line and one header, which Unposted relies on when it counts one line for each
// call. That is why the ticket ID can be taken at the start.
void Builder::UnpostedAdjustment(std::int32_t date, bool add) {
  Doc doc;
  doc.posted = false;
  doc.ticketID = ++nextTicketID_;
  doc.date = date;
  doc.batch = kAdjustmentBatchID;
  doc.userID = "WHS";
  doc.description = kAdjustmentTexts[rng_.Index(std::size(kAdjustmentTexts))];
  std::uint32_t i = 0;
  std::uint16_t place = 0;
  // A removal that finds no stock turns into an addition, so the call never comes back empty.
  if (!add && !PickStock(Warehouse(), false, true, i, place)) add = true;
  if (add) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      i = PopularItem();
      if (!items_[i].model.serialized) break;
    }
    if (items_[i].model.serialized) {
      // After ten serialized draws this takes the first popular item that is not serialized;
      // popular_ must contain at least one.
      i = *std::find_if(popular_.begin(), popular_.end(),
                        [this](std::uint32_t p) { return !items_[p].model.serialized; });
    }
    place = items_[i].home;
  }
  const Item& item = items_[i];
  const Cell* cell = FindCell(i, place);
  const std::int64_t qty =
      add ? Quantity(item, rng_.Real(0.1, 1.0), 0)
          : Quantity(item, rng_.Real(0.1, 0.5), cell != nullptr ? cell->quantity - cell->committed : 1);
  const core::Decimal unit =
      item.lastCost > 0 ? item.lastCost : core::Decimal::FromDouble(item.model.cost, 4);
  // No stock is received, consumed or committed for an unposted adjustment. Its value is only an
  // estimate at the last cost, whereas a posted removal takes the cost that Consume returns.
  WriteAdjustmentLine(doc, add, item, place, qty, AtCost(qty, unit));
  doc.status = 1;
  WriteHeader(doc);
}

}  // namespace plr::demo::detail
