// The environment seam: launching without a shell and without our secrets, opening, private
// temporary files, and the recording environment installed and put back in one place.
#include "platform/env/env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/env/recording.h"
#include "platform/env/temporary.h"

namespace plr::env {
namespace {

// Launched programs never see the SMTP password (or another secret of ours); they see the rest.
TEST(Launcher, ChildrenGetTheEnvironmentWithoutSecrets) {
  ::setenv("PLR_SMTP_PASSWORD", "hunter2", 1);
  ::setenv("PLR_API_TOKEN", "t0ken", 1);
  ::setenv("PLR_ENV_TEST_PLAIN", "kept", 1);
  std::string error;
  EXPECT_EQ(SystemLauncher::Run({"printenv", "PLR_SMTP_PASSWORD"}, &error), 1) << error;
  EXPECT_EQ(SystemLauncher::Run({"printenv", "PLR_API_TOKEN"}, &error), 1) << error;
  EXPECT_EQ(SystemLauncher::Run({"printenv", "PLR_ENV_TEST_PLAIN"}, &error), 0) << error;
  for (const std::string& e : ChildEnvironment()) EXPECT_EQ(e.find("hunter2"), std::string::npos) << e;
  EXPECT_TRUE(IsSecretVariable("PLR_SMTP_PASSWORD"));
  EXPECT_FALSE(IsSecretVariable("PATH"));
  EXPECT_FALSE(IsSecretVariable("PLR_SOURCE_DIR"));
  ::unsetenv("PLR_SMTP_PASSWORD");
  ::unsetenv("PLR_API_TOKEN");
  ::unsetenv("PLR_ENV_TEST_PLAIN");
}

// Arguments reach the program as they are: no shell reads them.
TEST(Launcher, ArgumentsAreNeverReadByAShell) {
  RecordingEnvironment recording;
  const std::filesystem::path marker = recording.folder.path() / "made";
  std::string error;
  EXPECT_EQ(SystemLauncher::Run({"test", "-e", marker.string() + "; touch " + marker.string()}, &error), 1);
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(SystemLauncher::Run({"no-such-program-plr"}, &error), -1);
  EXPECT_NE(error.find("could not be started"), std::string::npos) << error;
  SystemLauncher launcher;
  EXPECT_FALSE(launcher.Launch({}, &error));
}

TEST(Opener, OpensThroughTheLauncherInUseAndRefusesOptions) {
  RecordingEnvironment recording;
  std::string error;
  EXPECT_TRUE(OpenDocument("/tmp/a file.pdf", &error));
  EXPECT_FALSE(OpenDocument("--help", &error));
  EXPECT_EQ(error, "\"--help\" cannot be opened.");
  EXPECT_FALSE(OpenDocument("", &error));
  recording.launcher.SetSucceeds(false);
  EXPECT_FALSE(OpenDocument("https://example.com/map", &error));
  EXPECT_NE(error.find("could not be started"), std::string::npos);
  const auto launched = recording.launcher.launched();
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "/tmp/a file.pdf"}));
}

TEST(TemporaryFiles, ArePrivateAndRemovedUnlessReleased) {
  RecordingEnvironment recording;
  std::filesystem::path file, folder, kept;
  {
    TemporaryFile f("plr_", ".txt");
    TemporaryFolder d("plr_dir_");
    file = f.path();
    folder = d.path();
    EXPECT_EQ(file.parent_path(), recording.folder.path());
    EXPECT_EQ(file.extension(), ".txt");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ofstream(folder / "inside") << "x";
    TemporaryFile k("plr_kept_");
    kept = k.Release();
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::exists(kept));
  std::filesystem::remove(kept);
  EXPECT_THROW(TemporaryFile("x", "", "/no/such/folder"), std::filesystem::filesystem_error);
}

TEST(RecordingEnvironment, InstallsEverythingInOnePlaceAndPutsItBack) {
  const core::Now fixed{core::MakeDate(1, 2, 2025), core::MakeTime(8, 0)};
  {
    RecordingEnvironment recording(fixed);
    EXPECT_EQ(core::Today(), fixed.date);
    EXPECT_EQ(CurrentClock().Now().time, fixed.time);
    recording.clock.Set({core::MakeDate(1, 3, 2025), fixed.time});
    EXPECT_EQ(core::Today(), core::MakeDate(1, 3, 2025));
    CurrentClipboard().SetText("copied");
    EXPECT_EQ(recording.clipboard.Text(), "copied");
    ASSERT_NE(CurrentMailSender(), nullptr);
    std::string error;
    EXPECT_TRUE(CurrentMailSender()->Send({{"a@example.com"}, "A", "Subject", "Body", {}}, &error));
    EXPECT_EQ(recording.mail.sent().at(0).subject, "Subject");
    // Printed pages are copied: the run that made them removes them.
    const auto page = recording.folder.path() / "page1.plp";
    std::ofstream(page) << "page";
    ASSERT_NE(CurrentPrinter(), nullptr);
    EXPECT_EQ(CurrentPrinter()->PrintPages({page}, {"Items", false}, &error), PrintOutcome::kPrinted);
    std::filesystem::remove(page);
    EXPECT_TRUE(std::filesystem::exists(recording.printer.printed().at(0).pages.at(0)));
  }
  EXPECT_EQ(CurrentPrinter(), nullptr);
  EXPECT_EQ(CurrentMailSender(), nullptr);
  EXPECT_NE(dynamic_cast<SystemClock*>(&CurrentClock()), nullptr);
  EXPECT_NE(core::Today(), core::MakeDate(1, 3, 2025));
}

}  // namespace
}  // namespace plr::env
