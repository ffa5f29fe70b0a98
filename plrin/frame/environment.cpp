#include "plrin/frame/environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/core/text.h"
#include "platform/kits/help.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/globals.h"
#include "plrin/frame/library.h"
#include "suite/plrdata/globals.h"

namespace plr::in {

namespace {

// The settings folder's creation failed with this error (0: created or there).
thread_local int tFolderError = 0;
// The window whose position is being stored as it closes (checked when its name is cleared).
thread_local ui::WindowManager* tClosing = nullptr;
std::atomic<bool> gSettingsFailureShown{false};

// Makes `folder` and every missing folder above it, each private to the user (0700) as the
// folders of a user's settings are; answers 0 or the error that stopped it.
int MakePrivateFolders(const std::filesystem::path& folder) {
  std::filesystem::path made;
  for (const auto& part : folder) {
    made /= part;
    struct stat st {};
    if (::stat(made.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return ENOTDIR;
      continue;
    }
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    ::chmod(made.c_str(), 0700);  // the process's umask may have taken bits away
  }
  return 0;
}

// Why the settings file's folder cannot take a new file: the error of creating one there (a probe
// file, removed at once), or of making the folder.
std::string WriteFailureCause(const std::filesystem::path& folder) {
  if (tFolderError != 0) return std::strerror(tFolderError);
  std::string probe = (folder / ".plrin-write-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return "the file could not be replaced";
}

}  // namespace

core::IniFile* LibraryEnvironment::Settings() {
  core::IniFile* ini = LibraryIni().File();
  // The folder is made when the file is first used (a new account has none yet): without it every
  // write of the file would fail.
  if (ini != nullptr) tFolderError = MakePrivateFolders(ini->path().parent_path());
  return ini;
}

void LibraryEnvironment::CheckKeptPosition(ui::WindowManager& manager) {
  core::IniFile* ini = LibraryIni().File();
  if (ini == nullptr || !manager.HasWindow() || !manager.keepsPosition()) return;
  const ui::Window& w = manager.window();
  const std::string& section = manager.procedureName();
  const bool kept = ini->GetLong(section, "XPos", LONG_MIN) == w.at.x &&
                    ini->GetLong(section, "YPos", LONG_MIN) == w.at.y &&
                    ini->GetLong(section, "Width", LONG_MIN) == w.at.width &&
                    ini->GetLong(section, "Height", LONG_MIN) == w.at.height;
  if (kept) return;
  // The file is the user's, shared by every workstation of the user: another one may have kept its
  // own position of this window since this one's was written. What the file holds now tells nothing
  // of this write, so the position is written again, and only a write that fails is told.
  const bool written = ini->Set(section, "XPos", std::to_string(w.at.x)) &&
                       ini->Set(section, "YPos", std::to_string(w.at.y)) &&
                       ini->Set(section, "Width", std::to_string(w.at.width)) &&
                       ini->Set(section, "Height", std::to_string(w.at.height));
  if (written || gSettingsFailureShown.exchange(true)) return;
  ui::Message("The settings file " + ini->path().string() +
                  "|cannot be written: " + WriteFailureCause(ini->path().parent_path()) +
                  ".|Window positions and settings are not kept.",
              "Settings Not Kept", ui::MessageIcon::kExclamation);
}

void LibraryEnvironment::Beep() {
  if (soundFrom_ != nullptr && soundFrom_ != this) soundFrom_->Beep();
}

void LibraryEnvironment::SetProcedureName(std::string_view name) {
  SharedValuesEnvironment::SetProcedureName(name);
  LibraryErrors().SetProcedureName(name);
  // A closing window has stored its position by now (the window manager clears the name last): a
  // write that failed is reported, once in the process.
  if (name.empty() && tClosing != nullptr) {
    ui::WindowManager* closing = tClosing;
    tClosing = nullptr;
    CheckKeptPosition(*closing);
  }
}

kits::SpellSettings WindowSpellSettings() {
  const std::string language =
      SpellLanguage.IsBlank() ? std::string(kits::SpellChecker::kDefaultLanguage) : SpellLanguage.str();
  const std::string control = plrdata::CONTROLPATH.str();
  kits::SpellSettings s = kits::SpellSettings::ForControlPath(
      control.empty() ? std::filesystem::path() : std::filesystem::path(control), plrdata::USERID.str(),
      language);
  s.flagUncorrectable = false;
  return s;
}

namespace {

// Entries whose typed text is worth offering again: text pictures, not passwords.
bool RemembersText(const ui::Control& c) {
  if (c.kind != ui::ControlKind::kEntry || c.password || c.equate.empty()) return false;
  return c.picture.empty() || core::Upper(c.picture.substr(0, 2)) == "@S";
}

}  // namespace

void LibraryEnvironment::WindowOpened(ui::WindowManager& manager) {
  auto checker = std::make_unique<kits::SpellChecker>(WindowSpellSettings());
  std::unique_ptr<kits::AutoEntryWindow> autoEntry;
  if (manager.HasWindow()) {
    autoEntry = std::make_unique<kits::AutoEntryWindow>(WindowAutoEntry(manager.procedureName()));
    for (const ui::Control& c : manager.window().controls()) {
      if (RemembersText(c)) autoEntry->Register(c.equate);
    }
  }
  std::lock_guard lock(mutex_);
  checkers_[&manager] = std::move(checker);
  if (autoEntry) autoEntries_[&manager] = std::move(autoEntry);
}

void LibraryEnvironment::WindowClosing(ui::WindowManager& manager) {
  if (manager.HasWindow() && manager.window().opened) tClosing = &manager;
  std::unique_ptr<kits::SpellChecker> released;
  std::unique_ptr<kits::AutoEntryWindow> releasedEntry;
  std::lock_guard lock(mutex_);
  if (auto it = autoEntries_.find(&manager); it != autoEntries_.end()) {
    releasedEntry = std::move(it->second);
    autoEntries_.erase(it);
  }
  auto it = checkers_.find(&manager);
  if (it == checkers_.end()) return;
  released = std::move(it->second);
  checkers_.erase(it);
}

std::vector<std::string> LibraryEnvironment::Completions(ui::WindowManager& manager, int control,
                                                         std::string_view prefix) {
  if (!LibraryAutoEntry().Status() || !manager.HasWindow()) return {};
  const ui::Window& w = manager.window();
  if (control <= 0 || control > w.ControlCount() || !RemembersText(w.Ctl(control))) return {};
  std::lock_guard lock(mutex_);
  auto it = autoEntries_.find(&manager);
  if (it == autoEntries_.end()) return {};
  return it->second->Offer(w.Ctl(control).equate, prefix);
}

void LibraryEnvironment::EntryAccepted(ui::WindowManager& manager, int control, std::string_view value) {
  if (!LibraryAutoEntry().Status() || !manager.HasWindow()) return;
  const ui::Window& w = manager.window();
  if (control <= 0 || control > w.ControlCount() || !RemembersText(w.Ctl(control))) return;
  if (core::Clip(value).empty()) return;
  std::lock_guard lock(mutex_);
  auto it = autoEntries_.find(&manager);
  if (it == autoEntries_.end()) return;
  it->second->Remember(w.Ctl(control).equate, value);
}

kits::SpellChecker* LibraryEnvironment::SpellCheckerOf(const ui::WindowManager& manager) {
  std::lock_guard lock(mutex_);
  auto it = checkers_.find(&manager);
  return it == checkers_.end() ? nullptr : it->second.get();
}

void LibraryEnvironment::SpellCheck(ui::WindowManager& manager, int control) {
  if (!manager.HasWindow()) return;
  kits::SpellChecker* checker = SpellCheckerOf(manager);
  if (!checker) {
    WindowOpened(manager);
    checker = SpellCheckerOf(manager);
  }
  CheckSpelling(*checker, manager.window(), control);
}

void LibraryEnvironment::ShowHelp(ui::WindowManager&, std::string_view topic) {
  kits::Help help;
  help.Init(plrdata::HELPNAME, 123);
  help.SetTopic(topic);
  // Never nothing: when no page opens the user is told so.
  if (!help.Show()) {
    ui::Message(kits::MissingHelpText(plrdata::HELPNAME, topic), "Help", ui::MessageIcon::kInformation);
  }
}

namespace {

bool HoldsEditableText(const ui::Window& w, int control) {
  if (control <= 0 || control > w.ControlCount()) return false;
  const ui::Control& c = w.Ctl(control);
  switch (c.kind) {
    case ui::ControlKind::kEntry:
    case ui::ControlKind::kText:
    case ui::ControlKind::kCombo:
      return !c.readOnly && w.IsEnabled(control);
    default:
      return false;
  }
}

}  // namespace

void CheckSpelling(kits::SpellChecker& checker, ui::Window& window, int control) {
  if (HoldsEditableText(window, control)) {
    if (!checker.Ready()) {
      ui::Message(checker.ErrorText(), kits::SpellChecker::kErrorTitle, ui::MessageIcon::kExclamation);
      return;
    }
    ui::Control& c = window.Ctl(control);
    std::string text = c.screen;
    bool changed = false;
    long shift = 0;  // characters the replacements so far added (or took away) before the next word
    bool cancelled = false;
    for (const kits::Misspelling& m : checker.Check(text)) {
      std::vector<std::string> buttons;
      for (std::size_t i = 0; i < m.suggestions.size() && i < 3; ++i) buttons.push_back(m.suggestions[i]);
      const int suggestions = static_cast<int>(buttons.size());
      buttons.insert(buttons.end(), {"&Ignore", "&Add", "&Cancel"});
      ui::MessageRequest request;
      request.text = "\"" + m.word + "\" is not in the dictionary.";
      request.title = std::string(kits::SpellChecker::kCompleteTitle);
      request.icon = ui::MessageIcon::kQuestion;
      request.buttons = buttons;
      request.defaultButton = 1;
      const int answer = ui::CurrentPrompter().Message(request);
      if (answer >= 1 && answer <= suggestions) {
        const long at = static_cast<long>(m.position) + shift;
        const std::string& word = buttons[static_cast<std::size_t>(answer - 1)];
        const long length = static_cast<long>(core::Utf8Length(text));
        text = core::Sub(text, 1, at - 1) + word + core::Sub(text, at + static_cast<long>(m.length), length);
        shift += static_cast<long>(core::Utf8Length(word)) - static_cast<long>(m.length);
        changed = true;
      } else if (answer == suggestions + 2) {
        checker.AddToPersonal(m.word);
      } else if (answer != suggestions + 1) {
        cancelled = true;  // what was changed so far stays
        break;
      }
    }
    if (changed) {
      c.screen = text;
      window.Update(control);
      window.Touch();
    }
    if (cancelled) return;
  }
  ui::Message(kits::SpellChecker::kCompleteText, kits::SpellChecker::kCompleteTitle,
              ui::MessageIcon::kInformation);
}

}  // namespace plr::in
