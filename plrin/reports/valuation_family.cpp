// The valuation family's descriptor: what its saved-limits browse and limits form show and call.
#include "plrin/frame/procedures.h"
#include "plrin/reports/limits_windows.h"
#include "plrin/reports/valuation.h"

namespace plr::in::reports {

// The lambda builds the descriptor on the first call, and later calls return that same object, so
// callers may keep the reference until the program ends. The two callbacks inside only run when
// the browse or form invokes them, which is why they can lead back here without re-entering the
// construction.
const ReportFamily& ValuationFamily() {
  static const ReportFamily family = [] {
    ReportFamily f;
    f.key = "IN Value";
    f.browseProcedure = "BrowseINValuationLimits";
    f.browseCaption = "Inventory Valuation Report";
    f.browseHelp = "html/IN_Inventory_Valuation.htm";
    f.formProcedure = "UpdateINValuationLimits";
    f.formWindow = "UpdateINValuationLimits";
    f.formCaption = "Inventory Valuation";
    f.addingCaption = "Adding a Valuation Report";
    f.changingCaption = "Changing a Valuation Report";
    f.formHelp = "html/IN_Inventory_Valuation.htm#in_iv_insert_or_change_an_inventory_valuation_listing";
    f.favouriteName = "I/N Valuation Report";
    f.files = {"POLIMITS", "GLFISCAL", "INITEM", "INMASTER", "INPURCH", "INTICKET", "USERFILE", "MEMLIMIT"};
    f.printMenu = PrintMenuStyle::kPrintAtOnce;
    // The integer PrintValuation returns is dropped, so whoever calls this callback learns nothing
    // about the outcome of the print.
    f.report = [](bool previewing) { PrintValuation(previewing); };
    f.form = [] { UpdateINValuationLimits(); };
    return f;
  }();
  return family;
}

void UpdateINValuationLimits() {
  // The POL fields are reused under other names: the PO range holds item ids, since both ends look
  // up INMASTER, and the cost code range holds locations from INLOC. The category range has no
  // lookup entry. Controls are named by string, so the compiler won't notice one renamed in the
  // window.
  static const LimitsFormLayout layout{{{"?POL:SelectedPONumbers", "?POL:POFrom", "?POL:POTo"},
                                        {"?POL:SelectedCat", "?POL:CatFrom", "?POL:CatTo"},
                                        {"?POL:SelectedCostCodes", "?POL:CostCodeFrom", "?POL:CostCodeTo"}},
                                       {"?POL:ReportTitle", "?POL:POFrom", "?POL:POTo", "?POL:CatFrom",
                                        "?POL:CatTo", "?POL:CostCodeFrom", "?POL:CostCodeTo"},
                                       {{"?POL:POFrom", "INMASTER"},
                                        {"?POL:POTo", "INMASTER"},
                                        {"?POL:CostCodeFrom", "INLOC"},
                                        {"?POL:CostCodeTo", "INLOC"}}};
  RunLimitsForm(ValuationFamily(), layout);
}
PLRIN_PROCEDURE(UpdateINValuationLimits);

void BrowseINValuationLimits() {
  RunSavedLimitsBrowse(ValuationFamily());
}
PLRIN_PROCEDURE(BrowseINValuationLimits);

}  // namespace plr::in::reports
