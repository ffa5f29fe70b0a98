// The profitability family: descriptor, saved-limits browse, limits form and report procedure.
#include "plrin/frame/procedures.h"
#include "plrin/reports/limits_windows.h"
#include "plrin/reports/movement_reports.h"

namespace plr::in::reports {

// Ties the profitability report to the shared saved-limits browse, limits form and print runner.
// One descriptor holds the procedure names, captions, files and callbacks; the browse and the form
// both hand it to their runners, and its callbacks lead back to the form and to PrintProfit.
// Printing itself goes through PrintLimitReport with ProfitReport as the report type.
const ReportFamily& ProfitFamily() {
  // Built once, on the first call, and the same object is returned by reference from then on.
  static const ReportFamily family = [] {
    ReportFamily f;
    f.key = kProfitKey;
    f.browseProcedure = "BrowseINProfitLimits";
    f.browseCaption = "Inventory Profitability Report";
    f.browseHelp = "html/IN_Profitability_Report.htm";
    f.formProcedure = "UpdateINProfitLimits";
    f.formWindow = "UpdateINProfitLimits";
    f.formCaption = "Inventory Profitability Limits";
    f.addingCaption = "Adding Inventory Profitability Report";
    f.changingCaption = "Changing Inventory Profitability Report";
    f.formHelp = "html/IN_Profitability_Report.htm#insert_or_change";
    f.favouriteName = "I/N Profitability Report";
    f.files = {"APVENDOR", "GLTRANS", "INPURCH", "INSERIAL", "INTICKET", "MEMLIMIT", "POLIMITS", "USERFILE"};
    f.report = [](bool previewing) { PrintProfit(previewing); };
    f.form = [] { UpdateINProfitLimits(); };
    return f;
  }();
  return family;
}

void UpdateINProfitLimits() {
  RegisterMovementDefinitions();
  // Each row names a switch with its from and to fields. The fields are borrowed: PO holds item
  // IDs, Ref fiscal periods and Vendor customer numbers, as the lookup files below show. Ranking
  // has no upper field, because JobFrom alone carries the letter.
  static const LimitsFormLayout layout{{{"?POL:SelectedPONumbers", "?POL:POFrom", "?POL:POTo"},
                                        {"?POL:SelectedDates", "?POL:DateFrom", "?POL:DateTo"},
                                        {"?POL:SelectedRef", "?POL:RefFrom", "?POL:RefTo"},
                                        {"?POL:SelectedVendors", "?POL:VendorFrom", "?POL:VendorTo"},
                                        // "Rank Results" opens the ranking options.
                                        {"?POL:SelectedJobs", "?POL:JobFrom", ""}},
                                       {"?POL:ReportTitle", "?POL:POFrom", "?POL:POTo"},
                                       {{"?POL:POFrom", "INMASTER", "?Name:POL:POFrom"},
                                        {"?POL:POTo", "INMASTER", "?Name:POL:POTo"},
                                        {"?POL:RefFrom", "GLFISCAL", "?FPFROMDESC"},
                                        {"?POL:RefTo", "GLFISCAL", "?FPTODESC"},
                                        {"?POL:VendorFrom", "ARCUST"},
                                        {"?POL:VendorTo", "ARCUST"}}};
  RunLimitsForm(ProfitFamily(), layout);
}
PLRIN_PROCEDURE(UpdateINProfitLimits);

void BrowseINProfitLimits() {
  RegisterMovementDefinitions();
  RunSavedLimitsBrowse(ProfitFamily());
}
PLRIN_PROCEDURE(BrowseINProfitLimits);

// Passes the runner's result back to the caller; the descriptor's report callback discards it.
int PrintProfit(bool previewing) {
  return PrintLimitReport<ProfitReport>(previewing);
}

void PrintINProfit() {
  PrintLimitReport<ProfitReport>();
}
PLRIN_PROCEDURE(PrintINProfit);

}  // namespace plr::in::reports
