// The inventory history listing's sources: posted ticket lines (pick tickets, adjustments, transfers,
// A/P, A/R, cash register), purchase orders received not invoiced, and the unposted sales that commit
// quantities.
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/data/transaction.h"
#include "plrin/reports/history_builder.h"

namespace plr::in::reports::history_detail {

namespace {

// The page cache of the lines' reading thread, KiB (the report's own reading keeps as much).
constexpr int kReaderCacheKib = 2048;

// Every ticket line read in file order on a thread of its own and handed on in blocks: the builder
// works one block's lines while the next ones are read (the engine's steps and the rows' values are
// most of a line's work). A few blocks go round; a block taken is given back by the next Next().
class LineReader {
 public:
  static constexpr std::size_t kBlockLines = 256;
  struct Block {
    std::vector<pd::INTKDETRecord> lines = std::vector<pd::INTKDETRecord>(kBlockLines);
    std::size_t count = 0;
  };

  explicit LineReader(std::vector<std::string> fields) : fields_(std::move(fields)) {
    for (Block& b : blocks_) free_.push_back(&b);
    thread_ = std::thread([this] { Run(); });
  }
  ~LineReader() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stopped_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next block of lines in file order, nullptr once every line is read; throws what the
  // reading met. The block before it goes back to the reading.
  const Block* Next() {
    std::unique_lock<std::mutex> lock(m_);
    if (taken_ != nullptr) {
      free_.push_back(taken_);
      taken_ = nullptr;
      changed_.notify_all();
    }
    changed_.wait(lock, [&] { return !full_.empty() || ended_ || failure_; });
    if (!full_.empty()) {
      taken_ = full_.front();
      full_.pop_front();
      changed_.notify_all();
      return taken_;
    }
    if (failure_) std::rethrow_exception(failure_);
    return nullptr;
  }

 private:
  void Run() {
    try {
      const data::LongReadCache cache(kReaderCacheKib);
      pd::INTKDETRecord line;
      data::FileManager lines(pd::INTKDETSchema(), line);
      data::View v(lines);
      v.Fields(fields_);
      if (v.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
      Block* b = nullptr;
      while (v.TryNext() == Status::kOk) {
        if (b == nullptr && (b = Free()) == nullptr) return;  // stopped
        b->lines[b->count++] = line;
        if (b->count == kBlockLines) {
          Hand(b);
          b = nullptr;
        }
      }
      if (b != nullptr) Hand(b);
      std::lock_guard<std::mutex> lock(m_);
      ended_ = true;
    } catch (...) {
      std::lock_guard<std::mutex> lock(m_);
      failure_ = std::current_exception();
    }
    changed_.notify_all();
  }
  // A block to fill, emptied; nullptr once the reading is stopped.
  Block* Free() {
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [&] { return stopped_ || !free_.empty(); });
    if (stopped_) return nullptr;
    Block* b = free_.back();
    free_.pop_back();
    b->count = 0;
    return b;
  }
  void Hand(Block* b) {
    {
      std::lock_guard<std::mutex> lock(m_);
      full_.push_back(b);
    }
    changed_.notify_all();
  }

