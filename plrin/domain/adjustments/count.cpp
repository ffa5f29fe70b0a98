#include "plrin/domain/adjustments/count.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using data::Status;

namespace {

// A hash of a text's bytes, eight at a time.
std::uint64_t HashText(std::string_view s) {
  std::uint64_t h = s.size() * 0x9E3779B97F4A7C15ULL;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
  }
  if (i < s.size()) {
    std::uint64_t w = 0;
    std::memcpy(&w, s.data() + i, s.size() - i);
    h = (h ^ w) * 0x94D049BB133111EBULL;
  }
  // Every bit of the words reaches the low bits a table uses.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  return h;
}

// Texts found by their bytes: an open-addressed table of numbers (no node per text); `textOf`
// gives the text of a number.
template <class TextOf>
class TextIndex {
 public:
  explicit TextIndex(TextOf textOf, std::size_t expected = 8) : textOf_(textOf) { Resize(expected); }
  std::optional<std::uint32_t> Find(std::string_view text) const {
    for (std::size_t at = HashText(text) & mask_; slots_[at] != kEmpty; at = (at + 1) & mask_) {
      if (textOf_(slots_[at]) == text) return slots_[at];
    }
    return std::nullopt;
  }
  // Adds a number whose text the table does not hold yet.
  void Add(std::uint32_t n) {
    if (2 * (count_ + 1) > slots_.size()) {
      const std::vector<std::uint32_t> old = std::move(slots_);
      Resize(old.size());
      for (std::uint32_t o : old) {
        if (o != kEmpty) Put(o);
      }
    }
    Put(n);
    ++count_;
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  void Resize(std::size_t expected) {
    std::size_t size = 16;
    while (size < 2 * expected) size *= 2;
    slots_.assign(size, kEmpty);
    mask_ = size - 1;
  }
  void Put(std::uint32_t n) {
    std::size_t at = HashText(textOf_(n)) & mask_;
    while (slots_[at] != kEmpty) at = (at + 1) & mask_;
    slots_[at] = n;
  }
  TextOf textOf_;
  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

// The locations and areas of the list, each text once, numbered as first seen.
class PlaceTable {
 public:
  explicit PlaceTable(std::vector<std::string>& texts) : texts_(texts), numbers_(TextOf{&texts}) {}
  std::uint32_t Number(std::string_view text) {
    if (auto n = numbers_.Find(text)) return *n;
    const auto n = static_cast<std::uint32_t>(texts_.size());
    texts_.emplace_back(text);
    numbers_.Add(n);
    return n;
  }
  // The number of a text already seen, or none.
  std::optional<std::uint32_t> Find(std::string_view text) const { return numbers_.Find(text); }
  // Each number's rank in text order: comparing ranks compares the texts.
  std::vector<std::uint32_t> Ranks() const {
    std::vector<std::uint32_t> order(texts_.size());
    std::iota(order.begin(), order.end(), 0U);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return texts_[a] < texts_[b]; });
    std::vector<std::uint32_t> rank(texts_.size());
    for (std::uint32_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
    return rank;
  }

 private:
  struct TextOf {
    const std::vector<std::string>* texts;
    std::string_view operator()(std::uint32_t n) const { return (*texts)[n]; }
  };
  std::vector<std::string>& texts_;
  TextIndex<TextOf> numbers_;
};

// The first 24 bytes of an id as three numbers that compare as the bytes do (zeros past its end).
struct IdKey {
  std::uint64_t word[3] = {0, 0, 0};
  std::uint32_t item = 0;
};
IdKey KeyOf(std::string_view s, std::uint32_t item) {
  IdKey k;
  k.item = item;
  unsigned char bytes[24] = {};
  std::memcpy(bytes, s.data(), std::min<std::size_t>(s.size(), sizeof bytes));
  for (int w = 0; w < 3; ++w) {
    std::uint64_t v = 0;
    for (int b = 0; b < 8; ++b) v = (v << 8) | bytes[w * 8 + b];
    k.word[w] = v;
  }
  return k;
}

}  // namespace

std::size_t CountList::OwnBytes() const {
  std::size_t bytes = rows.capacity() * sizeof(CountRow) + items_.capacity() * sizeof(ItemEntry) +
                      texts_.capacity() + places_.capacity() * sizeof(std::string) +
                      edits_.capacity() * sizeof(CountFigures);
  for (const std::string& p : places_) {
    if (p.capacity() > 15) bytes += p.capacity() + 1;
  }
  return bytes;
}

