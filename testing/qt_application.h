// The Qt application of tests that draw, print or use widgets: one QApplication for the process,
// made on first use (with the offscreen platform unless QT_QPA_PLATFORM says otherwise) and kept
// until the process ends, as Qt wants one per process.
#pragma once

class QApplication;

namespace plr::testlib {

QApplication& QtApplication();

// Makes sure the application exists for a scope (a fixture member): `QtApplicationScope qt_;`.
class QtApplicationScope {
 public:
  QtApplicationScope();
  QApplication& app() const { return *app_; }

 private:
  QApplication* app_;
};

}  // namespace plr::testlib
