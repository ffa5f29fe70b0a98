#include "plrin/domain/adjustments/count.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using data::Status;

namespace {

// A stock row as the list needs it.
struct StockRow {
  std::string item;
  std::string location;
  std::string bin;
  core::Decimal quantity;
};

// An item the list counts (not exempt), with what each of its rows repeats.
struct CountedItem {
  std::string id;
  std::string description;
  std::string category;
  std::string unit;
  std::string location;  // the default place of an item without stock rows
  std::string bin;
  core::Decimal unitCost;
  bool serialized = false;
};

bool PlaceBefore(const StockPlace& a, const StockPlace& b) {
  return std::tie(a.item, a.location, a.bin) < std::tie(b.item, b.location, b.bin);
}

}  // namespace

CountList BuildCountList(const TicketFileSet& set) {
  CountList out;
  const char letter = CompanyCostingLetter();

  // Every stock row (one pass over INITEM, in file order).
  std::vector<StockRow> stock;
  {
    pd::INITEMRecord rec;
    data::FileManager file(pd::INITEMSchema(), rec, "INItem");
    stock.reserve(static_cast<std::size_t>(std::max<std::int64_t>(file.Records(), 0)));
    data::View view(file);
    view.Fields({"INI:ItemID", "INI:LocationID", "INI:BinID", "INI:Quantity"});
    if (view.Open() == Status::kOk) {
      while (view.TryNext() == Status::kOk) {
        stock.push_back({rec.ItemID.str(), rec.LocationID.str(), rec.BinID.str(), rec.Quantity});
      }
    }
  }
  // The items counted (one pass over INMASTER), then in id order.
  std::vector<CountedItem> items;
  {
    pd::INMASTERRecord rec;
    data::FileManager file(pd::INMASTERSchema(), rec, "INMaster");
    items.reserve(static_cast<std::size_t>(std::max<std::int64_t>(file.Records(), 0)));
    data::View view(file);
    const bool standard = letter == 'S';
    view.Fields({"INM:ItemID", "INM:Description", "INM:Category", "INM:Unit", "INM:Location", "INM:Bin",
                 "INM:Exempt", standard ? "INM:StandardCost" : "INM:AverageCost", "INM:Serialized"});
    if (view.Open() == Status::kOk) {
      while (view.TryNext() == Status::kOk) {
        if (rec.Exempt != 0) continue;
        items.push_back({rec.ItemID.str(), rec.Description.str(), rec.Category.str(), rec.Unit.str(),
                         rec.Location.str(), rec.Bin.str(),
                         core::Decimal::FromDouble(standard ? rec.StandardCost : rec.AverageCost, 4),
                         rec.Serialized != 0});
      }
    }
  }
  // The items by id; the rows themselves do not move.
  std::vector<std::uint32_t> byId(items.size());
  std::iota(byId.begin(), byId.end(), 0U);
  std::sort(byId.begin(), byId.end(),
            [&](std::uint32_t x, std::uint32_t y) { return items[x].id < items[y].id; });
  // The stock rows grouped by their item's place in that order (a stock row of an item not counted
  // belongs to none), then each item's rows by location and area: the list's order, by buckets
  // instead of comparing whole rows.
  std::vector<std::uint32_t> firstOf(items.size() + 1, 0);  // an item's rows start here in byPlace
  std::vector<std::uint32_t> byPlace;
  {
    std::unordered_map<std::string_view, std::uint32_t> rank;
    rank.reserve(items.size());
    for (std::uint32_t r = 0; r < byId.size(); ++r) rank.emplace(items[byId[r]].id, r);
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> rankOf(stock.size(), kNone);
    for (std::size_t i = 0; i < stock.size(); ++i) {
      if (auto it = rank.find(stock[i].item); it != rank.end()) {
        rankOf[i] = it->second;
        ++firstOf[it->second + 1];
      }
    }
    std::partial_sum(firstOf.begin(), firstOf.end(), firstOf.begin());
    byPlace.resize(firstOf.back());
    std::vector<std::uint32_t> next(firstOf.begin(), firstOf.end() - 1);
    for (std::uint32_t i = 0; i < stock.size(); ++i) {
      if (rankOf[i] != kNone) byPlace[next[rankOf[i]]++] = i;
    }
  }
  for (std::size_t r = 0; r < items.size(); ++r) {
    std::sort(byPlace.begin() + firstOf[r], byPlace.begin() + firstOf[r + 1],
              [&](std::uint32_t x, std::uint32_t y) {
                return std::tie(stock[x].location, stock[x].bin) < std::tie(stock[y].location, stock[y].bin);
              });
  }

  // Places an unposted adjustment of this set touches, in the list's order: those rows are left out.
  std::vector<StockPlace> touched;
  {
    TicketFiles files(set);
    touched = UnpostedAdjustmentPlaces(files);
  }
  std::sort(touched.begin(), touched.end(), PlaceBefore);
  auto isTouched = [&](const std::string& item, const std::string& location, const std::string& bin) {
    if (touched.empty()) return false;
    const auto it = std::partition_point(touched.begin(), touched.end(), [&](const StockPlace& t) {
      return std::tie(t.item, t.location, t.bin) < std::tie(item, location, bin);
    });
    return it != touched.end() && it->item == item && it->location == location && it->bin == bin;
  };

  // One row per stock row of each item, or one at its default place, in the list's order, each made
  // once in place; the texts of a stock row, and of an item at its last row, are moved into it.
  std::size_t rows = 0;
  for (std::size_t r = 0; r < items.size(); ++r)
    rows += std::max<std::size_t>(firstOf[r + 1] - firstOf[r], 1);
  out.rows.reserve(rows);
  auto add = [&](CountedItem& item, bool last, std::string&& location, std::string&& bin,
                 const core::Decimal& quantity) {
    if (isTouched(item.id, location, bin)) {
      out.omitted = true;
      return;
    }
    CountRow& row = out.rows.emplace_back();
    row.location = std::move(location);
    row.bin = std::move(bin);
    if (last) {
      row.item = std::move(item.id);
      row.description = std::move(item.description);
      row.category = std::move(item.category);
      row.unit = std::move(item.unit);
    } else {
      row.item = item.id;
      row.description = item.description;
      row.category = item.category;
      row.unit = item.unit;
    }
    row.current = quantity;
    row.counted = quantity;
    row.unitCost = item.unitCost;
    row.serialized = item.serialized;
  };
  for (std::size_t r = 0; r < items.size(); ++r) {
    CountedItem& item = items[byId[r]];
    if (firstOf[r] == firstOf[r + 1]) {
      add(item, true, std::move(item.location), std::move(item.bin), core::Decimal());
      continue;
    }
    for (std::uint32_t p = firstOf[r]; p < firstOf[r + 1]; ++p) {
      StockRow& s = stock[byPlace[p]];
      add(item, p + 1 == firstOf[r + 1], std::move(s.location), std::move(s.bin), s.quantity);
    }
  }
  return out;
}