CountList BuildCountList(const TicketFileSet& set) {
  CountList out;
  const char letter = CompanyCostingLetter();
  PlaceTable places(out.places_);

  // The items counted (one pass over INMASTER, not exempt), their texts one after another in one
  // buffer; the default place of each kept for an item without stock rows.
  struct Counted {
    CountList::ItemEntry entry;
    std::uint32_t location = 0;
    std::uint32_t bin = 0;
  };
  std::vector<Counted> counted;
  {
    pd::INMASTERRecord rec;
    data::FileManager file(pd::INMASTERSchema(), rec, "INMaster");
    const auto records = static_cast<std::size_t>(std::max<std::int64_t>(file.Records(), 0));
    counted.reserve(records);
    out.texts_.reserve(records * 64);  // grown as needed, cut to size below
    auto keep = [&](const std::string& text) {
      CountList::Span s{static_cast<std::uint32_t>(out.texts_.size()),
                        static_cast<std::uint32_t>(text.size())};
      out.texts_.append(text);
      return s;
    };
    data::View view(file);
    const bool standard = letter == 'S';
    view.Fields({"INM:ItemID", "INM:Description", "INM:Category", "INM:Unit", "INM:Location", "INM:Bin",
                 "INM:Exempt", standard ? "INM:StandardCost" : "INM:AverageCost", "INM:Serialized"});
    if (view.Open() == Status::kOk) {
      while (view.TryNext() == Status::kOk) {
        if (rec.Exempt != 0) continue;
        Counted& c = counted.emplace_back();
        c.entry.id = keep(rec.ItemID.str());
        c.entry.description = keep(rec.Description.str());
        c.entry.category = keep(rec.Category.str());
        c.entry.unit = keep(rec.Unit.str());
        c.entry.serialized = rec.Serialized != 0;
        c.entry.unitCost = core::Decimal::FromDouble(standard ? rec.StandardCost : rec.AverageCost, 4);
        c.location = places.Number(rec.Location.str());
        c.bin = places.Number(rec.Bin.str());
      }
    }
  }
  if (out.texts_.capacity() > out.texts_.size() + out.texts_.size() / 4) out.texts_.shrink_to_fit();
  const auto itemCount = static_cast<std::uint32_t>(counted.size());
  auto idOf = [&](std::uint32_t n) { return out.Text(counted[n].entry.id); };

  // The items in id order (by the ids' first 24 bytes, then whole); the list numbers them so.
  std::vector<std::uint32_t> byId(itemCount);
  {
    std::vector<IdKey> keys(itemCount);
    for (std::uint32_t n = 0; n < itemCount; ++n) keys[n] = KeyOf(idOf(n), n);
    auto before = [&](const IdKey& a, const IdKey& b) {
      for (int w = 0; w < 3; ++w) {
        if (a.word[w] != b.word[w]) return a.word[w] < b.word[w];
      }
      return idOf(a.item) < idOf(b.item);
    };
    if (!std::is_sorted(keys.begin(), keys.end(), before)) std::sort(keys.begin(), keys.end(), before);
    for (std::uint32_t r = 0; r < itemCount; ++r) byId[r] = keys[r].item;
  }
  std::vector<std::uint32_t> rankOf(itemCount);
  for (std::uint32_t r = 0; r < itemCount; ++r) rankOf[byId[r]] = r;
  TextIndex ids(idOf, itemCount);
  for (std::uint32_t n = 0; n < itemCount; ++n) ids.Add(n);

  // Every stock row of an item counted (one pass over INITEM, in file order): its item's rank and
  // its place's numbers.
  struct StockRow {
    std::uint32_t rank = 0;
    std::uint32_t location = 0;
    std::uint32_t bin = 0;
    core::Decimal quantity;
  };
  std::vector<StockRow> stock;
  std::vector<std::uint32_t> firstOf(itemCount + 1, 0);  // a rank's rows start here in byPlace
  {
    pd::INITEMRecord rec;
    data::FileManager file(pd::INITEMSchema(), rec, "INItem");
    stock.reserve(static_cast<std::size_t>(std::max<std::int64_t>(file.Records(), 0)));
    data::View view(file);
    view.Fields({"INI:ItemID", "INI:LocationID", "INI:BinID", "INI:Quantity"});
    if (view.Open() == Status::kOk) {
      while (view.TryNext() == Status::kOk) {
        const std::optional<std::uint32_t> item = ids.Find(rec.ItemID.str());
        if (!item) continue;  // an item not counted
        const std::uint32_t rank = rankOf[*item];
        stock.push_back(
            {rank, places.Number(rec.LocationID.str()), places.Number(rec.BinID.str()), rec.Quantity});
        ++firstOf[rank + 1];
      }
    }
  }
  // The stock rows grouped by their item's rank, then each item's few rows by location and area.
  std::partial_sum(firstOf.begin(), firstOf.end(), firstOf.begin());
  std::vector<std::uint32_t> byPlace(stock.size());
  {
    std::vector<std::uint32_t> next(firstOf.begin(), firstOf.end() - 1);
    for (std::uint32_t i = 0; i < stock.size(); ++i) byPlace[next[stock[i].rank]++] = i;
  }
  const std::vector<std::uint32_t> placeRank = places.Ranks();
  auto placeBefore = [&](std::uint32_t x, std::uint32_t y) {
    return std::pair(placeRank[stock[x].location], placeRank[stock[x].bin]) <
           std::pair(placeRank[stock[y].location], placeRank[stock[y].bin]);
  };
  for (std::uint32_t r = 0; r < itemCount; ++r) {
    auto from = byPlace.begin() + firstOf[r], to = byPlace.begin() + firstOf[r + 1];
    // Insertion: an item has a few rows.
    for (auto i = from + (from == to ? 0 : 1); i < to; ++i) {
      const std::uint32_t v = *i;
      auto j = i;
      for (; j != from && placeBefore(v, *(j - 1)); --j) *j = *(j - 1);
      *j = v;
    }
  }

  // Places an unposted adjustment of this set touches, as the list's numbers: those rows are left
  // out. A place whose item, location or area the list does not hold matches no row.
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> touched;
  std::vector<bool> itemTouched(itemCount, false);
  {
    TicketFiles files(set);
    for (const StockPlace& t : UnpostedAdjustmentPlaces(files)) {
      const auto item = ids.Find(t.item);
      const auto location = places.Find(t.location);
      const auto bin = places.Find(t.bin);
      if (!item || !location || !bin) continue;
      touched.emplace_back(rankOf[*item], *location, *bin);
      itemTouched[rankOf[*item]] = true;
    }
  }
  std::sort(touched.begin(), touched.end());

  // The items' entries in id order, then one row per stock row of each item, or one at its default
  // place, in the list's order, each made once in place.
  out.items_.reserve(itemCount);
  for (std::uint32_t r = 0; r < itemCount; ++r) out.items_.push_back(counted[byId[r]].entry);
  std::size_t rows = 0;
  for (std::uint32_t r = 0; r < itemCount; ++r)
    rows += std::max<std::uint32_t>(firstOf[r + 1] - firstOf[r], 1);
  out.rows.reserve(rows);
  auto add = [&](std::uint32_t rank, std::uint32_t location, std::uint32_t bin,
                 const core::Decimal& quantity) {
    if (itemTouched[rank] &&
        std::binary_search(touched.begin(), touched.end(), std::tuple(rank, location, bin))) {
      out.omitted = true;
      return;
    }
    CountRow& row = out.rows.emplace_back();
    row.current = quantity;
    row.item = rank;
    row.location = location;
    row.bin = bin;
  };
  for (std::uint32_t r = 0; r < itemCount; ++r) {
    if (firstOf[r] == firstOf[r + 1]) {
      const Counted& c = counted[byId[r]];
      add(r, c.location, c.bin, core::Decimal());
      continue;
    }
    for (std::uint32_t p = firstOf[r]; p < firstOf[r + 1]; ++p) {
      const StockRow& s = stock[byPlace[p]];
      add(r, s.location, s.bin, s.quantity);
    }
  }
  return out;
}

