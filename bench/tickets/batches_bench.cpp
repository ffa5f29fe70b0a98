// Posting and the batch list on large ticket files.
//
//   batches_bench [folder] [rounds] [posting]
//     (default: a fresh folder under the system's temporary folder, removed after; 5 rounds; with
//      "posting" the batch list is left out)
//
// posting: a batch of 1,000 tickets with 10,000 lines (100 items, FIFO, each item with 20 cost
// layers) is posted through the posting engine, against a baseline doing the same file work without
// the rules (bench/common/posting_company.h). The two runs alternate which goes first; each runs on
// a fresh copy.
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

  // --- posting 10,000 lines ---
  const auto master = base / "posting";
  // Made afresh each run: generating into a kept one would add another 10,000 lines to its batch.
  std::filesystem::remove_all(master);
  bench::OpenCompany(master);
  bench::GeneratePostingCompany(1000, 10, 1);
  data::Company::Close();
  std::vector<double> post, baseline, postCpu, baselineCpu;
  for (int round = 0; round < rounds; ++round) {
    const auto copyA = base / "a";
    const auto copyB = base / "b";
    bench::CopyCompanyFiles(master, copyA);
    bench::CopyCompanyFiles(master, copyB);
    bench::Alternate(
        round,
        [&] {
          const bench::Times t = bench::PostOnce(copyA, 10000);
          post.push_back(t.wall);
          postCpu.push_back(t.cpu);
        },
        [&] {
          const bench::Times t = bench::PostingBaselineOnce(copyB);
          baseline.push_back(t.wall);
          baselineCpu.push_back(t.cpu);
        });
  }
  // Microseconds a line (10,000 lines).
  std::vector<double> perLine;
  for (const double ms : post) perLine.push_back(ms * 1000.0 / 10000.0);
  std::printf("posting 10000 lines, %d rounds: %s us a line (wall)\n", rounds, bench::Range(perLine).c_str());
  bench::PrintSummary(post, baseline, postCpu, baselineCpu);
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
