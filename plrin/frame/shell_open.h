// Opening a document with the program the desktop associates with it (the item photographs).
//
// ShellOpenDocument hands the file to the shell opener and, when that fails, shows the failure's
// text, a line break and the file name in a message box with one OK button and no title. Results
// follow the shell's numbering: above 32 is success; 2 "File not found", 3 "Path not found", 31 "No
// program associated with this file", and the other numbered failures below.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace plr::ui {
class Window;
}

namespace plr::in {

inline constexpr int kShellOk = 42;
inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellPathNotFound = 3;
inline constexpr int kShellNoAssociation = 31;

class ShellOpener {
 public:
  virtual ~ShellOpener() = default;
  // Opens the file with its associated program; answers the shell's result.
  virtual int Open(const std::filesystem::path& file) = 0;
};

// The desktop opener: a missing folder answers 3, a missing file 2; otherwise "xdg-open" is started
// with the file's absolute path as its one argument (never through a shell) and not waited for; when
// it cannot be started the answer is 31.
class DesktopShellOpener : public ShellOpener {
 public:
  explicit DesktopShellOpener(std::string program = "xdg-open");
  int Open(const std::filesystem::path& file) override;

 private:
  std::string program_;
};

// The opener in use (the desktop's unless one was installed; nullptr goes back to it).
ShellOpener& ActiveShellOpener();
void SetShellOpener(ShellOpener* opener);

// The failure text of a shell result; empty for success and for results without a text.
std::string ShellFailureText(int result);
// Opens the file (its clipped name, at most 255 characters); `owner` is the calling window.
void ShellOpenDocument(std::string_view fileName, ui::Window* owner = nullptr);

}  // namespace plr::in
