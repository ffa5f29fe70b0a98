// Every window of the item master and of the sibling libraries it opens (lookups, list editors), as
// its definition lays it out, drawn by the Qt renderer offscreen at the default font: no prompt, check
// box, radio button, button or list header shows its text cut, and every button that names an icon
// shows one. With PLR_WINDOW_PICTURES set to a folder, each window is also saved there as it opens,
// <file>_<window>.png, to be looked at by hand.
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

#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/window.h"
#include "platform/ui/window_def.h"
#include "plrin/items/tests/clipped_texts.h"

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

}  // namespace
}  // namespace plr::in::testing
