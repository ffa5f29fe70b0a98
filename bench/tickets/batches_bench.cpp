// Posting and the batch list on large ticket files.
//
//   batches_bench [folder] [rounds] [posting [lines]]
//     (default: a fresh folder under the system's temporary folder, removed after; 5 rounds; with
//      "posting" the batch list is left out; posting at 10,000 and 100,000 lines, or at `lines`)
//
// posting: a batch of tickets of 10 lines each (100 items, FIFO, each item with 20 cost layers) is
// posted through the posting engine, against the same posting written directly on SQLite
// (bench/common/posting_company.h). The two runs alternate which goes first; each runs on a fresh
// copy of the company, and after each round both copies must hold the same tables row for row.
// batch list: BrowseINBatch opened (through the scripted driver, no display) over 100,000 unposted
// tickets in 100 batches, the first page shown, then closed.
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/posting_company.h"
#include "platform/data/company.h"
#include "platform/ui/environment.h"
#include "platform/ui/script_driver.h"
#include "plrin/frame/library.h"
#include "plrin/tickets/batch_list.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
using bench::Clock;
using bench::Ms;
namespace pd = plr::plrdata;

namespace plr::in {
void BrowseINBatch();
}

int main(int argc, char** argv) {
  const bool own = argc < 2;
  const std::filesystem::path base =
      own ? std::filesystem::temp_directory_path() / ("plr_batches_bench_" + std::to_string(::getpid()))
          : std::filesystem::path(argv[1]);
  pd::RegisterAllFiles();
  pd::USERID = "ADM";
  pd::COMPANYID = "PAL";

  const int rounds = bench::IntArg(argc, argv, 2, 5);
  const bool postingOnly = argc > 3 && std::string(argv[3]) == "posting";

  // --- posting ---
  std::vector<int> sizes = {10000, 100000};
  if (postingOnly && argc > 4) sizes = {bench::IntArg(argc, argv, 4, 10000)};
  for (const int lines : sizes) {
    const auto master = base / "posting";
    // Made afresh each run: generating into a kept one would add more lines to its batch.
    std::filesystem::remove_all(master);
    bench::OpenCompany(master);
    bench::GeneratePostingCompany(lines / 10, 10, 1);
    data::Company::Close();
    std::vector<double> post, floor, postCpu, floorCpu;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
      const auto copyA = base / "a";
      const auto copyB = base / "b";
      bench::CopyCompanyFiles(master, copyA);
      bench::CopyCompanyFiles(master, copyB);
      bench::Alternate(
          round,
          [&] {
            const bench::Times t = bench::PostOnce(copyA, lines);
            post.push_back(t.wall);
            postCpu.push_back(t.cpu);
          },
          [&] {
            const bench::Times t = bench::PostingFloorOnce(copyB);
            floor.push_back(t.wall);
            floorCpu.push_back(t.cpu);
          });
      std::printf("round %d: posting %.1f ms, floor %.1f ms\n", round + 1, post.back(), floor.back());
      same = bench::SameTables(copyA, copyB) && same;
    }
    auto perLine = [&](const std::vector<double>& ms) {
      std::vector<double> out;
      for (const double v : ms) out.push_back(v * 1000.0 / lines);
      return bench::Range(out);
    };
    std::printf("posting %d lines, %d rounds: %s us a line, floor %s us a line (wall)\n", lines, rounds,
                perLine(post).c_str(), perLine(floor).c_str());
    bench::PrintSummary(post, floor, postCpu, floorCpu);
    if (!same) {
      std::printf("the two sides left different tables\n");
      return 1;
    }
  }
  if (postingOnly) {
    if (own) std::filesystem::remove_all(base);
    return 0;
  }

  // --- the batch list over 100,000 tickets ---
  const auto list = base / "list";
  bench::OpenCompany(list);
  bench::GeneratePostingCompany(100000, 0, 100);
  ui::BasicEnvironment env;
  ui::ScriptDriver driver;
  ui::ScopedServices use({&env, &driver, &driver});
  in::LibraryIni().Init(base / "plrin.INI");
  for (int run = 0; run < 3; ++run) {
    Clock::time_point shown;
    driver.In("BrowseINBatch").Do([&](ui::Window&) { shown = Clock::now(); }).Press("?CLOSE").ExpectClose(1);
    const auto t0 = Clock::now();
    in::BrowseINBatch();
    std::printf("batch list over 100000 tickets, first page shown: %.1f ms\n", Ms(t0, shown));
  }
  data::Company::Close();
  if (own) std::filesystem::remove_all(base);
  return 0;
}
