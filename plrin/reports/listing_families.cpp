// The descriptors of the five listing families: what their saved-limits browses and limits forms
// show and call. Everything else is the pattern's.
#include "platform/core/text.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/limits_windows.h"
#include "plrin/reports/listings.h"
#include "plrin/reports/listings_resources.h"
#include "suite/plrdata/access.h"

namespace plr::in::reports {

namespace pd = plr::plrdata;

namespace {

// The master listing form's rules: "Show only top priority vendor" only with supplier lines; the
// supplier pricing format has neither. (The vendor range and list follow "Vendors" as every range
// of the pattern does.)
class MasterFormExtension : public LimitsFormExtension {
 public:
  // Keeps `editable` for the later calls, so the rules can run in a view or a locked set without
  // enabling anything. The buffer already holds the set, so the window is not read.
  void Opened(ui::Window& w, bool editable) override {
    editable_ = editable;
    Rules(w, false);
  }
  // The rules run again after any control, and false leaves the control to the pattern's own
  // handling.
  bool Accepted(ui::Window& w, int) override {
    Rules(w, true);
    return false;
  }
  // The new values are already in the buffer; reading the controls back first is not needed.
  void DefaultsLoaded(ui::Window& w) override { Rules(w, false); }

 private:
  // Brings the two dependent controls in line with the global POLIMITS buffer. With `fromWindow`
  // the three deciding controls are first copied into the buffer, so the rules judge what the user
  // has just entered. For example, SelectedEquipment 2 disables both controls; any other value
  // with PartiallyReconciled 0 enables that box only, and with PartiallyReconciled 1 enables both.
  void Rules(ui::Window& w, bool fromWindow) {
    if (fromWindow) {
      for (const char* e : {"?POL:SelectedEquipment", "?POL:PartiallyReconciled", "?POL:SelectedVendors"}) {
        w.Update(w.Find(e));
      }
    }
    const bool supplierFormat = pd::POL.SelectedEquipment == 2;
    const bool supplierLines = pd::POL.PartiallyReconciled != 0;
    // The choice means nothing without supplier lines, so it is cleared rather than stored out of
    // sight. The format is not tested here: under the supplier format with the lines still ticked,
    // the value stays and its control is just disabled.
    if (!supplierLines && !pd::POL.Sequence.IsBlank()) {
      pd::POL.Sequence = "";
      w.Display(w.Find("?POL:Sequence"));
    }
    Enable(w, "?POL:PartiallyReconciled", !supplierFormat);
    Enable(w, "?POL:Sequence", !supplierFormat && supplierLines);
  }
  // A rule can only narrow what the form allows: without the test of `editable_`, accepting a
  // control in another user's locked set would open these two for entry.
  void Enable(ui::Window& w, const char* equate, bool on) {
    const int id = w.Find(equate);
    on&& editable_ ? w.Enable(id) : w.Disable(id);
  }
  bool editable_ = true;
};

// The defaults step of four of the families; the purchase listing sets the same orientation in a
// step of its own.
void Portrait(pd::POLIMITSRecord& set) {
  set.Orientation = "P";
}

// Wraps a report class as the callable a family keeps. It captures nothing, so the family holds no
// report and each call starts its own run with the preview flag it is given.
template <class Report>
std::function<void(bool)> Runs() {
  return [](bool previewing) { PrintLimitReport<Report>(previewing); };
}

// Shared by the price list and purchase list forms, whose windows must therefore both have these
// controls. It is static because the reference is handed out. The category entries have no lookup,
// so their ids are not checked on entry.
const LimitsFormLayout& ItemFormLayout() {
  static const LimitsFormLayout layout{{{"?POL:SelectedPONumbers", "?POL:POFrom", "?POL:POTo"},
                                        {"?POL:SelectedCat", "?POL:CatFrom", "?POL:CatTo"}},
                                       {"?POL:ReportTitle", "?POL:POFrom", "?POL:POTo"},
                                       {{"?POL:POFrom", "INMASTER"}, {"?POL:POTo", "INMASTER"}}};
  return layout;
}

}  // namespace

// Built on the first call and shared from then on, so the browse and the form work from the same
// object. The other families are made the same way.
const ReportFamily& LocationListingFamily() {
  static const ReportFamily family = [] {
    ReportFamily f;
    f.key = "IN Location";
    f.browseProcedure = "BrowseINLocListLimits";
    f.browseCaption = "Location Listing";
    f.browseHelp = "html/IN_Location_Listing.htm";
    f.formProcedure = "UpdateINLocListLimits";
    f.formWindow = "UpdateINLocListLimits";
    f.formCaption = "Inventory Location Listing";
    f.addingCaption = "Adding an Inventory Location List";
    f.changingCaption = "Changing an Inventory Location List";
    f.formHelp = "html/IN_Location_Listing.htm#in_ill_insert_or_change_an_inventory_location_listing";
    f.favouriteName = "I/N Location Listing";
    f.files = {"INBIN", "MEMLIMIT", "POLIMITS", "USERFILE", "INLOC"};
    f.defaults = Portrait;
    f.report = Runs<LocationListingReport>();
    // Wrapped in a lambda because the form procedure asks for this same family: calling it while
    // the static is still being initialised would enter the initialiser again.
    f.form = [] { UpdateINLocListLimits(); };
    f.owned = false;  // no owner, no lock, no Load Defaults
    return f;
  }();
  return family;
}

// Its sets can hold a vendor list besides the ranges, which is why LIMLIST is among its files.
const ReportFamily& MasterListingFamily() {
  static const ReportFamily family = [] {
    ReportFamily f;
    f.key = "IN Master";
    f.browseProcedure = "BrowseINMasterListLimits";
    f.browseCaption = "Inventory Item Master Listing";
    f.browseHelp = "html/IN_Item_Master_Listing.htm";
    f.formProcedure = "UpdateINMasterListLimits";
    f.formWindow = "UpdateINMasterListLimits";
    f.formCaption = "Inventory Master";
    f.addingCaption = "Adding a Master Listing";
    f.changingCaption = "Changing a Master Listing";
    f.formHelp = "html/IN_Item_Master_Listing.htm#in_reports_item_master_listing_insert_or_change";
    f.favouriteName = "I/N Item Master Listing";
    f.files = {"INMASTER", "INPURCH", "LIMLIST", "MEMLIMIT", "POLIMITS", "USERFILE"};
    f.defaults = Portrait;
    f.report = Runs<MasterListingReport>();
    f.form = [] { UpdateINMasterListLimits(); };
    f.loadDefaultsIcon = ui::MessageIcon::kExclamation;
    // The vendors chosen with "Edit List" are rows outside the set's own record; a duplicate made
    // from the record alone would lose them.
    f.duplicateCopiesListRows = true;
    return f;
  }();
  return family;
}

// Sets only captions, names, files, defaults and callables; owner and lock handling stay as
// ReportFamily has them.
const ReportFamily& SalesListFamily() {
  static const ReportFamily family = [] {
    ReportFamily f;
    f.key = "IN Sales Level List";
    f.browseProcedure = "BrowseINSalesListLimits";
    f.browseCaption = "Price List by Sales Level";
    f.browseHelp = "html/IN_Price_List_By_Sales_Level.htm";
    f.formProcedure = "UpdateINSalesListLimits";
    f.formWindow = "UpdateINSalesListLimits";
    f.formCaption = "Item Listing Limits";
    f.addingCaption = "Adding a Sales Price Listing";
    f.changingCaption = "Changing a Sales Price Listing";
    f.formHelp = "html/IN_Price_List_By_Sales_Level.htm#insert_or_change_a_price_list_by_sales_price_level";
    f.favouriteName = "I/N Price List by Sales Level";
    f.files = {"MEMLIMIT", "POLIMITS", "USERFILE"};
    f.defaults = Portrait;
    f.report = Runs<SalesListReport>();
    f.form = [] { UpdateINSalesListLimits(); };
    return f;
  }();
  return family;
}

const ReportFamily& PriceListFamily() {
  static const ReportFamily family = [] {
    ReportFamily f;
    f.key = "IN Price List";
    f.browseProcedure = "BrowseINPriceListLimits";
    f.browseCaption = "Price List";
    f.browseHelp = "html/IN_Price_List.htm";
    f.formProcedure = "UpdateINPriceListLimits";
    f.formWindow = "UpdateINPriceListLimits";
    f.formCaption = "Price Listing Limits";
    f.addingCaption = "Adding an Item Price Listing";
    f.changingCaption = "Changing an Item Price Listing";
    f.formHelp = "html/IN_Price_List.htm#insert_or_change_an_item_price_file_listing_";
    f.favouriteName = "I/N Complete Item Price List";
    f.files = {"MEMLIMIT", "POLIMITS", "USERFILE"};
    f.defaults = Portrait;
    f.report = Runs<PriceListReport>();
    f.form = [] { UpdateINPriceListLimits(); };
    return f;
  }();
  return family;
}

// The one family here with a `prepare` step, which brings sets stored in the older layout up to
// date.
const ReportFamily& PurchaseListFamily() {
  static const ReportFamily family = [] {
    ReportFamily f;
    f.key = "IN Purchase List";
    f.browseProcedure = "BrowseINPurchaseListLimits";
    f.browseCaption = "Purchase Price Listing";
    f.browseHelp = "html/IN_Purchase_Price_Listing.htm";
    f.formProcedure = "UpdateINPurchaseListLimits";
    f.formWindow = "UpdateINPurchaseListLimits";
    f.formCaption = "Purchase Price Listing";
    f.addingCaption = "Adding a Purchase Price Listing";
    f.changingCaption = "Changing a Purchase Price Listing";
    f.formHelp = "html/IN_Purchase_Price_Listing.htm#insert_or_change_a_purchase_price_listing";
    f.favouriteName = "I/N Purchase Price Listing";
    f.files = {"MEMLIMIT", "POLIMITS", "USERFILE"};
    // "Skip Items with no Purchase Information" has a field of its own (POL:PartiallyReconciled,
    // POL:FullyReconciled 1 marking such sets); a set stored before takes it from the field it
    // shared with "Include Inactive".
    f.defaults = [](pd::POLIMITSRecord& set) {
      set.Orientation = "P";
      // Marks the set as using the separate field; without it `prepare` would overwrite
      // PartiallyReconciled with the "Include Inactive" value.
      set.FullyReconciled = 1;
    };
    // Converts a set once and does nothing on a repeated call. For example, Unreconciled 1 with
    // FullyReconciled 0 becomes PartiallyReconciled 1 with FullyReconciled 1; from then on the
    // first line returns and the two choices can differ. Unreconciled keeps its value.
    f.prepare = [](pd::POLIMITSRecord& set) {
      if (set.FullyReconciled == 1) return;
      set.PartiallyReconciled = set.Unreconciled;
      set.FullyReconciled = 1;
    };
    f.report = Runs<PurchaseListReport>();
    f.form = [] { UpdateINPurchaseListLimits(); };
    return f;
  }();
  return family;
}

// The location range is kept in the cost code fields of the record, so the form, the limit lines
// and the report body must all use those.
void UpdateINLocListLimits() {
  // The form's window is defined in the listings' own resources, so they must be registered before
  // the form opens.
  RegisterListingWindows();
  static const LimitsFormLayout layout{{{"?POL:SelectedCostCodes", "?POL:CostCodeFrom", "?POL:CostCodeTo"}},
                                       {"?POL:ReportTitle", "?POL:CostCodeFrom", "?POL:CostCodeTo"},
                                       {{"?POL:CostCodeFrom", "INLOC"}, {"?POL:CostCodeTo", "INLOC"}}};
  RunLimitsForm(LocationListingFamily(), layout);
}
PLRIN_PROCEDURE(UpdateINLocListLimits);

// The layout is filled by position: the four empty braces stand for splits, defaults, opened and
// accepted, so that the last entry reaches `numbers`. A member added ahead of it in
// LimitsFormLayout needs a place here too. The vendor group passes false for `toTakesFrom`, so an
// empty vendor To stays empty, and its option has three values: 0 enables neither part, 1 the
// range, 2 the list button.
void UpdateINMasterListLimits() {
  RegisterListingWindows();
  // The items and categories of every item listing; the vendors as a range or a list of their own
  // ("Edit List": the set's "VendorID" rows); the photograph height as a number of inches.
  static const LimitsFormLayout layout{
      {{"?POL:SelectedPONumbers", "?POL:POFrom", "?POL:POTo"},
       {"?POL:SelectedCat", "?POL:CatFrom", "?POL:CatTo"},
       {"?POL:SelectedVendors", "?POL:VendorFrom", "?POL:VendorTo", false, "?EditList:Vendors"}},
      {},
      {{"?POL:POFrom", "INMASTER"},
       {"?POL:POTo", "INMASTER"},
       {"?POL:VendorFrom", "APVENDOR"},
       {"?POL:VendorTo", "APVENDOR"}},
      {},
      {},
      {},
      {},
      {{"?ImageSize", &pd::POLIMITSRecord::EQFrom,
        "The photograph height must be a number of inches, 0 or more."}}};
  // Made anew for each opening, so no `editable_` state carries over from an earlier form; it
  // outlives the call that uses it.
  MasterFormExtension extension;
  RunLimitsForm(MasterListingFamily(), layout, extension);
}
PLRIN_PROCEDURE(UpdateINMasterListLimits);

// Adds a third range, RefFrom to RefTo, to the item and category ranges; only the item entries
// have a lookup.
void UpdateINSalesListLimits() {
  RegisterListingWindows();
  static const LimitsFormLayout layout{{{"?POL:SelectedPONumbers", "?POL:POFrom", "?POL:POTo"},
                                        {"?POL:SelectedCat", "?POL:CatFrom", "?POL:CatTo"},
                                        {"?POL:SelectedRef", "?POL:RefFrom", "?POL:RefTo"}},
                                       {"?POL:ReportTitle", "?POL:POFrom", "?POL:POTo"},
                                       {{"?POL:POFrom", "INMASTER"}, {"?POL:POTo", "INMASTER"}}};
  RunLimitsForm(SalesListFamily(), layout);
}
PLRIN_PROCEDURE(UpdateINSalesListLimits);

void UpdateINPriceListLimits() {
  RegisterListingWindows();
  RunLimitsForm(PriceListFamily(), ItemFormLayout());
}
PLRIN_PROCEDURE(UpdateINPriceListLimits);

// Same layout as the price list form; the window, captions and defaults come from the family.
void UpdateINPurchaseListLimits() {
  RegisterListingWindows();
  RunLimitsForm(PurchaseListFamily(), ItemFormLayout());
}
PLRIN_PROCEDURE(UpdateINPurchaseListLimits);

// Registers no listing windows itself: the form procedure does so when the browse calls it through
// the family. The other browses work alike.
void BrowseINLocListLimits() {
  RunSavedLimitsBrowse(LocationListingFamily());
}
PLRIN_PROCEDURE(BrowseINLocListLimits);
void BrowseINMasterListLimits() {
  RunSavedLimitsBrowse(MasterListingFamily());
}
PLRIN_PROCEDURE(BrowseINMasterListLimits);
void BrowseINSalesListLimits() {
  RunSavedLimitsBrowse(SalesListFamily());
}
PLRIN_PROCEDURE(BrowseINSalesListLimits);
void BrowseINPriceListLimits() {
  RunSavedLimitsBrowse(PriceListFamily());
}
PLRIN_PROCEDURE(BrowseINPriceListLimits);
void BrowseINPurchaseListLimits() {
  RunSavedLimitsBrowse(PurchaseListFamily());
}
PLRIN_PROCEDURE(BrowseINPurchaseListLimits);

}  // namespace plr::in::reports
