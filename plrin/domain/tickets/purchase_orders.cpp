/*
 * Turns a ticket's lines into purchase orders in two steps. PlanPurchaseOrders gathers the stock
 * items needed, merged by vendor and item and sorted by vendor, without writing anything.
 * CreatePurchaseOrders then walks that plan in one transaction, opening an order whenever the
 * vendor changes and adding lines, on-order quantities and totals as it goes. PurchaseQuantity and
 * StockUnitPrice convert between the stock unit and the vendor's unit.
 */
#include "plrin/domain/tickets/purchase_orders.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/core/datetime.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "plrin/domain/tickets/bundle_lines.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using data::Status;

namespace {

// Gathers the needs of a ticket: every stock item its lines stand for (bundles broken down as
// bundle_lines.h says; what cannot be broken down is left out, as is an item not on file).
class Planner {
 public:
  void Need(const std::string& item, const core::Decimal& quantity) {
    // Walk's fault is not used: the components it could reach are still planned.
    breaker_.Walk(item, quantity, [&](const std::string& id, const core::Decimal& q) { Add(id, q); });
  }

  // Call it last, since it moves the needs out of the planner. The stable sort brings each
  // vendor's needs together, as CreatePurchaseOrders requires, and keeps them in order of first
  // need within a vendor.
  OrderPlan Take() {
    OrderPlan plan;
    std::stable_sort(needs_.begin(), needs_.end(),
                     [](const OrderNeed& a, const OrderNeed& b) { return a.vendorId < b.vendorId; });
    plan.needs = std::move(needs_);
    plan.skipped.assign(skipped_.begin(), skipped_.end());
    return plan;
  }

 private:
  void Add(const std::string& item, const core::Decimal& quantity) {
    // The preferred vendor: the lowest priority, the first row among equals.
    vendor_.ItemID = item;
    std::uint8_t best = 255;
    bool found = false;
    pd::INVENDORRecord chosen;
    if (vendors_.SetPrefix("KeyItemID", 1) == Status::kOk) {
      int bestPriority = 999;
      while (vendors_.TryNext() == Status::kOk) {
        // Strictly less, so priorities 2, 1, 1 choose the second row.
        if (vendor_.Priority < bestPriority) {
          bestPriority = vendor_.Priority;
          best = vendor_.Priority;
          // Copied because the next TryNext reads into the same buffer.
          chosen = vendor_;
          found = true;
        }
      }
    }
    (void)best;
    // An item without a vendor row, or whose vendor is not on file, is left out without being
    // listed; `skipped` takes only items with an unusable conversion factor.
    if (!found) return;
    apv_.VendorID = chosen.VendorID;
    if (apVendors_.TryFetch("KeyVendorID") != Status::kOk) return;
    const std::string& unit = breaker_.Item(item).unit;
    const bool sameUnit = chosen.PurchaseUnit == core::Text<8>(unit);
    // Different units need a positive factor, because PurchaseQuantity divides by it.
    if (!sameUnit && chosen.ConversionFactor <= 0) {
      skipped_.insert(item);
      return;
    }
    // Merging comes before the rounding to whole purchase units: two needs of 5 at 12 to the unit
    // make 10 and order 1 unit, where separate lines would order 2.
    for (OrderNeed& n : needs_) {
      if (n.vendorId == chosen.VendorID && n.itemId == item) {
        n.quantity += quantity;
        return;
      }
    }
    OrderNeed n;
    n.vendorId = chosen.VendorID;
    n.itemId = item;
    n.quantity = quantity;
    n.unitPrice = static_cast<const core::Decimal&>(chosen.Price).Round(4);
    n.unitName = unit;
    n.vendorUnit = chosen.PurchaseUnit.str();
    n.conversionFactor = chosen.ConversionFactor;
    needs_.push_back(std::move(n));
  }

