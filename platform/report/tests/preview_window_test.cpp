// The previewer window under the Qt renderer, worked with real mouse, wheel and key events on the
// renderer's widgets: the page is a picture in a scrolling view at the window's declared place, so
// every part of a page can be reached, and at 100% the page has its real size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <string>

#include "platform/report/engine.h"
#include "platform/report/page_picture.h"
#include "platform/report/run_folder.h"
#include "platform/report/tests/test_util.h"
#include "platform/report/ui/mail_window.h"
#include "platform/report/ui/preview_window.h"
#include "platform/ui/environment.h"
#include "platform/ui/qt/dialog_units.h"
#include "platform/ui/qt/qt_desktop_services.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/script_driver.h"
#include "platform/ui/text_metrics.h"
#include "testing/qt_windows.h"

namespace plr::report {
namespace {

using testing::TempDir;
using testing::TestDir;

class PreviewOnScreen : public ::testing::Test {
 protected:
  PreviewOnScreen() : folder_(temp_.path()) {
    testing::EnsureApp();
    // The renderer's own measure of texts: dialog units to the inch as the screen has them.
    ui::qt::InstallQtDesktopServices();
    const auto file = ReportResourceFile::Load(TestDir() + "/sample.rpt");
    Report r(file.Get("SmallListing"), folder_);
    r.SetValue("COMPANYNAME", std::string("Brookside Supply"));
    for (int i = 1; i <= 12; ++i) {
      r.SetValue("ITEM", std::string("I"));
      r.SetValue("DESCRIPTION", std::string("Item number ") + std::to_string(i));
      r.SetValue("QTY", core::Decimal(i));
      r.Print("Detail");
    }
    r.Close();
    request_.pages = r.pages();
    driver_.SetObserver(&renderer_);
  }
  ~PreviewOnScreen() override {
    ui::SetTextMeasurer(nullptr);
    ui::SetClipboard(nullptr);
  }

  // The view over the page, once Qt has laid it out (the scroll bars show or hide themselves in
  // the event loop, which the script's steps do not run).
  QScrollArea& View(ui::Window& w) {
    QApplication::processEvents();
    auto* area = qobject_cast<QScrollArea*>(renderer_.ControlWidget(w, w.Id("?Page")));
    if (!area) throw std::runtime_error("the page is not shown in a scrolling view");
    return *area;
  }
  static QLabel& Page(QScrollArea& view) { return *static_cast<QLabel*>(view.widget()); }
  ui::qt::DialogUnits Units(ui::Window& w) {
    return ui::qt::DialogUnitsOf(renderer_.WindowWidget(w)->font());
  }
  QWidget* Widget(ui::Window& w, const char* equate) { return renderer_.ControlWidget(w, w.Id(equate)); }

  // The step that makes the previewer the active window, so keys go to its focused control.
  std::function<void(ui::Window&)> Activate() { return testlib::ActivateWindow(renderer_); }
  // A step of key presses on the control that has the keyboard focus.
  static std::function<void(ui::Window&)> Keys(Qt::Key key, int times = 1) {
    return [key, times](ui::Window&) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      for (int i = 0; i < times; ++i) QTest::keyClick(focused, key);
    };
  }
  std::function<void(ui::Window&)> Click(const char* equate) {
    return [this, equate](ui::Window& w) { QTest::mouseClick(Widget(w, equate), Qt::LeftButton); };
  }
  static void Wheel(QScrollArea& view, int notches) {
    QWidget* target = view.viewport();
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
  }
  // Where the model says the view is matches the scroll bars.
  void ExpectModelFollows(ui::Window& w) {
    QScrollArea& view = View(w);
    const ui::qt::DialogUnits u = Units(w);
    EXPECT_NEAR(w.Ctl("?Page").scrollY * u.y, view.verticalScrollBar()->value(), u.y);
    EXPECT_NEAR(w.Ctl("?Page").scrollX * u.x, view.horizontalScrollBar()->value(), u.x);
  }
  // The page's bottom (or right) edge lies inside the view.
  static void ExpectBottomShown(QScrollArea& view) {
    const QPoint corner = Page(view).mapTo(view.viewport(), QPoint(0, Page(view).height()));
    EXPECT_LE(corner.y(), view.viewport()->height());
    EXPECT_GT(corner.y(), view.viewport()->height() - 4);
  }
  static void ExpectRightShown(QScrollArea& view) {
    const QPoint corner = Page(view).mapTo(view.viewport(), QPoint(Page(view).width(), 0));
    EXPECT_LE(corner.x(), view.viewport()->width());
    EXPECT_GT(corner.x(), view.viewport()->width() - 4);
  }

