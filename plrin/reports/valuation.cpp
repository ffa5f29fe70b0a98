#include "plrin/reports/valuation.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/core/bytes.h"
#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/data/status.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/line_texts.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;

constexpr int kPlaces = 4;

std::string Clip(std::string_view s) {
  return core::Clip(s);
}

// An item of the range with what the layer and stock passes need of it. Its texts are kept one after
// another in the index's block of text, not as strings of their own: 100,000 items are a few
// megabytes read in order, not four strings each.
struct ItemCost {
  Decimal quantity;             // open layer quantity
  Decimal value;                // open layer value (set from `sum` after the layer pass)
  long double sum = 0;          // layer quantity x unit cost (REAL, as the costs are stored)
  Decimal::Mantissa open4 = 0;  // open layer quantity in ten-thousandths, added to `quantity` at the end
  double averageCost = 0;       // INM:AverageCost as stored
  std::size_t text = 0;         // where its id, description, unit and account begin in the block
  std::uint32_t idSize = 0, descriptionSize = 0, unitSize = 0, accountSize = 0;
  bool selected = false;
};

bool InRange(std::string_view v, bool selected, const std::string& from, const std::string& to) {
  if (!selected) return true;
  if (!from.empty() && v < from) return false;
  if (!to.empty() && v > to) return false;
  return true;
}

// The items of the range sorted by id. The layer and stock passes read their rows in item order
// as a rule, so the item after the last one found is tried before a binary search.
class ItemIndex {
 public:
  ItemCost& Add(std::string_view id, std::string_view description, std::string_view unit,
                std::string_view account) {
    ItemCost& c = items_.emplace_back();
    c.text = texts_.size();
    c.idSize = static_cast<std::uint32_t>(id.size());
    c.descriptionSize = static_cast<std::uint32_t>(description.size());
    c.unitSize = static_cast<std::uint32_t>(unit.size());
    c.accountSize = static_cast<std::uint32_t>(account.size());
    texts_.append(id).append(description).append(unit).append(account);
    return c;
  }
  std::string_view Id(const ItemCost& c) const { return {texts_.data() + c.text, c.idSize}; }
  std::string_view Description(const ItemCost& c) const {
    return {texts_.data() + c.text + c.idSize, c.descriptionSize};
  }
  std::string_view Unit(const ItemCost& c) const {
    return {texts_.data() + c.text + c.idSize + c.descriptionSize, c.unitSize};
  }
  std::string_view Account(const ItemCost& c) const {
    return {texts_.data() + c.text + c.idSize + c.descriptionSize + c.unitSize, c.accountSize};
  }
  std::vector<ItemCost>& items() { return items_; }
  void Reserve(std::size_t count) { items_.reserve(count); }
  void Sort() {
    const auto byId = [&](const ItemCost& a, const ItemCost& b) { return Id(a) < Id(b); };
    if (!std::is_sorted(items_.begin(), items_.end(), byId))
      std::stable_sort(items_.begin(), items_.end(), byId);
  }
  ItemCost* Find(std::string_view id) {
    for (std::size_t i = cursor_; i < items_.size() && i < cursor_ + 2; ++i) {
      if (Id(items_[i]) == id) return &items_[cursor_ = i];
    }
    auto it = std::lower_bound(items_.begin(), items_.end(), id,
                               [&](const ItemCost& c, std::string_view v) { return Id(c) < v; });
    if (it == items_.end() || Id(*it) != id) return nullptr;
    cursor_ = static_cast<std::size_t>(it - items_.begin());
    return &*it;
  }

 private:
  std::vector<ItemCost> items_;
  std::string texts_;
  std::size_t cursor_ = 0;
};

// Clears a stale packing-slip quantity: one short transaction per layer, its result checked.
bool RepairLayer(std::int64_t rowId) {
  pd::INPURCHRecord layer;
  data::FileManager layers(pd::INPURCHSchema(), layer, "INPurch");
  data::Transaction tx({layers});
  if (!tx.Started()) return false;
  if (layers.Reget(rowId) != Status::kOk) return false;
  layer.PackingSlipQty = 0;
  if (layers.TryUpdate() != Status::kOk) return false;
  return tx.Commit() == Status::kOk;
}

