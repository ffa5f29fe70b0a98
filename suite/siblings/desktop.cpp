#include "suite/siblings/desktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/core/child_env.h"
#include "platform/report/page_picture.h"

extern char** environ;

namespace plr::siblings {

namespace {
SystemDesktop& DefaultDesktop() {
  static SystemDesktop desktop;
  return desktop;
}
std::atomic<Desktop*> gDesktop{nullptr};
}  // namespace

Desktop& CurrentDesktop() {
  Desktop* d = gDesktop.load();
  return d ? *d : DefaultDesktop();
}

void SetDesktop(Desktop* desktop) {
  gDesktop.store(desktop);
}

bool SpawnDetached(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "No program to start.";
    return false;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own: the opener outlives us and takes no signals meant for the program.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  core::ChildEnvironment children;  // without our secrets
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), children.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = "The program " + argv[0] + " could not be started: " + std::strerror(rc) + ".";
    return false;
  }
  // Openers hand the document over and end quickly; reap it in the background so no zombie stays.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool SystemDesktop::Open(const std::string& target, std::string* error) {
  if (target.empty()) {
    if (error) *error = "There is nothing to open.";
    return false;
  }
  // A target that starts with "-" would be read as an option of the opener.
  if (target.front() == '-') {
    if (error) *error = "\"" + target + "\" cannot be opened.";
    return false;
  }
  return SpawnDetached(Command(target), error);
}

bool SystemDesktop::SetClipboardText(const std::string&, std::string* error) {
  if (error) *error = "The clipboard is not available.";
  return false;
}

PrintOutcome SystemDesktop::PrintPages(const std::vector<std::filesystem::path>&, const PrintRequest&,
                                       std::string* error) {
  if (error) *error = "No printer is available.";
  return PrintOutcome::kFailed;
}

bool RecordingDesktop::Open(const std::string& target, std::string*) {
  std::lock_guard lock(mutex_);
  opened_.push_back(target);
  return true;
}

bool RecordingDesktop::SetClipboardText(const std::string& text, std::string*) {
  std::lock_guard lock(mutex_);
  clipboard_ = text;
  return true;
}

PrintOutcome RecordingDesktop::PrintPages(const std::vector<std::filesystem::path>& pages,
                                          const PrintRequest& request, std::string* error) {
  Printed p;
  p.request = request;
  p.pages = static_cast<int>(pages.size());
  try {
    p.dump = report::DumpPages(pages);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return PrintOutcome::kFailed;
  }
  std::lock_guard lock(mutex_);
  printed_.push_back(std::move(p));
  return outcome_;
}

std::vector<std::string> RecordingDesktop::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::string RecordingDesktop::clipboard() const {
  std::lock_guard lock(mutex_);
  return clipboard_;
}

std::vector<RecordingDesktop::Printed> RecordingDesktop::printed() const {
  std::lock_guard lock(mutex_);
  return printed_;
}

}  // namespace plr::siblings
