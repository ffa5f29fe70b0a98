// Windows of the library resized by the user on the screen: the real top-level widget of each window
// is resized and maximised (offscreen, on a screen of 1600 by 1000 pixels), the model takes the size
// and lays the window out, and the widgets follow. Over a table of windows: the main list is larger,
// no control leaves the window and no two controls come to overlap, in the model and on the screen;
// the window's maximum size holds, and it opens again at the size it was left at, laid out for it.
// A window of fixed size keeps its size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/qt/dialog_units.h"
#include "platform/ui/qt/qt_desktop_services.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/window.h"
#include "plrin/items/items.h"
#include "plrin/reports/valuation.h"
#include "plrin/tests/ticket_fixture.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/qt_application.h"
#include "testing/window_layout.h"

namespace plr::in {
void BrowseINBatch();
}  // namespace plr::in

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using ui::Window;

// The offscreen screen the windows are maximised on (unless the tests run on a real display).
QApplication& App() {
  static const bool configured = [] {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (QCoreApplication::instance() != nullptr ||
        (platform != nullptr && std::string(platform) != "offscreen")) {
      return false;
    }
    const std::filesystem::path config = std::filesystem::temp_directory_path() / "plrin_resize_screen.json";
    std::ofstream(config) << R"({"screens": [{"name": "Wide", "x": 0, "y": 0, "width": 1600, "height": 1000,)"
                          << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
    return true;
  }();
  (void)configured;
  return testlib::QtApplication();
}

// The places of the shown widgets of a window's controls, in pixels (hidden ones left out).
std::map<int, QRect> ShownWidgets(ui::qt::QtRenderer& renderer, const Window& w) {
  std::map<int, QRect> out;
  for (int id = 1; id <= w.ControlCount(); ++id) {
    if (QWidget* widget = renderer.ControlWidget(w, id); widget != nullptr && widget->isVisible()) {
      out[id] = widget->geometry();
    }
  }
  return out;
}

// Widgets shown before and after that came to overlap, or left the window.
std::vector<std::string> WidgetFaults(const Window& w, const std::map<int, QRect>& before,
                                      const std::map<int, QRect>& after, const QRect& windowBefore,
                                      const QRect& windowAfter) {
  std::vector<std::string> faults;
  for (auto a = after.begin(); a != after.end(); ++a) {
    auto wasA = before.find(a->first);
    if (wasA == before.end()) continue;
    if (windowBefore.contains(wasA->second) && !windowAfter.contains(a->second)) {
      faults.push_back(w.Ctl(a->first).equate + " left the window");
    }
    for (auto b = std::next(a); b != after.end(); ++b) {
      auto wasB = before.find(b->first);
      if (wasB == before.end()) continue;
      if (a->second.intersects(b->second) && !wasA->second.intersects(wasB->second)) {
        faults.push_back(w.Ctl(a->first).equate + " over " + w.Ctl(b->first).equate);
      }
    }
  }
  return faults;
}

void Open(void (*procedure)(), int request) {
  pd::GLOBALREQUEST = static_cast<std::uint8_t>(request);
  pd::GLOBALRESPONSE = 0;
  procedure();
}

struct Case {
  const char* window;
  std::function<void()> open;
  const char* close;
  int response;         // what closing answers
  bool resizable;       // false: the window keeps its size
  bool listKeepsWidth;  // the main list grows only in height
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.window;
}

class ResizeTest : public TicketWindowsTest {
 protected:
  static constexpr int kPauseMs = 300;

  void SetUp() override {
    App();
    TicketWindowsTest::SetUp();
    if (HasFatalFailure()) return;
    ui::qt::InstallQtDesktopServices();
    renderer_.SetShowWindows(true);
    // Maximising is a state change, a move and a resize; a pause this long between them would
    // report it half done.
    renderer_.SetUserSizeDelay(kPauseMs);
    driver_.SetObserver(&renderer_);
    SetSystem(1, 100);
    core::IniFile(folder() / "PLSetup.ini").Set("Brookfax Pallaro", "ItemEntryWizard", "0");
    auto& users = pd::Access.USERFILE;
    pd::USR.UserID = "ADM";
    ASSERT_EQ(users.TryFetch("KeyUserID"), data::Status::kOk);
    pd::USR.MaintainItems = 1;
    pd::USR.ItemTabRights = "11111111";
    ASSERT_EQ(users.TryUpdate(), data::Status::kOk);
    for (const char* item : {"BOLT-10", "NUT-10", "WASHER-1"}) {
      AddItem(item, false, "MAIN", "A1");
      AddStock(item, "MAIN", "A1", "12");
    }
    InsertRow<pd::INBATCHRecord>(pd::INBATCHSchema(), [](pd::INBATCHRecord& row) {
      row.BatchID = 7;
      row.UserID = "ADM";
      row.SortID = 7;
      row.Description = "Monday picks";
    });
    AddTicket(domain::FirstTicketSet(), 7);
  }
  void TearDown() override {
    ui::SetTextMeasurer(nullptr);
    ui::SetClipboard(nullptr);
    TicketWindowsTest::TearDown();
  }

