// The host's main window, the suite's menu for the inventory library: its procedures by area under
// readable names (the identifier in the tooltip and the status line), what "(second file set)" means,
// the request box for the procedures that take a request (with the requests they take), and the
// answer of the last call. A report that prints a saved set has the set chosen first; the
// user-designed list and the report designer work on the company's designs (its folder "reports").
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
  QTreeWidget* tree() const { return tree_; }
  QComboBox* requestBox() const { return request_; }

 private:
  void RunCurrent();
  // What an entry needs before its call (a set chosen, the design named); false when it cannot run.
  bool Prepare(int entry, const QString& title);
  void UpdateButtons();
  // Shows the request box with the requests of the current procedure, or hides it.
  void ShowRequests();

  std::function<int(const std::string&, int)> call_;
  QTreeWidget* tree_ = nullptr;
  QComboBox* request_ = nullptr;
  QPushButton* run_ = nullptr;
  QLabel* answer_ = nullptr;
  QLabel* identifier_ = nullptr;
  QLabel* requestLabel_ = nullptr;
  int enabled_ = 0;
  int disabled_ = 0;
  bool running_ = false;
};

}  // namespace plr::host
