// The smaller widgets of a window: the focus frame, picture spin boxes, edit texts, the top-level
// widget and key filters.
#include "platform/ui/qt/qt_widgets.h"

namespace plr::ui::qt {

void FocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  QProxyStyle::drawControl(element, option, painter, widget);
  if (!(option->state & State_HasFocus)) return;
  QRect frame;
  switch (element) {
    case CE_PushButton:
      frame = option->rect.adjusted(1, 1, -2, -2);
      break;
    case CE_CheckBox:
      frame = subElementRect(SE_CheckBoxFocusRect, option, widget).adjusted(-1, -1, 0, 0);
      break;
    case CE_RadioButton:
      frame = subElementRect(SE_RadioButtonFocusRect, option, widget).adjusted(-1, -1, 0, 0);
      break;
    default:
      return;
  }
  painter->save();
  painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(frame.intersected(option->rect.adjusted(1, 1, -1, -1)));
  painter->restore();
}

PictureSpin::PictureSpin(Window& w, int id, QWidget* parent) : QSpinBox(parent), w_(w), id_(id) {
  setKeyboardTracking(false);
}

void PictureSpin::Show(const QString& screen) {
  const QSignalBlocker block(lineEdit());
  const auto v = Read(screen);
  setValue(v ? *v : minimum());
  lineEdit()->setText(screen);
}

QString PictureSpin::textFromValue(int value) const {
  const std::string& picture = w_.Ctl(id_).picture;
  if (picture.empty()) return QSpinBox::textFromValue(value);
  return Q(core::Clip(FormatValue(core::Value(static_cast<std::int64_t>(value)), picture)));
}

int PictureSpin::valueFromText(const QString& text) const {
  const auto v = Read(text);
  return v ? *v : value();
}

QValidator::State PictureSpin::validate(QString& text, int&) const {
  return Read(text) ? QValidator::Acceptable : QValidator::Intermediate;
}

std::optional<int> PictureSpin::Read(const QString& text) const {
  const std::string& picture = w_.Ctl(id_).picture;
  const std::string typed = text.toStdString();
  if (core::Clip(typed).empty()) return minimum();
  if (picture.empty()) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
  }
  const auto v = DeformatValue(typed, picture);
  if (!v) return std::nullopt;
  if (const auto* i = std::get_if<std::int64_t>(&*v)) return static_cast<int>(*i);
  if (const auto* d = std::get_if<double>(&*v)) return static_cast<int>(std::lround(*d));
  if (std::holds_alternative<core::Decimal>(*v)) {
    return static_cast<int>(std::lround(std::strtod(core::ValueToString(*v).c_str(), nullptr)));
  }
  return std::nullopt;
}

std::pair<int, int> EditText::Selection() const {
  if (line) {
    if (line->hasSelectedText()) return {line->selectionStart(), line->selectionEnd()};
    return {line->cursorPosition(), line->cursorPosition()};
  }
  const QTextCursor cursor = plain->textCursor();
  return {cursor.selectionStart(), cursor.selectionEnd()};
}

void EditText::Select(int from, int to) const {
  if (line) {
    if (to > from) {
      line->setSelection(from, to - from);
    } else {
      line->setCursorPosition(from);
    }
  } else if (plain) {
    QTextCursor cursor = plain->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    plain->setTextCursor(cursor);
  }
}

EditText EditOf(QWidget* widget) {
  if (auto* l = qobject_cast<QLineEdit*>(widget)) return {l, nullptr};
  if (auto* t = qobject_cast<QPlainTextEdit*>(widget)) return {nullptr, t};
  if (auto* cb = qobject_cast<QComboBox*>(widget)) return {cb->lineEdit(), nullptr};
  if (auto* sb = qobject_cast<QSpinBox*>(widget)) return {sb->findChild<QLineEdit*>(), nullptr};
  return {};
}

void TopWidget::closeEvent(QCloseEvent* e) {
  if (!w_.closed) {
    e->ignore();
    Act([&] { w_.UserClose(); });
  }
}

void TopWidget::keyPressEvent(QKeyEvent* e) {
  if (KeyCode k = KeyOf(*e)) {
    Act([&] { w_.UserPressKey(k); });
  }
}

bool TopWidget::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    const KeyCode k = KeyOf(*static_cast<QKeyEvent*>(e));
    if (k != 0 && w_.IsAlerted(0, k)) {
      e->accept();
      return true;
    }
  }
  return QDialog::event(e);
}

void TypeAhead::Release(const Window& w, std::size_t shown, const std::function<QWidget*()>& to) {
  while (!keys_.empty() && w.pending().size() <= shown && !w.closed) {
    const std::unique_ptr<QKeyEvent> key = std::move(keys_.front());
    keys_.pop_front();
    QWidget* target = to();
    if (target == nullptr) continue;
    releasing_ = true;
    key->setAccepted(true);
    QCoreApplication::sendEvent(target, key.get());
    releasing_ = false;
  }
}

bool KeyFilter::eventFilter(QObject*, QEvent* e) {
  // A key the procedure alerted comes to it as a key, before an access key of the same letter
  // ("&Import" does not take Alt+I when the window gives Alt+I to Add).
  if (e->type() == QEvent::ShortcutOverride) {
    const KeyCode k = KeyOf(*static_cast<QKeyEvent*>(e));
    if (k != 0 && w_.IsAlerted(id_, k)) {
      e->accept();
      return true;
    }
    return false;
  }
  if (e->type() != QEvent::KeyPress) return false;
  const auto& press = *static_cast<QKeyEvent*>(e);
  // An Alt+key that reaches a control names no control (an access key would have taken it): it types
  // nothing, where an edit control would type its character. A key the window alerted, a control's
  // own key and a list's keys still go to the model below.
  const bool altTyping = (press.modifiers() & Qt::AltModifier) &&
                         !(press.modifiers() & Qt::ControlModifier) && !press.text().isEmpty() &&
                         press.text().at(0).isPrint();
  const KeyCode k = KeyOf(press);
  if (k == 0) return altTyping;
  const Control& c = w_.Ctl(id_);
  bool ownKey = false;
  for (const auto& other : w_.controls()) {
    if (other.key == k && !other.equate.empty()) ownKey = true;
  }
  const bool listKey = c.kind == ControlKind::kList;
  // The arrow keys move through a radio group in the model (Qt's own would move the focus on as Tab).
  const KeyCode base = BaseKey(k);
  const bool radioKey = c.kind == ControlKind::kRadio &&
                        (base == key::kUp || base == key::kDown || base == key::kLeft || base == key::kRight);
  const bool navigation = base == key::kTab || base == key::kEnter || base == key::kEsc || base == key::kF1;
  if (listKey || radioKey || ownKey || w_.IsAlerted(id_, k) || navigation) {
    Act([&] {
      if (w_.focus() != id_) w_.SetFocus(id_);
      w_.UserPressKey(k);
    });
    afterKey_();
    return true;
  }
  return altTyping;
}

}  // namespace plr::ui::qt
