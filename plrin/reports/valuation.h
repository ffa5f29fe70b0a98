// Inventory valuation ("IN Value"): the stock on hand of the selected items per location and area,
// valued at the item's average cost over time (from its open purchase cost layers) or at its own
// average cost, with item totals and a grand total, or one line per item subtotalled by inventory
// account.
//
// ComputeValuation is the arithmetic without windows or pages (tested as a table, used by the
// benchmark); ValuationReport prints it in the report run frame; PrintINValuation,
// BrowseINValuationLimits and UpdateINValuationLimits are the family's procedures.
//
// Sound behaviour where the old report went wrong: a range that is off, or a blank To, is an open
// bound (ids above "ZZZ...", lower-case and long ids are valued); totals are exact decimals of 38
// digits and an overflow stops the run with a message; items without an inventory account print
// under "(no inventory account)" and count in the grand total; a stock row whose item is missing
// prints "No Master Record Found"; a stale packing-slip quantity is repaired in a short transaction
// per layer, and failed repairs are reported once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "plrin/report_frame/report_run.h"
#include "suite/plrdata/files/inventory_items.h"
#include "suite/plrdata/files/limits.h"

namespace plr::in::reports {

struct ValuationLimits {
  bool itemsSelected = false;
  std::string itemFrom, itemTo;  // blank To: no upper bound
  bool includeInactive = false;
  bool categoriesSelected = false;
  std::string categoryFrom, categoryTo;
  bool locationsSelected = false;
  std::string locationFrom, locationTo;
  bool subtotalByAccount = false;
  bool excludePackingSlip = false;
  int basis = 0;  // 0 average cost over time, 1 the item's average cost

  static ValuationLimits Of(const plrdata::POLIMITSRecord& set);
};

struct ValuationLine {
  std::string item, location, area, description, unit, account;
  core::Decimal quantity;
  core::Decimal itemAverage;      // INM:AverageCost
  core::Decimal averageOverTime;  // from the cost layers
  core::Decimal value;
  bool missingItem = false;
};

struct ValuationAccount {
  std::string account;  // blank: items without an inventory account
  std::string description;
  core::Decimal value;
};

struct Valuation {
  std::vector<ValuationLine> lines;        // by item, then location
  std::vector<ValuationAccount> accounts;  // subtotal layout: in the order first met
  core::Decimal grandTotal;
  int repairedLayers = 0;
  int failedRepairs = 0;
};

inline constexpr const char* kNoAccountTitle = "(no inventory account)";
inline constexpr const char* kNoMasterRecord = "No Master Record Found";

// Values the stock. `tick` is called once per item read (progress). With `each`, the layout by item
// and location hands every line to it in print order and keeps none in `lines` (the print: the lines
// wait to be sorted as small records naming their item and texts); the layout by account keeps its
// lines (one an item) whatever `each` is.
Valuation ComputeValuation(const ValuationLimits& limits, const std::function<void()>& tick = {},
                           const std::function<void(const ValuationLine&)>& each = {});

// The limit lines of the family after the menu path and the title.
std::vector<std::string> ValuationLimitLines(const plrdata::POLIMITSRecord& set);

class ValuationReport : public LimitReport {
 public:
  std::string ProcedureName() const override { return "PrintINValuation"; }
  std::string Definition() const override { return "ValuationReport"; }
  std::string Title() const override { return "Inventory Valuation Report"; }
  std::string MenuPath() const override { return "Inventory > Reports > Inventory Valuation"; }
  std::string DefaultPdfName() const override { return "Inventory Valuation Report.pdf"; }
  const data::FileSchema& CountedFile() const override { return plrdata::INMASTERSchema(); }
  void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
};

// The valuation family's descriptor.
const ReportFamily& ValuationFamily();

// The family's saved-limits browse and limits form.
void BrowseINValuationLimits();
void UpdateINValuationLimits();

// Runs the valuation over the set in REPORTFILTER with the user's options.
void PrintINValuation();
// The same with a per-call preview flag (false prints directly).
int PrintValuation(bool previewing);

}  // namespace plr::in::reports
