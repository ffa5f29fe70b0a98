// The inventory history listing: movements of six sources per item and location, with beginning,
// ending and committed balances.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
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
  std::set<std::string, std::less<>> itemList;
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

  bool ItemSelected(std::string_view id) const {
    if (items == 1) return (itemFrom.empty() || id >= itemFrom) && (itemTo.empty() || id <= itemTo);
    // An empty item list limits nothing: the ticket-line filter gets no item clause then.
    if (items == 2) return itemList.empty() || itemList.find(id) != itemList.end();
    return true;
  }
  bool LocationSelected(std::string_view loc) const {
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

// A text kept in a block of text: where it begins and its length.
struct TextAt {
  std::uint32_t at = 0, size = 0;
};

// What the sources need of an item, read once per run (its texts in the builder's block).
struct ItemInfo {
  bool found = false;
  bool passes = false;  // category, user-defined and inactive tests
  bool exempt = false;
  bool bundle = false;  // INM:AssemblyType 'B': its pick ticket lines moved their components
  TextAt description, unit, location, bin;
};

// The kinds of movement, in the order of their numbers in a stored row; the last two are committed
// quantities.
enum RowType : std::uint8_t {
  kPickTicket,
  kAdjustment,
  kApInvoice,
  kArInvoice,
  kCashRegister,
  kPurchaseOrder,
  kUnpostedArInvoice,
  kUnpostedCashRegister
};

const std::string& TypeText(std::uint8_t type) {
  static const std::array<std::string, 8> texts = {
      "Pick Ticket",   "Adjustment",     "A/P Invoice",          "A/R Invoice",
      "Cash Register", "Purchase Order", "Unposted A/R Invoice", "Unposted Cash Register"};
  return texts[type];
}

// A row as the history keeps it (48 bytes; its texts are numbers of the store's texts, its
// description a place in the store's block of text).
struct StoredRow {
  std::int64_t quantity = 0;      // ten-thousandths; with `wide`, the number of its values in `wide`
  std::int64_t amount = 0;        // hundredths
  std::uint64_t description = 0;  // where the text begins in the block, times 2^16, plus its length
  std::uint32_t place = 0;
  std::uint32_t vendorJob = 0;
  std::int32_t date = 0;
  std::uint32_t journal = 0;
  std::uint32_t fiscalPeriod = 0;
  std::uint8_t type = kPickTicket;
  bool wide = false;  // a quantity or amount beyond 64 bits
};
static_assert(sizeof(StoredRow) == 48);

// An item, location and area met in the rows (numbers of the store's texts).
struct Place {
  std::uint32_t item = 0, location = 0, area = 0;
};

// Descriptions are kept in blocks of at most this size, each text within one block (a block may
// grow and move while the rows are read: rows hold places in it, not addresses).
constexpr std::size_t kBlock = std::size_t{1} << 18;
constexpr std::size_t kMaxDescription = 0xFFFF;

// Rows are kept in chunks of this many: a full chunk is never moved, and the rows take no room
// beyond their last chunk. The first chunk grows as rows come (a short history stays small); the
// others are made whole.
constexpr std::size_t kChunkBits = 12;
constexpr std::size_t kChunkRows = std::size_t{1} << kChunkBits;

class StoredRows {
 public:
  std::size_t size() const { return size_; }
  const StoredRow& operator[](std::size_t i) const { return chunks_[i >> kChunkBits][i & (kChunkRows - 1)]; }
  StoredRow& Append() {
    if (chunks_.empty() || chunks_.back().size() == kChunkRows) {
      chunks_.emplace_back();
      if (chunks_.size() > 1) chunks_.back().reserve(kChunkRows);
    }
    ++size_;
    return chunks_.back().emplace_back();
  }

 private:
  std::vector<std::vector<StoredRow>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace

struct HistoryStore {
  // Item ids, locations, areas, vendor and customer texts, and the listed items' descriptions and
  // units, each kept once; text 0 is blank.
  std::deque<std::string> texts;
  std::vector<Place> places;
  StoredRows rows;                   // as the sources gave them
  std::vector<std::uint32_t> order;  // the rows in list order
  std::vector<std::string> blocks;   // the descriptions
  std::vector<std::pair<Decimal, Decimal>> wide;

  std::string_view Description(const StoredRow& r) const {
    const std::uint64_t at = r.description >> 16;
    return {blocks[at / kBlock].data() + at % kBlock, static_cast<std::size_t>(r.description & 0xFFFF)};
  }
};

std::size_t HistoryRows::size() const {
  return store_ ? store_->order.size() : 0;
}

HistoryRow HistoryRows::operator[](std::size_t i) const {
  const HistoryStore& s = *store_;
  const StoredRow& r = s.rows[s.order[i]];
  const Place& p = s.places[r.place];
  Decimal quantity, amount;
  if (r.wide) {
    const auto& values = s.wide[static_cast<std::size_t>(r.quantity)];
    quantity = values.first;
    amount = values.second;
  } else {
    quantity = Decimal::FromParts(r.quantity, kQty);
    amount = Decimal::FromParts(r.amount, kMoney);
  }
  return {s.texts[p.item],  s.texts[p.location], s.texts[p.area], s.Description(r), s.texts[r.vendorJob],
          TypeText(r.type), core::Date(r.date),  quantity,        amount,           r.journal,
          r.fiscalPeriod};
}

namespace {

// Hash of texts that finds std::string keys by std::string_view.
struct TextHash {
  using is_transparent = void;  // NOLINT(readability-identifier-naming): the standard library's name
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// What a ticket line's source needs of its ticket.
struct TicketHead {
  bool posted = false;
  core::Date date;
  std::uint32_t fiscalPeriod = 0;
  std::string_view description;
};

using Mantissa = Decimal::Mantissa;

// The sums of a place's rows (or of a location's or an item's places) as scaled integers at fixed
// places, as Decimal sums give them while they stay within 64 bits; past that `exact` turns false and
// the caller sums the rows again as decimals.
struct Sums {
  enum Value { kStartQuantity, kStartAmount, kEndQuantity, kEndAmount, kCommitted, kValues };
  std::int64_t value[kValues] = {};
  std::uint32_t rows = 0;
  std::uint8_t added = 0;  // a bit per value: a Decimal sum with nothing added keeps no places
  bool exact = true;

  void Add(Value i, Mantissa v) {
    added = static_cast<std::uint8_t>(added | 1u << i);
    if (v < INT64_MIN || v > INT64_MAX ||
        __builtin_add_overflow(value[i], static_cast<std::int64_t>(v), &value[i])) {
      exact = false;
    }
  }
  void Add(const Sums& o) {
    for (int i = 0; i < kValues; ++i) {
      if ((o.added & 1u << i) != 0) Add(static_cast<Value>(i), o.value[i]);
    }
    if (!o.exact) exact = false;
  }
  Decimal Of(Value i, int places) const {
    return (added & 1u << i) != 0 ? Decimal::FromParts(value[i], places) : Decimal();
  }
  void Into(HistoryBalance& b) const {
    b.startQuantity = Of(kStartQuantity, kQty);
    b.startAmount = Of(kStartAmount, kMoney);
    b.endQuantity = Of(kEndQuantity, kQty);
    b.endAmount = Of(kEndAmount, kMoney);
    b.committed = Of(kCommitted, kQty);
  }
};
static_assert(sizeof(Sums) == 48);

// Gives a container's memory back (assigning {} would keep it).
template <class T>
void Release(T& container) {
  T().swap(container);
}

// Two texts are the same (compared inline: the hot loops compare short texts).
bool Same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool Fits64(const Decimal& d) {
  return d.mantissa() >= INT64_MIN && d.mantissa() <= INT64_MAX;
}

// Rows of equal place sort by date, then in the order they were read: the date's bits above the
// row's number, the sign bit flipped so that the unsigned order is the dates' order.
std::uint64_t DateKey(std::int32_t date, std::uint32_t row) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(date) ^ 0x80000000u) << 32) | row;
}

// A value at `places` places as a scaled integer (the ticket line's fields hold 15 digits).
std::int64_t Scaled(const Decimal& d, int places) {
  return static_cast<std::int64_t>(d.scale() == places ? d.mantissa() : d.Round(places).mantissa());
}

// Ten-thousandths rounded half away from zero to hundredths.
std::int64_t Cents(std::int64_t tenThousandths) {
  return (tenThousandths + (tenThousandths < 0 ? -50 : 50)) / 100;
}

// The text in upper case as core::Upper makes it: the text itself when it has nothing to change
// (no ASCII small letter, no two-byte Latin-1 letter), else its upper case in `buffer`.
std::string_view UpperView(std::string_view s, std::string& buffer) {
  for (const char c : s) {
    if ((c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) == 0xC3) {
      buffer = core::Upper(s);
      return buffer;
    }
  }
  return s;
}

class HistoryBuilder {
 public:
  HistoryBuilder(const Limits& limits, const std::function<void()>& tick)
      : l_(limits), tick_(tick), store_(std::make_shared<HistoryStore>()) {
    store_->texts.emplace_back();
    interned_.emplace(std::string(), 0);
  }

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
  // A place of an item: its location and area (the store's texts) and its number.
  struct KnownPlace {
    std::string_view location, area;
    std::uint32_t place = 0;
  };
  // An item of the run: what the sources test, its id's text and its places.
  struct ItemEntry {
    ItemInfo info;
    std::uint32_t text = 0;
    std::vector<KnownPlace> places;
  };
  // An item with more places than this finds them in `manyPlaces_`.
  static constexpr std::size_t kScannedPlaces = 16;

  ItemEntry& Item(std::string_view id) {
    auto it = items_.find(id);
    if (it != items_.end()) return it->second;
    item_.ItemID = id;
    return KeepItem(id, itemFile_.TryFetch("KeyItemID") == Status::kOk);
  }
  // Keeps an item of the run with what the sources test of it, from the item's buffer when found.
  ItemEntry& KeepItem(std::string_view id, bool found) {
    ItemEntry entry;
    ItemInfo& info = entry.info;
    if (found) {
      info.found = true;
      info.description = KeepText(item_.Description.Clip());
      info.unit = KeepText(item_.Unit.Clip());
      info.location = KeepText(item_.Location.Clip());
      info.bin = KeepText(UpperView(item_.Bin.Clip(), upper_));
      info.exempt = item_.Exempt != 0;
      info.bundle = item_.AssemblyType == "B";
      const std::string cat = Clip(item_.Category.str());
      info.passes = (!l_.categories ||
                     ((l_.catFrom.empty() || cat >= l_.catFrom) && (l_.catTo.empty() || cat <= l_.catTo))) &&
                    PassesUd(l_.itemUd, &item_) && (l_.includeInactive || item_.Active != 0);
    }
    entry.text = static_cast<std::uint32_t>(store_->texts.size());
    store_->texts.emplace_back(id);
    return items_.emplace(std::string(id), std::move(entry)).first->second;
  }
  TextAt KeepText(std::string_view text) {
    const TextAt kept{static_cast<std::uint32_t>(itemTexts_.size()), static_cast<std::uint32_t>(text.size())};
    itemTexts_.append(text);
    return kept;
  }
  std::string_view Text(TextAt t) const { return std::string_view(itemTexts_).substr(t.at, t.size); }
  // When every line is read and the lines are no fewer than the items, the items are read once in
  // one pass rather than one by one as their lines come (an item missed there is still fetched).
  void ReadItems(data::FileManager& lines) {
    const std::int64_t count = itemFile_.Records();
    if (count <= 0 || count > lines.Records()) return;
    std::vector<std::string> fields = {"INM:ItemID",   "INM:Description", "INM:Unit",
                                       "INM:Location", "INM:Bin",         "INM:Exempt",
                                       "INM:Category", "INM:Active",      "INM:AssemblyType"};
    if (!l_.itemUd.empty()) {
      for (int n = 1; n <= 15; ++n) fields.push_back("INM:UD" + std::to_string(n));
    }
    data::View v(itemFile_);
    v.Fields(fields);
    if (v.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
    while (v.TryNext() == Status::kOk) {
      const std::string_view id = core::ClipView(item_.ItemID.str());
      if (items_.find(id) == items_.end()) KeepItem(id, true);
    }
  }

  // The number of a location, area, vendor or customer text, kept once.
  std::uint32_t Intern(std::string_view text) {
    auto it = interned_.find(text);
    if (it != interned_.end()) return it->second;
    const auto n = static_cast<std::uint32_t>(store_->texts.size());
    store_->texts.emplace_back(text);
    interned_.emplace(std::string(text), n);
    return n;
  }

  // The place of an item at a location and area (the area in upper case), made when new.
  std::uint32_t PlaceOf(ItemEntry& item, std::string_view location, std::string_view area) {
    const HistoryStore& s = *store_;
    if (item.places.size() <= kScannedPlaces) {
      for (const KnownPlace& known : item.places) {
        if (Same(known.location, location) && Same(known.area, area)) return known.place;
      }
    } else {
      PlaceKey(item, location, area);
      auto it = manyPlaces_.find(key_);
      if (it != manyPlaces_.end()) return it->second;
    }
    const auto p = static_cast<std::uint32_t>(s.places.size());
    const std::uint32_t locationText = Intern(location), areaText = Intern(area);
    store_->places.push_back({item.text, locationText, areaText});
    sums_.emplace_back();
    item.places.push_back({s.texts[locationText], s.texts[areaText], p});
    if (item.places.size() > kScannedPlaces) {
      // Past the scanned few: every place of the item goes into the map (the earlier ones once).
      const std::size_t from = item.places.size() == kScannedPlaces + 1 ? 0 : item.places.size() - 1;
      for (std::size_t i = from; i < item.places.size(); ++i) {
        const KnownPlace& known = item.places[i];
        PlaceKey(item, known.location, known.area);
        manyPlaces_.emplace(key_, known.place);
      }
    }
    return p;
  }
  void PlaceKey(const ItemEntry& item, std::string_view location, std::string_view area) {
    key_.assign(reinterpret_cast<const char*>(&item.text), sizeof item.text);
    key_.append(location).push_back('\0');
    key_.append(area);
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
  // "Vendor 7", "Customer 5": the text's number, made once per vendor and customer.
  std::uint32_t Party(bool vendor, std::uint32_t id) {
    const std::uint64_t key = (vendor ? std::uint64_t{1} << 32 : 0) | id;
    auto it = parties_.find(key);
    if (it != parties_.end()) return it->second;
    key_.assign(vendor ? "Vendor " : "Customer ").append(std::to_string(id));
    return parties_.emplace(key, Intern(key_)).first->second;
  }

  // What a posted invoice gives the lines it posted.
  struct Posting {
    bool found = false;
    core::Date date;
    std::uint32_t fiscalPeriod = 0, journal = 0;
  };
  // A payables invoice by vendor and number; each is read once.
  const Posting& ApInvoice(std::uint32_t vendor, std::string_view number) {
    key_.assign(reinterpret_cast<const char*>(&vendor), sizeof vendor).append(number);
    auto it = apInvoices_.find(key_);
    if (it != apInvoices_.end()) return it->second;
    Posting p;
    apInvoice_.VendorID = vendor;
    apInvoice_.InvoiceNo = number;
    if (apInvoiceFile_.TryFetch("KeyVendorInvoiceNo") == Status::kOk) {
      p = {true, apInvoice_.InvoiceDate, apInvoice_.FiscalPeriod, apInvoice_.JournalNo};
    }
    return apInvoices_.emplace(key_, p).first->second;
  }
  // A receivables invoice by customer and number (its first 15 characters); each is read once.
  const Posting& ArInvoice(std::uint32_t customer, std::string_view number) {
    number = number.substr(0, std::min<std::size_t>(number.size(), 15));
    key_.assign(reinterpret_cast<const char*>(&customer), sizeof customer).append(number);
    auto it = arInvoices_.find(key_);
    if (it != arInvoices_.end()) return it->second;
    Posting p;
    arInvoice_.CustomerID = customer;
    arInvoice_.InvoiceNo = number;
    if (arInvoiceFile_.TryFetch("KeyCustomerInvoiceNo") == Status::kOk) {
      p = {true, arInvoice_.InvoiceDate, arInvoice_.FiscalPeriod, arInvoice_.JournalNo};
    }
    return arInvoices_.emplace(key_, p).first->second;
  }
  // What a posted cash sale gives its lines (all blank when its line or its sale is not on file).
  struct CashSale {
    core::Date date;
    std::uint32_t journal = 0, fiscalPeriod = 0, customer = 0;
    std::string customerName;
  };
  // The cash sale of a posted cash sale line; each sale, and the period of each posting, is read once.
  const CashSale& CashSaleOf(std::uint32_t detail) {
    static const CashSale none;
    cashLine_.DetailID = detail;
    if (cashLineFile_.TryFetch("KeyDetailID") != Status::kOk) return none;
    const std::uint32_t header = cashLine_.HeaderID;
    auto it = cashSales_.find(header);
    if (it != cashSales_.end()) return it->second;
    CashSale sale;
    cashSale_.RecordID = header;
    if (cashSaleFile_.TryFetch("KeyRecordID") == Status::kOk) {
      sale.date = cashSale_.Date;
      sale.journal = cashSale_.JournalNo;
      sale.customer = cashSale_.CustomerID;
      sale.customerName = cashSale_.CustomerName.Clip();
      if (sale.journal != 0) {
        auto gl = journalPeriods_.find(sale.journal);
        if (gl == journalPeriods_.end()) {
          pd::GLTRANSRecord t;
          data::FileManager f(pd::GLTRANSSchema(), t);
          t.JournalNo = Decimal(static_cast<long long>(sale.journal));
          const std::uint32_t period = f.TryFetch("KeyJournalNo") == Status::kOk
                                           ? static_cast<std::uint32_t>(t.FiscalPeriod.value().ToInt64())
                                           : 0;
          gl = journalPeriods_.emplace(sale.journal, period).first;
        }
        sale.fiscalPeriod = gl->second;
      }
    }
    return cashSales_.emplace(header, std::move(sale)).first->second;
  }

  // Keeps a row: its values rounded to their places, its description in the block, its values in
  // the sums of its place.
  void Add(std::uint32_t place, RowType type, std::string_view description, std::uint32_t vendorJob,
           core::Date date, std::uint32_t fiscalPeriod, std::uint32_t journal, const Decimal& quantity,
           const Decimal& amount) {
    const Decimal q = quantity.Round(kQty);
    const Decimal a = amount.Round(kMoney);
    if (Fits64(q) && Fits64(a)) {
      Add(place, type, description, vendorJob, date, fiscalPeriod, journal,
          static_cast<std::int64_t>(q.mantissa()), static_cast<std::int64_t>(a.mantissa()));
      return;
    }
    StoredRow& r = Append(place, type, description, vendorJob, date, fiscalPeriod, journal);
    r.wide = true;
    r.quantity = static_cast<std::int64_t>(store_->wide.size());
    store_->wide.emplace_back(q, a);
    AddToSums(r, q.mantissa(), a.mantissa());
  }
  // The same with the quantity in ten-thousandths and the amount in hundredths.
  void Add(std::uint32_t place, RowType type, std::string_view description, std::uint32_t vendorJob,
           core::Date date, std::uint32_t fiscalPeriod, std::uint32_t journal, std::int64_t quantity,
           std::int64_t amount) {
    StoredRow& r = Append(place, type, description, vendorJob, date, fiscalPeriod, journal);
    r.quantity = quantity;
    r.amount = amount;
    AddToSums(r, quantity, amount);
  }
  StoredRow& Append(std::uint32_t place, RowType type, std::string_view description, std::uint32_t vendorJob,
                    core::Date date, std::uint32_t fiscalPeriod, std::uint32_t journal) {
    HistoryStore& s = *store_;
    if (s.rows.size() >= UINT32_MAX) throw std::length_error("the history holds too many rows");
    StoredRow& r = s.rows.Append();
    r.place = place;
    r.type = type;
    r.vendorJob = vendorJob;
    r.date = date;
    r.fiscalPeriod = fiscalPeriod;
    r.journal = journal;
    r.description = Keep(description);
    return r;
  }
  void AddToSums(const StoredRow& r, Mantissa quantity, Mantissa amount) {
    Sums& sums = sums_[r.place];
    ++sums.rows;
    if (r.type == kUnpostedArInvoice || r.type == kUnpostedCashRegister) {
      sums.Add(Sums::kCommitted, quantity);
      return;
    }
    if (l_.BeforeRange(r.fiscalPeriod, r.date)) {
      sums.Add(Sums::kStartQuantity, quantity);
      sums.Add(Sums::kStartAmount, amount);
    }
    sums.Add(Sums::kEndQuantity, quantity);
    sums.Add(Sums::kEndAmount, amount);
  }

  // A description kept in the block: where it begins, times 2^16, plus its length.
  std::uint64_t Keep(std::string_view text) {
    // The longest description is a few hundred characters (the texts it is made of are short).
    if (text.size() > kMaxDescription) throw std::length_error("a history description is too long");
    std::vector<std::string>& blocks = store_->blocks;
    if (blocks.empty() || blocks.back().size() + text.size() > kBlock) {
      blocks.emplace_back();
      if (blocks.size() > 1) blocks.back().reserve(kBlock);
    }
    const std::uint64_t at = (blocks.size() - 1) * kBlock + blocks.back().size();
    blocks.back().append(text);
    return at << 16 | text.size();
  }

  // --- posted ticket lines: pick tickets, adjustments, transfers, A/P, A/R, cash register ---
  void TicketSource() {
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
      ReadTickets(tickets, ticket);
      ReadItems(lines);
      data::View v(lines);
      v.Fields(fields);
      open(v);
      while (v.TryNext() == Status::kOk) {
        if (tick_) tick_();
        TicketLine(line, TicketOf(line.TicketID, tickets, ticket));
      }
      Release(kept_);
      Release(ticketTexts_);
      Release(ticketSlots_);
      Release(ticketIndex_);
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

  // The tickets of the file, read once in file order and kept by id.
  void ReadTickets(data::FileManager& tickets, pd::INTICKETRecord& ticket) {
    data::View v(tickets);
    v.Fields({"INT:TicketID", "INT:Description", "INT:Posted", "INT:Date", "INT:FiscalPeriod"});
    if (v.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
    std::uint32_t highest = 0;
    std::vector<std::uint32_t> ids;  // of the tickets kept, in their order
    while (v.TryNext() == Status::kOk) {
      highest = std::max(highest, ticket.TicketID);
      ids.push_back(ticket.TicketID);
      KeepTicket(ticket);
    }
    // Ticket ids are numbered: a table by id when they are dense enough, else a map.
    if (highest <= 4 * ids.size() + 1024) {
      ticketSlots_.assign(std::size_t{highest} + 1, 0);
      for (std::uint32_t n = 0; n < ids.size(); ++n) ticketSlots_[ids[n]] = n + 1;
    } else {
      for (std::uint32_t n = 0; n < ids.size(); ++n) ticketIndex_.emplace(ids[n], n);
    }
  }
  std::uint32_t KeepTicket(const pd::INTICKETRecord& ticket) {
    const std::string_view description = ticket.Description.Clip();
    kept_.push_back({ticket.Date, ticket.FiscalPeriod, static_cast<std::uint32_t>(ticketTexts_.size()),
                     static_cast<std::uint32_t>(description.size()), ticket.Posted != 0});
    ticketTexts_.append(description);
    return static_cast<std::uint32_t>(kept_.size() - 1);
  }
  // A line's ticket; one the first reading did not see (added since, or none) is fetched once.
  TicketHead TicketOf(std::uint32_t id, data::FileManager& tickets, pd::INTICKETRecord& ticket) {
    std::uint32_t n = id < ticketSlots_.size() ? ticketSlots_[id] : 0;
    if (n == 0) {
      auto it = ticketIndex_.find(id);
      if (it == ticketIndex_.end()) {
        ticket = {};
        ticket.TicketID = id;
        if (tickets.TryFetch("KeyTicketID") != Status::kOk) ticket = {};
        ticket.TicketID = id;
        it = ticketIndex_.emplace(id, KeepTicket(ticket)).first;
      }
      n = it->second + 1;
    }
    const KeptTicket& t = kept_[n - 1];
    return {t.posted, t.date, t.fiscalPeriod,
            std::string_view(ticketTexts_).substr(t.descriptionAt, t.descriptionSize)};
  }

  void TicketLine(const pd::INTKDETRecord& d, const TicketHead& t) {
    // Texts of the record come without trailing blanks.
    const std::string_view itemId = d.ItemID.Clip();
    if (!l_.ItemSelected(itemId)) return;
    const std::string_view locFrom = d.LocationFrom.Clip();
    const std::string_view locTo = d.LocationTo.Clip();
    // A line is kept when either of its locations lies in the range; then every row it gives prints,
    // a transfer's both sides too.
    if (!l_.LocationSelected(locFrom) && !l_.LocationSelected(locTo)) return;
    ItemEntry& item = Item(itemId);
    if (!item.info.found || !item.info.passes) return;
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
      if (!adjustment && item.info.bundle && Same(source, "TIK")) return;
      const bool add = Same(type, "Add");
      const bool transfer = Same(type, "Location");
      if (transfer) text.append("Transfer To ").append(locTo).append(" ").append(d.BinTo.Clip());
      if (Same(type, "Job")) {
        text.append("Transfer To Job ").append(d.JobID.Clip()).append(" ").append(d.CostCode.Clip());
      }
      if (Same(type, "Equipment")) {
        text.append("Transfer To Equipment ")
            .append(d.EquipmentID.Clip())
            .append(" ")
            .append(d.CostCategory.Clip());
      }
      // Only the three transfers above give a text of their own, and theirs is never blank.
      if (text.empty()) {
        text.assign(t.description);
      } else {
        text.append(" (").append(t.description).append(")");
      }
      const std::string serial = SerialText(d.SerialID);
      if (d.SerialID != 0) text.append("  Serial#: ").append(serial);
      // The line's values in ten-thousandths, as the fields hold them (15 digits: 64 bits hold them).
      const std::int64_t quantity = Scaled(d.Quantity.value(), kQty);
      std::int64_t ext = Scaled(d.ExtQuantity.value(), kQty);
      if (ext == 0) ext = quantity;  // the rule of RepairedExtQuantity
      if (ext > 0 && quantity < 0) ext = -ext;
      const std::int64_t cents = Cents(Scaled(d.NetSalesPrice.value(), kQty));
      const std::uint32_t place =
          PlaceOf(item, add ? locTo : locFrom, UpperView(add ? d.BinTo.Clip() : d.BinFrom.Clip(), upper_));
      Add(place, adjustment ? kAdjustment : kPickTicket, text, 0, t.date, t.fiscalPeriod, 0, add ? ext : -ext,
          add ? cents : -cents);
      if (transfer) {
        text.assign("Transfer From ").append(locFrom).append(" ").append(d.BinFrom.Clip());
        if (d.SerialID != 0) text.append("  Serial#: ").append(serial);
        const Decimal extQuantity = Decimal::FromParts(ext, kQty);
        Add(PlaceOf(item, locTo, UpperView(d.BinTo.Clip(), upper_)), kPickTicket, text, 0, t.date,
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
      Add(PlaceOf(item, locTo, UpperView(d.BinTo.Clip(), upper_)), kApInvoice, text,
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
        Add(PlaceOf(item, locFrom, area), kArInvoice, text, Party(false, d.VendorCustomerID), posting.date,
            posting.fiscalPeriod, posting.journal, -ext, amount);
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
      Add(PlaceOf(item, locFrom, area), kCashRegister, text, party, sale.date, sale.fiscalPeriod,
          sale.journal, -ext, amount);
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
      const std::string_view itemId = core::ClipView(pod.ItemID.str());
      if (!l_.ItemSelected(itemId)) continue;
      ItemEntry& item = Item(itemId);
      if (!item.info.found || !item.info.passes) continue;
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
      Add(PlaceOf(item, Text(item.info.location), Text(item.info.bin)), kPurchaseOrder, text_,
          Party(true, pom.VendorID), pom.PODate, 0, 0, pod.ReceivedNotInvoiced.value(),
          pod.ReceivedNotInvoiced.value() * Decimal::FromDouble(pod.UnitPrice, 8));
    }
  }

  // A line of an unposted sale commits its quantity at its item and location, when those are reported.
  void AddCommittedSale(std::string_view item, std::string_view location, std::string_view bin,
                        core::Date date, std::uint32_t vendorJob, RowType type, const Decimal& quantity,
                        std::string_view description) {
    const std::string_view itemId = core::ClipView(item);
    const std::string_view at = core::ClipView(location);
    if (!l_.LocationSelected(at) || !l_.ItemSelected(itemId)) return;
    ItemEntry& entry = Item(itemId);
    if (!entry.info.found || entry.info.exempt || !entry.info.passes) return;
    Add(PlaceOf(entry, at, UpperView(core::ClipView(bin), upper_)), type, description, vendorJob, date, 0, 0,
        -quantity, Decimal());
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
      const std::string description = number.empty()
                                          ? "Unposted Cash Sale to " + name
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

  // Puts the rows in list order and makes the balances.
  History Finish() {
    HistoryStore& s = *store_;
    // The places in item, location and area order: the items with places in id order, then each
    // item's few places by location and area.
    std::vector<std::pair<std::string_view, ItemEntry*>> listed;
    for (auto& [id, entry] : items_) {
      if (!entry.places.empty()) listed.emplace_back(s.texts[entry.text], &entry);
    }
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::uint32_t> ranked;
    ranked.reserve(s.places.size());
    // The listed items' description and unit, kept with the history for their balances.
    std::vector<std::pair<const std::string*, const std::string*>> itemTexts;
    itemTexts.reserve(listed.size());
    for (const auto& [id, entry] : listed) {
      itemTexts.emplace_back(&s.texts.emplace_back(Text(entry->info.description)),
                             &s.texts.emplace_back(Text(entry->info.unit)));
      const auto first = static_cast<std::ptrdiff_t>(ranked.size());
      for (const KnownPlace& known : entry->places) ranked.push_back(known.place);
      std::sort(ranked.begin() + first, ranked.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Place& x = s.places[a];
        const Place& y = s.places[b];
        if (x.location != y.location) return s.texts[x.location] < s.texts[y.location];
        return s.texts[x.area] < s.texts[y.area];
      });
    }
    // What only the reading needed goes before the list is made.
    Release(listed);
    Release(items_);
    Release(itemTexts_);
    Release(interned_);
    Release(manyPlaces_);
    // The rows of each place get their stretch of the list, in the places' order; within a stretch
    // they sort by date and then in the order they were read.
    std::vector<std::size_t> next(s.places.size());
    std::size_t at = 0;
    for (const std::uint32_t p : ranked) {
      next[p] = at;
      at += sums_[p].rows;
    }
    {
      std::vector<std::uint64_t> keys(s.rows.size());
      for (std::uint32_t i = 0; i < s.rows.size(); ++i)
        keys[next[s.rows[i].place]++] = DateKey(s.rows[i].date, i);
      at = 0;
      for (const std::uint32_t p : ranked) {
        const auto first = keys.begin() + static_cast<std::ptrdiff_t>(at);
        const auto last = first + sums_[p].rows;
        if (!std::is_sorted(first, last)) std::sort(first, last);
        at += sums_[p].rows;
      }
      s.order.resize(keys.size());
      for (std::size_t i = 0; i < keys.size(); ++i) s.order[i] = static_cast<std::uint32_t>(keys[i]);
    }
    // The balances: consecutive places of one item and location make a location's balance, of one
    // item an item's.
    History out;
    out.items.reserve(itemTexts.size());
    out.locations.reserve(ranked.size());  // at most one a place
    const std::string& blank = s.texts[0];
    at = 0;
    for (std::size_t i = 0, n = 0; i < ranked.size(); ++n) {
      const Place& first = s.places[ranked[i]];
      const std::string& description = *itemTexts[n].first;
      const std::string& unit = *itemTexts[n].second;
      HistoryBalance& ib = out.items.emplace_back(
          HistoryBalance{s.texts[first.item], blank, description, unit, {}, {}, {}, {}, {}});
      Sums itemSums;
      std::size_t itemFrom = at;
      while (i < ranked.size() && s.places[ranked[i]].item == first.item) {
        const std::uint32_t location = s.places[ranked[i]].location;
        HistoryBalance& lb = out.locations.emplace_back(
            HistoryBalance{ib.item, s.texts[location], blank, blank, {}, {}, {}, {}, {}});
        Sums locationSums;
        const std::size_t locationFrom = at;
        for (; i < ranked.size() && s.places[ranked[i]].item == first.item &&
               s.places[ranked[i]].location == location;
             ++i) {
          locationSums.Add(sums_[ranked[i]]);
          at += sums_[ranked[i]].rows;
        }
        if (locationSums.exact) {
          locationSums.Into(lb);
        } else {
          SumAsDecimals(locationFrom, at, lb);
        }
        itemSums.Add(locationSums);
      }
      if (itemSums.exact) {
        itemSums.Into(ib);
      } else {
        SumAsDecimals(itemFrom, at, ib);
      }
    }
    const Limits l = l_;
    out.beforeRange = [l](const HistoryRow& r) { return l.BeforeRange(r.fiscalPeriod, r.date); };
    out.rows = HistoryRows(store_);
    return out;
  }

  // The sums of list rows [from, to) added as decimals in list order, for sums past 38 digits (a
  // decimal sum then drops places).
  void SumAsDecimals(std::size_t from, std::size_t to, HistoryBalance& b) const {
    const HistoryRows rows(store_);
    b.startQuantity = b.startAmount = b.endQuantity = b.endAmount = b.committed = Decimal();
    for (std::size_t i = from; i < to; ++i) {
      const HistoryRow r = rows[i];
      if (r.Committed()) {
        b.committed += r.quantity;
        continue;
      }
      if (l_.BeforeRange(r.fiscalPeriod, r.date)) {
        b.startQuantity += r.quantity;
        b.startAmount += r.amount;
      }
      b.endQuantity += r.quantity;
      b.endAmount += r.amount;
    }
  }

  const Limits& l_;
  const std::function<void()>& tick_;
  std::shared_ptr<HistoryStore> store_;
  std::vector<Sums> sums_;          // per place
  std::string text_, key_, upper_;  // a description, a key being made, an area in upper case
  std::string itemTexts_;           // the items' texts (ItemInfo)
  struct KeptTicket {
    core::Date date;
    std::uint32_t fiscalPeriod = 0;
    std::uint32_t descriptionAt = 0, descriptionSize = 0;  // in ticketTexts_
    bool posted = false;
  };
  std::vector<KeptTicket> kept_;                                  // tickets read
  std::string ticketTexts_;                                       // their descriptions
  std::vector<std::uint32_t> ticketSlots_;                        // by id: 1 + the number in kept_, 0 none
  std::unordered_map<std::uint32_t, std::uint32_t> ticketIndex_;  // by id, where there is no table
  pd::INMASTERRecord item_;
  data::FileManager itemFile_{pd::INMASTERSchema(), item_};
  pd::INSERIALRecord serialRec_;
  pd::INSERIALRecord& serial_ = serialRec_;
  data::FileManager serialFile_{pd::INSERIALSchema(), serialRec_};
  TextMap<ItemEntry> items_;
  TextMap<std::uint32_t> interned_;
  TextMap<std::uint32_t> manyPlaces_;
  std::unordered_map<std::uint32_t, std::optional<pd::APVENDORRecord>> vendors_;
  std::unordered_map<std::uint32_t, std::optional<pd::ARCUSTRecord>> customers_;
  std::unordered_map<std::uint64_t, std::uint32_t> parties_;
  pd::APINVRecord apInvoice_;
  data::FileManager apInvoiceFile_{pd::APINVSchema(), apInvoice_};
  TextMap<Posting> apInvoices_;
  pd::ARINVRecord arInvoice_;
  data::FileManager arInvoiceFile_{pd::ARINVSchema(), arInvoice_};
  TextMap<Posting> arInvoices_;
  pd::CSDETAILRecord cashLine_;
  data::FileManager cashLineFile_{pd::CSDETAILSchema(), cashLine_};
  pd::CSHEADERRecord cashSale_;
  data::FileManager cashSaleFile_{pd::CSHEADERSchema(), cashSale_};
  std::unordered_map<std::uint32_t, CashSale> cashSales_;
  std::unordered_map<std::uint32_t, std::uint32_t> journalPeriods_;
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
        r.SetValue("HQ:DESCRIPTION", std::string(row.description));
        r.SetValue("HQ:JOURNALID", static_cast<std::int64_t>(row.journal));
        r.SetValue("HQ:DATE", row.date);
        r.SetValue("HQ:TYPE", row.type);
        r.SetValue("HQ:QUANTITY", row.quantity);
        r.SetValue("HQ:AMOUNT", row.amount);
        r.SetValue("HQ:AVERAGECOST", avg);
        r.Print("Detail");
        // The journal number in full.
        ctx.Export({row.area, row.vendorJob, std::string(row.description),
                    row.journal ? std::to_string(row.journal) : "0", movement::DateText(row.date, "@d1b"),
                    row.type, q(row.quantity), m(row.amount), m(avg)});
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
