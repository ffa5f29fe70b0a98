// A count of the tasks of this process that have begun and not ended, to wait for them all.
#pragma once
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace plr::data {

// A forked child runs none of its parent's tasks: the count read in another process starts at 0.
class RunningCount {
 public:
  void Begin() {
    std::lock_guard lock(mu_);
    ForThisProcess();
    ++running_;
  }
  void End() {
    std::lock_guard lock(mu_);
    if (running_ > 0) --running_;
    ended_.notify_all();
  }
  // Waits until every task begun has ended.
  void AwaitNone() {
    std::unique_lock lock(mu_);
    ForThisProcess();
    ended_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  void ForThisProcess() {
    if (pid_ != ::getpid()) running_ = 0;
    pid_ = ::getpid();
  }
  std::mutex mu_;
  std::condition_variable ended_;
  int running_ = 0;
  pid_t pid_ = 0;
};

}  // namespace plr::data
