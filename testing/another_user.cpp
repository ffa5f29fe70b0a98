/*
 * Passes work to one long-lived thread through a locked queue, and brings its completion or
 * exception back to the waiting caller through a promise.
 */
#include "testing/another_user.h"

#include <future>

namespace plr::testlib {

AnotherUser::AnotherUser() : thread_([this] { Loop(); }) {}

AnotherUser::~AnotherUser() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void AnotherUser::Run(const std::function<void()>& work) {
  std::promise<void> done;
  auto finished = done.get_future();
  {
    std::lock_guard lock(mutex_);
    // Capturing references is sound because Run stays in finished.get() until the promise is set.
    queue_.push_back([&work, &done] {
      try {
        work();
        done.set_value();
      } catch (...) {
        done.set_exception(std::current_exception());
      }
    });
  }
  cv_.notify_all();
  finished.get();
}

void AnotherUser::Loop() {
  while (true) {
    std::function<void()> next;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Tests the queue rather than stopping_, so work already queued still runs before the thread
      // ends.
      if (queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    next();
  }
}

}  // namespace plr::testlib
