/*
 * Answers for the clock, launcher, printer and mail sender with objects that record what they are
 * given and reply as a test has set them. Each guards its state with its own mutex and hands out
 * copies. RecordingEnvironment installs pointers to its members and restores the earlier services
 * when it ends, so nested environments must end in reverse order.
 */
#include "platform/env/recording.h"

namespace plr::env {

core::Now FixedClock::Now() {
  std::lock_guard lock(mutex_);
  return now_;
}

void FixedClock::Set(core::Now now) {
  {
    std::lock_guard lock(mutex_);
    now_ = now;
  }
  // A clock that is not installed changes only its own time.
  if (&CurrentClock() == this) core::SetFixedNow(now);
}

bool RecordingLauncher::Launch(const std::vector<std::string>& argv, std::string* error) {
  std::lock_guard lock(mutex_);
  // Recorded before the answer, so a launch set to fail is listed too.
  launched_.push_back(argv);
  if (!succeeds_ && error) {
    *error = "The program " + (argv.empty() ? std::string() : argv[0]) + " could not be started.";
  }
  return succeeds_;
}

std::vector<std::vector<std::string>> RecordingLauncher::launched() const {
  std::lock_guard lock(mutex_);
  return launched_;
}

void RecordingLauncher::SetSucceeds(bool succeeds) {
  std::lock_guard lock(mutex_);
  succeeds_ = succeeds;
}

RecordingPrinter::RecordingPrinter(const std::filesystem::path& folder) : folder_(folder) {}

PrintOutcome RecordingPrinter::PrintPages(const core::PageList& pages, const PrintRequest& request,
                                          std::string* error) {
  std::lock_guard lock(mutex_);
  Printed p;
  p.request = request;
  for (const auto& page : pages) {
    // With two runs recorded, page "a.png" becomes "printed3_a.png". A failed run is not recorded,
    // so the next reuses its number and overwrites its copies.
    const std::filesystem::path copy =
        folder_ / ("printed" + std::to_string(printed_.size() + 1) + "_" + page.filename().string());
    std::error_code ec;
    std::filesystem::copy_file(page, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      if (error) *error = "The page " + page.string() + " cannot be read: " + ec.message() + ".";
      return PrintOutcome::kFailed;
    }
    p.pages.push_back(copy);
  }
  printed_.push_back(std::move(p));
  // The run stays recorded whatever outcome is set.
  return outcome_;
}

std::vector<RecordingPrinter::Printed> RecordingPrinter::printed() const {
  std::lock_guard lock(mutex_);
  return printed_;
}

void RecordingPrinter::SetOutcome(PrintOutcome outcome) {
  std::lock_guard lock(mutex_);
  outcome_ = outcome;
}

bool RecordingMailSender::Send(const Mail& mail, std::string* error) {
  std::lock_guard lock(mutex_);
  // Unlike a failed launch, a failed mail is not recorded.
  if (failure_) {
    if (error) *error = *failure_;
    return false;
  }
  sent_.push_back(mail);
  return true;
}

std::vector<Mail> RecordingMailSender::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void RecordingMailSender::SetFailure(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

RecordingEnvironment::RecordingEnvironment()
    : RecordingEnvironment(core::Now{core::MakeDate(3, 15, 2026), core::MakeTime(10, 30)}) {}

RecordingEnvironment::RecordingEnvironment(core::Now now) : clock(now) {
  Services s;
  s.clock = &clock;
  s.launcher = &launcher;
  s.clipboard = &clipboard;
  s.printer = &printer;
  s.mail = &mail;
  s.opener = "xdg-open";
  s.temporaryFolder = folder.path();
  previous_ = Install(s);
}

RecordingEnvironment::~RecordingEnvironment() {
  // Runs before the members are destroyed, so no installed service points to a dead one.
  Install(previous_);
}

}  // namespace plr::env
