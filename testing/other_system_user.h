// Work done as another user of the machine, as a colleague who shares the company's folder meets
// its files: in a child process that first takes the ids of "nobody" (65534) when the test runs as
// root, so that file permissions bind it. An unprivileged test runs the work in the child as it is:
// permissions already bind it, but it owns the files it made (so it reads a 0600 file of its own).
//
//   const std::string said = testlib::AsOtherSystemUser([&] { return TryToRead(file); });
//
// Folders the work reaches must be searchable by others (a private 0700 test folder is not).
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace plr::testlib {

// True when AsOtherSystemUser runs its work as a user other than the files' owner.
inline bool OtherSystemUserAvailable() {
  return ::geteuid() == 0;
}

inline std::string AsOtherSystemUser(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(2);
    }
    const std::string said = work();
    const ssize_t written = ::write(fds[1], said.data(), said.size());
    ::close(fds[1]);
    ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  if (pid < 0 || !WIFEXITED(status)) return "the other user's work did not finish";
  if (WEXITSTATUS(status) == 2) return "the other user's ids could not be taken";
  return said;
}

}  // namespace plr::testlib
