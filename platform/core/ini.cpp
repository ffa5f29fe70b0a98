#include "platform/core/ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <set>

#include "platform/core/regular_file.h"
#include "platform/core/text.h"

namespace plr::core {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CompareTextNoCase(a, b) == 0;
}

// What one line of the file is.
struct LineInfo {
  enum class Kind { kOther, kSection, kEntry } kind = Kind::kOther;
  std::string_view name;   // section or key name
  std::string_view value;  // entry value
};

LineInfo Classify(std::string_view line) {
  // A byte-order mark at the start of the file is not part of the first line's text.
  if (line.size() >= 3 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  const std::string_view t = TrimBlanks(line);
  LineInfo info;
  if (t.empty() || t.front() == ';' || t.front() == '#') return info;
  if (t.front() == '[') {
    const std::size_t close = t.find(']');
    if (close == std::string_view::npos) return info;
    info.kind = LineInfo::Kind::kSection;
    info.name = TrimBlanks(t.substr(1, close - 1));
    return info;
  }
  const std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return info;
  info.kind = LineInfo::Kind::kEntry;
  info.name = TrimBlanks(t.substr(0, eq));
  info.value = TrimBlanks(t.substr(eq + 1));
  // A value in matching quotes is read without them (so blanks at its ends survive).
  if (info.value.size() >= 2 && (info.value.front() == '"' || info.value.front() == '\'') &&
      info.value.back() == info.value.front()) {
    info.value = info.value.substr(1, info.value.size() - 2);
  }
  return info;
}

// Line range [begin, end) of the first section of that name: begin is the header line.
struct SectionRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool found = false;
};

SectionRange FindSection(const std::vector<std::string>& lines, std::string_view section) {
  SectionRange r;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineInfo info = Classify(lines[i]);
    if (info.kind != LineInfo::Kind::kSection) continue;
    if (r.found) {
      r.end = i;
      return r;
    }
    if (SameName(info.name, section)) {
      r.found = true;
      r.begin = i;
    }
  }
  if (r.found) r.end = lines.size();
  return r;
}

// Index of the key's line inside the section, or npos.
std::size_t FindKey(const std::vector<std::string>& lines, const SectionRange& r, std::string_view key) {
  if (!r.found) return std::string::npos;
  for (std::size_t i = r.begin + 1; i < r.end; ++i) {
    const LineInfo info = Classify(lines[i]);
    if (info.kind == LineInfo::Kind::kEntry && SameName(info.name, key)) return i;
  }
  return std::string::npos;
}

std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

// The text written for a value: quoted when reading it back would otherwise change it.
std::string StoredValue(std::string_view value) {
  const bool blankEnds = !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                            value.back() == ' ' || value.back() == '\t');
  const bool quoted =
      value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  if (blankEnds || quoted) return Concat({"\"", value, "\""});
  return std::string(value);
}

// Set and Remove read, change and replace the whole file; this keeps two threads of the process
// from losing each other's changes.
std::mutex& WriteMutex() {
  static std::mutex m;
  return m;
}

// An advisory lock on "<file>.lock" beside a settings file, held from reading the file to renaming
// its new version into place, so two processes updating one file do not lose each other's changes.
// The lock file is left in place (removing it would let a third process lock a different file).
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file) {
    const std::string name = file.string() + ".lock";
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd_ < 0) return;
    int rc;
    while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A refused settings file is noted once per process on the standard error: it is read many times,
// and reads as empty each time.
void NoteRefused(const std::string& why) {
  static std::mutex m;
  static std::set<std::string> noted;
  const std::lock_guard<std::mutex> lock(m);
  if (noted.insert(why).second) std::fprintf(stderr, "settings file refused: %s\n", why.c_str());
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// A byte-order mark at the start of a line is dropped when the line is read.
bool StartsWithByteOrderMark(std::string_view s) {
  return s.size() >= 3 && s.substr(0, 3) == "\xEF\xBB\xBF";
}

// Names that could not be read back as the same section or key are refused rather than written.
bool ValidSection(std::string_view s) {
  return !s.empty() && !HasLineBreak(s) && s.find(']') == std::string_view::npos && TrimBlanks(s) == s;
}
bool ValidKey(std::string_view k) {
  return !k.empty() && !HasLineBreak(k) && k.find('=') == std::string_view::npos && k.front() != '[' &&
         k.front() != ';' && k.front() != '#' && TrimBlanks(k) == k && !StartsWithByteOrderMark(k);
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

bool IniFile::ReadLines(std::vector<std::string>& lines) const {
  lines.clear();
  std::string text, error;
  switch (ReadRegularFile(path_, text, error, kMaxBytes)) {
    case FileRead::kRead:
      break;
    case FileRead::kMissing:
      return true;
    case FileRead::kRefused:
      NoteRefused(error);
      return false;
  }
  // Lines end at "\n"; the last one may have none.
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from));
      break;
    }
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return true;
}

std::vector<std::string> IniFile::ReadLines() const {
  std::vector<std::string> lines;
  ReadLines(lines);
  return lines;
}

std::string IniFile::Refusal() const {
  std::string text, error;
  return ReadRegularFile(path_, text, error, kMaxBytes) == FileRead::kRefused ? error : std::string();
}

