// Building the widgets of a window from its definition, and hooking them to the model.
#include "platform/ui/qt/qt_window_view.h"

namespace plr::ui::qt {

QtRenderer::View::~View() {
  closing = true;
  top.reset();  // the widgets go while the maps their signals use are still there
}

void QtRenderer::View::HookEdit(const Control& c, QWidget* widget) {
  const EditText e = EditOf(widget);
  if (!e) return;
  const int id = c.id;
  selections[id] = {c.selStart, c.selEnd};
  if (e.line) {
    QObject::connect(e.line, &QLineEdit::textChanged, widget, [this, id] { TextEdited(id); });
    QObject::connect(e.line, &QLineEdit::selectionChanged, widget, [this, id] { SelectionMoved(id); });
    QObject::connect(e.line, &QLineEdit::cursorPositionChanged, widget, [this, id] { SelectionMoved(id); });
  } else {
    QObject::connect(e.plain, &QPlainTextEdit::textChanged, widget, [this, id] { TextEdited(id); });
    QObject::connect(e.plain, &QPlainTextEdit::selectionChanged, widget, [this, id] { SelectionMoved(id); });
    QObject::connect(e.plain, &QPlainTextEdit::cursorPositionChanged, widget,
                     [this, id] { SelectionMoved(id); });
  }
  // A press of the left or middle button the procedure alerted for the control (Ctrl with the left
  // button: the text case menu) goes to the model instead of the control. The clicks over the text
  // reach the viewport of a multi-line text and the inner line edit of a spin box or combo.
  QWidget* pressed = e.line ? static_cast<QWidget*>(e.line) : e.plain->viewport();
  pressed->installEventFilter(new EventHook(
      [this, id](QEvent* event) {
        if (event->type() != QEvent::MouseButtonPress || !Live(id)) return false;
        const auto* me = static_cast<QMouseEvent*>(event);
        const KeyCode button = me->button() == Qt::LeftButton     ? key::kMouseLeft
                               : me->button() == Qt::MiddleButton ? key::kMouseCenter
                                                                  : 0;
        const KeyCode press = ModifiersFromQt(me->modifiers()) | button;
        if (button == 0 || !w.IsAlerted(id, press) || !w.IsEnabled(id)) return false;
        Event alert;
        alert.kind = EventKind::kAlertKey;
        alert.control = id;
        alert.key = press;
        w.Post(alert);
        return true;
      },
      pressed));
  if (c.kind == ControlKind::kText) return;
  // The inner line edit of a spin box or combo gets the clicks over the text.
  std::vector<QWidget*> targets{widget};
  if (e.line != widget) targets.push_back(e.line);
  for (QWidget* target : targets) {
    target->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(target, &QWidget::customContextMenuRequested, widget, [this, id] { RightClick(id); });
  }
}

void QtRenderer::View::HookCompletion(int id, QLineEdit* e) {
  auto* model = new QStringListModel(e);
  auto* completer = new QCompleter(model, e);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  e->setCompleter(completer);
  QObject::connect(e, &QLineEdit::textEdited, e, [this, id, e, model, completer](const QString& text) {
    QStringList values;
    if (w.completions && !text.isEmpty()) {
      for (const std::string& v : w.completions(id, text.toStdString())) values << Q(v);
    }
    model->setStringList(values);
    completer->setCompletionPrefix(text);
    if (values.isEmpty()) return;
    if (!completer->property("plrKeysHooked").toBool()) {
      completer->setProperty("plrKeysHooked", true);
      HookCompletionKeys(id, e, completer->popup());
    }
    completer->complete();
  });
}

bool QtRenderer::View::WindowKey(int id, const QKeyEvent& e) const {
  switch (e.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    default:
      break;
  }
  const KeyCode k = KeyOf(e);
  if (k == 0 || !Live(id)) return false;
  if (w.IsAlerted(id, k) || BaseKey(k) == key::kF1) return true;
  for (const auto& c : w.controls()) {
    if (c.key == k && !c.equate.empty()) return true;
  }
  return false;
}

void QtRenderer::View::HookCompletionKeys(int id, QLineEdit* e, QAbstractItemView* popup) {
  // Tab, Shift+Tab and Enter while the popup shows go to the entry's own keys (the model's): the
  // popup would give them to the line edit past its filters, and Qt would move the focus itself.
  // So do the other keys the window handles (F2 on an entry with a lookup button, F10 for OK, F1,
  // a key alerted for the window or the entry, a control's own key): the popup would give them to
  // the line edit only, which has no use for them, and they would do nothing. The popup closes
  // first, and a completion the user highlighted in it is taken. Other keys (the characters typed,
  // the arrows and Esc of the popup itself) stay the completer's.
  // A press of the mouse beside the popup closes it and goes on to the control under the mouse in
  // the entry's window: the completer would take it only to close the popup, so a click into
  // another field or on a button did nothing and the keys after it went on into this entry. Qt's
  // own replay of such a press stays off, so the control gets it once.
  popup->setAttribute(Qt::WA_NoMouseReplay);
  popup->installEventFilter(new EventHook(
      [this, id, e, popup](QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress) {
          const auto* press = static_cast<QMouseEvent*>(event);
          const QPoint global = press->globalPosition().toPoint();
          if (popup->rect().contains(popup->mapFromGlobal(global))) return false;
          popup->hide();
          QWidget* window = e->window();
          QWidget* under = window->childAt(window->mapFromGlobal(global));
          if (under == nullptr) return true;
          // The focus first, as a click gives it: to the first control from there out that takes
          // the focus by a click.
          for (QWidget* taker = under; taker != nullptr && taker != window; taker = taker->parentWidget()) {
            if ((taker->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus && taker->isEnabled()) {
              taker->setFocus(Qt::MouseFocusReason);
              break;
            }
          }
          const QPointF local = under->mapFromGlobal(press->globalPosition());
          QMouseEvent down(QEvent::MouseButtonPress, local, press->globalPosition(), press->button(),
                           press->buttons(), press->modifiers());
          QCoreApplication::sendEvent(under, &down);
          // The release that ends the click does not reach the control (Qt gives it to where the
          // press went): the control gets the whole click here (a button is pressed on its release).
          QMouseEvent up(QEvent::MouseButtonRelease, local, press->globalPosition(), press->button(),
                         press->buttons() & ~press->button(), press->modifiers());
          QCoreApplication::sendEvent(under, &up);
          return true;
        }
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys typed ahead wait here as in the controls: the completer would give them to the line
        // edit at once, past them, where the keys before them still wait for the window (the
        // characters after a Tab went into this entry, though the Tab had left it).
        if (closing || w.closed) return false;
        if (typeAhead != nullptr && typeAhead->MustWait(w, eventsShown, *key)) {
          typeAhead->Hold(*key);
          return true;
        }
        // A key the window system gives the popup once it has closed (typed while it showed), or
        // once the window has moved on from its entry, goes where the focus is now, as in the
        // controls: the completer would type it into this entry. An entry the window's focus skips
        // (a browse's Locate box: the list keeps the focus) is typed into all the same, as in
        // HookTypeAhead: the window has not left it.
        if (!popup->isVisible() || LeftEntry(id)) {
          popup->hide();
          auto focused = widgets.find(w.focus());
          QWidget* to = focused != widgets.end() && focused->second->isVisible() ? focused->second : nullptr;
          if (to == nullptr) to = top->focusWidget() != nullptr ? top->focusWidget() : top.get();
          if (QWidget* inner = EditOf(to).line; inner != nullptr && inner != to) to = inner;
          if (!to->hasFocus() && to != top.get()) {
            focusing = true;
            to->setFocus(Qt::OtherFocusReason);
            focusing = false;
          }
          const std::unique_ptr<QKeyEvent> copy(key->clone());
          QCoreApplication::sendEvent(to, copy.get());
          return true;
        }
        if (!WindowKey(id, *key)) {
          // An Alt+key that names no control types nothing here either.
          return (key->modifiers() & Qt::AltModifier) && !(key->modifiers() & Qt::ControlModifier) &&
                 !key->text().isEmpty() && key->text().at(0).isPrint();
        }
        if (const QModelIndex chosen = popup->currentIndex(); chosen.isValid()) {
          e->setText(chosen.data().toString());
        }
        popup->hide();
        const std::unique_ptr<QKeyEvent> forward(key->clone());
        QCoreApplication::sendEvent(e, forward.get());
        return true;
      },
      popup));
}

QRect QtRenderer::View::ToPixels(const Rect& r, int defaultW, int defaultH) const {
  const int width = r.width > 0 ? r.width : defaultW;
  const int height = r.height > 0 ? r.height : defaultH;
  return QRect(static_cast<int>(std::lround(r.x * dux)),
               static_cast<int>(std::lround(r.y * duy)) + menuHeight,
               static_cast<int>(std::lround(width * dux)), static_cast<int>(std::lround(height * duy)));
}

void QtRenderer::View::Build(bool show, int userSizeDelayMs) {
  top = std::make_unique<TopWidget>(w);
  QFont base = MakeFont(w.font, QApplication::font());
  if (w.font.size <= 0) base.setPointSize(9);
  top->setFont(base);
  const DialogUnits units = DialogUnitsOf(base);
  dux = units.x;
  duy = units.y;
  for (const auto& c : w.controls()) BuildControl(c);
  SizeWindow();
  HookUserSize(userSizeDelayMs);
  Sync();
  if (show) top->show();
}

QSize QtRenderer::View::Pixels(int width, int height) const {
  return QSize(static_cast<int>(std::lround(width * dux)),
               static_cast<int>(std::lround(height * duy)) + menuHeight);
}

void QtRenderer::View::SizeWindow() {
  // The model's position (the start position, or the one kept from the last time) places the
  // window when it opens and whenever a procedure moves it; a centred window is left to the
  // window system.
  if (!placed ? !w.definition().centered : (w.at.x != placed->x || w.at.y != placed->y)) {
    top->move(static_cast<int>(std::lround(w.at.x * dux)), static_cast<int>(std::lround(w.at.y * duy)));
  }
  placed = w.at;
  int width = w.at.width, height = w.at.height;
  if (width <= 0 || height <= 0) {
    for (const auto& c : w.controls()) {
      width = std::max(width, c.at.x + std::max(c.at.width, 40) + 4);
      height = std::max(height, c.at.y + std::max(c.at.height, 12) + 4);
    }
  }
  const QSize size = Pixels(width, height);
  const WindowDef& def = w.definition();
  if (!def.resizable) {
    top->setFixedSize(size);
  } else {
    const int leastWidth = std::min(def.minWidth > 0   ? def.minWidth
                                    : def.at.width > 0 ? def.at.width
                                                       : width,
                                    width);
    const int leastHeight = std::min(def.minHeight > 0   ? def.minHeight
                                     : def.at.height > 0 ? def.at.height
                                                         : height,
                                     height);
    const QSize most = Pixels(std::max(def.maxWidth, width), std::max(def.maxHeight, height));
    top->setMinimumSize(Pixels(leastWidth, leastHeight));
    top->setMaximumSize(def.maxWidth > 0 ? most.width() : QWIDGETSIZE_MAX,
                        def.maxHeight > 0 ? most.height() : QWIDGETSIZE_MAX);
    top->resize(size);
  }
  agreedSize = size;
}

void QtRenderer::View::HookUserSize(int delayMs) {
  sizeTimer = new QTimer(top.get());
  sizeTimer->setSingleShot(true);
  sizeTimer->setInterval(delayMs);
  QObject::connect(sizeTimer, &QTimer::timeout, top.get(), [this] { TakeUserSize(); });
  top->installEventFilter(new EventHook(
      [this](QEvent* e) {
        if ((e->type() == QEvent::Resize || e->type() == QEvent::WindowStateChange ||
             e->type() == QEvent::Move) &&
            !closing) {
          sizeTimer->start();
        }
        return false;
      },
      top.get()));
}

void QtRenderer::View::BuildControl(const Control& c) {
  const int id = c.id;
  QWidget* widget = nullptr;
  Window& win = w;
  switch (c.kind) {
    case ControlKind::kEntry: {
      auto* e = new QLineEdit(top.get());
      if (c.password) e->setEchoMode(QLineEdit::Password);
      e->setAlignment(AlignOf(c.align));
      if (!c.password) HookCompletion(id, e);
      widget = e;
      break;
    }
    case ControlKind::kText: {
      auto* t = new QPlainTextEdit(top.get());
      widget = t;
      break;
    }
    case ControlKind::kPrompt:
    case ControlKind::kString: {
      auto* l = new QLabel(top.get());
      l->setAlignment(AlignOf(c.align));
      widget = l;
      break;
    }
    case ControlKind::kButton: {
      auto* b = new QPushButton(top.get());
      b->setAutoDefault(false);
      b->setStyle(focusStyle.get());
      // A lookup button is pressed by its key or the mouse; the keyboard's focus stays in the entries.
      if (w.IsLookupButton(id)) b->setFocusPolicy(Qt::ClickFocus);
      QObject::connect(b, &QPushButton::clicked, b, [&win, id] { Act([&] { win.UserClick(id); }); });
      // The right button goes to the model (a print button's menu); the focus stays where it is.
      b->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(b, &QWidget::customContextMenuRequested, b,
                       [&win, id] { Act([&] { win.UserRightClick(id); }); });
      widget = b;
      break;
    }
    case ControlKind::kCheck: {
      auto* b = new QCheckBox(top.get());
      b->setStyle(focusStyle.get());
      QObject::connect(b, &QCheckBox::clicked, b, [&win, id] { Act([&] { win.UserClick(id); }); });
      widget = b;
      break;
    }
    case ControlKind::kRadio: {
      auto* b = new QRadioButton(top.get());
      b->setAutoExclusive(false);
      b->setStyle(focusStyle.get());
      QObject::connect(b, &QRadioButton::clicked, b, [&win, id] { Act([&] { win.UserClick(id); }); });
      // Its access key chooses it (Qt's own would only give it the focus when another control
      // has the same letter).
      b->installEventFilter(new EventHook(
          [&win, id](QEvent* e) {
            if (e->type() != QEvent::Shortcut) return false;
            Act([&] { win.UserClick(id); });
            return true;
          },
          b));
      widget = b;
      break;
    }
    case ControlKind::kOption:
    case ControlKind::kGroup: {
      auto* g = new QGroupBox(top.get());
      widget = g;
      break;
    }
    case ControlKind::kDropList:
    case ControlKind::kCombo: {
      auto* cb = new QComboBox(top.get());
      cb->setEditable(c.kind == ControlKind::kCombo);
      // An editable combo also reports the item its text names as chosen when its edit finishes,
      // which is when the focus has left it (the model moved it on with the Tab that took the text):
      // that is no choice of the user's, and taking it would bring the focus back to the combo.
      QObject::connect(cb, QOverload<int>::of(&QComboBox::activated), cb, [&win, id, cb](int index) {
        QWidget* focused = QApplication::focusWidget();
        if (cb->isEditable() && focused != cb && !cb->isAncestorOf(focused)) return;
        Act([&] { win.UserChoose(id, index + 1); });
      });
      widget = cb;
      break;
    }
    case ControlKind::kSpin: {
      // The typed text goes to the model as typed: the model reads it by the picture and checks it.
      auto* s = new PictureSpin(w, id, top.get());
      QObject::connect(s, &QSpinBox::valueChanged, s, [this, id] { TextEdited(id); });
      widget = s;
      break;
    }
    case ControlKind::kList: {
      auto* view = new ListView(top.get());
      view->scroll = [&win, id](EventKind kind, int percent) {
        Act([&] { win.UserScroll(id, kind, percent); });
      };
      auto* model = new ListModel(w, id);
      model->setParent(view);
      view->setModel(model);
      view->setItemDelegate(new CellDelegate(w, id, view));
      view->setSelectionBehavior(QAbstractItemView::SelectRows);
      view->setSelectionMode(QAbstractItemView::SingleSelection);
      view->setEditTriggers(QAbstractItemView::NoEditTriggers);
      view->verticalHeader()->hide();
      view->SetRowHeight(static_cast<int>(std::lround(kListLineHeight * duy)));
      view->setShowGrid(false);
      view->setHorizontalScrollBarPolicy(c.hscroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      if (!c.format.groups.empty()) {
        auto* header = new GroupedHeader(w, id, view);
        header->setSectionsClickable(true);
        view->setHorizontalHeader(header);
      }
      view->horizontalHeader()->setStretchLastSection(true);
      view->horizontalHeader()->setHighlightSections(false);
      view->horizontalHeader()->setVisible(std::any_of(c.format.columns.begin(), c.format.columns.end(),
                                                       [](const ListColumn& col) { return col.hasHeader; }) ||
                                           std::any_of(c.format.groups.begin(), c.format.groups.end(),
                                                       [](const ListGroup& g) { return !g.header.empty(); }));
      for (std::size_t i = 0; i < c.format.columns.size(); ++i) {
        view->setColumnWidth(static_cast<int>(i),
                             static_cast<int>(std::lround(c.format.columns[i].width * dux)));
        columnWidths[id].push_back(c.format.columns[i].width);
      }
      HookListMouse(id, view);
      if (!c.dropIds.empty()) HookDrop(id, view->viewport(), view);
      QObject::connect(view->horizontalHeader(), &QHeaderView::sectionClicked, view, [&win, id](int section) {
        Act([&] {
          win.UserHeaderClick(id, section + 1, ModifiersFromQt(QApplication::keyboardModifiers()));
        });
      });
      QObject::connect(
          view->horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, view,
          [&win, id](int section) { Act([&] { win.UserHeaderDividerDoubleClick(id, section + 1); }); });
      view->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(view, &QTableView::customContextMenuRequested, view,
                       [&win, id, view](const QPoint& p) {
                         const QModelIndex index = view->indexAt(p);
                         Act([&] { win.UserRightClick(id, index.isValid() ? index.row() + 1 : 0); });
                       });
      // The model reckons a browse's page by the rows as drawn here.
      w.Ctl(id).rowHeight = view->verticalHeader()->defaultSectionSize() / duy;
      w.Ctl(id).listChrome = view->Chrome() / duy;
      lists[id] = model;
      widget = view;
      break;
    }
    case ControlKind::kSheet: {
      auto* frame = new QFrame(top.get());
      frame->setFrameShape(QFrame::StyledPanel);
      auto* bar = new QTabBar(top.get());
      bar->setDrawBase(false);
      for (const auto& t : w.controls()) {
        if (t.parent == id && t.kind == ControlKind::kTab) bar->addTab(Caption(t.text));
      }
      // The n-th tab (from 0) chosen as the user's click on it.
      const auto choose = [&win, id](int index) {
        int n = 0;
        for (const auto& t : win.controls()) {
          if (t.parent == id && t.kind == ControlKind::kTab && n++ == index) {
            Act([&] { win.UserClick(t.id); });
            return;
          }
        }
      };
      QObject::connect(bar, &QTabBar::tabBarClicked, bar, choose);
      // A tab's access key chooses it as a click does: Qt's own would only move the bar's current
      // tab, and the page shown would stay the old tab's.
      bar->installEventFilter(new EventHook(
          [bar, choose](QEvent* e) {
            if (e->type() != QEvent::Shortcut) return false;
            const QKeySequence pressed = static_cast<QShortcutEvent*>(e)->key();
            for (int i = 0; i < bar->count(); ++i) {
              if (bar->isTabVisible(i) && bar->isTabEnabled(i) &&
                  QKeySequence::mnemonic(bar->tabText(i)) == pressed) {
                choose(i);
                return true;
              }
            }
            return false;
          },
          bar));
      tabBars[id] = bar;
      widget = frame;
      break;
    }
    case ControlKind::kPanel:
    case ControlKind::kBox: {
      auto* f = new QFrame(top.get());
      f->setFrameShape(c.kind == ControlKind::kBox ? QFrame::Box : QFrame::StyledPanel);
      f->setAutoFillBackground(c.fill >= 0);
      if (c.fill >= 0) {
        QPalette p = f->palette();
        p.setColor(QPalette::Window, ToQColor(c.fill));
        f->setPalette(p);
      }
      widget = f;
      break;
    }
    case ControlKind::kImage: {
      auto* l = new QLabel(top.get());
      l->setScaledContents(true);
      widget = l;
      if (c.hscroll || c.vscroll) {
        // The view stays at the control's place and size; the picture keeps its own size in it.
        auto* area = new QScrollArea(top.get());
        area->setHorizontalScrollBarPolicy(c.hscroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(c.vscroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        area->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        area->setBackgroundRole(QPalette::Mid);
        // The keys stay with the window's controls; the model decides which of them scroll.
        area->setFocusPolicy(Qt::NoFocus);
        area->setWidget(l);
        for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
          QObject::connect(bar, &QScrollBar::valueChanged, area, [this, id] { ScrollMoved(id); });
        }
        widget = area;
      }
      break;
    }
    case ControlKind::kRegion: {
      auto* r = new QWidget(top.get());
      r->setAttribute(Qt::WA_TransparentForMouseEvents, false);
      widget = r;
      break;
    }
    case ControlKind::kProgress: {
      auto* p = new QProgressBar(top.get());
      p->setRange(static_cast<int>(c.rangeLow), static_cast<int>(c.rangeHigh));
      widget = p;
      break;
    }
    case ControlKind::kMenuBar: {
      menuBar = new QMenuBar(top.get());
      menuHeight = menuBar->sizeHint().height();
      widget = menuBar;
      break;
    }
    case ControlKind::kMenu: {
      QMenu* menu = nullptr;
      auto parentMenu = actions.find(c.parent);
      if (parentMenu != actions.end() && parentMenu->second->menu()) {
        menu = parentMenu->second->menu()->addMenu(Caption(c.text));
      } else if (menuBar) {
        menu = menuBar->addMenu(Caption(c.text));
      }
      if (menu) actions[id] = menu->menuAction();
      return;
    }
    case ControlKind::kItem:
    case ControlKind::kSeparator: {
      auto parentMenu = actions.find(c.parent);
      if (parentMenu == actions.end() || !parentMenu->second->menu()) return;
      QMenu* menu = parentMenu->second->menu();
      if (c.kind == ControlKind::kSeparator) {
        actions[id] = menu->addSeparator();
      } else {
        QAction* a = menu->addAction(Caption(c.text));
        QObject::connect(a, &QAction::triggered, a, [&win, id] { Act([&] { win.UserClick(id); }); });
        actions[id] = a;
      }
      return;
    }
    case ControlKind::kTab:
    case ControlKind::kToolbar:
      return;
  }
  if (!widget) return;
  if (c.kind != ControlKind::kMenuBar) {
    auto afterKey = [this] { TypeEditKeys(); };
    widget->installEventFilter(new KeyFilter(w, id, afterKey, widget));
    if (auto* cb = qobject_cast<QComboBox*>(widget); cb && cb->lineEdit()) {
      cb->lineEdit()->installEventFilter(new KeyFilter(w, id, afterKey, cb));
    }
    HookFocus(id, widget);
  }
  widgets[id] = widget;
  HookEdit(c, widget);
  // Installed last, so that it sees the keys before the other filters do.
  if (c.kind != ControlKind::kMenuBar) {
    HookTypeAhead(id, widget);
    if (auto* cb = qobject_cast<QComboBox*>(widget); cb && cb->lineEdit()) HookTypeAhead(id, cb->lineEdit());
  }
}

void QtRenderer::View::HookTypeAhead(int id, QWidget* widget) {
  widget->installEventFilter(new EventHook(
      [this, id, widget](QEvent* e) {
        if (e->type() != QEvent::KeyPress || closing || typeAhead == nullptr) return false;
        const auto& key = *static_cast<QKeyEvent*>(e);
        if (typeAhead->MustWait(w, eventsShown, key)) {
          typeAhead->Hold(key);
          return true;
        }
        // A key that reaches another control the window could focus than the one it has the focus
        // on (the window system handed the keyboard back to a control left, as when a popup under it
        // closes) goes to the focused control, and the keyboard focus with it.
        if (!Live(id) || id == w.focus() || !w.CanFocus(id) || (key.modifiers() & Qt::AltModifier))
          return false;
        auto focused = widgets.find(w.focus());
        if (focused == widgets.end() || focused->second == widget || !focused->second->isVisible())
          return false;
        QWidget* to = focused->second;
        if (QWidget* inner = EditOf(to).line; inner != nullptr && inner != to) to = inner;
        focusing = true;
        to->setFocus(Qt::OtherFocusReason);
        focusing = false;
        const std::unique_ptr<QKeyEvent> copy(key.clone());
        QCoreApplication::sendEvent(to, copy.get());
        return true;
      },
      widget));
}

void QtRenderer::View::HookFocus(int id, QWidget* widget) {
  auto byUser = [](QEvent* e) {
    switch (static_cast<QFocusEvent*>(e)->reason()) {
      case Qt::MouseFocusReason:
      case Qt::TabFocusReason:
      case Qt::BacktabFocusReason:
      case Qt::ShortcutFocusReason:
        return true;
      default:
        return false;
    }
  };
  auto hook = [this, id, byUser](QEvent* e) {
    if (e->type() == QEvent::FocusOut || e->type() == QEvent::FocusIn)
      KeepEdit(id, *static_cast<QFocusEvent*>(e));
    // The focus a window opens with is the model's, given as the window is activated, which selects
    // nothing in Qt: an entry's text is selected as after a Tab (an offered number is typed over).
    if (e->type() == QEvent::FocusIn && !openingFocusShown) {
      openingFocusShown = true;
      if (static_cast<QFocusEvent*>(e)->reason() == Qt::ActiveWindowFocusReason && Live(id) &&
          w.focus() == id) {
        if (QLineEdit* line = EditFor(id).line) {
          line->selectAll();
          SelectionMoved(id);
        }
      }
    }
    if (focusing) return false;
    if (e->type() == QEvent::FocusOut && byUser(e) && !ToCancel()) Commit(id);
    if (e->type() == QEvent::FocusIn && byUser(e) && Live(id) && w.focus() != id && w.CanFocus(id)) {
      Act([&] { w.UserFocus(id); });
    }
    return false;
  };
  widget->installEventFilter(new EventHook(hook, widget));
  // The line edit inside a spin box or combo has the focus while the user types there.
  if (const EditText e = EditOf(widget); e.line && e.line != widget) {
    e.line->installEventFilter(new EventHook(hook, e.line));
  }
}

void QtRenderer::View::KeepEdit(int id, const QFocusEvent& e) {
  const EditText edit = EditFor(id);
  const bool stays = edit && Live(id) && w.focus() == id;
  if (e.type() == QEvent::FocusIn) {
    if (kept.id != id) return;
    kept.id = 0;
    if (!stays || edit.Text() != kept.text) return;
    if (kept.backwards) {
      edit.line->setSelection(kept.to, kept.from - kept.to);
    } else {
      edit.Select(kept.from, kept.to);
    }
    return;
  }
  if (!stays) return;
  switch (e.reason()) {
    case Qt::MouseFocusReason:     // a click into another control: the model follows (UserFocus)
    case Qt::ShortcutFocusReason:  // an access key, likewise
    case Qt::MenuBarFocusReason:
    case Qt::PopupFocusReason:  // a popup of the control's own (its completions, its list) opens
      return;
    default:
      break;
  }
  const auto [from, to] = edit.Selection();
  kept = {id, edit.Text(), from, to,
          edit.line != nullptr && to > from && edit.line->cursorPosition() == from};
}

void QtRenderer::View::Place(const Control& c, QWidget* widget) {
  if (c.kind == ControlKind::kMenuBar) {
    widget->setGeometry(0, 0, top->width(), menuHeight);
    return;
  }
  int dw = 60, dh = 12;
  switch (c.kind) {
    case ControlKind::kPrompt:
    case ControlKind::kString:
      dw = static_cast<int>(std::max<std::size_t>(8, c.text.size() + c.screen.size()) * 4 + 4);
      dh = 10;
      break;
    case ControlKind::kButton:
      dw = 45;
      dh = 14;
      break;
    case ControlKind::kCheck:
    case ControlKind::kRadio:
      dw = static_cast<int>(c.text.size() * 4 + 16);
      dh = 10;
      break;
    default:
      break;
  }
  QRect r = ToPixels(c.at, dw, dh);
  if (c.kind == ControlKind::kSheet) {
    QTabBar* bar = tabBars[c.id];
    const int barHeight = bar->sizeHint().height();
    bar->setGeometry(r.x() + 2, r.y(), r.width() - 4, barHeight);
    r.setTop(r.top() + barHeight - 1);
  }
  widget->setGeometry(r);
}

}  // namespace plr::ui::qt
