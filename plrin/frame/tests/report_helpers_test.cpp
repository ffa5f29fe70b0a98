// Report display strings, page file names and opening documents with the desktop.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/core/datetime.h"
#include "plrin/frame/display_strings.h"
#include "plrin/frame/metafile_names.h"
#include "plrin/frame/shell_open.h"
#include "plrin/frame/tests/frame_fixture.h"
#include "suite/plrdata/globals.h"

namespace plr::in {
namespace {

class DisplayStringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::NewTempDir("strings");
    plrdata::INIPATH = dir_.string();
  }
  void TearDown() override {
    plrdata::INIPATH = "";
    std::filesystem::remove_all(dir_);
  }
  // The stream is a temporary, so the file is flushed and closed when the statement ends and a
  // load on the next line sees all of it.
  void Write(const std::string& file, const std::string& text) { std::ofstream(dir_ / file) << text; }
  std::filesystem::path dir_;
};

TEST_F(DisplayStringsTest, NoFileGivesEveryDefault) {
  // Planted so that the default below proves loading replaces an earlier value even when there is
  // no file.
  PreviewDisplayStrings.ProgWinTitlePrvw = "left over";
  LoadReportDisplayStrings();
  const DisplayStrings& s = PreviewDisplayStrings;
  EXPECT_EQ(s.ProgWinTitlePrvw, "Generating Report");
  EXPECT_EQ(s.ProgWinTitlePrnt, "Printing Report");
  EXPECT_EQ(s.ProgWinPctText, "% Completed");
  EXPECT_EQ(s.ProgWinUsrText, "");
  EXPECT_EQ(s.AskPrvwDialogTitle, "Preview");
  EXPECT_EQ(s.AskPrvwDialogText, "Do you wish to PREVIEW this Report?");
  EXPECT_EQ(s.CancelAreYouSureText, "Are you sure you want to CANCEL this Report?");
  EXPECT_EQ(s.CancelPrvwPartialText, "Report Cancellation Requested!||Preview Report generated so far?");
  // Only the first sentence, 42 characters long, is compared.
  EXPECT_EQ(s.NoDfltPrtrText.str().substr(0, 42), "Warning:  No DEFAULT Printer Driver Found!");
  EXPECT_EQ(s.NothingToPrvwTitle, "NOTE...");
  EXPECT_EQ(s.NothingToPrntText, "Nothing to Print.");
  EXPECT_EQ(s.ButtonYesNoCancel, "&Yes|&No|&Cancel");
  EXPECT_EQ(s.ButtonYesNoIgnore, "&Yes|&No|&Ignore");
  EXPECT_EQ(s.ButtonOk, "&OK");
}

TEST_F(DisplayStringsTest, TheSectionOverridesKeysAndLongValuesAreCut) {
  // The same key stands under [Other] first, so a reader that ignored sections would pick up the
  // wrong title.
  Write("CPCSRPTS.INI",
        "[Other]\nProgWinTitlePrvw=Not this one\n"
        "[DISPLAY STRINGS 2.0]\nProgWinTitlePrnt=Sending to the printer\nProgWinTitlePrvw=" +
            std::string(100, 'T') + "\nCancelPrvwPartialText=" + std::string(200, 'P') + "\n");
  LoadPreviewDisplayStrings("Preview it?", "Look", "by JB", "CPCSRPTS.INI");
  const DisplayStrings& s = PreviewDisplayStrings;
  EXPECT_EQ(s.ProgWinTitlePrnt, "Sending to the printer");
  // Each string has its own limit: 100 characters come back as 63 here, and 200 as 127 on the next
  // line.
  EXPECT_EQ(s.ProgWinTitlePrvw, std::string(63, 'T'));
  EXPECT_EQ(s.CancelPrvwPartialText, std::string(127, 'P'));
  // A key the section does not name keeps its default.
  EXPECT_EQ(s.ProgWinPctText, "% Completed");
  EXPECT_EQ(s.AskPrvwDialogText, "Preview it?");
  EXPECT_EQ(s.AskPrvwDialogTitle, "Look");
  EXPECT_EQ(s.ProgWinUsrText, "by JB");
}

TEST_F(DisplayStringsTest, ABlankFileNameReadsWinIni) {
  Write("WIN.INI", "[DISPLAY STRINGS 2.0]\nButtonOk=&Fine\n");
  // A name of nothing but spaces counts as blank.
  LoadPreviewDisplayStrings("q", "t", "", "   ");
  EXPECT_EQ(PreviewDisplayStrings.ButtonOk, "&Fine");
  EXPECT_EQ(DisplayStringsFile(""), dir_ / "WIN.INI");
  // An absolute path is used as it stands and not looked for under INIPATH.
  EXPECT_EQ(DisplayStringsFile("/etc/elsewhere.ini"), std::filesystem::path("/etc/elsewhere.ini"));
}

