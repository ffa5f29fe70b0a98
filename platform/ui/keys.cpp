/*
 * Converts between key codes, key names and the text a key types. A code is either a base key with
 * modifier bits or, when kCharacterFlag is set, a Unicode code point held from bit 12 upwards.
 * ParseKey strips modifier prefixes and leaves the rest to ParseBase; KeyName goes the other way.
 * KeyText builds on KeyChar and adds the characters that do not fit in one ASCII char.
 */
#include "platform/ui/keys.h"

#include <array>
#include <cctype>
#include <utility>

#include "platform/core/text.h"

namespace plr::ui {
namespace {

struct NamedKey {
  std::string_view name;
  KeyCode code;
};

// ParseBase accepts every name here, but KeyName returns the first one with a matching code. An
// alias therefore belongs after the preferred name, as "Escape" stands after "Esc".
constexpr std::array<NamedKey, 43> kNamed = {{
    {"MouseLeft", key::kMouseLeft},
    {"MouseRight", key::kMouseRight},
    {"MouseCenter", key::kMouseCenter},
    {"MouseLeft2", key::kMouseLeft2},
    {"MouseRight2", key::kMouseRight2},
    {"BS", key::kBackspace},
    {"Tab", key::kTab},
    {"Enter", key::kEnter},
    {"Esc", key::kEsc},
    {"Space", key::kSpace},
    {"PgUp", key::kPgUp},
    {"PgDn", key::kPgDn},
    {"End", key::kEnd},
    {"Home", key::kHome},
    {"Left", key::kLeft},
    {"Up", key::kUp},
    {"Right", key::kRight},
    {"Down", key::kDown},
    {"Insert", key::kInsert},
    {"Delete", key::kDelete},
    {"Quote", key::kQuote},
    {"Shift", key::kShift},
    {"Ctrl", key::kCtrl},
    {"Alt", key::kAlt},
    {"Backspace", key::kBackspace},
    {"Escape", key::kEsc},
    {"Return", key::kEnter},
    {"PageUp", key::kPgUp},
    {"PageDown", key::kPgDn},
    {"Del", key::kDelete},
    {"Pad0", key::kPad0},
    {"Pad1", key::kPad0 + 1},
    {"Pad2", key::kPad0 + 2},
    {"Pad3", key::kPad0 + 3},
    {"Pad4", key::kPad0 + 4},
    {"Pad5", key::kPad0 + 5},
    {"Pad6", key::kPad0 + 6},
    {"Pad7", key::kPad0 + 7},
    {"Pad8", key::kPad0 + 8},
    {"Pad9", key::kPad0 + 9},
    {"PadPoint", key::kPadPoint},
    {"PadPlus", key::kPadPlus},
    {"PadMinus", key::kPadMinus},
}};

using core::EqualNoCase;

// The punctuation of the named keys: unshifted and shifted (a US keyboard's).
struct Punctuation {
  KeyCode key;
  char plain;
  char shifted;
};
// CharKey searches only the first six entries, so the number pad's must stay behind them. That is
// why '+' gives Shift with kEquals and not kPadPlus.
constexpr std::array<Punctuation, 9> kPunctuation = {{
    {key::kMinus, '-', '_'},
    {key::kEquals, '=', '+'},
    {key::kSemicolon, ';', ':'},
    {key::kOpenBracket, '[', '{'},
    {key::kCloseBracket, ']', '}'},
    {key::kQuote, '\'', '"'},
    {key::kPadPlus, '+', '+'},
    {key::kPadMinus, '-', '-'},
    {key::kPadPoint, '.', '.'},
}};

// The code point of a string that is one UTF-8 character; 0 when it is not.
char32_t SingleCharacter(std::string_view s) {
  if (s.empty()) return 0;
  const auto lead = static_cast<unsigned char>(s[0]);
  const std::size_t n = lead < 0x80             ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 0;
  if (n == 0 || s.size() != n) return 0;
  // The shifted mask keeps the lead byte's payload bits. For the bytes C3 A9, n is 2 and the mask
  // 0x1F, leaving 3; then 3 << 6 | 0x29 gives 0xE9.
  char32_t c = n == 1 ? lead : static_cast<char32_t>(lead & (0x7Fu >> n));
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | static_cast<char32_t>(b & 0x3F);
  }
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The largest code point a character key holds (the code stays a positive int).
constexpr char32_t kMaxCharacter = 0x7FFFF;

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

std::optional<KeyCode> ParseBase(std::string_view name) {
  // Needs something before the suffix: "F1Key" becomes "F1", while "Key" alone stays and matches
  // nothing.
  if (name.size() > 3 && EqualNoCase(name.substr(name.size() - 3), "Key")) name.remove_suffix(3);
  if (name.empty()) return std::nullopt;
  for (const auto& n : kNamed) {
    if (EqualNoCase(n.name, name)) return n.code;
  }
  // Tested before the function keys, so "F" is the letter, while "F1" is more than one character
  // and falls through.
  if (const char32_t c = SingleCharacter(name)) {
    if (c < 0x80) {
      if (const KeyCode k = CharKey(static_cast<char>(c))) return k;
      return std::nullopt;
    }
    if (const KeyCode k = CharacterKey(c)) return k;
    return std::nullopt;
  }
  if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
    int n = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
      n = n * 10 + (name[i] - '0');
    }
    // "F12" gives kF1 + 11, which relies on the function keys having consecutive codes; "F0" and
    // "F13" are refused.
    if (n >= 1 && n <= 12) return key::kF1 + n - 1;
  }
  return std::nullopt;
}

}  // namespace

