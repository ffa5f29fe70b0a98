#include "plrin/frame/library.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/kits/spell_check.h"
#include "plrin/frame/environment.h"
#include "plrin/frame/globals.h"
#include "plrin/frame/metafile_names.h"
#include "suite/plrdata/access.h"

#if defined(PLRIN_HAVE_SIBLINGS) && __has_include("suite/siblings/siblings.h")
#include "suite/siblings/siblings.h"
#define PLRIN_SIBLINGS_BUILT_IN 1
#endif

namespace plr::in {
namespace {

LibrarySetup ProcessSetup() {
  LibrarySetup s;
  s.folder = UserSettingsFolder();
  s.arguments = ProcessArguments();
  s.siblings = DefaultSiblings();
  s.processWide = true;
  return s;
}

// Each step of start-up and shut-down runs whatever the one before did: none stops the others or
// shows a message (the library's entry points cannot throw), but a failed step is written to the
// standard error stream so that it is never lost without a trace.
template <class F>
void Quietly(F&& f) noexcept {
  try {
    f();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "plrin: a start-up or shut-down step failed: %s\n", e.what());
  } catch (...) {
    std::fputs("plrin: a start-up or shut-down step failed\n", stderr);
  }
}

}  // namespace

std::vector<SiblingLibrary> DefaultSiblings() {
#ifdef PLRIN_SIBLINGS_BUILT_IN
  namespace s = plr::siblings;
  return {
      {"plrdata", s::PLRDATA_INIT, s::PLRDATA_KILL}, {"plrmisc", s::PLRMISC_INIT, s::PLRMISC_KILL},
      {"plrjc", s::PLRJC_INIT, s::PLRJC_KILL},       {"plrap", s::PLRAP_INIT, s::PLRAP_KILL},
      {"plrar", s::PLRAR_INIT, s::PLRAR_KILL},       {"plreq", s::PLREQ_INIT, s::PLREQ_KILL},
      {"plrgl", s::PLRGL_INIT, s::PLRGL_KILL},
  };
#else
  // Built without the sibling libraries: the order stands, the calls do nothing.
  return {{"plrdata", {}, {}}, {"plrmisc", {}, {}}, {"plrjc", {}, {}}, {"plrap", {}, {}},
          {"plrar", {}, {}},   {"plreq", {}, {}},   {"plrgl", {}, {}}};
#endif
}

std::filesystem::path UserSettingsFolder() {
  // Never the current folder: what the library keeps belongs to the user, wherever it runs.
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v == '/')
    return std::filesystem::path(v) / "plrin";
  if (const char* home = std::getenv("HOME"); home && *home == '/') {
    return std::filesystem::path(home) / ".config" / "plrin";
  }
  std::error_code ec;
  return std::filesystem::temp_directory_path(ec) / ("plrin-" + std::to_string(::getuid()));
}

std::filesystem::path AutoEntryDataFile(const std::filesystem::path& folder) {
  // Joining adds the separator only when the folder does not end in one already.
  return folder / std::string(kits::AutoEntry::kDataFileName);
}

std::vector<std::string> ProcessArguments() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return args;
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  bool first = true;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (!first) args.push_back(all.substr(start, end - start));
    first = false;
    start = end + 1;
  }
  return args;
}

Library::Library(LibrarySetup setup)
    : setup_(std::move(setup)),
      trace_(setup_.folder / kTraceFileName, kits::ParseNetTraceSwitches(setup_.arguments)) {
  // The queues' buffers start cleared, every colour of the bundle display row at none.
  if (setup_.processWide) Quietly([] { ClearGlobalQueues(); });
  // The own error manager works on the error status of the thread in use (the data layer's).
  Quietly([&] { ownErrors_.Init(); });
  Quietly([&] { ownIni_.Init(setup_.folder / kSettingsFileName); });
  ini_ = &ownIni_;
  if (!errors_) errors_ = &ownErrors_;
  Quietly([&] {
    fuzzy_.Init();
    fuzzy_.SetOption(kits::FuzzyClass::kIgnoreCase, 1);
    fuzzy_.SetOption(kits::FuzzyClass::kWordOnly, 0);
  });
  // The spelling kit's program folder (the user's folder here, as for the other files) and its
  // settings file in it.
  if (setup_.processWide) {
    Quietly([&] {
      kits::SetSpellProgramFolder(setup_.folder);
      kits::SetSpellSettingsFileName(kSpellSettingsFileName);
    });
  }
  SpellLanguage = "en_US";
  Quietly([&] { trace_.TraceStart(); });
  Quietly([&] { autoEntry_.InitGlobals(AutoEntryDataFile(setup_.folder)); });
  if (setup_.processWide) {
    Quietly([&] {
      environment_ = std::make_unique<LibraryEnvironment>();
      // The program's environment (the host installs its own before it loads the library) keeps
      // sounding the warning beep; it outlives the library, which it unloads first.
      environment_->SetSoundFrom(&ui::CurrentEnvironment());
      ui::SetServices({environment_.get(), nullptr, nullptr});
    });
  }
}

Library::~Library() {
  if (environment_) Quietly([&] { ui::UninstallServices({environment_.get(), nullptr, nullptr}); });
  Quietly([&] { trace_.TraceEnd(); });
  Quietly([&] { autoEntry_.CloseWindow(); });
  Quietly([&] { fuzzy_.Kill(); });
  Quietly([&] { ownIni_.Kill(); });
  ini_ = nullptr;
  errors_ = nullptr;
  if (setup_.processWide) {
    Quietly([] { RemoveMetafileFolder(); });
    Quietly([] { FreeGlobalQueues(); });
  }
}

void Library::Init(plrdata::ErrorClass* hostErrors, plrdata::IniClass* hostIni) {
  // Once killed, the library stays so: a later PLRIN_INIT does nothing.
  if (initDone_ || killDone_) return;
  initDone_ = true;
  if (hostErrors) errors_ = hostErrors;
  if (hostIni) ini_ = hostIni;
  Quietly([&] {
    for (data::FileManager* file : plrdata::Access.All()) file->SetErrors(errors_);
  });
  // The siblings get the host's arguments as they were given, not the library's own objects.
  for (const auto& sibling : setup_.siblings) {
    if (sibling.init) Quietly([&] { sibling.init(hostErrors, hostIni); });
  }
}

void Library::Kill() {
  if (killDone_) return;
  killDone_ = true;
  for (const auto& sibling : setup_.siblings) {
    if (sibling.kill) Quietly([&] { sibling.kill(); });
  }
}

// The process-wide values of globals.h, defined in this file so that they are initialised before
// the library object below, whose load clears them.
Queue<AssemblyQRow> AssemblyQ;
Queue<SourceQRow> SourceQ;
Queue<DisplayQRow> DisplayQ;
plrdata::IdQueue TagPtrQueue;
core::Text<5> SpellLanguage;
std::uint8_t ReportPdfRequested = 0;
std::uint8_t ReportPdfView = 0;

namespace {
// The library of this process: made when libplrin.so is loaded and released when it is unloaded.
Library gLibrary(ProcessSetup());
}  // namespace

Library& ThisLibrary() {
  return gLibrary;
}

plrdata::ErrorClass& LibraryErrors() {
  return gLibrary.Errors();
}
plrdata::IniClass& LibraryIni() {
  return gLibrary.Ini();
}
kits::AutoEntry& LibraryAutoEntry() {
  return gLibrary.AutoEntry();
}
kits::FuzzyClass& LibraryFuzzyMatcher() {
  return gLibrary.FuzzyMatcher();
}

}  // namespace plr::in
