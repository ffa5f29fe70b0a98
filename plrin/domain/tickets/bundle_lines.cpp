/*
 * Breaks bundles down into stock items and works out what a ticket line of a bundle holds, moves,
 * runs short of and books. LineHolds and BookBundleLine both go through Components, which merges
 * what Walk reports from the recursive Need. Need reads through Item and Rows, whose results stay
 * in the breaker's maps, so a breaker keeps answering with what it read first, even after the
 * files change. ComponentSource picks the place for holds and booked lines alike, so a line posts
 * from the places it committed.
 */
#include "plrin/domain/tickets/bundle_lines.h"

#include <algorithm>

#include "plrin/domain/items/bundle_queues.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using core::Decimal;
using data::Status;

BundleBreaker::BundleBreaker()
    : parts_(pd::INASMBLYSchema(), part_, "INAsmbly"), items_(pd::INMASTERSchema(), item_, "INMaster") {}

// The reference stays valid while later lookups add entries, since a std::map does not move its
// elements; Need and BookBundleLine rely on that.
const BundleItemFacts& BundleBreaker::Item(const std::string& item) {
  auto it = facts_.find(item);
  if (it != facts_.end()) return it->second;
  BundleItemFacts f;
  items_.Clear();
  item_.ItemID = item;
  // Any status but kOk leaves the defaults, found and bundle both false, and that answer is cached
  // as well.
  if (items_.TryFetch("KeyItemID") == Status::kOk) {
    f.found = true;
    f.bundle = item_.AssemblyType == "B";
    f.serialized = item_.Serialized != 0;
    f.distributes = item_.DistributeComponents != 0;
    f.location = item_.Location.str();
    f.bin = item_.Bin.str();
    f.unit = item_.Unit.str();
    f.costCode = item_.CostCode;
  }
  return facts_.emplace(item, std::move(f)).first->second;
}

// A bundle's component rows by member, equal members in the order the file holds them.
const std::vector<BundleBreaker::Row>& BundleBreaker::Rows(const std::string& parent) {
  auto it = rows_.find(parent);
  if (it != rows_.end()) return it->second;
  std::vector<Row> rows;
  parts_.Clear();
  part_.ItemID = parent;
  if (parts_.SetPrefix("KeyItemID", 1) == Status::kOk) {
    while (parts_.TryNext() == Status::kOk) {
      // The file's double becomes a Decimal here, so the products along a path are computed in
      // decimal.
      rows.push_back({part_.MemberItemID.str(), Decimal::FromDouble(part_.Quantity)});
    }
  }
  // This order decides the order of components, holds and booked lines, and which fault is met
  // first.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.member < b.member; });
  return rows_.emplace(parent, std::move(rows)).first->second;
}

// Works depth first, multiplying on the way down: 2 of a bundle with 3 of an inner bundle that has
// 4 of a part calls Need with 2, then 6, then 24, and only the 24 reaches the callback.
void BundleBreaker::Need(const std::string& item, const Decimal& quantity, int level, BundleFault& fault,
                         const std::function<void(const std::string&, const Decimal&)>& need) {
  // Keeps the first fault only; the walk carries on, so the callback still gets the components
  // that can be reached.
  auto note = [&](BundleFault::Kind kind) {
    if (!fault) fault = {kind, item};
  };
  const BundleItemFacts& facts = Item(item);
  if (!facts.found) {
    note(BundleFault::kMissingItem);
    return;
  }
  if (!facts.bundle) {
    need(item, quantity);
    return;
  }
  // The item asked for is level 0, so bundles are expanded at levels 0 to kBundleLevels - 1. This
  // bound also ends the recursion when a bundle contains itself, directly or through another.
  if (level >= kBundleLevels) {  // a bundle at the fifth level is not broken down
    note(BundleFault::kTooDeep);
    return;
  }
  const std::vector<Row> rows = Rows(item);
  if (rows.empty()) note(BundleFault::kNoComponents);
  for (const Row& r : rows) Need(r.member, quantity * r.quantity, level + 1, fault, need);
}

