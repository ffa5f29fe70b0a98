/*
 * Reads and writes settings and window positions through one INI file object, which exists only
 * between Init and Kill. Outside that span reads give back the caller's default and writes return
 * false. A window is kept as four separate number entries in one section.
 */
#include "suite/plrdata/classlib/ini_class.h"

#include "platform/ui/window.h"

namespace plr::plrdata {

void IniClass::Init(const std::filesystem::path& file) {
  file_ = std::make_unique<core::IniFile>(file);
}

void IniClass::Kill() {
  file_.reset();
}

std::filesystem::path IniClass::Path() const {
  return file_ ? file_->path() : std::filesystem::path();
}

std::string IniClass::Fetch(std::string_view section, std::string_view key,
                            std::string_view defaultValue) const {
  if (!file_) return std::string(defaultValue);
  return file_->Get(section, key, defaultValue);
}

long IniClass::FetchLong(std::string_view section, std::string_view key, long defaultValue) const {
  if (!file_) return defaultValue;
  return file_->GetLong(section, key, defaultValue);
}

bool IniClass::Update(std::string_view section, std::string_view key, std::string_view value) {
  return file_ && file_->Set(section, key, value);
}

void IniClass::Fetch(std::string_view section, ui::Window& window) const {
  if (!file_) return;
  // The window's present value goes in as the default, so a section holding only XPos=40 changes x
  // and leaves y, width and height as they were.
  window.at.x = static_cast<int>(file_->GetLong(section, kXPos, window.at.x));
  window.at.y = static_cast<int>(file_->GetLong(section, kYPos, window.at.y));
  window.at.width = static_cast<int>(file_->GetLong(section, kWidth, window.at.width));
  window.at.height = static_cast<int>(file_->GetLong(section, kHeight, window.at.height));
}

bool IniClass::Update(std::string_view section, const ui::Window& window) {
  if (!file_) return false;
  bool ok = file_->Set(section, kXPos, std::to_string(window.at.x));
  // Set stands before "&& ok" so that it runs even after an earlier failure; with ok first, one
  // failed entry would skip the rest.
  ok = file_->Set(section, kYPos, std::to_string(window.at.y)) && ok;
  ok = file_->Set(section, kWidth, std::to_string(window.at.width)) && ok;
  ok = file_->Set(section, kHeight, std::to_string(window.at.height)) && ok;
  return ok;
}

}  // namespace plr::plrdata
