// The progress window of a report: shows a ProgressModel (caption, user line, thermometer,
// percentage line) with a "Cancel" button. Cancel and Esc only ask the model to cancel; the report
// procedure decides what happens.
#pragma once

#include <QDialog>

#include "platform/report/progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace plr::report {

class ProgressWindow : public QDialog {
 public:
  explicit ProgressWindow(ProgressModel& model, QWidget* parent = nullptr);
  ~ProgressWindow() override;

  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void reject() override;  // Esc and the close box act as Cancel

 private:
  void Update();

  ProgressModel& model_;
  QLabel* userText_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QLabel* percentText_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace plr::report
