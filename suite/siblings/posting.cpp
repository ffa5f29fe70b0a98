#include "suite/siblings/posting.h"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/data/company.h"
#include "platform/data/copy.h"
#include "platform/ui/prompter.h"
#include "suite/plrdata/globals.h"

namespace plr::siblings {

namespace {

PostingEngine& Engine() {
  static PostingEngine engine;
  return engine;
}

std::string Two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

std::string Stamp() {
  const core::Now now = core::CurrentNow();
  const core::Ymd d = core::SplitDate(now.date);
  const int t = now.time.value > 0 ? now.time.value - 1 : 0;
  const int secs = t / 100;
  return std::to_string(d.year) + Two(d.month) + Two(d.day) + "-" + Two(secs / 3600) + Two(secs / 60 % 60) +
         Two(secs % 60);
}

}  // namespace

void SetPostingEngine(PostingEngine engine) {
  Engine() = std::move(engine);
}

bool HasPostingEngine() {
  return static_cast<bool>(Engine());
}

PostingResult POSTINGCONTROL(const PostingRequest& request) {
  PostingResult result;
  if (!Engine()) {
    result.ok = false;
    result.message = "Posting is not available.";
  } else {
    result = Engine()(request);
  }
  if (result.ok && result.tickets > 0) {
    plrdata::POSTTYPE = plrdata::kPostingDone;
  } else if (!result.ok) {
    ui::Message(result.message + "|Nothing was posted.", "Posting Error", ui::MessageIcon::kExclamation);
  } else if (!result.message.empty()) {
    ui::Message(result.message, "Posting", ui::MessageIcon::kInformation);
  }
  return result;
}

std::filesystem::path BackupFolder() {
  const std::string data = plrdata::DATAPATH.str();
  const std::filesystem::path base = data.empty() ? data::Company::Folder() : std::filesystem::path(data);
  return base / "Backups";
}

std::filesystem::path BackupCompany(const std::filesystem::path& folder,
                                    const std::function<bool(int percent)>& progress, std::string* error) {
  auto fail = [&](std::string m) {
    if (error != nullptr) *error = std::move(m);
    return std::filesystem::path();
  };
  if (!data::Company::IsOpen()) return fail("No company is open.");
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("The backup folder cannot be created: " + ec.message());
    ::chmod(folder.c_str(), 0700);
  }
  std::filesystem::path target = folder / ("company-" + Stamp() + ".db");
  for (int n = 2; std::filesystem::exists(target, ec); ++n) {
    target = folder / ("company-" + Stamp() + "-" + std::to_string(n) + ".db");
  }
  // A backup that does not complete leaves nothing in the folder (the data layer removes it).
  if (!data::BackupCurrentCompany(target, progress, error)) return {};
  return target;
}

bool PREPOSTBACKUP(const std::function<bool(int percent)>& progress) {
  std::string error;
  const std::filesystem::path made = BackupCompany(BackupFolder(), progress, &error);
  if (made.empty()) {
    ui::Message("The backup before posting did not complete:|" + error, "Backup Error",
                ui::MessageIcon::kExclamation);
    return false;
  }
  return true;
}

}  // namespace plr::siblings
