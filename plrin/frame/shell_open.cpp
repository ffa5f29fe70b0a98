/*
 * Opens a file through a replaceable opener and reports a failure to the user. ShellOpenDocument
 * calls the active opener, which is the installed one or else the desktop's, and turns its numeric
 * result into a message through ShellFailureText. Openers therefore have to answer in the same
 * numbering, with success above 32.
 */
#include "plrin/frame/shell_open.h"

#include <atomic>
#include <system_error>
#include <vector>

#include "platform/core/text.h"
#include "platform/env/env.h"
#include "platform/ui/prompter.h"

namespace plr::in {
namespace {

// Not owned: whoever installs an opener keeps it alive until another one or nullptr is set and no
// call is still using it.
std::atomic<ShellOpener*> gOpener{nullptr};

DesktopShellOpener& DesktopOpener() {
  static DesktopShellOpener opener;
  return opener;
}

}  // namespace

DesktopShellOpener::DesktopShellOpener(std::string program) : program_(std::move(program)) {}

int DesktopShellOpener::Open(const std::filesystem::path& file) {
  std::error_code ec;
  // A bare "photo.jpg" has an empty parent path and would fail the folder test below; made
  // absolute, its parent is the current directory.
  const std::filesystem::path path = std::filesystem::absolute(file, ec);
  if (ec || path.empty()) return kShellFileNotFound;
  // Tested before the file, since a missing folder would otherwise be reported as a missing file.
  if (!std::filesystem::is_directory(path.parent_path(), ec)) return kShellPathNotFound;
  if (!std::filesystem::exists(path, ec)) return kShellFileNotFound;
  // An absolute path never starts with "-", so the opener cannot take it for an option.
  // The environment's launcher: an argument list, no shell, no secrets for the opened program.
  if (!env::CurrentLauncher().Launch({program_, path.string()}, nullptr)) return kShellNoAssociation;
  return kShellOk;
}

ShellOpener& ActiveShellOpener() {
  ShellOpener* o = gOpener.load();
  return o ? *o : DesktopOpener();
}

void SetShellOpener(ShellOpener* opener) {
  gOpener.store(opener);
}

std::string ShellFailureText(int result) {
  switch (result) {
    case 0:
      return "Out of memory or file is corrupt when running program";
    case 2:
      return "File not found";
    case 3:
      return "Path not found";
    case 5:
      return "Sharing violation";
    case 6:
      return "Data segment error";
    case 8:
      return "Not enough memory to run program";
    case 10:
      return "Incorrect Windows version";
    case 11:
      return "Invalid program file.  Non Windows or corrupt .exe file";
    case 12:
      return "Not a Windows program";
    case 13:
      return "MS-DOS 4.0 program";
    case 14:
      return "Unknown program type";
    case 15:
      return "Can not run a real mode program";
    case 16:
      return "This program is already running and can only have one instance running";
    case 19:
      return "This is a compressed program file";
    case 20:
      return "One or more run time libraries are missing or corrupt";
    case 21:
      return "This program requires 32bit extension for Windows";
    case 31:
      return "No program associated with this file";
    // Success and unlisted numbers such as 1 both end here, so an empty text alone does not prove
    // success.
    default:
      return {};
  }
}

void ShellOpenDocument(std::string_view fileName, ui::Window*) {
  // The shortened name is used both for opening and in the message, so the user sees the name that
  // was tried.
  const std::string name = core::Clip(core::Utf8Prefix(fileName, 255));
  const int result = ActiveShellOpener().Open(std::filesystem::path(name));
  if (result > 32) return;
  const std::string text = ShellFailureText(result);
  // A failure without a text, such as 4, is passed over silently.
  if (text.empty()) return;
  ui::Message(text + "|" + name, {}, ui::MessageIcon::kNone, "&OK");
}

}  // namespace plr::in