  BundleBreaker breaker_;
  pd::INVENDORRecord vendor_;
  data::FileManager vendors_{pd::INVENDORSchema(), vendor_, "INVendor"};
  pd::APVENDORRecord apv_;
  data::FileManager apVendors_{pd::APVENDORSchema(), apv_, "APVendor"};
  std::vector<OrderNeed> needs_;
  std::set<std::string> skipped_;
};

// Takes its text from data::LastError, so it must run before another data call can replace that
// error.
TicketOutcome Failure(std::string_view suffix) {
  TicketOutcome o;
  o.kind = TicketOutcome::kFailed;
  o.error = data::LastError();
  o.message = o.error.text + std::string(suffix);
  return o;
}

}  // namespace

int OrderPlan::VendorCount() const {
  // Counts distinct ids through a set, so the result does not depend on the order of the needs.
  std::set<std::uint32_t> vendors;
  for (const OrderNeed& n : needs) vendors.insert(n.vendorId);
  return static_cast<int>(vendors.size());
}

OrderPlan PlanPurchaseOrders(TicketFiles& files, std::uint32_t ticketId) {
  Planner planner;
  for (const TicketLine& l : files.LinesOfTicket(ticketId)) planner.Need(l.ItemID.str(), l.ExtQuantity);
  return planner.Take();
}

// The factor is the number of stock units in one purchase unit. Above 1 the result is rounded up
// to whole purchase units; below 1 it keeps four decimals, so 3 at a factor of 0.5 gives 6.
core::Decimal PurchaseQuantity(const core::Decimal& stockQuantity, bool sameUnit, double factor) {
  if (sameUnit || factor == 1.0) return stockQuantity;
  // Answers 0 rather than dividing by zero or turning the quantity negative.
  if (factor <= 0) return core::Decimal(0);
  const core::Decimal f = core::Decimal::FromDouble(factor);
  if (factor > 1.0) {
    const core::Decimal q = stockQuantity / f;
    core::Decimal whole = q.Round(0);
    if (whole > q) whole -= core::Decimal(1);
    if (q > whole) whole += core::Decimal(1);
    return whole;
  }
  return (stockQuantity / f).Round(4);
}

core::Decimal StockUnitPrice(const core::Decimal& purchasePrice, bool sameUnit, double factor) {
  // The price is passed through when there is nothing to convert or the factor cannot be used;
  // otherwise 24.00 for a unit of 12 gives 2.00.
  if (sameUnit || factor == 1.0 || factor <= 0) return purchasePrice;
  return purchasePrice / core::Decimal::FromDouble(factor);
}

