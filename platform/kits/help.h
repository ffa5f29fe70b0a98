// Help: F1 (or a window's Help button) opens the window's topic of the help file.
//
// A window's Help object is given the help file (HELPNAME) and its topic, "html/IN_<page>.htm"
// with an optional "#<anchor>". Opening goes through a HelpOpener: the desktop opener runs the
// desktop's "open" program with an argument list (never through a shell); tests install a recording
// opener with SetActiveHelpOpener and read back what was opened.
//
// With the desktop opener, a help file that is a folder opens the topic's page inside it as a
// file:// address with its anchor (nothing when the page is not installed); a help file that is a
// single file is opened as it is. When nothing opens, the caller tells the user (MissingHelpText).
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plr::kits {

class HelpOpener {
 public:
  virtual ~HelpOpener() = default;
  // Opens the topic of the help file; false when nothing could be opened.
  virtual bool Open(const std::filesystem::path& helpFile, std::string_view topic) = 0;
};

// Runs program (the desktop's opener, "xdg-open" by default) without waiting for it.
class DesktopHelpOpener : public HelpOpener {
 public:
  explicit DesktopHelpOpener(std::string program = "xdg-open");
  bool Open(const std::filesystem::path& helpFile, std::string_view topic) override;
  // The argument list Open runs, program first; empty when there is nothing to open (no help file,
  // a missing one, or a topic that is not a relative page inside the help folder).
  std::vector<std::string> Command(const std::filesystem::path& helpFile, std::string_view topic) const;

 private:
  std::string program_;
};

// Records every request instead of opening anything.
class RecordingHelpOpener : public HelpOpener {
 public:
  struct Opened {
    std::filesystem::path helpFile;
    std::string topic;
  };
  bool Open(const std::filesystem::path& helpFile, std::string_view topic) override;
  std::vector<Opened> Take();  // what was opened so far, oldest first; clears the record
  std::vector<Opened> opened() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Opened> opened_;
};

// The opener every Help object uses: the desktop opener unless one was installed. Passing nullptr
// goes back to the desktop opener. The installed opener must outlive its use.
HelpOpener& ActiveHelpOpener();
void SetActiveHelpOpener(HelpOpener* opener);

// What to tell the user when Show could not open the topic: no help installed, or no page for it.
std::string MissingHelpText(std::string_view helpFile, std::string_view topic);

// "html/IN_" + page + ".htm", followed by "#" + anchor when an anchor is given.
std::string HelpTopic(std::string_view page, std::string_view anchor = {});

// The help object of one window.
class Help {
 public:
  Help() = default;
  // helpFile is HELPNAME; the number is kept for the caller's sake and means nothing here.
  void Init(std::string_view helpFile, int number = 123);
  void SetTopic(std::string_view topic);
  const std::string& HelpFile() const { return helpFile_; }
  const std::string& Topic() const { return topic_; }
  int Number() const { return number_; }
  // F1: opens the topic with the active opener. False when no help file was given or the opener
  // could not open it.
  bool Show() const;

 private:
  std::string helpFile_;
  std::string topic_;
  int number_ = 0;
};

}  // namespace plr::kits
