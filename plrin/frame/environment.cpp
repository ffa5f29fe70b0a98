#include "plrin/frame/environment.h"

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

core::IniFile* LibraryEnvironment::Settings() {
  return LibraryIni().File();
}

void LibraryEnvironment::SetProcedureName(std::string_view name) {
  SharedValuesEnvironment::SetProcedureName(name);
  LibraryErrors().SetProcedureName(name);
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
