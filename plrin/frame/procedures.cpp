/*
 * Keeps one process-wide table of named functions and runs them by name. Registrars fill the
 * table, and lookups search it by halves, which works only while insertion and search share the
 * same case-blind order. The table's mutex guards each access to it but is not held while a
 * procedure runs.
 */
#include "plrin/frame/procedures.h"

#include <algorithm>
#include <mutex>

#include "platform/core/text.h"

namespace plr::in {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<RegisteredProcedure> procedures;  // sorted by name, case ignored
};

Registry& TheRegistry() {
  // A local static is built on first use, so registrars that run during static initialization of
  // other source files find it ready, whatever order those files start in.
  static Registry registry;
  return registry;
}

bool Less(const RegisteredProcedure& p, std::string_view name) {
  return core::CompareTextNoCase(p.name, name) < 0;
}

}  // namespace

ProcedureRegistrar::ProcedureRegistrar(const char* name, ProcedureEntry entry) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = std::lower_bound(r.procedures.begin(), r.procedures.end(), std::string_view(name), Less);
  if (it != r.procedures.end() && core::CompareTextNoCase(it->name, name) == 0) {
    it->entry = entry;  // a later registration of the same name replaces the earlier one
  } else {
    r.procedures.insert(it, {name, entry});
  }
}

ProcedureEntry FindProcedure(std::string_view name) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = std::lower_bound(r.procedures.begin(), r.procedures.end(), name, Less);
  if (it == r.procedures.end() || core::CompareTextNoCase(it->name, name) != 0) return nullptr;
  return it->entry;
}

bool CallProcedure(std::string_view name) {
  ProcedureEntry entry = FindProcedure(name);
  if (!entry) return false;
  // FindProcedure has released the lock by now, so the procedure may itself call others by name;
  // the mutex is not recursive.
  entry();
  return true;
}

std::vector<std::string> ProcedureNames() {
  std::vector<std::string> names;
  for (const auto& p : RegisteredProcedures()) names.emplace_back(p.name);
  return names;
}

std::vector<RegisteredProcedure> RegisteredProcedures() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.procedures;
}

}  // namespace plr::in
