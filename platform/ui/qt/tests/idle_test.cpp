// A window that waits for input under the Qt host uses no processor time: Qt's event loop blocks
// until something happens, and the window's own timer still ticks. This is a resource check (the
// share of one core the process used while the window stood open), not a timed speed test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <iostream>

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

TEST(IdleWindow, AWaitingWindowUsesNoProcessorTimeAndItsTimerStillTicks) {
  ASSERT_NE(QApplication::instance(), nullptr);
  const ResourceFile defs = ResourceFile::Parse(kIdleWindow, "idle.win");
  BasicEnvironment env;
  NoQuestions prompter;
  qt::QtHost host;
  ScopedServices use({&env, &prompter, &host});
  IdleWindow window(defs.Get("IdleList"));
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

}  // namespace
}  // namespace plr::ui
