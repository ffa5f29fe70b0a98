// A stand-in for libplrin.so with the three exports and two procedures. It reports what was called
// through the shared values: TEST counts PLRIN_INIT (1 each, with two null managers) and PLRIN_KILL
// (100 each); a procedure writes its name and request into REPORTFILTER.
#include <string>

#include "plrin/frame/exports.h"
#include "suite/plrdata/globals.h"

namespace {

void BrowseINMaster() {
  const int request = plr::plrdata::GLOBALREQUEST;
  plr::plrdata::GLOBALREQUEST = 0;
  plr::plrdata::REPORTFILTER = "BrowseINMaster " + std::to_string(request);
  plr::plrdata::GLOBALRESPONSE = request == 4 ? 1 : 2;
}

void PrintINRanking() {
  plr::plrdata::REPORTFILTER = "PrintINRanking";
  plr::plrdata::GLOBALRESPONSE = 1;
}

const PlrinProcedure kProcedures[] = {{"BrowseINMaster", BrowseINMaster}, {"PrintINRanking", PrintINRanking}};

}  // namespace

extern "C" {

void PLRIN_INIT(plr::plrdata::ErrorClass* errors, plr::plrdata::IniClass* ini) {
  if (!errors && !ini) plr::plrdata::TEST += 1;
}

void PLRIN_KILL(void) {
  plr::plrdata::TEST += 100;
}

const PlrinProcedure* PLRIN_PROCEDURES(int* count) {
  if (count) *count = static_cast<int>(sizeof(kProcedures) / sizeof(kProcedures[0]));
  return kProcedures;
}

}  // extern "C"
