// The list helpers on screen: the Qt renderer shows the sort markers and colours, the column
// auto-size measures with the real font metrics, and a picture of the list is saved. The field
// navigator's keys, pressed on the real widgets, accept what was typed before they move on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "platform/ui/clipboard.h"
#include "platform/ui/qt/qt_desktop_services.h"
#include "platform/ui/qt/qt_prompter.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/window.h"
#include "plrin/frame/field_navigator.h"
#include "plrin/frame/print_menu.h"
#include "plrin/frame/tests/frame_fixture.h"
#include "testing/qt_application.h"

namespace plr::in {
namespace {

// The application is never destroyed: Qt's input devices, made by the synthetic key and mouse
// events, would fail in its destruction at exit.
QApplication& App() {
  return testlib::QtApplication();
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

// Enter and the arrow keys of the field navigator, typed on the real widgets of a shown form: the
// typed value is the field's before the focus moves on.
TEST_F(QtListTest, NavigatorKeysAcceptWhatWasTypedBeforeTheyMove) {
  struct Case {
    const char* control;
    const char* typed;
    Qt::Key key;
    const char* value;
    const char* next;
  };
  const Case cases[] = {
      {"?ItemID", "wire-xhhw-al-250", Qt::Key_Return, "WIRE-XHHW-AL-250", "?Description"},
      {"?ItemID", "26-109", Qt::Key_Down, "26-109", "?Description"},
      {"?Description", "Cable, 3/0", Qt::Key_Up, "Cable, 3/0", "?ItemID"},
      {"?Line", "one line", Qt::Key_Return, "one line", "?Active"},
      {"?Qty", "12", Qt::Key_Return, "12", "?Kind"},
      {"?Unit", "Reel", Qt::Key_Return, "Reel", "?OK"},
  };
  renderer_.SetShowWindows(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " " + c.typed);
    test::TestWindow form("FrameForm");
    FieldNavigator navigator(form);
    navigator.Init();
    form.init = [&](test::TestWindow& w) {
      w.AddCloseButton(w.Id("?OK"), 1);
      navigator.ExcludeControl(w.Id("?OK"));
      navigator.SetAlerts(0);
    };
    driver_.In("FrameForm")
        .Do([&](ui::Window& w) {
          QWidget* top = renderer_.WindowWidget(w);
          top->activateWindow();
          ASSERT_TRUE(QTest::qWaitForWindowActive(top));
          QWidget* widget = renderer_.ControlWidget(w, w.Id(c.control));
          QWidget* target = widget;
          if (auto* spin = qobject_cast<QSpinBox*>(widget)) target = spin->findChild<QLineEdit*>();
          if (auto* combo = qobject_cast<QComboBox*>(widget)) target = combo->lineEdit();
          QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
        })
        .Do([&](ui::Window&) {
          QWidget* focused = QApplication::focusWidget();
          ASSERT_NE(focused, nullptr);
          QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
          QTest::keyClicks(focused, c.typed);
          QTest::keyClick(focused, c.key);
        })
        .Do([&](ui::Window& w) {
          EXPECT_EQ(core::ValueToString(w.Value(w.Id(c.control))), c.value);
          EXPECT_EQ(w.Ctl(w.focus()).equate, c.next);
        })
        .Press("?Cancel")
        .ExpectClose(ui::response::kCancelled);
    form.Run();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// The right-click print menu as the Qt prompter shows it: each of its three items with its own icon
// (preview, printer, cross), and the keys choose among them.
TEST(QtPrintMenu, EveryItemShowsItsIconAndTheKeysChoose) {
  App();
  ui::qt::QtPrompter prompter;
  const ui::ScopedServices useQt({nullptr, &prompter, nullptr});
  std::vector<std::string> texts;
  std::vector<QImage> icons;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible()) return;
    look.stop();
    for (QAction* a : menu->actions()) {
      texts.push_back(a->text().toStdString());
      icons.push_back(a->icon().pixmap(16, 16).toImage());
    }
    // Down twice highlights the second item; Enter chooses it.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  look.start(10);
  EXPECT_EQ(AskPrintMenu(), PrintMenuChoice::kDirect);
  EXPECT_EQ(texts, (std::vector<std::string>{"&Preview the Report to Screen",
                                             "Print Report Directly to Default Printer", "Cancel"}));
  ASSERT_EQ(icons.size(), 3u);
  for (std::size_t i = 0; i < icons.size(); ++i) {
    EXPECT_FALSE(icons[i].isNull()) << texts[i];
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(icons[i], icons[j]) << texts[i] << " / " << texts[j];
  }
}

TEST_F(QtListTest, DesktopClipboard) {
  ui::CurrentClipboard().SetText("Hex bolt");
  EXPECT_EQ(ui::CurrentClipboard().Text(), "Hex bolt");
}

}  // namespace
}  // namespace plr::in
