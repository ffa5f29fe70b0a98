/*
 * Turns counts of done work into a whole percentage and calls the listener when that number moves.
 * Advance goes through SetDone, which stores the count and notifies before it may look at the
 * user, so a RunStopped thrown there finds count and display up to date. The text setters notify
 * even when the text is unchanged.
 */
#include "platform/report/progress.h"

#include "platform/core/picture.h"

namespace plr::report {

void ProgressModel::SetTitle(std::string title) {
  title_ = std::move(title);
  Notify();
}

void ProgressModel::SetUserText(std::string text) {
  userText_ = std::move(text);
  Notify();
}

void ProgressModel::SetPercentText(std::string text) {
  percentText_ = std::move(text);
  Notify();
}

void ProgressModel::SetTotal(std::int64_t total) {
  total_ = total;
  if (Update()) Notify();
}

bool ProgressModel::Advance(std::int64_t amount) {
  return SetDone(done_ + amount);
}

bool ProgressModel::SetDone(std::int64_t done) {
  done_ = done;
  const bool changed = Update();
  if (changed) Notify();
  CheckSometimes();
  return changed;
}

void ProgressModel::Finish() {
  if (percent_ != 100) {
    percent_ = 100;
    Notify();
  }
}

// Division truncates, so 199 of 200 gives 99 and 100 waits for the full total.
bool ProgressModel::Update() {
  int p = 0;
  if (total_ > 0 && done_ > 0) {
    // done can run past an estimated total (a file that grew): the bar stops at 100.
    p = done_ >= total_ ? 100 : static_cast<int>(done_ * 100 / total_);
  }
  if (p == percent_) return false;
  percent_ = p;
  return true;
}

std::string ProgressModel::PercentLine() const {
  return core::Format(static_cast<long long>(percent_), "@n3") + percentText_;
}

void ProgressModel::Check() {
  if (!look_ || std::this_thread::get_id() != lookThread_) return;
  uncheckedUnits_ = 0;
  // Looking before testing lets a stop made during this look end the work at once.
  look_();
  if (stopped()) throw RunStopped{};
}

void ProgressModel::SetLook(std::function<void()> look) {
  lookThread_ = look ? std::this_thread::get_id() : std::thread::id();
  look_ = std::move(look);
  uncheckedUnits_ = 0;
}

void ProgressModel::Notify() {
  if (listener_) listener_();
}

}  // namespace plr::report
