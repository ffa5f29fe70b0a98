/*
 * Builds a tree of the library's procedures and runs the current one through a callback. The
 * constructor matches the documented procedures against the library's exports and stores the name
 * to call and a table index in each runnable row's item data. A change of row refreshes the Run
 * button and the request box from that data. RunCurrent has Prepare fill the shared report values,
 * makes the call and puts the outcome in the status bar. The shared plrdata values must be set
 * before the window is built, because its title is read from them once.
 */
#include "host/menu_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <filesystem>
#include <set>
#include <string_view>

#include "host/catalog.h"
#include "host/library.h"
#include "platform/core/text.h"
#include "platform/report/runtime/runtime_report.h"
#include "suite/plrdata/globals.h"

namespace plr::host {

namespace {

// Holds the exact name passed to call_. It stays unset on area headings and on procedures that are
// not exported, so an empty name marks a row that cannot run.
constexpr int kNameRole = Qt::UserRole + 1;
// Where this role is unset, toInt() gives 0, which is a valid index. Code must therefore check
// kNameRole before it trusts the entry.
constexpr int kEntryRole = Qt::UserRole + 2;  // index into DocumentedProcedures(), -1 none

// What a procedure's response says happened, in words.
QString ResponseText(int response) {
  // The text continues a sentence that RunCurrent starts with the row's title, so response 1 reads
  // "<title> was completed." and response 3 reads "<title> ended with response 3."
  switch (response) {
    case 1:
      return "was completed.";
    case 2:
      return "was cancelled.";
    default:
      return "ended with response " + QString::number(response) + ".";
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
  tree_->setColumnCount(1);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setAlternatingRowColors(true);
  layout->addWidget(tree_);

  // The procedures by area under their names; those the library does not export are shown disabled.
  std::set<std::string> documented;
  std::map<std::string, QTreeWidgetItem*> areas;
  auto addArea = [this](const QString& title) {
    auto* item = new QTreeWidgetItem(tree_, {title});
    // Without the selectable flag a heading cannot be highlighted like a procedure, yet it stays
    // enabled so that its children do too.
    item->setFlags(Qt::ItemIsEnabled);
    QFont f = item->font(0);
    f.setBold(true);
    item->setFont(0, f);
    return item;
  };
  const QString secondSetNote = QString::fromUtf8(kSecondFileSetNote);
  // The headings are made before any procedure, so they follow the order of ProcedureAreas() and
  // not that of the entries. Each entry's area must be in that list, since the lookup below would
  // otherwise give a null parent and the row would not join the tree.
  for (const std::string& area : ProcedureAreas()) areas[area] = addArea(QString::fromStdString(area));
  const auto& entries = DocumentedProcedures();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DocumentedProcedure& p = entries[i];
    // Names are kept in lower case, and for entries the library lacks too, so that an export
    // differing only in case is not listed again under the other procedures.
    documented.insert(core::Lower(p.name));
    const std::string exported = library.Resolve(p.name);
    auto* item = new QTreeWidgetItem(areas[p.area], {p.title});
    QString tip = QString::fromUtf8(p.name);
    if (std::string_view(p.title).find("(second file set)") != std::string_view::npos)
      tip += "\n" + secondSetNote;
    if (exported.empty()) {
      item->setFlags(Qt::NoItemFlags);
      tip += "\nThe inventory library does not export this procedure.";
      ++disabled_;
    } else {
      item->setData(0, kNameRole, QString::fromStdString(exported));
      // The index is looked up again at each selection and run, so the table must keep its order
      // while the window lives.
      item->setData(0, kEntryRole, static_cast<int>(i));
      ++enabled_;
    }
    item->setToolTip(0, tip);
  }
  // Exported procedures this menu does not know (a newer library): their identifiers in words.
  QTreeWidgetItem* other = nullptr;
  for (const std::string& name : library.ProcedureNames()) {
    if (documented.count(core::Lower(name))) continue;
    // The heading is made on the first unknown name, so no empty group appears when every export
    // is documented.
    if (!other) other = addArea("Other Procedures");
    auto* item = new QTreeWidgetItem(other, {QString::fromStdString(ReadableName(name))});
    item->setData(0, kNameRole, QString::fromStdString(name));
    item->setData(0, kEntryRole, -1);
    item->setToolTip(0, QString::fromStdString(name));
    ++enabled_;
  }
  tree_->expandAll();
  // The first procedure the library offers is current, so Enter runs it and the status line names it.
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    if (!(*it)->data(0, kNameRole).toString().isEmpty()) {
      tree_->setCurrentItem(*it);
      break;
    }
  }

