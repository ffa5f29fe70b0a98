// The descriptors of the stock report families and their limits forms: each is the saved-limits
// pattern with its table of differences (key, captions, help, files, defaults, groups, lookups).
#include <mutex>

#include "platform/core/text.h"
#include "platform/data/file_manager.h"
#include "platform/report/report_def.h"
#include "platform/ui/window.h"
#include "platform/ui/window_def.h"
#include "plrin/frame/procedures.h"
#include "plrin/reports/limits_windows.h"
#include "plrin/reports/stock_reports.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/files/other_modules.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in {
// Both texts are defined outside this namespace's reports part; the extern on a const pointer
// gives it external linkage, without which this line would declare a private constant of this
// file.
extern const char* const kStockReportDefinitions;
extern const char* const kStockReportWindowDefinitions;
}  // namespace plr::in

namespace plr::in::reports {
namespace {

namespace pd = plr::plrdata;

// Packs the fixed texts of a family into a descriptor. The one form name fills both formProcedure
// and formWindow, so an Update procedure and its window must share a name. The report and form
// callbacks are left for the caller to set. Ten arguments in a row are plain C strings, so two of
// them swapped still compile: check the order against this list.
ReportFamily Family(const char* key, const char* browse, const char* caption, const char* help,
                    const char* form, const char* formCaption, const char* adding, const char* changing,
                    const char* formHelp, const char* favourite, std::vector<std::string> files) {
  ReportFamily f;
  f.key = key;
  f.browseProcedure = browse;
  f.browseCaption = caption;
  f.browseHelp = help;
  f.formProcedure = form;
  f.formWindow = form;
  f.formCaption = formCaption;
  f.addingCaption = adding;
  f.changingCaption = changing;
  f.formHelp = formHelp;
  f.favouriteName = favourite;
  f.files = std::move(files);
  return f;
}

// The order in a group is the select box, then its From and To boxes. All four forms share these
// two groups, so a changed control name here must match every one of their windows.
const RangeGroup kItems{"?POL:SelectedPONumbers", "?POL:POFrom", "?POL:POTo"};
const RangeGroup kCategories{"?POL:SelectedCat", "?POL:CatFrom", "?POL:CatTo"};
// Shared by the stock status, reorder and serial forms. The ranking form writes its own item
// lookups, because those also name a second control for each box.
const LookupField kItemFrom{"?POL:POFrom", "INMASTER"};
const LookupField kItemTo{"?POL:POTo", "INMASTER"};

}  // namespace

// Each Update and Browse procedure here and the StockLimitReport constructor call this first, so
// whichever entry comes first finds the definitions in place and later calls repeat harmlessly.
void RegisterStockReportResources() {
  static std::once_flag once;
  // The report text is added once per process. If AddText throws, the flag stays unset and the
  // next call tries again.
  std::call_once(
      once, [] { report::ReportRegistry::Instance().AddText(kStockReportDefinitions, "stock_reports.rpt"); });
  RegisterReportWindows();
  auto& windows = ui::ResourceRegistry::Instance();
  // One window name stands for the whole text: once UpdateINStockStatLimits is known, nothing is
  // added. Renaming that window in the definitions without changing this test would add the text
  // again on every call.
  if (windows.Find("UpdateINStockStatLimits") == nullptr) {
    windows.AddText(kStockReportWindowDefinitions, "stock_reports.win");
  }
}

// A base constructor runs before the derived report is usable, so the definitions are registered
// before a run can ask for them by Definition().
StockLimitReport::StockLimitReport() {
  RegisterStockReportResources();
}

// --- stock status ---

const ReportFamily& StockStatusFamily() {
  // Built on the first call and kept for the life of the process, so callers may hold the
  // reference.
  static const ReportFamily family = [] {
    ReportFamily f =
        Family("IN Stock", "BrowseINStockStatLimits", "Inventory Stock Status", "html/IN_Stock_Status.htm",
               "UpdateINStockStatLimits", "Inventory Stock Status", "Adding a Stock Status  Listing",
               "Changing a Stock Status  Listing",
               "html/IN_Stock_Status.htm#in_issl_insert_or_change_an_stock_status_listing_defined",
               "I/N Stock Status Report", {"INITEM", "INMASTER", "MEMLIMIT", "POLIMITS", "USERFILE"});
    f.report = [](bool previewing) { PrintStockStatus(previewing); };
    // The callback only names the form procedure, which itself calls StockStatusFamily(). That is
    // no endless loop: it runs after this static is complete, never while it is being built.
    f.form = [] { UpdateINStockStatLimits(); };
    return f;
  }();
  return family;
}

void UpdateINStockStatLimits() {
  RegisterStockReportResources();
  // The cost code boxes serve as the location range here, which is why their lookups go to INLOC.
  // The first hook supplies the sort default "I"; the empty slots mean that this form needs no
  // bound text boxes and no opening or field hooks.
  static const LimitsFormLayout layout{
      {kItems, kCategories, {"?POL:SelectedCostCodes", "?POL:CostCodeFrom", "?POL:CostCodeTo"}},
      {"?POL:ReportTitle", "?POL:POFrom", "?POL:POTo", "?POL:CostCodeFrom", "?POL:CostCodeTo"},
      {kItemFrom, kItemTo, {"?POL:CostCodeFrom", "INLOC"}, {"?POL:CostCodeTo", "INLOC"}},
      {},
      [](pd::POLIMITSRecord& set) { set.SortDetail = "I"; },
      {},
      {}};
  RunLimitsForm(StockStatusFamily(), layout);
}
PLRIN_PROCEDURE(UpdateINStockStatLimits);

void BrowseINStockStatLimits() {
  RegisterStockReportResources();
  RunSavedLimitsBrowse(StockStatusFamily());
}
PLRIN_PROCEDURE(BrowseINStockStatLimits);

// --- item reorder ---

const ReportFamily& ReorderFamily() {
  static const ReportFamily family = [] {
    ReportFamily f = Family("IN Reorder", "BrowseINReorderLimits", "Item Reorder Report",
                            "html/IN_Item_Reorder_Report.htm", "UpdateINReorderLimits", "Inventory Reorder",
                            "Adding a Reorder Report", "Changing a Reorder Report",
                            "html/IN_Item_Reorder_Report.htm#in_irr_insert_or_change_a_reorder_report",
                            "I/N Reorder Report", {"INMASTER", "MEMLIMIT", "POLIMITS", "USERFILE"});
    f.report = [](bool previewing) { PrintReorder(previewing); };
    f.form = [] { UpdateINReorderLimits(); };
    return f;
  }();
  return family;
}

void UpdateINReorderLimits() {
  RegisterStockReportResources();
  // Only items and categories can be limited. ComputeReorder takes the same limits structure as
  // stock status, but this form offers no location boxes. With every hook empty, no defaults are
  // added here.
  static const LimitsFormLayout layout{{kItems, kCategories},
                                       {"?POL:ReportTitle", "?POL:POFrom", "?POL:POTo"},
                                       {kItemFrom, kItemTo},
                                       {},
                                       {},
                                       {},
                                       {}};
  RunLimitsForm(ReorderFamily(), layout);
}
PLRIN_PROCEDURE(UpdateINReorderLimits);

void BrowseINReorderLimits() {
  RegisterStockReportResources();
  RunSavedLimitsBrowse(ReorderFamily());
}
PLRIN_PROCEDURE(BrowseINReorderLimits);

// --- serial number reports ---

namespace {
// The job range belongs to the by-job report: "Select Jobs" is open only while it is chosen.
void EnableJobs(ui::Window& w) {
  // Brings the control's current choice into POL before it is read; otherwise the test below could
  // work from the previous choice.
  w.Update(w.Id("?POL:SortDetail"));
  const bool byJob = core::Clip(pd::POL.SortDetail.str()) == "J";
  // The From and To boxes need both conditions. With "J" and SelectedJobs 0 the select box is open
  // but the range is closed; with "J" and 1 all three are open; with "T" all three are closed,
  // whatever SelectedJobs holds. The stored values are not changed here.
  const bool jobs = byJob && pd::POL.SelectedJobs != 0;
  byJob ? w.Enable(w.Id("?POL:SelectedJobs")) : w.Disable(w.Id("?POL:SelectedJobs"));
  for (const char* e : {"?POL:JobFrom", "?POL:JobTo"}) jobs ? w.Enable(w.Id(e)) : w.Disable(w.Id(e));
}
}  // namespace

const ReportFamily& SerialFamily() {
  static const ReportFamily family = [] {
    ReportFamily f =
        Family("IN Serial", "BrowseINSerialLimits", "Inventory Serial Number Report",
               "html/IN_Serial_Number_Tracking.htm", "UpdateINSerialLimits", "Serial Number Report",
               "Adding a Serial Number Report", "Changing a Serial Number Report",
               "html/IN_Serial_Number_Tracking.htm#in_serial_number_tracking_report_screen",
               "I/N Serial Number Report",
               {"GLFISCAL", "INITEM", "INMASTER", "INPURCH", "INTICKET", "MEMLIMIT", "POLIMITS", "USERFILE"});
    // The set in the buffer names its report: 'J' by job, anything else tracking.
    f.report = [](bool previewing) { PrintSerial(previewing); };
    f.form = [] { UpdateINSerialLimits(); };
    return f;
  }();
  return family;
}

void UpdateINSerialLimits() {
  RegisterStockReportResources();
  // The serial boxes are not POL fields: the fourth list ties each to a CostCode member and an EQ
  // member of the set. The same CostCode members hold locations for stock status, so their meaning
  // depends on the family.
  static const LimitsFormLayout layout{
      {kItems,
       kCategories,
       {"?POL:SelectedCostCodes", "?SerialFrom", "?SerialTo"},
       {"?POL:SelectedJobs", "?POL:JobFrom", "?POL:JobTo"}},
      {"?POL:JobFrom", "?POL:JobTo", "?POL:POFrom", "?POL:POTo", "?POL:ReportTitle", "?SerialFrom",
       "?SerialTo"},
      {kItemFrom, kItemTo, {"?POL:JobFrom", "JCHEADER", "", true}, {"?POL:JobTo", "JCHEADER"}},
      {{"?SerialFrom", &pd::POLIMITSRecord::CostCodeFrom, &pd::POLIMITSRecord::EQFrom},
       {"?SerialTo", &pd::POLIMITSRecord::CostCodeTo, &pd::POLIMITSRecord::EQTo}},
      [](pd::POLIMITSRecord& set) { set.SortDetail = "T"; },
      [](ui::Window& w) {
        // The blank case must come before the test for "T", so that a set with no report chosen
        // also has its job selection cleared.
        if (pd::POL.SortDetail.IsBlank()) pd::POL.SortDetail = "T";
        // The tracking report has no job limits: a set opened for it does not select jobs (choosing
        // the by-job report later keeps what the box then shows).
        if (core::Clip(pd::POL.SortDetail.str()) == "T") pd::POL.SelectedJobs = 0;
        // Shows the changed values before EnableJobs runs, since that starts by updating POL from
        // the control and could otherwise bring back the old choice.
        w.Display();
        EnableJobs(w);
      },
      [](ui::Window& w, const std::string& equate) {
        // Only these two controls decide which job boxes are open, so other fields leave them
        // alone.
        if (equate == "?POL:SortDetail" || equate == "?POL:SelectedJobs") EnableJobs(w);
      }};
  RunLimitsForm(SerialFamily(), layout);
}
PLRIN_PROCEDURE(UpdateINSerialLimits);

void BrowseINSerialLimits() {
  RegisterStockReportResources();
  RunSavedLimitsBrowse(SerialFamily());
}
PLRIN_PROCEDURE(BrowseINSerialLimits);

// --- inventory ranking ---

const ReportFamily& RankingFamily() {
  static const ReportFamily family = [] {
    ReportFamily f = Family(
        "IN Ranking Report", "BrowseINRankingLimits", "Inventory Ranking Report",
        "html/IN_Ranking_Report.htm", "UpdateINRankingLimits", "Inventory Ranking Report",
        "Adding an Inventory Ranking Report", "Changing an Inventory Ranking Report",
        "html/IN_Ranking_Report.htm#insert_or_change", "I/N Ranking Report",
        {"APVENDOR", "GLTRANS", "INPURCH", "INSERIAL", "INTICKET", "MEMLIMIT", "POLIMITS", "USERFILE"});
    f.report = [](bool previewing) { PrintRanking(previewing); };
    f.form = [] { UpdateINRankingLimits(); };
    f.printRenumbersZeroId = false;  // a set stored with id 0 prints as it is
    return f;
  }();
  return family;
}

void UpdateINRankingLimits() {
  RegisterStockReportResources();
  // The vendor group carries fiscal periods in this family: its boxes look up GLFISCAL and get
  // their bounds from the opening hook below. Code that reads such a set must not take VendorFrom
  // and VendorTo for vendor ids.
  static const LimitsFormLayout layout{{kItems,
                                        kCategories,
                                        {"?POL:SelectedVendors", "?POL:VendorFrom", "?POL:VendorTo"},
                                        {"?POL:SelectedDates", "?POL:DateFrom", "?POL:DateTo", false}},
                                       {"?POL:ReportTitle", "?POL:POFrom", "?POL:POTo"},
                                       {{"?POL:POFrom", "INMASTER", "?Name:POL:POFrom"},
                                        {"?POL:POTo", "INMASTER", "?Name:POL:POTo"},
                                        {"?POL:VendorFrom", "GLFISCAL"},
                                        {"?POL:VendorTo", "GLFISCAL"}},
                                       {},
                                       [](pd::POLIMITSRecord& set) {
                                         set.Sequence = "A";
                                         set.FullyReconciled = 1;
                                       },
                                       [](ui::Window& w) {
                                         // The period boxes run from the lowest to the highest fiscal period
                                         // on file.
                                         pd::GLFISCALRecord period;
                                         // Reads into a local record, so the scan does not disturb
                                         // a shared period buffer. The record is declared first
                                         // and therefore outlives the manager bound to it.
                                         data::FileManager periods(pd::GLFISCALSchema(), period);
                                         long low = 0, high = 0;
                                         bool any = false;
                                         periods.SetFileOrder();
                                         while (periods.TryNext() == data::Status::kOk) {
                                           const long p = period.FiscalPeriod;
                                           // The first row seeds both bounds; starting from the
                                           // initial 0 would hold low at 0. Periods 5, 3, 9 give 5
                                           // to 5, then 3 to 5, then 3 to 9. The flag must be set
                                           // after both lines have used it.
                                           low = any ? std::min(low, p) : p;
                                           high = any ? std::max(high, p) : p;
                                           any = true;
                                         }
                                         // With no periods on file the boxes keep the bounds they
                                         // had; going on would confine them to 0 through 0.
                                         if (!any) return;
                                         for (const char* e : {"?POL:VendorFrom", "?POL:VendorTo"}) {
                                           // This bounds what the boxes accept and leaves the
                                           // periods stored in the set as they are.
                                           w.Ctl(e).rangeLow = low;
                                           w.Ctl(e).rangeHigh = high;
                                         }
                                       },
                                       {}};
  RunLimitsForm(RankingFamily(), layout);
}
PLRIN_PROCEDURE(UpdateINRankingLimits);

void BrowseINRankingLimits() {
  RegisterStockReportResources();
  RunSavedLimitsBrowse(RankingFamily());
}
PLRIN_PROCEDURE(BrowseINRankingLimits);

}  // namespace plr::in::reports
