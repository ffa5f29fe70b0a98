// Small helpers of tests that check files with outside tools (pdftotext and the like): a program run
// with an argument list (no shell) and its output read, and a whole file read.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace plr::testlib {

// Runs a program found on PATH with `args` (args[0] is the program) and answers what it wrote on
// its standard output; "" when it cannot be started.
inline std::string RunTool(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return out;
}

// The whole file as text ("" when it cannot be read).
inline std::string ReadFileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A second workstation as a process of its own: starts this test program again, running only the
// tests `gtestFilter` names, with `env` added to its environment (the test there reads what it is to
// do from it). Answers the child's process id (-1 when it could not be started).
inline pid_t StartThisProgram(const std::string& gtestFilter,
                              const std::vector<std::pair<std::string, std::string>>& env) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    const std::string filter = "--gtest_filter=" + gtestFilter;
    char self[] = "/proc/self/exe";
    std::vector<char*> argv = {self, const_cast<char*>(filter.c_str()), nullptr};
    ::execv(self, argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for a child process; answers its wait status (see WIFEXITED, WIFSIGNALED).
inline int WaitForProcess(pid_t pid) {
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return status;
}

}  // namespace plr::testlib