  auto* note = new QLabel(secondSetNote, central);
  note->setWordWrap(true);
  layout->addWidget(note);

  auto* row = new QHBoxLayout();
  requestLabel_ = new QLabel("&Request:", central);
  row->addWidget(requestLabel_);
  request_ = new QComboBox(central);
  requestLabel_->setBuddy(request_);  // the label's "&" marks its key, it is not shown
  row->addWidget(request_);
  row->addStretch(1);
  run_ = new QPushButton("&Run", central);
  row->addWidget(run_);
  layout->addLayout(row);
  setCentralWidget(central);

  answer_ = new QLabel(this);
  statusBar()->addWidget(answer_, 1);
  identifier_ = new QLabel(this);
  statusBar()->addPermanentWidget(identifier_);
  answer_->setText(QString("%1 procedures of %2; the Enter key or a double click runs one")
                       .arg(enabled_)
                       .arg(QString::fromStdString(library.file().filename().string())));

  connect(run_, &QPushButton::clicked, this, [this] { RunCurrent(); });
  // Activation does not go through the Run button, so its disabled state offers no protection
  // here; RunCurrent checks the row itself.
  connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem*, int) { RunCurrent(); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
    UpdateButtons();
    ShowRequests();
  });
  // The first row became current before the connections existed, so its state has to be applied by
  // hand.
  UpdateButtons();
  ShowRequests();
  resize(640, 760);
}

void MenuWindow::ShowRequests() {
  QTreeWidgetItem* item = tree_->currentItem();
  const QString name = item ? item->data(0, kNameRole).toString() : QString();
  const int entry = item ? item->data(0, kEntryRole).toInt() : -1;
  identifier_->setText(name);
  std::vector<std::pair<int, std::string>> choices;
  if (!name.isEmpty() && entry < 0) {
    // A procedure this menu does not know: any request may be handed to it.
    choices = RequestChoices(Requests::kList);
    const auto form = RequestChoices(Requests::kForm);
    // The form's requests, less the last, go in after the list's first. A list of a, b, c and a
    // form of x, y, z give a, x, y, b, c. Both must hold at least one choice for these iterators
    // to be valid.
    choices.insert(choices.begin() + 1, form.begin(), form.end() - 1);
  } else if (!name.isEmpty()) {
    choices = RequestChoices(DocumentedProcedures()[static_cast<std::size_t>(entry)].requests);
  }
  // Read before clear() discards it, so a chosen request survives a move to a procedure that also
  // offers it. After a row without requests nothing is kept, and the first choice becomes current.
  const int kept = request_->currentData().isValid() ? request_->currentData().toInt() : -1;
  request_->clear();
  for (const auto& [number, text] : choices) request_->addItem(QString::fromStdString(text), number);
  if (const int at = request_->findData(kept); at >= 0) request_->setCurrentIndex(at);
  // Hiding the box also affects the call: RunCurrent tests isHidden() and then passes request 0.
  request_->setVisible(!choices.empty());
  requestLabel_->setVisible(!choices.empty());
}

void MenuWindow::UpdateButtons() {
  QTreeWidgetItem* item = tree_->currentItem();
  run_->setEnabled(!running_ && item && !item->data(0, kNameRole).toString().isEmpty());
}

