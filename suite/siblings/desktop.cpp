/*
 * Sends opening, copying and printing to whichever desktop is installed for the process, and
 * supplies the plain and the recording one. CurrentDesktop picks the target at each call, so an
 * installed desktop takes effect from the next call on. The recording desktop keeps its lists
 * behind one mutex, because the calls and the test reading them back may be on different threads.
 */
#include "suite/siblings/desktop.h"

#include <atomic>

#include "platform/env/env.h"
#include "platform/report/page_picture.h"
#include "platform/report/run_folder.h"

namespace plr::siblings {

namespace {
SystemDesktop& DefaultDesktop() {
  static SystemDesktop desktop;
  return desktop;
}
std::atomic<Desktop*> gDesktop{nullptr};
}  // namespace

Desktop& CurrentDesktop() {
  // Loaded once, so the pointer tested is the pointer used even if SetDesktop runs in between.
  Desktop* d = gDesktop.load();
  return d ? *d : DefaultDesktop();
}

void SetDesktop(Desktop* desktop) {
  gDesktop.store(desktop);
}

bool SpawnDetached(const std::vector<std::string>& argv, std::string* error) {
  return env::CurrentLauncher().Launch(argv, error);
}

bool SystemDesktop::Open(const std::string& target, std::string* error) {
  return env::OpenWith(opener_, target, error);
}

bool SystemDesktop::SetClipboardText(const std::string&, std::string* error) {
  if (error) *error = "The clipboard is not available.";
  return false;
}

PrintOutcome SystemDesktop::PrintPages(const core::PageList&, const PrintRequest&, std::string* error) {
  if (error) *error = "No printer is available.";
  return PrintOutcome::kFailed;
}

bool RecordingDesktop::Open(const std::string& target, std::string*) {
  std::lock_guard lock(mutex_);
  opened_.push_back(target);
  return true;
}

bool RecordingDesktop::SetClipboardText(const std::string& text, std::string*) {
  std::lock_guard lock(mutex_);
  clipboard_ = text;
  return true;
}

PrintOutcome RecordingDesktop::PrintPages(const core::PageList& pages, const PrintRequest& request,
                                          std::string* error) {
  // The entry is built before the lock is taken. When DumpPages throws, nothing is recorded and
  // the print answers kFailed.
  Printed p;
  p.request = request;
  p.pages = static_cast<int>(pages.size());
  try {
    p.dump = report::DumpPages(pages);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return PrintOutcome::kFailed;
  }
  std::lock_guard lock(mutex_);
  printed_.push_back(std::move(p));
  return outcome_;
}

std::vector<std::string> RecordingDesktop::opened() const {
  // The lock covers the making of the copy, so the caller gets a snapshot that later calls do not
  // change.
  std::lock_guard lock(mutex_);
  return opened_;
}

std::string RecordingDesktop::clipboard() const {
  std::lock_guard lock(mutex_);
  return clipboard_;
}

std::vector<RecordingDesktop::Printed> RecordingDesktop::printed() const {
  std::lock_guard lock(mutex_);
  return printed_;
}

env::PrintOutcome DesktopPrinter::PrintPages(const core::PageList& pages, const env::PrintRequest& request,
                                             std::string* error) {
  return (desktop_ ? *desktop_ : CurrentDesktop()).PrintPages(pages, request, error);
}

}  // namespace plr::siblings