void EnterCount(CountRow& row, const core::Decimal& counted) {
  // A count is held as its field holds it: 4 places, so a difference below them is no difference.
  row.counted = counted.Round(4);
  row.adjustment = row.counted - row.current;
}

CountReview ReviewCount(const std::vector<CountRow>& rows) {
  CountReview r;
  for (const CountRow& row : rows) {
    if (row.adjustment.IsZero()) continue;
    r.anyAdjustment = true;
    if (row.serialized) {
      r.serialized.push_back(&row);
      continue;
    }
    if (row.MissingCost()) r.missingCost.push_back(&row);
    StockLevel now = ReadStock({row.item, row.location, row.bin});
    if (!(now.onHand == row.current)) r.changed.push_back(&row);
  }
  return r;
}

Question MissingCostQuestion(const std::vector<const CountRow*>& rows) {
  Question q;
  if (rows.empty()) return q;
  std::string list;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == 30) {
      list += "|etc.";
      break;
    }
    list += "|(" + rows[i]->item + ") " + rows[i]->description;
  }
  if (rows.size() == 1) {
    q.title = "Enter Unit Cost";
    q.text =
        "The following item has been selected to receive an additive|adjustment; however, no unit cost has "
        "been entered.|" +
        list + "||Would you like to enter that unit cost now?";
  } else {
    q.title = "Enter Unit Costs";
    q.text = "The following " + std::to_string(rows.size()) +
             " items have been selected to receive additive|" +
             "adjustments; however, no unit costs have been entered.|" + list +
             "||Would you like to enter unit costs now?";
  }
  return q;
}

