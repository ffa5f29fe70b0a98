// Keeping a window's widgets and its model in step: what the user does goes to the model, and after
// each handled event the widgets show the model again.
#include "platform/ui/qt/qt_window_view.h"

namespace plr::ui::qt {

EditText QtRenderer::View::EditFor(int id) const {
  auto it = widgets.find(id);
  return it == widgets.end() ? EditText{} : EditOf(it->second);
}

void QtRenderer::View::TextEdited(int id) {
  const EditText e = EditFor(id);
  if (!Live(id) || !e) return;
  Act([&] { w.UserEdit(id, e.Text().toStdString()); });
  SelectionMoved(id);
}

void QtRenderer::View::SelectionMoved(int id) {
  const EditText e = EditFor(id);
  if (!Live(id) || !e) return;
  const QString text = e.Text();
  const auto [from, to] = e.Selection();
  Control& c = w.Ctl(id);
  c.selStart = CharsIn(text, from) + 1;
  c.selEnd = to > from ? CharsIn(text, to) : 0;
  selections[id] = {c.selStart, c.selEnd};
}

void QtRenderer::View::SyncSelection(const Control& c) {
  const EditText e = EditFor(c.id);
  if (!e) return;
  auto seen = selections.find(c.id);
  if (seen != selections.end() && seen->second != std::pair(c.selStart, c.selEnd)) {
    const QString text = e.Text();
    const int start = std::max(1, c.selStart);
    const int from = UnitsOf(text, start - 1);
    e.Select(from, c.selEnd >= start ? UnitsOf(text, c.selEnd) : from);
  }
  SelectionMoved(c.id);
}

bool QtRenderer::View::ToCancel() const {
  QWidget* to = QApplication::focusWidget();
  for (const auto& [id, widget] : widgets) {
    if (widget == to) return Live(id) && w.Ctl(id).cancels;
  }
  return false;
}

void QtRenderer::View::Commit(int id) {
  if (!Live(id) || !w.Ctl(id).edited) return;
  const EditText e = EditFor(id);
  if (!e) return;
  Act([&] { w.UserType(id, e.Text().toStdString()); });
}

void QtRenderer::View::RightClick(int id) {
  if (!Live(id)) return;
  Act([&] {
    if (w.focus() != id && w.CanFocus(id)) w.SetFocus(id);
    w.UserRightClick(id);
  });
}

void QtRenderer::View::ScrollMoved(int id) {
  if (scrolling || !Live(id)) return;
  auto it = widgets.find(id);
  if (it == widgets.end()) return;
  TakeScroll(w.Ctl(id), *static_cast<QScrollArea*>(it->second));
}

void QtRenderer::View::TakeScroll(Control& c, const QScrollArea& area) {
  c.scrollX = static_cast<int>(std::lround(area.horizontalScrollBar()->value() / dux));
  c.scrollY = static_cast<int>(std::lround(area.verticalScrollBar()->value() / duy));
  scrolls[c.id] = {c.scrollX, c.scrollY};
}

void QtRenderer::View::SyncScrolledImage(const Control& c, QScrollArea& area, QLabel& picture) {
  const QSize own = picture.pixmap().size();
  int width = c.imageWidth > 0 ? static_cast<int>(std::lround(c.imageWidth * dux)) : own.width();
  int height = own.height();
  if (c.imageHeight > 0) {
    height = static_cast<int>(std::lround(c.imageHeight * duy));
  } else if (c.imageWidth > 0 && own.width() > 0) {
    height = static_cast<int>(std::lround(static_cast<double>(own.height()) * width / own.width()));
  }
  width = std::max(width, 1);
  height = std::max(height, 1);
  scrolling = true;
  if (picture.size() != QSize(width, height)) picture.resize(width, height);
  const auto agreed = scrolls.find(c.id);
  if (agreed == scrolls.end() || agreed->second != std::pair(c.scrollX, c.scrollY)) {
    area.horizontalScrollBar()->setValue(static_cast<int>(std::lround(c.scrollX * dux)));
    area.verticalScrollBar()->setValue(static_cast<int>(std::lround(c.scrollY * duy)));
  }
  scrolling = false;
  // Until the window is shown its scroll bars have no range: the model's position stays.
  if (area.isVisible()) TakeScroll(w.Ctl(c.id), area);
}

void QtRenderer::View::TypeEditKeys() {
  for (const Window::EditKey& k : w.TakeEditKeys()) {
    auto it = widgets.find(k.control);
    if (it == widgets.end()) continue;
    auto* t = qobject_cast<QPlainTextEdit*>(it->second);
    if (t && !t->isReadOnly() && BaseKey(k.key) == key::kEnter) t->insertPlainText(QStringLiteral("\n"));
  }
}

void QtRenderer::View::TakeUserSize() {
  if (closing || w.closed) return;
  if (!top->isMaximized() && top->isVisible()) {
    const int x = static_cast<int>(std::lround(top->x() / dux));
    const int y = static_cast<int>(std::lround(top->y() / duy));
    if (x != w.at.x || y != w.at.y) {
      Act([&] { w.UserMove(x, y); });
      if (placed) {
        placed->x = x;
        placed->y = y;
      }
    }
  }
  const QSize size = top->size();
  const bool isMaximized = top->isMaximized();
  if (size == agreedSize && isMaximized == w.maximized) return;
  agreedSize = size;
  const int width = std::max(1, static_cast<int>(std::lround(size.width() / dux)));
  const int height = std::max(1, static_cast<int>(std::lround((size.height() - menuHeight) / duy)));
  Act([&] { w.UserResize(width, height, isMaximized); });
  placed = w.at;  // the widget has this size already
}

void QtRenderer::View::SyncControl(const Control& c) {
  auto it = widgets.find(c.id);
  if (it == widgets.end()) {
    if (auto a = actions.find(c.id); a != actions.end()) {
      a->second->setVisible(!c.hidden);
      a->second->setEnabled(w.IsEnabled(c.id));
      if (c.kind == ControlKind::kItem) a->second->setText(Caption(c.text));
    }
    return;
  }
  QWidget* widget = it->second;
  const QSignalBlocker block(widget);
  const QSignalBlocker blockEdit(EditOf(widget).object());
  const bool visible = !c.equate.empty() && w.IsVisible(c.id);
  Place(c, widget);
  widget->setVisible(visible);
  if (c.kind == ControlKind::kSheet) {
    QTabBar* bar = tabBars[c.id];
    const QSignalBlocker blockBar(bar);
    bar->setVisible(visible && !c.wizard);
    int n = 0;
    for (const auto& t : w.controls()) {
      if (t.parent == c.id && t.kind == ControlKind::kTab) {
        bar->setTabVisible(n, !t.hidden);
        bar->setTabText(n, Caption(t.text));
        ++n;
      }
    }
    bar->setCurrentIndex(c.selected - 1);
  }
  widget->setEnabled(w.IsEnabled(c.id));
  if (!c.tip.empty()) widget->setToolTip(Q(c.tip));
  if (c.font.IsSet()) widget->setFont(MakeFont(c.font, top->font()));
  if (c.colours.fg >= 0 || c.colours.bg >= 0) {
    QPalette p = widget->palette();
    if (c.colours.fg >= 0) {
      p.setColor(QPalette::WindowText, ToQColor(c.colours.fg));
      p.setColor(QPalette::Text, ToQColor(c.colours.fg));
    }
    if (c.colours.bg >= 0) {
      p.setColor(QPalette::Window, ToQColor(c.colours.bg));
      p.setColor(QPalette::Base, ToQColor(c.colours.bg));
      widget->setAutoFillBackground(true);
    }
    widget->setPalette(p);
  }
  switch (c.kind) {
    case ControlKind::kEntry: {
      auto* e = static_cast<QLineEdit*>(widget);
      if (e->text() != Q(c.screen)) e->setText(Q(c.screen));
      e->setReadOnly(c.readOnly);
      SyncSelection(c);
      break;
    }
    case ControlKind::kText: {
      auto* t = static_cast<QPlainTextEdit*>(widget);
      if (t->toPlainText() != Q(c.screen)) t->setPlainText(Q(c.screen));
      t->setReadOnly(c.readOnly);
      SyncSelection(c);
      break;
    }
    case ControlKind::kPrompt: {
      // A prompt's access key selects the control after it.
      auto* label = static_cast<QLabel*>(widget);
      auto next = widgets.find(c.id + 1);
      if (next != widgets.end()) label->setBuddy(next->second);
      label->setText(next != widgets.end() ? Caption(c.text) : Q(StripAccessKey(c.text)));
      break;
    }
    case ControlKind::kString:
      static_cast<QLabel*>(widget)->setText(c.binding || c.text.empty() ? Q(c.screen) : Q(c.text));
      break;
    case ControlKind::kButton: {
      auto* b = static_cast<QPushButton*>(widget);
      // A button with an icon shows its text beside the icon only when it fits; the text is always
      // its tip.
      const QIcon icon = ButtonIcon(c.icon);
      QString text = Caption(c.text);
      if (!icon.isNull()) {
        const QString shown = Q(StripAccessKey(c.text));
        if (c.tip.empty()) b->setToolTip(shown);
        const int room = b->width() - b->iconSize().width() - 14;
        if (b->fontMetrics().horizontalAdvance(shown) > room) text.clear();
      }
      b->setIcon(icon);
      b->setText(text);
      b->setDefault(c.isDefault);
      break;
    }
    case ControlKind::kCheck: {
      auto* b = static_cast<QCheckBox*>(widget);
      b->setText(Caption(c.text));
      b->setChecked(!c.screen.empty());
      break;
    }
    case ControlKind::kRadio: {
      auto* b = static_cast<QRadioButton*>(widget);
      b->setText(Caption(c.text));
      b->setChecked(w.Ctl(c.parent).screen == c.radioValue);
      break;
    }
    case ControlKind::kOption:
    case ControlKind::kGroup:
      static_cast<QGroupBox*>(widget)->setTitle(Caption(c.text));
      widget->lower();
      break;
    case ControlKind::kDropList:
    case ControlKind::kCombo: {
      auto* cb = static_cast<QComboBox*>(widget);
      QStringList items;
      if (c.list) {
        for (int i = 0; i < c.list->RowCount(); ++i) {
          const ListRow& row = c.list->Row(i);
          items << (row.cells.empty() ? QString() : Q(row.cells[0].text));
        }
      } else {
        for (const auto& item : c.from) items << Q(item.text);
      }
      QStringList current;
      for (int i = 0; i < cb->count(); ++i) current << cb->itemText(i);
      if (current != items) {
        cb->clear();
        cb->addItems(items);
      }
      if (cb->currentIndex() != c.selected - 1) cb->setCurrentIndex(c.selected - 1);
      if (c.kind == ControlKind::kCombo && cb->lineEdit()) {
        if (cb->lineEdit()->text() != Q(c.screen)) cb->setEditText(Q(c.screen));
        SyncSelection(c);
      }
      break;
    }
    case ControlKind::kSpin: {
      auto* s = static_cast<PictureSpin*>(widget);
      s->setRange(static_cast<int>(c.rangeLow), static_cast<int>(c.rangeHigh));
      s->setSingleStep(static_cast<int>(c.step));
      // What the user is typing stays (the model holds it as the control's text); a value the model
      // shows replaces it, as the model formatted it with the picture.
      if (s->Line()->text() != Q(c.screen)) s->Show(Q(c.screen));
      SyncSelection(c);
      break;
    }
    case ControlKind::kList: {
      auto* view = static_cast<ListView*>(widget);
      lists[c.id]->Refresh();
      // A column width the procedure changed (a fitted column) is applied; widths the user dragged
      // stay as they are until the model changes that column.
      std::vector<int>& applied = columnWidths[c.id];
      applied.resize(c.format.columns.size(), -1);
      for (std::size_t i = 0; i < c.format.columns.size(); ++i) {
        const int width = c.format.columns[i].width;
        view->setColumnHidden(static_cast<int>(i), width == 0);
        if (width > 0 && width != applied[i]) {
          view->setColumnWidth(static_cast<int>(i), static_cast<int>(std::lround(width * dux)));
        }
        applied[i] = width;
      }
      if (c.selected > 0) {
        view->selectRow(c.selected - 1);
      } else {
        view->clearSelection();
      }
      const int rows = c.list ? c.list->RowCount() : 0;
      const bool paged = c.list && c.list->Paged();
      view->ShowRows(paged && rows <= view->RowsThatFit(), c.list ? c.list->ScrollPercent() : 0, c.selected);
      break;
    }
    case ControlKind::kImage: {
      auto* area = qobject_cast<QScrollArea*>(widget);
      auto* l = static_cast<QLabel*>(area ? area->widget() : widget);
      // Loaded again only when the picture named changes.
      const QString name = Q(c.icon);
      if (l->property("plrImage").toString() != name) {
        l->setProperty("plrImage", name);
        l->setPixmap(ImagePixmap(c.icon));
      }
      if (area) SyncScrolledImage(c, *area, *l);
      break;
    }
    case ControlKind::kProgress:
      static_cast<QProgressBar*>(widget)->setValue(c.selected);
      break;
    default:
      break;
  }
}

void QtRenderer::View::Sync() {
  top->setWindowTitle(Q(w.title));
  // The model moves the focus for the keys, not Qt: the focus is shown as after a Tab.
  top->setAttribute(Qt::WA_KeyboardFocusChange);
  if (placed != w.at) SizeWindow();
  for (const auto& c : w.controls()) {
    if (widgets.find(c.id) == widgets.end() && actions.find(c.id) == actions.end() && !c.equate.empty()) {
      BuildControl(c);  // created at run time (edit in place)
      if (auto it = widgets.find(c.id); it != widgets.end()) it->second->show();
    }
  }
  TypeEditKeys();
  // Qt hands the focus of a widget hidden or disabled here on to the next one. Where the model keeps
  // its focus on a control that shows, the focus goes there (below) and Qt's hand-on is no move of
  // the user's (a line saved with F10 from a serial box the next line hides starts in its item).
  focusing = w.focus() != 0 && w.IsVisible(w.focus()) && w.IsEnabled(w.focus());
  // What the model enables is enabled before anything is disabled: a widget disabled while it has the
  // focus hands it on to the next enabled one (Qt does), which may be one the model has just enabled
  // (Next disabled on a wizard's last page, Finish enabled: the focus goes to Finish).
  for (const auto& c : w.controls()) {
    if (auto it = widgets.find(c.id); it != widgets.end() && w.IsEnabled(c.id)) it->second->setEnabled(true);
  }
  for (const auto& c : w.controls()) SyncControl(c);
  focusing = false;
  PlaceEditors();
  CloseLeftCompletions();
  if (w.focus()) {
    auto it = widgets.find(w.focus());
    if (it != widgets.end() && it->second->isVisible() && top->isVisible() && !it->second->hasFocus() &&
        (w.focusGiven() != focusGiven || !TypingInSkippedEntry())) {
      // As when the user tabs into it: an entry's text is selected, so typing replaces it. The
      // model moved the focus itself, so the focus hooks have nothing to tell it.
      focusing = true;
      it->second->setFocus(Qt::TabFocusReason);
      focusing = false;
      // Selected also where the window is not the active one yet (Qt selects on the focus coming
      // in): keys typed ahead of it, given it before it is active again (a message box just
      // answered), replace the text.
      if (QLineEdit* line = EditOf(it->second).line; line != nullptr && w.focusGiven() != focusGiven) {
        line->selectAll();
        SelectionMoved(w.focus());
      }
    } else if (it != widgets.end() && it->second->hasFocus() && w.focusGiven() != focusGiven) {
      // Given the focus again where it already was (Enter that brings a count entry back to
      // itself for the next row, a value sent back to be corrected): selected the same way.
      if (QLineEdit* line = EditOf(it->second).line) {
        line->selectAll();
        SelectionMoved(w.focus());
      }
    }
  }
  eventsShown = w.pending().size();
  // The keys typed ahead go on once the window has handled its events. Shown before that (a host
  // may show a window whose events wait), the focus is not yet where they move it (Tab in an editor
  // of edit in place moves it only as the procedure handles the key), nor does the entry given the
  // focus show the value the procedure is still to fill in: it is selected again once it does.
  if (!w.pending().empty()) return;
  focusGiven = w.focusGiven();
  ReleaseKeys();
}

bool QtRenderer::View::TypingInSkippedEntry() const {
  QWidget* focused = QApplication::focusWidget();
  if (focused == nullptr || focused->window() != top.get()) return false;
  for (const auto& [id, widget] : widgets) {
    if (widget == focused || widget->isAncestorOf(focused)) return Live(id) && EditFor(id) && !LeftEntry(id);
  }
  return false;
}

void QtRenderer::View::CloseLeftCompletions() {
  for (const auto& [id, widget] : widgets) {
    if (!LeftEntry(id)) continue;
    auto* line = qobject_cast<QLineEdit*>(widget);
    // Only a completer whose popup was made has one to close (asking for it would make one).
    QCompleter* completer = line ? line->completer() : nullptr;
    if (completer && completer->property("plrKeysHooked").toBool() && completer->popup()->isVisible()) {
      completer->popup()->hide();
    }
  }
}

void QtRenderer::View::ReleaseKeys() {
  if (closing || typeAhead == nullptr || typeAhead->empty()) return;
  typeAhead->Release(w, eventsShown, [this]() -> QWidget* {
    // An open popup (an entry's completion list) takes the keys, as it takes those typed while it
    // shows: Tab and the window's keys close it on the way to the entry.
    if (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr && popup->isVisible()) {
      return popup->focusWidget() != nullptr ? popup->focusWidget() : popup;
    }
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && focused->window() == top.get()) return focused;
    auto it = widgets.find(w.focus());
    return it != widgets.end() ? it->second : top.get();
  });
}

void QtRenderer::View::PlaceEditors() {
  for (const auto& c : w.controls()) {
    const auto pos = c.equate.find(":EIP:");
    if (pos == std::string::npos) continue;
    const int list = w.Find(c.equate.substr(0, pos));
    const int column = std::atoi(c.equate.c_str() + pos + 5);
    auto lv = widgets.find(list);
    auto ed = widgets.find(c.id);
    if (lv == widgets.end() || ed == widgets.end()) continue;
    auto* view = static_cast<ListView*>(lv->second);
    const int row = w.Ctl(list).selected - 1;
    const QRect cell = view->visualRect(view->model()->index(row, column - 1));
    const QPoint topLeft = view->viewport()->mapTo(top.get(), cell.topLeft());
    ed->second->setGeometry(QRect(topLeft, cell.size()));
    ed->second->raise();
  }
}

}  // namespace plr::ui::qt
