/*
 * Creates the process's QApplication on first use, or adopts one that already exists.
 */
#include "testing/qt_application.h"

#include <QApplication>
#include <cstdlib>

namespace plr::testlib {

QApplication& QtApplication() {
  static QApplication* app = [] {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "plr_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);  // lives until the process ends
  }();
  return *app;
}

QtApplicationScope::QtApplicationScope() : app_(&QtApplication()) {}

}  // namespace plr::testlib
