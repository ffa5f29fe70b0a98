/*
 * Runs postings through an engine installed at run time, and makes backup copies of the open
 * company. POSTINGCONTROL counts the unposted tickets, asks the user, hands the request to the
 * engine and reports the outcome; without an engine it fails with a message. The engine sits in
 * one static object shared by the whole process. PREPOSTBACKUP stands apart: POSTINGCONTROL does
 * not call it, so a caller that wants a copy first must make it before posting.
 */
#include "suite/siblings/posting.h"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/data/company.h"
#include "platform/data/copy.h"
#include "platform/data/file_manager.h"
#include "platform/ui/prompter.h"
#include "suite/plrdata/files/inventory_tickets.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::siblings {

namespace {

PostingEngine& Engine() {
  // Being local to the function, the engine is built on first use, so it can be installed even
  // while other static objects are being set up.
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
  // The time counts hundredths of a second from 1 at midnight, with 0 for none. 4530001 becomes
  // 4530000, then 45300 seconds, and is written as 123500.
  const int t = now.time.value > 0 ? now.time.value - 1 : 0;
  const int secs = t / 100;
  return std::to_string(d.year) + Two(d.month) + Two(d.day) + "-" + Two(secs / 3600) + Two(secs / 60 % 60) +
         Two(secs % 60);
}

// The unposted ticket headers of a batch in the request's file set; -1 when they cannot be read.
int UnpostedIn(const PostingRequest& request, std::uint16_t batch) {
  // A record and file manager of its own keep the count from disturbing the shared ticket buffers.
  plrdata::INTICKETRecord header;
  data::FileManager headers(
      request.set == PostingSet::kFirst ? plrdata::INTICKETSchema() : plrdata::INTICKBSchema(), header);
  // The batch must be in the buffer before the prefix is set, as it is the key's first field that
  // limits the rows read.
  header.BatchID = batch;
  if (headers.SetPrefix("KeyBatchID", 1) != data::Status::kOk) return -1;
  int count = 0;
  data::Status s;
  while ((s = headers.TryNext()) == data::Status::kOk) {
    if (header.Posted == 0) ++count;
  }
  // Running out of rows completes the count; any other status gives -1, so a partial count is not
  // shown to the user.
  return s == data::Status::kEndOfFile || s == data::Status::kNotFound ? count : -1;
}

std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "1, 4 and 7".
std::string Listed(const std::vector<std::int32_t>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += i + 1 == ids.size() ? " and " : ", ";
    out += std::to_string(ids[i]);
  }
  return out;
}

// Before posting, as the suite's posting procedure does: what will be posted, on which date, with
// Cancel. True to go on; with nothing to post (or nothing readable) the engine says so itself.
bool ConfirmPosting(const PostingRequest& request) {
  int tickets = 0;
  if (request.type == plrdata::kPostAdjustments) {
    tickets = UnpostedIn(request, plrdata::kAdjustmentBatchID);
  } else {
    for (std::int32_t b : request.batches) {
      if (b <= 0 || b >= plrdata::kAdjustmentBatchID) continue;
      const int n = UnpostedIn(request, static_cast<std::uint16_t>(b));
      if (n < 0) return true;
      tickets += n;
    }
  }
  // This also lets through the -1 of an adjustment batch that could not be read.
  if (tickets <= 0) return true;
  const core::Date date = request.date.IsNone() ? core::Today() : request.date;
  std::string when = core::Format(static_cast<long long>(date.value), "@d2");
  // Takes off leading blanks of the formatted date, which would leave a gap in the sentence.
  when.erase(0, when.find_first_not_of(' '));
  const bool adjustments = request.type == plrdata::kPostAdjustments;
  const std::string what = adjustments ? Plural(tickets, "inventory adjustment", "inventory adjustments")
                                       : Plural(tickets, "pick ticket", "pick tickets") + " of " +
                                             (request.batches.size() == 1 ? "batch " : "batches ") +
                                             Listed(request.batches);
  // The answer is the number of the button, so only Post, the first one, goes on.
  return ui::Message("Post " + what + "|with the posting date " + when + "?",
                     adjustments ? "Post Adjustments" : "Post Pick Tickets", ui::MessageIcon::kQuestion,
                     "&Post|&Cancel") == 1;
}

}  // namespace

// An empty engine takes the installed one out again, and HasPostingEngine then answers false.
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
  } else if (!ConfirmPosting(request)) {
    return result;  // cancelled: nothing posted, POSTTYPE as it was
  } else {
    result = Engine()(request);
  }
  // POSTTYPE is set to done only when tickets were really posted. A run that succeeds with none
  // leaves it alone and shows the engine's message, if there is one.
  if (result.ok && result.tickets > 0) {
    plrdata::POSTTYPE = plrdata::kPostingDone;
    const bool adjustments = request.type == plrdata::kPostAdjustments;
    ui::Message("Posted " +
                    (adjustments ? Plural(result.tickets, "inventory adjustment", "inventory adjustments")
                                 : Plural(result.tickets, "pick ticket", "pick tickets")) +
                    " with " + Plural(result.lines, "line", "lines") + ".",
                "Posting Complete", ui::MessageIcon::kInformation);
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
  // Only a folder made here gets owner-only access; the mode of an existing folder is left as it
  // is.
  if (!std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("The backup folder cannot be created: " + ec.message());
    ::chmod(folder.c_str(), 0700);
  }
  std::filesystem::path target = folder / ("company-" + Stamp() + ".db");
  // A second copy within the same second gets "-2" after the stamp, the next "-3", so an earlier
  // backup is not overwritten.
  for (int n = 2; std::filesystem::exists(target, ec); ++n) {
    target = folder / ("company-" + Stamp() + "-" + std::to_string(n) + ".db");
  }
  // A backup that does not complete leaves nothing in the folder (the data layer removes it).
  if (!data::BackupCurrentCompany(target, progress, error)) return {};
  return target;
}

bool PREPOSTBACKUP(const std::function<bool(int percent)>& progress) {
  // A copy its caller stopped (the user's Cancel) is not a failure: nothing is said.
  bool stopped = false;
  // Stays empty when the caller gave no progress function, since calling an empty one from the
  // wrapper would throw.
  std::function<bool(int)> watched;
  if (progress) {
    watched = [&progress, &stopped](int percent) {
      stopped = !progress(percent);
      return !stopped;
    };
  }
  std::string error;
  const std::filesystem::path made = BackupCompany(BackupFolder(), watched, &error);
  if (made.empty()) {
    if (!stopped) {
      ui::Message("The backup before posting did not complete:|" + error, "Backup Error",
                  ui::MessageIcon::kExclamation);
    }
    // A stopped copy and a failed one both answer false; they differ only in the message.
    return false;
  }
  return true;
}

}  // namespace plr::siblings
