// The window layer's environment over the suite's shared values.
//
// Windows read their request from GLOBALREQUEST and leave their answer in GLOBALRESPONSE (per
// thread), take the user's options (GLO.LISTBOXGREENBAR, GLO.CONFIRMCANCEL, STARTX, ...), the user
// font (AnyFont) and the close-down handshake (WE) from the data library's values. A program that
// runs the suite's windows without an environment of its own (the host before the library installs
// its one, the sibling calls' tests) installs this one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/ini.h"
#include "platform/ui/environment.h"

namespace plr::siblings {

class SharedValuesEnvironment : public ui::Environment {
 public:
  // `settingsFile` keeps window positions (none when empty).
  explicit SharedValuesEnvironment(const std::filesystem::path& settingsFile = {});

  int Request() override;
  void SetRequest(int request) override;
  int Response() override;
  void SetResponse(int response) override;
  ui::UiOptions Options() override;
  bool CantCloseNow() override;
  void SetMustClose() override;
  core::IniFile* Settings() override { return settings_.get(); }
  // Kept per thread: the name of the procedure whose window is open on the calling thread.
  void SetProcedureName(std::string_view name) override;
  static std::string ProcedureName();

 private:
  std::unique_ptr<core::IniFile> settings_;
};

}  // namespace plr::siblings
