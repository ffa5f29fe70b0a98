// Conversions between the model's values (colours, fonts, alignments, keys) and Qt's.
#include "platform/ui/qt/qt_widgets.h"

namespace plr::ui::qt {

QColor ToQColor(core::Colour c) {
  const core::Rgb rgb = core::ToRgb(c);
  return QColor(rgb.r, rgb.g, rgb.b);
}

// The length is passed explicitly, so a zero byte inside the string does not end the conversion.
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// "&Add" keeps its access key; "&&" is a literal ampersand in both.
QString Caption(const std::string& s) {
  return Q(s);
}

// Starts from a copy of base, and only overrides it: an empty name keeps base's family, a size of
// 0 or less keeps its size, and no style bit ever switches an attribute off. The low 12 bits of
// style are read as a weight, so 700 turns bold on while 400 leaves it as base has it.
QFont MakeFont(const Font& f, const QFont& base) {
  QFont font = base;
  if (!f.name.empty()) font.setFamily(Q(f.name));
  if (f.size > 0) font.setPointSize(f.size);
  const int weight = f.style & 0xFFF;
  if (weight >= 600) font.setBold(true);
  if (f.style & kFontItalic) font.setItalic(true);
  if (f.style & kFontUnderline) font.setUnderline(true);
  if (f.style & kFontStrikeout) font.setStrikeOut(true);
  return font;
}

// Both 'R' and 'D' align right; a letter without a case, lower-case ones included, falls to the
// left.
Qt::Alignment AlignOf(char a) {
  switch (a) {
    case 'R':
    case 'D':
      return Qt::AlignRight | Qt::AlignVCenter;
    case 'C':
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Carries over Shift, Ctrl and Alt only. The keypad flag is lost here, so KeyFromQt tests it
// separately.
KeyCode ModifiersFromQt(Qt::KeyboardModifiers m) {
  KeyCode k = 0;
  if (m & Qt::ShiftModifier) k |= kShiftMod;
  if (m & Qt::ControlModifier) k |= kCtrlMod;
  if (m & Qt::AltModifier) k |= kAltMod;
  return k;
}

// Characters (code points) in the first `units` UTF-16 units of a text.
int CharsIn(const QString& s, int units) {
  // Clamping lets a caller pass a position outside the text. For "a😀b", 3 units (one for "a", two
  // for the surrogate pair) give 2 characters.
  units = std::clamp(units, 0, static_cast<int>(s.size()));
  return static_cast<int>(QStringView(s).left(units).toUcs4().size());
}

// UTF-16 units of the first `chars` characters of a text (all of it when it is shorter).
int UnitsOf(const QString& s, int chars) {
  const int size = static_cast<int>(s.size());
  int units = 0;
  // Steps over a surrogate pair as one character: 2 characters of "a😀b" are 1 + 2 = 3 units. A
  // high surrogate in the last place counts 1, so the result never passes the end of the text.
  for (int n = 0; n < chars && units < size; ++n) {
    units += s.at(units).isHighSurrogate() && units + 1 < size ? 2 : 1;
  }
  return units;
}

KeyCode KeyFromQt(int qtKey, int qtModifiers) {
  const KeyCode mods = ModifiersFromQt(Qt::KeyboardModifiers(qtModifiers));
  const bool keypad = Qt::KeyboardModifiers(qtModifiers).testFlag(Qt::KeypadModifier);
  KeyCode base = 0;
  // Each range is contiguous in Qt, so the offset from its first key carries over: Key_C gives 'A'
  // + 2, which is 'C'. Only digits differ on the keypad, counting from kPad0.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
    base = 'A' + (qtKey - Qt::Key_A);
  else if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
    base = (keypad ? key::kPad0 : '0') + (qtKey - Qt::Key_0);
  else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
    base = key::kF1 + (qtKey - Qt::Key_F1);
  else {
    switch (qtKey) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        base = key::kEnter;
        break;
      case Qt::Key_Tab:
        base = key::kTab;
        break;
      // Qt reports Shift+Tab as its own key. Shift is set here whatever the modifiers say, and
      // Ctrl or Alt are not added.
      case Qt::Key_Backtab:
        return kShiftMod | key::kTab;
      case Qt::Key_Escape:
        base = key::kEsc;
        break;
      case Qt::Key_Backspace:
        base = key::kBackspace;
        break;
      case Qt::Key_Space:
        base = key::kSpace;
        break;
      case Qt::Key_Up:
        base = key::kUp;
        break;
      case Qt::Key_Down:
        base = key::kDown;
        break;
      case Qt::Key_Left:
        base = key::kLeft;
        break;
      case Qt::Key_Right:
        base = key::kRight;
        break;
      case Qt::Key_PageUp:
        base = key::kPgUp;
        break;
      case Qt::Key_PageDown:
        base = key::kPgDn;
        break;
      case Qt::Key_Home:
        base = key::kHome;
        break;
      case Qt::Key_End:
        base = key::kEnd;
        break;
      case Qt::Key_Insert:
        base = key::kInsert;
        break;
      case Qt::Key_Delete:
        base = key::kDelete;
        break;
      case Qt::Key_Apostrophe:
      case Qt::Key_QuoteDbl:
        base = key::kQuote;
        break;
      // Punctuation by the key that types it (the shifted character names the same key).
      case Qt::Key_Semicolon:
      case Qt::Key_Colon:
        base = key::kSemicolon;
        break;
      case Qt::Key_Equal:
        base = key::kEquals;
        break;
      case Qt::Key_Plus:
        base = keypad ? key::kPadPlus : key::kEquals;
        break;
      case Qt::Key_Minus:
        base = keypad ? key::kPadMinus : key::kMinus;
        break;
      // The number pad's decimal point (a comma on some layouts); elsewhere these keys name none.
      case Qt::Key_Period:
      case Qt::Key_Comma:
        // Returning 0 lets the overload with the typed text make a character key of it.
        if (!keypad) return 0;
        base = key::kPadPoint;
        break;
      case Qt::Key_Underscore:
        base = key::kMinus;
        break;
      case Qt::Key_BracketLeft:
      case Qt::Key_BraceLeft:
        base = key::kOpenBracket;
        break;
      case Qt::Key_BracketRight:
      case Qt::Key_BraceRight:
        base = key::kCloseBracket;
        break;
      default:
        // Returns before the modifiers are added, so a key without a code stays exactly 0, which
        // callers test for, even while Shift or Ctrl is down.
        return 0;
    }
  }
  return base | mods;
}

KeyCode KeyFromQt(int qtKey, int qtModifiers, std::string_view typed) {
  // A named code wins over the typed text, so Shift+A stays the A key with the Shift bit.
  if (const KeyCode k = KeyFromQt(qtKey, qtModifiers)) return k;
  // The character codes below add no modifier bits, so a Ctrl or Alt combination would pass for
  // the bare character. Shift may pass, as the typed character already reflects it.
  if ((ModifiersFromQt(Qt::KeyboardModifiers(qtModifiers)) & (kCtrlMod | kAltMod)) != 0) return 0;
  const QString text = QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size()));
  const QList<uint> chars = text.toUcs4();
  // Counting code points accepts a character that takes two UTF-16 units; empty text, several
  // characters and control characters give 0.
  if (chars.size() != 1 || !QChar::isPrint(chars[0])) return 0;
  const auto c = static_cast<char32_t>(chars[0]);
  // "/" (0x2F) goes through CharKey, "é" (0xE9) through CharacterKey, as the cast to char is only
  // sure to keep ASCII values.
  return c < 0x80 ? CharKey(static_cast<char>(c)) : CharacterKey(c);
}

// The model's key code of a key press, with the character it types.
KeyCode KeyOf(const QKeyEvent& e) {
  // The widgets' shortcut check and their key press handling both come through here, so one press
  // gets the same code in each.
  return KeyFromQt(e.key(), static_cast<int>(e.modifiers()), e.text().toStdString());
}

}  // namespace plr::ui::qt
