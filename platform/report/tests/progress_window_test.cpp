// The progress window under the Qt host while its work runs inside one step: a click on Cancel and
// Esc that the window system queued meanwhile are delivered by the host as the work counts its units,
// the questions are asked then, and the answer stops the work where it is, stops it with its pages
// for a preview, or lets it run to its end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

#include "platform/report/progress.h"
#include "platform/report/tests/test_util.h"
#include "platform/report/ui/progress_window.h"
#include "platform/ui/environment.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/script_driver.h"

namespace plr::report {
namespace {

// The progress window's Cancel button as shown.
QPushButton* CancelButton() {
  for (QWidget* w : QApplication::allWidgets()) {
    auto* b = qobject_cast<QPushButton*>(w);
    if (b != nullptr && b->isVisible() && b->text() == "Cancel") return b;
  }
  return nullptr;
}

// Input queued for the program as the window system hands it over: delivered when Qt's event loop
// next runs, not now.
void QueueClick(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(at);
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                 Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                 Qt::NoButton, Qt::NoModifier));
}
void QueueEsc(QWidget* w) {
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
}

// Work of `units` units done in one step, which queues the user's input as it starts.
class LongStep : public ProgressWork {
 public:
  LongStep(ProgressModel& progress, int units, std::function<void(QWidget*)> input)
      : progress_(progress), units_(units), input_(std::move(input)) {}
  bool Begin() override {
    progress_.SetTotal(units_);
    return true;
  }
  bool Step(int) override {
    QWidget* cancel = CancelButton();
    EXPECT_NE(cancel, nullptr);
    if (cancel != nullptr) input_(cancel);
    for (; done < units_; ++done) progress_.Advance();
    return true;
  }
  bool HasPages() const override { return done > 0; }
  int done = 0;

 private:
  ProgressModel& progress_;
  const int units_;
  std::function<void(QWidget*)> input_;
};

TEST(ProgressWindowOnScreen, CancelQueuedWhileTheWorkRunsIsAnsweredAndActedOn) {
  testing::EnsureApp();
  struct Case {
    const char* name;
    std::function<void(QWidget*)> input;
    bool previewing;
    std::vector<const char*> answers;
    ProgressOutcome outcome;
  };
  const Case cases[] = {
      {"a click, Yes, printing: stopped", QueueClick, false, {"&Yes"}, ProgressOutcome::kCancelled},
      {"Esc, Yes, Yes, previewing: the pages so far",
       QueueEsc,
       true,
       {"&Yes", "&Yes"},
       ProgressOutcome::kPartial},
      {"a click, Yes, Ignore: to the end",
       QueueClick,
       true,
       {"&Yes", "&Ignore"},
       ProgressOutcome::kCompleted},
      {"Esc, No: to the end", QueueEsc, false, {"&No"}, ProgressOutcome::kCompleted},
  };
  constexpr int kUnits = 20000;
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The questions carry the icon the run gives: a question, or every other run a warning.
    ProgressTexts texts;
    if (++round % 2 == 0) texts.questionIcon = ui::MessageIcon::kExclamation;
    ui::qt::QtHost host;
    ui::ScriptDriver prompter;
    const ui::ScopedServices use({nullptr, &prompter, &host});
    for (const char* a : c.answers) prompter.Answer(a);
    ProgressModel progress;
    LongStep work(progress, kUnits, c.input);
    EXPECT_EQ(RunProgressWindow(progress, work, texts, c.previewing), c.outcome);
    EXPECT_TRUE(prompter.Finished()) << prompter.Remaining();
    ASSERT_FALSE(prompter.messages().empty());
    EXPECT_EQ(prompter.messages()[0].request.text, "Are you sure you want to CANCEL this Report?");
    for (const ui::AskedMessage& m : prompter.messages())
      EXPECT_EQ(m.request.icon, texts.questionIcon) << m.request.text;
    // Asked at the host's first look, within the first round of units; a stop ends the work there.
    if (c.outcome == ProgressOutcome::kCompleted) {
      EXPECT_EQ(work.done, kUnits);
    } else {
      EXPECT_LT(work.done, ProgressModel::kCheckEvery);
    }
  }
}

}  // namespace
}  // namespace plr::report
