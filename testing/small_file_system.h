// A full disk for tests: work run in a child process whose private mount namespace has a folder on a
// file system of a few hundred kilobytes, so that writes fail as they do on a full disk (ENOSPC).
//
//   std::optional<std::string> said = testlib::OnSmallFileSystem(256 * 1024, [](const fs::path& dir) {
//     ... open a company in dir, write until the disk is full ...
//     return LastError().Message();
//   });
//   if (!said) GTEST_SKIP() << "no mount namespace here";
//
// The child makes the namespace (as root, or through a user namespace when unprivileged ones are
// allowed), mounts a size-limited tmpfs on a fresh folder and answers what the work returned through
// a pipe; the mount goes with the child. Nothing is mounted in the test's own namespace. nullopt
// when the machine allows no namespace (the test is then skipped).
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "testing/child_process.h"

namespace plr::testlib {

namespace detail {

inline bool WriteWhole(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// A mount namespace of this (child) process whose mounts do not reach the parent's.
inline bool PrivateMountNamespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // Files are created as the same user inside the user namespace.
    WriteWhole("/proc/self/setgroups", "deny");
    if (!WriteWhole("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")) return false;
    if (!WriteWhole("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace detail

inline std::optional<std::string> OnSmallFileSystem(
    std::size_t bytes, const std::function<std::string(const std::filesystem::path&)>& work) {
  std::random_device rd;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("plr_small_fs_" + std::to_string(rd()));
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::nullopt;
  constexpr int kNoNamespace = 77;
  const ChildRun run = InChildProcess(
      [&] {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        const bool mounted = detail::PrivateMountNamespace() &&
                             ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
        return mounted ? 0 : kNoNamespace;
      },
      [&] { return work(dir); });
  std::filesystem::remove_all(dir, ec);
  if (!run.started || !run.exitCode || *run.exitCode == kNoNamespace) return std::nullopt;
  if (*run.exitCode != 0) return "the work on the small file system did not finish";
  return run.said;
}

}  // namespace plr::testlib
