// The inventory history listing's last phase: the rows put in list order and the balances made.
#include "plrin/reports/history_builder.h"

namespace plr::in::reports::history_detail {

History HistoryBuilder::Finish(const HistoryItemPrint& each) {
  HistoryStore& s = *store_;
  // The places in item, location and area order: the items with places in id order, then each
  // item's places by location and area (each text's rank among the store's texts, the same order).
  FileArray<std::uint32_t> rank(s.texts.size(), 0);
  {
    FileArray<std::uint32_t> byText;
    byText.reserve(s.texts.size());
    for (std::uint32_t t = 0; t < s.texts.size(); ++t) byText.push_back(t);
    std::sort(byText.begin(), byText.end(), [&](std::uint32_t a, std::uint32_t b) {
      return s.texts[a] != s.texts[b] ? s.texts[a] < s.texts[b] : a < b;
    });
    for (std::uint32_t r = 0; r < byText.size(); ++r) rank[byText[r]] = r;
  }
  // The listed items by their ids' ranks (the ids differ, so the ranks are the ids' order), each
  // with where its description and unit are among the items' texts; then the item's rank becomes
  // its place among the listed.
  struct Listed {
    std::uint32_t text, at;
    std::uint16_t description, unit;
  };
  FileArray<Listed> listed;
  {
    std::size_t count = 0;
    for (const ItemEntry& entry : items_) count += entry.listed ? 1 : 0;
    listed.reserve(count);
  }
  for (const ItemEntry& entry : items_) {
    if (entry.listed) listed.push_back({entry.text, entry.at, entry.sizes[kDescription], entry.sizes[kUnit]});
  }
  std::sort(listed.begin(), listed.end(),
            [&](const Listed& a, const Listed& b) { return rank[a.text] < rank[b.text]; });
  for (std::uint32_t n = 0; n < listed.size(); ++n) rank[listed[n].text] = n;
  // What only the reading of the items needed goes before the places are put in order.
  ReleaseItems();
  FileArray<std::uint32_t> ranked;
  ranked.reserve(s.places.size());
  for (std::uint32_t p = 0; p < s.places.size(); ++p) ranked.push_back(p);
  std::sort(ranked.begin(), ranked.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Place& x = s.places[a];
    const Place& y = s.places[b];
    if (x.item != y.item) return rank[x.item] < rank[y.item];
    if (x.location != y.location) return rank[x.location] < rank[y.location];
    return rank[x.area] < rank[y.area];
  });
  Release(rank);
  // What only the reading needed goes before the list is made.
  Release(internSlots_);
  Release(placeSlots_);
  Release(placeTexts_);
  Release(keptSlots_);
  Release(vendors_);
  Release(customers_);
  Release(parties_);
  Release(apInvoices_);
  Release(arInvoices_);
  Release(cashSales_);
  Release(journalPeriods_);
  if (s.rows.spilled()) {
    Spill(ranked);
  } else {
    // The rows of each place get their stretch of the list, in the places' order; within a
    // stretch they sort by date and then in the order they were read.
    std::vector<std::size_t> next(s.places.size());
    std::size_t at = 0;
    for (const std::uint32_t p : ranked) {
      next[p] = at;
      at += sums_[p].rows;
    }
    std::vector<std::uint64_t> keys(s.rows.size());
    for (std::uint32_t i = 0; i < s.rows.size(); ++i)
      keys[next[s.rows[i].place]++] = DateKey(s.rows[i].date, i);
    Release(next);
    at = 0;
    for (const std::uint32_t p : ranked) {
      const auto first = keys.begin() + static_cast<std::ptrdiff_t>(at);
      const auto last = first + sums_[p].rows;
      if (!std::is_sorted(first, last)) std::sort(first, last);
      at += sums_[p].rows;
    }
    s.order.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) s.order[i] = static_cast<std::uint32_t>(keys[i]);
    s.listed = keys.size();
  }
  // The balances: consecutive places of one item and location make a location's balance, of one
  // item an item's.
  History out;
  const Limits l = l_;
  out.beforeRange = [l](const HistoryRow& r) { return l.BeforeRange(r.fiscalPeriod, r.date); };
  out.rows = HistoryRows(store_);
  // Handed on, the balances of one item at a time are kept, and the item's description and unit
  // are made for the call alone; kept, they are kept with the history.
  if (!each) {
    out.items.reserve(listed.size());
    out.locations.reserve(ranked.size());  // at most one a place
  }
  std::string itemDescription, itemUnit;
  const std::string& blank = s.texts[0];
  std::size_t at = 0;
  for (std::size_t i = 0, n = 0; i < ranked.size(); ++n) {
    const Place& first = s.places[ranked[i]];
    const Listed& texts = listed[n];
    const std::string_view descriptionText(itemTexts_.data() + texts.at, texts.description);
    const std::string_view unitText(itemTexts_.data() + texts.at + texts.description, texts.unit);
    const std::string& description =
        each ? itemDescription.assign(descriptionText) : s.texts.emplace_back(descriptionText);
    const std::string& unit = each ? itemUnit.assign(unitText) : s.texts.emplace_back(unitText);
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
      lb.rowsFrom = locationFrom;
      lb.rowsTo = at;
      itemSums.Add(locationSums);
    }
    if (itemSums.exact) {
      itemSums.Into(ib);
    } else {
      SumAsDecimals(itemFrom, at, ib);
    }
    ib.rowsFrom = itemFrom;
    ib.rowsTo = at;
    if (each) {
      each(out, ib, out.locations);
      out.items.clear();
      out.locations.clear();
    }
  }
  return out;
}

