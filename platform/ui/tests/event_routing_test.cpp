// Event routing: which component sees an event first is declared (routes by control, then
// priorities), not an accident of the order in which components were attached.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/environment.h"
#include "platform/ui/script_driver.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"

namespace plr::ui {
namespace {

struct Seen {
  std::vector<std::string> order;
};

class Recorder : public WindowComponent {
 public:
  Recorder(std::string name, Seen& seen, int consumes = 0)
      : name_(std::move(name)), seen_(seen), consumes_(consumes) {}
  Level TakeEvent(const Event& e) override {
    if (e.kind != EventKind::kAccepted) return Level::kBenign;
    seen_.order.push_back(name_ + ":" + std::to_string(e.control));
    return e.control == consumes_ ? Level::kNotify : Level::kBenign;
  }

 private:
  std::string name_;
  Seen& seen_;
  int consumes_;
};

class RoutedWindow : public WindowManager {
 public:
  explicit RoutedWindow(Seen& seen) : WindowManager("RoutedWindow"), seen_(seen) {}
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    ResourceRegistry::Instance().AddTextOnce(
        "window RoutedWindow \"Routing\" at(0,0,200,100)\n"
        "  button ?Go \"Go\" at(10,10,40,14)\n"
        "  button ?Stop \"Stop\" at(60,10,40,14)\n"
        "  button ?Close \"Close\" at(110,10,40,14) std(close)\n"
        "end\n",
        "routing.win");
    if (OpenWindow("RoutedWindow") != Level::kBenign) return Level::kFatal;
    // Attached in this order; seen in the declared one.
    AddItem(list_);
    AddItem(watcher_, kPriorityLast);
    AddItem(commands_, kPriorityFirst);
    AddItem(goHandler_);
    RouteControl(Id("?Go"), goHandler_);
    return Level::kBenign;
  }
  Level TakeAccepted() override {
    seen_.order.push_back("procedure:" + std::to_string(event().control));
    return WindowManager::TakeAccepted();
  }

 private:
  Seen& seen_;
  Recorder list_{"list", seen_};
  Recorder watcher_{"watcher", seen_};
  Recorder commands_{"commands", seen_, /*consumes Stop*/ 2};
  Recorder goHandler_{"go", seen_};
};

TEST(EventRouting, RoutesThenPrioritiesThenAttachmentOrder) {
  BasicEnvironment env;
  ScriptDriver driver;
  ScopedServices use({&env, &driver, &driver});
  Seen seen;
  driver.In("RoutedWindow").Press("?Go").Press("?Stop").Press("?Close");
  RoutedWindow(seen).Run();
  EXPECT_TRUE(driver.Finished()) << driver.Remaining();
  EXPECT_EQ(seen.order, (std::vector<std::string>{
                            // ?Go (1): its routed handler first, then by priority, then the procedure.
                            "go:1", "commands:1", "list:1", "watcher:1", "procedure:1",
                            // ?Stop (2): the first-priority commands take it; nobody else sees it.
                            "commands:2",
                            // ?Close (3)
                            "commands:3", "list:3", "go:3", "watcher:3", "procedure:3"}));
}

}  // namespace
}  // namespace plr::ui
