// The environment seam: launching without a shell and without our secrets, opening, private
// temporary files, and the recording environment installed and put back in one place.
#include "platform/env/env.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

// A process id that runs no process: a child's that has ended.
pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// An owned folder or work file is held when its name appears: the name is never created, it comes
// by a rename of what was made and locked under another name; no other descriptor gets an exclusive
// lock on it while its maker holds it.
TEST(TemporaryFiles, AnOwnedFolderOrWorkFileIsHeldWhenItsNameAppears) {
  RecordingEnvironment recording;
  const std::filesystem::path base = recording.folder.path();
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, base.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  InUseLock folderLock, fileLock;
  const std::filesystem::path folder = MakeOwnedFolder(base, "plr-test-", folderLock);
  int fd = -1;
  const std::filesystem::path file = MakeOwnedFile(base, "plr-work-", fileLock, fd);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
  const std::string self = std::to_string(::getpid());
  EXPECT_EQ(folder.filename().string().rfind("plr-test-" + self + "-", 0), 0u) << folder;
  EXPECT_EQ(file.filename().string().rfind("plr-work-" + self + "-", 0), 0u) << file;
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 1);
  // How each name appeared.
  std::vector<std::string> appeared;
  alignas(inotify_event) char buffer[8192];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(at);
      const std::string name = e->len > 0 ? e->name : "";
      if (name.rfind("plr-", 0) == 0)
        appeared.push_back(((e->mask & IN_MOVED_TO) ? "moved in " : "created ") + name);
      at += sizeof(inotify_event) + e->len;
    }
  }
  ::close(watch);
  EXPECT_EQ(appeared, (std::vector<std::string>{"moved in " + folder.filename().string(),
                                                "moved in " + file.filename().string()}));
  for (const std::filesystem::path& made : {folder, file}) {
    const int other = ::open(made.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << made;
    ::close(other);
  }
  // Nothing else is left beside them.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(base))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{folder.filename().string(), file.filename().string()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// A leftover is removed only while its name still leads to what was looked at: one replaced by
// another folder after the look (here by the hook, as another process could) is not removed, and
// what replaced it stays whole where it was.
std::filesystem::path swappedAway;
void SwapLeftover(const std::filesystem::path& leftover) {
  std::filesystem::rename(leftover, swappedAway);
  std::filesystem::create_directory(leftover);
  std::ofstream(leftover / "keep") << "not a leftover";
}

TEST(TemporaryFiles, ALeftoverReplacedAfterItWasLookedAtIsNotRemoved) {
  RecordingEnvironment recording;
  const std::filesystem::path base = recording.folder.path();
  const std::filesystem::path leftover = base / ("plr-test-" + std::to_string(GonePid()) + "-abcdef");
  std::filesystem::create_directory(leftover);
  std::ofstream(leftover / "page0001.plp") << "left";
  swappedAway = recording.folder.path().parent_path() / ("plr-swapped-" + std::to_string(::getpid()));
  SetLeftBehindHook(SwapLeftover);
  RemoveLeftBehind(base, "plr-test-");
  SetLeftBehindHook(nullptr);
  EXPECT_TRUE(std::filesystem::exists(leftover / "keep"));
  EXPECT_TRUE(std::filesystem::exists(swappedAway / "page0001.plp"));
  std::filesystem::remove_all(swappedAway);
  // Not replaced, it goes, and nothing of its removal stays.
  std::filesystem::remove_all(leftover);
  std::filesystem::create_directory(leftover);
  std::ofstream(leftover / "page0001.plp") << "left";
  RemoveLeftBehind(base, "plr-test-");
  EXPECT_TRUE(std::filesystem::is_empty(base));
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
