/*
 * Finds misspelled words in UTF-8 text with Hunspell, offers suggestions and keeps a personal word
 * list for each user. A SpellChecker loads its dictionary on the first call that needs it;
 * SplitWords then cuts the text into words, which are converted to the dictionary's encoding
 * before Hunspell sees them. Methods ending in Locked expect the caller to hold the checker's
 * mutex. The program folder and settings file name are shared by the whole process under a mutex
 * of their own, and must be set before ForControlPath if the kit's options are to be read.
 */
#include "platform/kits/spell_check.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <hunspell.hxx>
#include <system_error>

#include "platform/core/ini.h"
#include "platform/core/text.h"
#include "platform/kits/utf8_internal.h"

namespace plr::kits {
namespace {

namespace fs = std::filesystem;

using internal::NextCodePoint;

// Outside ASCII this works by exclusion: what is not in a listed range of signs or punctuation
// counts as a letter, so accented, Greek or Cyrillic words stay whole without a Unicode table.
bool IsLetter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;  // Latin-1 signs and punctuation
  if (c >= 0x2000 && c <= 0x2BFF) return false;          // punctuation, symbols, arrows, boxes
  if (c >= 0x3000 && c <= 0x303F) return false;          // CJK punctuation
  if (c >= 0xFE30 && c <= 0xFE4F) return false;
  return c != 0xFEFF;
}
bool IsDigit(char32_t c) {
  return c >= '0' && c <= '9';
}
// Accepts the typewriter apostrophe and the typographic one, U+2019.
bool IsApostrophe(char32_t c) {
  return c == '\'' || c == 0x2019;
}

// The language becomes part of a file name in LoadLocked, so path separators and dots must not get
// through.
bool ValidLanguage(std::string_view lang) {
  // "en", "en_US", "de-CH", "sr_Latn": letters, one separator, letters or digits.
  if (lang.size() < 2 || lang.size() > 12) return false;
  std::size_t i = 0;
  while (i < lang.size() && std::isalpha(static_cast<unsigned char>(lang[i]))) ++i;
  // Two or three letters come before the separator: "en" and "de-CH" pass, "e_US" and "engl" do
  // not.
  if (i < 2 || i > 3) return false;
  if (i == lang.size()) return true;
  if (lang[i] != '_' && lang[i] != '-') return false;
  ++i;
  // A separator with nothing after it, as in "en_", is refused.
  if (i == lang.size()) return false;
  for (; i < lang.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(lang[i]))) return false;
  }
  return true;
}

// The user id as a file name part: letters, digits, '_' and '-' stay, every other byte becomes %XX.
std::string FileNamePart(std::string_view id) {
  return core::PercentEncode(id, "_-");
}

