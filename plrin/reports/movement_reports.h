// Movement and sales reports on the saved-limits pattern: the inventory history listing
// ("IN History List"), the inventory profitability report ("IN Profitability Report") and the pick
// ticket history listing ("IN Ticket List").
//
// Each family is its arithmetic without windows or pages (Compute*, tested as tables, used by the
// benchmark), a LimitReport that prints it in the report run frame, and the family descriptor with
// its saved-limits browse and limits form.
//
// Sound behaviour where the old reports went wrong:
// - item, vendor and customer lists select through bound parameters and in-memory sets, never a
//   filter text with values pasted in (no length limit, quotes work, an id "0" never matches);
// - a history set of the old layout is converted in memory when read; only the limits form stores
//   it, when a user allowed to change it saves;
// - repaired extended quantities are worked out in memory for printing (RepairedExtQuantity, one rule
//   for the history and the ticket list); the reports write nothing;
// - the history's quantity totals keep four places and are rounded for display only; the ticket
//   list's totals hold two places and foot to the lines as printed;
// - a blank or zero upper bound is an open bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "plrin/report_frame/report_run.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/limits.h"
#include "suite/plrdata/files/other_modules.h"

namespace plr::in::reports {

// The extended quantity a ticket line prints with: 0 takes the line quantity, and a positive one on a
// negative line quantity takes its sign.
core::Decimal RepairedExtQuantity(const core::Decimal& quantity, const core::Decimal& extQuantity);

// Registers the families' report and window definitions (movement.rpt, movement.win).
void RegisterMovementDefinitions();

// The movement families' hooks: constructing them registers the families' definitions (a report may
// run before any family procedure has).
class MovementLimitReport : public LimitReport {
 public:
  MovementLimitReport() { RegisterMovementDefinitions(); }
  FrameIcons Icons() const override { return kInformingFrame; }
};

// --- inventory history listing ---

inline constexpr const char* kHistoryKey = "IN History List";
inline constexpr const char* kHistoryLayoutMarker = "PN11903";

// Converts a set of the older history layout (blank JobFrom) to the current one; false when it
// already is current.
bool ConvertHistoryLayout(plrdata::POLIMITSRecord& set);

// One row of the history list as its reader sees it. The row is held by its History: item ids,
// locations, areas, kinds and vendor or customer texts once each, descriptions one after another
// in blocks of text, quantities and amounts as scaled integers; a HistoryRow refers to those and
// lives no longer than the History it came from.
struct HistoryRow {
  const std::string& item;
  const std::string& location;
  const std::string& area;
  std::string_view description;
  const std::string& vendorJob;
  const std::string& type;
  core::Date date;
  core::Decimal quantity;  // 4 places, + into the location
  core::Decimal amount;    // 2 places
  std::uint32_t journal = 0;
  std::uint32_t fiscalPeriod = 0;
  bool Committed() const { return type.rfind("Unposted", 0) == 0; }
};

struct HistoryStore;

// The rows of a history in list order (by item, location, area and date; rows equal in those in
// the order they were read). The rows are kept where they were read and never copied: the order
// is an index over them.
class HistoryRows {
 public:
  class Iterator {
   public:
    Iterator(const HistoryRows* rows, std::size_t i) : rows_(rows), i_(i) {}
    HistoryRow operator*() const { return (*rows_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.i_ == b.i_; }

   private:
    const HistoryRows* rows_;
    std::size_t i_;
  };

