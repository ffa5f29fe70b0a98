// FileNameParts: a file path split into drive, directory, name and extension.
//
// POSIX form: there are no drive letters, so the drive is always empty and SetDrive accepts only
// an empty text. The directory ends in "/" when it is not empty; SetDirectory accepts an empty
// text or one that begins with "." or "/" and ends with "/". Texts are taken with trailing blanks
// removed and cut to the field's size.
#pragma once

#include <string>
#include <string_view>

namespace plr::in::pdf {

class FileNameParts {
 public:
  static constexpr int kDrive = 16;
  static constexpr int kDirectory = 8;
  static constexpr int kName = 4;
  static constexpr int kExtension = 2;
  static constexpr int kWildcard = 1;
  static constexpr unsigned char kAccepted = 0;
  static constexpr unsigned char kRefused = 255;

  void Clear();
  // Splits a path (at most 260 characters). With addSeparator, a path that does not end in "/"
  // gets one first, so that the whole path is taken as a directory. Answers the flags.
  int Split(std::string_view path, bool addSeparator = false);
  // drive + directory + name + extension (at most 259 characters).
  std::string Merge() const;

  unsigned char SetDrive(std::string_view drive);
  unsigned char SetDirectory(std::string_view directory);
  void SetName(std::string_view name);
  unsigned char SetExtension(std::string_view extension);

  const std::string& GetDrive() const { return drive_; }
  const std::string& GetDirectory() const { return directory_; }
  const std::string& GetName() const { return name_; }
  const std::string& GetExtension() const { return ext_; }
  bool HasDrive() const { return !drive_.empty(); }
  bool HasDirectory() const { return !directory_.empty(); }
  bool HasName() const { return !name_.empty(); }
  bool HasExtension() const { return !ext_.empty(); }
  int flags() const { return flags_; }

 private:
  void SetFlag(int bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }

  int flags_ = 0;
  std::string drive_;
  std::string directory_;
  std::string name_;
  std::string ext_;
};

}  // namespace plr::in::pdf
