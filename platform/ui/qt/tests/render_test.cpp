// The sample module shown by the Qt renderer (offscreen): every window is grabbed to a PNG in the
// build folder and checked not to be blank; widgets follow the model and the model takes the input
// given through the widgets.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/text.h"
#include "platform/ui/qt/dialog_units.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/tests/sample_fixture.h"

namespace plr::ui::sample {
namespace {

// The application lives from before the first test to after the last, and goes before the
// program's static objects do (Qt's input devices, made by the synthetic events, need that).
class QtApplication : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[12] = "ui_qt_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

void App() {
  ASSERT_NE(QApplication::instance(), nullptr);
}

// Shows a window of a test's own on `renderer` without putting it on the screen.
void OpenHidden(qt::QtRenderer& renderer, Window& w) {
  w.BindRemaining();
  w.Display();
  renderer.SetShowWindows(false);
  renderer.Opened(w);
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

// A double click of the mouse on a row opens it as Enter does: the click before it selects the row
// (and refreshes the list), then the double click changes it.
TEST_F(Render, ADoubleClickOnARowOpensIt) {
  QTableView* view = nullptr;
  QPoint at;
  driver_.In("BrowseSample")
      .Do(
          [&](Window& w) {
            view = static_cast<QTableView*>(renderer_.ControlWidget(w, w.Id("?Browse:1")));
            ASSERT_NE(view, nullptr);
            at = view->visualRect(view->model()->index(1, 1)).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
          },
          "click the second row")
      .Do([&](Window&) { QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at); },
          "double-click the second row");
  driver_.In("UpdateSample")
      .Do([](Window& w) { EXPECT_EQ(core::Clip(w.Ctl(w.Id("?SAM:Code")).screen), "NUT"); }, "the row's form")
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("BrowseSample").Press("?Close").ExpectClose(1);
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// A mouse click on a row tells the list's selection event which column it landed in (lists that
// act on a click in one column, such as a tag column, read it).
TEST_F(Render, ARowClickSaysWhichColumnItLandedIn) {
  driver_.In("BrowseSample")
      .Do(
          [&](Window& w) {
            auto* view = static_cast<QTableView*>(renderer_.ControlWidget(w, w.Id("?Browse:1")));
            ASSERT_NE(view, nullptr);
            for (int column : {1, 0}) {
              SCOPED_TRACE(column);
              QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                view->visualRect(view->model()->index(1, column)).center());
              ASSERT_FALSE(w.pending().empty());
              const Event& e = w.pending().back();
              EXPECT_EQ(e.kind, EventKind::kNewSelection);
              EXPECT_EQ(e.row, 2);
              EXPECT_EQ(e.column, column + 1);
              EXPECT_EQ(BaseKey(e.key), key::kMouseLeft);
            }
          },
          "click the second row's second and first column")
      .In("BrowseSample")
      .Press("?Close")
      .ExpectClose(1);
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// A row dragged with the left button held: nothing starts before the desktop's start distance;
// past it the renderer starts a drag of the row pressed. Dropped on a list that accepts what it
// carries (here the list itself), the drop reaches the model as the drag from the row pressed and the
// drop on the row under the mouse, with Ctrl when it is held; the same drag said to come from
// another window is refused and reaches nothing.
TEST_F(Render, ARowDraggedOntoAListThatAcceptsItReachesTheModel) {
  QTableView* view = nullptr;
  auto carried = std::make_shared<QMimeData>();
  driver_.In("BrowseSample")
      .Do(
          [&](Window& w) {
            view = static_cast<QTableView*>(renderer_.ControlWidget(w, w.Id("?Browse:1")));
            ASSERT_NE(view, nullptr);
            QTest::mousePress(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(view->model()->index(1, 1)).center());
          },
          "press on the second row")
      .Do(
          [&](Window&) {
            const QPoint at = view->visualRect(view->model()->index(1, 1)).center();
            QTest::mouseMove(view->viewport(), at + QPoint(1, 1));
            EXPECT_TRUE(view->findChildren<QDrag*>().empty()) << "dragged too soon";
            const QPoint to = at + QPoint(0, QApplication::startDragDistance() + 2);
            QTest::mouseMove(view->viewport(), to);
            const QList<QDrag*> drags = view->findChildren<QDrag*>();
            ASSERT_EQ(drags.size(), 1);
            for (const QString& format : drags.back()->mimeData()->formats()) {
              carried->setData(format, drags.back()->mimeData()->data(format));
            }
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
          },
          "move the mouse with the button held")
      .Do(
          [&](Window& w) {
            const QPoint over = view->visualRect(view->model()->index(2, 1)).center();
            const Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction;
            // The same drag from another window: refused.
            QMimeData foreign;
            for (const QString& format : carried->formats()) {
              QByteArray data = carried->data(format);
              foreign.setData(format, "1:2" + data.mid(data.indexOf('\n')));
            }
            QDragEnterEvent refused(over, offered, &foreign, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &refused);
            EXPECT_FALSE(refused.isAccepted());
            QDropEvent lost(over, offered, &foreign, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &lost);
            EXPECT_TRUE(w.pending().empty());
            // The drag itself, with Ctrl held.
            QDragEnterEvent enter(over, offered, carried.get(), Qt::LeftButton, Qt::ControlModifier);
            QApplication::sendEvent(view->viewport(), &enter);
            EXPECT_TRUE(enter.isAccepted());
            EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
            QDropEvent drop(over, offered, carried.get(), Qt::NoButton, Qt::ControlModifier);
            QApplication::sendEvent(view->viewport(), &drop);
            EXPECT_TRUE(drop.isAccepted());
            std::vector<Event> events(w.pending().begin(), w.pending().end());
            ASSERT_GE(events.size(), 2u);
            const Event& dragged = events[events.size() - 2];
            EXPECT_EQ(dragged.kind, EventKind::kDrag);
            EXPECT_EQ(dragged.row, 2);
            EXPECT_EQ(dragged.dragId, "Part");
            const Event& dropped = events.back();
            EXPECT_EQ(dropped.kind, EventKind::kDrop);
            EXPECT_EQ(dropped.control, w.Id("?Browse:1"));
            EXPECT_EQ(dropped.sourceControl, w.Id("?Browse:1"));
            EXPECT_EQ(dropped.row, 3);
            EXPECT_EQ(dropped.key & kModMask, kCtrlMod);
          },
          "drop on the third row")
      .In("BrowseSample")
      .Press("?Close")
      .ExpectClose(1);
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// The user resizes a shown window (the window system changes the top widget's size): once the
// resizing pauses the model takes the size, in one Sized event for a whole drag, the window's resizer
// lays it out and the widgets follow: the list grows, the buttons at the bottom right keep to the
// window's corner. A size the window gives itself is not reported back; a maximised window says
// so, and a window of fixed size keeps its size.
TEST_F(Render, TheUserResizingAWindowLaysItOutAnew) {
  renderer_.SetShowWindows(true);
  // How long the renderer waits for a resizing to pause before the model takes the size.
  constexpr int kPauseMs = 300;
  renderer_.SetUserSizeDelay(kPauseMs);
  QWidget* top = nullptr;
  Rect designed;
  QSize start;
  QRect listBefore, helpBefore;
  int sizedEvents = 0;
  auto widget = [this](Window& w, const char* equate) { return renderer_.ControlWidget(w, w.Id(equate)); };
  // Waits until the model has an event (the resizing reported); false when none came.
  auto reported = [](Window& w) { return QTest::qWaitFor([&w] { return w.HasEvents(); }, 5000); };
  auto pixels = [&top](const Rect& r) {
    const qt::DialogUnits du = qt::DialogUnitsOf(top->font());
    return QSize(static_cast<int>(std::lround(r.width * du.x)),
                 static_cast<int>(std::lround(r.height * du.y)));
  };
  driver_.In("BrowseSample")
      .Do(
          [&](Window& w) {
            top = renderer_.WindowWidget(w);
            ASSERT_NE(top, nullptr);
            ASSERT_TRUE(top->isVisible());
            designed = w.at;
            start = top->size();
            EXPECT_EQ(start, pixels(designed));
            listBefore = widget(w, "?Browse:1")->geometry();
            helpBefore = widget(w, "?Help")->geometry();
            // Each step's resize event reaches the window at once; what it posts is delivered, but
            // no timer runs between two steps, however long one takes on a busy machine: the drag
            // ends only when the event loop next runs (waiting for the report below).
            for (int step = 1; step <= 10; ++step) {
              top->resize(start + QSize(30 * step, 20 * step));
              ASSERT_EQ(top->size(), start + QSize(30 * step, 20 * step));
              QCoreApplication::sendPostedEvents();
              EXPECT_FALSE(w.HasEvents()) << "the drag ended at step " << step;
            }
            ASSERT_TRUE(reported(w));
            for (const Event& e : w.pending()) sizedEvents += e.kind == EventKind::kSized ? 1 : 0;
          },
          "drag the window's corner 300 by 200 pixels")
      .Do([&](Window& w) {
        EXPECT_EQ(sizedEvents, 1);
        EXPECT_FALSE(w.maximized);
        EXPECT_EQ(top->size(), start + QSize(300, 200));  // the widget keeps the size the user gave it
        EXPECT_NEAR(pixels(w.at).width(), top->width(), 2);
        EXPECT_NEAR(pixels(w.at).height(), top->height(), 2);
        // The model: the list takes the growth, the bottom right buttons move with the corner.
        const int dx = w.at.width - designed.width, dy = w.at.height - designed.height;
        EXPECT_EQ(w.Ctl("?Browse:1").at.width, 348 + dx);
        EXPECT_EQ(w.Ctl("?Browse:1").at.height, 160 + dy);
        EXPECT_EQ(w.Ctl("?Help").at.x, 306 + dx);
        EXPECT_EQ(w.Ctl("?Help").at.y, 206 + dy);
        EXPECT_EQ(w.Ctl("?Select:2").at.x, 6);
        // The widgets follow.
        const QRect list = widget(w, "?Browse:1")->geometry();
        EXPECT_NEAR(list.width() - listBefore.width(), 300, 3);
        EXPECT_NEAR(list.height() - listBefore.height(), 200, 3);
        const QRect help = widget(w, "?Help")->geometry();
        EXPECT_TRUE(top->rect().contains(help));
        EXPECT_NEAR(top->width() - help.right(), start.width() - helpBefore.right(), 3);
        EXPECT_NEAR(top->height() - help.bottom(), start.height() - helpBefore.bottom(), 3);
      })
      .Do(
          [&](Window& w) {
            w.at.width = designed.width + 40;
            w.at.height = designed.height + 10;
            w.Post(EventKind::kSized);
          },
          "the window sizes itself")
      .Do([&](Window& w) {
        EXPECT_EQ(top->size(), pixels(w.at));
        QTest::qWait(kPauseMs + 300);  // longer than the renderer waits for a resizing to pause
        EXPECT_FALSE(w.HasEvents());
        EXPECT_EQ(w.at.width, designed.width + 40);
        EXPECT_EQ(w.Ctl("?Browse:1").at.width, 348 + 40);
      })
      .Do(
          [&](Window& w) {
            top->showMaximized();
            ASSERT_TRUE(reported(w));
          },
          "maximise the window")
      .Do([&](Window& w) {
        EXPECT_TRUE(w.maximized);
        EXPECT_GT(w.at.width, designed.width + 40);
        EXPECT_EQ(w.Ctl("?Browse:1").at.width, 348 + w.at.width - designed.width);
        EXPECT_TRUE(top->rect().contains(widget(w, "?Help")->geometry()));
        top->showNormal();
        ASSERT_TRUE(reported(w));
      })
      .Do([&](Window& w) {
        EXPECT_FALSE(w.maximized);
        EXPECT_EQ(w.at.width, designed.width + 40);
      })
      .Press("?Change");
  driver_.In("UpdateSample")
      .Do(
          [&](Window& w) {
            QWidget* form = renderer_.WindowWidget(w);
            ASSERT_NE(form, nullptr);
            const QSize fixed = form->size();
            form->resize(fixed + QSize(200, 100));
            QTest::qWait(kPauseMs + 300);
            EXPECT_EQ(form->size(), fixed);
            EXPECT_FALSE(w.HasEvents());
          },
          "try to resize the form")
      .Press("?Cancel")
      .ExpectClose(2);
  driver_.In("BrowseSample").Press("?Close").ExpectClose(1);
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// A window opens where the model places it (the start position), and where the user moves it
// reaches the model, which the window manager stores under the procedure's name at close; with
// kept positions on, the next opening is there.
TEST_F(Render, TheWindowOpensAtItsPositionAndKeepsWhereTheUserMovedIt) {
  renderer_.SetShowWindows(true);
  env_.options.startX = 40;
  env_.options.startY = 30;
  QPoint movedTo;
  auto unitsOf = [](QWidget* top) { return qt::DialogUnitsOf(top->font()); };
  driver_.In("BrowseSample")
      .Do(
          [&](Window& w) {
            QWidget* top = renderer_.WindowWidget(w);
            ASSERT_NE(top, nullptr);
            const qt::DialogUnits du = unitsOf(top);
            EXPECT_EQ(top->pos(), QPoint(static_cast<int>(std::lround(40 * du.x)),
                                         static_cast<int>(std::lround(30 * du.y))));
            movedTo = top->pos() + QPoint(150, 90);
            top->move(movedTo);
            ASSERT_TRUE(QTest::qWaitFor([&w] { return w.at.x != 40; }, 5000));
            EXPECT_NEAR(w.at.x * du.x, movedTo.x(), du.x);
            EXPECT_NEAR(w.at.y * du.y, movedTo.y(), du.y);
            EXPECT_FALSE(w.HasEvents());  // a move asks nothing of the procedure
          },
          "drag the window 150 by 90 pixels")
      .Press("?Close")
      .ExpectClose(1);
  BrowseSample();
  const long keptX = env_.settings->GetLong("BrowseSample", "XPos", 0);
  const long keptY = env_.settings->GetLong("BrowseSample", "YPos", 0);
  EXPECT_GT(keptX, 40);
  EXPECT_GT(keptY, 30);

  env_.options.preserveWindowLocations = true;
  driver_.In("BrowseSample")
      .Do([&](Window& w) {
        EXPECT_EQ(w.at.x, keptX);
        EXPECT_EQ(w.at.y, keptY);
        QWidget* top = renderer_.WindowWidget(w);
        ASSERT_NE(top, nullptr);
        EXPECT_NEAR(top->x(), movedTo.x(), unitsOf(top).x);
        EXPECT_NEAR(top->y(), movedTo.y(), unitsOf(top).y);
      })
      .Press("?Close")
      .ExpectClose(1);
  BrowseSample();
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
}

// Edit controls shown by the renderer on their own (no procedure): the test plays the procedure.
constexpr const char* kEditWindow = R"(
window EditSample "Edit" at(0,0,220,130)
  entry ?Name use(LOC:Name) at(8,8,100,10) picture(@s40)
  spin ?Count use(LOC:Count) at(8,22,40,10) range(0,99)
  combo ?Kind use(LOC:Kind) at(8,36,100,10) from(Bolt|Nut)
  text ?Notes use(LOC:Notes) at(8,50,150,40)
  list ?Lines at(8,92,100,30) format("40L(2)|M~Line~@s10@")
  button ?OK "OK" at(160,108,45,14)
end
)";

class EditWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    w_.BindRemaining();
    w_.Display();
    renderer_.SetShowWindows(false);
    renderer_.Opened(w_);
  }
  void TearDown() override { renderer_.Closed(w_, 0); }
  QWidget* Widget(const char* equate) { return renderer_.ControlWidget(w_, w_.Id(equate)); }
  // The line edit that holds the text of an entry, spin box or combo.
  QLineEdit* LineOf(const char* equate) {
    QWidget* widget = Widget(equate);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) return line;
    return widget ? widget->findChild<QLineEdit*>() : nullptr;
  }
  std::vector<Event> TakeEvents() {
    std::vector<Event> events;
    while (w_.HasEvents()) events.push_back(w_.Take());
    return events;
  }

