/*
 * Puts the embedded report text into the registry once, before OpenReport looks up a definition.
 */
#include "plrin/report_frame/report_resources.h"

#include <mutex>

#include "platform/report/report_def.h"

namespace plr::in {
extern const char* const kReportDefinitions;
}

namespace plr::in::reports {

void RegisterReportDefinitions() {
  static std::once_flag once;
  // If AddText throws, the flag stays unset and the next call tries again.
  std::call_once(once, [] { report::ReportRegistry::Instance().AddText(kReportDefinitions, "reports.rpt"); });
}

}  // namespace plr::in::reports
