/*
 * Builds the company that the posting benchmark works on, runs and times one posting through the
 * library, and copies company folders. Rows are written by clearing a file, setting its global
 * record buffer and inserting. The period, date and batch number used here must agree with the
 * floor, which posts batch 1 under the same period text.
 */
#include "bench/common/posting_company.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "platform/core/datetime.h"
#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "plrin/domain/posting/posting.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::bench {

namespace pd = plr::plrdata;

namespace {

std::string Item(int n) {
  char b[32];
  std::snprintf(b, sizeof b, "ITEM%04d", n);
  return b;
}

}  // namespace

void GeneratePostingCompany(int tickets, int linesPer, int batches) {
  auto& a = pd::Access;
  data::Transaction tx({a.INBATCH}, std::chrono::milliseconds(60000));
  a.SYSTEMS.Clear();
  pd::SYS.CostingMethod = "F";
  a.SYSTEMS.Insert();
  a.GLFISCAL.Clear();
  pd::GLF.FiscalPeriod = 3;
  // The floor looks its fiscal period up by this text and ends the program when no row has it.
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
    // Twenty layers of 5000 add up to the 100000 in the stock row. They are dated 1 to 20 January
    // with unit costs rising from 2 to 21, so first in, first out uses the cheapest first.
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
  // Runs on across tickets, so with 30 lines each the first ticket takes items 0..29 and the
  // fourth takes 90..99, then 0..19.
  int line = 0;
  for (int t = 0; t < tickets; ++t) {
    a.INTICKET.Clear();
    // Deals tickets out in turn, so there must be at least one batch. Ten tickets in 3 batches put
    // tickets 0, 3, 6 and 9 in batch 1; with 5 lines each, PostOnce should be told to expect 20.
    pd::INT.BatchID = static_cast<std::uint16_t>(1 + t % batches);
    pd::INT.TicketNumber = std::to_string(1000 + t);
    pd::INT.Description = "Ticket " + std::to_string(t);
    pd::INT.Date = core::MakeDate(3, 10, 2025);
    pd::INT.Type = "T";
    pd::INT.Status = 1;
    a.INTICKET.Insert();
    for (int l = 0; l < linesPer; ++l, ++line) {
      a.INTKDET.Clear();
      // Read from the ticket's buffer, which still holds the row just inserted, so the ticket has
      // to come before its lines.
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
}

std::int32_t PostingDate() {
  return core::MakeDate(3, 14, 2025);
}

// Opening and closing stay outside the timed span. A failed posting is reported but its times are
// still returned, so the message is the only sign of it.
Times PostOnce(const std::filesystem::path& folder, int lines) {
  OpenCompany(folder);
  siblings::PostingRequest r;
  r.type = pd::kPostPickTickets;
  r.set = siblings::PostingSet::kFirst;
  r.batches = {1};
  r.date = PostingDate();
  const auto t0 = Clock::now();
  const double cpu0 = CpuMs();
  const siblings::PostingResult out = in::posting::Post(r);
  const double cpu1 = CpuMs();
  const auto t1 = Clock::now();
  if (!out.ok || out.lines != lines)
    std::fprintf(stderr, "posting: %s (%d lines)\n", out.message.c_str(), out.lines);
  data::Company::Close();
  return {Ms(t0, t1), cpu1 - cpu0};
}

void CopyCompanyFiles(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Removes the folder itself along with any old files, so it has to be created again. The copy is
  // not recursive and expects only plain files in the source.
  std::filesystem::remove_all(to);
  std::filesystem::create_directories(to);
  for (const auto& e : std::filesystem::directory_iterator(from)) {
    std::filesystem::copy_file(e.path(), to / e.path().filename());
  }
}

}  // namespace plr::bench
