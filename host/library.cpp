/*
 * Opens a shared library, tables its procedures under lower-case names and calls them, passing
 * request and answer through two globals. An object reaches callers only when all three exports
 * were found. Init must come before Kill, and the destructor runs a Kill still due before
 * unloading, because the stored entries point into the library's code.
 */
#include "host/library.h"

#include <dlfcn.h>

#include "platform/core/text.h"
#include "plrin/frame/exports.h"
#include "suite/plrdata/globals.h"

namespace plr::host {

UnknownProcedure::UnknownProcedure(std::string_view name)
    : std::runtime_error("The inventory library has no procedure named \"" + std::string(name) + "\".") {}

std::unique_ptr<PlrinLibrary> PlrinLibrary::Load(const std::filesystem::path& file, std::string* error) {
  auto fail = [error](std::string text) -> std::unique_ptr<PlrinLibrary> {
    if (error) *error = std::move(text);
    return nullptr;
  };
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    return fail("The inventory library " + file.string() + " does not exist.");
  }
  // An explicit path: the dynamic loader does not search for it.
  const std::string path = file.is_absolute() ? file.string() : std::filesystem::absolute(file).string();
  // Clears any earlier error, so that the dlerror below reports on this dlopen.
  dlerror();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return fail("The inventory library " + path + " could not be loaded: " + (why ? why : "unknown error") +
                ".");
  }
  // From here lib owns the handle: a failed return below unloads the file, without calling
  // PLRIN_KILL because initDone_ is still false.
  std::unique_ptr<PlrinLibrary> lib(new PlrinLibrary());
  lib->file_ = path;
  lib->handle_ = handle;
  lib->init_ = ::dlsym(handle, "PLRIN_INIT");
  lib->kill_ = ::dlsym(handle, "PLRIN_KILL");
  void* procedures = ::dlsym(handle, "PLRIN_PROCEDURES");
  for (auto [symbol, name] :
       {std::pair{lib->init_, "PLRIN_INIT"}, {lib->kill_, "PLRIN_KILL"}, {procedures, "PLRIN_PROCEDURES"}}) {
    if (!symbol) return fail("The inventory library " + path + " does not export " + name + ".");
  }
  int count = 0;
  const PlrinProcedure* table = reinterpret_cast<PlrinProceduresFunction>(procedures)(&count);
  for (int i = 0; table && i < count; ++i) {
    if (!table[i].name || !table[i].entry) continue;
    const std::string name = table[i].name;
    const std::string key = core::Lower(name);
    // The first spelling wins: after "BrowseINBatch", a later "BROWSEINBATCH" has the same key and
    // enters neither byKey_ nor names_.
    if (lib->byKey_.count(key)) continue;
    lib->byKey_[key] = {name, table[i].entry};
    lib->names_.push_back(name);
  }
  return lib;
}

PlrinLibrary::~PlrinLibrary() {
  if (initDone_ && !killDone_) Kill();
  if (handle_) ::dlclose(handle_);
}

void PlrinLibrary::Init() {
  if (initDone_) return;
  // Set before the call, so an Init made from inside PLRIN_INIT returns at once.
  initDone_ = true;
  reinterpret_cast<PlrinInitFunction>(init_)(nullptr, nullptr);
}

void PlrinLibrary::Kill() {
  if (!initDone_ || killDone_) return;
  killDone_ = true;
  reinterpret_cast<PlrinKillFunction>(kill_)();
}

std::string PlrinLibrary::Resolve(std::string_view name) const {
  auto it = byKey_.find(core::Lower(core::Clip(core::LeftJustify(name))));
  return it == byKey_.end() ? std::string() : it->second.first;
}

PlrinLibrary::Entry PlrinLibrary::Find(std::string_view name) const {
  auto it = byKey_.find(core::Lower(core::Clip(core::LeftJustify(name))));
  if (it == byKey_.end()) throw UnknownProcedure(name);
  return it->second.second;
}

int PlrinLibrary::Call(std::string_view name, int request) {
  // Find throws before the globals are touched, so an unknown name leaves the previous request and
  // response as they were.
  const Entry entry = Find(name);
  // The cast keeps the low eight bits: a request of 257 would arrive as 1.
  plrdata::GLOBALREQUEST = static_cast<std::uint8_t>(request);
  plrdata::GLOBALRESPONSE = 0;
  entry();
  return plrdata::GLOBALRESPONSE;
}

}  // namespace plr::host
