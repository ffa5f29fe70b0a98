// Trace output of the network kit.
//
// Tracing is switched on from the command line: "/nettalklog", "/nettalklogerrors", "/neterrors" or
// "/netall" turn it on, and "/netnolog" keeps it off whatever else is given. A switch counts when
// an argument is its name (case ignored) or its name followed by "=" and a non-blank value. When on,
// trace lines are appended to the trace log file, one line per call.
//
// The library writes four lines when it loads (StartLines) and three when it unloads (EndLines).
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plr::kits {

struct NetTraceSwitches {
  bool netnolog = false;
  bool nettalklog = false;
  bool nettalklogerrors = false;
  bool neterrors = false;
  bool netall = false;

  // True when trace lines are written.
  bool TraceOn() const { return !netnolog && (nettalklog || nettalklogerrors || neterrors || netall); }
};

// Reads the switches from the program's arguments (the program name not included).
NetTraceSwitches ParseNetTraceSwitches(const std::vector<std::string>& args);
// The same from main's argc/argv (argv[0], the program, is skipped).
NetTraceSwitches ParseNetTraceSwitches(int argc, const char* const* argv);

class NetTrace {
 public:
  static constexpr std::string_view kVersion = "12.63";
  static constexpr int kRuntimeVersion = 10000;

  NetTrace(std::filesystem::path logFile, NetTraceSwitches switches);

  bool Enabled() const { return switches_.TraceOn(); }
  const std::filesystem::path& LogFile() const { return logFile_; }

  // Writes one line when tracing is on (line breaks inside it become blanks). False when tracing is
  // off or the log cannot be written.
  bool Trace(std::string_view line);
  // The lines written when the library loads and when it unloads.
  static std::vector<std::string> StartLines();
  static std::vector<std::string> EndLines();
  void TraceStart();
  void TraceEnd();

 private:
  std::filesystem::path logFile_;
  NetTraceSwitches switches_;
  std::mutex mutex_;
};

}  // namespace plr::kits
