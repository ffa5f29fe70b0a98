// What the benchmarks share: timing, medians and the alternation of the two sides of a comparison,
// resident memory, the generated item ids, the arguments on the command line, and the companies they
// run on (one kept for reuse in a folder, generated on the first run, or a scratch one in a private
// temporary folder removed at the end). Failures to open a company end the program with a message.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/env/temporary.h"
#include "suite/plrdata/files/inventory_items.h"

namespace plr::data {
class FileManager;
}  // namespace plr::data

namespace plr::bench {

using Clock = std::chrono::steady_clock;

// Milliseconds between two times, or from a time until now.
double Ms(Clock::time_point from, Clock::time_point to);
double MsSince(Clock::time_point from);
// Resident memory of the process in MiB (0 where /proc cannot tell).
double RssMiB();
double Median(std::vector<double> values);
// "ITEM0000001" for 1.
std::string ItemId(std::uint32_t n);

// Argument `index` of the command line, or the fallback when it is not given. FolderArg's fallback is
// a folder of that name under the system's temporary folder.
std::filesystem::path FolderArg(int argc, char** argv, int index, const std::string& fallbackName);
std::uint32_t CountArg(int argc, char** argv, int index, std::uint32_t fallback);
int IntArg(int argc, char** argv, int index, int fallback);

// The command line of a benchmark on a kept company, `[folder] [first] [second] [rounds]`: the
// company is <folder>/<first>x<second>.
struct KeptCompanyArgs {
  std::filesystem::path company;
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  int rounds = 3;
};
KeptCompanyArgs ParseKeptCompanyArgs(int argc, char** argv, const std::string& fallbackFolder,
                                     std::uint32_t first, std::uint32_t second, int rounds = 3);

// "\r  generated <done> of <total> <what>" on the standard error.
void Progress(std::uint64_t done, std::uint64_t total, const char* what);

// Generated rows: calls `each(n)` for n from `first` to `last`, `batch` numbers to a transaction
// over `files`, with progress after each transaction ("generated <n> of <last> <what>").
void InBatches(const std::vector<data::FileManager*>& files, std::uint32_t first, std::uint32_t last,
               std::uint32_t batch, const char* what, const std::function<void(std::uint32_t)>& each);
// Generated item n: the buffer cleared, ItemId(n), "Generated item <n>", unit EA, active.
void GeneratedItem(plrdata::INMASTERRecord& item, std::uint32_t n);

// The item list's sortable columns (list column, field, text): a header click orders by them, a text
// column case-free.
struct ItemListHeader {
  int column;
  const char* field;
  bool text;
};
inline constexpr ItemListHeader kItemListHeaders[] = {
    {1, "ItemID", true},   {2, "Description", true}, {3, "Category", true},     {4, "UPC", false},
    {6, "OnOrder", false}, {7, "Unit", true},        {9, "StandardCost", false}};

// The valuation company: `items` generated items (one inactive in twenty, with average cost, account,
// category, quantity on order and standard cost), each with `layersPerItem` cost layers (quantity
// 10..19, part used, unit cost from the item number) and one stock row, a second one for every third
// item.
void GenerateValuationCompany(std::uint32_t items, std::uint32_t layersPerItem);

// Registers the suite's files and opens the company in `folder` (created when missing).
void OpenCompany(const std::filesystem::path& folder);

// A company kept for reuse: when `folder` holds no file `marker`, the company is opened, filled by
// `generate`, closed and the marker written (with `markerText`); then it is opened.
void OpenKeptCompany(const std::filesystem::path& folder, const std::string& marker,
                     const std::string& markerText, const std::function<void()>& generate);

// The same for the company of `args`, its marker text "<first> <second>".
void OpenKeptCompany(const KeptCompanyArgs& args, const std::string& marker,
                     const std::function<void()>& generate);

// An empty company in a private temporary folder, open while the object lives; closed and removed
// at the end.
class ScratchCompany {
 public:
  explicit ScratchCompany(const std::string& prefix);
  ~ScratchCompany();
  ScratchCompany(const ScratchCompany&) = delete;
  ScratchCompany& operator=(const ScratchCompany&) = delete;
  const std::filesystem::path& path() const { return folder_.path(); }

 private:
  env::TemporaryFolder folder_;
};

// Runs the two sides of round `round`: `a` first in even rounds, `b` first in odd ones.
void Alternate(int round, const std::function<void()>& a, const std::function<void()>& b);

// Processor time of the process so far, in milliseconds.
double CpuMs();
// "median (min .. max)" of the values.
std::string Range(const std::vector<double>& values);
// Prints the summary of a comparison: the wall and processor times of each side and their ratios
// (of the medians, and the median and range of the per-round ratios).
void PrintSummary(const std::vector<double>& libraryWall, const std::vector<double>& floorWall,
                  const std::vector<double>& libraryCpu, const std::vector<double>& floorCpu);

// `rounds` rounds of the library against the floor (alternating which runs first); `row` receives
// each round's results (round from 1, its ratio of times). Prints the summary of wall and processor
// times; answers the median ratio of wall times. Result has a member `ms`.
template <class Result>
double CompareRounds(int rounds, const std::function<Result()>& library, const std::function<Result()>& floor,
                     const std::function<void(int, const Result&, const Result&, double)>& row) {
  std::vector<double> ratios, libWall, floorWall, libCpu, floorCpu;
  for (int round = 0; round < rounds; ++round) {
    Result lib, sql;
    Alternate(
        round,
        [&] {
          const double cpu = CpuMs();
          lib = library();
          libCpu.push_back(CpuMs() - cpu);
        },
        [&] {
          const double cpu = CpuMs();
          sql = floor();
          floorCpu.push_back(CpuMs() - cpu);
        });
    const double ratio = sql.ms > 0 ? lib.ms / sql.ms : 0;
    ratios.push_back(ratio);
    libWall.push_back(lib.ms);
    floorWall.push_back(sql.ms);
    row(round + 1, lib, sql, ratio);
  }
  PrintSummary(libWall, floorWall, libCpu, floorCpu);
  return ratios.empty() ? 0 : Median(ratios);
}

}  // namespace plr::bench
