#include "platform/report/runtime/designer_model.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <thread>

#include "platform/report/designer/designer_window.h"
#include "platform/report/render/render.h"
#include "platform/report/runtime/design_file.h"
#include "platform/report/runtime/tests/fixture.h"
#include "platform/report/tests/test_util.h"

namespace plr::report::runtime {
namespace {

using report::testing::TempDir;
using testing::FillSmall;
using testing::TableReport;

// What the canvas does when the user adds a band, drags a field onto it, sets its picture, saves
// and previews.
TEST(Designer, AddBandDragFieldSetPictureSaveAndPreview) {
  TempDir dir;
  TableReport r;
  FillSmall(r);
  r.REPORTTYPE = "Items";
  r.REPORTNAME = "My items";
  r.FILENAME = (dir / "mine.prd").string();
  DesignerModel m(r);
  ASSERT_EQ(m.fields().size(), 5u);
  EXPECT_EQ(m.fields()[2].caption, "Quantity");

  const int band = m.AddBand(BandType::kDetail, 200);
  ASSERT_EQ(band, 0);
  EXPECT_EQ(m.AddBand(BandType::kDetail), -1);
  EXPECT_EQ(m.error(), "The report has a detail band already.");
  ASSERT_EQ(m.DropField("IT:Item", band, 100, 0), 0);
  ASSERT_EQ(m.DropField("IT:Qty", band, 2000, 0), 1);
  EXPECT_EQ(m.design().bands[0].objects[1].picture, "@n-10.2");
  EXPECT_EQ(m.DropField("IT:Colour", band, 0, 0), -1);
  EXPECT_EQ(m.error(), "\"IT:Colour\" is not a field of this report.");
  EXPECT_TRUE(m.SetPicture("@n-10.0"));
  EXPECT_FALSE(m.SetPicture("@q9"));
  EXPECT_TRUE(m.MoveTo(2500, 10));
  EXPECT_TRUE(m.Resize(1000, 180));
  EXPECT_FALSE(m.SetFilter("IT:Qty >"));
  EXPECT_TRUE(m.SetFilter("IT:Qty >= 5"));
  EXPECT_FALSE(m.SetOrder("+IT:Size"));
  EXPECT_TRUE(m.SetOrder("-IT:Qty"));
  EXPECT_TRUE(m.dirty());

  EXPECT_TRUE(m.Save());
  EXPECT_FALSE(m.dirty());
  const Design saved = LoadDesignFile(dir / "mine.prd");
  EXPECT_EQ(saved, m.design());
  EXPECT_EQ(saved.reportType, "Items");
  EXPECT_EQ(saved.bands[0].objects[1].picture, "@n-10.0");
  EXPECT_EQ(saved.bands[0].objects[1].at, (Rect{2500, 10, 1000, 180}));

  core::PageList shown;
  m.SetPreviewer([&](const core::PageList& pages) { shown = pages; });
  const auto pages = m.Preview();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(shown, pages);
  const std::string dump = DumpPages(pages);
  // Filtered (quantity 5 and more), ordered by quantity descending, shown through the new picture.
  const auto washer = dump.find("\"WASHER\""), nut = dump.find("\"NUT\""), pipe = dump.find("\"PIPE1\"");
  ASSERT_NE(washer, std::string::npos);
  EXPECT_LT(washer, nut);
  EXPECT_LT(nut, pipe);
  EXPECT_EQ(dump.find("\"PIPE2\""), std::string::npos);
  EXPECT_NE(dump.find("\"100\""), std::string::npos);
}

TEST(Designer, UndoAndRedoWalkTheHistory) {
  TableReport r;
  DesignerModel m(r);
  const Design empty = m.design();
  m.AddBand(BandType::kDetail);
  m.DropField("IT:Item", 0, 0, 0);
  const Design withField = m.design();
  m.SetPicture("@s4");
  EXPECT_TRUE(m.Undo());
  EXPECT_EQ(m.design(), withField);
  EXPECT_TRUE(m.Undo());
  EXPECT_TRUE(m.Undo());
  EXPECT_EQ(m.design(), empty);
  EXPECT_FALSE(m.Undo());
  EXPECT_TRUE(m.Redo());
  EXPECT_TRUE(m.Redo());
  EXPECT_EQ(m.design(), withField);
  m.AddText(0, 0, 0, "new");  // a new change ends the redo history
  EXPECT_FALSE(m.CanRedo());
  // A group brings its header and footer, in printing order around the detail.
  EXPECT_EQ(m.AddGroup("Category", "IT:Category"), 0);
  ASSERT_EQ(m.design().bands.size(), 3u);
  EXPECT_EQ(m.design().bands[0].type, BandType::kGroupHeader);
  EXPECT_EQ(m.design().bands[1].type, BandType::kDetail);
  EXPECT_EQ(m.design().bands[2].type, BandType::kGroupFooter);
  EXPECT_EQ(m.AddGroup("Bad", "IT:Nope"), -1);
}

TEST(Designer, OneDesignerPerProcess) {
  testing::EnsureApp();
  TableReport first, second;
  int inner = -1;
  std::thread::id seen;
  SetDesignerHost([&](RuntimeReport&) {
    // While this designer is open, a request from another thread is refused at once.
    std::thread other([&] { inner = second.EditPage(); });
    other.join();
    seen = std::this_thread::get_id();
    return 1;
  });
  EXPECT_EQ(first.EditPage(), 1);
  EXPECT_EQ(inner, 2);
  EXPECT_EQ(seen, std::this_thread::get_id());
  SetDesignerHost({});
}

// The canvas turns a drop and a mouse drag into the model's operations.
TEST(Designer, CanvasDropAndDragAreModelOperations) {
  testing::EnsureApp();
  TableReport r;
  DesignerModel m(r);
  m.AddBand(BandType::kDetail, 300);
  designer::DesignerWindow window(m);
  window.show();
  QApplication::processEvents();
  QWidget* canvas = window.canvas();
  // Band strip 18 pixels below the top margin of 8; 96 pixels to the inch.
  QMimeData mime;
  mime.setData("application/x-plr-report-field", "IT:Qty");
  QDropEvent drop(QPointF(8 + 96, 8 + 18 + 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  static_cast<QObject*>(canvas)->event(&drop);  // delivered as the drag manager delivers it
  ASSERT_EQ(m.design().bands[0].objects.size(), 1u);
  const DesignObject dropped = m.design().bands[0].objects[0];
  EXPECT_EQ(dropped.text, "IT:Qty");
  EXPECT_EQ(dropped.picture, "@n-10.2");
  EXPECT_EQ(dropped.at.x, 1000);
  EXPECT_EQ(dropped.at.y, 52);
  // Press inside the object, release 48 pixels (half an inch) to the right.
  const QPointF inside(8 + 96 + 10, 8 + 18 + 5 + 8);
  QMouseEvent press(QEvent::MouseButtonPress, inside, inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &press);
  EXPECT_EQ(m.selection(), (Selection{0, 0}));
  const QPointF to = inside + QPointF(48, 0);
  QMouseEvent release(QEvent::MouseButtonRelease, to, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &release);
  EXPECT_EQ(m.design().bands[0].objects[0].at.x, 1500);
  EXPECT_TRUE(m.Undo());
  EXPECT_EQ(m.design().bands[0].objects[0].at.x, 1000);
}

// "Add Text" puts the text where no object lies, and the window's title marks unsaved changes until
// Save (the toolbar's) writes them.
TEST(Designer, AddTextFindsAFreePlaceAndSaveClearsTheTitlesMark) {
  testing::EnsureApp();
  TempDir dir;
  TableReport r;
  r.REPORTNAME = "Stock";
  r.FILENAME = (dir / "stock.prd").string();
  DesignerModel m(r);
  m.SetName("Stock");
  const int band = m.AddBand(BandType::kDetail, 200);
  ASSERT_GE(m.DropField("IT:Item", band, 0, 0), 0);
  auto overlap = [](const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  };
  // A page's width of texts: each lands beside the others, none on another; the band grows for
  // the ones that find no room in it.
  for (int i = 0; i < 20; ++i) ASSERT_GE(m.AddTextWhereFree(band, "Note " + std::to_string(i)), 0);
  const auto& objects = m.design().bands[0].objects;
  ASSERT_EQ(objects.size(), 21u);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    for (std::size_t j = i + 1; j < objects.size(); ++j)
      EXPECT_FALSE(overlap(objects[i].at, objects[j].at)) << i << " and " << j;
    EXPECT_LE(objects[i].at.y + objects[i].at.height, m.design().bands[0].height) << i;
  }
  EXPECT_GT(m.design().bands[0].height, 200);
  EXPECT_TRUE(m.Undo());  // the last text and the band's growth go back as one change
  EXPECT_EQ(m.design().bands[0].objects.size(), 20u);

  designer::DesignerWindow window(m);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.windowTitle(), "Report Designer - Stock *");
  QAction* save = nullptr;
  for (QAction* a : window.findChildren<QAction*>()) {
    if (a->text() == "Save") save = a;
  }
  ASSERT_NE(save, nullptr);
  save->trigger();
  EXPECT_FALSE(m.dirty());
  EXPECT_EQ(window.windowTitle(), "Report Designer - Stock");
  EXPECT_TRUE(std::filesystem::exists(dir / "stock.prd"));
}

TEST(Designer, CanvasPictureOfFourFieldsAndAGroup) {
  testing::EnsureApp();
  TableReport r;
  FillSmall(r);
  r.REPORTNAME = "Items by Category";
  DesignerModel m(r);
  m.SetName("Items by Category");
  m.AddBand(BandType::kPageHeader, 300);
  m.AddText(0, 0, 0, "Items by Category");
  m.SetFont({"Arial", 12, kFontBold, core::kNoColour});
  m.AddBand(BandType::kDetail, 200);
  const int detail = 1;
  m.DropField("IT:Item", detail, 200, 0);
  m.DropField("IT:Category", detail, 1200, 0);
  m.DropField("IT:Qty", detail, 2400, 0);
  m.DropField("IT:Price", detail, 3400, 0);
  m.AddGroup("Category", "IT:Category");
  m.DropField("IT:Category", 1, 0, 0);
  m.SetFont({"Arial", 9, kFontBold, core::kNoColour});
  const int footer = 3;
  m.AddExpression(footer, 3400, 0, "IT:Price", "@n-12.2");
  m.SetTotal(TotalKind::kSum);
  m.SetColours(0x000080, core::kNoColour);
  m.SetOrder("+IT:Category,+IT:Item");
  designer::DesignerWindow window(m);
  window.resize(1000, 520);
  m.Select(detail + 1, 2);
  const QImage shot = window.grab().toImage();
  const std::string out = std::string(PLR_RUNTIME_OUT_DIR) + "/designer.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(out)));
  const auto pages = m.Preview();
  ASSERT_EQ(pages.size(), 1u);
  const QImage page = RenderPageImage(ReadPageFile(pages[0]), 96);
  ASSERT_TRUE(page.save(QString::fromStdString(std::string(PLR_RUNTIME_OUT_DIR) + "/designer_preview.png")));
}

// Esc closes the designer from the field list and from the filter entry: at once when nothing
// changed; a changed design asks "Save the changes to this report?" first, and Cancel keeps the
// window open, No closes it without writing, Yes saves and closes.
TEST(Designer, EscClosesAndAsksToSaveAChangedDesign) {
  testing::EnsureApp();
  struct Case {
    const char* name;
    bool changed;
    QMessageBox::StandardButton answer;  // NoButton: no question expected
    bool closes, saved;
  };
  const Case cases[] = {
      {"unchanged", false, QMessageBox::NoButton, true, false},
      {"changed, Cancel", true, QMessageBox::Cancel, false, false},
      {"changed, No", true, QMessageBox::No, true, false},
      {"changed, Yes", true, QMessageBox::Yes, true, true},
  };
  for (const bool onFilter : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (onFilter ? " (filter entry)" : " (field list)"));
      TempDir dir;
      TableReport r;
      r.REPORTNAME = "Stock";
      r.FILENAME = (dir / "stock.prd").string();
      DesignerModel m(r);
      if (c.changed) m.AddBand(BandType::kDetail, 200);
      designer::DesignerWindow window(m);
      window.show();
      window.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      QWidget* focus = onFilter ? static_cast<QWidget*>(window.findChild<QLineEdit*>())
                                : static_cast<QWidget*>(window.findChild<QListWidget*>());
      ASSERT_NE(focus, nullptr);
      focus->setFocus();
      QString asked;
      if (c.answer != QMessageBox::NoButton) {
        QTimer::singleShot(0, [&] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (box == nullptr) return;
          asked = box->text();
          QTest::mouseClick(box->button(c.answer), Qt::LeftButton);
        });
      }
      QTest::keyClick(focus, Qt::Key_Escape);
      QApplication::processEvents();
      EXPECT_EQ(asked, c.answer != QMessageBox::NoButton ? "Save the changes to this report?" : "");
      EXPECT_EQ(window.isVisible(), !c.closes);
      EXPECT_EQ(std::filesystem::exists(dir / "stock.prd"), c.saved);
      window.hide();
    }
  }
}

}  // namespace
}  // namespace plr::report::runtime
