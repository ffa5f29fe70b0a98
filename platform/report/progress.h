// The model of a report's progress window: caption, user line, percentage and the Cancel request.
//
// A report procedure sets the total amount of work (rows of its file, or bytes), adds what it has
// done, and reads whether the user asked to cancel. It holds no widget; platform/report/qt shows it
// in a window, and tests drive it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace plr::report {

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
  bool Advance(std::int64_t amount = 1);
  bool SetDone(std::int64_t done);
  // Shows 100 percent.
  void Finish();
  std::int64_t done() const { return done_; }
  std::int64_t total() const { return total_; }
  int percent() const { return percent_; }
  // The percentage as three digits followed by the percent text: "  5% Completed".
  std::string PercentLine() const;

  // Cancel: the window's button (or Esc) asks; the procedure decides what it means.
  void RequestCancel();
  bool cancelRequested() const { return cancelRequested_; }
  void ClearCancel() { cancelRequested_ = false; }

  // Called after every change that a window should show.
  void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }

 private:
  bool Update();
  void Notify();

  std::string title_;
  std::string userText_;
  std::string percentText_ = "% Completed";
  std::int64_t total_ = 0;
  std::int64_t done_ = 0;
  int percent_ = 0;
  bool cancelRequested_ = false;
  std::function<void()> listener_;
};

}  // namespace plr::report