bool IniFile::WriteLines(const std::vector<std::string>& lines) const {
  // Lines keep their own "\r" when the file used CRLF endings; new lines follow the file's style.
  bool crlf = false;
  for (const std::string& l : lines) {
    if (!l.empty() && l.back() == '\r') {
      crlf = true;
      break;
    }
  }
  std::string content;
  for (const std::string& l : lines) {
    content += l;
    if (crlf && (l.empty() || l.back() != '\r')) content += '\r';
    content += '\n';
  }
  // A file that could not be read back is not written.
  if (content.size() > kMaxBytes) return false;

  const std::filesystem::path folder =
      path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
  std::string name(".");
  name.append(path_.filename().string());
  name.append(".XXXXXX");
  std::string tmpl = (folder / name).string();
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) return false;
  // Keep the permissions of the file being replaced.
  struct stat st {};
  if (stat(path_.c_str(), &st) == 0) {
    fchmod(fd, st.st_mode & 07777);
  } else {
    fchmod(fd, 0644);
  }
  bool ok = true;
  std::size_t written = 0;
  while (ok && written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else {
      written += static_cast<std::size_t>(n);
    }
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(tmpl.c_str(), path_.c_str()) != 0) ok = false;
  if (!ok) std::remove(tmpl.c_str());
  return ok;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  const std::vector<std::string> lines = ReadLines();
  const SectionRange r = FindSection(lines, section);
  const std::size_t at = FindKey(lines, r, key);
  if (at == std::string::npos) return std::nullopt;
  return std::string(Classify(lines[at]).value);
}

std::string IniFile::Get(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const {
  auto v = Get(section, key);
  return v ? *v : std::string(defaultValue);
}

long IniFile::GetLong(std::string_view section, std::string_view key, long defaultValue) const {
  const auto v = Get(section, key);
  if (!v) return defaultValue;
  // Leading digits count, as the settings API read numbers ("12 px" is 12); no digits: default.
  std::string_view s = *v;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long result = 0;
  bool any = false;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    any = true;
    if (result > (2147483647L - (c - '0')) / 10) return defaultValue;
    result = result * 10 + (c - '0');
  }
  if (!any) return defaultValue;
  return negative ? -result : result;
}

bool IniFile::Rewrite(const std::function<bool(std::vector<std::string>&)>& change) {
  std::lock_guard<std::mutex> lock(WriteMutex());
  std::error_code ec;
  if (std::filesystem::is_directory(path_, ec)) return false;
  const FileLock fileLock(path_);
  if (!fileLock.Held()) return false;
  // A file that is refused is left as it is: never replaced by a file of the one entry.
  std::vector<std::string> lines;
  if (!ReadLines(lines)) return false;
  if (!change(lines)) return true;
  return WriteLines(lines);
}

bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  if (!ValidSection(section) || !ValidKey(key) || HasLineBreak(value)) return false;
  return Rewrite([&](std::vector<std::string>& lines) {
    const SectionRange r = FindSection(lines, section);
    const std::size_t at = FindKey(lines, r, key);
    if (at != std::string::npos) {
      // Keep the key as it is spelt in the file.
      const LineInfo info = Classify(lines[at]);
      const std::string line = Concat({info.name, "=", StoredValue(value)});
      if (TrimBlanks(lines[at]) == line) return false;
      lines[at] = line;
    } else if (r.found) {
      // After the section's last entry, before the blank lines and comments that end it.
      std::size_t insertAt = r.begin + 1;
      for (std::size_t i = r.begin + 1; i < r.end; ++i) {
        if (Classify(lines[i]).kind == LineInfo::Kind::kEntry) insertAt = i + 1;
      }
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                   Concat({key, "=", StoredValue(value)}));
    } else {
      if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.emplace_back();
      lines.push_back(Concat({"[", section, "]"}));
      lines.push_back(Concat({key, "=", StoredValue(value)}));
    }
    return true;
  });
}

bool IniFile::Remove(std::string_view section, std::string_view key) {
  return Rewrite([&](std::vector<std::string>& lines) {
    const std::size_t at = FindKey(lines, FindSection(lines, section), key);
    if (at == std::string::npos) return false;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  });
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  const std::vector<std::string> lines = ReadLines();
  const SectionRange r = FindSection(lines, section);
  std::vector<std::string> keys;
  if (!r.found) return keys;
  for (std::size_t i = r.begin + 1; i < r.end; ++i) {
    const LineInfo info = Classify(lines[i]);
    if (info.kind != LineInfo::Kind::kEntry) continue;
    bool seen = false;
    for (const std::string& k : keys) seen = seen || SameName(k, info.name);
    if (!seen) keys.emplace_back(info.name);
  }
  return keys;
}

std::vector<std::string> IniFile::Sections() const {
  const std::vector<std::string> lines = ReadLines();
  std::vector<std::string> sections;
  for (const std::string& line : lines) {
    const LineInfo info = Classify(line);
    if (info.kind != LineInfo::Kind::kSection) continue;
    bool seen = false;
    for (const std::string& s : sections) seen = seen || SameName(s, info.name);
    if (!seen) sections.emplace_back(info.name);
  }
  return sections;
}

}  // namespace plr::core
