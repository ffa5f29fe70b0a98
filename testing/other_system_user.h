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
#include <unistd.h>

#include <functional>
#include <string>

#include "testing/child_process.h"

namespace plr::testlib {

// True when AsOtherSystemUser runs its work as a user other than the files' owner.
inline bool OtherSystemUserAvailable() {
  return ::geteuid() == 0;
}

inline std::string AsOtherSystemUser(const std::function<std::string()>& work) {
  constexpr int kNoIds = 2;
  const ChildRun run = InChildProcess(
      [] {
        const bool taken = ::geteuid() != 0 ||
                           (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
        return taken ? 0 : kNoIds;
      },
      work);
  if (!run.started) return "no child process";
  if (!run.exitCode) return "the other user's work did not finish";
  if (*run.exitCode == kNoIds) return "the other user's ids could not be taken";
  return run.said;
}

}  // namespace plr::testlib
