// The window environment of the library: what every window procedure takes from the shared values
// of plrdata, and what the library adds to every window (spell checking on F7, help).
//
// The library installs one LibraryEnvironment for the process when it loads:
//   - request and response: GLOBALREQUEST and GLOBALRESPONSE of the calling thread;
//   - options: STARTX, STARTY, PRESERVEWINDOWLOCATIONS, OPENMAX, MAXHEIGHT, GLO.CONFIRMCANCEL,
//     GLO.LISTBOXGREENBAR, GLO.AUDIBLEBEEPS, GLO.RECORDCOUNTS and the user font AnyFont;
//   - close-down: WE.CantCloseNow and WE.MustClose;
//   - window positions: the settings file of LibraryIni(), under the procedure's name; the file's
//     folder is made (private to the user) when the file is first used, and a position that could
//     not be stored is reported once in the process ("Settings Not Kept");
//   - the procedure name: LibraryErrors().SetProcedureName.
// Each window gets a spell checker when it has opened (released when it closes); F7 checks the
// focused control and offers every misspelt word through the prompter.
// Each window also gets an auto entry named after its procedure with its text entries registered
// (not password entries): an accepted value is remembered and offered again as completion, while
// the library's auto entry is on.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kits/auto_entry.h"
#include "platform/kits/spell_check.h"
#include "platform/ui/environment.h"
#include "suite/siblings/shared_environment.h"

namespace plr::in {

// The shared values' environment of the suite (request, response, user options, close-down flags),
// with the library's own settings file, error manager, spell checking, help and auto entry.
class LibraryEnvironment : public siblings::SharedValuesEnvironment {
 public:
  core::IniFile* Settings() override;
  void SetProcedureName(std::string_view name) override;

  void WindowOpened(ui::WindowManager& manager) override;
  void WindowClosing(ui::WindowManager& manager) override;
  void SpellCheck(ui::WindowManager& manager, int control) override;
  void ShowHelp(ui::WindowManager& manager, std::string_view topic) override;
  std::vector<std::string> Completions(ui::WindowManager& manager, int control,
                                       std::string_view prefix) override;
  void EntryAccepted(ui::WindowManager& manager, int control, std::string_view value) override;
  // The warning sound: the program's own (the environment that was in use when the library
  // installed this one, which knows the toolkit); none without one.
  void Beep() override;
  void SetSoundFrom(ui::Environment* program) { soundFrom_ = program; }

  // The spell checker of an open window (nullptr when it has none).
  kits::SpellChecker* SpellCheckerOf(const ui::WindowManager& manager);

 private:
  // After a closing window stored its position: when the settings file does not hold it, the write
  // failed, and the user is told once ("Settings Not Kept") with its cause.
  void CheckKeptPosition(ui::WindowManager& manager);

  std::mutex mutex_;
  std::map<const ui::WindowManager*, std::unique_ptr<kits::SpellChecker>> checkers_;
  std::map<const ui::WindowManager*, std::unique_ptr<kits::AutoEntryWindow>> autoEntries_;
  ui::Environment* soundFrom_ = nullptr;
};

// The spell checker settings every window uses: dictionaries and personal dictionaries in
// CONTROLPATH/BSpell, the user USERID, the language SpellLanguage ("en_US" when blank), words
// without suggestions not flagged.
kits::SpellSettings WindowSpellSettings();

// Checks the spelling of one control of a window: each misspelt word is offered in a message box
// titled "Spelling" with up to three suggestions, "&Ignore", "&Add" (to the user's personal
// dictionary) and "&Cancel"; a chosen suggestion replaces the word in the control. When the check
// has gone through the whole text: "The spelling check is complete." titled "Spelling". A checker
// without a dictionary shows why, titled "R-Orazo Error". Controls that hold no editable text are
// not checked (the check completes at once).
void CheckSpelling(kits::SpellChecker& checker, ui::Window& window, int control);

}  // namespace plr::in