  ResourceFile defs_ = ResourceFile::Parse(kEditWindow, "edit.win");
  Window w_{defs_.Get("EditSample")};
  qt::QtRenderer renderer_;
};

TEST_F(EditWidgets, SelectionsGoBothWaysBetweenWidgetsAndTheModel) {
  // Characters, not UTF-16 units: the bolt is one character of two units.
  const QString typed = QString::fromUtf8("Größe 🔩 M8");
  for (const char* equate : {"?Name", "?Kind"}) {
    SCOPED_TRACE(equate);
    QLineEdit* line = LineOf(equate);
    ASSERT_NE(line, nullptr);
    Control& c = w_.Ctl(equate);
    line->clear();
    line->insert(typed);  // typing: the control shows it before it is accepted
    EXPECT_EQ(c.screen, "Größe 🔩 M8");
    line->setSelection(9, 2);  // "M8"
    EXPECT_EQ(c.selStart, 9);
    EXPECT_EQ(c.selEnd, 10);
    line->setCursorPosition(5);
    EXPECT_EQ(c.selStart, 6);
    EXPECT_EQ(c.selEnd, 0);

    // What the edit menu's Cut does with "🔩 M8" selected: new text, cursor where the cut was.
    line->setSelection(6, 5);
    EXPECT_EQ(c.selStart, 7);
    EXPECT_EQ(c.selEnd, 10);
    c.screen = "Größe ";
    c.selEnd = 0;
    renderer_.Changed(w_);
    EXPECT_EQ(line->text(), QString::fromUtf8("Größe "));
    EXPECT_FALSE(line->hasSelectedText());
    EXPECT_EQ(line->cursorPosition(), 6);
    // A selection the model makes shows in the widget.
    c.selStart = 2;
    c.selEnd = 4;
    renderer_.Changed(w_);
    EXPECT_EQ(line->selectedText(), QString::fromUtf8("röß"));
    EXPECT_EQ(c.selStart, 2);
    EXPECT_EQ(c.selEnd, 4);
  }

  // A spin box's text and a multi-line text report theirs too.
  QLineEdit* count = LineOf("?Count");
  ASSERT_NE(count, nullptr);
  count->selectAll();
  count->insert("42");
  EXPECT_EQ(w_.Ctl("?Count").screen, "42");
  count->setSelection(0, 1);
  EXPECT_EQ(w_.Ctl("?Count").selStart, 1);
  EXPECT_EQ(w_.Ctl("?Count").selEnd, 1);
  auto* notes = static_cast<QPlainTextEdit*>(Widget("?Notes"));
  notes->insertPlainText("one\ntwo");
  EXPECT_EQ(w_.Ctl("?Notes").screen, "one\ntwo");
  EXPECT_EQ(w_.Ctl("?Notes").selStart, 8);
  EXPECT_EQ(w_.Ctl("?Notes").selEnd, 0);

  // Typing alone posts nothing; Tab hands what was typed to the value (a spin without a picture
  // reads a number) and moves on.
  EXPECT_TRUE(TakeEvents().empty());
  auto* spin = static_cast<QSpinBox*>(Widget("?Count"));
  QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(spin, "17");
  EXPECT_EQ(w_.Ctl("?Count").screen, "17");
  EXPECT_TRUE(TakeEvents().empty());
  QTest::keyClick(spin, Qt::Key_Tab);
  EXPECT_EQ(core::ValueToString(w_.Value(w_.Id("?Count"))), "17");
  EXPECT_EQ(w_.focus(), w_.Id("?Kind"));
}

TEST_F(EditWidgets, EntriesOfferTheWindowsCompletionsForWhatIsTyped) {
  std::vector<std::pair<int, std::string>> asked;
  w_.completions = [&](int control, std::string_view prefix) {
    asked.emplace_back(control, std::string(prefix));
    return std::vector<std::string>{"Hex Bolt", "hex nut", "Washer"};
  };
  QLineEdit* name = LineOf("?Name");
  ASSERT_NE(name, nullptr);
  QCompleter* completer = name->completer();
  ASSERT_NE(completer, nullptr);
  name->setText("HE");
  emit name->textEdited("HE");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (std::pair<int, std::string>{w_.Id("?Name"), "HE"}));
  // The popup lists the values that start with the text, case ignored.
  QStringList shown;
  for (int row = 0; row < completer->completionModel()->rowCount(); ++row) {
    shown << completer->completionModel()->index(row, 0).data().toString();
  }
  EXPECT_EQ(shown, (QStringList{"Hex Bolt", "hex nut"}));
  completer->popup()->hide();

