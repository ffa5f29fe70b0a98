/*
 * Cuts a path into directory, name and extension, lets each part be replaced, and joins them
 * again. Split resets everything first, and each setter updates its own flag bit; a refused value
 * leaves the old part and flag untouched. Merge uses the texts alone, not the flags. The wildcard
 * bit is set by Split and not revised by the setters.
 */
#include "plrin/pdf/file_name_parts.h"

namespace plr::in::pdf {

namespace {

constexpr std::size_t kFieldSize = 255;  // a directory, name or extension field
constexpr std::size_t kPathSize = 260;
constexpr std::size_t kMergedSize = 259;

// Trailing blanks removed, leading blanks removed (left-justified), cut to `size`.
std::string Take(std::string_view text, std::size_t size) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  std::string out(text.substr(first, last - first + 1));
  if (out.size() > size) out.resize(size);
  return out;
}

}  // namespace

void FileNameParts::Clear() {
  flags_ = 0;
  drive_.clear();
  directory_.clear();
  name_.clear();
  ext_.clear();
}

int FileNameParts::Split(std::string_view path, bool addSeparator) {
  Clear();
  std::string p = Take(path, kPathSize);
  // Added after the cut to 260, so the text can reach 261 characters here.
  if (addSeparator && !p.empty() && p.back() != '/') p += '/';
  const auto slash = p.find_last_of('/');
  std::string rest = p;
  if (slash != std::string::npos) {
    directory_ = p.substr(0, slash + 1);
    rest = p.substr(slash + 1);
  }
  // Only the part after the last slash is searched, so "/out/run.1/report" has no extension. The
  // extension keeps its dot, and ".profile" gives an empty name with extension ".profile".
  const auto dot = rest.find_last_of('.');
  if (dot != std::string::npos) {
    ext_ = rest.substr(dot);
    rest.resize(dot);
  }
  name_ = rest;
  if (directory_.size() > kFieldSize) directory_.resize(kFieldSize);
  if (name_.size() > kFieldSize) name_.resize(kFieldSize);
  if (ext_.size() > kFieldSize) ext_.resize(kFieldSize);
  if (!directory_.empty()) flags_ |= kDirectory;
  if (!name_.empty()) flags_ |= kName;
  if (!ext_.empty()) flags_ |= kExtension;
  if (p.find_first_of("*?") != std::string::npos) flags_ |= kWildcard;
  // Cutting to 255 can remove the closing slash; without it Merge would run directory and name
  // together.
  if (!directory_.empty() && directory_.back() != '/') directory_ += '/';
  return flags_;
}

std::string FileNameParts::Merge() const {
  std::string out = drive_ + directory_ + name_ + ext_;
  if (out.size() > kMergedSize) out.resize(kMergedSize);
  return out;
}

unsigned char FileNameParts::SetDrive(std::string_view drive) {
  // POSIX paths have no drive: only an empty drive is accepted.
  if (!Take(drive, 2).empty()) return kRefused;
  drive_.clear();
  SetFlag(kDrive, false);
  return kAccepted;
}

unsigned char FileNameParts::SetDirectory(std::string_view directory) {
  std::string d = Take(directory, kFieldSize);
  // "./out/" and "/out/" pass, "out/" and "/out" do not. The test follows the cut, so an overlong
  // directory that loses its closing slash is refused.
  if (!d.empty() && ((d.front() != '.' && d.front() != '/') || d.back() != '/')) return kRefused;
  directory_ = std::move(d);
  SetFlag(kDirectory, !directory_.empty());
  return kAccepted;
}

void FileNameParts::SetName(std::string_view name) {
  name_ = Take(name, kFieldSize);
  SetFlag(kName, !name_.empty());
}

unsigned char FileNameParts::SetExtension(std::string_view extension) {
  std::string e = Take(extension, kFieldSize);
  if (!e.empty() && e.front() != '.') return kRefused;
  ext_ = std::move(e);
  SetFlag(kExtension, !ext_.empty());
  return kAccepted;
}

}  // namespace plr::in::pdf
