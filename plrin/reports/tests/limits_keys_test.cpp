// The saved-limits browse and limits form with real key and mouse events on the widgets the Qt
// renderer shows: a new set printed with "Save and Print" goes again when the insert is cancelled,
// by Esc or by a click on Cancel, with the one confirmation the user's option asks for; the keys
// typed into Locate at speed all land there while it offers the titles located before; and the
// browse keeps its opening width and grows no higher than its greatest height.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/text.h"
#include "platform/kits/auto_entry.h"
#include "platform/ui/qt/qt_renderer.h"
#include "plrin/frame/environment.h"
#include "plrin/frame/library.h"
#include "plrin/reports/stock_reports.h"
#include "plrin/reports/tests/reports_fixture.h"
#include "plrin/reports/valuation.h"
#include "suite/plrdata/access.h"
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

// The first letters of a title, in any case, typed into "Locate:" and accepted, or typed on the list
// itself, highlight the first of the family's sets whose title begins with them; the locator shows
// what was typed on the list. Another family's set is never found.
TEST_F(LimitsKeys, TheLocatorFindsTheTitleTypedInLocateOrOnTheList) {
  for (const char* title :
       {"Aisle counts", "Copy of Stock status - all items", "Stock status - all items", "Warehouse totals"}) {
    AddSet(title, [](pd::POLIMITSRecord& set) { set.Report = "IN Stock"; });
  }
  AddSet("Stock value by location");  // the valuation family's
  struct Case {
    const char* typed;
    bool onList;
    const char* highlighted;
  };
  const Case cases[] = {
      {"st", false, "Stock status - all items"},
      {"St", false, "Stock status - all items"},
      {"Sto", false, "Stock status - all items"},
      {"sto", true, "Stock status - all items"},
      {"W", true, "Warehouse totals"},
      {"co", true, "Copy of Stock status - all items"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.onList ? " on the list" : " in Locate:"));
    driver_.In("SavedLimitsBrowse")
        .Do(Activate(), "activate")
        .Do(
            [this, &c](Window& w) {
              auto* list = qobject_cast<QAbstractItemView*>(renderer_.ControlWidget(w, w.Id("?Browse:1")));
              ASSERT_NE(list, nullptr);
              ASSERT_EQ(list->model()->rowCount(), 4);
              if (c.onList) {
                // A click on the first row puts the focus on the list; the letters follow at once.
                const QRect first = list->visualRect(list->model()->index(0, 0));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
                QTest::keyClicks(QApplication::focusWidget(), c.typed);
              } else {
                QWidget* locate = renderer_.ControlWidget(w, w.Id("?Locator"));
                ASSERT_NE(locate, nullptr);
                QTest::mouseClick(locate, Qt::LeftButton);
                QTest::keyClicks(QApplication::focusWidget(), c.typed);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
              }
            },
            "type")
        .Do(
            [this, &c](Window& w) {
              auto* list = qobject_cast<QAbstractItemView*>(renderer_.ControlWidget(w, w.Id("?Browse:1")));
              ASSERT_NE(list, nullptr);
              EXPECT_EQ(list->currentIndex().siblingAtColumn(0).data().toString().trimmed().toStdString(),
                        c.highlighted);
              EXPECT_EQ(pd::POL.ReportTitle.Clip(), c.highlighted);
              // Letters typed on the list are the list's keys, shown as capitals.
              EXPECT_TRUE(core::EqualNoCase(w.Screen(w.Id("?Locator")), c.typed))
                  << w.Screen(w.Id("?Locator"));
            },
            "the set found")
        .Press("?Close")
        .ExpectClose(1);
    pd::GLOBALREQUEST = 0;
    BrowseINStockStatLimits();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// The Locate box offers the titles located before (the library's auto entry remembers them): typed
// into at speed with such titles remembered, every key lands in the box, in order; Enter puts the
// list on the set the whole text finds, and Enter there opens that set's Change form. (The keys
// after the first went to the list, whose locator started anew from the second: "tock" found the
// set after the titles in T and Enter changed it.)
TEST_F(LimitsKeys, EveryKeyTypedIntoLocateLandsThereWithTitlesRemembered) {
  for (const char* title :
       {"Aisle counts", "Copy of Stock status - all items", "Stock status - all items", "Uniform set 1"}) {
    AddSet(title, [](pd::POLIMITSRecord& set) { set.Report = "IN Stock"; });
  }
  LibraryEnvironment library;
  const ui::ScopedServices useLibrary({&library, nullptr, nullptr});
  kits::AutoEntry& kit = LibraryAutoEntry();
  struct KitBack {
    kits::AutoEntry& kit;
    std::filesystem::path file = kit.DataFile();
    bool status = kit.Status();
    ~KitBack() {
      kit.SetStatus(status);
      if (file.empty()) {
        kit.CloseWindow();
      } else {
        kit.InitGlobals(file);
      }
    }
  } const back{kit};
  ASSERT_TRUE(kit.InitGlobals(AutoEntryDataFile(dir_))) << kit.ErrorText();
  kit.SetStatus(true);
  for (const char* earlier : {"stock", "Stock status", "cop", "Copy of"}) {
    ASSERT_TRUE(kit.Remember("BrowseINStockStatLimits", "?Locator", earlier));
  }
  struct Case {
    const char* typed;
    const char* found;
  };
  for (const Case& c :
       {Case{"stock", "Stock status - all items"}, Case{"cop", "Copy of Stock status - all items"}}) {
    SCOPED_TRACE(c.typed);
    driver_.In("SavedLimitsBrowse")
        .Do(Activate(), "activate")
        .Do(
            [this, &c](Window& w) {
              QWidget* locate = renderer_.ControlWidget(w, w.Id("?Locator"));
              ASSERT_NE(locate, nullptr);
              QTest::mouseClick(locate, Qt::LeftButton);
              QWidget* top = renderer_.WindowWidget(w);
              testlib::TypeAtSpeed(top, c.typed);
              QTest::keyClick(top->windowHandle(), Qt::Key_Return);
            },
            "click into Locate, the title's first letters and Enter at speed")
        .Do(
            [this, &c](Window& w) {
              EXPECT_EQ(
                  static_cast<QLineEdit*>(renderer_.ControlWidget(w, w.Id("?Locator")))->text().toStdString(),
                  c.typed);
              auto* list = qobject_cast<QAbstractItemView*>(renderer_.ControlWidget(w, w.Id("?Browse:1")));
              ASSERT_NE(list, nullptr);
              EXPECT_EQ(list->currentIndex().siblingAtColumn(0).data().toString().trimmed().toStdString(),
                        c.found);
              EXPECT_EQ(w.Ctl(w.focus()).equate, "?Browse:1");
              QTest::keyClick(renderer_.WindowWidget(w)->windowHandle(), Qt::Key_Return);
            },
            "the set found, with the focus; Enter");
    driver_.In("UpdateINStockStatLimits")
        .Do([&c](Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id("?POL:ReportTitle"))), c.found); },
            "the set found to change")
        .Press("?Cancel")
        .ExpectClose(2);
    driver_.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
    pd::GLOBALREQUEST = 0;
    BrowseINStockStatLimits();
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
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