BundleFault BundleBreaker::Walk(const std::string& item, const Decimal& quantity,
                                const std::function<void(const std::string&, const Decimal&)>& need) {
  BundleFault fault;
  Need(item, quantity, 0, fault, need);
  return fault;
}

BundleBreaker::BreakDown BundleBreaker::Components(const std::string& bundle, const Decimal& quantity) {
  BreakDown out;
  out.fault = Walk(bundle, quantity, [&](const std::string& item, const Decimal& q) {
    // A part reached twice, for 6 and then 4, becomes one entry of 10 at its first position.
    auto it = std::find_if(out.components.begin(), out.components.end(),
                           [&](const BundleComponent& c) { return c.item == item; });
    if (it != out.components.end()) {
      it->quantity += q;
    } else {
      out.components.push_back({item, q});
    }
  });
  // Checked only when the walk met no fault, so a structural fault is reported ahead of a
  // serialized component. The components stay filled in either case.
  if (!out.fault) {
    for (const BundleComponent& c : out.components) {
      if (Item(c.item).serialized) {
        out.fault = {BundleFault::kSerialized, c.item};
        break;
      }
    }
  }
  return out;
}

std::string BundleFaultMessage(const std::string& bundle, const BundleFault& fault) {
  const std::string b = core::Clip(bundle);
  const std::string x = core::Clip(fault.item);
  switch (fault.kind) {
    case BundleFault::kNone:
      return {};
    case BundleFault::kNoComponents:
      // The fault names the bundle itself when the line's own item is empty, and an inner bundle
      // otherwise; each needs its own wording.
      if (x == b) return "Bundle " + b + " has no components, so a line of it would move nothing.";
      return "Bundle " + x + " within bundle " + b + " has no components, so a line of " + b +
             " cannot move them.";
    case BundleFault::kTooDeep:
      return "Bundle " + b + " holds bundles more than five levels deep (" + x +
             " at the fifth level): the components below the fifth level cannot be moved.";
    case BundleFault::kMissingItem:
      return "Component " + x + " of bundle " + b + " is not on file.";
    case BundleFault::kSerialized:
      return "Bundle " + b + " holds the serialized item " + x +
             ", whose serial number a bundle line cannot name. Enter " + x + " on a line of its own.";
  }
  return {};
}

bool IsBundleLine(BundleBreaker& breaker, const TicketLine& line) {
  // The order of the tests matters: a component line or a line with a blank item is answered
  // without reading the item file.
  return line.AssemblyID == 0 && !line.ItemID.IsBlank() && breaker.IsBundle(line.ItemID.str());
}

StockPlace ComponentSource(BundleBreaker& breaker, const TicketLine& line, const std::string& item) {
  const BundleItemFacts& facts = breaker.Item(item);
  const std::string& location = line.LocationFrom.str();
  // For a line from location L1, area A1: a component whose default place is L1, B7 leaves from
  // B7; one whose default is L2, B7, or L1 with a blank area, leaves from A1.
  const bool home = facts.location == location && !facts.bin.empty();
  return {item, location, home ? facts.bin : line.BinFrom.str()};
}

std::vector<LineHold> LineHolds(BundleBreaker& breaker, const TicketLine& line, BundleFault* fault) {
  // A line of no bundle leaves `fault` untouched, so the caller must pass it in cleared, as
  // ShortComponents does.
  if (!IsBundleLine(breaker, line)) return {HoldOf(line)};
  BundleBreaker::BreakDown parts = breaker.Components(line.ItemID.str(), line.ExtQuantity.value());
  if (fault != nullptr) *fault = parts.fault;
  // With a fault the holds cover just the components that were reached, so a caller that needs the
  // bundle whole must look at `fault`.
  std::vector<LineHold> holds;
  for (const BundleComponent& c : parts.components) {
    LineHold h;
    h.detailId = line.DetailID;
    h.place = ComponentSource(breaker, line, c.item);
    h.extQuantity = c.quantity;
    holds.push_back(std::move(h));
  }
  return holds;
}

