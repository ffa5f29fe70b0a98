// What tests of windows on the Qt renderer do as the user would, before their keys and clicks.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <string>

#include "platform/ui/environment.h"
#include "platform/ui/qt/qt_renderer.h"
#include "platform/ui/script_driver.h"
#include "platform/ui/window.h"
#include "testing/busy_host.h"

namespace plr::testlib {

// A step for the scripted driver: the window it waits on shown and made active, as the user has it
// (a new window is not active until the system says, and keys go to the active window only).
inline std::function<void(ui::Window&)> ActivateWindow(ui::qt::QtRenderer& renderer) {
  return [&renderer](ui::Window& w) {
    QWidget* top = renderer.WindowWidget(w);
    ASSERT_NE(top, nullptr);
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  };
}

// A step for the scripted driver: a left click near the left edge of a control's widget, where an
// entry's text starts, as the user clicks into a field.
inline std::function<void(ui::Window&)> ClickControl(ui::qt::QtRenderer& renderer, const char* equate) {
  return [&renderer, equate](ui::Window& w) {
    QWidget* widget = renderer.ControlWidget(w, w.Id(equate));
    ASSERT_NE(widget, nullptr) << equate;
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
  };
}

// Keys typed at speed, each given to the window as the window system gives it (to whatever has the
// keyboard focus when it comes), with no pause for the window between them: '\t' is Tab, '\b'
// Shift+Tab, '<' and '>' the Left and Right arrows, '^' and '_' Up and Down.
inline void TypeAtSpeed(QWidget* top, const std::string& keys) {
  QWindow* window = top->windowHandle();
  for (const char c : keys) {
    switch (c) {
      case '\t':
        QTest::keyClick(window, Qt::Key_Tab);
        break;
      case '\b':
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        break;
      case '<':
        QTest::keyClick(window, Qt::Key_Left);
        break;
      case '>':
        QTest::keyClick(window, Qt::Key_Right);
        break;
      case '^':
        QTest::keyClick(window, Qt::Key_Up);
        break;
      case '_':
        QTest::keyClick(window, Qt::Key_Down);
        break;
      default:
        QTest::keyClick(window, c);
        break;
    }
  }
}

// A step for the scripted driver: `typed` typed over what the focused control shows, as on a
// keyboard, and the completion list of the entry `equate` showing for it.
inline std::function<void(ui::Window&)> TypeShowingCompletions(ui::qt::QtRenderer& renderer,
                                                               const char* equate, const char* typed) {
  return [&renderer, equate, typed](ui::Window& w) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused, typed);
    auto* line = qobject_cast<QLineEdit*>(renderer.ControlWidget(w, w.Id(equate)));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->completer(), nullptr);
    ASSERT_TRUE(line->completer()->popup()->isVisible()) << "no completion list";
  };
}

// A step: the completion list of the entry `equate` no longer shows.
inline std::function<void(ui::Window&)> CompletionListClosed(ui::qt::QtRenderer& renderer,
                                                             const char* equate) {
  return [&renderer, equate](ui::Window& w) {
    auto* line = qobject_cast<QLineEdit*>(renderer.ControlWidget(w, w.Id(equate)));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->completer(), nullptr);
    EXPECT_FALSE(line->completer()->popup()->isVisible()) << equate;
  };
}

}  // namespace plr::testlib
