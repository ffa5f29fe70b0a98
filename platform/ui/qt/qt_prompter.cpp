#include "platform/ui/qt/qt_prompter.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCursor>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <functional>
#include <map>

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

}  // namespace

int QtPrompter::Message(const MessageRequest& request) {
  if (request.beep) QApplication::beep();
  QMessageBox box;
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
    if (box.clickedButton() == made[i]) return static_cast<int>(i) + 1;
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
  const QStringList printers = QPrinterInfo::availablePrinterNames();
  if (printers.isEmpty()) {
    QMessageBox::information(nullptr, Q(request.title), "No printer is installed.");
    return std::nullopt;
  }
  int current = static_cast<int>(printers.indexOf(Q(request.current)));
  if (current < 0)
    current = std::max<int>(0, static_cast<int>(printers.indexOf(QPrinterInfo::defaultPrinterName())));
  bool ok = false;
  const QString chosen =
      QInputDialog::getItem(nullptr, Q(request.title.empty() ? std::string("Printer") : request.title),
                            "Printer:", printers, current, false, &ok);
  if (!ok) return std::nullopt;
  return chosen.toStdString();
}

}  // namespace plr::ui::qt