std::string Trimmed(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

bool Exists(const fs::path& p) {
  // The error_code overload turns a file system error into false instead of an exception.
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Converts text between encodings with iconv; nullopt-like empty result plus ok=false on failure.
bool Convert(const std::string& from, const std::string& to, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Four bytes for each input byte plus a few spare; the unused end is cut off after the
  // conversion.
  out.assign(in.size() * 4 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // iconv stops with an error at a character the target encoding lacks or at malformed input. out
  // then holds a partial result, which the callers discard.
  if (rc == static_cast<std::size_t>(-1)) return false;
  out.resize(out.size() - dstLeft);
  return true;
}

}  // namespace

// Splits text into runs of letters and digits. An apostrophe stays in a word only between a word
// character and a letter: "it's" is one word, while "dogs'" yields "dogs". Positions count from 1
// and, like lengths, are in code points rather than bytes.
std::vector<TextWord> SplitWords(std::string_view text) {
  std::vector<TextWord> words;
  std::size_t i = 0;
  std::size_t pos = 0;  // code points consumed so far
  TextWord cur;
  bool inWord = false;
  // A pending apostrophe: kept only when a letter follows.
  std::string pendingBytes;
  // Closes the current word, if there is one, and resets the state. A pending apostrophe is
  // dropped, so it never ends a word.
  auto finish = [&]() {
    if (inWord) words.push_back(std::move(cur));
    cur = TextWord{};
    inWord = false;
    pendingBytes.clear();
  };
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = NextCodePoint(text, i);
    // Counted before use, which makes the first character position 1.
    ++pos;
    const std::string_view bytes = text.substr(start, i - start);
    if (IsLetter(c) || IsDigit(c)) {
      if (!inWord) {
        inWord = true;
        cur.position = pos;
      } else if (!pendingBytes.empty()) {
        if (IsLetter(c)) {
          cur.word += pendingBytes;
          // The apostrophe counts as one character, though U+2019 takes three bytes.
          cur.length += 1;
        } else {
          // An apostrophe before a digit ends the word.
          pendingBytes.clear();
          // "o'5" gives "o" at position 1 and "5" at position 3.
          finish();
          inWord = true;
          cur.position = pos;
        }
      }
      pendingBytes.clear();
      cur.word += bytes;
      cur.length += 1;
      // Lets Check skip part numbers and the like.
      if (IsDigit(c)) cur.hasDigit = true;
    } else if (inWord && IsApostrophe(c) && pendingBytes.empty()) {
      // A second apostrophe in a row finds pendingBytes filled and falls through to finish.
      pendingBytes = std::string(bytes);
    } else {
      finish();
    }
  }
  finish();
  return words;
}

namespace {

// State for the whole process; the mutex guards both fields, and the functions below hand out
// copies.
struct KitFolder {
  std::mutex mutex;
  fs::path folder;
  std::string settingsName;
};

// A function-local static is created on first use, so the setters also work during the start-up of
// other static objects.
KitFolder& Kit() {
  static KitFolder kit;
  return kit;
}

constexpr std::string_view kOptions = "Options";
constexpr std::string_view kFlagUncorrectable = "FlagUncorrectable";

// The kit's options from its settings file; the file is made with the defaults when it is missing
// (a folder that cannot be written leaves the defaults in use).
void ReadKitOptions(SpellSettings& s) {
  // SpellSettingsFile takes the lock and gives it back before returning, so the file work here
  // does not hold it. An empty path means the folder or name is not set yet, and s keeps its
  // default.
  const fs::path file = SpellSettingsFile();
  if (file.empty()) return;
  core::IniFile ini(file);
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    fs::create_directories(file.parent_path(), ec);
    ini.Set(kOptions, kFlagUncorrectable, "0");
  }
  // Any number other than 0 turns the option on.
  s.flagUncorrectable = ini.GetLong(kOptions, kFlagUncorrectable, 0) != 0;
}

}  // namespace

void SetSpellProgramFolder(fs::path folder) {
  const std::lock_guard lock(Kit().mutex);
  Kit().folder = std::move(folder);
}

fs::path SpellProgramFolder() {
  const std::lock_guard lock(Kit().mutex);
  return Kit().folder;
}

void SetSpellSettingsFileName(std::string name) {
  const std::lock_guard lock(Kit().mutex);
  Kit().settingsName = std::move(name);
}

fs::path SpellSettingsFile() {
  const std::lock_guard lock(Kit().mutex);
  // Both parts are needed; with either missing the path is empty, which ReadKitOptions takes as no
  // settings file.
  if (Kit().folder.empty() || Kit().settingsName.empty()) return {};
  return Kit().folder / Kit().settingsName;
}

SpellSettings SpellSettings::ForControlPath(const fs::path& controlPath, std::string_view userId,
                                            std::string_view language) {
  SpellSettings s;
  ReadKitOptions(s);
  // Without a control folder only the system's dictionary is used and no personal one.
  if (!controlPath.empty()) {
    s.dictionaryFolder = controlPath / "BSpell";
    s.personalFolder = controlPath / "BSpell";
  }
  s.userId = Trimmed(userId);
  s.language = Trimmed(language);
  return s;
}

SpellChecker::SpellChecker(SpellSettings settings) : settings_(std::move(settings)) {}
SpellChecker::~SpellChecker() = default;

