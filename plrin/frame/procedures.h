// The library's procedures by name.
//
// Each exported procedure registers itself in the file that defines it:
//
//   namespace plr::in {
//   void BrowseINMaster() { ... }
//   PLRIN_PROCEDURE(BrowseINMaster);
//   }
//
// The host reaches them through PLRIN_PROCEDURES (exports.h); procedures of the library call one
// another by name when the callee may live in a part of the library that is not built in (an item
// form's report commands): CallProcedure answers false when no procedure of that name exists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plr::in {

using ProcedureEntry = void (*)();

class ProcedureRegistrar {
 public:
  // `name` must be a string with static storage (the macro passes a literal).
  ProcedureRegistrar(const char* name, ProcedureEntry entry);
};

#define PLRIN_PROCEDURE(Name) \
  static const ::plr::in::ProcedureRegistrar plrinProcedureRegistrar_##Name(#Name, &Name)

// The procedure registered under a name (case ignored); nullptr when there is none.
ProcedureEntry FindProcedure(std::string_view name);
// Runs the named procedure on the calling thread; false (nothing run) when there is none.
bool CallProcedure(std::string_view name);
// Every registered name, sorted.
std::vector<std::string> ProcedureNames();

struct RegisteredProcedure {
  const char* name;
  ProcedureEntry entry;
};
// Every registered procedure sorted by name (case ignored).
std::vector<RegisteredProcedure> RegisteredProcedures();

}  // namespace plr::in