  // A window without completions offers nothing.
  w_.completions = nullptr;
  emit name->textEdited("H");
  EXPECT_EQ(completer->completionModel()->rowCount(), 0);
}

TEST_F(EditWidgets, RightClicksOnEditControlsGoToTheModel) {
  w_.Alert(key::kMouseRight);
  for (const char* equate : {"?Name", "?Count", "?Kind"}) {
    SCOPED_TRACE(equate);
    QLineEdit* line = LineOf(equate);
    ASSERT_NE(line, nullptr);
    // Over the text (the line edit inside a spin box or combo) and over the control's own parts.
    for (QWidget* target : {static_cast<QWidget*>(line), Widget(equate)}) {
      QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(3, 3), target->mapToGlobal(QPoint(3, 3)));
      QApplication::sendEvent(target, &click);
      const std::vector<Event> events = TakeEvents();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].kind, EventKind::kAlertKey);
      EXPECT_EQ(events[0].key, key::kMouseRight);
      EXPECT_EQ(events[0].control, w_.Id(equate));
      // The model's edit menu works on the control with the focus.
      EXPECT_EQ(w_.focus(), w_.Id(equate));
    }
  }
}

TEST_F(EditWidgets, EnterInAMultiLineTextBreaksTheLineWhenTheModelGivesItBack) {
  const int notes = w_.Id("?Notes");
  w_.Alert(notes, key::kEnter);
  auto* text = static_cast<QPlainTextEdit*>(Widget("?Notes"));
  text->insertPlainText("first second");
  QTextCursor cursor = text->textCursor();
  cursor.setPosition(5);
  text->setTextCursor(cursor);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(text, &enter);
  EXPECT_EQ(text->toPlainText(), "first second");  // Enter is the procedure's
  std::vector<Event> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, EventKind::kAlertKey);
  EXPECT_EQ(events[0].key, key::kEnter);
  // The procedure gives it back as Shift+Enter: a line break where the cursor is.
  w_.UserPressKey(kShiftMod | key::kEnter);
  renderer_.Changed(w_);
  EXPECT_EQ(text->toPlainText(), "first\n second");
  EXPECT_EQ(w_.Ctl(notes).screen, "first\n second");
  EXPECT_EQ(w_.Ctl(notes).selStart, 7);
  // Shift+Enter typed by the user does the same at once; leaving the text with Tab keeps it all.
  QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(text->toPlainText(), "first\n\n second");
  QTest::keyClick(text, Qt::Key_Tab);
  EXPECT_EQ(core::ValueToString(w_.Value(notes)), "first\n\n second");
  EXPECT_EQ(w_.focus(), w_.Id("?Lines"));
}

