#include "plrin/ticket_frame/posting_window.h"

#include "platform/report/progress.h"
#include "platform/report/ui/progress_window.h"
#include "platform/ui/prompter.h"
#include "plrin/domain/posting/posting.h"
#include "suite/siblings/posting.h"

namespace plr::in {

namespace {
// Hands the engine to plrmisc while the library is loaded: registered when it loads, withdrawn when
// it unloads, so plrmisc never keeps a function of an unloaded library.
struct EngineRegistration {
  EngineRegistration() { siblings::SetPostingEngine(&posting::Post); }
  ~EngineRegistration() { siblings::SetPostingEngine(nullptr); }
};
const EngineRegistration kRegistration;

// The pre-posting backup, copied in one step of the progress window: the thermometer follows the
// copy and the window answers the user as it goes.
class BackupWork : public report::ProgressWork {
 public:
  explicit BackupWork(report::ProgressModel& progress) : progress_(progress) {}
  bool Begin() override {
    progress_.SetTotal(100);
    return true;
  }
  bool Step(int) override {
    // A Cancel confirmed meanwhile stops the copy (PREPOSTBACKUP removes what it had made and, the
    // stop being the user's, says nothing).
    copied_ = siblings::PREPOSTBACKUP([this](int percent) {
      try {
        progress_.SetDone(percent);
        progress_.Check();
        return true;
      } catch (const report::RunStopped&) {
        return false;
      }
    });
    return true;
  }
  bool HasPages() const override { return false; }
  bool copied() const { return copied_; }

 private:
  report::ProgressModel& progress_;
  bool copied_ = false;
};

}  // namespace

bool BackupBeforePosting() {
  report::ProgressModel progress;
  BackupWork work(progress);
  report::ProgressTexts texts;
  texts.title = "Backing Up";
  texts.userText = "Backing up the company before posting";
  texts.cancelTitle = "Cancel Backup?";
  texts.cancelText = "Do you wish to Cancel the Backup?";
  // The user's Cancel, confirmed (while the copy runs or before it began), leaves the posting to go
  // on to its own question, as after any backup.
  return report::RunProgressWindow(progress, work, texts, false) == report::ProgressOutcome::kCancelled ||
         work.copied();
}

void ShowHandoffOutcome(const posting::HandoffOutcome& outcome) {
  const std::string_view title = posting::HandoffTitle(outcome.kind);
  if (title.empty()) return;
  const auto icon = outcome.kind == posting::HandoffKind::kBusy ? ui::MessageIcon::kInformation
                                                                : ui::MessageIcon::kExclamation;
  ui::Message(outcome.message, title, icon);
}

posting::HandoffOutcome RunPostingHandoff(const posting::HandoffCase& which, siblings::PostingSet set,
                                          const std::vector<std::int32_t>& batches,
                                          const std::function<void()>& refresh) {
  posting::HandoffSteps steps;
  steps.backup = BackupBeforePosting;
  steps.post = [](const siblings::PostingRequest& request) { siblings::POSTINGCONTROL(request); };
  steps.refresh = refresh;
  posting::HandoffOutcome outcome = posting::PostingHandoff(which, set, batches, steps);
  ShowHandoffOutcome(outcome);
  return outcome;
}

}  // namespace plr::in
