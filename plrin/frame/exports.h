// The exports of libplrin.so: what the host program finds with dlsym.
//
// The host loads the library, calls PLRIN_INIT once with its error and settings managers (either
// may be null: the library then keeps its own), calls procedures by name through the table of
// PLRIN_PROCEDURES, and calls PLRIN_KILL once before it unloads the library. A procedure takes no
// arguments: the caller sets GLOBALREQUEST and the parameters in the shared values of plrdata and
// reads GLOBALRESPONSE afterwards.
#pragma once

namespace plr::plrdata {
class ErrorClass;
class IniClass;
}  // namespace plr::plrdata

extern "C" {

struct PlrinProcedure {
  const char* name;     // "BrowseINMaster"
  void (*entry)(void);  // runs the procedure on the calling thread
};

// Initialises the library once (later calls do nothing): adopts the host's managers that are given,
// points the calling thread's file managers at the error manager in use and initialises the
// sibling libraries in order with the two arguments as passed.
__attribute__((visibility("default"))) void PLRIN_INIT(plr::plrdata::ErrorClass* hostErrors,
                                                       plr::plrdata::IniClass* hostIni);
// Shuts the sibling libraries down once (later calls do nothing; a PLRIN_INIT after it does nothing).
__attribute__((visibility("default"))) void PLRIN_KILL(void);
// The library's exported procedures, sorted by name; *count receives their number. The table stays
// valid until the next call.
__attribute__((visibility("default"))) const PlrinProcedure* PLRIN_PROCEDURES(int* count);

}  // extern "C"

// Types of the exports for dlsym.
using PlrinInitFunction = void (*)(plr::plrdata::ErrorClass*, plr::plrdata::IniClass*);
using PlrinKillFunction = void (*)(void);
using PlrinProceduresFunction = const PlrinProcedure* (*)(int*);
