/*
 * Keeps one process-wide record of installed services and answers each request for a service from
 * it, falling back to built-in defaults for the clock, launcher, clipboard, opener and temporary
 * folder; a missing printer or mail sender is passed on as null. Opening a document goes from the
 * opener's name through OpenWith to the launcher in use, and the system launcher spawns the
 * program and reaps it on a detached thread. Install swaps the whole record and keeps the core
 * library's fixed time in step with the clock.
 */
#include "platform/env/env.h"

#include "platform/core/child_env.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/env/recording.h"

extern char** environ;

namespace plr::env {
namespace {

// Guards gInstalled alone and is held just long enough to read or replace it; the services
// themselves run without it. It is not recursive, so code holding it must not call the Current
// functions.
std::mutex gMutex;
// The pointers are borrowed: nothing here deletes them.
Services gInstalled;

// Built on first use, which the language makes thread-safe, and then kept for the life of the
// process.
SystemClock& DefaultClock() {
  static SystemClock clock;
  return clock;
}
SystemLauncher& DefaultLauncher() {
  static SystemLauncher launcher;
  return launcher;
}
MemoryClipboard& DefaultClipboard() {
  static MemoryClipboard clipboard;
  return clipboard;
}

// posix_spawnp with the child environment; stdio on /dev/null; answers the pid or 0 with `error` set.
pid_t Spawn(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "No program to start.";
    return 0;
  }
  // The pointers borrow from argv's strings, which must stay unchanged until the spawn returns.
  // The const_cast only suits the C signature; posix_spawnp does not write to them.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Kept in a local because envp points into these strings.
  std::vector<std::string> environment = ChildEnvironment();
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own: the program outlives us and takes no signals meant for ours.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // The error comes back as the return value, not in errno, so strerror gets rc.
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = "The program " + argv[0] + " could not be started: " + std::strerror(rc) + ".";
    return 0;
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  // A signal handler can interrupt the wait, which is then taken up again; other failures give -1.
  // The status is returned raw, for the WIFEXITED family to decode.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

core::Now SystemClock::Now() {
  return core::CurrentNow();
}

bool IsSecretVariable(std::string_view name) {
  return core::IsSecretVariable(name);
}

std::vector<std::string> ChildEnvironment() {
  return core::ChildEnvironment().entries();
}

bool SystemLauncher::Launch(const std::vector<std::string>& argv, std::string* error) {
  const pid_t pid = Spawn(argv, error);
  if (pid == 0) return false;
  // Openers hand the document over and end quickly, viewers may run long: reap the child in the
  // background so no zombie stays and the caller is not held up.
  std::thread([pid] { Wait(pid); }).detach();
  return true;
}

int SystemLauncher::Run(const std::vector<std::string>& argv, std::string* error) {
  const pid_t pid = Spawn(argv, error);
  if (pid == 0) return -1;
  const int status = Wait(pid);
  // An exit code of 3 passes and is returned as 3; a program killed by a signal fails WIFEXITED
  // and gives -1, which no exit code (0 to 255) can equal.
  if (status < 0 || !WIFEXITED(status)) {
    if (error) *error = "The program " + argv[0] + " did not end normally.";
    return -1;
  }
  return WEXITSTATUS(status);
}

// Applies none of OpenWith's refusals and starts nothing.
std::vector<std::string> OpenCommand(const std::string& target) {
  return {CurrentOpener(), target};
}

bool OpenDocument(const std::string& target, std::string* error) {
  return OpenWith(CurrentOpener(), target, error);
}

bool OpenWith(const std::string& opener, const std::string& target, std::string* error) {
  if (target.empty()) {
    if (error) *error = "There is nothing to open.";
    return false;
  }
  // Must follow the empty check, since front() needs at least one character.
  if (target.front() == '-') {
    if (error) *error = "\"" + target + "\" cannot be opened.";
    return false;
  }
  return CurrentLauncher().Launch({opener, target}, error);
}

std::string MemoryClipboard::Text() {
  std::lock_guard lock(mutex_);
  return text_;
}

void MemoryClipboard::SetText(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_ = std::string(text);
}

Clock& CurrentClock() {
  std::lock_guard lock(gMutex);
  return gInstalled.clock ? *gInstalled.clock : DefaultClock();
}

Launcher& CurrentLauncher() {
  std::lock_guard lock(gMutex);
  return gInstalled.launcher ? *gInstalled.launcher : DefaultLauncher();
}

Clipboard& CurrentClipboard() {
  std::lock_guard lock(gMutex);
  return gInstalled.clipboard ? *gInstalled.clipboard : DefaultClipboard();
}

Printer* CurrentPrinter() {
  std::lock_guard lock(gMutex);
  return gInstalled.printer;
}

MailSender* CurrentMailSender() {
  std::lock_guard lock(gMutex);
  return gInstalled.mail;
}

std::string CurrentOpener() {
  std::lock_guard lock(gMutex);
  return gInstalled.opener.empty() ? std::string("xdg-open") : gInstalled.opener;
}

std::filesystem::path TemporaryRoot() {
  {
    std::lock_guard lock(gMutex);
    // The inner scope drops the lock before the file system is asked.
    if (!gInstalled.temporaryFolder.empty()) return gInstalled.temporaryFolder;
  }
  std::error_code ec;
  // This overload reports failure in ec instead of throwing, for instance when TMPDIR names a
  // missing folder; "/tmp" is the answer then.
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  return ec || dir.empty() ? std::filesystem::path("/tmp") : dir;
}

// Replaces the record as a whole: a null member in services drops what was installed there. To
// change one service, edit a copy from Installed and pass that.
Services Install(const Services& services) {
  Services previous;
  {
    std::lock_guard lock(gMutex);
    previous = gInstalled;
    gInstalled = services;
  }
  // The runtime's "today" and "now" (core::CurrentNow) follow a fixed clock while it is installed.
  if (auto* fixed = dynamic_cast<FixedClock*>(services.clock)) {
    // Runs after the lock is released, so a clock's Now may itself use the Current functions.
    core::SetFixedNow(fixed->Now());
  } else if (dynamic_cast<FixedClock*>(previous.clock)) {
    // Reached when a fixed clock gives way to another kind or to none. The cast inspects the
    // outgoing object, so that clock must still exist during this call.
    core::SetFixedNow(std::nullopt);
  }
  return previous;
}

Services Installed() {
  std::lock_guard lock(gMutex);
  return gInstalled;
}

// Leaves the other services alone, but a ScopedServices ending later puts its own saved clipboard
// back.
void SetClipboard(Clipboard* clipboard) {
  std::lock_guard lock(gMutex);
  gInstalled.clipboard = clipboard;
}

}  // namespace plr::env
