/*
 * Prints a twelve-item report into a temporary folder for each preview test, then drives a preview
 * window over the page files by buttons, keys and direct calls. The fixture's constructor makes
 * the pages, so a test body starts with finished files and needs only a window. The checks follow
 * the page position, the zoom and the result that the window holds for its caller. One last test
 * works on the progress model alone, without a window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "platform/report/engine.h"
#include "platform/report/progress.h"
#include "platform/report/qt/previewer.h"
#include "platform/report/run_folder.h"
#include "platform/report/tests/test_util.h"

namespace plr::report {
namespace {

using testing::OutDir;
using testing::TempDir;
using testing::TestDir;

// sendEvent delivers the event before it returns and leaves ownership with the caller, so the
// event can live on the stack and the effect can be checked on the next line.
void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(w, &press);
}

class PreviewerTest : public ::testing::Test {
 protected:
  PreviewerTest() : folder_(temp_.path()) {
    testing::EnsureApp();
    const auto file = ReportResourceFile::Load(TestDir() + "/sample.rpt");
    Report r(file.Get("SmallListing"), folder_);
    r.SetValue("COMPANYNAME", std::string("Brookside Supply"));
    // Twelve items fill three pages, a number that the page texts and the access to pages[2] in
    // the tests rely on.
    for (int i = 1; i <= 12; ++i) {
      r.SetValue("ITEM", std::string("I"));
      r.SetValue("DESCRIPTION", std::string("Item number ") + std::to_string(i));
      r.SetValue("QTY", core::Decimal(i));
      r.Print("Detail");
    }
    r.Close();
    pages_ = r.pages();
  }

  static PreviewOptions Options() {
    PreviewOptions o;
    o.zoom = 75;
    o.extraButtons = StandardReportButtons();
    return o;
  }

  template <typename T>
  static T* Child(QWidget& w, const char* name) {
    T* child = w.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  // Declared before folder_, which is built from its path; destruction runs the other way round,
  // so folder_ goes first.
  TempDir temp_;
  RunFolder folder_;
  std::vector<std::filesystem::path> pages_;
};

TEST_F(PreviewerTest, NavigatesPagesAndZooms) {
  ASSERT_EQ(pages_.size(), 3u);
  PreviewWindow w(pages_, Options());
  w.show();
  EXPECT_EQ(w.currentPage(), 1);
  EXPECT_EQ(w.zoom(), 75);
  EXPECT_EQ(Child<QLabel>(w, "PageText")->text(), "Page 1 of 3");
  EXPECT_FALSE(Child<QPushButton>(w, "Previous")->isEnabled());
  Child<QPushButton>(w, "Next")->click();
  EXPECT_EQ(w.currentPage(), 2);
  Child<QPushButton>(w, "Last")->click();
  EXPECT_EQ(w.PageText(), "Page 3 of 3");
  EXPECT_FALSE(Child<QPushButton>(w, "Next")->isEnabled());
  w.NextPage();  // stays on the last page
  EXPECT_EQ(w.currentPage(), 3);
  Key(&w, Qt::Key_PageUp);
  EXPECT_EQ(w.currentPage(), 2);
  Key(&w, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(w.currentPage(), 1);

  // Zooming moves between fixed steps: up from 75 is 100. A set value is capped at 400 but may lie
  // between steps, so 80 stays 80, and down from there is 75.
  w.ZoomIn();
  EXPECT_EQ(w.zoom(), 100);
  w.SetZoom(1000);
  EXPECT_EQ(w.zoom(), 400);
  w.SetZoom(80);
  EXPECT_EQ(Child<QComboBox>(w, "Zoom")->currentText(), "80%");
  w.ZoomOut();
  EXPECT_EQ(w.zoom(), 75);
  w.FitWidth();
  EXPECT_EQ(Child<QComboBox>(w, "Zoom")->currentText(), "Page Width");
  // The fitted percentage depends on the size of the window, so only a lower bound is checked.
  EXPECT_GE(w.zoom(), 10);
  EXPECT_EQ(w.result().extraButton, -1);
  EXPECT_FALSE(w.result().print);
}

TEST_F(PreviewerTest, OutputChoicesComeBackToTheCaller) {
  {
    PreviewWindow w(pages_, Options());
    w.show();
    auto* email = Child<QPushButton>(w, "Extra0");
    EXPECT_EQ(email->text(), "Email Report (pdf)");
    email->click();
    EXPECT_EQ(w.result().extraButton, kEmailReportButton);
    EXPECT_FALSE(w.result().print);
    EXPECT_FALSE(w.isVisible());
  }
  {
    PreviewWindow w(pages_, Options());
    w.show();
    EXPECT_EQ(Child<QPushButton>(w, "Extra1")->text(), "Generate PDF File");
    EXPECT_EQ(Child<QPushButton>(w, "Extra2")->text(), "Export This Report");
    Child<QPushButton>(w, "Print")->click();
    EXPECT_TRUE(w.result().print);
    EXPECT_EQ(w.result().extraButton, -1);
  }
  {
    PreviewWindow w(pages_, Options());
    w.show();
    Child<QPushButton>(w, "Close")->click();
    EXPECT_FALSE(w.result().print);
    EXPECT_EQ(w.result().extraButton, -1);
  }
}

TEST_F(PreviewerTest, GrabsToAnImageAndShowsUnreadablePages) {
  PreviewOptions o = Options();
  o.zoom = 50;
  auto pages = pages_;
  // Only the paths were copied, so this overwrites the fixture's own third page; each test has its
  // own fixture, so the others keep theirs.
  std::ofstream(pages[2], std::ios::trunc) << "damaged";
  PreviewWindow w(pages, o);
  w.resize(700, 700);
  w.show();
  const QImage image = w.grab().toImage();
  EXPECT_TRUE(image.save(QString::fromStdString(OutDir() + "/report_preview.png")));
  w.LastPage();  // an unreadable page shows its reason instead of failing
  EXPECT_EQ(w.currentPage(), 3);
  EXPECT_FALSE(w.grab().isNull());
}

TEST(ProgressModelTest, PercentageAndLine) {
  ProgressModel m;
  EXPECT_EQ(m.PercentLine(), "  0% Completed");
  m.SetPercentText(" done");
  m.SetTotal(0);
  EXPECT_FALSE(m.Advance(5));  // no total: stays at 0
  m.SetTotal(3);
  // The five units advanced without a total still count once the total is 3, and 5 of 3 is held at
  // 100.
  EXPECT_EQ(m.percent(), 100);
  m.SetDone(1);
  EXPECT_EQ(m.PercentLine(), " 33 done");
  m.Finish();
  EXPECT_EQ(m.PercentLine(), "100 done");
}

}  // namespace
}  // namespace plr::report
