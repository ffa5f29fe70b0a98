#include "plrin/domain/adjustments/count.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <tuple>
#include <unordered_set>

#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using data::Status;

namespace {

std::string PlaceKey(const std::string& item, const std::string& location, const std::string& bin) {
  std::string k;
  k.reserve(item.size() + location.size() + bin.size() + 2);
  k += item;
  k += '\x1f';
  k += location;
  k += '\x1f';
  k += bin;
  return k;
}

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

}  // namespace

CountList BuildCountList(const TicketFileSet& set) {
  CountList out;
  const char letter = CompanyCostingLetter();

  // Every stock row (one pass over INITEM), then in item, location and area order.
  std::vector<StockRow> stock;
  {
    pd::INITEMRecord rec;
    data::FileManager file(pd::INITEMSchema(), rec, "INItem");
    data::View view(file);
    view.Fields({"INI:ItemID", "INI:LocationID", "INI:BinID", "INI:Quantity"});
    if (view.Open() == Status::kOk) {
      while (view.TryNext() == Status::kOk) {
        stock.push_back({rec.ItemID.str(), rec.LocationID.str(), rec.BinID.str(), rec.Quantity});
      }
    }
  }
  // The items counted (one pass over INMASTER), in id order.
  std::vector<CountedItem> items;
  {
    pd::INMASTERRecord rec;
    data::FileManager file(pd::INMASTERSchema(), rec, "INMaster");
    data::View view(file);
    view.Fields({"INM:ItemID", "INM:Description", "INM:Category", "INM:Unit", "INM:Location", "INM:Bin",
                 "INM:Exempt", "INM:StandardCost", "INM:AverageCost", "INM:Serialized"});
    if (view.Open() == Status::kOk) {
      while (view.TryNext() == Status::kOk) {
        if (rec.Exempt != 0) continue;
        items.push_back({rec.ItemID.str(), rec.Description.str(), rec.Category.str(), rec.Unit.str(),
                         rec.Location.str(), rec.Bin.str(),
                         core::Decimal::FromDouble(letter == 'S' ? rec.StandardCost : rec.AverageCost, 4),
                         rec.Serialized != 0});
      }
    }
  }
  // Both in order by their positions (the rows themselves do not move): the stock rows by item,
  // location and area, the items by id.
  std::vector<std::uint32_t> byPlace(stock.size());
  std::iota(byPlace.begin(), byPlace.end(), 0U);
  std::sort(byPlace.begin(), byPlace.end(), [&](std::uint32_t x, std::uint32_t y) {
    const StockRow& a = stock[x];
    const StockRow& b = stock[y];
    return std::tie(a.item, a.location, a.bin) < std::tie(b.item, b.location, b.bin);
  });
  std::vector<std::uint32_t> byId(items.size());
  std::iota(byId.begin(), byId.end(), 0U);
  std::sort(byId.begin(), byId.end(),
            [&](std::uint32_t x, std::uint32_t y) { return items[x].id < items[y].id; });
  auto stockAt = [&](std::size_t i) -> const StockRow& { return stock[byPlace[i]]; };

  // One row per stock row of each item, or one at its default place: both lists walked side by side
  // give the rows in the list's order, each made once in place.
  std::size_t rows = 0;
  {
    std::size_t s = 0;
    for (const std::uint32_t i : byId) {
      const CountedItem& item = items[i];
      while (s < stock.size() && stockAt(s).item < item.id) ++s;
      std::size_t n = 0;
      while (s < stock.size() && stockAt(s).item == item.id) ++s, ++n;
      rows += n == 0 ? 1 : n;
    }
  }
  out.rows.reserve(rows);
  auto add = [&](const CountedItem& item, const std::string& location, const std::string& bin,
                 const core::Decimal& quantity) {
    CountRow& r = out.rows.emplace_back();
    r.item = item.id;
    r.description = item.description;
    r.location = location;
    r.bin = bin;
    r.category = item.category;
    r.unit = item.unit;
    r.current = quantity;
    r.counted = quantity;
    r.unitCost = item.unitCost;
    r.serialized = item.serialized;
  };
  std::size_t s = 0;
  for (const std::uint32_t i : byId) {
    const CountedItem& item = items[i];
    while (s < stock.size() && stockAt(s).item < item.id) ++s;
    if (s == stock.size() || stockAt(s).item != item.id) {
      add(item, item.location, item.bin, core::Decimal());
      continue;
    }
    for (; s < stock.size() && stockAt(s).item == item.id; ++s)
      add(item, stockAt(s).location, stockAt(s).bin, stockAt(s).quantity);
  }
  std::vector<StockRow>().swap(stock);
  std::vector<CountedItem>().swap(items);

  // Places an unposted adjustment of this set touches.
  std::unordered_set<std::string> touched;
  TicketFiles files(set);
  for (const StockPlace& p : UnpostedAdjustmentPlaces(files))
    touched.insert(PlaceKey(p.item, p.location, p.bin));
  if (!touched.empty()) {
    const std::size_t before = out.rows.size();
    std::erase_if(out.rows,
                  [&](const CountRow& r) { return touched.count(PlaceKey(r.item, r.location, r.bin)) != 0; });
    out.omitted = out.rows.size() != before;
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
