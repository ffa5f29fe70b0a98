// Purchase orders generated from a pick ticket: every stock item the ticket's lines need (bundles
// broken down into their components, five levels deep) is ordered from its preferred vendor, one
// order per vendor and one order line per item.
//
// Planning reads only; creating writes every order, order line, quantity on order and the PO
// counter in one transaction, rolled back as a whole at the first error. An item whose purchase unit
// differs from its stock unit while its conversion factor is 0 or less cannot be converted: it is
// left out of the orders and named in `skipped`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "plrin/domain/tickets/ticket_files.h"
#include "plrin/domain/tickets/ticket_service.h"

namespace plr::in::domain {

struct OrderNeed {
  std::uint32_t vendorId = 0;
  std::string itemId;
  core::Decimal quantity;   // in the item's stock unit, summed over the ticket
  core::Decimal unitPrice;  // the vendor's price, 4 places
  std::string unitName;     // the item's stock unit
  std::string vendorUnit;   // the vendor's purchase unit
  double conversionFactor = 0;
};

struct OrderPlan {
  std::vector<OrderNeed> needs;      // by vendor, then in order of first need
  std::vector<std::string> skipped;  // items left out: no usable conversion factor
  int VendorCount() const;
};

// Gathers what the ticket's plain lines need (component lines of assemblies are not read).
OrderPlan PlanPurchaseOrders(TicketFiles& files, std::uint32_t ticketId);

// The quantity in purchase units for a stock quantity (rounded up to whole units above a factor 1).
core::Decimal PurchaseQuantity(const core::Decimal& stockQuantity, bool sameUnit, double factor);
// A vendor's price per purchase unit as a price per stock unit (the purchase unit holds `factor`
// stock units); the price as it is when the units are the same or the factor is unusable (0 or less).
core::Decimal StockUnitPrice(const core::Decimal& purchasePrice, bool sameUnit, double factor);

struct OrdersOutcome {
  TicketOutcome outcome;
  std::vector<std::uint32_t> orderIds;
};
// Writes the plan's orders (skipped items are not in the plan's needs).
OrdersOutcome CreatePurchaseOrders(const OrderPlan& plan);

}  // namespace plr::in::domain