// The widget follows the model's window size and position after it opened.
TEST(WindowGeometry, AWindowResizedOrMovedByTheModelIsResizedOnScreen) {
  App();
  const ResourceFile defs = ResourceFile::Parse(
      "window Wide \"Wide\" at(0,0,200,100)\n"
      "  button ?OK \"OK\" at(150,80,45,14)\n"
      "end\n",
      "wide.win");
  Window w(defs.Get("Wide"));
  qt::QtRenderer renderer;
  OpenHidden(renderer, w);
  QWidget* top = renderer.WindowWidget(w);
  ASSERT_NE(top, nullptr);
  const int narrow = top->width();
  const int height = top->height();
  w.at.width = 400;
  renderer.Changed(w);
  EXPECT_NEAR(top->width(), 2 * narrow, 1);
  EXPECT_EQ(top->height(), height);
  w.at.height = 150;
  w.at.x = 40;
  w.at.y = 30;
  renderer.Changed(w);
  EXPECT_NEAR(top->height(), height * 3 / 2, 1);
  EXPECT_NEAR(top->x(), narrow / 5, 1);  // 40 of the window's 200 units
  EXPECT_GT(top->y(), 0);
  renderer.Closed(w, 0);
}

// Buttons that name an icon show it (from the desktop theme or the copy shipped with the renderer);
// the text stays beside it when it fits and is always the tip.
TEST(IconButtons, ButtonsShowTheIconTheyNameWithTheirTextAsTip) {
  App();
  const ResourceFile defs = ResourceFile::Parse(
      "window Icons \"Icons\" at(0,0,200,60)\n"
      "  button ?Lookup \"...\" icon(\"Lookup.ico\") at(4,4,12,12)\n"
      "  button ?SendTo \"Send To...\" icon(\"sendto.ico\") at(20,4,70,14) tip(\"Send List Contents "
      "To...\")\n"
      "  button ?Map \"Map\" icon(\"map.ico\") at(94,4,24,12)\n"
      "  button ?Training \"Play training video\" icon(\"Training.ico\") at(4,20,14,14)\n"
      "  button ?Restore \"Restore\" icon(\"refresh.ico\") at(20,20,14,14)\n"
      "  button ?Plain \"Plain\" at(40,20,45,14)\n"
      "end\n",
      "icons.win");
  Window w(defs.Get("Icons"));
  qt::QtRenderer renderer;
  OpenHidden(renderer, w);
  struct Case {
    const char* equate;
    const char* text;  // shown beside the icon
    const char* tip;
  };
  for (const Case& c : {Case{"?Lookup", "", "..."}, Case{"?SendTo", "Send To...", "Send List Contents To..."},
                        Case{"?Map", "", "Map"}, Case{"?Training", "", "Play training video"},
                        Case{"?Restore", "", "Restore"}}) {
    SCOPED_TRACE(c.equate);
    auto* b = static_cast<QPushButton*>(renderer.ControlWidget(w, w.Id(c.equate)));
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(b->icon().isNull());
    const QImage image = b->icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(Colours(image), 1) << "an empty icon";
    EXPECT_EQ(b->text().toStdString(), c.text);
    EXPECT_EQ(b->toolTip().toStdString(), c.tip);
  }
  auto* plain = static_cast<QPushButton*>(renderer.ControlWidget(w, w.Id("?Plain")));
  EXPECT_TRUE(plain->icon().isNull());
  EXPECT_EQ(plain->text(), "Plain");
  renderer.Closed(w, 0);
}

