// The item form with real key and mouse events on the widgets the Qt renderer shows: the default
// location and area typed in lower case are taken in upper case, and F2 on the area opens the area
// lookup on that area; the entry wizard's last Next leaves the focus on Finish, not on Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/ini.h"
#include "platform/core/text.h"
#include "platform/ui/qt/qt_renderer.h"
#include "plrin/items/item_wizard.h"
#include "plrin/items/items.h"
#include "plrin/items/tests/bundles_vendors_fixture.h"
#include "suite/plrdata/globals.h"
#include "testing/qt_application.h"
#include "testing/qt_windows.h"
#include "testing/stock_rows.h"

namespace plr::in::testing {
namespace {

using ui::Window;

class ItemKeys : public BundlesVendorsTest {
 protected:
  void SetUp() override {
    BundlesVendorsTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterItemWindows();
    core::IniFile(dir_ / "PLSetup.ini").Set(ItemWizard::kSection, ItemWizard::kKey, "0");
    AddItem("WIRE", "Copper Wire");
    testlib::AddLocation("MAIN", "Main warehouse");
    for (const char* area : {"A-01", "A-02", "A-03", "A-04", "A-05", "A-06"}) {
      testlib::AddArea("MAIN", area, std::string("Aisle ") + area);
    }
    driver_.SetObserver(&renderer_);
  }
  int Open(const std::string& id) {
    plrdata::INM = {};
    plrdata::INM.ItemID = id;
    EXPECT_EQ(plrdata::Access.INMASTER.Fetch("KeyItemID"), data::Status::kOk);
    env_.SetRequest(ui::request::kChange);
    UpdateINMaster();
    return env_.Response();
  }

  std::function<void(Window&)> Activate() { return testlib::ActivateWindow(renderer_); }
  std::function<void(Window&)> Click(const char* equate) { return testlib::ClickControl(renderer_, equate); }
  static std::function<void(Window&)> Typed(const char* text, Qt::Key then = Qt::Key_unknown) {
    return [text, then](Window&) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(focused, text);
      if (then != Qt::Key_unknown) QTest::keyClick(focused, then);
    };
  }
  static std::function<void(Window&)> ShowsText(const char* equate, std::string text) {
    return [equate, text](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id(equate))), text) << equate; };
  }

  testlib::QtApplicationScope qt_;
  ui::qt::QtRenderer renderer_;
};

// "a-04" typed into the default area and Tab: the area is "A-04", described; typed again and F2:
// the area lookup opens on A-04 (not on the first area), and Close keeps the area.
TEST_F(ItemKeys, TheDefaultAreaIsTakenInUpperCaseAndItsLookupOpensOnIt) {
  driver_.In("UpdateINMaster")
      .Do(Activate(), "activate")
      .Do(Click("?INM:Location"), "click into the location")
      .Do(Typed("MAIN", Qt::Key_Tab), "MAIN, Tab")
      .Do(Click("?INM:Bin"), "click into the area")
      .Do(Typed("a-04", Qt::Key_Tab), "a-04, Tab")
      .Do(ShowsText("?INM:Bin", "A-04"), "in upper case")
      .Do(ShowsText("?DEFAULTBINDESCRIPTION", "Aisle A-04"), "described")
      .Do(Click("?INM:Bin"), "click into the area")
      .Do(Typed("a-05", Qt::Key_F2), "a-05, F2");
  driver_.In("BrowseINBin")
      .Do(
          [](Window& w) {
            const ui::Control& list = w.Ctl(w.Id("?Browse:1"));
            ASSERT_GT(list.selected, 0);
            EXPECT_EQ(core::Clip(list.list->Row(list.selected - 1).cells[0].text), "A-05");
          },
          "A-05 highlighted")
      .Press("?Close")
      .ExpectClose(2);
  driver_.In("UpdateINMaster").Do(ShowsText("?INM:Bin", "A-05"), "in upper case").Press("?OK").ExpectClose(1);
  Open("WIRE");
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Item("WIRE")->Bin.str(), "A-05");
}

// "main" typed into the default location and Tab: the location is "MAIN", described, with no
// lookup opened for a location not found, as every location id is kept; OK stores it so.
TEST_F(ItemKeys, TheDefaultLocationIsTakenInUpperCase) {
  driver_.In("UpdateINMaster")
      .Do(Activate(), "activate")
      .Do(Click("?INM:Location"), "click into the location")
      .Do(Typed("main", Qt::Key_Tab), "main, Tab")
      .Do(ShowsText("?INM:Location", "MAIN"), "in upper case")
      .Do(ShowsText("?DEFAULTLOCDESCRIPTION", "Main warehouse"), "described")
      .Press("?OK")
      .ExpectClose(1);
  Open("WIRE");
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(Item("WIRE")->Location.str(), "MAIN");
  const std::vector<std::string> opened = driver_.opened();
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "BrowseINLoc"), 0) << "a lookup opened";
}

// The entry wizard: Next clicked page after page; on the last page Next is disabled and the focus,
// which was on Next, is on Finish (Enter would finish), never on Cancel.
TEST_F(ItemKeys, TheWizardsLastNextLeavesTheFocusOnFinish) {
  core::IniFile(dir_ / "PLSetup.ini").Set(ItemWizard::kSection, ItemWizard::kKey, "1");
  driver_.In("UpdateINMaster").Do(Activate(), "activate");
  for (int i = 0; i < 10; ++i) {
    driver_.Do(
        [this](Window& w) {
          if (!w.IsEnabled(w.Id("?NEXT"))) return;
          QWidget* next = renderer_.ControlWidget(w, w.Id("?NEXT"));
          ASSERT_NE(next, nullptr);
          QTest::mouseClick(next, Qt::LeftButton);
        },
        "click Next");
  }
  driver_
      .Do(
          [this](Window& w) {
            EXPECT_FALSE(w.IsEnabled(w.Id("?NEXT")));
            EXPECT_EQ(w.Ctl(w.focus()).equate, "?OK");
            EXPECT_EQ(QApplication::focusWidget(), renderer_.ControlWidget(w, w.Id("?OK")));
          },
          "the focus on Finish")
      .Press("?CANCEL")
      .ExpectClose(2);
  Open("WIRE");
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::in::testing
