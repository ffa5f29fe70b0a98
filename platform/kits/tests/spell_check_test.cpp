/*
 * Runs SpellChecker against real dictionary files and checks what it flags, where it looks for
 * dictionaries and what it stores. Most tests build a SpellSettings over a private temporary
 * folder, construct a checker from it and ask Ready() before trusting any answer. Tests that rely
 * on the system dictionary need the en_US files installed under /usr/share/hunspell. The program
 * folder and settings file name are shared by the whole process, so the test that sets them also
 * clears them.
 */
#include "platform/kits/spell_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/kits/tests/temp_dir.h"

namespace plr::kits {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Settings over an empty control folder: the system's en_US dictionary is used.
SpellSettings Settings(const TempDir& dir, std::string_view user = "JO") {
  return SpellSettings::ForControlPath(dir.path(), user, "");
}

bool Has(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(SpellCheck, FindsMisspeltWordsWithTheirPositions) {
  TempDir dir;
  SpellChecker checker(Settings(dir));
  // Stops the test here when no dictionary was found; the checks below would otherwise fail for a
  // reason that has nothing to do with them.
  ASSERT_TRUE(checker.Ready()) << checker.ErrorText();
  EXPECT_EQ(checker.Language(), "en_US");

  struct Case {
    std::string text;
    std::string word;      // the one misspelt word, or empty for none
    std::size_t position;  // 1-based, in characters
    std::string suggestion;
  };
  // In the case with the dash, "Price" takes characters 1 to 5, the dash is character 7 and
  // "smiple" starts at 9. The dash is three bytes long, so counting bytes would give 11.
  const Case cases[] = {
      {"This is a smiple test", "smiple", 11, "simple"},
      {"RECIEVE the goods", "RECIEVE", 1, "RECEIVE"},  // upper-case words are checked
      {"Ship (teh) order", "teh", 7, "the"},           // so are words in brackets
      {"[Recieve] the goods", "Recieve", 2, "Receive"},
      {"Price \xE2\x80\x93 smiple", "smiple", 9, "simple"},  // positions count characters, not bytes
      {"Item AB123X and 5th bolts", "", 0, ""},              // words with digits are left alone
      {"Don't drop the bolts", "", 0, ""},
      {"", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto found = checker.Check(c.text);
    if (c.word.empty()) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].word, c.word);
    EXPECT_EQ(found[0].position, c.position);
    // The size in bytes equals the length in characters only because each misspelt word in the
    // table is plain ASCII.
    EXPECT_EQ(found[0].length, c.word.size());
    EXPECT_TRUE(Has(found[0].suggestions, c.suggestion));
  }

  const auto two = checker.Check("smiple and smiple");
  ASSERT_EQ(two.size(), 2u);
  // The first word, the space, "and" and the next space take 11 characters, so the second word
  // starts at 12.
  EXPECT_EQ(two[1].position, 12u);
}

TEST(SpellCheck, UncorrectableWordsAreFlaggedOnlyWhenAsked) {
  TempDir dir;
  const std::string text = "bolts qxzqxzqxzqxz";
  SpellSettings settings = Settings(dir);
  SpellChecker quiet(settings);
  // The test depends on a word for which the dictionary offers nothing, so that is asserted first.
  // Such a word is still not correct, yet Check leaves it out unless flagUncorrectable is set.
  ASSERT_TRUE(quiet.Suggest("qxzqxzqxzqxz").empty());
  EXPECT_FALSE(quiet.IsCorrect("qxzqxzqxzqxz"));
  EXPECT_TRUE(quiet.Check(text).empty());

  settings.flagUncorrectable = true;
  SpellChecker loud(settings);
  const auto found = loud.Check(text);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].position, 7u);
}

TEST(SpellCheck, PersonalDictionaryIsPerUserAndSticks) {
  TempDir dir;
  {
    // The inner block destroys this checker before the next one is made for the same user, so the
    // word can be found again only through the file.
    SpellChecker jo(Settings(dir, "JO"));
    EXPECT_FALSE(jo.IsCorrect("Zorbulator"));
    ASSERT_TRUE(jo.AddToPersonal("Zorbulator")) << jo.ErrorText();
    EXPECT_TRUE(jo.IsCorrect("Zorbulator"));
    EXPECT_TRUE(jo.Check("the Zorbulator part").empty());
    EXPECT_TRUE(jo.AddToPersonal("Zorbulator"));  // a second time changes nothing
    EXPECT_FALSE(jo.AddToPersonal("two words"));
    EXPECT_FALSE(jo.ErrorText().empty());
  }
  SpellChecker again(Settings(dir, "JO"));
  EXPECT_TRUE(again.IsCorrect("Zorbulator"));
  EXPECT_EQ(again.PersonalDictionaryPath().parent_path(), dir.path() / "BSpell");
  // One line shows that the second AddToPersonal wrote no duplicate and that the refused "two
  // words" left nothing behind.
  EXPECT_EQ(testing::ReadFile(again.PersonalDictionaryPath()), "Zorbulator\n");

  SpellChecker other(Settings(dir, "AL"));
  EXPECT_FALSE(other.IsCorrect("Zorbulator"));
}

