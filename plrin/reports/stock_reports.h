// The stock report families on the saved-limits pattern: stock status ("IN Stock"), item reorder
// ("IN Reorder"), the serial number reports ("IN Serial": tracking and by job) and inventory ranking
// ("IN Ranking Report"). Each family is its descriptor, its limits form layout and its LimitReport
// hooks; the arithmetic of each report is a Compute function without windows or pages (tested as a
// table, used by the benchmarks).
//
// Shared rules of these reports:
// - A range that is off, or a blank To, is an open bound: ids above "ZZZ...", lower-case ids and
//   ids of the full 25 characters are never dropped. Limit lines print what was stored.
// - A read that finds nothing gives blank texts and zero values ("No Master Record Found" for a
//   missing item), never the previous row's fields; every work row starts cleared.
// - What a report repairs (a zero serialized ticket quantity, a missing ticket fiscal period) is
//   written as one short transaction per row with its result checked; failures are reported once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "plrin/report_frame/report_run.h"
#include "plrin/reports/limit_sets.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/limits.h"

namespace plr::in::reports {

// Bounds the view's field to the range and opens it; throws the data layer's message when it cannot
// open (the run reports it).
void OpenInRange(data::View& view, const TextRange& range, const char* field);

// The stock families' hooks: constructing them registers the families' definitions.
class StockLimitReport : public LimitReport {
 public:
  StockLimitReport();
};

// --- stock status ---

struct StockStatusLimits {
  TextRange items, locations, categories;
  bool includeInactive = false;
  bool itemsWithoutStock = false;  // POL:FullyReconciled
  static StockStatusLimits Of(const plrdata::POLIMITSRecord& set);
};

struct StockStatusLine {
  std::string item, location, area, description, unit;
  core::Decimal onHand, onOrder, available;
  bool missingItem = false;
};

// The detail lines in print order (item, then location). With `each`, every line is handed to it in
// that order and none is kept in the result (the print: the lines wait to be sorted as small records
// naming their item and texts, not as lines of their own).
std::vector<StockStatusLine> ComputeStockStatus(const StockStatusLimits& limits,
                                                const std::function<void()>& tick = {},
                                                const std::function<void(const StockStatusLine&)>& each = {});

class StockStatusReport : public StockLimitReport {
 public:
  std::string ProcedureName() const override { return "PrintINStockStatus"; }
  std::string Definition() const override { return "StockStatusReport"; }
  std::string Title() const override { return "Stock Status Report"; }
  std::string MenuPath() const override { return "Inventory > Reports > Inventory Stock Status"; }
  std::string DefaultPdfName() const override { return "Stock Status Report.pdf"; }
  const data::FileSchema& CountedFile() const override { return plrdata::INMASTERSchema(); }
  void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
};

const ReportFamily& StockStatusFamily();
void BrowseINStockStatLimits();
void UpdateINStockStatLimits();
void PrintINStockStatus();
int PrintStockStatus(bool previewing);

// --- item reorder ---

struct ReorderLine {
  std::string item, description, unit;
  core::Decimal onHand, onOrder, available, total, reorderPoint, needed;
};

std::vector<ReorderLine> ComputeReorder(const StockStatusLimits& limits,
                                        const std::function<void()>& tick = {});

class ReorderReport : public StockLimitReport {
 public:
  std::string ProcedureName() const override { return "PrintINReorder"; }
  std::string Definition() const override { return "ReorderReport"; }
  std::string Title() const override { return "Item Reorder Report"; }
  std::string MenuPath() const override { return "Inventory > Reports > Item Reorder Report"; }
  std::string DefaultPdfName() const override { return "Item Reorder Report.pdf"; }
  const data::FileSchema& CountedFile() const override { return plrdata::INMASTERSchema(); }
  void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
};

const ReportFamily& ReorderFamily();
void BrowseINReorderLimits();
void UpdateINReorderLimits();
void PrintINReorder();
int PrintReorder(bool previewing);

// --- serial number reports ---

struct SerialLimits {
  TextRange items, categories, serials, jobs;
  bool includeInactive = false;
  static SerialLimits Of(const plrdata::POLIMITSRecord& set);
};

// One transaction row of a serial number: what a ticket line or an invoice line tells of it.
struct SerialRow {
  std::string job;  // by-job report: INTD:JobID or ARI:JobID
  std::uint32_t serial = 0;
  std::string item;  // the whole item id
  std::string type, description;
  core::Date date;
  core::Decimal amount;
};

// An item with its serial numbers' rows, in print order.
struct SerialItem {
  std::string item, description;
  struct Serial {
    std::uint32_t id = 0;
    std::string number;
    std::vector<SerialRow> rows;  // by date
  };
  std::vector<Serial> serials;  // by serial id
};

struct SerialJob {
  std::string job, name;
  std::vector<SerialItem> items;
};

struct SerialTracking {
  std::vector<SerialItem> items;
  int repairedLines = 0;
  int failedRepairs = 0;
};

// The serial number tracking report's rows; repairs a zero extended quantity of posted serialized
// ticket lines of the selected items.
SerialTracking ComputeSerialTracking(const SerialLimits& limits, const std::function<void()>& tick = {});
// The serialized items by job (nothing written).
std::vector<SerialJob> ComputeSerialByJob(const SerialLimits& limits, const std::function<void()>& tick = {});

class SerialTrackingReport : public StockLimitReport {
 public:
  std::string ProcedureName() const override { return "PrintINSerial"; }
  std::string Definition() const override { return "SerialTrackingReport"; }
  std::string Title() const override { return "Inventory Serial Number Tracking Report"; }
  std::string MenuPath() const override { return "Inventory > Reports > Serial Number Tracking Report"; }
  std::string DefaultPdfName() const override { return "Serial Number Tracking Report.pdf"; }
  const data::FileSchema& CountedFile() const override { return plrdata::INMASTERSchema(); }
  void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;

