/*
 * Keeps one process-wide record of the sibling libraries' start-ups and shut-downs: a log of the
 * calls in order and the present state of each library. The INIT and KILL entry points pass a
 * library name to RecordInit or RecordKill, which add to the log and replace that library's state
 * under one lock. SiblingCalls and StateOf return copies made under the same lock, so a result
 * already handed out does not change when later calls are recorded.
 */
#include "suite/siblings/siblings.h"

#include <map>
#include <mutex>

namespace plr::siblings {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<SiblingCall> calls;
  // The transparent std::less<> lets StateOf search with a string_view without building a
  // std::string.
  std::map<std::string, SiblingState, std::less<>> states;
};

Registry& Calls() {
  static Registry registry;
  return registry;
}

void RecordInit(const char* library, plrdata::ErrorClass* errors, plrdata::IniClass* ini) {
  Registry& r = Calls();
  std::lock_guard lock(r.mutex);
  r.calls.push_back({std::string(library) + ":INIT", errors, ini});
  // A second INIT replaces the pointers held here, while the log keeps both calls. The pointers
  // are stored, not owned.
  r.states[library] = SiblingState{true, errors, ini};
}

void RecordKill(const char* library) {
  Registry& r = Calls();
  std::lock_guard lock(r.mutex);
  r.calls.push_back({std::string(library) + ":KILL", nullptr, nullptr});
  // The entry is reset rather than erased; StateOf answers the same for a library that was never
  // initialised.
  r.states[library] = SiblingState{};
}

}  // namespace

void PLRDATA_INIT(plrdata::ErrorClass* errors, plrdata::IniClass* ini) {
  RecordInit("PLRDATA", errors, ini);
}
void PLRMISC_INIT(plrdata::ErrorClass* errors, plrdata::IniClass* ini) {
  RecordInit("PLRMISC", errors, ini);
}
void PLRJC_INIT(plrdata::ErrorClass* errors, plrdata::IniClass* ini) {
  RecordInit("PLRJC", errors, ini);
}
void PLRAP_INIT(plrdata::ErrorClass* errors, plrdata::IniClass* ini) {
  RecordInit("PLRAP", errors, ini);
}
void PLRAR_INIT(plrdata::ErrorClass* errors, plrdata::IniClass* ini) {
  RecordInit("PLRAR", errors, ini);
}
void PLREQ_INIT(plrdata::ErrorClass* errors, plrdata::IniClass* ini) {
  RecordInit("PLREQ", errors, ini);
}
void PLRGL_INIT(plrdata::ErrorClass* errors, plrdata::IniClass* ini) {
  RecordInit("PLRGL", errors, ini);
}

void PLRDATA_KILL() {
  RecordKill("PLRDATA");
}
void PLRMISC_KILL() {
  RemoveExtractedImages();
  RecordKill("PLRMISC");
}
void PLRJC_KILL() {
  RecordKill("PLRJC");
}
void PLRAP_KILL() {
  RecordKill("PLRAP");
}
void PLRAR_KILL() {
  RecordKill("PLRAR");
}
void PLREQ_KILL() {
  RecordKill("PLREQ");
}
void PLRGL_KILL() {
  RecordKill("PLRGL");
}

std::vector<SiblingCall> SiblingCalls() {
  Registry& r = Calls();
  std::lock_guard lock(r.mutex);
  return r.calls;
}

void ClearSiblingCalls() {
  Registry& r = Calls();
  std::lock_guard lock(r.mutex);
  // Only the log is emptied: a library initialised earlier still reports its state through
  // StateOf.
  r.calls.clear();
}

SiblingState StateOf(std::string_view library) {
  Registry& r = Calls();
  std::lock_guard lock(r.mutex);
  auto it = r.states.find(library);
  return it == r.states.end() ? SiblingState{} : it->second;
}

}  // namespace plr::siblings
