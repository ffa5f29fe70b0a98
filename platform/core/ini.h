// Settings files of the "key=value" kind with [sections] (the class library's INIClass).
//
// A missing file reads as empty. Writing one entry keeps the rest of the file as it was (other
// sections, unknown keys, comments, blank lines and order). Writes go to a temporary file in the same
// folder that is renamed over the original, so no reader ever sees a half-written file. A change
// holds an advisory lock (flock on "<file>.lock") from reading the file to the rename, so changes
// of two processes to one file are both kept.
// Section and key names compare without regard to case, as the Windows settings API did.
// A settings file is read only when it is a regular file of at most kMaxBytes, opened without
// blocking: anything else (a pipe, a device, a huge file, planted or by mistake) reads as empty,
// is never written over, and is noted once on the standard error; Refusal() says why.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plr::core {

class IniFile {
 public:
  // The largest settings file read (and written): many times any the system writes.
  static constexpr std::uintmax_t kMaxBytes = 64 * 1024;

  explicit IniFile(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }

  // The entry's value; nullopt when the section or key is missing (an empty value is "").
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  std::string Get(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  long GetLong(std::string_view section, std::string_view key, long defaultValue) const;
  // Sets one entry and writes the file atomically. Returns false (and leaves the file as it was)
  // when the file cannot be written, or when the entry could not be read back as given: a line
  // break anywhere, "=" in the key, "]" in the section, an empty or blank-edged name. A value with
  // blanks at either end, or one already in quotes, is written in double quotes; reading drops one
  // pair of matching quotes, as the settings API did.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes one entry (true when the file was written or nothing had to change).
  bool Remove(std::string_view section, std::string_view key);
  // Names of the keys of a section in file order.
  std::vector<std::string> Keys(std::string_view section) const;
  std::vector<std::string> Sections() const;
  // Why the file is not read as settings, naming it: not a regular file, larger than kMaxBytes or
  // unreadable. "" when it is read, or missing (which reads as empty).
  std::string Refusal() const;

 private:
  // The file's lines; false (no lines) when the file is refused.
  bool ReadLines(std::vector<std::string>& lines) const;
  std::vector<std::string> ReadLines() const;
  bool WriteLines(const std::vector<std::string>& lines) const;
  // Reads the lines, lets `change` edit them and writes them back, all under the process's and the
  // file's lock. `change` answers false when nothing has to be written (the answer is then true).
  bool Rewrite(const std::function<bool(std::vector<std::string>&)>& change);
  std::filesystem::path path_;
};

}  // namespace plr::core
