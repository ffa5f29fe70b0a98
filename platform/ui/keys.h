// Key codes of the window model.
//
// A key code is a base key (the virtual key numbers the desktop uses: 'A'..'Z', '0'..'9', 0x70 F1 ..
// 0x7B F12, 0x0D Enter ...) or a mouse button, plus modifier bits Shift 0x100, Ctrl 0x200 and
// Alt 0x400. Ctrl+left click is therefore 513 and Shift+left click 257.
// Names follow the runtime's constants: "F10Key", "InsertKey", "AltI", "CtrlAltD", "MouseLeft2",
// "CtrlQuote", "EnterKey", "ShiftTab"; the number pad's keys are "Pad0Key".."Pad9Key", "PadPointKey",
// "PadPlusKey" and "PadMinusKey".
// A key that types a character the codes above do not name ("/", "#", ".", "é") is a character key:
// the character's code point above bit 12 with the flag kCharacterFlag, no modifier bits; its name
// is the character itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plr::ui {

using KeyCode = int;

inline constexpr KeyCode kShiftMod = 0x100;
inline constexpr KeyCode kCtrlMod = 0x200;
inline constexpr KeyCode kAltMod = 0x400;
inline constexpr KeyCode kModMask = kShiftMod | kCtrlMod | kAltMod;
inline constexpr KeyCode kCharacterFlag = 0x800;

namespace key {
inline constexpr KeyCode kMouseLeft = 0x01;
inline constexpr KeyCode kMouseRight = 0x02;
inline constexpr KeyCode kMouseCenter = 0x04;
inline constexpr KeyCode kMouseLeft2 = 0x05;  // double click
inline constexpr KeyCode kMouseRight2 = 0x06;
inline constexpr KeyCode kBackspace = 0x08;
inline constexpr KeyCode kTab = 0x09;
inline constexpr KeyCode kEnter = 0x0D;
inline constexpr KeyCode kShift = 0x10;
inline constexpr KeyCode kCtrl = 0x11;
inline constexpr KeyCode kAlt = 0x12;
inline constexpr KeyCode kEsc = 0x1B;
inline constexpr KeyCode kSpace = 0x20;
inline constexpr KeyCode kPgUp = 0x21;
inline constexpr KeyCode kPgDn = 0x22;
inline constexpr KeyCode kEnd = 0x23;
inline constexpr KeyCode kHome = 0x24;
inline constexpr KeyCode kLeft = 0x25;
inline constexpr KeyCode kUp = 0x26;
inline constexpr KeyCode kRight = 0x27;
inline constexpr KeyCode kDown = 0x28;
inline constexpr KeyCode kInsert = 0x2D;
inline constexpr KeyCode kDelete = 0x2E;
inline constexpr KeyCode kF1 = 0x70;
inline constexpr KeyCode kF2 = 0x71;
inline constexpr KeyCode kF3 = 0x72;
inline constexpr KeyCode kF4 = 0x73;
inline constexpr KeyCode kF5 = 0x74;
inline constexpr KeyCode kF6 = 0x75;
inline constexpr KeyCode kF7 = 0x76;
inline constexpr KeyCode kF8 = 0x77;
inline constexpr KeyCode kF9 = 0x78;
inline constexpr KeyCode kF10 = 0x79;
inline constexpr KeyCode kF11 = 0x7A;
inline constexpr KeyCode kF12 = 0x7B;
// The number pad's digits (kPad0 + n), + and - and decimal point; a pad digit types its digit.
inline constexpr KeyCode kPad0 = 0x60;
inline constexpr KeyCode kPad1 = 0x61;
inline constexpr KeyCode kPad5 = 0x65;
inline constexpr KeyCode kPad9 = 0x69;
inline constexpr KeyCode kPadPlus = 0x6B;
inline constexpr KeyCode kPadMinus = 0x6D;
inline constexpr KeyCode kPadPoint = 0x6E;
inline constexpr KeyCode kSemicolon = 0xBA;  // with Shift ":"
inline constexpr KeyCode kEquals = 0xBB;     // with Shift "+"
inline constexpr KeyCode kMinus = 0xBD;      // with Shift "_"
inline constexpr KeyCode kOpenBracket = 0xDB;
inline constexpr KeyCode kCloseBracket = 0xDD;
inline constexpr KeyCode kQuote = 0xDE;
// The field history key: Ctrl with the quote key.
inline constexpr KeyCode kHistory = kCtrlMod | kQuote;
// Alerted on a control, it stands for every key that types a character other than a letter, a
// digit or a space there ("-", "/", "#", "é" ...): locators alert it.
inline constexpr KeyCode kAnySymbol = kCharacterFlag;
}  // namespace key

constexpr KeyCode BaseKey(KeyCode k) {
  return k & ~kModMask;
}
constexpr bool HasCtrl(KeyCode k) {
  return (k & kCtrlMod) != 0;
}
constexpr bool HasShift(KeyCode k) {
  return (k & kShiftMod) != 0;
}
constexpr bool HasAlt(KeyCode k) {
  return (k & kAltMod) != 0;
}
constexpr bool IsMouseKey(KeyCode k) {
  return BaseKey(k) >= 1 && BaseKey(k) <= 6;
}
// The key of a character the model names no key for (see above); 0 for a control character.
KeyCode CharacterKey(char32_t c);
bool IsCharacterKey(KeyCode k);
// A key that types a character into an entry or a locator (no Ctrl or Alt).
bool IsCharKey(KeyCode k);
// A key that types a character other than a letter A-Z, a digit or a space (see key::kAnySymbol).
bool IsSymbolKey(KeyCode k);
// The character a key types as ASCII: upper case letters for letter keys, digits, the space, the
// punctuation of the named keys (Shift gives the shifted one of a US keyboard: "_" for Shift+Minus)
// and a character key's character; 0 when the key types none or a character beyond ASCII.
char KeyChar(KeyCode k);
// The same as UTF-8, a character key beyond ASCII included; empty when the key types none.
std::string KeyText(KeyCode k);
// The key code of a typed character ('a' and 'A' both give the 'A' key, '5' the '5' key, '-' the
// Minus key, '_' Shift with it, '/' a character key ...); 0 for a control character.
KeyCode CharKey(char c);

// Parses a key name ("F10Key", "CtrlAltD", "AltI", "InsertKey", "MouseLeft2", "ShiftTab",
// "CtrlQuote", "SpaceKey", "A"); nullopt for an unknown name.
std::optional<KeyCode> ParseKey(std::string_view name);
// The canonical name of a key code (for logs and messages).
std::string KeyName(KeyCode k);

}  // namespace plr::ui
