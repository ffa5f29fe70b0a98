// The pick ticket history family: descriptor, saved-limits browse, limits form and report procedure.
#include "plrin/frame/procedures.h"
#include "plrin/reports/limits_windows.h"
#include "plrin/reports/movement_reports.h"

namespace plr::in::reports {

// Ties the pick ticket history listing to the shared limits windows and report runner. One
// descriptor holds its captions, help pages and callbacks; the browse and the form both pass it
// on, and its callbacks lead back to the form and the print function here.
const ReportFamily& TicketListFamily() {
  // Built on the first call and then shared, so the returned reference stays valid for the
  // callers.
  static const ReportFamily family = [] {
    ReportFamily f;
    f.key = kTicketListKey;
    f.browseProcedure = "BrowseINTicketListLimits";
    f.browseCaption = "Pick Ticket History Listing";
    f.browseHelp = "html/IN_Pick_Ticket_History.htm";
    f.formProcedure = "UpdateINTicketListLimits";
    f.formWindow = "UpdateINTicketListLimits";
    f.formCaption = "Ticket Listing Limits";
    f.addingCaption = "Adding a Pick Ticket History Listing";
    // The caption as the procedure has always shown it.
    f.changingCaption = "Changing a Pick Ticket Hisrory Listing";
    f.formHelp = "html/IN_Pick_Ticket_History.htm#InsertOrChange";
    f.favouriteName = "IN Ticket List";
    // The ticket files are not named here; ComputeTicketList opens those itself.
    f.files = {"MEMLIMIT", "POLIMITS", "USERFILE"};
    f.report = [](bool previewing) { PrintTicketList(previewing); };
    f.form = [] { UpdateINTicketListLimits(); };
    return f;
  }();
  return family;
}

void UpdateINTicketListLimits() {
  RegisterMovementDefinitions();
  // Each triple is a switch with its From and To fields, matching the ranges ComputeTicketList
  // tests. The Job fields carry ticket ids and the Ref fields fiscal periods.
  static const LimitsFormLayout layout{
      {{"?POL:SelectedJobs", "?POL:JobFrom", "?POL:JobTo"},
       {"?POL:SelectedRef", "?POL:RefFrom", "?POL:RefTo"},
       {"?POL:SelectedDates", "?POL:DateFrom", "?POL:DateTo"}},
      {"?POL:ReportTitle", "?POL:JobFrom", "?POL:JobTo"},
      {{"?POL:RefFrom", "GLFISCAL", "?FPFROMDESC"}, {"?POL:RefTo", "GLFISCAL", "?FPTODESC"}}};
  RunLimitsForm(TicketListFamily(), layout);
}
PLRIN_PROCEDURE(UpdateINTicketListLimits);

void BrowseINTicketListLimits() {
  RegisterMovementDefinitions();
  RunSavedLimitsBrowse(TicketListFamily());
}
PLRIN_PROCEDURE(BrowseINTicketListLimits);

int PrintTicketList(bool previewing) {
  return PrintLimitReport<TicketListReport>(previewing);
}

void PrintINTicketList() {
  PrintLimitReport<TicketListReport>();
}
PLRIN_PROCEDURE(PrintINTicketList);

}  // namespace plr::in::reports
