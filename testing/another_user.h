// Another user of the company: work run on a thread of its own, so it goes through a connection of
// its own (the data layer opens one per thread), as a second workstation's would. Each Run waits
// for the work; the thread, and with it the connection and any transaction the work left open,
// lives until the object ends.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace plr::testlib {

class AnotherUser {
 public:
  AnotherUser();
  ~AnotherUser();
  AnotherUser(const AnotherUser&) = delete;
  AnotherUser& operator=(const AnotherUser&) = delete;

  // Runs `work` as the other user and waits for it; an exception it throws is thrown here.
  void Run(const std::function<void()>& work);
  // Runs `work` as the other user and answers its result.
  template <class F>
  auto Get(F work) -> decltype(work()) {
    decltype(work()) result{};
    Run([&] { result = work(); });
    return result;
  }

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace plr::testlib