  // Pixels of a size in dialog units of the window's widget.
  QSize Pixels(QWidget* top, int width, int height) const {
    const ui::qt::DialogUnits du = ui::qt::DialogUnitsOf(top->font());
    return QSize(static_cast<int>(std::lround(width * du.x)), static_cast<int>(std::lround(height * du.y)));
  }
  // Waits until the model has taken what the user did to the widget.
  static bool Reported(Window& w) {
    return QTest::qWaitFor([&w] { return w.HasEvents(); }, 5000);
  }

  // Clicks a check box's widget with the mouse.
  void Click(Window& w, const char* equate) {
    QWidget* box = renderer_.ControlWidget(w, w.Id(equate));
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }

  ui::qt::QtRenderer renderer_;
};

class WindowResize : public ResizeTest, public ::testing::WithParamInterface<Case> {};

// The window at the size it opened with, then larger (dragged to 1400 by 900 pixels), at most its
// maximum size, maximised and restored; opened again, it takes the size it was left at.
TEST_P(WindowResize, TheWindowFollowsTheUsersResizing) {
  const Case& c = GetParam();
  QWidget* top = nullptr;
  std::vector<ui::Rect> designed;
  std::map<int, QRect> widgetsBefore;
  QRect topBefore, listBefore;
  ui::Rect sizeBefore;
  int list = 0;
  // The model and the widgets laid out for the window's present size.
  auto expectLaidOut = [&](Window& w, const char* what) {
    SCOPED_TRACE(what);
    const std::vector<ui::Rect> now = testlib::Places(w);
    EXPECT_TRUE(testlib::NewOverlaps(w, designed, now).empty())
        << ::testing::PrintToString(testlib::NewOverlaps(w, designed, now));
    EXPECT_TRUE(testlib::LeftTheWindow(w, sizeBefore, designed, w.at, now).empty())
        << ::testing::PrintToString(testlib::LeftTheWindow(w, sizeBefore, designed, w.at, now));
    const std::vector<std::string> widgets =
        WidgetFaults(w, widgetsBefore, ShownWidgets(renderer_, w), topBefore, top->rect());
    EXPECT_TRUE(widgets.empty()) << ::testing::PrintToString(widgets);
    const ui::Rect& was = designed[static_cast<std::size_t>(list - 1)];
    const ui::Rect& is = w.Ctl(list).at;
    EXPECT_GT(is.height, was.height);
    // A window held to its opening width (its maximum) keeps its list's width too.
    if (c.listKeepsWidth || w.at.width == sizeBefore.width) {
      EXPECT_EQ(is.width, was.width);
    } else {
      EXPECT_GT(is.width, was.width);
    }
    const QRect shown = renderer_.ControlWidget(w, list)->geometry();
    EXPECT_GT(shown.height(), listBefore.height());
    EXPECT_NEAR(shown.width(), Pixels(top, is.width, 0).width(), 1);
  };
  // The size dragged to: 1400 by 900 pixels, no wider than the window's maximum width.
  auto dragged = [&] { return QSize(std::min(1400, top->maximumWidth()), 900); };
  driver_.In(c.window).Do(
      [&](Window& w) {
        top = renderer_.WindowWidget(w);
        ASSERT_NE(top, nullptr);
        designed = testlib::Places(w);
        sizeBefore = w.at;
        widgetsBefore = ShownWidgets(renderer_, w);
        topBefore = top->rect();
        list = testlib::MainList(w);
        ASSERT_NE(list, 0);
        listBefore = renderer_.ControlWidget(w, list)->geometry();
        EXPECT_EQ(top->size(), Pixels(top, w.at.width, w.at.height));
        top->resize(1400, 900);
        if (!c.resizable) {
          QTest::qWait(kPauseMs + 300);
          EXPECT_EQ(top->size(), topBefore.size());
          EXPECT_FALSE(w.HasEvents());
          return;
        }
        ASSERT_TRUE(Reported(w));
      },
      "drag the window to 1400 by 900 pixels");
  if (c.resizable) {
    driver_.In(c.window)
        .Do(
            [&](Window& w) {
              EXPECT_EQ(top->size(), dragged());
              EXPECT_NEAR(Pixels(top, w.at.width, w.at.height).width(), dragged().width(), 2);
              EXPECT_FALSE(w.maximized);
              expectLaidOut(w, "1400 by 900");
              // The maximum size the definition gives holds.
              if (w.definition().maxWidth > 0) {
                top->resize(4000, 3000);
                ASSERT_TRUE(Reported(w));
              }
            },
            "drag it far larger")
        .Do(
            [&](Window& w) {
              const ui::WindowDef& def = w.definition();
              if (def.maxWidth == 0) return;
              EXPECT_EQ(w.at.width, def.maxWidth);
              EXPECT_EQ(w.at.height, def.maxHeight);
              EXPECT_EQ(top->size(), Pixels(top, def.maxWidth, def.maxHeight));
              expectLaidOut(w, "at the maximum size");
              top->resize(1400, 900);
              ASSERT_TRUE(Reported(w));
            },
            "back to 1400 by 900")
        .Do(
            [&](Window& w) {
              top->showMaximized();
              ASSERT_TRUE(Reported(w));
            },
            "maximise")
        .Do(
            [&](Window& w) {
              EXPECT_TRUE(w.maximized);
              EXPECT_GT(top->width(), 1500);
              expectLaidOut(w, "maximised");
              top->showNormal();
              ASSERT_TRUE(Reported(w));
            },
            "restore")
        .Do([&](Window& w) {
          EXPECT_FALSE(w.maximized);
          EXPECT_EQ(top->size(), dragged());
          expectLaidOut(w, "restored");
        });
  }
  driver_.In(c.window).Press(c.close).ExpectClose(c.response);
  c.open();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  if (!c.resizable) return;

  // Opened again with window positions kept: at the size it was left at, laid out for it.
  pd::PRESERVEWINDOWLOCATIONS = 1;
  driver_.In(c.window)
      .Do(
          [&](Window& w) {
            top = renderer_.WindowWidget(w);
            ASSERT_NE(top, nullptr);
            EXPECT_NEAR(Pixels(top, w.at.width, w.at.height).width(), dragged().width(), 2);
            EXPECT_EQ(top->size(), Pixels(top, w.at.width, w.at.height));
            expectLaidOut(w, "opened again");
          },
          "the kept size")
      .Press(c.close)
      .ExpectClose(c.response);
  c.open();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowResize,
    ::testing::Values(Case{"BrowseINMaster", [] { Open(&BrowseINMaster, 0); }, "?Close", 1, true, false},
                      Case{"BrowseINMasterAlias", [] { Open(&BrowseINMasterAlias, 0); }, "?Close", 1, true,
                           true},
                      Case{"UpdateINMaster", [] { Open(&UpdateINMaster, ui::request::kInsert); }, "?CANCEL",
                           2, true, false},
                      Case{"BrowseINBatch", [] { Open(&BrowseINBatch, 0); }, "?CLOSE", 1, true, false},
                      Case{"UpdateINTicket", [] { Open(&UpdateINTicket, ui::request::kInsert); }, "?CANCEL",
                           2, false, false},
                      Case{"SavedLimitsBrowse", [] { Open(&reports::BrowseINValuationLimits, 0); }, "?Close",
                           1, true, false}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.window); });

