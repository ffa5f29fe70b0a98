// The inventory history listing's rows as the report reads them from the store.
#include "plrin/reports/history_store.h"

namespace plr::in::reports {

using namespace history_detail;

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

}  // namespace plr::in::reports