 protected:
  // The by-job report: its export columns and limit lines differ by this alone.
  virtual bool ByJob() const { return false; }
};

class SerialJobReport : public SerialTrackingReport {
 public:
  std::string ProcedureName() const override { return "PrintINSerialJob"; }
  std::string Definition() const override { return "SerialJobReport"; }
  std::string Title() const override { return "Serialized Items by Job"; }
  std::string DefaultPdfName() const override { return "Serialized Items by Job.pdf"; }
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;

 protected:
  bool ByJob() const override { return true; }
};

const ReportFamily& SerialFamily();
void BrowseINSerialLimits();
void UpdateINSerialLimits();
void PrintINSerial();
void PrintINSerialJob();
// Runs the report the set in the POLIMITS buffer names ('J' by job, else tracking).
int PrintSerial(bool previewing);

// --- inventory ranking ---

struct RankingLimits {
  TextRange items, categories;
  bool includeInactive = false;
  bool sortByCategory = false;
  bool periodsSelected = false;
  int periodFrom = 0, periodTo = 0;  // To 0: open
  bool datesSelected = false;
  core::Date dateFrom, dateTo;  // To 0: open
  char measure = 'A';
  int priceLevel = 1;
  static RankingLimits Of(const plrdata::POLIMITSRecord& set);
};

struct RankingLine {
  std::string item, description, category;
  core::Decimal unitPrice, unitCost, targetProfit, targetMargin;
  core::Decimal unitsSold, grossRevenue, costOfGoodsSold, grossProfit, grossMargin, marginVariance;
};

struct Ranking {
  std::vector<RankingLine> lines;  // in print order
  bool categoriesInUse = false;
  int repairedTickets = 0;
  int failedRepairs = 0;
};

// Margins are percentages with 2 places (25.40 for a quarter and a bit).
Ranking ComputeRanking(const RankingLimits& limits, const std::function<void()>& tick = {});
// The measure's value of a line ('A'..'J'); 0 for another letter.
core::Decimal RankingMeasure(const RankingLine& line, char measure);

class RankingReport : public StockLimitReport {
 public:
  std::string ProcedureName() const override { return "PrintINRanking"; }
  std::string Definition() const override { return "RankingReport"; }
  std::string Title() const override { return "Inventory Ranking Report"; }
  std::string MenuPath() const override { return "Inventory > Reports > Inventory Ranking Report"; }
  std::string DefaultPdfName() const override { return "Inventory Ranking Report.pdf"; }
  // "Nothing to print" counts the purchase cost layers, not the items it ranks.
  const data::FileSchema& CountedFile() const override { return plrdata::INPURCHSchema(); }
  void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
};

const ReportFamily& RankingFamily();
void BrowseINRankingLimits();
void UpdateINRankingLimits();
void PrintINRanking();
int PrintRanking(bool previewing);

// Registers the definitions of these reports and windows (plrin/resources/stock_reports.*).
void RegisterStockReportResources();

}  // namespace plr::in::reports
