// The inventory history listing's builder: reads the six sources into the row store and makes the
// balances. Its sources are in history_sources.cpp, its last phase in history_finish.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/datetime.h"
#include "platform/data/view.h"
#include "plrin/reports/history_limits.h"
#include "plrin/reports/history_store.h"
#include "plrin/reports/movement_common.h"
#include "plrin/reports/movement_reports.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/suite.h"
#include "suite/plrdata/globals.h"

namespace plr::in::reports::history_detail {

using data::Status;

// Hash of texts that finds std::string keys by std::string_view.
struct TextHash {
  using is_transparent = void;  // NOLINT(readability-identifier-naming): the standard library's name
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// No description's number.
constexpr std::uint32_t kNotKept = UINT32_MAX;

// What a ticket line's source needs of its ticket.
struct TicketHead {
  bool posted = false;
  core::Date date;
  std::uint32_t fiscalPeriod = 0;
  std::string_view description;
  std::uint32_t kept = kNotKept;  // the number of the description as the store keeps it, when it is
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

// A text's hash for the builder's open-addressed tables (items, texts, descriptions): eight bytes at
// a time, each mixed in, then the whole mixed again so that the low bits the tables use depend on
// every byte. Inline and a few instructions a word: the tables look a text up for most lines.
inline std::size_t TextHashOf(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  const auto mix = [&h](std::uint64_t w) {
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  };
  const auto word = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  if (n >= 8) {
    for (; n > 8; p += 8, n -= 8) mix(word(p));
    mix(word(p + n - 8));  // the last eight bytes, overlapping those before when fewer are left
  } else {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    mix(w);
  }
  h ^= h >> 29;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 32;
  return static_cast<std::size_t>(h);
}

// Two texts are the same (compared inline: the hot loops compare short texts).
inline bool Same(std::string_view a, std::string_view b) {
  return core::SameText(a, b);
}

inline bool Fits64(const Decimal& d) {
  return d.mantissa() >= INT64_MIN && d.mantissa() <= INT64_MAX;
}

// A value at `places` places as a scaled integer (the ticket line's fields hold 15 digits).
inline std::int64_t Scaled(const Decimal& d, int places) {
  return static_cast<std::int64_t>(d.scale() == places ? d.mantissa() : d.Round(places).mantissa());
}

// Ten-thousandths rounded half away from zero to hundredths.
inline std::int64_t Cents(std::int64_t tenThousandths) {
  return (tenThousandths + (tenThousandths < 0 ? -50 : 50)) / 100;
}

// The text in upper case as core::Upper makes it: the text itself when it has nothing to change
// (no ASCII small letter, no two-byte Latin-1 letter), else its upper case in `buffer`.
[[gnu::always_inline]] inline std::string_view UpperView(std::string_view s, std::string& buffer) {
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
    TextSlot(internSlots_, std::string_view()) = 0;
  }

  History Build(const HistoryItemPrint& each = {}) {
    TicketSource();
    if (l_.po) PurchaseOrderSource();
    if (l_.committed) {
      UnpostedInvoiceSource();
      UnpostedCashSource();
    }
    return Finish(each);
  }

 private:
  // An item of the run (28 bytes): its id's number among the store's texts, which is the only copy
  // of the id the run keeps; where its description, unit, location and bin are, one after another
  // in the items' texts; what the sources test of it; the places its lines went to last, the latest
  // first (PlaceOf tries them before its table).
  struct ItemEntry {
    std::uint32_t text = 0;
    std::uint32_t at = 0;
    std::uint32_t recent[2] = {kNotKept, kNotKept};
    std::uint16_t sizes[4] = {};  // ItemText's order
    bool found : 1 = false;
    bool passes : 1 = false;  // category, user-defined and inactive tests
    bool exempt : 1 = false;
    bool bundle : 1 = false;  // INM:AssemblyType 'B': its pick ticket lines moved their components
    bool listed : 1 = false;  // a row went to one of its places
  };
  static_assert(sizeof(ItemEntry) == 28);
  enum ItemText { kDescription, kUnit, kLocation, kBin };