void EnterCount(CountFigures& row, const core::Decimal& counted) {
  // A count is held as its field holds it: 4 places, so a difference below them is no difference.
  row.counted = counted.Round(4);
  row.adjustment = row.counted - row.current;
}

CountReview ReviewCount(const CountList& list) {
  CountReview r;
  for (const CountRow& row : list.rows) {
    if (row.edited == 0) continue;
    const CountFigures f = list.Figures(row);
    if (f.adjustment.IsZero()) continue;
    r.anyAdjustment = true;
    if (list.Serialized(row)) {
      r.serialized.push_back(&row);
      continue;
    }
    if (f.MissingCost()) r.missingCost.push_back(&row);
    StockLevel now = ReadStock(list.Place(row));
    if (!(now.onHand == row.current)) r.changed.push_back(&row);
  }
  return r;
}

Question MissingCostQuestion(const CountList& list, const std::vector<const CountRow*>& rows) {
  Question q;
  if (rows.empty()) return q;
  std::string names;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == 30) {
      names += "|etc.";
      break;
    }
    names += "|(";
    names += list.Item(*rows[i]);
    names += ") ";
    names += list.Description(*rows[i]);
  }
  if (rows.size() == 1) {
    q.title = "Enter Unit Cost";
    q.text =
        "The following item has been selected to receive an additive|adjustment; however, no unit cost has "
        "been entered.|" +
        names + "||Would you like to enter that unit cost now?";
  } else {
    q.title = "Enter Unit Costs";
    q.text = "The following " + std::to_string(rows.size()) +
             " items have been selected to receive additive|" +
             "adjustments; however, no unit costs have been entered.|" + names +
             "||Would you like to enter unit costs now?";
  }
  return q;
}

