// Stock locations and their areas: the location list (also the location lookup of the whole
// library), the location form with its areas edited in place and its notes, and the two area
// lookups. Each procedure takes no arguments: callers hand the request in GLOBALREQUEST and the
// values named below, call, and read GLOBALRESPONSE and the record buffers.
#pragma once

namespace plr::in {

// "Locations": 0..3 maintain, 4 select (the chosen location is left in the INLOC buffer with
// response 1; closing answers 2), 6 view only.
void BrowseINLoc();
// The location form: 1 add, 2 change and 3 delete the location in the INLOC buffer, 6 view it.
void UpdateINLoc();
// "Area Lookup" of the location in JOBFIELD: with request 4 the chosen area is left in the INBIN
// buffer with response 1. No other record buffer of the caller changes.
void BrowseINBin();
// The same areas with the quantities of the item in REPORTFILTER (its first 25 characters) in each.
void BrowseINBinQ();

// Registers the window definitions of the location and area windows (once per process).
void RegisterLocationWindows();

}  // namespace plr::in
