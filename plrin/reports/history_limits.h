// The inventory history listing's limits: the set's limits normalised, and the user-defined
// field limits.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/movement_common.h"
#include "suite/plrdata/files/suite.h"

namespace plr::in::reports::history_detail {

namespace pd = plr::plrdata;
using movement::Clip;

// One user-defined limit: field number and the value it must hold.
struct UdLimit {
  std::uint32_t field = 0;
  std::string value;
};

template <class R>
const core::Text<40>* UdField(const R& r, std::uint32_t n) {
  const std::array<const core::Text<40>*, 15> f = {&r.UD1,  &r.UD2,  &r.UD3,  &r.UD4,  &r.UD5,
                                                   &r.UD6,  &r.UD7,  &r.UD8,  &r.UD9,  &r.UD10,
                                                   &r.UD11, &r.UD12, &r.UD13, &r.UD14, &r.UD15};
  return n >= 1 && n <= 15 ? f[n - 1] : nullptr;
}

// A record passes when every limit on a known field holds the limit's value (case ignored). A
// missing record (nullptr) fails any limit in force.
template <class R>
bool PassesUd(const std::vector<UdLimit>& limits, const R* r) {
  if (limits.empty()) return true;
  if (r == nullptr) return false;
  for (const UdLimit& l : limits) {
    const core::Text<40>* f = UdField(*r, l.field);
    if (f == nullptr) continue;
    if (core::CompareTextNoCase(Clip(f->str()), l.value) != 0) return false;
  }
  return true;
}

// The set's limits, normalised: open bounds are open, lists are in-memory sets.
struct Limits {
  int items = 0;  // 0 all, 1 range, 2 list
  std::string itemFrom, itemTo;
  std::set<std::string, std::less<>> itemList;
  bool includeInactive = false;
  bool categories = false;
  std::string catFrom, catTo;
  bool periods = false;
  std::uint32_t periodFrom = 0, periodTo = 0;  // To 0: open
  bool dates = false;
  core::Date dateFrom, dateTo;
  bool locations = false;
  std::string locFrom, locTo;
  int vendors = 0;
  std::uint32_t vendorFrom = 0, vendorTo = 0;
  std::set<std::uint32_t> vendorList;
  int customers = 0;
  std::uint64_t customerFrom = 0, customerTo = 0;  // To 0: open
  std::set<std::uint32_t> customerList;
  std::vector<UdLimit> itemUd, vendorUd, customerUd;
  bool ap = false, ar = false, cash = false, tickets = false, adjustments = false, po = false,
       committed = false;

  static Limits Of(const pd::POLIMITSRecord& s) {
    Limits l;
    l.items = s.SelectedPONumbers;
    l.itemFrom = Clip(s.POFrom.str());
    l.itemTo = Clip(s.POTo.str());
    l.includeInactive = s.Unreconciled != 0;
    l.categories = s.SelectedCat != 0;
    l.catFrom = Clip(s.CatFrom.str());
    l.catTo = Clip(s.CatTo.str());
    l.periods = s.SelectedRef != 0;
    l.periodFrom = s.RefFrom;
    l.periodTo = s.RefTo;
    l.dates = s.SelectedDates != 0;
    l.dateFrom = s.DateFrom;
    l.dateTo = s.DateTo == 0 ? core::Today() : s.DateTo;
    l.locations = s.SelectedCostCodes != 0;
    l.locFrom = Clip(s.CostCodeFrom.str());
    l.locTo = Clip(s.CostCodeTo.str());
    l.vendors = s.SelectedVendors;
    l.vendorFrom = s.VendorFrom;
    l.vendorTo = s.VendorTo;
    l.customers = s.SelectedEquipment;
    l.customerFrom = movement::Digits(s.EQFrom.str());
    l.customerTo = movement::Digits(s.EQTo.str());
    l.ap = s.FullyReconciled != 0;
    l.ar = s.SelectedJobs != 0;
    l.cash = s.ColorBars != 0;
    l.tickets = movement::Digits(s.Sequence.str()) != 0;
    l.adjustments = movement::Digits(s.SortDetail.str()) != 0;
    l.po = s.PartiallyReconciled == 1;
    l.committed = s.BarColor != 0 && !l.periods;
    for (const pd::LIMLISTRecord& row : ReadListRows(s.LimitID)) {
      const std::string type = Clip(row.LimitType.str());
      const std::string value = Clip(row.StringValue.str());
      if (type == "ItemID") l.itemList.insert(value);
      if (type == "VendorID") l.vendorList.insert(row.NumericValue);
      if (type == "CustomerID") l.customerList.insert(row.NumericValue);
      if (type == "INMasterUD") l.itemUd.push_back({row.NumericValue, value});
      if (type == "APVendorUD") l.vendorUd.push_back({row.NumericValue, value});
      if (type == "ARCustUD") l.customerUd.push_back({row.NumericValue, value});
    }
    return l;
  }

  bool ItemSelected(std::string_view id) const {
    if (items == 1) return (itemFrom.empty() || id >= itemFrom) && (itemTo.empty() || id <= itemTo);
    // An empty item list limits nothing: the ticket-line filter gets no item clause then.
    if (items == 2) return itemList.empty() || itemList.find(id) != itemList.end();
    return true;
  }
  bool LocationSelected(std::string_view loc) const {
    return !locations || ((locFrom.empty() || loc >= locFrom) && (locTo.empty() || loc <= locTo));
  }
  bool VendorSelected(std::uint32_t id) const {
    if (vendors == 1) return id >= vendorFrom && (vendorTo == 0 || id <= vendorTo);
    if (vendors == 2) return vendorList.count(id) != 0;
    return true;
  }
  bool CustomerSelected(std::uint32_t id) const {
    if (customers == 1) return id >= customerFrom && (customerTo == 0 || id <= customerTo);
    if (customers == 2) return customerList.count(id) != 0;
    return true;
  }
  // Posted rows after the end of the range are left out; earlier ones form the beginning balance.
  bool AfterRange(std::uint32_t period, core::Date date) const {
    if (periods && periodTo != 0 && period > periodTo) return true;
    if (dates && date > dateTo) return true;
    return false;
  }
  bool BeforeRange(std::uint32_t period, core::Date date) const {
    return (periods && period < periodFrom) || (dates && date < dateFrom);
  }
};

}  // namespace plr::in::reports::history_detail
