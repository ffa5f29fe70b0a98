// Pictures and PDFs of the listing families and the bill of materials on the demo company: for each
// family the saved-limits browse adds a set through the limits form, Save and Print previews it
// (picture of the previewed page) and writes its PDF. Not a test.
//   listing_screens <output folder> [<company folder>]
#include "plrin/reports/bom.h"
#include "plrin/reports/listings.h"
#include "plrin/reports/tests/limit_screens.h"

int main(int argc, char** argv) {
  using namespace plr;  // NOLINT(google-build-using-namespace)
  using in::reports::screens::LimitFamily;
  testlib::Screens s(argc, argv, "listing_screens");
  if (const int rc = s.Open(); rc != 0) return rc;
  s.UseReportValues("Brookside Supply");
  auto title = [](const char* name) {
    return [name](ui::ScriptDriver& d) { d.Type("?POL:ReportTitle", std::string("Demo ") + name); };
  };
  const LimitFamily families[] = {
      {"bom", "UpdateBOMLimits",
       [&](ui::ScriptDriver& d) {
         // The item choice shows the range for "Range" and Edit List for "List" only.
         title("bom")(d);
         d.Press("?Items:1").Do(s.Grab("bom_form_range"), "grab").Press("?Items:2");
         d.Do(s.Grab("bom_form_list"), "grab").Press("?Items:0");
       },
       [] { in::reports::BrowseBOMLimits(); }, true, true},
      {"master", "UpdateINMasterListLimits",
       [&](ui::ScriptDriver& d) {
         title("master")(d);
         d.Press("?POL:PartiallyReconciled");
       },
       [] { in::reports::BrowseINMasterListLimits(); }},
      {"locations", "UpdateINLocListLimits",
       [&](ui::ScriptDriver& d) {
         title("locations")(d);
         d.Press("?POL:SelectedPONumbers");
       },
       [] { in::reports::BrowseINLocListLimits(); }},
      {"sales_levels", "UpdateINSalesListLimits", title("sales_levels"),
       [] { in::reports::BrowseINSalesListLimits(); }},
      {"price_list", "UpdateINPriceListLimits", title("price_list"),
       [] { in::reports::BrowseINPriceListLimits(); }},
      {"purchase", "UpdateINPurchaseListLimits",
       [&](ui::ScriptDriver& d) {
         title("purchase")(d);
         d.Press("?Sort:P");
       },
       [] { in::reports::BrowseINPurchaseListLimits(); }},
  };
  for (const LimitFamily& f : families) in::reports::screens::Shoot(s, f);
  return s.Finish();
}