// The check boxes of tag columns and fill states, and the fill-state legend's images, are the
// pictures shipped with the renderer, whatever the desktop has.
TEST(ShippedMarks, TagAndFillIconsAndLegendImagesComeFromTheRenderersResources) {
  App();
  const ResourceFile defs = ResourceFile::Parse(
      "window Marks \"Marks\" at(0,0,200,80)\n"
      "  image ?Full at(4,4,10,10) image(\"FULL.ICO\")\n"
      "  image ?Partial at(4,16,10,10) image(\"partial.ICO\")\n"
      "  list ?Rows at(20,4,170,70) format(\"10L(2)|MI@s1@60L(2)|M~Ticket No.~@s10@\")\n"
      "end\n",
      "marks.win");
  Window w(defs.Get("Marks"));
  RowList rows;
  for (int icon : {1, 2, 3, 4}) {
    ListRow r;
    r.cells.resize(2);
    r.cells[0].icon = icon;
    r.cells[1].text = std::to_string(icon);
    rows.rows.push_back(r);
  }
  w.Ctl("?Rows").list = &rows;
  w.Ctl("?Rows").iconTable = {"", "~checkoff.ico", "~checkon.ico", "~full.ico", "~partial.ico"};
  qt::QtRenderer renderer;
  OpenHidden(renderer, w);
  auto shipped = [](const char* name, int size) {
    return QImage(QStringLiteral(":/plr/icons/%1-%2.png").arg(name).arg(size))
        .convertToFormat(QImage::Format_ARGB32);
  };
  ASSERT_FALSE(shipped("checkbox", 16).isNull());
  for (auto [equate, name] :
       {std::pair{"?Full", "checkbox-checked"}, std::pair{"?Partial", "checkbox-mixed"}}) {
    SCOPED_TRACE(equate);
    auto* label = static_cast<QLabel*>(renderer.ControlWidget(w, w.Id(equate)));
    ASSERT_NE(label, nullptr);
    const QPixmap pixmap = label->pixmap();
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), shipped(name, 24));
  }
  auto* view = static_cast<QTableView*>(renderer.ControlWidget(w, w.Id("?Rows")));
  ASSERT_NE(view, nullptr);
  const char* const kMarks[] = {"checkbox", "checkbox-checked", "checkbox-checked", "checkbox-mixed"};
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    const auto icon =
        qvariant_cast<QIcon>(view->model()->data(view->model()->index(row, 0), Qt::DecorationRole));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32), shipped(kMarks[row], 16));
  }
  renderer.Closed(w, 0);
}

