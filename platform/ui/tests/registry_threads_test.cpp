// Window definitions used by procedures on two threads at once, and replaced while a window that
// uses them is open.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/ui/environment.h"
#include "platform/ui/script_driver.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"

namespace plr::ui {
namespace {

std::string ModuleText(const std::string& window, const std::string& title) {
  return "window " + window + " \"" + title +
         "\" at(0,0,200,100)\n"
         "  entry ?Name at(10,10,80,10) picture(@s20)\n"
         "  button ?Close \"Close\" at(10,30,40,14) std(close)\n"
         "end\n";
}

// A procedure as modules write them: registers its module on first use, opens its window by name.
class SmallProcedure : public WindowManager {
 public:
  SmallProcedure(std::string window, std::string module, std::string text)
      : WindowManager(window),
        window_(std::move(window)),
        module_(std::move(module)),
        text_(std::move(text)) {}
  Level Init() override {
    if (auto l = WindowManager::Init(); l != Level::kBenign) return l;
    ResourceRegistry::Instance().AddTextOnce(text_, module_);
    return OpenWindow(window_);
  }

 private:
  std::string window_, module_, text_;
};

// Each thread runs its own procedure, with its own driver, over and over, while the other thread
// registers its module and replaces its definitions.
TEST(WindowRegistry, TwoProceduresOnTwoThreads) {
  std::atomic<int> failures{0};
  auto run = [&failures](const std::string& window, const std::string& module) {
    BasicEnvironment env;
    for (int round = 0; round < 150; ++round) {
      ScriptDriver driver;
      ScopedServices use({&env, &driver, &driver});
      const std::string title = window + " " + std::to_string(round);
      driver.In(window)
          .Do([&failures, &window](Window& w) {
            if (w.definition().name != window) ++failures;
          })
          .Type("?Name", "x")
          .Press("?Close");
      SmallProcedure(window, module, ModuleText(window, title)).Run();
      if (!driver.Finished()) ++failures;
      // Replacing the module's definitions while the other thread opens and looks up windows.
      ResourceRegistry::Instance().AddText(ModuleText(window, title), module);
    }
  };
  std::thread first(run, "FirstWindow", "first_module.win");
  std::thread second(run, "SecondWindow", "second_module.win");
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ResourceRegistry::Instance().Get("FirstWindow").title, "FirstWindow 149");
  EXPECT_EQ(ResourceRegistry::Instance().Get("SecondWindow").title, "SecondWindow 149");
}

// A module that replaces its definitions while its window is open leaves that window with the
// definition it opened with; the next window opened takes the new one.
TEST(WindowRegistry, AnOpenWindowKeepsItsDefinitionWhenItIsReplaced) {
  BasicEnvironment env;
  ScriptDriver driver;
  ScopedServices use({&env, &driver, &driver});
  ResourceRegistry::Instance().AddText(ModuleText("ReplacedWindow", "Old Title"), "replaced.win");
  std::string seen;
  driver.In("ReplacedWindow")
      .Do([](Window&) {
        ResourceRegistry::Instance().AddText(ModuleText("ReplacedWindow", "New Title"), "replaced.win");
        ResourceRegistry::Instance().AddText(ModuleText("ReplacedWindow", "Newer Title"), "replaced.win");
      })
      .Do([&seen](Window& w) { seen = w.definition().title; })
      .Type("?Name", "still works")
      .Press("?Close");
  SmallProcedure("ReplacedWindow", "unused.win", "").Run();
  EXPECT_TRUE(driver.Finished()) << driver.Remaining();
  EXPECT_EQ(seen, "Old Title");
  EXPECT_EQ(ResourceRegistry::Instance().Get("ReplacedWindow").title, "Newer Title");
}

}  // namespace
}  // namespace plr::ui