  HistoryRows() = default;
  explicit HistoryRows(std::shared_ptr<const HistoryStore> store) : store_(std::move(store)) {}
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // The row at place `i` of the list.
  HistoryRow operator[](std::size_t i) const;
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  std::shared_ptr<const HistoryStore> store_;
};

// A balance of an item (its location blank) or of an item at a location (its description and unit
// blank). Its texts are held by its History, as a row's are.
struct HistoryBalance {
  const std::string& item;
  const std::string& location;
  const std::string& description;
  const std::string& unit;
  core::Decimal startQuantity, startAmount, endQuantity, endAmount, committed;
  std::size_t rowsFrom = 0, rowsTo = 0;  // the rows it sums: [rowsFrom, rowsTo) of the list
};

struct History {
  HistoryRows rows;                       // by item, location, area, date
  std::vector<HistoryBalance> items;      // by item
  std::vector<HistoryBalance> locations;  // by item, location
  // Whether a row lies before the range (it counts into the beginning balance and does not print).
  std::function<bool(const HistoryRow&)> beforeRange;
};

// An item's balance and its locations' balances (by location), handed to a print with the history
// whose rows they sum. The item's description and unit live for the call alone (the history keeps
// no copy of them for the print); its other texts live as long as the history.
using HistoryItemPrint = std::function<void(const History& history, const HistoryBalance& item,
                                            const std::vector<HistoryBalance>& locations)>;

// Reads the six sources for a (current-layout) set. `tick` is called per row read. With `each`, the
// balances are handed to it item by item, in item order, and none is kept in `items` or `locations`
// (the print: a long history keeps its rows, not their balances as well).
History ComputeHistory(const plrdata::POLIMITSRecord& set, const std::function<void()>& tick = {},
                       const HistoryItemPrint& each = {});
// The limit lines after the menu path and the title (`today` ends an open date range).
std::vector<std::string> HistoryLimitLines(const plrdata::POLIMITSRecord& set);

class HistoryReport : public MovementLimitReport {
 public:
  std::string ProcedureName() const override { return "PrintINHistory"; }
  std::string Definition() const override { return "HistoryReport"; }
  std::string Title() const override { return "Inventory History Listing"; }
  std::string MenuPath() const override { return "Inventory > Reports > Inventory History"; }
  std::string DefaultPdfName() const override { return "Inventory History Listing.pdf"; }
  const data::FileSchema& CountedFile() const override { return plrdata::INTKDETSchema(); }
  void PrepareSet(plrdata::POLIMITSRecord& set) override;
  void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
};

// --- inventory profitability ---

inline constexpr const char* kProfitKey = "IN Profitability Report";

struct ProfitLine {
  std::uint32_t detailId = 0, invoiceId = 0, customerId = 0;
  std::string item, itemDescription, invoiceNo, customerName;
  int priceLevel = 0;
  core::Date date;
  core::Decimal quantity, costPerUnit, cost, pricePerUnit, price, margin;
  bool estimated = false;
};

struct ProfitGroup {
  std::string item, itemDescription, customerName;
  std::uint32_t customerId = 0;
  core::Decimal price, cost, margin;
  bool estimated = false;
  std::size_t first = 0, count = 0;  // its lines in Profit::lines
};

struct Profit {
  std::vector<ProfitLine> lines;    // sorted by item or customer
  std::vector<ProfitGroup> groups;  // in print order
  core::Decimal grandPrice, grandCost, grandMargin;
  bool estimated = false;
  bool byItem = true;
  bool ranked = false;
};

Profit ComputeProfit(const plrdata::POLIMITSRecord& set, const std::function<void()>& tick = {});
std::vector<std::string> ProfitLimitLines(const plrdata::POLIMITSRecord& set);

class ProfitReport : public MovementLimitReport {
 public:
  std::string ProcedureName() const override { return "PrintINProfit"; }
  std::string Definition() const override { return "ProfitReport"; }
  std::string Title() const override { return "Inventory Profitability"; }
  std::string MenuPath() const override { return "Inventory > Reports > Inventory Profitability"; }
  std::string DefaultPdfName() const override { return "Inventory Profitability Report.pdf"; }
  const data::FileSchema& CountedFile() const override { return plrdata::ARINVSchema(); }
  void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
};

// --- pick ticket history listing ---

inline constexpr const char* kTicketListKey = "IN Ticket List";

struct TicketListEntry {
  enum Kind { kLine, kTotals, kSpace } kind = kLine;
  bool first = false;  // the ticket's first line: prints the ticket fields
  std::string ticketNumber, ticketDescription;
  core::Date date;
  std::string item, locationFrom, binFrom, destination;
  core::Decimal quantity, price;
  bool counted = true;  // adds to the totals (assembly header lines do not)
};

struct TicketListing {
  std::vector<TicketListEntry> entries;
  core::Decimal totalQuantity, grandTotal;  // 2 places: the sums of the printed lines
};

// The listing's entries in print order with its totals. With `each`, every entry is handed to it as it
// is made and none is kept in `entries` (the print: a listing of any length holds none of its lines).
TicketListing ComputeTicketList(const plrdata::POLIMITSRecord& set, const std::function<void()>& tick = {},
                                const std::function<void(const TicketListEntry&)>& each = {});
std::vector<std::string> TicketListLimitLines(const plrdata::POLIMITSRecord& set);

class TicketListReport : public MovementLimitReport {
 public:
  std::string ProcedureName() const override { return "PrintINTicketList"; }
  std::string Definition() const override { return "TicketListReport"; }
  std::string Title() const override { return "Inventory Pick Ticket Listing"; }
  std::string MenuPath() const override { return "Inventory > Reports > Pick Ticket History"; }
  std::string DefaultPdfName() const override { return "Pick Ticket Listing.pdf"; }
  const data::FileSchema& CountedFile() const override { return plrdata::INTICKETSchema(); }
  void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
};

// --- the families' procedures ---

const ReportFamily& HistoryFamily();
const ReportFamily& ProfitFamily();
const ReportFamily& TicketListFamily();

void BrowseINHistoryLimits();
void BrowseINProfitLimits();
void BrowseINTicketListLimits();
void UpdateINHistoryLimits();
void UpdateINProfitLimits();
void UpdateINTicketListLimits();
void PrintINHistory();
void PrintINProfit();
void PrintINTicketList();
// The same with a per-call preview flag (false prints directly); answer 1 or 2.
int PrintHistory(bool previewing);
int PrintProfit(bool previewing);
int PrintTicketList(bool previewing);

}  // namespace plr::in::reports
