// GETCASE: the stored text case of a field.
#include <optional>

#include "platform/core/ini.h"
#include "platform/core/text.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/plrmisc.h"

namespace plr::siblings {

namespace {
constexpr const char* kSection = "Text Case";

// Matches capitals only, so "upr" is refused unless the caller has raised it first.
bool IsCase(std::string_view c) {
  return c == "DEF" || c == "CAP" || c == "UPR";
}
}  // namespace

std::filesystem::path TextCaseFile() {
  const std::string folder = plrdata::INIPATH.str();
  if (folder.empty()) return {};
  return std::filesystem::path(folder) / "PLSetup.ini";
}

// The key is a three-character operation followed by the field's name: "000City" reads the stored
// case of City, while "UPRCity" stores UPR and returns it. An empty answer means a missing field
// name, no settings folder, or an unknown operation or stored value.
std::string GETCASE(std::string_view key) {
  if (key.size() <= 3) return {};
  const std::string_view op = key.substr(0, 3);
  const std::string field(core::ClipView(key.substr(3)));
  if (field.empty()) return {};
  const std::filesystem::path file = TextCaseFile();
  if (file.empty()) return {};
  core::IniFile ini(file);
  // Tested before IsCase, which would reject "000".
  if (op == "000") {
    const std::string stored = core::Upper(core::Clip(ini.Get(kSection, field, "")));
    return IsCase(stored) ? stored : std::string();
  }
  if (!IsCase(op)) return {};
  ini.Set(kSection, field, op);
  return std::string(op);
}

}  // namespace plr::siblings
