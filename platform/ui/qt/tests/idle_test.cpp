// A window that waits for input under the Qt host uses no processor time: Qt's event loop blocks
// until something happens, and the window's own timer still ticks. This is a resource check (the
// share of one core the process used while the window stood open), not a timed speed test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#include "platform/ui/prompter.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"

namespace plr::ui {
namespace {

constexpr const char* kIdleWindow = R"(
window IdleList "Idle" at(0,0,200,100) timer(25)
  entry ?Name use(LOC:Name) at(8,8,100,10) picture(@s20)
  button ?Close "Close" at(150,80,45,14)
end
)";

double ProcessSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Stands open until it is closed, counting the ticks of its timer.
class IdleWindow : public WindowManager {
 public:
  explicit IdleWindow(const WindowDef& def) : WindowManager("IdleList"), def_(def) {}
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    return OpenWindow(def_);
  }
  Level TakeWindowEvent() override {
    if (event().kind == EventKind::kTimer) ++ticks;
    return WindowManager::TakeWindowEvent();
  }
  int ticks = 0;

 private:
  const WindowDef& def_;
};

// Answers every question with its first button (none is asked here).
class NoQuestions : public Prompter {
 public:
  int Message(const MessageRequest&) override { return 1; }
  int Popup(const PopupMenu&) override { return 0; }
  std::optional<std::string> FileDialog(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<core::Date> Calendar(const CalendarRequest&) override { return std::nullopt; }
  std::optional<std::string> ChoosePrinter(const PrinterRequest&) override { return std::nullopt; }
};

// Windows of a definition text run under the Qt host, with the services they need.
struct QtWindows {
  QtWindows(const char* text, const char* name) : defs(ResourceFile::Parse(text, name)) {}
  const ResourceFile defs;
  BasicEnvironment env;
  NoQuestions prompter;
  qt::QtHost host;
  ScopedServices use{{&env, &prompter, &host}};
};

TEST(IdleWindow, AWaitingWindowUsesNoProcessorTimeAndItsTimerStillTicks) {
  ASSERT_NE(QApplication::instance(), nullptr);
  QtWindows windows(kIdleWindow, "idle.win");
  IdleWindow window(windows.defs.Get("IdleList"));
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = ProcessSeconds();
  // The user closes the window after two seconds of doing nothing.
  QTimer::singleShot(std::chrono::seconds(2), [&window] {
    if (window.HasWindow()) window.window().UserClose();
  });
  window.Run();
  const double cpu = ProcessSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double share = cpu / wall;
  std::cout << "idle window: " << cpu << " s of processor time in " << wall << " s (" << share * 100
            << " % of a core), " << window.ticks << " timer ticks\n";
  EXPECT_GE(wall, 1.5);
  EXPECT_LT(share, 0.05) << "the window kept the processor busy while it waited";
  // Its timer (a quarter of a second) ticked all along.
  EXPECT_GE(window.ticks, 5);
  EXPECT_TRUE(window.window().closed);
}

constexpr const char* kStatusWindow = R"(
window Status "Working" at(0,0,160,40) timer(2)
  string ?Message "" at(6,6,148,10)
end
)";

// A status window shown only once it has stood open for a while: what the Qt host shows of it at
// each tick of its timer, until it closes itself.
class LateWindow : public WindowManager {
 public:
  LateWindow(const WindowDef& def, qt::QtHost& host, int showAfterHundredths,
             std::chrono::milliseconds closeAt)
      : WindowManager("Status"), def_(def), host_(host), showAfter_(showAfterHundredths), closeAt_(closeAt) {}
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    ShowAfter(showAfter_);
    opened_ = std::chrono::steady_clock::now();
    return OpenWindow(def_);
  }
  Level TakeWindowEvent() override {
    if (event().kind == EventKind::kTimer) {
      const auto at = std::chrono::steady_clock::now() - opened_;
      window().SetText(window().Id("?Message"), "tick " + std::to_string(++ticks));
      const QWidget* top = host_.renderer().WindowWidget(window());
      if (top == nullptr) {
        lastHidden = std::max(lastHidden, at);
      } else if (!firstShown) {
        firstShown = at;
        shownVisible = top->isVisible();
      }
      if (at >= closeAt_) return Level::kFatal;
    }
    return WindowManager::TakeWindowEvent();
  }
  int ticks = 0;
  std::chrono::steady_clock::duration lastHidden{};
  std::optional<std::chrono::steady_clock::duration> firstShown;
  bool shownVisible = false;

 private:
  const WindowDef& def_;
  qt::QtHost& host_;
  int showAfter_;
  std::chrono::milliseconds closeAt_;
  std::chrono::steady_clock::time_point opened_;
};

TEST(LateWindow, AWindowToShowLaterIsBuiltOnlyWhenItsTimeComesAndShowsItsStateThen) {
  ASSERT_NE(QApplication::instance(), nullptr);
  QtWindows windows(kStatusWindow, "status.win");
  qt::QtHost& host = windows.host;
  {
    // Shown after a quarter of a second, closed after 0.6 s: no widget before its time, the window
    // on screen after it, and what the model set meanwhile shown as the widgets are built.
    LateWindow window(windows.defs.Get("Status"), host, 25, std::chrono::milliseconds(600));
    std::string shownText;
    QTimer::singleShot(std::chrono::milliseconds(450), [&] {
      if (!window.HasWindow()) return;
      if (auto* label = dynamic_cast<QLabel*>(
              host.renderer().ControlWidget(window.window(), window.window().Id("?Message"))))
        shownText = label->text().toStdString();
    });
    window.Run();
    ASSERT_TRUE(window.firstShown.has_value()) << "the window was never shown";
    EXPECT_GE(*window.firstShown, std::chrono::milliseconds(250));
    EXPECT_GT(window.lastHidden, std::chrono::milliseconds(0)) << "it was shown at once";
    EXPECT_TRUE(window.shownVisible);
    EXPECT_EQ(shownText.rfind("tick ", 0), 0u) << shownText;
  }
  {
    // Closed before its time: never built, and its close is clean.
    LateWindow window(windows.defs.Get("Status"), host, 100, std::chrono::milliseconds(100));
    window.Run();
    EXPECT_FALSE(window.firstShown.has_value());
    EXPECT_GE(window.ticks, 1);
    EXPECT_TRUE(window.window().closed);
  }
}

}  // namespace
}  // namespace plr::ui
