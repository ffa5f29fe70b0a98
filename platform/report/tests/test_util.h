// Helpers shared by the report tests: temporary folders, the Qt application, external tools.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/env/temporary.h"

namespace plr::report::testing {

// The environment's private temporary folder (0700) in the system's temporary folder.
class TempDir : public env::TemporaryFolder {
 public:
  TempDir() : TemporaryFolder("plr-report-test-", std::filesystem::temp_directory_path()) {}
  std::filesystem::path operator/(const std::string& name) const { return path() / name; }
};

inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline std::string TestDir() {
  return PLR_REPORT_TEST_DIR;
}
inline std::string OutDir() {
  return PLR_REPORT_OUT_DIR;
}

// One QApplication for the whole test program (the renderer needs fonts, the previewer widgets).
inline void EnsureApp() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "report_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

struct CommandResult {
  int status = -1;
  std::string out;
};

// Runs a program with an argument list (no shell) and returns its exit status and standard output.
inline CommandResult RunCommand(const std::vector<std::string>& args) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  CommandResult result;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace plr::report::testing