KeyCode CharacterKey(char32_t c) {
  // Control characters, DEL and the range 0x80 to 0x9F have no character key; 0 reports that.
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c > kMaxCharacter) return 0;
  return kCharacterFlag | static_cast<KeyCode>(c << 12);
}

bool IsCharacterKey(KeyCode k) {
  return k > 0 && (k & kCharacterFlag) != 0 && (k >> 12) != 0;
}

bool IsCharKey(KeyCode k) {
  return !KeyText(k).empty();
}

bool IsSymbolKey(KeyCode k) {
  const char c = KeyChar(k);
  // KeyChar gives 0 both for a non-ASCII character and for a key that types nothing. IsCharKey
  // tells them apart, so the former counts as a symbol and the latter does not.
  if (c == 0) return IsCharKey(k);
  return !std::isalnum(static_cast<unsigned char>(c)) && c != ' ';
}

char KeyChar(KeyCode k) {
  // A Ctrl or Alt combination is a command and types no text; Shift alone does not stop it.
  if ((k & (kCtrlMod | kAltMod)) != 0) return 0;
  if (IsCharacterKey(k)) {
    const auto c = static_cast<char32_t>(k >> 12);
    return c < 0x7F ? static_cast<char>(c) : 0;
  }
  const KeyCode b = BaseKey(k);
  // Letters come out as capitals with or without Shift, which is looked at only for the
  // punctuation below.
  if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || b == key::kSpace) return static_cast<char>(b);
  if (b >= key::kPad0 && b <= key::kPad9) return static_cast<char>('0' + (b - key::kPad0));
  for (const auto& p : kPunctuation) {
    if (p.key == b) return HasShift(k) ? p.shifted : p.plain;
  }
  return 0;
}

std::string KeyText(KeyCode k) {
  std::string out;
  if (IsCharacterKey(k)) {
    if ((k & (kCtrlMod | kAltMod)) == 0) AppendUtf8(out, static_cast<char32_t>(k >> 12));
    return out;
  }
  if (const char c = KeyChar(k)) out += c;
  return out;
}

KeyCode CharKey(char c) {
  // Both cases of a letter share one code, so the case is lost here.
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  if (c == ' ') return key::kSpace;
  for (std::size_t i = 0; i < 6; ++i) {  // the keys of the main keyboard, not the number pad's
    if (kPunctuation[i].plain == c) return kPunctuation[i].key;
    if (kPunctuation[i].shifted == c) return kShiftMod | kPunctuation[i].key;
  }
  // Made unsigned because char may be signed. A byte from 0x80 up is only part of a UTF-8 sequence
  // and gives 0.
  const auto u = static_cast<unsigned char>(c);
  return u < 0x80 ? CharacterKey(u) : 0;
}

std::optional<KeyCode> ParseKey(std::string_view name) {
  KeyCode mods = 0;
  // Modifier prefixes in any order; a name that is only a modifier ("CtrlKey") is the key itself.
  for (bool progress = true; progress;) {
    progress = false;
    for (auto [prefix, bit] :
         {std::pair<std::string_view, KeyCode>{"Ctrl", kCtrlMod}, {"Alt", kAltMod}, {"Shift", kShiftMod}}) {
      if (StartsWithNoCase(name, prefix) && name.size() > prefix.size() &&
          !EqualNoCase(name.substr(prefix.size()), "Key")) {
        mods |= bit;
        name.remove_prefix(prefix.size());
        progress = true;
      }
    }
  }
  auto base = ParseBase(name);
  if (!base) return std::nullopt;
  // The base may bring its own Shift bit: "Ctrl_" is kMinus with Shift and Ctrl.
  return *base | mods;
}

std::string KeyName(KeyCode k) {
  // The modifiers are masked off because KeyText returns nothing under Ctrl or Alt; the name is
  // the character alone.
  if (IsCharacterKey(k)) return KeyText(k & ~kModMask);
  std::string out;
  if (HasCtrl(k)) out += "Ctrl";
  if (HasAlt(k)) out += "Alt";
  if (HasShift(k)) out += "Shift";
  const KeyCode b = BaseKey(k);
  for (const auto& n : kNamed) {
    if (n.code == b) {
      out += n.name;
      // The lengths are equal only when no modifier was written in front: Enter alone is
      // "EnterKey", with Ctrl it is "CtrlEnter". Mouse names go without the suffix.
      if (!IsMouseKey(b)) out += out.size() == n.name.size() ? "Key" : "";
      return out;
    }
  }
  if (b >= key::kF1 && b <= key::kF12)
    return out + "F" + std::to_string(b - key::kF1 + 1) + (out.empty() ? "Key" : "");
  if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z'))
    return out + static_cast<char>(b) + (out.empty() ? "Key" : "");
  // Last resort for a code without a name, such as "Key200"; ParseKey does not read this form
  // back.
  return out + "Key" + std::to_string(b);
}

}  // namespace plr::ui
