// Spelling check of text fields (F7 on a window), backed by hunspell.
//
// The window side hands the text of the focused control to Check() and walks the misspellings it
// gets back (position, length, suggestions); when the walk is over it shows kCompleteText titled
// kCompleteTitle. Dictionaries are looked up in the shared dictionary folder first
// (<control folder>/BSpell/<language>.aff and .dic), then in the system's hunspell folder, and
// finally the system's en_US dictionary is used. Each user has a personal dictionary of their own:
// a UTF-8 text file with one word per line in the personal dictionary folder.
//
// Upper-case words and words in brackets are checked like any other word. Words that contain a
// digit (item ids, quantities) are not checked. A misspelt word for which the dictionary has no
// suggestion is only reported when flagUncorrectable is set.
//
// The dictionary is loaded on first use, so creating a checker for every window costs nothing until
// the user asks for a check. One checker may be used from several threads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class Hunspell;

namespace plr::kits {

struct SpellSettings {
  // Shared dictionaries (<language>.aff and <language>.dic).
  std::filesystem::path dictionaryFolder;
  // Folder of the users' personal dictionaries; empty: no personal dictionary.
  std::filesystem::path personalFolder;
  // Where the system's hunspell dictionaries are installed.
  std::filesystem::path systemFolder = "/usr/share/hunspell";
  // Language code such as "en_US"; blank means "en_US".
  std::string language;
  // The user whose personal dictionary is used.
  std::string userId;
  // Report misspelt words that have no suggestion too.
  bool flagUncorrectable = false;

  // The folders every window uses: data, dictionary and personal dictionary folders all are
  // <controlPath>/BSpell (none when controlPath is empty); the options of the kit's settings file.
  static SpellSettings ForControlPath(const std::filesystem::path& controlPath, std::string_view userId,
                                      std::string_view language);
};

// The kit's program folder and the name of its settings file there: given once by whoever loads
// the kit (the library gives its user folder and "sol.ini" when it loads). The settings file holds
// the kit's own options; it is made, with the defaults, the first time the kit reads it:
//   [Options]
//   FlagUncorrectable=0   1 reports misspelt words that have no suggestion too
void SetSpellProgramFolder(std::filesystem::path folder);
std::filesystem::path SpellProgramFolder();
void SetSpellSettingsFileName(std::string name);
// <program folder>/<settings file name>; empty while either is not given.
std::filesystem::path SpellSettingsFile();

struct Misspelling {
  std::string word;
  std::size_t position = 0;  // 1-based, in characters (code points) of the checked text
  std::size_t length = 0;    // in characters
  std::vector<std::string> suggestions;
};

class SpellChecker {
 public:
  static constexpr std::string_view kCompleteText = "The spelling check is complete.";
  static constexpr std::string_view kCompleteTitle = "Spelling";
  static constexpr std::string_view kErrorTitle = "R-Orazo Error";
  static constexpr std::string_view kDefaultLanguage = "en_US";

  explicit SpellChecker(SpellSettings settings);
  ~SpellChecker();
  SpellChecker(const SpellChecker&) = delete;
  SpellChecker& operator=(const SpellChecker&) = delete;

  // Loads the dictionary when that has not been done yet; false when none could be found or read
  // (ErrorText() then says why, for a message titled kErrorTitle).
  bool Ready();
  std::string ErrorText() const;
  // Language of the dictionary in use (after Ready()), e.g. "en_US".
  std::string Language() const;
  // The .aff file of the dictionary in use (after Ready()).
  std::filesystem::path DictionaryPath() const;
  // This user's personal dictionary file ("personal-<user>.dic"); empty without a personal folder.
  std::filesystem::path PersonalDictionaryPath() const;

  // Every misspelt word of text, in text order. Empty when the text is fine or no dictionary could
  // be loaded (see Ready()).
  std::vector<Misspelling> Check(std::string_view text);
  bool IsCorrect(std::string_view word);
  std::vector<std::string> Suggest(std::string_view word);
  // Adds a word to this user's personal dictionary; it is accepted at once and by every later
  // checker of the same user. False (with ErrorText()) when the word is not a single word or the
  // file cannot be written.
  bool AddToPersonal(std::string_view word);

 private:
  bool LoadLocked();
  bool SpellLocked(const std::string& word);
  std::vector<std::string> SuggestLocked(const std::string& word);
  std::string ToDict(std::string_view utf8) const;
  std::string FromDict(std::string_view dictText) const;

  SpellSettings settings_;
  mutable std::mutex mutex_;
  std::unique_ptr<Hunspell> hunspell_;
  bool loadTried_ = false;
  bool dictIsUtf8_ = true;
  std::string dictEncoding_;
  std::string language_;
  std::filesystem::path affPath_;
  std::string error_;
  std::vector<std::string> personalWords_;
};

// Splits text into the words a spelling check looks at: runs of letters and digits, with an
// apostrophe kept when it stands between two letters. Positions are 1-based code points.
struct TextWord {
  std::string word;
  std::size_t position = 0;
  std::size_t length = 0;
  bool hasDigit = false;
};
std::vector<TextWord> SplitWords(std::string_view text);

}  // namespace plr::kits
