// A CUPS print server of a test's own: cupsd started in a private folder on a local socket, with
// its own spool, queues and logs, which the process's print system calls reach (CUPS_SERVER names
// its socket while it runs). Nothing leaves the machine: the queues are cups-pdf printers whose
// device is a file of the folder, and the server keeps each job's document so a test reads what
// the job carried.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace plr::testlib {

class PrintServer {
 public:
  // Why a server cannot be started on this machine (cupsd, lpadmin or the cups-pdf printer
  // description missing), for GTEST_SKIP; empty when it can.
  static std::string Missing();
  // Starts one and points the process's print system at it; nullptr with `error` set when it
  // cannot be started.
  static std::unique_ptr<PrintServer> Start(std::string* error);
  ~PrintServer();
  PrintServer(const PrintServer&) = delete;
  PrintServer& operator=(const PrintServer&) = delete;

  // Adds a cups-pdf queue that accepts jobs, with the queue's own default copy count.
  bool AddQueue(const std::string& name, int defaultCopies = 1);
  bool SetDefault(const std::string& name);
  // cupsreject: the queue refuses new jobs, with `reason` as its state message.
  bool Reject(const std::string& name, const std::string& reason);
  // Stops the server where it stands (SIGSTOP) and lets it go on: paused, it still takes
  // connections on its socket, as the system queues them, and answers nothing.
  void Pause();
  void Resume();
  // The jobs the server was given (every state), oldest first.
  std::vector<int> Jobs() const;
  // The document a job carried, as the server keeps it.
  std::filesystem::path Document(int job) const;
  // Waits (within a minute) until the job has left the queue's processing; false when it did not.
  bool WaitDone(int job) const;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  PrintServer() = default;
  bool Admin(const std::vector<std::string>& args) const;
  std::filesystem::path folder_;
  std::string previousServer_;
  bool hadServer_ = false;
  pid_t pid_ = -1;
};

}  // namespace plr::testlib