// An image declared with scroll bars is a view at the control's place and size over its picture,
// which keeps its own size (or the width the model gives, in its proportions). The view goes where
// the model puts it, never past the picture's end, and the model takes where the view really is and
// where the user scrolls to. An image without scroll bars is its picture drawn to the control's size.
TEST(ScrolledImages, AViewOverAPictureLargerThanItScrolls) {
  App();
  const std::string file = std::string(PLR_UI_PNG_DIR) + "/scrolled_picture.png";
  QImage picture(300, 500, QImage::Format_RGB32);
  picture.fill(Qt::white);
  ASSERT_TRUE(picture.save(QString::fromStdString(file)));
  const ResourceFile defs = ResourceFile::Parse(
      "window Pictures \"Pictures\" at(0,0,200,120)\n"
      "  image ?Scrolled at(4,4,100,60) hscroll vscroll\n"
      "  image ?Tall at(110,4,40,60) vscroll\n"
      "  image ?Plain at(154,4,40,40)\n"
      "end\n",
      "pictures.win");
  Window w(defs.Get("Pictures"));
  for (const char* equate : {"?Scrolled", "?Tall", "?Plain"}) w.Ctl(equate).icon = file;
  qt::QtRenderer renderer;
  OpenHidden(renderer, w);
  QWidget* top = renderer.WindowWidget(w);
  top->setAttribute(Qt::WA_DontShowOnScreen, true);
  top->show();
  auto sync = [&] {
    renderer.Changed(w);
    QApplication::processEvents();  // the scroll bars show or hide themselves
  };
  sync();
  const qt::DialogUnits u = qt::DialogUnitsOf(top->font());
  auto px = [](double units) { return static_cast<int>(std::lround(units)); };
  auto* view = qobject_cast<QScrollArea*>(renderer.ControlWidget(w, w.Id("?Scrolled")));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->geometry(), QRect(px(4 * u.x), px(4 * u.y), px(100 * u.x), px(60 * u.y)));
  auto* page = static_cast<QLabel*>(view->widget());
  EXPECT_EQ(page->size(), QSize(300, 500));
  Control& c = w.Ctl("?Scrolled");
  c.imageWidth = 150;
  sync();
  EXPECT_NEAR(page->width(), 150 * u.x, 1);
  EXPECT_NEAR(page->height(), 150 * u.x * 5 / 3, 1);
  EXPECT_EQ(view->geometry().size(), QSize(px(100 * u.x), px(60 * u.y)));
  QScrollBar* down = view->verticalScrollBar();
  QScrollBar* across = view->horizontalScrollBar();
  c.scrollY = 30;
  sync();
  EXPECT_NEAR(down->value(), 30 * u.y, 1);
  EXPECT_EQ(c.scrollY, 30);
  c.scrollX = 100000;
  c.scrollY = 100000;
  sync();
  ASSERT_GT(down->maximum(), 0);
  ASSERT_GT(across->maximum(), 0);
  EXPECT_EQ(down->value(), down->maximum());
  EXPECT_EQ(across->value(), across->maximum());
  EXPECT_NEAR(c.scrollY, down->maximum() / u.y, 1);
  EXPECT_NEAR(c.scrollX, across->maximum() / u.x, 1);
  // A turn of the wheel up.
  const QPointF at(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
  QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &wheel);
  EXPECT_LT(down->value(), down->maximum());
  EXPECT_NEAR(c.scrollY, down->value() / u.y, 1);
  auto* tall = qobject_cast<QScrollArea*>(renderer.ControlWidget(w, w.Id("?Tall")));
  ASSERT_NE(tall, nullptr);
  EXPECT_EQ(tall->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(tall->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  auto* plain = qobject_cast<QLabel*>(renderer.ControlWidget(w, w.Id("?Plain")));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->hasScaledContents());
  EXPECT_EQ(plain->size(), QSize(px(40 * u.x), px(40 * u.y)));
  renderer.Closed(w, 0);
}