  const std::vector<std::string> fields_;
  Block blocks_[4];
  std::mutex m_;
  std::condition_variable changed_;
  std::vector<Block*> free_;
  std::deque<Block*> full_;  // read, in file order
  Block* taken_ = nullptr;   // the block the builder works
  bool stopped_ = false, ended_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace

std::uint32_t HistoryBuilder::KeepOther(std::string_view text) {
  // The longest description is a few hundred characters (the texts it is made of are short).
  if (text.size() > kMaxDescription) throw std::length_error("a history description is too long");
  HistoryStore& s = *store_;
  std::uint32_t& slot = KeptSlot(text);
  if (slot != kNotKept) {
    lastKept_ = slot;
    lastKeptText_ = s.kept[slot];
    return lastKept_;
  }
  if (s.kept.size() >= kMaxDescriptions) throw std::length_error("the history holds too many descriptions");
  if (s.descriptions.size() >= (std::uint64_t{1} << 48) - text.size())
    throw std::length_error("the history's descriptions are too long");
  const std::uint64_t at = s.descriptions.size();
  if (!text.empty() && text.data() >= s.descriptions.begin() && text.data() < s.descriptions.end()) {
    // A text of the store's own, which may move as the store grows.
    const std::string copy(text);
    s.descriptions.append(copy.data(), copy.size());
  } else {
    s.descriptions.append(text.data(), text.size());
  }
  lastKept_ = slot = static_cast<std::uint32_t>(s.kept.size());
  lastKeptText_ = at << 16 | text.size();
  s.kept.push_back(lastKeptText_);
  if (s.kept.size() * 2 > keptSlots_.size()) {
    // Past half full: twice the slots, each kept text in its new one.
    const std::size_t slots = keptSlots_.size() * 2;
    Release(keptSlots_);
    keptSlots_.assign(slots, kNotKept);
    for (std::uint32_t k = 0; k < s.kept.size(); ++k) KeptSlot(s.Text(s.kept[k])) = k;
  }
  return lastKept_;
}

std::uint32_t& HistoryBuilder::KeptSlot(std::string_view text) {
  const HistoryStore& s = *store_;
  const std::size_t mask = keptSlots_.size() - 1;
  for (std::size_t i = TextHashOf(text) & mask;; i = (i + 1) & mask) {
    std::uint32_t& slot = keptSlots_[i];
    if (slot == kNotKept) return slot;
    const std::uint64_t kept = s.kept[slot];
    if ((kept & 0xFFFF) == text.size() && Same(text, s.Text(kept))) return slot;
  }
}

void HistoryBuilder::TicketSource() {
  pd::INTKDETRecord line;
  data::FileManager lines(pd::INTKDETSchema(), line);
  pd::INTICKETRecord ticket;
  data::FileManager tickets(pd::INTICKETSchema(), ticket);
  // Only what the sources in force read: a field left out stays blank in the buffer, and no
  // source that is off looks at it.
  const bool sales = l_.ar || l_.cash;
  if (!l_.tickets && !l_.adjustments && !l_.ap && !sales) return;  // no ticket line can be reported
  std::vector<std::string> fields = {"INTD:TicketID",    "INTD:Type",         "INTD:Source",
                                     "INTD:ItemID",      "INTD:LocationFrom", "INTD:BinFrom",
                                     "INTD:LocationTo",  "INTD:BinTo",        "INTD:Quantity",
                                     "INTD:ExtQuantity", "INTD:SerialID"};
  if (l_.tickets || l_.adjustments) fields.emplace_back("INTD:NetSalesPrice");
  if (l_.tickets) {
    // The descriptions of transfers to jobs and equipment.
    for (const char* f : {"INTD:JobID", "INTD:CostCode", "INTD:EquipmentID", "INTD:CostCategory"}) {
      fields.emplace_back(f);
    }
  }
  // Transfers between locations, purchases and sales are valued at the line's unit cost.
  if (l_.tickets || l_.ap || sales) fields.emplace_back("INTD:UnitCost");
  if (l_.ap || sales) {
    fields.emplace_back("INTD:VendorCustomerID");
    fields.emplace_back("INTD:InvoiceNo");
  }
  if (l_.cash) fields.emplace_back("INTD:CSDetailID");
  const auto open = [](data::View& v) {
    if (v.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
  };
  if (l_.items == 0 || (l_.items == 2 && l_.itemList.empty())) {
    // Every line, in file order (the rows are sorted afterwards): the tickets are read first, once
    // each, and the lines alone.
    // The lines are read on a thread of their own while the builder works those read before, from
    // the start (under a read transaction of the caller's they are read in it, on this thread).
    std::optional<LineReader> reader;
    if (data::ReadTransaction::Current() == 0) reader.emplace(fields);
    ReadTickets(tickets, ticket);
    ReadItems(lines);
    if (l_.cash) ReadCashLines(lines);
    if (reader) {
      while (const LineReader::Block* b = reader->Next()) {
        for (std::size_t i = 0; i < b->count; ++i) {
          if (tick_) tick_();
          const pd::INTKDETRecord& d = b->lines[i];
          TicketLine(d, TicketOf(d.TicketID, tickets, ticket));
        }
      }
    } else {
      data::View v(lines);
      v.Fields(fields);
      open(v);
      while (v.TryNext() == Status::kOk) {
        if (tick_) tick_();
        TicketLine(line, TicketOf(line.TicketID, tickets, ticket));
      }
    }
    Release(kept_);
    Release(ticketSlots_);
    Release(ticketIndex_);
    Release(fetched_);
    Release(cashHeaders_);
    return;
  }
  // Some items: the lines through the item key, each with its ticket.
  for (const char* f : {"INT:TicketID", "INT:Description", "INT:Posted", "INT:Date", "INT:FiscalPeriod"}) {
    fields.emplace_back(f);
  }
  const auto read = [&](data::View& v) {
    open(v);
    while (v.TryNext() == Status::kOk) {
      if (tick_) tick_();
      TicketLine(line, TicketHead{ticket.Posted != 0, ticket.Date, ticket.FiscalPeriod,
                                  core::ClipView(ticket.Description.str())});
    }
  };
  const auto makeView = [&](data::View& v) {
    v.Join(tickets, {{"INT:TicketID", "INTD:TicketID"}});
    v.Fields(fields);
    v.Order("KeyItemID");
  };
  if (l_.items == 2) {
    // A list: one keyed read per listed item (bound values, any number of items).
    for (const std::string& id : l_.itemList) {
      data::View v(lines);
      makeView(v);
      v.RangeEquals("INTD:ItemID", id);
      read(v);
    }
    return;
  }
  data::View v(lines);
  makeView(v);
  if (!l_.itemFrom.empty() && l_.itemFrom == l_.itemTo) {
    v.RangeEquals("INTD:ItemID", l_.itemFrom);
  } else {
    if (!l_.itemFrom.empty()) v.Filter("INTD:ItemID >= ?", {l_.itemFrom});
    if (!l_.itemTo.empty()) v.Filter("INTD:ItemID <= ?", {l_.itemTo});
  }
  read(v);
}

void HistoryBuilder::ReadTickets(data::FileManager& tickets, pd::INTICKETRecord& ticket) {
  data::View v(tickets);
  v.Fields({"INT:TicketID", "INT:Description", "INT:Posted", "INT:Date", "INT:FiscalPeriod"});
  if (v.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
  std::uint32_t highest = 0;
  // The ids of the tickets kept, in their order: in a mapped file past a MiB, as the tickets are (a
  // long company's are millions).
  FileArray<std::uint32_t> ids;
  const std::int64_t count = tickets.Records();
  if (count > 0) {
    ids.reserve(static_cast<std::size_t>(count));
    kept_.reserve(static_cast<std::size_t>(count));
  }
  while (v.TryNext() == Status::kOk) {
    highest = std::max(highest, ticket.TicketID);
    ids.push_back(ticket.TicketID);
    kept_.push_back(KeepTicket(ticket));
  }
  // Ticket ids are numbered: a table by id when they are dense enough, else a map.
  if (highest <= 4 * ids.size() + 1024) {
    ticketSlots_.assign(std::size_t{highest} + 1, 0);
    for (std::uint32_t n = 0; n < ids.size(); ++n) ticketSlots_[ids[n]] = n + 1;
  } else {
    // Sorted by id, the first of a repeated id ahead.
    ticketIndex_.reserve(ids.size());
    for (std::uint32_t n = 0; n < ids.size(); ++n) ticketIndex_.push_back({ids[n], n});
    std::sort(ticketIndex_.begin(), ticketIndex_.end(),
              [](const TicketAt& a, const TicketAt& b) { return a.id != b.id ? a.id < b.id : a.n < b.n; });
  }
}

void HistoryBuilder::ReadCashLines(data::FileManager& lines) {
  const std::int64_t count = cashLineFile_.Records();
  if (count <= 0 || count > lines.Records()) return;
  // A table by the lines' ids while they are dense enough; past that each line is read by its key.
  const std::uint64_t most = 4 * static_cast<std::uint64_t>(count) + 1024;
  data::View v(cashLineFile_);
  v.Fields({"CSD:DetailID", "CSD:HeaderID"});
  if (v.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
  while (v.TryNext() == Status::kOk) {
    const std::uint32_t id = cashLine_.DetailID;
    if (id >= most) {
      Release(cashHeaders_);
      return;
    }
    if (id >= cashHeaders_.size()) {
      cashHeaders_.reserve(std::max<std::size_t>(std::size_t{id} + 1, cashHeaders_.size() * 2));
      while (cashHeaders_.size() <= id) cashHeaders_.push_back(kNotKept);
    }
    cashHeaders_[id] = cashLine_.HeaderID;
  }
}

HistoryBuilder::KeptTicket HistoryBuilder::KeepTicket(const pd::INTICKETRecord& ticket) {
  return {Keep(ticket.Description.Clip()), ticket.Date, ticket.FiscalPeriod, ticket.Posted != 0};
}

const HistoryBuilder::KeptTicket& HistoryBuilder::FetchedTicket(std::uint32_t id, data::FileManager& tickets,
                                                                pd::INTICKETRecord& ticket) {
  // Kept apart: the table of the tickets read stays the size it was made.
  auto it = fetched_.find(id);
  if (it == fetched_.end()) {
    ticket = {};
    ticket.TicketID = id;
    if (tickets.TryFetch("KeyTicketID") != Status::kOk) ticket = {};
    ticket.TicketID = id;
    it = fetched_.emplace(id, KeepTicket(ticket)).first;
  }
  return it->second;
}

void HistoryBuilder::TicketLine(const pd::INTKDETRecord& d, const TicketHead& t) {
  // Texts of the record come without trailing blanks.
  const std::string_view itemId = d.ItemID.Clip();
  if (!l_.ItemSelected(itemId)) return;
  const std::string_view locFrom = d.LocationFrom.Clip();
  const std::string_view locTo = d.LocationTo.Clip();
  // A line is kept when either of its locations lies in the range; then every row it gives prints,
  // a transfer's both sides too.
  if (!l_.LocationSelected(locFrom) && !l_.LocationSelected(locTo)) return;
  ItemEntry& item = Item(itemId);
  if (!item.found || !item.passes) return;
  const std::string_view source = d.Source.Clip();
  const std::string_view type = d.Type.Clip();
  const std::string_view invoice = d.InvoiceNo.Clip();
  std::string& text = text_;
  text.clear();
  if (Same(source, "INV") || Same(source, "TIK")) {
    if (!t.posted) return;
    if (l_.AfterRange(t.fiscalPeriod, t.date)) return;
    const bool adjustment = Same(type, "Add") || Same(type, "Remove");
    if (adjustment ? !l_.adjustments : !l_.tickets) return;
    // A pick ticket line of a bundle never moved the bundle: its components' lines (source "INV")
    // are its movements.
    if (!adjustment && item.bundle && Same(source, "TIK")) return;
    const bool add = Same(type, "Add");
    const bool transfer = Same(type, "Location");
    const bool job = Same(type, "Job");
    const bool equipment = Same(type, "Equipment");
    const std::string serial = SerialText(d.SerialID);
    // The number of the line's description.
    std::uint32_t description = kNotKept;
    if ((job || equipment) && d.SerialID == 0 && t.kept != kNotKept) {
      description = job ? TransferText(true, d.JobID.Clip(), d.CostCode.Clip(), t)
                        : TransferText(false, d.EquipmentID.Clip(), d.CostCategory.Clip(), t);
    } else {
      if (transfer) text.append("Transfer To ").append(locTo).append(" ").append(d.BinTo.Clip());
      if (job) text.append("Transfer To Job ").append(d.JobID.Clip()).append(" ").append(d.CostCode.Clip());
      if (equipment) {
        text.append("Transfer To Equipment ")
            .append(d.EquipmentID.Clip())
            .append(" ")
            .append(d.CostCategory.Clip());
      }
      // Only the three transfers above give a text of their own, and theirs is never blank. A line
      // without one or a serial number has its ticket's description as the ticket keeps it.
      const bool ticketText = text.empty() && d.SerialID == 0 && t.kept != kNotKept;
      if (text.empty()) {
        if (!ticketText) text.assign(t.description);
      } else {
        text.append(" (").append(t.description).append(")");
      }
      if (d.SerialID != 0) text.append("  Serial#: ").append(serial);
      description = ticketText ? t.kept : Keep(text);
    }
    // The line's values in ten-thousandths, as the fields hold them (15 digits: 64 bits hold them).
    const std::int64_t quantity = Scaled(d.Quantity.value(), kQty);
    std::int64_t ext = Scaled(d.ExtQuantity.value(), kQty);
    if (ext == 0) ext = quantity;  // the rule of RepairedExtQuantity
    if (ext > 0 && quantity < 0) ext = -ext;
    const std::int64_t cents = Cents(Scaled(d.NetSalesPrice.value(), kQty));
    const std::uint32_t place =
        PlaceOf(item, add ? locTo : locFrom, UpperView(add ? d.BinTo.Clip() : d.BinFrom.Clip(), upper_));
    Add(place, adjustment ? kAdjustment : kPickTicket, description, 0, t.date, t.fiscalPeriod, 0,
        add ? ext : -ext, add ? cents : -cents);
    if (transfer) {
      text.assign("Transfer From ").append(locFrom).append(" ").append(d.BinFrom.Clip());
      if (d.SerialID != 0) text.append("  Serial#: ").append(serial);
      const Decimal extQuantity = Decimal::FromParts(ext, kQty);
      Add(PlaceOf(item, locTo, UpperView(d.BinTo.Clip(), upper_)), kPickTicket, Keep(text), 0, t.date,
          t.fiscalPeriod, 0, extQuantity, Decimal::FromDouble(d.UnitCost, 8) * extQuantity);
    }
    return;
  }
  const Decimal ext = RepairedExtQuantity(d.Quantity.value(), d.ExtQuantity.value());
  if (Same(source, "A/P")) {
    if (!l_.ap || !l_.VendorSelected(d.VendorCustomerID)) return;
    const pd::APVENDORRecord* vendor = Vendor(d.VendorCustomerID);
    if (!PassesUd(l_.vendorUd, vendor)) return;
    Posting posting;
    if (!invoice.empty()) {
      posting = ApInvoice(d.VendorCustomerID, invoice);
      if (posting.found && l_.AfterRange(posting.fiscalPeriod, posting.date)) return;
    }
    const std::string_view name = vendor ? vendor->VendorName.Clip() : std::string_view();
    if (d.SerialID != 0) {
      text.append("Serial#: ").append(SerialText(d.SerialID));
      if (!invoice.empty()) text.append("  Inv#: ").append(invoice);
      text.append("  Purchase from ").append(name);
    } else if (invoice.empty()) {
      text.append("Purchase from ").append(name);
    } else {
      text.append("Inv#: ").append(invoice).append("  Purchase from ").append(name);
    }
    Add(PlaceOf(item, locTo, UpperView(d.BinTo.Clip(), upper_)), kApInvoice, Keep(text),
        Party(true, d.VendorCustomerID), posting.date, posting.fiscalPeriod, posting.journal, ext,
        Decimal::FromDouble(d.UnitCost, 8) * ext);
    return;
  }
  if (Same(source, "A/R") || Same(source, "C/S")) {
    const bool cash = Same(source, "C/S");
    if (!(cash ? l_.cash : l_.ar) || !l_.CustomerSelected(d.VendorCustomerID)) return;
    const pd::ARCUSTRecord* customer = Customer(d.VendorCustomerID);
    if (!PassesUd(l_.customerUd, customer)) return;
    const std::string_view area = UpperView(d.BinFrom.Clip(), upper_);
    const Decimal amount = -(Decimal::FromDouble(d.UnitCost, 8) * ext);
    if (!cash) {
      Posting posting;
      if (!invoice.empty()) {
        posting = ArInvoice(d.VendorCustomerID, invoice);
        if (posting.found && l_.AfterRange(posting.fiscalPeriod, posting.date)) return;
      }
      const std::string_view name = customer ? customer->CustomerName.Clip() : std::string_view();
      if (d.SerialID != 0) {
        const std::string serial = SerialText(d.SerialID);
        if (invoice.empty()) {
          text.append("Serial#: ").append(serial).append("  Sold to  ").append(name);
        } else {
          text.append("Serial#: ")
              .append(serial)
              .append("  Inv#: ")
              .append(invoice)
              .append("  Sold to ")
              .append(name);
        }
      } else if (invoice.empty()) {
        text.append("Sold to ").append(name);
      } else {
        text.append("Inv#: ").append(invoice).append("  Sold to ").append(name);
      }
      Add(PlaceOf(item, locFrom, area), kArInvoice, Keep(text), Party(false, d.VendorCustomerID),
          posting.date, posting.fiscalPeriod, posting.journal, -ext, amount);
      return;
    }
    const CashSale& sale = CashSaleOf(d.CSDetailID);
    if (l_.AfterRange(sale.fiscalPeriod, sale.date)) return;
    if (invoice.empty()) {
      text.append("Cash Sale to ").append(sale.customerName);
    } else {
      text.append("Cash Sale #: ").append(invoice).append("  Sold to ").append(sale.customerName);
    }
    const std::uint32_t party = sale.customer != 0 ? Party(false, sale.customer) : Intern("Cash Customer");
    Add(PlaceOf(item, locFrom, area), kCashRegister, Keep(text), party, sale.date, sale.fiscalPeriod,
        sale.journal, -ext, amount);
  }
}

void HistoryBuilder::PurchaseOrderSource() {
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
    const std::string_view itemId = core::ClipView(pod.ItemID.str());
    if (!l_.ItemSelected(itemId)) continue;
    ItemEntry& item = Item(itemId);
    if (!item.found || !item.passes) continue;
    if (!l_.LocationSelected(core::ClipView(pod.Location.str()))) continue;
    pom.POID = pod.POID;
    if (poms.TryFetch("KeyPOID") != Status::kOk) continue;
    if (l_.dates && pom.PODate > l_.dateTo) continue;
    if (!l_.VendorSelected(pom.VendorID)) continue;
    const pd::APVENDORRecord* vendor = Vendor(pom.VendorID);
    if (!PassesUd(l_.vendorUd, vendor)) continue;
    text_.assign("PO#: ")
        .append(core::ClipView(pom.PONumber.str()))
        .append("  Received from ")
        .append(vendor ? core::ClipView(vendor->VendorName.str()) : std::string_view());
    Add(PlaceOf(item, TextOf(item, kLocation), TextOf(item, kBin)), kPurchaseOrder, Keep(text_),
        Party(true, pom.VendorID), pom.PODate, 0, 0, pod.ReceivedNotInvoiced.value(),
        pod.ReceivedNotInvoiced.value() * Decimal::FromDouble(pod.UnitPrice, 8));
  }
}

void HistoryBuilder::AddCommittedSale(std::string_view item, std::string_view location, std::string_view bin,
                                      core::Date date, std::uint32_t vendorJob, RowType type,
                                      const Decimal& quantity, std::string_view description) {
  const std::string_view itemId = core::ClipView(item);
  const std::string_view at = core::ClipView(location);
  if (!l_.LocationSelected(at) || !l_.ItemSelected(itemId)) return;
  ItemEntry& entry = Item(itemId);
  if (!entry.found || entry.exempt || !entry.passes) return;
  Add(PlaceOf(entry, at, UpperView(core::ClipView(bin), upper_)), type, Keep(description), vendorJob, date, 0,
      0, -quantity, Decimal());
}

void HistoryBuilder::UnpostedInvoiceSource() {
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
    const std::string description =
        number.empty() ? "Billed to " + name : "Inv#: " + number + "  Billed to " + name;
    const std::uint32_t party = Party(false, h.CustomerID);
    data::View lines(ds);
    lines.Order("KeyInvoiceID").RangeEquals("ARDB:InvoiceID", h.InvoiceID);
    if (lines.Open() != Status::kOk) continue;
    while (lines.TryNext() == Status::kOk) {
      if (d.InventoryLine == 0) continue;
      AddCommittedSale(d.ItemID.str(), d.Location.str(), d.Bin.str(), h.InvoiceDate, party,
                       kUnpostedArInvoice, d.Quantity.value(), description);
    }
  }
}

void HistoryBuilder::UnpostedCashSource() {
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
    const std::string description = number.empty() ? "Unposted Cash Sale to " + name
                                                   : "Unposted Cash Sale #: " + number + "  Sold to " + name;
    const std::uint32_t party = customer != nullptr ? Party(false, h.CustomerID) : Intern("Cash Customer");
    data::View lines(ds);
    lines.Order("KeyHeaderID").RangeEquals("CSDB:HeaderID", h.RecordID);
    if (lines.Open() != Status::kOk) continue;
    while (lines.TryNext() == Status::kOk) {
      if (d.InventoryLine == 0) continue;
      AddCommittedSale(d.ItemID.str(), d.Location.str(), d.Bin.str(), h.Date, party, kUnpostedCashRegister,
                       Decimal::FromDouble(d.Quantity, kQty), description);
    }
  }
}

}  // namespace plr::in::reports::history_detail
