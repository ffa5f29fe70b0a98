// The window resizer's layout of a window made larger: what grows, what moves and what stays, and the
// strategies a procedure sets.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/ui/environment.h"
#include "platform/ui/script_driver.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "platform/ui/window_resizer.h"

namespace plr::ui {
namespace {

// Two lists one above the other, the lower one in a group; a bar of buttons right of the upper list
// and a bar of buttons below both.
constexpr const char* kLayout = R"(
window Layout "Layout" at(0,0,300,200) resize
  list ?Top at(6,6,200,60) format("60L(2)|M~Code~@s10@")
  button ?First "First" at(212,6,40,14)
  button ?Second "Second" at(212,22,40,14)
  button ?Last "Last" at(212,52,40,14)
  group ?Group "Group" at(4,70,290,100)
    list ?Bottom at(10,80,196,80) format("60L(2)|M~Code~@s10@")
    button ?Beside "Beside" at(212,80,40,14)
  end
  button ?Left "Left" at(6,180,40,14)
  button ?Next "Next" at(48,180,40,14)
  button ?OK "OK" at(200,180,45,14)
  button ?Cancel "Cancel" at(250,180,45,14)
end
)";

class Bare : public WindowManager {
 public:
  Bare() : WindowManager("Layout") {}
};

class ResizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_.OpenWindow(defs_.Get("Layout"));
    ASSERT_NE(manager_.resizer(), nullptr);
  }
  void TearDown() override { manager_.Kill(); }
  // Lays the window out at a size; answers where each control went.
  std::map<std::string, Rect> At(int width, int height) {
    Window& w = manager_.window();
    w.at.width = width;
    w.at.height = height;
    w.Post(EventKind::kSized);
    manager_.resizer()->TakeEvent(w.Take());
    std::map<std::string, Rect> out;
    for (const Control& c : w.controls()) out[c.equate] = c.at;
    return out;
  }

  ResourceFile defs_ = ResourceFile::Parse(kLayout, "layout.win");
  BasicEnvironment env_;
  ScriptDriver driver_;
  ScopedServices use_{{&env_, &driver_, &driver_}};
  Bare manager_;
};

TEST_F(ResizerTest, ListsShareTheGrowthAndTheControlsAroundThemFollow) {
  // 100 wider, 80 higher: the lists grow across, and share the height by their lengths (60 : 100).
  auto at = At(400, 280);
  EXPECT_EQ(at["?Top"], (Rect{6, 6, 300, 90}));
  EXPECT_EQ(at["?Group"], (Rect{4, 100, 390, 150}));
  EXPECT_EQ(at["?Bottom"], (Rect{10, 110, 296, 130}));
  // The bar right of the upper list moves right; its top run stays at the top, the button that ends
  // at the list's bottom goes down with it.
  EXPECT_EQ(at["?First"], (Rect{312, 6, 40, 14}));
  EXPECT_EQ(at["?Second"], (Rect{312, 22, 40, 14}));
  EXPECT_EQ(at["?Last"], (Rect{312, 82, 40, 14}));
  // Inside the group: laid out within it (moved down with it).
  EXPECT_EQ(at["?Beside"], (Rect{312, 110, 40, 14}));
  // The bottom bar goes down; its run on the left stays left, the run ending at the right goes right.
  EXPECT_EQ(at["?Left"], (Rect{6, 260, 40, 14}));
  EXPECT_EQ(at["?Next"], (Rect{48, 260, 40, 14}));
  EXPECT_EQ(at["?OK"], (Rect{300, 260, 45, 14}));
  EXPECT_EQ(at["?Cancel"], (Rect{350, 260, 45, 14}));
  // Back at the design size, everything is where the design puts it.
  at = At(300, 200);
  EXPECT_EQ(at["?Top"], (Rect{6, 6, 200, 60}));
  EXPECT_EQ(at["?Cancel"], (Rect{250, 180, 45, 14}));
}

TEST_F(ResizerTest, StrategiesTheProcedureSetsOverrideTheDesignsOwn) {
  WindowResizer& resizer = *manager_.resizer();
  Window& w = manager_.window();
  // The upper list keeps its width, the first button goes down with the bottom, the group keeps its
  // height (and goes down), Cancel keeps to the corner, Next is left to the procedure.
  resizer.SetStrategy(w.Id("?Top"), WindowResizer::kGrowHeight);
  resizer.SetStrategy(w.Id("?First"), WindowResizer::kMoveDown);
  resizer.SetStrategy(w.Id("?Group"), WindowResizer::kGrowWidth | WindowResizer::kMoveDown);
  resizer.SetStrategy(w.Id("?Cancel"), WindowResizer::kMoveRight | WindowResizer::kMoveDown);
  resizer.SetStrategy(w.Id("?Next"), WindowResizer::kLeftOut);
  w.Ctl("?Next").at = {60, 190, 30, 10};  // placed by the procedure
  auto at = At(400, 280);
  EXPECT_EQ(at["?Top"], (Rect{6, 6, 200, 140}));     // all of the height: the group no longer grows
  EXPECT_EQ(at["?First"], (Rect{212, 86, 40, 14}));  // no longer moved right: its strategy is its own
  EXPECT_EQ(at["?Group"], (Rect{4, 150, 390, 100}));
  EXPECT_EQ(at["?Bottom"], (Rect{10, 160, 296, 80}));  // the group grows only across
  EXPECT_EQ(at["?Cancel"], (Rect{350, 260, 45, 14}));
  EXPECT_EQ(at["?Next"], (Rect{60, 190, 30, 10}));  // untouched
  // A window that widened itself for a panel beside its list gives the wider size as the design's:
  // the list stands as designed at that size.
  resizer.SetDesignSize(400, 200);
  at = At(400, 200);
  EXPECT_EQ(at["?Group"], (Rect{4, 70, 290, 100}));
  EXPECT_EQ(at["?OK"], (Rect{200, 180, 45, 14}));
}

TEST_F(ResizerTest, AWindowOfFixedSizeHasNoResizer) {
  const ResourceFile defs = ResourceFile::Parse("window Fixed \"Fixed\" at(0,0,100,80)\nend\n", "fixed.win");
  Bare fixed;
  fixed.OpenWindow(defs.Get("Fixed"));
  EXPECT_EQ(fixed.resizer(), nullptr);
  fixed.Kill();
}

}  // namespace
}  // namespace plr::ui