  // The item of a line: lines come in runs of one item (a ticket's bundle, a transfer's two sides),
  // so the last one asked for is tried before the table. The entry answered stays where it is until
  // the next item is kept.
  ItemEntry& Item(std::string_view id) {
    if (lastItem_ != kNotKept && Same(id, lastItemId_)) return items_[lastItem_];
    std::uint32_t n = ItemSlot(id);
    if (n == kNotKept) {
      item_.ItemID = id;
      n = KeepItem(id, itemFile_.TryFetch("KeyItemID") == Status::kOk);
    }
    lastItemId_ = store_->texts[items_[n].text];  // the store's own text, which stays where it is
    lastItem_ = n;
    return items_[n];
  }
  // Keeps an item of the run with what the sources test of it, from the item's buffer when found;
  // answers its number.
  std::uint32_t KeepItem(std::string_view id, bool found) {
    HistoryStore& s = *store_;
    if (items_.size() >= kNotKept / 2) throw std::length_error("the history holds too many items");
    ItemEntry entry;
    if (found) {
      entry.found = true;
      const std::string_view texts[] = {item_.Description.Clip(), item_.Unit.Clip(), item_.Location.Clip(),
                                        UpperView(item_.Bin.Clip(), upper_)};
      if (itemTexts_.size() > UINT32_MAX - 4 * std::size_t{UINT16_MAX})
        throw std::length_error("the items' texts are too long");
      entry.at = static_cast<std::uint32_t>(itemTexts_.size());
      for (int k = 0; k < 4; ++k) {
        // A field's value is a few hundred bytes at most (its width in characters).
        if (texts[k].size() > UINT16_MAX) throw std::length_error("an item's text is too long");
        entry.sizes[k] = static_cast<std::uint16_t>(texts[k].size());
        itemTexts_.append(texts[k].data(), texts[k].size());
      }
      entry.exempt = item_.Exempt != 0;
      entry.bundle = item_.AssemblyType == "B";
      const std::string cat = Clip(item_.Category.str());
      entry.passes = (!l_.categories ||
                      ((l_.catFrom.empty() || cat >= l_.catFrom) && (l_.catTo.empty() || cat <= l_.catTo))) &&
                     PassesUd(l_.itemUd, &item_) && (l_.includeInactive || item_.Active != 0);
    }
    entry.text = static_cast<std::uint32_t>(s.texts.size());
    s.texts.emplace_back(id);
    const auto n = static_cast<std::uint32_t>(items_.size());
    items_.push_back(entry);
    if (items_.size() * 2 > itemSlots_.size()) {
      // Past half full: twice the slots, each item in its new one.
      const std::size_t slots = itemSlots_.size() * 2;
      Release(itemSlots_);
      itemSlots_.assign(slots, kNotKept);
      for (std::uint32_t k = 0; k < items_.size(); ++k) ItemSlotOf(s.texts[items_[k].text]) = k;
    } else {
      ItemSlotOf(id) = n;
    }
    return n;
  }
  // The number of the item with this id, kNotKept when none is kept.
  std::uint32_t ItemSlot(std::string_view id) { return ItemSlotOf(id); }
  // The slot of an item among the items' (open addressing, each slot an item's number): the slot
  // that holds it, else the free one where it goes.
  std::uint32_t& ItemSlotOf(std::string_view id) {
    const HistoryStore& s = *store_;
    const std::size_t mask = itemSlots_.size() - 1;
    for (std::size_t i = TextHashOf(id) & mask;; i = (i + 1) & mask) {
      std::uint32_t& slot = itemSlots_[i];
      if (slot == kNotKept || Same(id, s.texts[items_[slot].text])) return slot;
    }
  }
  // One of an item's texts.
  std::string_view TextOf(const ItemEntry& item, ItemText which) const {
    std::uint32_t at = item.at;
    for (int k = 0; k < which; ++k) at += item.sizes[k];
    return {itemTexts_.data() + at, item.sizes[which]};
  }
  // When every line is read and the lines are no fewer than the items, the items are read once in
  // one pass rather than one by one as their lines come (an item missed there is still fetched).
  void ReadItems(data::FileManager& lines) {
    const std::int64_t count = itemFile_.Records();
    if (count <= 0 || count > lines.Records()) return;
    // The table made once at the file's size.
    items_.reserve(static_cast<std::size_t>(count));
    std::size_t slots = itemSlots_.size();
    while (slots < 2 * static_cast<std::size_t>(count)) slots *= 2;
    if (slots != itemSlots_.size()) {
      Release(itemSlots_);
      itemSlots_.assign(slots, kNotKept);
      for (std::uint32_t k = 0; k < items_.size(); ++k) ItemSlotOf(store_->texts[items_[k].text]) = k;
    }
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
      if (ItemSlot(id) == kNotKept) KeepItem(id, true);
    }
  }

