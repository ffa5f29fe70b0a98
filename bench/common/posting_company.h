// The posting benchmark's company and its two runs, shared by the ticket and backend benchmarks:
// a batch of tickets posted through the posting engine, and a baseline doing the same file work
// without the rules.
#pragma once

#include <filesystem>

namespace plr::bench {

// Fills the open company with `tickets` unposted tickets of `linesPer` lines each in `batches`
// batches (the first tagged for posting): 100 items with FIFO costing, each with 20 cost layers
// and one stock row; the lines take 3 of the items in turn.
void GeneratePostingCompany(int tickets, int linesPer, int batches);

// Wall and processor milliseconds of one run.
struct Times {
  double wall = 0, cpu = 0;
};

// Opens the company in `folder`, posts batch 1 (its pick tickets, first set) and closes it; a
// failure or a line count other than `lines` is reported on the standard error.
Times PostOnce(const std::filesystem::path& folder, int lines);

// The same file work without the rules on the company in `folder`: each line of batch 1 read and
// written back, a stock row and a layer updated per line, one ledger row per ticket, in one
// transaction.
Times PostingBaselineOnce(const std::filesystem::path& folder);

// Copies the files of an embedded company's folder into `to` (emptied first).
void CopyCompanyFiles(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace plr::bench
