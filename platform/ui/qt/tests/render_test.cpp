// The sample module shown by the Qt renderer (offscreen): every window is grabbed to a PNG in the
// build folder and checked not to be blank; widgets follow the model and the model takes the input
// given through the widgets.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <set>

#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/tests/sample_fixture.h"

namespace plr::ui::sample {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "ui_qt_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Distinct colours in a picture (a blank grab has one or two).
int Colours(const QImage& image) {
  std::set<QRgb> seen;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
  }
  return static_cast<int>(seen.size());
}

class Render : public SampleTest {
 protected:
  void SetUp() override {
    App();
    SampleTest::SetUp();
    AddPart("BOLT", "Hex Bolt", 10);
    AddPart("NUT", "Hex Nut", 25);
    AddPart("OLD", "Old Washer", 0, false);
    AddPart("WASHER", "Flat Washer", 7, true, "B");
    renderer_.SetShowWindows(false);
    driver_.SetObserver(&renderer_);
    env_.options.listGreenBar = 0xD0F0D0;
    env_.options.recordCounts = true;
  }
  // Grabs the window to <build>/<name>.png and checks the picture.
  std::function<void(Window&)> Grab(std::string name) {
    return [this, name](Window& w) {
      const std::string path = std::string(PLR_UI_PNG_DIR) + "/" + name + ".png";
      ASSERT_TRUE(renderer_.Grab(w, path)) << path;
      QImage image(QString::fromStdString(path));
      ASSERT_FALSE(image.isNull()) << path;
      EXPECT_GT(image.width(), 200) << path;
      EXPECT_GT(image.height(), 150) << path;
      EXPECT_GT(Colours(image), 20) << path << " looks blank";
    };
  }
  qt::QtRenderer renderer_;
};

TEST_F(Render, EveryWindowOfTheSampleRendersAndFollowsTheModel) {
  driver_.In("BrowseSample")
      .Press("?ShowInactive")
      .SelectRow("?Browse:1", 2)
      .Do(Grab("sample_browse"), "grab the list")
      .Do([this](Window& w) {
        auto* view = static_cast<QTableView*>(renderer_.ControlWidget(w, w.Id("?Browse:1")));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->model()->rowCount(), 4);
        EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "Name");
        EXPECT_EQ(view->model()->index(2, 0).data().toString(), "OLD");
        // Inactive rows are green; odd rows carry the green-bar background.
        EXPECT_EQ(view->model()->index(2, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 128, 0));
        EXPECT_EQ(view->model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(),
                  QColor(0xD0, 0xF0, 0xD0));
        EXPECT_FALSE(view->model()->index(3, 3).data(Qt::DecorationRole).isNull());
        EXPECT_EQ(view->currentIndex().row(), 1);
        auto* check = static_cast<QCheckBox*>(renderer_.ControlWidget(w, w.Id("?ShowInactive")));
        EXPECT_TRUE(check->isChecked());
      })
      .Press("?Change");
  driver_.In("UpdateSample")
      .Type("?SAM:Qty", "26")
      .Do([this](Window& w) {
        auto* qty = static_cast<QLineEdit*>(renderer_.ControlWidget(w, w.Id("?SAM:Qty")));
        EXPECT_EQ(qty->text(), "26.00");
        EXPECT_FALSE(renderer_.ControlWidget(w, w.Id("?SAM:Code"))->isEnabled());
      })
      .Do(Grab("sample_form_general"), "grab the form")
      .Press("?Tab:Notes")
      .Type("?SAM:Notes", "Grade 5, zinc plated")
      .Do(Grab("sample_form_notes"), "grab the second tab")
      .Do(
          [this](Window& w) {
            // A click on the widget reaches the model as the user's press.
            static_cast<QPushButton*>(renderer_.ControlWidget(w, w.Id("?OK")))->click();
          },
          "click OK on the widget")
      .ExpectClose(1);
  driver_.In("BrowseSample").Press("?Close").ExpectClose(1);
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Part("NUT")->Qty, core::Decimal(26));

  driver_.In("EditSampleInPlace")
      .SelectRow("?Browse:1", 1)
      .Press("?Change")
      .Type("?Browse:1:EIP:2", "hex bolt long")
      .Do(Grab("sample_edit_in_place"), "grab the grid while editing")
      .Key("EscKey")
      .Press("?Close");
  EditSampleInPlace();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

TEST(QtKeys, QtKeysMapToTheModelsKeyCodes) {
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_F10, 0), key::kF10);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_I, Qt::AltModifier), kAltMod | 'I');
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Apostrophe, Qt::ControlModifier), key::kHistory);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Backtab, Qt::ShiftModifier), kShiftMod | key::kTab);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier), kCtrlMod | kAltMod | 'D');
}

}  // namespace
}  // namespace plr::ui::sample
