// Pictures of the movement and sales report families on the demo company, drawn by the Qt renderer
// offscreen: for each family the saved-limits browse, the limits form and a previewed page; the PDFs
// are made by the tests.
//   movement_screens <output folder> [<company folder>]
// Without a company folder a small demo company is made in a temporary folder. Not a test.
#include "plrin/reports/movement_reports.h"
#include "plrin/reports/tests/limit_screens.h"

int main(int argc, char** argv) {
  using namespace plr;  // NOLINT(google-build-using-namespace)
  using in::reports::screens::LimitFamily;
  testlib::Screens s(argc, argv, "movement_screens");
  if (const int rc = s.Open(); rc != 0) return rc;
  s.UseReportValues("Brookside Supply");
  const LimitFamily families[] = {
      {"history", "UpdateINHistoryLimits",
       [](ui::ScriptDriver& d) {
         d.Type("?POL:ReportTitle", "History of the first items")
             .Press("?Items:1")
             .Type("?POL:POFrom", "ANCHOR-DROPIN-1/2")
             .Type("?POL:POTo", "ANCHOR-WEDGE-3/8X3")
             .Press("?POL:BarColor");
       },
       [] { in::reports::BrowseINHistoryLimits(); }, false},
      {"profit", "UpdateINProfitLimits",
       [](ui::ScriptDriver& d) {
         d.Type("?POL:ReportTitle", "Profit by item")
             .Press("?Sort:I")
             .Press("?POL:SelectedDates")
             .Type("?POL:DateFrom", "1/1/2020")
             .Type("?POL:DateTo", "12/31/2030");
       },
       [] { in::reports::BrowseINProfitLimits(); }, false},
      {"ticket_list", "UpdateINTicketListLimits",
       [](ui::ScriptDriver& d) {
         d.Type("?POL:ReportTitle", "All posted tickets")
             .Press("?POL:SelectedDates")
             .Type("?POL:DateFrom", "1/1/2020")
             .Type("?POL:DateTo", "12/31/2030");
       },
       [] { in::reports::BrowseINTicketListLimits(); }, false},
  };
  for (const LimitFamily& f : families) in::reports::screens::Shoot(s, f);
  return s.Finish();
}