// A group of columns shares one heading ([...](w)|~Heading~): over columns without headings of their
// own it takes the header's one row, with no division between them; over columns with their own
// (the count list's "Current" and "Count" under "Quantity") the header gets a second row. A picture
// of both is saved to the build folder.
TEST(GroupedHeadings, AGroupsHeadingSpansItsColumns) {
  App();
  const ResourceFile defs = ResourceFile::Parse(
      "window Groups \"Groups\" at(0,0,300,150)\n"
      "  list ?Batches at(4,4,292,64) "
      "format(\"10L(2)|MI@s1@[17R(2)|MY@n_6@4L(2)|MY@s1@](27)|M~Batch~80L(2)|MY~Description~@s25@\")\n"
      "  list ?Counts at(4,76,292,64) "
      "format(\"60L(2)|M~Item ID~@s25@[46R(2)|M~Current~@n-15.4@46R(2)|M~Count~@n-15.4@](92)|M~Quantity~\")\n"
      "end\n",
      "groups.win");
  Window w(defs.Get("Groups"));
  RowList batches, counts;
  for (int i = 1; i <= 3; ++i) {
    ListRow b;
    b.cells.resize(4);
    b.cells[1].text = std::to_string(i);
    b.cells[2].text = i == 2 ? "R" : "";
    b.cells[3].text = "Batch " + std::to_string(i);
    batches.rows.push_back(b);
    ListRow c;
    c.cells.resize(3);
    c.cells[0].text = "BOLT-" + std::to_string(i);
    c.cells[1].text = std::to_string(i * 10);
    c.cells[2].text = std::to_string(i * 9);
    counts.rows.push_back(c);
  }
  w.Ctl("?Batches").list = &batches;
  w.Ctl("?Counts").list = &counts;
  qt::QtRenderer renderer;
  OpenHidden(renderer, w);
  const std::string path = std::string(PLR_UI_PNG_DIR) + "/grouped_headings.png";
  ASSERT_TRUE(renderer.Grab(w, path));
  auto header = [&](const char* equate) {
    auto* view = static_cast<QTableView*>(renderer.ControlWidget(w, w.Id(equate)));
    return view != nullptr ? view->horizontalHeader() : nullptr;
  };
  QHeaderView* one = header("?Batches");
  QHeaderView* two = header("?Counts");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_TRUE(one->isVisible());
  EXPECT_EQ(one->model()->headerData(1, Qt::Horizontal).toString(), "");  // the group heads the column
  EXPECT_GT(two->height(), one->height() * 3 / 2);                        // two rows
  // In the group's row there is no division between the grouped columns: the pixels at the border
  // of the id and the repeating column are those just before it; the border before the group has one.
  const QImage picture = one->grab().toImage();
  // Above and below the heading's text.
  auto column = [&](int x) {
    std::vector<QRgb> out;
    for (int y : {1, picture.height() - 3, picture.height() - 2}) out.push_back(picture.pixel(x, y));
    return out;
  };
  const int inside = one->sectionViewportPosition(2);
  EXPECT_EQ(column(inside - 1), column(inside - 4));
  const int before = one->sectionViewportPosition(1);
  EXPECT_NE(column(before - 1), column(before - 4));
  renderer.Closed(w, 0);
}

