/*
 * Decides from the command line whether tracing is on and appends trace lines to a log file.
 * ParseNetTraceSwitches fills the switches that a NetTrace is constructed with, and Trace checks
 * them before touching the file. The start and end blocks go through Trace line by line, so they
 * obey the same switches. The log is opened and closed for each line, and a mutex serializes the
 * threads that share one object.
 */
#include "platform/kits/net_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/core/text.h"

namespace plr::kits {
namespace {

// True when arg is the switch name itself, or name=value with a non-blank value.
bool Matches(std::string_view arg, std::string_view name) {
  // Makes sure that substr and the '=' test below stay within arg.
  if (arg.size() < name.size()) return false;
  if (core::CompareTextNoCase(arg.substr(0, name.size()), name) != 0) return false;
  if (arg.size() == name.size()) return true;
  if (arg[name.size()] != '=') return false;
  // "/netall=1" counts, while "/netall=" and "/netall= " do not.
  return !core::ClipView(core::LeftJustify(arg.substr(name.size() + 1))).empty();
}

constexpr std::string_view kPrefix = "[Nettalk Template] ";

}  // namespace

NetTraceSwitches ParseNetTraceSwitches(const std::vector<std::string>& args) {
  NetTraceSwitches s;
  for (const auto& a : args) {
    // Each name is looked up on its own, so "/nettalklog" never counts as "/nettalklogerrors".
    if (Matches(a, "/netnolog")) s.netnolog = true;
    if (Matches(a, "/nettalklog")) s.nettalklog = true;
    if (Matches(a, "/nettalklogerrors")) s.nettalklogerrors = true;
    if (Matches(a, "/neterrors")) s.neterrors = true;
    if (Matches(a, "/netall")) s.netall = true;
  }
  return s;
}

NetTraceSwitches ParseNetTraceSwitches(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // Starts at 1 to skip the program name; null entries are passed over, since a string cannot be
  // built from a null pointer.
  for (int i = 1; i < argc; ++i) {
    if (argv[i]) args.emplace_back(argv[i]);
  }
  return ParseNetTraceSwitches(args);
}

NetTrace::NetTrace(std::filesystem::path logFile, NetTraceSwitches switches)
    : logFile_(std::move(logFile)), switches_(switches) {}

bool NetTrace::Trace(std::string_view line) {
  if (!Enabled() || logFile_.empty()) return false;
  std::string text(line);
  for (char& c : text) {
    // Keeps one call to one line of the log; a CR LF pair becomes two blanks.
    if (c == '\n' || c == '\r') c = ' ';
  }
  text += '\n';
  std::lock_guard lock(mutex_);
  // One append per line: lines of several processes sharing the log never mix.
  const int fd = ::open(logFile_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // A short write counts as a failure and is not continued, because a second write could land
  // after another process's line.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close stands first so that it runs even when the write failed.
  return (::close(fd) == 0) && ok;
}

std::vector<std::string> NetTrace::StartLines() {
  const std::string v(kVersion);
  return {
      std::string(kPrefix) + "NetTalk Template version " + v,
      std::string(kPrefix) + "Runtime version " + std::to_string(kRuntimeVersion),
      std::string(kPrefix) + "NetTalk Object version " + v,
      std::string(kPrefix) + "Class library templates: plr application classes",
  };
}

std::vector<std::string> NetTrace::EndLines() {
  const std::string v(kVersion);
  return {
      std::string(kPrefix) + "NetTalk Template version " + v,
      std::string(kPrefix) + "Runtime version " + std::to_string(kRuntimeVersion),
      std::string(kPrefix) + "Closing Down NetTalk (Object) version " + v,
  };
}

void NetTrace::TraceStart() {
  // The results of Trace are ignored: a log that cannot be written does not disturb the caller.
  for (const auto& line : StartLines()) Trace(line);
}

void NetTrace::TraceEnd() {
  for (const auto& line : EndLines()) Trace(line);
}

}  // namespace plr::kits