TEST(SpellCheck, DictionaryIsLookedUpInTheSharedFolderFirst) {
  TempDir dir;
  WriteFile(dir / "BSpell/en_US.aff", "SET UTF-8\n");
  // A .dic file starts with its word count, here 1, followed by the words.
  WriteFile(dir / "BSpell/en_US.dic", "1\nzorblat\n");
  SpellChecker shared(Settings(dir));
  ASSERT_TRUE(shared.Ready());
  EXPECT_EQ(shared.DictionaryPath(), dir / "BSpell/en_US.aff");
  EXPECT_TRUE(shared.IsCorrect("zorblat"));
  // "hello" is unknown here, which shows that the shared dictionary replaces the system's and is
  // not merged with it.
  EXPECT_FALSE(shared.IsCorrect("hello"));
}

TEST(SpellCheck, UnknownOrUnsafeLanguagesFallBackToEnglish) {
  TempDir dir;
  // A code without a dictionary, two codes with path parts and a blank one all end at the system's
  // en_US file.
  for (const char* lang : {"xx_YY", "../../etc/passwd", "en_US/../../x", "   "}) {
    SCOPED_TRACE(lang);
    SpellChecker checker(SpellSettings::ForControlPath(dir.path(), "JO", lang));
    ASSERT_TRUE(checker.Ready());
    EXPECT_EQ(checker.Language(), "en_US");
    EXPECT_EQ(checker.DictionaryPath(), std::filesystem::path("/usr/share/hunspell/en_US.aff"));
  }
}

TEST(SpellCheck, NoDictionaryAtAllIsReportedNotCrashed) {
  TempDir dir;
  SpellSettings settings = Settings(dir);
  // The control folder holds no dictionary either, so this leaves no place to find one.
  settings.systemFolder = dir / "none";
  SpellChecker checker(settings);
  EXPECT_FALSE(checker.Ready());
  EXPECT_NE(checker.ErrorText().find("en_US"), std::string::npos);
  // An empty result does not mean the text is spelt correctly: a checker without a dictionary also
  // finds nothing. Ready() tells the two apart.
  EXPECT_TRUE(checker.Check("smiple").empty());
  EXPECT_FALSE(checker.AddToPersonal("word"));
}

TEST(SpellCheck, WithoutAControlFolderOnlyTheSystemDictionaryIsUsed) {
  SpellChecker checker(SpellSettings::ForControlPath("", "JO", "en_US"));
  ASSERT_TRUE(checker.Ready());
  EXPECT_TRUE(checker.PersonalDictionaryPath().empty());
  EXPECT_FALSE(checker.AddToPersonal("Zorbulator"));  // nothing is written into the current folder
  EXPECT_NE(checker.ErrorText().find("Zorbulator"), std::string::npos);
}

// The kit's program folder and settings file: the file is made with the defaults the first time the
// kit reads it, and its option is taken from then on; without a program folder nothing is made.
TEST(SpellCheck, TheKitsSettingsFileIsMadeInItsProgramFolderAndRead) {
  TempDir dir;
  // Holds only while no earlier test in this process has left a program folder or file name set.
  EXPECT_TRUE(SpellSettingsFile().empty());
  EXPECT_FALSE(SpellSettings::ForControlPath("", "JO", "").flagUncorrectable);
  SetSpellProgramFolder(dir / "kit");
  SetSpellSettingsFileName("sol.ini");
  EXPECT_EQ(SpellProgramFolder(), dir / "kit");
  EXPECT_EQ(SpellSettingsFile(), dir / "kit" / "sol.ini");
  EXPECT_FALSE(SpellSettings::ForControlPath("", "JO", "").flagUncorrectable);
  EXPECT_EQ(testing::ReadFile(dir / "kit" / "sol.ini"), "[Options]\nFlagUncorrectable=0\n");
  WriteFile(dir / "kit" / "sol.ini", "[Options]\nFlagUncorrectable=1\n");
  EXPECT_TRUE(SpellSettings::ForControlPath("", "JO", "").flagUncorrectable);
  // Clears the process-wide values for the tests that follow. The checks above use EXPECT, not
  // ASSERT, so a failed one still reaches this line.
  SetSpellProgramFolder({});
  SetSpellSettingsFileName({});
}

TEST(SpellCheck, SplitWordsKeepsInnerApostrophesOnly) {
  // The apostrophes before "tis" and after "dogs" are dropped, and hyphens split a word in three.
  // The last word has a typographic apostrophe of three bytes, so it is 6 bytes long but has a
  // length of 4 characters.
  const auto words = SplitWords("'tis the dogs' rock-n-roll A1 it\xE2\x80\x99s");
  std::vector<std::string> got;
  for (const auto& w : words) got.push_back(w.word);
  EXPECT_EQ(got,
            (std::vector<std::string>{"tis", "the", "dogs", "rock", "n", "roll", "A1", "it\xE2\x80\x99s"}));
  EXPECT_TRUE(words[6].hasDigit);
  EXPECT_EQ(words[7].length, 4u);
}

}  // namespace
}  // namespace plr::kits
