// The recording environment of tests: installs a fixed clock and implementations that record what
// the code launched, opened, copied, printed and mailed instead of doing it, in one place, and puts
// back what was installed before when it ends. Page files handed to the printer are copied, since
// the report run that made them removes them.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/page_list.h"
#include "platform/env/env.h"
#include "platform/env/temporary.h"

namespace plr::env {

class FixedClock : public Clock {
 public:
  explicit FixedClock(core::Now now) : now_(now) {}
  core::Now Now() override;
  void Set(core::Now now);

 private:
  std::mutex mutex_;
  core::Now now_;
};

class RecordingLauncher : public Launcher {
 public:
  bool Launch(const std::vector<std::string>& argv, std::string* error) override;
  std::vector<std::vector<std::string>> launched() const;
  // What the next launches answer (true unless set); a failure sets "... could not be started."
  void SetSucceeds(bool succeeds);

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::string>> launched_;
  bool succeeds_ = true;
};

class RecordingPrinter : public Printer {
 public:
  struct Printed {
    PrintRequest request;
    std::vector<std::filesystem::path> pages;  // copies, kept until the printer ends
  };
  explicit RecordingPrinter(const std::filesystem::path& folder);
  PrintOutcome PrintPages(const core::PageList& pages, const PrintRequest& request,
                          std::string* error) override;
  std::vector<Printed> printed() const;
  void SetOutcome(PrintOutcome outcome);

 private:
  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::vector<Printed> printed_;
  PrintOutcome outcome_ = PrintOutcome::kPrinted;
};

class RecordingMailSender : public MailSender {
 public:
  bool Send(const Mail& mail, std::string* error) override;
  std::vector<Mail> sent() const;
  // The error the next sends answer; nullopt: they succeed.
  void SetFailure(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  std::vector<Mail> sent_;
  std::optional<std::string> failure_;
};

class RecordingEnvironment {
 public:
  // Fixes the clock at `now` (default: 15 March 2026, 10:30).
  RecordingEnvironment();
  explicit RecordingEnvironment(core::Now now);
  ~RecordingEnvironment();
  RecordingEnvironment(const RecordingEnvironment&) = delete;
  RecordingEnvironment& operator=(const RecordingEnvironment&) = delete;

  FixedClock clock;
  RecordingLauncher launcher;
  MemoryClipboard clipboard;
  TemporaryFolder folder{"plr_env_"};  // the temporary folder while installed
  RecordingPrinter printer{folder.path()};
  RecordingMailSender mail;

 private:
  Services previous_;
};

}  // namespace plr::env
