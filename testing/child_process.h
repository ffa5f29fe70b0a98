// Work run in a forked child process, its answer read back through a pipe: for tests whose work must
// run where the test's own process may not go (another user's ids, a mount namespace of its own).
//
//   const ChildRun run = testlib::InChildProcess([] { return TakeIds() ? 0 : 2; },
//                                                [&] { return TryToRead(file); });
//
// `prepare` runs first in the child; a code other than 0 ends the child with that code before the
// work runs. Otherwise the child ends with 0 when the whole answer was written, 1 when it was not.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace plr::testlib {

struct ChildRun {
  bool started = false;         // the pipe and the child were made
  std::optional<int> exitCode;  // the child's exit code; nullopt when it did not end by exiting
  std::string said;             // what the work answered (as much of it as was written)
};

inline ChildRun InChildProcess(const std::function<int()>& prepare,
                               const std::function<std::string()>& work) {
  ChildRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (const int code = prepare(); code != 0) ::_exit(code);
    const std::string said = work();
    const ssize_t written = ::write(fds[1], said.data(), said.size());
    ::close(fds[1]);
    ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    run.said.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  if (pid < 0) return run;
  run.started = true;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

}  // namespace plr::testlib
