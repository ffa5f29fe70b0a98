// The saved-limits browse and limits form with real key and mouse events on the widgets the Qt
// renderer shows: a new set printed with "Save and Print" goes again when the insert is cancelled,
// by Esc or by a click on Cancel, with the one confirmation the user's option asks for; and the
// browse keeps its opening width and grows no higher than its greatest height.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/ui/qt/qt_renderer.h"
#include "plrin/reports/tests/reports_fixture.h"
#include "plrin/reports/valuation.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/shared_environment.h"
#include "testing/qt_application.h"
#include "testing/qt_windows.h"

namespace plr::in::reports::testing {
namespace {

namespace pd = plr::plrdata;
using ui::Window;

class LimitsKeys : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    if (HasFatalFailure()) return;
    StandardStock();
    pd::GLO.PRINTPREVIEW = 0;  // Save and Print prints straight away
    driver_.SetObserver(&renderer_);
  }
  std::function<void(Window&)> Activate() { return testlib::ActivateWindow(renderer_); }

  testlib::QtApplicationScope qt_;
  siblings::SharedValuesEnvironment shared_;
  ui::ScopedServices useShared_{{&shared_, nullptr, nullptr}};
  ui::qt::QtRenderer renderer_;
};

// "Save and Print" on a new set writes it and prints it; leaving the form then by Esc or by a click
// on Cancel removes the set again, asking "Confirm Cancel" once when the user's option says so. No
// to that question keeps the form open, and OK then keeps the set.
TEST_F(LimitsKeys, ANewSetPrintedGoesWithTheCancelledInsertHoweverItIsCancelled) {
  struct Case {
    const char* how;
    bool esc;      // Esc (else a click on Cancel)
    bool confirm;  // the user's option: Cancel asks
    bool yes;      // the answer to "Confirm Cancel"
    int sets;      // sets on file afterwards
  };
  const Case cases[] = {
      {"Esc", true, false, true, 0},
      {"Cancel clicked", false, false, true, 0},
      {"Esc, asked", true, true, true, 0},
      {"Cancel clicked, asked", false, true, true, 0},
      {"Esc, asked, No", true, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    pd::GLO.CONFIRMCANCEL = c.confirm ? 1 : 0;
    const std::size_t asked = driver_.messages().size();
    const std::size_t printed = desktop_.printed().size();
    driver_.In("SavedLimitsBrowse").Press("?Insert");
    driver_.In("UpdateINValuationLimits").Type("?POL:ReportTitle", c.how).Press("?SavePrint");
    driver_.In("ReportProgress").Timer();
    driver_.In("UpdateINValuationLimits")
        .Do(Activate(), "activate")
        .Do(
            [this, &c](Window& w) {
              if (c.esc) {
                QWidget* focused = QApplication::focusWidget();
                ASSERT_NE(focused, nullptr);
                QTest::keyClick(focused, Qt::Key_Escape);
              } else {
                QWidget* cancel = renderer_.ControlWidget(w, w.Id("?Cancel"));
                ASSERT_NE(cancel, nullptr);
                QTest::mouseClick(cancel, Qt::LeftButton);
              }
            },
            c.esc ? "Esc" : "click Cancel");
    if (c.confirm) driver_.Answer(c.yes ? "&Yes" : "&No");
    if (!c.yes) driver_.In("UpdateINValuationLimits").Press("?OK");
    driver_.ExpectClose(c.yes ? 2 : 1);
    driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
    pd::GLOBALREQUEST = 0;
    BrowseINValuationLimits();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
    EXPECT_EQ(desktop_.printed().size(), printed + 1);
    std::vector<std::string> titles;
    for (std::size_t i = asked; i < driver_.messages().size(); ++i)
      titles.push_back(driver_.messages()[i].request.title);
    EXPECT_EQ(titles, c.confirm ? std::vector<std::string>{"Confirm Cancel"} : std::vector<std::string>{});
    EXPECT_EQ(Count<pd::POLIMITSRecord>(pd::POLIMITSSchema()), c.sets);
  }
}

// The browse may grow in height up to 1000 dialog units but keeps its opening width; it is never
// smaller than it opens.
TEST_F(LimitsKeys, TheBrowseKeepsItsWidthAndGrowsToItsGreatestHeight) {
  driver_.In("SavedLimitsBrowse")
      .Do(Activate(), "activate")
      .Do(
          [this](Window& w) {
            QWidget* top = renderer_.WindowWidget(w);
            ASSERT_NE(top, nullptr);
            const QSize opened = top->size();
            EXPECT_EQ(top->minimumSize(), opened);
            EXPECT_EQ(top->maximumWidth(), opened.width());
            // Pixels per vertical dialog unit, from the height it opens at.
            const double duy = static_cast<double>(opened.height()) / w.definition().at.height;
            EXPECT_NEAR(top->maximumHeight(), 1000 * duy, 6.0);
          },
          "the size limits")
      .Press("?Close")
      .ExpectClose(1);
  BrowseINValuationLimits();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::in::reports::testing
