// The report definitions of the stock reports (plrin/resources/reports.rpt), compiled into the
// library and registered with the report registry on first use.
#pragma once

namespace plr::in::reports {

void RegisterReportDefinitions();

}  // namespace plr::in::reports
