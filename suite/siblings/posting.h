// The posting calls of plrmisc: POSTINGCONTROL and PREPOSTBACKUP.
//
// POSTINGCONTROL posts what its request names, in one transaction, through the posting engine the
// inventory library registers when it loads (SetPostingEngine): this library cannot depend on the
// inventory library, whose domain layer does the costing. The request carries the ticket file set
// and, for pick tickets, the batch ids explicitly. POSTTYPE becomes 99 only when something was posted;
// a failure rolls everything back and is shown to the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/datetime.h"

namespace plr::siblings {

enum class PostingSet : std::uint8_t { kFirst, kSecond };

struct PostingRequest {
  std::uint8_t type = 0;  // 11 pick tickets of `batches`, 13 unposted adjustments
  PostingSet set = PostingSet::kFirst;
  std::vector<std::int32_t> batches;  // type 11: the tagged batch ids
  core::Date date;                    // posting date; 0 = today
  std::string user;                   // type 11: who must hold every batch's claim; blank = USERID
};

struct PostingResult {
  bool ok = true;
  int tickets = 0;      // tickets (or adjustments) posted
  int lines = 0;        // lines posted
  std::string message;  // why nothing was posted (a failure, or nothing to post)
};

using PostingEngine = std::function<PostingResult(const PostingRequest&)>;
// Installs the engine (the inventory library does at load); an empty function removes it.
void SetPostingEngine(PostingEngine engine);
bool HasPostingEngine();

// Posts the request. First asks, naming what will be posted (the unposted pick tickets of the batches,
// or the unposted adjustments, of the request's file set) and the posting date, with Cancel; a
// cancelled posting posts nothing and leaves POSTTYPE as it was. Afterwards says how many tickets
// (adjustments) and lines were posted and sets POSTTYPE to 99; shows a failure ("Posting Error") and
// leaves POSTTYPE as it was. Answers the engine's result (nothing posted when cancelled).
PostingResult POSTINGCONTROL(const PostingRequest& request);

// Copies the company database, with SQLite's online backup, to a new dated file in `folder`
// ("company-YYYYMMDD-HHMMSS.db", a suffix added when the name exists). `progress` is told the
// percentage done and may answer false to stop. Answers the file made, or an empty path (with
// `error` set) when the backup did not complete; a partial file is removed.
std::filesystem::path BackupCompany(const std::filesystem::path& folder,
                                    const std::function<bool(int percent)>& progress, std::string* error);
// The pre-posting backup: into the company's folder "Backups" (made private when new), telling
// `progress` (when given) how far it is; a failure is shown, a copy `progress` stopped is not (the
// caller asked for the stop). True when the copy completed.
bool PREPOSTBACKUP(const std::function<bool(int percent)>& progress = {});
// Where PREPOSTBACKUP writes (DATAPATH/Backups, or the company folder when DATAPATH is blank).
std::filesystem::path BackupFolder();

}  // namespace plr::siblings
