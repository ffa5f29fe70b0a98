// The history listing family: descriptor, saved-limits browse, limits form and report procedure;
// and the registration of the movement and sales families' definitions.
#include <mutex>

#include "platform/report/report_def.h"
#include "platform/ui/window_def.h"
#include "plrin/frame/procedures.h"
#include "plrin/report_frame/report_resources.h"
#include "plrin/reports/limits_windows.h"
#include "plrin/reports/movement_reports.h"

namespace plr::in {
extern const char* const kMovementReportDefinitions;
extern const char* const kMovementWindowDefinitions;
}  // namespace plr::in

namespace plr::in::reports {

// Each procedure here that opens a window calls this first, since either may be the first to run;
// after one complete pass, further calls do nothing.
void RegisterMovementDefinitions() {
  static std::once_flag once;
  // If a step throws, the flag stays unset and the next call runs all four steps again from the
  // first.
  std::call_once(once, [] {
    RegisterReportDefinitions();
    RegisterReportWindows();
    report::ReportRegistry::Instance().AddText(kMovementReportDefinitions, "movement.rpt");
    ui::ResourceRegistry::Instance().AddText(kMovementWindowDefinitions, "movement.win");
  });
}

// Built on first use and kept for the life of the program, so the browse and the form work from
// the same object and callers may hold the reference.
const ReportFamily& HistoryFamily() {
  static const ReportFamily family = [] {
    ReportFamily f;
    f.key = kHistoryKey;
    // Matches the name given to PLRIN_PROCEDURE below, as does formProcedure; rename them
    // together.
    f.browseProcedure = "BrowseINHistoryLimits";
    f.browseCaption = "Inventory History Listing";
    f.browseHelp = "html/IN_Inventory_History.htm";
    f.formProcedure = "UpdateINHistoryLimits";
    f.formWindow = "UpdateINHistoryLimits";
    f.formCaption = "Inventory History Limits";
    f.addingCaption = "Adding an Inventory History List";
    f.changingCaption = "Changing an Inventory History List";
    f.formHelp = "html/IN_Inventory_History.htm#in_insert_or_change_an_inventory_history_listing";
    f.favouriteName = "I/N History Report";
    f.files = {"APVENDOR", "GLTRANS", "INPURCH", "INSERIAL", "INTICKET", "MEMLIMIT", "POLIMITS", "USERFILE"};
    f.report = [](bool previewing) { PrintHistory(previewing); };
    // Leads back to HistoryFamily() through UpdateINHistoryLimits, so it must not be called while
    // the family is still being built: re-entering a static's initialisation is undefined.
    f.form = [] { UpdateINHistoryLimits(); };
    // The record's field names don't fit their use here. Limits::Of reads FullyReconciled as AP,
    // SelectedJobs as AR, ColorBars as cash sales, Sequence as tickets and SortDetail as
    // adjustments, so a new set starts with these five sources switched on.
    f.defaults = [](plrdata::POLIMITSRecord& s) {
      s.JobFrom = kHistoryLayoutMarker;
      s.FullyReconciled = 1;
      s.SelectedJobs = 1;
      s.ColorBars = 1;
      // Sequence and SortDetail are text: Limits::Of turns them into numbers and takes nonzero as
      // on, so "1" selects and "0" does not.
      s.Sequence = "1";
      s.SortDetail = "1";
    };
    f.prepare = [](plrdata::POLIMITSRecord& s) { ConvertHistoryLayout(s); };
    return f;
  }();
  return family;
}

// The controls keep the record's borrowed names: PO numbers hold item IDs, equipment holds
// customers, Ref holds fiscal periods and cost codes hold locations.
void UpdateINHistoryLimits() {
  RegisterMovementDefinitions();
  // Items, vendors and customers are limited as "All", a "Range" or a "List"; the other groups by
  // their check boxes. Only the item and category To take their From when entered empty.
  static const LimitsFormLayout layout{
      {{"?POL:SelectedPONumbers", "?POL:POFrom", "?POL:POTo", true, "?EditList:Items"},
       {"?POL:SelectedVendors", "?POL:VendorFrom", "?POL:VendorTo", false, "?EditList:Vendors"},
       {"?POL:SelectedEquipment", "?POL:EQFrom", "?POL:EQTo", false, "?EditList:Customers"},
       {"?POL:SelectedCat", "?POL:CatFrom", "?POL:CatTo"},
       {"?POL:SelectedRef", "?POL:RefFrom", "?POL:RefTo", false},
       {"?POL:SelectedDates", "?POL:DateFrom", "?POL:DateTo", false},
       {"?POL:SelectedCostCodes", "?POL:CostCodeFrom", "?POL:CostCodeTo"}},
      {"?POL:ReportTitle", "?POL:POFrom", "?POL:POTo", "?POL:CostCodeFrom", "?POL:CostCodeTo"},
      {{"?POL:POFrom", "INMASTER", "?Name:POL:POFrom"},
       {"?POL:POTo", "INMASTER", "?Name:POL:POTo"},
       {"?POL:CostCodeFrom", "INLOC"},
       {"?POL:CostCodeTo", "INLOC"},
       {"?POL:VendorFrom", "APVENDOR", "?Name:POL:VendorFrom"},
       {"?POL:VendorTo", "APVENDOR", "?Name:POL:VendorTo"},
       {"?POL:EQFrom", "ARCUST", "?Name:POL:EQFrom"},
       {"?POL:EQTo", "ARCUST", "?Name:POL:EQTo"},
       {"?POL:RefFrom", "GLFISCAL"},
       {"?POL:RefTo", "GLFISCAL"}}};
  RunLimitsForm(HistoryFamily(), layout);
}
PLRIN_PROCEDURE(UpdateINHistoryLimits);

void BrowseINHistoryLimits() {
  RegisterMovementDefinitions();
  RunSavedLimitsBrowse(HistoryFamily());
}
PLRIN_PROCEDURE(BrowseINHistoryLimits);

int PrintHistory(bool previewing) {
  return PrintLimitReport<HistoryReport>(previewing);
}

// Same report as PrintHistory, but with the template's default for previewing and the result
// dropped.
void PrintINHistory() {
  PrintLimitReport<HistoryReport>();
}
PLRIN_PROCEDURE(PrintINHistory);

}  // namespace plr::in::reports
