// IniClass: the settings manager of the application classes, over one INI file.
//
// A program or library keeps its window positions and small settings in one settings file. Window
// positions are kept per procedure, in the section named after it, with the keys XPos, YPos, Width
// and Height (the keys the window manager reads when windows reopen where they were).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/ini.h"

namespace plr::ui {
class Window;
}

namespace plr::plrdata {

class IniClass {
 public:
  static constexpr std::string_view kXPos = "XPos";
  static constexpr std::string_view kYPos = "YPos";
  static constexpr std::string_view kWidth = "Width";
  static constexpr std::string_view kHeight = "Height";

  IniClass() = default;
  IniClass(const IniClass&) = delete;
  IniClass& operator=(const IniClass&) = delete;

  // Uses `file` as the settings file (it need not exist yet; it is written on the first Update).
  void Init(const std::filesystem::path& file);
  void Kill();
  bool Inited() const { return file_ != nullptr; }
  // The settings file (nullptr before Init and after Kill).
  core::IniFile* File() { return file_.get(); }
  std::filesystem::path Path() const;

  // An entry's value, or `defaultValue` when missing (or before Init).
  std::string Fetch(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
  long FetchLong(std::string_view section, std::string_view key, long defaultValue) const;
  // Writes one entry; false when it could not be written (or before Init).
  bool Update(std::string_view section, std::string_view key, std::string_view value);

  // A window's kept position and size: applied to the window when the section holds them (each
  // missing value leaves the window's own).
  void Fetch(std::string_view section, ui::Window& window) const;
  // Keeps the window's position and size under the section; false when it could not be written.
  bool Update(std::string_view section, const ui::Window& window);

 private:
  std::unique_ptr<core::IniFile> file_;
};

}  // namespace plr::plrdata
