/*
 * Mirrors a ProgressModel in a modal dialog. The constructor builds the widgets and registers
 * Update as the model's listener, so each notification copies the model's texts and percentage
 * into them. Cancelling goes the other way, as a request to the model, which is held by reference
 * and must outlive the window.
 */
#include "platform/report/qt/progress_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace plr::report {

ProgressWindow::ProgressWindow(ProgressModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("ProgressWindow");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  userText_ = new QLabel(this);
  userText_->setObjectName("UserText");
  bar_ = new QProgressBar(this);
  bar_->setObjectName("Thermometer");
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  percentText_ = new QLabel(this);
  percentText_->setObjectName("PercentText");
  percentText_->setAlignment(Qt::AlignHCenter);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("Cancel");
  layout->addWidget(userText_);
  layout->addWidget(bar_);
  layout->addWidget(percentText_);
  layout->addWidget(cancel_, 0, Qt::AlignHCenter);
  connect(cancel_, &QPushButton::clicked, this, [this] { model_.RequestCancel(); });
  setMinimumWidth(300);
  // Set only once the widgets exist, as Update uses them without a null check.
  model_.SetListener([this] { Update(); });
  Update();
}

ProgressWindow::~ProgressWindow() {
  // The listener captures `this`, so it must not outlive the window.
  model_.SetListener(nullptr);
}

// QDialog::reject is not called, so the window stays open after a cancel request.
void ProgressWindow::reject() {
  model_.RequestCancel();
}

void ProgressWindow::Update() {
  setWindowTitle(QString::fromStdString(model_.title()));
  userText_->setText(QString::fromStdString(model_.userText()));
  userText_->setVisible(!model_.userText().empty());
  bar_->setValue(model_.percent());
  percentText_->setText(QString::fromStdString(model_.PercentLine()));
}

}  // namespace plr::report
