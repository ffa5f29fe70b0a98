/*
 * Forwards the C entry points to the one library object and copies its procedure registry into a
 * plain array for the host.
 */
#include "plrin/frame/exports.h"

#include <mutex>
#include <vector>

#include "plrin/frame/library.h"
#include "plrin/frame/procedures.h"

extern "C" {

void PLRIN_INIT(plr::plrdata::ErrorClass* hostErrors, plr::plrdata::IniClass* hostIni) {
  plr::in::ThisLibrary().Init(hostErrors, hostIni);
}

void PLRIN_KILL(void) {
  plr::in::ThisLibrary().Kill();
}

const PlrinProcedure* PLRIN_PROCEDURES(int* count) {
  static std::mutex mutex;
  static std::vector<PlrinProcedure> table;
  std::lock_guard lock(mutex);
  table.clear();
  for (const auto& p : plr::in::RegisteredProcedures()) table.push_back({p.name, p.entry});
  // The count may be null, but the array carries no end marker.
  if (count) *count = static_cast<int>(table.size());
  return table.data();
}

}  // extern "C"