void HistoryBuilder::Spill(const FileArray<std::uint32_t>& ranked) {
  HistoryStore& s = *store_;
  ListWindows& w = s.windows;
  // Windows of whole places of about a quarter of the rows a history keeps in memory (a place with
  // more rows has a window of its own): a window is loaded while the pages are made, beside what
  // making them holds, and the list is read once from end to end whatever the windows' size.
  const std::size_t window = std::max<std::size_t>(StoredRows::SpillRows() / 4, 1);
  FileArray<std::uint32_t> windowOf(s.places.size(), 0);
  w.placeRows.assign(s.places.size(), 0);
  w.slot.assign(s.places.size(), 0);
  w.places.reserve(ranked.size());
  w.start.push_back(0);
  w.placeFrom.push_back(0);
  std::size_t at = 0, filled = 0;
  for (const std::uint32_t p : ranked) {
    const std::uint32_t rows = sums_[p].rows;
    if (filled > 0 && filled + rows > window) {
      w.start.push_back(at);
      w.placeFrom.push_back(w.places.size());
      filled = 0;
    }
    windowOf[p] = static_cast<std::uint32_t>(w.start.size() - 1);
    w.slot[p] = static_cast<std::uint32_t>(w.places.size() - w.placeFrom.back());
    w.places.push_back(p);
    w.placeRows[p] = rows;
    at += rows;
    filled += rows;
  }
  w.start.push_back(at);
  w.placeFrom.push_back(w.places.size());
  s.listed = at;
  // Each row goes to its window's part of the list's file, in the order read; a window is put in
  // list order when it is loaded.
  const std::size_t windows = w.start.size() - 1;
  constexpr std::size_t kBuffer = 256;  // rows gathered for each window before they are written
  // The windows' rows gathered, kBuffer a window, in one table: as many as the windows, which grow
  // with the lines (a mapped file past a MiB, as the places' tables).
  FileArray<StoredRow> buffers(windows * kBuffer, StoredRow{});
  std::vector<std::uint32_t> gathered(windows);
  std::vector<std::size_t> written(windows);
  w.file.Open();
  const auto flush = [&](std::size_t k) {
    w.file.Write(std::uint64_t{w.start[k] + written[k]} * sizeof(StoredRow), &buffers[k * kBuffer],
                 gathered[k] * sizeof(StoredRow));
    written[k] += gathered[k];
    gathered[k] = 0;
  };
  s.rows.Drain([&](const StoredRow& r, std::size_t) {
    const std::size_t k = windowOf[r.place];
    buffers[k * kBuffer + gathered[k]] = r;
    if (++gathered[k] == kBuffer) flush(k);
  });
  for (std::size_t k = 0; k < windows; ++k) {
    if (gathered[k] != 0) flush(k);
  }
}

void HistoryBuilder::SumAsDecimals(std::size_t from, std::size_t to, HistoryBalance& b) const {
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

}  // namespace plr::in::reports::history_detail
