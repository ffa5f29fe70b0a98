// The inventory library as the host loads it: libplrin.so opened by file name at run time, its
// three exports (PLRIN_INIT, PLRIN_KILL, PLRIN_PROCEDURES) and its procedures by name.
//
// Callers of the suite spell procedure names in their own way ("BROWSEINBATCH", "BrowseINBatch"):
// names are found without regard to case. A name the library does not export is refused with a
// message that says so.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plr::host {

// A procedure name the library does not export.
class UnknownProcedure : public std::runtime_error {
 public:
  explicit UnknownProcedure(std::string_view name);
};

class PlrinLibrary {
 public:
  using Entry = void (*)(void);

  // Loads the library file and finds its exports. nullptr with `error` set when the file cannot be
  // loaded or lacks one of them.
  static std::unique_ptr<PlrinLibrary> Load(const std::filesystem::path& file, std::string* error);
  // Unloads the library (after Kill, when it was initialised).
  ~PlrinLibrary();
  PlrinLibrary(const PlrinLibrary&) = delete;
  PlrinLibrary& operator=(const PlrinLibrary&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // PLRIN_INIT with no error or settings manager of the host: the library keeps its own. Once.
  void Init();
  // PLRIN_KILL. Once, and only after Init.
  void Kill();
  bool initialised() const { return initDone_; }

  // The exported names as the library spells them, in its order.
  const std::vector<std::string>& ProcedureNames() const { return names_; }
  // The library's spelling of a name given in any case; empty when it exports no such procedure.
  std::string Resolve(std::string_view name) const;
  // The entry of a procedure named in any case; throws UnknownProcedure.
  Entry Find(std::string_view name) const;
  // Calls a procedure the way the suite's callers do: GLOBALREQUEST := request, GLOBALRESPONSE := 0,
  // the call on this thread, and the procedure's GLOBALRESPONSE as the answer. Throws
  // UnknownProcedure (nothing is called then).
  int Call(std::string_view name, int request = 0);

 private:
  PlrinLibrary() = default;

  std::filesystem::path file_;
  void* handle_ = nullptr;
  void* init_ = nullptr;
  void* kill_ = nullptr;
  std::vector<std::string> names_;
  std::map<std::string, std::pair<std::string, Entry>> byKey_;  // lower-case name -> name, entry
  bool initDone_ = false;
  bool killDone_ = false;
};

}  // namespace plr::host
