/*
 * Checks reading and writing of settings files on real files, in a fresh temporary folder for each
 * test. The fixture's WriteFile and ReadFile go past IniFile straight to the bytes, so the tests
 * can plant any content and see exactly what a change left behind. The rest covers what happens
 * when things go wrong: entries that could not be read back, writes that fail, two processes
 * writing at once, and paths that are no ordinary file.
 */
#include "platform/core/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace plr::core {
namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a string it can write to, and the
    // folder's name is known only after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "plr_ini_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ / "plrin.INI";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void WriteFile(const std::string& content) {
    // Opening the stream this way empties the file first, so a second call replaces the content
    // and does not add to it.
    std::ofstream out(path_, std::ios::binary);
    out << content;
  }
  std::string ReadFile() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Files beside the settings file but its lock file (which stays).
  std::size_t FilesInFolder() const {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) n += e.path().extension() != ".lock";
    return n;
  }

  std::filesystem::path dir_;
  std::filesystem::path path_;
};

TEST_F(IniFileTest, MissingFileReadsEmpty) {
  IniFile ini(path_);
  EXPECT_FALSE(ini.Get("Section", "Key").has_value());
  EXPECT_EQ(ini.Get("Section", "Key", "dflt"), "dflt");
  EXPECT_EQ(ini.GetLong("Section", "Key", 42), 42);
  EXPECT_TRUE(ini.Keys("Section").empty());
  EXPECT_TRUE(ini.Sections().empty());
  // Removing an entry that is not there counts as done, and must not create the file.
  EXPECT_TRUE(ini.Remove("Section", "Key"));
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(IniFileTest, MissingEntryDiffersFromEmptyValue) {
  WriteFile("[A]\nEmpty=\nBlank=   \nValue = some text  \n");
  IniFile ini(path_);
  EXPECT_EQ(ini.Get("A", "Empty"), std::optional<std::string>(""));
  EXPECT_EQ(ini.Get("A", "Blank"), std::optional<std::string>(""));
  EXPECT_EQ(ini.Get("A", "Value"), std::optional<std::string>("some text"));
  EXPECT_FALSE(ini.Get("A", "Missing").has_value());
  EXPECT_FALSE(ini.Get("B", "Value").has_value());
  // The default stands in for a missing entry only; an entry with an empty value gives the empty
  // text.
  EXPECT_EQ(ini.Get("A", "Empty", "dflt"), "");
}

TEST_F(IniFileTest, NamesIgnoreCase) {
  WriteFile("[BrowseINMaster]\nXPos=10\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.Get("BROWSEINMASTER", "xpos"), std::optional<std::string>("10"));
  ASSERT_TRUE(ini.Set("browseinmaster", "XPOS", "20"));
  // The file keeps the spelling it had.
  EXPECT_EQ(ReadFile(), "[BrowseINMaster]\nXPos=20\n");
}

TEST_F(IniFileTest, SetCreatesTheFile) {
  IniFile ini(path_);
  ASSERT_TRUE(ini.Set("Window", "Width", "640"));
  ASSERT_TRUE(ini.Set("Window", "Height", "480"));
  ASSERT_TRUE(ini.Set("Other", "Flag", ""));
  // A new key goes to the end of its section, and a new section to the end of the file after a
  // blank line.
  EXPECT_EQ(ReadFile(), "[Window]\nWidth=640\nHeight=480\n\n[Other]\nFlag=\n");
  EXPECT_EQ(ini.GetLong("Window", "Width", 0), 640);
  EXPECT_EQ(ini.Keys("window"), (std::vector<std::string>{"Width", "Height"}));
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Window", "Other"}));
}

TEST_F(IniFileTest, WritingKeepsForeignContent) {
  const std::string original =
      "; settings of the library\n"
      "[General]\n"
      "Unknown=keep me\n"
      "# another comment\n"
      "Theme=dark\n"
      "\n"
      "[Window]\n"
      "X=1\n"
      "\n"
      "; trailing comment of Window\n"
      "[Last]\n"
      "Z=26\n";
  struct Step {
    std::string section, key, value;
    std::string expected;
  };
  // Each step works on the file the one before it left, so the expected texts build up and the
  // order of the rows matters. The new key Y goes right after X, ahead of the blank line and the
  // comment that close the section.
  const Step steps[] = {
      {"General", "Theme", "light",
       "; settings of the library\n[General]\nUnknown=keep me\n# another "
       "comment\nTheme=light\n\n[Window]\nX=1\n\n"
       "; trailing comment of Window\n[Last]\nZ=26\n"},
      {"Window", "Y", "2",
       "; settings of the library\n[General]\nUnknown=keep me\n# another "
       "comment\nTheme=light\n\n[Window]\nX=1\nY=2\n\n"
       "; trailing comment of Window\n[Last]\nZ=26\n"},
      {"New", "K", "v",
       "; settings of the library\n[General]\nUnknown=keep me\n# another "
       "comment\nTheme=light\n\n[Window]\nX=1\nY=2\n\n"
       "; trailing comment of Window\n[Last]\nZ=26\n\n[New]\nK=v\n"},
  };
  WriteFile(original);
  IniFile ini(path_);
  for (const Step& s : steps) {
    ASSERT_TRUE(ini.Set(s.section, s.key, s.value));
    EXPECT_EQ(ReadFile(), s.expected) << s.section << "." << s.key;
  }
  ASSERT_TRUE(ini.Remove("window", "x"));
  EXPECT_FALSE(ini.Get("Window", "X").has_value());
  EXPECT_EQ(ini.Get("Window", "Y"), std::optional<std::string>("2"));
  EXPECT_EQ(ini.Get("General", "Unknown"), std::optional<std::string>("keep me"));
  EXPECT_EQ(FilesInFolder(), 1u);  // no temporary file left behind
}

TEST_F(IniFileTest, ValuesRoundTripExactly) {
  IniFile ini(path_);
  // Reading trims blanks at both ends and takes off a pair of quotes, so values that have either
  // must be written in a form that survives this. The signs ; and # within a value must not start
  // a comment.
  const std::string values[] = {"plain",    "",        "  blanks at both ends  ", "\"quoted\"",
                                "'single'", "a=b;c#d", "C:\\Data\\plrin",         "\xC3\xA4\xC3\xB6\xC3\xBC"};
  int n = 0;
  for (const std::string& v : values) {
    const std::string key = std::string("K").append(std::to_string(n++));
    ASSERT_TRUE(ini.Set("Values", key, v)) << v;
    EXPECT_EQ(ini.Get("Values", key), std::optional<std::string>(v)) << v;
  }
  // The file is replaced under an IniFile that has already read it, and the reads below must give
  // the new content.
  WriteFile("[A]\nName=\"  abc \"\nOther='x'\nHalf=\"x\n");
  // Quotes are removed only as a pair, and the blanks inside them are kept; a single quote at the
  // start is part of the value.
  EXPECT_EQ(ini.Get("A", "Name"), std::optional<std::string>("  abc "));
  EXPECT_EQ(ini.Get("A", "Other"), std::optional<std::string>("x"));
  EXPECT_EQ(ini.Get("A", "Half"), std::optional<std::string>("\"x"));
}

TEST_F(IniFileTest, CrlfFilesStayCrlf) {
  // The byte-order mark stands directly before the first section and must not hide it. Writing
  // keeps the mark, and an added line takes the line ending the file already uses.
  WriteFile("\xEF\xBB\xBF[A]\r\nX=1\r\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.Get("A", "X"), std::optional<std::string>("1"));
  ASSERT_TRUE(ini.Set("A", "X", "2"));
  ASSERT_TRUE(ini.Set("A", "Y", "3"));
  EXPECT_EQ(ReadFile(), "\xEF\xBB\xBF[A]\r\nX=2\r\nY=3\r\n");
}

TEST_F(IniFileTest, FirstOfDuplicateSectionsAndKeysWins) {
  // Names ignore case, so [a] repeats [A]. The repeated section is passed over as a whole and not
  // merged: Y, which stands only there, is not found.
  WriteFile("[A]\nX=1\nX=2\n[a]\nX=3\nY=4\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.Get("A", "X"), std::optional<std::string>("1"));
  EXPECT_FALSE(ini.Get("A", "Y").has_value());
  EXPECT_EQ(ini.Keys("A"), (std::vector<std::string>{"X"}));
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"A"}));
}

TEST_F(IniFileTest, GetLongReadsLeadingDigits) {
  // Digits are read up to the first other character, so 12px gives 12. Without any digits, or with
  // a number too large for a long, the default is returned.
  WriteFile("[N]\nA=12\nB=-7\nC=abc\nD=12px\nE=\nF=99999999999999999999\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.GetLong("N", "A", 0), 12);
  EXPECT_EQ(ini.GetLong("N", "B", 0), -7);
  EXPECT_EQ(ini.GetLong("N", "C", 5), 5);
  EXPECT_EQ(ini.GetLong("N", "D", 0), 12);
  EXPECT_EQ(ini.GetLong("N", "E", 9), 9);
  EXPECT_EQ(ini.GetLong("N", "F", 9), 9);
}

TEST_F(IniFileTest, RefusesEntriesThatWouldNotReadBack) {
  WriteFile("[A]\nX=1\n");
  IniFile ini(path_);
  // Written as it is, this value would end its line and open a section of its own. In the names
  // below, '=' would end the key early, ']' would close the section name, and ';' would turn the
  // line into a comment.
  EXPECT_FALSE(ini.Set("A", "X", "2\n[Injected]\nY=3"));
  EXPECT_FALSE(ini.Set("A", "K=V", "1"));
  EXPECT_FALSE(ini.Set("A]", "K", "1"));
  EXPECT_FALSE(ini.Set("", "K", "1"));
  EXPECT_FALSE(ini.Set("A", "", "1"));
  EXPECT_FALSE(ini.Set("A", ";K", "1"));
  EXPECT_FALSE(ini.Set("A", "\xEF\xBB\xBFK", "1")) << "a byte-order mark is dropped when read";
  EXPECT_EQ(ReadFile(), "[A]\nX=1\n");
}

TEST_F(IniFileTest, FailedWriteLeavesTheFileAsItWas) {
  // Set does not create missing folders; it reports the failure.
  IniFile missingFolder(dir_ / "no such folder" / "x.ini");
  EXPECT_FALSE(missingFolder.Set("A", "X", "1"));
  WriteFile("[A]\nX=1\n");
  // A folder in place of the file: the rename fails and nothing else changes.
  IniFile onFolder(dir_);
  EXPECT_FALSE(onFolder.Set("A", "X", "2"));
  EXPECT_EQ(ReadFile(), "[A]\nX=1\n");
  EXPECT_EQ(FilesInFolder(), 1u);
}

// Two processes setting keys of one file at the same time: every key of both is kept.
TEST_F(IniFileTest, TwoProcessesUpdatingOneFileKeepEachOthersKeys) {
  constexpr int kKeys = 200;
  pid_t children[2] = {};
  for (int p = 0; p < 2; ++p) {
    children[p] = ::fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      IniFile ini(path_);
      // The exit code is how a child tells the parent of a failure, as a failed expectation in the
      // child would not reach the parent's results. Set stands before && so that it still runs
      // after an earlier failure.
      bool ok = true;
      for (int i = 0; i < kKeys; ++i)
        ok = ini.Set("Keys", "P" + std::to_string(p) + "K" + std::to_string(i), "1") && ok;
      ::_exit(ok ? 0 : 1);
    }
  }
  // Both children must have ended before the keys are counted.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The names run from P0K0 to P1K199 without repeats, so the count falls short of 400 if one
  // process wrote back an old copy over the other's key.
  EXPECT_EQ(IniFile(path_).Keys("Keys").size(), 2u * kKeys);
  EXPECT_EQ(FilesInFolder(), 1u);
}

// A settings file planted as a pipe, as a link to the zero device or as a huge file reads as empty at
// once (no wait for a writer, no endless read), is never written over, and Refusal() names it.
TEST_F(IniFileTest, APipeADeviceOrAHugeFileIsRefusedNamingIt) {
  struct Planted {
    const char* name;
    std::function<bool()> plant;
    const char* says;
  };
  const Planted cases[] = {
      {"pipe", [&] { return ::mkfifo(path_.c_str(), 0600) == 0; }, "not a file"},
      {"link to the zero device", [&] { return ::symlink("/dev/zero", path_.c_str()) == 0; }, "not a file"},
      {"200 MB file",
       [&] {
         // The start of the file is a valid entry, and truncate then extends it with zeros. Had
         // the first part been read, Get below would give 1 and not the default.
         WriteFile("[A]\nX=1\n");
         return ::truncate(path_.c_str(), 200L * 1024 * 1024) == 0;
       },
       "is too large (209715200 bytes; at most 65536 are read)"},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before planted; for a link this removes the link, not the device it
    // points to.
    std::filesystem::remove(path_);
    ASSERT_TRUE(c.plant());
    // symlink_status looks at the link itself. Following it would report the device, and a link
    // replaced by something else could go unnoticed.
    const std::filesystem::file_status before = std::filesystem::symlink_status(path_);
    IniFile ini(path_);
    EXPECT_EQ(ini.Get("A", "X", "dflt"), "dflt");
    EXPECT_TRUE(ini.Sections().empty());
    EXPECT_FALSE(ini.Set("A", "Y", "2"));
    EXPECT_FALSE(ini.Remove("A", "X"));
    const std::string why = ini.Refusal();
    EXPECT_NE(why.find(path_.string()), std::string::npos) << why;
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    // Left as it was.
    EXPECT_EQ(std::filesystem::symlink_status(path_).type(), before.type());
    if (before.type() == std::filesystem::file_type::regular)
      EXPECT_EQ(std::filesystem::file_size(path_), 200u * 1024 * 1024);
  }
  // A missing file is no refusal; a file at the cap is read, and an entry that would take it past
  // the cap is not written.
  std::filesystem::remove(path_);
  EXPECT_EQ(IniFile(path_).Refusal(), "");
  const std::string head = "[A]\nX=1\n;";
  // Fills the file to exactly the cap with a long comment: 9 bytes of head, 65526 of filler and
  // the line end make 65536.
  WriteFile(head + std::string(IniFile::kMaxBytes - head.size() - 1, 'c') + "\n");
  IniFile full(path_);
  EXPECT_EQ(full.Refusal(), "");
  EXPECT_EQ(full.Get("A", "X", ""), "1");
  EXPECT_FALSE(full.Set("A", "Y", "2"));
  // The refused entry must not show up when read back through the same object either.
  EXPECT_EQ(full.Get("A", "Y", "none"), "none");
}

}  // namespace
}  // namespace plr::core