std::string CountNotice(const CountList& list, const CountReview& review) {
  auto place = [&](const CountRow& r) {
    std::string s = "|(";
    s += list.Item(r);
    s += ") ";
    s += list.Location(r);
    s += " / ";
    s += list.Bin(r);
    return s;
  };
  std::string text;
  if (!review.serialized.empty()) {
    text += "Serialized item: enter its adjustment in the adjustment form.|";
    for (std::size_t i = 0; i < review.serialized.size() && i < 30; ++i) {
      text += place(*review.serialized[i]);
    }
    if (review.serialized.size() > 30) text += "|etc.";
  }
  if (!review.changed.empty()) {
    if (!text.empty()) text += "||";
    text += "The quantity on hand has changed since the list was built for:|";
    for (std::size_t i = 0; i < review.changed.size() && i < 30; ++i) {
      text += place(*review.changed[i]);
    }
    if (review.changed.size() > 30) text += "|etc.";
    text += "||The adjustments are taken against the current quantities.";
  }
  return text;
}

AdjustmentOutcome CreateCountAdjustments(const TicketFileSet& set, CountList& list, core::Date date,
                                         int& created) {
  created = 0;
  if (auto refused = ReadOnlyRefusal()) return *refused;
  TicketFiles files(set);
  // The activity rows are written with the adjustments they record, in the same transaction.
  pd::USERLOGRecord logRow;
  data::FileManager log(pd::USERLOGSchema(), logRow, "UserLog");
  data::Transaction tx({files.Headers(), files.Lines(), log}, std::chrono::milliseconds(5000));
  if (!tx.Started()) return NotStarted(tx);
  AdjustmentOutcome o;
  pd::INMASTERRecord item;
  data::FileManager items(pd::INMASTERSchema(), item, "INMaster");
  std::vector<std::size_t> done;
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    const CountRow& row = list.rows[i];
    if (row.edited == 0) continue;
    const CountFigures f = list.Figures(row);
    if (f.adjustment.IsZero() || list.Serialized(row)) continue;
    const StockPlace place = list.Place(row);
    // Held to 4 places: a difference below them creates no adjustment.
    const core::Decimal difference = f.counted.Round(4) - ReadStock(place).onHand.Round(4);
    if (difference.IsZero()) continue;
    // A difference, or its value (unit cost x difference), too wide for the line's fields refuses
    // the creation before anything is built of it.
    if (const std::string refused = AdjustmentAmountsRefusal(difference, f.unitCost); !refused.empty()) {
      o.kind = AdjustmentOutcome::kRefused;
      o.title = "Adjustments Not Created";
      o.message = "The adjustment of item " + place.item + " at " + place.location + "/" + place.bin +
                  " cannot be stored: " + refused + ".|No adjustments were created.";
      return o;
    }
    items.Clear();
    item.ItemID = place.item;
    (void)items.TryFetch("KeyItemID");
    TicketHeader h;
    h.UserID = pd::USERID.str();
    h.Date = date;
    h.Description = core::Text<50>("Physical Count - " + item.Description.str()).str();
    TicketLine l;
    l.ItemID = place.item;
    l.Account = item.GLAccount.str();
    l.ValueType = std::string(kOffsetAccount);
    if (difference < core::Decimal(0)) {
      l.Type = std::string(kAdjustRemove);
      l.LocationFrom = place.location;
      l.BinFrom = place.bin;
      l.Quantity = difference.Abs();
      l.ExtQuantity = difference.Abs();
    } else {
      l.Type = std::string(kAdjustAdd);
      l.LocationTo = place.location;
      l.BinTo = place.bin;
      l.Quantity = difference;
      l.ExtQuantity = difference;
      l.UnitCost = f.unitCost.ToDouble();
      l.NetSalesPrice = (f.unitCost * difference).Round(4);
    }
    Status s = InsertAdjustmentIn(files, h, l);
    if (s != Status::kOk) {
      o.kind = AdjustmentOutcome::kFailed;
      o.error = data::LastError();
      o.title = "Adjustments Not Created";
      o.message = "The adjustment of item " + place.item +
                  " could not be stored: " + std::string(data::ErrorText(static_cast<int>(s))) +
                  "|No adjustments were created.";
      return o;
    }
    done.push_back(i);
    LogAdjustmentActivity("Added adjustment: " + h.Description.str());
  }
  if (tx.Commit() != Status::kOk) {
    o = LastErrorOutcome();
    o.message += "|No adjustments were created.";
    return o;
  }
  for (std::size_t i : done) {
    CountFigures& f = list.Edit(list.rows[i]);
    f.counted = 0;
    f.adjustment = 0;
  }
  created = static_cast<int>(done.size());
  return o;
}

}  // namespace plr::in::domain
