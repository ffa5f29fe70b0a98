// The physical count worksheet ("IN Count"): for every item, location and area a set selects, one
// line with the item, optionally its quantity on hand and on order, its unit and ruled blanks for
// the count and comments; on request a line for items that hold no stock within the limits.
//
// "Include Inactive" and "Show Quantity on Hand" are two settings: the quantity option is
// POL:Unreconciled, the inactive option POL:ReportFormat (2 include, 1 exclude). A set stored
// before they were apart (POL:ReportFormat 0) reads both from POL:Unreconciled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/decimal.h"
#include "plrin/report_frame/report_run.h"
#include "plrin/reports/stock_reports.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/files/limits.h"

namespace plr::in::reports {

struct CountLimits {
  TextRange items, locations, categories;
  bool includeInactive = false;
  bool showOnHand = false;
  bool showOnOrder = false;
  bool itemsWithoutStock = false;
  char sort = 'I';  // 'I' item, 'D' description, 'L' location, 'C' category
  // User-defined item field limits (field 1..15, value); an item passes when, for every field
  // named, its value equals one of the values given for that field.
  std::vector<std::pair<int, std::string>> userDefined;
  bool userDefinedOn = false;
  static CountLimits Of(const plrdata::POLIMITSRecord& set);
};

// Whether a set's "Include Inactive" is on (apart from "Show Quantity on Hand", or from the shared
// byte for a set stored before they were apart).
bool CountIncludesInactive(const plrdata::POLIMITSRecord& set);

struct CountLine {
  std::string item, location, area, description, unit, category;
  core::Decimal onHand, onOrder;
};

// The worksheet lines in print order. With `each`, every line is handed to it in that order and none
// is kept in the result (the print: the lines wait to be sorted as small records naming their item
// and texts, not as lines of their own).
std::vector<CountLine> ComputeCountWorksheet(const CountLimits& limits,
                                             const std::function<void()>& tick = {},
                                             const std::function<void(const CountLine&)>& each = {});
// The group a line belongs to under the sort order (a blank line or a category header between groups).
std::string CountGroupKey(const CountLine& line, char sort);

class CountWorksheetReport : public StockLimitReport {
 public:
  std::string ProcedureName() const override { return "PrintINCountWorksheet"; }
  std::string Definition() const override { return "CountWorksheetReport"; }
  std::string Title() const override { return "Physical Count Worksheet"; }
  std::string MenuPath() const override { return "Inventory > Reports > Inventory Count Worksheet"; }
  std::string DefaultPdfName() const override { return "Physical Count Worksheet.pdf"; }
  const data::FileSchema& CountedFile() const override { return plrdata::INITEMSchema(); }
  void ExportHeading(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void LimitLines(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
  void Body(RunContext& ctx, const plrdata::POLIMITSRecord& set) override;
};

const ReportFamily& CountFamily();
void BrowseINCountLimits();
void UpdateINCountLimits();
void PrintINCountWorksheet();
int PrintCountWorksheet(bool previewing);

}  // namespace plr::in::reports
