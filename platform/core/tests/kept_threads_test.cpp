#include "platform/core/kept_threads.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace plr::core
