#include "platform/core/kept_threads.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <deque>
#include <thread>
#include <utility>

namespace plr::core {
namespace {

// The process's kept threads. Never destroyed: threads waiting for work at the process's exit are
// ended with it.
class KeptThreads {
 public:
  static KeptThreads& Get() {
    static KeptThreads* const kept = new KeptThreads;
    return *kept;
  }
  // Runs `task`, then `done` once the thread running it is counted free again (so that work given
  // after `done` finds it).
  void Run(std::function<void()> task, std::function<void()> done) {
    Job job{std::move(task), std::move(done)};
    {
      const std::lock_guard lock(m_);
      if (idle_ > 0) {
        --idle_;
        jobs_.push_back(std::move(job));
        jobReady_.notify_one();
        return;
      }
    }
    std::thread([this, first = std::move(job)]() mutable { Serve(std::move(first)); }).detach();
  }

 private:
  struct Job {
    std::function<void()> task, done;
  };
  // Threads left waiting beyond this many end instead: a burst of work keeps no crowd of threads.
  static constexpr int kMostIdle = 16;

  void Serve(Job job) {
    for (;;) {
      job.task();
      std::unique_lock lock(m_);
      const bool kept = idle_ < kMostIdle;
      if (kept) ++idle_;
      lock.unlock();
      job.done();
      job = {};
      if (!kept) return;
      lock.lock();
      // A job is queued only for a thread counted idle, so the one woken finds it there.
      jobReady_.wait(lock, [&] { return !jobs_.empty(); });
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
  }

  std::mutex m_;
  std::condition_variable jobReady_;
  std::deque<Job> jobs_;
  int idle_ = 0;  // threads waiting, less the tasks queued for them
};

// malloc gives each thread that allocates an arena of its own, up to eight a processor, and the
// thread keeps it: what one thread frees serves only its arena's threads, and each arena holds free
// pages of its own. On a busy machine a long report's dozen threads (its drawing threads, a page
// pack's, a PDF's page threads) collided often enough to hold a dozen arenas of megabytes each. The
// process's threads share one arena a processor: as many as can allocate at once. Fewer (a quarter
// of the processors was tried) made the threads wait on each other's arena locks: the history of a
// million movements took a third longer on a quiet machine, with no less memory (bench/README.md,
// round eleven). Set as the library loads, before any thread of the process allocates.
[[maybe_unused]] const bool arenasShared = [] {
  return mallopt(M_ARENA_MAX, static_cast<int>(std::max(2u, Processors()))) == 1;
}();

}  // namespace

void TaskGroup::Run(std::function<void()> task) {
  {
    const std::lock_guard lock(m_);
    ++running_;
    ++started_;
  }
  KeptThreads::Get().Run(std::move(task), [this] {
    // Told under the lock: once Wait has seen the count reach nothing, the group may be gone.
    const std::lock_guard lock(m_);
    if (--running_ == 0) ended_.notify_all();
  });
}

void TaskGroup::Wait() {
  std::unique_lock lock(m_);
  ended_.wait(lock, [&] { return running_ == 0; });
  started_ = 0;
}

int TaskGroup::started() const {
  const std::lock_guard lock(m_);
  return started_;
}

unsigned Processors() {
  // The processors the process may run on (its affinity: `taskset`, a container's cpuset), not all
  // the machine's: threads beyond them only take turns on the same processors.
  static const unsigned count = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
      return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
  }();
  return count;
}

}  // namespace plr::core