// A blank user id gets the common "personal.dic"; the id "a b" gives "personal-a%20b.dic".
// Encoding the id keeps different ids in different files and path separators out of the name. It
// takes no lock, so it can be called with the mutex held.
fs::path SpellChecker::PersonalDictionaryPath() const {
  if (settings_.personalFolder.empty()) return {};
  const std::string id = Trimmed(settings_.userId);
  return settings_.personalFolder /
         (id.empty() ? std::string("personal.dic") : "personal-" + FileNamePart(id) + ".dic");
}

bool SpellChecker::Ready() {
  std::lock_guard lock(mutex_);
  return LoadLocked();
}

std::string SpellChecker::ErrorText() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::string SpellChecker::Language() const {
  std::lock_guard lock(mutex_);
  return language_;
}

fs::path SpellChecker::DictionaryPath() const {
  std::lock_guard lock(mutex_);
  return affPath_;
}

// Loads the dictionary and the personal words once; the caller must hold mutex_. A failed attempt
// is remembered, so later calls return false at once without searching the folders again.
bool SpellChecker::LoadLocked() {
  if (hunspell_) return true;
  if (loadTried_) return false;
  loadTried_ = true;

  std::string lang = Trimmed(settings_.language);
  // An unusable language name falls back to the default instead of failing.
  if (lang.empty() || !ValidLanguage(lang)) lang = std::string(kDefaultLanguage);

  struct Candidate {
    fs::path folder;
    std::string language;
  };
  // Tried in order, and the first hit wins. For "de_CH" that is de_CH in the control folder, de_CH
  // in the system folder, then the default language in the system folder.
  std::vector<Candidate> candidates;
  if (!settings_.dictionaryFolder.empty()) candidates.push_back({settings_.dictionaryFolder, lang});
  candidates.push_back({settings_.systemFolder, lang});
  if (lang != kDefaultLanguage) candidates.push_back({settings_.systemFolder, std::string(kDefaultLanguage)});

  for (const auto& c : candidates) {
    const fs::path aff = c.folder / (c.language + ".aff");
    const fs::path dic = c.folder / (c.language + ".dic");
    // A dictionary is a pair of files; a folder holding only one of them is passed over.
    if (!Exists(aff) || !Exists(dic)) continue;
    auto h = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    std::string enc = h->get_dict_encoding();
    // Upper case is used for the comparison only; dictEncoding_ keeps the dictionary's own
    // spelling for iconv.
    std::string encUpper = enc;
    std::transform(encUpper.begin(), encUpper.end(), encUpper.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    hunspell_ = std::move(h);
    // The encoding must be known before the personal words are read, since ToDict depends on it.
    dictEncoding_ = enc;
    dictIsUtf8_ = encUpper == "UTF-8" || encUpper == "UTF8";
    language_ = c.language;
    affPath_ = aff;
    error_.clear();
    break;
  }
  if (!hunspell_) {
    error_ = "No spelling dictionary for \"" + lang + "\" was found in " +
             settings_.dictionaryFolder.string() + " or " + settings_.systemFolder.string() + ".";
    return false;
  }

  // This user's own words.
  const fs::path personal = PersonalDictionaryPath();
  // Without a personal folder the checker is ready all the same. A file that does not exist yet
  // simply yields no lines below.
  if (personal.empty()) return true;
  std::ifstream in(personal);
  std::string line;
  while (std::getline(in, line)) {
    const std::string w = Trimmed(line);
    if (w.empty()) continue;
    // Kept even if the dictionary's encoding cannot express the word, so that AddToPersonal
    // recognises it as already stored.
    personalWords_.push_back(w);
    if (const std::string d = ToDict(w); !d.empty()) hunspell_->add(d);
  }
  return true;
}

// Returns an empty string when the word cannot be expressed in the dictionary's encoding; callers
// take that as a word Hunspell cannot handle.
std::string SpellChecker::ToDict(std::string_view utf8) const {
  if (dictIsUtf8_) return std::string(utf8);
  std::string out;
  if (!Convert("UTF-8", dictEncoding_, utf8, out)) return {};
  return out;
}

std::string SpellChecker::FromDict(std::string_view dictText) const {
  if (dictIsUtf8_) return std::string(dictText);
  std::string out;
  if (!Convert(dictEncoding_, "UTF-8", dictText, out)) return {};
  return out;
}

bool SpellChecker::SpellLocked(const std::string& word) {
  const std::string w = ToDict(word);
  if (w.empty()) return false;  // not representable in the dictionary's encoding
  return hunspell_->spell(w);
}

// Suggestions that cannot be converted back to UTF-8 are left out.
std::vector<std::string> SpellChecker::SuggestLocked(const std::string& word) {
  const std::string w = ToDict(word);
  std::vector<std::string> out;
  if (w.empty()) return out;
  for (const auto& s : hunspell_->suggest(w)) {
    std::string u = FromDict(s);
    if (!u.empty()) out.push_back(std::move(u));
  }
  return out;
}

std::vector<Misspelling> SpellChecker::Check(std::string_view text) {
  std::lock_guard lock(mutex_);
  std::vector<Misspelling> result;
  // An empty result also comes back when no dictionary could be loaded; Ready tells the two cases
  // apart.
  if (!LoadLocked()) return result;
  for (auto& w : SplitWords(text)) {
    if (w.hasDigit) continue;
    if (SpellLocked(w.word)) continue;
    Misspelling m;
    m.suggestions = SuggestLocked(w.word);
    // A misspelled word without suggestions is reported only when the option asks for it.
    if (m.suggestions.empty() && !settings_.flagUncorrectable) continue;
    // Moved only now, because the suggestions above still needed the word.
    m.word = std::move(w.word);
    m.position = w.position;
    m.length = w.length;
    result.push_back(std::move(m));
  }
  return result;
}

bool SpellChecker::IsCorrect(std::string_view word) {
  std::lock_guard lock(mutex_);
  // Without a dictionary no word counts as correct.
  if (!LoadLocked()) return false;
  return SpellLocked(std::string(word));
}

std::vector<std::string> SpellChecker::Suggest(std::string_view word) {
  std::lock_guard lock(mutex_);
  if (!LoadLocked()) return {};
  return SuggestLocked(std::string(word));
}

// Stores the word in the user's file first and only then in memory, so a failed write leaves the
// checker unchanged.
bool SpellChecker::AddToPersonal(std::string_view word) {
  std::lock_guard lock(mutex_);
  if (!LoadLocked()) return false;
  const std::string w = Trimmed(word);
  const auto words = SplitWords(w);
  // The word must come out of SplitWords unchanged, or Check could never meet it in that form:
  // "ice cream" gives two words, and "dogs'" comes back as "dogs". The limit of 100 is in bytes.
  if (w.empty() || w.size() > 100 || words.size() != 1 || words[0].word != w) {
    error_ = "\"" + w + "\" is not a single word and cannot be added to the dictionary.";
    return false;
  }
  // A word already in the list is not written again, but still counts as success.
  if (std::find(personalWords_.begin(), personalWords_.end(), w) == personalWords_.end()) {
    const fs::path file = PersonalDictionaryPath();
    if (file.empty()) {
      error_ = "No folder for personal dictionaries is set; \"" + w + "\" was not added.";
      return false;
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // One append of a whole line: two processes adding words at once never mix their lines.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const std::string line = w + "\n";
    bool ok = fd >= 0;
    if (ok) {
      ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
      // close comes first in the expression so that the descriptor is released after a failed
      // write too.
      ok = (::close(fd) == 0) && ok;
    }
    if (!ok) {
      error_ = "The personal dictionary " + file.string() + " could not be written: " + std::strerror(errno);
      return false;
    }
    personalWords_.push_back(w);
  }
  // Takes effect at once: the next Check accepts the word without reloading the dictionary.
  if (const std::string d = ToDict(w); !d.empty()) hunspell_->add(d);
  return true;
}

}  // namespace plr::kits