// With OPENMAX a list window opens at the height MAXHEIGHT, its controls laid out for it: the batch
// list (which takes it when more than 7 batches are listed) shares the height between its two lists,
// the buttons below them keep to the bottom.
TEST_F(ResizeTest, AListWindowOpenedAtMaxHeightIsLaidOutForIt) {
  pd::OPENMAX = 1;
  pd::MAXHEIGHT = 520;
  for (std::uint16_t id = 8; id <= 14; ++id) {
    InsertRow<pd::INBATCHRecord>(pd::INBATCHSchema(), [id](pd::INBATCHRecord& row) {
      row.BatchID = id;
      row.UserID = "ADM";
      row.SortID = id;
      row.Description = "More picks";
    });
  }
  driver_.In("BrowseINBatch")
      .Do([&](Window& w) {
        QWidget* top = renderer_.WindowWidget(w);
        const ui::WindowDef& def = w.definition();
        EXPECT_EQ(w.at.height, 520);
        EXPECT_EQ(top->size(), Pixels(top, def.at.width, 520));
        std::vector<ui::Rect> designed;
        for (const ui::Control& c : def.controls) designed.push_back(c.at);
        EXPECT_TRUE(testlib::NewOverlaps(w, designed, testlib::Places(w)).empty());
        const int grown = 520 - def.at.height;
        EXPECT_EQ(w.Ctl("?BROWSE:1").at.height + w.Ctl("?LIST").at.height, 100 + 94 + grown);
        EXPECT_EQ(w.Ctl("?CLOSE").at.y, 300 + grown);
        EXPECT_TRUE(top->rect().contains(renderer_.ControlWidget(w, w.Id("?CLOSE"))->geometry()));
      })
      .Press("?CLOSE")
      .ExpectClose(1);
  Open(&BrowseINBatch, 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// "Display Image" gives the window the photograph's room beside the list and takes it back, the list
// keeping its width: the item lookup goes from 470 to 650 units wide and back, the photograph's panel
// inside the window; the item list, made larger by the user, grows by the photograph's room and the
// photograph stands at its right edge, clear of the list.
TEST_F(ResizeTest, DisplayImageGivesThePhotographRoomBesideTheList) {
  QWidget* top = nullptr;
  int width = 0, listWidth = 0;
  auto photoBesideList = [&](Window& w, const char* photo) {
    const ui::Rect& list = w.Ctl("?Browse:1").at;
    const ui::Rect& panel = w.Ctl(photo).at;
    EXPECT_EQ(list.width, listWidth);
    EXPECT_GE(panel.x, list.x + list.width);
    EXPECT_LE(panel.x + panel.width, w.at.width);
    EXPECT_EQ(top->size(), Pixels(top, w.at.width, w.at.height));
    EXPECT_TRUE(top->rect().contains(renderer_.ControlWidget(w, w.Id(photo))->geometry()));
    EXPECT_EQ(w.focus(), w.Id("?Browse:1"));
  };
  driver_.In("BrowseINMasterAlias")
      .Do(
          [&](Window& w) {
            top = renderer_.WindowWidget(w);
            EXPECT_EQ(w.at.width, 470);
            listWidth = w.Ctl("?Browse:1").at.width;
            Click(w, "?DisplayImage");
          },
          "tick Display Image")
      .Do(
          [&](Window& w) {
            EXPECT_EQ(w.at.width, 650);
            photoBesideList(w, "?PhotoPanel");
            Click(w, "?DisplayImage");
          },
          "clear it")
      .Do([&](Window& w) {
        EXPECT_EQ(w.at.width, 470);
        EXPECT_EQ(top->size(), Pixels(top, 470, w.at.height));
      })
      .Press("?Close")
      .ExpectClose(1);
  Open(&BrowseINMasterAlias, 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();

  driver_.In("BrowseINMaster")
      .Do(
          [&](Window& w) {
            top = renderer_.WindowWidget(w);
            top->resize(1200, 700);
            ASSERT_TRUE(Reported(w));
          },
          "make the list larger")
      .Do(
          [&](Window& w) {
            width = w.at.width;
            listWidth = w.Ctl("?Browse:1").at.width;
            EXPECT_GT(listWidth, 508);
            Click(w, "?DisplayImage");
          },
          "tick Display Image")
      .Do(
          [&](Window& w) {
            EXPECT_EQ(w.at.width, width + 180);
            photoBesideList(w, "?ImageRegion");
            Click(w, "?DisplayImage");
          },
          "clear it")
      .Do([&](Window& w) {
        EXPECT_EQ(w.at.width, width);
        EXPECT_EQ(w.Ctl("?Browse:1").at.width, listWidth);
      })
      .Press("?Close")
      .ExpectClose(1);
  Open(&BrowseINMaster, 0);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

}  // namespace
}  // namespace plr::in::testing
