// The posting benchmark's company and its two runs, shared by the ticket and backend benchmarks:
// a batch of tickets posted through the posting engine, and the same posting written directly on
// SQLite (the floor), which leaves the same tables.
#pragma once

#include <cstdint>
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

// The posting date of both runs (14 March 2025, fiscal period "03/25").
std::int32_t PostingDate();

// The same posting of batch 1 written by hand on SQLite's C API (posting_floor.cpp) on the embedded
// company in `folder`: the same rows read and written, only the columns that change, in one
// transaction on a connection set up as the library's; a failure ends the program.
Times PostingFloorOnce(const std::filesystem::path& folder);

// Compares every table of two embedded companies row for row (row ids, stored types and values);
// prints the first difference, or a line saying they are the same.
bool SameTables(const std::filesystem::path& a, const std::filesystem::path& b);

// Copies the files of an embedded company's folder into `to` (emptied first).
void CopyCompanyFiles(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace plr::bench
