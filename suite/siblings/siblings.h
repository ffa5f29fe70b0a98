// The suite's sibling libraries as the inventory library calls them: their start-up and shut-down
// (plrdata, plrmisc, plrjc, plrap, plrar, plreq, plrgl) and, through the headers included below, the
// calls the library makes of them.
//
// Each INIT is given the host's error and settings managers exactly as the host gave them to the
// inventory library (either may be null); each KILL takes nothing. Every INIT and KILL is recorded,
// in the order they ran, with what it was given: the library's frame and the tests read that log.
// PLRMISC_KILL also removes the temporary picture files EXTRACTIMAGEFILE left behind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "suite/siblings/desktop.h"
#include "suite/siblings/plrap.h"
#include "suite/siblings/plrgl.h"
#include "suite/siblings/plrjc.h"
#include "suite/siblings/plrmisc.h"
#include "suite/siblings/sendto.h"
#include "suite/siblings/shared_environment.h"

namespace plr::plrdata {
class ErrorClass;
class IniClass;
}  // namespace plr::plrdata

namespace plr::siblings {

void PLRDATA_INIT(plrdata::ErrorClass* errors, plrdata::IniClass* ini);
void PLRMISC_INIT(plrdata::ErrorClass* errors, plrdata::IniClass* ini);
void PLRJC_INIT(plrdata::ErrorClass* errors, plrdata::IniClass* ini);
void PLRAP_INIT(plrdata::ErrorClass* errors, plrdata::IniClass* ini);
void PLRAR_INIT(plrdata::ErrorClass* errors, plrdata::IniClass* ini);
void PLREQ_INIT(plrdata::ErrorClass* errors, plrdata::IniClass* ini);
void PLRGL_INIT(plrdata::ErrorClass* errors, plrdata::IniClass* ini);

void PLRDATA_KILL();
void PLRMISC_KILL();
void PLRJC_KILL();
void PLRAP_KILL();
void PLRAR_KILL();
void PLREQ_KILL();
void PLRGL_KILL();

// One recorded INIT or KILL.
struct SiblingCall {
  std::string name;                       // "PLRDATA:INIT", "PLRGL:KILL"
  plrdata::ErrorClass* errors = nullptr;  // as given to an INIT; null for a KILL
  plrdata::IniClass* ini = nullptr;
  friend bool operator==(const SiblingCall&, const SiblingCall&) = default;
};

// Every INIT and KILL of the process so far, oldest first.
std::vector<SiblingCall> SiblingCalls();
void ClearSiblingCalls();

// The managers a sibling library ("PLRMISC") was last given by its INIT, while it is initialised.
struct SiblingState {
  bool initialised = false;
  plrdata::ErrorClass* errors = nullptr;
  plrdata::IniClass* ini = nullptr;
};
SiblingState StateOf(std::string_view library);

}  // namespace plr::siblings
