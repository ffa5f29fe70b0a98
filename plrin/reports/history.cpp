// The inventory history listing: movements of six sources per item and location, with beginning,
// ending and committed balances. Here the run (ComputeHistory), the set's layout conversion and its
// limit lines; the limits, row store, builder and report are in the other history_* files.
#include <string>
#include <vector>

#include "plrin/reports/history_builder.h"
#include "plrin/reports/limit_sets.h"
#include "plrin/reports/movement_common.h"
#include "plrin/reports/movement_reports.h"

namespace plr::in::reports {

using namespace history_detail;

namespace {

// The list lines of a limit: the heading, then " value," while the line stays within `width`.
void ListLines(std::vector<std::string>& out, const std::string& heading,
               const std::vector<std::string>& values, std::size_t width) {
  // A value goes on the current line only if it fits with its leading space and trailing comma.
  // With width 50, "Items:" (6) takes seven values of 4 characters (6 + 7 * 6 = 48); the eighth
  // would make 54 and starts a new line.
  std::string line = heading;
  for (const std::string& v : values) {
    const std::string piece = " " + v + ",";
    // The test for an empty line lets a value wider than `width` have a line to itself instead of
    // pushing out a blank one first. A heading can still end up alone when the first value doesn't
    // fit beside it.
    if (line.size() + piece.size() > width && !line.empty()) {
      out.push_back(line);
      line.clear();
    }
    line += piece;
  }
  // Only the last line loses its comma; the lines pushed in the loop keep theirs, showing that the
  // list goes on. With no values the heading is put out alone.
  if (!values.empty() && !line.empty() && line.back() == ',') line.pop_back();
  out.push_back(line);
}

std::string UdPrompt(const std::string& file, std::uint32_t field) {
  // The range check guards the array index below; a number outside 1..15 gives a blank prompt, as
  // does a file with no record.
  if (field < 1 || field > 15) return {};
  pd::USERDEFRecord u;
  data::FileManager f(pd::USERDEFSchema(), u);
  u.File = file;
  if (f.TryFetch("KeyFile") != Status::kOk) return {};
  const std::array<const core::Text<40>*, 15> p = {&u.U1,  &u.U2,  &u.U3,  &u.U4,  &u.U5,
                                                   &u.U6,  &u.U7,  &u.U8,  &u.U9,  &u.U10,
                                                   &u.U11, &u.U12, &u.U13, &u.U14, &u.U15};
  return Clip(p[field - 1]->str());
}

}  // namespace

// A zero extended quantity falls back to the quantity, and a positive one takes the sign of a
// negative quantity: -3 with 0 gives -3, and -3 with 36 gives -36. A negative extended quantity
// under a positive quantity stays as it is.
Decimal RepairedExtQuantity(const Decimal& quantity, const Decimal& extQuantity) {
  Decimal ext = extQuantity.IsZero() ? quantity : extQuantity;
  if (ext.Sign() > 0 && quantity.IsNegative()) ext = -ext;
  return ext;
}

// Moves a set's fields to the layout that HistoryLimitLines reads, in place, and answers whether
// it changed anything. A nonblank JobFrom marks a set that needs no conversion, so a second call
// does not shift the fields again.
bool ConvertHistoryLayout(pd::POLIMITSRecord& s) {
  if (!Clip(s.JobFrom.str()).empty()) return false;
  s.JobFrom = kHistoryLayoutMarker;
  // The two flags must leave SelectedEquipment and SelectedRef before the period limit moves in
  // below. With SelectedRef 1 and SelectedVendors 1, SortDetail becomes "1" and SelectedRef is
  // then 1 again, now for the period.
  if (s.SelectedEquipment == 1) {
    s.Sequence = "1";
    s.SelectedEquipment = 0;
  }
  if (s.SelectedRef == 1) {
    s.SortDetail = "1";
    s.SelectedRef = 0;
  }
  s.SelectedRef = s.SelectedVendors;
  s.RefFrom = s.VendorFrom;
  s.RefTo = s.VendorTo;
  // Cleared because these fields now limit vendors; left filled, the period's bounds would be
  // taken for vendor numbers.
  s.SelectedVendors = 0;
  s.VendorFrom = 0;
  s.VendorTo = 0;
  return true;
}

History ComputeHistory(const pd::POLIMITSRecord& set, const std::function<void()>& tick,
                       const HistoryItemPrint& each) {
  // The builder keeps references to the limits and to `tick`, so both must live until Build
  // returns.
  const Limits limits = Limits::Of(set);
  return HistoryBuilder(limits, tick).Build(each);
}

// Expects a set already in the converted layout: in an older one the period bounds would be listed
// as vendors.
std::vector<std::string> HistoryLimitLines(const pd::POLIMITSRecord& s) {
  std::vector<std::string> out;
  const std::size_t width = Clip(s.Orientation.str()) == "L" ? 70 : 50;
  std::vector<std::string> itemList, vendorList, customerList;
  std::vector<std::string> udLines;
  // One pass sorts the set's list rows by type. The item, vendor and customer lists are printed
  // only where their selection is 2, while user-defined lines are printed whenever rows exist.
  for (const pd::LIMLISTRecord& row : ReadListRows(s.LimitID)) {
    const std::string type = Clip(row.LimitType.str());
    if (type == "ItemID") itemList.push_back(Clip(row.StringValue.str()));
    if (type == "VendorID") vendorList.push_back(std::to_string(row.NumericValue));
    if (type == "CustomerID") customerList.push_back(std::to_string(row.NumericValue));
    const char* caption = type == "INMasterUD"   ? "Item User Defined:"
                          : type == "APVendorUD" ? "Vendor User Defined:"
                          : type == "ARCustUD"   ? "Customer User Defined:"
                                                 : nullptr;
    if (caption != nullptr) {
      const char* file = type == "INMasterUD" ? "INMaster" : type == "APVendorUD" ? "APVendor" : "ARCust";
      // A row without a usable field number shows its caption alone.
      if (row.NumericValue < 1 || row.NumericValue > 15) {
        udLines.emplace_back(caption);
      } else {
        udLines.push_back(std::string(caption) + " " + UdPrompt(file, row.NumericValue) + " = " +
                          Clip(row.StringValue.str()));
      }
    }
  }
  const std::string itemFrom = Clip(s.POFrom.str()), itemTo = Clip(s.POTo.str());
  if (s.SelectedPONumbers == 1) {
    out.push_back(itemFrom == itemTo ? "Selected Item: " + itemFrom
                                     : "Selected Items: " + itemFrom + " TO " + itemTo);
  } else if (s.SelectedPONumbers == 2) {
    ListLines(out, "Items:", itemList, width);
  }
  if (s.SelectedVendors == 1) {
    const std::string f = std::to_string(s.VendorFrom), t = std::to_string(s.VendorTo);
    out.push_back(f == t ? "Selected Vendor: " + f : "Selected Vendors: " + f + " TO " + t);
  } else if (s.SelectedVendors == 2) {
    ListLines(out, "Vendors:", vendorList, width);
  }
  if (s.SelectedEquipment == 1) {
    const std::string f = Clip(s.EQFrom.str()), t = Clip(s.EQTo.str());
    out.push_back(f == t ? "Selected Customer: " + f : "Selected Customers: " + f + " TO " + t);
  } else if (s.SelectedEquipment == 2) {
    ListLines(out, "Customers:", customerList, width);
  }
  for (std::string& l : udLines) out.push_back(std::move(l));
  if (s.SelectedRef != 0) out.push_back(movement::PeriodLine(s.RefFrom, s.RefTo));
  if (s.SelectedDates != 0) {
    // An end date of 0 stands for today, so a set with only a start date of today prints as a
    // single "Date:" line.
    const core::Date to = s.DateTo == 0 ? core::Today() : s.DateTo;
    const std::string f = movement::DateText(s.DateFrom), t = movement::DateText(to);
    if (s.DateFrom == to) {
      out.push_back("Date: " + f);
    } else if (s.DateFrom != 0) {
      out.push_back("Dates: " + f + " to " + t);
    } else {
      out.push_back("Dates through " + t);
    }
  }
  if (s.SelectedCat != 0) {
    const std::string f = Clip(s.CatFrom.str()), t = Clip(s.CatTo.str());
    out.push_back(f == t ? "Selected Category: " + f : "Selected Categories: " + f + " TO " + t);
  }
  if (s.SelectedCostCodes != 0) {
    const std::string f = Clip(s.CostCodeFrom.str()), t = Clip(s.CostCodeTo.str());
    out.push_back(f == t ? "Selected Location: " + f : "Selected Locations: " + f + " TO " + t);
  }
  if (s.Unreconciled == 0) out.emplace_back("Inactive Items Excluded");
  // These two flags are kept as text, where the conversion writes "1", so they are read as
  // numbers.
  const bool tickets = movement::Digits(s.Sequence.str()) != 0;
  const bool adjustments = movement::Digits(s.SortDetail.str()) != 0;
  // The heading appears only when at least one source is on, so it never stands without a line
  // under it.
  if (s.FullyReconciled || s.SelectedJobs || s.ColorBars || tickets || adjustments || s.PartiallyReconciled) {
    out.emplace_back("Includes the following items:");
    if (s.FullyReconciled) out.emplace_back("     Purchases via AP Invoice");
    if (s.SelectedJobs) out.emplace_back("     Sales via AR Invoice");
    if (s.ColorBars) out.emplace_back("     Sales via Cash Register");
    if (tickets) out.emplace_back("     Inventory Pick Tickets");
    if (adjustments) out.emplace_back("     Inventory Adjustments");
    if (s.PartiallyReconciled) out.emplace_back("     PO Items Received Not Invoiced");
  }
  return out;
}

}  // namespace plr::in::reports
