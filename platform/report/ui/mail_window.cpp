/*
 * Asks the user for an e-mail's recipients, name and subject in a modal window and hands the
 * answers back only when OK is accepted. AskMailRecipients registers the window's definition,
 * copies the job and runs the window over that copy. The window binds its entries to the copy's
 * fields, and its response decides whether the copy replaces the caller's job.
 */
#include "platform/report/ui/mail_window.h"

#include <mutex>
#include <string>

#include "platform/core/text.h"
#include "platform/ui/binding.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"

namespace plr::report {
namespace {

// The names in use(...) are the ones BindControls binds, and the ?-names are looked up through Id,
// so a rename here must be made there too.
constexpr const char* kMailWindows = R"win(
window ReportMailTo "Email Report (pdf)" at(0,0,290,82) font("Segoe UI",9) center
  prompt "&To:" at(6,8,40,10)
  entry ?ToAddress use(ToAddress) at(50,6,234,12) picture(@s255) tip("One or more addresses, separated by ; or ,")
  prompt "&Name:" at(6,24,40,10)
  entry ?ToName use(ToName) at(50,22,234,12) picture(@s100)
  prompt "&Subject:" at(6,40,40,10)
  entry ?Subject use(Subject) at(50,38,234,12) picture(@s255)
  button ?OK "&OK" at(188,62,45,14) default
  button ?Cancel "&Cancel" at(239,62,45,14) key(EscKey)
end
)win";

void RegisterMailWindows() {
  auto& registry = ui::ResourceRegistry::Instance();
  // Under a lock: two threads opening their first report windows add the definitions once.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (registry.Find("ReportMailTo") == nullptr) registry.AddText(kMailWindows, "report_mail.win");
}

class MailRecipientsWindow : public ui::WindowManager {
 public:
  explicit MailRecipientsWindow(MailJob& job) : WindowManager("ReportMailTo"), job_(job) {
    // A question of a moment: it keeps no window position.
    SetKeepsPosition(false);
  }

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    if (OpenWindow("ReportMailTo") != ui::Level::kBenign) return ui::Level::kFatal;
    return ui::Level::kBenign;
  }

  void BindControls() override {
    window().Bind("ToAddress", ui::BindVar(job_.toAddress));
    window().Bind("ToName", ui::BindVar(job_.toName));
    window().Bind("Subject", ui::BindVar(job_.subject));
  }

  ui::Level TakeAccepted() override {
    const int c = event().control;
    if (c == Id("?OK")) {
      // Update runs before the test because the test reads the bound job field, not the entry on
      // the screen.
      Update();
      // Clip serves only the test: an address of blanks alone counts as none, while an accepted
      // one stays in the job as entered.
      if (core::Clip(job_.toAddress).empty()) {
        // The same words as the mailer's refusal, said while the address can still be typed.
        ui::Message("The e-mail has no recipient.", "Email Report (pdf)", ui::MessageIcon::kExclamation);
        window().Select(Id("?ToAddress"));
        return ui::Level::kBenign;
      }
      SetResponse(ui::response::kCompleted);
      PostClose();
      return ui::Level::kBenign;
    }
    if (c == Id("?Cancel")) {
      SetResponse(ui::response::kCancelled);
      PostClose();
      return ui::Level::kBenign;
    }
    return WindowManager::TakeAccepted();
  }

 private:
  MailJob& job_;
};

}  // namespace

bool AskMailRecipients(MailJob& job) {
  RegisterMailWindows();
  MailJob asked = job;
  // Only the starting value is filled in: a subject of "  " opens as the title, but one the user
  // then empties is accepted empty.
  if (core::Clip(asked.subject).empty()) asked.subject = asked.title;
  // The window holds a reference to the copy, so the copy must be declared first and outlive it.
  MailRecipientsWindow window(asked);
  window.Run();
  if (window.response() != ui::response::kCompleted) return false;
  job = std::move(asked);
  return true;
}

}  // namespace plr::report
