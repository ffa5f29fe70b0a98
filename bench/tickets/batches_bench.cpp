// Posting and the batch list on large ticket files.
//
//   batches_bench [folder] [rounds] [posting]
//     (default: a fresh folder under the system's temporary folder, removed after; 5 rounds; with
//      "posting" the batch list is left out)
//
// posting: a batch of 1,000 tickets with 10,000 lines (100 items, FIFO, each item with 20 cost
// layers) is posted through the posting engine, against a baseline doing the same file work without
// the rules: reading each line and writing it back, one stock row update and one layer update per
// line, in one transaction. The two runs alternate which goes first; each runs on a fresh copy.
// batch list: BrowseINBatch opened (through the scripted driver, no display) over 100,000 unposted
// tickets in 100 batches, the first page shown, then closed.
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "platform/core/datetime.h"
#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "platform/ui/environment.h"
#include "platform/ui/script_driver.h"
#include "plrin/domain/posting/posting.h"
#include "plrin/frame/library.h"
#include "plrin/tickets/batch_list.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

using namespace plr;  // NOLINT(google-build-using-namespace)
using bench::Clock;
using bench::Ms;
namespace pd = plr::plrdata;

namespace plr::in {
void BrowseINBatch();
}

namespace {

std::string Item(int n) {
  char b[32];
  std::snprintf(b, sizeof b, "ITEM%04d", n);
  return b;
}

// A company with `tickets` unposted tickets of `linesPer` lines in `batches` batches.
void Generate(const std::filesystem::path& folder, int tickets, int linesPer, int batches) {
  bench::OpenCompany(folder);
  auto& a = pd::Access;
  data::Transaction tx({a.INBATCH}, std::chrono::milliseconds(60000));
  a.SYSTEMS.Clear();
  pd::SYS.CostingMethod = "F";
  a.SYSTEMS.Insert();
  a.GLFISCAL.Clear();
  pd::GLF.FiscalPeriod = 3;
  pd::GLF.PeriodText = "03/25";
  a.GLFISCAL.Insert();
  for (int b = 1; b <= batches; ++b) {
    a.INBATCH.Clear();
    pd::INB.BatchID = static_cast<std::uint16_t>(b);
    pd::INB.UserID = "ADM";
    if (b == 1) pd::INB.InUseUserID = "ADM";  // tagged for posting
    pd::INB.Description = "Batch " + std::to_string(b);
    pd::INB.SortID = static_cast<std::uint32_t>(b);
    a.INBATCH.Insert();
  }
  for (int i = 0; i < 100; ++i) {
    a.INMASTER.Clear();
    pd::INM.ItemID = Item(i);
    a.INMASTER.Insert();
    a.INITEM.Clear();
    pd::INI.ItemID = Item(i);
    pd::INI.LocationID = "WH";
    pd::INI.BinID = "A1";
    pd::INI.Quantity = 100000;
    a.INITEM.Insert();
    for (int l = 0; l < 20; ++l) {
      a.INPURCH.Clear();
      pd::INPU.ItemID = Item(i);
      pd::INPU.Date = core::MakeDate(1, 1 + l, 2025);
      pd::INPU.Quantity = 5000;
      pd::INPU.UnitCost = 2.0 + l;
      pd::INPU.PurchaseCost = core::Decimal::FromDouble(2.0 + l, 4);
      pd::INPU.LocationID = "WH";
      pd::INPU.BinID = "A1";
      a.INPURCH.Insert();
    }
  }
  int line = 0;
  for (int t = 0; t < tickets; ++t) {
    a.INTICKET.Clear();
    pd::INT.BatchID = static_cast<std::uint16_t>(1 + t % batches);
    pd::INT.TicketNumber = std::to_string(1000 + t);
    pd::INT.Description = "Ticket " + std::to_string(t);
    pd::INT.Date = core::MakeDate(3, 10, 2025);
    pd::INT.Type = "T";
    pd::INT.Status = 1;
    a.INTICKET.Insert();
    for (int l = 0; l < linesPer; ++l, ++line) {
      a.INTKDET.Clear();
      pd::INTD.TicketID = pd::INT.TicketID;
      pd::INTD.Type = "Job";
      pd::INTD.ItemID = Item(line % 100);
      pd::INTD.LocationFrom = "WH";
      pd::INTD.BinFrom = "A1";
      pd::INTD.Quantity = 3;
      pd::INTD.ExtQuantity = 3;
      pd::INTD.Source = "TIK";
      a.INTKDET.Insert();
    }
  }
  tx.Commit();
  data::Company::Close();
}

// Wall and processor milliseconds of one side.
struct Times {
  double wall = 0, cpu = 0;
};

Times PostOnce(const std::filesystem::path& folder) {
  bench::OpenCompany(folder);
  siblings::PostingRequest r;
  r.type = pd::kPostPickTickets;
  r.set = siblings::PostingSet::kFirst;
  r.batches = {1};
  r.date = core::MakeDate(3, 14, 2025);
  const auto t0 = Clock::now();
  const double cpu0 = bench::CpuMs();
  const siblings::PostingResult out = in::posting::Post(r);
  const double cpu1 = bench::CpuMs();
  const auto t1 = Clock::now();
  if (!out.ok || out.lines != 10000)
    std::fprintf(stderr, "posting: %s (%d lines)\n", out.message.c_str(), out.lines);
  data::Company::Close();
  return {Ms(t0, t1), cpu1 - cpu0};
}

// The same file work without the rules: each line read and written back, a stock row and a layer
// updated per line, one ledger row per ticket, in one transaction.
Times BaselineOnce(const std::filesystem::path& folder) {
  bench::OpenCompany(folder);
  auto& a = pd::Access;
  const auto t0 = Clock::now();
  const double cpu0 = bench::CpuMs();
  {
    data::Transaction tx({a.INTICKET}, std::chrono::milliseconds(60000));
    std::vector<std::uint32_t> tickets;
    a.INTICKET.Clear();
    pd::INT.BatchID = 1;
    a.INTICKET.SetPrefix("KeyBatchID", 1);
    while (a.INTICKET.TryNext() == data::Status::kOk) tickets.push_back(pd::INT.TicketID);
    for (std::uint32_t t : tickets) {
      a.GLTRANS.Clear();
      a.GLTRANS.Insert();
      std::vector<std::uint32_t> lines;
      a.INTKDET.Clear();
      pd::INTD.TicketID = t;
      a.INTKDET.SetPrefix("KeyTicketID", 1);
      while (a.INTKDET.TryNext() == data::Status::kOk) lines.push_back(pd::INTD.DetailID);
      for (std::uint32_t d : lines) {
        a.INTKDET.Clear();
        pd::INTD.DetailID = d;
        a.INTKDET.TryFetch("KeyDetailID");
        const std::string item = pd::INTD.ItemID.str();
        pd::INTD.GLTransID = pd::GLT.RecordID;
        a.INTKDET.TryUpdate();
        a.INITEM.Clear();
        pd::INI.ItemID = item;
        pd::INI.LocationID = "WH";
        pd::INI.BinID = "A1";
        if (a.INITEM.TryFetch("KeyItemLocBin") == data::Status::kOk) {
          pd::INI.Quantity = pd::INI.Quantity.value() - 3;
          a.INITEM.TryUpdate();
        }
        a.INPURCH.Clear();
        pd::INPU.ItemID = item;
        if (a.INPURCH.TryFetch("KeyItemID") == data::Status::kOk) {
          pd::INPU.QuantityUsed = pd::INPU.QuantityUsed.value() + 3;
          a.INPURCH.TryUpdate();
        }
      }
      a.INTICKET.Clear();
      pd::INT.TicketID = t;
      a.INTICKET.TryFetch("KeyTicketID");
      pd::INT.Posted = 1;
      a.INTICKET.TryUpdate();
    }
    tx.Commit();
  }
  const double cpu1 = bench::CpuMs();
  const auto t1 = Clock::now();
  data::Company::Close();
  return {Ms(t0, t1), cpu1 - cpu0};
}

void CopyCompany(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::remove_all(to);
  std::filesystem::create_directories(to);
  for (const auto& e : std::filesystem::directory_iterator(from)) {
    std::filesystem::copy_file(e.path(), to / e.path().filename());
  }
}

}  // namespace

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
  Generate(master, 1000, 10, 1);
  std::vector<double> post, baseline, postCpu, baselineCpu;
  for (int round = 0; round < rounds; ++round) {
    const auto copyA = base / "a";
    const auto copyB = base / "b";
    CopyCompany(master, copyA);
    CopyCompany(master, copyB);
    bench::Alternate(
        round,
        [&] {
          const Times t = PostOnce(copyA);
          post.push_back(t.wall);
          postCpu.push_back(t.cpu);
        },
        [&] {
          const Times t = BaselineOnce(copyB);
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
  Generate(list, 100000, 0, 100);
  bench::OpenCompany(list);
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
