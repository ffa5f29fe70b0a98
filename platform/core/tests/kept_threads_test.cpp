#include "platform/core/kept_threads.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

namespace plr::core {
namespace {

TEST(KeptThreads, TasksRunAtOnceEachOnAThreadAndTheThreadsAreKept) {
  // Every task waits until all have started: they only end if each had a thread of its own at
  // once, however many the group runs (a page reader's tasks wait on the writer in the same way).
  constexpr int kTasks = 24;
  std::mutex m;
  std::condition_variable allStarted;
  int started = 0;
  std::set<std::thread::id> first;
  {
    TaskGroup group;
    for (int i = 0; i < kTasks; ++i) {
      group.Run([&] {
        std::unique_lock lock(m);
        first.insert(std::this_thread::get_id());
        if (++started == kTasks) allStarted.notify_all();
        allStarted.wait(lock, [&] { return started == kTasks; });
      });
    }
    EXPECT_EQ(group.started(), kTasks);
    group.Wait();
    EXPECT_EQ(group.started(), 0);
  }
  EXPECT_EQ(started, kTasks);
  EXPECT_EQ(first.size(), static_cast<std::size_t>(kTasks));

  // Later tasks, one at a time, run on threads kept from those.
  std::set<std::thread::id> later;
  for (int i = 0; i < 5; ++i) {
    TaskGroup group;
    group.Run([&] { later.insert(std::this_thread::get_id()); });
  }  // the group's end waits for its task
  for (const std::thread::id& id : later) EXPECT_TRUE(first.count(id)) << "a thread was started again";
}

// The count is the processors the process may run on: a process held to one (taskset -c 0) that
// counted the machine's would start a page thread a processor it cannot use. Checked in a process
// started held to one processor, as taskset starts it (the count is read once a process, as its
// libraries load).
TEST(KeptThreads, ProcessorsAreThoseTheProcessMayRunOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the test program run again, from its start
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  // The child inherits the affinity it is started with.
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EXIT(std::_Exit(Processors() == 1 ? 0 : 1), testing::ExitedWithCode(0), "");
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
}  // namespace plr::core
