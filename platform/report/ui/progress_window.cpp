#include "platform/report/ui/progress_window.h"

#include <mutex>
#include <vector>

#include "platform/ui/environment.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"

namespace plr::report {
namespace {

constexpr const char* kProgressWindows = R"win(
window ReportProgress "Progress..." at(0,0,142,60) font("Segoe UI",9) timer(1) center
  progress ?Progress at(15,15,111,12) range(0,100)
  string ?UserText at(0,3,141,10) center
  string ?PctText at(0,30,141,10) center
  button ?Cancel "Cancel" at(45,42,50,15) key(EscKey)
end
)win";

void RegisterProgressWindows() {
  auto& registry = ui::ResourceRegistry::Instance();
  // Under a lock: two threads opening their first report windows add the definitions once.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (registry.Find("ReportProgress") == nullptr) registry.AddText(kProgressWindows, "report_progress.win");
}

class ProgressWindow : public ui::WindowManager {
 public:
  ProgressWindow(ProgressModel& progress, ProgressWork& work, const ProgressTexts& texts, bool previewing)
      : WindowManager("ReportProgress"),
        progress_(progress),
        work_(work),
        texts_(texts),
        previewing_(previewing) {}

  ui::Level Init() override {
    if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
    if (OpenWindow("ReportProgress") != ui::Level::kBenign) return ui::Level::kFatal;
    progress_.SetTitle(texts_.title);
    progress_.SetUserText(texts_.userText);
    progress_.SetPercentText(texts_.percentText);
    window().title = texts_.title;
    Show();
    // Work done inside one step (a report body that reads a whole file) moves the thermometer as
    // it goes: each change of the percentage is shown at once, not only when the step ends.
    progress_.SetListener([this] {
      if (stepping_ && progress_.percent() != shown_) {
        Show();
        ui::CurrentHost().Changed(window());
      }
    });
    // ... and answers the user as it goes.
    progress_.ClearStop();
    progress_.SetLook([this] {
      if (stepping_) AnswerMeanwhile();
    });
    return ui::Level::kBenign;
  }

  ~ProgressWindow() override {
    progress_.SetListener(nullptr);
    progress_.SetLook(nullptr);
  }

  ui::Level TakeWindowEvent() override {
    switch (event().kind) {
      case ui::EventKind::kOpenWindow:
        if (!work_.Begin()) End(ProgressOutcome::kCancelled);
        break;
      case ui::EventKind::kTimer:
        if (!ended_ && Stepped()) {
          progress_.Finish();
          End(ProgressOutcome::kCompleted);
        }
        Show();
        break;
      default:
        break;
    }
    return WindowManager::TakeWindowEvent();
  }

  ui::Level TakeAccepted() override {
    if (event().control == Id("?Cancel")) {
      AskCancel();
      return ui::Level::kBenign;
    }
    return WindowManager::TakeAccepted();
  }

  ui::Level TakeCloseEvent() override {
    // The close box is Cancel (a run is never left half-way without the question).
    if (!ended_ && event().kind == ui::EventKind::kCloseWindow) {
      AskCancel();
      if (!ended_) return ui::Level::kNotify;
    }
    return WindowManager::TakeCloseEvent();
  }

  ProgressOutcome outcome() const { return outcome_; }

 private:
  void AskCancel() {
    if (ended_) return;
    if (ui::Message(texts_.cancelText, texts_.cancelTitle, texts_.questionIcon, texts_.buttonYesNo, 2) != 1) {
      return;
    }
    rowsPerTick_ = 1;
    if (!previewing_ || !work_.HasPages()) {
      End(ProgressOutcome::kCancelled);
      return;
    }
    switch (ui::Message(texts_.partialText, texts_.partialTitle, texts_.questionIcon,
                        texts_.buttonYesNoIgnore, 2)) {
      case 1:
        End(ProgressOutcome::kPartial);
        break;
      case 3:
        break;  // Ignore: the run goes on
      default:
        End(ProgressOutcome::kCancelled);
        break;
    }
  }

  void End(ProgressOutcome outcome) {
    if (ended_) return;
    ended_ = true;
    outcome_ = outcome;
    SetResponse(outcome == ProgressOutcome::kCancelled ? ui::response::kCancelled : ui::response::kCompleted);
    // A run ended by the user while its work runs stops the work at its next look.
    if (outcome != ProgressOutcome::kCompleted) progress_.Stop();
    PostClose();
  }

  // True when the work is done, or was stopped by the user while it ran.
  bool Stepped() {
    stepping_ = true;
    struct Done {
      bool& stepping;
      ~Done() { stepping = false; }
    } done{stepping_};
    try {
      return work_.Step(rowsPerTick_);
    } catch (const RunStopped&) {
      return true;
    }
  }

  // From inside a step: what the user did meanwhile is delivered, and Cancel (the button, Esc, the
  // close box) is answered now. The window's other events are kept, in their order, for when the
  // step ends (a timer tick is dropped: the step in hand is the work's).
  void AnswerMeanwhile() {
    ui::Window& w = window();
    ui::CurrentHost().TakeInputMeanwhile(w);
    std::vector<ui::Event> kept;
    while (!ended_ && w.HasEvents()) {
      const ui::Event e = w.Take();
      const bool cancel = (e.kind == ui::EventKind::kAccepted && e.control == Id("?Cancel")) ||
                          e.kind == ui::EventKind::kCloseWindow;
      if (cancel) {
        // A read transaction of the work (one state of the company for the whole report) is kept
        // while the questions wait: answered No, the run goes on at the state it read.
        AskCancel();
      } else if (e.kind != ui::EventKind::kTimer) {
        kept.push_back(e);
      }
    }
    // Events behind a Cancel that ended the run are left where they are, after the close it posted.
    for (const ui::Event& e : kept) w.Post(e);
    if (!ended_) {
      Show();
      ui::CurrentHost().Changed(w);
    }
  }

  void Show() {
    ui::Window& w = window();
    shown_ = progress_.percent();
    w.Ctl(Id("?Progress")).selected = shown_;
    w.SetText(Id("?UserText"), progress_.userText());
    w.SetText(Id("?PctText"), progress_.PercentLine());
    w.Touch();
  }

  ProgressModel& progress_;
  ProgressWork& work_;
  const ProgressTexts& texts_;
  bool previewing_;
  int rowsPerTick_ = kRowsPerTick;
  bool stepping_ = false;  // inside the work's Step
  int shown_ = -1;         // the percentage the window shows
  bool ended_ = false;
  ProgressOutcome outcome_ = ProgressOutcome::kCancelled;
};

}  // namespace

ProgressOutcome RunProgressWindow(ProgressModel& progress, ProgressWork& work, const ProgressTexts& texts,
                                  bool previewing) {
  RegisterProgressWindows();
  ProgressWindow window(progress, work, texts, previewing);
  window.Run();
  return window.outcome();
}

ProgressOutcome RunWithoutWindow(ProgressModel& progress, ProgressWork& work) {
  if (!work.Begin()) return ProgressOutcome::kCancelled;
  while (!work.Step(kRowsPerTick)) {
  }
  progress.Finish();
  return ProgressOutcome::kCompleted;
}

}  // namespace plr::report