std::string CountNotice(const CountReview& review) {
  std::string text;
  if (!review.serialized.empty()) {
    text += "Serialized item: enter its adjustment in the adjustment form.|";
    for (std::size_t i = 0; i < review.serialized.size() && i < 30; ++i) {
      const CountRow& r = *review.serialized[i];
      text += "|(" + r.item + ") " + r.location + " / " + r.bin;
    }
    if (review.serialized.size() > 30) text += "|etc.";
  }
  if (!review.changed.empty()) {
    if (!text.empty()) text += "||";
    text += "The quantity on hand has changed since the list was built for:|";
    for (std::size_t i = 0; i < review.changed.size() && i < 30; ++i) {
      const CountRow& r = *review.changed[i];
      text += "|(" + r.item + ") " + r.location + " / " + r.bin;
    }
    if (review.changed.size() > 30) text += "|etc.";
    text += "||The adjustments are taken against the current quantities.";
  }
  return text;
}

AdjustmentOutcome CreateCountAdjustments(const TicketFileSet& set, std::vector<CountRow>& rows,
                                         core::Date date, int& created) {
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
  for (std::size_t i = 0; i < rows.size(); ++i) {
    CountRow& row = rows[i];
    if (row.adjustment.IsZero() || row.serialized) continue;
    // Held to 4 places: a difference below them creates no adjustment.
    const core::Decimal difference =
        row.counted.Round(4) - ReadStock({row.item, row.location, row.bin}).onHand.Round(4);
    if (difference.IsZero()) continue;
    // A difference, or its value (unit cost x difference), too wide for the line's fields refuses
    // the creation before anything is built of it.
    if (const std::string refused = AdjustmentAmountsRefusal(difference, row.unitCost); !refused.empty()) {
      o.kind = AdjustmentOutcome::kRefused;
      o.title = "Adjustments Not Created";
      o.message = "The adjustment of item " + row.item + " at " + row.location + "/" + row.bin +
                  " cannot be stored: " + refused + ".|No adjustments were created.";
      return o;
    }
    items.Clear();
    item.ItemID = row.item;
    (void)items.TryFetch("KeyItemID");
    TicketHeader h;
    h.UserID = pd::USERID.str();
    h.Date = date;
    h.Description = core::Text<50>("Physical Count - " + item.Description.str()).str();
    TicketLine l;
    l.ItemID = row.item;
    l.Account = item.GLAccount.str();
    l.ValueType = std::string(kOffsetAccount);
    if (difference < core::Decimal(0)) {
      l.Type = std::string(kAdjustRemove);
      l.LocationFrom = row.location;
      l.BinFrom = row.bin;
      l.Quantity = difference.Abs();
      l.ExtQuantity = difference.Abs();
    } else {
      l.Type = std::string(kAdjustAdd);
      l.LocationTo = row.location;
      l.BinTo = row.bin;
      l.Quantity = difference;
      l.ExtQuantity = difference;
      l.UnitCost = row.unitCost.ToDouble();
      l.NetSalesPrice = (row.unitCost * difference).Round(4);
    }
    Status s = InsertAdjustmentIn(files, h, l);
    if (s != Status::kOk) {
      o.kind = AdjustmentOutcome::kFailed;
      o.error = data::LastError();
      o.title = "Adjustments Not Created";
      o.message = "The adjustment of item " + row.item +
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
    rows[i].counted = 0;
    rows[i].adjustment = 0;
  }
  created = static_cast<int>(done.size());
  return o;
}

}  // namespace plr::in::domain
