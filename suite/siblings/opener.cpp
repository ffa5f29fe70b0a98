// PLAYTRAINING and DISPLAYMAP: documents and addresses opened with the desktop's opener.
#include <cctype>

#include "platform/core/ini.h"
#include "platform/core/text.h"
#include "platform/ui/prompter.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/siblings/desktop.h"
#include "suite/siblings/plrmisc.h"

namespace plr::siblings {

namespace {

// The "%s" is found and replaced as plain text by MapAddress; this is not a printf format.
constexpr const char* kDefaultMapAddress = "https://www.openstreetmap.org/search?query=%s";

// Without a settings folder there is no file, and the callers go on as if the entry were blank.
std::optional<core::IniFile> SetupFile() {
  const std::string folder = plrdata::INIPATH.str();
  if (folder.empty()) return std::nullopt;
  return core::IniFile(std::filesystem::path(folder) / "PLSetup.ini");
}

bool IsWebAddress(std::string_view s) {
  const std::string lower = core::Lower(s.substr(0, 8));
  if (lower.rfind("https://", 0) != 0 && lower.rfind("http://", 0) != 0) return false;
  for (char c : s) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
    // control characters.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;  // blanks and control characters
  }
  return true;
}

}  // namespace

std::string PLAYTRAINING(std::string_view topic) {
  constexpr const char* kTitle = "Training Video";
  std::string target;
  if (auto ini = SetupFile()) target = core::Clip(ini->Get("Training Videos", core::Clip(topic), ""));
  if (target.empty()) {
    const std::string text = "There is no training video for this window.";
    ui::Message(text, kTitle, ui::MessageIcon::kInformation);
    return text;
  }
  if (!IsWebAddress(target)) {
    std::filesystem::path file(target);
    if (file.is_relative()) {
      const std::string base = plrdata::CONTROLPATH.str();
      // With no control folder the path is left empty and reported as not found, instead of being
      // looked up in the working directory.
      file = base.empty() ? std::filesystem::path() : std::filesystem::path(base) / file;
    }
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
      const std::string text = "The training video " + target + " cannot be found.";
      ui::Message(text, kTitle, ui::MessageIcon::kExclamation);
      return text;
    }
    target = file.lexically_normal().string();
  }
  std::string error;
  if (!CurrentDesktop().Open(target, &error)) {
    ui::Message(error, kTitle, ui::MessageIcon::kExclamation);
    return error;
  }
  return {};
}

std::string MapAddress(std::string_view address) {
  const std::string clipped = core::Clip(core::LeftJustify(address));
  if (clipped.empty()) return {};
  std::string pattern;
  if (auto ini = SetupFile()) pattern = core::Clip(ini->Get("Maps", "Address URL", ""));
  // An entry that is not a web address is ignored in favour of the default.
  if (pattern.empty() || !IsWebAddress(pattern)) pattern = kDefaultMapAddress;
  const std::string encoded = core::PercentEncode(clipped, "-._~");
  const std::size_t at = pattern.find("%s");
  // A pattern without "%s" takes the address at its end.
  if (at == std::string::npos) return pattern + encoded;
  // Skips the two characters of "%s"; a pattern ending in "q=%s&z=5" keeps its "&z=5" after the
  // address.
  return pattern.substr(0, at) + encoded + pattern.substr(at + 2);
}

void DISPLAYMAP() {
  if (core::Upper(plrdata::JOBFIELD.str()) != "VENDOR") return;
  const plrdata::APVENDORRecord& v = plrdata::APV;
  std::string address;
  // Blank parts are left out, so an empty second address line does not leave two commas in a row.
  auto add = [&address](const std::string& part) {
    const std::string p = core::Clip(core::LeftJustify(part));
    if (p.empty()) return;
    if (!address.empty()) address += ", ";
    address += p;
  };
  add(v.Address.str());
  add(v.Address2.str());
  add(v.City.str());
  // State and zip form one part, giving "OH 44101" without a comma; if the state is blank, the
  // leading blank is trimmed.
  add(v.State.str() + " " + v.Zip.str());
  const std::string url = MapAddress(address);
  if (url.empty()) return;
  std::string error;
  if (!CurrentDesktop().Open(url, &error)) ui::Message(error, "Map", ui::MessageIcon::kExclamation);
}

}  // namespace plr::siblings