// Expects the needs grouped by vendor, as Take leaves them: vendors 1, 1, 2, 1 would make three
// orders. An empty plan commits nothing and answers no ids.
OrdersOutcome CreatePurchaseOrders(const OrderPlan& plan) {
  OrdersOutcome out;
  if (auto refused = ReadOnlyRefusal()) {
    out.outcome = *refused;
    return out;
  }
  pd::POMASTERRecord pom;
  data::FileManager orders(pd::POMASTERSchema(), pom, "POMaster");
  pd::PODETAILRecord pod;
  data::FileManager lines(pd::PODETAILSchema(), pod, "PODetail");
  pd::INMASTERRecord item;
  data::FileManager items(pd::INMASTERSchema(), item, "INMaster");
  pd::INVENDORRecord vendor;
  data::FileManager vendors(pd::INVENDORSchema(), vendor, "INVendor");
  pd::USERFILERecord user;
  data::FileManager users(pd::USERFILESchema(), user, "UserFile");

  data::Transaction tx({orders, lines, items}, std::chrono::milliseconds(5000));
  if (!tx.Started()) {
    out.outcome = NotStarted(tx);
    return out;
  }
  // A failed step: nothing is kept (the transaction rolls back), so no order is answered.
  auto failed = [&out](std::string_view step) {
    out.outcome = Failure(step);
    out.orderIds.clear();
    return out;
  };
  user.UserID = pd::USERID;
  std::string orderedBy;
  // A user who cannot be read does not stop the orders; OrderedBy is then blank.
  if (users.TryFetch("KeyUserID") == Status::kOk) {
    orderedBy = core::Sub(user.FirstName.str() + " " + user.LastName.str(), 1, 20);
  }
  const core::Now now = core::CurrentNow();
  std::uint32_t currentVendor = 0;
  std::uint32_t lineNo = 0;
  bool haveOrder = false;
  for (const OrderNeed& n : plan.needs) {
    // haveOrder lets the first need open an order even when its vendor id is 0, the starting value
    // of currentVendor.
    if (!haveOrder || n.vendorId != currentVendor) {
      orders.Clear();
      pom.VendorID = n.vendorId;
      pom.EntryDate = now.date;
      NumberOutcome number = TakePONumber();
      if (!number.ok) {
        // Failure reads the last error, so the number's own error has to be put there first.
        data::SetError(number.error);
        return failed(" Saving Systems");
      }
      pom.PONumber = number.number;
      pom.OrderedBy = orderedBy;
      pom.StatusCode = "1";
      pom.PODate = now.date;
      pom.OrderFlag1 = 1;
      pom.OrderFlag2 = 1;
      if (orders.TryInsert() != Status::kOk) return failed(" Inserting POMaster");
      // POID is not set in this function, so it is read only after the insert; the lines below
      // need it too.
      out.orderIds.push_back(pom.POID);
      currentVendor = n.vendorId;
      haveOrder = true;
      lineNo = 0;
    }
    lines.Clear();
    pod.POID = pom.POID;
    pod.ItemID = n.itemId;
    item.ItemID = n.itemId;
    // The item must be read before the line is filled: its unit decides the conversion, and its
    // OnOrder is raised and written back below.
    if (items.TryFetch("KeyItemID") != Status::kOk) return failed(" Getting INMaster");
    pod.Description = item.Description.str();
    vendor.ItemID = n.itemId;
    vendor.VendorID = n.vendorId;
    // The vendor row is read again by item and vendor. If it is gone, the plan's unit and factor
    // are used and the catalog number stays blank.
    const bool vendorRow = vendors.TryFetch("KeyItemVendor") == Status::kOk;
    pod.Catalog = vendorRow ? vendor.Catalog.str() : std::string();
    pod.PurchaseUnit = vendorRow ? vendor.PurchaseUnit.str() : n.vendorUnit;
    pod.StockQuantity = n.quantity;
    pod.Quantity = PurchaseQuantity(n.quantity, pod.PurchaseUnit == item.Unit,
                                    vendorRow ? vendor.ConversionFactor : n.conversionFactor);
    pod.UnitPrice = n.unitPrice.ToDouble();
    // Multiplies by the plan's Decimal price, not the double just stored, so no binary rounding
    // enters the amount: 3 x 1.3333 = 3.9999 becomes 4.00.
    pod.ExtPrice = (static_cast<const core::Decimal&>(pod.Quantity) * n.unitPrice).Round(2);
    pod.OpenAmount = pod.ExtPrice;
    pod.LineType = "Inventory";
    pod.LineFlag = 1;
    pod.Location = item.Location;
    pod.Bin = item.Bin;
    pod.LineNo = ++lineNo;
    // Raised by the need in stock units, not by the converted pod.Quantity.
    item.OnOrder = static_cast<const core::Decimal&>(item.OnOrder) + n.quantity;
    item.ModifyDate = now.date;
    item.ModifyTime = now.time;
    if (items.TryUpdate() != Status::kOk) return failed(" Saving INMaster");
    if (lines.TryInsert() != Status::kOk) return failed(" Inserting PODetail");
    // The buffer still holds the order opened above, so its totals grow line by line and are saved
    // after each one.
    pom.Total = static_cast<const core::Decimal&>(pom.Total) + pod.ExtPrice;
    pom.OpenTotal = static_cast<const core::Decimal&>(pom.OpenTotal) + pod.OpenAmount;
    if (orders.TryUpdate() != Status::kOk) return failed(" Updating POMaster");
  }
  if (tx.Commit() != Status::kOk) return failed(" Committing");
  return out;
}

}  // namespace plr::in::domain
