// Pictures of the valuation family's windows on the demo company, drawn by the Qt renderer
// offscreen: the saved-limits browse, the limits form, a previewed page; the run ends with a PDF.
//   report_screens <output folder> [<company folder>]
// Without a company folder a small demo company is made in a temporary folder. Not a test.
#include "plrin/reports/tests/limit_screens.h"
#include "plrin/reports/valuation.h"

int main(int argc, char** argv) {
  using namespace plr;  // NOLINT(google-build-using-namespace)
  testlib::Screens s(argc, argv, "report_screens");
  if (const int rc = s.Open(); rc != 0) return rc;
  s.UseReportValues("Brookside Supply");
  in::reports::screens::Shoot(s, {"valuation", "UpdateINValuationLimits",
                                  [](ui::ScriptDriver& d) {
                                    d.Type("?POL:ReportTitle", "Year-end valuation")
                                        .Press("?POL:SelectedCostCodes")
                                        .Type("?POL:CostCodeFrom", "MAIN")
                                        .Focus("?POL:CostCodeTo");
                                  },
                                  [] { in::reports::BrowseINValuationLimits(); }});
  return s.Finish();
}
