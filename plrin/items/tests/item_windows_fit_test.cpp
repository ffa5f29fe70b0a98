// Every window of the item master and of the sibling libraries it opens (lookups, list editors), as
// its definition lays it out, drawn by the Qt renderer offscreen at the default font: no prompt, check
// box, radio button, button or list header shows its text cut, and every button that names an icon
// shows one. With PLR_WINDOW_PICTURES set to a folder, each window is also saved there as it opens,
// <file>_<window>.png, to be looked at by hand. Every resizable window, laid out larger, keeps its
// controls apart and inside it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdlib>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/environment.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/script_driver.h"
#include "platform/ui/window.h"
#include "platform/ui/window_def.h"
#include "platform/ui/window_manager.h"
#include "platform/ui/window_resizer.h"
#include "plrin/items/tests/clipped_texts.h"
#include "testing/window_layout.h"

namespace plr::in::testing {
namespace {

TEST(ItemWindows, EveryTextOfEveryWindowShowsWhole) {
  int argc = 1;
  char program[] = "items_windows_tests";
  char* argv[] = {program, nullptr};
  QApplication app(argc, argv);
  std::vector<std::filesystem::path> files;
  for (const char* dir : {PLRIN_RESOURCE_DIR, SIBLINGS_RESOURCE_DIR}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() == ".win") files.push_back(entry.path());
    }
  }
  ASSERT_GE(files.size(), 12u);  // every definition file of the item master and of the siblings
  const char* pictures = std::getenv("PLR_WINDOW_PICTURES");
  int windows = 0;
  for (const auto& file : files) {
    const ui::ResourceFile defs = ui::ResourceFile::Load(file.string());
    for (const std::string& name : defs.Names()) {
      SCOPED_TRACE(file.filename().string() + " " + name);
      ui::Window w(defs.Get(name));
      w.BindRemaining();
      w.Display();
      ui::qt::QtRenderer renderer;
      renderer.SetShowWindows(false);
      renderer.Opened(w);
      std::vector<std::string> cut, noIcon;
      for (int id = 1; id <= w.ControlCount(); ++id) {
        if (QWidget* widget = renderer.ControlWidget(w, id)) {
          for (std::string& text : CutTexts(widget)) cut.push_back(w.Ctl(id).equate + ": " + text);
          // A button that names an icon shows one (the theme's or the renderer's own copy).
          const ui::Control& c = w.Ctl(id);
          auto* button = qobject_cast<QAbstractButton*>(widget);
          if (c.kind == ui::ControlKind::kButton && !c.icon.empty() &&
              (button == nullptr || button->icon().isNull())) {
            noIcon.push_back(c.equate + ": " + c.icon);
          }
        }
      }
      if (pictures != nullptr) {
        QWidget* top = renderer.WindowWidget(w);
        const std::filesystem::path png =
            std::filesystem::path(pictures) / (file.stem().string() + "_" + name + ".png");
        if (top != nullptr) top->grab().save(QString::fromStdString(png.string()));
      }
      EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
      EXPECT_TRUE(noIcon.empty()) << ::testing::PrintToString(noIcon);
      renderer.Closed(w, 0);
      ++windows;
    }
  }
  EXPECT_GE(windows, 35);
}

// Every resizable window of the item master and of the siblings, opened by a window manager (which
// attaches the resizer) and laid out for a larger size with the strategies worked out from its
// design: its main list is larger, no control leaves the window and no two controls that were apart
// come to overlap. Made small again, it is laid out exactly as designed.
TEST(ItemWindows, EveryResizableWindowGrowsItsListsAndKeepsItsControlsApart) {
  class Bare : public ui::WindowManager {
   public:
    Bare() : WindowManager("Bare") {}
  };
  ui::BasicEnvironment env;
  ui::ScriptDriver driver;
  ui::ScopedServices use({&env, &driver, &driver});
  int windows = 0;
  for (const char* dir : {PLRIN_RESOURCE_DIR, SIBLINGS_RESOURCE_DIR}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() != ".win") continue;
      const ui::ResourceFile defs = ui::ResourceFile::Load(entry.path().string());
      for (const std::string& name : defs.Names()) {
        const ui::WindowDef& def = defs.Get(name);
        if (!def.resizable) continue;
        SCOPED_TRACE(entry.path().filename().string() + " " + name);
        Bare manager;
        manager.OpenWindow(def);
        ui::Window& w = manager.window();
        ASSERT_NE(manager.resizer(), nullptr);
        const std::vector<ui::Rect> before = testlib::Places(w);
        const ui::Rect designed = w.at;
        w.at.width = def.maxWidth > 0 ? std::min(def.maxWidth, designed.width + 400) : designed.width + 400;
        w.at.height =
            def.maxHeight > 0 ? std::min(def.maxHeight, designed.height + 300) : designed.height + 300;
        manager.resizer()->Resize();
        const std::vector<ui::Rect> after = testlib::Places(w);
        EXPECT_TRUE(testlib::NewOverlaps(w, before, after).empty())
            << ::testing::PrintToString(testlib::NewOverlaps(w, before, after));
        EXPECT_TRUE(testlib::LeftTheWindow(w, designed, before, w.at, after).empty())
            << ::testing::PrintToString(testlib::LeftTheWindow(w, designed, before, w.at, after));
        if (const int list = testlib::MainList(w)) {
          const ui::Rect& was = before[static_cast<std::size_t>(list - 1)];
          const ui::Rect& now = w.Ctl(list).at;
          EXPECT_GT(static_cast<long>(now.width) * now.height, static_cast<long>(was.width) * was.height)
              << w.Ctl(list).equate;
        }
        w.at = designed;
        manager.resizer()->Resize();
        EXPECT_TRUE(testlib::Places(w) == before);
        manager.Kill();
        ++windows;
      }
    }
  }
  EXPECT_GE(windows, 25);
}

}  // namespace
}  // namespace plr::in::testing
