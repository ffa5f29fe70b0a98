// Reading a file that must be a regular file: opened without blocking (a pipe or a device named by
// mistake, or planted, never holds the reader up) and read only after one look at what was opened
// shows a regular file, never more than a cap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace plr::core {

enum class FileRead {
  kRead,     // `out` holds the bytes
  kMissing,  // there is no file of that name (nor a folder on the way)
  kRefused   // `error` says why, naming the file: not a regular file, too large, or unreadable
};

// Reads `file` into `out`: the whole of it when `whole` (refused when longer than `most` bytes), else
// its first `most` bytes (fewer when it is shorter).
FileRead ReadRegularFile(const std::filesystem::path& file, std::string& out, std::string& error,
                         std::uintmax_t most, bool whole = true);

}  // namespace plr::core
