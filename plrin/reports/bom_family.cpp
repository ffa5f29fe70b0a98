// The bill of materials family's descriptor, its limits form and its saved-limits browse.
#include "plrin/frame/procedures.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/limits_windows.h"
#include "plrin/reports/listings_resources.h"

namespace plr::in::reports {

const ReportFamily& BomFamily() {
  static const ReportFamily family = [] {
    ReportFamily f;
    f.key = kBomFamilyKey;
    f.browseProcedure = "BrowseBOMLimits";
    f.browseCaption = "Inventory Bill of Materials";
    f.browseHelp = "html/IN_Item_Master_Listing.htm";
    f.formProcedure = "UpdateBOMLimits";
    f.formWindow = "UpdateBOMLimits";
    f.formCaption = "Bill of Materials";
    f.addingCaption = "Adding a Bill of Materials Report";
    f.changingCaption = "Changing a Bill of Materials Report";
    f.formHelp = "html/IN_Item_Master_Listing.htm";
    f.favouriteName = "I/N Bill of Materials";
    f.files = {"INMASTER", "INPURCH", "LIMLIST", "MEMLIMIT", "POLIMITS", "USERFILE"};
    f.duplicateCopiesListRows = true;
    f.defaults = [](plrdata::POLIMITSRecord& set) {
      set.Sequence = "1";
      set.SortDetail = "B";
      set.Orientation = "P";
    };
    f.report = [](bool previewing) { PrintBillOfMaterials(previewing); };
    f.form = [] { UpdateBOMLimits(); };
    return f;
  }();
  return family;
}

void UpdateBOMLimits() {
  RegisterListingWindows();
  static const LimitsFormSpec spec{
      {{"?POL:SelectedPONumbers", "?POL:POFrom", "?POL:POTo"}, {"?POL:SelectedCat", "?POL:CatFrom", "?POL:CatTo"}},
      {"?POL:ReportTitle", "?POL:POFrom", "?POL:POTo", "?POL:CatFrom", "?POL:CatTo", "?POL:JobFrom"},
      {{"?POL:POFrom", "INMASTER"}, {"?POL:POTo", "INMASTER"}}};
  RunLimitsForm(BomFamily(), spec);
}
PLRIN_PROCEDURE(UpdateBOMLimits);

void BrowseBOMLimits() {
  RunSavedLimitsBrowse(BomFamily());
}
PLRIN_PROCEDURE(BrowseBOMLimits);

}  // namespace plr::in::reports
