#include "platform/ui/qt/qt_prompter.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCursor>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <map>

#include "platform/env/print_system.h"
#include "platform/ui/qt/qt_widgets.h"

namespace plr::ui::qt {
namespace {

QMessageBox::Icon IconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
    case MessageIcon::kAsterisk:
      return QMessageBox::Information;
    case MessageIcon::kQuestion:
      return QMessageBox::Question;
    case MessageIcon::kExclamation:
      return QMessageBox::Warning;
    case MessageIcon::kHand:
      return QMessageBox::Critical;
    default:
      return QMessageBox::NoIcon;
  }
}

void AddItems(QMenu* menu, const std::vector<PopupItem>& items, std::map<QAction*, int>& numbers) {
  for (const auto& item : items) {
    if (item.separator) {
      menu->addSeparator();
    } else if (!item.children.empty()) {
      AddItems(menu->addMenu(Q(item.text)), item.children, numbers);
    } else {
      QAction* a = menu->addAction(Q(item.text));
      // An item's icon is shown as a button's is (the theme's, else the copy shipped here).
      if (!item.icon.empty()) a->setIcon(ButtonIcon(item.icon));
      a->setEnabled(!item.disabled);
      if (item.checked) {
        a->setCheckable(true);
        a->setChecked(true);
      }
      numbers[a] = item.number;
    }
  }
}

// The button Esc and the close box answer: the one that declines ("Cancel", else "No"); the only
// button of a box that has one. 0 when none does (the box then waits for a button).
int DecliningButton(const std::vector<std::string>& buttons) {
  if (buttons.size() == 1) return 1;
  for (const char* declining : {"cancel", "no"}) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      if (Q(StripAccessKey(buttons[i])).trimmed().compare(QLatin1String(declining), Qt::CaseInsensitive) ==
          0) {
        return static_cast<int>(i) + 1;
      }
    }
  }
  return 0;
}

// A message box that takes the answer typed. An access key (Alt with a button's underlined letter,
// or the letter alone, as a message box takes it) answers its button at once: Qt's own press of it
// comes a tenth of a second later, and an Enter typed meanwhile pressed the default button instead
// (a posting the clerk had cancelled went ahead). The first answer, however it is given, is the
// answer. The keys that reach the box after it (the window system gives the box's window those
// typed before it closed, also once it is hidden) were typed for what comes next: they wait with
// the keys typed ahead of the renderer's windows and reach the next window, in order.
class AnswerBox : public QMessageBox {
 public:
  AnswerBox() {
    QObject::connect(this, &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) {
      if (answer_ == nullptr) answer_ = button;
    });
    qApp->installEventFilter(this);
  }
  ~AnswerBox() override { qApp->removeEventFilter(this); }
  AnswerBox(const AnswerBox&) = delete;
  AnswerBox& operator=(const AnswerBox&) = delete;

  // The button that answered (nullptr when none did).
  QAbstractButton* answer() const { return answer_; }

  bool eventFilter(QObject* to, QEvent* e) override {
    const QEvent::Type type = e->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
      return false;
    // The box's window gets its keys first, and still once the box is hidden.
    const bool ofBox = to == windowHandle() ||
                       (to->isWidgetType() && (to == this || isAncestorOf(static_cast<QWidget*>(to))));
    if (!ofBox) return false;
    const bool answered = answer_ != nullptr;
    const auto& key = *static_cast<QKeyEvent*>(e);
    switch (type) {
      case QEvent::ShortcutOverride:
        // The box takes its access keys itself (below), and after the answer every key: no
        // shortcut acts on them.
        if (!answered && AccessButton(key) == nullptr) return false;
        e->accept();
        return true;
      case QEvent::KeyPress:
        if (answered) {
          if (TypeAhead* ahead = TypeAhead::Current()) ahead->Hold(key);
          return true;
        }
        if (QAbstractButton* button = AccessButton(key)) {
          button->click();
          return true;
        }
        return false;
      default:
        return answered;
    }
  }

 private:
  // The button whose access key the key is (nullptr when none).
  QAbstractButton* AccessButton(const QKeyEvent& key) const {
    if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return nullptr;
    for (QAbstractButton* b : buttons()) {
      const QKeySequence access = QKeySequence::mnemonic(b->text());
      if (!access.isEmpty() && access[0].key() == key.key() && b->isEnabled() && b->isVisible()) return b;
    }
    return nullptr;
  }

  QAbstractButton* answer_ = nullptr;
};

}  // namespace

