// Test helpers for the ticket prints run in the report frame: an output that records what was
// previewed and hands everything to the library's own output (the previewer window of the scripted
// driver, the recording desktop's printer, the PDF writer), the GUI application the PDF writer
// needs, and a tool run with an argument list.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <string>
#include <vector>

#include "platform/report/page_picture.h"
#include "plrin/reports/system_output.h"

namespace plr::in::testing {

class CapturingOutput : public reports::SystemReportOutput {
 public:
  struct Shown {
    std::string title;
    std::string dump;
    bool offerExport = true;
    std::size_t pages = 0;
  };
  report::PreviewChoice Preview(const report::PreviewRequest& request) override {
    previews.push_back({request.title, report::DumpPages(request.pages), request.offerExport, request.pages.size()});
    return SystemReportOutput::Preview(request);
  }
  std::vector<Shown> previews;
};

inline void EnsureGuiApp() {
  if (QGuiApplication::instance()) return;
  static int argc = 1;
  static char name[] = "tickets_tests";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

// Runs a tool (no shell) and answers what it wrote on its output.
inline std::string RunTool(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

}  // namespace plr::in::testing
