/*
 * Hands the compiled-in definition texts to the window and report registries, with a once_flag for
 * each text, so callers may ask before every use, from several threads too, and a text already
 * added is not added again.
 */
#include "plrin/reports/listings_resources.h"

#include <mutex>

#include "platform/report/report_def.h"
#include "platform/ui/window_def.h"

namespace plr::in {
extern const char* const kListingWindowDefinitions;
extern const char* const kListingReportDefinitions;
}  // namespace plr::in

namespace plr::in::reports {

void RegisterListingWindows() {
  static std::once_flag once;
  std::call_once(once,
                 [] { ui::ResourceRegistry::Instance().AddText(kListingWindowDefinitions, "listings.win"); });
}

void RegisterListingReports() {
  static std::once_flag once;
  std::call_once(
      once, [] { report::ReportRegistry::Instance().AddText(kListingReportDefinitions, "listings.rpt"); });
}

}  // namespace plr::in::reports
