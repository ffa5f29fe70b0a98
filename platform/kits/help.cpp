/*
 * Turns a window's help file and topic into a request to show that page. Help holds the two
 * strings, and Show passes them to whichever opener is active. The desktop opener first builds an
 * argument list with Command and launches it only if it is not empty, while the recording opener
 * just stores the request under its mutex.
 */
#include "platform/kits/help.h"

#include <atomic>

#include "platform/core/text.h"
#include "platform/env/env.h"

namespace plr::kits {
namespace {

namespace fs = std::filesystem;

// A topic page must stay inside the help folder: relative, no "..", no empty name.
bool SafeRelative(const fs::path& p) {
  if (p.empty() || p.is_absolute() || p.has_root_name()) return false;
  // Whole path parts are compared, so a name such as "a..b.htm" is accepted.
  for (const auto& part : p) {
    if (part == "..") return false;
  }
  return true;
}

DesktopHelpOpener& DesktopOpener() {
  static DesktopHelpOpener opener;
  return opener;
}

// Null stands for the desktop opener. The pointer is not owned.
std::atomic<HelpOpener*> g_active{nullptr};

}  // namespace

DesktopHelpOpener::DesktopHelpOpener(std::string program) : program_(std::move(program)) {}

std::vector<std::string> DesktopHelpOpener::Command(const fs::path& helpFile, std::string_view topic) const {
  if (helpFile.empty()) return {};
  std::error_code ec;
  if (fs::is_directory(helpFile, ec)) {
    const std::size_t hash = topic.find('#');
    // "html/IN_A.htm#top" splits into the page "html/IN_A.htm" and the anchor "top"; without a "#"
    // the whole topic is the page.
    const std::string page(topic.substr(0, hash));
    const std::string anchor =
        hash == std::string_view::npos ? std::string() : std::string(topic.substr(hash + 1));
    const fs::path rel(page);
    if (!SafeRelative(rel)) return {};
    const fs::path target = fs::absolute(helpFile / rel, ec).lexically_normal();
    if (ec) return {};
    if (!fs::is_regular_file(target, ec)) return {};  // no page installed for the topic
    // Page and anchor are encoded separately and the "#" is added between them, so it stays a
    // plain separator. Only the path's list of extra characters includes the slash.
    std::string url = "file://" + core::PercentEncode(target.string(), "-._~/");
    if (!anchor.empty()) url += "#" + core::PercentEncode(anchor, "-._~");
    return {program_, url};
  }
  // For a single file the topic plays no part, and the plain path is passed instead of an address.
  if (!fs::exists(helpFile, ec)) return {};
  return {program_, fs::absolute(helpFile, ec).string()};
}

bool DesktopHelpOpener::Open(const fs::path& helpFile, std::string_view topic) {
  const std::vector<std::string> args = Command(helpFile, topic);
  if (args.empty()) return false;
  // The environment's launcher: an argument list, no shell, no secrets for the viewer.
  return env::CurrentLauncher().Launch(args, nullptr);
}

bool RecordingHelpOpener::Open(const fs::path& helpFile, std::string_view topic) {
  std::lock_guard lock(mutex_);
  opened_.push_back({helpFile, std::string(topic)});
  return true;
}

std::vector<RecordingHelpOpener::Opened> RecordingHelpOpener::Take() {
  std::lock_guard lock(mutex_);
  std::vector<Opened> out;
  // Swapping under the lock hands over and clears in one step, so no request recorded meanwhile is
  // lost.
  out.swap(opened_);
  return out;
}

std::vector<RecordingHelpOpener::Opened> RecordingHelpOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

HelpOpener& ActiveHelpOpener() {
  HelpOpener* o = g_active.load();
  return o ? *o : DesktopOpener();
}

void SetActiveHelpOpener(HelpOpener* opener) {
  g_active.store(opener);
}

// Page "Browse" with anchor "top" gives "html/IN_Browse.htm#top".
std::string HelpTopic(std::string_view page, std::string_view anchor) {
  std::string topic = "html/IN_" + std::string(page) + ".htm";
  if (!anchor.empty()) topic += "#" + std::string(anchor);
  return topic;
}

// The topic is left alone, so Init and SetTopic may be called in either order.
void Help::Init(std::string_view helpFile, int number) {
  helpFile_ = core::Clip(helpFile);
  number_ = number;
}

void Help::SetTopic(std::string_view topic) {
  topic_ = core::Clip(topic);
}

std::string MissingHelpText(std::string_view helpFile, std::string_view topic) {
  const std::string file = core::Clip(helpFile);
  if (file.empty()) return "No help is installed.";
  // The anchor is cut off for the message; a topic that is only an anchor leaves no page name to
  // show.
  const std::string page(topic.substr(0, topic.find('#')));
  return "No help page is installed for this window" + (page.empty() ? std::string() : " (" + page + ")") +
         ".|Help is looked for in " + file + ".";
}

bool Help::Show() const {
  // Without a help file the opener is not asked, so a recording opener sees no request.
  if (helpFile_.empty()) return false;
  return ActiveHelpOpener().Open(helpFile_, topic_);
}

}  // namespace plr::kits
