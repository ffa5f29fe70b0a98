#include "plrin/ticket_frame/posting_window.h"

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
}  // namespace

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
  steps.backup = [] { return siblings::PREPOSTBACKUP(); };
  steps.post = [](const siblings::PostingRequest& request) { siblings::POSTINGCONTROL(request); };
  steps.refresh = refresh;
  posting::HandoffOutcome outcome = posting::PostingHandoff(which, set, batches, steps);
  ShowHandoffOutcome(outcome);
  return outcome;
}

}  // namespace plr::in
