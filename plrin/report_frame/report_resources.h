// The report definitions of the stock reports (plrin/resources/reports.rpt), compiled into the
// library and registered with the report registry on first use, and the saved-limits windows
// (plrin/resources/reports.win) compiled in beside them.
#pragma once

namespace plr::in {
extern const char* const kReportWindowDefinitions;  // reports.win (plr_embed_text)
}

namespace plr::in::reports {

void RegisterReportDefinitions();

}  // namespace plr::in::reports
