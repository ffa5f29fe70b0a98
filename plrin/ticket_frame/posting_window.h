// The window side of the posting hand-off, shared by the batch lists (pick tickets) and the
// adjustment lists: runs the domain's hand-off with the sibling library's pre-posting backup and
// POSTINGCONTROL, and shows its outcome. The posting engine is handed to the sibling library here,
// while the library is loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "plrin/domain/posting/handoff.h"

namespace plr::in {

// Runs the hand-off (plrin/domain/posting/handoff.h) and shows how it ended; answers the outcome.
posting::HandoffOutcome RunPostingHandoff(const posting::HandoffCase& which, siblings::PostingSet set,
                                          const std::vector<std::int32_t>& batches,
                                          const std::function<void()>& refresh);
// The pre-posting backup (PREPOSTBACKUP) under the progress window: how far the copy is, and Cancel
// with its question. True when the posting goes on: the copy completed, or the user cancelled it
// (confirmed; nothing is left of it and nothing is said). False when it failed (PREPOSTBACKUP has
// said why): that posts nothing.
bool BackupBeforePosting();
// Shows the outcome of a hand-off: nothing for kOk and for a backup that failed (the
// backup has said why), otherwise its message under its title.
void ShowHandoffOutcome(const posting::HandoffOutcome& outcome);

}  // namespace plr::in
