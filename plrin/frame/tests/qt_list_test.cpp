// The list helpers on screen: the Qt renderer shows the sort markers and colours, the column
// auto-size measures with the real font metrics, and a picture of the list is saved.

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/clipboard.h"
#include "platform/ui/qt/qt_desktop_services.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/window.h"
#include "plrin/frame/tests/frame_fixture.h"

namespace plr::in {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "frame_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

class QtListTest : public test::CompanyTest {
 protected:
  void SetUp() override {
    App();
    CompanyTest::SetUp();
    ui::qt::InstallQtDesktopServices();
    renderer_.SetShowWindows(false);
    driver_.SetObserver(&renderer_);
    AddItem("A-100", "Hex head cap screw, zinc plated", 5, 80000);
    AddItem("b-200", "Bolt", 1, 80002);
    AddItem("C-300", "Anchor", 9, 80001);
    AddItem("D-400", "Washer", 0, 80003);
  }
  void TearDown() override {
    ui::SetTextMeasurer(nullptr);
    ui::SetClipboard(nullptr);
    CompanyTest::TearDown();
  }
  ui::qt::QtRenderer renderer_;
};

TEST_F(QtListTest, SortMarkersColoursAndFittedColumnOnScreen) {
  test::ItemList list;
  const std::string png = std::string(PLRIN_FRAME_PNG_DIR) + "/frame_sorted_list.png";
  std::filesystem::remove(png);
  driver_.In("FrameList")
      .HeaderClick("?Browse:1", 2)
      .HeaderClick("?Browse:1", 3, ui::kCtrlMod)
      .HeaderClick("?Browse:1", 3, ui::kCtrlMod)
      .DividerDoubleClick("?Browse:1", 2)
      .Do([&](ui::Window& w) {
        const ui::Control& c = w.Ctl("?Browse:1");
        EXPECT_EQ(c.format.columns[1].header, "Description[+1]");
        EXPECT_EQ(c.format.columns[2].header, "On Order[-2]");
        EXPECT_EQ(list.browse->Row(0).cells[0].text, "C-300");
        // Measured with the list's real font: the widest description fits.
        const int text = ui::CurrentTextMeasurer().Width(w, w.font, "Hex head cap screw, zinc plated");
        EXPECT_GT(text, 0);
        EXPECT_GT(c.format.columns[1].width, text);
        EXPECT_TRUE(renderer_.Grab(w, png));
      })
      .Press("?Close");
  list.Run();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(std::filesystem::exists(png));
}

TEST_F(QtListTest, DesktopClipboard) {
  ui::CurrentClipboard().SetText("Hex bolt");
  EXPECT_EQ(ui::CurrentClipboard().Text(), "Hex bolt");
}

}  // namespace
}  // namespace plr::in
