// The window and report definitions of the listings and the bill of materials
// (plrin/resources/listings.win, listings.rpt), compiled in and registered on first use.
#pragma once

namespace plr::in::reports {

void RegisterListingWindows();
void RegisterListingReports();

}  // namespace plr::in::reports