// Hands the choices over through shared values that are set just before the call, not through call
// arguments. Procedures missing from the table need no preparation.
bool MenuWindow::Prepare(int entry, const QString& title) {
  if (entry < 0) return true;
  const DocumentedProcedure& p = DocumentedProcedures()[static_cast<std::size_t>(entry)];
  auto& frb = report::runtime::FRB;
  const std::filesystem::path folder = core::Clip(plrdata::DATAPATH.str());
  switch (p.action) {
    case MenuAction::kCall:
      return true;
    case MenuAction::kSavedSet: {
      const std::vector<SavedSet> sets = SavedSetsOf(p.family);
      if (sets.empty()) {
        QMessageBox::information(this, title,
                                 "There is no saved set of this report yet. Add one in the report's list "
                                 "of saved sets, then print it from there or from here.");
        return false;
      }
      // A single saved set is taken without asking; the dialog appears only for two or more, and
      // cancelling it stops the run.
      std::size_t chosen = 0;
      if (sets.size() > 1) {
        QStringList names;
        for (const SavedSet& s : sets) {
          names << QString::fromStdString(s.title + (s.owner.empty() ? "" : "  (" + s.owner + ")"));
        }
        bool ok = false;
        const QString name = QInputDialog::getItem(this, title, "Saved set to print:", names, 0, false, &ok);
        if (!ok) return false;
        chosen = static_cast<std::size_t>(names.indexOf(name));
      }
      // The set is passed as its id in decimal text, so id 12 becomes "12".
      plrdata::REPORTFILTER = std::to_string(sets[chosen].id);
      return true;
    }
    case MenuAction::kDesign:
    case MenuAction::kDesigner: {
      // Only kDesign needs an existing design. For kDesigner an empty path goes on and leaves
      // REPORTFILENAME empty.
      const std::filesystem::path design = FirstDesign(folder);
      if (design.empty() && p.action == MenuAction::kDesign) {
        QMessageBox::information(
            this, title,
            QString::fromStdString("There is no report design in " + DesignFolder(folder).string() +
                                   ". Make one with the report designer."));
        return false;
      }
      std::error_code ec;
      std::filesystem::create_directories(DesignFolder(folder), ec);
      frb.REPORTSEARCHPATH = DesignFolder(folder).string();
      frb.REPORTFILENAME = design.filename().string();
      frb.REPORTEDITACTION = p.action == MenuAction::kDesigner ? 1 : 0;
      return true;
    }
  }
  return true;
}

void MenuWindow::RunCurrent() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (running_ || !item) return;
  const QString name = item->data(0, kNameRole).toString();
  if (name.isEmpty()) return;
  const int entry = item->data(0, kEntryRole).toInt();
  // Prepare may show dialogs, so it comes before the window is disabled. When it returns false,
  // the status bar keeps the previous answer.
  if (!Prepare(entry, item->text(0))) return;
  // The request chosen, for a procedure that takes one; 0 otherwise.
  const int request =
      !request_->isHidden() && request_->currentData().isValid() ? request_->currentData().toInt() : 0;
  // Procedures are modal: the menu waits until the called procedure returns.
  running_ = true;
  // The called procedure may process events while it runs. The disabled window takes no input
  // meanwhile, and running_ turns away a second RunCurrent.
  setEnabled(false);
  answer_->setText("Running " + item->text(0) + " ...");
  QString text;
  try {
    const int response = call_(name.toStdString(), request);
    text = item->text(0) + " " + ResponseText(response);
  } catch (const std::exception& e) {
    // A std::exception ends here, so the lines below still enable the window again.
    text = name + " failed";
    QMessageBox::warning(this, "Procedure Failed", name + " failed: " + QString::fromUtf8(e.what()));
  }
  setEnabled(true);
  running_ = false;
  answer_->setText(text);
  // Has to follow the reset of running_, or the Run button would stay disabled.
  UpdateButtons();
}

}  // namespace plr::host
