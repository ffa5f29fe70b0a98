// The library's life: load, PLRIN_INIT, PLRIN_KILL and unload.
//
// Loading libplrin.so constructs the process's Library: its own error manager, its own settings
// manager over "plrin.INI" in the user's folder (UserSettingsFolder()), the fuzzy matcher and the
// auto-entry object (data file "EasyAutoEntry.tps" in the user's folder until the company's data
// folder is known), the spelling language, the global queues, and the library's window environment.
// Loading creates no file: each is made when it is first written, never in the current folder (the
// user's folder too, private to the user, when the settings file is first used). PLRIN_INIT
// adopts the host's managers, points the calling thread's file managers at the error manager in use and
// initialises the sibling libraries; PLRIN_KILL shuts them down; unloading releases everything the load made.
// Each of INIT and KILL runs once per process; neither flag is ever cleared.
//
// Procedures reach the managers in use through LibraryErrors() and LibraryIni().
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kits/auto_entry.h"
#include "platform/kits/fuzzy.h"
#include "platform/kits/net_trace.h"
#include "suite/plrdata/classlib/error_class.h"
#include "suite/plrdata/classlib/ini_class.h"

namespace plr::in {

class LibraryEnvironment;

// A sibling library as PLRIN_INIT and PLRIN_KILL call it.
struct SiblingLibrary {
  std::string name;  // "plrdata", "plrmisc", ...
  std::function<void(plrdata::ErrorClass*, plrdata::IniClass*)> init;
  std::function<void()> kill;
};

// The sibling libraries in the order they are initialised and shut down: plrdata, plrmisc, plrjc,
// plrap, plrar, plreq, plrgl, each with its INIT and KILL.
std::vector<SiblingLibrary> DefaultSiblings();

struct LibrarySetup {
  // The user's folder: the settings file, the auto-entry data file and the trace log are in it.
  std::filesystem::path folder;
  // The program's command line without the program's name (trace switches).
  std::vector<std::string> arguments;
  std::vector<SiblingLibrary> siblings;
  // The process's own library: it clears and frees the global queues and installs its window
  // environment; other instances (tests) leave them alone.
  bool processWide = false;
};

class Library {
 public:
  static constexpr const char* kSettingsFileName = "plrin.INI";
  static constexpr const char* kSpellSettingsFileName = "sol.ini";
  static constexpr const char* kTraceFileName = "plrin-trace.log";

  // Load.
  explicit Library(LibrarySetup setup);
  // Unload.
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // PLRIN_INIT and PLRIN_KILL.
  void Init(plrdata::ErrorClass* hostErrors, plrdata::IniClass* hostIni);
  void Kill();

  bool InitDone() const { return initDone_; }
  bool KillDone() const { return killDone_; }
  // The managers in use (the library's own until the host's are adopted).
  plrdata::ErrorClass& Errors() const { return *errors_; }
  plrdata::IniClass& Ini() const { return *ini_; }
  plrdata::ErrorClass& OwnErrors() { return ownErrors_; }
  plrdata::IniClass& OwnIni() { return ownIni_; }
  kits::AutoEntry& AutoEntry() { return autoEntry_; }
  kits::FuzzyClass& FuzzyMatcher() { return fuzzy_; }
  kits::NetTrace& Trace() { return trace_; }
  const std::filesystem::path& Folder() const { return setup_.folder; }

 private:
  LibrarySetup setup_;
  bool initDone_ = false;
  bool killDone_ = false;
  kits::NetTrace trace_;
  // Constructed in this order and destroyed in the reverse one.
  kits::AutoEntry autoEntry_;
  kits::FuzzyClass fuzzy_;
  plrdata::ErrorClass ownErrors_;
  plrdata::IniClass ownIni_;
  plrdata::ErrorClass* errors_ = nullptr;
  plrdata::IniClass* ini_ = nullptr;
  std::unique_ptr<LibraryEnvironment> environment_;
};

// The library of this process.
Library& ThisLibrary();
// The error and settings managers in use, the auto-entry object and the fuzzy matcher.
plrdata::ErrorClass& LibraryErrors();
plrdata::IniClass& LibraryIni();
kits::AutoEntry& LibraryAutoEntry();
kits::FuzzyClass& LibraryFuzzyMatcher();

// The user's folder of the library's settings, auto-entry data and trace log: $XDG_CONFIG_HOME/plrin,
// else ~/.config/plrin (the host's settings folder). Never the current folder.
std::filesystem::path UserSettingsFolder();
// The auto-entry data file of a folder: the folder followed by "EasyAutoEntry.tps".
std::filesystem::path AutoEntryDataFile(const std::filesystem::path& folder);
// The process's command line without the program's name (from /proc/self/cmdline).
std::vector<std::string> ProcessArguments();

}  // namespace plr::in
