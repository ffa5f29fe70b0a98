/*
 * Connects the window layer to the suite's global values in plrdata. Request, response and close
 * flags are read from and written to those globals directly, and Options gathers the display
 * settings into one structure. Only the procedure name is kept here, separately for each thread.
 */
#include "suite/siblings/shared_environment.h"

#include <algorithm>

#include "suite/plrdata/globals.h"

namespace plr::siblings {

namespace {
// Thread-local, so a name set on one thread is not seen by another, where it starts empty.
thread_local std::string tProcedureName;

// Limits the value before narrowing: 300 becomes 255 and -1 becomes 0, where a bare cast would
// wrap them to 44 and 255.
std::uint8_t ToByte(int value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}
}  // namespace

SharedValuesEnvironment::SharedValuesEnvironment(const std::filesystem::path& settingsFile) {
  // With an empty path settings_ stays null.
  if (!settingsFile.empty()) settings_ = std::make_unique<core::IniFile>(settingsFile);
}

int SharedValuesEnvironment::Request() {
  return plrdata::GLOBALREQUEST;
}
void SharedValuesEnvironment::SetRequest(int request) {
  plrdata::GLOBALREQUEST = ToByte(request);
}
int SharedValuesEnvironment::Response() {
  return plrdata::GLOBALRESPONSE;
}
void SharedValuesEnvironment::SetResponse(int response) {
  plrdata::GLOBALRESPONSE = ToByte(response);
}

// Filled afresh on each call, so a changed global shows in the next answer.
ui::UiOptions SharedValuesEnvironment::Options() {
  ui::UiOptions o;
  o.startX = plrdata::STARTX;
  o.startY = plrdata::STARTY;
  o.preserveWindowLocations = plrdata::PRESERVEWINDOWLOCATIONS != 0;
  // Tests for exactly 1, as recordCounts does; the other flags accept any non-zero value.
  o.openMax = plrdata::OPENMAX == 1;
  o.maxHeight = plrdata::MAXHEIGHT;
  o.confirmCancel = plrdata::GLO.CONFIRMCANCEL != 0;
  o.listGreenBar = plrdata::GLO.LISTBOXGREENBAR;
  o.audibleBeeps = plrdata::GLO.AUDIBLEBEEPS != 0;
  o.recordCounts = plrdata::GLO.RECORDCOUNTS == 1;
  o.userFont.disable = plrdata::AnyFont.Disable != 0;
  o.userFont.name = plrdata::AnyFont.Fontname.str();
  o.userFont.size = plrdata::AnyFont.FontSize;
  o.userFont.colour = plrdata::AnyFont.FontColor;
  o.userFont.charset = plrdata::AnyFont.FontCharset;
  o.userFont.style = plrdata::AnyFont.FontStyle;
  return o;
}

bool SharedValuesEnvironment::CantCloseNow() {
  return plrdata::WE.CantCloseNow != 0;
}
void SharedValuesEnvironment::SetMustClose() {
  plrdata::WE.MustClose = 1;
}

void SharedValuesEnvironment::SetProcedureName(std::string_view name) {
  tProcedureName = std::string(name);
}
std::string SharedValuesEnvironment::ProcedureName() {
  return tProcedureName;
}

}  // namespace plr::siblings
