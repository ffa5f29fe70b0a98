// The texts a widget shows cut: a prompt, check box, radio button or button whose text needs more
// room than the widget has, and list headers narrower than their text. Used by the window test and
// by the screen programs, which print them beside each picture.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QWidget>

#include <string>
#include <vector>

namespace plr::in::testing {

inline QString Shown(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// The texts of a widget that need more room than it has ("" when all fit).
inline std::vector<std::string> CutTexts(QWidget* widget) {
  std::vector<std::string> cut;
  const QFontMetrics fm(widget->font());
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    const QString text = Shown(label->text());
    if (!text.isEmpty() && fm.horizontalAdvance(text) > label->contentsRect().width()) {
      cut.push_back(text.toStdString());
    }
  } else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
    auto* b = static_cast<QAbstractButton*>(widget);
    if (!b->text().isEmpty() && b->sizeHint().width() > b->width())
      cut.push_back(Shown(b->text()).toStdString());
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    const QString text = Shown(button->text());
    int need = fm.horizontalAdvance(text) + 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin) / 2 + 4;
    if (!button->icon().isNull()) need += button->iconSize().width() + 4;
    if (!text.isEmpty() && need > button->width()) cut.push_back(text.toStdString());
  } else if (auto* view = qobject_cast<QTableView*>(widget); view && view->horizontalHeader()->isVisible()) {
    const QHeaderView* h = view->horizontalHeader();
    const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin);
    for (int i = 0; i + 1 < h->count(); ++i) {  // the last section stretches
      const QString header = view->model()->headerData(i, Qt::Horizontal).toString();
      if (h->isSectionHidden(i) || header.isEmpty()) continue;
      if (QFontMetrics(h->font()).horizontalAdvance(header) + margin > h->sectionSize(i)) {
        cut.push_back("column " + header.toStdString());
      }
    }
  }
  return cut;
}

// The cut texts of every widget of a window shown.
inline std::vector<std::string> ClippedTexts(const QWidget* top) {
  std::vector<std::string> out;
  if (!top) return out;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(top)) continue;
    for (std::string& text : CutTexts(w)) out.push_back(std::move(text));
  }
  return out;
}

}  // namespace plr::in::testing