  TempDir temp_;
  RunFolder folder_;
  PreviewRequest request_;
  ui::BasicEnvironment env_;
  ui::ScriptDriver driver_;
  ui::ScopedServices use_{{&env_, &driver_, &driver_}};
  ui::qt::QtRenderer renderer_;
};

// At the opening zoom the page fills the view's width and is taller than the view: its scroll bar,
// the wheel and the arrow keys reach its bottom, and the page keys still turn the pages.
TEST_F(PreviewOnScreen, APageTallerThanTheViewScrollsToItsBottom) {
  ASSERT_EQ(request_.pages.size(), 3u);
  int step = 0;  // pixels of an arrow key
  driver_.In("ReportPreview")
      .Do(Activate(), "activate")
      .Do(
          [&](ui::Window& w) {
            QScrollArea& view = View(w);
            const ui::qt::DialogUnits u = Units(w);
            // The view stays at the place and size the window declares, below the button bar.
            EXPECT_NEAR(view.x(), 4 * u.x, 1);
            EXPECT_NEAR(view.y(), 22 * u.y, 1);
            EXPECT_NEAR(view.width(), 552 * u.x, 1);
            EXPECT_NEAR(view.height(), 354 * u.y, 1);
            for (const char* button : {"?First", "?Next", "?ZoomIn", "?Print", "?Close"})
              EXPECT_LE(Widget(w, button)->geometry().bottom(), view.y()) << button;
            // As wide as the view, with the vertical scroll bar beside it and no horizontal one.
            QLabel& page = Page(view);
            EXPECT_LE(page.width(), view.viewport()->width());
            EXPECT_GT(page.width(), view.viewport()->width() * 95 / 100);
            EXPECT_GT(page.height(), view.viewport()->height() * 3 / 2);
            EXPECT_TRUE(view.verticalScrollBar()->isVisible());
            EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
            EXPECT_EQ(view.verticalScrollBar()->value(), 0);
            // Clicks on the scroll bar's lower arrow go down to the page's bottom.
            QScrollBar* bar = view.verticalScrollBar();
            for (int i = 0; i < 400 && bar->value() < bar->maximum(); ++i)
              QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
            EXPECT_EQ(bar->value(), bar->maximum());
            ExpectBottomShown(view);
          },
          "the scroll bar")
      .Do([&](ui::Window& w) { ExpectModelFollows(w); }, "the model took the scroll bar's position")
      .Do(
          [&](ui::Window& w) {
            QScrollArea& view = View(w);
            for (int i = 0; i < 100 && view.verticalScrollBar()->value() > 0; ++i) Wheel(view, 1);
            EXPECT_EQ(view.verticalScrollBar()->value(), 0);
            Wheel(view, -1);
            EXPECT_GT(view.verticalScrollBar()->value(), 0);
          },
          "the wheel")
      .Do([&](ui::Window& w) { ExpectModelFollows(w); }, "the model took the wheel's position")
      .Do([&](ui::Window& w) { step = View(w).verticalScrollBar()->value(); }, "remember")
      .Do(Keys(Qt::Key_Down), "Down")
      .Do(
          [&](ui::Window& w) {
            const int moved = View(w).verticalScrollBar()->value() - step;
            EXPECT_NEAR(moved, 20 * Units(w).y, 2);  // an arrow key moves the view by a step
            step = moved;
          },
          "Down moved the view")
      .Do(Keys(Qt::Key_Up), "Up")
      .Do(
          [&](ui::Window& w) {
            QScrollBar* bar = View(w).verticalScrollBar();
            EXPECT_GT(bar->value(), 0);
            EXPECT_NEAR(bar->value(), bar->singleStep() * 3, 2);  // where the wheel left it
          },
          "Up moved it back")
      .Do(Keys(Qt::Key_Down, 200), "Down to the bottom")
      .Do(
          [&](ui::Window& w) {
            QScrollArea& view = View(w);
            EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
            ExpectBottomShown(view);
            ExpectModelFollows(w);
            EXPECT_EQ(w.Ctl("?PageText").text, "Page 1 of 3");
          },
          "at the bottom, still on page 1")
      .Do(Keys(Qt::Key_Down), "Down at the bottom")
      .Do(
          [&](ui::Window& w) {
            // The model keeps where the view really is: Up at once moves it up again.
            QScrollArea& view = View(w);
            EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
            ExpectModelFollows(w);
          },
          "stays at the bottom")
      .Do(Keys(Qt::Key_Up), "Up")
      .Do(
          [&](ui::Window& w) {
            QScrollBar* bar = View(w).verticalScrollBar();
            EXPECT_NEAR(bar->maximum() - bar->value(), step, 2);
          },
          "Up from the bottom")
      .Do(Keys(Qt::Key_PageDown), "PgDn")
      .Do(
          [&](ui::Window& w) {
            EXPECT_EQ(w.Ctl("?PageText").text, "Page 2 of 3");
            EXPECT_EQ(View(w).verticalScrollBar()->value(), 0);  // the next page from its top
            ExpectModelFollows(w);
          },
          "PgDn turned the page")
      .Do(Keys(Qt::Key_End), "End")
      .Do([&](ui::Window& w) { EXPECT_EQ(w.Ctl("?PageText").text, "Page 3 of 3"); }, "End: the last page")
      .Do(Click("?Close"), "Close")
      .ExpectClose(ui::response::kCancelled);
  const PreviewChoice choice = PRINTPREVIEW(request_);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_FALSE(choice.print);
}

// The page counter of a long report (the large history runs to 60,813 pages) shows whole on the
// last page, as the renderer draws it.
TEST_F(PreviewOnScreen, TheCounterOfTheLastOfSixtyThousandPagesShowsWhole) {
  const std::filesystem::path first = request_.pages.front();
  while (request_.pages.size() < 60813) request_.pages.push_back(first);
  driver_.In("ReportPreview")
      .Do(Activate(), "activate")
      .Do(Keys(Qt::Key_End), "End")
      .Do(
          [&](ui::Window& w) {
            EXPECT_EQ(w.Ctl("?PageText").text, "Page 60813 of 60813");
            auto* counter = qobject_cast<QLabel*>(Widget(w, "?PageText"));
            ASSERT_NE(counter, nullptr);
            EXPECT_EQ(counter->text(), "Page 60813 of 60813");
            EXPECT_GE(counter->contentsRect().width(),
                      counter->fontMetrics().horizontalAdvance(counter->text()));
            // The buttons beside it keep clear of it, and the output buttons still show their texts.
            EXPECT_LE(counter->geometry().right(), Widget(w, "?Next")->geometry().left());
            for (const char* b : {"?Email", "?Pdf", "?Export"}) {
              auto* button = qobject_cast<QPushButton*>(Widget(w, b));
              ASSERT_NE(button, nullptr) << b;
              EXPECT_GE(button->width(), button->sizeHint().width()) << b;
            }
          },
          "the last page counted whole")
      .Do(Click("?Close"), "Close")
      .ExpectClose(ui::response::kCancelled);
  PRINTPREVIEW(request_);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Print clicked in a previewer whose caller prints: a print that did not happen leaves the previewer
// open on its page; one that did closes it with print chosen.
TEST_F(PreviewOnScreen, PrintKeepsThePreviewerOpenUntilThePagesArePrinted) {
  std::vector<bool> prints{false, true};
  std::size_t asked = 0;
  request_.print = [&] { return prints.at(asked++); };
  driver_.In("ReportPreview")
      .Do(Activate(), "activate")
      .Do(Keys(Qt::Key_PageDown), "page 2")
      .Do(Click("?Print"), "Print: not printed")
      .Do(
          [&](ui::Window& w) {
            EXPECT_EQ(asked, 1u);
            EXPECT_TRUE(Widget(w, "?Print")->isVisible());
            EXPECT_EQ(w.Ctl("?PageText").text, "Page 2 of 3");
          },
          "still open on its page")
      .Do(Click("?Print"), "Print: printed")
      .ExpectClose(ui::response::kCompleted);
  const PreviewChoice choice = PRINTPREVIEW(request_);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(asked, 2u);
  EXPECT_TRUE(choice.print);
}

// The e-mailer's question, typed into with real keys: the recipients, the name offered as given and
// the subject offered as the report's title, replaced by a UTF-8 one; OK takes them. Esc cancels.
TEST_F(PreviewOnScreen, TheMailQuestionTakesWhatIsTyped) {
  MailJob job;
  job.toName = "Boss";
  job.title = "Inventory Valuation Report";
  driver_.In("ReportMailTo")
      .Do(Activate(), "activate")
      .Do(
          [&](ui::Window& w) {
            EXPECT_EQ(w.Screen(w.Id("?Subject")), "Inventory Valuation Report");
            QTest::mouseClick(Widget(w, "?ToAddress"), Qt::LeftButton);
            QTest::keyClicks(QApplication::focusWidget(), "boss@example.com; clerk@example.com");
            QTest::mouseClick(Widget(w, "?Subject"), Qt::LeftButton);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            // Characters beyond ASCII come as a keyboard layout sends them: a key with its text.
            for (const QChar ch : QString::fromUtf8("\xC3\x89valuation d\xC3\xA9\x63\x65mbre")) {
              if (ch.unicode() < 0x80) {
                QTest::keyClicks(QApplication::focusWidget(), QString(ch));
              } else {
                QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
              }
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
          },
          "typed, Enter")
      .ExpectClose(ui::response::kCompleted);
  ASSERT_TRUE(AskMailRecipients(job));
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(job.toAddress, "boss@example.com; clerk@example.com");
  EXPECT_EQ(job.toName, "Boss");
  EXPECT_EQ(job.subject, "\xC3\x89valuation d\xC3\xA9\x63\x65mbre");

  MailJob cancelled;
  driver_.In("ReportMailTo")
      .Do(Activate(), "activate")
      .Do(Keys(Qt::Key_Escape), "Esc")
      .ExpectClose(ui::response::kCancelled);
  EXPECT_FALSE(AskMailRecipients(cancelled));
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// At 100% the page is as large as on paper (ten digits of a 12-point monospaced font to the inch);
// at 200% twice that, and the view scrolls sideways too.
TEST_F(PreviewOnScreen, AtOneHundredPercentThePageHasItsRealSize) {
  const PageHeader header = *ReadPageHeader(request_.pages.front());
  const double inchesWide = static_cast<double>(header.width) / header.unitsPerInch;
  const double inchesHigh = static_cast<double>(header.height) / header.unitsPerInch;
  const double pixelsPerInch =
      QFontMetricsF(QFont(QStringLiteral("Liberation Mono"), 12)).horizontalAdvance(QString(100, '0')) / 10.0;
  auto expectSize = [&](ui::Window& w, double scale) {
    const QLabel& page = Page(View(w));
    EXPECT_NEAR(page.width(), inchesWide * pixelsPerInch * scale, inchesWide * pixelsPerInch * scale / 100);
    EXPECT_NEAR(page.height(), inchesHigh * pixelsPerInch * scale, inchesHigh * pixelsPerInch * scale / 100);
  };
  driver_.In("ReportPreview")
      .Do(Activate(), "activate")
      .Do(
          [&](ui::Window& w) {
            // The opening zoom lies between 75% and 125%: one press toward 100% reaches it.
            const int zoom = std::stoi(w.Ctl("?ZoomText").text);
            ASSERT_GT(zoom, 75);
            ASSERT_LT(zoom, 125);
            if (zoom != 100)
              QTest::mouseClick(Widget(w, zoom > 100 ? "?ZoomOut" : "?ZoomIn"), Qt::LeftButton);
          },
          "zoom to 100%")
      .Do(
          [&](ui::Window& w) {
            EXPECT_EQ(w.Ctl("?ZoomText").text, "100%");
            expectSize(w, 1.0);
          },
          "the real size")
      .Do(Click("?ZoomIn"), "125%")
      .Do(Click("?ZoomIn"), "150%")
      .Do(Click("?ZoomIn"), "200%")
      .Do(
          [&](ui::Window& w) {
            EXPECT_EQ(w.Ctl("?ZoomText").text, "200%");
            expectSize(w, 2.0);
            QScrollArea& view = View(w);
            EXPECT_TRUE(view.horizontalScrollBar()->isVisible());
            const ui::qt::DialogUnits u = Units(w);
            EXPECT_NEAR(view.width(), 552 * u.x, 1);  // the view keeps its size
          },
          "twice the size")
      .Do(Keys(Qt::Key_Right, 200), "Right to the page's right edge")
      .Do(Keys(Qt::Key_Down, 400), "Down to its bottom")
      .Do(
          [&](ui::Window& w) {
            QScrollArea& view = View(w);
            EXPECT_EQ(view.horizontalScrollBar()->value(), view.horizontalScrollBar()->maximum());
            EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
            ExpectRightShown(view);
            ExpectBottomShown(view);
            ExpectModelFollows(w);
            // A picture of the window (in the build folder) shows the same corner.
            ASSERT_TRUE(renderer_.Grab(w, testing::OutDir() + "/preview_200_bottom_right.png"));
            EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
          },
          "the bottom right corner")
      .Do(Click("?Print"), "Print")
      .ExpectClose(ui::response::kCompleted);
  const PreviewChoice choice = PRINTPREVIEW(request_);
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_TRUE(choice.print);
  EXPECT_EQ(choice.zoom, 200);
}

}  // namespace
}  // namespace plr::report