std::vector<ShortComponent> ShortComponents(BundleBreaker& breaker, const TicketLine& line) {
  if (!IsBundleLine(breaker, line)) return {};
  TicketLine taken = line;
  // LineHolds multiplies by ExtQuantity, so the line's Quantity is put there on a copy; the
  // caller's line is not changed.
  taken.ExtQuantity = line.Quantity.value();
  BundleFault fault;
  const std::vector<LineHold> holds = LineHolds(breaker, taken, &fault);
  if (fault) return {};
  std::vector<ShortComponent> shorts;
  for (const LineHold& h : holds) {
    const StockLevel level = ReadStock(h.place);
    // Quantities are already merged by item, so needs of 6 and 4 against 8 on hand show as one
    // shortage, 10 needed, though neither alone would be short.
    if (level.onHand < h.extQuantity) shorts.push_back({h.place, h.extQuantity, level.onHand});
  }
  return shorts;
}

StockResult MoveLineHolds(BundleBreaker& breaker, const std::optional<TicketLine>& before,
                          const std::optional<TicketLine>& after, char letter) {
  const bool bundleBefore = before && IsBundleLine(breaker, *before);
  const bool bundleAfter = after && IsBundleLine(breaker, *after);
  auto single = [](const std::optional<TicketLine>& l) -> std::optional<LineHold> {
    if (!l) return std::nullopt;
    return HoldOf(*l);
  };
  // With no bundle on either side, MoveHold gets both states in one call. As soon as one side is a
  // bundle the loops below take over, where LineHolds gives a plain line its single hold.
  if (!bundleBefore && !bundleAfter) return MoveHold(single(before), single(after), letter);
  // A bundle's components are released as they stood and committed as they stand: each hold
  // moves by itself (relative updates, so a component held before and after nets its difference).
  if (before) {
    // The old holds go first: a component held for 6 before and 10 after is released by 6, then
    // committed by 10, a net change of 4.
    for (const LineHold& h : LineHolds(breaker, *before)) {
      StockResult r = MoveHold(h, std::nullopt, letter);
      // Stops at the first failed move; the moves already made are not undone here.
      if (!r.ok()) return r;
    }
  }
  if (after) {
    for (const LineHold& h : LineHolds(breaker, *after)) {
      StockResult r = MoveHold(std::nullopt, h, letter);
      if (!r.ok()) return r;
    }
  }
  return {};
}

// Does not test IsBundleLine: a plain item that is not serialized would come back as one line for
// itself, so callers decide which lines to pass.
BundleBooking BookBundleLine(BundleBreaker& breaker, const TicketLine& line) {
  BundleBooking out;
  const std::string bundle = line.ItemID.str();
  BundleBreaker::BreakDown parts = breaker.Components(bundle, line.ExtQuantity.value());
  out.fault = parts.fault;
  if (out.fault) return out;
  const bool distributes = breaker.Item(bundle).distributes;
  const bool job = line.Type.str() == "Job";
  for (const BundleComponent& c : parts.components) {
    const BundleItemFacts& facts = breaker.Item(c.item);
    // Starting from a copy carries over the kind, ticket, job and destination; the fields that
    // belong to the bundle or to its source are replaced below.
    TicketLine booked = line;
    booked.DetailID = 0;
    booked.AssemblyID = 0;
    booked.ItemID = c.item;
    booked.Quantity = c.quantity;
    // The component quantity already includes the line's extended quantity, so both fields get the
    // same value: 2 bundles with 3 of a part give 6 and 6.
    booked.ExtQuantity = c.quantity;
    const StockPlace from = ComponentSource(breaker, line, c.item);
    booked.LocationFrom = from.location;
    booked.BinFrom = from.bin;
    booked.UnitName = facts.unit;
    booked.SerialID = 0;
    // The copied cost and price are the bundle line's; left in place they would be repeated on
    // each component.
    booked.CostOfGoodsSold = Decimal(0);
    booked.NetSalesPrice = Decimal(0);
    booked.UnitCost = {};
    // The switch is read from the bundle, the code from the component; if one of the conditions
    // fails, the copied line's cost code stands.
    if (job && distributes && !facts.costCode.IsBlank()) booked.CostCode = facts.costCode;
    out.lines.push_back(std::move(booked));
  }
  return out;
}

}  // namespace plr::in::domain
