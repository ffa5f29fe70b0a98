#include "plrin/frame/environment.h"

#include "platform/core/text.h"
#include "platform/kits/help.h"
#include "platform/plrdata/globals.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/globals.h"
#include "plrin/frame/library.h"

namespace plr::in {

int LibraryEnvironment::Request() {
  return plrdata::GLOBALREQUEST;
}
void LibraryEnvironment::SetRequest(int request) {
  plrdata::GLOBALREQUEST = static_cast<std::uint8_t>(request);
}
int LibraryEnvironment::Response() {
  return plrdata::GLOBALRESPONSE;
}
void LibraryEnvironment::SetResponse(int response) {
  plrdata::GLOBALRESPONSE = static_cast<std::uint8_t>(response);
}

ui::UiOptions LibraryEnvironment::Options() {
  ui::UiOptions o;
  o.startX = plrdata::STARTX;
  o.startY = plrdata::STARTY;
  o.preserveWindowLocations = plrdata::PRESERVEWINDOWLOCATIONS != 0;
  o.openMax = plrdata::OPENMAX == 1;
  o.maxHeight = plrdata::MAXHEIGHT;
  o.confirmCancel = plrdata::GLO.CONFIRMCANCEL != 0;
  o.listGreenBar = plrdata::GLO.LISTBOXGREENBAR;
  o.audibleBeeps = plrdata::GLO.AUDIBLEBEEPS != 0;
  o.recordCounts = plrdata::GLO.RECORDCOUNTS == 1;
  o.userFont.disable = plrdata::AnyFont.Disable != 0;
  o.userFont.name = plrdata::AnyFont.Fontname.str();
  o.userFont.size = plrdata::AnyFont.FontSize;
  o.userFont.colour = plrdata::AnyFont.FontColor;
  o.userFont.charset = plrdata::AnyFont.FontCharset;
  o.userFont.style = plrdata::AnyFont.FontStyle;
  return o;
}

bool LibraryEnvironment::CantCloseNow() {
  return plrdata::WE.CantCloseNow != 0;
}
void LibraryEnvironment::SetMustClose() {
  plrdata::WE.MustClose = 1;
}

core::IniFile* LibraryEnvironment::Settings() {
  return LibraryIni().File();
}

void LibraryEnvironment::SetProcedureName(std::string_view name) {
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

void LibraryEnvironment::WindowOpened(ui::WindowManager& manager) {
  auto checker = std::make_unique<kits::SpellChecker>(WindowSpellSettings());
  std::lock_guard lock(mutex_);
  checkers_[&manager] = std::move(checker);
}

void LibraryEnvironment::WindowClosing(ui::WindowManager& manager) {
  std::unique_ptr<kits::SpellChecker> released;
  std::lock_guard lock(mutex_);
  auto it = checkers_.find(&manager);
  if (it == checkers_.end()) return;
  released = std::move(it->second);
  checkers_.erase(it);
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
  help.Show();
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