  // The slot of a text among a table's texts (open addressing, each slot a number of the store's
  // texts): the slot that holds it, else the free one where it goes.
  std::uint32_t& TextSlot(FileArray<std::uint32_t>& slots, std::string_view text) {
    const HistoryStore& s = *store_;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = TextHashOf(text) & mask;; i = (i + 1) & mask) {
      std::uint32_t& slot = slots[i];
      if (slot == kNotKept || Same(text, s.texts[slot])) return slot;
    }
  }

  // The number of a location, area, vendor or customer text, kept once.
  std::uint32_t Intern(std::string_view text) {
    HistoryStore& s = *store_;
    std::uint32_t& slot = TextSlot(internSlots_, text);
    if (slot != kNotKept) return slot;
    if (s.texts.size() >= kNotKept) throw std::length_error("the history holds too many texts");
    const auto n = static_cast<std::uint32_t>(s.texts.size());
    s.texts.emplace_back(text);
    slot = n;
    if (++interned_ * 2 > internSlots_.size()) {
      // Past half full: twice the slots, each text in its new one.
      FileArray<std::uint32_t> old(std::move(internSlots_));
      internSlots_.assign(old.size() * 2, kNotKept);
      for (const std::uint32_t t : old) {
        if (t != kNotKept) TextSlot(internSlots_, s.texts[t]) = t;
      }
    }
    return n;
  }

  // The number of a location or area text: the last two asked for are tried before the table (a
  // ticket's lines mostly share them).
  std::uint32_t InternPlaceText(std::string_view text, int which) {
    LastText& last = lastPlaceText_[which];
    if (last.kept && Same(text, last.text)) return last.n;
    last.n = Intern(text);
    last.text.assign(text);
    last.kept = true;
    return last.n;
  }