// A quantity as a long double: its scaled integer divided by its power of ten (exact for the
// quantities of the files, whose scaled integers fit the long double's 64-bit mantissa).
// A quantity of the files (at most 4 places) in ten-thousandths; false when it has more places.
bool TenThousandths(const Decimal& d, Decimal::Mantissa& out) {
  if (d.scale() > 4) return false;
  Decimal::Mantissa m = d.mantissa();
  for (int i = d.scale(); i < 4; ++i) m *= 10;
  out = m;
  return true;
}

// The rows of a file, as a count of places to reserve (0 when they cannot be counted).
std::size_t CountOf(data::FileManager& file) {
  const std::int64_t n = file.Records();
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

long double Approx(const Decimal& d) {
  long double divisor = 1;
  for (int i = 0; i < d.scale(); ++i) divisor *= 10;
  return static_cast<long double>(d.mantissa()) / divisor;
}

}  // namespace

ValuationLimits ValuationLimits::Of(const pd::POLIMITSRecord& set) {
  ValuationLimits l;
  l.itemsSelected = set.SelectedPONumbers == 1;
  l.itemFrom = Clip(set.POFrom.str());
  l.itemTo = Clip(set.POTo.str());
  l.includeInactive = set.Unreconciled != 0;
  l.categoriesSelected = set.SelectedCat != 0;
  l.categoryFrom = Clip(set.CatFrom.str());
  l.categoryTo = Clip(set.CatTo.str());
  l.locationsSelected = set.SelectedCostCodes != 0;
  l.locationFrom = Clip(set.CostCodeFrom.str());
  l.locationTo = Clip(set.CostCodeTo.str());
  l.subtotalByAccount = set.PartiallyReconciled != 0;
  l.excludePackingSlip = set.FullyReconciled != 0;
  l.basis = set.ReportFormat == 1 ? 1 : 0;
  return l;
}