int QtPrompter::Message(const MessageRequest& request) {
  if (request.beep) QApplication::beep();
  AnswerBox box;
  box.setWindowTitle(Q(request.title));
  QString text;
  for (const auto& line : request.Lines()) {
    if (!text.isEmpty()) text += '\n';
    text += Q(line);
  }
  box.setText(text);
  box.setIcon(IconOf(request.icon));
  std::vector<std::string> buttons =
      request.buttons.empty() ? std::vector<std::string>{"&OK"} : request.buttons;
  std::vector<QPushButton*> made;
  for (const auto& b : buttons) made.push_back(box.addButton(Q(b), QMessageBox::ActionRole));
  if (request.defaultButton >= 1 && request.defaultButton <= static_cast<int>(made.size())) {
    box.setDefaultButton(made[static_cast<std::size_t>(request.defaultButton - 1)]);
  }
  if (const int declines = DecliningButton(buttons); declines > 0) {
    box.setEscapeButton(made[static_cast<std::size_t>(declines - 1)]);
  }
  box.exec();
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (box.answer() == made[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

int QtPrompter::Popup(const PopupMenu& menu) {
  QMenu m;
  std::map<QAction*, int> numbers;
  AddItems(&m, menu.items, numbers);
  QAction* chosen = m.exec(QCursor::pos());
  auto it = numbers.find(chosen);
  return it == numbers.end() ? 0 : it->second;
}

std::optional<std::string> QtPrompter::FileDialog(const FileDialogRequest& request) {
  QStringList filters;
  for (const auto& f : request.filters) {
    QString patterns = Q(f.patterns);
    patterns.replace(';', ' ');
    filters << Q(f.description) + " (" + patterns + ")";
  }
  // The dialog starts in the folder with the name proposed; a name that is a whole path names its
  // own folder.
  QString start = Q(request.folder);
  if (!request.fileName.empty()) {
    const bool wholePath = std::filesystem::path(request.fileName).is_absolute();
    start = start.isEmpty() || wholePath ? Q(request.fileName) : start + "/" + Q(request.fileName);
  }
  const QString result =
      request.save ? QFileDialog::getSaveFileName(nullptr, Q(request.title), start, filters.join(";;"))
                   : QFileDialog::getOpenFileName(nullptr, Q(request.title), start, filters.join(";;"));
  if (result.isEmpty()) return std::nullopt;
  return result.toStdString();
}

std::optional<core::Date> QtPrompter::Calendar(const CalendarRequest& request) {
  QDialog dialog;
  dialog.setWindowTitle(Q(request.title.empty() ? std::string("Calendar") : request.title));
  auto* layout = new QVBoxLayout(&dialog);
  auto* calendar = new QCalendarWidget(&dialog);
  const core::Date start = request.date.IsNone() ? core::Today() : request.date;
  const core::Ymd ymd = core::SplitDate(start);
  if (ymd.year > 0) calendar->setSelectedDate(QDate(ymd.year, ymd.month, ymd.day));
  layout->addWidget(calendar);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QDate d = calendar->selectedDate();
  return core::MakeDate(d.month(), d.day(), d.year());
}

std::optional<std::string> QtPrompter::ChoosePrinter(const PrinterRequest& request) {
  // The print system's own list, asked with a bounded wait: a server that stopped answering is said,
  // not waited on.
  std::string silent;
  const env::PrintQueueList queues = env::ListPrintQueues(&silent);
  QStringList printers;
  for (const std::string& name : queues.names) printers << Q(name);
  if (printers.isEmpty()) {
    QMessageBox::information(nullptr, Q(request.title),
                             Q(silent.empty() ? "No printer is installed." : silent));
    return std::nullopt;
  }
  int current = static_cast<int>(printers.indexOf(Q(request.current)));
  if (current < 0) current = std::max<int>(0, static_cast<int>(printers.indexOf(Q(queues.defaultName))));
  bool ok = false;
  const QString chosen =
      QInputDialog::getItem(nullptr, Q(request.title.empty() ? std::string("Printer") : request.title),
                            "Printer:", printers, current, false, &ok);
  if (!ok) return std::nullopt;
  return chosen.toStdString();
}

}  // namespace plr::ui::qt
