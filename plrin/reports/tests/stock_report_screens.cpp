// Pictures of the stock report families on the demo company, drawn by the Qt renderer offscreen:
// for each family its limits form, a previewed page (and its PDF) and its saved-limits browse.
//   stock_report_screens <output folder> [<company folder>]
// Without a company folder a small demo company is made in a temporary folder. Not a test.
#include "plrin/reports/count_worksheet.h"
#include "plrin/reports/stock_reports.h"
#include "plrin/reports/tests/limit_screens.h"

int main(int argc, char** argv) {
  using namespace plr;  // NOLINT(google-build-using-namespace)
  using in::reports::screens::LimitFamily;
  testlib::Screens s(argc, argv, "stock_report_screens");
  if (const int rc = s.Open(); rc != 0) return rc;
  s.UseReportValues("Brookside Supply");
  const LimitFamily families[] = {
      {"stock_status", "UpdateINStockStatLimits",
       [](ui::ScriptDriver& d) {
         d.Type("?POL:ReportTitle", "Main warehouse stock").Press("?POL:Unreconciled");
       },
       [] { in::reports::BrowseINStockStatLimits(); }},
      {"reorder", "UpdateINReorderLimits",
       [](ui::ScriptDriver& d) { d.Type("?POL:ReportTitle", "Items to reorder"); },
       [] { in::reports::BrowseINReorderLimits(); }},
      {"serial", "UpdateINSerialLimits",
       [](ui::ScriptDriver& d) { d.Type("?POL:ReportTitle", "Serial numbers").Press("?POL:Unreconciled"); },
       [] { in::reports::BrowseINSerialLimits(); }},
      {"serial_job", "UpdateINSerialLimits",
       [](ui::ScriptDriver& d) {
         d.Type("?POL:ReportTitle", "Serial numbers by job").Press("?ReportType:J");
       },
       [] { in::reports::BrowseINSerialLimits(); }},
      {"ranking", "UpdateINRankingLimits",
       [](ui::ScriptDriver& d) {
         d.Type("?POL:ReportTitle", "Best sellers")
             .Press("?Rank:F")
             .Press("?POL:SelectedDates")
             .Type("?POL:DateFrom", "1/1/2020")
             .Type("?POL:DateTo", "12/31/2030");
       },
       [] { in::reports::BrowseINRankingLimits(); }},
      {"count_worksheet", "UpdateINCountLimits",
       [](ui::ScriptDriver& d) {
         d.Type("?POL:ReportTitle", "Year-end count").Press("?POL:Unreconciled").Press("?Sort:L");
       },
       [] { in::reports::BrowseINCountLimits(); }},
  };
  for (const LimitFamily& f : families) in::reports::screens::Shoot(s, f);
  return s.Finish();
}
