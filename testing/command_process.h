// A forked process that runs the commands it is sent, one line each, and answers each with one line:
// for tests that need several processes on one company (workstations), each its own process with its
// own locks, driven step by step from the test.
//
//   testlib::CommandProcess ws([&](const std::string& command) { return Run(folder, command); },
//                              [] { Company::Close(); });
//   EXPECT_EQ(ws.Do("open"), "ok");
//
// `run` answers a command in the child; `atEnd` runs there once it is told "exit" (or its pipe ends).
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>

namespace plr::testlib {

class CommandProcess {
 public:
  CommandProcess(const std::function<std::string(const std::string&)>& run,
                 const std::function<void()>& atEnd) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(in[1]);
      ::close(out[0]);
      Serve(run, in[0], out[1]);
      if (atEnd) atEnd();
      ::_exit(0);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~CommandProcess() { End(); }
  CommandProcess(const CommandProcess&) = delete;
  CommandProcess& operator=(const CommandProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Sends one command and waits for its one-line answer ("not sent" when the pipe is gone).
  std::string Do(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "not sent";
    std::string answer;
    char c = 0;
    while (::read(from_, &c, 1) == 1 && c != '\n') answer += c;
    return answer;
  }
  // Ends the process: told to end (the pipe's end is not enough: processes forked later hold a copy
  // of its writing end), or killed (SIGKILL). Its exit code, or 128 + the signal.
  int End(bool kill = false) {
    if (pid_ <= 0) return -1;
    if (kill || ::write(to_, "exit\n", 5) != 5) ::kill(pid_, SIGKILL);
    ::close(to_);
    ::close(from_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  static void Serve(const std::function<std::string(const std::string&)>& run, int in, int out) {
    std::string line;
    char c = 0;
    while (::read(in, &c, 1) == 1) {
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line == "exit") break;
      const std::string answer = run(line) + "\n";
      if (::write(out, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) break;
      line.clear();
    }
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

}  // namespace plr::testlib