// --- page file names ---

TEST(MetafileNameTest, NewEmptyPrivateFilesThatNeverReplaceAnother) {
  core::SetFixedNow(core::Now{core::MakeDate(1, 2, 2025), core::Time(4731001)});  // "04731001"
  const std::string first = NextMetafileName(7);
  // Page 7 at the same clock value would give the same name; the first file exists by now, so this
  // one gets "-2".
  const std::string second = NextMetafileName(7);
  const std::string other = NextMetafileName(12);
  // The clock is released before the checks, because a failing ASSERT leaves the test at once and
  // would keep it fixed for later tests.
  core::SetFixedNow(std::nullopt);
  const std::filesystem::path folder = MetafileFolder();
  // The name is 1001, matching the last four digits of the clock value, followed by the page
  // number padded to four digits.
  EXPECT_EQ(std::filesystem::path(first), folder / "10010007.wmf");
  EXPECT_EQ(std::filesystem::path(second), folder / "10010007-2.wmf");
  EXPECT_EQ(std::filesystem::path(other), folder / "10010012.wmf");
  EXPECT_EQ(LastMetafileName, other);
  for (const auto& f : {first, second, other}) {
    EXPECT_TRUE(std::filesystem::exists(f));
    EXPECT_EQ(std::filesystem::file_size(f), 0u);
  }
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: the owner alone may enter the
  // folder or, below, read and write the file.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // With the clock fixed the names repeat from run to run, so a file left here would push the next
  // run on to "-2".
  std::filesystem::remove(first);
  std::filesystem::remove(second);
  std::filesystem::remove(other);
}

// --- opening documents ---

class FakeShell : public ShellOpener {
 public:
  int Open(const std::filesystem::path& file) override {
    opened.push_back(file.string());
    return result;
  }
  int result = kShellOk;
  std::vector<std::string> opened;
};

class ShellOpenTest : public test::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    SetShellOpener(&shell_);
  }
  // The registered pointer must be gone before the fixture and its shell_ are destroyed.
  void TearDown() override { SetShellOpener(nullptr); }
  FakeShell shell_;
};

TEST_F(ShellOpenTest, FailuresShowTheirTextAndTheFile) {
  struct Case {
    int result;
    std::string text;  // "" = no message
  };
  // Results are matched one by one and not by a threshold: 0 and 31 have a message, while 26 shows
  // none.
  const Case cases[] = {
      {kShellOk, ""},
      {2, "File not found|/photos/bolt.jpg"},
      {3, "Path not found|/photos/bolt.jpg"},
      {31, "No program associated with this file|/photos/bolt.jpg"},
      {0, "Out of memory or file is corrupt when running program|/photos/bolt.jpg"},
      {32, ""},
      {26, ""},
  };
  for (const Case& c : cases) {
    shell_.result = c.result;
    const std::size_t before = driver_.messages().size();
    if (!c.text.empty()) driver_.Answer("&OK");
    // The padding is dropped before the path reaches the opener and the message.
    ShellOpenDocument("/photos/bolt.jpg    ");
    EXPECT_EQ(shell_.opened.back(), "/photos/bolt.jpg");
    if (c.text.empty()) {
      EXPECT_EQ(driver_.messages().size(), before) << c.result;
    } else {
      ASSERT_EQ(driver_.messages().size(), before + 1) << c.result;
      EXPECT_EQ(driver_.messages().back().request.text, c.text);
      EXPECT_EQ(driver_.messages().back().request.title, "");
    }
  }
}

TEST(DesktopShellOpenerTest, MissingFilesAndFoldersAreReportedWithoutStartingAnything) {
  // The program name does not exist, so the first two results can only come from looking at the
  // file and its folder; the third gets past those checks and fails at the program.
  DesktopShellOpener opener("plrin-no-such-opener");
  const auto dir = test::NewTempDir("shell");
  EXPECT_EQ(opener.Open(dir / "missing.jpg"), kShellFileNotFound);
  EXPECT_EQ(opener.Open(dir / "no-folder" / "missing.jpg"), kShellPathNotFound);
  std::ofstream(dir / "photo.jpg") << "x";
  EXPECT_EQ(opener.Open(dir / "photo.jpg"), kShellNoAssociation);  // the opener program is not there
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace plr::in