Valuation ComputeValuation(const ValuationLimits& limits, const std::function<void()>& tick,
                           const std::function<void(const ValuationLine&)>& each) {
  Valuation out;
  // --- item pass: the items of the range (open bounds are open) ---
  ItemIndex items;
  {
    pd::INMASTERRecord item;
    data::FileManager master(pd::INMASTERSchema(), item, "INMaster");
    data::View view(master);
    // Category and the active flag only when the limits test them.
    std::vector<std::string> fields = {"INM:ItemID", "INM:Description", "INM:Unit", "INM:GLAccount",
                                       "INM:AverageCost"};
    if (limits.categoriesSelected) fields.emplace_back("INM:Category");
    if (!limits.includeInactive) fields.emplace_back("INM:Active");
    view.Fields(fields);
    // File order: the map keeps the items; the lines are sorted at the end.
    if (limits.itemsSelected && !limits.itemFrom.empty()) view.Filter("INM:ItemID >= ?", {limits.itemFrom});
    if (limits.itemsSelected && !limits.itemTo.empty()) view.Filter("INM:ItemID <= ?", {limits.itemTo});
    if (view.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
    // Over the whole file the items are counted first, so that they are placed once, not moved
    // while they are read.
    if (!limits.itemsSelected) items.Reserve(CountOf(master));
    while (view.TryNext() == Status::kOk) {
      if (tick) tick();
      ItemCost& c = items.Add(core::ClipView(item.ItemID.str()), core::ClipView(item.Description.str()),
                              core::ClipView(item.Unit.str()), core::ClipView(item.GLAccount.str()));
      c.averageCost = item.AverageCost;
      c.selected = InRange(core::ClipView(item.Category.str()), limits.categoriesSelected,
                           limits.categoryFrom, limits.categoryTo) &&
                   (limits.includeInactive || item.Active != 0);
    }
    items.Sort();
  }
  // --- layer pass: open cost layers of the selected items ---
  // One stream in file order (the cheapest: the layer file is read once), with the fields the value
  // and the filter need. The few layers with a packing-slip quantity are read whole by their row for
  // the packing-slip check.
  std::map<std::tuple<std::string, std::string, std::string>, Decimal> packingSlip;
  {
    pd::INPURCHRecord layer;
    data::FileManager layers(pd::INPURCHSchema(), layer, "INPurch");
    pd::INPURCHRecord slipLayer;
    data::FileManager slipLayers(pd::INPURCHSchema(), slipLayer, "INPurch");
    pd::PODETAILRecord line;
    data::FileManager lines(pd::PODETAILSchema(), line, "PODetail");
    data::View view(layers);
    view.Fields(
        {"INPU:ItemID", "INPU:Quantity", "INPU:QuantityUsed", "INPU:UnitCost", "INPU:PackingSlipQty"});
    view.Filter("INPU:Quantity <> INPU:QuantityUsed OR INPU:PackingSlipQty <> 0");
    if (view.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
    // Layers of one item usually follow each other, so the item last found is tried first.
    std::string lastId;
    ItemCost* last = nullptr;
    bool first = true;
    while (view.TryNext() == Status::kOk) {
      const std::string_view layerId = core::ClipView(layer.ItemID.str());
      if (first || !core::SameText(layerId, lastId)) {
        first = false;
        lastId = std::string(layerId);
        last = items.Find(lastId);
      }
      if (last == nullptr || !last->selected) continue;
      ItemCost& c = *last;
      if (!layer.PackingSlipQty.IsZero()) {
        if (slipLayers.Reget(layers.CurrentRowId()) != Status::kOk) continue;  // gone meanwhile
        Decimal slip = slipLayer.PackingSlipQty.value();
        line.DetailID = slipLayer.PODetailID;
        const Status onOrder = lines.TryFetch("KeyDetailID");
        if (onOrder != Status::kOk || line.ReceivedNotInvoiced.value().IsZero()) {
          // The order line is gone or fully invoiced: the packing-slip quantity is stale.
          if (RepairLayer(slipLayers.CurrentRowId())) {
            ++out.repairedLayers;
          } else {
            ++out.failedRepairs;
          }
          slip = Decimal(0);
        }
        Decimal quantity;
        bool throughSlip = false;
        if (slip.IsNegative()) continue;
        if (!slip.IsZero()) {
          quantity = slip;
          throughSlip = true;
        } else {
          quantity = slipLayer.Quantity.value() - slipLayer.QuantityUsed.value();
          if (quantity.IsZero()) continue;
        }
        if (throughSlip && limits.excludePackingSlip) {
          packingSlip[{lastId, Clip(slipLayer.LocationID.str()), Clip(slipLayer.BinID.str())}] += quantity;
          continue;
        }
        c.quantity += quantity;
        c.sum += Approx(quantity) * slipLayer.UnitCost;
        continue;
      }
      // The open quantity in plain integers (the quantities carry 4 places), summed per item.
      const Decimal& q = layer.Quantity.value();
      const Decimal& used = layer.QuantityUsed.value();
      Decimal::Mantissa q4 = 0;
      Decimal::Mantissa used4 = 0;
      if (TenThousandths(q, q4) && TenThousandths(used, used4)) {
        const Decimal::Mantissa open = q4 - used4;
        if (open == 0) continue;
        c.open4 += open;
        c.sum += static_cast<long double>(open) / 10000.0L * layer.UnitCost;
        continue;
      }
      const Decimal quantity = q - used;
      if (quantity.IsZero()) continue;
      c.quantity += quantity;
      c.sum += Approx(quantity) * layer.UnitCost;
    }
  }
  for (ItemCost& c : items.items()) {
    if (c.open4 != 0) c.quantity += Decimal::FromParts(c.open4, 4);
    if (c.sum != 0) c.value = Decimal::FromDouble(static_cast<double>(c.sum), 8);
  }
  auto averageOf = [](const ItemCost& c) {
    return c.quantity.IsZero() ? Decimal(0) : (c.value / c.quantity).Round(kPlaces);
  };
  auto itemAverageOf = [](const ItemCost& c) { return Decimal::FromDouble(c.averageCost, kPlaces); };
  auto valueOf = [&](const ItemCost& c, const Decimal& quantity) {
    // The item's average cost as stored, not as the line shows it (4 places).
    if (limits.basis == 1) return (quantity * Decimal::FromDouble(c.averageCost)).Round(kPlaces);
    if (c.quantity.IsZero()) return Decimal(0);
    // Exact: quantity x (value / quantity of the layers), divided last.
    return (quantity * c.value / c.quantity).Round(kPlaces);
  };
  // --- stock pass ---
  // The lines are kept as small records naming their item and texts until they are handed on (the
  // layout by account: one a selected item, its quantity summed).
  LineTexts texts;
  texts.Add("");  // number 0: a blank location and area
  std::vector<KeptStockLine> kept;
  {
    pd::INITEMRecord stock;
    data::FileManager stocks(pd::INITEMSchema(), stock, "INItem");
    data::View view(stocks);
    view.Fields({"INI:ItemID", "INI:LocationID", "INI:BinID", "INI:Quantity"});
    if (limits.itemsSelected && !limits.itemFrom.empty()) view.Filter("INI:ItemID >= ?", {limits.itemFrom});
    if (limits.itemsSelected && !limits.itemTo.empty()) view.Filter("INI:ItemID <= ?", {limits.itemTo});
    if (view.Open() != Status::kOk) throw std::runtime_error(data::LastError().Message());
    std::unordered_map<std::string, std::size_t> summary;  // subtotal layout: line of each item
    // A line per stock row at most: when nearly every stock row makes a line, the lines are counted
    // first and placed once, never moved.
    if (!limits.itemsSelected && !limits.locationsSelected && !limits.categoriesSelected &&
        !limits.subtotalByAccount)
      kept.reserve(CountOf(stocks));
    while (view.TryNext() == Status::kOk) {
      const Decimal& quantity = stock.Quantity.value();
      if (quantity.IsZero()) continue;
      const std::string_view id = core::ClipView(stock.ItemID.str());
      const std::string_view location = core::ClipView(stock.LocationID.str());
      if (!InRange(location, limits.locationsSelected, limits.locationFrom, limits.locationTo)) continue;
      const ItemCost* found = items.Find(id);
      if (found == nullptr) {
        // Stock of an item that is not in the item file: listed without item data, valued at 0.
        if (limits.categoriesSelected) continue;
        kept.push_back({quantity, texts.Add(id), texts.Add(location),
                        texts.Add(core::ClipView(stock.BinID.str())), true});
        continue;
      }
      const ItemCost& c = *found;
      if (!c.selected) continue;
      const auto at = static_cast<std::uint32_t>(found - items.items().data());
      Decimal net = quantity;
      if (limits.excludePackingSlip) {
        const auto p = packingSlip.find({std::string(id), std::string(location), Clip(stock.BinID.str())});
        if (p != packingSlip.end()) net -= p->second;
      }
      if (limits.subtotalByAccount) {
        auto [line, added] = summary.emplace(id, kept.size());
        if (added) kept.push_back({Decimal(), at, 0, 0, false});
        kept[line->second].onHand += net;
        continue;
      }
      kept.push_back({net, at, texts.Add(location), texts.Add(core::ClipView(stock.BinID.str())), false});
    }
  }
  const auto itemOf = [&](const KeptStockLine& l) {
    return l.missing ? std::string_view(texts[l.item]) : items.Id(items.items()[l.item]);
  };
  const auto before = [&](const KeptStockLine& x, const KeptStockLine& y) {
    const int c = itemOf(x).compare(itemOf(y));
    return c != 0 ? c < 0 : texts[x.location] < texts[y.location];
  };
  // Stock rows are usually read in item and location order already: then nothing moves.
  if (!std::is_sorted(kept.begin(), kept.end(), before)) std::stable_sort(kept.begin(), kept.end(), before);
  // A kept line made whole; a line of an item on file with its averages and value.
  const auto line = [&](const KeptStockLine& k) {
    ValuationLine l;
    l.item = itemOf(k);
    l.location = texts[k.location];
    l.area = texts[k.area];
    l.quantity = k.onHand;
    if (k.missing) {
      l.description = kNoMasterRecord;
      l.missingItem = true;
      return l;
    }
    const ItemCost& c = items.items()[k.item];
    l.description = items.Description(c);
    l.unit = items.Unit(c);
    l.account = items.Account(c);
    l.itemAverage = itemAverageOf(c);
    l.averageOverTime = averageOf(c);
    l.value = valueOf(c, l.quantity);
    return l;
  };
  if (!limits.subtotalByAccount) {
    if (!each) out.lines.reserve(kept.size());
    for (const KeptStockLine& k : kept) {
      ValuationLine l = line(k);
      out.grandTotal += l.value;
      if (each) {
        each(l);
      } else {
        out.lines.push_back(std::move(l));
      }
    }
    return out;
  }
  out.lines.reserve(kept.size());
  for (const KeptStockLine& k : kept) out.lines.push_back(line(k));
  {
    pd::GLMASTERRecord account;
    data::FileManager accounts(pd::GLMASTERSchema(), account, "GLMaster");
    std::unordered_map<std::string, std::size_t> index;
    for (const ValuationLine& l : out.lines) {
      auto [at, added] = index.emplace(l.account, out.accounts.size());
      if (added) {
        ValuationAccount a;
        a.account = l.account;
        if (l.account.empty()) {
          a.description = kNoAccountTitle;
        } else {
          account.Account = l.account;
          a.description = accounts.TryFetch("KeyAccount") == Status::kOk ? Clip(account.Description.str())
                                                                         : "Account Not Found";
        }
        out.accounts.push_back(std::move(a));
      }
      out.accounts[at->second].value += l.value;
    }
  }
  for (const ValuationLine& l : out.lines) out.grandTotal += l.value;
  return out;
}

std::vector<std::string> ValuationLimitLines(const pd::POLIMITSRecord& set) {
  std::vector<std::string> lines;
  lines.push_back(RangeLine("Items", set.SelectedPONumbers == 1, set.POFrom.str(), set.POTo.str()));
  lines.push_back(
      RangeLine("Locations", set.SelectedCostCodes != 0, set.CostCodeFrom.str(), set.CostCodeTo.str()));
  if (set.SelectedCat != 0) {
    const std::string from = Clip(set.CatFrom.str());
    const std::string to = Clip(set.CatTo.str());
    lines.push_back(from != to ? "Selected Categories: " + from + " TO " + to : "Selected Category: " + from);
  }
  if (set.Unreconciled == 0) lines.emplace_back("Inactive Items Excluded");
  if (set.FullyReconciled != 0)
    lines.emplace_back("Quantites from POs Reconciled by Packing Slip are Excluded");
  return lines;
}

void ValuationReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord& set) {
  ExportTitleRows(ctx, Title());
  ctx.ExportLine("\t\t\t\tUnit of\tQuantity\tAverage Cost\t\tTotal");
  ctx.ExportLine(set.PartiallyReconciled != 0
                     ? "Item ID\tDescription\t\t\tMeasure\tOn Hand\tOn Hand\tOver Time\tValue"
                     : "Item ID\tLocation\tArea\tDescription\tMeasure\tOn Hand\tOn Hand\tOver Time\tValue");
}

void ValuationReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  for (std::string& line : ValuationLimitLines(set)) ctx.AddLimitLine(std::move(line));
}

void ValuationReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  const ValuationLimits limits = ValuationLimits::Of(set);
  report::Report& r = ctx.report();
  if (limits.subtotalByAccount) {
    for (const char* e : {"?HeadLocation", "?HeadArea"}) {
      if (auto* c = r.FindControl(e)) c->hidden = true;
    }
    if (auto* d = r.FindControl("?HeadDescription")) {
      if (auto* l = r.FindControl("?HeadLocation")) d->at.x = l->at.x;
    }
  }
  ExpectRowsOf(ctx, {&pd::INMASTERSchema()});
  const auto num4 = [](const Decimal& d) { return ExportNum(d, "@n-19.4"); };
  auto setLine = [&](const ValuationLine& l) {
    r.SetValue("SQ:ItemID", l.item);
    r.SetValue("SQ:Location", l.location);
    r.SetValue("SQ:Area", l.area);
    r.SetValue("SQ:Description", l.description);
    r.SetValue("SQ:Unit", l.unit);
    r.SetValue("SQ:IniQuantity", l.quantity);
    r.SetValue("SQ:InmAverageCost", l.itemAverage);
    r.SetValue("SQ:AverageCost", l.averageOverTime);
    r.SetValue("SQ:TotalValue", l.value);
  };
  auto setTotals = [&](const std::string& label, const Decimal& qty, const Decimal& avg1, const Decimal& avg2,
                       const Decimal& value) {
    r.SetValue("TOTALLABEL", label);
    r.SetValue("TOTALQUANTITY", qty);
    r.SetValue("TOTALINMAVERAGE", avg1);
    r.SetValue("TOTALAVERAGE", avg2);
    r.SetValue("TOTALVALUE", value);
  };
  // By item and location each line prints as it is handed on, an item's totals before the next
  // item's first line and after the last line.
  bool any = false;
  std::string item;
  Decimal qty, value, avg1, avg2;
  const auto itemTotals = [&] {
    // The label is this item's, also when its quantities add up to 0.
    const std::string label = "Item " + item + " Total:";
    setTotals(label, qty, avg1, avg2, value);
    r.Print("Totals");
    ctx.Export({"", "", "", label, "", num4(qty), num4(avg1), num4(avg2), num4(value)});
  };
  const auto print = [&](const ValuationLine& l) {
    if (!any || l.item != item) {
      if (any) itemTotals();
      any = true;
      item = l.item;
      qty = value = avg1 = avg2 = Decimal();
    }
    qty += l.quantity;
    value += l.value;
    avg1 = l.itemAverage;
    avg2 = l.averageOverTime;
    setLine(l);
    r.Print("Detail");
    ctx.Export({l.item, l.location, l.area, l.description, l.unit, num4(l.quantity), num4(l.itemAverage),
                num4(l.averageOverTime), num4(l.value)});
  };
  std::function<void(const ValuationLine&)> each;
  if (!limits.subtotalByAccount) each = print;
  const Valuation v = ComputeValuation(
      limits, [&] { ctx.progress().Advance(); }, each);
  if (v.failedRepairs > 0) {
    ctx.Notice(std::to_string(v.failedRepairs) +
               " cost layers with a stale packing-slip quantity could not be corrected (Saving INPurch); "
               "they were valued as corrected.");
  }
  // Limits that leave no stock line print nothing at all (not a lone zero grand total), so the
  // run ends with "nothing to print".
  if (!limits.subtotalByAccount) {
    if (!any) return;
    itemTotals();
  } else {
    if (v.lines.empty()) return;
    for (const ValuationAccount& a : v.accounts) {
      const std::string title = a.account.empty()
                                    ? std::string("Inventory Account ") + kNoAccountTitle
                                    : "Inventory Account " + a.account + " (" + a.description + ")";
      r.SetValue("ACCOUNTTITLE", title);
      r.Print("AccountTitle");
      ctx.ExportLine(title);
      for (const ValuationLine& l : v.lines) {
        if (l.account != a.account) continue;
        setLine(l);
        r.Print("Summary");
        ctx.Export({l.item, l.description, "", "", l.unit, num4(l.quantity), num4(l.itemAverage),
                    num4(l.averageOverTime), num4(l.value)});
      }
      const std::string label = a.account.empty()
                                    ? std::string("Total Value for ") + kNoAccountTitle + ":"
                                    : "Total Value for Account " + a.account + " (" + a.description + "):";
      r.SetValue("ACCOUNTLABEL", label);
      r.SetValue("ACCOUNTVALUE", a.value);
      r.Print("AccountTotal");
      ctx.Export({"", "", "", label, "", "", "", "", num4(a.value)});
    }
  }
  if (auto* c = r.FindControl("?TotalLabel")) c->font.style = report::kFontBold;
  if (auto* c = r.FindControl("?TotalValue")) c->font.style = report::kFontBold;
  setTotals("Grand Total:", Decimal(0), Decimal(0), Decimal(0), v.grandTotal);
  r.Print("Totals");
  ctx.Export({"", "", "", "Grand Total:", "", "", "", "", num4(v.grandTotal)});
}

int PrintValuation(bool previewing) {
  return PrintLimitReport<ValuationReport>(previewing);
}

void PrintINValuation() {
  PrintLimitReport<ValuationReport>();
}
PLRIN_PROCEDURE(PrintINValuation);

}  // namespace plr::in::reports
