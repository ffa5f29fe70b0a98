// The host's main window: the inventory library's procedures by area under their names (the
// identifier beside), the request a procedure is called with, and the answer of the last call. A
// report that prints a saved set has the set chosen first; the user-designed list and the report
// designer work on the company's designs (its folder "reports").
#pragma once

#include <QMainWindow>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace plr::host {

class PlrinLibrary;

class MenuWindow : public QMainWindow {
 public:
  // `call` runs a procedure by name with a request and answers its response.
  MenuWindow(const PlrinLibrary& library, std::function<int(const std::string&, int)> call,
             QWidget* parent = nullptr);

  // Number of procedures offered (enabled) and shown as not exported (disabled).
  int enabledCount() const { return enabled_; }
  int disabledCount() const { return disabled_; }

 private:
  void RunCurrent();
  // What an entry needs before its call (a set chosen, the design named); false when it cannot run.
  bool Prepare(int entry, const QString& title);
  void UpdateButtons();

  std::function<int(const std::string&, int)> call_;
  QTreeWidget* tree_ = nullptr;
  QComboBox* request_ = nullptr;
  QPushButton* run_ = nullptr;
  QLabel* answer_ = nullptr;
  int enabled_ = 0;
  int disabled_ = 0;
  bool running_ = false;
};

}  // namespace plr::host