// A date spin shows its value through its picture and takes a typed date.
TEST(PictureSpins, ADateSpinShowsAndTakesDatesByItsPicture) {
  App();
  const ResourceFile defs = ResourceFile::Parse(
      "window Dates \"Dates\" at(0,0,200,60)\n"
      "  spin ?When use(LOC:When) at(8,8,60,11) picture(@d1) range(0,99999)\n"
      "end\n",
      "dates.win");
  Window w(defs.Get("Dates"));
  qt::QtRenderer renderer;
  OpenHidden(renderer, w);
  auto* spin = static_cast<QSpinBox*>(renderer.ControlWidget(w, w.Id("?When")));
  ASSERT_NE(spin, nullptr);
  auto* line = spin->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  const int id = w.Id("?When");
  // Date 0 shows blank, not "0".
  EXPECT_EQ(line->text().trimmed(), "");
  // A date the model shows appears whole.
  w.UserType(id, "12/14/25");
  const std::string shown = w.Ctl(id).screen;
  renderer.Changed(w);
  EXPECT_EQ(line->text().toStdString(), shown);
  EXPECT_EQ(line->text().trimmed(), "12/14/25");
  const core::Value december = w.Value(id);
  // A date typed into the widget reaches the model's value when the user leaves it with Tab.
  QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(spin, "01/02/26");
  EXPECT_EQ(line->text(), "01/02/26");
  QTest::keyClick(spin, Qt::Key_Tab);
  renderer.Changed(w);
  EXPECT_EQ(core::LeftJustify(w.Ctl(id).screen), "1/02/26");  // @d1 pads the month with a blank
  EXPECT_EQ(line->text().trimmed(), "1/02/26");
  EXPECT_EQ(core::CompareValues(w.Value(id), core::Value(std::get<std::int64_t>(december) + 19)), 0);
  // The arrows step a day and show the new date through the picture.
  spin->stepBy(1);
  EXPECT_EQ(line->text().trimmed(), "1/03/26");
  renderer.Closed(w, 0);
}

TEST_F(EditWidgets, TabLeavesAListThatTakesItsKeys) {
  const int lines = w_.Id("?Lines");
  w_.SetTakesKeys(lines, true);
  w_.SetFocus(lines);
  QWidget* list = Widget("?Lines");
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(list, &down);
  std::vector<Event> events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, EventKind::kAlertKey);  // the list's own key
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(list, &tab);
  events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, EventKind::kSelected);
  EXPECT_EQ(w_.focus(), w_.Id("?OK"));
}

TEST(QtKeys, QtKeysMapToTheModelsKeyCodes) {
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_F10, 0), key::kF10);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_I, Qt::AltModifier), kAltMod | 'I');
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Apostrophe, Qt::ControlModifier), key::kHistory);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Backtab, Qt::ShiftModifier), kShiftMod | key::kTab);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier), kCtrlMod | kAltMod | 'D');
  // Punctuation is the key that types it: the shifted character names the same key with Shift.
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_BracketRight, 0), key::kCloseBracket);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Plus, Qt::ShiftModifier), kShiftMod | key::kEquals);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Plus, Qt::KeypadModifier), key::kPadPlus);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Minus, 0), key::kMinus);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Underscore, Qt::ShiftModifier), kShiftMod | key::kMinus);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Colon, Qt::ShiftModifier), kShiftMod | key::kSemicolon);
  // The number pad's digits and decimal point are keys of their own; a pad digit still types its digit.
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_5, Qt::KeypadModifier), key::kPad5);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_0, Qt::KeypadModifier), key::kPad0);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_9, Qt::KeypadModifier | Qt::ControlModifier), kCtrlMod | key::kPad9);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_5, 0), '5');
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Period, Qt::KeypadModifier), key::kPadPoint);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Comma, Qt::KeypadModifier), key::kPadPoint);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Period, 0), 0);
  // With the text it types, a key the model names no code for is that character's key.
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Period, 0, "."), CharacterKey('.'));
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Slash, 0, "/"), CharacterKey('/'));
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_NumberSign, Qt::ShiftModifier, "#"), CharacterKey('#'));
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Eacute, 0, "\u00e9"), CharacterKey(U'\u00e9'));
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Minus, 0, "-"), key::kMinus);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_Slash, Qt::ControlModifier, "/"), 0);
  EXPECT_EQ(qt::KeyFromQt(Qt::Key_unknown, 0, "\t"), 0);
  EXPECT_EQ(KeyChar(key::kPad5), '5');
  EXPECT_EQ(KeyChar(kCtrlMod | key::kPad5), 0);
  EXPECT_EQ(ParseKey("Pad5Key"), key::kPad5);
  EXPECT_EQ(ParseKey("PadPointKey"), key::kPadPoint);
  EXPECT_EQ(KeyName(key::kPad1), "Pad1Key");
}

// A number pad key pressed on a drop list that alerts it reaches the model as that key.
TEST_F(EditWidgets, NumberPadKeysReachTheModelAsTheirOwnKeys) {
  const int kind = w_.Id("?Kind");
  w_.Alert(kind, key::kPad5);
  w_.Alert(kind, key::kPadPoint);
  w_.SetFocus(kind);
  QWidget* combo = Widget("?Kind");
  ASSERT_NE(combo, nullptr);
  for (auto [qtKey, expected] :
       {std::pair{Qt::Key_5, key::kPad5}, std::pair{Qt::Key_Period, key::kPadPoint}}) {
    SCOPED_TRACE(expected);
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::KeypadModifier);
    QApplication::sendEvent(combo, &press);
    std::vector<Event> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::kAlertKey);
    EXPECT_EQ(events[0].control, kind);
    EXPECT_EQ(events[0].key, expected);
  }
}

}  // namespace
}  // namespace plr::ui::sample
