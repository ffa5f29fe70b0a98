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

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualNoCase(s.substr(0, prefix.size()), prefix);
}

std::optional<KeyCode> ParseBase(std::string_view name) {
  if (name.size() > 3 && EqualNoCase(name.substr(name.size() - 3), "Key")) name.remove_suffix(3);
  if (name.empty()) return std::nullopt;
  for (const auto& n : kNamed) {
    if (EqualNoCase(n.name, name)) return n.code;
  }
  if (name.size() == 1) {
    const char c = name[0];
    if (std::isalnum(static_cast<unsigned char>(c))) return CharKey(c);
    return std::nullopt;
  }
  if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
    int n = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
      n = n * 10 + (name[i] - '0');
    }
    if (n >= 1 && n <= 12) return key::kF1 + n - 1;
  }
  return std::nullopt;
}

}  // namespace

bool IsCharKey(KeyCode k) {
  if ((k & (kCtrlMod | kAltMod)) != 0) return false;
  const KeyCode b = BaseKey(k);
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || b == key::kSpace ||
         (b >= key::kPad0 && b <= key::kPad9);
}

char KeyChar(KeyCode k) {
  if (!IsCharKey(k)) return 0;
  const KeyCode b = BaseKey(k);
  if (b >= key::kPad0 && b <= key::kPad9) return static_cast<char>('0' + (b - key::kPad0));
  return static_cast<char>(b);
}

KeyCode CharKey(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  return static_cast<unsigned char>(c);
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
  return *base | mods;
}

std::string KeyName(KeyCode k) {
  std::string out;
  if (HasCtrl(k)) out += "Ctrl";
  if (HasAlt(k)) out += "Alt";
  if (HasShift(k)) out += "Shift";
  const KeyCode b = BaseKey(k);
  for (const auto& n : kNamed) {
    if (n.code == b) {
      out += n.name;
      if (!IsMouseKey(b)) out += out.size() == n.name.size() ? "Key" : "";
      return out;
    }
  }
  if (b >= key::kF1 && b <= key::kF12)
    return out + "F" + std::to_string(b - key::kF1 + 1) + (out.empty() ? "Key" : "");
  if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z'))
    return out + static_cast<char>(b) + (out.empty() ? "Key" : "");
  return out + "Key" + std::to_string(b);
}

}  // namespace plr::ui
