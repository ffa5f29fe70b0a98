#include "host/menu_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>

#include "host/catalog.h"
#include "host/library.h"
#include "platform/core/text.h"
#include "suite/plrdata/globals.h"

namespace plr::host {

namespace {

constexpr int kNameRole = Qt::UserRole + 1;

QString ResponseText(int response) {
  switch (response) {
    case 1:
      return "1 (completed)";
    case 2:
      return "2 (cancelled)";
    default:
      return QString::number(response);
  }
}

}  // namespace

MenuWindow::MenuWindow(const PlrinLibrary& library, std::function<int(const std::string&, int)> call,
                       QWidget* parent)
    : QMainWindow(parent), call_(std::move(call)) {
  setWindowTitle(QString::fromStdString(plrdata::GNAME.str() + " Inventory - " + plrdata::COMPANYID.str() +
                                        " " + plrdata::COMPANYNAME.str() + " - User " +
                                        plrdata::USERID.str()));
  auto* fileMenu = menuBar()->addMenu("&File");
  fileMenu->addAction("E&xit", this, &QWidget::close);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  tree_ = new QTreeWidget(central);
  tree_->setColumnCount(2);
  tree_->setHeaderLabels({"Procedure", "Status"});
  tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tree_->setRootIsDecorated(true);
  layout->addWidget(tree_);

  // Documented procedures by area; those the library does not export are shown disabled.
  std::set<std::string> documented;
  std::map<std::string, QTreeWidgetItem*> areas;
  for (const std::string& area : ProcedureAreas()) {
    auto* item = new QTreeWidgetItem(tree_, {QString::fromStdString(area)});
    item->setFlags(Qt::ItemIsEnabled);
    QFont f = item->font(0);
    f.setBold(true);
    item->setFont(0, f);
    areas[area] = item;
  }
  for (const DocumentedProcedure& p : DocumentedProcedures()) {
    documented.insert(core::Lower(p.name));
    const std::string exported = library.Resolve(p.name);
    auto* item = new QTreeWidgetItem(areas[p.area], {p.name, exported.empty() ? "not in this library" : ""});
    if (exported.empty()) {
      item->setFlags(Qt::NoItemFlags);
      item->setToolTip(0, "The inventory library does not export this procedure yet.");
      ++disabled_;
    } else {
      item->setData(0, kNameRole, QString::fromStdString(exported));
      ++enabled_;
    }
  }
  // Exported procedures the menu does not document.
  QTreeWidgetItem* other = nullptr;
  for (const std::string& name : library.ProcedureNames()) {
    if (documented.count(core::Lower(name))) continue;
    if (!other) {
      other = new QTreeWidgetItem(tree_, {"Other Procedures"});
      other->setFlags(Qt::ItemIsEnabled);
    }
    auto* item = new QTreeWidgetItem(other, {QString::fromStdString(name)});
    item->setData(0, kNameRole, QString::fromStdString(name));
    ++enabled_;
  }
  tree_->expandAll();

  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel("&Request:", central));
  request_ = new QComboBox(central);
  request_->addItem("0 - none", 0);
  request_->addItem("1 - insert", 1);
  request_->addItem("2 - change", 2);
  request_->addItem("3 - delete", 3);
  request_->addItem("4 - select", 4);
  request_->addItem("6 - view", 6);
  row->addWidget(request_);
  row->addStretch(1);
  run_ = new QPushButton("&Run", central);
  row->addWidget(run_);
  layout->addLayout(row);
  setCentralWidget(central);

  answer_ = new QLabel(this);
  statusBar()->addWidget(answer_, 1);
  answer_->setText(QString("%1 of %2 documented procedures are in %3")
                       .arg(enabled_ - (other ? other->childCount() : 0))
                       .arg(static_cast<int>(DocumentedProcedures().size()))
                       .arg(QString::fromStdString(library.file().filename().string())));

  connect(run_, &QPushButton::clicked, this, [this] { RunCurrent(); });
  connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem*, int) { RunCurrent(); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  UpdateButtons();
  resize(560, 640);
}

void MenuWindow::UpdateButtons() {
  QTreeWidgetItem* item = tree_->currentItem();
  run_->setEnabled(!running_ && item && !item->data(0, kNameRole).toString().isEmpty());
}

void MenuWindow::RunCurrent() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (running_ || !item) return;
  const QString name = item->data(0, kNameRole).toString();
  if (name.isEmpty()) return;
  const int request = request_->currentData().toInt();
  // Procedures are modal: the menu waits until the called procedure returns.
  running_ = true;
  setEnabled(false);
  answer_->setText("Running " + name + " ...");
  QString text;
  try {
    const int response = call_(name.toStdString(), request);
    text = name + " answered " + ResponseText(response);
  } catch (const std::exception& e) {
    text = name + " failed";
    QMessageBox::warning(this, "Procedure Failed", name + " failed: " + QString::fromUtf8(e.what()));
  }
  setEnabled(true);
  running_ = false;
  answer_->setText(text);
  UpdateButtons();
}

}  // namespace plr::host
