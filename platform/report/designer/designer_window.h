// The report designer window: the field list, the bands of the design with their objects on a
// canvas, and the report's filter, order and the selected object's picture. A thin view over
// runtime::DesignerModel: every mouse or key action is one model operation, and the window redraws
// from the model after each change.
//
//   drag a field from the list onto a band   DropField
//   click an object / drag it                Select / MoveTo
//   drag its lower right corner              Resize
//   toolbar                                  add band, add group, add text, undo, redo, save, preview
#pragma once

#include <QMainWindow>

#include "platform/report/runtime/designer_model.h"

class QListWidget;
class QLineEdit;
class QLabel;

namespace plr::report::designer {

class DesignerCanvas;

class DesignerWindow : public QMainWindow {
 public:
  explicit DesignerWindow(runtime::DesignerModel& model, QWidget* parent = nullptr);
  // Shows the model as it stands (after changes made outside the window).
  void Refresh();
  // The canvas, for tests that send it mouse and drop events.
  QWidget* canvas() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Report(bool ok);
  runtime::DesignerModel& model_;
  QListWidget* fields_ = nullptr;
  DesignerCanvas* canvas_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QLineEdit* order_ = nullptr;
  QLineEdit* picture_ = nullptr;
  QLabel* status_ = nullptr;
};

// Opens the designer window over the report's design and returns when it is closed: 1 when the
// design was saved, 2 otherwise. SetDesignerHost(RunDesigner) makes it the engine's designer.
int RunDesigner(runtime::RuntimeReport& report);

}  // namespace plr::report::designer
