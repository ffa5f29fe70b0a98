// Threads kept for work that comes and goes. A task runs at once on one of the process's kept
// threads: one is started when every kept thread is busy, and a thread whose task has ended waits
// for the next instead of ending. A process writing many short PDFs so starts its page and deflate
// threads once, not for every file: each start costs the thread's creation, its stack's mapping and
// whatever the thread keeps of its own (a deflater's tables, a page maker's buffers).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace plr::core {

// Tasks run on kept threads and waited for together. Every task must end on its own (the group's
// owner tells its tasks to stop before it waits), and must not throw.
class TaskGroup {
 public:
  TaskGroup() = default;
  ~TaskGroup() { Wait(); }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Runs `task` on a kept thread, at once.
  void Run(std::function<void()> task);
  // Returns when every task run so far has ended.
  void Wait();
  // The tasks run since the group was made or last waited for.
  int started() const;

 private:
  mutable std::mutex m_;
  std::condition_variable ended_;
  int running_ = 0;
  int started_ = 0;
};

// How many processors the process may use (its affinity), read once.
unsigned Processors();

}  // namespace plr::core