  // The place of an item at a location and area (the area in upper case), made when new. An item's
  // lines mostly go to one or two places (a transfer's two sides, adjustments in and tickets out), so
  // the two it met last are tried first, by their texts. Others are found by their texts' numbers in
  // an open-addressed table of place numbers, which, as the places themselves, grows with the lines
  // into a mapped scratch file.
  [[gnu::always_inline]] std::uint32_t PlaceOf(ItemEntry& item, std::string_view location,
                                               std::string_view area) {
    for (const std::uint32_t p : item.recent) {
      if (p == kNotKept) break;
      const PlaceTexts& known = placeTexts_[p];
      if (Same(location, known.location) && Same(area, known.area)) return p;
    }
    return FindPlace(item, location, area);
  }
  // PlaceOf through the table (kept apart: the lines that need it are few); the place found becomes
  // the item's latest.
  [[gnu::noinline]] std::uint32_t FindPlace(ItemEntry& item, std::string_view location,
                                            std::string_view area) {
    const std::uint32_t p = TablePlace(item, location, area);
    item.recent[1] = item.recent[0];
    item.recent[0] = p;
    return p;
  }
  std::uint32_t TablePlace(ItemEntry& item, std::string_view location, std::string_view area) {
    HistoryStore& s = *store_;
    const std::uint32_t locationText = InternPlaceText(location, 0), areaText = InternPlaceText(area, 1);
    std::uint32_t& slot = PlaceSlot(item.text, locationText, areaText);
    if (slot != kNotKept) return slot;
    if (s.places.size() >= kNotKept) throw std::length_error("the history holds too many places");
    const auto p = static_cast<std::uint32_t>(s.places.size());
    s.places.push_back({item.text, locationText, areaText});
    placeTexts_.push_back({s.texts[locationText], s.texts[areaText]});
    sums_.emplace_back();
    item.listed = true;
    slot = p;
    if (s.places.size() * 2 > placeSlots_.size()) {
      // Past half full: twice the slots, each place in its new one.
      const std::size_t slots = placeSlots_.size() * 2;
      Release(placeSlots_);
      placeSlots_.assign(slots, kNotKept);
      for (std::uint32_t k = 0; k < s.places.size(); ++k) {
        const Place& known = s.places[k];
        PlaceSlot(known.item, known.location, known.area) = k;
      }
    }
    return p;
  }
  // The slot of a place among the places' (open addressing): the slot that holds it, else the free one
  // where it goes.
  std::uint32_t& PlaceSlot(std::uint32_t item, std::uint32_t location, std::uint32_t area) {
    const HistoryStore& s = *store_;
    std::uint64_t h = (std::uint64_t{item} * 0x9E3779B97F4A7C15ull) ^
                      (std::uint64_t{location} * 0xC2B2AE3D27D4EB4Full) ^
                      (std::uint64_t{area} * 0x165667B19E3779F9ull);
    h ^= h >> 29;
    const std::size_t mask = placeSlots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
      std::uint32_t& slot = placeSlots_[i];
      if (slot == kNotKept) return slot;
      const Place& known = s.places[slot];
      if (known.item == item && known.location == location && known.area == area) return slot;
    }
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
  // Invoices, cash sales and journals kept at most, each kind: a document's lines follow each other
  // in the file, so the table is a cache (a document met again after it was emptied is read again,
  // the same) and does not grow with the lines. A few thousand hold the documents of any stretch of
  // the file where their lines mix, and take a few hundred KiB, whatever the company's length.
  static constexpr std::size_t kDocumentsKept = std::size_t{1} << 12;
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
    if (apInvoices_.size() >= kDocumentsKept) apInvoices_.clear();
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
    if (arInvoices_.size() >= kDocumentsKept) arInvoices_.clear();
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
    std::uint32_t header = detail < cashHeaders_.size() ? cashHeaders_[detail] : kNotKept;
    if (header == kNotKept) {
      // A line the pass did not see (or none was made): its own keyed read.
      cashLine_.DetailID = detail;
      if (cashLineFile_.TryFetch("KeyDetailID") != Status::kOk) return none;
      header = cashLine_.HeaderID;
    }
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
          if (journalPeriods_.size() >= kDocumentsKept) journalPeriods_.clear();
          gl = journalPeriods_.emplace(sale.journal, period).first;
        }
        sale.fiscalPeriod = gl->second;
      }
    }
    if (cashSales_.size() >= kDocumentsKept) cashSales_.clear();
    return cashSales_.emplace(header, std::move(sale)).first->second;
  }

  // Keeps a row: its values rounded to their places, its description's number (Keep),
  // its values in the sums of its place.
  void Add(std::uint32_t place, RowType type, std::uint32_t description, std::uint32_t vendorJob,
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
    AddToSums(place, type, fiscalPeriod, date, q.mantissa(), a.mantissa());
  }
  // The same with the quantity in ten-thousandths and the amount in hundredths.
  void Add(std::uint32_t place, RowType type, std::uint32_t description, std::uint32_t vendorJob,
           core::Date date, std::uint32_t fiscalPeriod, std::uint32_t journal, std::int64_t quantity,
           std::int64_t amount) {
    StoredRow& r = Append(place, type, description, vendorJob, date, fiscalPeriod, journal);
    r.quantity = quantity;
    r.amount = amount;
    AddToSums(place, type, fiscalPeriod, date, quantity, amount);
  }
  StoredRow& Append(std::uint32_t place, RowType type, std::uint32_t description, std::uint32_t vendorJob,
                    core::Date date, std::uint32_t fiscalPeriod, std::uint32_t journal) {
    HistoryStore& s = *store_;
    if (s.rows.size() >= UINT32_MAX) throw std::length_error("the history holds too many rows");
    StoredRow& r = s.rows.Append();
    r.place = place;
    r.type = type & 7u;
    r.vendorJob = vendorJob;
    r.date = date;
    r.fiscalPeriod = fiscalPeriod;
    r.journal = journal;
    r.description = description & (kMaxDescriptions - 1);
    return r;
  }
  void AddToSums(std::uint32_t place, RowType type, std::uint32_t fiscalPeriod, core::Date date,
                 Mantissa quantity, Mantissa amount) {
    Sums& sums = sums_[place];
    ++sums.rows;
    if (type == kUnpostedArInvoice || type == kUnpostedCashRegister) {
      sums.Add(Sums::kCommitted, quantity);
      return;
    }
    if (l_.BeforeRange(fiscalPeriod, date)) {
      sums.Add(Sums::kStartQuantity, quantity);
      sums.Add(Sums::kStartAmount, amount);
    }
    sums.Add(Sums::kEndQuantity, quantity);
    sums.Add(Sums::kEndAmount, amount);
  }

  // The number of a description, kept once in the store's blocks. The lines of a ticket follow each
  // other and most share a text (the one kept last); the others are found among the texts kept so
  // far by their hash (a run's descriptions repeat: few tickets, locations, jobs and invoices make
  // them).
  std::uint32_t Keep(std::string_view text) {
    const HistoryStore& s = *store_;
    if (!s.kept.empty() && Same(text, s.Text(lastKeptText_))) return lastKept_;
    return KeepOther(text);
  }
  // Keep for a text other than the one kept last.
  std::uint32_t KeepOther(std::string_view text);
  // The number of a transfer's description to a job or to equipment, "Transfer To Job <first>
  // <second> (<ticket's description>)": a ticket's lines mostly repeat the last one's fields, and then
  // the text kept for them serves without being made again.
  std::uint32_t TransferText(bool job, std::string_view first, std::string_view second, const TicketHead& t) {
    LastTransfer& last = lastTransfer_;
    if (last.kept != kNotKept && last.job == job && last.ticket == t.kept && Same(first, last.first) &&
        Same(second, last.second)) {
      return last.kept;
    }
    text_.assign(job ? "Transfer To Job " : "Transfer To Equipment ")
        .append(first)
        .append(" ")
        .append(second)
        .append(" (")
        .append(t.description)
        .append(")");
    last.kept = Keep(text_);
    last.job = job;
    last.ticket = t.kept;
    last.first.assign(first);
    last.second.assign(second);
    return last.kept;
  }
  // The slot of `text` among the kept descriptions' (open addressing, each slot a description's
  // number): the slot that holds it, else the free one where it goes.
  std::uint32_t& KeptSlot(std::string_view text);

  // --- posted ticket lines: pick tickets, adjustments, transfers, A/P, A/R, cash register ---
  void TicketSource();

  // The tickets of the file, read once in file order and kept by id.
  void ReadTickets(data::FileManager& tickets, pd::INTICKETRecord& ticket);
  // A line's ticket; one the first reading did not see (added since, or none) is fetched once.
  TicketHead TicketOf(std::uint32_t id, data::FileManager& tickets, pd::INTICKETRecord& ticket) {
    std::uint32_t n = id < ticketSlots_.size() ? ticketSlots_[id] : 0;
    if (n == 0 && !ticketIndex_.empty()) {
      const auto it = std::lower_bound(ticketIndex_.begin(), ticketIndex_.end(), id,
                                       [](const TicketAt& t, std::uint32_t v) { return t.id < v; });
      if (it != ticketIndex_.end() && it->id == id) n = it->n + 1;
    }
    const KeptTicket& t = n != 0 ? kept_[n - 1] : FetchedTicket(id, tickets, ticket);
    return {t.posted, t.date, t.fiscalPeriod, store_->Text(store_->kept[t.description]), t.description};
  }

  void TicketLine(const pd::INTKDETRecord& d, const TicketHead& t);

  // --- purchase order lines received, not yet invoiced ---
  void PurchaseOrderSource();

  // A line of an unposted sale commits its quantity at its item and location, when those are reported.
  void AddCommittedSale(std::string_view item, std::string_view location, std::string_view bin,
                        core::Date date, std::uint32_t vendorJob, RowType type, const Decimal& quantity,
                        std::string_view description);

  // --- committed: unposted receivables invoices ---
  void UnpostedInvoiceSource();

  // --- committed: unposted cash sales ---
  void UnpostedCashSource();

  // The sales of the posted cash sale lines, read in one pass when every line is read: a keyed read
  // a line costs about twenty rows of a pass.
  void ReadCashLines(data::FileManager& lines);

  // Gives the items' table back.
  void ReleaseItems() {
    Release(items_);
    Release(itemSlots_);
    lastItem_ = kNotKept;
  }

  // Puts the rows in list order and makes the balances.
  History Finish(const HistoryItemPrint& each);
  // The list of spilled rows: the places (in list order, `ranked`) cut into windows, each window's
  // rows written to its part of a scratch file.
  void Spill(const FileArray<std::uint32_t>& ranked);

  // The sums of list rows [from, to) added as decimals in list order, for sums past 38 digits (a
  // decimal sum then drops places).
  void SumAsDecimals(std::size_t from, std::size_t to, HistoryBalance& b) const;

  const Limits& l_;
  const std::function<void()>& tick_;
  std::shared_ptr<HistoryStore> store_;
  FileArray<Sums> sums_;            // per place
  std::string text_, key_, upper_;  // a description, a key being made, an area in upper case
  FileArray<char> itemTexts_;       // the items' texts (ItemEntry), one after another
  std::uint32_t lastKept_ = 0;      // the description kept last (Keep)
  std::uint64_t lastKeptText_ = 0;  // where its text is
  // The transfer to a job or to equipment whose description was kept last (TransferText): its kind,
  // its two fields, its ticket's description's number and its own.
  struct LastTransfer {
    bool job = false;
    std::string first, second;
    std::uint32_t ticket = kNotKept, kept = kNotKept;
  };
  LastTransfer lastTransfer_;
  FileArray<std::uint32_t> keptSlots_ = FileArray<std::uint32_t>(1024, kNotKept);  // Keep's table
  // A ticket as the lines' pass keeps it: its description's number as the rows keep theirs (a line
  // with no text of its own has it as it is), 12 bytes.
  struct KeptTicket {
    std::uint32_t description = 0;
    core::Date date;
    std::uint16_t fiscalPeriod = 0;  // INT:FiscalPeriod's width
    bool posted = false;
  };
  KeptTicket KeepTicket(const pd::INTICKETRecord& ticket);
  const KeptTicket& FetchedTicket(std::uint32_t id, data::FileManager& tickets, pd::INTICKETRecord& ticket);
  // A ticket's number in kept_ by its id, where the ids are too sparse for a table.
  struct TicketAt {
    std::uint32_t id = 0, n = 0;
  };
  FileArray<KeptTicket> kept_;                             // tickets read
  FileArray<std::uint32_t> ticketSlots_;                   // by id: 1 + the number in kept_, 0 none
  FileArray<TicketAt> ticketIndex_;                        // by id (sorted), where there is no table
  std::unordered_map<std::uint32_t, KeptTicket> fetched_;  // tickets the reading did not see
  pd::INMASTERRecord item_;
  data::FileManager itemFile_{pd::INMASTERSchema(), item_};
  pd::INSERIALRecord serialRec_;
  pd::INSERIALRecord& serial_ = serialRec_;
  data::FileManager serialFile_{pd::INSERIALSchema(), serialRec_};
  FileArray<ItemEntry> items_;                                                     // the run's items
  FileArray<std::uint32_t> itemSlots_ = FileArray<std::uint32_t>(1024, kNotKept);  // Item's table
  std::string_view lastItemId_;  // the item Item() answered last (its id in the store), and its number
  std::uint32_t lastItem_ = kNotKept;
  // The location, area, vendor and customer texts kept (Intern), by their numbers among the store's.
  FileArray<std::uint32_t> internSlots_ = FileArray<std::uint32_t>(64, kNotKept);
  std::size_t interned_ = 1;  // the blank text is among them
  FileArray<std::uint32_t> placeSlots_ = FileArray<std::uint32_t>(1024, kNotKept);  // PlaceOf's table
  // Each place's location and area as PlaceOf compares them: views of the store's texts, which stay
  // where they are.
  struct PlaceTexts {
    std::string_view location, area;
  };
  FileArray<PlaceTexts> placeTexts_;
  struct LastText {
    std::string text;
    std::uint32_t n = 0;
    bool kept = false;
  };
  LastText lastPlaceText_[2];  // the location and the area PlaceOf interned last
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
  // The sale of each posted cash sale line by the line's id (ReadCashLines), kNotKept for none.
  FileArray<std::uint32_t> cashHeaders_;
  std::unordered_map<std::uint32_t, std::uint32_t> journalPeriods_;
};

}  // namespace plr::in::reports::history_detail
