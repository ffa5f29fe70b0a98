// The model of a report's progress window: caption, user line, percentage, and the user's stop.
//
// A report procedure sets the total amount of work (rows of its file, or bytes) and adds what it has
// done. Work that runs long inside one step of its window (a report's body reading a whole file and
// drawing its pages) lets the window answer the user between its units (Check, which Advance and
// SetDone call): once the user has stopped the run, Check throws RunStopped on the window's thread
// and the work ends where it is. The model holds no widget; platform/report/ui shows it in a window,
// and tests drive it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace plr::report {

// Thrown by ProgressModel::Check once the user has stopped the run: the work ends where it is (what
// it printed so far is kept) and the progress window that runs it takes it. Not a std::exception, so
// no handler of the work's failures takes a stop for one.
struct RunStopped {};

class ProgressModel {
 public:
  void SetTitle(std::string title);
  void SetUserText(std::string text);
  // Text shown behind the percentage ("% Completed").
  void SetPercentText(std::string text);
  const std::string& title() const { return title_; }
  const std::string& userText() const { return userText_; }
  const std::string& percentText() const { return percentText_; }

  // Total work; 0 or less shows 0 percent until Finish().
  void SetTotal(std::int64_t total);
  // Adds done work. Returns true when the shown percentage changed (the window is redrawn then).
  // Both look at the user now and then (CheckSometimes), so they may throw RunStopped.
  bool Advance(std::int64_t amount = 1);
  bool SetDone(std::int64_t done);
  // Shows 100 percent.
  void Finish();
  std::int64_t done() const { return done_; }
  std::int64_t total() const { return total_; }
  int percent() const { return percent_; }
  // The percentage as three digits followed by the percent text: "  5% Completed".
  std::string PercentLine() const;

  // Called after every change that a window should show.
  void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }

  // --- the user while the work runs ---
  // Called by the work between its units: the window looks at what the user did meanwhile and
  // answers it (Cancel, Esc, the close box). Throws RunStopped once the run is stopped. Only the
  // thread the window runs on looks; on any other thread, and without a window, it does nothing.
  // A wait of the work (for its own threads) calls it as it waits.
  void Check();
  // Check every kCheckEvery-th call on the window's thread, for units too small to look after each:
  // Advance and SetDone call it, and a report of a run calls it before each band it prints.
  void CheckSometimes() {
    if (std::this_thread::get_id() == lookThread_ && ++uncheckedUnits_ >= kCheckEvery) Check();
  }
  static constexpr int kCheckEvery = 64;
  // The window's look at its input, run by Check on the calling thread (nullptr: none; the thread
  // is set before the work starts, which may run threads that check too).
  void SetLook(std::function<void()> look);
  // The user stopped the run: the next Check on the window's thread throws RunStopped.
  void Stop() { stopped_ = true; }
  void ClearStop() { stopped_ = false; }
  bool stopped() const { return stopped_; }

 private:
  bool Update();
  void Notify();

  std::string title_;
  std::string userText_;
  std::string percentText_ = "% Completed";
  std::int64_t total_ = 0;
  std::int64_t done_ = 0;
  int percent_ = 0;
  std::function<void()> listener_;
  std::function<void()> look_;
  std::thread::id lookThread_;
  int uncheckedUnits_ = 0;
  bool stopped_ = false;
};

}  // namespace plr::report
